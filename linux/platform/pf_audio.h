// Audio devices over the desktop's sound server: the process's one
// connection to it, the list of recording sources, and record streams that
// deliver what a source hears as interleaved 32-bit float samples.
//
// One connection (with one thread of its own) serves the whole process; it
// is made by the first AcquireAudioServer and ends with the last release.
// Every wait on the server ends after GetAudioServerTimeout: a server that
// does not answer makes calls fail, never hang. No connection is made when
// no server runs (none is started on demand).
//
// Threads: the functions may be called from any thread but that of the
// connection itself. Record listeners are called on the connection's
// thread, one call at a time; once CloseAudioRecordStream returns, the
// listener is never called again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct AudioServer;
struct AudioRecordStream;

// A source that can be recorded from.
struct AudioSourceInfo {
  std::string name;         // the server's name of the source, which opens it
  std::string description;  // the text users know it by, UTF-8
  bool monitor = false;     // records what one of the server's outputs plays
  uint32_t frequency = 0;   // the source's own sample frames per second
  uint32_t channels = 0;    // and channel count
};

// The process's connection to the sound server, made when there is none yet
// or the one there was has failed (its holders keep the failed one until
// they release it). Null when no server answers. Each connection returned is
// given back with ReleaseAudioServer.
ZORVIK_API AudioServer* AcquireAudioServer();
ZORVIK_API void ReleaseAudioServer(AudioServer* server);
// Whether the connection still stands (the server may go away at any time).
ZORVIK_API bool IsAudioServerConnected(AudioServer* server);

// How long any wait on the server lasts at most (milliseconds, default
// 5000). Tests shorten it.
ZORVIK_API int64_t GetAudioServerTimeout();
ZORVIK_API void SetAudioServerTimeout(int64_t milliseconds);

// The recording sources in the server's order, those that hear an input
// first, then the monitors of its outputs. False when the server did not
// answer (sources then holds nothing).
ZORVIK_API bool ListAudioSources(AudioServer* server, std::vector<AudioSourceInfo>& sources);

class AudioRecordListener {
 public:
  virtual ~AudioRecordListener() = default;
  // Whole frames of interleaved little-endian 32-bit float samples in the
  // source's frequency and channel count, about every 20 ms.
  virtual void OnAudioRecorded(const void* samples, size_t bytes) = 0;
};

// Starts recording the source (by its name, in its own frequency and channel
// count). Null when the server refuses or does not answer. The stream holds
// the connection until it is closed.
ZORVIK_API AudioRecordStream* OpenAudioRecordStream(AudioServer* server,
                                                     const AudioSourceInfo& source,
                                                     AudioRecordListener* listener);
// Stops recording; the listener is not called any more. Null is ignored.
ZORVIK_API void CloseAudioRecordStream(AudioRecordStream* stream);

// A play buffer: bytes of linear PCM (8-bit unsigned, 16-, 24- or 32-bit
// signed, little-endian) that the server plays as a sound card plays its
// buffer. Played looping, it wraps round at the end (until it is ended);
// played once, it hands out its last byte and no more. It has two cursors:
// the write cursor is the place of the next byte handed to the server,
// which holds some of the buffer ahead of what is heard (see
// OpenAudioPlayBuffer); the play cursor is the place of the byte being heard. A
// byte written at or after the write cursor is heard on this pass, one
// written behind it only on the next. The buffer plays until it is stopped
// or, once its last byte was handed out, until the server says it has
// played everything out. A stopped buffer plays nothing and keeps its
// cursors together.
struct AudioPlayBuffer;

// A buffer of bytes (whole sample frames) in the format, filled with
// silence, stopped at cursor 0; null when the server refuses or does not
// answer. The buffer holds the connection until it is closed. The server
// holds up to four seconds of it ahead, and of a buffer written while it
// plays (a stream's) at most a quarter.
ZORVIK_API AudioPlayBuffer* OpenAudioPlayBuffer(AudioServer* server, uint32_t frequency, uint32_t channels,
                                                uint32_t bitsPerSample, uint32_t bytes, bool writtenWhilePlaying);
ZORVIK_API void CloseAudioPlayBuffer(AudioPlayBuffer* buffer);
ZORVIK_API uint32_t GetAudioPlayBufferSize(AudioPlayBuffer* buffer);
// Copies count bytes into the buffer at offset (the part beyond its end is
// dropped).
ZORVIK_API void WriteAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t offset, const void* data, uint32_t count);
// Writing in place, without a copy: the place of count bytes at offset
// (cut at the end) for the caller to fill without any lock; until
// EndAudioPlayBufferWrite they play as silence and nothing else reads or
// writes them. One such write at a time; null when offset is outside.
ZORVIK_API uint8_t* BeginAudioPlayBufferWrite(AudioPlayBuffer* buffer, uint32_t offset, uint32_t count);
// The first written bytes of that place are sound from now on; the rest
// plays as before.
ZORVIK_API void EndAudioPlayBufferWrite(AudioPlayBuffer* buffer, uint32_t written);
// Fills count bytes at offset with silence (the same way cut at the end).
ZORVIK_API void ClearAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t offset, uint32_t count);
// Plays from the cursor; false when the server does not answer. A sound
// whose end is known before it starts gives endBytes: that many bytes are
// handed out, then nothing, as after EndAudioPlayBuffer (the server is
// never handed the silence behind them).
ZORVIK_API bool PlayAudioPlayBuffer(AudioPlayBuffer* buffer, bool looping, uint64_t endBytes = UINT64_MAX);
// Stops at once: what the server still holds is dropped (not so what a
// buffer that has played out left in the device).
ZORVIK_API void StopAudioPlayBuffer(AudioPlayBuffer* buffer);
// The play cursor: the byte being heard, from the server's last report
// moved on by the time since (no wait on the connection); the buffer's
// length while a buffer played once plays out its end; 0 once such a
// buffer has played out.
ZORVIK_API uint32_t GetAudioPlayCursor(AudioPlayBuffer* buffer);
ZORVIK_API uint32_t GetAudioWriteCursor(AudioPlayBuffer* buffer);
// Moves both cursors (clamped into the buffer, to a whole frame); a playing
// buffer drops what the server holds, so the new place is heard at once.
ZORVIK_API void SetAudioPlayCursor(AudioPlayBuffer* buffer, uint32_t position);
// Linear gains per channel (count 1: every channel); false when the server
// does not answer. A buffer starts at gain 1; the volume it was set to last
// is not asked for again.
ZORVIK_API bool SetAudioPlayVolume(AudioPlayBuffer* buffer, const float* gains, unsigned count);
// Whether the buffer plays: from Play until Stop, or until the server has
// played out the last byte of a buffer played once or ended.
ZORVIK_API bool IsAudioPlayBufferPlaying(AudioPlayBuffer* buffer);
// Ends the sound of a playing buffer: count bytes more are handed out from
// place from (where the write cursor was when its caller looked), then
// nothing; the buffer stops by itself once the server has played them out.
ZORVIK_API void EndAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t from, uint32_t count);
// Called when the server has taken sound (so has played about as much
// since) and the play cursor has entered another part of partBytes bytes
// since the last call, or bytes cleared and not written again lie within
// what the server takes next (partBytes 0: whenever it has taken sound);
// and when the buffer has played out. Called with the connection's lock
// held (mostly on its thread): it may only signal. Null stops the calls
// (once it returns, none runs).
using AudioPlayNotify = void (*)(void* data);
ZORVIK_API void SetAudioPlayNotify(AudioPlayBuffer* buffer, AudioPlayNotify notify, void* data,
                                   uint32_t partBytes = 0);

}  // namespace ZPlatform

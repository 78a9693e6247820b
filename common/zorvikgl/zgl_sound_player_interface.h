// ZorvikGL::ZGLSoundPlayerInterface: the abstract sound output device, and
// ZorvikGL::ZGLSoundPlayerListener, which a streaming player asks for data.
//
// A sound is either written whole into a static buffer and played
// (optionally looping), or streamed: PrepareStream makes a double buffer
// that the player refills by calling its listener's OnStream, which answers
// with Write. Operations return 0 for success and nonzero for failure unless
// stated otherwise.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

struct ZGLSoundFormat;
class ZGLSoundPlayerInterface;

class ZORVIK_API ZGLSoundPlayerListener {
 public:
  virtual ~ZGLSoundPlayerListener() = default;
  // The player's stream buffer can take more data: answer with its Write.
  // Called on the player's stream-service thread (and once more after an
  // ended stream has played out).
  virtual void OnStream(ZGLSoundPlayerInterface* player) = 0;
};

class ZORVIK_API ZGLSoundPlayerInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundPlayerInterface, SSystem::SObject)

 public:
  ZGLSoundPlayerInterface() = default;
  ZGLSoundPlayerInterface(const ZGLSoundPlayerInterface&) = delete;
  ZGLSoundPlayerInterface& operator=(const ZGLSoundPlayerInterface&) = delete;

  // Closes what was open and remembers the PCM format for the next buffer.
  virtual int Open(const ZGLSoundFormat* fmt) = 0;
  // Stops playback and the stream service, releases the output buffer.
  virtual int Close() = 0;
  // Closes, then holds the whole sound in one buffer ready to Play.
  virtual int WriteStatic(const void* ptrSound, unsigned bytes) = 0;
  // Closes, then makes a stream buffer of about bytes (0: a default size).
  virtual int PrepareStream(unsigned bytes) = 0;
  // Copies what the stream buffer can take now: the count taken (0 when not
  // streaming or busy).
  virtual unsigned Write(const void* ptrSound, unsigned bytes) = 0;
  // Writing in place, what Write does without a copy: the place in the
  // stream buffer where the next bytes go, and in room how many fit there
  // (at most bytes). The caller fills it and ends with EndWrite, always,
  // on the same thread; the player's lock is held in between. Null when
  // Write would take nothing now, or the player cannot write in place (the
  // default).
  virtual void* BeginWrite(unsigned bytes, unsigned* room);
  // Ends it: the first written bytes of the place (whole sample frames)
  // are taken as Write takes them. The count taken.
  virtual unsigned EndWrite(unsigned written);
  // Bit 0 of flags loops a static sound; a stream plays until stopped.
  virtual int Play(uint64_t flags) = 0;
  // Stops and rewinds.
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Restart() = 0;
  // Linear gain per channel, 1.0 unchanged; one value sets every channel.
  virtual int GetVolume(float* pVolumes, unsigned count) = 0;
  virtual int SetVolume(const float* pVolumes, unsigned count) = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsPaused() = 0;
  // Sample frames played.
  virtual uint64_t GetPlayingPosition() = 0;
  // Moves the play position of a static sound to a byte offset.
  virtual int SeekPosition(uint64_t position) = 0;
  // The playing stream's sound ends with what was written: nothing is
  // played after it, and the player stops by itself once it has played
  // everything out (IsPlaying turns false; the listener's OnStream is then
  // called once more and no more). 1 when not streaming or not supported
  // (the default): the stream then plays on until stopped.
  virtual int EndStream();
  // Stores the listener (borrowed, never deleted); returns the previous one.
  // A call of the previous listener may still be running on another thread.
  virtual ZGLSoundPlayerListener* SetListener(ZGLSoundPlayerListener* listener);
  // Returns once no call of a listener is running on another thread: after
  // SetListener, the previous listener is no longer used and may go. A call
  // running on the calling thread (a listener replacing itself) is not
  // waited for. Players that call their listener only from the caller's own
  // operations need not wait (the default).
  virtual void WaitForListenerCall();

 protected:
  ZGLSoundPlayerListener* m_pListener = nullptr;
};

}  // namespace ZorvikGL

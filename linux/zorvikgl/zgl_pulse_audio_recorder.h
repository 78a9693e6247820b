// ZorvikGL::ZGLPulseAudioRecorder: records a source of the desktop's sound
// server: an input (microphone, line in) or the monitor of an output, which
// hears what the machine plays. The device list holds the inputs, then the
// monitors, by the names users know them by; a position in that list is the
// index Open takes.
//
// While started, the server's thread appends the source's own frames (its
// frequency and channel count, 32-bit float) to a queue that keeps at most
// the last two seconds of sound; Read converts queued frames into the
// opened format (ZGLSoundRecordConverter). Stop and Close keep what is
// queued; Open empties it, since its frames belong to the device opened
// before.
//
// Threads: one caller at a time; the queue and the converter's counters are
// shared with the server's thread under the queue's lock, which is never
// held while a stream is opened or closed.
#pragma once

#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_record_converter.h"
#include "common/zorvikgl/zgl_sound_recorder_interface.h"
#include "linux/platform/pf_audio.h"
#include "linux/zorvikgl/zgl_recorder_support.h"

namespace ZorvikGL {

class ZORVIK_API ZGLPulseAudioRecorder : public ZGLSoundRecorderInterface,
                                         private ZPlatform::AudioRecordListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPulseAudioRecorder, ZGLSoundRecorderInterface)

 public:
  // A recorder on the sound server, or null when none answers.
  static ZGLPulseAudioRecorder* CreateIfServerAnswers();
  ~ZGLPulseAudioRecorder() override;

  // The sources' descriptions (UTF-8 turned into UTF-16); 0 names when the
  // server does not answer.
  unsigned EnumerateDevices(char16_t* pwNameBuf, unsigned length) override;
  // 1 for an index outside the list, a format without frequency or
  // channels, or a server that does not answer.
  int Open(int index, const ZGLSoundFormat* fmt) override;
  // Stops; the queue keeps what it holds. 0.
  int Close() override;
  // The argument is not used: 0 when opened, else 1.
  int PrepareStream(unsigned bytes) override;
  // Converts queued frames into at most bytes of the opened format; 0 when
  // not opened or nothing is queued.
  unsigned Read(void* ptrSound, unsigned bytes) override;
  // Restarts the conversion's counters and the source's stream: 1 when not
  // opened or the server refuses; 0 at once when recording.
  int Start(uint64_t argument) override;
  // 0; the queued frames stay readable.
  int Stop() override;
  // Not supported: 1.
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsRecording() override { return m_bRecording; }

  // Device frames waiting in the queue (tests).
  unsigned GetQueuedBytes();

 private:
  explicit ZGLPulseAudioRecorder(ZPlatform::AudioServer* server) : m_pServer(server) {}
  // The held connection, made again when it failed; false without one.
  bool HoldServer();
  // The server's thread: appends frames, dropping the oldest beyond the limit.
  void OnAudioRecorded(const void* samples, size_t bytes) override;

  ZPlatform::AudioServer* m_pServer;
  ZPlatform::AudioRecordStream* m_pStream = nullptr;
  ZPlatform::AudioSourceInfo m_source;
  bool m_bOpened = false;
  bool m_bRecording = false;
  ZGLSoundFormat m_requested = {};
  // Its lock guards the converter's counters too.
  ZGLRecordedFrameQueue m_frames;
  ZGLSoundRecordConverter m_converter;
};

}  // namespace ZorvikGL

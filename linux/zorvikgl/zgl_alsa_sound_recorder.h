// ZorvikGL::ZGLAlsaSoundRecorder: records a capture device of the sound card
// layer on a machine without a sound server. The device opens in the
// caller's format and captures in two alternating periods of the block size
// set by PrepareStream; each period is appended to a queue that Read drains
// as it stands. The queue keeps the newest two seconds of sound.
//
// Threads: one caller at a time; the capture thread appends to the queue
// under the queue's lock, which is never held while capture starts or stops.
#pragma once

#include <string>

#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_recorder_interface.h"
#include "linux/platform/pf_audio_capture.h"
#include "linux/zorvikgl/zgl_recorder_support.h"

namespace ZorvikGL {

class ZORVIK_API ZGLAlsaSoundRecorder : public ZGLSoundRecorderInterface,
                                        private ZPlatform::AudioRecordListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAlsaSoundRecorder, ZGLSoundRecorderInterface)

 public:
  ZGLAlsaSoundRecorder() = default;
  ~ZGLAlsaSoundRecorder() override;

  // The capture devices' descriptions.
  unsigned EnumerateDevices(char16_t* pwNameBuf, unsigned length) override;
  // 1 for an index outside the list, or a device that refuses the format
  // (8 or 16 bits, any channels and frequency the card layer takes).
  int Open(int index, const ZGLSoundFormat* fmt) override;
  // Stops, closes the device and empties the queue; 0.
  int Close() override;
  // 1 when not open. A block smaller than one frame (0 included) becomes a
  // sixteenth of a second; others are rounded down to whole frames. Capture
  // runs in periods of one block.
  int PrepareStream(unsigned bytes) override;
  // Up to bytes from the head of the queue.
  unsigned Read(void* ptrSound, unsigned bytes) override;
  // 1 when not open or the device refuses; 0 at once when recording.
  int Start(uint64_t argument) override;
  // 0; the queue keeps what was captured.
  int Stop() override;
  // 1.0 for every channel asked; 0.
  int GetVolume(float* pVolumes, unsigned count) override;
  // Not supported: 1.
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsRecording() override { return m_bRecording; }

  // The block size that PrepareStream sets for bytes in format.
  static unsigned GetStreamBlockBytes(const ZGLSoundFormat& format, unsigned bytes);
  unsigned GetBlockBytes() const { return m_nBlockBytes; }
  // Bytes waiting in the queue (tests).
  unsigned GetQueuedBytes();

 private:
  void OnAudioRecorded(const void* samples, size_t bytes) override;

  ZPlatform::AudioCaptureStream* m_pStream = nullptr;
  ZGLSoundFormat m_format = {};
  unsigned m_nBlockBytes = 0;
  bool m_bRecording = false;
  ZGLRecordedFrameQueue m_frames;
};

}  // namespace ZorvikGL

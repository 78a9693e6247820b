// ZorvikGL::ZGLSoundRecordConverter: turns the raw frames a recording device
// delivers into the PCM format its reader asked for: channel selection,
// sample width to 16 bits, linear-interpolation resampling, and 8-bit
// output when asked.
//
// Device samples: 8 bits unsigned, 16 and 24 bits signed little-endian, 32
// bits IEEE float (1.0 is full scale); other widths convert to silence.
// Output channel c takes device channel c; channels the device lacks repeat
// its last one. Each Take maps its own device frames onto its output frames,
// so the interpolation restarts with every read, while two 64-bit counters
// keep the long-run output exact: produced = consumed × requested frequency
// / device frequency, truncated.
//
// A read is two steps, so that a recorder can take the device frames from
// its queue under its lock and resample outside it: Take consumes device
// frames and plans the output, Produce writes it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSoundRecordConverter {
 public:
  // Both formats; the counters restart. The device's format field is not
  // looked at.
  void SetFormats(const ZGLSoundFormat& device, const ZGLSoundFormat& requested);
  // consumed = produced = 0 (a recorder's Start).
  void RestartCounters();

  // Bytes of one device frame and of one output frame ((channels × bits) /
  // 8); 0 when a format has no frames.
  unsigned GetDeviceFrameBytes() const { return m_nDeviceFrameBytes; }
  unsigned GetOutputFrameBytes() const { return m_nOutputFrameBytes; }

  // The device bytes (whole frames) that an output of at most outputBytes
  // asks for; 0 when the formats have no frames, the requested frequency is
  // 0, or outputBytes holds no whole output frame.
  unsigned GetDeviceBytesWanted(unsigned outputBytes) const;
  // Consumes the whole device frames of the deviceBytes at device that the
  // output needs and plans at most outputBytes of output from them. Returns
  // the device bytes consumed: 0 when there is nothing to produce yet (no
  // whole frame given, or too few to reach the next output frame), and then
  // nothing is consumed.
  unsigned Take(const void* device, unsigned deviceBytes, unsigned outputBytes);
  // Writes the output planned by the last Take (at most the outputBytes given
  // to it) and returns its byte count; 0 for a requested width other than 8
  // or 16 bits (the device frames are consumed all the same). The plan is
  // used up.
  unsigned Produce(void* output);

  uint64_t GetConsumedFrames() const { return m_nConsumedFrames; }
  uint64_t GetProducedFrames() const { return m_nProducedFrames; }

 private:
  // Device frames into m_arrayDevice as 16-bit samples of the output's
  // channel count.
  void ConvertDeviceFrames(const uint8_t* device, unsigned frames);
  // m_arrayDevice's frames resampled to m_nPlannedFrames into
  // m_arrayResampled.
  void Resample();

  ZGLSoundFormat m_device = {};
  ZGLSoundFormat m_requested = {};
  unsigned m_nDeviceFrameBytes = 0;
  unsigned m_nOutputFrameBytes = 0;
  uint64_t m_nConsumedFrames = 0;
  uint64_t m_nProducedFrames = 0;
  // The last Take's device frames and the output frames planned from them.
  unsigned m_nTakenFrames = 0;
  unsigned m_nPlannedFrames = 0;
  SSystem::SArray<int16_t> m_arrayDevice;
  SSystem::SArray<int16_t> m_arrayResampled;
};

}  // namespace ZorvikGL

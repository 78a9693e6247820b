// Reads arbitrary bytes as a media file held in an engine file: libav's
// probe through the engine's input context, then the sound stream opened,
// decoded, sought and decoded again as the media sound player does. No
// access outside the input, no endless loop, nothing left allocated.
#include <cstdint>
#include <cstdlib>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "linux/zorvikgl/zgl_ds_audio_stream.h"

namespace {

// Steps of decoding at most per input: the sound of a small input ends long
// before; a run that keeps going would be a loop that never ends.
constexpr int kMediaProbeSteps = 400;

void DecodeSome(ZorvikGL::ZGLDSAudioStream& stream, int steps) {
  for (int step = 0; step < steps && stream.DecodeStep(); ++step) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  {
    ZorvikGL::ZGLDSFileSource probe(&file, false, size > 0 ? data[0] % 4 : 0);
    probe.ProbeFormat();
  }
  auto* source = new ZorvikGL::ZGLDSFileSource(&file, false);
  ZorvikGL::ZGLDSAudioStream stream;
  if (stream.Open(source) != 0) {
    delete source;
    return 0;
  }
  stream.GetTotalFrames();
  DecodeSome(stream, kMediaProbeSteps);
  stream.Seek(size > 1 ? int64_t{data[size - 1]} * 113 : 0);
  DecodeSome(stream, kMediaProbeSteps);
  stream.SetStopFrame(size > 2 ? data[size - 2] : 0);
  stream.IsDrained();
  return 0;
}

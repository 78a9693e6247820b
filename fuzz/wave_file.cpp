// Reads arbitrary bytes as a wave file: the header walk must end, refuse or
// open without reading outside the input, and an open file must decode,
// seek and decode again to its end within bounded work.
#include <cstdint>
#include <vector>

#include "audio_fuzz_support.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  SSystem::SMemoryReferenceFile file(copy.data(), static_cast<unsigned>(copy.size()));
  ZorvikGL::ZGLWaveFormAudioDecoder decoder;
  if (decoder.OpenStream(&file, false) != 0) {
    return 0;
  }
  AudioFuzz::Check(file.GetPosition() <= file.GetLength());
  ZorvikGL::ZGLSoundFormat format{};
  AudioFuzz::Check(decoder.GetFormat(&format) == 0);
  uint64_t frames = decoder.GetTotalLength();
  AudioFuzz::DecodePortions(decoder, 64);
  AudioFuzz::Check(decoder.SeekPosition(static_cast<int64_t>(frames / 2)) == 0);
  AudioFuzz::DecodePortions(decoder, 64);
  AudioFuzz::Check(decoder.SeekPosition(static_cast<int64_t>(frames) + 1000) == 0);
  AudioFuzz::DecodePortions(decoder, 4);
  return 0;
}

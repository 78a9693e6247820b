// Reads arbitrary bytes as a wave file: the header walk must end, refuse or
// open without reading outside the input, and an open file must decode,
// seek and decode again to its end within bounded work.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

namespace {

void CheckWave(bool condition) {
  if (!condition) {
    abort();
  }
}

// Decodes at most portions portions; each must fit what ReadDecodedBuffer gives.
void DecodeWavePortions(ZorvikGL::ZGLWaveFormAudioDecoder& decoder, unsigned portions) {
  std::vector<uint8_t> buffer;
  for (unsigned i = 0; i < portions; ++i) {
    unsigned size = decoder.DecodeNext();
    if (size == 0) {
      return;
    }
    buffer.resize(size + 1);
    CheckWave(decoder.ReadDecodedBuffer(buffer.data(), size + 1, 0) == size);
    CheckWave(decoder.ReadDecodedBuffer(buffer.data(), 1, size) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  SSystem::SMemoryReferenceFile file(copy.data(), static_cast<unsigned>(copy.size()));
  ZorvikGL::ZGLWaveFormAudioDecoder decoder;
  if (decoder.OpenStream(&file, false) != 0) {
    return 0;
  }
  CheckWave(file.GetPosition() <= file.GetLength());
  ZorvikGL::ZGLSoundFormat format{};
  CheckWave(decoder.GetFormat(&format) == 0);
  uint64_t frames = decoder.GetTotalLength();
  DecodeWavePortions(decoder, 64);
  CheckWave(decoder.SeekPosition(static_cast<int64_t>(frames / 2)) == 0);
  DecodeWavePortions(decoder, 64);
  CheckWave(decoder.SeekPosition(static_cast<int64_t>(frames) + 1000) == 0);
  DecodeWavePortions(decoder, 4);
  return 0;
}

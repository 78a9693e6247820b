// Reads arbitrary bytes as a WVZ sound file: the container must open or be
// refused, and an open file must decode, seek into and past its blocks and
// decode again within bounded work, every portion fitting what
// ReadDecodedBuffer gives, and its loop points and tags be reported.
#include <cstdint>
#include <vector>

#include "audio_fuzz_support.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  std::vector<uint8_t> copy(data, data + size);
  SSystem::SMemoryReferenceFile file(copy.data(), static_cast<unsigned>(copy.size()));
  ZorvikGL::ZGLWVZAudioDecoder decoder;
  if (decoder.OpenStream(&file, false) != 0) {
    return 0;
  }
  ZorvikGL::ZGLSoundFormat format{};
  AudioFuzz::Check(decoder.GetFormat(&format) == 0);
  ZorvikGL::ZGLAudioOptionalInfo info;
  AudioFuzz::Check(decoder.GetOptinalInfo(&info) == 0);
  uint64_t frames = decoder.GetTotalLength();
  AudioFuzz::DecodePortions(decoder, 64);
  AudioFuzz::Check(decoder.SeekPosition(static_cast<int64_t>(frames / 2)) == 0);
  AudioFuzz::DecodePortions(decoder, 16);
  AudioFuzz::Check(decoder.SeekPosition(static_cast<int64_t>(frames) + 1000) == 0);
  AudioFuzz::DecodePortions(decoder, 4);
  AudioFuzz::Check(decoder.SeekPosition(0) == 0);
  AudioFuzz::DecodePortions(decoder, 8);
  return 0;
}

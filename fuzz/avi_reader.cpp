// Reads arbitrary bytes as an AVI file: the reader opens or refuses them,
// delivers frames and sound and seeks both, and the AVI image decoder makes
// an image of them; no access outside the input or the buffers, no
// allocation beyond the caps, no endless loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_avi_image_decoder.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"
#include "image_fuzz_support.h"

namespace {

// The largest picture any "strf" of the input could declare; pictures up to
// the image caps are served by tests of their own, and a run that clears
// gigabytes spends its time there.
int64_t LargestDeclaredPicture(const uint8_t* data, size_t size) {
  int64_t largest = 0;
  for (size_t i = 0; i + 20 <= size; ++i) {
    if (std::memcmp(data + i, "strf", 4) == 0) {
      auto word = [data](size_t at) {
        return int64_t(int32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24));
      };
      largest = std::max(largest, std::abs(word(i + 12)) * std::abs(word(i + 16)));
    }
  }
  return largest;
}

void ReadEverything(ZorvikGL::ZGLWindowsAVIReader& reader, const uint8_t* data, size_t size) {
  ZorvikGL::ZGLImageInfo info{};
  std::vector<uint8_t> pixels;
  if (reader.GetImageFormat(&info) == 0) {
    pixels.resize(size_t(info.pitchLine) * size_t(info.height));
    for (int k = 0; k < 12 && reader.ReadFrame(&info, pixels.data()) == 0; ++k) {
    }
    const int64_t target = size > 1 ? data[size - 2] % 40 : 0;
    if (reader.SeekFrame(target) == 0) {
      reader.ReadFrame(&info, pixels.data());
    }
  }
  ZorvikGL::ZGLSoundFormat format{};
  if (reader.GetAudioFormat(&format) == 0 && format.GetBlockAlign() != 0) {
    std::vector<uint8_t> sound(size_t{4096} * format.GetBlockAlign());
    for (int k = 0; k < 8 && reader.ReadAudio(sound.data(), 4096) != 0; ++k) {
    }
    if (reader.SeekAudio(size > 0 ? data[size - 1] * 97 : 0) == 0) {
      reader.ReadAudio(sound.data(), 4096);
    }
  }
  reader.GetVideoDuration();
  reader.GetAudioLength();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000 || LargestDeclaredPicture(data, size) > (1 << 20)) {
    return 0;
  }
  image_fuzz::ImageBlockBalance balance;
  {
    SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
    ZorvikGL::ZGLWindowsAVIReader reader;
    if (reader.Open(&file, false) == 0) {
      ReadEverything(reader, data, size);
    }
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZorvikGL::ZGLImage image;
    ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&image, &file, 6);
  }
  balance.Check();
  return 0;
}

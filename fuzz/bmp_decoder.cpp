// Decodes arbitrary bytes as a bitmap: no access outside the input or the
// image, no allocation beyond the image caps; what decodes is written again
// and decodes to the same rows, and that image is written to the same bytes
// (the written form is its own fixed point from the first write).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_windows_bitmap_decoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"
#include "fuzz/image_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// The width and height a header asks for; sizes up to the image caps are
// refused or served by tests of their own, and a run that clears gigabytes
// would spend its time there.
int64_t AskedPixels(const uint8_t* data, size_t size) {
  if (size < 26) {
    return 0;
  }
  auto word = [data](size_t at) {
    return static_cast<int32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t{data[at + 3]} << 24);
  };
  return std::abs(int64_t{word(18)} * word(22));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000 || AskedPixels(data, size) > (1 << 22)) {
    return 0;
  }
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZorvikGL::ZGLImage image;
  ZorvikGL::ZGLWindowsBitmapDecoder decoder;
  if (decoder.DecodeImage(&image, &file, 0) != 0) {
    return 0;
  }
  FUZZ_CHECK(file.GetPosition() <= size);
  // Images whose pixels the fuzzer can make large are not written again.
  if (int64_t{image.GetWidth()} * image.GetHeight() > 1 << 16) {
    return 0;
  }
  ZorvikGL::ZGLWindowsBitmapEncoder encoder;
  ZorvikGL::ZGLImage again;
  FUZZ_CHECK(image_fuzz::CheckStableEncoding(image, encoder, decoder, u"image/bmp", again));
  return 0;
}

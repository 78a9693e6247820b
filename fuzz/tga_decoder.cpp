// Decodes arbitrary bytes as a TGA image: no access outside the input or the
// image, no allocation beyond the image caps or what the input can fill;
// what decodes has the header's size (or is empty) and decodes again to the
// same rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_tga_image_decoder.h"
#include "fuzz/image_fuzz_support.h"

namespace {

void Check(bool condition, int line) {
  if (!condition) {
    fprintf(stderr, "tga_decoder: check at line %d failed\n", line);
    abort();
  }
}
#define Check(condition) Check(condition, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZorvikGL::ZGLImage image;
  ZorvikGL::ZGLTGAImageDecoder decoder;
  if (decoder.DecodeImage(&image, &file, 0) != 0) {
    return 0;
  }
  Check(size >= 18 && file.GetPosition() <= size);
  const int64_t width = data[12] | data[13] << 8;
  const int64_t height = data[14] | data[15] << 8;
  // An image of width or height 0 decodes as an empty image.
  Check(width * height == 0 ? image.GetWidth() * image.GetHeight() == 0
                            : image.GetWidth() == width && image.GetHeight() == height);
  // Run-length data must be able to give every pixel with the longest runs.
  Check(width * height <= int64_t{128} * int64_t(size));
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZorvikGL::ZGLImage copy;
  Check(decoder.DecodeImage(&copy, &again, 0) == 0);
  Check(copy.GetFormat() == image.GetFormat());
  Check(image_fuzz::FrameRows(copy) == image_fuzz::FrameRows(image));
  return 0;
}

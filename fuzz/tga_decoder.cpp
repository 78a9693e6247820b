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
#include "common/zorvikgl/zgl_tga_image_encoder.h"
#include "fuzz/image_fuzz_support.h"
#include "fuzz/fuzz_check.h"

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
  FUZZ_CHECK(size >= 18 && file.GetPosition() <= size);
  const int64_t width = data[12] | data[13] << 8;
  const int64_t height = data[14] | data[15] << 8;
  // An image of width or height 0 decodes as an empty image.
  FUZZ_CHECK(width * height == 0 ? image.GetWidth() * image.GetHeight() == 0
                            : image.GetWidth() == width && image.GetHeight() == height);
  // Run-length data must be able to give every pixel with the longest runs.
  FUZZ_CHECK(width * height <= int64_t{128} * int64_t(size));
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZorvikGL::ZGLImage copy;
  FUZZ_CHECK(decoder.DecodeImage(&copy, &again, 0) == 0);
  FUZZ_CHECK(copy.GetFormat() == image.GetFormat());
  FUZZ_CHECK(image_fuzz::FrameRows(copy) == image_fuzz::FrameRows(image));
  // Written as TGA, read back and written again: the same rows, the same
  // bytes from the first write.
  if (image.GetWidth() * image.GetHeight() == 0 || int64_t{image.GetWidth()} * image.GetHeight() > 1 << 16) {
    return 0;
  }
  // A layout the encoder does not write (16-bit pixels, say) comes back in
  // one it does.
  ZorvikGL::ZGLTGAImageEncoder encoder;
  ZorvikGL::ZGLImage back;
  image_fuzz::CheckStableEncoding(image, encoder, decoder, u"image/tga", back);
  return 0;
}

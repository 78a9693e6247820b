// Imports icons and bitmaps whose sizes, depths, hot spots and pixels the
// fuzzer chooses (colour and mask of any sizes, either missing), applies
// masks between records of any shape, and converts samples into formats of
// any width: no access outside a bitmap or record, every image block
// released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/zorvikgl/zgl_icon_import.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_sample_convert.h"

namespace {

class IconFuzzBytes {
 public:
  IconFuzzBytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  uint8_t Byte() { return m_nPosition < m_nSize ? m_pData[m_nPosition++] : 0; }
  int Side() { return Byte() % 70; }  // 0 and 65-69 are refused or odd
  // count bytes from the input, zeros once it is used up.
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count, 0);
    for (uint8_t& b : bytes) {
      b = Byte();
    }
    return bytes;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPosition = 0;
};

HBITMAP FuzzBitmap(IconFuzzBytes& in) {
  const uint8_t kind = in.Byte();
  if (kind % 4 == 0) {
    return nullptr;
  }
  const int width = in.Side(), height = in.Side();
  const int bits = kind % 4 == 1 ? 1 : (kind % 4 == 2 ? 32 : kind);
  const size_t stride = bits == 32 ? size_t(width) * 4 : (size_t(width) + 31) / 32 * 4;
  const std::vector<uint8_t> rows = in.Bytes(stride * size_t(height));
  return zglCreateNativeBitmap(width, height, bits, rows.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int blocks = ZorvikGL::g_countUsedImageBuffer;
  const int bytes = ZorvikGL::g_bytesUsedImageBuffer;
  IconFuzzBytes in(data, size);
  HBITMAP colour = FuzzBitmap(in);
  HBITMAP mask = FuzzBitmap(in);
  HICON icon = zglCreateNativeIcon(colour, mask, static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()));
  ZorvikGL::ZGLImageBuffer* fromIcon = zglCreateImageBufferFromIcon(icon);
  ZorvikGL::ZGLImageBuffer* fromColour = zglCreateImageBufferFromBitmap(colour);
  ZorvikGL::ZGLImageBuffer* fromMask = zglCreateImageBufferFromBitmap(mask);
  zglApplyIconMask(fromColour, fromMask);
  zglApplyIconMask(fromMask, fromIcon);
  zglApplyIconMask(fromIcon, fromColour);
  for (ZorvikGL::ZGLImageBuffer* record : {fromIcon, fromColour, fromMask}) {
    zglReleaseImageBuffer(record);
  }
  zglDestroyNativeIcon(icon);
  zglDeleteNativeBitmap(colour);
  zglDeleteNativeBitmap(mask);

  // Samples: a format of any width and channel count, strided input.
  const ZorvikGL::ZGLSoundFormat format = {in.Byte() % 3u, 44100, 1u + in.Byte() % 8u, in.Byte() % 40u};
  const int frames = in.Byte() % 16, channels = in.Byte() % 10, stride = 1 + in.Byte() % 9, step = in.Byte() % 17;
  const size_t inputs = size_t(frames) * size_t(stride) + size_t(channels) * size_t(step) + 1;
  std::vector<float> floats(inputs);
  std::vector<int32_t> ints(inputs);
  for (size_t i = 0; i < inputs; ++i) {
    const std::vector<uint8_t> word = in.Bytes(4);
    const uint32_t value = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    ints[i] = static_cast<int32_t>(value);
    __builtin_memcpy(&floats[i], &value, 4);
  }
  std::vector<uint8_t> output(size_t(frames) * format.channels * 4 + 1);
  zglConvertFloatSamples(&format, output.data(), floats.data(), stride, step, frames, channels);
  zglConvertInt32Samples(&format, output.data(), ints.data(), stride, step, frames, channels);

  if (ZorvikGL::g_countUsedImageBuffer != blocks || ZorvikGL::g_bytesUsedImageBuffer != bytes) {
    std::abort();  // an image block leaked or was released twice
  }
  return 0;
}

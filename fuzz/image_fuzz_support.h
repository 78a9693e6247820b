// What the image fuzz targets share: the reader of fuzzer bytes that picks
// small sizes, formats and depths, and the lists they are picked from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_memory.h"

namespace image_fuzz {

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  bool Empty() const { return m_nPosition >= m_nSize; }
  uint8_t Byte() { return m_nPosition < m_nSize ? m_pData[m_nPosition++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v = v << 8 | Byte();
    }
    return v;
  }
  // A value in [low, low + span), or now and then any 32-bit value shifted
  // right by wide (sizes stay small enough that a run does not spend its
  // time clearing large blocks; the caps have tests of their own).
  int32_t Small(int32_t low, int32_t span, int wide = 0) {
    const uint8_t b = Byte();
    return b == 0xFF ? static_cast<int32_t>(Word()) >> wide : low + b % span;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPosition = 0;
};

inline constexpr uint32_t kFuzzFormats[] = {
    ZorvikGL::formatARGB,
    ZorvikGL::formatRGB,
    ZorvikGL::formatGray,
    ZorvikGL::formatBGR,
    ZorvikGL::formatABGR,
    ZorvikGL::formatYUV,
    ZorvikGL::formatHSB,
    0x104,
    0x304,
    0x404,
    ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette,
    ZorvikGL::formatFlagBlock4x4 | ZorvikGL::formatRGB,
    ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha,
    ZorvikGL::formatZ,
    ZorvikGL::formatARGB | ZorvikGL::formatFlagSideBySide,
    ZorvikGL::formatDefaultRGBA};
inline constexpr uint32_t kFuzzDepths[] = {1, 2, 4, 8, 16, 24, 32, 128};

// A format of the list, or now and then any word.
inline uint32_t FuzzFormat(FuzzBytes& in) {
  const uint8_t pick = in.Byte();
  return pick < 0xF0 ? kFuzzFormats[pick % std::size(kFuzzFormats)] : in.Word();
}

// A depth of the list, or now and then any byte.
inline uint32_t FuzzDepth(FuzzBytes& in) {
  const uint8_t pick = in.Byte();
  return pick < 0xF0 ? kFuzzDepths[pick % std::size(kFuzzDepths)] : in.Byte();
}

// The rows of the image's selected frame, width * pitchPixel bytes each;
// ends the run when it cannot be locked.
inline std::vector<uint8_t> FrameRows(ZorvikGL::ZGLImageObject& image) {
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  if (pixels == nullptr) {
    std::abort();
  }
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    rows.insert(rows.end(), row, row + int64_t{info.width} * info.pitchPixel);
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return rows;
}

// The bytes a memory file holds, from its start.
inline std::vector<uint8_t> Bytes(SSystem::SFileInterface& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (!bytes.empty() && file.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) {
    std::abort();
  }
  return bytes;
}

// Writes image with encoder as mime, reads it back with decoder into back
// and writes that again: both writings must be the same bytes (the written
// form is its own fixed point from the first write), and a back of the
// image's own layout must hold the same rows. Returns whether the layout
// was kept (an encoder may write a layout it has no form for in another).
template <class Encoder, class Decoder>
bool CheckStableEncoding(ZorvikGL::ZGLImageObject& image, Encoder& encoder, Decoder& decoder, const char16_t* mime,
                         ZorvikGL::ZGLImageObject& back) {
  SSystem::SSmartBuffer written;
  if (encoder.EncodeImage(&written, &image, mime, nullptr) != 0) {
    std::abort();
  }
  written.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (decoder.DecodeImage(&back, &written, 0) != 0) {
    std::abort();
  }
  ZorvikGL::ZGLImageInfo first{}, second{};
  image.GetImageInfo(&first);
  back.GetImageInfo(&second);
  const bool kept = first.format == second.format && first.depth == second.depth;
  if (kept && FrameRows(back) != FrameRows(image)) {
    std::abort();
  }
  SSystem::SSmartBuffer rewritten;
  if (encoder.EncodeImage(&rewritten, &back, mime, nullptr) != 0 || Bytes(rewritten) != Bytes(written)) {
    std::abort();
  }
  return kept;
}

// Ends the run when the image blocks alive at its end are not those alive at
// its start: a block leaked or was released twice.
class ImageBlockBalance {
 public:
  ImageBlockBalance()
      : m_nBlocks(ZorvikGL::g_countUsedImageBuffer), m_nBytes(ZorvikGL::g_bytesUsedImageBuffer) {}
  void Check() const {
    if (ZorvikGL::g_countUsedImageBuffer != m_nBlocks || ZorvikGL::g_bytesUsedImageBuffer != m_nBytes) {
      std::abort();
    }
  }

 private:
  int m_nBlocks;
  int m_nBytes;
};

}  // namespace image_fuzz

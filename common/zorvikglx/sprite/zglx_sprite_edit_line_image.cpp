// ZorvikGL::ZGLSpriteEdit::LineImage: the pixels of a laid-out line.
#include "common/zorvikglx/sprite/zglx_sprite_edit_line_image.h"

#include <cstring>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// Copies a merged 32-bit image into a buffer the line image creates for itself, and reports
// through m_bPixels whether the copy was completed.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEdit::LineImage, "ZGLSpriteEdit::LineImage", ZGLImage)

int ZGLSpriteEdit::LineImage::TakePixels(const ZGLImageBuffer& merged) {
  // Cleared first so that each early return leaves HasPixels() false, even after an earlier
  // success.
  m_bPixels = false;
  if (merged.pPixels == nullptr || merged.width <= 0 || merged.height <= 0 || merged.depth != 32) {
    return 1;
  }
  if (CreateBuffer(merged.width, merged.height, formatARGB, 32) != 0) {
    return 1;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    ReleaseBuffer();
    return 1;
  }
  // Rows are copied one by one because the two pitches may differ; a width of 10 copies 40 bytes
  // per row, leaving any padding alone.
  const auto rowBytes = static_cast<size_t>(merged.width) * 4;
  for (int32_t y = 0; y < merged.height; ++y) {
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * info.pitchLine,
                merged.pPixels + static_cast<ptrdiff_t>(y) * merged.pitchLine, rowBytes);
  }
  UnlockBuffer(lockWrite);
  m_bPixels = true;
  return 0;
}

}  // namespace ZorvikGL

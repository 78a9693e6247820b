// ZorvikGL::ZGLEncoderRows: the locked pixels of a frame as an encoder writes
// them, in the layout the file format takes: the image's own rows when they
// already have it, otherwise a packed copy converted to it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class ZGLImageObject;

// The selected frame of an image locked for reading while the object lives;
// no pixels for a missing image, one without pixels or a failed lock.
class ZORVIK_API ZGLReadLockedFrame {
 public:
  explicit ZGLReadLockedFrame(ZGLImageObject* image);
  ~ZGLReadLockedFrame();
  ZGLReadLockedFrame(const ZGLReadLockedFrame&) = delete;
  ZGLReadLockedFrame& operator=(const ZGLReadLockedFrame&) = delete;
  uint8_t* Pixels() const { return m_pPixels; }
  const ZGLImageInfo& Info() const { return m_info; }

 private:
  ZGLImageObject* m_pImage = nullptr;
  ZGLImageInfo m_info{};
  uint8_t* m_pPixels = nullptr;
};

class ZORVIK_API ZGLEncoderRows {
 public:
  // pixels as info describes them, viewed in place when their format and
  // depth are format and depth (and they are not block-coded), else
  // converted; false when the conversion fails.
  bool Prepare(const ZGLImageInfo& info, uint8_t* pixels, uint32_t format, uint32_t depth);
  const ZGLImageInfo& Info() const { return m_info; }
  const uint8_t* Row(int32_t y) const { return m_pPixels + int64_t{y} * m_info.pitchLine; }
  // The bytes of a row's pixels.
  uint32_t RowBytes() const { return static_cast<uint32_t>(m_info.pitchPixel) * static_cast<uint32_t>(m_info.width); }

 private:
  ZGLImageInfo m_info{};
  uint8_t* m_pPixels = nullptr;
  std::vector<uint8_t> m_converted;
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLEncoderRows: in place or converted.
#include "common/zorvikgl/zgl_encoder_rows.h"

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Locks an image's pixels for reading and lays them out for an encoder; m_pImage is set only when
// the lock succeeds, so the destructor unlocks exactly what was locked.
ZGLReadLockedFrame::ZGLReadLockedFrame(ZGLImageObject* image) {
  if (image == nullptr || image->GetImageInfo(&m_info) != 0 || m_info.width <= 0 || m_info.height <= 0) {
    return;
  }
  m_pPixels = image->LockBuffer(&m_info, lockRead, nullptr);
  m_pImage = m_pPixels != nullptr ? image : nullptr;
}

ZGLReadLockedFrame::~ZGLReadLockedFrame() {
  if (m_pImage != nullptr) {
    m_pImage->UnlockBuffer(lockRead);
  }
}

bool ZGLEncoderRows::Prepare(const ZGLImageInfo& info, uint8_t* pixels, uint32_t format, uint32_t depth) {
  m_info = info;
  // On this path the rows point into the caller's pixels, which must stay locked while they are
  // read.
  if (info.format == format && info.depth == depth && (info.format & formatFlagBlock4x4) == 0) {
    m_pPixels = pixels;
    return true;
  }
  ZGLImageBuffer source;
  source.InitFromInfo(info);
  source.pPixels = pixels;
  m_info.format = format;
  m_info.depth = depth;
  // The copy has no row padding: 10 pixels at depth 24 give a pixel pitch of 3 and a line pitch of
  // 30.
  m_info.pitchPixel = static_cast<int32_t>(depth / 8);
  m_info.pitchLine = m_info.width * m_info.pitchPixel;
  m_info.ptOrigin = {};
  m_converted.assign(size_t(m_info.pitchLine) * size_t(m_info.height), 0);
  ZGLImageBuffer target;
  target.InitFromInfo(m_info);
  target.pPixels = m_converted.data();
  m_pPixels = m_converted.data();
  return zglConvertImageBuffer(&target, &source, 0, 0, nullptr) == 0;
}

}  // namespace ZorvikGL

// The direct OpenGL renderer's extra colour targets and the copy between
// two renderers' targets by frame-buffer blits.
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikGL {

// On failure the outputs keep what the caller put there, so they may be read only after true.
bool S3DOpenGLDirectlyRenderer::ImageSize(ZGLImageObject* image, int32_t& width, int32_t& height) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return false;
  }
  width = info.width;
  height = info.height;
  return true;
}

bool S3DOpenGLDirectlyRenderer::ClipCopy(const ZGLImageRect* sourceRect, int32_t sourceWidth, int32_t sourceHeight,
                                         int32_t destinationWidth, int32_t destinationHeight, int32_t x, int32_t y,
                                         CopyRegion& out) {
  // Without a rectangle the whole source is taken. The negative start has to be folded into x and
  // y before the clipping, which works from the moved point: a rectangle starting at -4 and placed
  // at x 10 starts at 0 and lands at 14.
  ZGLImageRect rect = sourceRect != nullptr ? *sourceRect : ZGLImageRect{0, 0, sourceWidth, sourceHeight};
  MoveNegativeRectStart(rect, x, y);
  ZGLImageRect from{}, to{};
  if (!ClipPlacedRect(sourceWidth, sourceHeight, destinationWidth, destinationHeight, x, y, &rect, from, to)) {
    return false;
  }
  // The one size serves both sides, so a region describes a copy without scaling.
  out = CopyRegion{from.x, from.y, to.x, to.y, to.w, to.h};
  return true;
}

int S3DOpenGLDirectlyRenderer::AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) {
  S3DRenderParameterContext::AttachMultiTargetImages(images, count);
  if (m_pFrame == nullptr || !m_bImageTarget) {
    return 0;
  }
  std::vector<ZGLOpenGLTextureBuffer*> buffers;
  ZGLImageRect region{};
  // Images without a texture buffer leave no gap: for {A, null, C} the frame buffer gets two
  // buffers, with C second.
  for (ZGLImageObject* image : m_arrayMultiTargets) {
    ZGLOpenGLTextureBuffer* buffer =
        image != nullptr ? ZGLOpenGLTextureBuffer::GetImageTexture(m_pContext, image, &region) : nullptr;
    if (buffer != nullptr) {
      buffers.push_back(buffer);
    }
  }
  m_pFrame->SetDrawBuffers(buffers.data(), int(buffers.size()));
  return 0;
}

bool S3DOpenGLDirectlyRenderer::FrameBufferName(uint32_t& name) const {
  if (m_pFrame == nullptr || !m_bImageTarget || m_pTargetImage == nullptr) {
    return false;
  }
  // Name 0 is GL's default frame buffer, so it counts as having none; a blit bound to it would
  // touch the window instead of an image.
  name = m_pFrame->GetName();
  return name != 0;
}

int S3DOpenGLDirectlyRenderer::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                          const ZGLImageRect* sourceRect) {
  auto* from = vkl_cast<S3DOpenGLDirectlyRenderer>(source);
  if (from == nullptr) {
    return 3;
  }
  uint32_t readName = 0, drawName = 0;
  if (!from->FrameBufferName(readName) || !FrameBufferName(drawName)) {
    return 1;
  }
  // Flags 0 and 3 both select colour and depth; 4 selects neither and ends in 3 below.
  GLbitfield mask = flags == 0 ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) : 0;
  mask |= (flags & 1) != 0 ? GL_COLOR_BUFFER_BIT : 0;
  mask |= (flags & 2) != 0 ? GL_DEPTH_BUFFER_BIT : 0;
  if (mask == 0) {
    return 3;
  }
  // Nothing to copy where both draw into the same GL object.
  if (from->m_pTargetImage == m_pTargetImage) {
    mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
  }
  // Two renderers without a z-buffer compare equal here too, which drops the depth bit.
  if (from->m_pTargetZBuffer == m_pTargetZBuffer) {
    mask &= ~GLbitfield(GL_DEPTH_BUFFER_BIT);
  }
  int32_t sw = 0, sh = 0, dw = 0, dh = 0;
  if (!ImageSize(from->m_pTargetImage, sw, sh) || !ImageSize(m_pTargetImage, dw, dh)) {
    return 1;
  }
  CopyRegion c{};
  if (!ClipCopy(sourceRect, sw, sh, dw, dh, x, y, c)) {
    return 3;
  }
  // Tested only after clipping, so shared targets give 0 for a valid rectangle but still 3 for an
  // empty one.
  if (mask == 0) {
    return 0;
  }
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readName);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_READ_FRAMEBUFFER)");
  g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawName);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_DRAW_FRAMEBUFFER)");
  // GL takes corners rather than sizes, and accepts a depth blit only with GL_NEAREST.
  g_gl.glBlitFramebuffer(c.sx, c.sy, c.sx + c.w, c.sy + c.h, c.dx, c.dy, c.dx + c.w, c.dy + c.h, mask, GL_NEAREST);
  zglTraceGLError("glBlitFramebuffer()");
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_READ_FRAMEBUFFER,0)");
  g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_DRAW_FRAMEBUFFER,0)");
  // GL_FRAMEBUFFER sets the read and the draw binding together, so later drawing goes on into this
  // renderer's target.
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, drawName);
  zglTraceGLError("glBindFramebuffer");
  m_bDrawn = true;
  return 0;
}

}  // namespace ZorvikGL

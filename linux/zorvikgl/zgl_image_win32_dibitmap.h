// ZorvikGL::ZGLImageWin32DIBitmap: the device-independent-bitmap counterpart
// of an image buffer (interface kind 256), the surface that screen capture
// and display code draw into and blit from.
//
// The surface is plain engine memory, 64-byte aligned, laid out as a
// bottom-up bitmap: lines of `m_nStride` bytes (a multiple of 4), the top
// line last in memory, pixels blue first. 24- and 32-bit records keep their
// depth; 8- and 16-bit records get a 32-bit surface and are converted both
// ways. Other depths and block formats get no surface. The embedded record describes the
// surface as an image buffer: pixel (0, 0) is the first pixel of the last
// memory line and `pitchLine` is minus the stride, and a blue-first record
// of formatBGR is described as formatRGB.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API ZGLImageWin32DIBitmap : public ZGLImageBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageWin32DIBitmap, ZGLImageBufferInterface)

 public:
  ZGLImageWin32DIBitmap() : ZGLImageBufferInterface(interfaceKindDIBitmap) {}
  ~ZGLImageWin32DIBitmap() override;

  // Grows the stale region to its bounding box with rect (null: all).
  int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) override;
  // Makes the surface on first use, then copies the stale part of the record
  // into it.
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override;
  // Copies the surface back into the record: all of it when the whole is
  // stale, else the recorded stale region. Nothing is stale afterwards.
  int UpdateToImageBuffer(ZGLImageBuffer* record, int value) override;
  int InvalidateAll() override;

  // The counterpart of image's selected frame, made and brought up to date
  // (on the frame itself, not its root) when there is none; null for no
  // image or a frame without buffer.
  static ZGLImageWin32DIBitmap* FromImageObject(ZGLImageObject* image);

  bool m_bWholeStale = true;
  bool m_bRegionStale = false;
  ZGLImageRect m_rcStale = {0, 0, 0, 0};
  uint8_t* m_pBits = nullptr;  // the surface's first byte (its bottom line); null without surface
  int32_t m_nStride = 0;       // bytes per surface line
  ZGLImageBuffer m_bufImage;   // the surface as an image buffer record

 private:
  void CreateSurface(const ZGLImageBuffer& record);

  bool m_bSurfaceMade = false;  // tried once: a failed surface leaves m_pBits null
  // Copies rect between the record and the surface, converting when their
  // formats or depths differ.
  static int CopyStaleRegion(ZGLImageBuffer* target, const ZGLImageBuffer* source, const ZGLImageRect& rect);
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLScreenCapture over the display stand-in's capture, and key
// injection.
#include "app/zgl_screen_capture.h"

#include <cstring>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_capture.h"
#include "linux/platform/pf_display_input.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLScreenCapture, "ZorvikGL::ZGLScreenCapture", VKLObject)

namespace {

constexpr uint32_t kVirtualKeyShift = 0x10;
constexpr uint32_t kVirtualKeyControl = 0x11;
constexpr uint32_t kVirtualKeyLeftShift = 0xA0;
constexpr uint32_t kVirtualKeyRightShift = 0xA1;
constexpr uint32_t kVirtualKeyLeftControl = 0xA2;
constexpr uint32_t kVirtualKeyRightControl = 0xA3;

// A root of width × height 32-bit pixels, rows from the top and exactly
// width × 4 bytes apart (the display's own image layout), in shared image
// memory; null when it cannot be made.
ZGLImageBuffer* NewCaptureRecord(int width, int height) {
  const ZGLImageInfo info = ZGLScreenCapture::GetPictureInfo(width, height);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagExactPitch | recordFlagNoPixelMemory);
  if (record == nullptr) {
    return nullptr;
  }
  const int64_t bytes = int64_t{record->pitchLine} * record->height;
  record->pPixels = static_cast<uint8_t*>(zglAllocSharedImageMemory(bytes));
  if (record->pPixels == nullptr) {
    zglReleaseImageBuffer(record);
    return nullptr;
  }
  std::memset(record->pPixels, 0, static_cast<size_t>(bytes));
  record->recordFlags &= ~recordFlagNoPixelMemory;
  return record;
}

ZGLScreenCapture::CaptureResult ResultOf(ZPlatform::DisplayCaptureResult result) {
  switch (result) {
    case ZPlatform::displayCaptured:
      return ZGLScreenCapture::captureDone;
    case ZPlatform::displayWindowGone:
      return ZGLScreenCapture::captureWindowGone;
    case ZPlatform::displayCaptureUnavailable:
      return ZGLScreenCapture::captureNoDisplay;
    default:
      return ZGLScreenCapture::captureSkipped;
  }
}

}  // namespace

ZGLImageInfo ZGLScreenCapture::GetPictureInfo(int width, int height) {
  ZGLImageInfo info{};
  info.format = formatRGB;
  info.depth = 32;
  info.width = width;
  info.height = height;
  info.pitchPixel = 4;
  info.pitchLine = width * 4;
  return info;
}

ZGLScreenCapture::ZGLScreenCapture() : m_pDisplay(new ZPlatform::DisplayCapture) {}

ZGLScreenCapture::~ZGLScreenCapture() { delete m_pDisplay; }

void ZGLScreenCapture::Resize(int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
}

bool ZGLScreenCapture::PrepareImage() {
  if (m_nWidth <= 0 || m_nHeight <= 0) {
    m_image.ReleaseBuffer();
    return false;
  }
  const ZGLSize size = m_image.GetSize();
  if (size.w == m_nWidth && size.h == m_nHeight) {
    return true;
  }
  ZGLImageBuffer* record = NewCaptureRecord(m_nWidth, m_nHeight);
  if (record == nullptr) {
    m_image.ReleaseBuffer();
    return false;
  }
  m_image.SetImageObject(new ZGLSmartImage(record, true), true);
  return true;
}

ZGLScreenCapture::CaptureResult ZGLScreenCapture::Capture() {
  if (!ZPlatform::IsDisplayAvailable()) {
    return captureNoDisplay;
  }
  if (!PrepareImage()) {
    return captureSkipped;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = m_image.LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    return captureSkipped;
  }
  ZPlatform::DisplayCaptureTarget target{pixels, info.width, info.height, info.pitchLine, -1, nullptr};
  zglGetSharedImageMemory(m_image.GetImageBuffer()->pPixels, &target.sharedId, &target.sharedBase);
  const ZPlatform::DisplayCaptureResult result = m_hWindow != 0 ? m_pDisplay->CaptureWindow(m_hWindow, target)
                                                                : m_pDisplay->CaptureArea(m_nSourceX, m_nSourceY, target);
  m_image.UnlockBuffer(lockWrite);
  return ResultOf(result);
}

ZGLImageRect ZGLScreenCapture::GetPrimaryScreenArea() {
  ZPlatform::DisplayMonitor monitors[ZPlatform::kMaxDisplayMonitors];
  const int count = ZPlatform::ReadDisplayMonitors(monitors, ZPlatform::kMaxDisplayMonitors);
  int primary = count > 0 ? 0 : -1;
  for (int i = 0; i < count; ++i) {
    if (monitors[i].primary) {
      primary = i;
      break;
    }
  }
  if (primary >= 0) {
    const ZPlatform::DisplayMonitor& m = monitors[primary];
    return {m.x, m.y, m.width, m.height};
  }
  int32_t width = 0, height = 0;
  if (!ZPlatform::ReadDisplayScreenSize(width, height)) {
    return {0, 0, 0, 0};
  }
  return {0, 0, width, height};
}

}  // namespace ZorvikGL

void zglInjectKeyEvent(int64_t code, bool release) {
  using namespace ZorvikGL;
  // Only the low byte names a key; side and extension flags mean nothing to
  // the display.
  ZPlatform::InjectVirtualKey(static_cast<uint32_t>(code & 0xFF), !release);
  if (!release) {
    return;
  }
  if (code == kVirtualKeyShift || code == kVirtualKeyLeftShift || code == kVirtualKeyRightShift) {
    ZPlatform::InjectVirtualKey(kVirtualKeyShift, false);
  } else if (code == kVirtualKeyControl || code == kVirtualKeyLeftControl || code == kVirtualKeyRightControl) {
    ZPlatform::InjectVirtualKey(kVirtualKeyControl, false);
  }
}

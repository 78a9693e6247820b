// ZorvikGL::ZGLScreenCapture over the display stand-in's capture, and key
// injection.
#include "app/zgl_screen_capture.h"

#include <cstring>

#include <mutex>

#include "app/zgl_shared_capture.h"
#include "linux/platform/pf_display.h"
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

ZGLScreenCapture::ZGLScreenCapture() = default;

ZGLScreenCapture::~ZGLScreenCapture() { SwitchTo(nullptr, false); }

void ZGLScreenCapture::Resize(int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
}

void ZGLScreenCapture::SwitchTo(ZGLSharedCapture* next, bool keepCoded) {
  StopWatching();
  m_nSeen = -1;
  if (m_pShared != nullptr) {
    std::unique_lock<std::shared_mutex> lock(m_pShared->GetLock());
    if (ZGLCaptureLayer* layer = m_viewer.GetLayer()) {
      // The picture of either size the next target may give.
      const bool half = layer != &m_pShared->GetLayer();
      if (keepCoded) {
        ZGLCaptureLayer::SaveWhole(m_viewer, *layer, half ? m_nWidth / 2 : m_nWidth,
                                   half ? m_nHeight / 2 : m_nHeight);
      }
      layer->Detach(m_viewer);
    }
    lock.unlock();
    m_pShared->Release();
  }
  m_pShared = next;
}

ZGLScreenCapture::CaptureResult ZGLScreenCapture::Capture(double roundTime, bool whole) {
  if (!ZPlatform::IsDisplayAvailable()) {
    return captureNoDisplay;
  }
  if (m_nWidth <= 0 || m_nHeight <= 0) {
    return captureSkipped;
  }
  const ZGLSharedCapture::Target target = {m_hWindow, m_nSourceX, m_nSourceY, m_nWidth, m_nHeight};
  if (m_pShared == nullptr || !m_pShared->HasTarget(target)) {
    SwitchTo(ZGLSharedCapture::Acquire(target), true);
  }
  std::unique_lock<std::shared_mutex> lock(m_pShared->GetLock());
  const auto result = static_cast<CaptureResult>(m_pShared->Capture(m_nWidth, m_nHeight, roundTime, whole));
  m_nSeen = m_pShared->GetLayer().GetGeneration();
  return result;
}

ZGLScreenCapture::ChangeState ZGLScreenCapture::WatchChanges(SSystem::SSignalEvent* event) {
  if (!ZPlatform::IsDisplayAvailable() || m_nWidth <= 0 || m_nHeight <= 0) {
    return changesUnknown;
  }
  const ZGLSharedCapture::Target target = {m_hWindow, m_nSourceX, m_nSourceY, m_nWidth, m_nHeight};
  if (m_pShared == nullptr || !m_pShared->HasTarget(target)) {
    return changed;
  }
  if (m_pWatching != event) {
    StopWatching();
  }
  m_pWatching = event;
  return static_cast<ChangeState>(m_pShared->WatchChanges(event, m_nSeen));
}

void ZGLScreenCapture::StopWatching() {
  if (m_pWatching != nullptr && m_pShared != nullptr) {
    m_pShared->Unwatch(m_pWatching);
  }
  m_pWatching = nullptr;
}

bool ZGLScreenCapture::Feed(const ZGLImageBuffer* picture, const ZGLImageRect* changes, unsigned count) {
  if (m_pShared == nullptr || !m_pShared->IsPrivate()) {
    SwitchTo(ZGLSharedCapture::CreatePrivate(), true);
  }
  std::unique_lock<std::shared_mutex> lock(m_pShared->GetLock());
  return m_pShared->Feed(picture, changes, count);
}

ZGLCaptureLayer* ZGLScreenCapture::PrepareLayer(bool half) {
  if (m_pShared == nullptr || m_pShared->GetLayer().GetPicture() == nullptr) {
    return nullptr;
  }
  ZGLCaptureLayer* layer = half ? m_pShared->GetHalfLayer() : &m_pShared->GetLayer();
  if (layer == nullptr || m_viewer.GetLayer() == layer) {
    return layer;
  }
  if (ZGLCaptureLayer* from = m_viewer.GetLayer()) {
    ZGLCaptureLayer::SaveWhole(m_viewer, *from, layer->GetWidth(), layer->GetHeight());
    from->Detach(m_viewer);
  }
  layer->Attach(m_viewer);
  return layer;
}

std::shared_mutex& ZGLScreenCapture::GetLock() { return m_pShared->GetLock(); }

const ZGLImageBuffer* ZGLScreenCapture::GetPicture() {
  return m_pShared != nullptr ? m_pShared->GetLayer().GetPicture() : nullptr;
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

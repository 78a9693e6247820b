// Capture targets shared by the clients that watch them.
#include "app/zgl_shared_capture.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/zgl_screen_capture.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_capture.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSharedCapture, "ZorvikGL::ZGLSharedCapture", VKLObject)

namespace {

struct CaptureRegistry {
  std::mutex lock;
  std::vector<ZGLSharedCapture*> sources;
};

CaptureRegistry& Registry() {
  static CaptureRegistry registry;
  return registry;
}

// Rows of the half-size picture reduced together: one row of its blocks.
constexpr int kHalfBandRows = ZGLCaptureLayer::kBlockSide;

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

// Rows of a picture read together: changed rows closer than this join one
// read, which costs less than a second request.
constexpr int kRowGap = 16;

// The rows that changes cover, sorted, touching or close ones merged.
std::vector<ZGLSharedCapture::RowBand> MergeRows(const std::vector<ZPlatform::DisplayRect>& changes) {
  std::vector<ZGLSharedCapture::RowBand> bands;
  for (const ZPlatform::DisplayRect& change : changes) {
    bands.push_back({change.y, change.height});
  }
  std::sort(bands.begin(), bands.end(),
            [](const ZGLSharedCapture::RowBand& a, const ZGLSharedCapture::RowBand& b) { return a.first < b.first; });
  std::vector<ZGLSharedCapture::RowBand> merged;
  for (const ZGLSharedCapture::RowBand& band : bands) {
    if (!merged.empty() && band.first <= merged.back().first + merged.back().count + kRowGap) {
      merged.back().count = std::max(merged.back().count, band.first + band.count - merged.back().first);
    } else {
      merged.push_back(band);
    }
  }
  return merged;
}

// A record that addresses rows [top, top + rows) of picture (never released).
ZGLImageBuffer RowsOf(const ZGLImageBuffer& picture, int top, int rows) {
  ZGLImageBuffer band;
  band.CopyFrom(picture);
  band.pPixels += int64_t{top} * picture.pitchLine;
  band.height = rows;
  return band;
}

}  // namespace

ZGLSharedCapture::ZGLSharedCapture(const Target& target, bool shared)
    : m_target(target), m_bPrivate(!shared), m_pDisplay(shared ? new ZPlatform::DisplayCapture : nullptr) {
  if (m_pDisplay != nullptr) {
    m_pDisplay->SetChangeListener(&OnDisplayChange, this);
  }
}

ZGLSharedCapture::~ZGLSharedCapture() { delete m_pDisplay; }

void ZGLSharedCapture::OnDisplayChange(void* source) { static_cast<ZGLSharedCapture*>(source)->m_watchers.SignalAll(); }

int ZGLSharedCapture::WatchChanges(SSystem::SSignalEvent* event, int64_t seen) {
  // Listed before looking, so that a notice after the look sets the event.
  m_watchers.AddEvent(event);
  std::shared_lock<std::shared_mutex> lock(m_lock);
  if (m_pDisplay == nullptr || m_rCaptureRound < 0) {
    return ZGLScreenCapture::changesUnknown;
  }
  if (m_layers[0].GetGeneration() != seen) {
    return ZGLScreenCapture::changed;
  }
  switch (m_pDisplay->ReadChangeState()) {
    case ZPlatform::displayUnchanged:
      return ZGLScreenCapture::unchanged;
    case ZPlatform::displayChanged:
      return ZGLScreenCapture::changed;
    default:
      return ZGLScreenCapture::changesUnknown;
  }
}

ZGLSharedCapture* ZGLSharedCapture::Acquire(const Target& target) {
  CaptureRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (ZGLSharedCapture* source : registry.sources) {
    if (source->HasTarget(target)) {
      source->AddRef();
      return source;
    }
  }
  auto* source = new ZGLSharedCapture(target, true);
  registry.sources.push_back(source);
  return source;
}

ZGLSharedCapture* ZGLSharedCapture::CreatePrivate() { return new ZGLSharedCapture(Target{0, 0, 0, 0, 0}, false); }

unsigned ZGLSharedCapture::GetSourceCount() {
  CaptureRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  return static_cast<unsigned>(registry.sources.size());
}

void ZGLSharedCapture::AddRef() { __atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_RELAXED); }

void ZGLSharedCapture::Release() {
  if (m_bPrivate) {
    if (__atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL) == 0) {
      delete this;
    }
    return;
  }
  // Under the registry's lock, so that no Acquire finds the source between
  // its last release and its removal.
  CaptureRegistry& registry = Registry();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (__atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL) != 0) {
      return;
    }
    registry.sources.erase(std::remove(registry.sources.begin(), registry.sources.end(), this),
                           registry.sources.end());
  }
  delete this;
}

bool ZGLSharedCapture::HasTarget(const Target& target) const {
  if (m_bPrivate || target.window != m_target.window) {
    return false;
  }
  return target.window != 0 || (target.x == m_target.x && target.y == m_target.y && target.width == m_target.width &&
                                target.height == m_target.height);
}

int ZGLSharedCapture::Capture(int width, int height, double roundTime, bool whole) {
  ZGLCaptureLayer& layer = m_layers[0];
  if (m_pDisplay == nullptr) {
    return ZGLScreenCapture::captureSkipped;
  }
  if (!ZPlatform::IsDisplayAvailable()) {
    return ZGLScreenCapture::captureNoDisplay;
  }
  const bool resized = layer.GetPicture() == nullptr || layer.GetWidth() != width || layer.GetHeight() != height;
  if (!resized && ((m_rCaptureRound >= roundTime && (m_bCaptureWhole || !whole)) ||
                   (!whole && m_rCaptureRound >= 0 && m_pDisplay->ReadChangeState() == ZPlatform::displayUnchanged))) {
    return ZGLScreenCapture::captureDone;
  }
  if (!layer.Resize(width, height, true)) {
    return ZGLScreenCapture::captureSkipped;
  }
  // What changed since the last capture: asked every time, so that the
  // display's record starts afresh with each read.
  m_changes.clear();
  const bool told = m_pDisplay->TakeChanges(m_target.window, m_target.x, m_target.y, width, height, m_changes) &&
                    !resized && !whole;
  __atomic_add_fetch(&m_nCaptures, 1, __ATOMIC_RELAXED);
  layer.BeginUpdate();
  ZGLImageBuffer* picture = layer.GetPicture();
  ZPlatform::DisplayCaptureTarget target{picture->pPixels, picture->width, picture->height, picture->pitchLine, -1,
                                         nullptr};
  zglGetSharedImageMemory(picture->pPixels, &target.sharedId, &target.sharedBase);
  ZPlatform::DisplayCaptureResult result = ZPlatform::displayCaptured;
  if (!told) {
    result = ReadRows(target, 0, height);
    layer.MarkWritten({0, 0, width, height});
  } else {
    for (const RowBand& band : MergeRows(m_changes)) {
      result = ReadRows(target, band.first, band.count);
      if (result != ZPlatform::displayCaptured) {
        break;
      }
    }
    if (result == ZPlatform::displayCaptured) {
      for (const ZPlatform::DisplayRect& change : m_changes) {
        layer.MarkWritten({change.x, change.y, change.width, change.height});
      }
    } else {
      // Whatever a failed read left is compared too, so that every block
      // that differs from the previous picture is marked.
      layer.MarkWritten({0, 0, width, height});
    }
  }
  layer.EndUpdate();
  m_rCaptureRound = result == ZPlatform::displayCaptured ? roundTime : -1;
  m_bCaptureWhole = !told;
  return ResultOf(result);
}

ZPlatform::DisplayCaptureResult ZGLSharedCapture::ReadRows(const ZPlatform::DisplayCaptureTarget& target, int first,
                                                           int count) {
  return m_target.window != 0 ? m_pDisplay->CaptureWindow(m_target.window, target, first, count)
                              : m_pDisplay->CaptureArea(m_target.x, m_target.y, target, first, count);
}

bool ZGLSharedCapture::Feed(const ZGLImageBuffer* picture, const ZGLImageRect* changes, unsigned count) {
  ZGLCaptureLayer& layer = m_layers[0];
  const bool resized = layer.GetPicture() == nullptr || layer.GetWidth() != picture->width ||
                       layer.GetHeight() != picture->height;
  if (!layer.Resize(picture->width, picture->height, false)) {
    return false;
  }
  layer.BeginUpdate();
  const ZGLImageRect whole = {0, 0, picture->width, picture->height};
  if (changes == nullptr || resized) {
    changes = &whole;
    count = 1;
  }
  for (unsigned i = 0; i < count; ++i) {
    zglCopyImageBuffer(layer.GetPicture(), picture, changes[i].x, changes[i].y, &changes[i]);
    layer.MarkWritten(changes[i]);
  }
  layer.EndUpdate();
  return true;
}

ZGLCaptureLayer* ZGLSharedCapture::GetHalfLayer() {
  const ZGLCaptureLayer& full = m_layers[0];
  ZGLCaptureLayer& half = m_layers[1];
  const int width = full.GetWidth() / 2, height = full.GetHeight() / 2;
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  const bool resized = half.GetPicture() == nullptr || half.GetWidth() != width || half.GetHeight() != height ||
                       m_nHalfResizes != full.GetResizeCount();
  if (!half.Resize(width, height, false)) {
    return nullptr;
  }
  if (!resized && m_nHalfSource == full.GetGeneration()) {
    return &half;
  }
  half.BeginUpdate();
  // Each band of 16 rows of the half-size picture whose 32 rows of the
  // captured one hold a block changed since the last reduction (all of them
  // after a resize), reduced whole.
  const ZGLImageBuffer& from = *full.GetPicture();
  const ZGLImageBuffer& to = *half.GetPicture();
  const unsigned across = full.GetBlocksAcross();
  for (int top = 0; top < height; top += kHalfBandRows) {
    const unsigned firstBlock = static_cast<unsigned>(top / kHalfBandRows * 2) * across;
    const unsigned endBlock = std::min(firstBlock + 2 * across, full.GetBlockCount());
    bool changed = resized;
    for (unsigned block = firstBlock; !changed && block < endBlock; ++block) {
      changed = full.GetChangedAt(block) > m_nHalfSource;
    }
    if (!changed) {
      continue;
    }
    const int rows = std::min(kHalfBandRows, height - top);
    ZGLImageBuffer source = RowsOf(from, 2 * top, 2 * rows);
    ZGLImageBuffer band = RowsOf(to, top, rows);
    zglEnlargeHalfImageBuffer(&band, &source);
    half.MarkWritten({0, top, width, rows});
  }
  half.EndUpdate();
  m_nHalfSource = full.GetGeneration();
  m_nHalfResizes = full.GetResizeCount();
  return &half;
}

}  // namespace ZorvikGL

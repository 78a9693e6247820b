// ZorvikGL::ZGLSpriteScrollBar.
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/zglx_sprite_geometry.h"
#include "common/zorvikglx/sprite/zglx_widget_paint.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteScrollBar, "ZorvikGL::ZGLSpriteScrollBar", ZGLSprite, zglNewSpriteScrollBar)

namespace {

constexpr int64_t kScrollDetachTimeout = 100;
constexpr uint64_t kScrollKeyLeft = 0x25;
constexpr uint64_t kScrollKeyUp = 0x26;
constexpr uint64_t kScrollKeyRight = 0x27;
constexpr uint64_t kScrollKeyDown = 0x28;


// The state whose image shows for state: tracking falls back to focus,
// focus and disabled to normal.
template <class T>
int FallbackState(const T* images, int state) {
  while (state != ZGLSpriteScrollBar::stateNormal && images[state] == nullptr) {
    state = state == ZGLSpriteScrollBar::stateTracking ? ZGLSpriteScrollBar::stateFocus
                                                       : ZGLSpriteScrollBar::stateNormal;
  }
  return state;
}

const ZGLImageRegion& FallbackRegion(const ZGLImageRegion* regions, int state) {
  const ZGLImageObject* images[ZGLSpriteScrollBar::stateCount];
  for (int i = 0; i < ZGLSpriteScrollBar::stateCount; ++i) {
    images[i] = regions[i].pImage;
  }
  return regions[FallbackState(images, state)];
}

ZGLSize LargestRegionSize(const ZGLImageRegion* regions) {
  ZGLSize size = {0, 0};
  for (int i = 0; i < ZGLSpriteScrollBar::stateCount; ++i) {
    const ZGLSize s = regions[i].GetSize();
    size = {std::max(size.w, s.w), std::max(size.h, s.h)};
  }
  return size;
}

bool IsEmptyTrack(const ZGLRect& rect) { return rect.right < rect.left || rect.bottom < rect.top; }

// One slice [start, start + extent) along the axis of region, drawn at
// offset along the axis scaled to length.
void DrawColumnSlice(ZGLPaintContextInterface* context, const ZGLImageRegion& region, bool horizontal, int start,
               int extent, double offset, double length) {
  if (region.pImage == nullptr || extent <= 0 || length <= 0) {
    return;
  }
  const ZGLSize size = region.GetSize();
  const int baseX = region.pRect != nullptr ? region.rect.x : 0;
  const int baseY = region.pRect != nullptr ? region.rect.y : 0;
  const ZGLImageRect source = horizontal ? ZGLImageRect{baseX + start, baseY, extent, size.h}
                                         : ZGLImageRect{baseX, baseY + start, size.w, extent};
  const double scale = length / extent;
  const auto along = static_cast<float>(scale);
  const auto at = static_cast<float>(offset);
  const ZGLAffine affine = {horizontal ? along : 1.0f, 0.0f, 0.0f, horizontal ? 1.0f : along, horizontal ? at : 0.0f,
                            horizontal ? 0.0f : at};
  ZGLPaintParam param{};
  param.pAffine = &affine;
  context->DrawImage(&param, region.pImage, &source);
}

}  // namespace

ZGLSpriteScrollBar::ZGLSpriteScrollBar() { m_flagsUI |= uiFocusable; }

ZGLSpriteScrollBar::ZGLSpriteScrollBar(const ZGLSpriteScrollBar& source)
    : ZGLSprite(source),
      m_style(source.m_style),
      m_nLength(source.m_nLength),
      m_rectTrack(source.m_rectTrack),
      m_nPosition(source.m_nPosition),
      m_nRange(source.m_nRange),
      m_nPage(source.m_nPage) {
  for (int i = 0; i < 3 * stateCount; ++i) {
    m_refImages[i] = source.m_refImages[i];
  }
  UpdateLayout();
}

ZGLSpriteScrollBar::~ZGLSpriteScrollBar() {
  DetachSyncTimeout(kScrollDetachTimeout);
  SetImageReferences(nullptr, nullptr);
  for (SSystem::SSmartReference<ZGLImageObject>& reference : m_refImages) {
    reference.Detach();
  }
  DeleteStateImages();
}

ZGLObject* ZGLSpriteScrollBar::Duplicate() { return new ZGLSpriteScrollBar(*this); }

void ZGLSpriteScrollBar::SetScrollBarStyle(const ScrollBarStyle& style) {
  AutoLock lock(this, __LINE__);
  m_style = style;
  TakeReferences();
  UpdateLayout();
}

void ZGLSpriteScrollBar::SetScrollBarLength(int length) {
  AutoLock lock(this, __LINE__);
  m_nLength = std::clamp(length, 0, SSystem::kMaxImageSide);
  UpdateLayout();
}

void ZGLSpriteScrollBar::SetScrollListener(ZGLSpriteScrollListener* listener) {
  AutoLock lock(this, __LINE__);
  m_refListener.Attach(listener);
}

void ZGLSpriteScrollBar::TakeReferences() {
  for (int i = 0; i < stateCount; ++i) {
    m_refImages[i].Attach(m_style.bar[i].pImage);
    m_refImages[stateCount + i].Attach(m_style.column[i].pImage);
    m_refImages[2 * stateCount + i].Attach(m_style.progress[i].pImage);
  }
}

void ZGLSpriteScrollBar::DeleteStateImages() {
  for (int i = 0; i < stateCount; ++i) {
    delete m_pColumnImages[i];
    delete m_pProgressImages[i];
    m_pColumnImages[i] = nullptr;
    m_pProgressImages[i] = nullptr;
  }
}

void ZGLSpriteScrollBar::UpdateLayout() {
  SetImage(nullptr, nullptr);
  for (int i = 0; i < stateCount; ++i) {
    m_style.bar[i].pImage = m_refImages[i].Get();
    m_style.column[i].pImage = m_refImages[stateCount + i].Get();
    m_style.progress[i].pImage = m_refImages[2 * stateCount + i].Get();
  }
  m_sizeThumbImage = LargestRegionSize(m_style.bar);
  const ZGLSize column = LargestRegionSize(m_style.column);
  DeleteStateImages();
  const bool horizontal = IsHorizontal();
  const ScrollBarStyle& s = m_style;
  m_rectTrack = {s.marginLeft, s.marginTop, column.w - s.marginRight - 1, column.h - s.marginBottom - 1};
  if (IsEmptyTrack(m_rectTrack)) {
    m_rectTrack = {0, 0, column.w - 1, column.h - 1};
  }
  const int columnAlong = horizontal ? column.w : column.h;
  int stretchStart = horizontal ? s.rectStretch.x : s.rectStretch.y;
  int stretchExtent = horizontal ? s.rectStretch.w : s.rectStretch.h;
  if (stretchExtent <= 0) {
    stretchStart = 0;
    stretchExtent = columnAlong;
  }
  const int length = m_nLength;
  if (length != 0) {
    const bool empty = IsEmptyTrack(m_rectTrack);
    if (horizontal) {
      m_rectTrack = empty ? ZGLRect{0, 0, length - 1, m_sizeThumbImage.h - 1}
                          : ZGLRect{m_rectTrack.left, m_rectTrack.top, length - s.marginRight - 1, m_rectTrack.bottom};
    } else {
      m_rectTrack = empty ? ZGLRect{0, 0, m_sizeThumbImage.w - 1, length - 1}
                          : ZGLRect{m_rectTrack.left, m_rectTrack.top, m_rectTrack.right, length - s.marginBottom - 1};
    }
  }
  if (IsEmptyTrack(m_rectTrack)) {
    return;
  }
  for (int i = 0; i < stateCount; ++i) {
    const ZGLImageRegion& region = s.column[i];
    if (region.pImage != nullptr) {
      const ZGLSize size = region.GetSize();
      const int along = horizontal ? size.w : size.h;
      const int across = horizontal ? size.h : size.w;
      ZGLImage* stretched = nullptr;
      if (length != 0 && length != along) {
        stretched = WidgetPaint::NewStripImage(horizontal ? length : across, horizontal ? across : length);
      }
      if (stretched != nullptr) {
        const int start = std::clamp(stretchStart, 0, along);
        const int extent = std::clamp(stretchExtent, 0, along - start);
        const int tail = along - start - extent;
        ZGLPaintContext context;
        context.AttachTargetImage(stretched, nullptr, nullptr);
        DrawColumnSlice(&context, region, horizontal, 0, start, 0, start);
        DrawColumnSlice(&context, region, horizontal, start + extent, tail, length - tail, tail);
        DrawColumnSlice(&context, region, horizontal, start, extent, start, length - tail - start);
        context.Flush();
        context.DetachTargetImage();
        m_pColumnImages[i] = stretched;
      } else {
        m_pColumnImages[i] = region.pImage->NewReference(region.pRect, -1, 0);
      }
    }
    if (s.progress[i].pImage != nullptr) {
      m_pProgressImages[i] = s.progress[i].pImage->NewReference(s.progress[i].pRect, -1, 0);
    }
  }
  ShowState(m_nState);
}

void ZGLSpriteScrollBar::ShowState(int state) {
  m_nDisplayed = state;
  SetImage(m_pColumnImages[FallbackState(m_pColumnImages, state)], nullptr);
}

ZGLImageObject* ZGLSpriteScrollBar::GetColumnImage() const {
  return m_pColumnImages[FallbackState(m_pColumnImages, m_nDisplayed)];
}

ZGLImageObject* ZGLSpriteScrollBar::GetProgressImage() const {
  return m_pProgressImages[FallbackState(m_pProgressImages, m_nDisplayed)];
}

int ZGLSpriteScrollBar::TrackExtent() const {
  return IsHorizontal() ? m_rectTrack.right - m_rectTrack.left + 1 : m_rectTrack.bottom - m_rectTrack.top + 1;
}

ZGLSize ZGLSpriteScrollBar::GetThumbSize() const {
  if (m_nPage <= 0 || m_style.barStretchable == 0) {
    return m_sizeThumbImage;
  }
  const int track = TrackExtent();
  const int image = IsHorizontal() ? m_sizeThumbImage.w : m_sizeThumbImage.h;
  int along = track;
  if (m_nRange > 0 && m_nPage < m_nRange) {
    along = static_cast<int>(std::max<int64_t>(image, int64_t{m_nPage} * track / m_nRange));
  }
  return IsHorizontal() ? ZGLSize{along, m_sizeThumbImage.h} : ZGLSize{m_sizeThumbImage.w, along};
}

ZGLDoublePoint ZGLSpriteScrollBar::GetThumbPosition() const {
  ZGLDoublePoint point = {static_cast<double>(m_rectTrack.left), static_cast<double>(m_rectTrack.top)};
  const int64_t span = int64_t{m_nRange} - m_nPage;
  if (span <= 0) {
    return point;
  }
  const ZGLSize thumb = GetThumbSize();
  const int64_t free = TrackExtent() - (IsHorizontal() ? thumb.w : thumb.h);
  const auto offset = static_cast<double>(int64_t{m_nPosition} * free / span);
  (IsHorizontal() ? point.x : point.y) += offset;
  return point;
}

int64_t ZGLSpriteScrollBar::PositionFromPoint(double p) const {
  const int64_t d = int64_t{m_nRange} - m_nPage;
  if (d <= 0) {
    return 0;
  }
  const bool horizontal = IsHorizontal();
  const ZGLSize thumb = GetThumbSize();
  const int64_t start = horizontal ? m_rectTrack.left : m_rectTrack.top;
  const int64_t end = horizontal ? m_rectTrack.right : m_rectTrack.bottom;
  const int64_t e = end - (start + (horizontal ? thumb.w : thumb.h));
  ZGLImageObject* progress = GetProgressImage();
  if (progress == nullptr || m_style.progressStretchable == 0) {
    if (e < 0) {
      return 0;
    }
    const double scaled = std::trunc((p - static_cast<double>(start)) * static_cast<double>(d) +
                                     static_cast<double>((e + 1) / 2));
    return static_cast<int64_t>(std::clamp(scaled, -9.0e15, 9.0e15)) / (e + 1);
  }
  const ZGLSize image = progress->GetSize();
  const ZGLImageRect& stretch = m_style.rectProgressStretch;
  const int64_t o = horizontal ? stretch.x : stretch.y;
  const int64_t e2 = e + (horizontal ? stretch.w : stretch.h) - (horizontal ? image.w : image.h) + 1;
  if (p < static_cast<double>(o)) {
    return 0;
  }
  if (p > static_cast<double>(o + e2)) {
    return d;
  }
  if (e2 <= 0) {
    return 0;
  }
  return (d * static_cast<int64_t>(p - static_cast<double>(o)) + e2 / 2) / e2;
}

int ZGLSpriteScrollBar::StepSize() const {
  if (IsEmptyTrack(m_rectTrack)) {
    return 1;
  }
  return std::max(1, m_nRange / TrackExtent());
}

void ZGLSpriteScrollBar::DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                         ZGLImageObject* image) {
  ZGLSprite::DrawSpriteImage(context, param, image);
  WidgetPaint::SpriteSpace space(context, param);
  const bool horizontal = IsHorizontal();
  const int track = TrackExtent();
  const int64_t span = int64_t{m_nRange} - m_nPage;
  if (ZGLImageObject* progress = GetProgressImage(); progress != nullptr && track > 0) {
    const ZGLSize size = progress->GetSize();
    const int along = horizontal ? size.w : size.h;
    const double filled = span > 0 ? static_cast<double>(int64_t{track} * m_nPosition / span) : track;
    const double x = m_style.marginLeft;
    const double y = m_style.marginTop;
    auto drawPiece = [&](int start, int extent, double at, double length) {
      if (extent <= 0 || length <= 0) {
        return;
      }
      const ZGLImageRect source =
          horizontal ? ZGLImageRect{start, 0, extent, size.h} : ZGLImageRect{0, start, size.w, extent};
      const double scale = length / extent;
      space.Draw(progress, &source, horizontal ? x + at : x, horizontal ? y : y + at, horizontal ? scale : 1.0,
                 horizontal ? 1.0 : scale);
    };
    if (m_nRange <= 0) {
      space.Draw(progress, nullptr, x, y);
    } else if (m_style.progressStretchable != 0) {
      const ZGLImageRect& stretch = m_style.rectProgressStretch;
      const int head = std::clamp(horizontal ? stretch.x : stretch.y, 0, along);
      const int middle = std::clamp(horizontal ? stretch.w : stretch.h, 0, along - head);
      const int tail = along - head - middle;
      const double fill = std::max(0.0, filled - head - tail);
      drawPiece(0, head, 0, head);
      drawPiece(head, middle, head, fill);
      drawPiece(head + middle, tail, head + fill, tail);
    } else {
      const int extent = static_cast<int>(int64_t{along} * m_nPosition / m_nRange);
      drawPiece(0, extent, 0, filled);
    }
  }
  const ZGLImageRegion& thumb = FallbackRegion(m_style.bar, m_nDisplayed);
  const ZGLSize region = thumb.GetSize();
  if (thumb.pImage != nullptr && region.w > 0 && region.h > 0) {
    const ZGLSize size = GetThumbSize();
    const ZGLDoublePoint at = GetThumbPosition();
    space.Draw(thumb.pImage, thumb.pRect, at.x, at.y, static_cast<double>(size.w) / region.w,
               static_cast<double>(size.h) / region.h);
  }
}

bool ZGLSpriteScrollBar::GetUpdateRect(ZGLRect* rect) { return WidgetPaint::UnionUpdateRect(this, m_rectTrack, rect); }

bool ZGLSpriteScrollBar::IsHitSprite(double x, double y) {
  return x >= m_rectTrack.left && x <= m_rectTrack.right && y >= m_rectTrack.top && y <= m_rectTrack.bottom;
}

void ZGLSpriteScrollBar::SetEnable(bool enable) {
  ZGLSprite::SetEnable(enable);
  AutoLock lock(this, __LINE__);
  SetVisualState(m_nState == stateDisabled ? stateNormal : m_nState);
}

int64_t ZGLSpriteScrollBar::GetScrollPos(int) { return m_nPosition; }

void ZGLSpriteScrollBar::SetScrollPos(int64_t value, int) {
  AutoLock lock(this, __LINE__);
  const int32_t position = WidgetPaint::ClampPosition(value, m_nRange);
  if (position != m_nPosition) {
    m_nPosition = position;
    PostUpdate();
  }
}

int64_t ZGLSpriteScrollBar::GetScrollRange(int) { return m_nRange; }

void ZGLSpriteScrollBar::SetScrollRange(int64_t value, int) {
  AutoLock lock(this, __LINE__);
  m_nRange = WidgetPaint::SaturateInt32(value);
  PostUpdate();
}

int64_t ZGLSpriteScrollBar::GetScrollPageSize(int) { return m_nPage; }

void ZGLSpriteScrollBar::SetScrollPageSize(int64_t value, int) {
  AutoLock lock(this, __LINE__);
  m_nPage = WidgetPaint::SaturateInt32(value);
  PostUpdate();
}

int ZGLSpriteScrollBar::InvokeCommand(SSystem::SXMLDocument* element) {
  AutoLock lock(this, __LINE__);
  if (!WidgetPaint::ReadBarCommand(element, m_nPosition, m_nRange)) {
    return ZGLSprite::InvokeCommand(element);
  }
  PostUpdate();
  return 0;
}

void ZGLSpriteScrollBar::SetVisualState(int hint) {
  int state = !IsEnabled() ? stateDisabled : hint == stateDisabled ? stateNormal : hint;
  if (m_bFocusMark && (m_flagsUI & uiKeyFocus) != 0 && state == stateNormal) {
    state = stateFocus;
  }
  if (m_bTracking) {
    state = stateTracking;
  }
  if (state != m_nState) {
    m_nState = state;
    ShowState(state);
  }
}

void ZGLSpriteScrollBar::NotifyScroll(int code) {
  if (ZGLSpriteScrollListener* listener = m_refListener.Get(); listener != nullptr && listener->OnScroll(this, code)) {
    return;
  }
  ZGLSprite* parent = GetParent();
  if (m_strID.IsEmpty() || parent == nullptr) {
    return;
  }
  parent->OnCommand(m_strID.GetString(), static_cast<uint64_t>(static_cast<int64_t>(m_nPosition)),
                    static_cast<uint64_t>(code), 0, code == ZGLSpriteScrollListener::scrollThumb);
}

void ZGLSpriteScrollBar::OnReleaseMouseCapture() {
  m_bTracking = false;
  SetVisualState(m_nState == stateTracking ? stateFocus : m_nState);
}

void ZGLSpriteScrollBar::OnSetKeyFocus() {
  m_bFocusMark = true;
  SetVisualState(m_nState);
}

void ZGLSpriteScrollBar::OnKillKeyFocus() {
  m_bFocusMark = false;
  SetVisualState(m_nState == stateFocus ? stateNormal : m_nState);
}

bool ZGLSpriteScrollBar::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  const bool primary = (flags & pointerIndexMask) == 0;
  if (m_bTracking && primary) {
    SetScrollPos(PositionFromPoint(IsHorizontal() ? x - m_ptGrab.x : y - m_ptGrab.y), 0);
    NotifyScroll(ZGLSpriteScrollListener::scrollThumb);
    return true;
  }
  if (primary && IsEnabled()) {
    SetVisualState(stateFocus);
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

void ZGLSpriteScrollBar::OnMouseLeave(uint64_t flags, uint64_t extra) {
  if ((flags & pointerIndexMask) == 0) {
    m_bFocusMark = false;
    m_bTracking = false;
    SetVisualState(stateNormal);
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteScrollBar::OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) {
  const bool handled = ZGLSprite::OnMouseWheel(delta, x, y, flags, extra);
  if (!IsEnabled()) {
    return handled;
  }
  SetScrollPos(int64_t{m_nPosition} + int64_t{delta} * StepSize() / 256, 0);
  NotifyScroll(delta < 0 ? ZGLSpriteScrollListener::scrollBack : ZGLSpriteScrollListener::scrollForward);
  return true;
}

bool ZGLSpriteScrollBar::OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  SetKeyFocus();
  if (!IsEnabled() || (flags & pointerIndexMask) != 0) {
    return false;
  }
  const ZGLSize thumb = GetThumbSize();
  const ZGLDoublePoint origin = GetThumbPosition();
  const bool inThumb = x >= origin.x && x < origin.x + thumb.w && y >= origin.y && y < origin.y + thumb.h;
  if (inThumb) {
    m_ptGrab = {x - origin.x, y - origin.y};
  } else {
    const double p = IsHorizontal() ? x - thumb.w / 2 : y - thumb.h / 2;
    SetScrollPos(PositionFromPoint(p), 0);
    if (thumb.w > 0 && thumb.h > 0) {
      NotifyScroll(ZGLSpriteScrollListener::scrollJump);
      return true;
    }
    m_ptGrab = {0.0, 0.0};
  }
  m_bTracking = true;
  SetMouseCapture();
  SetVisualState(stateTracking);
  NotifyScroll(ZGLSpriteScrollListener::scrollTrackStart);
  return true;
}

bool ZGLSpriteScrollBar::OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  if (m_bTracking && (flags & pointerIndexMask) == 0) {
    m_bTracking = false;
    ReleaseMouseCapture();
    SetVisualState(stateFocus);
    NotifyScroll(ZGLSpriteScrollListener::scrollTrackEnd);
  }
  return true;
}

bool ZGLSpriteScrollBar::OnKeyDown(uint64_t key, uint64_t flags) {
  const bool horizontal = IsHorizontal();
  const uint64_t back = horizontal ? kScrollKeyLeft : kScrollKeyUp;
  const uint64_t forward = horizontal ? kScrollKeyRight : kScrollKeyDown;
  if (key != back && key != forward) {
    return ZGLSprite::OnKeyDown(key, flags);
  }
  m_bFocusMark = true;
  SetVisualState(m_nState);
  const int step = StepSize();
  SetScrollPos(int64_t{m_nPosition} + (key == back ? -step : step), 0);
  NotifyScroll(key == back ? ZGLSpriteScrollListener::scrollBack : ZGLSpriteScrollListener::scrollForward);
  return true;
}

void ZGLSpriteScrollBar::ReadScrollBarStyle(ZGLSkinManager* skin, ScrollBarStyle& style,
                                            SSystem::SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  using SSystem::SXMLDocument;
  auto readRect = [](const SXMLDocument* child, ZGLImageRect& rect, const ZGLImageRect& defaults) {
    using WidgetPaint::SaturateInt32;
    rect = {SaturateInt32(child->GetAttrNumber(u"x", defaults.x)), SaturateInt32(child->GetAttrNumber(u"y", defaults.y)),
            SaturateInt32(child->GetAttrNumber(u"width", defaults.w)),
            SaturateInt32(child->GetAttrNumber(u"height", defaults.h))};
  };
  static const char16_t* const kStates[stateCount] = {u"normal", u"focus", u"tracking", u"disabled"};
  for (unsigned i = 0; i < element->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = element->m_arrayChildren[i];
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    const SSystem::SString& tag = child->m_strTag;
    if (tag == u"arrange") {
      const SSystem::SString type = child->GetAttrString(u"type");
      style.horizontal = type == u"vert" ? 0 : type == u"horz" ? 1 : style.horizontal;
    } else if (tag == u"track") {
      style.marginLeft = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"left", style.marginLeft));
      style.marginTop = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"top", style.marginTop));
      style.marginRight = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"right", style.marginRight));
      style.marginBottom = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"bottom", style.marginBottom));
    } else if (tag == u"stretchable") {
      readRect(child, style.rectStretch, style.rectStretch);
    } else if (tag == u"bar_stretchable") {
      style.barStretchable = 1;
      readRect(child, style.rectBarStretch, style.rectStretch);
    } else if (tag == u"progress_stretchable") {
      style.progressStretchable = 1;
      readRect(child, style.rectProgressStretch, style.rectStretch);
    }
    for (int state = 0; state < stateCount; ++state) {
      if (tag == kStates[state]) {
        WidgetPaint::ReadRegion(skin, style.bar[state], child, u"bar");
        WidgetPaint::ReadRegion(skin, style.column[state], child, u"column");
        WidgetPaint::ReadRegion(skin, style.progress[state], child, u"progress");
      }
    }
  }
}

}  // namespace ZorvikGL

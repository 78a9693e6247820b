// ZorvikGL::ZGLSpriteProgressBar.
#include "common/zorvikglx/sprite/zglx_sprite_progress_bar.h"

#include <algorithm>
#include <memory>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/zglx_sprite_geometry.h"
#include "common/zorvikglx/sprite/zglx_widget_paint.h"

namespace ZorvikGL {

// Draws a progress bar from a frame strip and a bar strip, each composed of two end pieces and a
// repeated middle piece. Style and size changes go through RebuildImages, which composes both
// strips with BuildStrip and makes the frame the sprite's own image. DrawSpriteImage lets the base
// draw that frame and then lays over it the part of the bar that matches position and range.
// Position and range arrive through the scroll methods or InvokeCommand, which post an update and
// leave the strips alone.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteProgressBar, "ZorvikGL::ZGLSpriteProgressBar", ZGLSprite, zglNewSpriteProgressBar)

namespace {

constexpr int64_t kProgressDetachTimeout = 100;



// A piece's extent along the axis and across it.
int PieceAlong(const ZGLImageRegion& region, bool vertical) {
  const ZGLSize size = region.GetSize();
  return vertical ? size.h : size.w;
}
int PieceAcross(const ZGLImageRegion& region, bool vertical) {
  const ZGLSize size = region.GetSize();
  return vertical ? size.w : size.h;
}

}  // namespace

// The piece references are copied before RebuildImages, which takes the region pointers from them.
// The strips are built anew, so the two sprites do not share images that both would delete.
ZGLSpriteProgressBar::ZGLSpriteProgressBar(const ZGLSpriteProgressBar& source)
    : ZGLSprite(source),
      m_style(source.m_style),
      m_length(source.m_length),
      m_nRange(source.m_nRange),
      m_nPosition(source.m_nPosition) {
  for (unsigned i = 0; i < pieceCount; ++i) {
    m_refRegions[i] = source.m_refRegions[i];
  }
  RebuildImages();
}

ZGLSpriteProgressBar::~ZGLSpriteProgressBar() {
  DetachSyncTimeout(kProgressDetachTimeout);
  // The sprite's image reference points at m_pFrameImage, so it is dropped before that image is
  // deleted.
  SetImageReferences(nullptr, nullptr);
  for (SSystem::SSmartReference<ZGLImageObject>& reference : m_refRegions) {
    reference.Detach();
  }
  delete m_pFrameImage;
  delete m_pBarImage;
}

ZGLObject* ZGLSpriteProgressBar::Duplicate() { return new ZGLSpriteProgressBar(*this); }

void ZGLSpriteProgressBar::SetProgressStyle(const ProgressStyle& style) {
  AutoLock lock(this, __LINE__);
  m_style = style;
  // Must precede RebuildImages, which writes the referenced images back into m_style; in the other
  // order the new style would get the old images.
  TakeReferences();
  RebuildImages();
}

// Just the extent along the bar's axis affects the strips; their thickness comes from the middle
// piece.
void ZGLSpriteProgressBar::SetProgressSize(int width, int height) {
  AutoLock lock(this, __LINE__);
  m_length = {width, height};
  RebuildImages();
}

void ZGLSpriteProgressBar::TakeReferences() {
  for (unsigned i = 0; i < pieceCount; ++i) {
    m_refRegions[i].Attach(m_style.regions[i].pImage);
  }
}

void ZGLSpriteProgressBar::RebuildImages() {
  // Detaches the old frame from the sprite before it is deleted below. If no new frame can be
  // built, the sprite stays without an image.
  SetImage(nullptr, nullptr);
  for (unsigned i = 0; i < pieceCount; ++i) {
    m_style.regions[i].pImage = m_refRegions[i].Get();
  }
  const bool vertical = m_style.vertical != 0;
  const int length = vertical ? m_length.h : m_length.w;
  const ZGLImageRegion* r = m_style.regions;
  delete m_pFrameImage;
  m_pFrameImage = BuildStrip(r[frameLeft], r[frameMiddle], r[frameRight], length, vertical);
  delete m_pBarImage;
  m_pBarImage = BuildStrip(r[barLeft], r[barMiddle], r[barRight], length, vertical);
  if (m_pFrameImage != nullptr) {
    SetImage(m_pFrameImage, nullptr);
  }
}

// Repeats the middle piece a whole number of times, so the strip can be shorter than asked: length
// 100 with ends of 10 and a middle of 30 gives two repeats and 80 pixels. The result is null when
// the ends alone do not fit. The caller owns the image.
ZGLImage* ZGLSpriteProgressBar::BuildStrip(const ZGLImageRegion& first, const ZGLImageRegion& middle,
                                           const ZGLImageRegion& last, int length, bool vertical) {
  const int lead = PieceAlong(first, vertical);
  const int trail = PieceAlong(last, vertical);
  const int piece = PieceAlong(middle, vertical);
  if (length < lead + trail) {
    return nullptr;
  }
  // A middle piece without extent gives no repeats and avoids dividing by zero.
  const int count = piece > 0 ? (length - lead - trail) / piece : 0;
  const int along = count * piece + lead + trail;
  const int across = PieceAcross(middle, vertical);
  ZGLImage* image = WidgetPaint::NewStripImage(vertical ? across : along, vertical ? along : across);
  if (image == nullptr) {
    return nullptr;
  }
  ZGLPaintContext context;
  context.AttachTargetImage(image, nullptr, nullptr);
  // Each piece at its own size, at offset along the axis.
  auto place = [&](const ZGLImageRegion& region, int offset) {
    WidgetPaint::DrawRegion(&context, region, vertical ? 0 : offset, vertical ? offset : 0, -1, -1);
  };
  place(first, 0);
  for (int k = 0; k < count; ++k) {
    place(middle, lead + k * piece);
  }
  place(last, lead + count * piece);
  // Drawing still pending must reach the image before it is detached from the context.
  context.Flush();
  context.DetachTargetImage();
  return image;
}

void ZGLSpriteProgressBar::DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                           ZGLImageObject* image) {
  ZGLSprite::DrawSpriteImage(context, param, image);
  if (m_nPosition < 1 || m_pBarImage == nullptr) {
    return;
  }
  const ZGLSize size = m_pBarImage->GetSize();
  WidgetPaint::SpriteSpace space(context, param);
  // A range of zero or less shows the full bar, which also keeps the divisions below away from
  // zero.
  if (m_nRange <= 0 || m_nPosition >= m_nRange) {
    space.Draw(m_pBarImage, nullptr, m_style.xBar, m_style.yBar);
    return;
  }
  // 64-bit, so that pixels times position cannot overflow an int.
  const int64_t position = m_nPosition;
  if (m_style.vertical == 0) {
    const int lead = PieceAlong(m_style.regions[barLeft], false);
    const int trail = PieceAlong(m_style.regions[barRight], false);
    // The leading piece shows from the first step and the trailing one only at the full range. A
    // 110 wide bar with ends of 10, at 50 of 100, shows 10 + 90 * 50 / 100 = 55 pixels.
    const auto w = static_cast<int32_t>(lead + (size.w - trail - lead) * position / m_nRange);
    const ZGLImageRect source = {0, 0, w, size.h};
    space.Draw(m_pBarImage, &source, m_style.xBar, m_style.yBar);
    return;
  }
  const int top = PieceAlong(m_style.regions[barLeft], true);
  const int bottom = PieceAlong(m_style.regions[barRight], true);
  // Vertical bars fill upwards, so the source is cut from the strip's lower end and drawn lower by
  // the part left out: a height of 110 with 55 shown is drawn at yBar + 55.
  const auto h = static_cast<int32_t>(bottom + (size.h - bottom - top) * position / m_nRange);
  const ZGLImageRect source = {0, size.h - h, size.w, h};
  space.Draw(m_pBarImage, &source, m_style.xBar, m_style.yBar + size.h - h);
}

// Reports the whole bar strip whatever the position, so a shrinking bar has its old pixels
// repainted. Edges are inclusive: xBar 4 and width 100 end at 103.
bool ZGLSpriteProgressBar::GetUpdateRect(ZGLRect* rect) {
  ZGLRect bar = {0, 0, -1, -1};
  if (m_pBarImage != nullptr) {
    const ZGLSize size = m_pBarImage->GetSize();
    bar = {m_style.xBar, m_style.yBar, m_style.xBar + size.w - 1, m_style.yBar + size.h - 1};
  }
  return WidgetPaint::UnionUpdateRect(this, bar, rect);
}

int64_t ZGLSpriteProgressBar::GetScrollPos(int) { return m_nPosition; }

void ZGLSpriteProgressBar::SetScrollPos(int64_t value, int) {
  AutoLock lock(this, __LINE__);
  const int32_t position = WidgetPaint::ClampPosition(value, m_nRange);
  // Compared after clamping, so a value beyond the limit does not repaint a bar that already
  // stands there.
  if (position != m_nPosition) {
    m_nPosition = position;
    PostUpdate();
  }
}

int64_t ZGLSpriteProgressBar::GetScrollRange(int) { return m_nRange; }

void ZGLSpriteProgressBar::SetScrollRange(int64_t value, int) {
  AutoLock lock(this, __LINE__);
  // The position is left as it is; one at or above the new range is drawn as a full bar.
  m_nRange = WidgetPaint::SaturateInt32(value);
  PostUpdate();
}

int ZGLSpriteProgressBar::InvokeCommand(SSystem::SXMLDocument* element) {
  AutoLock lock(this, __LINE__);
  // Commands that are not for the bar go to the base class, without an update posted here.
  if (!WidgetPaint::ReadBarCommand(element, m_nPosition, m_nRange)) {
    return ZGLSprite::InvokeCommand(element);
  }
  PostUpdate();
  return 0;
}

// Changes just what the element names, so a style can be filled in steps. It takes no image
// references; SetProgressStyle does that.
void ZGLSpriteProgressBar::ReadProgressStyle(ZGLSkinManager* skin, ProgressStyle& style,
                                             SSystem::SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  using SSystem::SXMLDocument;
  for (unsigned i = 0; i < element->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = element->m_arrayChildren[i];
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag == u"arrange") {
      const SSystem::SString type = child->GetAttrString(u"type");
      // An unknown or absent type keeps the present orientation, as absent offsets keep theirs
      // below.
      style.vertical = type == u"horz" ? 0 : type == u"vert" ? 1 : style.vertical;
      style.xBar = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"bar_x", style.xBar));
      style.yBar = WidgetPaint::SaturateInt32(child->GetAttrNumber(u"bar_y", style.yBar));
      continue;
    }
    const bool frame = child->m_strTag == u"frame";
    if (!frame && !(child->m_strTag == u"bar")) {
      continue;
    }
    // Relies on the left, middle and right indices following one another for both strips. In a
    // vertical bar the left piece is the top end and the right piece the bottom.
    ZGLImageRegion* regions = style.regions + (frame ? frameLeft : barLeft);
    WidgetPaint::ReadRegion(skin, regions[0], child, u"left");
    WidgetPaint::ReadRegion(skin, regions[2], child, u"right");
    WidgetPaint::ReadRegion(skin, regions[1], child, u"way");
  }
}

}  // namespace ZorvikGL

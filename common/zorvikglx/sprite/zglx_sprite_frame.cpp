// ZorvikGL::ZGLSpriteFrame.
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"

namespace ZorvikGL {

// Composes the nine parts into one image that the sprite owns and shows. SetParts and SetSize
// store their input under the sprite lock and end in Rebuild, which swaps the image;
// BuildFrameImage lays out the columns and rows with LayOut and paints them through DrawPart. The
// references in m_refParts hold the part images, while the entries in m_parts carry plain pointers
// that Rebuild refreshes from those references. ReadFrameParts only fills a Parts value from XML;
// its caller has to hand that to SetParts.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFrame, "ZorvikGL::ZGLSpriteFrame", ZGLSprite, zglNewSpriteFrame)

namespace {

constexpr int64_t kFrameDetachTimeout = 100;

// How the middle of one side is filled: count pieces of extent piece
// (whole panes, or one stretched piece when the pane has no extent), which
// together span middle.
struct Run {
  int count;
  int piece;
  int middle;
  bool stretched;
};

// Total 100 with edges of 10 and a pane of 30 leaves 80, so two panes give a middle of 60 and an
// image 80 long, not 100. With a pane of 0 the same side gets one stretched piece of 80, or no
// piece when nothing is left between the edges.
Run LayOut(int total, int lead, int trail, int pane) {
  const int middle = total - lead - trail;
  if (pane > 0) {
    const int count = middle / pane;
    return {count, pane, count * pane, false};
  }
  return {middle > 0 ? 1 : 0, middle, middle > 0 ? middle : 0, true};
}

// Draws a part at (x, y) at its own size, or stretched to width (height)
// when that is not negative.
void DrawPart(ZGLPaintContext& context, const ZGLSpriteFrame::PartEntry& part, int x, int y, int width, int height) {
  if (part.pImage == nullptr) {
    return;
  }
  // The size follows the same choice as GetSourceRect, so the scale fits the pixels that are
  // drawn: a width of 80 from a source of 20 gives a11 = 4. A source extent of 0 keeps scale 1 and
  // avoids the division.
  const ZGLSize source = part.bUseRect ? ZGLSize{part.rect.w, part.rect.h} : part.pImage->GetSize();
  ZGLAffine affine = kIdentityAffine;
  if (width >= 0 && source.w > 0) {
    affine.a11 = static_cast<float>(width) / static_cast<float>(source.w);
  }
  if (height >= 0 && source.h > 0) {
    affine.a22 = static_cast<float>(height) / static_cast<float>(source.h);
  }
  affine.a13 = static_cast<float>(x);
  affine.a23 = static_cast<float>(y);
  ZGLPaintParam param{};
  param.pAffine = &affine;
  context.DrawImage(&param, part.pImage, part.GetSourceRect());
}

}  // namespace

ZGLSpriteFrame::ZGLSpriteFrame(const ZGLSpriteFrame& source)
    : ZGLSprite(source), m_parts(source.m_parts), m_size(source.m_size) {
  // The references must be copied before Rebuild, which overwrites every entry's pointer from
  // them.
  for (unsigned i = 0; i < partCount; ++i) {
    m_refParts[i] = source.m_refParts[i];
  }
  Rebuild();
}

ZGLSpriteFrame::~ZGLSpriteFrame() {
  DetachSyncTimeout(kFrameDetachTimeout);
  // The sprite's image references go before the delete below, since they may name the frame image.
  SetImageReferences(nullptr, nullptr);
  for (SSystem::SSmartReference<ZGLImageObject>& reference : m_refParts) {
    reference.Detach();
  }
  delete m_pFrameImage;
}

ZGLObject* ZGLSpriteFrame::Duplicate() { return new ZGLSpriteFrame(*this); }

void ZGLSpriteFrame::SetParts(const Parts& parts) {
  AutoLock lock(this, __LINE__);
  m_parts = parts;
  for (unsigned i = 0; i < partCount; ++i) {
    m_refParts[i].Attach(parts.entries[i].pImage);
  }
  Rebuild();
}

void ZGLSpriteFrame::SetSize(int width, int height) {
  AutoLock lock(this, __LINE__);
  m_size = {width, height};
  Rebuild();
}

// Takes the old image off the sprite before deleting it. If no frame can be built, the sprite
// stays without an image. Callers hold the sprite lock, except the copy constructor, whose object
// is not shared yet.
void ZGLSpriteFrame::Rebuild() {
  SetImage(nullptr, nullptr);
  for (unsigned i = 0; i < partCount; ++i) {
    m_parts.entries[i].pImage = m_refParts[i].Get();
  }
  ZGLImage* image = BuildFrameImage(m_parts, m_size, &m_rectPane);
  delete m_pFrameImage;
  m_pFrameImage = image;
  if (image != nullptr) {
    SetImage(image, nullptr);
  }
}

void ZGLSpriteFrame::ReadFrameParts(ZGLSkinManager* skin, Parts& parts, SSystem::SXMLDocument* element) {
  if (skin == nullptr || element == nullptr) {
    return;
  }
  const int index = element->FindChild(SSystem::SXMLDocument::nodeElement, u"image");
  if (index < 0) {
    return;
  }
  const SSystem::SXMLDocument* image = element->m_arrayChildren[static_cast<unsigned>(index)];
  // The names stand in PartIndex order, because one index serves both arrays. An absent attribute
  // leaves its entry as the caller passed it.
  static const char16_t* const kNames[partCount] = {u"upper_left", u"upper",      u"upper_right",
                                                    u"left",       u"pane",       u"right",
                                                    u"under_left", u"under",      u"under_right"};
  for (unsigned i = 0; i < partCount; ++i) {
    if (const SSystem::SXMLDocument::AttributeValue* value = image->FindAttribute(kNames[i])) {
      skin->ResolveImagePart(parts.entries[i], value->m_strText.GetString());
    }
  }
}

ZGLImage* ZGLSpriteFrame::BuildFrameImage(const Parts& parts, ZGLSize size, ZGLImageRect* pane) {
  const ZGLImageRect* r[partCount];
  for (unsigned i = 0; i < partCount; ++i) {
    r[i] = &parts.entries[i].rect;
  }
  // Only the four edge parts set the border widths; a corner of another size is drawn at its own
  // size without changing the layout.
  const int left = r[partLeft]->w;
  const int right = r[partRight]->w;
  const int upper = r[partUpper]->h;
  const int under = r[partUnder]->h;
  if (size.w < left + right || size.h < upper + under) {
    *pane = {0, 0, 0, 0};
    return nullptr;
  }
  // The pane's extent is also the step for the edges, so an edge of another length leaves gaps or
  // overlaps.
  const Run columns = LayOut(size.w, left, right, r[partPane]->w);
  const Run rows = LayOut(size.h, upper, under, r[partPane]->h);
  *pane = {left, upper, columns.middle, rows.middle};
  auto* image = new ZGLImage;
  if (image->CreateBuffer(left + columns.middle + right, upper + rows.middle + under, formatARGB, 32) != 0) {
    delete image;
    return nullptr;
  }
  ZGLPaintContext context;
  context.AttachTargetImage(image, nullptr, nullptr);
  const PartEntry* e = parts.entries;
  // One row of the frame: its left part, the middle pieces and its right
  // part; height is the stretched extent of a middle row, else -1.
  const int stretchX = columns.stretched ? columns.piece : -1;
  auto drawRow = [&](unsigned first, int y, int height) {
    // PartIndex lists the three parts of a row one after another, so first + 1 is the middle and
    // first + 2 the right part.
    DrawPart(context, e[first], 0, y, -1, height);
    for (int c = 0; c < columns.count; ++c) {
      DrawPart(context, e[first + 1], left + c * columns.piece, y, stretchX, height);
    }
    DrawPart(context, e[first + 2], left + columns.middle, y, -1, height);
  };
  drawRow(partUpperLeft, 0, -1);
  for (int row = 0; row < rows.count; ++row) {
    drawRow(partLeft, upper + row * rows.piece, rows.stretched ? rows.piece : -1);
  }
  drawRow(partUnderLeft, upper + rows.middle, -1);
  // Flushed while the image is still the target, so it is complete when returned.
  context.Flush();
  context.DetachTargetImage();
  return image;
}

}  // namespace ZorvikGL

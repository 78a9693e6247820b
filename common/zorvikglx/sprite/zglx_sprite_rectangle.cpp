// ZorvikGL::ZGLSpriteRectangle and its drawer.
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"

#include <cmath>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteRectangle, "ZorvikGL::ZGLSpriteRectangle", ZGLSprite, zglNewSpriteRectangle)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteRectangle::ZGLRectDrawer, "ZorvikGL::ZGLSpriteRectangle::ZGLRectDrawer",
                        ZGLSpriteDrawer, zglNewSpriteRectDrawer)

namespace {

constexpr int64_t kRectangleDetachTimeout = 100;
constexpr unsigned kRectStyleBytes = 12;

// Each channel of argb times (256 - transparency) / 256.
uint32_t FadeColor(uint32_t argb, uint32_t transparency) {
  uint32_t faded = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    faded |= (((argb >> shift) & 0xFF) * (256 - transparency) / 256) << shift;
  }
  return faded;
}

}  // namespace

ZGLObject* ZGLSpriteRectangle::ZGLRectDrawer::Duplicate() { return new ZGLRectDrawer(*this); }

void ZGLSpriteRectangle::ZGLRectDrawer::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                             ZGLImageObject* image) {
  ZGLSpriteDrawer::Draw(context, param, image);
  const bool fixed = (param->nFlags & paintFixedPosition) != 0;
  const int32_t x = fixed ? param->ptPaint.x >> 16 : param->ptPaint.x;
  const int32_t y = fixed ? param->ptPaint.y >> 16 : param->ptPaint.y;
  uint32_t color = m_color;
  const bool transformed = param->pAffine != nullptr;
  if (transformed) {
    context->PushTransformation();
    context->AppendTransformation(param->pAffine, param->nTransparency);
  } else if (param->nTransparency != 0) {
    color = param->nTransparency >= 256 ? 0 : FadeColor(color, param->nTransparency);
  }
  if (color != 0) {
    context->FillRectangle(x, y, m_nWidth, m_nHeight, color, 0.0, param->nFlags);
  }
  if (transformed) {
    context->PopTransformation();
  }
}

bool ZGLSpriteRectangle::ZGLRectDrawer::GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image) {
  *rect = {0, 0, m_nWidth, m_nHeight};
  return true;
}

bool ZGLSpriteRectangle::ZGLRectDrawer::HitTestImage(ZGLImageObject* image, double x, double y) {
  if ((m_color >> 24) < 0x80 || !(x > -1.0) || !(y > -1.0)) {
    return false;
  }
  return std::trunc(x) < m_nWidth && std::trunc(y) < m_nHeight;
}

ZGLSpriteRectangle::ZGLSpriteRectangle(const ZGLSpriteRectangle& source) : ZGLSprite(source) {
  SetRectStyle(source.m_style);
}

ZGLSpriteRectangle::~ZGLSpriteRectangle() { DetachSyncTimeout(kRectangleDetachTimeout); }

ZGLObject* ZGLSpriteRectangle::Duplicate() { return new ZGLSpriteRectangle(*this); }

void ZGLSpriteRectangle::SetRectStyle(const RectStyle& style) {
  auto* drawer = vkl_cast<ZGLRectDrawer>(m_pDrawer);
  if (drawer == nullptr) {
    drawer = new ZGLRectDrawer;
    delete m_pDrawer;
    m_pDrawer = drawer;
  }
  m_style = style;
  drawer->m_color = style.color;
  drawer->m_nWidth = style.width;
  drawer->m_nHeight = style.height;
}

int ZGLSpriteRectangle::WriteObject(SSystem::SFileInterface* file) {
  ZGLSprite::WriteObject(file);
  ZGLRecordWriter writer;
  writer.I32(m_style.width).I32(m_style.height).U32(m_style.color);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteRectangle::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (ZGLSprite::ReadObject(file) != 0 || !reader.Load(file, kRectStyleBytes)) {
    return 1;
  }
  RectStyle style;
  style.width = reader.I32();
  style.height = reader.I32();
  style.color = reader.U32();
  SetRectStyle(style);
  return 0;
}

void ZGLSpriteRectangle::ReadXML(RectStyle& style, SSystem::SXMLDocument* element) {
  style.width = static_cast<int32_t>(element->GetAttrNumber(u"width", style.width));
  style.height = static_cast<int32_t>(element->GetAttrNumber(u"height", style.height));
  style.color = static_cast<uint32_t>(element->GetAttrNumber(u"color", style.color));
}

}  // namespace ZorvikGL

// Painting helpers of the skin widgets.
#include "common/zorvikglx/sprite/zglx_widget_paint.h"

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_geometry.h"

#include <algorithm>

namespace ZorvikGL::WidgetPaint {

// Returns a 32-bit ARGB buffer the caller owns, or null when a side is below 1 or above
// kMaxImageSide, or when CreateBuffer fails.
ZGLImage* NewStripImage(int width, int height) {
  if (width <= 0 || height <= 0 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide) {
    return nullptr;
  }
  auto* image = new ZGLImage;
  if (image->CreateBuffer(width, height, formatARGB, 32) != 0) {
    delete image;
    return nullptr;
  }
  return image;
}

// Stretches the region to width by height. A negative width or height leaves that axis at scale 1,
// as does a region side of 0, which would otherwise be divided by. A region 20 wide drawn at width
// 50 gets a11 = 2.5.
void DrawRegion(ZGLPaintContextInterface* context, const ZGLImageRegion& region, double x, double y, double width,
                double height) {
  if (region.pImage == nullptr) {
    return;
  }
  const ZGLSize size = region.GetSize();
  ZGLAffine affine = kIdentityAffine;
  if (width >= 0 && size.w > 0) {
    affine.a11 = static_cast<float>(width / size.w);
  }
  if (height >= 0 && size.h > 0) {
    affine.a22 = static_cast<float>(height / size.h);
  }
  affine.a13 = static_cast<float>(x);
  affine.a23 = static_cast<float>(y);
  ZGLPaintParam param{};
  param.pAffine = &affine;
  context->DrawImage(&param, region.pImage, region.pRect);
}

// The push happens even for a null param, because the destructor pops unconditionally and the two
// must balance.
SpriteSpace::SpriteSpace(ZGLPaintContextInterface* context, const ZGLPaintParam* param)
    : m_pContext(context),
      m_nFlags(param != nullptr ? param->nFlags : 0),
      m_nTransparency(param != nullptr ? param->nTransparency : 0),
      m_bAffine(param != nullptr && param->pAffine != nullptr) {
  m_pContext->PushTransformation();
  if (m_bAffine) {
    // Works on a copy, so the caller's matrix stays unchanged. The paint position is added to the
    // translation and is not scaled: a13 = 5 with ptPaint.x = 10 gives 15.
    ZGLAffine affine = *param->pAffine;
    affine.a13 += static_cast<float>(param->ptPaint.x);
    affine.a23 += static_cast<float>(param->ptPaint.y);
    m_pContext->AppendTransformation(&affine, m_nTransparency);
  } else if (param != nullptr) {
    ZGLAffine shift = kIdentityAffine;
    shift.a13 = static_cast<float>(param->ptPaint.x);
    shift.a23 = static_cast<float>(param->ptPaint.y);
    m_pContext->AppendTransformation(&shift, m_nTransparency);
  }
}

SpriteSpace::~SpriteSpace() { m_pContext->PopTransformation(); }

void SpriteSpace::Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb) {
  m_pContext->FillRectangle(x, y, width, height, argb, 0.0, m_nFlags);
}

void SpriteSpace::Draw(ZGLImageObject* image, const ZGLImageRect* source, double x, double y, double sx, double sy) {
  if (image == nullptr) {
    return;
  }
  const ZGLAffine affine = {static_cast<float>(sx), 0.0f, 0.0f, static_cast<float>(sy), static_cast<float>(x),
                            static_cast<float>(y)};
  // Only the flags are passed on; the transparency already went into the transformation appended
  // by the constructor.
  ZGLPaintParam param{};
  param.nFlags = m_nFlags;
  param.pAffine = &affine;
  m_pContext->DrawImage(&param, image, source);
}

// Edges are inclusive, so right == left still counts as an area. On false, rect is left untouched.
bool UnionUpdateRect(ZGLSprite* sprite, ZGLRect local, ZGLRect* rect) {
  ZGLRect own;
  // The qualified call skips virtual dispatch, so an override of GetUpdateRect can call this
  // helper without recursing.
  const bool hasOwn = sprite->ZGLSprite::GetUpdateRect(&own);
  const bool hasLocal = local.right >= local.left && local.bottom >= local.top && sprite->TransformRectToParent(&local);
  if (!hasOwn && !hasLocal) {
    return false;
  }
  *rect = hasOwn && hasLocal ? SpriteGeometry::UnionRect(own, local) : hasOwn ? own : local;
  return true;
}

// Out-of-range values stick at the limit instead of wrapping: 3000000000 becomes 2147483647.
int32_t SaturateInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Limits value to 0..range, with a negative range treated as 0: 120 in range 100 gives 100, and 5
// in range -3 gives 0.
int32_t ClampPosition(int64_t value, int32_t range) {
  return value < 0 ? 0 : SaturateInt32(std::min<int64_t>(value, std::max(range, 0)));
}

bool ReadBarCommand(const SSystem::SXMLDocument* element, int32_t& position, int32_t& range) {
  if (element == nullptr || !(element->m_strTag == u"bar")) {
    return false;
  }
  // The current values are handed in as defaults, and pos is not limited to range here.
  position = SaturateInt32(element->GetAttrNumber(u"pos", position));
  range = SaturateInt32(element->GetAttrNumber(u"range", range));
  return true;
}

// element must not be null. Without the attribute or a skin, region keeps its previous content.
void ReadRegion(ZGLSkinManager* skin, ZGLImageRegion& region, const SSystem::SXMLDocument* element,
                const char16_t* name) {
  const SSystem::SXMLDocument::AttributeValue* value = element->FindAttribute(name);
  if (value != nullptr && skin != nullptr) {
    skin->ResolveImageSource(region, value->m_strText.GetString());
  }
}

}  // namespace ZorvikGL::WidgetPaint

// Helpers of the skin widgets (progress and scroll bars): pieces of skin
// images drawn into new strip images, the draws of a widget's extra images
// under the sprite's own transformation, and the value rules the bars share.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikglx/sprite/zglx_image_region.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLImage;
class ZGLSkinManager;
class ZGLSprite;

namespace WidgetPaint {

// A new 32-bit image with alpha of width x height, or null.
ZGLImage* NewStripImage(int width, int height);
// Draws region (its rectangle of its image) into context at (x, y), scaled
// to width x height (its own size when either is negative).
void DrawRegion(ZGLPaintContextInterface* context, const ZGLImageRegion& region, double x, double y, double width,
                double height);

// Holds the sprite's transformation on context for one scope: pushed, then
// the draw's affine (its translation moved by the draw position) appended
// with the draw's transparency. Draws made through it are placed in the
// sprite's own coordinates.
class ZORVIK_API SpriteSpace {
 public:
  SpriteSpace(ZGLPaintContextInterface* context, const ZGLPaintParam* param);
  ~SpriteSpace();
  SpriteSpace(const SpriteSpace&) = delete;
  SpriteSpace& operator=(const SpriteSpace&) = delete;

  // Draws source (all of image when null) of image with its top-left at
  // (x, y), scaled by (sx, sy).
  void Draw(ZGLImageObject* image, const ZGLImageRect* source, double x, double y, double sx = 1.0,
            double sy = 1.0);
  // Fills width x height at (x, y) with the premultiplied colour argb.
  void Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb);

 private:
  ZGLPaintContextInterface* m_pContext;
  uint32_t m_nFlags;
  uint32_t m_nTransparency;
  bool m_bAffine;
};

// The update rectangle of sprite (its own, as the sprite base gives it)
// united with local, a rectangle of its coordinates (none when empty).
// False when neither gives one.
bool UnionUpdateRect(ZGLSprite* sprite, ZGLRect local, ZGLRect* rect);
// value clamped to [0, range] (0 for a negative range) as a 32-bit value.
int32_t ClampPosition(int64_t value, int32_t range);
// A 64-bit number as a 32-bit value, saturated.
int32_t SaturateInt32(int64_t value);
// The "bar" command of the bars: "pos" and "range" of element over the
// values, unclamped. False for any other element.
bool ReadBarCommand(const SSystem::SXMLDocument* element, int32_t& position, int32_t& range);

// Reads attribute name of element as an image source into region; a
// missing attribute leaves region as it is.
void ReadRegion(ZGLSkinManager* skin, ZGLImageRegion& region, const SSystem::SXMLDocument* element,
                const char16_t* name);

}  // namespace WidgetPaint

}  // namespace ZorvikGL

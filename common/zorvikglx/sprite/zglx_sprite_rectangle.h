// ZorvikGL::ZGLSpriteRectangle: a sprite showing a filled rectangle of one
// colour (backgrounds, plain panels), drawn by its own drawer.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteRectangle : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteRectangle, ZGLSprite)

 public:
  // 12 bytes when stored.
  struct RectStyle {
    int32_t width;
    int32_t height;
    uint32_t color;  // premultiplied ARGB, as the paint context fills it
  };

  // Fills the rectangle (0, 0, width, height) with its colour, under the
  // draw's transformation; a colour with alpha below 0x80 lets the mouse
  // through.
  class ZORVIK_API ZGLRectDrawer : public ZGLSpriteDrawer {
    VKL_DECLARE_RUNTIME_CLASS(ZGLRectDrawer, ZGLSpriteDrawer)

   public:
    ZGLObject* Duplicate() override;
    // The sprite's image first (when it has one), then the rectangle: with
    // the draw's affine through the context's transformation, else with the
    // colour faded by the draw's transparency (256 or more: nothing).
    void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
    // (0, 0, width, height); always true.
    bool GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image) override;
    bool HitTestImage(ZGLImageObject* image, double x, double y) override;

    uint32_t m_color = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
  };

  ZGLSpriteRectangle() = default;
  // The sprite part copied, then the source's style set.
  ZGLSpriteRectangle(const ZGLSpriteRectangle& source);
  ZGLSpriteRectangle& operator=(const ZGLSpriteRectangle&) = delete;
  ~ZGLSpriteRectangle() override;

  ZGLObject* Duplicate() override;
  // The sprite's data, then width, height and colour.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Stores the style and hands it to the sprite's rectangle drawer, made
  // first (replacing any other drawer) when the sprite has none. Takes no
  // lock and asks for no redraw: callers set the style before the sprite
  // is shown, or redraw themselves.
  void SetRectStyle(const RectStyle& style);
  const RectStyle& GetRectStyle() const { return m_style; }

  // The "width", "height" and "color" attributes of element over style
  // (missing ones keep their value; numbers in C notation).
  static void ReadXML(RectStyle& style, SSystem::SXMLDocument* element);

 private:
  RectStyle m_style = {0, 0, 0};
};

}  // namespace ZorvikGL

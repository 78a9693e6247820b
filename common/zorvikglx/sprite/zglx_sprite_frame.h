// ZorvikGL::ZGLSpriteFrame: a sprite whose image is a frame built from nine
// parts: four corners, four edges and a pane. Edges and pane are repeated
// whole, never stretched, so the image is the largest whole-tile frame that
// fits the requested size; a part of zero extent along a side is drawn as
// one piece stretched over the middle instead.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLImage;
class ZGLSkinManager;

class ZORVIK_API ZGLSpriteFrame : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFrame, ZGLSprite)

 public:
  enum PartIndex : unsigned {
    partUpperLeft,
    partUpper,
    partUpperRight,
    partLeft,
    partPane,
    partRight,
    partUnderLeft,
    partUnder,
    partUnderRight,
    partCount
  };

  // One part: its image (borrowed) and the rectangle of it that is drawn,
  // whose size is also the part's size in the layout. Without bUseRect the
  // whole image is drawn.
  struct PartEntry {
    ZGLImageObject* pImage = nullptr;
    bool bUseRect = false;
    ZGLImageRect rect = {0, 0, 0, 0};
    const ZGLImageRect* GetSourceRect() const { return bUseRect ? &rect : nullptr; }
  };
  struct Parts {
    PartEntry entries[partCount];
  };

  ZGLSpriteFrame() = default;
  // The parts and size of source, rebuilt.
  ZGLSpriteFrame(const ZGLSpriteFrame& source);
  ZGLSpriteFrame& operator=(const ZGLSpriteFrame&) = delete;
  ~ZGLSpriteFrame() override;

  ZGLObject* Duplicate() override;

  // Under the sprite lock: takes the parts (keeping their images alive) and
  // rebuilds.
  void SetParts(const Parts& parts);
  // Under the sprite lock: the requested size, then a rebuild.
  void SetSize(int width, int height);
  const ZGLImageRect& GetPaneRect() const { return m_rectPane; }
  ZGLImage* GetFrameImage() const { return m_pFrameImage; }

  // Reads the "image" child of element: its attributes "upper_left" …
  // "under_right", each through the skin's image-part resolver.
  static void ReadFrameParts(ZGLSkinManager* skin, Parts& parts, SSystem::SXMLDocument* element);
  // A new 32-bit image with alpha holding the frame for size, or null when
  // the size is smaller than the edges (pane then (0, 0, 0, 0)) or the image
  // cannot be made.
  static ZGLImage* BuildFrameImage(const Parts& parts, ZGLSize size, ZGLImageRect* pane);

 private:
  void Rebuild();

  ZGLImage* m_pFrameImage = nullptr;
  SSystem::SSmartReference<ZGLImageObject> m_refParts[partCount];
  Parts m_parts;
  ZGLSize m_size = {0, 0};
  ZGLImageRect m_rectPane = {0, 0, 0, 0};
};

}  // namespace ZorvikGL

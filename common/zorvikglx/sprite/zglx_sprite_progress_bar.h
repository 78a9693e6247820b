// ZorvikGL::ZGLSpriteProgressBar: a value between 0 and a range shown as a
// bar inside a frame. Frame and bar are each built once per style or length
// from three skin pieces (a cap, a middle piece repeated as often as it
// fits, the other cap); drawing cuts the bar to the part the value covers.
// The value and the range are the sprite's scroll position and range.
#pragma once

#include "common/zorvikglx/sprite/zglx_image_region.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLImage;
class ZGLSkinManager;

class ZORVIK_API ZGLSpriteProgressBar : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteProgressBar, ZGLSprite)

 public:
  enum Piece : unsigned { frameLeft, frameMiddle, frameRight, barLeft, barMiddle, barRight, pieceCount };

  // For a vertical bar "left" is the top piece and "right" the bottom one.
  struct ProgressStyle {
    int32_t vertical = 0;
    int32_t xBar = 0;
    int32_t yBar = 0;
    ZGLImageRegion regions[pieceCount];
  };

  ZGLSpriteProgressBar() = default;
  // The sprite part, style, length, range and position; images rebuilt.
  ZGLSpriteProgressBar(const ZGLSpriteProgressBar& source);
  ZGLSpriteProgressBar& operator=(const ZGLSpriteProgressBar&) = delete;
  ~ZGLSpriteProgressBar() override;

  ZGLObject* Duplicate() override;
  // The frame as the sprite's image, then the bar cut to the position.
  void DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                       ZGLImageObject* image) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  int64_t GetScrollPos(int direction) override;
  // Clamped to [0, range].
  void SetScrollPos(int64_t value, int direction) override;
  int64_t GetScrollRange(int direction) override;
  // Stored as given; the position is not clamped again.
  void SetScrollRange(int64_t value, int direction) override;
  // "bar" with "pos" and "range" (unclamped); other elements as a sprite.
  int InvokeCommand(SSystem::SXMLDocument* element) override;

  void SetProgressStyle(const ProgressStyle& style);
  const ProgressStyle& GetProgressStyle() const { return m_style; }
  void SetProgressSize(int width, int height);
  ZGLImage* GetFrameImage() const { return m_pFrameImage; }
  ZGLImage* GetBarImage() const { return m_pBarImage; }

  // Reads "arrange", "frame" and "bar" children of element over style.
  static void ReadProgressStyle(ZGLSkinManager* skin, ProgressStyle& style, SSystem::SXMLDocument* element);
  // The strip of (first, middle, last) along the axis for length: the caps
  // at both ends and as many whole middle pieces as fit between them; null
  // when the caps do not fit.
  static ZGLImage* BuildStrip(const ZGLImageRegion& first, const ZGLImageRegion& middle, const ZGLImageRegion& last,
                              int length, bool vertical);

 private:
  void RebuildImages();
  void TakeReferences();

  ZGLImage* m_pFrameImage = nullptr;
  ZGLImage* m_pBarImage = nullptr;
  SSystem::SSmartReference<ZGLImageObject> m_refRegions[pieceCount];
  ProgressStyle m_style;
  ZGLSize m_length = {0, 0};
  int32_t m_nRange = 256;
  int32_t m_nPosition = 0;
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLWindowViewFramework: the part of a window that paints one
// frame: the paint interface into the producer's render context, once per
// eye when the producer shows stereo; the secondary views before the main
// view; the direct paint interface into the client render context, over
// the exterior background that fills and tiles the margins around a display
// that does not cover the client area.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLImage;
class ZGLImageObject;
class ZGLPaintInterface;
class ZGLSecondaryViewProducer;
class ZGLWindowViewProducer;
class S3DRenderContextInterface;

// Exterior background flags.
constexpr int exteriorFillColor = 1;
constexpr int exteriorStretch = 2;

class ZORVIK_API ZGLWindowViewFramework : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowViewFramework, VKLObject)

 public:
  ZGLWindowViewFramework() = default;
  ZGLWindowViewFramework(const ZGLWindowViewFramework&) = delete;
  ZGLWindowViewFramework& operator=(const ZGLWindowViewFramework&) = delete;

  // Paints one frame of window through producer with its paint interfaces
  // (either may be null), under the window lock. colour and depth are the
  // producer's targets (null: the window itself).
  void RenderFrame(ZGLAbstractWindow* window, ZGLWindowViewProducer* producer, ZGLPaintInterface* paint,
                   ZGLPaintInterface* directPaint, ZGLImage* colour, ZGLImage* depth);
  // Fills and tiles the margins around the display in the client area.
  void PaintExterior(ZGLAbstractWindow* window, S3DRenderContextInterface* context);

  // The exterior background (the images are weak references). Callers hold
  // the window lock.
  void SetExteriorBackground(int flags, uint32_t rgb, ZGLImageObject* tile, ZGLImageObject* left,
                             ZGLImageObject* right, ZGLImageObject* upper, ZGLImageObject* under);
  // Secondary views, painted in the order added (borrowed); the exclusive
  // one, when active and claiming the window, hides the main view.
  void AddSecondaryViewProducer(ZGLSecondaryViewProducer* producer);
  void RemoveSecondaryViewProducer(ZGLSecondaryViewProducer* producer);
  void SetExclusiveView(ZGLSecondaryViewProducer* producer) { m_pExclusive = producer; }

  // Tiles image over [x0, x1) x [y0, y1) at scale, ending exactly at x1
  // (alignRight) or y1 (alignBottom). An image without pixels (or a scale of
  // 0) draws nothing.
  static void TileImage(S3DRenderContextInterface* context, ZGLImageObject* image, double x0, double y0, double x1,
                        double y1, bool alignRight, bool alignBottom, double scale);

 private:
  enum { kTile, kLeft, kRight, kUpper, kUnder, kImageCount };
  ZGLImageObject* ExteriorImage(int which) const;
  void PaintViews(ZGLAbstractWindow* window, S3DRenderContextInterface* context, ZGLPaintInterface* paint,
                  bool stereo, bool client);

  std::vector<ZGLSecondaryViewProducer*> m_secondaries;
  ZGLSecondaryViewProducer* m_pExclusive = nullptr;
  int m_flagsExterior = 0;
  uint32_t m_rgbExterior = 0;
  SSystem::SSyncReference m_refImages[kImageCount];
};

}  // namespace ZorvikGL

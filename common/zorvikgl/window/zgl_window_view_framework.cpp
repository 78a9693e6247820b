/*
 * Drives one window frame from start to finish: pre-paint calls, active secondary views, main
 * view, client area, post-paint calls, all inside one window lock. Each view borrows a render
 * context from its producer, is painted through PaintViews and hands the context back before the
 * next view starts. The client pass also draws the exterior, where PaintExterior splits the
 * uncovered area into four strips and TileImage covers each with an image. The background settings
 * and the producer lists are plain members without a lock of their own, so changes to them must
 * not overlap a frame.
 */
#include "common/zorvikgl/window/zgl_window_view_framework.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowViewFramework, "ZorvikGL::ZGLWindowViewFramework", VKLObject)

void ZGLWindowViewFramework::SetExteriorBackground(int flags, uint32_t rgb, ZGLImageObject* tile,
                                                   ZGLImageObject* left, ZGLImageObject* right,
                                                   ZGLImageObject* upper, ZGLImageObject* under) {
  m_flagsExterior = flags;
  m_rgbExterior = rgb;
  // The order must match the enum kTile, kLeft, kRight, kUpper, kUnder, because ExteriorImage
  // looks images up by those indices.
  ZGLImageObject* images[kImageCount] = {tile, left, right, upper, under};
  for (int i = 0; i < kImageCount; ++i) {
    m_refImages[i].Attach(images[i]);
  }
}

void ZGLWindowViewFramework::AddSecondaryViewProducer(ZGLSecondaryViewProducer* producer) {
  // Null and repeated producers are ignored; a repeat keeps its first place in the paint order and
  // is not painted twice per frame.
  if (producer != nullptr && std::find(m_secondaries.begin(), m_secondaries.end(), producer) == m_secondaries.end()) {
    m_secondaries.push_back(producer);
  }
}

void ZGLWindowViewFramework::RemoveSecondaryViewProducer(ZGLSecondaryViewProducer* producer) {
  m_secondaries.erase(std::remove(m_secondaries.begin(), m_secondaries.end(), producer), m_secondaries.end());
  // The pointer is borrowed, and RenderFrame calls through it on each frame, so it must not
  // outlive the removal.
  if (m_pExclusive == producer) {
    m_pExclusive = nullptr;
  }
}

void ZGLWindowViewFramework::PaintViews(ZGLAbstractWindow* window, S3DRenderContextInterface* context,
                                        ZGLPaintInterface* paint, bool stereo, bool client) {
  auto pass = [&] {
    // Each pass starts from a clean transformation, so what the right eye's painting leaves behind
    // cannot shift the left eye.
    context->ResetTransformation();
    if (client) {
      PaintExterior(window, context);
    }
    if (paint != nullptr) {
      paint->Paint(window, context);
    }
  };
  // Stereo runs the pass twice, right eye first; the shared call at the end then serves as either
  // the left or the mono pass.
  if (stereo) {
    context->SelectParallaxView(s3dRightView);
    pass();
    context->SelectParallaxView(s3dLeftView);
  } else {
    context->SelectParallaxView(s3dMonoview);
  }
  pass();
}

void ZGLWindowViewFramework::RenderFrame(ZGLAbstractWindow* window, ZGLWindowViewProducer* producer,
                                         ZGLPaintInterface* paint, ZGLPaintInterface* directPaint, ZGLImage* colour,
                                         ZGLImage* depth) {
  // Released on every way out, a throw from a paint interface included.
  struct FrameLock {
    explicit FrameLock(ZGLAbstractWindow* w) : window(w) { window->Lock(__FILE__, __LINE__, -1); }
    ~FrameLock() { window->Unlock(); }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;
    ZGLAbstractWindow* window;
  } lock(window);
  for (ZGLPaintInterface* each : {paint, directPaint}) {
    if (each != nullptr) {
      each->PrePaint(window);
    }
  }
  // Decided once, before any view paints. The exclusive producer is painted only if it is also in
  // m_secondaries; setting it merely hides the main view, and with it the client pass and
  // exterior.
  const bool skipMain = m_pExclusive != nullptr && m_pExclusive->IsActive() && m_pExclusive->IsExclusive();
  for (ZGLSecondaryViewProducer* secondary : m_secondaries) {
    if (secondary == nullptr || !secondary->IsActive()) {
      continue;
    }
    // Stays current from acquiring the context until after its release, then is cleared so the
    // main view runs with no secondary current.
    ZGLSecondaryViewProducer::SetCurrent(secondary);
    if (S3DRenderContextInterface* context = secondary->GetRenderContext(window)) {
      if (paint != nullptr) {
        PaintViews(window, context, paint, secondary->IsStereo(), false);
      }
      secondary->ReleaseRenderContext(window, context);
    }
    ZGLSecondaryViewProducer::SetCurrent(nullptr);
  }
  if (!skipMain && producer != nullptr) {
    ZGLSecondaryViewProducer::SetCurrent(nullptr);
    if (S3DRenderContextInterface* context =
            producer->GetRenderContext(window, true, nullptr, colour, depth, nullptr, nullptr)) {
      if (paint != nullptr) {
        PaintViews(window, context, paint, producer->IsStereoDisplayActive(), false);
      }
      producer->ReleaseRenderContext(window, context, true);
    }
    if (S3DRenderContextInterface* context =
            producer->GetClientRenderContext(window, true, nullptr, colour, depth, nullptr, nullptr)) {
      // Runs even when directPaint is null, since the exterior still has to be drawn.
      PaintViews(window, context, directPaint, producer->IsStereoDisplayActive(), true);
      producer->ReleaseClientRenderContext(window, context, true);
    }
  }
  for (ZGLPaintInterface* each : {paint, directPaint}) {
    if (each != nullptr) {
      each->PostPaint(window);
    }
  }
}

ZGLImageObject* ZGLWindowViewFramework::ExteriorImage(int which) const {
  // A side without a live image falls back to the common tile; the result is null when that is
  // missing too, which the scale helpers and TileImage accept.
  auto* image = vkl_cast<ZGLImageObject>(m_refImages[which].GetTarget());
  return image != nullptr ? image : vkl_cast<ZGLImageObject>(m_refImages[kTile].GetTarget());
}

void ZGLWindowViewFramework::PaintExterior(ZGLAbstractWindow* window, S3DRenderContextInterface* context) {
  int32_t client[4] = {0, 0, 0, 0}, display[4] = {0, 0, 0, 0};
  if (window->GetInternalDisplayPosition(client, display) != 0) {
    return;
  }
  const int32_t cw = client[2], ch = client[3];
  // The display rectangle lies in client coordinates. With a 1000x800 client and display {100, 50,
  // 800, 600}, the left strip spans x 0 to 100 and the right 900 to 1000, both at full height,
  // corners included; the upper covers y 0 to 50 and the under 650 to 800, only across the
  // display's width.
  const int32_t x = display[0], y = display[1], w = display[2], h = display[3];
  const bool fill = (m_flagsExterior & exteriorFillColor) != 0;
  // The colour is 0xRRGGBB and the margins are filled opaque with it.
  const uint32_t colour = 0xFF000000u | (m_rgbExterior & 0xFFFFFFu);
  const bool stretch = (m_flagsExterior & exteriorStretch) != 0;
  // Stretching fits the image to the strip's long side and keeps its proportions: a 400 pixel high
  // image in an 800 high client gets scale 2. A missing or empty image gives 1, avoiding a
  // division by zero.
  auto heightScale = [&](ZGLImageObject* image) {
    return stretch && image != nullptr && image->GetHeight() > 0 ? double(ch) / image->GetHeight() : 1.0;
  };
  auto widthScale = [&](ZGLImageObject* image) {
    return stretch && image != nullptr && image->GetWidth() > 0 ? double(w) / image->GetWidth() : 1.0;
  };
  if (x > 0) {
    if (fill) {
      context->FillRectangle(0, 0, x, ch, colour, 0, 0);
    }
    ZGLImageObject* image = ExteriorImage(kLeft);
    // Aligned right so that whole tiles end at the display's edge and any cut falls at the
    // window's border; the upper strip aligns to the bottom likewise.
    TileImage(context, image, 0, 0, x, ch, true, false, heightScale(image));
  }
  if (x + w < cw) {
    if (fill) {
      context->FillRectangle(x + w, 0, cw - x - w, ch, colour, 0, 0);
    }
    ZGLImageObject* image = ExteriorImage(kRight);
    TileImage(context, image, x + w, 0, cw, ch, false, false, heightScale(image));
  }
  if (y > 0) {
    if (fill) {
      context->FillRectangle(x, 0, w, y, colour, 0, 0);
    }
    ZGLImageObject* image = ExteriorImage(kUpper);
    TileImage(context, image, x, 0, x + w, y, false, true, widthScale(image));
  }
  if (y + h < ch) {
    if (fill) {
      context->FillRectangle(x, y + h, w, ch - y - h, colour, 0, 0);
    }
    ZGLImageObject* image = ExteriorImage(kUnder);
    TileImage(context, image, x, y + h, x + w, ch, false, false, widthScale(image));
  }
}

void ZGLWindowViewFramework::TileImage(S3DRenderContextInterface* context, ZGLImageObject* image, double x0,
                                       double y0, double x1, double y1, bool alignRight, bool alignBottom,
                                       double scale) {
  if (image == nullptr) {
    return;
  }
  const double tw = image->GetWidth() * scale, th = image->GetHeight() * scale;
  // A tile without size never advances: nothing to tile. Nor is a tile so
  // small that the margin would take millions of them.
  constexpr double kMaxTiles = 1 << 20;
  // The negated comparisons also reject NaN. The added 2 per axis allows for partial tiles at the
  // ends: 16x16 tiles over 100x800 count as 8.25 * 52 = 429. This limit also bounds the alignment
  // loops below.
  if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th) ||
      ((x1 - x0) / tw + 2) * ((y1 - y0) / th + 2) > kMaxTiles) {
    return;
  }
  double startX = x0, startY = y0;
  // Steps back from the far edge until the near one is covered: for 0 to 100 with 30 wide tiles,
  // the start goes 70, 40, 10, -20, and the last tile ends at 100.
  if (alignRight) {
    startX = x1 - tw;
    while (startX > x0) {
      startX -= tw;
    }
  }
  if (alignBottom) {
    startY = y1 - th;
    while (startY > y0) {
      startY -= th;
    }
  }
  // The 0.1 tolerance keeps accumulated rounding from adding a further tile that would begin
  // practically on the end edge.
  for (double y = startY; y1 > y + 0.1; y += th) {
    for (double x = startX; x1 > x + 0.1; x += tw) {
      const ZGLAffine affine = {float(scale), 0.0f, 0.0f, float(scale), float(x), float(y)};
      ZGLPaintParam param{};
      param.pAffine = &affine;
      context->DrawImage(&param, image, nullptr);
    }
  }
}

}  // namespace ZorvikGL

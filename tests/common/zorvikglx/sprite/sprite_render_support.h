// A render context for the sprite buffer tests: its 2D side paints with the
// software painter.
#pragma once

#include <vector>

#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace sprite_test {

// A renderer whose 2D side is the software painter; it keeps the clip
// rectangles it was attached with and counts its clears.
class PaintingRenderer : public ZorvikGL::S3DRenderParameterContext {
 public:
  // The depth buffer is left out on purpose: base and painter both get null in its place, whatever
  // the caller passed. The base call keeps the parameter context's own state in step, but the
  // result answered is the painter's.
  int AttachTargetImage(ZorvikGL::ZGLImageObject* target, ZorvikGL::ZGLImageObject* zBuffer, const ZorvikGL::ZGLImageRect* view) override {
    // A null view is logged as four -1 values, so clips has one entry for each attach and entry i
    // belongs to attach i.
    clips.push_back(view != nullptr ? *view : ZorvikGL::ZGLImageRect{-1, -1, -1, -1});
    ZorvikGL::S3DRenderParameterContext::AttachTargetImage(target, nullptr, view);
    return m_painter.AttachTargetImage(target, nullptr, view);
  }
  int DetachTargetImage() override {
    ZorvikGL::S3DRenderParameterContext::DetachTargetImage();
    return m_painter.DetachTargetImage();
  }
  // Transformations go to the painter alone; the base class is not told of them, so its own state
  // does not show them.
  int AppendTransformation(const ZorvikGL::ZGLAffine* affine, unsigned transparency) override {
    return m_painter.AppendTransformation(affine, transparency);
  }
  int PushTransformation() override { return m_painter.PushTransformation(); }
  int PopTransformation() override { return m_painter.PopTransformation(); }
  int ResetTransformation() override { return m_painter.ResetTransformation(); }
  int FillClearTarget(uint32_t argb, uint64_t flags) override {
    ++clears;
    return m_painter.FillClearTarget(argb, flags);
  }
  int FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, double z, unsigned flags) override {
    return m_painter.FillRectangle(x, y, w, h, argb, z, flags);
  }
  int FillPolygon(const ZorvikGL::S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override {
    return m_painter.FillPolygon(points, count, argb, z, flags);
  }
  int DrawImage(const ZorvikGL::ZGLPaintParam* param, ZorvikGL::ZGLImageObject* image, const ZorvikGL::ZGLImageRect* clip) override {
    return m_painter.DrawImage(param, image, clip);
  }
  int Flush() override { return m_painter.Flush(); }
  int Finish() override { return m_painter.Finish(); }

  // Entries pile up over the renderer's life, and detaching does not clear them.
  std::vector<ZorvikGL::ZGLImageRect> clips;
  // Counts calls of FillClearTarget, also those on which the painter fails.
  int clears = 0;

 private:
  ZorvikGL::ZGLPaintBuffer m_painter;
};

}  // namespace sprite_test

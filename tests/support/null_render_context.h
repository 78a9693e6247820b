// A render context that draws nothing: every operation succeeds and does
// nothing, the view selected is kept. Tests override what they watch.
#pragma once

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikTest {

// Answers each call of the render context interface with a fixed value or an echo of its argument,
// without reading the images, vertices or matrices passed in. The one state it holds is the view
// number, which passes from SelectParallaxView to CurrentParallaxView. Calls may come in any
// order, since no result but that number depends on an earlier call.
class NullRenderContext : public ZorvikGL::S3DRenderContextInterface {
 public:
  // Stays null even after AttachTargetImage has returned 0, so code under test must cope with
  // having no target.
  ZorvikGL::ZGLImageObject* GetTargetImage() override { return nullptr; }
  ZorvikGL::ZGLImageObject* GetTargetZBuffer() override { return nullptr; }
  // Returns 1 where the other int operations here return 0, and leaves the caller's rectangle
  // unwritten.
  int GetViewPort(ZorvikGL::ZGLImageRect*) override { return 1; }
  int AttachTargetImage(ZorvikGL::ZGLImageObject*, ZorvikGL::ZGLImageObject*, const ZorvikGL::ZGLImageRect*) override {
    return 0;
  }
  int DetachTargetImage() override { return 0; }
  int AppendTransformation(const ZorvikGL::ZGLAffine*, unsigned) override { return 0; }
  int SetTransformation(const ZorvikGL::ZGLAffine*, unsigned) override { return 0; }
  // Returns 0 without writing the matrix, so the caller reads back whatever it held before.
  int CurrentAffine(ZorvikGL::ZGLAffine*) override { return 0; }
  int CurrentTransparency() override { return 0; }
  // No stack is kept, so unbalanced pushes and pops go unnoticed.
  int PushTransformation() override { return 0; }
  int PopTransformation() override { return 0; }
  int ResetTransformation() override { return 0; }
  // Echoes the argument but stores nothing: after SetPaintFlags(4) returns 4, GetPaintFlags still
  // gives 0.
  uint64_t SetPaintFlags(uint64_t flags) override { return flags; }
  uint64_t GetPaintFlags() override { return 0; }
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const ZorvikGL::S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZorvikGL::ZGLPaintParam*, ZorvikGL::ZGLImageObject*, const ZorvikGL::ZGLImageRect*) override {
    return 0;
  }
  int DrawMesh(const ZorvikGL::S2DVector*, const ZorvikGL::S2DVector*, unsigned, unsigned,
               const ZorvikGL::ZGLPaintParam*, ZorvikGL::ZGLImageObject*, const ZorvikGL::ZGLImageRect*) override {
    return 0;
  }
  int DrawImageList(unsigned, const ZorvikGL::ZGLPaintParam*, ZorvikGL::ZGLImageObject* const*,
                    const ZorvikGL::ZGLImageRect*) override {
    return 0;
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  // Any number is taken, with no range check.
  int SelectParallaxView(int view) override {
    m_nView = view;
    return 0;
  }
  int CurrentParallaxView() override { return m_nView; }

 private:
  // Stays -1 until the first SelectParallaxView; ResetTransformation does not restore it.
  int m_nView = -1;
};

}  // namespace ZorvikTest

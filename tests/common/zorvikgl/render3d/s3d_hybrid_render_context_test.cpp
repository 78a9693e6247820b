// The hybrid render context through a call log: which side (the software
// painter or the OpenGL renderer) each call reaches, how the target moves
// between them at Begin3DRenderer and End3DRenderer, device targets that
// never use the painter, and the class questions of both sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "support/trace_capture.h"

namespace {

using namespace ZorvikGL;
using Log = std::vector<std::string>;

// Every paint operation written to the log as "side.Operation"; results 0.
template <class Base>
class LogPaint : public Base {
 public:
  // The log is held by reference and the side name as a bare pointer, so both must outlive the
  // paint. The tests pass string literals for the side.
  LogPaint(Log& log, const char* side) : m_log(log), m_side(side) {}
  ZGLImageObject* GetTargetImage() override { return Note("GetTargetImage"), m_pTarget; }
  ZGLImageObject* GetTargetZBuffer() override { return Note("GetTargetZBuffer"), nullptr; }
  int GetViewPort(ZGLImageRect*) override { return Note("GetViewPort"); }
  // Keeps the target and whether a rectangle came with it, so a test can check what the hybrid
  // handed over and not only that it called.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject*, const ZGLImageRect* rect) override {
    m_pTarget = target;
    m_bRectangle = rect != nullptr;
    return Note("AttachTargetImage");
  }
  int DetachTargetImage() override {
    m_pTarget = nullptr;
    return Note("DetachTargetImage");
  }
  int AppendTransformation(const ZGLAffine*, unsigned) override { return Note("AppendTransformation"); }
  int SetTransformation(const ZGLAffine*, unsigned) override { return Note("SetTransformation"); }
  int CurrentAffine(ZGLAffine*) override { return Note("CurrentAffine"); }
  int CurrentTransparency() override { return Note("CurrentTransparency"); }
  int PushTransformation() override { return Note("PushTransformation"); }
  int PopTransformation() override { return Note("PopTransformation"); }
  int ResetTransformation() override { return Note("ResetTransformation"); }
  uint64_t SetPaintFlags(uint64_t flags) override { return Note("SetPaintFlags"), flags; }
  uint64_t GetPaintFlags() override { return Note("GetPaintFlags"); }
  int FillClearTarget(uint32_t, uint64_t) override { return Note("FillClearTarget"); }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override {
    return Note("FillRectangle");
  }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return Note("FillPolygon"); }
  int DrawImage(const ZGLPaintParam*, ZGLImageObject* image, const ZGLImageRect*) override {
    return Note(image != nullptr ? "DrawImage" : "DrawImage(null)");
  }
  // A null image is logged under its own name and answered with 3. A test that gets 3 back from
  // the hybrid knows the result came from this side.
  int DrawMesh(const S2DVector*, const S2DVector*, unsigned, unsigned, const ZGLPaintParam*, ZGLImageObject* image,
               const ZGLImageRect*) override {
    Note(image != nullptr ? "DrawMesh" : "DrawMesh(null)");
    return image != nullptr ? 0 : 3;
  }
  int DrawImageList(unsigned, const ZGLPaintParam*, ZGLImageObject* const*, const ZGLImageRect*) override {
    return Note("DrawImageList");
  }
  int Flush() override { return Note("Flush"); }
  int Finish() override { return Note("Finish"); }

  ZGLImageObject* m_pTarget = nullptr;
  bool m_bRectangle = false;

 protected:
  // The result 0 lets an int override log and succeed in one expression. Overrides with another
  // result put the call before a comma and return the value after it.
  int Note(const char* operation) {
    m_log.push_back(std::string(m_side) + "." + operation);
    return 0;
  }

 private:
  Log& m_log;
  const char* m_side;
};

class LogRenderer : public LogPaint<S3DRenderContextInterface> {
 public:
  using LogPaint::LogPaint;
  int Begin3DRenderer(uint64_t) override { return Note("Begin3DRenderer"); }
  // 5 differs from the 0 of the other calls, so the value a test gets from the hybrid's
  // End3DRenderer can be traced to this one.
  int64_t End3DRenderer(uint64_t) override { return Note("End3DRenderer"), 5; }
  int SetZClipRange(double, double) override { return Note("SetZClipRange"); }
};

// An image whose buffer flags the test sets.
class FlaggedImage : public ZGLImage {
 public:
  explicit FlaggedImage(uint64_t flags) : m_flags(flags) {}
  uint64_t GetBufferFlags() override { return m_flags; }
  // Answers with itself although no buffer was created, so drawing a FlaggedImage gets past the
  // lookup that fails for the plain empty ZGLImage further down.
  ZGLImageObject* GetImageObject() override { return this; }

 private:
  uint64_t m_flags;
};

class HybridRenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_painter = new LogPaint<ZGLPaintContextInterface>(m_log, "painter");
    m_renderer = new LogRenderer(m_log, "renderer");
    // The fixture keeps plain pointers to both sides just to look at them and does not delete
    // them, so use them only while m_hybrid lives.
    m_hybrid = std::make_unique<S3DHybridRenderContext>(m_renderer, m_painter);
  }
  void TearDown() override {
    // The hybrid goes first, while the system it was made under is still initialized.
    m_hybrid.reset();
    SSystem::Finalize();
  }
  // The log since the last call, emptied.
  Log Take() {
    Log taken;
    taken.swap(m_log);
    return taken;
  }

  // Declared before m_hybrid and so destroyed after it: the paints keep a reference to this log.
  Log m_log;
  LogPaint<ZGLPaintContextInterface>* m_painter = nullptr;
  LogRenderer* m_renderer = nullptr;
  std::unique_ptr<S3DHybridRenderContext> m_hybrid;
  FlaggedImage m_host{0};
  FlaggedImage m_device{bufferOnDeviceOnly};
};

TEST_F(HybridRenderContextTest, OutsideThreeDTwoDGoesToThePainterAndSharedStateToBoth) {
  EXPECT_EQ(m_hybrid->AttachTargetImage(&m_host, nullptr, nullptr), 0);
  EXPECT_FALSE(m_hybrid->IsDeviceTarget());
  m_hybrid->FillClearTarget(0, 0);
  m_hybrid->FillRectangle(0, 0, 1, 1, 0, 0, 0);
  ZGLPaintParam param{};
  m_hybrid->DrawImage(&param, &m_host, nullptr);
  m_hybrid->Flush();
  EXPECT_EQ(Take(), (Log{"painter.AttachTargetImage", "painter.FillClearTarget", "painter.FillRectangle",
                         "painter.DrawImage", "painter.Flush"}));
  const ZGLAffine affine = {1, 0, 0, 1, 0, 0};
  m_hybrid->PushTransformation();
  m_hybrid->AppendTransformation(&affine, 0);
  m_hybrid->SetPaintFlags(0x10);
  m_hybrid->PopTransformation();
  // Shared state is set on both sides as it arrives, painter first. That is why Begin3DRenderer,
  // in the next test, can move the target without copying any transformation or flag.
  EXPECT_EQ(Take(), (Log{"painter.PushTransformation", "renderer.PushTransformation", "painter.AppendTransformation",
                         "renderer.AppendTransformation", "painter.SetPaintFlags", "renderer.SetPaintFlags",
                         "painter.PopTransformation", "renderer.PopTransformation"}));
  // 3D state is the renderer's alone.
  m_hybrid->SetZClipRange(1, 2);
  EXPECT_EQ(Take(), (Log{"renderer.SetZClipRange"}));
}

TEST_F(HybridRenderContextTest, BeginMovesTheTargetOnceAndEndMovesItBack) {
  const ZGLImageRect rect = {0, 0, 4, 4};
  m_hybrid->AttachTargetImage(&m_host, nullptr, &rect);
  // Drops the entry of the attach, so the next comparison starts at Begin3DRenderer.
  Take();
  EXPECT_EQ(m_hybrid->Begin3DRenderer(0), 0);
  EXPECT_TRUE(m_hybrid->IsIn3D());
  // The painter finishes its pending work and lets go before the renderer attaches, so the image
  // is not attached to both sides at once. The renderer has its target before its own
  // Begin3DRenderer runs.
  EXPECT_EQ(Take(), (Log{"painter.Finish", "painter.DetachTargetImage", "renderer.AttachTargetImage",
                         "renderer.Begin3DRenderer"}));
  EXPECT_EQ(m_renderer->m_pTarget, &m_host);
  // The rectangle given to the first attach must be kept by the hybrid and passed on again, or 3D
  // would draw to the whole image.
  EXPECT_TRUE(m_renderer->m_bRectangle);
  // A second Begin only reaches the renderer.
  m_hybrid->Begin3DRenderer(0);
  EXPECT_EQ(Take(), (Log{"renderer.Begin3DRenderer"}));
  m_hybrid->FillRectangle(0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Take(), (Log{"renderer.FillRectangle"}));
  // The renderer's 5 comes back although Finish, DetachTargetImage and the painter's attach follow
  // it with 0. One End3DRenderer leaves 3D even after two Begins: they are not counted.
  EXPECT_EQ(m_hybrid->End3DRenderer(0), 5);
  EXPECT_FALSE(m_hybrid->IsIn3D());
  EXPECT_EQ(Take(), (Log{"renderer.End3DRenderer", "renderer.Finish", "renderer.DetachTargetImage",
                         "painter.AttachTargetImage"}));
  EXPECT_EQ(m_painter->m_pTarget, &m_host);
  m_hybrid->FillRectangle(0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Take(), (Log{"painter.FillRectangle"}));
}

TEST_F(HybridRenderContextTest, ADeviceTargetRoutesEverythingToTheRendererAtOnce) {
  m_hybrid->AttachTargetImage(&m_device, nullptr, nullptr);
  EXPECT_TRUE(m_hybrid->IsDeviceTarget());
  m_hybrid->FillRectangle(0, 0, 1, 1, 0, 0, 0);
  m_hybrid->Begin3DRenderer(0);
  m_hybrid->End3DRenderer(0);
  // No Finish, detach or attach stands around the 3D pass, because the renderer has held the
  // target since the first call.
  EXPECT_EQ(Take(), (Log{"renderer.AttachTargetImage", "renderer.FillRectangle", "renderer.Begin3DRenderer",
                         "renderer.End3DRenderer"}));
  // A host z-buffer keeps the target on the host side.
  m_hybrid->DetachTargetImage();
  // m_host has buffer flags 0, so the device-only flag of the colour image alone does not make a
  // device target.
  m_hybrid->AttachTargetImage(&m_device, &m_host, nullptr);
  EXPECT_FALSE(m_hybrid->IsDeviceTarget());
}

TEST_F(HybridRenderContextTest, TheAttachedImageIsHandedBackAndImagesWithoutObjectsAreTraced) {
  m_hybrid->AttachTargetImage(&m_host, nullptr, nullptr);
  EXPECT_EQ(m_hybrid->GetTargetImage(), &m_host);
  m_hybrid->Begin3DRenderer(0);
  EXPECT_EQ(m_hybrid->GetTargetImage(), &m_host);
  ZorvikTest::TraceCapture trace;
  // No buffer was created, so this image has no image object to hand to a side.
  ZGLImage empty;
  ZGLPaintParam param{};
  Take();
  EXPECT_EQ(m_hybrid->DrawImage(&param, &empty, nullptr), 1);
  EXPECT_TRUE(trace.Contains("failed to GetImageObject at ZGLRenderContext::DrawImage\n"));
  const S2DVector mesh[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // DrawMesh passes the missing image on as null and returns the renderer's 3, whereas DrawImage
  // stops in the hybrid with 1. The log below therefore holds the mesh call alone.
  EXPECT_EQ(m_hybrid->DrawMesh(mesh, nullptr, 1, 1, &param, &empty, nullptr), 3);
  EXPECT_EQ(Take(), (Log{"renderer.DrawMesh(null)"}));
  // Detached: the routed side's target, none here.
  m_hybrid->DetachTargetImage();
  EXPECT_EQ(m_hybrid->GetTargetImage(), nullptr);
}

TEST_F(HybridRenderContextTest, WithoutAPainterEndOnlyEndsTheRenderersPass) {
  Log log;
  // With no painter even a host image goes straight to the renderer at the attach, and
  // End3DRenderer has no side to give it back to.
  S3DHybridRenderContext alone(new LogRenderer(log, "renderer"), nullptr);
  alone.AttachTargetImage(&m_host, nullptr, nullptr);
  alone.FillRectangle(0, 0, 1, 1, 0, 0, 0);
  alone.Begin3DRenderer(0);
  alone.End3DRenderer(0);
  EXPECT_EQ(log, (Log{"renderer.AttachTargetImage", "renderer.FillRectangle", "renderer.Begin3DRenderer",
                      "renderer.End3DRenderer"}));
}

TEST_F(HybridRenderContextTest, ClassQuestionsReachTheRendererAndThePainter) {
  S3DHybridRenderContext real(new LogRenderer(m_log, "renderer"), new ZGLPaintBuffer());
  EXPECT_TRUE(real.IsKindOf(&S3DHybridRenderContext::m_RuntimeClass));
  EXPECT_TRUE(real.IsKindOf(&S3DRenderContext::m_RuntimeClass));
  // The hybrid answers for the render context class with its own base part, hence the static_cast
  // for the expected address.
  EXPECT_EQ(real.DynamicCast(&S3DRenderContext::m_RuntimeClass), static_cast<S3DRenderContext*>(&real));
  EXPECT_TRUE(real.IsKindOf(&ZGLPaintBuffer::m_RuntimeClass));
  // For the painter's class the answer is the painter object itself, not the hybrid, so the result
  // must not be taken for the context.
  EXPECT_EQ(real.DynamicCast(&ZGLPaintBuffer::m_RuntimeClass), real.GetPainter());
}

}  // namespace

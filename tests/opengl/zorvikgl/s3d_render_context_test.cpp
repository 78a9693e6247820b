// The render-context facade and the renderer factory: the classes each
// kind makes, class questions answered for the renderer, the images the
// facade unwraps and hands out, a facade left without a renderer, the
// device taking over, and the same frame drawn through the software and
// the OpenGL kinds into an image on Mesa (EGL surfaceless).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "device_fixture.h"
#include "gl_pixels_apart.h"
#include "default_shader_drawing.h"
#include "lit_scene.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_standard_render_context.h"
#include "support/trace_capture.h"

namespace {

using namespace ZorvikGL;

// Each test starts the system and finalizes it again. Tests may change g_typeDefaultRenderer, a
// global that outlives them, so TearDown puts the OpenGL kind back; otherwise a later test that
// relies on the default would depend on which test ran before it.
class RenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override {
    g_typeDefaultRenderer = s3dRendererOpenGL;
    SSystem::Finalize();
  }
};

// Returns the class of the object behind the interface pointer. The address of a class's
// m_RuntimeClass identifies it, so callers compare pointers. The renderer must not be null: tests
// that could get none assert that first.
const VKLRuntimeClass* ClassOf(S3DRenderContextInterface* renderer) {
  return static_cast<ZGLPaintContextInterface*>(renderer)->GetRuntimeClass();
}

TEST_F(RenderContextTest, EachKindMakesItsRendererForEitherDefaultKind) {
  struct Case {
    int32_t defaultKind;
    int32_t kind;
    const VKLRuntimeClass* expected;
  };
  // Rows are default kind, requested kind, expected class. Kinds 0 and 1 follow the default: with
  // default 3 they give the OpenGL buffered and the hybrid class, with default 2 both give the
  // software class. Kinds 2, 3 and 7 give the same class under either default.
  const Case cases[] = {
      {3, 0, &S3DOpenGLBufferedRenderer::m_RuntimeClass},   {3, 1, &S3DHybridRenderContext::m_RuntimeClass},
      {3, 2, &S3DSoftwareBufferedRenderer::m_RuntimeClass}, {3, 3, &S3DOpenGLBufferedRenderer::m_RuntimeClass},
      {3, 7, &ZGLStandardRenderContext::m_RuntimeClass},    {2, 0, &S3DSoftwareBufferedRenderer::m_RuntimeClass},
      {2, 1, &S3DSoftwareBufferedRenderer::m_RuntimeClass}, {2, 2, &S3DSoftwareBufferedRenderer::m_RuntimeClass},
      {2, 3, &S3DOpenGLBufferedRenderer::m_RuntimeClass},   {2, 7, &ZGLStandardRenderContext::m_RuntimeClass},
  };
  for (const Case& c : cases) {
    // Set before CreateRenderer, which picks the class for kinds 0 and 1 by this global.
    g_typeDefaultRenderer = c.defaultKind;
    // The second argument hands the renderer to the facade, so each round frees its own and the
    // loop needs no cleanup.
    S3DRenderContext facade(S3DRenderContext::CreateRenderer(c.kind), true);
    ASSERT_NE(facade.GetRenderer(), nullptr) << c.defaultKind << "/" << c.kind;
    EXPECT_EQ(ClassOf(facade.GetRenderer()), c.expected) << "default " << c.defaultKind << ", kind " << c.kind;
  }
}

// Needs the OpenGL default kind that the fixture restores: under the software default the hybrid
// kind makes a plain software renderer, and the cast below would give null.
TEST_F(RenderContextTest, TheHybridKindPairsAStandardContextWithASoftwarePainter) {
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererHybrid), true);
  // The facade is no hybrid itself; the cast succeeds because the facade passes class questions on
  // to its renderer. The pointer therefore belongs to the renderer and lives as long as the facade
  // owns it.
  auto* hybrid = vkl_cast<S3DHybridRenderContext>(&facade);
  ASSERT_NE(hybrid, nullptr);
  // The hybrid holds a renderer of its own, here of the same class that kind 7 makes directly.
  EXPECT_EQ(ClassOf(hybrid->GetRenderer()), &ZGLStandardRenderContext::m_RuntimeClass);
  ASSERT_NE(hybrid->GetPainter(), nullptr);
  EXPECT_EQ(hybrid->GetPainter()->GetRuntimeClass(), &ZGLPaintBuffer::m_RuntimeClass);
  EXPECT_FALSE(hybrid->IsIn3D());
  // Built for another kind it has no painter.
  S3DHybridRenderContext plain(s3dRendererSoftware);
  EXPECT_EQ(plain.GetPainter(), nullptr);
  EXPECT_EQ(ClassOf(plain.GetRenderer()), &S3DSoftwareBufferedRenderer::m_RuntimeClass);
}

TEST_F(RenderContextTest, TheDefaultConstructorTakesTheDefaultKindAndOwnsIt) {
  // The constructor reads the default when it runs, so the global has to be set first. The
  // software kind differs from the fixture's default, which shows that the global is really
  // consulted.
  g_typeDefaultRenderer = s3dRendererSoftware;
  S3DRenderContext facade;
  EXPECT_TRUE(facade.IsRendererOwned());
  EXPECT_EQ(ClassOf(facade.GetRenderer()), &S3DSoftwareBufferedRenderer::m_RuntimeClass);
}

// Kind 7 is used because its class is unrelated to the facade's own, so an answer for it can come
// from the renderer alone.
TEST_F(RenderContextTest, ClassQuestionsAreAnsweredForTheFacadeAndThenByItsRenderer) {
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(7), true);
  for (const VKLRuntimeClass* own : {&S3DRenderContext::m_RuntimeClass, &S3DRenderContextInterface::m_RuntimeClass,
                                     &ZGLPaintContextInterface::m_RuntimeClass, &S3DRenderBufferInterface::m_RuntimeClass,
                                     &SSystem::SObject::m_RuntimeClass, &VKLObject::m_RuntimeClass}) {
    EXPECT_TRUE(facade.IsKindOf(own)) << own->m_pszClassName;
  }
  // DynamicCast has to return the address of the part asked for. A base class may sit at another
  // address than the whole object, so the base is compared with what static_cast gives, not with
  // the facade's own address.
  EXPECT_EQ(facade.DynamicCast(&S3DRenderContext::m_RuntimeClass), &facade);
  EXPECT_EQ(facade.DynamicCast(&S3DRenderBufferInterface::m_RuntimeClass),
            static_cast<S3DRenderBufferInterface*>(&facade));
  EXPECT_TRUE(facade.IsKindOf(&ZGLStandardRenderContext::m_RuntimeClass));
  // The expected pointer lies in the renderer, not in the facade. The standard context also counts
  // as an OpenGL buffered renderer, so a cast to that class succeeds for kind 7 as well.
  EXPECT_EQ(vkl_cast<S3DOpenGLBufferedRenderer>(&facade),
            static_cast<S3DOpenGLBufferedRenderer*>(static_cast<ZGLPaintContextInterface*>(facade.GetRenderer())));
  // Neither the facade nor its renderer is one of these, so passing the question on must still be
  // able to end in a no.
  EXPECT_FALSE(facade.IsKindOf(&S3DSoftwareBufferedRenderer::m_RuntimeClass));
  EXPECT_FALSE(facade.IsKindOf(&S3DHybridRenderContext::m_RuntimeClass));
}

TEST_F(RenderContextTest, AFacadeWithoutARendererDoesNothingAndSaysSo) {
  // With a null renderer, the calls gathered below must each answer 1 without needing their
  // arguments, many of which are null.
  S3DRenderContext facade(nullptr, true);
  S3DMatrix matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector vector{0, 0, 0};
  ZGLImageRect rect{};
  ZGLAffine affine{1, 0, 0, 1, 0, 0};
  S2DVector points[3] = {{0, 0}, {1, 0}, {0, 1}};
  S3DVertexPosition positions[3] = {};
  uint32_t indices[3] = {0, 1, 2};
  ZGLPaintParam param{};
  float screen[3] = {};
  double a = 0, b = 0;
  S3DRenderContextInterface::RenderingCapacity capacity{};
  // The calls run in the order written while this array is filled, and their results are checked
  // afterwards, so one wrong result does not hide the others. The procedure given to
  // CallRenderProc would return 0, so a 1 there also shows that its result was not what came back.
  const std::pair<const char*, int64_t> results[] = {
      {"GetViewPort", facade.GetViewPort(&rect)},
      {"AttachTargetImage", facade.AttachTargetImage(nullptr, nullptr, nullptr)},
      {"DetachTargetImage", facade.DetachTargetImage()},
      {"AppendTransformation", facade.AppendTransformation(&affine, 0)},
      {"SetTransformation", facade.SetTransformation(&affine, 0)},
      {"CurrentAffine", facade.CurrentAffine(&affine)},
      {"PushTransformation", facade.PushTransformation()},
      {"PopTransformation", facade.PopTransformation()},
      {"ResetTransformation", facade.ResetTransformation()},
      {"FillClearTarget", facade.FillClearTarget(0, 0)},
      {"FillRectangle", facade.FillRectangle(0, 0, 1, 1, 0, 0, 0)},
      {"FillPolygon", facade.FillPolygon(points, 3, 0, 0, 0)},
      {"DrawImage", facade.DrawImage(&param, nullptr, nullptr)},
      {"DrawMesh", facade.DrawMesh(points, nullptr, 1, 1, &param, nullptr, nullptr)},
      {"DrawImageList", facade.DrawImageList(0, nullptr, nullptr, nullptr)},
      {"Flush", facade.Flush()},
      {"Finish", facade.Finish()},
      {"CopyBuffer", facade.CopyBuffer(nullptr, 0, 0, 0, nullptr)},
      {"AttachMultiTargetImages", facade.AttachMultiTargetImages(nullptr, 0)},
      {"SetProjectionScreen", facade.SetProjectionScreen(screen, 1, 1)},
      {"GetProjectionScreen", facade.GetProjectionScreen(screen, &a, &b)},
      {"SetZClipRange", facade.SetZClipRange(1, 2)},
      {"SetLightEntries", facade.SetLightEntries(nullptr, 0)},
      {"SetShadowMap", facade.SetShadowMap(0, nullptr, nullptr, nullptr)},
      {"GetRenderingCapacity", facade.GetRenderingCapacity(&capacity)},
      {"SelectParallaxView", facade.SelectParallaxView(0)},
      {"SetRenderingBufferSize", facade.SetRenderingBufferSize(16)},
      {"Begin3DRenderer", facade.Begin3DRenderer(0)},
      {"End3DRenderer", facade.End3DRenderer(0)},
      {"FlushAndSignal", facade.FlushAndSignal(0, nullptr)},
      {"ReservedOperation", facade.ReservedOperation(0, 0)},
      {"CallRenderProc", facade.CallRenderProc([](void*) -> int64_t { return 0; }, nullptr)},
      {"AttachCustomShader", facade.AttachCustomShader(nullptr)},
      {"AddMatrixTransformation", facade.AddMatrixTransformation(matrix, vector, nullptr, 0)},
      {"SetMatrixTransformation", facade.SetMatrixTransformation(matrix, vector, nullptr, 0)},
      {"GetMatrixTransformation", facade.GetMatrixTransformation(&matrix, &vector, nullptr, nullptr)},
      {"SetCustomShaderUniform", facade.SetCustomShaderUniform(u"x", 0, nullptr, 0)},
      {"SetCustomShaderUniformAt", facade.SetCustomShaderUniformAt(0, u"x", 0, nullptr, 0)},
      {"ResetCustomShaderUniform", facade.ResetCustomShaderUniform()},
      {"SetOptionalFeature", facade.SetOptionalFeature(0, 0, nullptr, 0)},
      {"GetOptionalFeature", facade.GetOptionalFeature(0, 0, nullptr, 0)},
      {"AddIndexedTriangleList", facade.AddIndexedTriangleList(nullptr, 0, 1, 3, positions, nullptr, nullptr,
                                                               nullptr, indices)},
      {"AddTriangleStrip", facade.AddTriangleStrip(nullptr, 0, 1, positions, nullptr, nullptr, nullptr)},
      {"AddIndexedPrimitiveList", facade.AddIndexedPrimitiveList(nullptr, 0, 4, 3, 3, positions, nullptr, nullptr,
                                                                 nullptr, indices)},
      {"AddVertexBuffer", facade.AddVertexBuffer(nullptr, 0, nullptr, 0, -1, 0, nullptr, nullptr)},
      {"SetRenderDevice", facade.SetRenderDevice(nullptr, 0, 0)},
  };
  // The name is printed with a failure, since the loop's source position would not tell which call
  // it was.
  for (const auto& [name, result] : results) {
    EXPECT_EQ(result, 1) << name;
  }
  // Queries that return a value instead of a status give the empty one: null, false or 0.
  EXPECT_EQ(facade.GetTargetImage(), nullptr);
  EXPECT_EQ(facade.GetTargetZBuffer(), nullptr);
  EXPECT_EQ(facade.GetCustomShader(), nullptr);
  EXPECT_EQ(facade.GetRenderDevice(0, 0), nullptr);
  EXPECT_FALSE(facade.GetPerspectiveMatrix(nullptr));
  EXPECT_FALSE(facade.IsSphereIntoView(vector, 1));
  double out[2] = {};
  EXPECT_FALSE(facade.GetProjectedPosition(out, vector, 1));
  EXPECT_EQ(facade.GetShadingFlag(), 0u);
  // Starts at 7 so that the 0 checked below proves the facade wrote the count and did not just
  // leave it alone.
  unsigned count = 7;
  EXPECT_EQ(facade.GetMultiTargetImages(&count), nullptr);
  EXPECT_EQ(count, 0u);
  // Setters without a result do nothing (and do not crash).
  facade.SetCamera(matrix, vector);
  facade.SetFog(0, 1, 2);
  facade.SetEnvironmentMappingImage(nullptr, 0);
  facade.AddTemporaryObject(new SSystem::SObject());
}

// A software target of side × side pixels.
void MakeTarget(ZGLImage& image, int32_t side, uint32_t format = formatABGR) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = 32;
  info.width = side;
  info.height = side;
  ASSERT_EQ(image.CreateBuffer(&info, 0, 1, 0), 0);
}

TEST_F(RenderContextTest, TheAttachedImageIsHandedBackAndTheRenderersTargetComesWrapped) {
  ZGLImage target;
  MakeTarget(target, 8);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererSoftware), true);
  // The facade remembers the caller's object next to what it gives its renderer, which is why the
  // very same pointer comes back below. Detaching has to forget it, or the facade would keep
  // naming an image the caller may already have destroyed.
  ASSERT_EQ(facade.AttachTargetImage(&target, nullptr, nullptr), 0);
  EXPECT_EQ(facade.GetTargetImage(), &target);
  EXPECT_EQ(facade.GetTargetZBuffer(), nullptr);
  facade.DetachTargetImage();
  EXPECT_EQ(facade.GetTargetImage(), nullptr);
  // Attached to the renderer directly: the facade hands out a wrapper of
  // what the renderer holds, not the object itself.
  ASSERT_EQ(facade.GetRenderer()->AttachTargetImage(target.GetImageObject(), nullptr, nullptr), 0);
  ZGLImageObject* wrapped = facade.GetTargetImage();
  ASSERT_NE(wrapped, nullptr);
  EXPECT_NE(wrapped, target.GetImageObject());
  // The wrapper is a different object but leads to the same image object, so drawing through
  // either reaches the same pixels.
  EXPECT_EQ(wrapped->GetImageObject(), target.GetImageObject());
}

TEST_F(RenderContextTest, ImagesWithoutAnImageObjectAreTracedAndDrawNothing) {
  // No buffer is ever created for the second image, so it has no image object to hand to a
  // renderer.
  ZGLImage target, empty;
  MakeTarget(target, 8);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererSoftware), true);
  // Has to exist before the calls below, whose trace output it collects.
  ZorvikTest::TraceCapture trace;
  // A z buffer without an image object does not fail the attach: the result is 0, a message is
  // traced, and the facade still hands the object back as its z buffer.
  EXPECT_EQ(facade.AttachTargetImage(&target, &empty, nullptr), 0);
  EXPECT_TRUE(trace.Contains("failed to GetImageObject for z buffer at S3DRenderContext::AttachTargetImage\n"));
  EXPECT_EQ(facade.GetTargetZBuffer(), &empty);
  ZGLPaintParam param{};
  EXPECT_EQ(facade.DrawImage(&param, &empty, nullptr), 1);
  EXPECT_TRUE(trace.Contains("failed to GetImageObject at S3DRenderContext::DrawImage\n"));
  // One cell by one cell needs (1 + 1) × (1 + 1) = 4 mesh points. The missing image gives 3 here
  // but 1 from DrawImage, so the two results are not interchangeable.
  const S2DVector mesh[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  EXPECT_EQ(facade.DrawMesh(mesh, nullptr, 1, 1, &param, &empty, nullptr), 3);
  // The text is matched literally, spacing and line break included, so a change to the traced
  // message has to be made here too.
  EXPECT_TRUE(trace.Contains("failed to GetImageObjectat S3DRenderContext::DrawMesh\n"));
}

// The frame every kind draws: a clear, a rectangle, a transformed one.
void DrawFrame(S3DRenderContextInterface& context, ZGLImage& target) {
  // The target stays attached at the end. The caller decides how the frame is completed (Flush or
  // Finish) and detaches the image.
  ASSERT_EQ(context.AttachTargetImage(&target, nullptr, nullptr), 0);
  EXPECT_EQ(context.FillClearTarget(0xFF204060, 0), 0);
  // Position and size: x runs from 4 to 4 + 10 - 1 = 13 and y from 6 to 6 + 8 - 1 = 13.
  EXPECT_EQ(context.FillRectangle(4, 6, 10, 8, 0xFFC08040, 0, 0), 0);
  // The shift is appended to a saved state and popped again, so it moves just the next rectangle:
  // 0 to 3 becomes 16 to 19 both ways.
  context.PushTransformation();
  const ZGLAffine shift = {1, 0, 0, 1, 16, 16};
  context.AppendTransformation(&shift, 0);
  EXPECT_EQ(context.FillRectangle(0, 0, 4, 4, 0xFF00FF00, 0, 0), 0);
  context.PopTransformation();
}

// The expected colour of a pixel of DrawFrame, as 0xRRGGBB. Upper bounds are exclusive. The
// rectangles do not overlap (one ends before 14, the other starts at 16), so the order of the
// tests does not matter. Change this together with DrawFrame.
uint32_t FrameReference(int x, int y) {
  if (x >= 16 && x < 20 && y >= 16 && y < 20) {
    return 0x00FF00;
  }
  if (x >= 4 && x < 14 && y >= 6 && y < 14) {
    return 0xC08040;
  }
  return 0x204060;
}

constexpr int kFrameSide = 32;

// Counts the pixels that stray from FrameReference by more than 2 in some channel; alpha is
// ignored. Red 0x22 for 0x20 passes, 0x23 does not. Expects 32 × 32 = 1024 pixels, row by row from
// the top.
int FrameMismatches(const std::vector<uint32_t>& pixels) {
  int bad = 0;
  for (int y = 0; y < kFrameSide; ++y) {
    for (int x = 0; x < kFrameSide; ++x) {
      const uint32_t got = pixels[size_t(y * kFrameSide + x)] & 0xFFFFFF;
      const uint32_t expected = FrameReference(x, y);
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((got >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2) {
          // The first four bad pixels are reported one by one; later ones are counted without
          // flooding the log.
          if (bad++ < 4) {
            ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << got << " for " << expected;
          }
          // Leaves the channel loop, so a pixel wrong in several channels counts once.
          break;
        }
      }
    }
  }
  return bad;
}

// The pixels of an ARGB image.
std::vector<uint32_t> HostPixels(ZGLImage& image) {
  // Reads the host memory directly, so the image needs a host buffer of at least 32 × 32 pixels
  // and drawing into it must be finished.
  ZGLImageBuffer* buffer = image.GetImageBuffer();
  std::vector<uint32_t> pixels(size_t(kFrameSide * kFrameSide));
  for (int y = 0; y < kFrameSide; ++y) {
    // Copied row by row because rows lie pitchLine bytes apart, which need not equal the 32 × 4 =
    // 128 bytes of pixels in a row.
    std::memcpy(&pixels[size_t(y * kFrameSide)], buffer->pPixels + int64_t(y) * buffer->pitchLine, kFrameSide * 4);
  }
  return pixels;
}

TEST_F(RenderContextTest, TheSoftwareKindDrawsTheFrameIntoAHostImage) {
  ZGLImage target;
  // ARGB rather than MakeTarget's default, so that the words HostPixels copies compare directly
  // with the reference's 0xRRGGBB.
  MakeTarget(target, kFrameSide, formatARGB);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererSoftware), true);
  DrawFrame(facade, target);
  // The renderer is a buffered one, so the frame has to be finished before its pixels are read.
  EXPECT_EQ(facade.Finish(), 0);
  facade.DetachTargetImage();
  EXPECT_EQ(FrameMismatches(HostPixels(target)), 0);
}

// This fixture creates no OpenGL context. Attaching, drawing and Flush still answer 0; the lack of
// a context shows in the null device and in the 1 from Finish and CallRenderProc. A caller who
// needs to know whether anything was drawn has to look at Finish.
TEST_F(RenderContextTest, WithoutAnOpenGLContextTheOpenGLKindsDrawNothingAndSayWhy) {
  for (int32_t kind : {s3dRendererOpenGL, 7}) {
    ZGLImage target;
    MakeTarget(target, 8);
    S3DRenderContext facade(S3DRenderContext::CreateRenderer(kind), true);
    EXPECT_EQ(facade.GetRenderDevice(0, 0), nullptr);
    EXPECT_EQ(facade.AttachTargetImage(&target, nullptr, nullptr), 0);
    EXPECT_EQ(facade.FillClearTarget(0xFF000000, 0), 0);
    EXPECT_EQ(facade.Flush(), 0);
    EXPECT_EQ(facade.Finish(), 1);
    // The procedure would set this flag and return 0, so a false flag together with a result of 1
    // shows it never ran.
    bool ran = false;
    EXPECT_EQ(facade.CallRenderProc(
                  [](void* flag) -> int64_t {
                    *static_cast<bool*>(flag) = true;
                    return 0;
                  },
                  &ran),
              1);
    EXPECT_FALSE(ran);
  }
}

// Other device tests clear the device hooks: the one that makes renderers
// is put back as the device starts with it.
class RenderContextDeviceTest : public ZorvikTest::DeviceFixture {
 protected:
  // The base fixture is set up first, so nothing it does can undo the hook stored afterwards.
  // Without the hook a device could not give a facade its renderer, which a test below depends on.
  void SetUp() override {
    DeviceFixture::SetUp();
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
  }
};

TEST_F(RenderContextDeviceTest, TheOpenGLKindsDrawTheFrameOnTheFirstContextFromAnotherThread) {
  for (int32_t kind : {s3dRendererOpenGL, 7}) {
    // Declared before the facade and so destroyed after it: the renderer is gone before the image
    // it drew into.
    ZGLImage target;
    MakeTarget(target, kFrameSide);
    S3DRenderContext facade(S3DRenderContext::CreateRenderer(kind), true);
    // No device was set; a new renderer finds the fixture's context by itself.
    EXPECT_EQ(facade.GetRenderDevice(0, 0), m_context.get());
    // The client thread records and flushes, while the drawing is left to this thread, which runs
    // it after the join. Flush must therefore return without waiting for the frame: this thread is
    // blocked in join and could not draw it.
    std::thread client([&] {
      DrawFrame(facade, target);
      EXPECT_EQ(facade.Flush(), 0);
    });
    client.join();
    // One posted job: the whole frame arrives as a single piece of work. Until it has run here,
    // the target does not hold the picture.
    EXPECT_EQ(m_context->RunPosted(), 1);
    EXPECT_EQ(FrameMismatches(ZorvikTest::ReadImageTexels(m_context.get(), &target)), 0) << "kind " << kind;
    facade.DetachTargetImage();
  }
}

TEST_F(RenderContextDeviceTest, CallRenderProcRunsOnTheGLThreadAndWaits) {
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  // Called on the render thread itself, the procedure's own result comes back. Queuing it and then
  // waiting would hang, since this thread would be waiting for itself.
  EXPECT_EQ(facade.CallRenderProc([](void*) -> int64_t { return 42; }, nullptr), 42);
  // Differs from both possible answers, so 0 would mean the procedure never ran: 7 is the render
  // thread, 8 another one. The value is written through references to locals, so CallRenderProc
  // has to finish before it returns.
  int64_t result = 0;
  m_context->RunAsClient([&] {
    result = facade.CallRenderProc([](void* context) -> int64_t {
      return static_cast<ZGLOpenGLContext*>(context)->IsOnRenderThread() ? 7 : 8;
    }, m_context.get());
  });
  EXPECT_EQ(result, 7);
}

TEST_F(RenderContextDeviceTest, ADeviceGivesARendererToAFacadeWithoutOneOrWhoseRendererRefusesIt) {
  S3DRenderContext empty(nullptr, false);
  EXPECT_EQ(empty.SetRenderDevice(m_context.get(), 0, 0), 0);
  ASSERT_NE(empty.GetRenderer(), nullptr);
  // The class comes from the hook stored in SetUp, as the facade had no renderer to ask.
  EXPECT_EQ(ClassOf(empty.GetRenderer()), &S3DOpenGLBufferedRenderer::m_RuntimeClass);
  // Made for the facade: deleted with it although the facade was built
  // borrowing (the owned flag is not the facade's to change here).
  std::unique_ptr<S3DRenderContextInterface> made(empty.GetRenderer());

  // The OpenGL renderer takes the device; something else is refused (3).
  S3DOpenGLBufferedRenderer renderer(nullptr);
  EXPECT_EQ(renderer.SetRenderDevice(m_context.get(), 0, 0), 0);
  EXPECT_EQ(renderer.GetRenderDevice(0, 0), m_context.get());
  S3DSoftwareBufferedRenderer software;
  // A refused device leaves the current one in place, as the next line checks.
  EXPECT_EQ(renderer.SetRenderDevice(nullptr, 0, 0), 3);
  EXPECT_EQ(renderer.GetRenderDevice(0, 0), m_context.get());
  // The same code 3 answers a copy whose other side is a renderer of another class.
  EXPECT_EQ(renderer.CopyBuffer(&software, 0, 0, 0, nullptr), 3);

  // The software renderer refuses the device: the facade replaces it with
  // the device's renderer and forgets the images attached to the old one.
  ZGLImage target;
  MakeTarget(target, 8);
  S3DRenderContext facade(new S3DSoftwareBufferedRenderer(), true);
  // Attached so that the null target checked below means something: after a device has replaced
  // the renderer, the caller must attach its images again.
  facade.AttachTargetImage(&target, nullptr, nullptr);
  EXPECT_EQ(facade.SetRenderDevice(m_context.get(), 0, 0), 0);
  EXPECT_TRUE(facade.IsRendererOwned());
  EXPECT_EQ(ClassOf(facade.GetRenderer()), &S3DOpenGLBufferedRenderer::m_RuntimeClass);
  EXPECT_EQ(facade.GetTargetImage(), nullptr);
  // Accepted: the renderer stays.
  S3DRenderContextInterface* kept = facade.GetRenderer();
  EXPECT_EQ(facade.SetRenderDevice(m_context.get(), 0, 0), 0);
  EXPECT_EQ(facade.GetRenderer(), kept);
}

// A frame of both worlds: a clear, a lit-less coloured quad in 3D with a
// depth image, then a 2D image over it. The material is the caller's: a
// recording names it until it is drawn.
void DrawMixedFrame(S3DRenderContextInterface& context, ZGLImage& target, ZGLImage& depth, ZGLImageObject* image,
                    S3DMaterial& material) {
  // The images and the material have to outlive the drawing, which for a buffered renderer may
  // happen after this function has returned.
  ASSERT_EQ(context.AttachTargetImage(&target, &depth, nullptr), 0);
  context.FillClearTarget(0xFF204060, 0);
  const S3DMatrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  context.SetCamera(identity, S3DVector{0, 0, 0});
  // Centre 16, 16 and screen distance 32. A vertex at depth 32 lands at 16 + x × 32 / 32, so x
  // from -8 to 8 covers display 8 to 24; y works alike. The depth also lies inside the clip range
  // of 8 to 128 set below.
  const float screen[3] = {16, 16, 32};
  context.SetProjectionScreen(screen, 1.0, 1.0);
  context.SetZClipRange(8, 128);
  context.Begin3DRenderer(0);
  const S3DVertexPosition p[4] = {{-8, -8, 32, 1}, {8, -8, 32, 1}, {8, 8, 32, 1}, {-8, 8, 32, 1}};
  // Opaque red: the additive colour over a black filter.
  const S3DVertexColorPair red{0xFF000000u, 0xFF0000u};
  const S3DVertexColorPair c[4] = {red, red, red, red};
  // Two triangles that share the edge from vertex 0 to vertex 2 and together fill the quad.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(context.AddIndexedTriangleList(&material, 0, 2, 4, p, nullptr, nullptr, c, indices), 0);
  // The 3D part is closed before the 2D image is drawn.
  context.End3DRenderer(0);
  ZGLPaintParam param{};
  param.nFlags = paintFunctionMove | paintUnsmoothStretch;
  // The 4 × 4 image covers x 2 to 5 and y 3 to 6, outside the quad that begins at 8, so each can
  // be checked at a pixel of its own. Unsmoothed, its first texel arrives unmixed at (2, 3).
  param.ptPaint = {2, 3};
  EXPECT_EQ(context.DrawImage(&param, image, nullptr), 0);
}

TEST_F(RenderContextDeviceTest, AFrameRecordedOnAClientThreadLooksAsTheDirectRenderersPicture) {
  // Built up front on this thread, before either renderer draws, so that a shader failure stops
  // the test here and does not show up as a wrong picture.
  for (int index = 0; index < 3; ++index) {
    ASSERT_TRUE(m_context->BuildDefaultShader(index));
  }
  // Texel (0, 0) has red 0 × 0x40 + 0x20 = 0x20, the same green, and blue 0x80: the 0x202080
  // looked for below. Column 3 reaches 0xE0, so no channel spills into the next.
  ZorvikTest::ShaderTestImage source(m_context.get(), 4, 4, [](int x, int y) {
    return 0xFF000000u | uint32_t(x * 0x40 + 0x20) << 16 | uint32_t(y * 0x40 + 0x20) << 8 | 0x80u;
  });
  ZGLImage directTarget, directDepth, bufferedTarget, bufferedDepth;
  MakeTarget(directTarget, kFrameSide);
  MakeTarget(bufferedTarget, kFrameSide);
  MakeTarget(directDepth, kFrameSide, formatDepth);
  MakeTarget(bufferedDepth, kFrameSide, formatDepth);
  // Shared by both frames and declared outside the direct renderer's block and before the facade,
  // so it outlives both users.
  S3DMaterial material;
  {
    S3DOpenGLDirectlyRenderer direct(m_context.get());
    DrawMixedFrame(direct, directTarget, directDepth, &source.image, material);
    direct.Finish();
    direct.DetachTargetImage();
  }
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  // The same calls, recorded away from the render thread. Finish comes inside the client's work,
  // so the picture is complete when it is read below.
  m_context->RunAsClient([&] {
    DrawMixedFrame(facade, bufferedTarget, bufferedDepth, &source.image, material);
    EXPECT_EQ(facade.Finish(), 0);
  });
  const std::vector<uint32_t> expected = ZorvikTest::ReadImageTexels(m_context.get(), &directTarget);
  const std::vector<uint32_t> got = ZorvikTest::ReadImageTexels(m_context.get(), &bufferedTarget);
  ASSERT_EQ(got.size(), expected.size());
  // The direct picture holds all three: the quad (display 8 to 24), the
  // image's first texel at (2, 3), the clear elsewhere.
  ASSERT_EQ(expected.size(), size_t(kFrameSide * kFrameSide));
  // These fixed pixels guard the comparison that follows: two equally empty or equally wrong
  // pictures would agree with each other. The index is y × 32 + x, so (20, 20) lies in the quad
  // and (30, 30) in the clear.
  EXPECT_EQ(expected[20 * kFrameSide + 20] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(expected[3 * kFrameSide + 2] & 0xFFFFFF, 0x202080u);
  EXPECT_EQ(expected[30 * kFrameSide + 30] & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(ZorvikTest::PixelsApart(got, expected, kFrameSide, 8), 0);
  facade.DetachTargetImage();
}

TEST_F(RenderContextDeviceTest, EveryKindDrawsALitTexturedSquareFromAClientThreadAsTheSoftwareRenderer) {
  ZorvikTest::ShaderTestImage texture(m_context.get(), 16, 16, ZorvikTest::LitSceneTexel);
  const ZorvikTest::LitSceneCalls scene(&texture.image);
  constexpr uint32_t kClear = 0xFF204060u;
  constexpr int kSide = ZorvikTest::kLitSceneSide;
  ZGLImage reference;
  ASSERT_EQ(reference.CreateBuffer(kSide, kSide, formatARGB, 32), 0);
  {
    // Draws at once on this thread; its block ends before the picture is read, so the reference is
    // complete.
    S3DSoftwareRenderer software;
    ZorvikTest::DrawLitScene(software, reference, scene, kClear);
  }
  // The reference is read back by the same function as the pictures compared with it, so both
  // sides have the same pixel layout.
  const std::vector<uint32_t> want = ZorvikTest::ReadImageTexels(m_context.get(), &reference);
  ASSERT_EQ(want.size(), size_t(kSide * kSide));
  // Lit: darker than the texel; the square covers 8 to 23 both ways.
  ASSERT_NE(want[8 * kSide + 8] & 0xFFFFFF, kClear & 0xFFFFFF);
  // The blue channel at the square's first pixel must be below that of texel (0, 0): an unlit copy
  // of the texture would fail here, and comparing with it would prove nothing about lighting.
  ASSERT_LT(want[8 * kSide + 8] & 0xFF, ZorvikTest::LitSceneTexel(0, 0) & 0xFF);
  for (const int32_t kind : {s3dRendererHybrid, s3dRendererSoftware, s3dRendererOpenGL}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    ZGLImage picture;
    ASSERT_EQ(picture.CreateBuffer(kSide, kSide, formatARGB, 32), 0);
    S3DRenderContext facade(S3DRenderContext::CreateRenderer(kind), true);
    m_context->RunAsClient([&] {
      // A scoped trace belongs to the thread that sets it, so the one outside would not label
      // failures raised on the client thread.
      SCOPED_TRACE("kind " + std::to_string(kind) + ", client thread");
      ZorvikTest::DrawLitScene(facade, picture, scene, kClear);
    });
    const std::vector<uint32_t> got = ZorvikTest::ReadImageTexels(m_context.get(), &picture);
    // Checked first because the pixel comparison walks both vectors together.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(ZorvikTest::PixelsApart(got, want, kSide, 8), 0);
  }
}

}  // namespace

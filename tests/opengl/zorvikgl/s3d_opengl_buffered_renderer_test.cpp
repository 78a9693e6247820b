// The OpenGL render context on Mesa's software renderer (EGL surfaceless):
// each operation draws into an image, read back and compared with a
// reference pixel by pixel (±2): clears and filled rectangles through the
// transformation stack and a clip, images placed, scaled, clipped and
// half transparent, image meshes, triangle lists in 3D with a depth image,
// a custom shader, and calls made on another thread, recorded and drawn on
// the GL thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_view_record.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"
#include "opengl/zorvikgl/zgl_stereo_lens_mesh.h"

namespace {

using namespace ZorvikGL;

constexpr int kRendererSide = 32;

bool RendererNear(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
      return false;
    }
  }
  return true;
}

// The pixels of a 4 × 4 source image: each its own colour.
uint32_t SourceColour(int32_t x, int32_t y) { return uint32_t(x * 0x40 + 0x20) << 16 | uint32_t(y * 0x40 + 0x20) << 8 | 0x80; }

class BufferedRendererTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_renderer.reset(m_context->CreateBufferedRenderer());
    ASSERT_NE(m_renderer, nullptr);
    m_target = std::make_unique<ZGLImage>();
    MakeImage(*m_target, formatABGR, kRendererSide, kRendererSide);
  }
  void TearDown() override {
    m_renderer.reset();
    m_target.reset();
    DeviceFixture::TearDown();
  }

  static void MakeImage(ZGLImage& image, uint32_t format, int32_t width, int32_t height) {
    ZGLImageInfo info{};
    info.format = format;
    info.depth = 32;
    info.width = width;
    info.height = height;
    ASSERT_EQ(image.CreateBuffer(&info, 0, 1, 0), 0);
  }
  // An ABGR image whose pixel (x, y) is colour(x, y) (0xRRGGBB, opaque).
  template <class Colour>
  static void Paint(ZGLImage& image, int32_t width, int32_t height, Colour colour) {
    MakeImage(image, formatABGR, width, height);
    ZGLImageBuffer* buffer = image.GetImageBuffer();
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t rgb = colour(x, y);
        const uint8_t bytes[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF};
        std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, bytes, 4);
      }
    }
  }
  std::vector<uint32_t> Pixels(ZGLImage& image) { return ZorvikTest::ReadImageTexels(m_context.get(), &image); }
  // Pixels of the target that differ from the reference by more than 2.
  template <class Reference>
  int Mismatches(ZGLImage& image, Reference reference) {
    const std::vector<uint32_t> pixels = Pixels(image);
    int bad = 0;
    for (int y = 0; y < kRendererSide; ++y) {
      for (int x = 0; x < kRendererSide; ++x) {
        const uint32_t expected = reference(x, y);
        if (!RendererNear(pixels[size_t(y * kRendererSide + x)], expected)) {
          if (bad++ < 4) {
            ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << pixels[size_t(y * kRendererSide + x)]
                          << " for " << expected;
          }
        }
      }
    }
    return bad;
  }
  // The eye at the origin looking along +z, the screen 32 ahead centred
  // on the target, z from 8 to 128: (x, y) at depth 32 lands on 16 + x,
  // 16 + y.
  void LookAhead() {
    S3DMatrix identity;
    identity.SetIdentity();
    m_renderer->SetCamera(identity, S3DVector{0, 0, 0});
    const float screen[3] = {16, 16, 32};
    EXPECT_EQ(m_renderer->SetProjectionScreen(screen, 1.0, 1.0), 0);
    EXPECT_EQ(m_renderer->SetZClipRange(8, 128), 0);
  }
  static bool In(int x, int y, int x0, int y0, int w, int h) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; }
  // Runs body on a client thread while this thread, the GL thread, runs
  // what it posts.
  template <class Body>
  void RunClient(Body body) {
    m_context->RunAsClient(body);
  }

  std::unique_ptr<S3DOpenGLBufferedRenderer> m_renderer;
  std::unique_ptr<ZGLImage> m_target;
};

// The calls of the fill test, on whichever thread makes them.
void FillScene(S3DOpenGLBufferedRenderer& renderer, ZGLImage& target) {
  ASSERT_EQ(renderer.AttachTargetImage(&target, nullptr, nullptr), 0);
  renderer.ResetTransformation();
  EXPECT_EQ(renderer.FillClearTarget(0xFF204060, 0), 0);
  EXPECT_EQ(renderer.FillRectangle(4, 6, 10, 8, 0xFFC08040, 0, 0), 0);
  renderer.PushTransformation();
  const ZGLAffine shift = {1, 0, 0, 1, 16, 16};
  renderer.AppendTransformation(&shift, 0);
  EXPECT_EQ(renderer.FillRectangle(0, 0, 4, 4, 0xFF00FF00, 0, 0), 0);
  EXPECT_EQ(renderer.PopTransformation(), 0);
  const ZGLImageRect left = {0, 24, 8, 100};
  ASSERT_EQ(renderer.AttachTargetImage(&target, nullptr, &left), 0);
  EXPECT_EQ(renderer.FillClearTarget(0xFFFFFFFF, clearTargetColor), 0);
  EXPECT_EQ(renderer.DetachTargetImage(), 0);
}

uint32_t FillSceneReference(int x, int y) {
  if (x < 8 && y >= 24) {
    return 0xFFFFFF;
  }
  if (x >= 16 && x < 20 && y >= 16 && y < 20) {
    return 0x00FF00;
  }
  if (x >= 4 && x < 14 && y >= 6 && y < 14) {
    return 0xC08040;
  }
  return 0x204060;
}

TEST_F(BufferedRendererTest, TheDeviceMakesItAndItClearsAndFillsThroughTheStackAndTheClip) {
  EXPECT_TRUE(m_renderer->IsKindOf(&S3DRenderBufferedContext::m_RuntimeClass));
  FillScene(*m_renderer, *m_target);
  EXPECT_EQ(Mismatches(*m_target, FillSceneReference), 0);
  ZGLImageRect viewport{};
  const ZGLImageRect outside = {40, 40, 4, 4};
  EXPECT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, &outside), 1);
  EXPECT_EQ(m_renderer->GetViewPort(&viewport), 0);
  EXPECT_EQ(viewport.w, 0);
}

TEST_F(BufferedRendererTest, ImagesArePlacedScaledClippedAndMadeHalfTransparent) {
  ZGLImage source;
  auto colour = SourceColour;
  Paint(source, 4, 4, colour);
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF000000, 0);
  ZGLPaintParam param{};
  param.nFlags = paintUnsmoothStretch;
  param.ptPaint = {2, 3};
  EXPECT_EQ(m_renderer->DrawImage(&param, &source, nullptr), 0);
  const ZGLAffine triple = {3, 0, 0, 3, 0, 0};
  param.pAffine = &triple;
  param.ptPaint = {10, 10};
  EXPECT_EQ(m_renderer->DrawImage(&param, &source, nullptr), 0);
  param.pAffine = nullptr;
  param.ptPaint = {0, 26};
  const ZGLImageRect clip = {1, 1, 2, 2};
  EXPECT_EQ(m_renderer->DrawImage(&param, &source, &clip), 0);
  param.ptPaint = {26, 0};
  param.nTransparency = 128;
  EXPECT_EQ(m_renderer->DrawImage(&param, &source, nullptr), 0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  auto half = [](uint32_t rgb) {
    return (((rgb >> 16) & 0xFF) / 2) << 16 | (((rgb >> 8) & 0xFF) / 2) << 8 | (rgb & 0xFF) / 2;
  };
  EXPECT_EQ(Mismatches(*m_target,
                       [&](int x, int y) -> uint32_t {
                         if (In(x, y, 2, 3, 4, 4)) {
                           return colour(x - 2, y - 3);
                         }
                         if (In(x, y, 10, 10, 12, 12)) {
                           return colour((x - 10) / 3, (y - 10) / 3);
                         }
                         if (In(x, y, 0, 26, 2, 2)) {
                           return colour(x + 1, y - 25);
                         }
                         if (In(x, y, 26, 0, 4, 4)) {
                           return half(colour(x - 26, y));
                         }
                         return 0;
                       }),
            0);
}

TEST_F(BufferedRendererTest, AMeshDrawsTheImageOverItsGridInOneGo) {
  ZGLImage source;
  auto colour = SourceColour;
  Paint(source, 4, 4, colour);
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF000000, 0);
  // A 2 × 2 grid doubling the image at (4, 4), and one at (20, 4) whose
  // source grid mirrors it left to right.
  std::vector<S2DVector> destination, mirrored;
  std::vector<S2DVector> sources;
  for (int r = 0; r <= 2; ++r) {
    for (int c = 0; c <= 2; ++c) {
      destination.push_back({float(4 + 4 * c), float(4 + 4 * r)});
      mirrored.push_back({float(20 + 4 * c), float(4 + 4 * r)});
      sources.push_back({float(4 - 2 * c), float(2 * r)});
    }
  }
  ZGLPaintParam param{};
  param.nFlags = paintUnsmoothStretch;
  const unsigned drawsBefore = m_context->FrameCounters().drawCalls;
  EXPECT_EQ(m_renderer->DrawMesh(destination.data(), nullptr, 2, 2, &param, &source, nullptr), 0);
  EXPECT_EQ(m_renderer->DrawMesh(mirrored.data(), sources.data(), 2, 2, &param, &source, nullptr), 0);
  EXPECT_EQ(m_renderer->DrawMesh(nullptr, nullptr, 2, 2, &param, &source, nullptr), 3);
  EXPECT_EQ(m_context->FrameCounters().drawCalls, drawsBefore);  // recorded, not drawn yet
  EXPECT_EQ(m_renderer->Finish(), 0);
  EXPECT_LE(m_context->FrameCounters().drawCalls, drawsBefore + 2);  // a grid in one go
  EXPECT_EQ(Mismatches(*m_target,
                       [&](int x, int y) -> uint32_t {
                         if (In(x, y, 4, 4, 8, 8)) {
                           return colour((x - 4) / 2, (y - 4) / 2);
                         }
                         if (In(x, y, 20, 4, 8, 8)) {
                           return colour(3 - (x - 20) / 2, (y - 4) / 2);
                         }
                         return 0;
                       }),
            0);
}

TEST_F(BufferedRendererTest, TrianglesIn3DGoThroughTheCameraAndTheScreenAndTestTheirDepth) {
  ZGLImage depth;
  MakeImage(depth, formatDepth, kRendererSide, kRendererSide);
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), &depth, nullptr), 0);
  EXPECT_EQ(m_renderer->FillClearTarget(0xFF000000, 0), 0);
  LookAhead();
  S3DMatrix identity;
  identity.SetIdentity();
  EXPECT_EQ(m_renderer->Begin3DRenderer(0), 0);
  // The material lives until the recording is replayed.
  S3DMaterial material;
  // Untextured, a colour pair paints its additive colour; the black
  // filter lets nothing behind through.
  auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t argb) {
    const S3DVertexPosition p[4] = {{x0, y0, z, 1}, {x1, y0, z, 1}, {x1, y1, z, 1}, {x0, y1, z, 1}};
    const S3DVertexColorPair pair{0xFF000000u, argb & 0xFFFFFF};
    const S3DVertexColorPair c[4] = {pair, pair, pair, pair};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    return m_renderer->AddIndexedTriangleList(&material, 0, 2, 4, p, nullptr, nullptr, c, indices);
  };
  // Near: x from -8 to 0 at z 32 → display 8 to 16; far, drawn after it:
  // -8 to 8 at z 64 → 12 to 20. The near one keeps the overlap.
  EXPECT_EQ(quad(-8, -8, 0, 8, 32, 0xFFFF0000), 0);
  EXPECT_EQ(quad(-8, -8, 8, 8, 64, 0xFF00FF00), 0);
  // Beyond the far clip: nothing.
  EXPECT_EQ(quad(-100, -100, 100, 100, 200, 0xFFFFFFFF), 0);
  // The eye moved to (16, 0, 96): the world's (16, 12, 128) is 32 ahead of
  // it on its axis, at the screen's centre column and 12 below it.
  // A recording has one camera: what was recorded with the first one is
  // drawn before the camera moves.
  EXPECT_EQ(m_renderer->FlushAndWait(), 0);
  m_renderer->SetCamera(identity, S3DVector{16, 0, 96});
  EXPECT_EQ(quad(16, 12, 20, 16, 128, 0xFF0000FF), 0);
  EXPECT_EQ(m_renderer->End3DRenderer(0), 0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  EXPECT_EQ(Mismatches(*m_target,
                       [&](int x, int y) -> uint32_t {
                         if (In(x, y, 16, 28, 4, 4)) {
                           return 0x0000FF;
                         }
                         if (In(x, y, 8, 8, 8, 16)) {
                           return 0xFF0000;
                         }
                         if (In(x, y, 12, 12, 8, 8)) {
                           return 0x00FF00;
                         }
                         return 0;
                       }),
            0);
}

// On the GL thread a flush posts nothing, yet what it covers is drawn
// under the state it was recorded under, as a replay posted from another
// thread draws it: the lights a scene takes away once its frame is
// recorded and flushed do not reach that frame, and a list recorded after
// they went is drawn without them.
TEST_F(BufferedRendererTest, ListsFlushedOnTheGLThreadKeepTheLightsTheyWereRecordedUnder) {
  ASSERT_TRUE(m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud));
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  EXPECT_EQ(m_renderer->FillClearTarget(0xFF0000FF, 0), 0);
  LookAhead();
  m_renderer->SetShadingFlag(shadingMethodGouraud | shadingTextureSmoothing);
  S3DMaterial material;
  material.front.colorBase = {0xFFFFFF, 0};
  material.front.flagsShading = shadingMethodGouraud;
  material.front.nAmbient = 0;
  material.front.nDiffusion = 256;
  // x from x0 to x0 + 8 at z 32: display columns 16 + x0 on, 8 wide.
  auto quad = [&](float x0) {
    const S3DVertexPosition p[4] = {{x0, -8, 32, 1}, {x0 + 8, -8, 32, 1}, {x0 + 8, 8, 32, 1}, {x0, 8, 32, 1}};
    const S3DVertexPosition n[4] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    return m_renderer->AddIndexedTriangleList(&material, 0, 2, 4, p, n, nullptr, nullptr, indices);
  };
  S3DLightEntry sky{};
  sky.typeLight = lightTypeAmbient;
  sky.rgbColor = 0x808080;
  sky.fpBrightness = 1.0f;
  EXPECT_EQ(m_renderer->SetLightEntries(&sky, 1), 0);
  EXPECT_EQ(m_renderer->Begin3DRenderer(0), 0);
  EXPECT_EQ(quad(-8), 0);
  m_renderer->End3DRenderer(0);
  EXPECT_EQ(m_renderer->Flush(), 0);
  EXPECT_EQ(m_renderer->SetLightEntries(nullptr, 0), 0);
  EXPECT_EQ(m_renderer->Begin3DRenderer(0), 0);
  EXPECT_EQ(quad(0), 0);
  m_renderer->End3DRenderer(0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  EXPECT_EQ(Mismatches(*m_target,
                       [&](int x, int y) -> uint32_t {
                         if (In(x, y, 8, 8, 8, 16)) {
                           return 0x808080;
                         }
                         return In(x, y, 16, 8, 8, 16) ? 0 : 0x0000FF;
                       }),
            0);
}

TEST_F(BufferedRendererTest, ACustomShaderDrawsUntilTheDefaultShadingIsBack) {
  SSystem::SXMLDocument xml;
  const char document[] =
      "<shader><feature base_shader='nothing'/><fragment_shader><![CDATA["
      "void main() { ZGL_FRAG_COLOR = vec4(0.0, 0.0, 1.0, 1.0); }]]></fragment_shader></shader>";
  ASSERT_EQ(xml.ReadDocument(document, sizeof(document) - 1, nullptr), 0);
  S3DRenderDevice::ShaderDescriptor descriptor;
  descriptor.ReadDescriptor(xml.m_arrayChildren[unsigned(xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader"))]);
  SSystem::SString log;
  S3DCustomShader* blue = m_context->BuildCustomShader(u"BLUE", &descriptor, &log, nullptr);
  ASSERT_NE(blue, nullptr) << log.GetMultiByte();
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF000000, 0);
  EXPECT_EQ(m_renderer->AttachCustomShader(blue), 0);
  m_renderer->FillRectangle(0, 0, 16, 32, 0xFFFF0000, 0, 0);
  EXPECT_EQ(m_renderer->AttachCustomShader(nullptr), 0);
  m_renderer->FillRectangle(16, 0, 16, 32, 0xFFFF0000, 0, 0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  EXPECT_EQ(Mismatches(*m_target, [](int x, int) { return x < 16 ? 0x0000FFu : 0xFF0000u; }), 0);
  if (m_context->GetCapabilities().computeShader) {
    S3DCustomShader* compute = m_context->CreateCustomShader(1);
    EXPECT_EQ(m_renderer->AttachCustomShader(compute), 1);
    delete compute;
  }
}

TEST_F(BufferedRendererTest, CallsOffTheGLThreadAreRecordedAndDrawnThereByFlushAndFinish) {
  // The view port moves while a recording waits: the client waits for the
  // GL thread to draw it into the old one first.
  RunClient([&] { FillScene(*m_renderer, *m_target); });
  EXPECT_EQ(Mismatches(*m_target, FillSceneReference), 0);
  // Flush: posted, drawn when the GL thread runs what was posted.
  std::thread painter([&] {
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF336699, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  });
  painter.join();
  EXPECT_EQ(Mismatches(*m_target, FillSceneReference), 0);
  EXPECT_EQ(m_context->RunPosted(), 1);
  EXPECT_EQ(Mismatches(*m_target, [](int, int) { return 0x336699u; }), 0);
  // Finish: the client waits until the GL thread has drawn.
  RunClient([&] {
    m_renderer->FillRectangle(0, 0, 4, 4, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(m_renderer->Finish(), 0);
  });
  EXPECT_EQ(Mismatches(*m_target, [](int x, int y) { return In(x, y, 0, 0, 4, 4) ? 0xFFFFFFu : 0x336699u; }), 0);
  const size_t posted = m_context->PostedPriorities().size();
  std::thread empty([&] { EXPECT_EQ(m_renderer->Finish(), 0); });
  empty.join();
  EXPECT_EQ(m_context->PostedPriorities().size(), posted);  // nothing recorded or drawn
}

TEST_F(BufferedRendererTest, SideBySideEyesDrawThroughTheLensMeshWhereItMapsTheirPixels) {
  // A 64 × 32 eye of four quadrant colours in a 32 × 32 half of the
  // target, fitted (32 × 16 at (0, 8)) and drawn through the lens grid.
  ZGLImage eye;
  const uint32_t quadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  auto quadrant = [&](int32_t u, int32_t v) { return quadrants[(v < 16 ? 0 : 2) + (u < 32 ? 0 : 1)]; };
  Paint(eye, 64, 32, quadrant);
  ZGLStereoLens lens;
  ZGLStereoEyeLayout layout;
  zglBuildLensMesh(64, 32, kRendererSide * 2, kRendererSide, 0x24, lens, layout);
  ASSERT_EQ(layout.columns, 4);
  ASSERT_EQ(layout.rows, 2);
  ZGLImage wide;
  MakeImage(wide, formatABGR, kRendererSide * 2, kRendererSide);
  ASSERT_EQ(m_renderer->AttachTargetImage(&wide, nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF000000, 0);
  ZGLPaintParam param{};
  const auto* texture = reinterpret_cast<const S2DVector*>(layout.texture.GetData());
  EXPECT_EQ(m_renderer->DrawMesh(reinterpret_cast<const S2DVector*>(layout.left.GetData()), texture, 4, 2, &param,
                                 &eye, nullptr),
            0);
  param.ptPaint = {kRendererSide, 0};
  EXPECT_EQ(m_renderer->DrawMesh(reinterpret_cast<const S2DVector*>(layout.right.GetData()), texture, 4, 2, &param,
                                 &eye, nullptr),
            0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  const std::vector<uint32_t> pixels = Pixels(wide);
  // Each quadrant's middle lands where the grid maps it, in both halves.
  for (const int32_t u : {16, 48}) {
    for (const int32_t v : {8, 24}) {
      double point[2];
      ASSERT_TRUE(zglMeshGridMapPoint(layout.left.GetData(), 4, 2, u * 4.0 / 64, v * 2.0 / 32, point));
      for (const int half : {0, kRendererSide}) {
        const int x = int(point[0]) + half, y = int(point[1]);
        EXPECT_TRUE(RendererNear(pixels[size_t(y * kRendererSide * 2 + x)], quadrant(u, v)))
            << u << ", " << v << " at " << x << ", " << y << ": " << std::hex << pixels[size_t(y * kRendererSide * 2 + x)];
      }
    }
  }
  // Above the eyes, nothing.
  EXPECT_EQ(pixels[size_t(2 * kRendererSide * 2 + 16)], 0u);
  EXPECT_EQ(pixels[size_t(2 * kRendererSide * 2 + 48)], 0u);
}

}  // namespace

namespace {

TEST_F(BufferedRendererTest, FlushesMadeWhileTheGLThreadIsBusyShareOnePostAndReplayEachBatch) {
  // A first replay hands target and state over: the renderer is the
  // context's current one from then on.
  const uint32_t switches = m_context->GetRendererSwitchCount();
  std::thread first([&] {
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF204060, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  });
  first.join();
  EXPECT_EQ(m_context->RunPosted(), 1);
  EXPECT_EQ(m_context->GetBufferedRenderer(), m_renderer.get());
  EXPECT_EQ(m_context->GetRendererSwitchCount(), switches + 1);
  const size_t postedBefore = m_context->PostedPriorities().size();
  const unsigned replaysBefore = m_renderer->GetReplayCount();
  std::thread client([&] {
    m_renderer->FillRectangle(4, 6, 10, 8, 0xFFC08040, 0, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
    m_renderer->FillRectangle(16, 16, 4, 4, 0xFF00FF00, 0, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
    m_renderer->FillRectangle(0, 0, 2, 2, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  });
  client.join();
  // Each 2D call flushes too: six flushes, one post, six passes.
  EXPECT_EQ(m_context->PostedPriorities().size(), postedBefore + 1);
  EXPECT_EQ(m_renderer->GetPendingCount(), 6);
  EXPECT_EQ(m_context->RunPosted(), 1);
  EXPECT_EQ(m_renderer->GetReplayCount(), replaysBefore + 6);
  EXPECT_EQ(m_renderer->GetPendingCount(), 0);
  EXPECT_EQ(m_context->GetRendererSwitchCount(), switches + 1);  // still current: nothing handed over
  EXPECT_EQ(Mismatches(*m_target,
                       [](int x, int y) {
                         return In(x, y, 0, 0, 2, 2)     ? 0xFFFFFFu
                                : In(x, y, 16, 16, 4, 4) ? 0x00FF00u
                                : In(x, y, 4, 6, 10, 8)  ? 0xC08040u
                                                         : 0x204060u;
                       }),
            0);
  // Finish waits for its replay and lets the renderer go from the GL side;
  // then a Finish with nothing recorded or drawn posts nothing.
  RunClient([&] { EXPECT_EQ(m_renderer->Finish(), 0); });
  EXPECT_EQ(m_context->PostedPriorities().size(), postedBefore + 2);
  EXPECT_EQ(m_context->GetBufferedRenderer(), nullptr);
  std::thread empty([&] { EXPECT_EQ(m_renderer->Finish(), 0); });
  empty.join();
  EXPECT_EQ(m_context->PostedPriorities().size(), postedBefore + 2);
}

TEST_F(BufferedRendererTest, WhatWasRecordedForOneTargetIsDrawnIntoThatTargetAfterAnotherIsAttached) {
  ZGLImage second;
  MakeImage(second, formatABGR, kRendererSide, kRendererSide);
  RunClient([&] {
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF112233, 0);
    ASSERT_EQ(m_renderer->AttachTargetImage(&second, nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF445566, 0);
    m_renderer->FillRectangle(0, 0, 8, 8, 0xFF778899, 0, 0);
    EXPECT_EQ(m_renderer->Finish(), 0);
  });
  EXPECT_EQ(Mismatches(*m_target, [](int, int) { return 0x112233u; }), 0);
  EXPECT_EQ(Mismatches(second, [](int x, int y) { return In(x, y, 0, 0, 8, 8) ? 0x778899u : 0x445566u; }), 0);
  // Another renderer replays into the first target meanwhile; this one's
  // next replay binds its own target again.
  std::unique_ptr<S3DOpenGLBufferedRenderer> other(m_context->CreateBufferedRenderer());
  ASSERT_EQ(other->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  other->FillClearTarget(0xFF000000, 0);
  EXPECT_EQ(other->FlushAndWait(), 0);
  m_renderer->FillRectangle(8, 8, 8, 8, 0xFFFFFFFF, 0, 0);
  EXPECT_EQ(m_renderer->DetachTargetImage(), 0);
  EXPECT_EQ(Mismatches(*m_target, [](int, int) { return 0u; }), 0);
  EXPECT_EQ(Mismatches(second, [](int x, int y) {
              return In(x, y, 8, 8, 8, 8) ? 0xFFFFFFu : In(x, y, 0, 0, 8, 8) ? 0x778899u : 0x445566u;
            }),
            0);
  other.reset();
}

TEST_F(BufferedRendererTest, AReplayRunByAThreadWithoutTheGLContextDrawsNothingAndTheNextFinishDrawsIt) {
  // A window runs posted work on its threads even while another thread
  // holds its context: such a replay must leave the target and the
  // recording alone.
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF112233, 0);
  ASSERT_EQ(m_renderer->Finish(), 0);
  std::thread client([&] {
    m_renderer->FillRectangle(0, 0, 8, 8, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  });
  client.join();
  ASSERT_GT(m_renderer->GetPendingCount(), 0);
  std::thread stranger([&] { EXPECT_GE(m_context->RunPosted(), 1); });
  stranger.join();
  EXPECT_EQ(m_renderer->GetPendingCount(), 0);
  EXPECT_FALSE(m_renderer->IsRecordingEmpty());
  EXPECT_EQ(Mismatches(*m_target, [](int, int) { return 0x112233u; }), 0);
  // A later flush posts again (no replay is on its way any more), and the
  // GL thread draws what waited together with what came after.
  const size_t posted = m_context->PostedPriorities().size();
  std::thread painter([&] {
    m_renderer->FillRectangle(24, 24, 8, 8, 0xFF00FF00, 0, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  });
  painter.join();
  EXPECT_GT(m_context->PostedPriorities().size(), posted);
  RunClient([&] { EXPECT_EQ(m_renderer->Finish(), 0); });
  EXPECT_EQ(Mismatches(*m_target,
                       [](int x, int y) {
                         return In(x, y, 0, 0, 8, 8)     ? 0xFFFFFFu
                                : In(x, y, 24, 24, 8, 8) ? 0x00FF00u
                                                         : 0x112233u;
                       }),
            0);
}

TEST_F(BufferedRendererTest, TheWindowTargetsViewPortReachesTheDirectRendererOnEachReplay) {
  // A null target is the window's frame buffer: the view port given with
  // it is the part of the window drawn into, handed over by the first
  // replay and again when it changes while the renderer stays current.
  const ZGLImageRect views[2] = {{2, 3, 10, 12}, {5, 1, 20, 7}};
  for (const ZGLImageRect& view : views) {
    ASSERT_EQ(m_renderer->AttachTargetImage(nullptr, nullptr, &view), 0);
    ASSERT_EQ(m_renderer->FlushAndWait(), 0);
    S3DOpenGLDirectlyRenderer* direct = m_renderer->GetDirectRenderer();
    ASSERT_NE(direct, nullptr);
    ZGLImageRect got{};
    EXPECT_EQ(direct->GetViewPort(&got), 0);
    EXPECT_EQ(got.x, view.x);
    EXPECT_EQ(got.y, view.y);
    EXPECT_EQ(got.w, view.w);
    EXPECT_EQ(got.h, view.h);
  }
  EXPECT_EQ(m_context->GetBufferedRenderer(), m_renderer.get());
  m_renderer->DetachTargetImage();
}

TEST_F(BufferedRendererTest, WithoutAnyContextNothingRunsAndTheFinishingCallsGiveOne) {
  S3DOpenGLBufferedRenderer alone(nullptr);
  m_context->UnlinkChain();
  ASSERT_EQ(alone.AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  alone.FillClearTarget(0xFFFFFFFF, 0);
  EXPECT_EQ(alone.Flush(), 0);
  EXPECT_EQ(alone.FlushAndWait(), 1);
  EXPECT_EQ(alone.Finish(), 1);
  bool ran = false;
  EXPECT_EQ(alone.CallRenderProc(
                [](void* flag) -> int64_t {
                  *static_cast<bool*>(flag) = true;
                  return 0;
                },
                &ran),
            1);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(alone.IsRecordingEmpty());  // dropped: nothing could draw it
  m_context->LinkChain();
}

TEST_F(BufferedRendererTest, CopyBufferBlitsTheSourcesTargetAfterBothRecordingsAreDrawn) {
  std::unique_ptr<S3DOpenGLBufferedRenderer> source(m_context->CreateBufferedRenderer());
  ZGLImage picture;
  MakeImage(picture, formatABGR, kRendererSide, kRendererSide);
  ASSERT_EQ(source->AttachTargetImage(&picture, nullptr, nullptr), 0);
  source->FillClearTarget(0xFF0000FF, 0);
  source->FillRectangle(0, 0, 4, 4, 0xFFFF0000, 0, 0);
  // On the GL thread a flush does not replay: the source draws first.
  EXPECT_EQ(source->FlushAndWait(), 0);
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  m_renderer->FillClearTarget(0xFF00FF00, 0);
  const ZGLImageRect corner = {0, 0, 8, 8};
  // A renderer bound elsewhere (here: nowhere) has no direct renderer on this GL thread.
  S3DOpenGLBufferedRenderer unbound(nullptr);
  EXPECT_EQ(m_renderer->CopyBuffer(&unbound, 1, 10, 12, &corner), 3);
  EXPECT_EQ(m_renderer->CopyBuffer(source.get(), 1, 10, 12, &corner), 0);
  EXPECT_EQ(m_renderer->Finish(), 0);
  EXPECT_EQ(Mismatches(*m_target, [](int x, int y) {
              return In(x, y, 10, 12, 4, 4) ? 0xFF0000u : In(x, y, 10, 12, 8, 8) ? 0x0000FFu : 0x00FF00u;
            }),
            0);
  source->DetachTargetImage();
}

// The colour of round's square in the hand-over test.
uint32_t RoundColour(int round) { return uint32_t(0x20 + round * 5) << 16 | uint32_t(0xF0 - round * 4) << 8 | 0x60; }

TEST_F(BufferedRendererTest, TwoDSettingsChangedWhileAReplayHandsOverLeaveThePictureAndReachTheNextHandOver) {
  // Each Finish lets the renderer go from the context, so the flush of
  // each round's square hands target and state over again on the GL
  // thread while the client goes on changing the paint flags and the
  // render-buffer set (each change undone before the next square).
  constexpr int kRounds = 40;
  constexpr int kChanges = 24;
  RunClient([&] {
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF000000, 0);
    m_renderer->PushTransformation();  // the level the pops below come back to
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(m_renderer->FillRectangle(round % 8 * 4, round / 8 * 4, 4, 4, 0xFF000000 | RoundColour(round), 0, 0), 0);
      for (int change = 0; change < kChanges; ++change) {
        m_renderer->PushTransformation();
        m_renderer->SetPaintFlags(change % 2 != 0 ? paintUnsmoothStretch : paintSmoothStretch);
        m_renderer->SetOffsetBorderColor(uint32_t(change) * 0x010203);
        const float size = 1.0f + float(change);
        EXPECT_EQ(m_renderer->SetOptionalFeature(featurePointSize, 0, &size, sizeof size), 0);
        EXPECT_EQ(m_renderer->SetOptionalFeature(featureDepthMask, depthMaskNoWrite, nullptr, 0), 0);
        EXPECT_EQ(m_renderer->PopTransformation(), 0);
      }
      m_renderer->SetPaintFlags(paintSmoothStretch);
      EXPECT_EQ(m_renderer->Finish(), 0);
    }
    EXPECT_EQ(m_renderer->PopTransformation(), 0);
    // What stands when the next replay comes is what it hands over.
    m_renderer->SetPaintFlags(paintUnsmoothStretch);
    const float size = 7.0f;
    EXPECT_EQ(m_renderer->SetOptionalFeature(featurePointSize, 0, &size, sizeof size), 0);
    m_renderer->SetOffsetBorderColor(0x123456);
    EXPECT_EQ(m_renderer->FlushAndWait(), 0);
  });
  EXPECT_EQ(Mismatches(*m_target,
                       [](int x, int y) {
                         const int round = y / 4 * 8 + x / 4;
                         return round < kRounds ? RoundColour(round) : 0u;
                       }),
            0);
  S3DOpenGLDirectlyRenderer* direct = m_renderer->GetDirectRenderer();
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->GetPaintFlags(), paintUnsmoothStretch);
  float size = 0;
  EXPECT_EQ(direct->GetOptionalFeature(featurePointSize, 0, &size, sizeof size), 0);
  EXPECT_EQ(size, 7.0f);
  S3DRenderBufferInterface::OffsetBorderParam border{};
  EXPECT_EQ(direct->GetOptionalFeature(featureOffsetBorder, 0, &border, sizeof border), 0);
  EXPECT_EQ(border.rgbBorder, 0x123456u);
  m_renderer->DetachTargetImage();
}

}  // namespace

namespace {

// The direct renderer a replay made holds GL objects (its frame buffer
// among them): a renderer that goes lets them go on the GL thread, at once
// there or through a posted release from another thread; when the
// context's GL goes first, they go with it, and the renderer that goes
// later has nothing left to post or leak.
TEST_F(BufferedRendererTest, ARendererThatGoesLeavesNoGLObjectOfItsBehind) {
  enum class Going { kOnTheGLThread, kOffIt, kAfterTheContextsGL };
  const struct {
    const char* name;
    Going going;
    int posted;
  } kCases[] = {
      {"on the GL thread", Going::kOnTheGLThread, 0},
      {"off the GL thread", Going::kOffIt, 1},
      {"after the context's GL went", Going::kAfterTheContextsGL, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<S3DOpenGLBufferedRenderer> renderer(m_context->CreateBufferedRenderer());
    ASSERT_EQ(renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    ASSERT_EQ(renderer->FillClearTarget(0xFF204060, 0), 0);
    ASSERT_EQ(renderer->FlushAndWait(), 0);
    ASSERT_NE(renderer->GetDirectRenderer(), nullptr);
    EXPECT_NE(m_context->GetCurrentFrameBuffer(), nullptr);
    EXPECT_EQ(Mismatches(*m_target, [](int, int) { return 0x204060u; }), 0);
    if (c.going == Going::kAfterTheContextsGL) {
      m_context->ReleaseGLContext();
      EXPECT_EQ(renderer->GetDirectRenderer(), nullptr);
    }
    if (c.going == Going::kOffIt) {
      std::thread([&] { renderer.reset(); }).join();
    } else {
      renderer.reset();
    }
    EXPECT_EQ(m_context->RunPosted(), c.posted);
    EXPECT_EQ(m_context->GetCurrentFrameBuffer(), nullptr);
    if (c.going == Going::kAfterTheContextsGL) {
      m_context->LinkChain();
      m_context->ProbeCapabilities();
      m_context->SetDefaultState();
    }
  }
}

}  // namespace

namespace {

// A client thread records frames whose flushes replay on the GL thread
// meanwhile, and between the draws changes everything a replay reads or
// hands over: the stereo targets and the multi-target flag, the view
// record, the custom shader and the shading flags (also inside a pushed
// level, put back by its pop). The setters that a replay reads wait for
// it; the others are recorded per list and guarded by the buffer's and the
// paint lock. The picture is every round's square as if nothing else had
// happened (ThreadSanitizer checks the rest: scripts/tsan.sh).
TEST_F(BufferedRendererTest, SettersCalledWhileReplaysRunLeaveEachFrameItsOwnPicture) {
  SSystem::SXMLDocument xml;
  const char document[] =
      "<shader><feature base_shader='nothing'/><fragment_shader><![CDATA["
      "void main() { ZGL_FRAG_COLOR = vec4(0.0, 0.0, 1.0, 1.0); }]]></fragment_shader></shader>";
  ASSERT_EQ(xml.ReadDocument(document, sizeof(document) - 1, nullptr), 0);
  S3DRenderDevice::ShaderDescriptor descriptor;
  descriptor.ReadDescriptor(xml.m_arrayChildren[unsigned(xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader"))]);
  SSystem::SString log;
  S3DCustomShader* blue = m_context->BuildCustomShader(u"BLUE", &descriptor, &log, nullptr);
  ASSERT_NE(blue, nullptr) << log.GetMultiByte();
  ZGLImage eyes[4];
  for (int k = 0; k < 4; ++k) {
    MakeImage(eyes[k], k < 2 ? formatABGR : formatDepth, kRendererSide, kRendererSide);
  }
  ZGLImageObject* const stereo[4] = {&eyes[0], &eyes[1], &eyes[2], &eyes[3]};
  ZGLOpenGLViewRecord view;
  view.screenWidth = view.screenHeight = kRendererSide / 2;
  view.clientWidth = view.clientHeight = kRendererSide;
  view.UpdateLayout();
  S3DMaterial offTarget;
  const S3DVertexPosition far[3] = {{1e6f, 1e6f, 50, 1}, {1e6f + 1, 1e6f, 50, 1}, {1e6f, 1e6f + 1, 50, 1}};
  static const uint32_t kTriangle[3] = {0, 1, 2};
  constexpr int kRounds = 32;
  RunClient([&] {
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF000000, 0);
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(m_renderer->FillRectangle(round % 8 * 4, round / 8 * 4, 4, 4, 0xFF000000 | RoundColour(round), 0, 0),
                0);
      // Small lists wait in the batch, which a replay running meanwhile
      // sends on into the recording buffer (pushing and popping its state
      // round it) while the setters below change that state. They lie far
      // off the target.
      for (int k = 0; k < 4; ++k) {
        m_renderer->SetShadingFlag(k % 2 != 0 ? 0x402 : 0x400);
        EXPECT_EQ(m_renderer->AddIndexedTriangleList(&offTarget, 0, 1, 3, far, nullptr, nullptr, nullptr, kTriangle), 0);
        EXPECT_EQ(m_renderer->AttachCustomShader(k % 2 != 0 ? blue : nullptr), 0);
      }
      m_renderer->SetStereoTargets(stereo);
      m_renderer->SetMultiTarget(true);
      m_renderer->SetViewRecord(&view);
      EXPECT_EQ(m_renderer->AttachCustomShader(blue), 0);
      m_renderer->SetShadingFlag(0x402);
      m_renderer->PushTransformation();
      m_renderer->SetShadingFlag(0x404);
      EXPECT_EQ(m_renderer->AttachCustomShader(nullptr), 0);
      EXPECT_EQ(m_renderer->PopTransformation(), 0);
      EXPECT_EQ(m_renderer->GetCustomShader(), blue);
      EXPECT_EQ(m_renderer->GetShadingFlag(), 0x402u);
      m_renderer->SetMultiTarget(false);
      m_renderer->SetViewRecord(nullptr);
      EXPECT_EQ(m_renderer->AttachCustomShader(nullptr), 0);
      m_renderer->SetShadingFlag(0x400);
      EXPECT_EQ(m_renderer->Flush(), 0);
      if (round % 8 == 7) {
        EXPECT_EQ(m_renderer->Finish(), 0);
      }
    }
    EXPECT_EQ(m_renderer->Finish(), 0);
  });
  EXPECT_EQ(Mismatches(*m_target,
                       [](int x, int y) {
                         const int round = y / 4 * 8 + x / 4;
                         return round < kRounds ? RoundColour(round) : 0u;
                       }),
            0);
  m_renderer->DetachTargetImage();
}

}  // namespace

namespace {

// Translucent fills (their top byte their coverage) and a translucent
// gradient over an opaque clear: the programs paint each shape's colour
// pairs as the software renderer does, the additive colour over the
// background, of which the filter lets its brightness through.
TEST_F(BufferedRendererTest, TranslucentShapesPaintAsTheSoftwareRendererPaintsThem) {
  const uint32_t gradient[2] = {0x40FF0000u, 0xE00000FFu};
  auto paint = [&](S3DRenderBufferedContext& renderer) {
    renderer.FillClearTarget(0xFF2060A0u, 0);
    EXPECT_EQ(renderer.FillRectangle(0, 0, 8, 16, 0x80FF0000u, 0, 0), 0);
    EXPECT_EQ(renderer.FillRectangle(8, 0, 8, 16, 0x80FF0000u, 0, paintApplyAlphaMul), 0);
    EXPECT_EQ(renderer.FillRectangle(16, 0, 8, 16, 0x60000000u, 0, 0), 0);
    EXPECT_EQ(renderer.FillRectangle(24, 0, 8, 16, 0xFF40C020u, 0, 0), 0);
    // A gentle slope: the software rasteriser takes a pixel's colour half
    // a pixel from where GL takes it.
    EXPECT_EQ(renderer.SetLinearGradient(-48, 0, 80, 0, gradient, 2), 0);
    EXPECT_EQ(renderer.FillRectangle(0, 16, 32, 16, 0, 0, 0), 0);
    renderer.ResetGradient();
    EXPECT_EQ(renderer.Finish(), 0);
  };
  ZGLImage software;
  ASSERT_EQ(software.CreateBuffer(kRendererSide, kRendererSide, formatARGB, 32), 0);
  S3DSoftwareBufferedRenderer reference;
  ASSERT_EQ(reference.AttachTargetImage(&software, nullptr, nullptr), 0);
  paint(reference);
  reference.DetachTargetImage();
  std::vector<uint32_t> want(kRendererSide * kRendererSide);
  ZGLImageInfo info{};
  const uint8_t* bits = software.LockBuffer(&info, lockRead, nullptr);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < kRendererSide; ++y) {
    std::memcpy(&want[size_t(y) * kRendererSide], bits + y * info.pitchLine, kRendererSide * 4);
  }
  software.UnlockBuffer(lockRead);
  // The shapes show: each differs from the clear colour.
  for (const int x : {4, 12, 20, 28}) {
    EXPECT_NE(want[size_t(8 * kRendererSide + x)] & 0xFFFFFF, 0x2060A0u) << x;
  }
  ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  paint(*m_renderer);
  EXPECT_EQ(Mismatches(*m_target, [&](int x, int y) { return want[size_t(y * kRendererSide + x)] & 0xFFFFFF; }), 0);
}

}  // namespace

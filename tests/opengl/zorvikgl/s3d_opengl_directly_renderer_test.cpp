// The direct OpenGL renderer on Mesa (EGL surfaceless): clears into an
// image target read back from GL, the blend table, the state cache that
// issues one glBlendFunc for equal draws, the program chosen by the
// shading flags (none without programs), z-ordered planes in the 3D
// frame, images and image meshes, the light plane program's pictures
// against the full programs', and copies between two renderers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"

namespace {

using ZorvikGL::S3DOpenGLDirectlyRenderer;

// Counts glBlendFunc calls on the real GL.
struct BlendSpy {
  // The replacement is a lambda without captures, because a GL entry is a plain function pointer;
  // that is why the saved pointer and the call list are static. One spy may live at a time: a
  // second would save the first one's lambda as s_real, and the lambda would then call itself
  // without end.
  BlendSpy() {
    s_real = ZorvikGL::g_gl.glBlendFunc;
    s_calls.clear();
    ZorvikGL::g_gl.glBlendFunc = [](GLenum source, GLenum destination) {
      // Recorded in call order and then passed on, so the pictures drawn under the spy are still
      // real.
      s_calls.push_back({source, destination});
      s_real(source, destination);
    };
  }
  // Tests share g_gl, so the real entry has to come back even when an ASSERT leaves the test
  // early; the destructor sees to that.
  ~BlendSpy() { ZorvikGL::g_gl.glBlendFunc = s_real; }
  static inline decltype(ZorvikGL::g_gl.glBlendFunc) s_real = nullptr;
  static inline std::vector<std::array<GLenum, 2>> s_calls;
};

// BlendFactors is static and works on flags alone, so this test needs neither the fixture nor a GL
// context.
TEST(DirectlyRendererBlendTest, PaintFlagsGiveTheBlendFactors) {
  using namespace ZorvikGL;
  // The rows come in pairs worth comparing: paintApplyAlphaMul turns the source factor into
  // GL_SRC_ALPHA for a plain colour but leaves GL_ONE for a premultiplied one. Under
  // paintFunctionMul and paintFunctionMove the alpha flag changes nothing, and paintFunctionSub
  // blends like no function at all.
  const struct {
    uint64_t flags;
    bool premultiplied;
    GLenum source, destination;
  } kCases[] = {
      {paintFunctionAdd | paintApplyAlphaMul, false, GL_SRC_ALPHA, GL_ONE},
      {paintFunctionAdd, false, GL_ONE, GL_ONE},
      {paintFunctionMul, false, GL_ZERO, GL_SRC_COLOR},
      {paintFunctionMul | paintApplyAlphaMul, false, GL_ZERO, GL_SRC_COLOR},
      {paintFunctionMove, false, GL_ONE, GL_ZERO},
      {paintFunctionMove | paintApplyAlphaMul, false, GL_ONE, GL_ZERO},
      {0, false, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {paintApplyAlphaMul, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {paintApplyColorMul | paintFunctionSub, false, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      // A premultiplied colour has its alpha applied already.
      {paintFunctionAdd | paintApplyAlphaMul, true, GL_ONE, GL_ONE},
      {paintApplyAlphaMul, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {paintFunctionMul | paintApplyAlphaMul, true, GL_ZERO, GL_SRC_COLOR},
      {paintFunctionMove, true, GL_ONE, GL_ZERO},
  };
  for (const auto& c : kCases) {
    uint32_t source = 0, destination = 0;
    S3DOpenGLDirectlyRenderer::BlendFactors(c.flags, c.premultiplied, source, destination);
    // The flags are printed in hex to find the failing row, since the table has no names.
    EXPECT_EQ(source, c.source) << std::hex << c.flags << " premultiplied " << c.premultiplied;
    EXPECT_EQ(destination, c.destination) << std::hex << c.flags << " premultiplied " << c.premultiplied;
  }
}

// Fixture for tests that need a live context. m_context comes from the base; this class adds the
// three default programs on request, one small target image and a pixel reader. Programs belong to
// the context, so a test that wants the fixed-function path must create its renderer before
// calling BuildPrograms.
class DirectlyRendererTest : public ZorvikTest::DeviceFixture {
 protected:
  // Builds default programs 0, 1 and 2, the indices that the shading flags choose between. An
  // ASSERT in a helper leaves just the helper: the calling test records the failure and carries
  // on.
  void BuildPrograms() {
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
  }
  // An 8 × 8 image target, attached.
  void AttachTarget(S3DOpenGLDirectlyRenderer& renderer) {
    // The image starts opaque black. A second call replaces m_target and destroys the former
    // image, so the renderer that used it must have detached it before.
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), kSide, kSide,
                                                             [](int, int) { return 0xFF000000u; });
    // The image stays owned by m_target; the renderer is given its address, so the two must be
    // parted before m_target is reset.
    ASSERT_EQ(renderer.AttachTargetImage(&m_target->image, nullptr, nullptr), 0);
  }
  // RGBA bytes of pixel (x, y) of the bound frame buffer.
  static std::array<uint8_t, 4> Pixel(int x, int y) {
    // Reads whatever frame buffer is bound now, so a renderer must have its target attached. With
    // two renderers alive this is not tied to either of them. Coordinates count as the draws do:
    // an image painted at (2, 3) has its first pixel at Pixel(2, 3).
    std::array<uint8_t, 4> rgba{};
    ZorvikGL::g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // The image was made from m_context, so it is dropped in the base's hook; the member's own
  // destructor would run only after gtest's TearDown.
  void ReleaseBeforeFinalize() override { m_target.reset(); }
  // body on a renderer with its target attached, on the fixed-function
  // path first, then through the programs.
  void OnBothPaths(const std::function<void(S3DOpenGLDirectlyRenderer&)>& body) {
    // The order matters: once BuildPrograms has run, the context keeps offering programs, so the
    // fixed-function pass cannot come second.
    for (const bool programs : {false, true}) {
      SCOPED_TRACE(programs ? "programs" : "fixed function");
      if (programs) {
        BuildPrograms();
      }
      // Created after the programs are built, because a new renderer takes its path from what the
      // context offers. Each pass has a fresh one.
      S3DOpenGLDirectlyRenderer renderer(m_context.get());
      AttachTarget(renderer);
      body(renderer);
      // Detached before the next pass, whose AttachTarget destroys this image.
      renderer.DetachTargetImage();
    }
  }
  // Images and image meshes of a 4 × 4 source of four quadrants land
  // pixel for pixel where the paint point puts them.
  void DrawImagesAndMeshes(S3DOpenGLDirectlyRenderer& renderer, ZorvikTest::ShaderTestImage& source);

  // Side of the target in pixels. Eight leaves room for a 4 × 4 image at (2, 3) with untouched
  // pixels on its left, right and top.
  static constexpr int kSide = 8;
  std::unique_ptr<ZorvikTest::ShaderTestImage> m_target;
};

// On both paths; the fixed-function path resets its state after the
// clear, depth included, and the context's cache says so.
TEST_F(DirectlyRendererTest, AHalfTransparentRedClearClearsColourAndDepth) {
  for (const bool programs : {false, true}) {
    SCOPED_TRACE(programs ? "programs" : "fixed function");
    if (programs) {
      BuildPrograms();
    }
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    // A null current program is how the renderer shows that it runs on the fixed-function path.
    EXPECT_EQ(renderer.GetCurrentProgram() != nullptr, programs);
    AttachTarget(renderer);
    EXPECT_FALSE(renderer.IsTargetDrawn());
    // Colours are ARGB: 0x80FF0000 has alpha 0x80 and red 0xFF, which comes back from GL in RGBA
    // order as 255, 0, 0, 128.
    ASSERT_EQ(renderer.FillClearTarget(0x80FF0000u, 0), 0);
    EXPECT_TRUE(renderer.IsTargetDrawn());
    EXPECT_EQ(Pixel(3, 3), (std::array<uint8_t, 4>{255, 0, 0, 128}));
    GLfloat clear[4] = {};
    // GL keeps the clear colour as floats, so the alpha byte 128 must have become 128 / 255, about
    // 0.502, and not 0.5.
    ZorvikGL::g_gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 1.0f);
    EXPECT_FLOAT_EQ(clear[1], 0.0f);
    EXPECT_FLOAT_EQ(clear[3], 128.0f / 255.0f);
    using ZorvikGL::ZGLOpenGLContext;
    // The cached mode and GL's own switch are checked together. If the two disagreed, the cache
    // would skip a state change that a later draw depends on.
    EXPECT_EQ(m_context->GetDepthMode(), programs ? ZGLOpenGLContext::kDepthTestWrite : ZGLOpenGLContext::kDepthOff);
    EXPECT_EQ(ZorvikGL::g_gl.glIsEnabled(GL_DEPTH_TEST) != 0, programs);
    // Finish ends the batch of drawing and takes back the drawn flag; other tests rely on this to
    // start from a false IsTargetDrawn.
    renderer.Finish();
    EXPECT_FALSE(renderer.IsTargetDrawn());
    renderer.DetachTargetImage();
  }
}

TEST_F(DirectlyRendererTest, ProgramsFollowTheShadingFlags) {
  {
    // A context that offers no programs: the fixed-function path.
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    EXPECT_EQ(renderer.GetCurrentProgram(), nullptr);
    // Asking for a program outright gives null too: the flags choose among programs the context
    // already has and do not build one.
    EXPECT_EQ(renderer.SelectShaderProgram(0x404), nullptr);
  }
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  // Flags on the left, default program index on the right. 0x400 alone gives program 0, adding 0x2
  // gives 1, and adding 0x4 or 0x8 gives 2. With both 0x2 and 0x4 set, as in 0x406, the higher
  // program wins.
  const struct {
    uint64_t flags;
    int index;
  } kCases[] = {{0x402, 1}, {0x404, 2}, {0x408, 2}, {0x400, 0}, {0x406, 2}};
  for (const auto& c : kCases) {
    renderer.SetShadingFlag(c.flags);
    // Both sides are compared as pointers to the common base class, since the two getters return
    // different types.
    EXPECT_EQ(static_cast<VKLObject*>(renderer.GetCurrentProgram()), m_context->GetDefaultShader(c.index))
        << std::hex << c.flags;
    // Setting the flag makes the program current on the context at once, without waiting for a
    // draw.
    EXPECT_EQ(m_context->GetCurrentProgram(), renderer.GetCurrentProgram());
  }
}

TEST_F(DirectlyRendererTest, CapacityFollowsTheProgramsOnOffer) {
  // One renderer serves both halves of the test: it is created before the programs exist, and the
  // second query must still see them, so the capacity cannot be a snapshot from construction.
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  ZorvikGL::S3DRenderContextInterface::RenderingCapacity capacity{};
  ASSERT_EQ(renderer.GetRenderingCapacity(&capacity), 0);
  // GLSL offered but no shading program built yet.
  EXPECT_EQ(capacity.nShading, 0u);
  EXPECT_EQ(capacity.nPrecision, 256u);
  // Without a shading program the light count is 8; once programs are built it is the limit
  // compiled into program 2, checked below.
  EXPECT_EQ(capacity.nMaxLights, 8u);
  // Bit 0x8 is present before any program is built, while bit 0x100 appears only after
  // BuildPrograms.
  EXPECT_EQ(capacity.nFeatures & 0x8u, 0x8u);
  EXPECT_EQ(capacity.nFeatures & 0x100u, 0u);
  EXPECT_GE(capacity.nMaxTextureSize, 1024u);
  BuildPrograms();
  ASSERT_EQ(renderer.GetRenderingCapacity(&capacity), 0);
  // Program 2 is the reference for the limits. vkl_cast gives null for an object of another type,
  // hence the check before its variant is read.
  const auto* phong = vkl_cast<ZorvikGL::ZGLOpenGLDefaultShader>(m_context->GetDefaultShader(2));
  ASSERT_NE(phong, nullptr);
  EXPECT_EQ(capacity.nShading & 0x3u, 0x3u);
  EXPECT_EQ(capacity.nFeatures & 0x100u, 0x100u);
  EXPECT_EQ(capacity.nMaxLights, phong->GetVariant().lightLimit);
  // The shadow map limit is compared only when the capacity reports bit 0x100 of nShading;
  // otherwise the count is left unchecked.
  if ((capacity.nShading & 0x100u) != 0) {
    EXPECT_EQ(capacity.nMaxShadowMaps, phong->GetVariant().shadowMapLimit);
  }
  // A null result pointer is refused with 3, the code this renderer also returns for other bad
  // arguments in these tests.
  EXPECT_EQ(renderer.GetRenderingCapacity(nullptr), 3);
}

// A program built from a feature (its own fragment stage over the default
// pieces) draws what the renderer gives it; detached, the default one does.
TEST_F(DirectlyRendererTest, AProgramBuiltFromAFeatureDraws) {
  BuildPrograms();
  ZorvikGL::S3DRenderDevice::ShaderFeature feature{};
  feature.programType = 0;
  feature.language = 1;
  feature.renderTargets = 1;
  feature.limitBones = 16;
  feature.limitLights = 1;
  feature.limitShadowMaps = 2;
  feature.Reset();
  // zglWriteColor is not defined in this source; it comes from the pieces the program is put
  // together with. The shader ignores the fill colour: red is 0, blue is 1 and green is the
  // uniform, so the pixel shows which program drew and which value reached it.
  static const char kFragment[] =
      "uniform float u_fGreen;\n"
      "void main() { zglWriteColor(vec4(0.0, u_fGreen, 1.0, 1.0)); }\n";
  feature.fragment = ZorvikGL::ShaderSourcePiece{kFragment, nullptr, 0};
  // Declared before the renderer, so it is destroyed after it and outlives its attachment.
  ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLCustomShader> custom(m_context.get());
  ASSERT_EQ(custom.CompileShaderFeature(feature, nullptr), 0) << custom.GetBuildLog().GetMultiByte();
  // Registers the name and type. The setters below are checked against this entry, so an
  // unregistered name or another type is refused with 1.
  custom.AddUniform(u"u_fGreen", ZorvikGL::uniformFloat, 1);
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  const float green = 0.5f;
  // Refused although the program already knows the uniform: until it is attached, the renderer has
  // no custom program to set a value on.
  EXPECT_EQ(renderer.SetCustomShaderUniform(u"u_fGreen", ZorvikGL::uniformFloat, &green, 1), 1);
  ASSERT_EQ(renderer.AttachCustomShader(&custom), 0);
  EXPECT_EQ(static_cast<VKLObject*>(renderer.GetCurrentProgram()), static_cast<VKLObject*>(&custom));
  EXPECT_EQ(renderer.SetCustomShaderUniform(u"u_fGreen", ZorvikGL::uniformFloat, &green, 1), 0);
  EXPECT_EQ(renderer.SetCustomShaderUniform(u"u_fUnknown", ZorvikGL::uniformFloat, &green, 1), 1);
  EXPECT_EQ(renderer.SetCustomShaderUniform(u"u_fGreen", ZorvikGL::uniformInt, &green, 1), 1);
  renderer.FillClearTarget(0xFF000000u, 0);
  // paintFunctionMove blends with GL_ONE, GL_ZERO, so the pixel is exactly what the shader wrote.
  // The fill is white, so a red of 0 proves that its colour was not used.
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, unsigned(ZorvikGL::paintFunctionMove)), 0);
  const std::array<uint8_t, 4> pixel = Pixel(3, 3);
  EXPECT_EQ(pixel[0], 0);
  // 0.5 × 255 is 127.5, which may be stored as 127 or 128; hence the tolerance of 1.
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 255);
  // By the program's index the value reaches the draw as by name; a
  // negative index goes by name, an index the program lacks or a wrong type
  // is refused.
  const int index = custom.FindUniform(u"u_fGreen");
  ASSERT_GE(index, 0);
  // A value other than the 0.5 set by name, so the new pixel can come only from the call by index:
  // 0.25 × 255 is 63.75, stored as about 64.
  const float quarter = 0.25f;
  EXPECT_EQ(renderer.SetCustomShaderUniformAt(index, u"u_fGreen", ZorvikGL::uniformFloat, &quarter, 1), 0);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, unsigned(ZorvikGL::paintFunctionMove)), 0);
  EXPECT_NEAR(Pixel(3, 3)[1], 64, 1);
  // Goes back to 0.5 through the name, so green must climb from 64 to 128 again.
  EXPECT_EQ(renderer.SetCustomShaderUniformAt(-1, u"u_fGreen", ZorvikGL::uniformFloat, &green, 1), 0);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, unsigned(ZorvikGL::paintFunctionMove)), 0);
  EXPECT_NEAR(Pixel(3, 3)[1], 128, 1);
  EXPECT_EQ(renderer.SetCustomShaderUniformAt(-1, u"u_fUnknown", ZorvikGL::uniformFloat, &green, 1), 1);
  // The count is one past the last index. The name and type are right here, which shows that a bad
  // index does not fall back to the name.
  EXPECT_EQ(renderer.SetCustomShaderUniformAt(static_cast<int>(custom.GetUniformCount()), u"u_fGreen", ZorvikGL::uniformFloat, &green, 1), 1);
  EXPECT_EQ(renderer.SetCustomShaderUniformAt(index, u"u_fGreen", ZorvikGL::uniformInt, &green, 1), 1);
  // Attaching null detaches the custom program. With no shading flag set, default program 0 takes
  // over, and the white fill shows as white.
  ASSERT_EQ(renderer.AttachCustomShader(nullptr), 0);
  EXPECT_EQ(static_cast<VKLObject*>(renderer.GetCurrentProgram()), m_context->GetDefaultShader(0));
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, unsigned(ZorvikGL::paintFunctionMove)), 0);
  EXPECT_EQ(Pixel(3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  renderer.DetachTargetImage();
}

TEST_F(DirectlyRendererTest, OptionalFeaturesReachGLAndTheProgram) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  // Features take their value in one of two ways: the sRGB switch and face culling use the integer
  // argument, while line width and point size use the data pointer with its size.
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureSRGB, 1, nullptr, 0), 0);
  EXPECT_TRUE(ZorvikGL::g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureSRGB, 0, nullptr, 0), 0);
  EXPECT_FALSE(ZorvikGL::g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
  const float width = 1.0f;
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureLineWidth, 0, &width, sizeof width), 0);
  GLfloat current = 0;
  ZorvikGL::g_gl.glGetFloatv(GL_LINE_WIDTH, &current);
  EXPECT_EQ(current, 1.0f);
  // Two bytes cannot hold a float, so the call is refused with 3 before the value is used.
  EXPECT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureLineWidth, 0, &width, 2), 3);
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureFaceCulling, 3, nullptr, 0), 0);
  // Face culling is remembered on the current program, so it is read back from there and not from
  // GL.
  EXPECT_EQ(renderer.GetCurrentProgram()->m_faceCulling, 3);
  // An unknown feature gives -1, distinct from the 3 for a known feature with bad data.
  EXPECT_EQ(renderer.SetOptionalFeature(12345, 0, nullptr, 0), -1);
  // Back to 0, so the 2 expected at the end has to come from the context set.
  renderer.SetOptionalFeature(ZorvikGL::featureFaceCulling, 0, nullptr, 0);
  const float size = 3.0f;
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featurePointSize, 0, &size, sizeof size), 0);
  ZorvikGL::g_gl.glGetFloatv(GL_POINT_SIZE, &current);
  EXPECT_EQ(current, 3.0f);
  // A whole context set: point size, line width and the program's
  // remembered face culling at once.
  ZorvikGL::S3DRenderBufferInterface::OptionalContextSet set{};
  // The mask names the two fields filled in below. Both values differ from the current ones, 3.0
  // and 0, so a set that did nothing would be noticed.
  set.nOptionMask = ZorvikGL::optionPointSize | ZorvikGL::optionFaceCulling;
  set.pointSize = 2.0f;
  set.faceCulling = 2;
  ASSERT_EQ(renderer.SetOptionalFeature(ZorvikGL::featureContextSet, 0, &set, sizeof set), 0);
  ZorvikGL::g_gl.glGetFloatv(GL_POINT_SIZE, &current);
  EXPECT_EQ(current, 2.0f);
  EXPECT_EQ(renderer.GetCurrentProgram()->m_faceCulling, 2);
}

// The window's back buffer of each eye; an image target has none to pick.
TEST_F(DirectlyRendererTest, ParallaxViewsPickTheEyesBackBuffer) {
  // Static because the replacement lambda cannot capture; cleared because it keeps its contents if
  // the test is repeated in one process.
  static std::vector<GLenum> s_buffers;
  s_buffers.clear();
  const auto real = ZorvikGL::g_gl.glDrawBuffer;
  // The surfaceless context has no back buffers: the calls are only seen.
  ZorvikGL::g_gl.glDrawBuffer = [](GLenum buffer) { s_buffers.push_back(buffer); };
  {
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    for (const int view : {1, 0, -1}) {
      EXPECT_EQ(renderer.SelectParallaxView(view), 0);
    }
    // View 1 picks the left back buffer, view 0 the right one and -1 plain GL_BACK.
    EXPECT_EQ(s_buffers, (std::vector<GLenum>{GL_BACK_LEFT, GL_BACK_RIGHT, GL_BACK}));
    // Cleared before the attachment, so the empty list below covers AttachTarget as well as the
    // view selection.
    s_buffers.clear();
    AttachTarget(renderer);
    EXPECT_EQ(renderer.SelectParallaxView(-1), 0);
    EXPECT_TRUE(s_buffers.empty());
    renderer.DetachTargetImage();
  }
  ZorvikGL::g_gl.glDrawBuffer = real;
}

TEST_F(DirectlyRendererTest, EqualDrawsIssueOneBlendFunction) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  // The clear runs before the spy is installed, so any blend state it sets is not counted.
  renderer.FillClearTarget(0xFF000000u, ZorvikGL::clearTargetColor);
  BlendSpy spy;
  const unsigned add = unsigned(ZorvikGL::paintFunctionAdd);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFF002000u, 0, add), 0);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFF002000u, 0, add), 0);
  // Two equal fills leave a single entry. It also shows that the first fill did change the blend,
  // so the cache was not already at GL_ONE, GL_ONE.
  EXPECT_EQ(BlendSpy::s_calls, (std::vector<std::array<GLenum, 2>>{{GL_ONE, GL_ONE}}));
  // Two greens added onto black.
  const std::array<uint8_t, 4> pixel = Pixel(4, 4);
  // 0x20 + 0x20 = 0x40: the second fill was blended as well, although it issued no blend call.
  EXPECT_NEAR(pixel[1], 0x40, 1);
  EXPECT_EQ(pixel[0], 0);
  const unsigned mul = unsigned(ZorvikGL::paintFunctionMul);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, mul), 0);
  // A different paint function has to get through the cache, which makes one call more. Drawing
  // white keeps the picture as it is.
  EXPECT_EQ(BlendSpy::s_calls.size(), 2u);
  EXPECT_EQ(BlendSpy::s_calls.back(), (std::array<GLenum, 2>{GL_ZERO, GL_SRC_COLOR}));
  // Images apply their material on every draw: the paint flags still
  // decide the blend alone, once for equal draws.
  ZorvikTest::ShaderTestImage image(m_context.get(), 2, 2, [](int, int) { return 0xFF102030u; });
  ZorvikGL::ZGLPaintParam param{};
  param.nFlags = ZorvikGL::paintFunctionAdd;
  // Only the list is emptied; GL still holds the multiply factors from the last fill, so the first
  // image has to issue its add blend and the second must not.
  BlendSpy::s_calls.clear();
  ASSERT_EQ(renderer.DrawImage(&param, &image.image, nullptr), 0);
  ASSERT_EQ(renderer.DrawImage(&param, &image.image, nullptr), 0);
  EXPECT_EQ(BlendSpy::s_calls, (std::vector<std::array<GLenum, 2>>{{GL_ONE, GL_ONE}}));
  renderer.DetachTargetImage();
}

// The programs give colour premultiplied by its alpha: a draw that asks
// for its alpha to be applied gets it once, not twice.
// The fixed-function path's colour is not premultiplied: a plain blend
// takes it whole, as the blend table says.
TEST_F(DirectlyRendererTest, AlphaIsAppliedOnceToAHalfTransparentFill) {
  // The fill is 0x80FF0000 over black, so the red byte shows how often alpha was used. Applied
  // once, 255 × 128 / 255 gives 128; twice would give about 64; not at all gives 255. The programs
  // multiply it in themselves, while the fixed-function path does so only through GL_SRC_ALPHA,
  // hence 255 for its plain blend.
  const struct {
    const char* name;
    unsigned flags;
    uint8_t red, fixedRed;
  } kCases[] = {
      {"alpha applied, blended", unsigned(ZorvikGL::paintApplyAlphaMul), 128, 128},
      {"alpha applied, added", unsigned(ZorvikGL::paintApplyAlphaMul | ZorvikGL::paintFunctionAdd), 128, 128},
      {"plain blend", 0u, 128, 255},
  };
  for (const bool programs : {false, true}) {
    if (programs) {
      BuildPrograms();
    }
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    AttachTarget(renderer);
    for (const auto& c : kCases) {
      // Every case starts from black again, otherwise the reds of the earlier cases would add up.
      renderer.FillClearTarget(0xFF000000u, 0);
      ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0x80FF0000u, 0, c.flags), 0);
      EXPECT_NEAR(int(Pixel(4, 4)[0]), int(programs ? c.red : c.fixedRed), 2) << c.name << " programs " << programs;
    }
    renderer.DetachTargetImage();
  }
}

TEST_F(DirectlyRendererTest, AZOrderedPlaneInFrontOfTheScreenDrawsNothingIn3D) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  renderer.FillClearTarget(0xFF000000u, 0);
  // Takes back the drawn flag raised by the clear, so IsTargetDrawn below speaks for the fill
  // alone.
  renderer.Finish();
  ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
  // The call still returns 0: leaving the plane out is a normal outcome, not an error, so callers
  // cannot tell it from the result.
  EXPECT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0.5, ZorvikGL::paintWithZOrder), 0);
  EXPECT_FALSE(renderer.IsTargetDrawn());
  EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(renderer.End3DRenderer(0), 0);
  // Outside the frame the same plane is painted.
  EXPECT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0.5, ZorvikGL::paintWithZOrder), 0);
  EXPECT_TRUE(renderer.IsTargetDrawn());
  EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  // A polygon without points is refused with 3.
  EXPECT_EQ(renderer.FillPolygon(nullptr, 0, 0, 0, 0), 3);
  renderer.DetachTargetImage();
}

// Counts the indices of element draws on the real GL.
struct ElementSpy {
  // Wraps both the plain and the instanced call, so a draw is seen whichever one the renderer
  // uses. As with BlendSpy, the state is static and two spies must not overlap.
  ElementSpy() {
    s_plain = ZorvikGL::g_gl.glDrawElements;
    s_instanced = ZorvikGL::g_gl.glDrawElementsInstanced;
    s_counts.clear();
    ZorvikGL::g_gl.glDrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* data) {
      s_counts.push_back(count);
      s_plain(mode, count, type, data);
    };
    ZorvikGL::g_gl.glDrawElementsInstanced = [](GLenum mode, GLsizei count, GLenum type, const void* data,
                                                GLsizei instances) {
      // The count is that of one instance; it is not multiplied by the number of instances.
      s_counts.push_back(count);
      s_instanced(mode, count, type, data, instances);
    };
  }
  // Both entries are put back together, also when an ASSERT ends the test early.
  ~ElementSpy() {
    ZorvikGL::g_gl.glDrawElements = s_plain;
    ZorvikGL::g_gl.glDrawElementsInstanced = s_instanced;
  }
  static inline decltype(ZorvikGL::g_gl.glDrawElements) s_plain = nullptr;
  static inline decltype(ZorvikGL::g_gl.glDrawElementsInstanced) s_instanced = nullptr;
  static inline std::vector<GLsizei> s_counts;
};

// A 4 × 4 image of four coloured quadrants.
uint32_t Quadrant(int x, int y) {
  // The index is x / 2 + 2 * (y / 2) in whole numbers: (3, 1) gives 1, green; (0, 2) gives 2,
  // blue; (3, 3) gives 3, white. Four different colours make a flipped or shifted picture show up.
  static const uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  return kColours[(x / 2) + 2 * (y / 2)];
}

// Turns an ARGB value into the byte order of glReadPixels: 0xFF102030 becomes 0x10, 0x20, 0x30,
// 0xFF. The casts keep the low byte of each shift.
std::array<uint8_t, 4> Rgba(uint32_t argb) {
  return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

// On the fixed-function path first, then through the programs.
TEST_F(DirectlyRendererTest, ImagesAndMeshesLandWhereThePaintPointPutsThem) {
  // One source serves both passes and outlives each renderer created by OnBothPaths.
  ZorvikTest::ShaderTestImage source(m_context.get(), 4, 4, Quadrant);
  OnBothPaths([&](S3DOpenGLDirectlyRenderer& renderer) { DrawImagesAndMeshes(renderer, source); });
}

void DirectlyRendererTest::DrawImagesAndMeshes(S3DOpenGLDirectlyRenderer& renderer,
                                               ZorvikTest::ShaderTestImage& source) {
  ZorvikGL::ZGLPaintParam param{};
  // Exact bytes are expected, so nothing may be mixed: paintFunctionMove replaces the target and
  // paintUnsmoothStretch keeps neighbouring quadrants from blending at their borders.
  param.nFlags = ZorvikGL::paintFunctionMove | ZorvikGL::paintUnsmoothStretch;
  // The 4 × 4 picture then covers columns 2 to 5 and rows 3 to 6 of the 8 × 8 target.
  param.ptPaint = {2, 3};
  const struct {
    const char* name;
    bool mesh;
  } kCases[] = {{"image", false}, {"mesh", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    renderer.FillClearTarget(0xFF000000u, 0);
    // Made after the clear and anew for each case, so the counts hold the draw under test alone.
    ElementSpy spy;
    if (c.mesh) {
      // Two cells across, one down, over the image's 4 × 4 pixels.
      const ZorvikGL::S2DVector grid[6] = {{0, 0}, {2, 0}, {4, 0}, {0, 4}, {2, 4}, {4, 4}};
      // Two cells by one need (2 + 1) × (1 + 1) = 6 grid points, listed row by row.
      ASSERT_EQ(renderer.DrawMesh(grid, nullptr, 2, 1, &param, &source.image, nullptr), 0);
      // 2 cells × 2 triangles × 3 indices = 12, all in one element draw.
      EXPECT_EQ(ElementSpy::s_counts, std::vector<GLsizei>{12});
    } else {
      ASSERT_EQ(renderer.DrawImage(&param, &source.image, nullptr), 0);
    }
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(2 + x, 3 + y), Rgba(Quadrant(x, y))) << x << "," << y;
      }
    }
    // The neighbours just left, right and above must still be black, which catches a picture that
    // is one pixel too large.
    EXPECT_EQ(Pixel(1, 3), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(6, 3), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  }
  // A source rectangle picks the lower right quadrant, drawn at 0, 0.
  renderer.FillClearTarget(0xFF000000u, 0);
  param.ptPaint = {0, 0};
  // Start 2, 2 and size 2 × 2: only the white quadrant. It lands on pixels 0 and 1 each way, so
  // (1, 1) is white and (2, 2) stays black.
  const ZorvikGL::ZGLImageRect quarter{2, 2, 2, 2};
  ASSERT_EQ(renderer.DrawImage(&param, &source.image, &quarter), 0);
  EXPECT_EQ(Pixel(1, 1), Rgba(0xFFFFFFFFu));
  EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // Bad input is refused with 3: no image, no grid, and then a mesh of zero cells whose grid is
  // otherwise valid.
  EXPECT_EQ(renderer.DrawImage(&param, nullptr, nullptr), 3);
  EXPECT_EQ(renderer.DrawMesh(nullptr, nullptr, 1, 1, &param, &source.image, nullptr), 3);
  const ZorvikGL::S2DVector one[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_EQ(renderer.DrawMesh(one, nullptr, 0, 1, &param, &source.image, nullptr), 3);
}

// A 2D draw the plane program does not take goes through the renderer's
// program: after a lit list drew through a variant without the texture
// lookup, images and meshes still show their texels.
TEST_F(DirectlyRendererTest, ImagesAfterALitListShowTheirTexels) {
  using namespace ZorvikGL;
  BuildPrograms();
  ZorvikTest::ShaderTestImage source(m_context.get(), 4, 4, Quadrant);
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  // Keeps 2D draws on the renderer's own program; the plane program would take them and the case
  // under test would not arise.
  renderer.EnablePlaneProgram(false);
  renderer.SetShadingFlag(shadingMethodPhong);
  AttachTarget(renderer);
  S3DMaterial lit;
  lit.front.flagsShading = shadingMethodPhong;
  const S3DVertexPosition triangle[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint32_t indices[3] = {0, 1, 2};
  // One triangle over three vertices, with no texture for its material, so the draw may pick a
  // variant that has no lookup.
  ASSERT_EQ(renderer.AddIndexedTriangleList(&lit, 0, 1, 3, triangle, nullptr, nullptr, nullptr, indices), 0);
  ASSERT_NE(renderer.GetCurrentProgram(), nullptr);
  // The point of the setup: the variant now current lacks the texture lookup. Without this check
  // the images below could pass while never meeting the situation.
  EXPECT_EQ(renderer.GetCurrentProgram()->GetFeatures() & ZGLOpenGLDefaultShader::fragmentTexture, 0u);
  DrawImagesAndMeshes(renderer, source);
  renderer.DetachTargetImage();
}

// Both paths hand a list's arrays to GL as they lie: a list that would
// read past its vertices is refused with 3 before anything is drawn, and
// a list inside them draws.
TEST_F(DirectlyRendererTest, AListReadingPastItsVerticesIsRefusedOnBothPaths) {
  using namespace ZorvikGL;
  // A square of 16 × 16 units around the axis at z 8, large enough to cover the pixel read below.
  const S3DVertexPosition square[4] = {{-8, -8, 8, 1}, {8, -8, 8, 1}, {8, 8, 8, 1}, {-8, 8, 8, 1}};
  const uint32_t inside[6] = {0, 3, 2, 0, 2, 1};
  // Four vertices allow indices 0 to 3, so the last index here, 4, is the smallest one that fails.
  const uint32_t past[6] = {0, 3, 2, 0, 2, 4};
  const uint32_t far[6] = {0, 3, 2, 0, 2, 0x7FFFFFFF};
  const struct {
    const char* name;
    int32_t type;
    unsigned indexCount, vertexCount;
    const uint32_t* indices;
    int result;
  } kCases[] = {
      {"an index one past the last vertex", primitiveTriangle, 6, 4, past, 3},
      {"an index far past the vertices", primitiveTriangle, 6, 4, far, 3},
      {"no vertices", primitiveTriangle, 6, 0, inside, 3},
      {"a strip longer than its vertices", primitiveTriangleStrip, 6, 4, nullptr, 3},
      {"indices inside the vertices", primitiveTriangle, 6, 4, inside, 0},
  };
  OnBothPaths([&](S3DOpenGLDirectlyRenderer& renderer) {
    // The screen point is the middle of the target, (4, 4), which is also the pixel read back.
    const float screen[3] = {kSide / 2.0f, kSide / 2.0f, 8.0f};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    // The square's z of 8 lies well inside this range, so an accepted list is not lost to
    // clipping.
    renderer.SetZClipRange(1.0, 1000.0);
    // An identity rotation with the camera at the origin: the vertices are used as written.
    renderer.SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    renderer.SetShadingFlag(0x400);  // unlit: the material's white
    S3DMaterial material;
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      renderer.FillClearTarget(0xFF000000u, 0);
      // Lowers the drawn flag after the clear, so that IsTargetDrawn answers for the list alone.
      renderer.Finish();
      ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
      ElementSpy spy;
      // Without indices the vertices are taken in order, so the strip case asks for 6 out of 4. An
      // EXPECT and not an ASSERT, so the 3D frame is closed below even when a case fails.
      EXPECT_EQ(renderer.AddIndexedPrimitiveList(&material, 0, c.type, c.indexCount, c.vertexCount, square, nullptr,
                                                 nullptr, nullptr, c.indices),
                c.result);
      const bool drawn = c.result == 0;
      // A refusal has to show in three places besides its result: the drawn flag stays down, no
      // element draw reaches GL, and the pixel keeps the black of the clear.
      EXPECT_EQ(renderer.IsTargetDrawn(), drawn);
      EXPECT_EQ(ElementSpy::s_counts.empty(), !drawn);
      EXPECT_EQ(Pixel(4, 4), (drawn ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                    : std::array<uint8_t, 4>{0, 0, 0, 255}));
      renderer.End3DRenderer(0);
    }
    renderer.Finish();
  });
}

TEST(DirectlyRendererCopyTest, CopiesClipToBothImages) {
  using Region = S3DOpenGLDirectlyRenderer::CopyRegion;
  // The source is 100 × 80 and the destination 120 × 100. With the destination at x -10, ten
  // source columns are skipped and 90 remain. A source starting at -10 with destination -15 first
  // moves the destination to -5, then loses five more columns: source x 5, destination x 0, width
  // 45.
  const struct {
    const char* name;
    bool whole;
    ZorvikGL::ZGLImageRect source;
    int32_t x, y;
    bool copies;
    Region region;
  } kCases[] = {
      {"whole image", true, {}, 0, 0, true, {0, 0, 0, 0, 100, 80}},
      {"destination x -10", true, {}, -10, 0, true, {10, 0, 0, 0, 90, 80}},
      // A negative source start moves the destination on, as the CPU
      // renderers' copy does, before the image copies' own clipping.
      {"source x -10, width 50", false, {-10, 0, 50, 20}, 5, 0, true, {0, 0, 15, 0, 50, 20}},
      {"source x -10 to destination x -15", false, {-10, 0, 50, 20}, -15, 0, true, {5, 0, 0, 0, 45, 20}},
      {"source y -5 past the bottom", false, {0, -5, 10, 100}, 0, 0, true, {0, 0, 0, 5, 10, 80}},
      {"source past the right edge", false, {80, 70, 50, 50}, 0, 0, true, {80, 70, 0, 0, 20, 10}},
      {"destination cut to what is left", true, {}, 60, 50, true, {0, 0, 60, 50, 60, 50}},
      {"destination y -30", false, {0, 0, 10, 20}, 0, -30, false, {}},
      {"destination at the right edge", true, {}, 120, 0, false, {}},
      {"empty source", false, {0, 0, 0, 10}, 0, 0, false, {}},
  };
  for (const auto& c : kCases) {
    // No expected value is -1, so a field that ClipCopy leaves unset fails the comparison.
    Region region{-1, -1, -1, -1, -1, -1};
    const bool copies =
        S3DOpenGLDirectlyRenderer::ClipCopy(c.whole ? nullptr : &c.source, 100, 80, 120, 100, c.x, c.y, region);
    EXPECT_EQ(copies, c.copies) << c.name;
    // The region is compared only when there is something to copy; after a false result its
    // contents are not looked at.
    if (copies && c.copies) {
      const Region& r = c.region;
      EXPECT_EQ((std::array<int32_t, 6>{region.sx, region.sy, region.dx, region.dy, region.w, region.h}),
                (std::array<int32_t, 6>{r.sx, r.sy, r.dx, r.dy, r.w, r.h}))
          << c.name;
    }
  }
}

TEST_F(DirectlyRendererTest, CopyBufferBlitsBetweenTwoTargets) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer from(m_context.get());
  // Black with two red columns on the left, so the position of the red tells how far a copy was
  // shifted.
  ZorvikTest::ShaderTestImage sourceImage(m_context.get(), kSide, kSide, [](int, int) { return 0xFF000000u; });
  ASSERT_EQ(from.AttachTargetImage(&sourceImage.image, nullptr, nullptr), 0);
  from.FillClearTarget(0xFF000000u, 0);
  from.FillRectangle(0, 0, 2, kSide, 0xFFFF0000u, 0, unsigned(ZorvikGL::paintFunctionMove));
  // The source finishes its drawing before the other renderer copies from it.
  from.Finish();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  // Blue occurs nowhere in the source, so a blue pixel is one the copy did not reach.
  renderer.FillClearTarget(0xFF0000FFu, 0);
  // Columns 2 onwards of the source land from column 0, two fewer: only
  // blacks, and the last two columns keep their blue.
  ASSERT_EQ(renderer.CopyBuffer(&from, 1, -2, 0, nullptr), 0);
  // Target column 0 holds source column 2, and column 5 holds column 7, the last; columns 6 and 7
  // have no source left and stay blue.
  EXPECT_EQ(Pixel(0, 4), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(kSide - 3, 4), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(kSide - 2, 4), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // The red columns from source x 0 at destination x 3.
  ASSERT_EQ(renderer.CopyBuffer(&from, 1, 3, 0, nullptr), 0);
  // Source columns 0 and 1, the red ones, are now at 3 and 4, and the black of column 2 is at 5.
  EXPECT_EQ(Pixel(3, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(4, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(5, 1), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // Refused with 3: a second argument of 4, a destination that starts just past the right edge so
  // nothing is left to copy, and a null source.
  EXPECT_EQ(renderer.CopyBuffer(&from, 4, 0, 0, nullptr), 3);
  EXPECT_EQ(renderer.CopyBuffer(&from, 1, kSide, 0, nullptr), 3);
  EXPECT_EQ(renderer.CopyBuffer(nullptr, 1, 0, 0, nullptr), 3);
  // A renderer with no target attached is a different failure from a bad argument: the copy gives
  // 1.
  S3DOpenGLDirectlyRenderer windowless(m_context.get());
  EXPECT_EQ(renderer.CopyBuffer(&windowless, 1, 0, 0, nullptr), 1);
  renderer.DetachTargetImage();
  from.DetachTargetImage();
}

// The 2D images of a frame through the light plane program and through
// the selected default program (each of the three) leave the same bytes:
// plain, alpha, colour-multiplied and clipped images and a fill. Inside a
// 3D frame or with fog the selected program draws.
TEST_F(DirectlyRendererTest, PlanesDrawTheSameThroughTheLightProgram) {
  using namespace ZorvikGL;
  BuildPrograms();
  constexpr int kPlaneSide = 24;
  // Alpha, red and green vary with position, so a sampling offset changes the bytes. The sums stay
  // within a byte: alpha is at most 64 + 150 + 20 = 234, red 200, and green falls no lower than
  // 55.
  ZorvikTest::ShaderTestImage source(m_context.get(), 6, 6, [](int x, int y) {
    return uint32_t(0x40 + 30 * x + 4 * y) << 24 | uint32_t(40 * x) << 16 | uint32_t(255 - 40 * y) << 8 | 0x60u;
  });
  ZorvikTest::ShaderTestImage target(m_context.get(), kPlaneSide, kPlaneSide, [](int, int) { return 0u; });
  // A turn combined with a scale of √(2.6² + 1.1²), about 2.8, and fractional offsets, so samples
  // fall between texels, where a difference in filtering would show.
  const ZGLAffine turn{2.6f, -1.1f, 9.5f, 1.1f, 2.6f, 2.25f};
  const S2DVector pentagon[5] = {{0.2f, 0.1f}, {3.9f, 0.3f}, {4.0f, 3.6f}, {2.0f, 4.0f}, {0.1f, 2.9f}};
  // Leaves out a border of one pixel around the 6 × 6 source. The pentagon's points fit within its
  // 4 × 4 size.
  const ZGLImageRect inner{1, 1, 4, 4};
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t transparency;
    uint32_t colour;
    const ZGLImageRect* clip;
  } kDraws[] = {
      {"plain", paintSmoothStretch, 0, 0, nullptr},
      {"alpha", paintSmoothStretch | paintApplyAlphaMul, 100, 0, nullptr},
      {"colour-multiplied", paintSmoothStretch | paintApplyColorMul, 0, 0xFF60C0F0u, nullptr},
      {"clipped", paintUnsmoothStretch | paintPolygonShaped, 0, 0, &inner},
      {"fill", 0, 0, 0, nullptr},
  };
  // The plane program is obtained per context, so this pointer can be compared with the context's
  // current program later.
  ZGLOpenGLPlaneShader* plane = ZGLOpenGLPlaneShader::ForContext(m_context.get());
  ASSERT_NE(plane, nullptr);
  auto draw = [&](S3DOpenGLDirectlyRenderer& renderer, const auto& d) {
    renderer.FillClearTarget(0xFF203040u, 0);
    // Flags of 0 mark the fill row of the table, which uses no image.
    if (d.flags == 0) {
      return renderer.FillRectangle(3, 5, 15, 11, 0x9040A0E0u, 0, 0);
    }
    ZGLPaintParam param{};
    param.nFlags = d.flags;
    param.nTransparency = d.transparency;
    param.rgbColorParam = d.colour;
    // The affine and the pentagon are passed for every image; of these rows, just the clipped one
    // sets paintPolygonShaped.
    param.pAffine = &turn;
    param.pVertices = pentagon;
    param.countVertex = 5;
    return renderer.DrawImage(&param, &source.image, d.clip);
  };
  auto read = [&] {
    // 24 × 24 × 4 = 2304 bytes. Rows of four-byte pixels need no padding under GL's default pack
    // alignment, so the buffer is exactly filled.
    std::vector<uint8_t> pixels(size_t(kPlaneSide) * kPlaneSide * 4);
    g_gl.glReadPixels(0, 0, kPlaneSide, kPlaneSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // Three shading choices, so the plane program is compared with each of the default programs.
  for (const uint64_t shading : {uint64_t(0), uint64_t(shadingMethodGouraud), uint64_t(shadingMethodPhong)}) {
    for (const auto& d : kDraws) {
      SCOPED_TRACE(std::string(d.name) + " shading " + std::to_string(shading));
      std::vector<uint8_t> pictures[2];
      for (const bool light : {true, false}) {
        S3DOpenGLDirectlyRenderer renderer(m_context.get());
        renderer.EnablePlaneProgram(light);
        // Both renderers get the same flags; the plane switch is the sole difference between the
        // two pictures.
        renderer.SetShadingFlag(shadingTextureSmoothing | shading);
        ASSERT_EQ(renderer.AttachTargetImage(&target.image, nullptr, nullptr), 0);
        ASSERT_EQ(draw(renderer, d), 0);
        // Confirms which program really drew. Otherwise a plane program that never took the draw
        // would be compared with the full program against itself.
        EXPECT_EQ(m_context->GetCurrentProgram() == plane, light);
        pictures[light ? 1 : 0] = read();
        renderer.DetachTargetImage();
      }
      // Pixels the draw changed from the cleared colour.
      size_t covered = 0;
      // The clear colour 0xFF203040 in the byte order of glReadPixels.
      const uint8_t cleared[4] = {0x20, 0x30, 0x40, 0xFF};
      for (size_t i = 0; i < pictures[0].size(); i += 4) {
        covered += std::memcmp(&pictures[0][i], cleared, 4) != 0 ? 1 : 0;
      }
      // Two empty pictures would also be equal, so the draw has to change more than 20 pixels
      // before the comparison counts.
      EXPECT_GT(covered, 20u) << "the draw left too little to compare";
      // Exact equality with no tolerance: which program draws a plane must not be visible in the
      // result.
      EXPECT_EQ(pictures[1], pictures[0]);
    }
  }
  // Situations the plane program has to leave alone. Each entry changes the renderer's state and
  // then makes the plain draw from the table.
  const struct {
    const char* name;
    std::function<int(S3DOpenGLDirectlyRenderer&)> draw;
  } kRefused[] = {
      {"3D frame",
       [&](S3DOpenGLDirectlyRenderer& r) {
         r.Begin3DRenderer(0);
         return draw(r, kDraws[0]);
       }},
      {"fog",
       [&](S3DOpenGLDirectlyRenderer& r) {
         r.EnableFog(true);
         return draw(r, kDraws[0]);
       }},
  };
  for (const auto& c : kRefused) {
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    ASSERT_EQ(renderer.AttachTargetImage(&target.image, nullptr, nullptr), 0);
    ASSERT_EQ(c.draw(renderer), 0);
    // Checked from both sides: the renderer's own program is current, and it is not the plane
    // program.
    EXPECT_EQ(m_context->GetCurrentProgram(), renderer.GetCurrentProgram()) << c.name;
    EXPECT_NE(m_context->GetCurrentProgram(), plane) << c.name;
    renderer.DetachTargetImage();
  }
}

}  // namespace

// What the built-in image effects draw (Mesa, EGL surfaceless): an image
// drawn through an effect onto a target of the image's size, one texel a
// pixel, against the same image drawn through the same shader with the
// effect doing nothing, so the material and colour stages of the default
// shader cancel out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/scene/composer/s3d_effect_sample_perspective.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

namespace {

using ZorvikGL::S3DCustomShader;

class EffectPixelsTest : public ZorvikTest::DeviceFixture {
 protected:
  template <class Effect>
  Effect* BuiltIn(const char16_t* name) {
    S3DCustomShader* shader = m_context->CreateBuiltInShader(name);
    return shader != nullptr ? vkl_cast<Effect>(shader) : nullptr;
  }

  // The image over the whole side × side target bound now through shader,
  // its texture coordinates from 0 to span (texels by default); set, run
  // with the shader in use, gives its uniforms.
  template <class Set>
  void DrawImageInto(ZorvikGL::ZGLOpenGLDefaultShader& shader, ZorvikGL::ZGLImage& image, int side, Set set,
                     float span = 0) {
    span = span > 0 ? span : float(side);
    EXPECT_EQ(shader.BeginRendering(), 0);
    shader.SetPerspectiveMatrix(ZorvikGL::S4DMatrix{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1});
    ZorvikGL::S3DMaterial material;
    material.front.flagsShading = ZorvikGL::shadingTextureMapping | ZorvikGL::shadingSingleSidePlane;
    material.frontTextures[0] = {&image, {}, ZorvikGL::textureMain, 1.0f, 0.0f};
    shader.ApplyMaterial(&material, false, 0, 0, 0, 0);
    set();
    {
      ZorvikTest::ShaderTestMesh mesh(shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, span, span));
      mesh.Draw();
    }
    shader.ApplyMaterial(nullptr, false, 0, 0, 0, 0);
    m_context->UseProgram(nullptr);
  }
  // The same onto a target of its own: its RGBA rows from the bottom.
  template <class Set>
  std::vector<uint8_t> DrawImage(ZorvikGL::ZGLOpenGLDefaultShader& shader, ZorvikGL::ZGLImage& image, int side,
                                 Set set, float span = 0) {
    ZorvikTest::ShaderTestTarget target(side, 0, 0, 0, 0);
    EXPECT_TRUE(target.IsComplete());
    DrawImageInto(shader, image, side, set, span);
    return target.Read();
  }

  // A side × side depth image of depthOf(x, y), on the device.
  template <class Depth>
  void MakeDepthImage(ZorvikGL::ZGLImage& image, int side, Depth depthOf) {
    ASSERT_EQ(image.CreateBuffer(side, side, ZorvikGL::formatDepth, 32), 0);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* bits = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const float value = depthOf(x, y);
        std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &value, 4);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    // Images reach the device before a shader samples them.
    m_context->CommitDeviceImage(&image, 0);
  }

  static uint32_t Pixel(const std::vector<uint8_t>& pixels, int side, int x, int y) {
    const uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
        return false;
      }
    }
    return true;
  }

  // A side × side view seen from a screen distance of side pixels, z from
  // 1 to 100, as a scene's perspective; and the sample perspective the
  // effect items make of it for layers of that size.
  static constexpr float kNear = 1.0f, kFar = 100.0f;
  static void SamplePerspective(int side, float sample[16]) {
    const float s = float(side), half = s / 2;
    const float perspective[16] = {s / half, 0, 0, 0, 0, -s / half, 0, 0,
                                   0, 0, (kFar + kNear) / (kFar - kNear), -2 * kFar * kNear / (kFar - kNear),
                                   0, 0, 1, 0};
    ZorvikGL::S3DEffectSamplePerspective(perspective, ZorvikGL::ZGLSize{side, side}, sample);
  }
  // What the depth buffer holds for a point at view depth z.
  static float StoredDepth(float z) {
    return 0.5f * ((kFar + kNear) / (kFar - kNear) - 2 * kFar * kNear / (kFar - kNear) / z) + 0.5f;
  }
};

// Cells three texels wide show the texel at their centre: each 3 × 3 block
// of the target is one texel of the plain drawing.
TEST_F(EffectPixelsTest, TheMosaicShowsEachCellsCentreTexel) {
  auto* mosaic = BuiltIn<ZorvikGL::ZGLOpenGLSimpleMosaicShader>(u"SIMPLE_MOSAIC");
  ASSERT_NE(mosaic, nullptr);
  constexpr int kSide = 12;
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int x, int y) {
    return 0xFF000000u | uint32_t(20 * x + 10) << 16 | uint32_t(20 * y + 10) << 8 | 0x80u;
  });
  // A cell of one texel shows every texel as it is.
  const std::vector<uint8_t> plain =
      DrawImage(*mosaic, image.image, kSide, [&] { EXPECT_EQ(mosaic->SetMosaicSize(1.0f, 1.0f), 0); });
  const std::vector<uint8_t> cells = DrawImage(*mosaic, image.image, kSide, [&] { mosaic->SetMosaicSize(3.0f, 3.0f); });
  int distinct = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const uint32_t expected = Pixel(plain, kSide, x / 3 * 3 + 1, y / 3 * 3 + 1);
      EXPECT_TRUE(Near(Pixel(cells, kSide, x, y), expected, 1))
          << x << "," << y << ": " << std::hex << Pixel(cells, kSide, x, y) << " " << expected;
      distinct += Near(Pixel(cells, kSide, x, y), Pixel(plain, kSide, x, y), 1) ? 0 : 1;
    }
  }
  // The plain drawing has a colour a texel: most pixels changed.
  EXPECT_GT(distinct, kSide * kSide / 2);
}

// One white column on black, blurred along the rows: the columns beside it
// show the weights (the drawing of black and of white as 0 and 1), and the
// rows are left alone.
TEST_F(EffectPixelsTest, TheGaussianBlurSpreadsAColumnByItsWeights) {
  auto* blur = BuiltIn<ZorvikGL::ZGLOpenGLGaussianBlurShader>(u"GAUSSIAN_BLUR_1X9");
  ASSERT_NE(blur, nullptr);
  constexpr int kSide = 16;
  constexpr int kColumn = 8;
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide,
                                    [](int x, int) { return x == kColumn ? 0xFFFFFFFFu : 0xFF000000u; });
  const std::vector<uint8_t> plain =
      DrawImage(*blur, image.image, kSide, [&] { EXPECT_EQ(blur->SetBlurRadius(0.0), 0); });
  const double radius = 1.5;
  const std::vector<uint8_t> blurred = DrawImage(*blur, image.image, kSide, [&] {
    blur->SetBlurRadius(radius);
    blur->SetWeightTotal(1.0);
    EXPECT_EQ(blur->SetSamplingDirection(1.0, 0.0), 0);
  });
  float weights[9];
  ZorvikGL::S3DGaussianBlurShaderInterface::ComputeGaussianWeights(radius, 1.0, weights);
  const double black = plain[0], white = plain[size_t(kColumn) * 4];
  ASSERT_GT(white - black, 100.0);
  for (int y : {0, 7, 15}) {
    // Column 0 would see the column again where the texture repeats.
    for (int x = 1; x < kSide; ++x) {
      const double expected = black + weights[std::abs(x - kColumn)] * (white - black);
      EXPECT_NEAR(blurred[(size_t(y) * kSide + x) * 4], expected, 2.0) << x << "," << y;
    }
  }
}

// With the blur's growth raised to the power 0 each pixel's taps step one
// texel along the line from the centre: on the centre's row that is the
// row blur, on its column the column blur, and the centre itself stays.
TEST_F(EffectPixelsTest, TheRadialBlurRunsAlongTheLinesFromItsCentre) {
  auto* radial = BuiltIn<ZorvikGL::ZGLOpenGLGaussianRadialBlurShader>(u"GAUSSIAN_RADIAL_BLUR_X9");
  ASSERT_NE(radial, nullptr);
  constexpr int kSide = 16;
  constexpr int kCentre = 8;
  constexpr int kLine = 12;
  // A white column and a white row, both off the centre.
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int x, int y) {
    return x == kLine || y == kLine ? 0xFFFFFFFFu : 0xFF000000u;
  });
  const std::vector<uint8_t> plain =
      DrawImage(*radial, image.image, kSide, [&] { EXPECT_EQ(radial->SetBlurRadius(0.0), 0); });
  const double radius = 1.5;
  const std::vector<uint8_t> blurred = DrawImage(*radial, image.image, kSide, [&] {
    radial->SetBlurRadius(radius);
    EXPECT_EQ(radial->SetRadialCenter(kCentre + 0.5, kCentre + 0.5), 0);
    EXPECT_EQ(radial->SetSamplingUnit(1.0), 0);
    EXPECT_EQ(radial->SetBlurScale(1.0, 0.0), 0);
  });
  float weights[9];
  ZorvikGL::S3DGaussianBlurShaderInterface::ComputeGaussianWeights(radius, 1.0, weights);
  const double black = plain[0], white = plain[size_t(kLine) * 4];
  ASSERT_GT(white - black, 100.0);
  auto at = [&](int x, int y) { return double(blurred[(size_t(y) * kSide + x) * 4]); };
  EXPECT_NEAR(at(kCentre, kCentre), black, 2.0);
  for (int i = 1; i < kSide; ++i) {
    if (i == kCentre) {
      continue;
    }
    const int tap = std::abs(i - kLine);
    const double expected = black + (tap < 9 ? weights[tap] : 0.0) * (white - black);
    EXPECT_NEAR(at(i, kCentre), expected, 2.0) << "row, " << i;
    EXPECT_NEAR(at(kCentre, i), expected, 2.0) << "column, " << i;
  }
}

// Both wire frames draw each triangle's edges in its vertices' colour: a
// quad of two triangles over the whole target (by its positions, or laid
// where its texture coordinates lie) shows the diagonal they share, and
// nothing inside either triangle.
TEST_F(EffectPixelsTest, TheWireFramesDrawTheTrianglesEdgesOnly) {
  if (!m_context->GetCapabilities().geometryShader) {
    GTEST_SKIP() << "no geometry shaders";
  }
  constexpr int kSide = 16;
  for (const char16_t* name : {u"SIMPLE_WIRE_FRAME", u"SIMPLE_UV_WIRE_FRAME"}) {
    SCOPED_TRACE(SSystem::SString(name).GetMultiByte());
    auto* wire = BuiltIn<ZorvikGL::ZGLOpenGLDefaultShader>(name);
    ASSERT_NE(wire, nullptr);
    ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 0);
    ASSERT_EQ(wire->BeginRendering(), 0);
    wire->SetPerspectiveMatrix(ZorvikGL::S4DMatrix{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1});
    std::vector<ZorvikTest::ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
    for (ZorvikTest::ShaderTestVertex& vertex : quad) {
      const uint8_t mul[4] = {0xC0, 0x40, 0x00, 0xFF}, add[4] = {0x00, 0x00, 0x20, 0x00};
      std::copy(mul, mul + 4, vertex.mul);
      std::copy(add, add + 4, vertex.add);
    }
    {
      ZorvikTest::ShaderTestMesh mesh(*wire, quad);
      mesh.Draw();
    }
    m_context->UseProgram(nullptr);
    const std::vector<uint8_t> pixels = target.Read();
    int lit = 0;
    for (int i = 1; i + 1 < kSide; ++i) {
      lit += Near(Pixel(pixels, kSide, i, i), 0xC04020, 2) ? 1 : 0;
    }
    EXPECT_GE(lit, kSide - 4);
    for (int i = 3; i + 3 < kSide; ++i) {
      EXPECT_EQ(Pixel(pixels, kSide, i, i - 2), 0u) << i;
      EXPECT_EQ(Pixel(pixels, kSide, i - 2, i), 0u) << i;
    }
  }
}

// Drawn with a depth image, each pixel takes its depth from the image where
// the sample transform puts it (here texel for pixel), whatever depth the
// surface itself has.
TEST_F(EffectPixelsTest, DrawingWithDepthTakesEachPixelsDepthFromTheImage) {
  auto* draw = BuiltIn<ZorvikGL::ZGLOpenGLDrawWithDepthShader>(u"DRAW_WITH_DEPTH");
  ASSERT_NE(draw, nullptr);
  constexpr int kSide = 16;
  auto depthOf = [](int x, int y) { return float(x + kSide * y + 1) / float(2 * kSide * kSide); };
  ZorvikGL::ZGLImage depth;
  MakeDepthImage(depth, kSide, depthOf);
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int, int) { return 0xFF808080u; });
  using ZorvikGL::g_gl;
  ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 0);
  g_gl.glEnable(GL_DEPTH_TEST);
  g_gl.glDepthFunc(GL_ALWAYS);
  DrawImageInto(*draw, image.image, kSide, [&] {
    // Texture coordinates in texels to the depth image's unit square.
    const float sample[16] = {1.0f / kSide, 0, 0, 0, 0, 1.0f / kSide, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(draw->SetSamplePerspective(sample), 0);
    EXPECT_EQ(draw->SetDepthImage(&depth), 0);
    g_gl.glDepthMask(GL_TRUE);
  });
  std::vector<float> depths(size_t(kSide) * kSide);
  g_gl.glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  g_gl.glDepthFunc(GL_LESS);
  g_gl.glDisable(GL_DEPTH_TEST);
  g_gl.glDepthMask(GL_FALSE);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      EXPECT_NEAR(depths[size_t(y) * kSide + x], depthOf(x, y), 1e-5) << x << "," << y;
    }
  }
  m_context->ReleaseDeviceImage(&depth);
}

// The blender covers the sharp image with this one as far as each pixel's
// point (its depth rebuilt from the depth image through the scene's
// perspective, w = z) lies before or beyond the focus, over the near or the
// far range. The first column lies on the near plane, the others step away
// to well inside the far plane.
TEST_F(EffectPixelsTest, TheDepthBlenderCoversAsFarAsThePointIsOutOfFocus) {
  auto* blender = BuiltIn<ZorvikGL::ZGLOpenGLDepthBlenderShader>(u"DEPTH_BLENDER");
  ASSERT_NE(blender, nullptr);
  constexpr int kSide = 16;
  constexpr double kNearRange = 4.0, kFarRange = 8.0;
  auto distanceOf = [](int x) { return double(kNear) + 0.5 * x; };
  ZorvikGL::ZGLImage depth;
  MakeDepthImage(depth, kSide, [&](int x, int) { return StoredDepth(float(distanceOf(x))); });
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int, int) { return 0xFFC08040u; });
  auto blend = [&](double focus) {
    return DrawImage(*blender, image.image, kSide, [&] {
      EXPECT_EQ(blender->SetDepthImage(&depth), 0);
      EXPECT_EQ(blender->SetPerspectiveDepth((kFar + kNear) / (kFar - kNear), -2.0 * kFar * kNear / (kFar - kNear)), 0);
      EXPECT_EQ(blender->SetFocusRange(kNearRange, kFarRange), 0);
      EXPECT_EQ(blender->SetFocusDepth(focus), 0);
    });
  };
  // Everything far before a focus far away: covered whole.
  const std::vector<uint8_t> whole = blend(1000.0);
  ASSERT_GT(whole[0], 100);
  for (double focus : {4.0, 1.0, 8.5}) {
    const std::vector<uint8_t> blended = blend(focus);
    for (int x = 0; x < kSide; ++x) {
      const double away = distanceOf(x) - focus;
      const double cover = std::clamp(away < 0 ? -away / kNearRange : away / kFarRange, 0.0, 1.0);
      for (int y : {0, kSide - 1}) {
        const size_t at = (size_t(y) * kSide + x) * 4;
        EXPECT_NEAR(blended[at], whole[at] * cover, 2.0) << "focus " << focus << " at " << x << "," << y;
      }
    }
  }
  m_context->ReleaseDeviceImage(&depth);
}

// A vector light shining into the view over stored normals (one tilt a
// column, facing the viewer at the first) adds its colour times the
// cosine between the light and each normal.
TEST_F(EffectPixelsTest, TheDelayedLightLightsTheStoredNormals) {
  auto* light = BuiltIn<ZorvikGL::ZGLOpenGLDelayLightShader>(u"DELAY_LIGHT");
  ASSERT_NE(light, nullptr);
  constexpr int kSide = 16;
  constexpr double kStep = 5.0 * 3.14159265358979 / 180.0;
  ZorvikGL::ZGLImage depth;
  MakeDepthImage(depth, kSide, [](int, int) { return StoredDepth(10.0f); });
  auto encoded = [](double component) { return uint32_t(std::lround((component * 0.5 + 0.5) * 255.0)); };
  ZorvikTest::ShaderTestImage normals(m_context.get(), kSide, kSide, [&](int x, int) {
    return 0xFF000000u | encoded(std::sin(x * kStep)) << 16 | encoded(0.0) << 8 | encoded(std::cos(x * kStep));
  });
  ZorvikTest::ShaderTestImage specular(m_context.get(), kSide, kSide, [](int, int) { return 0xFF000000u; });
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int, int) { return 0xFFFFFFFFu; });
  ZorvikGL::ZGLImageObject* targets[6] = {nullptr, nullptr, &normals.image, nullptr, nullptr, &specular.image};
  const std::vector<uint8_t> pixels = DrawImage(*light, image.image, kSide, [&] {
    float sample[16];
    SamplePerspective(kSide, sample);
    EXPECT_EQ(light->SetSamplePerspective(sample), 0);
    EXPECT_EQ(light->SetSourceImages(targets, 6, &depth), 0);
    EXPECT_EQ(light->SetReflectance(1.0f, 0.0f), 0);
    EXPECT_EQ(light->SetAirScattering(0.0f, 1.0f), 0);
    const ZorvikGL::S3DLightEntry entry{ZorvikGL::lightTypeVector, 0xFF8040, 1, 0, {}, {0, 0, 1, 0}, 0, 0, {}};
    EXPECT_EQ(light->SetLight(entry), 0);
  });
  for (int x = 0; x < kSide; ++x) {
    const double cosine = std::cos(x * kStep);
    const uint8_t* p = &pixels[size_t(kSide / 2 * kSide + x) * 4];
    EXPECT_NEAR(p[0], 255.0 * cosine, 3.0) << x;
    EXPECT_NEAR(p[1], 128.0 * cosine, 3.0) << x;
    EXPECT_NEAR(p[2], 64.0 * cosine, 3.0) << x;
  }
  m_context->ReleaseDeviceImage(&depth);
}

// A point light one unit in front of a wall facing the viewer at depth 10:
// the wall point straight behind it is lit most, and the light falls off
// with the distance across the wall, the same each way; the point rebuilt
// under each pixel is where the sample perspective puts it, so nothing is
// NaN and nothing is lit from behind.
TEST_F(EffectPixelsTest, ThePointDelayedLightLightsTheWallPointBehindItMost) {
  auto* light = BuiltIn<ZorvikGL::ZGLOpenGLDelayLightShader>(u"DELAY_LIGHT");
  ASSERT_NE(light, nullptr);
  constexpr int kSide = 16;
  ZorvikGL::ZGLImage depth;
  MakeDepthImage(depth, kSide, [](int, int) { return StoredDepth(10.0f); });
  ZorvikTest::ShaderTestImage normals(m_context.get(), kSide, kSide, [](int, int) { return 0xFF8080FFu; });
  ZorvikTest::ShaderTestImage specular(m_context.get(), kSide, kSide, [](int, int) { return 0xFF000000u; });
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int, int) { return 0xFFFFFFFFu; });
  ZorvikGL::ZGLImageObject* targets[6] = {nullptr, nullptr, &normals.image, nullptr, nullptr, &specular.image};
  const std::vector<uint8_t> pixels = DrawImage(*light, image.image, kSide, [&] {
    float sample[16];
    SamplePerspective(kSide, sample);
    light->SetSamplePerspective(sample);
    light->SetSourceImages(targets, 6, &depth);
    light->SetReflectance(1.0f, 0.0f);
    light->SetAirScattering(0.0f, 1.0f);
    // In the light's view space y points up; the wall pixel (x, y) shows
    // the point ((x + 0.5 - 8) × 10 / 16, (8 - y - 0.5) × 10 / 16, 10).
    // Behind the light: the pixel (11, 4) of the drawing's rows.
    const float along = (11 + 0.5f - 8) * 10 / 16.0f, up = (8 - 4 - 0.5f) * 10 / 16.0f;
    ZorvikGL::S3DLightEntry entry{ZorvikGL::lightTypePoint, 0xFFFFFF, 1, 1, {along, up, 9.0f, 1}, {0, 0, 1, 0},
                                  0, 0, {}};
    light->SetLight(entry);
  });
  // Rows of the read come from the bottom: the drawing's row 4 is read row 4
  // (the drawing laid its rows so).
  auto level = [&](int x, int y) { return int(pixels[(size_t(y) * kSide + x) * 4]); };
  int brightest = 0, bx = -1, by = -1;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (level(x, y) > brightest) {
        brightest = level(x, y);
        bx = x;
        by = y;
      }
    }
  }
  EXPECT_NEAR(brightest, 255, 3) << "one unit away, head on";
  EXPECT_EQ(bx, 11);
  EXPECT_TRUE(by == 4 || by == kSide - 1 - 4) << by;
  for (int d = 1; d < 4; ++d) {
    EXPECT_LT(level(11 + d, by), level(11 + d - 1, by)) << d;
    EXPECT_NEAR(level(11 + d, by), level(11 - d, by), 2) << d;
  }
  EXPECT_GT(level(0, by), 0) << "far across the wall, still lit";
  EXPECT_LT(level(0, by), brightest / 4);
  m_context->ReleaseDeviceImage(&depth);
}

// The composer's drawn image is the sampling result: its alpha, the
// occlusion, turns the ambient layer's share of the composed colour
// towards the shade colour (black here); its colour, the indirect light,
// is added by the GI blend ratio.
TEST_F(EffectPixelsTest, TheSSGIComposerShadesTheAmbientShareByTheOcclusionAndAddsTheIndirectLight) {
  auto* composer = BuiltIn<ZorvikGL::ZGLOpenGLSSGIComposerShader>(u"DEFAULT_SSGI_COMPOSER");
  ASSERT_NE(composer, nullptr);
  constexpr int kSide = 16;
  constexpr int kLit = 8;  // columns from here: fully occluded, with light
  ZorvikTest::ShaderTestImage composed(m_context.get(), kSide, kSide, [](int, int) { return 0xFFC0C0C0u; });
  ZorvikTest::ShaderTestImage ambient(m_context.get(), kSide, kSide, [](int, int) { return 0xFF404040u; });
  ZorvikTest::ShaderTestImage sampled(m_context.get(), kSide, kSide, [](int x, int) {
    return x < kLit ? uint32_t(x * 32) << 24 : 0xFF201000u;
  });
  ZorvikGL::ZGLImageObject* targets[5] = {&composed.image, nullptr, nullptr, nullptr, &ambient.image};
  const std::vector<uint8_t> pixels = DrawImage(*composer, sampled.image, kSide, [&] {
    const uint32_t black = 0;
    EXPECT_EQ(composer->SetSourceImages(targets, 5), 0);
    EXPECT_EQ(composer->SetSamplingScale(1.0f, 1.0f), 0);
    EXPECT_EQ(composer->SetAOShadeColor(&black), 0);
    EXPECT_EQ(composer->SetBlend(1.0f, 0.5f), 0);
  });
  for (int x = 0; x < kSide; ++x) {
    const uint8_t* p = &pixels[size_t(kSide / 2 * kSide + x) * 4];
    if (x < kLit) {
      const double shaded = 0xC0 - 0x40 * (x * 32 / 255.0);
      EXPECT_NEAR(p[0], shaded, 2.0) << x;
      EXPECT_NEAR(p[2], shaded, 2.0) << x;
    } else {
      EXPECT_NEAR(p[0], 0x80 + 0x10, 2.0) << x;
      EXPECT_NEAR(p[1], 0x80 + 0x08, 2.0) << x;
      EXPECT_NEAR(p[2], 0x80, 2.0) << x;
    }
  }
}

// A wall facing the viewer at depth 10 with a bar one unit nearer down
// its middle columns (6 to 9): the wall beside the bar is occluded (some
// samples of the half sphere above it lie behind the bar), the open wall
// and the bar's flat top are not. The indirect light is the emission and
// lit diffusion where the samples land.
TEST_F(EffectPixelsTest, TheSSGISamplerOccludesTheWallBesideTheBarOnly) {
  auto* sampler = BuiltIn<ZorvikGL::ZGLOpenGLSSGISamplingShader>(u"DEFAULT_SSGI_SAMPPLER");
  ASSERT_NE(sampler, nullptr);
  constexpr int kSide = 16;
  auto onBar = [](int x) { return x >= 6 && x <= 9; };
  ZorvikGL::ZGLImage depth;
  MakeDepthImage(depth, kSide, [&](int x, int) { return StoredDepth(onBar(x) ? 9.0f : 10.0f); });
  ZorvikTest::ShaderTestImage normals(m_context.get(), kSide, kSide, [](int, int) { return 0xFF8080FFu; });
  ZorvikTest::ShaderTestImage emission(m_context.get(), kSide, kSide, [](int, int) { return 0xFF402010u; });
  ZorvikTest::ShaderTestImage diffusion(m_context.get(), kSide, kSide, [](int, int) { return 0xFF202020u; });
  ZorvikGL::ZGLImageObject* targets[6] = {&emission.image, &emission.image, &normals.image,
                                          &diffusion.image, nullptr, &diffusion.image};
  const std::vector<uint8_t> pixels = DrawImage(*sampler, emission.image, kSide, [&] {
    float sample[16];
    SamplePerspective(kSide, sample);
    EXPECT_EQ(sampler->SetSamplePerspective(sample), 0);
    sampler->SetSourceImages(targets, 6, &depth);
    // 32 pixels at the screen's distance (16): two view units.
    EXPECT_EQ(sampler->SetReach(32.0f, 1.0f), 0);
    EXPECT_EQ(sampler->SetAOSamplingCount(16), 0);
    EXPECT_EQ(sampler->SetGISamplingCount(16), 0);
    EXPECT_EQ(sampler->SetDiffusionLuminousness(0.5f), 0);
  });
  auto at = [&](int x, int y) { return &pixels[(size_t(y) * kSide + x) * 4]; };
  for (int y : {3, 8, 12}) {
    SCOPED_TRACE(y);
    EXPECT_GT(at(5, y)[3], 25) << "left of the bar";
    EXPECT_GT(at(10, y)[3], 25) << "right of the bar";
    for (int x : {0, 1, 14, 15, 7, 8}) {
      EXPECT_LE(at(x, y)[3], 2) << x;
    }
  }
  for (const uint8_t* p : {at(8, 8), at(1, 3)}) {
    EXPECT_NEAR(p[0], 0x40 + 0x20 / 2, 2);
    EXPECT_NEAR(p[1], 0x20 + 0x20 / 2, 2);
    EXPECT_NEAR(p[2], 0x10 + 0x20 / 2, 2);
  }
  m_context->ReleaseDeviceImage(&depth);
}

// The water's bump waves tilt the lit surface's normal along their
// direction only: without them a flat quad lit head on is one colour; with
// a wave along u its columns change and its rows stay alike.
TEST_F(EffectPixelsTest, TheWatersBumpWavesShadeAlongTheirDirection) {
  auto* water = BuiltIn<ZorvikGL::ZGLOpenGLSimpleWaterShader>(u"SIMPLE_WATER");
  ASSERT_NE(water, nullptr);
  constexpr int kSide = 16;
  ZorvikTest::ShaderTestImage image(m_context.get(), kSide, kSide, [](int, int) { return 0xFFFFFFFFu; });
  auto draw = [&](float bump) {
    ZorvikGL::S3DSimpleWaterShaderInterface::WaveParameters parameters{};
    parameters.bump[0] = {bump, 2.0f * 3.14159265f / 8.0f, 0.0f, 1.0f, 0.0f};
    parameters.axisX[0] = 1.0f;
    parameters.axisY[2] = 1.0f;
    parameters.amplitude = 1.0f;
    parameters.normalAmplitude = 1.0f;
    parameters.cascadeFarZ = 300.0f;
    parameters.cascadeAmplitude1 = 1.0f;
    ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 0);
    EXPECT_EQ(water->BeginRendering(), 0);
    water->SetPerspectiveMatrix(ZorvikGL::S4DMatrix{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1});
    const ZorvikGL::S3DLightEntry lights[2] = {
        {ZorvikGL::lightTypeAmbient, 0x202020, 1, 0, {}, {}, 0, 0, {}},
        {ZorvikGL::lightTypeVector, 0xFFFFFF, 1, 0, {}, {0, 0, -1, 0}, 0, 0, {}}};
    water->SetLights(lights, 2);
    ZorvikGL::S3DMaterial material;
    ZorvikTest::LitSurface(material.front);
    material.front.flagsShading = ZorvikGL::shadingMethodPhong | ZorvikGL::shadingTextureMapping;
    material.frontTextures[0] = {&image.image, {}, ZorvikGL::textureMain, 1.0f, 0.0f};
    water->ApplyMaterial(&material, false, 0, 0, 0, 0);
    EXPECT_EQ(water->SetWaves(parameters), 0);
    {
      ZorvikTest::ShaderTestMesh mesh(*water, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, kSide, kSide));
      mesh.Draw();
    }
    water->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
    m_context->UseProgram(nullptr);
    return target.Read();
  };
  auto red = [&](const std::vector<uint8_t>& pixels, int x, int y) { return int(pixels[(size_t(y) * kSide + x) * 4]); };
  const std::vector<uint8_t> calm = draw(0.0f);
  const std::vector<uint8_t> waves = draw(1.5f);
  int lowest = 255, highest = 0;
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      EXPECT_NEAR(red(calm, x, y), red(calm, 0, 0), 1) << x << "," << y;
      EXPECT_NEAR(red(waves, x, y), red(waves, x, 0), 1) << x << "," << y;
    }
    lowest = std::min(lowest, red(waves, x, 0));
    highest = std::max(highest, red(waves, x, 0));
  }
  EXPECT_GT(red(calm, 0, 0), 100);
  EXPECT_GT(highest - lowest, 40);
}

}  // namespace

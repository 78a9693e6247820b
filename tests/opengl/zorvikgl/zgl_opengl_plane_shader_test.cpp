// The light program of unlit 2D draws on Mesa's software renderer: for
// every kind of draw it takes (plain, alpha, colour-multiplied, clipped,
// filled) it writes the very bytes the non-shading default program writes when
// both are driven by the same calls the renderers make; and it refuses
// the materials whose look needs the full program. An upload between two
// draws of one image leaves it drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/s2d_vector.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"

namespace {

using namespace ZorvikGL;

constexpr int kPlaneSide = 32;

// One draw as a renderer hands it to a program: a fan of points in target
// pixels with image texels as texture coordinates, one colour pair for
// every vertex, a material and a transparency.
struct PlaneDraw {
  const char* name;
  std::vector<S2DVector> points;
  std::vector<S2DVector> texels;  // empty: no image
  S3DVertexColorPair colours;
  uint64_t flags;
  ZGLPixelPair base;
  unsigned materialTransparency;
  unsigned transparency;
};

// How many bytes of two equally long readings lie more than tolerance apart.
size_t BytesApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  EXPECT_EQ(a.size(), b.size());
  size_t apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    apart += std::abs(int(a[i]) - int(b[i])) > tolerance ? 1 : 0;
  }
  return apart;
}

class PlaneShaderTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    ZorvikTest::DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    ASSERT_TRUE(m_context->BuildDefaultShader(0));
    m_full = vkl_cast<ZGLOpenGLDefaultShader>(m_context->GetDefaultShader(0));
    m_plane = ZGLOpenGLPlaneShader::ForContext(m_context.get());
    ASSERT_NE(m_full, nullptr);
    ASSERT_NE(m_plane, nullptr);
    // An 8 × 8 image with a colour and an alpha gradient in every texel.
    m_image = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), 8, 8, [](int x, int y) {
      const uint32_t alpha = 0x20u + uint32_t(x + 8 * y) * 3u;
      return alpha << 24 | uint32_t(x * 31) << 16 | uint32_t(y * 29) << 8 | uint32_t((x ^ y) * 17);
    });
  }
  void ReleaseBeforeFinalize() override { m_image.reset(); }

  // The bytes a draw leaves on a grey target through program, made
  // current afresh unless begin is false.
  std::vector<uint8_t> Draw(ZGLOpenGLDefaultShader& program, const PlaneDraw& draw, bool begin = true,
                            ZGLImageObject* image = nullptr) {
    ZorvikTest::ShaderTestTarget target(kPlaneSide, 0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_TRUE(target.IsComplete());
    if (begin) {
      EXPECT_EQ(program.BeginRendering(), 0);
    }
    program.SetPerspectiveMatrix(S4DMatrix{2.0f / kPlaneSide, 0, 0, -1, 0, 2.0f / kPlaneSide, 0, -1, 0, 0, 0, 0, 0, 0, 0, 1});
    program.SetModelViewMatrix(S4DMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
    S3DMaterial material;
    material.front.flagsShading = draw.flags;
    material.front.colorBase = draw.base;
    material.front.nTransparency = int32_t(draw.materialTransparency);
    if (!draw.texels.empty()) {
      material.frontTextures[0].pImage = image != nullptr ? image : &m_image->image;
      material.frontTextures[0].flagsTexture = textureMain;
    }
    EXPECT_TRUE(ZGLOpenGLPlaneShader::Takes(material, *m_full)) << draw.name;
    program.m_switches.rendererBlend = true;
    program.ForgetAppliedMaterial();
    const S3DMaterial* applied = &program == m_plane ? m_plane->DrawnMaterial(material) : &material;
    program.ApplyMaterial(applied, false, 0, 0, shadingNoZBuffer, 0);
    program.SetEffectColor(nullptr, draw.transparency);
    g_gl.glEnable(GL_BLEND);
    g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<S3DVertexPosition> positions;
    std::vector<uint32_t> indices;
    for (const S2DVector& p : draw.points) {
      positions.push_back({p.x, p.y, 0.0f, 1.0f});
    }
    for (uint32_t i = 1; i + 1 < draw.points.size(); ++i) {
      indices.insert(indices.end(), {0, i, i + 1});
    }
    const std::vector<S3DVertexColorPair> colours(positions.size(), draw.colours);
    EXPECT_EQ(program.DrawPrimitives(0, primitiveTriangle, uint32_t(indices.size()), uint32_t(positions.size()),
                                     positions.data(), nullptr, draw.texels.empty() ? nullptr : draw.texels.data(),
                                     colours.data(), indices.data()),
              0);
    program.m_switches.rendererBlend = false;
    return target.Read();
  }

  ZGLOpenGLDefaultShader* m_full = nullptr;
  ZGLOpenGLPlaneShader* m_plane = nullptr;
  std::unique_ptr<ZorvikTest::ShaderTestImage> m_image;
};

// A quad turned by about 20 degrees, so that its edges cut pixels and
// the texture is sampled between texels.
const std::vector<S2DVector> kTurnedQuad = {{9.0f, 2.5f}, {29.5f, 9.7f}, {22.3f, 30.1f}, {2.2f, 22.9f}};
const std::vector<S2DVector> kWholeImage = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
constexpr uint64_t kImage = shadingNoZBuffer | shadingVertexAlpha | shadingTextureMapping;
constexpr ZGLPixelPair kWhite{0xFFFFFF, 0};

TEST_F(PlaneShaderTest, EveryDrawItTakesWritesTheFullProgramsBytes) {
  const PlaneDraw kDraws[] = {
      {"plain", kTurnedQuad, kWholeImage, {0xFFFFFFFF, 0}, kImage | shadingTextureSmoothing, kWhite, 0, 0},
      {"plain, unsmoothed", kTurnedQuad, kWholeImage, {0xFFFFFFFF, 0}, kImage, kWhite, 0, 0},
      {"alpha", kTurnedQuad, kWholeImage, {0x80FFFFFF, 0}, kImage | shadingTextureSmoothing, kWhite, 40, 96},
      {"colour-multiplied", kTurnedQuad, kWholeImage, {0xC080C040, 0}, kImage | shadingTextureSmoothing, kWhite, 0,
       0},
      // A source clip: part of the image, on a five-sided clip shape.
      {"clipped",
       {{4.0f, 4.0f}, {27.0f, 6.0f}, {28.0f, 20.0f}, {16.0f, 29.0f}, {3.0f, 18.0f}},
       {{2.0f, 1.0f}, {6.6f, 1.4f}, {6.8f, 4.2f}, {4.4f, 6.0f}, {1.8f, 3.8f}},
       {0xFFFFFFFF, 0},
       kImage | shadingTextureSmoothing,
       kWhite,
       0,
       0},
      {"filled", kTurnedQuad, {}, {0xB0E03070, 0}, shadingNoZBuffer | shadingVertexAlpha, kWhite, 0, 64},
      {"tiled, one-sided", kTurnedQuad, {{-3, -2}, {11, -2}, {11, 12}, {-3, 12}}, {0xFFFFFFFF, 0},
       kImage | shadingTextureSmoothing | shadingTextureTiling | shadingSingleSidePlane, kWhite, 0, 0},
  };
  const std::vector<uint8_t> background = [&] {
    ZorvikTest::ShaderTestTarget target(kPlaneSide, 0.25f, 0.5f, 0.75f, 1.0f);
    return target.Read();
  }();
  for (const PlaneDraw& draw : kDraws) {
    SCOPED_TRACE(draw.name);
    const std::vector<uint8_t> full = Draw(*m_full, draw);
    const std::vector<uint8_t> light = Draw(*m_plane, draw);
    ASSERT_NE(full, background) << "the draw left nothing to compare";
    ASSERT_EQ(light.size(), full.size());
    size_t differing = 0, first = full.size();
    for (size_t i = 0; i < full.size(); ++i) {
      if (light[i] != full[i]) {
        ++differing;
        first = first < i ? first : i;
      }
    }
    EXPECT_EQ(differing, 0u) << "first at byte " << first << ": " << int(light[first]) << " against "
                             << int(full[first]);
  }
}

// An image uploaded between two draws of another one goes up through the
// unit the drawn image sits on and leaves that unit empty: the second draw
// binds its image again instead of reading nothing.
TEST_F(PlaneShaderTest, AnUploadBetweenTwoDrawsOfAnImageLeavesItDrawn) {
  const PlaneDraw plain{"plain", kTurnedQuad, kWholeImage, {0xFFFFFFFF, 0}, kImage, kWhite, 0, 0};
  for (ZGLOpenGLDefaultShader* program : {static_cast<ZGLOpenGLDefaultShader*>(m_plane), m_full}) {
    SCOPED_TRACE(program == m_full ? "full program" : "light program");
    const std::vector<uint8_t> first = Draw(*program, plain);
    ZorvikTest::ShaderTestImage other(m_context.get(), 4, 4, [](int, int) { return 0xFF00FF00u; });
    EXPECT_EQ(Draw(*program, plain, false), first);
  }
}

// Sprites showing parts of one image draw from its one texture, which
// stays bound from one draw to the next: each still reads its own part.
TEST_F(PlaneShaderTest, ReferencesOfOneImageDrawTheirOwnParts) {
  const ZGLImageRect leftHalf{0, 0, 4, 8}, rightHalf{4, 0, 4, 8};
  std::unique_ptr<ZGLImageObject> left(m_image->image.NewReference(&leftHalf, -1, 0));
  std::unique_ptr<ZGLImageObject> right(m_image->image.NewReference(&rightHalf, -1, 0));
  ASSERT_NE(nullptr, left);
  ASSERT_NE(nullptr, right);
  const PlaneDraw half{"half", kTurnedQuad, {{0, 0}, {4, 0}, {4, 8}, {0, 8}}, {0xFFFFFFFF, 0}, kImage, kWhite, 0, 0};
  const PlaneDraw rightOfWhole{"right of the whole image", kTurnedQuad, {{4, 0}, {8, 0}, {8, 8}, {4, 8}},
                               {0xFFFFFFFF, 0}, kImage, kWhite, 0, 0};
  for (ZGLOpenGLDefaultShader* program : {static_cast<ZGLOpenGLDefaultShader*>(m_plane), m_full}) {
    SCOPED_TRACE(program == m_full ? "full program" : "light program");
    const std::vector<uint8_t> expected = Draw(*program, rightOfWhole);
    const std::vector<uint8_t> first = Draw(*program, half, true, left.get());
    const std::vector<uint8_t> second = Draw(*program, half, false, right.get());
    EXPECT_NE(first, second) << "the second part was drawn where the first lies in the texture";
    EXPECT_EQ(BytesApart(second, expected, 1), 0u);
  }
}

TEST_F(PlaneShaderTest, MaterialsThatNeedTheFullProgramAreRefused) {
  const struct {
    const char* name;
    void (*change)(S3DMaterial&);
  } kCases[] = {
      {"lit (Gouraud)", [](S3DMaterial& m) { m.front.flagsShading |= shadingMethodGouraud; }},
      {"lit (Phong)", [](S3DMaterial& m) { m.front.flagsShading |= shadingMethodPhong; }},
      {"luminous texture", [](S3DMaterial& m) { m.front.flagsShading |= shadingLuminousTexture; }},
      {"alpha texture", [](S3DMaterial& m) { m.front.flagsShading |= shadingAlphaTexture; }},
      {"environment", [](S3DMaterial& m) { m.front.flagsShading |= shadingGEnvironmentMapping; }},
      {"emission target", [](S3DMaterial& m) { m.front.flagsShading |= shadingEmisiveTarget; }},
      {"trimmed", [](S3DMaterial& m) { m.front.flagsShading |= shadingTextureTriming; }},
      {"no vertex alpha", [](S3DMaterial& m) { m.front.flagsShading &= ~shadingVertexAlpha; }},
      {"material colour", [](S3DMaterial& m) { m.front.colorBase = {0xFFFF80, 0}; }},
      {"added material colour", [](S3DMaterial& m) { m.front.colorBase = {0xFFFFFF, 0x000010}; }},
      {"shade colour", [](S3DMaterial& m) { m.front.colorShade = {0x010000, 0}; }},
      {"added shade colour", [](S3DMaterial& m) { m.front.colorShade = {0, 0x000100}; }},
      {"deepness", [](S3DMaterial& m) { m.front.nDeepness = 12; }},
  };
  S3DMaterial plain;
  plain.front.flagsShading = kImage | shadingTextureSmoothing;
  plain.frontTextures[0].pImage = &m_image->image;
  EXPECT_TRUE(ZGLOpenGLPlaneShader::Takes(plain, *m_full));
  for (const auto& c : kCases) {
    S3DMaterial material = plain;
    c.change(material);
    EXPECT_FALSE(ZGLOpenGLPlaneShader::Takes(material, *m_full)) << c.name;
  }
}

// One program a context, found again under its name.
TEST_F(PlaneShaderTest, TheContextKeepsOneProgram) {
  EXPECT_EQ(ZGLOpenGLPlaneShader::ForContext(m_context.get()), m_plane);
  EXPECT_EQ(vkl_cast<ZGLOpenGLPlaneShader>(m_context->GetCustomShaderAs(ZGLOpenGLPlaneShader::kRegistryName)),
            m_plane);
  EXPECT_NE(m_plane->GetProgram(), 0u);
}

}  // namespace

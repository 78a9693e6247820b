// The direct OpenGL renderer on Mesa with programs built from features
// whose material lookup reads a volume or a stack of layers, and with
// shadow maps prepared on the device: a volume or layered texture shows
// the slice or layer the material's sub-texture z names, texel for texel
// as the flat program shows that slice's own image; a texture of another
// kind than the lookup's is left out; a prepared map is read once at the
// point, a raw one through four samples, and both shade a simple scene
// alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "shadow_depth_pass.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader_preamble.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace {

using namespace ZorvikGL;

constexpr int kLayerSide = 8;
constexpr unsigned kLayerCount = 4;
constexpr int kShadowSide = 32;

// Texel (x, y) of slice s: every slice and every texel of it its own.
uint32_t LayerTexel(unsigned slice, int x, int y) {
  return 0xFF000000u | (40u + 50u * slice) << 16 | uint32_t(20 + 28 * x) << 8 | uint32_t(20 + 28 * y);
}

// ARGB pixels of the bound frame buffer, side × side, GL's rows.
std::vector<uint32_t> LayersRead(int side) {
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  g_gl.glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> pixels(size_t(side) * side);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return pixels;
}

bool LayersNearGrey(uint32_t argb, int level) {
  constexpr int kTolerance = 8;
  return std::abs(int((argb >> 16) & 0xFF) - level) <= kTolerance &&
         std::abs(int((argb >> 8) & 0xFF) - level) <= kTolerance && std::abs(int(argb & 0xFF) - level) <= kTolerance;
}

// A feature of the library's own stages: no shading unless lit (Phong,
// per-pixel lighting), with the given switches.
S3DRenderDevice::ShaderFeature LayersFeature(int32_t switches, bool lit) {
  S3DRenderDevice::ShaderFeature feature{};
  feature.language = 1;
  feature.baseShader = lit ? 4 : 0;
  feature.variantFlags = switches | (lit ? 0x100 : 0);
  feature.renderTargets = 1;
  feature.limitBones = 16;
  feature.limitLights = 1;
  feature.Reset();
  return feature;
}

// A 3D or layered image of kLayerCount slices of LayerTexel, committed.
class LayeredTexture {
 public:
  LayeredTexture(ZGLOpenGLContext* context, uint64_t kind) {
    ZGLImageInfo info{};
    info.format = formatARGB;
    info.depth = 32;
    info.width = kLayerSide;
    info.height = kLayerSide;
    EXPECT_EQ(image.CreateBuffer(&info, kind, kLayerCount, 0), 0);
    ZGLImageBuffer* view = image.GetImageBuffer();
    ZGLImageBuffer* root = view->pParent != nullptr ? view->pParent : view;
    for (unsigned s = 0; s < kLayerCount; ++s) {
      for (int y = 0; y < kLayerSide; ++y) {
        for (int x = 0; x < kLayerSide; ++x) {
          const uint32_t texel = LayerTexel(s, x, y);
          std::memcpy(root->pPixels + int64_t(s * kLayerSide + y) * root->pitchLine + x * 4, &texel, 4);
        }
      }
    }
    EXPECT_EQ(context->CommitDeviceImage(&image, 0), 0);
  }
  ZGLMultiImage image;
};

class DirectlyRendererLayersTest : public ZorvikTest::DeviceFixture {
 protected:
  void ReleaseBeforeFinalize() override { m_target.reset(); }
  void BuildPrograms() {
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
  }
  // A program from feature on this context, with or without the prepared
  // shadow depth.
  std::unique_ptr<ZorvikTest::OwnedShaderProgram<ZGLOpenGLCustomShader>> Compile(
      const S3DRenderDevice::ShaderFeature& feature, bool prepared) {
    auto program = std::make_unique<ZorvikTest::OwnedShaderProgram<ZGLOpenGLCustomShader>>(m_context.get());
    ZGLCustomShaderTarget target = ZGLCustomShaderTarget::Of(*m_context);
    target.preparedShadowDepth = prepared;
    EXPECT_EQ(program->CompileShaderFeatureFor(feature, target, nullptr), 0) << program->GetBuildLog().GetMultiByte();
    EXPECT_EQ(program->GetVariant().preparedShadowDepth, prepared);
    return program;
  }
  // A renderer on a fresh side × side target, cleared to black, the camera
  // at the origin looking down z through a screen of distance screenZ.
  void Attach(S3DOpenGLDirectlyRenderer& renderer, int side, float screenZ) {
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), side, side, [](int, int) { return 0u; });
    ASSERT_EQ(renderer.AttachTargetImage(&m_target->image, nullptr, nullptr), 0);
    renderer.FillClearTarget(0xFF000000u, 0);
    const float screen[3] = {side / 2.0f, side / 2.0f, screenZ};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.SetZClipRange(1.0, 1000.0);
    renderer.SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
  }
  // A square facing the camera at depth z, texture coordinates over
  // 0 to uvSide (texels), counter-clockwise as seen.
  static void Square(S3DOpenGLDirectlyRenderer& r, S3DMaterial& material, float x0, float y0, float x1, float y1,
                     float z, float uvSide) {
    const S3DVertexPosition p[4] = {{x0, y0, z, 1}, {x1, y0, z, 1}, {x1, y1, z, 1}, {x0, y1, z, 1}};
    const S3DVertexPosition n[4] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    const S2DVector uv[4] = {{0, 0}, {uvSide, 0}, {uvSide, uvSide}, {0, uvSide}};
    const uint32_t indices[6] = {0, 3, 2, 0, 2, 1};
    EXPECT_EQ(r.AddIndexedTriangleList(&material, 0, 2, 4, p, n, uv, nullptr, indices), 0);
  }
  // The texture drawn unlit, texel for texel over the whole target,
  // through program with the material's sub-texture z.
  std::vector<uint32_t> DrawTextured(ZGLOpenGLCustomShader& program, ZGLImageObject* texture, float z) {
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer, kLayerSide, float(kLayerSide));
    EXPECT_EQ(renderer.AttachCustomShader(&program), 0);
    EXPECT_EQ(renderer.Begin3DRenderer(0), 0);
    S3DMaterial material;
    material.front.colorBase = {0xFFFFFF, 0};
    material.front.colorShade = {0, 0};
    material.front.flagsShading = shadingTextureMapping;
    material.frontTextures[0].pImage = texture;
    material.frontTextures[0].flagsTexture = textureMain;
    material.fpSubTextureZ = z;
    const float h = kLayerSide / 2.0f;
    Square(renderer, material, -h, -h, h, h, float(kLayerSide), float(kLayerSide));
    renderer.End3DRenderer(0);
    std::vector<uint32_t> pixels = LayersRead(kLayerSide);
    renderer.Finish();
    renderer.DetachTargetImage();
    return pixels;
  }

  std::unique_ptr<ZorvikTest::ShaderTestImage> m_target;
};

// Slice or layer z of a volume or layered texture, drawn through a program
// of that lookup, is the picture the flat program draws from that slice's
// own image. The texture's selected frame (its rows lie below the frames
// before it) moves nothing. A volume is sampled at its nearest slice,
// layers past the last read the last.
TEST_F(DirectlyRendererLayersTest, AVolumeOrLayeredTextureShowsTheSliceItsSubTextureZNames) {
  BuildPrograms();
  auto flat = Compile(LayersFeature(0, false), false);
  auto volume = Compile(LayersFeature(ZGLCustomShaderPreamble::kTexture3D, false), false);
  auto layers = Compile(LayersFeature(ZGLCustomShaderPreamble::kTextureArray, false), false);
  EXPECT_EQ(flat->GetMaterialTextureTarget(), uint32_t(GL_TEXTURE_2D));
  EXPECT_EQ(volume->GetMaterialTextureTarget(), uint32_t(GL_TEXTURE_3D));
  EXPECT_EQ(layers->GetMaterialTextureTarget(), uint32_t(GL_TEXTURE_2D_ARRAY));
  EXPECT_GE(volume->GetMaterialTextureUnit(), m_context->GetCapabilities().textureUnits);
  LayeredTexture volumeTexture(m_context.get(), bufferTexture3D);
  LayeredTexture layerTexture(m_context.get(), bufferTextureArray);
  volumeTexture.image.SelectFrame(2, 0);
  layerTexture.image.SelectFrame(1, 0);
  std::vector<std::vector<uint32_t>> expected;
  for (unsigned s = 0; s < kLayerCount; ++s) {
    ZorvikTest::ShaderTestImage slice(m_context.get(), kLayerSide, kLayerSide,
                                      [s](int x, int y) { return LayerTexel(s, x, y); });
    expected.push_back(DrawTextured(*flat, &slice.image, 0.0f));
    EXPECT_NE(expected[s][0], expected[s][kLayerSide * kLayerSide - 1]) << "slice " << s;
    if (s > 0) {
      EXPECT_NE(expected[s], expected[s - 1]) << "slice " << s;
    }
  }
  const struct {
    const char* name;
    bool volume;
    float z;
    unsigned slice;
  } kCases[] = {
      {"volume slice 0", true, 0.0f, 0},         {"volume slice 2", true, 2.0f, 2},
      {"volume near slice 3", true, 2.7f, 3},     {"volume past the last", true, 9.0f, 3},
      {"layer 1", false, 1.0f, 1},               {"layer 3", false, 3.0f, 3},
      {"layer 0 from a fraction", false, 0.4f, 0}, {"the default z: the last layer", false, 1024.0f, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> got = c.volume ? DrawTextured(*volume, &volumeTexture.image, c.z)
                                               : DrawTextured(*layers, &layerTexture.image, c.z);
    EXPECT_EQ(got, expected[c.slice]);
  }
}

// A program reads one kind of texture: one of another kind (a flat image
// through a volume lookup, a volume through the flat one) is left out and
// the surface drawn in its own colour, white.
TEST_F(DirectlyRendererLayersTest, ATextureOfAnotherKindThanTheLookupsIsLeftOut) {
  BuildPrograms();
  auto flat = Compile(LayersFeature(0, false), false);
  auto volume = Compile(LayersFeature(ZGLCustomShaderPreamble::kTexture3D, false), false);
  LayeredTexture volumeTexture(m_context.get(), bufferTexture3D);
  ZorvikTest::ShaderTestImage plain(m_context.get(), kLayerSide, kLayerSide,
                                    [](int x, int y) { return LayerTexel(0, x, y); });
  const std::vector<uint32_t> white(size_t(kLayerSide) * kLayerSide, 0xFFFFFFFFu);
  EXPECT_EQ(DrawTextured(*volume, &plain.image, 0.0f), white);
  EXPECT_EQ(DrawTextured(*flat, &volumeTexture.image, 0.0f), white);
  // The same program draws the kind it reads.
  EXPECT_NE(DrawTextured(*volume, &volumeTexture.image, 0.0f), white);
}

// The shadow scenes: a vector light straight ahead, the ambient light
// 0x40 and the light 0.5 of white, so a lit wall shows 192 and a shaded
// one 64; a map of kShadowSide texels, two units a texel, one texel a
// pixel of the receiver's view.
class DirectlyRendererPreparedShadowTest : public DirectlyRendererLayersTest {
 protected:
  void SetUp() override {
    DirectlyRendererLayersTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    BuildPrograms();
    ZGLImageInfo info{};
    info.format = formatDepth;
    info.depth = 32;
    info.width = kShadowSide;
    info.height = kShadowSide;
    m_depth = std::make_unique<ZGLImage>();
    ASSERT_EQ(m_depth->CreateBuffer(&info, 0, 1, 0), 0);
  }
  void ReleaseBeforeFinalize() override {
    m_depth.reset();
    DirectlyRendererLayersTest::ReleaseBeforeFinalize();
  }
  // The light's depth image of a square over world x0 … x1, y0 … y1 at
  // depth z, drawn from 100 back of (0, 0, 64).
  void DrawDepth(float x0, float y0, float x1, float y1, float z) {
    ZorvikTest::DrawShadowDepth(m_context.get(), *m_depth, kShadowSide, kLights[1], m_map,
                                [&](S3DOpenGLDirectlyRenderer& pass) {
                                  S3DMaterial occluder;
                                  Square(pass, occluder, x0, y0, x1, y1, z, 1.0f);
                                });
  }
  // The depth image's texels, its first row first.
  std::vector<float> ReadDepth() {
    ZGLOpenGLTextureBinding binding{};
    EXPECT_TRUE(g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), m_depth.get(), &binding));
    std::vector<float> depths(size_t(kShadowSide) * kShadowSide, -1.0f);
    g_gl.glBindTexture(GL_TEXTURE_2D, binding.name);
    g_gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    return depths;
  }
  // The wall at depth 64 over the whole view, drawn by program with map as
  // the light's shadow map.
  std::vector<uint32_t> DrawWall(ZGLOpenGLCustomShader& program, ZGLImageObject* map) {
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer, kShadowSide, 32.0f);
    renderer.SetLightEntries(kLights, 2);
    renderer.SetShadingFlag(0x404);
    EXPECT_EQ(renderer.AttachCustomShader(&program), 0);
    EXPECT_EQ(renderer.Begin3DRenderer(0), 0);
    renderer.SetShadowMap(1, map, &m_map, nullptr);
    S3DMaterial wall;
    ZorvikTest::LitSurface(wall.front);
    wall.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
    Square(renderer, wall, -32, -32, 32, 32, 64, 1.0f);
    renderer.End3DRenderer(0);
    std::vector<uint32_t> pixels = LayersRead(kShadowSide);
    renderer.Finish();
    renderer.DetachTargetImage();
    return pixels;
  }
  // Pixels whose grey level differs from expected (x, y), with the first
  // few named.
  static int Wrong(const std::vector<uint32_t>& got, const std::function<int(int, int)>& expected,
                   std::string& where) {
    int wrong = 0;
    for (int y = 0; y < kShadowSide; ++y) {
      for (int x = 0; x < kShadowSide; ++x) {
        const int level = expected(x, y);
        const uint32_t pixel = got[size_t(y) * kShadowSide + x];
        if (level >= 0 && !LayersNearGrey(pixel, level) && wrong++ < 4) {
          char text[48];
          std::snprintf(text, sizeof text, " (%d,%d) %08X", x, y, pixel);
          where += text;
        }
      }
    }
    return wrong;
  }

  static constexpr S3DLightEntry kLights[2] = {
      {lightTypeAmbient, 0x404040, 1.0f, 0, {}, {}, 0, 0, {}},
      {lightTypeVector | lightShadowMapping, 0xFFFFFF, 0.5f, 0, {}, {0, 0, 1, 0}, 0, 0, {}},
  };
  std::unique_ptr<ZGLImage> m_depth;
  S3DShadowMapInfo m_map{};
};

// An occluder over the left half shades the same pixels of the wall behind
// it through the prepared lookup as through the raw one (its edges, where
// the raw lookup's four samples part, left out).
TEST_F(DirectlyRendererPreparedShadowTest, APreparedLookupShadesASimpleSceneAsTheRawOneDoes) {
  auto prepared = Compile(LayersFeature(0, true), true);
  auto raw = Compile(LayersFeature(0, true), false);
  DrawDepth(-16, -16, 0, 16, 32);
  // The occluder's shadow: pixels 8 to 15 across, 8 to 23 down.
  const auto level = [](int x, int y) {
    const bool edge = (x >= 7 && x <= 16 && y >= 7 && y <= 24) &&
                      (x == 7 || x == 8 || x == 15 || x == 16 || y == 7 || y == 8 || y == 23 || y == 24);
    if (edge) {
      return -1;
    }
    return x >= 8 && x < 16 && y >= 8 && y < 24 ? 64 : 192;
  };
  for (const bool isPrepared : {true, false}) {
    SCOPED_TRACE(isPrepared ? "prepared" : "raw");
    std::string where;
    EXPECT_EQ(Wrong(DrawWall(isPrepared ? *prepared : *raw, m_depth.get()), level, where), 0) << where;
  }
}

// A map whose texels under a one-texel column are a little nearer than
// the wall and whose others are the farthest depth: the prepared lookup
// reads the column where it lies and shades it; the raw lookup's four
// samples half a texel aside read the column blended with its
// neighbours, farther than the wall, and shade nothing.
TEST_F(DirectlyRendererPreparedShadowTest, APreparedMapIsReadOnceAtThePoint) {
  auto prepared = Compile(LayersFeature(0, true), true);
  auto raw = Compile(LayersFeature(0, true), false);
  // Where a column two units wide lies in the map (world x 8 to 10, y -16
  // to 16: the receiver's pixel column 20, rows 8 to 23) ...
  DrawDepth(8, -16, 10, 16, 32);
  const std::vector<float> column = ReadDepth();
  // ... and the depth the lookup compares for the wall: its own depth with
  // the map's error gaps.
  DrawDepth(-32, -32, 32, 32, 64);
  const float wall = ReadDepth()[size_t(kShadowSide / 2) * kShadowSide + kShadowSide / 2];
  const float compared = wall * (1.0f - m_map.fpFixErrorGap) - m_map.fpVarErrorGap;
  ASSERT_GT(compared, 0.0f);
  ASSERT_LT(compared, 1.0f);
  // Nearer than the wall, yet blended half and half with the farthest
  // depth farther.
  const float near = (3.0f * compared - 1.0f) / 2.0f;
  ZGLImage map;
  ZGLImageInfo info{};
  info.format = 0x4002;  // 32-bit float grey
  info.depth = 32;
  info.width = kShadowSide;
  info.height = kShadowSide;
  ASSERT_EQ(map.CreateBuffer(&info, 0, 1, 0), 0);
  ZGLImageInfo locked{};
  uint8_t* bits = map.LockBuffer(&locked, lockWrite, nullptr);
  ASSERT_NE(bits, nullptr);
  int covered = 0;
  for (int y = 0; y < kShadowSide; ++y) {
    for (int x = 0; x < kShadowSide; ++x) {
      const bool under = column[size_t(y) * kShadowSide + x] < 0.999f;
      covered += under ? 1 : 0;
      const float value = under ? near : 1.0f;
      std::memcpy(bits + y * locked.pitchLine + x * 4, &value, 4);
    }
  }
  map.UnlockBuffer(lockWrite);
  ASSERT_EQ(covered, 16);
  const auto preparedLevel = [](int x, int y) {
    if (x == 20 && (y == 7 || y == 8 || y == 23 || y == 24)) {
      return -1;
    }
    return x == 20 && y > 8 && y < 23 ? 64 : 192;
  };
  std::string where;
  EXPECT_EQ(Wrong(DrawWall(*prepared, &map), preparedLevel, where), 0) << "prepared:" << where;
  where.clear();
  EXPECT_EQ(Wrong(DrawWall(*raw, &map), [](int, int) { return 192; }, where), 0) << "raw:" << where;
}

}  // namespace

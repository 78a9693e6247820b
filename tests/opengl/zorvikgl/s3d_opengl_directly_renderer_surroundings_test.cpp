// The direct OpenGL renderer's surroundings of the lit scene on Mesa: a
// light's depth image drawn by one renderer through the shadow-map view
// setup shades the receiver another renderer draws; the global
// environment turned by the environment matrix is what a mirror shows;
// the outline pass rings a closed mesh in the border colour; a normal map
// gets its texture axes in the pass that draws it; the projection the
// renderer reports is the one of its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "gl_pixels_apart.h"
#include "shadow_depth_pass.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace {

using namespace ZorvikGL;

constexpr int kRingSide = 32;
constexpr uint32_t kRingClear = 0xFF000000u;

S3DMatrix UnitMatrix() { return S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; }

class DirectlyRendererSurroundingsTest : public ZorvikTest::DeviceFixture {
 protected:
  void TearDown() override {
    GetOpenGLSettings().defaultShader = m_saved;
    DeviceFixture::TearDown();
  }
  void ReleaseBeforeFinalize() override { m_target.reset(); }
  // The default programs, built with the switches the test turned on.
  void BuildPrograms() {
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
  }
  void Attach(S3DOpenGLDirectlyRenderer& renderer) {
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), kRingSide, kRingSide,
                                                             [](int, int) { return 0u; });
    ASSERT_EQ(renderer.AttachTargetImage(&m_target->image, nullptr, nullptr), 0);
    renderer.FillClearTarget(kRingClear, 0);
  }
  // The camera at the origin looking down z, a screen of distance
  // screenZ (0: orthographic, a pixel a unit) at the target's centre.
  static void Scene(S3DOpenGLDirectlyRenderer& renderer, float screenZ, const S3DLightEntry* lights, unsigned count,
                    uint64_t shading) {
    const float screen[3] = {kRingSide / 2.0f, kRingSide / 2.0f, screenZ};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.SetZClipRange(1.0, 1000.0);
    renderer.SetCamera(UnitMatrix(), {0, 0, 0});
    renderer.SetLightEntries(lights, count);
    renderer.SetShadingFlag(shading);
  }
  // ARGB pixels, rows from the top (the image's first row is GL's row 0).
  static std::vector<uint32_t> Read() {
    std::vector<uint8_t> rgba(kRingSide * kRingSide * 4);
    g_gl.glReadPixels(0, 0, kRingSide, kRingSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> pixels(kRingSide * kRingSide);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = &rgba[i * 4];
      pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return pixels;
  }
  // A square of half size h at depth z facing the camera, texture
  // coordinates over 0 to 1, counter-clockwise as seen.
  static void Square(S3DOpenGLDirectlyRenderer& r, S3DMaterial& material, float x0, float y0, float x1, float y1,
                     float z) {
    const S3DVertexPosition p[4] = {{x0, y0, z, 1}, {x1, y0, z, 1}, {x1, y1, z, 1}, {x0, y1, z, 1}};
    const S3DVertexPosition n[4] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    const S2DVector uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t indices[6] = {0, 3, 2, 0, 2, 1};
    EXPECT_EQ(r.AddIndexedTriangleList(&material, 0, 2, 4, p, n, uv, nullptr, indices), 0);
  }

  // The depth image light sees of a square over the left half of the view
  // at depth 32: towards (0, 0, 64) from 100 back, 2 units a pixel (±32).
  void DrawOccluderDepth(ZGLImage& depth, const S3DLightEntry& light, S3DShadowMapInfo& map) {
    ZGLImageInfo info{};
    info.format = formatDepth;
    info.depth = 32;
    info.width = kRingSide;
    info.height = kRingSide;
    ASSERT_EQ(depth.CreateBuffer(&info, 0, 1, 0), 0);
    ZorvikTest::DrawShadowDepth(m_context.get(), depth, kRingSide, light, map, [](S3DOpenGLDirectlyRenderer& pass) {
      S3DMaterial occluder;
      Square(pass, occluder, -16, -16, 0, 16, 32);
    });
  }

  ZGLDefaultShaderSettings m_saved = GetOpenGLSettings().defaultShader;
  std::unique_ptr<ZorvikTest::ShaderTestImage> m_target;
};

bool NearRGB(uint32_t argb, int r, int g, int b, int tolerance = 8) {
  return std::abs(int((argb >> 16) & 0xFF) - r) <= tolerance && std::abs(int((argb >> 8) & 0xFF) - g) <= tolerance &&
         std::abs(int(argb & 0xFF) - b) <= tolerance;
}

std::string HexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// A vector light straight ahead casts the shadow of a square over the left
// half of the view onto a wall behind it. The depth image is drawn by a
// renderer that the shadow-map view setup prepared (orthographic, half a
// pixel a unit); the wall is drawn by another with that image as the
// light's map: ambient light alone where the square hides the light. The
// map's second image reaches the program with it.
TEST_F(DirectlyRendererSurroundingsTest, ALightsDepthImageShadesWhatItHides) {
  BuildPrograms();
  ZGLImage depth;
  const S3DLightEntry lights[2] = {
      {lightTypeAmbient, 0x404040, 1.0f, 0, {}, {}, 0, 0, {}},
      {lightTypeVector | lightShadowMapping, 0xFFFFFF, 0.5f, 0, {}, {0, 0, 1, 0}, 0, 0, {}},
  };
  S3DShadowMapInfo map{};
  DrawOccluderDepth(depth, lights[1], map);
  ZorvikTest::ShaderTestImage second(m_context.get(), 4, 4, [](int, int) { return 0u; });
  S3DMaterial wall;
  ZorvikTest::LitSurface(wall.front);
  wall.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
  const struct {
    const char* name;
    int32_t idLight;
    bool removed;
    bool shadowed;
  } kCases[] = {
      {"the light's map", 1, false, true},
      {"a map of no light in the list", 0, false, false},
      {"the map removed", 1, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer);
    Scene(renderer, 32.0f, lights, 2, 0x404);
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    // Set inside the frame: the program takes the map at once.
    renderer.SetShadowMap(c.idLight, &depth, &map, &second.image);
    if (c.removed) {
      renderer.SetShadowMap(c.idLight, nullptr, nullptr, nullptr);
    }
    Square(renderer, wall, -32, -32, 32, 32, 64);
    ASSERT_NE(renderer.GetCurrentProgram(), nullptr);
    EXPECT_EQ(renderer.GetCurrentProgram()->GetShadowSubImage(0), c.shadowed ? &second.image : nullptr);
    renderer.End3DRenderer(0);
    const std::vector<uint32_t> got = Read();
    renderer.Finish();
    renderer.DetachTargetImage();
    int wrong = 0;
    std::string where;
    for (int y = 0; y < kRingSide; ++y) {
      for (int x = 0; x < kRingSide; ++x) {
        // The square's shadow: world x -16 to 0, y -16 to 16 at depth 64
        // is pixels 8 to 15 across, 8 to 23 down; its edges are left out.
        const bool inside = x >= 8 && x < 16 && y >= 8 && y < 24;
        const bool edge = x == 7 || x == 8 || x == 15 || x == 16 || y == 7 || y == 8 || y == 23 || y == 24;
        if (edge && (x >= 7 && x <= 16 && y >= 7 && y <= 24)) {
          continue;
        }
        const int level = inside && c.shadowed ? 64 : 192;
        if (!NearRGB(got[size_t(y) * kRingSide + x], level, level, level)) {
          if (wrong++ < 4) {
            where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + HexText(got[size_t(y) * kRingSide + x]);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << where;
  }
}

// Frames without any shadow map are drawn by the lit program's twin that
// has no shadow lookup; the pictures are those of the full program, whose
// lookups change nothing when no map is enabled (a map of a light not in
// the list), and one renderer moves back and forth between the two as
// maps come and go, inside a frame and between frames.
TEST_F(DirectlyRendererSurroundingsTest, FramesWithoutShadowMapsDrawTheFullProgramsPictures) {
  BuildPrograms();
  ZGLImage depth;
  const S3DLightEntry lights[3] = {
      {lightTypeAmbient, 0x404040, 1.0f, 0, {}, {}, 0, 0, {}},
      {lightTypeVector | lightShadowMapping, 0xFFFFFF, 0.5f, 0, {}, {0, 0, 1, 0}, 0, 0, {}},
      {lightTypePoint, 0x3060FF, 1.5f, 0.5f, {8, -4, 40, 0}, {}, 0, 0, {}},
  };
  S3DShadowMapInfo map{};
  DrawOccluderDepth(depth, lights[1], map);
  S3DMaterial phong, gouraud;
  ZorvikTest::LitSurface(phong.front);
  ZorvikTest::LitSurface(gouraud.front);
  phong.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
  gouraud.front.flagsShading = shadingMethodGouraud | shadingSingleSidePlane;
  // What a frame sets: a map of the shadowing light, of a light not in the
  // list, or none; and whether it is set before the first draw or after.
  enum class Map { light, noLight, none };
  struct Frame {
    Map map;
    bool afterFirstDraw;
  };
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  Attach(renderer);
  const auto draw = [&](const Frame& frame, bool& shadowFree) {
    renderer.FillClearTarget(kRingClear, 0);
    Scene(renderer, 32.0f, lights, 3, 0x404);
    EXPECT_EQ(renderer.Begin3DRenderer(0), 0);
    const int32_t id = frame.map == Map::light ? 1 : 0;
    if (frame.map != Map::none && !frame.afterFirstDraw) {
      renderer.SetShadowMap(id, &depth, &map, nullptr);
    }
    Square(renderer, gouraud, -32, -32, 32, 0, 64);
    if (frame.map != Map::none && frame.afterFirstDraw) {
      renderer.SetShadowMap(id, &depth, &map, nullptr);
    }
    Square(renderer, phong, -32, 0, 32, 32, 64);
    shadowFree = renderer.GetCurrentProgram() != nullptr && renderer.GetCurrentProgram()->IsShadowFree();
    renderer.End3DRenderer(0);
    std::vector<uint32_t> pixels = Read();
    renderer.Finish();
    return pixels;
  };
  bool shadowFree = false;
  const std::vector<uint32_t> shadowed = draw({Map::light, false}, shadowFree);
  EXPECT_FALSE(shadowFree);
  const std::vector<uint32_t> unshadowed = draw({Map::noLight, false}, shadowFree);
  EXPECT_FALSE(shadowFree);
  ASSERT_NE(shadowed, unshadowed);
  const struct {
    const char* name;
    Frame frame;
    bool expectShadowFree;
    const std::vector<uint32_t>* expected;
  } kCases[] = {
      {"no map", {Map::none, false}, true, &unshadowed},
      {"the light's map again", {Map::light, false}, false, &shadowed},
      {"no map again", {Map::none, false}, true, &unshadowed},
      {"a map of no light in the list", {Map::noLight, false}, false, &unshadowed},
      {"no map after that", {Map::none, false}, true, &unshadowed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(draw(c.frame, shadowFree), *c.expected);
    EXPECT_EQ(shadowFree, c.expectShadowFree);
  }
  // A map set between two draws: the first half unshadowed, the second
  // shadowed, each as in its own frame.
  const std::vector<uint32_t> mixed = draw({Map::light, true}, shadowFree);
  EXPECT_FALSE(shadowFree);
  const size_t half = size_t(kRingSide) * kRingSide / 2;
  EXPECT_TRUE(std::equal(mixed.begin(), mixed.begin() + std::ptrdiff_t(half), unshadowed.begin()));
  EXPECT_TRUE(std::equal(mixed.begin() + std::ptrdiff_t(half), mixed.end(), shadowed.begin() + std::ptrdiff_t(half)));
  renderer.DetachTargetImage();
}

// The global environment, a map red on its left half and blue on its
// right, mirrored by a square facing the camera: the ray straight back
// reads the map's middle, and the environment matrix turns the
// environment a quarter round y one way (blue) or the other (red). The
// image and the matrix come by the setters or as the optional feature,
// inside the frame too.
// A draw goes through the variant of its lit program built for what it
// needs: shadow maps set, point lights among the lights and the light
// slots they fill, fog switched on; surface maps, a back light, specular
// highlights, a rim light or toon steps in its material; rigid, as its
// list lies in client memory. Each feature is asked for here in a form
// that changes nothing (a map of a light not in the list, a point light of
// no brightness, a normal map without its image, a back light of no
// strength, black highlights and rim, toon steps on a square the light
// meets face on, fog that starts behind the squares), so every variant
// must paint the picture of the one with every feature, within a level
// (which paints the full program's: DefaultShaderRenderTest); with a real
// point light, back light, highlight and rim, their variant paints what
// the one with every feature paints of them. Frames run in a row so that
// draws move up and down among the variants.
TEST_F(DirectlyRendererSurroundingsTest, EachFragmentVariantPaintsTheFullProgramsPicture) {
  using S = ZGLOpenGLDefaultShader;
  BuildPrograms();
  ZGLImage depth;
  const S3DLightEntry vector = {lightTypeVector | lightShadowMapping, 0xFFFFFF, 0.5f, 0, {}, {0, 0, 1, 0}, 0, 0, {}};
  const S3DLightEntry point = {lightTypePoint, 0x3060FF, 1.5f, 0.5f, {8, -4, 40, 0}, {}, 0, 0, {}};
  S3DLightEntry dark = point;
  dark.fpBrightness = 0.0f;
  S3DShadowMapInfo map{};
  DrawOccluderDepth(depth, vector, map);
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  Attach(renderer);
  // What the frame asks for; real: the point light and back light shine.
  const auto draw = [&](uint32_t features, bool real, uint32_t& drawn) {
    const S3DLightEntry lights[3] = {{lightTypeAmbient, 0x404040, 1.0f, 0, {}, {}, 0, 0, {}}, vector,
                                     real ? point : dark};
    S3DMaterial phong, gouraud;
    for (S3DMaterial* m : {&phong, &gouraud}) {
      ZorvikTest::LitSurface(m->front);
      if ((features & S::fragmentSurfaceMaps) != 0) {
        m->front.flagsShading |= shadingNormalTexture;
      }
      if ((features & S::fragmentBackLight) != 0) {
        m->front.nExFlags |= shadingExBackLight;
        m->front.fpBackLight = real ? 1.0f : 0.0f;
        m->front.colorBackLight = {0x808080, 0x204060};
      }
      if ((features & S::fragmentSpecular) != 0) {
        m->front.nExFlags |= shadingExSpecularColor;
        m->front.rgbSpecularColor = real ? 0x60A0FF : 0;
        m->front.nSpecular = 128;
        m->front.nSpecularSize = 64;
      }
      if ((features & S::fragmentRimLight) != 0) {
        m->front.nExFlags |= shadingExRimLight;
        m->front.fpRimLight = 1.0f;
        m->front.fpRimLightDeepness = 0.5f;
        m->front.rgbRimLightColor = real ? 0xFF4020 : 0;
      }
      if ((features & S::fragmentToon) != 0) {
        m->front.flagsShading |= shadingMethodToon;
      }
    }
    phong.front.flagsShading |= shadingMethodPhong | shadingSingleSidePlane;
    gouraud.front.flagsShading |= shadingMethodGouraud | shadingSingleSidePlane;
    renderer.FillClearTarget(kRingClear, 0);
    Scene(renderer, 32.0f, lights, (features & S::fragmentPointLights) != 0 ? 3 : 2, 0x404);
    renderer.SetFog(0x4060A0, 500.0, 900.0);
    renderer.EnableFog((features & S::fragmentFog) != 0);
    EXPECT_EQ(renderer.Begin3DRenderer(0), 0);
    if ((features & S::fragmentShadowMaps) != 0) {
      // A map of no light in the list: it shades nothing.
      renderer.SetShadowMap(0, &depth, &map, nullptr);
    }
    Square(renderer, gouraud, -32, -32, 32, 0, 64);
    Square(renderer, phong, -32, 0, 32, 32, 64);
    drawn = renderer.GetCurrentProgram() != nullptr ? renderer.GetCurrentProgram()->GetFeatures() : 0x10000u;
    renderer.End3DRenderer(0);
    std::vector<uint32_t> pixels = Read();
    renderer.Finish();
    return pixels;
  };
  // The features a draw of the frame goes through: the vector light fills
  // one slot, the point light a second.
  const auto through = [](uint32_t features) {
    return features | ((features & S::fragmentPointLights) != 0 ? uint32_t(S::lightsTwo) : 0u);
  };
  uint32_t drawn = 0;
  const std::vector<uint32_t> full = draw(S::fragmentAll, false, drawn);
  EXPECT_EQ(drawn, through(S::fragmentAll));
  for (const uint32_t features : {0u, 1u, 2u, 4u, 8u, 15u, 6u, 9u, 16u, 32u, 64u, 128u, 240u, 0u, 255u, 0x91u}) {
    SCOPED_TRACE(features);
    EXPECT_LE(ZorvikTest::PixelsApart(draw(features, false, drawn), full, kRingSide, 1), 0);
    EXPECT_EQ(drawn, through(features));
  }
  const std::vector<uint32_t> fullLit = draw(S::fragmentAll, true, drawn);
  ASSERT_NE(fullLit, full);
  const uint32_t shining =
      S::fragmentPointLights | S::fragmentBackLight | S::fragmentSpecular | S::fragmentRimLight | S::fragmentToon;
  EXPECT_LE(ZorvikTest::PixelsApart(draw(shining, true, drawn), fullLit, kRingSide, 1), 0);
  EXPECT_EQ(drawn, through(shining));
  renderer.DetachTargetImage();
}

TEST_F(DirectlyRendererSurroundingsTest, TheGlobalEnvironmentTurnsWithItsMatrix) {
  GetOpenGLSettings().defaultShader.environmentMappingOff = 0;
  BuildPrograms();
  ZorvikTest::ShaderTestImage environment(m_context.get(), 4, 4,
                                          [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
  auto turn = [](double degrees) {
    const auto c = float(std::cos(degrees * M_PI / 180)), s = float(std::sin(degrees * M_PI / 180));
    S3DFloatMatrix m{};
    m.m11 = c;
    m.m13 = s;
    m.m22 = 1;
    m.m31 = -s;
    m.m33 = c;
    return m;
  };
  S3DMaterial mirror;
  mirror.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane | shadingGEnvironmentMapping;
  mirror.front.colorBase = {0x808080, 0};
  mirror.front.nReflection = 256;
  const struct {
    const char* name;
    bool image;
    double degrees;
    bool feature;
    bool inFrame;
    int rgb[3];
  } kCases[] = {
      {"turned +90", true, 90, false, false, {0, 0, 255}},
      {"turned -90", true, -90, false, false, {255, 0, 0}},
      {"turned -90 within the frame", true, -90, false, true, {255, 0, 0}},
      {"as the feature, +90", true, 90, true, true, {0, 0, 255}},
      {"no image", false, 90, false, false, {-1, -1, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer);
    const S3DLightEntry ambient{lightTypeAmbient, 0xFFFFFF, 1.0f, 0, {}, {}, 0, 0, {}};
    Scene(renderer, 32.0f, &ambient, 1, 0x404);
    auto give = [&] {
      ZGLImageObject* image = c.image ? &environment.image : nullptr;
      if (c.feature) {
        S3DRenderBufferInterface::EnvMappingParam param{image, envMappingHemisphere, turn(c.degrees)};
        EXPECT_EQ(renderer.SetOptionalFeature(featureEnvMap, 0, &param, sizeof param), 0);
      } else {
        renderer.SetEnvironmentMappingImage(image, envMappingHemisphere);
        renderer.SetEnvironmentMappingMatrix(turn(c.degrees));
      }
    };
    if (!c.inFrame) {
      give();
    } else {
      // Drawn once turned the other way: the mirror's material is applied
      // already when the environment changes.
      renderer.SetEnvironmentMappingImage(&environment.image, envMappingHemisphere);
      renderer.SetEnvironmentMappingMatrix(turn(-c.degrees));
    }
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    if (c.inFrame) {
      Square(renderer, mirror, -32, -32, 32, 32, 64);
      give();
    }
    Square(renderer, mirror, -32, -32, 32, 32, 64);
    renderer.End3DRenderer(0);
    const std::vector<uint32_t> got = Read();
    renderer.Finish();
    renderer.DetachTargetImage();
    const uint32_t centre = got[size_t(kRingSide / 2) * kRingSide + kRingSide / 2];
    if (c.rgb[0] < 0) {
      // The surface's own grey.
      EXPECT_TRUE(NearRGB(centre, 0x80, 0x80, 0x80, 12)) << HexText(centre);
      continue;
    }
    for (int y = 8; y < 24; ++y) {
      for (int x = 8; x < 24; ++x) {
        const uint32_t pixel = got[size_t(y) * kRingSide + x];
        ASSERT_TRUE(NearRGB(pixel, c.rgb[0], c.rgb[1], c.rgb[2])) << x << "," << y << " " << HexText(pixel);
      }
    }
  }
}

// A cube with normals pointing out of its corners, seen face on through an
// orthographic screen of one pixel a unit: its front face covers pixels 10
// to 21; the outline pass draws its back faces pushed out by b along the
// normals (3 pixels each way) in the border colour behind it.
TEST_F(DirectlyRendererSurroundingsTest, TheOutlinePassRingsAClosedMeshInTheBorderColour) {
  BuildPrograms();
  std::vector<S3DVertexPosition> positions, normals;
  for (int k = 0; k < 8; ++k) {
    const float x = (k & 1) != 0 ? 6.0f : -6.0f, y = (k & 2) != 0 ? 6.0f : -6.0f, z = (k & 4) != 0 ? 6.0f : -6.0f;
    positions.push_back({x, y, 50 + z, 1});
    const float n = 1.0f / std::sqrt(3.0f);
    normals.push_back({x > 0 ? n : -n, y > 0 ? n : -n, z > 0 ? n : -n, 0});
  }
  // Two triangles a face, wound so that the face is in front when seen
  // from outside (the cross product points out of the cube).
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::vector<uint32_t> indices;
  auto add = [&](int a, int b, int c) {
    const S3DVertexPosition &p = positions[a], &q = positions[b], &r = positions[c];
    const float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z, vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
    const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const float out = cx * (p.x + q.x + r.x) + cy * (p.y + q.y + r.y) + cz * (p.z + q.z + r.z - 150);
    indices.insert(indices.end(), {uint32_t(a), uint32_t(out > 0 ? b : c), uint32_t(out > 0 ? c : b)});
  };
  for (const auto& f : faces) {
    add(f[0], f[1], f[2]);
    add(f[0], f[2], f[3]);
  }
  const struct {
    const char* name;
    uint64_t materialFlags;
    uint64_t shadingFlags;
    bool ring;
  } kCases[] = {
      {"the material asks", shadingDrawOffsetBorder, 0x400, true},
      {"the renderer asks", 0, 0x400 | shadingDrawOffsetBorder, true},
      {"nobody asks", 0, 0x400, false},
      {"the renderer forbids", shadingDrawOffsetBorder, 0x400 | shadingNoDrawOffsetBorder, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer);
    Scene(renderer, 0.0f, nullptr, 0, c.shadingFlags);
    renderer.SetOffsetBorderColor(0xFF0000);
    renderer.SetOffsetBorderCoefficient(0.0f, 3.0f * std::sqrt(3.0f));
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    S3DMaterial cube;
    cube.front.flagsShading = shadingSingleSidePlane | c.materialFlags;
    cube.front.colorBase = {0x00FF00, 0};
    cube.front.colorShade = {0x00FF00, 0};
    EXPECT_EQ(renderer.AddIndexedTriangleList(&cube, 0, 12, 8, positions.data(), normals.data(), nullptr, nullptr,
                                              indices.data()),
              0);
    renderer.End3DRenderer(0);
    const std::vector<uint32_t> got = Read();
    renderer.Finish();
    renderer.DetachTargetImage();
    const uint32_t face = got[size_t(kRingSide / 2) * kRingSide + kRingSide / 2];
    EXPECT_NE(face & 0xFFFFFF, kRingClear & 0xFFFFFF);
    EXPECT_FALSE(NearRGB(face, 255, 0, 0)) << HexText(face);
    int wrong = 0;
    std::string where;
    for (int y = 0; y < kRingSide; ++y) {
      for (int x = 0; x < kRingSide; ++x) {
        const bool inner = x >= 10 && x <= 21 && y >= 10 && y <= 21;
        const bool ring = !inner && x >= 7 && x <= 24 && y >= 7 && y <= 24;
        const uint32_t pixel = got[size_t(y) * kRingSide + x];
        const bool ok = inner   ? pixel == face
                        : ring && c.ring ? NearRGB(pixel, 255, 0, 0)
                                         : (pixel & 0xFFFFFF) == (kRingClear & 0xFFFFFF);
        if (!ok && wrong++ < 4) {
          where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + HexText(pixel);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << where;
  }
}

// The projection the renderer reports: the parameter context's before any
// frame; in a frame the one it draws with, zoom and orthographic screens
// included; a stored matrix when enabled.
TEST_F(DirectlyRendererSurroundingsTest, ThePerspectiveMatrixIsTheFramesProjection) {
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  Attach(renderer);
  const float perspective[3] = {16, 16, 32};
  renderer.SetProjectionScreen(perspective, 2.0, 1.0);
  renderer.SetZClipRange(1.0, 100.0);
  float m[16];
  ASSERT_TRUE(renderer.GetPerspectiveMatrix(m));
  EXPECT_FLOAT_EQ(m[0], 32.0f / 16);  // the stored state ignores the zoom
  ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
  ASSERT_TRUE(renderer.GetPerspectiveMatrix(m));
  const float want[16] = {64.0f / 16, 0, 0, 0, 0, -64.0f / 16, 0, 0, 0, 0, 101.0f / 99, -200.0f / 99, 0, 0, 1, 0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(m[i], want[i], 1e-5) << i;
  }
  const float orthographic[3] = {16, 16, 0};
  renderer.SetProjectionScreen(orthographic, 2.0, 1.0);
  ASSERT_TRUE(renderer.GetPerspectiveMatrix(m));
  // Two pixels a unit: a view x of 4 lands 8 pixels right of the centre.
  const float flat[16] = {2 * 2.0f / 32, 0, 0, 0, 0, -2 * 2.0f / 32, 0, 0, 0, 0, 2.0f / 99, -101.0f / 99, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(m[i], flat[i], 1e-5) << i;
  }
  float stored[16];
  for (int i = 0; i < 16; ++i) {
    stored[i] = float(i);
  }
  renderer.SetPerspectiveMatrix(0, stored, true);
  ASSERT_TRUE(renderer.GetPerspectiveMatrix(m));
  EXPECT_EQ(m[7], 7.0f);
  renderer.End3DRenderer(0);
  renderer.Finish();
  renderer.DetachTargetImage();
}

// A surface with a normal map is drawn with its texture's axes at each
// vertex, in the front pass and in the back pass, each by its own side's
// flags.
TEST_F(DirectlyRendererSurroundingsTest, ANormalMapGetsItsTextureAxesInThePassThatDrawsIt) {
  GetOpenGLSettings().defaultShader.normalTexturesOff = 0;
  BuildPrograms();
  static int s_axes = 0;
  static GLint s_location = -1;
  static decltype(g_gl.glVertexAttribPointer) s_real = g_gl.glVertexAttribPointer;
  s_real = g_gl.glVertexAttribPointer;
  const struct {
    const char* name;
    bool front, back, hasBack;
    int passes;
  } kCases[] = {
      {"front map", true, false, false, 1},
      {"no map", false, false, false, 0},
      {"back side map", false, true, true, 1},
      {"both sides", true, true, true, 2},
  };
  // A Phong program with normal maps that reads the axes as attributes
  // (the standard geometry stage, which would make them, left out).
  S3DRenderDevice::ShaderFeature feature{};
  feature.language = 1;
  feature.baseShader = 4;
  feature.variantFlags = 0x100 | 0x2 | 0x400000;
  feature.renderTargets = 1;
  feature.limitBones = 16;
  feature.limitLights = 1;
  feature.Reset();
  ZorvikTest::OwnedShaderProgram<ZGLOpenGLCustomShader> custom(m_context.get());
  ASSERT_EQ(custom.CompileShaderFeature(feature, nullptr), 0) << custom.GetBuildLog().GetMultiByte();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer);
    ASSERT_EQ(renderer.AttachCustomShader(&custom), 0);
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    ZGLOpenGLDefaultShader* program = renderer.GetCurrentProgram();
    ASSERT_NE(program, nullptr);
    s_location = program->m_attributeLocations[ZGLDefaultShaderAttribute::a_vVertexMappingX];
    ASSERT_GE(s_location, 0);
    S3DMaterial material;
    material.front.flagsShading = shadingMethodPhong | (c.front ? shadingNormalTexture : 0);
    material.back.flagsShading = shadingMethodPhong | (c.back ? shadingNormalTexture : 0);
    material.m_flagBackSurface = c.hasBack ? 1 : 0;
    s_axes = 0;
    g_gl.glVertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer) {
      s_axes += GLint(index) == s_location ? 1 : 0;
      s_real(index, size, type, normalized, stride, pointer);
    };
    Square(renderer, material, -8, -8, 8, 8, 600);
    g_gl.glVertexAttribPointer = s_real;
    EXPECT_EQ(s_axes, c.passes);
    renderer.End3DRenderer(0);
    renderer.Finish();
    renderer.DetachTargetImage();
  }
}

}  // namespace

namespace {

// A program whose feature asks for the depth computed in the fragment
// stage writes the depth its fragment piece gives (near on the left half,
// far on the right) with its colour; a fill at the middle depth drawn over
// it afterwards shows only where the computed depth is farther. Without
// the switch the library keeps the rasterised depth and the later fill
// covers everything.
TEST_F(DirectlyRendererSurroundingsTest, AComputedDepthIsTheDepthTheFragmentGives) {
  BuildPrograms();
  for (const bool computed : {true, false}) {
    SCOPED_TRACE(computed ? "computed depth" : "rasterised depth");
    S3DRenderDevice::ShaderFeature feature{};
    feature.language = 1;
    feature.version = 330;
    feature.variantFlags = computed ? 0x2000000 : 0;
    feature.renderTargets = 1;
    feature.limitBones = 16;
    feature.limitLights = 1;
    feature.Reset();
    static const char kFragment[] =
        "void main() {\n"
        "#ifdef _ENABLE_COMPUTE_DEPTH_\n"
        "  zglSetDepth(gl_FragCoord.x < 16.0 ? 0.25 : 0.75);\n"
        "#endif\n"
        "  zglWriteColor(vec4(1.0, 0.0, 0.0, 1.0));\n"
        "}\n";
    feature.fragment = ShaderSourcePiece{kFragment, nullptr, 0};
    ZorvikTest::OwnedShaderProgram<ZGLOpenGLCustomShader> custom(m_context.get());
    ASSERT_EQ(custom.CompileShaderFeature(feature, nullptr), 0) << custom.GetBuildLog().GetMultiByte();
    ZGLImage depth;
    ZGLImageInfo info{};
    info.format = formatDepth;
    info.depth = 32;
    info.width = kRingSide;
    info.height = kRingSide;
    ASSERT_EQ(depth.CreateBuffer(&info, 0, 1, 0), 0);
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), kRingSide, kRingSide,
                                                             [](int, int) { return 0u; });
    ASSERT_EQ(renderer.AttachTargetImage(&m_target->image, &depth, nullptr), 0);
    renderer.FillClearTarget(kRingClear, 0);
    ASSERT_EQ(renderer.AttachCustomShader(&custom), 0);
    // The plane's own depth is the middle of the range (z 0).
    const unsigned flags = unsigned(paintFunctionMove | paintWithZOrder);
    ASSERT_EQ(renderer.FillRectangle(0, 0, kRingSide, kRingSide, 0xFFFF0000u, 0, flags), 0);
    ASSERT_EQ(renderer.AttachCustomShader(nullptr), 0);
    ASSERT_EQ(renderer.FillRectangle(0, 0, kRingSide, kRingSide, 0xFF00FF00u, 0, flags), 0);
    const std::vector<uint32_t> got = Read();
    renderer.Finish();
    renderer.DetachTargetImage();
    for (const int x : {2, 12, 20, 30}) {
      const uint32_t pixel = got[size_t(kRingSide / 2) * kRingSide + x];
      const bool red = computed && x < 16;
      EXPECT_TRUE(NearRGB(pixel, red ? 255 : 0, red ? 0 : 255, 0)) << x << " " << HexText(pixel);
    }
  }
}

}  // namespace

namespace {

// The outline's width is a pixels at the screen distance plus b: the push
// along the normals grows with the model's depth ahead of the eye, for a
// primitive list and a vertex buffer alike.
TEST_F(DirectlyRendererSurroundingsTest, TheOutlineWidensWithTheDepthAheadOfTheEye) {
  BuildPrograms();
  static std::vector<float> s_offsets;
  static GLint s_location = -1;
  static decltype(g_gl.glUniform1f) s_real = g_gl.glUniform1f;
  s_real = g_gl.glUniform1f;
  const S3DVertexPosition p[3] = {{-4, -4, 0, 1}, {4, -4, 0, 1}, {0, 4, 0, 1}};
  const S3DVertexPosition n[3] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  const uint32_t indices[3] = {0, 2, 1};
  for (const bool buffer : {false, true}) {
    SCOPED_TRACE(buffer ? "vertex buffer" : "primitive list");
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    Attach(renderer);
    Scene(renderer, 32.0f, nullptr, 0, 0x400);
    renderer.SetOffsetBorderCoefficient(2.0f, 1.0f);
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    s_location = renderer.GetCurrentProgram()->m_uniformLocations[ZGLDefaultShaderUniform::u_fpBorderOffset];
    ASSERT_GE(s_location, 0);
    // The model 50 ahead of the eye.
    renderer.SetMatrixTransformation(UnitMatrix(), {0, 0, 50}, nullptr, 0);
    S3DMaterial material;
    material.front.flagsShading = shadingDrawOffsetBorder;
    S3DVertexBuffer vertices;
    if (buffer) {
      ASSERT_EQ(vertices.AddIndexedTriangleList(&material, 0, 1, 3, p, n, nullptr, nullptr, indices), 0);
    }
    s_offsets.clear();
    g_gl.glUniform1f = [](GLint location, GLfloat value) {
      if (location == s_location && value != 0.0f) {
        s_offsets.push_back(value);
      }
      s_real(location, value);
    };
    if (buffer) {
      renderer.AddVertexBuffer(nullptr, 0, &vertices, 0, -1, 0, nullptr, nullptr);
    } else {
      renderer.AddIndexedTriangleList(&material, 0, 1, 3, p, n, nullptr, nullptr, indices);
    }
    g_gl.glUniform1f = s_real;
    ASSERT_EQ(s_offsets.size(), 1u);
    EXPECT_FLOAT_EQ(s_offsets[0], -(2.0f / 32.0f * 50.0f + 1.0f));
    renderer.End3DRenderer(0);
    renderer.Finish();
    renderer.DetachTargetImage();
  }
}

}  // namespace

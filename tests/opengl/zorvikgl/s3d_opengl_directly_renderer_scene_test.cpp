// The direct OpenGL renderer's 3D side against the software renderer: the
// same calls (camera, projection screen, lights, fog, a lit and textured
// mesh as a triangle list and from a vertex buffer) give the same coverage,
// pixel for pixel, and the same colours within 8 per channel through the
// Gouraud and the Phong program and on the fixed-function path (a context
// without programs, the CPU lighting the vertices). The texture maps one
// texel to one pixel of a mesh facing the screen, where both samplers take
// the same texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "lit_scene.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr uint32_t kClear = 0xFF00FF00u;

using SceneCalls = ZorvikTest::LitSceneCalls;
constexpr int kSide = ZorvikTest::kLitSceneSide;
constexpr auto Texel = ZorvikTest::LitSceneTexel;

class DirectlyRendererSceneTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_texture = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), 16, 16, Texel);
  }
  void BuildPrograms() {
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
  }
  void ReleaseBeforeFinalize() override {
    m_texture.reset();
    m_target.reset();
  }

  // ARGB pixels, rows from the top, of the software renderer's picture.
  std::vector<uint32_t> SoftwarePicture(const SceneCalls& scene, uint32_t shading, bool buffer, bool fog) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kSide, kSide, formatARGB, 32), 0);
    S3DSoftwareRenderer renderer;
    EXPECT_EQ(renderer.AttachTargetImage(&target, nullptr, nullptr), 0);
    renderer.FillClearTarget(kClear, 0);
    Draw(renderer, scene, shading, buffer, fog);
    renderer.Finish();
    renderer.DetachTargetImage();
    ZGLImageInfo info{};
    const uint8_t* bits = target.LockBuffer(&info, lockRead, nullptr);
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
      std::memcpy(&pixels[size_t(y) * kSide], bits + y * info.pitchLine, kSide * 4);
    }
    target.UnlockBuffer(lockRead);
    return pixels;
  }

  std::vector<uint32_t> GLPicture(const SceneCalls& scene, uint32_t shading, bool buffer, bool fog) {
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), kSide, kSide,
                                                             [](int, int) { return 0u; });
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    EXPECT_EQ(renderer.AttachTargetImage(&m_target->image, nullptr, nullptr), 0);
    renderer.FillClearTarget(kClear, 0);
    Draw(renderer, scene, shading, buffer, fog);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    g_gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    renderer.Finish();
    renderer.DetachTargetImage();
    std::vector<uint32_t> pixels(kSide * kSide);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = &rgba[i * 4];
      pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return pixels;
  }

  void Draw(S3DRenderContextInterface& renderer, const SceneCalls& scene, uint32_t shading, bool buffer, bool fog) {
    scene.Setup(renderer, shading, fog);
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    if (m_effect.rgbMul != 0xFFFFFFFFu || m_effect.rgbAdd != 0) {
      renderer.SetMatrixTransformation(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, &m_effect, 0);
    }
    S3DMaterial material = scene.material;
    material.front.flagsShading =
        (material.front.flagsShading & ~uint64_t(0xF)) | (shading & 0xF) | m_extraSurfaceFlags;
    if (buffer) {
      S3DVertexBuffer vertices;
      ASSERT_EQ(vertices.AddIndexedTriangleList(&material, 0, 2, 4, scene.positions.data(), scene.normals.data(),
                                                scene.coordinates.data(), nullptr, scene.indices.data()),
                0);
      renderer.AddVertexBuffer(nullptr, 0, &vertices, 0, -1, 0, nullptr, nullptr);
    } else {
      renderer.AddIndexedTriangleList(&material, 0, 2, 4, scene.positions.data(), scene.normals.data(),
                                      scene.coordinates.data(), m_colors.empty() ? nullptr : m_colors.data(),
                                      scene.indices.data());
    }
    renderer.End3DRenderer(0);
  }

  std::unique_ptr<ZorvikTest::ShaderTestImage> m_texture;
  std::unique_ptr<ZorvikTest::ShaderTestImage> m_target;
  // The colour effect of a transformation level around the mesh (neutral:
  // no level) and surface flags added to the material.
  ZGLColorEffect m_effect{0xFFFFFFFFu, 0};
  uint64_t m_extraSurfaceFlags = 0;
  // Colour pairs of the square's four corners (none: no vertex colours).
  std::vector<S3DVertexColorPair> m_colors;
};

// Coverage must agree exactly; colours within tolerance per channel.
::testing::AssertionResult SamePicture(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got,
                                       int tolerance) {
  std::ostringstream diff;
  int count = 0, covered = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const bool wantCovered = (want[i] & 0xFFFFFF) != (kClear & 0xFFFFFF);
    const bool gotCovered = (got[i] & 0xFFFFFF) != (kClear & 0xFFFFFF);
    covered += wantCovered ? 1 : 0;
    bool same = wantCovered == gotCovered;
    for (int shift = 0; shift < 24 && same; shift += 8) {
      same = std::abs(int((want[i] >> shift) & 0xFF) - int((got[i] >> shift) & 0xFF)) <= tolerance;
    }
    if (!same && count++ < 6) {
      diff << " (" << i % kSide << "," << i / kSide << ") 0x" << std::hex << got[i] << " want 0x" << want[i]
           << std::dec;
    }
  }
  if (covered == 0) {
    return ::testing::AssertionFailure() << "the software picture shows nothing";
  }
  if (count == 0) {
    return ::testing::AssertionSuccess() << covered << " pixels covered";
  }
  return ::testing::AssertionFailure() << count << " pixels differ:" << diff.str();
}

TEST_F(DirectlyRendererSceneTest, ALitTexturedMeshLooksAsTheSoftwareRendererPaintsIt) {
  BuildPrograms();
  const SceneCalls scene(&m_texture->image);
  const struct {
    const char* name;
    uint32_t shading;
    bool buffer;
    bool fog;
  } kCases[] = {
      {"Gouraud, triangle list", 0x402, false, false},
      {"Phong, triangle list", 0x404, false, false},
      {"Gouraud, vertex buffer", 0x402, true, false},
      {"Phong, vertex buffer, fog", 0x404, true, true},
      {"Gouraud, triangle list, fog", 0x402, false, true},
  };
  std::vector<uint32_t> clear;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> want = SoftwarePicture(scene, c.shading, c.buffer, c.fog);
    const std::vector<uint32_t> got = GLPicture(scene, c.shading, c.buffer, c.fog);
    EXPECT_TRUE(SamePicture(want, got, 8));
    // Fog shows: the pixels move towards the fog colour.
    if (clear.empty()) {
      clear = want;
    } else if (c.fog) {
      EXPECT_GT(int(want[16 * kSide + 16] & 0xFF), int(clear[16 * kSide + 16] & 0xFF) + 8);
    }
    // The square covers pixels 8 to 23 both ways.
    EXPECT_NE(want[8 * kSide + 8] & 0xFFFFFF, kClear & 0xFFFFFF);
    EXPECT_EQ(want[7 * kSide + 8] & 0xFFFFFF, kClear & 0xFFFFFF);
    EXPECT_EQ(want[24 * kSide + 23] & 0xFFFFFF, kClear & 0xFFFFFF);
  }
}

// Without programs the fixed-function path draws: the same picture as the
// software renderer's, and as the Gouraud program's once the context has
// its programs.
TEST_F(DirectlyRendererSceneTest, TheFixedFunctionPathPaintsTheSamePicture) {
  const SceneCalls scene(&m_texture->image);
  const struct {
    const char* name;
    bool buffer;
    bool fog;
  } kCases[] = {
      {"triangle list", false, false},
      {"vertex buffer", true, false},
      {"triangle list, fog", false, true},
      {"vertex buffer, fog", true, true},
  };
  std::vector<std::vector<uint32_t>> fixed;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> want = SoftwarePicture(scene, 0x402, c.buffer, c.fog);
    fixed.push_back(GLPicture(scene, 0x402, c.buffer, c.fog));
    EXPECT_TRUE(SamePicture(want, fixed.back(), 8));
  }
  BuildPrograms();
  for (size_t i = 0; i < fixed.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_TRUE(SamePicture(GLPicture(scene, 0x402, kCases[i].buffer, kCases[i].fog), fixed[i], 8));
  }
}

}  // namespace

namespace {

// A surface flagged "no_color_effect" keeps its colours under a level's
// colour effect on every path: the programs' and the fixed-function one
// paint what the software renderer (which has no colour effects) paints;
// without the flag both apply the effect alike.
TEST_F(DirectlyRendererSceneTest, ASurfaceWithoutColourEffectKeepsItsColoursOnEveryPath) {
  const SceneCalls scene(&m_texture->image);
  m_effect = {0xFF80FFFFu, 0x000040u};
  const std::vector<uint32_t> software = SoftwarePicture(scene, 0x402, false, false);
  std::vector<uint32_t> fixed[2];
  for (int flagged = 0; flagged < 2; ++flagged) {
    m_extraSurfaceFlags = flagged != 0 ? shadingNoColorEffect : 0;
    for (bool buffer : {false, true}) {
      SCOPED_TRACE(std::string(flagged != 0 ? "flagged" : "not flagged") + (buffer ? ", vertex buffer" : ""));
      fixed[flagged] = GLPicture(scene, 0x402, buffer, false);
      if (flagged != 0) {
        EXPECT_TRUE(SamePicture(software, fixed[flagged], 8));
      } else {
        // Red halved, blue raised by 0x40 where the square is.
        const uint32_t seen = fixed[flagged][16 * kSide + 16], plain = software[16 * kSide + 16];
        EXPECT_NEAR(int((seen >> 16) & 0xFF), int((plain >> 16) & 0xFF) / 2, 8);
        EXPECT_NEAR(int(seen & 0xFF), std::min(255, int(plain & 0xFF) + 0x40), 8);
      }
    }
  }
  BuildPrograms();
  for (int flagged = 0; flagged < 2; ++flagged) {
    SCOPED_TRACE(flagged != 0 ? "program, flagged" : "program, not flagged");
    m_extraSurfaceFlags = flagged != 0 ? shadingNoColorEffect : 0;
    EXPECT_TRUE(SamePicture(fixed[flagged], GLPicture(scene, 0x402, false, false), 8));
  }
}

}  // namespace

namespace {

// Shading flag 0x80 on the fixed-function path hands the lights and fog to
// GL instead of the CPU lighting: the same picture as the software
// renderer's within the lighting tolerance.
TEST_F(DirectlyRendererSceneTest, GLsOwnLightingPaintsTheSamePicture) {
  const SceneCalls scene(&m_texture->image);
  const struct {
    const char* name;
    bool buffer;
    bool fog;
  } kCases[] = {
      {"triangle list", false, false},
      {"vertex buffer", true, false},
      {"triangle list, fog", false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> want = SoftwarePicture(scene, 0x402, c.buffer, c.fog);
    EXPECT_TRUE(SamePicture(want, GLPicture(scene, 0x482, c.buffer, c.fog), 8));
  }
}

}  // namespace

namespace {

// A vertex-coloured, untextured list (a 2D shape recorded as 3D, a box of
// the scene coloured by its vertices) paints its additive colours over the
// background, which shows through by the filter's brightness: the same
// pixels on the fixed-function path and through the programs, unlit and
// lit, under a level's colour effect with and without the surface flag
// "no_color_effect", and what the software renderer paints. The paths
// agree within one level, lit too: the fixed-function path hands its CPU
// lighting to GL unrounded. No corner's colour saturates under the effect:
// GL limits the fixed path's colours at the vertices, the programs' at
// each pixel.
TEST_F(DirectlyRendererSceneTest, VertexColouredListsPaintAlikeOnTheFixedAndProgramPaths) {
  SceneCalls scene(nullptr);
  scene.material.front.flagsShading &= ~uint64_t(shadingTextureMapping);
  scene.material.frontTextures[0].pImage = nullptr;
  // Filter (how much of what lies behind shows through) and additive
  // colour differ from corner to corner.
  m_colors = {{0xFFC0A080u, 0x00302010u}, {0xFF404040u, 0x00A06020u}, {0xFF000000u, 0x0020C0A0u},
              {0xFF808080u, 0x00606060u}};
  m_effect = {0xFF80FFFFu, 0x000040u};
  const struct {
    const char* name;
    uint32_t shading;
    uint64_t flags;
  } kCases[] = {
      {"unlit", 0x400, 0},
      {"unlit, no colour effect", 0x400, shadingNoColorEffect},
      {"Gouraud", 0x402, 0},
      {"Gouraud, no colour effect", 0x402, shadingNoColorEffect},
  };
  std::vector<std::vector<uint32_t>> fixed;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_extraSurfaceFlags = c.flags;
    fixed.push_back(GLPicture(scene, c.shading, false, false));
    if (c.flags != 0) {
      EXPECT_TRUE(SamePicture(SoftwarePicture(scene, c.shading, false, false), fixed.back(), 8));
    }
  }
  BuildPrograms();
  for (size_t i = 0; i < fixed.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    m_extraSurfaceFlags = kCases[i].flags;
    EXPECT_TRUE(SamePicture(fixed[i], GLPicture(scene, kCases[i].shading, false, false), 1));
  }
  // The flag keeps the effect off on both paths: the pictures with and
  // without it differ (red halved, blue raised where the square is).
  for (const size_t i : {size_t(0), size_t(2)}) {
    const uint32_t seen = fixed[i][16 * kSide + 16], plain = fixed[i + 1][16 * kSide + 16];
    EXPECT_NEAR(int((seen >> 16) & 0xFF), int((plain >> 16) & 0xFF) / 2, 2) << kCases[i].name;
    EXPECT_NEAR(int(seen & 0xFF), int(plain & 0xFF) + 0x40, 2) << kCases[i].name;
  }
}

}  // namespace

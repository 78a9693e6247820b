// Pixels drawn through the default shader on Mesa's software renderer,
// each checked against a software reference of the same formulas (±2 per
// channel): a sphere lit by a vector, a point and a spot light through
// per-vertex and per-pixel lighting, ambient sums and the eight-light
// limit, a textured quad on unit 0, transparency, additive blending and
// face culling, a shadow map drawn by a depth pass that darkens half of a
// plane, luminous and alpha maps, deepness, the emission target and the
// four further targets, reflections under a turning camera, refraction
// through an environment map and through the viewport and its depth,
// toon, back and rim light, normal and height maps with texture axes from
// a geometry stage or from vertex attributes (turned by the model-view, a
// bone or an instance), morph deltas and bones read from the vertex data
// texture per instance, and the rigid variants of fewer light slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "default_shader_drawing.h"
#include "default_shader_fixture.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::S3DLightEntry;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikTest::ShaderReference;
using ZorvikTest::ShaderTestVertex;
using Vec3 = ShaderReference::Vec3;

constexpr int kRenderSide = 64;
// View space x and y from -2 to 2 fill the target; z = -5 is mid-depth.
constexpr S4DMatrix kRenderOrtho{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1};

S3DLightEntry RenderLight(uint32_t type, uint32_t rgb, float brightness, Vec3 position, Vec3 direction) {
  S3DLightEntry entry{};
  entry.typeLight = type;
  entry.rgbColor = rgb;
  entry.fpBrightness = brightness;
  entry.vecPosition[0] = float(position.x);
  entry.vecPosition[1] = float(position.y);
  entry.vecPosition[2] = float(position.z);
  entry.vecDirection[0] = float(direction.x);
  entry.vecDirection[1] = float(direction.y);
  entry.vecDirection[2] = float(direction.z);
  return entry;
}

// A sphere of triangles facing outwards, normals exact.
std::vector<ShaderTestVertex> RenderSphere(Vec3 centre, double radius, int stacks, int slices) {
  auto point = [&](int i, int j) {
    const double theta = M_PI * i / stacks, phi = 2 * M_PI * j / slices;
    const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    const Vec3 p = centre + n * radius;
    return ShaderTestVertex{{float(p.x), float(p.y), float(p.z)},
                            {float(n.x), float(n.y), float(n.z)},
                            {0, 0},
                            {255, 255, 255, 255},
                            {0, 0, 0, 0},
                            {0, 0, 0},
                            {0, 0, 0}};
  };
  std::vector<ShaderTestVertex> out;
  auto triangle = [&](ShaderTestVertex a, ShaderTestVertex b, ShaderTestVertex c) {
    const Vec3 pa{a.position[0], a.position[1], a.position[2]}, pb{b.position[0], b.position[1], b.position[2]},
        pc{c.position[0], c.position[1], c.position[2]};
    const Vec3 e1 = pb - pa, e2 = pc - pa;
    const Vec3 cross{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (cross.Dot(cross) < 1e-12) {
      return;  // degenerate at a pole
    }
    if (cross.Dot(pa - centre) < 0) {
      std::swap(b, c);
    }
    out.insert(out.end(), {a, b, c});
  };
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      triangle(point(i, j), point(i + 1, j), point(i + 1, j + 1));
      triangle(point(i, j), point(i + 1, j + 1), point(i, j + 1));
    }
  }
  return out;
}

std::vector<int> RenderReference(const std::vector<ShaderTestVertex>& vertices, const ShaderReference& reference,
                                 bool perPixel);
// For each pixel centre of a mesh drawn with orthographic kRenderOrtho, the
// front-facing triangle around it and the centre's weights of its three
// vertices, as fill(pixel RGBA, vertices, weights); pixels
// within a fiftieth of a triangle's edge get alpha -1 (either side may take
// them), pixels outside the mesh stay 0.
template <class Fill>
std::vector<int> RenderRaster(const std::vector<ShaderTestVertex>& vertices, Fill fill);

// Colour targets 0 to count - 1 (RGBA8) and a depth buffer, all drawn
// into and cleared to zero while it lives.
class RenderTargets {
 public:
  explicit RenderTargets(int count) : m_buffers(size_t(count) + 1) {
    g_gl.glGenFramebuffers(1, &m_frame);
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_frame);
    g_gl.glGenRenderbuffers(GLsizei(m_buffers.size()), m_buffers.data());
    std::vector<GLenum> colours;
    for (int i = 0; i <= count; ++i) {
      const bool depth = i == count;
      const GLenum attachment = depth ? GLenum(GL_DEPTH_ATTACHMENT) : GLenum(GL_COLOR_ATTACHMENT0 + i);
      g_gl.glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[size_t(i)]);
      g_gl.glRenderbufferStorage(GL_RENDERBUFFER, depth ? GL_DEPTH_COMPONENT24 : GL_RGBA8, kRenderSide, kRenderSide);
      g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_buffers[size_t(i)]);
      if (!depth) {
        colours.push_back(attachment);
      }
    }
    g_gl.glDrawBuffers(GLsizei(colours.size()), colours.data());
    m_bComplete = g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    g_gl.glViewport(0, 0, kRenderSide, kRenderSide);
    Clear();
  }
  ~RenderTargets() {
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.glDeleteRenderbuffers(GLsizei(m_buffers.size()), m_buffers.data());
    g_gl.glDeleteFramebuffers(1, &m_frame);
  }
  RenderTargets(const RenderTargets&) = delete;
  RenderTargets& operator=(const RenderTargets&) = delete;
  bool IsComplete() const { return m_bComplete; }
  void Clear() {
    g_gl.glClearColor(0, 0, 0, 0);
    g_gl.glClearDepth(1.0);
    g_gl.glDepthMask(GL_TRUE);
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Target i's RGBA rows from the bottom one up.
  std::vector<uint8_t> Read(int i) const {
    std::vector<uint8_t> pixels(size_t(kRenderSide) * kRenderSide * 4);
    g_gl.glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
    g_gl.glReadPixels(0, 0, kRenderSide, kRenderSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    g_gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    return pixels;
  }

 private:
  GLuint m_frame = 0;
  std::vector<GLuint> m_buffers;
  bool m_bComplete = false;
};

// The six targets the default shader writes, when the context has them.
bool RenderHasDrawBuffers(int count) {
  GLint drawBuffers = 0;
  g_gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
  return drawBuffers >= count;
}

class DefaultShaderRenderTest : public ZorvikTest::DefaultShaderFixture {
 protected:
  std::unique_ptr<Shader> Build(int shading) {
    auto shader = std::make_unique<Shader>(m_context.get());
    EXPECT_EQ(shader->CreateProgram(shading, nullptr), 0) << shader->GetBuildLog().GetMultiByte();
    EXPECT_EQ(shader->BeginRendering(), 0);
    shader->SetPerspectiveMatrix(kRenderOrtho);
    return shader;
  }
  // A per-pixel shader whose texture axes come from the geometry stage or
  // from the vertex attributes (as on a context without geometry shaders);
  // null when the context cannot have the stage.
  std::unique_ptr<Shader> BuildWithAxes(bool geometryStage) {
    bool& capability = m_context->ChangeCapabilities().geometryShader;
    const bool probed = capability;
    if (geometryStage && !probed) {
      return nullptr;
    }
    capability = geometryStage;
    auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
    capability = probed;
    EXPECT_EQ(shader->GetHeaders().geometryStage, geometryStage);
    return shader;
  }
  // Draws the vertices with the material and lights into a cleared target;
  // prepare runs just before the draw.
  std::vector<uint8_t> Render(ZorvikGL::ZGLOpenGLDefaultShader& shader, const std::vector<ShaderTestVertex>& vertices,
                              const S3DMaterial& material, const std::vector<S3DLightEntry>& lights,
                              const float clear[4] = nullptr, bool backSide = false,
                              const std::function<void()>& prepare = {}) {
    static const float kNoColour[4] = {0, 0, 0, 0};
    const float* c = clear != nullptr ? clear : kNoColour;
    ZorvikTest::ShaderTestTarget target(kRenderSide, c[0], c[1], c[2], c[3]);
    EXPECT_TRUE(target.IsComplete());
    Draw(shader, vertices, material, lights, backSide, prepare);
    return target.Read();
  }
  // Draws the vertices with the material and lights into what is bound.
  void Draw(ZorvikGL::ZGLOpenGLDefaultShader& shader, const std::vector<ShaderTestVertex>& vertices,
            const S3DMaterial& material, const std::vector<S3DLightEntry>& lights, bool backSide = false,
            const std::function<void()>& prepare = {}) {
    shader.SetLights(lights.data(), unsigned(lights.size()));
    shader.ApplyMaterial(&material, backSide, 0, 0, 0, 0);
    {
      ZorvikTest::ShaderTestMesh mesh(shader, vertices);
      if (prepare) {
        prepare();
      }
      mesh.Draw();
      // GL draws nothing (and says so only here) when the program's
      // samplers disagree about a unit.
      EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    shader.ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  }
  // A sphere drawn with the material and lights per vertex (Gouraud) and
  // per pixel (Phong) matches the reference in most of its pixels.
  void ExpectSphereMatches(const S3DMaterial& material, const std::vector<S3DLightEntry>& lights,
                           const ShaderReference& reference) {
    const std::vector<ShaderTestVertex> sphere = RenderSphere({0, 0, -5}, 1.6, 12, 16);
    for (const int shading : {ZGLDefaultShaderVariant::shadingGouraud, ZGLDefaultShaderVariant::shadingPhong}) {
      SCOPED_TRACE(shading == ZGLDefaultShaderVariant::shadingPhong ? "per pixel" : "per vertex");
      auto shader = Build(shading);
      const std::vector<uint8_t> drawn = Render(*shader, sphere, material, lights);
      const std::vector<int> want =
          RenderReference(sphere, reference, shading == ZGLDefaultShaderVariant::shadingPhong);
      EXPECT_GT(Compare(drawn, want), 1500);
    }
  }
  // Every pixel where expected gives a value (alpha of the want ≥ 0)
  // within 2 of the drawn one; returns how many were compared.
  static int Compare(const std::vector<uint8_t>& drawn, const std::vector<int>& want) {
    int compared = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
      if (want[i + 3] < 0) {
        continue;
      }
      ++compared;
      for (size_t channel = 0; channel < 4; ++channel) {
        if (std::abs(int(drawn[i + channel]) - want[i + channel]) > 2) {
          ADD_FAILURE() << "pixel " << (i / 4) % kRenderSide << "," << (i / 4) / kRenderSide << " channel " << channel
                        << ": drawn " << int(drawn[i + channel]) << ", reference " << want[i + channel];
          return compared;
        }
      }
    }
    return compared;
  }
};

template <class Fill>
std::vector<int> RenderRaster(const std::vector<ShaderTestVertex>& vertices, Fill fill) {
  std::vector<int> want(size_t(kRenderSide) * kRenderSide * 4, 0);
  for (int py = 0; py < kRenderSide; ++py) {
    for (int px = 0; px < kRenderSide; ++px) {
      int* out = &want[(size_t(py) * kRenderSide + size_t(px)) * 4];
      // The point in view space: ndc × 2.
      const double x = ((px + 0.5) / kRenderSide * 2 - 1) * 2, y = ((py + 0.5) / kRenderSide * 2 - 1) * 2;
      for (size_t t = 0; t + 2 < vertices.size(); t += 3) {
        const ShaderTestVertex* v[3] = {&vertices[t], &vertices[t + 1], &vertices[t + 2]};
        auto X = [&](int k) { return double(v[k]->position[0]); };
        auto Y = [&](int k) { return double(v[k]->position[1]); };
        const double area = (X(1) - X(0)) * (Y(2) - Y(0)) - (X(2) - X(0)) * (Y(1) - Y(0));
        if (area <= 1e-9) {
          continue;  // culled or edge-on
        }
        const double w0 = ((X(1) - x) * (Y(2) - y) - (X(2) - x) * (Y(1) - y)) / area;
        const double w1 = ((X(2) - x) * (Y(0) - y) - (X(0) - x) * (Y(2) - y)) / area;
        const double w2 = 1 - w0 - w1;
        const double w[3] = {w0, w1, w2};
        if (std::min({w0, w1, w2}) < -0.02) {
          continue;
        }
        if (std::min({w0, w1, w2}) < 0.02) {
          out[3] = -1;  // on an edge: either side may take it
          break;
        }
        fill(out, v, w);
        break;
      }
    }
  }
  return want;
}

// The reference of a mesh lit per vertex or per pixel.
std::vector<int> RenderReference(const std::vector<ShaderTestVertex>& vertices, const ShaderReference& reference,
                                 bool perPixel) {
  return RenderRaster(vertices, [&](int* out, const ShaderTestVertex* const* v, const double* w) {
    Vec3 light{0, 0, 0}, added{0, 0, 0};
    double facing = 0;
    if (perPixel) {
      Vec3 p{0, 0, 0}, n{0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        p = p + Vec3{v[k]->position[0], v[k]->position[1], v[k]->position[2]} * w[k];
        n = n + Vec3{v[k]->normal[0], v[k]->normal[1], v[k]->normal[2]} * w[k];
      }
      bool onStep = false;
      reference.Lighting(p, n.Unit(), light, added, &onStep);
      facing = std::abs(n.Unit().Dot((p * -1.0).Unit()));
      if (onStep) {
        out[3] = -1;
        return;
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        Vec3 l, a;
        const Vec3 p{v[k]->position[0], v[k]->position[1], v[k]->position[2]};
        const Vec3 n = Vec3{v[k]->normal[0], v[k]->normal[1], v[k]->normal[2]}.Unit();
        reference.Lighting(p, n, l, a);
        light = light + l * w[k];
        added = added + a * w[k];
        facing += std::abs(n.Dot((p * -1.0).Unit())) * w[k];
      }
    }
    uint8_t pixel[4];
    ShaderReference::Finish(light, added, reference.Opacity(facing), pixel);
    for (int channel = 0; channel < 4; ++channel) {
      out[channel] = pixel[channel];
    }
  });
}

TEST_F(DefaultShaderRenderTest, ASphereUnderVectorPointAndSpotLightsMatchesTheReference) {
  using namespace ZorvikGL;
  const std::vector<S3DLightEntry> lights = {
      RenderLight(lightTypeVector, 0x606060, 1.0f, {0, 0, 0}, {-1, -1, -1}),
      RenderLight(lightTypePoint, 0xFF8040, 2.0f, {1.5, 1.5, -2.5}, {0, 0, 0}),
      RenderLight(lightTypeSpot, 0x4080FF, 1.0f, {0, -0.5, -1}, {0, 0, -1}),
  };
  std::vector<S3DLightEntry> entries = lights;
  entries[1].fpAttenuationPower = 1.0f;
  entries[2].fpAngle = 0.35f;
  entries[2].fpGradation = 0.1f;
  S3DMaterial material;
  ZorvikTest::LitSurface(material.front);
  material.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
  material.front.nSpecular = 128;
  material.front.nSpecularSize = 32;
  ShaderReference reference;
  reference.lights = entries;
  reference.specular = 0.5;
  reference.specularPower = 8;
  ExpectSphereMatches(material, entries, reference);
}

TEST_F(DefaultShaderRenderTest, ToonBackAndRimLightShadeASphere) {
  using namespace ZorvikGL;
  struct Case {
    const char* what;
    void (*material)(S3DSurfaceAttribute&);
    void (*reference)(ShaderReference&);
    std::vector<S3DLightEntry> lights;
  };
  const Case cases[] = {
      {"toon steps past a threshold",
       [](S3DSurfaceAttribute& s) {
         s.flagsShading = shadingMethodToon | shadingSingleSidePlane;
         s.nExFlags = shadingExVarietyShade;
         s.cosShadeThreshold = 0.5f;  // coefficient (2, 1)
         s.fpToonShadeThreshold = 0.3f;
         s.fpToonShadeBrightness = 0.4f;
       },
       [](ShaderReference& r) {
         r.toon = true;
         r.toonCoefficient[0] = 2;
         r.toonCoefficient[1] = 1;
         r.toonThreshold = 0.3;
         r.toonBrightness = 0.4;
       },
       {RenderLight(lightTypeVector, 0xC0C0C0, 1.0f, {}, {-1, -1, -1})}},
      {"back light through the edge from a light behind",
       [](S3DSurfaceAttribute& s) {
         s.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
         s.nExFlags = shadingExBackLight;
         s.fpBackLight = 0.5f;  // the pair scaled by 128/256
         s.colorBackLight = {0xFF8040, 0x4080FF};
       },
       [](ShaderReference& r) {
         r.backLightMul = ShaderReference::Color(0x7F4020);
         r.backLightAdd = ShaderReference::Color(0x20407F);
       },
       {RenderLight(lightTypeAmbient, 0x202020, 1, {}, {}),
        RenderLight(lightTypeVector, 0xFFFFFF, 1.0f, {}, {0.2, 0.1, 1})}},
      {"rim light",
       [](S3DSurfaceAttribute& s) {
         s.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
         s.nExFlags = shadingExRimLight;
         s.fpRimLight = 0.8f;
         s.fpRimLightDeepness = 0.5f;
         s.rgbRimLightColor = 0x40FF80;
       },
       [](ShaderReference& r) {
         r.rim = 0.8;
         r.rimDeepness = 0.5;
         r.rimColor = ShaderReference::Color(0x40FF80);
       },
       {RenderLight(lightTypeAmbient, 0x202020, 1, {}, {}),
        RenderLight(lightTypeVector, 0x808080, 1.0f, {}, {1, 0, -1})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3DMaterial material;
    ZorvikTest::LitSurface(material.front);
    c.material(material.front);
    ShaderReference reference;
    c.reference(reference);
    for (const S3DLightEntry& light : c.lights) {
      if ((light.typeLight & 0xFF) == lightTypeAmbient) {
        reference.ambient = reference.ambient + ShaderReference::Color(light.rgbColor);
      } else {
        reference.lights.push_back(light);
      }
    }
    ExpectSphereMatches(material, c.lights, reference);
  }
}

TEST_F(DefaultShaderRenderTest, DeepnessClearsWhatFacesTheEye) {
  using namespace ZorvikGL;
  // White under a white ambient light over a clear target: each pixel shows
  // its coverage, 1 - 0.5 × |normal · eye|², per pixel or from the
  // vertices' facing.
  S3DMaterial material;
  material.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
  material.front.nDeepness = 128;
  material.front.nDeepnessPower = 512;
  ShaderReference reference;
  reference.ambient = {1, 1, 1};
  reference.deepness = 0.5;
  reference.deepnessPower = 2;
  const std::vector<S3DLightEntry> lights = {RenderLight(lightTypeAmbient, 0xFFFFFF, 1, {}, {})};
  ExpectSphereMatches(material, lights, reference);
}

TEST_F(DefaultShaderRenderTest, TheEmissionTargetTakesTheMaterialsEmittedShare) {
  using namespace ZorvikGL;
  if (!RenderHasDrawBuffers(2)) {
    GTEST_SKIP() << "needs two draw buffers";
  }
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  // Colour on target 0, emission on target 1.
  RenderTargets targets(2);
  ASSERT_TRUE(targets.IsComplete());
  struct Case {
    const char* what;
    int32_t emission;
    uint64_t flags2;
    int expected[3];
  };
  // The unshaded colour (1, 0.5, 0.25) times the emitted share.
  const Case cases[] = {
      {"no emission", 0, 0, {0, 0, 0}},
      {"a quarter", 64, 0, {64, 32, 16}},
      {"emissive target", 64, shadingEmisiveTarget, {255, 128, 64}},
  };
  const std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    targets.Clear();
    S3DMaterial material;
    material.front.colorBase = {0xFF8040, 0};
    material.front.colorShade = {0, 0};
    material.front.nEmission = c.emission;
    material.front.flagsShading = c.flags2;
    Draw(*shader, quad, material, {});
    std::vector<int> wantColour, wantEmitted;
    for (int i = 0; i < kRenderSide * kRenderSide; ++i) {
      wantColour.insert(wantColour.end(), {255, 128, 64, 255});
      wantEmitted.insert(wantEmitted.end(), {c.expected[0], c.expected[1], c.expected[2], 255});
    }
    EXPECT_EQ(Compare(targets.Read(0), wantColour), kRenderSide * kRenderSide);
    EXPECT_EQ(Compare(targets.Read(1), wantEmitted), kRenderSide * kRenderSide);
  }
}

TEST_F(DefaultShaderRenderTest, TheFurtherTargetsTakeTheNormalDiffusionAmbientAndSpecularShares) {
  using namespace ZorvikGL;
  if (!RenderHasDrawBuffers(6)) {
    GTEST_SKIP() << "needs six draw buffers";
  }
  // A sphere whose lit part is (0.75, 0.5, 0.25) (0xC08040), diffusion
  // 0.75, its own ambient 0.25 beside an ambient light of 0x404040,
  // specular 0.5 of the colour 0x80FF40, under a vector light; opaque and
  // a quarter transparent over a clear target (each share premultiplied).
  const std::vector<S3DLightEntry> lights = {RenderLight(lightTypeAmbient, 0x404040, 1, {}, {}),
                                             RenderLight(lightTypeVector, 0xFFFFFF, 1.0f, {}, {-1, -1, -1})};
  const std::vector<ShaderTestVertex> sphere = RenderSphere({0, 0, -5}, 1.6, 12, 16);
  const Vec3 lit = ShaderReference::Color(0xC08040);
  const Vec3 ambientLight = ShaderReference::Color(0x404040) + Vec3{0.25, 0.25, 0.25};
  const Vec3 specular = ShaderReference::Color(0x80FF40) * 0.5;
  for (const int shading : {ZGLDefaultShaderVariant::shadingNone, ZGLDefaultShaderVariant::shadingGouraud,
                            ZGLDefaultShaderVariant::shadingPhong}) {
    SCOPED_TRACE(shading);
    const bool shaded = shading != ZGLDefaultShaderVariant::shadingNone;
    auto shader = Build(shading);
    RenderTargets targets(6);
    ASSERT_TRUE(targets.IsComplete());
    for (const int32_t transparency : {0, 64}) {
      SCOPED_TRACE(transparency);
      targets.Clear();
      S3DMaterial material;
      material.front.flagsShading = shadingMethodPhong | shadingSingleSidePlane;
      material.front.colorBase = {0xC08040, 0};
      material.front.colorShade = {0, 0};
      material.front.nAmbient = 64;
      material.front.nDiffusion = 192;
      material.front.nSpecular = 128;
      material.front.nSpecularSize = 32;
      material.front.nExFlags = shadingExSpecularColor;
      material.front.rgbSpecularColor = 0x80FF40;
      material.front.nTransparency = transparency;
      Draw(*shader, sphere, material, lights);
      const double alpha = 1 - transparency / 256.0;
      auto premultiplied = [&](int* out, const Vec3& rgb) {
        const double channels[3] = {rgb.x, rgb.y, rgb.z};
        for (int i = 0; i < 3; ++i) {
          out[i] = int(std::lround(std::clamp(channels[i], 0.0, 1.0) * alpha * 255));
        }
        out[3] = int(std::lround(alpha * 255));
      };
      auto share = [&](const Vec3& rgb) {
        return RenderRaster(sphere, [&](int* out, const ShaderTestVertex* const*, const double*) {
          premultiplied(out, shaded ? rgb : Vec3{0, 0, 0});
        });
      };
      const std::vector<int> normals =
          RenderRaster(sphere, [&](int* out, const ShaderTestVertex* const* v, const double* w) {
            Vec3 n{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
              n = n + Vec3{v[k]->normal[0], v[k]->normal[1], v[k]->normal[2]} * w[k];
            }
            premultiplied(out, n.Unit() * 0.5 + Vec3{0.5, 0.5, 0.5});
          });
      const struct {
        const char* what;
        std::vector<int> want;
      } expected[] = {{"normal", normals},
                      {"diffusion", share(lit * 0.75)},
                      {"ambient", share(lit * ambientLight)},
                      {"specular", share(specular)}};
      for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(expected[k].what);
        EXPECT_GT(Compare(targets.Read(2 + k), expected[k].want), 1500);
      }
    }
  }
}

TEST_F(DefaultShaderRenderTest, AmbientSumsAndTheEightLightLimitLightAPlane) {
  using namespace ZorvikGL;
  struct Case {
    const char* what;
    std::vector<S3DLightEntry> lights;
    int expected[3];
  };
  // Nine point lights far in front of the plane, unattenuated: each adds a tenth.
  std::vector<S3DLightEntry> nine(9, RenderLight(lightTypePoint, 0xFFFFFF, 0.1f, {0, 0, 1000}, {0, 0, 0}));
  nine.push_back(RenderLight(lightTypeAmbient, 0xFFFFFF, 1.0f, {0, 0, 0}, {0, 0, 0}));
  const Case cases[] = {
      {"two ambient entries",
       {RenderLight(lightTypeAmbient, 0xFF0000, 1, {}, {}), RenderLight(lightTypeAmbient, 0x0000FF, 1, {}, {})},
       {255, 0, 255}},
      {"nine lights use eight", nine, {204, 204, 204}},
  };
  S3DMaterial material;
  ZorvikTest::LitSurface(material.front);
  material.front.flagsShading = shadingMethodGouraud;
  const std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  for (const int shading : {ZGLDefaultShaderVariant::shadingGouraud, ZGLDefaultShaderVariant::shadingPhong}) {
    auto shader = Build(shading);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (shading == ZGLDefaultShaderVariant::shadingPhong ? ", Phong" : ""));
      const std::vector<uint8_t> drawn = Render(*shader, quad, material, c.lights);
      std::vector<int> want;
      for (int i = 0; i < kRenderSide * kRenderSide; ++i) {
        want.insert(want.end(), {c.expected[0], c.expected[1], c.expected[2], 255});
      }
      EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
    }
  }
}

// The variants an untextured list of client memory draws through: rigid
// (no morph, bone or instance inputs, no vertex data texture), without the
// texture lookup, deepness, trimming and the outline's push, and with the
// light slots its lights fill.
// Each paints the full program's picture of a sphere (within a level)
// under one to eight lights of two kinds, each light of its own colour and
// side, per vertex and per pixel; a variant of fewer slots than the lights
// leaves the lights past them out.
TEST_F(DefaultShaderRenderTest, RigidVariantsOfTheLightSlotsTheLightsFillPaintTheFullProgramsPicture) {
  using namespace ZorvikGL;
  using S = ZGLOpenGLDefaultShader;
  std::vector<S3DLightEntry> lights;
  for (int k = 0; k < 8; ++k) {
    const double side = (k & 1) != 0 ? 1.0 : -1.0, up = (k & 2) != 0 ? 1.0 : -1.0;
    const uint32_t rgb = uint32_t(0x10 + 6 * k) << (8 * (k % 3)) | 0x080808;
    lights.push_back((k & 4) == 0 ? RenderLight(lightTypeVector, rgb, 1.0f, {}, {side, up, -1})
                                  : RenderLight(lightTypePoint, rgb, 1.5f, {2 * side, 2 * up, -2}, {}));
  }
  S3DMaterial material;
  ZorvikTest::LitSurface(material.front);
  material.front.flagsShading = shadingMethodGouraud;
  const std::vector<ShaderTestVertex> sphere = RenderSphere({0, 0, -5}, 1.6, 12, 16);
  const auto apart = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
    return most;
  };
  // The program the next draw goes through, made current with its start values.
  const auto drawWith = [](ZGLOpenGLDefaultShader& program) -> ZGLOpenGLDefaultShader& {
    EXPECT_EQ(program.BeginRendering(), 0);
    program.SetPerspectiveMatrix(kRenderOrtho);
    return program;
  };
  constexpr uint32_t kRigid = S::featuresAll & ~uint32_t(S::vertexDeformation | S::lightsTwo | S::lightsFour |
                                                         S::lightsEight | S::fragmentTexture | S::fragmentDeepness |
                                                         S::fragmentTrimming | S::vertexBorderOffset);
  const struct {
    int count;
    int slots;
  } kCases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}};
  for (const int shading : {ZGLDefaultShaderVariant::shadingGouraud, ZGLDefaultShaderVariant::shadingPhong}) {
    SCOPED_TRACE(shading == ZGLDefaultShaderVariant::shadingPhong ? "per pixel" : "per vertex");
    auto full = Build(shading);
    ASSERT_TRUE(full->GetVariant().instancing || full->GetVariant().boneLimit > 0 || full->GetVariant().morphing ||
                full->GetVariant().extendedAttributes);
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.count);
      const std::vector<S3DLightEntry> some(lights.begin(), lights.begin() + c.count);
      const std::vector<uint8_t> want = Render(drawWith(*full), sphere, material, some);
      ZGLOpenGLDefaultShader* variant = full->VariantFor(kRigid | S::LightFeatures(c.count));
      ASSERT_NE(variant, nullptr);
      EXPECT_EQ(S::LightSlotsOf(variant->GetFeatures()), c.slots);
      const ZGLDefaultShaderVariant& built = variant->GetVariant();
      EXPECT_FALSE(built.instancing || built.morphing || built.extendedAttributes);
      EXPECT_EQ(built.boneLimit, 0u);
      EXPECT_LE(apart(Render(drawWith(*variant), sphere, material, some), want), 1);
      if (c.count < 2) {
        continue;
      }
      // One slot fewer than the lights: the last light is left out.
      ZGLOpenGLDefaultShader* fewer = full->VariantFor(kRigid | S::LightFeatures(c.count - 1));
      ASSERT_NE(fewer, nullptr);
      if (S::LightSlotsOf(fewer->GetFeatures()) < c.count) {
        EXPECT_GT(apart(Render(drawWith(*fewer), sphere, material, some), want), 8);
      }
    }
    // The variants go with their full program: none may stay in use.
    m_context->UseProgram(nullptr);
  }
}

TEST_F(DefaultShaderRenderTest, FogTrimmingVertexAlphaMorphingAndBonesShapeAnUnlitQuad) {
  using namespace ZorvikGL;
  using A = ZGLDefaultShaderAttribute;
  // Morph targets and bones as vertex attributes, not from the vertex data
  // texture.
  m_context->ChangeCapabilities().multiVariantDraw = false;
  // A white quad in the lower left quarter (x and y from -2 to 0, depth 5)
  // over a clear target; each case gives the colour inside a rectangle of
  // view space and the clear colour outside it.
  std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 0, 0, -5);
  std::vector<ShaderTestVertex> translucent = quad, target = ZorvikTest::ShaderTestQuad(0, -2, 2, 0, -5);
  for (ShaderTestVertex& v : translucent) {
    v.mul[3] = 128;
  }
  for (ShaderTestVertex& v : target) {
    v.mul[1] = v.mul[2] = 0;  // red
  }
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t transparency;
    const std::vector<ShaderTestVertex>* vertices;
    const std::vector<ShaderTestVertex>* morphTarget;
    std::function<void(GLuint)> prepare;
    double rectangle[4];  // x0, y0, x1, y1
    int inside[4];
  };
  auto fog = [](GLuint program) {
    // Half way through the fog at depth 5: from 3 to 7, one over 4 a unit.
    g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bEnableFog"), 1);
    g_gl.glUniform3f(g_gl.glGetUniformLocation(program, "u_rgbFogColor"), 0, 0, 1);
    g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_zFogNear"), 3);
    g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_zFogDistance"), 0.25f);
  };
  auto noMorph = [](GLuint) {};
  const Case cases[] = {
      {"fog", 0, 0, &quad, nullptr, fog, {-2, -2, 0, 0}, {128, 128, 255, 255}},
      {"no fog effect", shadingNoFogEffect, 0, &quad, nullptr, fog, {-2, -2, 0, 0}, {255, 255, 255, 255}},
      {"trimmed below half", shadingTextureTriming, 192, &quad, nullptr, noMorph, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"kept from half", shadingTextureTriming, 64, &quad, nullptr, noMorph, {-2, -2, 0, 0}, {191, 191, 191, 191}},
      {"vertex alpha", shadingVertexAlpha, 0, &translucent, nullptr, noMorph, {-2, -2, 0, 0}, {128, 128, 128, 128}},
      {"vertex alpha unused", 0, 0, &translucent, nullptr, noMorph, {-2, -2, 0, 0}, {255, 255, 255, 255}},
      {"morphed half way to a red target",
       0,
       0,
       &quad,
       &target,
       [](GLuint program) { g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_fpMorphApplication"), 0.5f); },
       {-1, -2, 1, 0},
       {255, 128, 128, 255}},
      {"two bones by halves",
       0,
       0,
       &quad,
       nullptr,
       [](GLuint program) {
         const float turns[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
         const float moves[6] = {2, 0, 0, 0, 2, 0};
         g_gl.glUniformMatrix3fv(g_gl.glGetUniformLocation(program, "u_mat3BoneRotation"), 2, GL_FALSE, turns);
         g_gl.glUniform3fv(g_gl.glGetUniformLocation(program, "u_vBoneTranslate"), 2, moves);
         g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_nBoneCount"), 2);
       },
       {-1, -1, 1, 1},
       {255, 255, 255, 255}},
  };
  for (const int shading : {ZGLDefaultShaderVariant::shadingGouraud, ZGLDefaultShaderVariant::shadingPhong}) {
    SCOPED_TRACE(shading == ZGLDefaultShaderVariant::shadingPhong ? "per pixel" : "per vertex");
    // Four bones leave room for morphing among 16 vertex inputs.
    const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
    GetOpenGLSettings().defaultShader.limitBone = 4;
    auto shader = Build(shading);
    GetOpenGLSettings().defaultShader = saved;
    const int32_t* a = shader->m_attributeLocations;
    ASSERT_GE(a[A::a_vMorphPosition], 0);
    ASSERT_GE(a[A::a_vVertexBoneWeight0], 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      S3DMaterial material;
      material.front.flagsShading = c.flags;
      material.front.nTransparency = c.transparency;
      ZorvikTest::ShaderTestTarget frame(kRenderSide, 0, 0, 0, 0);
      shader->SetLights(nullptr, 0);
      shader->ApplyMaterial(&material, false, 0, 0, 0, 0);
      const GLuint program = shader->GetProgram();
      {
        ZorvikTest::ShaderTestMesh mesh(*shader, *c.vertices, c.morphTarget);
        g_gl.glVertexAttrib4f(GLuint(a[A::a_vVertexBoneWeight0]), 0.5f, 0.5f, 0, 0);
        c.prepare(program);
        mesh.Draw();
        EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
      }
      // What a case set goes back to the start values of a new frame.
      g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bEnableFog"), 0);
      g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_fpMorphApplication"), 0);
      g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_nBoneCount"), 0);
      shader->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
      const std::vector<uint8_t> drawn = frame.Read();
      std::vector<int> want;
      for (int py = 0; py < kRenderSide; ++py) {
        for (int px = 0; px < kRenderSide; ++px) {
          const double x = ((px + 0.5) / kRenderSide * 2 - 1) * 2, y = ((py + 0.5) / kRenderSide * 2 - 1) * 2;
          const double* r = c.rectangle;
          if (x > r[0] && x < r[2] && y > r[1] && y < r[3]) {
            want.insert(want.end(), {c.inside[0], c.inside[1], c.inside[2], c.inside[3]});
          } else {
            want.insert(want.end(), {0, 0, 0, 0});
          }
        }
      }
      EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
    }
  }
}

TEST_F(DefaultShaderRenderTest, ATexturedQuadShowsItsTexelsFromUnitZero) {
  using namespace ZorvikGL;
  auto texel = [](int x, int y) { return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8 | 0x20u; };
  ZorvikTest::ShaderTestImage image(m_context.get(), 4, 4, texel);
  S3DMaterial material;
  material.front.flagsShading = shadingTextureMapping;  // unshaded, nearest texels
  material.frontTextures[0] = {&image.image, {}, textureMain, 1.0f, 0.0f};
  auto shader = Build(ZGLDefaultShaderVariant::shadingNone);
  // Texture coordinates in texels: 0 to 4 over the quad.
  const std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, 4, 4);
  ZorvikTest::ShaderTestTarget target(kRenderSide, 0, 0, 0, 0);
  shader->SetLights(nullptr, 0);
  shader->ApplyMaterial(&material, false, 0, 0, 0, 0);
  EXPECT_EQ(m_context->GetTextureUnitBinding(0).name, image.name);
  {
    ZorvikTest::ShaderTestMesh mesh(*shader, quad);
    mesh.Draw();
  }
  const std::vector<uint8_t> drawn = target.Read();
  std::vector<int> want;
  for (int py = 0; py < kRenderSide; ++py) {
    for (int px = 0; px < kRenderSide; ++px) {
      const uint32_t value = texel(px * 4 / kRenderSide, py * 4 / kRenderSide);
      want.insert(want.end(), {int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), 255});
    }
  }
  EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
}

TEST_F(DefaultShaderRenderTest, TransparencyBlendingAndCullingOverABackground) {
  using namespace ZorvikGL;
  const float background[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  const int bg[3] = {51, 102, 153};
  struct Case {
    const char* what;
    int32_t transparency;
    uint32_t flags;
    uint64_t flags2;
    bool backWinding;
    bool backSide;
    int expected[3];
  };
  const Case cases[] = {
      {"opaque", 0, 0, 0, false, false, {255, 0, 0}},
      {"half transparent", 128, 0, 0, false, false, {255 / 2 + bg[0] / 2, bg[1] / 2, bg[2] / 2}},
      {"fully transparent", 256, 0, 0, false, false, {bg[0], bg[1], bg[2]}},
      {"additive", 0, 0, shadingMakeBlendAdd, false, false, {255, bg[1], bg[2]}},
      {"double-sided, seen from behind", 0, 0, 0, true, false, {255, 0, 0}},
      {"single-sided, seen from behind", 0, shadingSingleSidePlane, 0, true, false, {bg[0], bg[1], bg[2]}},
      {"back side, seen from behind", 0, shadingSingleSidePlane, 0, true, true, {255, 0, 0}},
      {"back side, seen from the front", 0, shadingSingleSidePlane, 0, false, true, {bg[0], bg[1], bg[2]}},
  };
  auto shader = Build(ZGLDefaultShaderVariant::shadingNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3DMaterial material;
    material.front.flagsShading = c.flags | c.flags2;
    material.front.colorBase = {0xFF0000, 0};
    material.front.colorShade = {0xFF0000, 0};
    material.front.nTransparency = c.transparency;
    const std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, 1, 1, c.backWinding);
    const std::vector<uint8_t> drawn = Render(*shader, quad, material, {}, background, c.backSide);
    std::vector<int> want;
    for (int i = 0; i < kRenderSide * kRenderSide; ++i) {
      want.insert(want.end(), {c.expected[0], c.expected[1], c.expected[2], -2});
    }
    // Alpha is left out: blending keeps the background's.
    for (size_t i = 3; i < want.size(); i += 4) {
      want[i] = drawn[i];
    }
    EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
  }
}

TEST_F(DefaultShaderRenderTest, AShadowMapDrawnByADepthPassDarkensTheShadowedHalf) {
  using namespace ZorvikGL;
  // The map: 64 × 64, cleared to the far depth, then a depth pass draws an
  // occluder at depth 0 over its left half (depth kept in red).
  ZorvikTest::ShaderTestImage map(m_context.get(), 64, 64, [](int, int) { return 0xFFFFFFFFu; });
  {
    GLuint frame = 0;
    g_gl.glGenFramebuffers(1, &frame);
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
    g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, map.name, 0);
    ASSERT_EQ(g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g_gl.glViewport(0, 0, 64, 64);
    const GLuint depthPass = ZorvikTest::LinkRawProgram(
        "#version 330\n"
        "void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);"
        " gl_Position = vec4(p.x - 1.0, p.y * 2.0 - 1.0, -1.0, 1.0); }\n",
        "#version 330\nout vec4 depth;\nvoid main() { depth = vec4(gl_FragCoord.z); }\n");
    ASSERT_NE(depthPass, 0u);
    g_gl.glUseProgram(depthPass);
    g_gl.glDisable(GL_BLEND);
    g_gl.glDisable(GL_CULL_FACE);
    g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g_gl.glEnable(GL_BLEND);
    if (!m_context->IsCullingDisabled()) {
      g_gl.glEnable(GL_CULL_FACE);
    }
    g_gl.glUseProgram(0);
    g_gl.glDeleteProgram(depthPass);
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.glDeleteFramebuffers(1, &frame);
  }
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  ZorvikTest::ShaderTestTarget target(kRenderSide, 0, 0, 0, 0);
  const S3DLightEntry lights[] = {RenderLight(lightTypeAmbient, 0x404040, 1, {}, {}),
                                  RenderLight(lightTypeVector | lightShadowMapping, 0xFFFFFF, 0.5f, {}, {0, 0, -1})};
  shader->SetLights(lights, 2);
  // An orthographic shadow view from the camera's place along -z: x and y
  // as the camera sees them, depth 0 at z = 0 and 1 at z = -10.
  S3DShadowMapInfo info{};
  info.vAxisX[0] = 1;
  info.vAxisY[1] = 1;
  info.vRay[2] = -1;
  info.zPersScale = 16;  // 2 × 16 / 64: view x from -2 to 2 across the map
  info.zPersNear = 0;
  info.zPersFar = 10;
  const S4DMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int32_t lightIndex = 1;
  ZGLImageObject* images[1] = {&map.image};
  shader->SetShadowMaps(1, &identity, &lightIndex, &info, images);
  S3DMaterial material;
  ZorvikTest::LitSurface(material.front);
  material.front.flagsShading = shadingMethodPhong;
  shader->ApplyMaterial(&material, false, 0, 0, 0, 0);
  {
    ZorvikTest::ShaderTestMesh mesh(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5));
    mesh.Draw();
  }
  const std::vector<uint8_t> drawn = target.Read();
  std::vector<int> want;
  for (int py = 0; py < kRenderSide; ++py) {
    for (int px = 0; px < kRenderSide; ++px) {
      // Left: the ambient light alone; right: ambient and half the light.
      const int level = px < kRenderSide / 2 - 1 ? 64 : px > kRenderSide / 2 ? 192 : -1;
      want.insert(want.end(), {level, level, level, level < 0 ? -1 : 255});
    }
  }
  EXPECT_GT(Compare(drawn, want), kRenderSide * (kRenderSide - 2) - 1);
}

TEST_F(DefaultShaderRenderTest, LuminousAndAlphaMapsAddLightAndTakeCoverage) {
  using namespace ZorvikGL;
  // Luminous: 0x404040 at half strength adds 32 to each channel; alpha: a
  // grey of 0x80 × 1.5 - 0.25 = 0.503 covers half.
  ZorvikTest::ShaderTestImage luminous(m_context.get(), 4, 4, [](int, int) { return 0xFF404040u; });
  ZorvikTest::ShaderTestImage alpha(m_context.get(), 4, 4, [](int, int) { return 0xFF808080u; });
  struct Case {
    const char* what;
    uint32_t flags;
    int expected[4];
  };
  const Case cases[] = {
      {"luminous", shadingLuminousTexture, {96 + 32, 96 + 32, 96 + 32, 255}},
      {"alpha", shadingAlphaTexture, {48, 48, 48, 128}},
  };
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3DMaterial material;
    material.front.flagsShading = c.flags;  // unshaded: the base colour 0x606060 as it is
    material.front.colorBase = {0x606060, 0};
    material.front.colorShade = {0, 0};
    material.frontTextures[0] = {&luminous.image, {}, textureLuminous, 0.5f, 0.0f};
    material.frontTextures[1] = {&alpha.image, {}, textureAlpha, 1.5f, -0.25f};
    const std::vector<uint8_t> drawn =
        Render(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, 4, 4), material, {});
    std::vector<int> want;
    for (int i = 0; i < kRenderSide * kRenderSide; ++i) {
      want.insert(want.end(), {c.expected[0], c.expected[1], c.expected[2], c.expected[3]});
    }
    EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
  }
}

TEST_F(DefaultShaderRenderTest, ReflectionsStayWithTheWorldWhenTheCameraTurns) {
  using namespace ZorvikGL;
  // A sphere map, red on its left half and blue on its right (read
  // linearly), fully reflected by a quad facing the eye; the camera turns
  // about y.
  auto texel = [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; };
  ZorvikTest::ShaderTestImage environment(m_context.get(), 4, 4, texel);
  S3DMaterial material;
  material.front.flagsShading = shadingEnvironmentMapping;
  material.front.nReflection = 256;
  material.frontTextures[0] = {&environment.image, {}, textureEnvironment, 1.0f, 0.0f};
  const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
  GetOpenGLSettings().defaultShader.environmentMappingOff = false;
  GetOpenGLSettings().defaultShader.sphereMapsOff = false;
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  GetOpenGLSettings().defaultShader = saved;
  const std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  for (const double angle : {0.0, M_PI / 2, M_PI, -M_PI / 4}) {
    SCOPED_TRACE(angle);
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    shader->SetCameraMatrix(S4DMatrix{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
    const std::vector<uint8_t> drawn = Render(*shader, quad, material, {});
    std::vector<int> want;
    for (int py = 0; py < kRenderSide; ++py) {
      for (int px = 0; px < kRenderSide; ++px) {
        const Vec3 p{((px + 0.5) / kRenderSide * 2 - 1) * 2, ((py + 0.5) / kRenderSide * 2 - 1) * 2, -5};
        const Vec3 view = p.Unit();  // the ray reflected by the normal (0, 0, 1)
        const Vec3 r{view.x, view.y, -view.z};
        // Back to the world: the transposed rotation.
        const Vec3 d = Vec3{c * r.x - s * r.z, r.y, s * r.x + c * r.z}.Unit();
        const double u = d.x / (2 * std::sqrt(d.x * d.x + d.y * d.y + (d.z + 1) * (d.z + 1))) + 0.5;
        // Linear between the texel centres, clamped at the edges: red's
        // share of the colour.
        const double t = std::clamp(u * 4 - 0.5, 0.0, 3.0);
        const int left = std::min(int(t), 2);
        const double f = t - left;
        const double red = (left < 2 ? 1 - f : 0) + (left + 1 < 2 ? f : 0);
        const int r8 = int(std::lround(red * 255)), b8 = int(std::lround((1 - red) * 255));
        want.insert(want.end(), {r8, 0, b8, 255});
      }
    }
    EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
  }
}

TEST_F(DefaultShaderRenderTest, ACubeMapReflectsTheFaceTheTurnedViewMeets) {
  using namespace ZorvikGL;
  // A cube map of one texel a face (+x red, -x green, +z white, -z black,
  // ±y blue) fully reflected by a quad facing the eye: the reflected rays
  // stay near +z in view space, so the camera's turn about y picks the face.
  const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
  GetOpenGLSettings().defaultShader.environmentMappingOff = false;
  GetOpenGLSettings().defaultShader.cubeMapsOff = false;
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  GetOpenGLSettings().defaultShader = saved;
  const GLuint program = shader->GetProgram();
  ASSERT_GE(g_gl.glGetUniformLocation(program, "u_samplerEnvironmentCube"), 0);
  const uint32_t faces[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000};  // ABGR bytes
  constexpr GLint kUnit = 5;
  GLuint cube = 0;
  g_gl.glActiveTexture(GL_TEXTURE0 + kUnit);
  g_gl.glGenTextures(1, &cube);
  g_gl.glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  for (int face = 0; face < 6; ++face) {
    g_gl.glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      &faces[face]);
  }
  g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g_gl.glActiveTexture(GL_TEXTURE0);
  S3DMaterial material;
  material.front.nReflection = 256;
  const struct {
    double angle;
    int colour[3];
  } cases[] = {{0, {255, 255, 255}}, {M_PI / 2, {0, 255, 0}}, {M_PI, {0, 0, 0}}, {-M_PI / 2, {255, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    const float cosine = float(std::cos(c.angle)), sine = float(std::sin(c.angle));
    shader->SetCameraMatrix(S4DMatrix{cosine, 0, sine, 0, 0, 1, 0, 0, -sine, 0, cosine, 0, 0, 0, 0, 1});
    const std::vector<uint8_t> drawn =
        Render(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5), material, {}, nullptr, false, [&] {
          g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_samplerEnvironmentCube"), kUnit);
          g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_typeEnvironmentMapping"), 3);
        });
    std::vector<int> want;
    for (int i = 0; i < kRenderSide * kRenderSide; ++i) {
      want.insert(want.end(), {c.colour[0], c.colour[1], c.colour[2], 255});
    }
    EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
  }
  g_gl.glDeleteTextures(1, &cube);
}

TEST_F(DefaultShaderRenderTest, RefractionThroughTheViewportBendsByTheScaleAndLooksStraightWhereItsDepthShowsSomethingInFront) {
  using namespace ZorvikGL;
  // The viewport: red rising by 4 a column; its depth: something in front
  // of the surface (0) from column 48 on, the far plane (1) elsewhere. A
  // fully transparent quad tilted to the right bends the view 19.2 columns
  // (0.6 × refraction 10 × 0.05 of the width) times the renderer's scale.
  ZorvikTest::ShaderTestImage viewport(m_context.get(), kRenderSide, kRenderSide,
                                       [](int x, int) { return 0xFF000000u | uint32_t(x * 4) << 16; });
  ZorvikTest::ShaderTestImage depth(m_context.get(), kRenderSide, kRenderSide,
                                    [](int x, int) { return x >= 48 ? 0xFF000000u : 0xFFFFFFFFu; });
  const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
  GetOpenGLSettings().defaultShader.environmentMappingOff = false;
  GetOpenGLSettings().defaultShader.viewportMapsOff = false;
  GetOpenGLSettings().defaultShader.refractionOff = false;
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  GetOpenGLSettings().defaultShader = saved;
  S3DMaterial material;
  material.front.flagsShading |= shadingRefractEnvMapping;
  material.front.fpRefraction = 10.0f;
  material.front.nTransparency = 256;
  std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  for (ShaderTestVertex& v : quad) {
    v.normal[0] = 0.6f;
    v.normal[2] = 0.8f;
  }
  struct Case {
    bool withDepth;
    float scale;
  };
  for (const Case c : {Case{true, 1.0f}, Case{false, 1.0f}, Case{false, 0.5f}, Case{false, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << (c.withDepth ? "with the viewport's depth" : "without depth") << ", scale "
                                    << c.scale);
    const bool withDepth = c.withDepth;
    shader->m_pViewport = &viewport.image;
    shader->m_nViewportMode = 4;
    shader->m_pViewportDepth = withDepth ? &depth.image : nullptr;
    shader->m_fpViewportParameter = c.scale;
    const std::vector<uint8_t> drawn = Render(*shader, quad, material, {});
    std::vector<int> want;
    for (int py = 0; py < kRenderSide; ++py) {
      for (int px = 0; px < kRenderSide; ++px) {
        const double bent = px + 19.2 * c.scale;  // in texels from the first centre
        if (withDepth && bent > 46.5 && bent < 48.5) {
          want.insert(want.end(), {0, 0, 0, -1});  // the depth read between near and far
          continue;
        }
        const double column = withDepth && bent >= 48 ? px : std::min(bent, kRenderSide - 1.0);
        want.insert(want.end(), {int(std::lround(column * 4)), 0, 0, 255});
      }
    }
    EXPECT_GT(Compare(drawn, want), kRenderSide * (kRenderSide - 2) - 1);
  }
}

// A normal map of one texel tilting the normal towards +u, (0.6, 0, 0.8)
// as bytes, on the quad whose u grows with x and v with y, lit by a vector
// light from the left: the reference of the tilt applied by a share.
class DefaultShaderNormalMapTest : public DefaultShaderRenderTest {
 protected:
  static constexpr uint8_t kTilt[3] = {204, 128, 230};

  void SetUp() override {
    DefaultShaderRenderTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_normals = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), 4, 4, [](int, int) {
      return 0xFF000000u | uint32_t(kTilt[0]) << 16 | uint32_t(kTilt[1]) << 8 | kTilt[2];
    });
  }
  void TearDown() override {
    m_normals.reset();
    DefaultShaderRenderTest::TearDown();
  }
  std::unique_ptr<Shader> BuildNormalMapping(bool geometryStage) {
    const ZorvikGL::ZGLDefaultShaderSettings saved = ZorvikGL::GetOpenGLSettings().defaultShader;
    ZorvikGL::GetOpenGLSettings().defaultShader.normalTexturesOff = false;
    auto shader = BuildWithAxes(geometryStage);
    ZorvikGL::GetOpenGLSettings().defaultShader = saved;
    return shader;
  }
  S3DMaterial Material(float application) const {
    S3DMaterial material;
    ZorvikTest::LitSurface(material.front);
    material.front.flagsShading = ZorvikGL::shadingMethodPhong | ZorvikGL::shadingNormalTexture;
    material.frontTextures[0] = {&m_normals->image, {}, ZorvikGL::textureNormal, application, 0.0f};
    return material;
  }
  static std::vector<S3DLightEntry> Lights() {
    return {RenderLight(ZorvikGL::lightTypeVector, 0xFFFFFF, 1.0f, {}, {1, 0, -1})};
  }
  static std::vector<int> Reference(float application) {
    ShaderReference reference;
    reference.lights = Lights();
    const Vec3 t{kTilt[0] / 255.0 * 2 - 1, kTilt[1] / 255.0 * 2 - 1, kTilt[2] / 255.0 * 2 - 1};
    const Vec3 flat{0, 0, 1};
    // mix(flat, tilted, application), tilted = X t.x + Y t.y + flat t.z.
    const Vec3 n = (flat + (t - flat) * application).Unit();
    std::vector<int> want;
    for (int py = 0; py < kRenderSide; ++py) {
      for (int px = 0; px < kRenderSide; ++px) {
        const Vec3 p{((px + 0.5) / kRenderSide * 2 - 1) * 2, ((py + 0.5) / kRenderSide * 2 - 1) * 2, -5};
        Vec3 light, added;
        reference.Lighting(p, n, light, added);
        uint8_t pixel[4];
        ShaderReference::Finish(light, added, 1.0, pixel);
        want.insert(want.end(), {pixel[0], pixel[1], pixel[2], pixel[3]});
      }
    }
    return want;
  }

  std::unique_ptr<ZorvikTest::ShaderTestImage> m_normals;
};

TEST_F(DefaultShaderNormalMapTest, TiltsTheLitNormalAlongTheTextureAxes) {
  for (const bool geometryStage : {true, false}) {
    SCOPED_TRACE(geometryStage ? "axes from the geometry stage" : "axes from the vertex attributes");
    auto shader = BuildNormalMapping(geometryStage);
    if (shader == nullptr) {
      continue;  // the context has no geometry shaders
    }
    for (const float application : {1.0f, 0.5f}) {
      SCOPED_TRACE(application);
      const std::vector<uint8_t> drawn =
          Render(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5), Material(application), Lights());
      EXPECT_EQ(Compare(drawn, Reference(application)), kRenderSide * kRenderSide);
    }
  }
}

TEST_F(DefaultShaderNormalMapTest, AttributeAxesTurnWithTheModelViewTheBonesAndTheInstance) {
  using namespace ZorvikGL;
  using A = ZGLDefaultShaderAttribute;
  // The quad turned a quarter back about z in the model, its axes with it;
  // the model-view, a bone or the instance turns it forward again, so it
  // lies as in the reference.
  std::vector<ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  for (ShaderTestVertex& v : quad) {
    for (float* d : {v.position, v.axisX, v.axisY}) {
      const float x = d[0], y = d[1];
      d[0] = y;
      d[1] = -x;
    }
  }
  const S4DMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const S4DMatrix forward{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // (x, y) -> (-y, x)
  // The extended attributes would read bones from the vertex data texture.
  m_context->ChangeCapabilities().multiVariantDraw = false;
  auto shader = BuildNormalMapping(false);
  const int32_t* a = shader->m_attributeLocations;
  ASSERT_GE(a[A::a_vVertexMappingX], 0);
  const GLuint program = shader->GetProgram();
  auto bones = [&](int count) {
    if (a[A::a_vVertexBoneWeight0] < 0) {
      return;
    }
    // The turn column by column, as GLSL holds it.
    const float turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    g_gl.glUniformMatrix3fv(g_gl.glGetUniformLocation(program, "u_mat3BoneRotation"), 1, GL_FALSE, turn);
    g_gl.glUniform3f(g_gl.glGetUniformLocation(program, "u_vBoneTranslate"), 0, 0, 0);
    g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_nBoneCount"), count);
    g_gl.glVertexAttrib4f(GLuint(a[A::a_vVertexBoneWeight0]), 1, 0, 0, 0);
  };
  // With instancing the instance's rows stand for the model-view.
  const bool instanced = a[A::a_matInstancingModelView0] >= 0;
  struct Case {
    const char* what;
    bool applies;  // the variant has the input the case turns through
    S4DMatrix modelView;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"model-view", !instanced, forward, {}},
      {"bone", a[A::a_vVertexBoneWeight0] >= 0, identity, [&] { bones(1); }},
      {"instance", instanced, identity,
       [&] {
         g_gl.glVertexAttrib4f(GLuint(a[A::a_matInstancingModelView0]), 0, -1, 0, 0);
         g_gl.glVertexAttrib4f(GLuint(a[A::a_matInstancingModelView1]), 1, 0, 0, 0);
       }},
  };
  int turned = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.applies) {
      continue;
    }
    ++turned;
    shader->SetModelViewMatrix(c.modelView, 0);
    const std::vector<uint8_t> drawn = Render(*shader, quad, Material(1.0f), Lights(), nullptr, false, c.prepare);
    EXPECT_EQ(Compare(drawn, Reference(1.0f)), kRenderSide * kRenderSide);
    bones(0);
  }
  EXPECT_GE(turned, 2);
}

TEST_F(DefaultShaderRenderTest, AHeightMapShiftsTheTextureTowardsTheEye) {
  using namespace ZorvikGL;
  // A main texture whose red rises by 4 a column, texture coordinates in
  // texels (0 to 64 over the quad, one texel a pixel); a height map of
  // 1.0 everywhere raises the surface by 0.5 × 0.8 view units, which shows
  // the texture 0.4 × eye.x / 0.0625 texels along u (parallax).
  ZorvikTest::ShaderTestImage ramp(m_context.get(), kRenderSide, 4,
                                   [](int x, int) { return 0xFF000000u | uint32_t(x * 4) << 16; });
  ZorvikTest::ShaderTestImage height(m_context.get(), 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  S3DMaterial material;
  material.front.flagsShading = shadingTextureMapping | shadingHeightTexture;
  material.frontTextures[0] = {&ramp.image, {}, textureMain, 1.0f, 0.0f};
  material.frontTextures[1] = {&height.image, {}, textureHeight, 1.0f, 0.8f};
  std::vector<int> want;
  for (int py = 0; py < kRenderSide; ++py) {
    for (int px = 0; px < kRenderSide; ++px) {
      const Vec3 p{((px + 0.5) / kRenderSide * 2 - 1) * 2, ((py + 0.5) / kRenderSide * 2 - 1) * 2, -5};
      const Vec3 eye = (p * -1.0).Unit();
      const double u = px + 0.5 + (255.0 / 255.0 - 0.5) * 0.8 * eye.x / 0.0625;
      const double fraction = u - std::floor(u);
      if (fraction < 0.05 || fraction > 0.95) {
        want.insert(want.end(), {0, 0, 0, -1});  // between two texels
        continue;
      }
      const int column = std::clamp(int(std::floor(u)), 0, kRenderSide - 1);
      want.insert(want.end(), {column * 4, 0, 0, 255});
    }
  }
  for (const bool geometryStage : {true, false}) {
    SCOPED_TRACE(geometryStage ? "axes from the geometry stage" : "axes from the vertex attributes");
    const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
    GetOpenGLSettings().defaultShader.heightTexturesOff = false;
    auto shader = BuildWithAxes(geometryStage);
    GetOpenGLSettings().defaultShader = saved;
    if (shader == nullptr) {
      continue;  // the context has no geometry shaders
    }
    const std::vector<uint8_t> drawn = Render(
        *shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5, float(kRenderSide), float(kRenderSide)), material, {});
    EXPECT_GT(Compare(drawn, want), kRenderSide * kRenderSide * 3 / 4);
  }
}

TEST_F(DefaultShaderRenderTest, RefractionThroughAnEnvironmentMapBendsTheViewByTheRatio) {
  using namespace ZorvikGL;
  // A hemisphere map whose red rises by 4 a column (read linearly) seen
  // through a fully transparent quad: the refracted view direction d picks
  // the column at u = d.x / 2 + 0.5. Through a half transparent white
  // quad, half of what lies behind shows under half of the white.
  ZorvikTest::ShaderTestImage ramp(m_context.get(), kRenderSide, 4,
                                   [](int x, int) { return 0xFF000000u | uint32_t(x * 4) << 16; });
  const ZGLDefaultShaderSettings saved = GetOpenGLSettings().defaultShader;
  GetOpenGLSettings().defaultShader.environmentMappingOff = false;
  GetOpenGLSettings().defaultShader.refractionOff = false;
  auto shader = Build(ZGLDefaultShaderVariant::shadingPhong);
  GetOpenGLSettings().defaultShader = saved;
  shader->m_pViewport = &ramp.image;
  shader->m_nViewportMode = 1;
  const struct {
    float ratio;
    int32_t transparency;
  } cases[] = {{1.0f, 256}, {0.8f, 256}, {0.5f, 256}, {0.8f, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    SCOPED_TRACE(c.transparency);
    const float ratio = c.ratio;
    const double behind = c.transparency / 256.0, white = 255 * (1 - behind);
    S3DMaterial material;
    material.front.flagsShading |= shadingRefractEnvMapping;
    material.front.fpRefraction = ratio;
    material.front.nTransparency = c.transparency;
    const std::vector<uint8_t> drawn = Render(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5), material, {});
    std::vector<int> want;
    for (int py = 0; py < kRenderSide; ++py) {
      for (int px = 0; px < kRenderSide; ++px) {
        const Vec3 p{((px + 0.5) / kRenderSide * 2 - 1) * 2, ((py + 0.5) / kRenderSide * 2 - 1) * 2, -5};
        // refract(-eye, (0, 0, 1), ratio)
        const Vec3 in = p.Unit();
        const double k = 1 - ratio * ratio * (1 - in.z * in.z);
        const Vec3 d = (in * ratio - Vec3{0, 0, 1} * (ratio * in.z + std::sqrt(k))).Unit();
        const double column = std::clamp((d.x * 0.5 + 0.5) * kRenderSide - 0.5, 0.0, kRenderSide - 1.0);
        const int level = int(std::lround(white));
        want.insert(want.end(), {int(std::lround(column * 4 * behind + white)), level, level, 255});
      }
    }
    EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
  }
}

TEST_F(DefaultShaderRenderTest, TheVertexDataTextureMorphsAndSkinsEachInstance) {
  using namespace ZorvikGL;
  auto shader = Build(ZGLDefaultShaderVariant::shadingNone);
  if (!shader->GetVariant().extendedAttributes) {
    GTEST_SKIP() << "the context draws no variants through a vertex data texture";
  }
  // A texture 8 texels wide: rows of the six vertices' morph position
  // deltas (+2 in x), normal deltas, bone weights and indices (all bone
  // 0), then the two instances' morph records (instance 0 unweighted,
  // instance 1 fully target 0) and one bone row for each (instance 0 moved
  // up by 2, instance 1 standing still). The white quad lies in the lower
  // left quarter: instance 0 shows it in the upper left, instance 1 in
  // the lower right.
  constexpr int kWidth = 8;
  std::vector<float> texels(size_t(kWidth) * kWidth * 4, 0.0f);
  auto texel = [&](int column, int row, std::initializer_list<float> value) {
    std::copy(value.begin(), value.end(), texels.begin() + (size_t(row) * kWidth + size_t(column)) * 4);
  };
  for (int v = 0; v < 6; ++v) {
    texel(v, 0, {2, 0, 0, 0});
    texel(v, 2, {1, 0, 0, 0});
  }
  texel(2, 4, {1, 0, 0, 0});
  texel(0, 5, {1, 0, 0, 0});
  texel(1, 5, {0, 1, 0, 2});
  texel(2, 5, {0, 0, 1, 0});
  texel(0, 6, {1, 0, 0, 0});
  texel(1, 6, {0, 1, 0, 0});
  texel(2, 6, {0, 0, 1, 0});
  constexpr GLint kUnit = 6;
  const ZorvikTest::ShaderTestVertexTexture texture(kWidth, kUnit, texels);
  ZorvikTest::ShaderTestTarget target(kRenderSide, 0, 0, 0, 0);
  shader->SetLights(nullptr, 0);
  S3DMaterial material;
  shader->ApplyMaterial(&material, false, 0, 0, 0, 0);
  const GLuint program = shader->GetProgram();
  auto uniform = [&](const char* name, float value) {
    g_gl.glUniform1f(g_gl.glGetUniformLocation(program, name), value);
  };
  constexpr float kRow = 1.0f / kWidth;
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_samplerVertex"), kUnit);
  g_gl.glUniform2f(g_gl.glGetUniformLocation(program, "u_vVertexTextureScale"), kRow, kRow);
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bVertexMorphing"), 1);
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bVertexBoneInstance"), 1);
  uniform("u_yVertexMorphingFirst", 0);
  uniform("u_yNormalMorphingFirst", kRow);
  uniform("u_yVertexMorphingStride", kRow);
  uniform("u_yVertexMorphingInstance", 4 * kRow);
  uniform("u_xVertexMorphingInstanceStride", 2 * kRow);
  uniform("u_yVertexBoneWeight", 2 * kRow);
  uniform("u_yVertexBoneIndex", 3 * kRow);
  uniform("u_yVertexBoneMatrix", 5 * kRow);
  uniform("u_yVertexBoneMatrixStride", kRow);
  {
    ZorvikTest::ShaderTestMesh mesh(*shader, ZorvikTest::ShaderTestQuad(-2, -2, 0, 0, -5));
    g_gl.glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 2);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
  }
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bVertexMorphing"), 0);
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_bVertexBoneInstance"), 0);
  shader->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  const std::vector<uint8_t> drawn = target.Read();
  std::vector<int> want;
  for (int py = 0; py < kRenderSide; ++py) {
    for (int px = 0; px < kRenderSide; ++px) {
      const bool left = px < kRenderSide / 2, low = py < kRenderSide / 2;
      const int level = (left && !low) || (!left && low) ? 255 : 0;
      want.insert(want.end(), {level, level, level, level});
    }
  }
  EXPECT_EQ(Compare(drawn, want), kRenderSide * kRenderSide);
}

}  // namespace

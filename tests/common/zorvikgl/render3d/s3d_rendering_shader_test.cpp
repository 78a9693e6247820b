// The vertex lighting against lighting_reference.py, an independent
// reference of its integer and single-precision arithmetic: the named edge
// cases (shading method 0, no lights, a light on the vertex, spot cut-off,
// fog-light planes, fog before and beyond its range, fading, saturation)
// and a few hundred random scenes must give the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "support/python_script.h"

namespace s3d_rendering_shader_test {

using namespace ZorvikGL;

// Each line printed by the reference script becomes a scene with one vertex, which
// S3DRenderingShader shades and whose two packed colours must equal the pair at the end of that
// line. The script runs first, its output is cut into lines, and each line is read word by word in
// a fixed order, so script and parser must agree on that order. The remaining tests build small
// scenes by hand and check copied colours, the light tables and the unrounded colours directly.
struct LightingCase {
  std::string name;
  S3DSurfaceAttribute surface;
  uint32_t fogOn = 0, fogColour = 0;
  float fogStart = 0, fogScale = 0;
  std::vector<S3DLightEntry> lights;
  S3DVertexPosition normal{}, position{};
  bool hasInput = false;
  S3DVertexColorPair input{}, expected{};
};

// Words are taken in order and cannot be put back. Once the line is used up, Text gives an empty
// string and both number readers turn that into 0.
class Words {
 public:
  explicit Words(const std::string& line) : m_stream(line) {}
  std::string Text() {
    std::string w;
    m_stream >> w;
    return w;
  }
  // Parsing through 64 bits lets a full 32-bit colour such as 4294967295 through before the caller
  // narrows it.
  int64_t Int() { return std::strtoll(Text().c_str(), nullptr, 10); }
  float Float() { return float(std::strtod(Text().c_str(), nullptr)); }

 private:
  std::istringstream m_stream;
};

LightingCase Parse(const std::string& line) {
  Words w(line);
  LightingCase c;
  c.name = w.Text();
  S3DSurfaceAttribute& s = c.surface;
  s.flagsShading = uint64_t(w.Int());
  // Inside braces C++ evaluates the initialisers from left to right, so the first word becomes the
  // first member. The same calls written as function arguments would have no fixed order.
  s.colorBase = {uint32_t(w.Int()), uint32_t(w.Int())};
  s.colorShade = {uint32_t(w.Int()), uint32_t(w.Int())};
  s.nAmbient = int32_t(w.Int());
  s.nDiffusion = int32_t(w.Int());
  s.nSpecular = int32_t(w.Int());
  s.nTransparency = int32_t(w.Int());
  s.nDeepness = int32_t(w.Int());
  c.fogOn = uint32_t(w.Int());
  c.fogColour = uint32_t(w.Int());
  c.fogStart = w.Float();
  c.fogScale = w.Float();
  const int64_t lights = w.Int();
  for (int64_t i = 0; i < lights; ++i) {
    // A light takes 12 words from the line. What they do not set, such as a fourth vector
    // component, stays zero.
    S3DLightEntry l{};
    l.typeLight = uint32_t(w.Int());
    l.rgbColor = uint32_t(w.Int());
    l.fpBrightness = w.Float();
    l.fpAttenuationPower = w.Float();
    for (int k = 0; k < 3; ++k) l.vecPosition[k] = w.Float();
    for (int k = 0; k < 3; ++k) l.vecDirection[k] = w.Float();
    l.fpAngle = w.Float();
    l.fpGradation = w.Float();
    c.lights.push_back(l);
  }
  c.normal = {w.Float(), w.Float(), w.Float(), 0};
  c.position = {w.Float(), w.Float(), w.Float(), 1};
  c.hasInput = w.Int() != 0;
  // These two words are read even when hasInput is false, which keeps the expected colours after
  // them in step.
  c.input = {uint32_t(w.Int()), uint32_t(w.Int())};
  c.expected = {uint32_t(w.Int()), uint32_t(w.Int())};
  return c;
}

std::vector<LightingCase> ReferenceCases() {
  std::string output;
  const int status = ZorvikTest::RunPythonScript(
      ZorvikTest::TestSourceFile("common/zorvikgl/render3d/lighting_reference.py"), {}, output);
  // EXPECT records a failed run with up to 2000 characters of its output and carries on, since
  // ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(status, 0) << output.substr(0, 2000);
  std::vector<LightingCase> cases;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    cases.push_back(Parse(line));
  }
  return cases;
}

S3DVertexColorPair Shade(const LightingCase& c) {
  // A new shader for each scene keeps the lights and fog of one case out of the next.
  S3DRenderingShader shader;
  shader.SetLights(c.lights.data(), unsigned(c.lights.size()));
  shader.m_flagFog = c.fogOn;
  shader.m_rgbFog = c.fogColour;
  shader.m_zFogStart = c.fogStart;
  shader.m_fogScale = c.fogScale;
  S3DVertexColorPair out{};
  // A scene without vertex colours passes null in their place.
  shader.ComputeVertexColors(&out, c.surface, &c.normal, &c.position, c.hasInput ? &c.input : nullptr, 1);
  return out;
}

TEST(S3DRenderingShaderTest, EveryCaseMatchesTheReferenceByte) {
  const std::vector<LightingCase> cases = ReferenceCases();
  // Without this, a script that printed nothing would let the loop below pass with no comparison
  // made.
  ASSERT_GT(cases.size(), 300u);
  for (const LightingCase& c : cases) {
    const S3DVertexColorPair got = Shade(c);
    EXPECT_EQ(got.rgbMul, c.expected.rgbMul) << c.name << std::hex << " filter 0x" << got.rgbMul << " want 0x"
                                             << c.expected.rgbMul;
    EXPECT_EQ(got.rgbAdd, c.expected.rgbAdd) << c.name << std::hex << " additive 0x" << got.rgbAdd << " want 0x"
                                             << c.expected.rgbAdd;
  }
}

// The table checks values; these pin the rules a reader looks for first.
TEST(S3DRenderingShaderTest, ShadingMethodZeroCopiesVertexColoursWhateverTheLights) {
  S3DSurfaceAttribute surface;
  surface.flagsShading = 0;
  S3DLightEntry sun{lightTypeVector, 0xFFFFFF, 1.0f, 0, {}, {0, 0, 1, 0}, 0, 0, {}};
  S3DRenderingShader shader;
  shader.SetLights(&sun, 1);
  // The first normal faces the light and the second is at right angles to it, so lighting would
  // treat the two vertices differently.
  const S3DVertexPosition n[2] = {{0, 0, -1, 0}, {0, 1, 0, 0}}, p[2] = {{0, 0, 5, 1}, {1, 1, 5, 1}};
  const S3DVertexColorPair in[2] = {{0x12345678, 0x9ABCDEF0}, {0, 0xFFFFFFFF}};
  S3DVertexColorPair out[2] = {};
  shader.ComputeVertexColors(out, surface, n, p, in, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i].rgbMul, in[i].rgbMul);
    EXPECT_EQ(out[i].rgbAdd, in[i].rgbAdd);
  }
}

TEST(S3DRenderingShaderTest, LightTablesSortByKindAndScaleDirectionalColours) {
  const S3DLightEntry entries[] = {
      {lightTypeAmbient, 0x010203, 1, 0, {}, {}, 0, 0, {}},
      {lightTypeVector, 0x804020, 3.0f, 0, {}, {0, 0, 2, 0}, 0, 0, {}},
      {lightTypeSpot, 0x102030, 1, 2, {1, 2, 3, 0}, {0, 3, 4, 0}, 0.5f, 0.1f, {}},
      {lightTypeFog, 0x0000FF, 4.0f, 0, {}, {0, 0, 1, 0}, 0, 0, {}},
      {lightTypeAmbientMul, 0xFFFFFF, 1, 0, {}, {}, 0, 0, {}},
  };
  S3DRenderingShader shader;
  shader.SetLights(entries, 5);
  // 0x010203 gives red 1 and blue 3. The white lightTypeAmbientMul entry must leave these sums
  // alone.
  EXPECT_EQ(shader.m_ambientR, 1);
  EXPECT_EQ(shader.m_ambientB, 3);
  ASSERT_EQ(shader.DirectionalLights().size(), 1u);
  EXPECT_EQ(shader.DirectionalLights()[0].r, 256);  // 0x80 × 3 limited
  // 0x40 × 3 is 64 × 3 = 192, under the limit of 256 and so kept.
  EXPECT_EQ(shader.DirectionalLights()[0].g, 192);
  // The direction (0, 0, 2) is stored at unit length.
  EXPECT_FLOAT_EQ(shader.DirectionalLights()[0].dz, 1.0f);
  ASSERT_EQ(shader.PointLights().size(), 1u);
  // (0, 3, 4) has length 5, so y becomes 3 / 5.
  EXPECT_FLOAT_EQ(shader.PointLights()[0].dy, 0.6f);
  EXPECT_EQ(shader.PointLights()[0].g, 0x20);
  ASSERT_EQ(shader.FogLights().size(), 1u);
  // Fog brightness is stored as its reciprocal: 4 becomes 1 / 4.
  EXPECT_FLOAT_EQ(shader.FogLights()[0].fpBrightness, 0.25f);
}

// The unrounded colours a renderer hands to GL: full light is 255 (a
// white light straight on gives a vertex its own colours, where the bytes
// lose a level), fractions of a level are kept, and shading method 0
// copies the vertex colours, top bytes with them.
TEST(S3DRenderingShaderTest, ExactColoursTakeFullLightAs255AndKeepFractions) {
  S3DSurfaceAttribute surface;
  surface.flagsShading = shadingMethodGouraud;
  surface.colorBase = {0xFFFFFF, 0};
  surface.nDiffusion = 256;
  // The normal points straight against the light's direction, so the diffuse term is at its full
  // value and only brightness and ambient set the level.
  const S3DVertexPosition n{0, 0, -1, 0}, p{0, 0, 5, 1};
  const S3DVertexColorPair in{0x80C06040u, 0x40C08020u};
  struct {
    const char* name;
    float brightness;
    uint32_t ambient;
    float lit;  // the light level in 255ths
  } kCases[] = {
      {"full light", 1.0f, 0, 255.0f},
      {"a light at 0.8 and an ambient of 0x30", 0.8f, 0x303030, 0x30 + 0.8f * 255.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const S3DLightEntry lights[2] = {{lightTypeVector, 0xFFFFFF, c.brightness, 0, {}, {0, 0, 1, 0}, 0, 0, {}},
                                     {lightTypeAmbient, c.ambient, 1.0f, 0, {}, {}, 0, 0, {}}};
    S3DRenderingShader shader;
    shader.SetLights(lights, 2);
    S3DRenderingShader::ExactColorPair exact{};
    shader.ComputeExactVertexColors(&exact, surface, &n, &p, &in, 1);
    const float filter[3] = {0xC0, 0x60, 0x40}, additive[3] = {0xC0, 0x80, 0x20};
    for (int k = 0; k < 3; ++k) {
      // In the second case red is 192 × 252 / 255 ≈ 189.74; a result rounded to a whole level
      // would miss the tolerance.
      EXPECT_NEAR(exact.filter[k], filter[k] * c.lit / 255.0f, 1e-3f) << k;
      EXPECT_NEAR(exact.additive[k], additive[k] * c.lit / 255.0f, 1e-3f) << k;
    }
    // The top byte stays in its place in the word and is not scaled by the light.
    EXPECT_EQ(exact.topFilter, 0x80000000u);
    EXPECT_EQ(exact.topAdditive, 0x40000000u);
    S3DVertexColorPair bytes{};
    shader.ComputeVertexColors(&bytes, surface, &n, &p, &in, 1);
    if (c.brightness == 1.0f) {
      EXPECT_EQ(bytes.rgbAdd & 0xFFFFFF, 0xBF7F1Fu);  // each channel a level short
    }
  }
  surface.flagsShading = 0;
  S3DRenderingShader shader;
  S3DRenderingShader::ExactColorPair exact{};
  shader.ComputeExactVertexColors(&exact, surface, &n, &p, &in, 1);
  // With method 0 and no lights set, 0xC0 comes back as exactly 192, so no tolerance is needed.
  EXPECT_EQ(exact.filter[0], 192.0f);
  EXPECT_EQ(exact.additive[2], 32.0f);
  EXPECT_EQ(exact.topFilter, 0x80000000u);
}

}  // namespace s3d_rendering_shader_test

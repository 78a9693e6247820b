// The fixed-function rendering context on Mesa's compatibility profile:
// lights and materials as GL reports them back, the effect colour and
// alpha rules, the material cache, both sides of a material, the additive
// pass of added colours, the blend rule of each texture kind and the
// texture coordinates of an image inside a larger texture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "default_shader_drawing.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_rendering_context.h"
#include "vertex_buffer_fixture.h"

namespace {

using namespace ZorvikGL;

// The entry starts zeroed, so the direction is (0, 0, -1) and the position (1, 2, 3); the tests
// look for these values again in GL_POSITION. The angle is compared with GL's cutoff as a cosine:
// 0.5 has to come back as 60 degrees.
S3DLightEntry FixedTestLight(uint32_t type, uint32_t rgb, float brightness = 1.0f, float angle = 0.5f) {
  S3DLightEntry e{};
  e.typeLight = type;
  e.rgbColor = rgb;
  e.fpBrightness = brightness;
  e.fpAngle = angle;
  e.vecPosition[0] = 1;
  e.vecPosition[1] = 2;
  e.vecPosition[2] = 3;
  e.vecDirection[2] = -1;
  return e;
}

// Each test gets a fresh fixture and so a fresh m_rc, which means no material remembered by one
// test can hide a missing GL call in the next.
class RenderingContextTest : public ZorvikTest::VertexBufferFixture {
 protected:
  void SetUp() override {
    VertexBufferFixture::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the GL
    // calls below would run with no context.
    if (IsSkipped()) {
      return;
    }
    m_rc.m_bLighting = true;
    // With both matrices at identity, vertex positions are clip coordinates already. GL also
    // transforms a light's position by the model view matrix when it is set, so identity lets the
    // tests read back the numbers they gave.
    g_gl.glMatrixMode(GL_PROJECTION);
    g_gl.glLoadIdentity();
    g_gl.glMatrixMode(GL_MODELVIEW);
    g_gl.glLoadIdentity();
  }
  static std::vector<float> Light(GLenum light, GLenum name, int count) {
    // GL writes one, three or four floats depending on the name asked for, so the buffer has room
    // for four and is cut to count afterwards. An element GL did not write stays -99 and fails the
    // comparison.
    std::vector<float> v(4, -99.0f);
    g_gl.glGetLightfv(light, name, v.data());
    v.resize(size_t(count));
    return v;
  }
  static std::vector<float> Material(GLenum name, int count) {
    std::vector<float> v(4, -99.0f);
    g_gl.glGetMaterialfv(GL_FRONT, name, v.data());
    v.resize(size_t(count));
    return v;
  }
  // The tolerance of 0.002 is about half of one 8-bit colour step (1/255 is about 0.0039), so it
  // absorbs rounding but still catches a colour that is off by one. The size check returns from
  // this helper alone; the calling test goes on.
  static void ExpectNear(const std::vector<float>& got, const std::vector<float>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], expected[i], 2e-3) << "element " << i;
    }
  }
  static int LightsOn() {
    int on = 0;
    // Eight is the number of lights that fixed-function GL guarantees, and the tests here expect
    // no more than that.
    for (int i = 0; i < 8; ++i) {
      on += g_gl.glIsEnabled(GL_LIGHT0 + GLenum(i)) ? 1 : 0;
    }
    return on;
  }
  // A square over the middle of the target, counter-clockwise unless turned.
  void DrawSquare(const S3DMaterial* material, const S3DVertexColorPair* colors, bool turned = false,
                  const S2DVector* uv = nullptr) {
    // On a 32-pixel target the corners at -0.5 and 0.5 fall on pixels 8 and 24, so the pixel that
    // Centre reads lies well inside the square.
    const S3DVertexPosition front[4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}};
    const uint32_t ccw[6] = {0, 1, 2, 0, 2, 3};
    // The same two triangles with two indices swapped in each: the coverage is equal and just the
    // winding is reversed, so a difference in the picture comes from culling.
    const uint32_t cw[6] = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(m_rc.DrawPrimitives(material, nullptr, primitiveTriangle, 6, 4, front, nullptr, uv, colors,
                                  turned ? cw : ccw),
              0);
  }
  static std::vector<uint8_t> Centre(const ZorvikTest::ShaderTestTarget& target) {
    const std::vector<uint8_t> all = target.Read();
    // Pixel (16, 16) of a target 32 pixels wide with four bytes per pixel, at byte 2112. The
    // offset is wrong for a target of another width.
    const size_t at = (size_t(16) * 32 + 16) * 4;
    return {all[at], all[at + 1], all[at + 2], all[at + 3]};
  }

  ZGLOpenGLRenderingContext m_rc;
};

TEST_F(RenderingContextTest, AmbientEntriesSumIntoOneExtraLightAndLaterEntriesPastEightAreUnread) {
  // The sums per channel are 192 + 128, 128 + 128 and 64 + 128. Red and green pass 255 and are
  // clamped to 1, while blue gives 192 / 255 = 0.753.
  const S3DLightEntry ambients[2] = {FixedTestLight(lightTypeAmbient, 0xC08040),
                                     FixedTestLight(lightTypeAmbient, 0x808080)};
  m_rc.SetLights(ambients, 2);
  EXPECT_TRUE(g_gl.glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(LightsOn(), 1);
  ExpectNear(Light(GL_LIGHT0, GL_AMBIENT, 4), {1.0f, 1.0f, 0.753f, 1.0f});
  // GL's own default for light 0 is a white diffuse colour, so black has to be written explicitly
  // or the ambient light would also shine from a direction.
  ExpectNear(Light(GL_LIGHT0, GL_DIFFUSE, 4), {0, 0, 0, 1});
  ExpectNear(Light(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1), {1});

  std::vector<S3DLightEntry> spots(8, FixedTestLight(lightTypeSpot, 0x102030, 2.0f, 0.5f));
  // The eight spots use up GL's lights, so this ninth, white entry must leave no trace; the
  // ambient term of light 7 below would show it.
  spots.push_back(FixedTestLight(lightTypeAmbient, 0xFFFFFF));
  m_rc.SetLights(spots.data(), unsigned(spots.size()));
  EXPECT_EQ(LightsOn(), 8);
  EXPECT_TRUE(g_gl.glIsEnabled(GL_LIGHTING));
  // A light's colour is diffuse and specular only: the ambient sum alone
  // lights every surface alike.
  ExpectNear(Light(GL_LIGHT7, GL_AMBIENT, 4), {0, 0, 0, 1});
  ExpectNear(Light(GL_LIGHT7, GL_DIFFUSE, 4), {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1});
  ExpectNear(Light(GL_LIGHT3, GL_SPOT_CUTOFF, 1), {60.0f});
  // A spot's brightness goes into the linear attenuation and its constant term is cleared, unlike
  // the directional light further down.
  ExpectNear(Light(GL_LIGHT3, GL_LINEAR_ATTENUATION, 1), {2.0f});
  ExpectNear(Light(GL_LIGHT3, GL_CONSTANT_ATTENUATION, 1), {0.0f});
  ExpectNear(Light(GL_LIGHT3, GL_POSITION, 4), {1, 2, 3, 1});

  // Type 77 matches no kind of light and takes no slot. Two lights on after this call also means
  // that lights 2 to 7, lit by the call before, were switched off.
  const S3DLightEntry mixed[3] = {FixedTestLight(lightTypePoint, 0xFF0000, 0.5f),
                                  FixedTestLight(lightTypeVector, 0x00FF00, 0.25f), FixedTestLight(77, 0xFFFFFF)};
  m_rc.SetLights(mixed, 3);
  EXPECT_EQ(LightsOn(), 2);
  // 180 is GL's value for a light without a cone. Light 0 was a spot of 60 degrees until now, so
  // the point light has to write it again.
  ExpectNear(Light(GL_LIGHT0, GL_SPOT_CUTOFF, 1), {180.0f});
  // GL stores a directional light as the direction towards it with w = 0, so the entry's (0, 0,
  // -1) comes back reversed.
  ExpectNear(Light(GL_LIGHT1, GL_POSITION, 4), {0, 0, 1, 0});
  ExpectNear(Light(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 1), {0.25f});
  // GL attenuates no directional light: its brightness is in its colour.
  ExpectNear(Light(GL_LIGHT1, GL_DIFFUSE, 4), {0, 0.25f, 0, 1});
  ExpectNear(Light(GL_LIGHT0, GL_DIFFUSE, 4), {1, 0, 0, 1});
  float sceneAmbient[4] = {};
  g_gl.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient);
  ExpectNear({sceneAmbient[0], sceneAmbient[1], sceneAmbient[2], sceneAmbient[3]}, {0, 0, 0, 1});
  // Light 1 still held 2.0 here from the spots, since GL keeps a light's values between calls; the
  // change of type must clear it.
  ExpectNear(Light(GL_LIGHT1, GL_LINEAR_ATTENUATION, 1), {0.0f});

  // Ambient entries that sum to black earn no light, and with no light left lighting itself goes
  // off.
  const S3DLightEntry none[2] = {FixedTestLight(lightTypeAmbient, 0), FixedTestLight(lightTypeAmbient, 0)};
  m_rc.SetLights(none, 2);
  EXPECT_EQ(LightsOn(), 0);
  EXPECT_FALSE(g_gl.glIsEnabled(GL_LIGHTING));
  // Lighting is switched on again first, so that finding it off below is the work of m_bLighting
  // and not a leftover of the black entries.
  m_rc.SetLights(spots.data(), 1);
  m_rc.m_bLighting = false;
  m_rc.SetLights(spots.data(), 1);
  EXPECT_FALSE(g_gl.glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(g_gl.glIsEnabled(GL_LIGHT0));  // only lighting is switched off
}

TEST_F(RenderingContextTest, FogIsLinearInItsColourAndOnlyWithLighting) {
  m_rc.m_bLighting = false;
  m_rc.SetFog(1.0, 2.0, 0x102030);
  GLfloat start = -1;
  g_gl.glGetFloatv(GL_FOG_START, &start);
  EXPECT_FLOAT_EQ(start, 0.0f);  // GL's own start: nothing was set
  m_rc.m_bLighting = true;
  // The colour is read as red, green and blue from the low 24 bits: 0x80, 0x40 and 0x20.
  m_rc.SetFog(3.5, 40.0, 0xFF804020);
  GLint mode = 0;
  g_gl.glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_LINEAR);
  GLfloat values[4] = {};
  g_gl.glGetFloatv(GL_FOG_START, values);
  EXPECT_FLOAT_EQ(values[0], 3.5f);
  g_gl.glGetFloatv(GL_FOG_END, values);
  EXPECT_FLOAT_EQ(values[0], 40.0f);
  g_gl.glGetFloatv(GL_FOG_COLOR, values);
  ExpectNear({values[0], values[1], values[2], values[3]}, {0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f, 1});
  EXPECT_FALSE(g_gl.glIsEnabled(GL_FOG));  // the caller's switch
}

TEST_F(RenderingContextTest, EffectColourAlphasAndTheMaterialsTransparency) {
  const ZGLPixelPair plain{0xFFFFFF, 0};
  // The second argument is a transparency out of 256: 64 gives 1 - 64 / 256 = 0.75. The 300 below
  // would give a negative alpha and is held at 0.
  m_rc.SetEffectColor(&plain, 64);
  EXPECT_FLOAT_EQ(m_rc.GetBaseAlpha(), 0.75f);
  EXPECT_FLOAT_EQ(m_rc.GetEffectiveAlpha(), 0.75f);
  m_rc.SetEffectColor(&plain, 300);
  EXPECT_FLOAT_EQ(m_rc.GetBaseAlpha(), 0.0f);
  m_rc.SetEffectColor(nullptr, 0);
  S3DMaterial half, opaque;
  half.front.flagsShading = opaque.front.flagsShading = shadingMethodGouraud;
  half.front.nTransparency = 128;
  EXPECT_EQ(m_rc.ApplyMaterial(m_context.get(), &half, false), 0);
  EXPECT_FLOAT_EQ(m_rc.GetEffectiveAlpha(), 0.5f);
  // The effective alpha starts from the base alpha at each material. Were it multiplied onto the
  // last result, the opaque material would stay at 0.5.
  EXPECT_EQ(m_rc.ApplyMaterial(m_context.get(), &opaque, false), 0);
  EXPECT_FLOAT_EQ(m_rc.GetEffectiveAlpha(), 1.0f);
}

TEST_F(RenderingContextTest, LitMaterialsSplitTheirColoursIntoGLMaterialTerms) {
  m_rc.SetEffectColor(nullptr, 0);
  S3DMaterial m;
  // Expected terms: d is base minus shade, (64, 32, 16) / 255. Ambient and diffuse are d, specular
  // is 128 / 256 of d, and emission is 64 / 256 of d plus the shade, so red emission is 16 / 255 +
  // 64 / 255, about 0.314. The specular size of 20 becomes a shininess of 10.
  m.front.flagsShading = shadingMethodGouraud;
  m.front.colorBase = {0x000000, 0x804020};
  m.front.colorShade = {0x000000, 0x402010};
  m.front.nDiffusion = 256;
  m.front.nSpecular = 128;
  m.front.nAmbient = 64;
  m.front.nSpecularSize = 20;
  ASSERT_EQ(m_rc.ApplyMaterial(m_context.get(), &m, false), 0);
  const float b[3] = {0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f};
  const float h[3] = {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f};
  const float d[3] = {b[0] - h[0], b[1] - h[1], b[2] - h[2]};
  ExpectNear(Material(GL_AMBIENT, 4), {d[0], d[1], d[2], 1});
  ExpectNear(Material(GL_DIFFUSE, 4), {d[0], d[1], d[2], 1});
  ExpectNear(Material(GL_SPECULAR, 4), {d[0] / 2, d[1] / 2, d[2] / 2, 1});
  ExpectNear(Material(GL_EMISSION, 4), {d[0] / 4 + h[0], d[1] / 4 + h[1], d[2] / 4 + h[2], 1});
  ExpectNear(Material(GL_SHININESS, 1), {10});
  // Without shading the whole colour moves into emission and diffuse is black, so lights cannot
  // change the surface.
  S3DMaterial unshaded;
  ASSERT_EQ(m_rc.ApplyMaterial(m_context.get(), &unshaded, false), 0);
  ExpectNear(Material(GL_DIFFUSE, 4), {0, 0, 0, 1});
  ExpectNear(Material(GL_EMISSION, 4), {1, 1, 1, 1});
  // The same material and side again changes nothing in GL.
  g_gl.glDisable(GL_BLEND);
  ASSERT_EQ(m_rc.ApplyMaterial(m_context.get(), &unshaded, false), 0);
  EXPECT_FALSE(g_gl.glIsEnabled(GL_BLEND));
  // Blending, switched off behind the context's back, is the marker: it stays off while the
  // material is remembered, and comes back once the reset makes the context apply the material
  // again.
  m_rc.ResetRenderState();
  ASSERT_EQ(m_rc.ApplyMaterial(m_context.get(), &unshaded, false), 0);
  EXPECT_TRUE(g_gl.glIsEnabled(GL_BLEND));
}

TEST_F(RenderingContextTest, ABackSurfaceIsDrawnOnlyWhenEnabledOnASingleSidedMaterial) {
  m_rc.m_bLighting = false;
  m_rc.SetEffectColor(nullptr, 0);
  S3DMaterial m;
  m.front.flagsShading = shadingSingleSidePlane;
  const S3DVertexColorPair red[4] = {{0xFFFFFF, 0xFF0000}, {0xFFFFFF, 0xFF0000}, {0xFFFFFF, 0xFF0000},
                                     {0xFFFFFF, 0xFF0000}};
  {
    ZorvikTest::ShaderTestTarget target(32, 0, 0, 0, 0);
    DrawSquare(&m, red, true);  // faces away: the front pass culls it
    EXPECT_EQ(Centre(target)[0], 0);
  }
  m.m_flagBackSurface = 1;
  m.back.flagsShading = 0;
  // The material is the same object, changed in place. The reset makes the context read it anew
  // instead of taking it for the one already applied.
  m_rc.ResetRenderState();
  {
    ZorvikTest::ShaderTestTarget target(32, 0, 0, 0, 0);
    DrawSquare(&m, red, true);
    EXPECT_EQ(Centre(target)[0], 255);
    GLint face = 0;
    // The back pass culls front faces, which is why the turned square now shows.
    g_gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, GL_FRONT);
  }
  m_rc.ResetRenderState();
}

TEST_F(RenderingContextTest, AddedColoursTakeAnAdditivePassOnlyWhenSomeAreNotBlack) {
  m_rc.m_bLighting = false;
  m_rc.SetEffectColor(nullptr, 0);
  ZorvikTest::ShaderTestImage white(m_context.get(), 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  S3DMaterial m;
  m.front.flagsShading = shadingTextureMapping;
  m.frontTextures[0].pImage = &white.image;
  std::vector<S3DVertexColorPair> colors(4, S3DVertexColorPair{0xFF808080, 0});
  // Texture coordinates count image pixels, so 4 is the far edge of the 4 by 4 image, not four
  // repeats of it.
  const S2DVector uv[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  {
    ZorvikTest::ShaderTestTarget target(32, 0, 0, 0, 0);
    DrawSquare(&m, colors.data(), false, uv);
    EXPECT_NEAR(Centre(target)[1], 128, 2);
  }
  colors[2].rgbAdd = 0x00010000;
  // Vertex 2 ends at 0x414040 and the others at 0x404040. Green is 0x40 everywhere, so the centre
  // has no interpolation to account for: 128 from the texture pass plus 64 added.
  for (S3DVertexColorPair& c : colors) {
    c.rgbAdd |= 0x404040;
  }
  {
    ZorvikTest::ShaderTestTarget target(32, 0, 0, 0, 0);
    DrawSquare(&m, colors.data(), false, uv);
    EXPECT_NEAR(Centre(target)[1], 128 + 64, 2);
    // The texture's own blend is back, and texturing with it.
    GLint source = 0, destination = 0;
    g_gl.glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    g_gl.glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(g_gl.glIsEnabled(GL_TEXTURE_2D));
  }
  m_rc.ResetRenderState();
  EXPECT_FALSE(g_gl.glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(RenderingContextTest, EachTextureKindBlendsByItsOwnRule) {
  struct Case {
    const char* name;
    uint32_t format;
    GLint source, destination;
  };
  const Case cases[] = {{"no alpha", formatRGB, GL_ONE, GL_ZERO},
                        {"premultiplied alpha", formatARGB, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                        {"straight alpha", formatARGB | formatFlagNoProductOfAlpha, GL_SRC_ALPHA,
                         GL_ONE_MINUS_SRC_ALPHA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(8, 8, c.format, 32), 0);
    ZGLOpenGLTextureBinding binding{};
    // Asking for the texture up front makes an image without one stop the test here, not show up
    // later as a wrong blend factor.
    ASSERT_TRUE(g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &image, &binding));
    S3DMaterial m;
    m.front.flagsShading = shadingTextureMapping;
    m.frontTextures[0].pImage = &image;
    ASSERT_EQ(m_rc.ApplyMaterial(m_context.get(), &m, false), 0);
    GLint source = 0, destination = 0;
    g_gl.glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    g_gl.glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(destination, c.destination);
    // The material and image die at the end of this turn, and the next ones can sit at the same
    // addresses; the reset keeps them from being taken for the old ones.
    m_rc.ResetRenderState();
  }
}

TEST_F(RenderingContextTest, AnImageInsideALargerTextureMapsItsPixelsIntoItsPlace) {
  ZGLImage atlas;
  ASSERT_EQ(atlas.CreateBuffer(256, 256, formatARGB, 32), 0);
  const ZGLImageRect rect{128, 64, 64, 64};
  ZGLImageObject* part = atlas.NewReference(&rect, 0, 0);
  ASSERT_NE(part, nullptr);
  ZGLOpenGLTextureBinding binding{};
  ASSERT_TRUE(g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), part, &binding));
  // The image must be bound before the arrays are set, because the coordinates are mapped into the
  // place of the bound image.
  ASSERT_NE(m_rc.BindTexture(part), nullptr);
  const S3DVertexPosition p[2] = {{0, 0, 0, 1}, {1, 1, 0, 1}};
  const S2DVector uv[2] = {{0, 0}, {32, 16}};
  m_rc.SetVertexArrays(p, nullptr, uv, 2);
  const float* out = m_rc.GetTransformedCoordinates();
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  // Pixel 32 of the part is 32 / 256 = 0.125 of the whole texture, plus the part's start at 128 /
  // 256 = 0.5, which gives 0.625. Vertically it is 0.0625 + 0.25 = 0.3125.
  EXPECT_FLOAT_EQ(out[2], 32.0f / 256 + 0.5f);
  EXPECT_FLOAT_EQ(out[3], 16.0f / 256 + 0.25f);
  m_rc.DisableArrays();
  m_rc.ResetRenderState();
  // The test owns the reference and deletes it while the atlas it was made from still exists.
  delete part;
}

}  // namespace

// The default shader's materials on a real context (Mesa, EGL
// surfaceless): the uniforms and GL state a material side leaves, a
// repeated material that calls no GL at all, texture groups that keep
// their binding, the effect colour and the outline pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image.h"
#include "default_shader_fixture.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DSurfaceAttribute;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikGL::ZGLOpenGLDefaultShader;
using ZorvikGL::ZGLPixelPair;

// Applies materials, effect colours and outline settings to a real default shader and reads the
// result back from its uniforms, the GL state and the context's own records. Tests fill a surface,
// pass it through Apply and compare what GL then holds. The shader remembers the last material,
// side and overrides, and the context remembers texture bindings, so the order of calls within a
// test matters. Two tests swap GL entry points for a while to count calls, and the real ones must
// be back before GL is used again.
class DefaultShaderMaterialTest : public ZorvikTest::DefaultShaderFixture {
 protected:
  // Starts from -1 so that a query GL rejects, which writes nothing, doesn't pass for a real 0.
  static GLint Integer(GLenum name) {
    GLint value = -1;
    g_gl.glGetIntegerv(name, &value);
    return value;
  }
  void Apply(const S3DMaterial& material, bool back = false) { m_shader->ApplyMaterial(&material, back, 0, 0, 0, 0); }
};

TEST_F(DefaultShaderMaterialTest, ColoursAndFactorsComeFromTheSurface) {
  S3DMaterial material;
  S3DSurfaceAttribute& s = material.front;
  s.flagsShading = ZorvikGL::shadingMethodPhong;
  // Each pair is a multiplier and an added colour. The uniforms hold the shade pair and the
  // difference base minus shade: red gives 0xFF - 0x80 = 127, green 0x80 - 0xFF = -127. The
  // difference is signed and must not be clamped at zero.
  s.colorBase = {0x00FF8000, 0x00102030};
  s.colorShade = {0x0080FF00, 0x00000010};
  s.nSpecularSize = 0;
  s.nTransparency = 64;
  s.nAmbient = 32;
  s.nEmission = 32;
  s.nExFlags = ZorvikGL::shadingExVarietyShade | ZorvikGL::shadingExBackLight | ZorvikGL::shadingExRimLight;
  s.cosShadeThreshold = 0.5f;
  s.fpBackLight = 2.0f;  // clamped to the whole colour
  s.colorBackLight = {0x00804020, 0x00010203};
  s.fpRimLight = 0.75f;
  s.rgbRimLightColor = 0x00FF0000;
  Apply(material);
  EXPECT_EQ(Int("u_bMaterialShading"), 1);
  // Without light the shade colour shows; light brings colour minus shade.
  EXPECT_EQ(Floats("u_vMaterialMulColor", 3), (std::vector<float>{0x80 / 255.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(Floats("u_vMaterialAddColor", 3)[2], 0x10 / 255.0f, 1e-6f);
  const std::vector<float> lit = Floats("u_vMaterialMulShade", 3);
  EXPECT_NEAR(lit[0], 127 / 255.0f, 1e-6f);
  EXPECT_NEAR(lit[1], -127 / 255.0f, 1e-6f);  // colour below its shade
  EXPECT_NEAR(lit[2], 0.0f, 1e-6f);
  EXPECT_NEAR(Floats("u_vMaterialAddShade", 3)[2], (0x30 - 0x10) / 255.0f, 1e-6f);
  // Size 0 can't serve as a divisor, yet it must give a finite power, here 256.
  EXPECT_EQ(Floats("u_fMaterialSpecularPow", 1)[0], 256.0f);
  // 256 stands for full transparency: 1 - 64 / 256 = 0.75.
  EXPECT_EQ(Floats("u_fMaterialAlpha", 1)[0], 0.75f);
  // Ambient and emission are summed into one uniform: (32 + 32) / 256 = 0.25.
  EXPECT_EQ(Floats("u_fMaterialAmbient", 1)[0], 0.25f);
  // The first coefficient is 1 / (1 - threshold), so 0.5 gives 2.
  EXPECT_EQ(Floats("u_cosShadeCoefficient", 2), (std::vector<float>{2.0f, 1.0f}));
  const std::vector<float> backMul = Floats("u_vMaterialBackLightMul", 3);
  EXPECT_NEAR(backMul[0], 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(backMul[2], 32 / 255.0f, 1e-6f);
  EXPECT_EQ(Floats("u_fMaterialRimLight", 1)[0], 0.75f);
  EXPECT_EQ(Floats("u_vMaterialRimColor", 3), (std::vector<float>{1, 0, 0}));

  // The other side of the switches: a threshold of 1 or more, a negative
  // back light, full transparency.
  S3DMaterial other = material;
  // A threshold of 1 would divide by zero in 1 / (1 - threshold); the coefficients fall back to
  // (1, 1).
  other.front.cosShadeThreshold = 1.0f;
  // A negative strength counts as zero, so the back light goes black and takes no light away.
  other.front.fpBackLight = -0.5f;
  other.front.nTransparency = 256;
  Apply(other);
  EXPECT_EQ(Floats("u_cosShadeCoefficient", 2), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(Floats("u_vMaterialBackLightMul", 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Floats("u_fMaterialAlpha", 1)[0], 0.0f);
}

TEST_F(DefaultShaderMaterialTest, CullingDepthAndBlendFollowTheSwitchesAndOverrides) {
  // One row per case. flags and flags2 are joined into the surface's single flag field, and
  // depthOverride goes into m_depthMask, where 0 leaves the choice to the material.
  struct Case {
    const char* what;
    uint32_t flags;
    uint64_t flags2;
    bool back;
    int depthOverride;
    bool culling;
    GLint cullFace;
    int doubleSide;
    bool depthTest;
    GLint depthWrite;
    GLint blendDestination;
  };
  using namespace ZorvikGL;
  // In each row doubleSide is the opposite of culling: the shader is told to treat a surface as
  // double-sided just when GL drops neither face. The override row shows that depthMaskEnable
  // brings back both the depth test and depth writes for a material that asks for no depth buffer.
  const Case cases[] = {
      {"double-sided front", 0, 0, false, 0, false, GL_BACK, 1, true, GL_TRUE, GL_ONE_MINUS_SRC_ALPHA},
      {"double-sided back", 0, 0, true, 0, true, GL_FRONT, 0, true, GL_TRUE, GL_ONE_MINUS_SRC_ALPHA},
      {"single side", shadingSingleSidePlane, 0, false, 0, true, GL_BACK, 0, true, GL_TRUE, GL_ONE_MINUS_SRC_ALPHA},
      {"no depth write", shadingZBufferNoWrite, 0, false, 0, false, GL_BACK, 1, true, GL_FALSE,
       GL_ONE_MINUS_SRC_ALPHA},
      {"no depth buffer", shadingNoZBuffer, 0, false, 0, false, GL_BACK, 1, false, GL_FALSE, GL_ONE_MINUS_SRC_ALPHA},
      {"no depth buffer, override", shadingNoZBuffer, 0, false, ZGLOpenGLDefaultShader::depthMaskEnable, false,
       GL_BACK, 1, true, GL_TRUE, GL_ONE_MINUS_SRC_ALPHA},
      {"additive", 0, shadingMakeBlendAdd, false, 0, false, GL_BACK, 1, true, GL_TRUE, GL_ONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_shader->m_depthMask = c.depthOverride;
    // A fresh material each time (each may land where the last one lay).
    m_shader->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
    S3DMaterial material;
    material.front.flagsShading = c.flags | c.flags2;
    Apply(material, c.back);
    EXPECT_EQ(g_gl.glIsEnabled(GL_CULL_FACE) != 0, c.culling);
    // With culling off the face mode has no effect and may be left from an earlier case, so the
    // table's value is checked only when culling is on.
    if (c.culling) {
      EXPECT_EQ(Integer(GL_CULL_FACE_MODE), c.cullFace);
    }
    EXPECT_EQ(Int("u_bMaterialDoubleSide"), c.doubleSide);
    EXPECT_EQ(g_gl.glIsEnabled(GL_DEPTH_TEST) != 0, c.depthTest);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), c.depthWrite);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), c.blendDestination);
    // Blending stays on for opaque materials too; the additive case differs only in its
    // destination factor.
    EXPECT_TRUE(g_gl.glIsEnabled(GL_BLEND));
  }
  // The same material again after an override changed: applied again.
  m_shader->m_depthMask = ZGLOpenGLDefaultShader::depthMaskNoTest;
  S3DMaterial again;
  Apply(again);
  EXPECT_FALSE(g_gl.glIsEnabled(GL_DEPTH_TEST));
  // The material's address and contents are unchanged here, so the depth test comes back only if
  // the override is part of what the shader compares before it skips a repeat.
  m_shader->m_depthMask = 0;
  Apply(again);
  EXPECT_TRUE(g_gl.glIsEnabled(GL_DEPTH_TEST));
  // One surface (no back surface of its own) drawn as front side, then as
  // back side: the second draw culls its front faces.
  S3DMaterial twoSided;
  Apply(twoSided, false);
  EXPECT_FALSE(g_gl.glIsEnabled(GL_CULL_FACE));
  Apply(twoSided, true);
  EXPECT_TRUE(g_gl.glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GLint(GL_FRONT));
}

TEST_F(DefaultShaderMaterialTest, TheSameMaterialSideTwiceCallsNoGL) {
  ZorvikGL::ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  // Fetches the image's texture through the device hook to learn the name that unit 0 must hold
  // after the material is applied.
  ZorvikGL::ZGLOpenGLTextureBinding binding{};
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &image, &binding));
  S3DMaterial material;
  material.front.flagsShading = ZorvikGL::shadingMethodGouraud | ZorvikGL::shadingTextureMapping;
  material.frontTextures[0] = {&image, {}, ZorvikGL::textureMain, 1.0f, 0.0f};
  Apply(material);
  EXPECT_EQ(Int("u_bMaterialTexture"), 1);
  EXPECT_EQ(m_context->GetTextureUnitBinding(0).name, binding.name);
  // Taken after the first application, so that the repeat must leave it as it is and the later
  // change of flags must raise it by exactly one.
  const uint32_t switches = m_context->FrameCounters().materialSwitches;
  {
    // Every GL call of the second application would be counted (or, for
    // an entry point the fake leaves out, would crash).
    ZorvikTest::FakeGL fake;
    Apply(material);
    int calls = 0;
    for (const auto& [name, count] : fake.calls) {
      calls += count;
    }
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(m_context->FrameCounters().materialSwitches, switches);
  // Another side or other flags apply again.
  m_shader->ApplyMaterial(&material, false, ZorvikGL::shadingTextureMapping, 0, 0, 0);
  // The flag passed as the third argument is taken out of the material's own flags, so texturing
  // goes off although the material still asks for it.
  EXPECT_EQ(Int("u_bMaterialTexture"), 0);
  EXPECT_EQ(m_context->FrameCounters().materialSwitches, switches + 1);
}

// The counter and the real entry point are globals because a plain GL function pointer can't carry
// any state of its own.
int g_defaultShaderBindTextureCalls = 0;
void (*g_defaultShaderRealBindTexture)(GLenum, GLuint) = nullptr;
void APIENTRY DefaultShaderCountBindTexture(GLenum target, GLuint texture) {
  ++g_defaultShaderBindTextureCalls;
  // Forwards the call so that bindings still happen while they are counted.
  g_defaultShaderRealBindTexture(target, texture);
}

TEST_F(DefaultShaderMaterialTest, TextureGroupsKeepTheirBindingAcrossMaterials) {
  ZorvikGL::ZGLImage main, luminous;
  ASSERT_EQ(main.CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  // 32 by 8 differs from the main image's 16 by 16 and isn't square, so a scale taken from the
  // wrong image or with swapped axes shows up.
  ASSERT_EQ(luminous.CreateBuffer(32, 8, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLOpenGLTextureBinding binding{};
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &main, &binding));
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &luminous, &binding));
  S3DMaterial first;
  first.front.flagsShading = ZorvikGL::shadingTextureMapping | ZorvikGL::shadingLuminousTexture;
  first.frontTextures[0] = {&main, {}, ZorvikGL::textureMain, 1.0f, 0.0f};
  first.frontTextures[2] = {&luminous, {}, ZorvikGL::textureLuminous, 0.5f, 0.0f};
  Apply(first);
  // The first group after the program's own samplers: unit 2, or 3 past
  // the vertex data texture.
  const int luminousUnit = m_shader->GetVariant().extendedAttributes ? 3 : 2;
  EXPECT_EQ(Int("u_samplerLuminousTexture"), luminousUnit);
  // The scale turns coordinates in texels into the 0 to 1 range: one over the width, one over the
  // height.
  EXPECT_EQ(Floats("u_vLuminousTextureScale", 2), (std::vector<float>{1 / 32.0f, 1 / 8.0f}));
  EXPECT_EQ(Floats("u_fpLuminousTexture", 1)[0], 0.5f);
  // Uploads go to the unit after the last group that bound a texture.
  EXPECT_EQ(m_context->GetUploadTextureUnit(), int(m_shader->GetTextureUnit(luminousUnit == 3 ? 2 : 1)));

  // A second object with another diffusion isn't a repeat of the first, so it is applied in full;
  // only its textures are the same.
  S3DMaterial second = first;
  second.front.nDiffusion = 128;
  g_defaultShaderRealBindTexture = g_gl.glBindTexture;
  g_gl.glBindTexture = DefaultShaderCountBindTexture;
  g_defaultShaderBindTextureCalls = 0;
  Apply(second);
  // The real function goes back before any check, so later code doesn't run through the counter.
  g_gl.glBindTexture = g_defaultShaderRealBindTexture;
  EXPECT_EQ(g_defaultShaderBindTextureCalls, 0);
  // Shows that the second material did reach the shader (128 / 256 = 0.5), so the zero count above
  // isn't due to a skipped application.
  EXPECT_EQ(Floats("u_fMaterialDiffusion", 1)[0], 0.5f);

  // Null releases every group.
  m_shader->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  EXPECT_EQ(Int("u_bMaterialTexture"), 0);
  EXPECT_EQ(Floats("u_fpLuminousTexture", 1)[0], 0.0f);
  EXPECT_EQ(m_context->GetTextureUnitBinding(luminousUnit).name, 0u);
  EXPECT_EQ(m_context->GetUploadTextureUnit(), 0);
}

TEST_F(DefaultShaderMaterialTest, TextureUnitsSkipTheMainAndShadowUnits) {
  // Indices 0 and 1 map to units 2 and 3; from index 2 on the unit is the index plus 3, which
  // steps over unit 4, so 31 gives 34. Index 32 is out of range and gives 0.
  const uint32_t expected[] = {2, 3, 5, 6, 7, 34, 0};
  const uint32_t indexes[] = {0, 1, 2, 3, 4, 31, 32};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(m_shader->GetTextureUnit(indexes[i]), expected[i]) << indexes[i];
  }
}

TEST_F(DefaultShaderMaterialTest, EffectTransparencyAndColours) {
  // Alpha is 1 - transparency / 256, held at 0 from 256 up: 300 must not turn negative.
  for (const auto& [transparency, alpha] :
       std::vector<std::pair<uint32_t, float>>{{128, 0.5f}, {256, 0.0f}, {300, 0.0f}, {0, 1.0f}}) {
    m_shader->SetEffectColor(nullptr, transparency);
    EXPECT_EQ(Floats("u_fpEffectAlpha", 1)[0], alpha) << transparency;
  }
  // Multiplier first, added colour second; the top byte of each is not part of the three channels
  // checked.
  const ZGLPixelPair effect{0xFF804020, 0xFF000010};
  m_shader->SetEffectColor(&effect, 0);
  EXPECT_EQ(Floats("u_vEffectMulColor", 3), (std::vector<float>{128 / 255.0f, 64 / 255.0f, 32 / 255.0f}));
  EXPECT_EQ(Floats("u_vEffectAddColor", 3), (std::vector<float>{0, 0, 16 / 255.0f}));
  // Without a colour the neutral pair is set, multiply by 1 and add 0, so the earlier effect
  // doesn't linger.
  m_shader->SetEffectColor(nullptr, 0);
  EXPECT_EQ(Floats("u_vEffectMulColor", 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(Floats("u_vEffectAddColor", 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(DefaultShaderMaterialTest, TheOutlinePassTurnsNormalsRoundAndPushesTheSurfaceOut) {
  // The 100 is the divisor of thickness A in the offset below, so it has to be set before the
  // outline pass.
  m_shader->SetScreenParameters(0, 0, 100);
  S3DSurfaceAttribute surface;
  surface.nExFlags = ZorvikGL::shadingExBorderParam;
  surface.rgbBorderColor = 0x00100000;
  surface.fpBorderThicknessA = 2.0f;
  surface.fpBorderThicknessB = 0.5f;
  m_shader->SetOffsetBorderPass(50.0f, true, ZGLPixelPair{0xFFFFFFFF, 0}, surface);
  // The outline replaces the white effect colour passed in: multiplying by 0 removes the surface's
  // colour and the border colour is added alone.
  EXPECT_EQ(Floats("u_vEffectMulColor", 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Floats("u_vEffectAddColor", 3), (std::vector<float>{16 / 255.0f, 0, 0}));
  EXPECT_EQ(Floats("u_fpInverseNormal", 1)[0], -1.0f);
  // Thickness A scales with the first argument and B is added as it is: 2 / 100 * 50 + 0.5 = 1.5,
  // negated because the normals are turned round.
  EXPECT_EQ(Floats("u_fpBorderOffset", 1)[0], -(2.0f / 100 * 50 + 0.5f));
  // Passing false ends the pass: normals point their usual way again and the offset is 0.
  m_shader->SetOffsetBorderPass(50.0f, false, ZGLPixelPair{0xFFFFFFFF, 0}, surface);
  EXPECT_EQ(Floats("u_fpInverseNormal", 1)[0], 1.0f);
  EXPECT_EQ(Floats("u_fpBorderOffset", 1)[0], 0.0f);
  // The effect colour cached by the outline is put back by the next effect.
  m_shader->SetEffectColor(nullptr, 0);
  EXPECT_EQ(Floats("u_vEffectMulColor", 3), (std::vector<float>{1, 1, 1}));
}

}  // namespace

// The default shader's camera, light block and shadow maps on a real
// context (Mesa, EGL surfaceless): what the program's uniforms hold after
// each operation, read back from GL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "default_shader_drawing.h"
#include "default_shader_fixture.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::S3DLightEntry;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikGL::ZGLOpenGLDefaultShader;

constexpr S4DMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

S3DLightEntry CameraTestLight(uint32_t type, uint32_t rgb, float dx = 0, float dy = 0, float dz = 0) {
  S3DLightEntry entry{};
  entry.typeLight = type;
  entry.rgbColor = rgb;
  entry.fpBrightness = 1.0f;
  entry.vecDirection[0] = dx;
  entry.vecDirection[1] = dy;
  entry.vecDirection[2] = dz;
  return entry;
}

// A light looking down +z with unit scale, depth 1 to 10.
ZorvikGL::S3DShadowMapInfo FacingShadowInfo() {
  ZorvikGL::S3DShadowMapInfo info{};
  info.vAxisX[0] = 1;
  info.vAxisY[1] = 1;
  info.vRay[2] = 1;
  info.zPersScale = 1;
  info.zPersNear = 1;
  info.zPersFar = 10;
  return info;
}

using DefaultShaderCameraTest = ZorvikTest::DefaultShaderFixture;

TEST_F(DefaultShaderCameraTest, AmbientEntriesSumAndMultiply) {
  using ZorvikGL::lightTypeAmbient;
  const S3DLightEntry entries[] = {CameraTestLight(lightTypeAmbient, 0xFF0000), CameraTestLight(lightTypeAmbient, 0x0000FF),
                                   CameraTestLight(ZorvikGL::lightTypeAmbientMul, 0x808080)};
  m_shader->SetLights(entries, 3);
  const std::vector<float> ambient = Floats("u_vLightAmbientColor", 3);
  EXPECT_EQ(ambient, (std::vector<float>{1, 0, 1}));
  for (const float channel : Floats("u_vLightAmbientColorMul", 3)) {
    EXPECT_NEAR(channel, 0.502f, 0.001f);
  }
  EXPECT_EQ(Int("u_countLight"), 0);
}

TEST_F(DefaultShaderCameraTest, EightSlotsTakeTheFirstLightsAndFogFollowsThem) {
  using ZorvikGL::lightTypePoint;
  struct Case {
    std::vector<S3DLightEntry> entries;
    int count;
    std::vector<int> types;  // of slots 0 …
    std::vector<int> map;
  };
  std::vector<S3DLightEntry> nine(9, CameraTestLight(lightTypePoint, 0xFFFFFF));
  nine.push_back(CameraTestLight(ZorvikGL::lightTypeAmbient, 0xFFFFFF));  // after the eighth slot: ignored
  const Case cases[] = {
      {nine, 8, std::vector<int>(8, 4), {0, 1, 2, 3, 4, 5, 6, 7, -1, -1}},
      {{CameraTestLight(lightTypePoint, 0xFF), CameraTestLight(ZorvikGL::lightTypeFog, 0x808080),
        CameraTestLight(lightTypePoint, 0xFF00)},
       2,
       {4, 4, 8, 0},
       {0, -1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    m_shader->SetLights(c.entries.data(), unsigned(c.entries.size()));
    EXPECT_EQ(Int("u_countLight"), c.count);
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(Int("u_typeLighting[" + std::to_string(i) + "]"), c.types[i]) << i;
    }
    const auto& map = m_shader->GetLightSlotMap();
    ASSERT_EQ(map.GetLength(), c.map.size());
    for (size_t i = 0; i < c.map.size(); ++i) {
      EXPECT_EQ(map[unsigned(i)], c.map[i]) << i;
    }
    EXPECT_EQ(Floats("u_vLightAmbientColor", 3), (std::vector<float>{0, 0, 0}));
  }
}

TEST_F(DefaultShaderCameraTest, DirectionsAreNormalisedUnlessZero) {
  const S3DLightEntry entries[] = {CameraTestLight(ZorvikGL::lightTypeSpot, 0xFFFFFF, 0, 0, 0),
                                   CameraTestLight(ZorvikGL::lightTypeVector, 0x804020, 3, 0, 4)};
  m_shader->SetLights(entries, 2);
  EXPECT_EQ(Floats("u_vLightDirection[0]", 3), (std::vector<float>{0, 0, 0}));
  const std::vector<float> d = Floats("u_vLightDirection[1]", 3);
  EXPECT_NEAR(d[0], 0.6f, 1e-6f);
  EXPECT_NEAR(d[2], 0.8f, 1e-6f);
  const std::vector<float> colour = Floats("u_vLightColor[1]", 3);
  EXPECT_NEAR(colour[0], 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(colour[1], 64 / 255.0f, 1e-6f);
  EXPECT_NEAR(colour[2], 32 / 255.0f, 1e-6f);
}

TEST_F(DefaultShaderCameraTest, TheCameraComesWithItsInverseAndASingularOneWithZeros) {
  // A camera two units back and scaled by 2: its inverse halves and moves forward.
  const S4DMatrix camera{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, -2, 0, 0, 0, 1};
  m_shader->SetCameraMatrix(camera);
  // GL returns the matrix column after column; uploaded transposed, the
  // columns read back are the rows given.
  const std::vector<float> inverse = Floats("u_mat4ICameraView", 16);
  const std::vector<float> expected{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(inverse[size_t(i)], expected[size_t(i)], 1e-6f) << i;
  }
  m_shader->SetCameraMatrix(S4DMatrix{});
  for (const float element : Floats("u_mat4ICameraView", 16)) {
    EXPECT_EQ(element, 0.0f);
  }
}

TEST_F(DefaultShaderCameraTest, TheInvertFlagTurnsTheNormalsRoundUntilTheNextMatrix) {
  m_shader->SetModelViewMatrix(kIdentity, 1);
  EXPECT_EQ(Floats("u_fpInverseNormal", 1)[0], -1.0f);
  m_shader->SetModelViewMatrix(kIdentity, 0x100);  // only the low byte counts
  EXPECT_EQ(Floats("u_fpInverseNormal", 1)[0], 1.0f);
}


TEST_F(DefaultShaderCameraTest, ShadowMapsShareTwoUnitsByImageAndLayer) {
  using ZorvikGL::lightTypePoint;
  const S3DLightEntry lights[] = {CameraTestLight(lightTypePoint, 0xFFFFFF), CameraTestLight(lightTypePoint, 0xFFFFFF),
                                  CameraTestLight(lightTypePoint, 0xFFFFFF)};
  auto blank = [](int, int) { return 0u; };
  ZorvikTest::ShaderTestImage a(m_context.get(), 64, 64, blank), b(m_context.get(), 64, 64, blank),
      c(m_context.get(), 64, 64, blank);
  // A layered image is bound as it is; a flat one as its layered copy.
  ZorvikGL::ZGLImage layered;
  ASSERT_EQ(layered.CreateBuffer(64, 64, ZorvikGL::formatARGB, 32, ZorvikGL::bufferTextureArray, 2), 0);
  ZorvikGL::ZGLOpenGLTextureBinding layers{};
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &layered, &layers) ||
              (m_context->CommitDeviceImage(&layered, 0) == 0 &&
               ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &layered, &layers)));
  ASSERT_EQ(layers.target, uint32_t(GL_TEXTURE_2D_ARRAY));
  const ZorvikGL::S3DShadowMapInfo info = FacingShadowInfo();
  const ZorvikGL::S3DShadowMapInfo infos[3] = {info, info, info};
  const S4DMatrix matrices[3] = {kIdentity, kIdentity, kIdentity};
  const int32_t indices[3] = {0, 1, 2};
  struct Case {
    ZorvikGL::ZGLImageObject* images[3];
    int enabled[3];
    int units[3];
    int layers[3];
  };
  const Case cases[] = {
      {{&a.image, &a.image, &b.image}, {0, 1, 2}, {1, 1, 4}, {0, 1, 0}},
      {{&a.image, &b.image, &c.image}, {0, 1, -1}, {1, 4, -1}, {0, 0, -1}},
      {{&layered, &layered, &b.image}, {0, 1, 2}, {1, 1, 4}, {0, 1, 0}},
  };
  // Second images kept with the entries: none for a disabled entry.
  ZorvikGL::ZGLImageObject* const seconds[3] = {&c.image, nullptr, &a.image};
  for (const Case& k : cases) {
    m_shader->SetLights(lights, 3);
    m_shader->SetShadowMaps(3, matrices, indices, infos, k.images, seconds);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const std::string index = "[" + std::to_string(i) + "]";
      EXPECT_EQ(Int("u_iEnableShadowmap" + index), k.enabled[i]);
      EXPECT_EQ(m_shader->GetShadowSubImage(i), k.enabled[i] >= 0 ? seconds[i] : nullptr);
      if (k.enabled[i] >= 0) {
        EXPECT_EQ(Int("u_samplerShadowmap" + index), k.units[i]);
        EXPECT_EQ(Int("u_iShadowmapDepthLayer" + index), k.layers[i]);
        const ZorvikGL::ZGLOpenGLContext::TextureUnitBinding bound = m_context->GetTextureUnitBinding(k.units[i]);
        EXPECT_EQ(bound.target, uint32_t(GL_TEXTURE_2D_ARRAY));
        if (k.images[i] == &layered) {
          EXPECT_EQ(bound.name, layers.name);
        } else {
          EXPECT_NE(bound.name, 0u);
          EXPECT_NE(bound.name, layers.name);
        }
      }
    }
    // Two distinct images, two distinct textures.
    EXPECT_NE(m_context->GetTextureUnitBinding(1).name, m_context->GetTextureUnitBinding(4).name);
  }
  // A light index past the last SetLights disables its map.
  const int32_t outside[1] = {3};
  ZorvikGL::ZGLImageObject* one[1] = {&a.image};
  m_shader->SetShadowMaps(1, matrices, outside, infos, one, seconds);
  EXPECT_EQ(Int("u_iEnableShadowmap[0]"), -1);
  EXPECT_EQ(m_shader->GetShadowSubImage(0), nullptr);
  // Without second images an enabled entry keeps none; past the slots
  // there is none either.
  m_shader->SetLights(lights, 3);
  m_shader->SetShadowMaps(1, matrices, indices, infos, one);
  EXPECT_EQ(Int("u_iEnableShadowmap[0]"), 0);
  EXPECT_EQ(m_shader->GetShadowSubImage(0), nullptr);
  EXPECT_EQ(m_shader->GetShadowSubImage(ZorvikGL::ZGLOpenGLDefaultShader::kShadowMapSlots), nullptr);
  EXPECT_EQ(m_shader->GetShadowSubImage(-1), nullptr);
}

TEST_F(DefaultShaderCameraTest, FewerShadowMapsDropTheEntriesAndSecondImagesOfTheLastCall) {
  using ZorvikGL::lightTypePoint;
  const S3DLightEntry lights[] = {CameraTestLight(lightTypePoint, 0xFFFFFF), CameraTestLight(lightTypePoint, 0xFFFFFF)};
  auto blank = [](int, int) { return 0u; };
  ZorvikTest::ShaderTestImage a(m_context.get(), 64, 64, blank), b(m_context.get(), 64, 64, blank),
      second(m_context.get(), 64, 64, blank);
  const ZorvikGL::S3DShadowMapInfo info = FacingShadowInfo();
  const ZorvikGL::S3DShadowMapInfo infos[2] = {info, info};
  const S4DMatrix matrices[2] = {kIdentity, kIdentity};
  const int32_t indices[2] = {0, 1};
  ZorvikGL::ZGLImageObject* images[2] = {&a.image, &b.image};
  ZorvikGL::ZGLImageObject* const seconds[2] = {&second.image, &second.image};
  // No SetLights in between: each call alone must drop what the one before
  // it filled.
  m_shader->SetLights(lights, 2);
  struct Case {
    unsigned count;
    int enabled[2];
  };
  const Case cases[] = {{2, {0, 1}}, {1, {0, -1}}, {0, {-1, -1}}, {2, {0, 1}}, {0, {-1, -1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    m_shader->SetShadowMaps(k.count, matrices, indices, infos, images, seconds);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Int("u_iEnableShadowmap[" + std::to_string(i) + "]"), k.enabled[i]);
      EXPECT_EQ(m_shader->GetShadowSubImage(i), k.enabled[i] >= 0 ? &second.image : nullptr);
    }
  }
}

TEST_F(DefaultShaderCameraTest, ShadowMatricesFollowTheLightsView) {
  const S3DLightEntry light = CameraTestLight(ZorvikGL::lightTypePoint, 0xFFFFFF);
  m_shader->SetLights(&light, 1);
  ZorvikTest::ShaderTestImage image(m_context.get(), 512, 256, [](int, int) { return 0u; });
  ZorvikGL::S3DShadowMapInfo info{};
  // The light at (1, 2, 3) looking down -y: axes x, z and ray -y.
  info.vLight[0] = 1;
  info.vLight[1] = 2;
  info.vLight[2] = 3;
  info.vAxisX[0] = 1;
  info.vAxisY[2] = 1;
  info.vRay[1] = -1;
  info.zPersScreen = 2;
  info.zPersScale = 1;
  info.zPersNear = 1;
  info.zPersFar = 3;
  info.fpFixErrorGap = 0.25f;
  info.fpVarErrorGap = 0.125f;
  const int32_t index = 0;
  ZorvikGL::ZGLImageObject* images[1] = {&image.image};
  m_shader->SetShadowMaps(1, &kIdentity, &index, &info, images);
  // Perspective: first row 2 / 256, second -2 / 128, depth (f + n) / (f - n) and -2fn / (f - n).
  const std::vector<float> p = Floats("u_mat4PerspectiveShadowmap[0]", 16);
  EXPECT_NEAR(p[0], 2.0f / 256, 1e-6f);
  EXPECT_NEAR(p[5], -2.0f / 128, 1e-6f);
  EXPECT_NEAR(p[10], 2.0f, 1e-6f);
  // Read back column after column: w takes z, and z is moved by -2fn / (f - n).
  EXPECT_NEAR(p[11], 1.0f, 1e-6f);
  EXPECT_NEAR(p[14], -3.0f, 1e-6f);
  // Model view: a world point goes into the light's axes, the second row
  // negated. The light's own position maps to the origin.
  const std::vector<float> v = Floats("u_mat4ModelViewShadowmap[0]", 16);
  auto apply = [&](float x, float y, float z, int row) {
    return v[size_t(row)] * x + v[size_t(4 + row)] * y + v[size_t(8 + row)] * z + v[size_t(12 + row)];
  };
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(apply(1, 2, 3, row), 0.0f, 1e-6f) << row;
  }
  // One unit below the light lies one unit along the ray; one unit along
  // +z lies on the second axis, negated.
  EXPECT_NEAR(apply(1, 1, 3, 2), 1.0f, 1e-6f);
  EXPECT_NEAR(apply(1, 2, 4, 1), -1.0f, 1e-6f);
  EXPECT_NEAR(apply(2, 2, 3, 0), 1.0f, 1e-6f);
  EXPECT_EQ(Floats("u_fpShadowmapFixErrorGap[0]", 1)[0], 0.75f);
  EXPECT_EQ(Floats("u_fpShadowmapVarErrorGap[0]", 1)[0], 0.125f);
}

}  // namespace

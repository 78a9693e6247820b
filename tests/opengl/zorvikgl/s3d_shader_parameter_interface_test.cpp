// The effect parameter interfaces: the values each setter keeps, their
// formulas, and the dispatch size of the shadow-map filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

namespace {

using namespace ZorvikGL;

// The uniforms a render context is asked to set on its custom program.
class UniformLog : public S3DRenderBufferedContext {
 public:
  // Keeps the name and the count and ignores the type and the data. Returning 0 reports success,
  // so the caller goes on to its next uniform.
  int SetCustomShaderUniform(const char16_t* id, uint32_t, const void*, uint32_t count) override {
    names.push_back(SSystem::SString(id).GetMultiByte());
    counts.push_back(count);
    return 0;
  }
  std::vector<std::string> names;
  std::vector<uint32_t> counts;
};

// The GL context is made after the engine starts and released before it shuts down. The effect
// shaders are locals of the tests holding a plain pointer to the context, so they are destroyed
// before TearDown releases it.
class ParameterInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
  }
  void TearDown() override {
    m_context.reset();
    SSystem::Finalize();
  }
  // The floats a parameter of the table holds.
  static std::vector<float> Floats(const ZGLShaderParameterTable& table, const char16_t* name) {
    for (int slot = 0; slot < table.GetCount(); ++slot) {
      const ZGLShaderParameterTable::Parameter& p = table.Get(slot);
      if (SSystem::SString::Compare(p.name, name) == 0) {
        const float* values = table.Value<float>(slot);
        // ElementSize is in bytes and a float has four, so nine single floats give 9 * 4 / 4 = 9
        // values and one three-float vector gives 3.
        return std::vector<float>(values, values + p.count * S3DCustomShader::UniformValue::ElementSize(p.type) / 4);
      }
    }
    ADD_FAILURE() << "no parameter " << SSystem::SString(name).GetMultiByte();
    return {};
  }
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
};

TEST_F(ParameterInterfaceTest, GaussianWeightsFollowRadiusAndWeightTotal) {
  struct Case {
    double radius;
    double total;
  };
  for (const Case c : {Case{1.0, 1.0}, Case{2.5, 1.0}, Case{1.0, 0.5}, Case{0.0, 3.0}}) {
    float w[9];
    S3DGaussianBlurShaderInterface::ComputeGaussianWeights(c.radius, c.total, w);
    // The centre weight counts once and the eight others twice, once for each side of the blur, so
    // this sum is what must equal the weight total.
    const float sum = w[0] + 2.0f * std::accumulate(w + 1, w + 9, 0.0f);
    // Radius 0 means no blur: the centre is exactly 1 and the total of 3 is not applied. The ratio
    // check below would divide by zero.
    if (c.radius == 0.0) {
      EXPECT_EQ(w[0], 1.0f);
      EXPECT_EQ(std::accumulate(w + 1, w + 9, 0.0f), 0.0f);
      continue;
    }
    EXPECT_NEAR(sum, c.total, 1e-5) << c.radius;
    for (int i = 1; i < 9; ++i) {
      // Weight i samples the Gaussian at 2i + 1, the centre included at 1, so ratios to the centre
      // cancel the scaling. For radius 1 and i = 1 the ratio is exp(-4.5) / exp(-0.5) = exp(-4),
      // about 0.018.
      const double expected = std::exp(-(2.0 * i + 1) * (2.0 * i + 1) * 0.5 / (c.radius * c.radius)) /
                              std::exp(-0.5 / (c.radius * c.radius));
      EXPECT_NEAR(w[i] / w[0], expected, 1e-5) << i;
    }
  }
  ZGLOpenGLGaussianBlurShader blur(m_context.get());
  // The start values are those of radius 1 and weight total 1.
  float start[9];
  S3DGaussianBlurShaderInterface::ComputeGaussianWeights(1.0, 1.0, start);
  EXPECT_EQ(Floats(blur.GetParameters(), u"u_fpGaussianWeight"), std::vector<float>(start, start + 9));
  blur.SetBlurRadius(0.0);
  EXPECT_EQ(Floats(blur.GetParameters(), u"u_fpGaussianWeight")[0], 1.0f);
  // Going back to radius 1 after 0 checks that the centre-only weights are recomputed, and that
  // the new total of 2 is applied to that radius.
  blur.SetBlurRadius(1.0);
  blur.SetWeightTotal(2.0);
  const std::vector<float> doubled = Floats(blur.GetParameters(), u"u_fpGaussianWeight");
  EXPECT_NEAR(doubled[0] + 2.0f * std::accumulate(doubled.begin() + 1, doubled.end(), 0.0f), 2.0f, 1e-5);
  EXPECT_EQ(blur.SetWeightTotal(2.0), 0);
}

TEST_F(ParameterInterfaceTest, TheFiveByFiveKernelIsSymmetricAndSumsToOne) {
  float kernel[25];
  S3DShadowmapDepthFilter5x5Interface::ComputeKernel(3.0f, kernel);
  EXPECT_NEAR(std::accumulate(kernel, kernel + 25, 0.0f), 1.0f, 1e-5);
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      // Two mirrorings are checked, across the diagonal and through the centre. For j = 0, i = 1,
      // entry 1 must equal entry 5 and entry 23. Entry 12, at row 2 and column 2, is the centre
      // and the largest.
      EXPECT_FLOAT_EQ(kernel[j * 5 + i], kernel[i * 5 + j]);
      EXPECT_FLOAT_EQ(kernel[j * 5 + i], kernel[(4 - j) * 5 + (4 - i)]);
      EXPECT_LE(kernel[j * 5 + i], kernel[12]);
    }
  }
  // Parameter 0 collapses the kernel to its centre, which copies the depth unchanged and still
  // sums to 1.
  S3DShadowmapDepthFilter5x5Interface::ComputeKernel(0.0f, kernel);
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(kernel[k], k == 12 ? 1.0f : 0.0f);
  }
}

TEST_F(ParameterInterfaceTest, SettersKeepTheirConvertedValues) {
  ZGLOpenGLDelayLightShader light(m_context.get());
  S3DLightEntry entry{};
  entry.typeLight = 0x80000006;
  entry.rgbColor = 0xFF8000;
  // The direction is stored at unit length, so (0, 2, 0) reads back as (0, 1, 0).
  entry.vecDirection[1] = 2.0f;
  entry.fpAngle = 0.9f;
  entry.fpGradation = 0.05f;
  light.SetLight(entry);
  // The kind is the type word's low byte (slot 8, "u_typeDLighting").
  EXPECT_EQ(*light.GetParameters().Value<int32_t>(8), 6);
  EXPECT_EQ(Floats(light.GetParameters(), u"u_vDLDirection"), (std::vector<float>{0, 1, 0}));
  // The stored angle is the sum of angle and gradation: 0.9 + 0.05 = 0.95.
  EXPECT_FLOAT_EQ(Floats(light.GetParameters(), u"u_fpDLAngle")[0], 0.95f);
  EXPECT_NEAR(Floats(light.GetParameters(), u"u_vDLColor")[1], 128.0f / 255.0f, 1e-6);
  // A direction of length zero has to stay zero; dividing it by its length would put NaN into the
  // uniform.
  entry.vecDirection[1] = 0.0f;
  light.SetLight(entry);
  EXPECT_EQ(Floats(light.GetParameters(), u"u_vDLDirection"), (std::vector<float>{0, 0, 0}));
  ZGLImageObject* images[6] = {};
  ZGLImage normal;
  ZGLImage specular;
  images[2] = &normal;
  images[5] = &specular;
  // With a count of 3 the indices 0 to 2 are reached, so the image at 2 is taken and the one at 5
  // is not. Raising the count to 6 brings that one in.
  light.SetSourceImages(images, 3, nullptr);
  const ZGLShaderParameterTable& table = light.GetParameters();
  EXPECT_EQ(*table.Value<ZGLImageObject*>(1), &normal);
  EXPECT_EQ(*table.Value<ZGLImageObject*>(2), nullptr);
  light.SetSourceImages(images, 6, nullptr);
  EXPECT_EQ(*table.Value<ZGLImageObject*>(2), &specular);

  ZGLOpenGLSSGIComposerShader composer(m_context.get());
  const uint32_t shade = 0xFF8000;
  composer.SetAOShadeColor(&shade);
  const std::vector<float> color = Floats(composer.GetParameters(), u"u_rgbAOShadeColor");
  EXPECT_FLOAT_EQ(color[0], 1.0f);
  EXPECT_NEAR(color[1], 0.502f, 1e-3);
  EXPECT_EQ(color[2], 0.0f);

  ZGLOpenGLDepthBlenderShader blender(m_context.get());
  // The ranges are stored as reciprocals: 1 / 0.1 = 10 for near and 1 / 100 = 0.01 for far.
  blender.SetFocusRange(0.1, 100.0);
  EXPECT_FLOAT_EQ(Floats(blender.GetParameters(), u"u_fpFocusNearRange")[0], 10.0f);
  EXPECT_FLOAT_EQ(Floats(blender.GetParameters(), u"u_fpFocusFarRange")[0], 0.01f);

  ZGLOpenGLGaussianRadialBlurShader radial(m_context.get());
  radial.SetBlurScale(2.0, 0.5);
  EXPECT_EQ(Floats(radial.GetParameters(), u"u_fpBlurScale")[0], 0.5f);
  EXPECT_EQ(Floats(radial.GetParameters(), u"u_fpBlurPower")[0], 0.5f);
  // The sampling unit is no stored parameter.
  S3DCustomShader::UniformMap map;
  radial.StoreUniforms(&map);
  EXPECT_EQ(map.Find(u"u_fpSamplingUnit"), -1);
  EXPECT_EQ(map.GetLength(), 4u);
  // A render context is handed the same stored uniforms, in order.
  UniformLog context;
  radial.StoreUniformsTo(&context);
  ASSERT_EQ(context.names.size(), 4u);
  for (size_t i = 0; i < context.names.size(); ++i) {
    // Both sides hold four entries, so finding each logged name in the map ties the two ways of
    // storing uniforms together.
    EXPECT_GE(map.Find(SSystem::SString(context.names[i].c_str()).GetString()), 0) << context.names[i];
  }
  EXPECT_EQ(std::find(context.names.begin(), context.names.end(), "u_fpSamplingUnit"), context.names.end());
  map.RemoveAll();
}

TEST_F(ParameterInterfaceTest, TheFilterDispatchesOneGroupPerTileAndLayer) {
  S3DOpenGLShadowmapDepthFilter5x5Shader filter(m_context.get());
  // The sizes start at 9 so that the zeros can come from nowhere but the call: without an output
  // image there is nothing to dispatch.
  uint32_t x = 9, y = 9, z = 9;
  filter.GetDispatchSize(x, y, z);
  EXPECT_EQ(x + y + z, 0u);
  // Without an input image the map holds no image size.
  S3DCustomShader::UniformMap map;
  filter.StoreUniforms(&map);
  EXPECT_EQ(map.Find(u"u_nImageWidth"), -1);
  EXPECT_EQ(map.GetLength(), 3u);
  map.RemoveAll();
}

// The weights as the blur defines them: single-precision squares, the
// exponential in double precision, a single-precision sum, the total's
// quotient in double precision applied in single precision.
void ReferenceGaussianWeights(double radius, double total, float (&w)[9]) {
  const float r = float(radius);
  for (int i = 0; i < 9; ++i) {
    const float d = float((2 * i + 1) * (2 * i + 1));
    w[i] = float(std::exp(-0.5 * double(d) / double(r * r)));
  }
  float tail = 0.0f;
  for (int i = 1; i < 9; ++i) {
    tail += w[i];
  }
  const float sum = w[0] + 2.0f * tail;
  // For a tiny radius each exponential underflows to 0 and the sum with them, so scaling would
  // divide by zero. The other weights are already 0 here and the centre alone has to be set.
  // Written as a negation, the test catches NaN as well.
  if (!(sum > 0.0f)) {
    w[0] = 1.0f;
    return;
  }
  const float scale = float(total / double(sum));
  for (float& weight : w) {
    weight *= scale;
  }
}

TEST_F(ParameterInterfaceTest, BlurWeightsFollowTheirDefinitionRadiusByRadius) {
  const struct {
    double radius;
    double total;
  } kCases[] = {{0.25, 1.0}, {0.5, 1.0}, {1.0, 1.0}, {2.0, 1.0}, {3.5, 0.75}, {8.0, 2.0}, {100.0, 1.0}, {1e-20, 1.0}};
  for (const auto& c : kCases) {
    float got[9];
    float want[9];
    S3DGaussianBlurShaderInterface::ComputeGaussianWeights(c.radius, c.total, got);
    ReferenceGaussianWeights(c.radius, c.total, want);
    for (int i = 0; i < 9; ++i) {
      // The tolerance is absolute for weights up to 1 and relative for larger ones.
      EXPECT_NEAR(got[i], want[i], 1e-6f * std::max(1.0f, want[i])) << c.radius << " w" << i;
    }
    const float sum = got[0] + 2.0f * std::accumulate(got + 1, got + 9, 0.0f);
    // An underflowing radius keeps only the centre (whatever the total).
    EXPECT_NEAR(sum, c.radius < 1e-3 ? 1.0 : c.total, 1e-5) << c.radius;
  }
}

TEST_F(ParameterInterfaceTest, TheSamplerTakesOnlyTheImagesItsCountReaches) {
  ZGLOpenGLSSGISamplingShader sampler(m_context.get());
  ZGLImage images[6];
  ZGLImageObject* list[6] = {&images[0], &images[1], &images[2], &images[3], &images[4], &images[5]};
  const ZGLShaderParameterTable& table = sampler.GetParameters();
  // Looks the slot up by name and reads the pointer it holds now. The table is held by reference,
  // so a call after a setter sees the new images.
  auto image = [&](const char16_t* name) -> ZGLImageObject* {
    for (int slot = 0; slot < table.GetCount(); ++slot) {
      if (SSystem::SString::Compare(table.Get(slot).name, name) == 0) {
        return *table.Value<ZGLImageObject*>(slot);
      }
    }
    ADD_FAILURE() << "no parameter " << SSystem::SString(name).GetMultiByte();
    return nullptr;
  };
  sampler.SetSourceImages(list, 6, nullptr);
  EXPECT_EQ(image(u"u_samplerSpecular"), &images[5]);
  // The second call reaches indices 0 and 1. The slots beyond must become null and not keep the
  // images of the first call, or the shader would sample stale pictures.
  sampler.SetSourceImages(list, 2, nullptr);
  EXPECT_EQ(image(u"u_samplerEmission"), &images[1]);
  EXPECT_EQ(image(u"u_samplerNormal"), nullptr);
  EXPECT_EQ(image(u"u_samplerDiffusion"), nullptr);
  EXPECT_EQ(image(u"u_samplerSpecular"), nullptr);
}

TEST_F(ParameterInterfaceTest, TheFilterDispatchesOneGroupPerSixteenPixelsAndOnePerFrame) {
  S3DOpenGLShadowmapDepthFilter5x5Shader filter(m_context.get());
  ZGLImage output;
  ZGLImageInfo info{};
  info.format = formatARGB;
  info.depth = 32;
  info.width = 1000;
  info.height = 600;
  ASSERT_EQ(output.CreateBuffer(&info, 0, 4, 0), 0);
  filter.SetOutputImage(&output);
  uint32_t x = 0, y = 0, z = 0;
  filter.GetDispatchSize(x, y, z);
  // Partial tiles count as whole ones: 1000 / 16 = 62.5 gives 63 and 600 / 16 = 37.5 gives 38. The
  // third size is the 4 frames the buffer was created with.
  EXPECT_EQ((std::array<uint32_t, 3>{x, y, z}), (std::array<uint32_t, 3>{63, 38, 4}));
  // The image is declared after the filter and so is destroyed first; detaching it keeps the
  // filter from holding a pointer to it by then.
  filter.SetOutputImage(nullptr);
}

}  // namespace

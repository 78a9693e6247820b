// The render device's shader registry on a real context (Mesa, EGL
// surfaceless): the built-in shaders by name, custom shaders from
// descriptor documents, the program-binary cache and compute programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::S3DCustomShader;
using ZorvikGL::S3DRenderDevice;

// Builds shaders through the device's registry and compares pointers, return codes and uniform
// indices to tell a fresh build from a registered one. Names are looked up in the context, so a
// second request for a name gives the first shader until it is removed. Custom shaders come from
// XML text through Descriptor, and As reaches a shader's effect interface by its run-time class.
// Tests that change switches, entry groups or the binary cache share that state with the tests
// after them, so they put it back.
class RegistryTest : public ZorvikTest::DeviceFixture {
 protected:
  // Takes the library out and deletes the pointer that SetCache gives back, so a cache installed
  // by one test does not serve the next. Deleting null does nothing, which covers tests that
  // install none.
  void ReleaseBeforeFinalize() override { delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(nullptr); }

  // A descriptor read from the document text's "shader" element.
  static std::unique_ptr<S3DRenderDevice::ShaderDescriptor> Descriptor(const char* document) {
    SSystem::SXMLDocument xml;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has
    // to return the descriptor.
    EXPECT_EQ(xml.ReadDocument(document, std::strlen(document), nullptr), 0);
    const int index = xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
    EXPECT_GE(index, 0);
    auto descriptor = std::make_unique<S3DRenderDevice::ShaderDescriptor>();
    // A missing element has a negative index. It must not reach the array, where the unsigned cast
    // would turn -1 into 4294967295.
    descriptor->ReadDescriptor(index >= 0 ? xml.m_arrayChildren[unsigned(index)] : nullptr);
    return descriptor;
  }

  // Gives null for a null shader and for one whose class does not offer the interface. Tests use
  // the second case as well: the blur shader must not cast to the delay light's interface.
  template <class Interface>
  static Interface* As(S3DCustomShader* shader) {
    return shader != nullptr ? static_cast<Interface*>(shader->DynamicCast(&Interface::m_RuntimeClass)) : nullptr;
  }

};

TEST_F(RegistryTest, EveryBuiltInShaderBuildsOnceUnderItsExactName) {
  const char16_t* names[] = {u"DRAW_WITH_DEPTH",   u"DELAY_LIGHT",          u"DEFAULT_SSGI_SAMPPLER",
                             u"DEFAULT_SSGI_COMPOSER", u"GAUSSIAN_BLUR_1X9", u"GAUSSIAN_RADIAL_BLUR_X9",
                             u"DEPTH_BLENDER",     u"SIMPLE_MOSAIC",        u"SIMPLE_WATER",
                             u"SIMPLE_WIRE_FRAME", u"SIMPLE_UV_WIRE_FRAME"};
  for (const char16_t* name : names) {
    // Both wire-frame names contain WIRE and are left out on a context without geometry shaders.
    if (!m_context->GetCapabilities().geometryShader && std::u16string(name).find(u"WIRE") != std::u16string::npos) {
      continue;
    }
    S3DCustomShader* shader = m_context->CreateBuiltInShader(name);
    ASSERT_NE(shader, nullptr) << SSystem::SString(name).GetMultiByte();
    EXPECT_EQ(m_context->CreateBuiltInShader(name), shader);
    EXPECT_EQ(m_context->GetCustomShaderAs(name), shader);
  }
  // The registered name is spelled with a double P. Lookup is by exact name, so the spelling with
  // one P is as unknown as a made-up name.
  EXPECT_EQ(m_context->CreateBuiltInShader(u"DEFAULT_SSGI_SAMPLER"), nullptr);
  EXPECT_EQ(m_context->CreateBuiltInShader(u"NO_SUCH_SHADER"), nullptr);
  // Each casts to its effect's interface, which declared its uniforms.
  auto* blur = As<ZorvikGL::S3DGaussianBlurShaderInterface>(m_context->GetCustomShaderAs(u"GAUSSIAN_BLUR_1X9"));
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(As<ZorvikGL::S3DDelayLightShaderInterface>(m_context->GetCustomShaderAs(u"GAUSSIAN_BLUR_1X9")), nullptr);
  auto* program = static_cast<ZorvikGL::ZGLOpenGLShaderProgram*>(m_context->GetCustomShaderAs(u"GAUSSIAN_BLUR_1X9"));
  // Index 0 is a valid uniform, so found means at least 0, not merely non-zero.
  EXPECT_GE(program->FindUniform(u"u_fpGaussianWeight"), 0);
  EXPECT_GE(program->FindUniform(u"u_vSamplingDirection"), 0);
  EXPECT_NE(As<ZorvikGL::S3DSimpleWaterShaderInterface>(m_context->GetCustomShaderAs(u"SIMPLE_WATER")), nullptr);
  EXPECT_NE(As<ZorvikGL::S3DSSGISamplerInterface>(m_context->GetCustomShaderAs(u"DEFAULT_SSGI_SAMPPLER")), nullptr);
}

TEST_F(RegistryTest, APhongShaderLeftOutAtTheStartIsBuiltOnDemand) {
  const bool saved = ZorvikGL::ZGLOpenGLContext::m_disable_create_std_phong_shader;
  ZorvikGL::ZGLOpenGLContext::m_disable_create_std_phong_shader = true;
  ZorvikGL::ZGLOpenGLDefaultShader::BuildStandardShaders(m_context.get());
  EXPECT_EQ(m_context->GetDefaultShader(2), nullptr);
  S3DCustomShader* phong = m_context->CreateBuiltInShader(u"DEFAULT_PHONG");
  // The flag is static and outlives this context. It is restored before the first ASSERT, which
  // would otherwise leave the test with the flag still set.
  ZorvikGL::ZGLOpenGLContext::m_disable_create_std_phong_shader = saved;
  ASSERT_NE(phong, nullptr);
  EXPECT_EQ(static_cast<VKLObject*>(phong), m_context->GetDefaultShader(2));
  EXPECT_EQ(m_context->GetCustomShaderAs(u"DEFAULT_PHONG"), phong);
}

// The environment's "std_gouraud_shader" and "std_phong_shader" switches
// (disabled at the start) decide which standard shaders a context builds as
// it starts; one left out is built when first asked for, once.
TEST_F(RegistryTest, TheStandardShadersBuiltAtTheStartFollowTheEnvironmentsSwitches) {
  const ZorvikGL::ZGLOpenGLSettings saved = ZorvikGL::GetOpenGLSettings();
  ZorvikGL::ResetOpenGLSettings();
  // The flags are read through the context although the settings were reset, so the reset has to
  // show in both places.
  EXPECT_EQ(ZorvikGL::ZGLOpenGLContext::m_disable_create_std_gouraud_shader, 1);
  EXPECT_EQ(ZorvikGL::ZGLOpenGLContext::m_disable_create_std_phong_shader, 1);
  const struct {
    uint8_t gouraudOff, phongOff;
  } cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  const char16_t* names[3] = {u"DEFAULT_NON_SHADING", u"DEFAULT_GOURAUD", u"DEFAULT_PHONG"};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gouraud off " << int(c.gouraudOff) << ", phong off " << int(c.phongOff));
    ZorvikGL::GetOpenGLSettings().disableStdGouraudShader = c.gouraudOff;
    ZorvikGL::GetOpenGLSettings().disableStdPhongShader = c.phongOff;
    // The context starts again with an empty registry.
    m_context->ReleaseGLContext();
    // Without the restart, shaders built on demand in the previous case would still be registered,
    // and a switched-off shader would not be null below.
    m_context->LinkChain();
    ZorvikGL::ZGLOpenGLDefaultShader::BuildStandardShaders(m_context.get());
    // The non-shading shader has no switch. The case {0, 1} therefore expects true, true, false.
    const bool built[3] = {true, c.gouraudOff == 0, c.phongOff == 0};
    for (int index = 0; index < 3; ++index) {
      EXPECT_EQ(m_context->GetDefaultShader(index) != nullptr, built[index]) << index;
      EXPECT_EQ(m_context->GetCustomShaderAs(names[index]) != nullptr, built[index]) << index;
    }
    // Runs after all the checks above, since asking for a shader by name fills the slot that those
    // checks expect to be empty.
    for (int index = 0; index < 3; ++index) {
      S3DCustomShader* shader = m_context->CreateBuiltInShader(names[index]);
      ASSERT_NE(shader, nullptr) << index;
      EXPECT_EQ(static_cast<VKLObject*>(shader), m_context->GetDefaultShader(index));
      EXPECT_EQ(m_context->CreateBuiltInShader(names[index]), shader);
    }
  }
  ZorvikGL::GetOpenGLSettings() = saved;
}

TEST_F(RegistryTest, ADescriptorWithASyntaxErrorGivesTheLogAndTheFailingSource) {
  auto broken = Descriptor(
      "<shader><feature base_shader='nothing'/>"
      "<fragment_shader><![CDATA[void main() { this is not GLSL; }]]></fragment_shader></shader>");
  SSystem::SString log;
  SSystem::SString source;
  EXPECT_EQ(m_context->BuildCustomShader(u"BROKEN", broken.get(), &log, &source), nullptr);
  EXPECT_FALSE(log.IsEmpty());
  EXPECT_NE(std::string(source.GetMultiByte()).find("this is not GLSL"), std::string::npos);
  EXPECT_EQ(m_context->GetCustomShaderAs(u"BROKEN"), nullptr);

  // The main function uses both uniforms and all three array elements, because a GLSL linker may
  // drop uniforms that do not affect the output.
  auto good = Descriptor(
      "<shader><feature base_shader='nothing'/>"
      "<uniforms><uniform type='vec4' name='u_vTint'/><uniform type='float' count='3' name='u_fpGains'/></uniforms>"
      "<fragment_shader><![CDATA[\n"
      "uniform vec4 u_vTint;\nuniform float u_fpGains[3];\n"
      "void main() { ZGL_FRAG_COLOR = u_vTint * (u_fpGains[0] + u_fpGains[1] + u_fpGains[2]); }\n"
      "]]></fragment_shader></shader>");
  S3DCustomShader* shader = m_context->BuildCustomShader(u"TINT", good.get(), &log, &source);
  ASSERT_NE(shader, nullptr) << log.GetMultiByte();
  EXPECT_EQ(m_context->GetCustomShaderAs(u"TINT"), shader);
  EXPECT_GE(shader->FindUniform(u"u_vTint"), 0);
  EXPECT_GE(shader->FindUniform(u"u_fpGains"), 0);
  // A second build of the name is the registered shader.
  EXPECT_EQ(m_context->BuildCustomShader(u"TINT", broken.get(), nullptr, nullptr), shader);
  // A taken name gives 1 even for the same shader. Removal gives 0 when the name was there and 1
  // when it was not.
  EXPECT_EQ(m_context->RegisterCustomShader(u"TINT", shader, good->GetDescription(), nullptr), 1);
  EXPECT_EQ(m_context->RemoveCustomShaderAs(u"TINT"), 0);
  EXPECT_EQ(m_context->GetCustomShaderAs(u"TINT"), nullptr);
  EXPECT_EQ(m_context->RemoveCustomShaderAs(u"TINT"), 1);
}

TEST_F(RegistryTest, ACachedBinaryThatDoesNotLoadIsReplacedByTheCompiledOne) {
  if (!m_context->GetCapabilities().programBinary) {
    GTEST_SKIP() << "no program binaries";
  }
  // Installed before the first build, since it is the build that stores the binary.
  // ReleaseBeforeFinalize deletes the library.
  ZorvikGL::S3DShaderBinaryLibrary::SetCache(new ZorvikGL::S3DShaderBinaryLibrary);
  ZorvikGL::S3DShaderBinaryLibrary* cache = ZorvikGL::S3DShaderBinaryLibrary::GetCache();
  // A binary of the name stored by a first shader, then damaged.
  auto descriptor = Descriptor(
      "<shader><feature base_shader='nothing'/><fragment_shader><![CDATA["
      "void main() { ZGL_FRAG_COLOR = vec4(0.25); }]]></fragment_shader></shader>");
  S3DCustomShader* first = m_context->BuildCustomShader(u"CACHED", descriptor.get(), nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(cache->GetBinaryCount(), 1u);
  ZorvikGL::S3DShaderBinaryRef stored = cache->FindBinary(u"CACHED", ZorvikGL::S3DShaderBinary::kindOpenGL);
  ASSERT_TRUE(stored);
  // Overwrites the stored bytes in place. Name, kind and length stay as they were, so the entry is
  // still found and only its content fails to load.
  std::memset(stored->m_arrayProgram.GetData(), 0x5A, stored->m_arrayProgram.GetLength());
  // The name has to leave the registry first, or the next build would return the registered shader
  // without consulting the cache.
  ASSERT_EQ(m_context->RemoveCustomShaderAs(u"CACHED"), 0);
  S3DCustomShader* second = m_context->BuildCustomShader(u"CACHED", descriptor.get(), nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cache->GetBinaryCount(), 1u);
  ZorvikGL::S3DShaderBinaryRef replaced = cache->FindBinary(u"CACHED", ZorvikGL::S3DShaderBinary::kindOpenGL);
  ASSERT_TRUE(replaced);
  // The stored reference is still held here, so the old object's address cannot be reused and the
  // pointers can be compared.
  EXPECT_NE(replaced.Get(), stored.Get());
  // A third shader of the name loads the good binary.
  ASSERT_EQ(m_context->RemoveCustomShaderAs(u"CACHED"), 0);
  ASSERT_NE(m_context->BuildCustomShader(u"CACHED", descriptor.get(), nullptr, nullptr), nullptr);
  // A failed load put a new object in the entry above, so an unchanged one shows that this load
  // succeeded.
  EXPECT_EQ(cache->FindBinary(u"CACHED", ZorvikGL::S3DShaderBinary::kindOpenGL).Get(), replaced.Get());
}

TEST_F(RegistryTest, AComputeDescriptorWithoutComputeShadersGivesMinusOne) {
  auto compute = Descriptor(
      "<shader><compute_shader local_size_x='8'><![CDATA["
      "layout(r32f) writeonly uniform image2D u_image;\n"
      "void main() { imageStore(u_image, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }]]></compute_shader></shader>");
  ASSERT_EQ(compute->GetDescription().programType, 1);
  uint8_t& group = ZorvikGL::g_glEntryGroups[int(ZorvikGL::ZGLOpenGLEntryGroup::ComputeShader)];
  const uint8_t saved = group;
  // Makes the context look as if it had no compute entry points, whatever the driver offers. The
  // old value goes back before the capability check below.
  group = 0;
  S3DCustomShader* shader = m_context->CreateCustomShader(1);
  EXPECT_EQ(m_context->RegisterCustomShader(u"COMPUTE", shader, compute->GetDescription(), nullptr), -1);
  EXPECT_EQ(m_context->GetCustomShaderAs(u"COMPUTE"), nullptr);
  // The failed registration did not take the shader over, so it is deleted here.
  delete shader;
  // The wrong kind of shader for the program type.
  S3DCustomShader* custom = m_context->CreateCustomShader(0);
  EXPECT_EQ(m_context->CompileCustomShader(custom, compute->GetDescription(), nullptr), 1);
  delete custom;
  group = saved;
  // A plain return, not a skip: the checks above have already run and count on such contexts too.
  if (!m_context->GetCapabilities().computeShader) {
    return;
  }
  // Without local sizes the group is 8 × 1 × 1, never 0.
  S3DCustomShader* built = m_context->BuildCustomShader(u"COMPUTE", compute.get(), nullptr, nullptr);
  ASSERT_NE(built, nullptr);
  // The descriptor gives only local_size_x, 8; the absent y and z count as 1.
  const uint32_t* size = static_cast<ZorvikGL::ZGLOpenGLShaderProgram*>(built)->GetLocalSize();
  EXPECT_EQ(size[0], 8u);
  EXPECT_EQ(size[1], 1u);
  EXPECT_EQ(size[2], 1u);
}

// A layered float image (32-bit grey) of layers × height rows of width.
class LayeredFloatImage {
 public:
  LayeredFloatImage(int32_t width, int32_t height, unsigned layers) : m_width(width), m_height(height) {
    ZorvikGL::ZGLImageInfo info{};
    info.format = 0x4002;
    info.depth = 32;
    info.width = width;
    info.height = height;
    // EXPECT, because ASSERT cannot be used in a constructor.
    EXPECT_EQ(image.CreateBuffer(&info, ZorvikGL::bufferTextureArray, layers, 0), 0);
  }
  // Pixel (x, y) of layer in the root's rows.
  float& At(unsigned layer, int32_t x, int32_t y) {
    // The layers lie below one another in the root image, so layer 1, y 2 at height 13 is row 15.
    // The pitch is applied before the cast to float, and x then counts floats. Nothing checks the
    // ranges.
    ZorvikGL::ZGLImageBuffer* view = image.GetImageBuffer();
    ZorvikGL::ZGLImageBuffer* root = view->pParent != nullptr ? view->pParent : view;
    return reinterpret_cast<float*>(root->pPixels + int64_t(layer * m_height + y) * root->pitchLine)[x];
  }

  ZorvikGL::ZGLMultiImage image;

 private:
  int32_t m_width;
  int32_t m_height;
};

TEST_F(RegistryTest, TheFiveByFiveFilterMatchesItsReferenceOnEveryLayer) {
  if (!m_context->GetCapabilities().computeShader) {
    GTEST_SKIP() << "no compute shaders";
  }
  S3DCustomShader* shader = m_context->CreateBuiltInShader(u"SHADOWMAP_FILTER_5X5");
  ASSERT_NE(shader, nullptr);
  auto* filter = As<ZorvikGL::S3DShadowmapDepthFilter5x5Interface>(shader);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(As<ZorvikGL::S3DComputeShaderInterface>(shader), nullptr);
  // 100 × 60 in 16 × 16 groups over 4 layers.
  LayeredFloatImage large(100, 60, 4);
  filter->SetOutputImage(&large.image);
  uint32_t x = 0, y = 0, z = 0;
  // Sizes round up to whole groups: 100 / 16 = 6.25 gives 7, 60 / 16 = 3.75 gives 4, and z is one
  // per layer. Only the output image is set by now, and it need not be on the device.
  filter->GetDispatchSize(x, y, z);
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(y, 4u);
  EXPECT_EQ(z, 4u);

  // Neither side is a multiple of 16, so groups that are only partly covered are tested too.
  const int32_t width = 21, height = 13;
  const unsigned layers = 2;
  LayeredFloatImage input(width, height, layers);
  LayeredFloatImage output(width, height, layers);
  for (unsigned l = 0; l < layers; ++l) {
    for (int32_t j = 0; j < height; ++j) {
      for (int32_t i = 0; i < width; ++i) {
        // Gives sixteenths from 0 to 1, which a float holds exactly. Layer 1, i 2, j 3 is 82 % 17
        // = 14, so 0.875. The layer term makes mixed-up layers show.
        input.At(l, i, j) = float((i * 7 + j * 13 + int(l) * 29) % 17) / 16.0f;
        output.At(l, i, j) = -1.0f;
      }
    }
  }
  ASSERT_EQ(m_context->CommitDeviceImage(&input.image, 0), 0);
  ASSERT_EQ(m_context->CommitDeviceImage(&output.image, 0), 0);
  filter->SetInputImage(&input.image);
  filter->SetOutputImage(&output.image);
  filter->ComputeWeights(1.5f);
  ASSERT_EQ(filter->Execute(m_context.get(), 17), 0);

  ZorvikGL::ZGLOpenGLTextureBinding binding{};
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &output.image, &binding));
  ASSERT_EQ(binding.target, uint32_t(GL_TEXTURE_2D_ARRAY));
  // Starts at -2, unlike the output's -1, so a read-back that wrote nothing can be told from a
  // shader that wrote nothing.
  std::vector<float> result(size_t(width * height * layers), -2.0f);
  ZorvikGL::g_gl.glBindTexture(GL_TEXTURE_2D_ARRAY, binding.name);
  // Reads all layers at once. A row is 21 × 4 = 84 bytes, a multiple of the default pack alignment
  // of 4, so the result has no padding.
  ZorvikGL::g_gl.glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_FLOAT, result.data());
  ZorvikGL::g_gl.glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  float kernel[25];
  // Must use the deviation given to ComputeWeights above, or reference and shader would differ.
  ZorvikGL::S3DShadowmapDepthFilter5x5Interface::ComputeKernel(1.5f, kernel);
  for (unsigned l = 0; l < layers; ++l) {
    for (int32_t j = 0; j < height; ++j) {
      for (int32_t i = 0; i < width; ++i) {
        float expected = 0.0f;
        for (int32_t v = 0; v < 5; ++v) {
          for (int32_t u = 0; u < 5; ++u) {
            // Samples beyond the border repeat the edge pixel: i = 0 with u = 0 gives -2, clamped
            // to 0.
            const int32_t sx = std::clamp(i + u - 2, 0, width - 1);
            const int32_t sy = std::clamp(j + v - 2, 0, height - 1);
            expected += kernel[v * 5 + u] * input.At(l, sx, sy);
          }
        }
        // The result is packed by layer, row and column: layer 1, j 2, i 3 is (13 + 2) × 21 + 3 =
        // 318.
        ASSERT_NEAR(result[size_t((int32_t(l) * height + j) * width + i)], expected, 1e-5)
            << "layer " << l << " at " << i << ", " << j;
      }
    }
  }
}

}  // namespace

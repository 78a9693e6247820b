// Compute programs on Mesa (EGL surfaceless): a feature compiled by the
// device and dispatched over a float image against a CPU reference, the
// barrier mask, uniforms the program lacks, a local size of 0, and the
// work-group size kept with a program binary.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::S3DComputeShaderInterface;
using ZorvikGL::S3DCustomShader;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikGL::ZGLOpenGLComputeShader;

// A small compute program scales and shifts a float image on the device, and the first dispatch
// test compares the result with the same arithmetic on the CPU. Compile builds the program and
// registers its uniforms, FloatImage holds the CPU pixels of input and output, and Read fetches
// the output texture back. Pixels have to be written before the image is committed, because the
// dispatch works on the device's texture. The last test stores the program as a binary and loads
// it again under different recorded sizes.
const char kScaleCompute[] =
    "layout(r32f) readonly uniform image2DArray u_imageInput;\n"
    "layout(r32f) writeonly uniform image2DArray u_imageOutput;\n"
    "uniform float u_fScale;\n"
    "uniform float u_fOffset;\n"
    "void main() {\n"
    "  ivec3 at = ivec3(gl_GlobalInvocationID);\n"
    "  if (any(greaterThanEqual(at, imageSize(u_imageOutput)))) { return; }\n"
    "  float v = imageLoad(u_imageInput, at).r;\n"
    "  imageStore(u_imageOutput, at, vec4(v * u_fScale + u_fOffset));\n"
    "}\n";

// A float image of two layers (32-bit grey, a texture array on the
// device).
class FloatImage {
 public:
  static constexpr unsigned kLayers = 2;
  FloatImage(int32_t width, int32_t height) : m_height(height) {
    ZorvikGL::ZGLImageInfo info{};
    info.format = 0x4002;
    info.depth = 32;
    info.width = width;
    info.height = height;
    EXPECT_EQ(image.CreateBuffer(&info, ZorvikGL::bufferTextureArray, kLayers, 0), 0);
  }
  float& At(unsigned layer, int32_t x, int32_t y) {
    ZorvikGL::ZGLImageBuffer* view = image.GetImageBuffer();
    ZorvikGL::ZGLImageBuffer* root = view->pParent != nullptr ? view->pParent : view;
    return reinterpret_cast<float*>(root->pPixels + int64_t(layer * m_height + y) * root->pitchLine)[x];
  }
  ZorvikGL::ZGLMultiImage image;

 private:
  int32_t m_height;
};

// Counts glMemoryBarrier calls (and their masks) on the real GL.
struct BarrierSpy {
  // The replacement is a lambda without captures, as a plain GL function pointer needs, so the
  // real function and the masks are static. One spy may live at a time: a second would save the
  // lambda itself as s_real and call it without end.
  BarrierSpy() {
    s_real = ZorvikGL::g_gl.glMemoryBarrier;
    s_masks.clear();
    ZorvikGL::g_gl.glMemoryBarrier = [](GLbitfield mask) {
      s_masks.push_back(mask);
      s_real(mask);
    };
  }
  ~BarrierSpy() { ZorvikGL::g_gl.glMemoryBarrier = s_real; }
  static inline PFNGLMEMORYBARRIERPROC s_real = nullptr;
  static inline std::vector<GLbitfield> s_masks;
};

// A binary record held for one test (records are reference counted).
struct BinaryRecord {
  BinaryRecord() : record(new ZorvikGL::S3DShaderBinary) {}
  ~BinaryRecord() { record->Release(); }
  ZorvikGL::S3DShaderBinary* record;
};

class ComputeShaderTest : public ZorvikTest::DeviceFixture {
 protected:
  // The base set-up may skip and leave no context, hence the null check before the capabilities
  // are read.
  void SetUp() override {
    DeviceFixture::SetUp();
    if (m_context != nullptr && !m_context->GetCapabilities().computeShader) {
      GTEST_SKIP() << "no compute shaders";
    }
  }
  // The scale program compiled by the device from a feature.
  ZGLOpenGLComputeShader* Compile(int32_t localX) {
    ZorvikGL::S3DRenderDevice::ShaderFeature feature{};
    feature.programType = 1;
    feature.language = 1;
    feature.Reset();
    feature.localSizeX = localX;
    feature.localSizeY = 4;
    feature.compute = ZorvikGL::ShaderSourcePiece{kScaleCompute, nullptr, 0};
    m_shader.reset(vkl_cast<ZGLOpenGLComputeShader>(m_context->CreateCustomShader(1)));
    EXPECT_NE(m_shader, nullptr);
    // A failed compile reports the build log and gives null, so callers assert on the pointer
    // before they use it. The fixture keeps ownership, and another Compile replaces the shader.
    if (m_shader == nullptr || m_context->CompileCustomShader(m_shader.get(), feature, nullptr) != 0) {
      ADD_FAILURE() << (m_shader != nullptr ? m_shader->GetBuildLog().GetMultiByte() : "");
      return nullptr;
    }
    m_shader->AddUniform(u"u_imageInput", ZorvikGL::uniformImageRead, 1);
    m_shader->AddUniform(u"u_imageOutput", ZorvikGL::uniformImageWrite, 1);
    m_shader->AddUniform(u"u_fScale", ZorvikGL::uniformFloat, 1);
    m_shader->AddUniform(u"u_fOffset", ZorvikGL::uniformFloat, 1);
    return m_shader.get();
  }
  // glGetTexImage writes the whole level with its layers whatever count says, so count must cover
  // width × height × layers. The -2 fill marks floats that the read did not reach.
  std::vector<float> Read(FloatImage& image, size_t count) {
    ZorvikGL::ZGLOpenGLTextureBinding binding{};
    EXPECT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &image.image, &binding));
    std::vector<float> result(count, -2.0f);
    ZorvikGL::g_gl.glBindTexture(binding.target, binding.name);
    ZorvikGL::g_gl.glGetTexImage(binding.target, 0, GL_RED, GL_FLOAT, result.data());
    ZorvikGL::g_gl.glBindTexture(binding.target, 0);
    return result;
  }
  void ReleaseBeforeFinalize() override {
    if (m_shader != nullptr) {
      m_shader->DeleteProgram();
    }
    m_shader.reset();
  }

  std::unique_ptr<ZGLOpenGLComputeShader> m_shader;
};

// Bit 0x1 becomes GL's 0x20 and bit 0x10 becomes 0x8; the three flags between them supply the
// remaining 0x7, which makes 0x2F. Bits above the fifth are dropped.
TEST(ComputeBarrierTest, BarrierFlagsMapToTheGLMask) {
  EXPECT_EQ(ZGLOpenGLComputeShader::BarrierMask(0x1F), 0x2Fu);
  EXPECT_EQ(ZGLOpenGLComputeShader::BarrierMask(0), 0u);
  EXPECT_EQ(ZGLOpenGLComputeShader::BarrierMask(0x1), uint32_t(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT));
  EXPECT_EQ(ZGLOpenGLComputeShader::BarrierMask(0x10), uint32_t(GL_TEXTURE_FETCH_BARRIER_BIT));
  EXPECT_EQ(ZGLOpenGLComputeShader::BarrierMask(0xE0), 0u);
}

// A local size of 0 is one invocation: the program compiles and the
// dispatch size divides by it safely; every pixel matches the reference,
// the unknown uniform is skipped and the barrier is issued once.
TEST_F(ComputeShaderTest, ADispatchOverAFloatImageMatchesTheCPU) {
  ZGLOpenGLComputeShader* shader = Compile(0);
  ASSERT_NE(shader, nullptr);
  uint32_t x = 0, y = 0, z = 0;
  shader->GetLocalSize(x, y, z);
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(y, 4u);
  EXPECT_EQ(z, 1u);
  // A height of 11 is no multiple of the local size 4, so the last row of groups reaches past the
  // image.
  const int32_t width = 19, height = 11;
  FloatImage input(width, height), output(width, height);
  constexpr unsigned kLayers = FloatImage::kLayers;
  for (unsigned l = 0; l < kLayers; ++l) {
    for (int32_t j = 0; j < height; ++j) {
      for (int32_t i = 0; i < width; ++i) {
        // Quarters are exact in a float, and the pattern shifts with column, row and layer so that
        // mixed-up addressing shows. Column 1, row 2, layer 1 gives 18 % 13 = 5, thus 1.25, and
        // the program should turn it into 1.125.
        input.At(l, i, j) = float((i * 5 + j * 3 + int(l) * 7) % 13) * 0.25f;
        // Expected results run from -0.75 to 3.75, so a pixel the dispatch missed stands out as
        // -1.
        output.At(l, i, j) = -1.0f;
      }
    }
  }
  ASSERT_EQ(m_context->CommitDeviceImage(&input.image, 0), 0);
  ASSERT_EQ(m_context->CommitDeviceImage(&output.image, 0), 0);
  S3DCustomShader::UniformMap map;
  ZorvikGL::ZGLImageObject* in = &input.image;
  ZorvikGL::ZGLImageObject* out = &output.image;
  const float scale = 1.5f, offset = -0.75f, unknown = 9.0f;
  map.SetUniform(u"u_imageInput", ZorvikGL::uniformImageRead, &in, 1);
  map.SetUniform(u"u_imageOutput", ZorvikGL::uniformImageWrite, &out, 1);
  map.SetUniform(u"u_fScale", ZorvikGL::uniformFloat, &scale, 1);
  map.SetUniform(u"u_fOffset", ZorvikGL::uniformFloat, &offset, 1);
  map.SetUniform(u"u_fNotDeclared", ZorvikGL::uniformFloat, &unknown, 1);
  BarrierSpy spy;
  // The group counts are 19 / 1 = 19 and (11 + 3) / 4 = 3, rounded up. Three groups cover 12 rows,
  // and the program returns early for the row outside the image.
  ASSERT_EQ(shader->Execute(m_context.get(), uint32_t(width) / x, (uint32_t(height) + y - 1) / y, kLayers, &map, 0x1F),
            0);
  EXPECT_EQ(BarrierSpy::s_masks, std::vector<GLbitfield>{0x2F});
  const std::vector<float> result = Read(output, size_t(width * height) * kLayers);
  for (unsigned l = 0; l < kLayers; ++l) {
    for (int32_t j = 0; j < height; ++j) {
      for (int32_t i = 0; i < width; ++i) {
        ASSERT_FLOAT_EQ(result[size_t((int32_t(l) * height + j) * width + i)], input.At(l, i, j) * scale + offset)
            << l << ": " << i << ", " << j;
      }
    }
  }
  BarrierSpy::s_masks.clear();
  // Without barrier flags glMemoryBarrier must not be called at all, not even with a mask of 0.
  EXPECT_EQ(shader->Execute(m_context.get(), 1, 1, 1, &map, 0), 0);
  EXPECT_TRUE(BarrierSpy::s_masks.empty());
  map.RemoveAll();
}

TEST_F(ComputeShaderTest, TheWorkGroupSizeTravelsWithTheBinary) {
  ZGLOpenGLComputeShader* shader = Compile(8);
  ASSERT_NE(shader, nullptr);
  BinaryRecord binary;
  // A driver may offer no binary formats, which is a reason to skip and not a failure.
  if (shader->StoreBinary(binary.record) != 0) {
    GTEST_SKIP() << "no program binaries";
  }
  const struct {
    bool present;
    int64_t x;
    uint32_t expected;  // the program's own size (1) when absent
  } kCases[] = {{true, 8, 8}, {true, 0, 1}, {true, -3, 1}, {false, 0, 1}};
  // The program bytes stay the same in the four cases and just the recorded size varies, so a
  // difference in GetLocalSize can come from the option alone.
  for (const auto& c : kCases) {
    BinaryRecord copy;
    copy.record->m_arrayHeader = binary.record->m_arrayHeader;
    copy.record->m_arrayProgram = binary.record->m_arrayProgram;
    if (c.present) {
      copy.record->SetOption(u"local_size_x", c.x);
    }
    copy.record->SetOption(u"local_size_y", 4);
    ZGLDefaultShaderVariant::MarkCurrentTexts(*copy.record);
    ZorvikTest::OwnedShaderProgram<ZGLOpenGLComputeShader> loaded(m_context.get());
    ASSERT_EQ(loaded.LoadProgramBinary(copy.record, nullptr), 0);
    uint32_t x = 0, y = 0, z = 0;
    loaded.GetLocalSize(x, y, z);
    // Zero, negative and absent sizes all end as 1, which keeps the size usable as a divisor for
    // group counts.
    EXPECT_EQ(x, c.expected);
    EXPECT_EQ(y, 4u);
    EXPECT_EQ(z, 1u);
  }
  // A record that does not say it came from this engine's program texts may
  // hold an older filter: it is refused.
  BinaryRecord unmarked;
  // These are the same bytes that loaded above, this time without MarkCurrentTexts.
  unmarked.record->m_arrayHeader = binary.record->m_arrayHeader;
  unmarked.record->m_arrayProgram = binary.record->m_arrayProgram;
  ZorvikTest::OwnedShaderProgram<ZGLOpenGLComputeShader> refused(m_context.get());
  EXPECT_EQ(refused.LoadProgramBinary(unmarked.record, nullptr), 1);
}

}  // namespace

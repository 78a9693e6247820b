// Texture buffers and frame buffers on a real context without a window
// (Mesa, EGL surfaceless): images of every format committed and read back
// through a frame buffer byte for byte, padded and bottom-up pitches, banded
// commits, power-of-two storage, requested clears, depth render buffers and
// the frame buffer's attachments.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "support/trace_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLOpenGLFrameBuffer;
using ZorvikGL::ZGLOpenGLTextureBuffer;

constexpr uint32_t kDXT1 = 0x1103;
// The format test compares the low 16 bits of a format with this value and refills the image with
// floats from here up, so both float formats must stay at or above it and the fixed-point formats
// of that test below it.
constexpr uint32_t kFloatGray = 0x4002;
constexpr uint32_t kFloatColor = 0x4003;

// A record over memory of the test's own, at any pitch (negative:
// bottom-up, the first line last in memory).
struct OwnImage {
  // The pitch alone decides the allocation: its absolute value times the height, zeroed, so
  // padding and lines that nothing writes read as 0. The width is not checked against it; a caller
  // passes a pitch that holds a full line.
  OwnImage(uint32_t format, uint32_t depth, int32_t width, int32_t height, int32_t pitch, uint64_t flags = 0) {
    // At least one row is counted, so an image of height 0 does not turn rows - 1 into -1 in the
    // bottom-up offset below.
    const int32_t rows = std::max(height, 1);
    memory.assign(size_t(std::abs(int64_t(pitch))) * size_t(rows), 0);
    record.format = format;
    record.depth = depth;
    record.width = width;
    record.height = height;
    // The division drops a part byte: 24 bits give 3, while the 4-bit DXT1 image gets 0. Fill then
    // writes nothing to such an image, and its blocks have to be written through pPixels.
    record.pitchPixel = int32_t(depth / 8);
    record.pitchLine = pitch;
    record.recordFlags = flags;
    // The layer is set to the whole image. The cube and volume tests afterwards set nLayerHeight
    // to one face or slice and give a layer count.
    record.nLayerWidth = width;
    record.nLayerHeight = height;
    record.pPixels = pitch >= 0 ? memory.data() : memory.data() + size_t(-int64_t(pitch)) * size_t(rows - 1);
  }
  uint8_t* Row(int32_t y) { return record.pPixels + int64_t(y) * record.pitchLine; }
  // The first rowBytes of each line, top to bottom.
  std::vector<uint8_t> Packed(int32_t rowBytes) {
    // Leaves out the padding and puts the lines in upright order, so two images with different
    // pitches compare equal when their pixels do.
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < record.height; ++y) {
      out.insert(out.end(), Row(y), Row(y) + rowBytes);
    }
    return out;
  }
  // Writes pixel bytes and leaves the padding at 0. Column, line and seed all enter the value, so
  // a shifted or misplaced line shows up. For x = 9, y = 2, seed = 3 the sum is 63 + 26 + 93 =
  // 182; XOR with 1 gives 183, and with 10 gives 189.
  void Fill(uint32_t seed) {
    const int32_t rowBytes = record.width * record.pitchPixel;
    for (int32_t y = 0; y < record.height; ++y) {
      for (int32_t x = 0; x < rowBytes; ++x) {
        Row(y)[x] = uint8_t((x * 7 + y * 13 + seed * 31) ^ (x >> 3) ^ (y * 5));
      }
    }
  }

  // The record's pPixels points into this vector, so it must not be resized after construction,
  // and a copied OwnImage would still point at the bytes of the first one.
  std::vector<uint8_t> memory;
  ZGLImageBuffer record;
};

class NoDepthTextureContext : public ZorvikTest::TestGLContext {
 public:
  // Works on capabilities already probed, so it comes after SetUp's ProbeCapabilities. The depth
  // test calls it halfway: the same source first goes into a depth texture, then into a render
  // buffer.
  void DropDepthTextures() { ChangeCapabilities().depthTexture = false; }
};

// Declared ahead because the fixture's DrawSampled calls it before its definition.
bool DrawTexels(GLuint texture, int32_t width, int32_t height);

// Holds an offscreen GL and a context for one test. The usual path is to fill an OwnImage, upload
// it with CommitBuffer, bind the texture to a ZGLOpenGLFrameBuffer and read it into a second
// OwnImage with UpdateImageBuffer. The read-back takes its pixels from the bound frame buffer, so
// it stands between BindTarget and Unbind.
class TextureBufferTest : public ::testing::Test {
 protected:
  // The order matters: GL must be current before the context takes this thread and probes what GL
  // can do. The skip returns before m_context is made, which is why TearDown checks it for null.
  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    ZGLOpenGLTextureBuffer::InstallDeviceHooks();
    m_context = std::make_unique<NoDepthTextureContext>();
    m_context->TakeRenderThread();
    m_context->LinkChain();
    m_context->ProbeCapabilities();
  }
  void TearDown() override {
    // The settings are shared by the whole process. The power-of-two test changes this one, and
    // without the reset the next test's SetUp would probe with it still switched off.
    ZorvikGL::GetOpenGLSettings().disableNonPowerOf2 = 0;
    if (m_context != nullptr) {
      m_context->UnlinkChain();
    }
    // The context goes before the offscreen GL, so whatever its destruction releases still has a
    // GL to be released in.
    m_context.reset();
    m_gl.reset();
    SSystem::Finalize();
  }

  // Commits source, binds its texture as the colour target (or the depth
  // target) and reads the frame buffer back into target.
  void RoundTrip(ZGLImageBuffer* source, ZGLImageBuffer* target, bool depth = false) {
    ZGLOpenGLTextureBuffer texture;
    // A failed ASSERT leaves this helper, not the calling test. The caller's comparison still
    // runs, against a target that nothing has written.
    ASSERT_EQ(texture.CommitBuffer(m_context.get(), source, 0), 0);
    // Declared after the texture and therefore destroyed before it, so the frame buffer does not
    // outlive what was bound to it.
    ZGLOpenGLFrameBuffer frame;
    frame.BindTarget(depth ? nullptr : &texture, depth ? &texture : nullptr);
    ASSERT_EQ(g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // With a depth target alone there is no colour attachment to read from, so the colour read
    // buffer is switched off before the read-back.
    if (depth) {
      g_gl.glReadBuffer(GL_NONE);
    }
    EXPECT_EQ(texture.UpdateImageBuffer(target), 0);
    frame.Unbind();
  }

  // What GL samples of texture, drawn texel for texel into drawn (a 32-bit
  // image of the texture's size).
  bool DrawSampled(GLuint texture, OwnImage& drawn) {
    // The image drawn serves twice: its commit gives the canvas storage of the right size, and the
    // read-back then overwrites its pixels with what was drawn.
    ZGLOpenGLTextureBuffer canvas;
    if (canvas.CommitBuffer(m_context.get(), &drawn.record, 0) != 0) {
      return false;
    }
    ZGLOpenGLFrameBuffer frame;
    frame.BindTarget(&canvas, nullptr);
    // The result is kept instead of returned at once, so the frame buffer is unbound after a
    // failed draw too.
    const bool drew = DrawTexels(texture, drawn.record.width, drawn.record.height);
    canvas.UpdateImageBuffer(&drawn.record);
    frame.Unbind();
    return drew;
  }

  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<NoDepthTextureContext> m_context;
};

// Draws texture's texels one for one into the bound frame buffer.
bool DrawTexels(GLuint texture, int32_t width, int32_t height) {
  // One triangle covers the whole viewport without a vertex buffer: vertex 0 lands at (-1, -1),
  // vertex 1 at (3, -1) and vertex 2 at (-1, 3), so the square from -1 to 1 lies inside it.
  const char* vertex =
      "#version 330\n"
      "void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0; gl_Position = vec4(p, 0.0, 1.0); }\n";
  // texelFetch takes the texel by its integer position, without filtering or wrapping.
  // gl_FragCoord is at pixel centres, so 5.5 becomes 5 and pixel (5, 2) shows texel (5, 2).
  const char* fragment =
      "#version 330\n"
      "uniform sampler2D u_texture;\n"
      "out vec4 color;\n"
      "void main() { color = texelFetch(u_texture, ivec2(gl_FragCoord.xy), 0); }\n";
  const GLuint program = ZorvikTest::LinkRawProgram(vertex, fragment);
  if (program == 0) {
    return false;
  }
  g_gl.glUseProgram(program);
  g_gl.glActiveTexture(GL_TEXTURE0);
  g_gl.glBindTexture(GL_TEXTURE_2D, texture);
  // glUniform1i writes to the program in use, so it has to follow glUseProgram. The 0 names the
  // texture unit, the one made active above.
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_texture"), 0);
  g_gl.glViewport(0, 0, width, height);
  g_gl.glDrawArrays(GL_TRIANGLES, 0, 3);
  g_gl.glBindTexture(GL_TEXTURE_2D, 0);
  g_gl.glUseProgram(0);
  g_gl.glDeleteProgram(program);
  // GL keeps an error until it is asked for, so an error left over from before this function makes
  // it return false as well.
  return g_gl.glGetError() == GL_NO_ERROR;
}

// Mesa's software renderer keeps what it made for its first texture
// sampling in a cycle of blocks, in code it unloads before the leak check:
// what it allocates meanwhile is not checked.
class MesaSamplingLeaks {
 public:
#if defined(__SANITIZE_ADDRESS__)
  // The leak checker ignores what is allocated between constructor and destructor. An object of
  // this class therefore has to be declared before the first sampling and live until the end of
  // the test. Without the address sanitizer the class is empty.
  MesaSamplingLeaks() { __lsan_disable(); }
  ~MesaSamplingLeaks() { __lsan_enable(); }
#endif
};

struct FormatCase {
  const char* name;
  uint32_t format;
  uint32_t depth;
};

TEST_F(TextureBufferTest, EveryFormatAndSizeComesBackByteForByte) {
  const FormatCase formats[] = {
      {"RGB", ZorvikGL::formatARGB, 32},
      {"BGR", ZorvikGL::formatABGR, 32},
      {"grey", ZorvikGL::formatGray, 8},
      {"grey+alpha", ZorvikGL::formatGray | ZorvikGL::formatFlagAlpha, 16},
      {"float grey", kFloatGray, 32},
      {"float colour", kFloatColor | ZorvikGL::formatFlagAlpha, 128},
      // Narrower than GL's pixels: up widened to 4 bytes, back narrowed.
      {"24-bit RGB", ZorvikGL::formatRGB, 24},
      {"24-bit BGR", ZorvikGL::formatBGR, 24},
      {"16-bit 5-6-5", ZorvikGL::formatRGB, 16},
      {"16-bit 4-4-4-4", ZorvikGL::formatARGB, 16},
  };
  // 1 × 1 is the smallest image there can be, 300 × 200 is a power of two on neither side, and
  // 1024 × 1024 is one on both.
  const int32_t sizes[][2] = {{1, 1}, {300, 200}, {1024, 1024}};
  for (const FormatCase& format : formats) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      const int32_t rowBytes = size[0] * int32_t(format.depth / 8);
      OwnImage source(format.format, format.depth, size[0], size[1], rowBytes);
      source.Fill(format.depth + uint32_t(size[0]));
      // Fill's bytes read as floats could be NaN or infinite, which need not come back bit for
      // bit, so the float images are filled again with plain numbers. The mask keeps flags above
      // the low 16 bits out of the comparison.
      if ((format.format & 0xFFFF) >= kFloatGray) {
        // Floats that GL keeps exactly: small multiples of 1/256.
        for (int32_t y = 0; y < size[1]; ++y) {
          auto* values = reinterpret_cast<float*>(source.Row(y));
          for (int32_t i = 0; i < rowBytes / 4; ++i) {
            // The values run from 0 to 511 / 256, about 1.996, and need at most nine significant
            // bits. Those above 1 would come back changed if the storage clamped to the range 0 to
            // 1.
            values[i] = float((i + y) % 512) / 256.0f;
          }
        }
      }
      OwnImage target(format.format, format.depth, size[0], size[1], rowBytes);
      RoundTrip(&source.record, &target.record);
      EXPECT_TRUE(source.Packed(rowBytes) == target.Packed(rowBytes));
    }
  }
}

TEST_F(TextureBufferTest, PaddedAndBottomUpImagesComeBackUpright) {
  const int32_t width = 300, height = 200, rowBytes = width * 4;
  // The pitches are 1264, 1202, -1200 and -1236. 1202 is 300.5 pixels of 4 bytes, so that line
  // cannot be described to GL as a whole number of pixels.
  for (const int32_t pitch : {rowBytes + 64, rowBytes + 2, -rowBytes, -(rowBytes + 36)}) {
    SCOPED_TRACE(pitch);
    OwnImage source(ZorvikGL::formatARGB, 32, width, height, pitch);
    source.Fill(uint32_t(pitch));
    // The target is packed: each line must land where the source's stands.
    OwnImage packed(ZorvikGL::formatARGB, 32, width, height, rowBytes);
    RoundTrip(&source.record, &packed.record);
    EXPECT_TRUE(source.Packed(rowBytes) == packed.Packed(rowBytes));
    // And read back into the same shape.
    OwnImage same(ZorvikGL::formatARGB, 32, width, height, pitch);
    RoundTrip(&source.record, &same.record);
    EXPECT_TRUE(source.Packed(rowBytes) == same.Packed(rowBytes));
  }
}

TEST_F(TextureBufferTest, DXT1BlocksReachGLAsTheyAre) {
  const int32_t width = 64, height = 32;
  OwnImage colours(ZorvikGL::formatARGB, 32, width, height, width * 4);
  colours.Fill(3);
  // 4 bits a pixel: a line of blocks is width / 4 × 8 bytes over four lines.
  OwnImage blocks(kDXT1, 4, width, height, width / 2);
  // The blocks lie row by row, 16 to a row of 128 bytes, which is four lines of the 32-byte pitch.
  // Block (1, 1) starts at (1 × 16 + 1) × 8 = 136.
  for (int32_t by = 0; by < height / 4; ++by) {
    for (int32_t bx = 0; bx < width / 4; ++bx) {
      ZorvikGL::ZGLBC1BlockSource block{};
      for (int i = 0; i < 16; ++i) {
        std::memcpy(&block.pixels[i], colours.Row(by * 4 + i / 4) + (bx * 4 + i % 4) * 4, 4);
        // Fill leaves arbitrary alpha bytes, and a BC1 block can at most tell opaque from
        // transparent. Full alpha keeps the blocks opaque.
        block.pixels[i] |= 0xFF000000u;
      }
      zglEncodeBC1Block(blocks.record.pPixels + (by * (width / 4) + bx) * 8, &block);
    }
  }
  MesaSamplingLeaks unchecked;
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &blocks.record, 0), 0);
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&texture, m_context.get());
  ASSERT_NE(record->texture, 0u);
  std::vector<uint8_t> compressed(size_t(width / 4 * height / 4 * 8));
  g_gl.glBindTexture(GL_TEXTURE_2D, record->texture);
  // GL hands back the stored blocks without decoding them, so equal bytes show that the upload
  // neither unpacked nor recompressed them. The buffer holds 16 × 8 blocks of 8 bytes, 1024 in
  // all.
  g_gl.glGetCompressedTexImage(GL_TEXTURE_2D, 0, compressed.data());
  EXPECT_TRUE(std::memcmp(compressed.data(), blocks.record.pPixels, compressed.size()) == 0);
  g_gl.glBindTexture(GL_TEXTURE_2D, 0);
  // What GL samples, drawn texel for texel into a frame buffer, matches the
  // test's own decoding of the blocks.
  OwnImage drawn(ZorvikGL::formatARGB, 32, width, height, width * 4);
  ASSERT_TRUE(DrawSampled(record->texture, drawn));
  const auto* decoded = reinterpret_cast<const uint32_t*>(drawn.record.pPixels);
  int worst = 0;
  for (int32_t by = 0; by < height / 4; ++by) {
    for (int32_t bx = 0; bx < width / 4; ++bx) {
      uint32_t expected[16];
      zglDecodeBC1Block(expected, blocks.record.pPixels + (by * (width / 4) + bx) * 8);
      for (int i = 0; i < 16; ++i) {
        const uint32_t got = decoded[size_t((by * 4 + i / 4) * width + bx * 4 + i % 4)];
        for (int shift = 0; shift < 32; shift += 8) {
          worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
        }
      }
    }
  }
  // Drivers mix the two middle colours with their own rounding.
  EXPECT_LE(worst, 1);
}

// A grey+alpha image sampled by GL and the same image through the software
// converter give the same colours: the grey in red, green and blue, and its
// own alpha.
TEST_F(TextureBufferTest, GreyAlphaTexelsSampleAsTheConverterReadsThem) {
  const int32_t width = 4, height = 2;
  // Pairs of grey and alpha. Those with a low alpha matter most: 0x7F with alpha 0x01 would come
  // back close to 0 if a path multiplied the colour by its alpha.
  const uint8_t texels[width * height][2] = {{0x00, 0x00}, {0x40, 0x80}, {0xC8, 0xFF}, {0x12, 0x34},
                                             {0xFF, 0xFF}, {0x80, 0x80}, {0x7F, 0x01}, {0x05, 0xF0}};
  OwnImage greyAlpha(ZorvikGL::formatGray | ZorvikGL::formatFlagAlpha, 16, width, height, width * 2);
  std::memcpy(greyAlpha.record.pPixels, texels, sizeof texels);
  OwnImage converted(ZorvikGL::formatARGB, 32, width, height, width * 4);
  ASSERT_EQ(zglConvertImageBuffer(&converted.record, &greyAlpha.record, 0, 0, nullptr), 0);

  MesaSamplingLeaks unchecked;
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &greyAlpha.record, 0), 0);
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&texture, m_context.get());
  ASSERT_NE(record->texture, 0u);
  OwnImage drawn(ZorvikGL::formatARGB, 32, width, height, width * 4);
  ASSERT_TRUE(DrawSampled(record->texture, drawn));
  for (int32_t i = 0; i < width * height; ++i) {
    const uint8_t grey = texels[i][0], alpha = texels[i][1];
    // The three colour bytes are equal, so the comparison holds for either order of red and blue;
    // alpha is the fourth byte.
    const uint8_t expected[4] = {grey, grey, grey, alpha};
    const uint8_t* sampled = drawn.Row(i / width) + (i % width) * 4;
    const uint8_t* software = converted.Row(i / width) + (i % width) * 4;
    EXPECT_EQ(std::memcmp(sampled, expected, 4), 0) << "GL, texel " << i;
    EXPECT_EQ(std::memcmp(software, expected, 4), 0) << "converter, texel " << i;
  }
}

TEST_F(TextureBufferTest, DepthImagesRoundTripAndGetARenderBufferWithoutDepthTextures) {
  const int32_t width = 64, height = 48;
  OwnImage source(ZorvikGL::formatDepth, 32, width, height, width * 4);
  for (int32_t y = 0; y < height; ++y) {
    auto* values = reinterpret_cast<float*>(source.Row(y));
    for (int32_t x = 0; x < width; ++x) {
      // Stays within the 0 to 1 that depth can hold, from 0 up to 255 / 256. At x = 63, y = 47 it
      // is 63 + 141 = 204, so 204 / 256 = 0.796875.
      values[x] = float((x + y * 3) % 256) / 256.0f;
    }
  }
  OwnImage target(ZorvikGL::formatDepth, 32, width, height, width * 4);
  RoundTrip(&source.record, &target.record, true);
  // The largest error over the image. The limit below lies between the step of 24-bit depth, about
  // 6e-8, and that of 16-bit depth, about 1.5e-5, so storage of 16 bits would fail.
  float worst = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      worst = std::max(worst, std::fabs(reinterpret_cast<float*>(source.Row(y))[x] -
                                        reinterpret_cast<float*>(target.Row(y))[x]));
    }
  }
  // Depth storage is fixed point: within its step.
  EXPECT_LT(worst, 1e-6f);

  m_context->DropDepthTextures();
  ZGLOpenGLTextureBuffer depth;
  EXPECT_EQ(depth.CommitBuffer(m_context.get(), &source.record, 0), 0);
  // Records are looked up by buffer and context. A texture name of 0 beside a render buffer name
  // tells which kind of storage the commit chose.
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&depth, m_context.get());
  EXPECT_EQ(record->texture, 0u);
  EXPECT_NE(record->renderBuffer, 0u);
  // Its pixels do not matter. It gives the frame buffer a colour attachment of the same size as
  // the depth one, so completeness is checked with both in place.
  OwnImage colour(ZorvikGL::formatARGB, 32, width, height, width * 4);
  ZGLOpenGLTextureBuffer colourTexture;
  ASSERT_EQ(colourTexture.CommitBuffer(m_context.get(), &colour.record, 0), 0);
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&colourTexture, &depth);
  GLint type = 0;
  g_gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  EXPECT_EQ(type, GL_RENDERBUFFER);
  EXPECT_EQ(g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  frame.Unbind();
}

TEST_F(TextureBufferTest, ABandedCommitReturnsSixFourteenTimesThenZero) {
  const int32_t side = 1024;
  OwnImage source(ZorvikGL::formatARGB, 32, side, side, side * 4);
  source.Fill(9);
  ZGLOpenGLTextureBuffer texture;
  std::vector<int> results;
  // A commit returns 6 while part of the image is still to go up and 0 once it is done. The caller
  // repeats the same call until then; the limit of 20 turns an upload that never finishes into a
  // failure instead of a hang.
  for (int i = 0; i < 20; ++i) {
    const int result = texture.CommitBuffer(m_context.get(), &source.record, 65536);
    results.push_back(result);
    if (result != 6) {
      break;
    }
  }
  std::vector<int> expected(14, 6);
  expected.push_back(0);
  EXPECT_EQ(results, expected);
  // Nothing is left to upload; what arrived is the whole image.
  EXPECT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 65536), 0);
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&texture, nullptr);
  OwnImage target(ZorvikGL::formatARGB, 32, side, side, side * 4);
  texture.UpdateImageBuffer(&target.record);
  frame.Unbind();
  EXPECT_TRUE(source.Packed(side * 4) == target.Packed(side * 4));
}

TEST_F(TextureBufferTest, PowerOfTwoStorageWhenNonPowerOfTwoIsSwitchedOff) {
  ZorvikGL::GetOpenGLSettings().disableNonPowerOf2 = 1;
  // SetUp has already probed with the old setting, so the capabilities must be probed again before
  // the first commit chooses its storage.
  m_context->ProbeCapabilities();
  ASSERT_FALSE(m_context->GetCapabilities().nonPowerOf2);
  OwnImage source(ZorvikGL::formatARGB, 32, 300, 200, 1200);
  source.Fill(5);
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&texture, m_context.get());
  EXPECT_EQ(record->storageInfo[2], 512u);
  EXPECT_EQ(record->storageInfo[3], 256u);
  // GL's storage is 512 × 256: its last texel takes a write, the next column none.
  const uint32_t texel = 0;
  g_gl.glBindTexture(GL_TEXTURE_2D, record->texture);
  // Empties GL's recorded errors, so that the two checks below each judge the one call before
  // them.
  while (g_gl.glGetError() != GL_NO_ERROR) {
  }
  // Texel (511, 255) lies outside the 300 × 200 image, so this write cannot disturb the comparison
  // at the end.
  g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 511, 255, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
  EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
  g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 512, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
  EXPECT_EQ(g_gl.glGetError(), GLenum(GL_INVALID_VALUE));
  g_gl.glBindTexture(GL_TEXTURE_2D, 0);
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&texture, nullptr);
  OwnImage target(ZorvikGL::formatARGB, 32, 300, 200, 1200);
  texture.UpdateImageBuffer(&target.record);
  frame.Unbind();
  EXPECT_TRUE(source.Packed(1200) == target.Packed(1200));
}

TEST_F(TextureBufferTest, InvalidateClearsToItsColourOnTheNextBindingAndUploadsNothing) {
  OwnImage source(ZorvikGL::formatARGB, 32, 32, 16, 128);
  source.Fill(1);
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  // An opaque green. The source still holds Fill's pattern, so if the commit below uploaded after
  // all, the read-back would show the pattern instead of this colour.
  EXPECT_EQ(texture.Invalidate(&source.record, int(0xFF00FF00u)), 0);
  // The request is the frame buffer's to carry out: a commit uploads nothing.
  EXPECT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  ZGLOpenGLFrameBuffer frame;
  // The binding carries out the requested clear, so it has to come before the read-back.
  frame.BindTarget(&texture, nullptr);
  OwnImage target(ZorvikGL::formatARGB, 32, 32, 16, 128);
  texture.UpdateImageBuffer(&target.record);
  frame.Unbind();
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, target.Row(y) + x * 4, 4);
      ASSERT_EQ(pixel, 0xFF00FF00u) << x << "," << y;
    }
  }
}

TEST_F(TextureBufferTest, SmallDirtyRectanglesUploadAloneAndEmptyImagesCommitNothing) {
  OwnImage source(ZorvikGL::formatARGB, 32, 256, 256, 1024);
  source.Fill(2);
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  // A 10×10 change goes up alone: the rest of the texture keeps the old pixels.
  const std::vector<uint8_t> before = source.Packed(1024);
  for (int32_t y = 20; y < 30; ++y) {
    std::memset(source.Row(y) + 40 * 4, 0x5A, 10 * 4);
  }
  std::memset(source.Row(100), 0xA5, 1024);  // changed, but outside the rectangle told
  const ZorvikGL::ZGLImageRect changed{40, 20, 10, 10};
  texture.InvalidateRect(&source.record, &changed);
  // The first commit counted the whole image. Set back to 0, the counter holds the next commit
  // alone: 10 × 10 = 100 texels.
  m_context->FrameCounters().texels = 0;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  EXPECT_EQ(m_context->FrameCounters().texels, 100u);
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&texture, nullptr);
  OwnImage target(ZorvikGL::formatARGB, 32, 256, 256, 1024);
  texture.UpdateImageBuffer(&target.record);
  frame.Unbind();
  std::vector<uint8_t> expected = before;
  for (int32_t y = 20; y < 30; ++y) {
    std::memset(expected.data() + y * 1024 + 40 * 4, 0x5A, 10 * 4);
  }
  EXPECT_TRUE(target.Packed(1024) == expected);

  OwnImage empty(ZorvikGL::formatARGB, 32, 0, 16, 0);
  ZGLOpenGLTextureBuffer nothing;
  // An image of width 0 succeeds without making a texture, although a record for this context can
  // still be looked up. A null context is refused with 1.
  EXPECT_EQ(nothing.CommitBuffer(m_context.get(), &empty.record, 65536), 0);
  EXPECT_EQ(ZGLOpenGLTextureBuffer::FindResource(&nothing, m_context.get())->texture, 0u);
  EXPECT_EQ(nothing.CommitBuffer(nullptr, &empty.record, 0), 1);
}

TEST_F(TextureBufferTest, ACubeImageReuploadsOnlyTheFacesItsDirtyRowsCover) {
  const int32_t face = 16;
  OwnImage cube(ZorvikGL::formatARGB, 32, face, face * 6, face * 4, ZorvikGL::recordFlagCubeMap);
  // Six layers of one face each, stacked as the image core merges them.
  cube.record.nLayerCount = 6;
  cube.record.nLayerHeight = face;
  // Face i (rows i × 16 on) holds 0xFF0000i0 + i.
  auto paint = [&](int index, uint32_t base) {
    for (int32_t y = 0; y < face; ++y) {
      for (int32_t x = 0; x < face; ++x) {
        const uint32_t pixel = base + uint32_t(index);
        std::memcpy(cube.Row(index * face + y) + x * 4, &pixel, 4);
      }
    }
  };
  for (int i = 0; i < 6; ++i) {
    paint(i, 0xFF000010u);
  }
  ZGLOpenGLTextureBuffer texture;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &cube.record, 0), 0);
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&texture, m_context.get());
  ASSERT_EQ(record->target, uint32_t(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(record->layers, 6u);
  // Faces 0 and 2 change in memory; only the rows of face 2 (-Z) are told.
  paint(0, 0xFF000020u);
  paint(2, 0xFF000020u);
  const ZorvikGL::ZGLImageRect rows{0, 2 * face, face, face};
  texture.InvalidateRect(&cube.record, &rows);
  m_context->FrameCounters().texels = 0;
  ASSERT_EQ(texture.CommitBuffer(m_context.get(), &cube.record, 0), 0);
  EXPECT_EQ(m_context->FrameCounters().texels, uint32_t(face * face));
  // The order in which the image stacks its faces: the three negative sides, then the three
  // positive ones. GL's own constants alternate +X, -X, +Y and so on, so a face cannot be found by
  // adding its index to the first constant.
  const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                           GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
  GLuint frame = 0;
  g_gl.glGenFramebuffers(1, &frame);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
  for (int i = 0; i < 6; ++i) {
    g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, faces[i], record->texture, 0);
    uint32_t pixel = 0;
    // Each face is of one colour, so one pixel stands for the whole of it.
    g_gl.glReadPixels(3, 5, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, (i == 2 ? 0xFF000020u : 0xFF000010u) + uint32_t(i)) << "face " << i;
  }
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.glDeleteFramebuffers(1, &frame);
}

TEST_F(TextureBufferTest, A3DImageGoesUpInSlicesUnderTheBudget) {
  const int32_t side = 8, slices = 4;
  OwnImage volume(ZorvikGL::formatARGB, 32, side, side * slices, side * 4, ZorvikGL::recordFlagTexture3D);
  volume.record.nLayerCount = slices;
  volume.record.nLayerHeight = side;
  for (int32_t y = 0; y < side * slices; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // The slice goes into the red byte and the column into the blue one: slice 2, column 5 is
      // 0xFF020005. A slice uploaded to the wrong depth is therefore recognised below.
      const uint32_t pixel = 0xFF000000u + uint32_t(y / side) * 0x10000u + uint32_t(x);
      std::memcpy(volume.Row(y) + x * 4, &pixel, 4);
    }
  }
  ZGLOpenGLTextureBuffer texture;
  std::vector<int> results;
  // One slice of 64 texels a commit.
  for (int i = 0; i < 6; ++i) {
    results.push_back(texture.CommitBuffer(m_context.get(), &volume.record, side * side));
    if (results.back() != 6) {
      break;
    }
  }
  EXPECT_EQ(results, (std::vector<int>{6, 6, 6, 0}));
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::FindResource(&texture, m_context.get());
  ASSERT_EQ(record->target, uint32_t(GL_TEXTURE_3D));
  GLuint frame = 0;
  g_gl.glGenFramebuffers(1, &frame);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
  for (int32_t slice = 0; slice < slices; ++slice) {
    // A 3D texture is attached one slice at a time, so the loop attaches the next slice before it
    // reads.
    g_gl.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, record->texture, 0, slice);
    uint32_t pixel = 0;
    g_gl.glReadPixels(5, 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u + uint32_t(slice) * 0x10000u + 5u) << "slice " << slice;
  }
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.glDeleteFramebuffers(1, &frame);
}

TEST_F(TextureBufferTest, AnImagesTextureServesSamplersAndGoesWithItsBuffer) {
  ZorvikGL::ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(64, 32, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLOpenGLTextureBinding binding{};
  // Asks by image through the installed hook. The test has not committed anything itself, so the
  // look-up has to make the texture.
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &image, &binding));
  EXPECT_EQ(binding.target, uint32_t(GL_TEXTURE_2D));
  EXPECT_TRUE(g_gl.glIsTexture(binding.name));
  EXPECT_EQ(binding.filter, uint32_t(GL_LINEAR));
  // The same record serves the next look-up.
  ZorvikGL::ZGLOpenGLTextureBinding again{};
  ASSERT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(m_context.get(), &image, &again));
  EXPECT_EQ(again.name, binding.name);
  // Releasing the image's device copy deletes the texture on the GL thread.
  EXPECT_EQ(m_context->ReleaseDeviceImage(&image), 0);
  EXPECT_FALSE(g_gl.glIsTexture(binding.name));
}

TEST_F(TextureBufferTest, ReleasingTheContextDeletesTexturesAndFrameBuffers) {
  OwnImage source(ZorvikGL::formatARGB, 32, 16, 16, 64);
  // Held by pointer so that the test can destroy it at a chosen moment, after its context has been
  // released.
  auto texture = std::make_unique<ZGLOpenGLTextureBuffer>();
  ASSERT_EQ(texture->CommitBuffer(m_context.get(), &source.record, 0), 0);
  const uint32_t name = ZGLOpenGLTextureBuffer::FindResource(texture.get(), m_context.get())->texture;
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(texture.get(), nullptr);
  // The name is kept aside because GetName gives 0 once the context is released, and the deleted
  // name is still needed for the check.
  const uint32_t frameName = frame.GetName();
  frame.Unbind();
  EXPECT_TRUE(g_gl.glIsFramebuffer(frameName));
  EXPECT_TRUE(g_gl.glIsTexture(name));
  m_context->ReleaseGLContext();
  EXPECT_FALSE(g_gl.glIsTexture(name));
  EXPECT_FALSE(g_gl.glIsFramebuffer(frameName));
  EXPECT_EQ(frame.GetName(), 0u);
  // The buffer no longer holds a record of the gone context's.
  m_context->LinkChain();
  texture.reset();
}

TEST_F(TextureBufferTest, DrawBuffersAttachExtraTargetsAndEmptyTheOnesLeft) {
  std::vector<std::unique_ptr<OwnImage>> images;
  std::vector<std::unique_ptr<ZGLOpenGLTextureBuffer>> textures;
  // Plain pointers, since SetDrawBuffers takes an array of them. The objects are owned through
  // unique_ptr and stay where they are while the vectors grow.
  std::vector<ZGLOpenGLTextureBuffer*> list;
  for (int i = 0; i < 4; ++i) {
    images.push_back(std::make_unique<OwnImage>(ZorvikGL::formatARGB, 32, 8, 8, 32));
    textures.push_back(std::make_unique<ZGLOpenGLTextureBuffer>());
    ASSERT_EQ(textures.back()->CommitBuffer(m_context.get(), &images.back()->record, 0), 0);
    list.push_back(textures.back().get());
  }
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(list[0], nullptr);
  // The extra targets start at attachment 1, after BindTarget's own: list[1] to list[3] become
  // attachments 1 to 3.
  frame.SetDrawBuffers(list.data() + 1, 3);
  // Asks about the frame buffer that is bound, so its calls come before Unbind. An empty
  // attachment reports GL_NONE.
  auto attached = [](GLenum attachment) {
    GLint type = GL_NONE;
    g_gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                               &type);
    return type != GL_NONE;
  };
  EXPECT_TRUE(attached(GL_COLOR_ATTACHMENT3));
  EXPECT_EQ(g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  frame.SetDrawBuffers(list.data() + 1, 1);
  EXPECT_TRUE(attached(GL_COLOR_ATTACHMENT1));
  EXPECT_FALSE(attached(GL_COLOR_ATTACHMENT2));
  EXPECT_FALSE(attached(GL_COLOR_ATTACHMENT3));
  frame.BindTarget(nullptr, nullptr);
  EXPECT_FALSE(attached(GL_COLOR_ATTACHMENT0));
  EXPECT_FALSE(attached(GL_COLOR_ATTACHMENT1));
  EXPECT_EQ(frame.Unbind(), nullptr);
  // Starts at -1, so a query that writes nothing cannot pass for the expected 0.
  GLint bound = -1;
  g_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

// System memory that fills itself with a pattern whenever it is asked for
// the pixels, and notes whether the texture buffer's lock was held then: the
// look-up that finds it takes the global lock, which comes first.
class LockNotingSystemMemory : public ZorvikGL::ZGLImageSystemMemory {
 public:
  explicit LockNotingSystemMemory(ZGLOpenGLTextureBuffer* texture) : m_pTexture(texture) {}
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override {
    // Checked on the calling thread before anything else. The flag is never cleared, so one commit
    // that comes here with the buffer's lock held fails the test after the loop.
    if (m_pTexture->GetLock().IsOwnedByCurrentThread()) {
      m_bUnderBufferLock = true;
    }
    ++m_nUpdates;
    // The base call comes first: the pattern goes over the bytes it leaves behind, and their
    // number is read after it.
    const int result = ZGLImageSystemMemory::UpdateFromImageBuffer(record);
    for (unsigned i = 0; i < m_arrayBytes.GetLength(); ++i) {
      // i × 11 alone would repeat every 256 bytes; i >> 6 adds 4 over that distance. Byte 64 is
      // 704 + 1 = 705, which wraps to 193.
      m_arrayBytes[i] = uint8_t(i * 11 + (i >> 6));
    }
    return result;
  }
  std::vector<uint8_t> Bytes() { return {m_arrayBytes.GetData(), m_arrayBytes.GetData() + m_arrayBytes.GetLength()}; }

  std::atomic<bool> m_bUnderBufferLock{false};
  std::atomic<int> m_nUpdates{0};

 private:
  // Not owned. The texture must outlive this object, which the test ensures by releasing the image
  // record while the texture still stands.
  ZGLOpenGLTextureBuffer* m_pTexture;
};

TEST_F(TextureBufferTest, AnImageWithoutPixelsGoesUpFromItsSystemMemoryWhileAnotherThreadFindsRecords) {
  const int32_t width = 24, height = 16;
  const ZorvikGL::ZGLImageInfo info{ZorvikGL::formatARGB, 32, width, height, {0, 0}, 0, 4, width * 4, 0};
  // The other thread's context is only looked up, never made current.
  NoDepthTextureContext other;
  ZGLOpenGLTextureBuffer texture;
  // The record has no pixels of its own, so a commit has to get them from the system memory
  // attached to it.
  ZGLImageBuffer* device = zglCreateImageBuffer(&info, ZorvikGL::recordFlagNoPixelMemory);
  ASSERT_NE(device, nullptr);
  auto* memory = new LockNotingSystemMemory(&texture);
  ZGLImageBuffer::AttachInterface(device, memory);
  // The record look-up takes the global lock and then the buffer's, as a
  // context's release does; the commits take both the whole time.
  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  std::thread finder([&] {
    while (!done.load()) {
      if (ZGLOpenGLTextureBuffer::FindResource(&texture, &other) != nullptr) {
        ++lookups;
      }
    }
  });
  // Runs at least 200 rounds and goes on until the other thread has found a record, so the commits
  // are not over before it gets its turn. Two threads taking the locks in opposite orders could
  // block each other here.
  for (int round = 0; round < 200 || lookups.load() == 0; ++round) {
    // A null rectangle marks the whole image as changed. Without it the later rounds would have
    // nothing to upload and would not ask the system memory again.
    texture.InvalidateRect(device, nullptr);
    ASSERT_EQ(texture.CommitBuffer(m_context.get(), device, 0), 0) << "round " << round;
  }
  done = true;
  finder.join();
  EXPECT_GT(memory->m_nUpdates.load(), 0);
  EXPECT_FALSE(memory->m_bUnderBufferLock.load()) << "the global lock was taken under the buffer's";
  // What went up is the system memory's pattern.
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&texture, nullptr);
  OwnImage target(ZorvikGL::formatARGB, 32, width, height, width * 4);
  EXPECT_EQ(texture.UpdateImageBuffer(&target.record), 0);
  frame.Unbind();
  EXPECT_TRUE(target.Packed(width * 4) == memory->Bytes());
  // Comes last, because the comparison above still reads the bytes of the memory attached to the
  // record.
  zglReleaseImageBuffer(device);
}

// GL's texture uploads with pixel data of B, G, R order refused, as by an
// implementation without that order: storage of such textures is still made.
decltype(g_gl.glTexImage2D) g_pfnTextureTestTexImage2D = nullptr;
// The two pointers keep GL's real functions while the replacements stand in the g_gl table; the
// replacements call through them.
decltype(g_gl.glTexSubImage2D) g_pfnTextureTestTexSubImage2D = nullptr;

void GLAPIENTRY TextureTestTexImage2DWithoutBGRA(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                                  GLsizei height, GLint border, GLenum format, GLenum type,
                                                  const void* pixels) {
  // A call without pixels makes storage and passes unchanged. With pixels the format becomes
  // GL_NONE, which the real GL rejects, so the caller meets a genuine GL error.
  const bool refused = format == GL_BGRA && pixels != nullptr;
  g_pfnTextureTestTexImage2D(target, level, internalFormat, width, height, border, refused ? GL_NONE : format, type,
                             pixels);
}

void GLAPIENTRY TextureTestTexSubImage2DWithoutBGRA(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                                     GLsizei height, GLenum format, GLenum type, const void* pixels) {
  g_pfnTextureTestTexSubImage2D(target, level, x, y, width, height, format == GL_BGRA ? GL_NONE : format, type,
                                pixels);
}

// Refuses BGRA uploads for as long as it lives. One object at a time: a second would save the
// replacements as the real functions, and they would then call themselves without end.
class GLWithoutBGRAUploads {
 public:
  GLWithoutBGRAUploads() {
    g_pfnTextureTestTexImage2D = std::exchange(g_gl.glTexImage2D, TextureTestTexImage2DWithoutBGRA);
    g_pfnTextureTestTexSubImage2D = std::exchange(g_gl.glTexSubImage2D, TextureTestTexSubImage2DWithoutBGRA);
  }
  ~GLWithoutBGRAUploads() {
    g_gl.glTexImage2D = g_pfnTextureTestTexImage2D;
    g_gl.glTexSubImage2D = g_pfnTextureTestTexSubImage2D;
    // The fallback state is static, so it would otherwise carry over to later textures and tests
    // after GL takes BGRA again.
    ZGLOpenGLTextureBuffer::s_bRGBAFallback = false;
    ZGLOpenGLTextureBuffer::s_nRGBAFallbackCount = 0;
  }
  GLWithoutBGRAUploads(const GLWithoutBGRAUploads&) = delete;
  GLWithoutBGRAUploads& operator=(const GLWithoutBGRAUploads&) = delete;
};

TEST_F(TextureBufferTest, BGRPixelsThatGLRefusesAreSwappedAndGoUpAsRGBA) {
  const int32_t width = 16, height = 8;
  OwnImage source(ZorvikGL::formatARGB, 32, width, height, width * 4);
  source.Fill(5);
  // Taken before the commit, which swaps the bytes inside the source image itself.
  const std::vector<uint8_t> original = source.Packed(width * 4);
  ZGLOpenGLTextureBuffer texture;
  {
    // Ends with the block, so the real upload functions are back before the image is checked and
    // the texture read.
    GLWithoutBGRAUploads refusing;
    ASSERT_EQ(texture.CommitBuffer(m_context.get(), &source.record, 0), 0);
  }
  // The image now holds R, G, B, A bytes and says so.
  EXPECT_EQ(source.record.format & ZorvikGL::formatTypeMask, ZorvikGL::formatBGR);
  std::vector<uint8_t> swapped = original;
  // Exchanges the first and third byte of a pixel, B, G, R, A becoming R, G, B, A; green and alpha
  // stay.
  for (size_t i = 0; i < swapped.size(); i += 4) {
    std::swap(swapped[i], swapped[i + 2]);
  }
  EXPECT_TRUE(source.Packed(width * 4) == swapped);
  // The texture holds the image's colours.
  ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&texture, nullptr);
  // The target asks for the source's first format, so the read-back must equal the bytes from
  // before the swap.
  OwnImage target(ZorvikGL::formatARGB, 32, width, height, width * 4);
  EXPECT_EQ(texture.UpdateImageBuffer(&target.record), 0);
  frame.Unbind();
  EXPECT_TRUE(target.Packed(width * 4) == original);
}

}  // namespace

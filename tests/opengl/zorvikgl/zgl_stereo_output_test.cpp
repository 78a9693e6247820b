// Stereo output: the side-by-side layout and its lens mesh, and the
// anaglyph and interleave shaders composing two eye images (Mesa, EGL
// surfaceless), read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/zgl_opengl_stereo_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_stereo_lens_mesh.h"

namespace {

using namespace ZorvikGL;

// The eye rectangle is fitted into one half of the view, so a 1280 × 720 view offers 640 × 720 for
// each eye. With 0x04 the eye keeps its proportions and is centred; with 0x00 or 0x08 it fills the
// half.
TEST(StereoLayoutTest, TheEyeRectangleFitsItsHalfAsTheParameterAsks) {
  struct Case {
    int32_t eyeWidth, eyeHeight, viewWidth, viewHeight;
    uint32_t parameter;
    float scale;
    int32_t width, height, x, y;
  };
  // The fourth case shows the rounding: the half is 640 × 400, an eye of 640 × 720 shrinks by 400
  // / 720 to a width of 355.6, cut to 355, and x is (640 - 355) / 2 = 142.5, cut to 142. The scale
  // counts with 0x14, where 0.5 halves 640 × 360 to 320 × 180, but a scale of 2 leaves the 0x04
  // case as it was.
  const Case cases[] = {
      {1280, 720, 1280, 720, 0x04, 1.0f, 640, 360, 0, 180},
      {1280, 720, 1280, 720, 0x00, 1.0f, 640, 720, 0, 0},
      {1280, 720, 1280, 720, 0x08, 1.0f, 640, 720, 0, 0},
      {640, 720, 1280, 400, 0x04, 1.0f, 355, 400, 142, 0},
      {1280, 720, 1280, 720, 0x14, 0.5f, 320, 180, 160, 270},
      {1280, 720, 1280, 720, 0x04, 2.0f, 640, 360, 0, 180},
      // An eye image without pixels: the plain half, no mesh.
      {0, 720, 1280, 720, 0x24, 1.0f, 640, 720, 0, 0},
      {1280, 0, 1280, 720, 0x2C, 1.0f, 640, 720, 0, 0},
  };
  for (const Case& c : cases) {
    ZGLStereoLens lens;
    lens.scale = c.scale;
    ZGLStereoEyeLayout layout;
    zglBuildLensMesh(c.eyeWidth, c.eyeHeight, c.viewWidth, c.viewHeight, c.parameter, lens, layout);
    EXPECT_EQ(layout.width, c.width) << c.eyeWidth << "x" << c.eyeHeight << " " << c.parameter;
    EXPECT_EQ(layout.height, c.height) << c.eyeWidth << "x" << c.eyeHeight << " " << c.parameter;
    EXPECT_EQ(layout.x, c.x) << c.eyeWidth << "x" << c.eyeHeight << " " << c.parameter;
    EXPECT_EQ(layout.y, c.y) << c.eyeWidth << "x" << c.eyeHeight << " " << c.parameter;
    // Zero columns mean that no mesh was built, even for the last two cases, whose parameters
    // contain the 0x20 that gives the tests below their mesh.
    EXPECT_EQ(layout.columns, 0);
  }
}

TEST(StereoLayoutTest, TheLensMeshHasAPointPerBlockClampedToTheViewport) {
  ZGLStereoLens lens;
  lens.k0 = 1.5f;
  ZGLStereoEyeLayout layout;
  zglBuildLensMesh(1920, 1080, 1920, 1080, 0x24, lens, layout);
  // One block covers 16 eye pixels: 1920 / 16 = 120 columns, and 1080 / 16 = 67.5 rounded up to 68
  // rows. The points are one more each way, 121 × 69, stored row by row as x, y pairs.
  ASSERT_EQ(layout.columns, 120);
  ASSERT_EQ(layout.rows, 68);
  ASSERT_GE(layout.left.GetLength(), 2u * 121 * 69);
  // Half the size of one eye's half of the viewport, 480 × 540. A lens coordinate of -1 to 1
  // therefore becomes 0 to 960 across and 0 to 1080 down.
  const float hx = 1920 * 0.25f, hy = 1080 * 0.5f;
  int clamped = 0;
  for (unsigned k = 0; k < 121u * 69; ++k) {
    for (const SSystem::SArray<float>* grid : {&layout.left, &layout.right}) {
      EXPECT_GE((*grid)[2 * k], 0.0f);
      EXPECT_LE((*grid)[2 * k], 2 * hx);
      EXPECT_GE((*grid)[2 * k + 1], 0.0f);
      EXPECT_LE((*grid)[2 * k + 1], 2 * hy);
      clamped += (*grid)[2 * k] == 0.0f || (*grid)[2 * k] == 2 * hx ? 1 : 0;
    }
  }
  // The eye spans x from -1 to 1: the lens pushes its sides past the edge,
  // where they sit on it; the corner's y (-0.5 × 1.375) stays inside.
  EXPECT_GT(clamped, 0);
  // The corner's x would be (1 - 1.375) × 480 = -180 and is clamped to 0, while its y is 0.3125 ×
  // 540 = 168.75.
  EXPECT_FLOAT_EQ(layout.left[0], 0.0f);
  EXPECT_FLOAT_EQ(layout.left[1], (1.0f - 0.6875f) * hy);
  // The first point of the second row: the 68 rows share the 1080 lines evenly, about 15.88 each,
  // so the last row ends on the image's edge and not past it.
  EXPECT_FLOAT_EQ(layout.texture[2 * 121 + 1], 1080.0f / 68.0f);
  // The centre stays the centre (r = 0 is not moved).
  const unsigned centre = 34u * 121 + 60;
  EXPECT_NEAR(layout.left[2 * centre], hx, 1e-3);
  EXPECT_NEAR(layout.left[2 * centre + 1], hy, 1e-3);
  // A smaller eye later keeps the arrays (grown, never shrunk).
  const unsigned length = layout.left.GetLength();
  zglBuildLensMesh(64, 32, 1920, 1080, 0x24, lens, layout);
  EXPECT_EQ(layout.columns, 4);
  EXPECT_EQ(layout.left.GetLength(), length);
}

// Grid coordinates count blocks, with the fraction giving the place inside a block: (3.25, 1.625)
// lies between columns 3 and 4 and rows 1 and 2. Such values test the interpolation as well as the
// stored points.
TEST(StereoLayoutTest, AGridPointMapsAndUnmapsAgain) {
  ZGLStereoLens lens;
  lens.k0 = 1.0f;
  lens.k1 = -0.05f;
  ZGLStereoEyeLayout layout;
  zglBuildLensMesh(256, 128, 1024, 512, 0x24, lens, layout);
  ASSERT_EQ(layout.columns, 16);
  for (const double g : {0.5, 3.25, 7.0, 11.75}) {
    double point[2];
    ASSERT_TRUE(zglMeshGridMapPoint(layout.left.GetData(), layout.columns, layout.rows, g, g / 2, point));
    double back[2];
    ASSERT_TRUE(zglMeshGridUnmapPoint(layout.left.GetData(), layout.columns, layout.rows, point[0], point[1], back));
    EXPECT_NEAR(back[0], g, 1e-3);
    EXPECT_NEAR(back[1], g / 2, 1e-3);
  }
  double point[2];
  // The grid has 16 columns and 8 rows, so -0.5 and 8.5 fall outside it. The point (-50, -50) is
  // outside every block, because the mesh is clamped to start at 0.
  EXPECT_FALSE(zglMeshGridMapPoint(layout.left.GetData(), layout.columns, layout.rows, -0.5, 1, point));
  EXPECT_FALSE(zglMeshGridMapPoint(layout.left.GetData(), layout.columns, layout.rows, 1, 8.5, point));
  EXPECT_FALSE(zglMeshGridUnmapPoint(layout.left.GetData(), layout.columns, layout.rows, -50, -50, point));
}

// Two eye images composed into an off-screen target.
class StereoShaderTest : public ZorvikTest::DeviceFixture {
 protected:
  // The eye images and the target share this size, so each target pixel takes its colour from one
  // pixel of each eye.
  static constexpr int kSide = 16;

  // An eye image of one colour (0xRRGGBB).
  static void Fill(ZGLImage& image, uint32_t rgb) {
    ZGLImageInfo info{};
    info.format = formatABGR;
    info.depth = 32;
    info.width = info.height = kSide;
    ASSERT_EQ(image.CreateBuffer(&info, 0, 1, 0), 0);
    ZGLImageBuffer* buffer = image.GetImageBuffer();
    // The bytes lie in memory as red, green, blue, alpha: 0x30C060 is stored as 30 C0 60 FF,
    // whatever the byte order of the processor.
    const uint8_t bytes[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF};
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, bytes, 4);
      }
    }
  }
  // The target's pixels, rows from the top, as 0xRRGGBB.
  static std::vector<uint32_t> Pixels() {
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    g_gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // OpenGL returns the bottom row first, so row 0 of the result is read from row 15 of the
        // buffer, at byte 960.
        const uint8_t* p = &rgba[size_t(((kSide - 1 - y) * kSide + x) * 4)];
        pixels[size_t(y * kSide + x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    }
    return pixels;
  }
  // Channels are compared one by one, since 0x000100 and 0x0000FF are neighbours as numbers but
  // 255 apart in blue.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
        return false;
      }
    }
    return true;
  }

};

TEST_F(StereoShaderTest, TheAnaglyphHasTheColoursOfTheGDIAnaglyph) {
  ZGLOpenGLAnaglyphShader* shader = zglProvideAnaglyphShader(m_context.get());
  ASSERT_NE(shader, nullptr);
  // A second request on the same context must return the same shader, which is also registered
  // under its name.
  EXPECT_EQ(zglProvideAnaglyphShader(m_context.get()), shader);
  EXPECT_EQ(m_context->GetCustomShaderAs(u"ANAGLYPH"), shader);
  ZGLImage right, left;
  const uint32_t primary = 0x30C060;
  const uint32_t secondary = 0xE04080;
  Fill(right, primary);
  Fill(left, secondary);
  ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 1);
  ASSERT_EQ(shader->Compose(&right, &left, kSide), 0);
  // blue: the mean; green: the primary's; red: secondary r/2 + g/4 + b/4.
  const uint32_t red = 0xE0 / 2 + 0x40 / 4 + 0x80 / 4;
  // Worked out, red is 112 + 16 + 32 = 0xA0 and blue is 0x70, giving 0xA0C070. The first image
  // passed to Compose is the primary one, so swapping the arguments would change the green to
  // 0x40.
  const uint32_t expected = red << 16 | 0xC0 << 8 | (0x60 + 0x80) / 2;
  for (const uint32_t pixel : Pixels()) {
    ASSERT_TRUE(Near(pixel, expected)) << std::hex << pixel << " " << expected;
  }
}

TEST_F(StereoShaderTest, InterleavingAlternatesRowsOrColumnsFromTheChosenEye) {
  ZGLOpenGLInterleaveShader* shader = zglProvideInterleaveShader(m_context.get());
  ASSERT_NE(shader, nullptr);
  ZGLImage right, left;
  Fill(right, 0xFF0000);
  Fill(left, 0x0000FF);
  struct Case {
    bool vertical;
    bool oddLine;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 1);
    // The shader object is shared by all four cases and keeps its line settings, so they are set
    // before each Compose.
    shader->SetLines(c.vertical, c.oddLine);
    ASSERT_EQ(shader->Compose(&right, &left, kSide), 0);
    const std::vector<uint32_t> pixels = Pixels();
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const int line = c.vertical ? x : y;
        const bool secondary = (line % 2 == 1) != c.oddLine;
        ASSERT_EQ(pixels[size_t(y * kSide + x)], secondary ? 0x0000FFu : 0xFF0000u)
            << "vertical " << c.vertical << " odd " << c.oddLine << " at " << x << ", " << y;
      }
    }
  }
}

}  // namespace

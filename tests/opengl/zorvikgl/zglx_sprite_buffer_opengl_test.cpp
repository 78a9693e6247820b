// Buffered sprites on Mesa's software OpenGL (EGL surfaceless): the same
// sprite tree rendered through the OpenGL renderer kinds of the buffer (the
// hybrid context, the buffered renderer and the standard render context)
// gives the picture of the software renderer, first, after a child changed
// and after partial re-renders of several update rectangles (each drawn
// where the software painters draw it, clipped to the rectangle); and
// the shading-off filter's device blur (one round at parameter 16, two at
// 17) gives the passes of the "GAUSSIAN_BLUR_1X9" weights and agrees with
// the processor blur of the software renderer where both blur by about the
// same deviation; and
// images of every pixel size the engine keeps, at widths whose lines are
// and are not a whole number of 4-byte words, as a sprite's own image (laid
// out anew in 4-byte pixels for the device) and as frames the sprite shares
// with the image (kept as they are), drawn by the buffered renderer as the
// software renderer draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/image_formats_test_support.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace sprite_buffer_opengl_test {

using namespace ZorvikGL;

constexpr int kTreeSide = 48;
constexpr int kBlurSide = 64;
constexpr uint32_t kFill = 0xFF203040;

// The picture as 0xRRGGBB, rows from the first.
using Picture = std::vector<uint32_t>;

int ChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {0, 8, 16}) {
    gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return gap;
}

// Writes colour(x, y) (0xAARRGGBB) into every pixel of a 32-bit image,
// through a write lock so that its textures follow.
template <class Colour>
void PaintImage(ZGLImageObject& image, Colour colour) {
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockReadWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int32_t y = 0; y < info.height; ++y) {
    for (int32_t x = 0; x < info.width; ++x) {
      const uint32_t argb = colour(x, y);
      std::memcpy(pixels + int64_t(y) * info.pitchLine + x * 4, &argb, 4);
    }
  }
  image.UnlockBuffer(lockReadWrite);
}

template <class Colour>
std::unique_ptr<ZGLMultiImage> MakeImage(int width, int height, Colour colour) {
  auto image = std::make_unique<ZGLMultiImage>();
  EXPECT_EQ(image->CreateBuffer(width, height, formatARGB, 32), 0);
  PaintImage(*image, colour);
  return image;
}

// The pixels of an image in memory, as 0xRRGGBB.
Picture MemoryPicture(ZGLImageObject& image) {
  Picture picture;
  ZGLImageBuffer* buffer = image.GetImageBuffer();
  if (buffer == nullptr || buffer->pPixels == nullptr) {
    return picture;
  }
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      uint32_t argb;
      std::memcpy(&argb, buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, 4);
      picture.push_back(argb & 0xFFFFFF);
    }
  }
  return picture;
}

// Pixels further apart than tolerance in some channel.
int CountApart(const Picture& a, const Picture& b, int tolerance) {
  int apart = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    apart += ChannelGap(a[i], b[i]) > tolerance ? 1 : 0;
  }
  return apart;
}

// The same, the first few reported as failures.
int Mismatches(const Picture& got, const Picture& expected, int side, int tolerance) {
  EXPECT_EQ(got.size(), expected.size());
  int bad = 0;
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    if (ChannelGap(got[i], expected[i]) > tolerance && bad++ < 4) {
      ADD_FAILURE() << "at " << i % side << ", " << i / side << ": " << std::hex << got[i] << " for " << expected[i];
    }
  }
  return bad;
}

// A buffered root with a fill, an opaque patterned child, a half
// transparent one and a flat one zoomed three times.
struct Tree {
  explicit Tree(int kind) {
    EXPECT_EQ(root.CreateBuffer(kTreeSide, kTreeSide, formatARGB, 32, 0, false, false, kind), 0);
    root.SetFillBackColor(kFill, true);
    pattern = MakeImage(8, 8, [](int x, int y) {
      return 0xFF000000u | uint32_t(x * 30 + 10) << 16 | uint32_t(y * 30 + 10) << 8 | 0x60u;
    });
    flat = MakeImage(4, 4, [](int, int) { return 0xFFE0C020u; });
    Add(pattern.get(), 4, 4, 0, 1.0);
    Add(pattern.get(), 20, 4, 128, 1.0);
    Add(flat.get(), 6, 24, 0, 3.0);
  }
  void Add(ZGLImageObject* image, double x, double y, int transparency, double zoom) {
    auto* child = new ZGLSprite;
    child->SetImage(image, nullptr);
    child->SetPosition(x, y);
    child->SetTransparency(transparency);
    child->SetZoom(zoom, zoom);
    root.AddOwnedChild(child);
    children.push_back(child);
  }

  ZGLSprite root;
  std::unique_ptr<ZGLMultiImage> pattern;
  std::unique_ptr<ZGLMultiImage> flat;
  std::vector<ZGLSprite*> children;
};

class SpriteBufferOpenGLTest : public ZorvikTest::DeviceFixture {
 protected:
  // What the buffer's main image holds: its texture when the renderer drew
  // on the device, else its memory.
  Picture Rendered(ZGLSprite& sprite) {
    ZGLImageObject* image = sprite.GetBuffer()->GetMainImage();
    Picture texels = ZorvikTest::ReadImageTexels(m_context.get(), image);
    return texels.empty() ? MemoryPicture(*image) : texels;
  }
  // Renders the tree, then repaints the patterned image blue and renders
  // the whole tree again.
  std::vector<Picture> FirstAndChanged(Tree& tree) {
    std::vector<Picture> pictures;
    tree.root.UpdateBuffer(ZGLSprite::viewMono);
    pictures.push_back(Rendered(tree.root));
    PaintImage(*tree.pattern, [](int, int) { return 0xFF0000FFu; });
    tree.root.PostUpdateRect(nullptr);
    tree.root.UpdateBuffer(ZGLSprite::viewMono);
    pictures.push_back(Rendered(tree.root));
    return pictures;
  }
  // After the first render, each step repaints both images in colours of
  // its own and posts its rectangles (root pixels, inclusive) before one
  // re-render: only the rectangles' union is drawn again, the rest keeps
  // the colours of the steps before.
  std::vector<Picture> PartialSteps(Tree& tree) {
    struct Step {
      std::vector<ZGLRect> rects;
      uint32_t pattern;
      uint32_t flat;
    };
    const Step steps[] = {
        {{{5, 5, 9, 9}}, 0xFF00C000u, 0xFF402080u},             // inside the first child
        {{{14, 2, 30, 14}}, 0xFFC00000u, 0xFF10F010u},          // the gap and the half-transparent child
        {{{0, 20, 20, 40}}, 0xFF8080FFu, 0xFFF00000u},          // the zoomed child and the fill beside it
        {{{2, 2, 6, 6}, {40, 40, 46, 46}}, 0xFFFFFF00u, 0xFF0000F0u},  // two before one render
        {{{30, -4, 60, 8}}, 0xFF00FFFFu, 0xFFFFFFFFu},          // reaching out of the buffer
    };
    std::vector<Picture> pictures;
    tree.root.UpdateBuffer(ZGLSprite::viewMono);
    for (const Step& step : steps) {
      PaintImage(*tree.pattern, [&](int x, int y) { return step.pattern ^ uint32_t(x * 8) << 16 ^ uint32_t(y * 8); });
      PaintImage(*tree.flat, [&](int, int) { return step.flat; });
      for (const ZGLRect& rect : step.rects) {
        tree.root.PostUpdateRect(&rect);
      }
      EXPECT_EQ(tree.root.GetUpdateState(), ZGLSprite::updateRect);
      tree.root.UpdateBuffer(ZGLSprite::viewMono);
      pictures.push_back(Rendered(tree.root));
    }
    return pictures;
  }
};

// Kind 1 is the hybrid context (its 2D into images in memory goes to the
// software painter), 3 the buffered renderer, 4 (any other value) the
// standard render context; the OpenGL ones start on the first OpenGL
// context of the process.
class OpenGLKindTest : public SpriteBufferOpenGLTest, public ::testing::WithParamInterface<int> {};

TEST_P(OpenGLKindTest, TheTreeMatchesTheSoftwarePictureFirstAndAfterAChange) {
  Tree software(s3dRendererSoftware);
  const std::vector<Picture> expected = FirstAndChanged(software);
  Tree device(GetParam());
  ASSERT_NE(device.root.GetBufferRenderDevice(), nullptr);
  EXPECT_EQ(device.root.GetBufferRenderDevice(), m_context.get());
  const std::vector<Picture> got = FirstAndChanged(device);
  ASSERT_EQ(got.size(), expected.size());
  // The software picture has what the test drew where it drew it.
  EXPECT_EQ(expected[0][0], kFill & 0xFFFFFF);
  EXPECT_EQ(expected[0][size_t(5 * kTreeSide + 5)], 0x282860u);
  EXPECT_EQ(expected[1][size_t(5 * kTreeSide + 5)], 0x0000FFu);
  EXPECT_EQ(expected[1][size_t(28 * kTreeSide + 10)], 0xE0C020u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Mismatches(got[i], expected[i], kTreeSide, 3), 0) << "picture " << i;
  }
}

TEST_P(OpenGLKindTest, PartialReRendersMatchTheSoftwarePicture) {
  Tree software(s3dRendererSoftware);
  const std::vector<Picture> expected = PartialSteps(software);
  Tree device(GetParam());
  ASSERT_NE(device.root.GetBufferRenderDevice(), nullptr);
  const std::vector<Picture> got = PartialSteps(device);
  ASSERT_EQ(got.size(), expected.size());
  // The software picture redrew the first step's rectangle only: the
  // first child's pixel at (5, 5) is the new green, the one at (11, 11)
  // outside it keeps the first render's pattern.
  EXPECT_EQ(expected[0][size_t(5 * kTreeSide + 5)] & 0x00FF00, 0x00C000u);
  EXPECT_EQ(expected[0][size_t(11 * kTreeSide + 11)], 0xDCDC60u);
  // The last step kept the pixel at (40, 20), below its rectangle, as the
  // fourth step drew it.
  EXPECT_EQ(expected[4][size_t(20 * kTreeSide + 40)], expected[3][size_t(20 * kTreeSide + 40)]);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Mismatches(got[i], expected[i], kTreeSide, 3), 0) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenGLKindTest, ::testing::Values(s3dRendererHybrid, s3dRendererOpenGL, 4));

// --- The shading-off filter.

// A white 16 × 16 square in the middle of black, far enough from the
// borders that no blur tap reaches round the repeating texture.
uint32_t SquareColour(int x, int y) {
  const bool in = x >= 24 && x < 40 && y >= 24 && y < 40;
  return in ? 0xFFFFFFFFu : 0xFF000000u;
}

// A buffered root showing the square, blurred by a shading-off filter at
// parameter 1 = strength.
struct BlurredSquare {
  BlurredSquare(int kind, int strength) {
    EXPECT_EQ(root.CreateBuffer(kBlurSide, kBlurSide, formatARGB, 32, 0, false, false, kind), 0);
    root.SetFillBackColor(0xFF000000, true);
    square = MakeImage(kBlurSide, kBlurSide, SquareColour);
    auto* child = new ZGLSprite;
    child->SetImage(square.get(), nullptr);
    root.AddOwnedChild(child);
    filter = new ZGLSpriteFilterShadingOff;
    root.AddFilter(filter);
    root.SetFilterParameter(strength);
    root.UpdateBuffer(ZGLSprite::viewMono);
  }
  ZGLSprite root;
  std::unique_ptr<ZGLMultiImage> square;
  ZGLSpriteFilterShadingOff* filter;
};

// One pass of the shader on a grey picture (0..255 a pixel): the weights
// of radius along (dx, dy) × stride, the texture repeating at the borders.
std::vector<double> ShaderPass(const std::vector<double>& source, double radius, int dx, int dy) {
  float weights[9];
  S3DGaussianBlurShaderInterface::ComputeGaussianWeights(radius, 1.0, weights);
  std::vector<double> out(source.size());
  auto wrap = [](int v) { return (v % kBlurSide + kBlurSide) % kBlurSide; };
  auto at = [&](int x, int y) { return source[size_t(wrap(y) * kBlurSide + wrap(x))]; };
  for (int y = 0; y < kBlurSide; ++y) {
    for (int x = 0; x < kBlurSide; ++x) {
      double sum = at(x, y) * weights[0];
      for (int i = 1; i < 9; ++i) {
        sum += (at(x + i * dx, y + i * dy) + at(x - i * dx, y - i * dy)) * weights[i];
      }
      out[size_t(y * kBlurSide + x)] = std::min(255.0, sum);
    }
  }
  return out;
}

Picture GreyPicture(const std::vector<double>& grey) {
  Picture picture;
  for (double value : grey) {
    const uint32_t v = uint32_t(std::lround(value));
    picture.push_back(v << 16 | v << 8 | v);
  }
  return picture;
}

std::vector<double> SquareGrey() {
  std::vector<double> grey;
  for (int y = 0; y < kBlurSide; ++y) {
    for (int x = 0; x < kBlurSide; ++x) {
      grey.push_back(SquareColour(x, y) & 0xFF);
    }
  }
  return grey;
}

// The device passes: one round of deviation D = parameter / 2 up to 8, then
// a second of D / 8 at stride 3.
Picture DevicePasses(int strength) {
  const double deviation = strength * 32 / 256.0 * 4.0;
  std::vector<double> grey = SquareGrey();
  grey = ShaderPass(grey, std::min(deviation, 8.0), 1, 0);
  grey = ShaderPass(grey, std::min(deviation, 8.0), 0, 1);
  if (deviation > 8.0) {
    grey = ShaderPass(grey, deviation * 0.125, 3, 0);
    grey = ShaderPass(grey, deviation * 0.125, 0, 3);
  }
  return GreyPicture(grey);
}

// The device result is the shader's passes within one level; the second
// round at 17 moves pixels by more than that.
TEST_F(SpriteBufferOpenGLTest, TheDeviceBlurRunsOneRoundAtSixteenAndTwoAtSeventeen) {
  const Picture oneRound = DevicePasses(16);
  const Picture twoRounds = DevicePasses(17);
  EXPECT_GT(CountApart(twoRounds, oneRound, 1), 0);
  for (int strength : {16, 17}) {
    BlurredSquare device(s3dRendererOpenGL, strength);
    EXPECT_EQ(Mismatches(Rendered(device.root), strength == 16 ? oneRound : twoRounds, kBlurSide, 1), 0)
        << "parameter " << strength;
  }
}

// The device blurs by deviation parameter / 4 (the shader's weights), the
// processor by 2 × the square root of parameter / 32 (zglGaussianBlur's
// weights at a quarter of the size): at 16 and 128 both blur by about 4
// pixels. The pictures then differ by little on average and keep the
// square's brightness within the few percent that the processor's
// truncated integer weights lose.
TEST_F(SpriteBufferOpenGLTest, TheDeviceBlurAgreesWithTheProcessorBlurOfTheSameDeviation) {
  BlurredSquare device(s3dRendererOpenGL, 16);
  BlurredSquare processor(s3dRendererSoftware, 128);
  const Picture got = Rendered(device.root);
  const Picture expected = Rendered(processor.root);
  ASSERT_EQ(got.size(), expected.size());
  double gaps = 0, brightnessGot = 0, brightnessExpected = 0;
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int gap = ChannelGap(got[i], expected[i]);
    gaps += gap;
    worst = std::max(worst, gap);
    brightnessGot += got[i] & 0xFF;
    brightnessExpected += expected[i] & 0xFF;
  }
  // Both are blurred: the square's corner is grey.
  for (const Picture* picture : {&got, &expected}) {
    const uint32_t corner = (*picture)[size_t(24 * kBlurSide + 24)] & 0xFF;
    EXPECT_GT(corner, 60u);
    EXPECT_LT(corner, 200u);
  }
  EXPECT_LE(gaps / double(got.size()), 2.0);
  EXPECT_LE(worst, 40);
  EXPECT_NEAR(brightnessGot / brightnessExpected, 1.0, 0.06);
}

// --- Images of every pixel size.

constexpr int kFormatsWidth = 72;
constexpr int kFormatsHeight = 12;

// A buffered root with a fill and the image at (3, 4): the image itself, or
// (shared) a copy that shares its frames, as a sprite's animation holds it.
// The device cannot lay the pixels of a shared frame out anew.
struct FormatTree {
  FormatTree(int kind, ZGLImageObject* image, bool shared) {
    EXPECT_EQ(root.CreateBuffer(kFormatsWidth, kFormatsHeight, formatARGB, 32, 0, false, false, kind), 0);
    root.SetFillBackColor(kFill, true);
    auto* child = new ZGLSprite;
    if (shared) {
      child->AttachAnimation(image, nullptr);
    } else {
      child->SetImage(image, nullptr);
    }
    child->SetPosition(3, 4);
    root.AddOwnedChild(child);
    root.UpdateBuffer(ZGLSprite::viewMono);
  }
  ZGLSprite root;
};

TEST_F(SpriteBufferOpenGLTest, ImagesOfEveryPixelSizeDrawAsTheSoftwareRendererDrawsThem) {
  using image_formats_test::kImageHeight;
  for (const image_formats_test::ImageFormatCase& c : image_formats_test::kFormats) {
    for (int width : image_formats_test::kWidths) {
      for (bool shared : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " pixels wide" + (shared ? ", shared" : ""));
        std::unique_ptr<ZGLMultiImage> image = image_formats_test::MakeImage(c, width);
        FormatTree software(s3dRendererSoftware, image.get(), shared);
        const Picture expected = MemoryPicture(*software.root.GetBuffer()->GetMainImage());
        ASSERT_EQ(expected.size(), size_t(kFormatsWidth * kFormatsHeight));
        // The software picture shows the image's first and last pixels.
        EXPECT_NE(expected[size_t(4 * kFormatsWidth + 3)], kFill & 0xFFFFFF);
        EXPECT_NE(expected[size_t((3 + kImageHeight) * kFormatsWidth + 2 + width)], kFill & 0xFFFFFF);
        FormatTree device(s3dRendererOpenGL, image.get(), shared);
        ASSERT_EQ(device.root.GetBufferRenderDevice(), m_context.get());
        EXPECT_EQ(Mismatches(Rendered(device.root), expected, kFormatsWidth, 3), 0);
      }
    }
  }
}

}  // namespace sprite_buffer_opengl_test

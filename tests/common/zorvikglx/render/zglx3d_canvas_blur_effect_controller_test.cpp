// The canvas blur effector: its rows, when it is effective, the passes it
// draws on a recording context (shift, colour multiplication and addition,
// the targets it picks), and on an OpenGL device without a window (Mesa,
// EGL surfaceless) the two-axis blur against the engine's CPU blur and the
// shift and colour passes exact.
#include "common/zorvikglx/render/zglx3d_canvas_blur_effect_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "canvas_test_support.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "opengl/zorvikgl/device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "support/null_render_context.h"

namespace {

using namespace canvas_test;
using Blur = ZorvikGL::S3DCanvasBlurEffectController;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLImageObject;

// What the effector asks of a context without a device.
class PassRecorder : public ZorvikTest::NullRenderContext {
 public:
  // The overrides log one line per call and return 0, so the controller takes each call as done
  // and goes on; the order of the log is the order of the passes.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject*, const ZorvikGL::ZGLImageRect*) override {
    m_pTarget = target;
    log.push_back("attach " + Name(target));
    return 0;
  }
  int DetachTargetImage() override {
    log.push_back("detach");
    return 0;
  }
  int FillClearTarget(uint32_t argb, uint64_t) override {
    log.push_back("clear " + std::to_string(argb));
    return 0;
  }
  int FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, double, unsigned flags) override {
    char text[96];
    // The colour is printed with at least six hex digits and the flags in plain hex, so an adder
    // of 1, 2, 3 over an 8 by 4 image reads "fill 0 0 8 4 010203 100".
    std::snprintf(text, sizeof text, "fill %d %d %d %d %06x %x", x, y, w, h, argb, flags);
    log.push_back(text);
    return 0;
  }
  int DrawImage(const ZorvikGL::ZGLPaintParam* p, ZGLImageObject* image, const ZorvikGL::ZGLImageRect*) override {
    char text[128];
    // The paint position is logged as the raw integers of the parameter, so a 16.16 position of
    // one pixel shows as 65536. The text opens with a space because it follows the image's name.
    std::snprintf(text, sizeof text, " %x at %d %d colour %08x", p->nFlags, p->ptPaint.x, p->ptPaint.y,
                  p->rgbColorParam);
    log.push_back("draw " + Name(image) + text);
    return 0;
  }
  // Images are told apart by address alone. One that was never registered prints as "?", so a pass
  // on an unexpected image fails the comparison of the log instead of going unnoticed.
  std::string Name(ZGLImageObject* image) const {
    for (const auto& [name, known] : names) {
      if (known == image) {
        return name;
      }
    }
    return "?";
  }
  // Plain pointers that own nothing: the images named here have to live as long as the recorder is
  // used.
  std::vector<std::pair<std::string, ZGLImageObject*>> names;
  std::vector<std::string> log;
  ZGLImageObject* m_pTarget = nullptr;
};

TEST(CanvasBlurEffector, RowsAvailabilityAndStoredValues) {
  ComposerTest::EngineScope engine;
  Blur blur;
  const char* ids[] = {"blur_type", "center_pos", "blur_direction", "blur_offset", "blur_gauss",
                       "blur_unit", "blur_power", "brightness",     "color_mul",   "color_add"};
  ASSERT_EQ(blur.GetParameterCount(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(blur.GetParameterID(i)), ids[i]);
  }
  EXPECT_EQ(blur.GetParameterAttributes(0), 0x1Du);
  EXPECT_EQ(blur.GetParameterAttributes(1), 0x200u);
  EXPECT_EQ(ComposerTest::Utf8(blur.GetParameterDescription(5)), "サンプリング距離の単位");
  EXPECT_EQ(ComposerTest::Utf8(blur.GetCommandParameter(0)), "biaxial");
  blur.SetCommandParameter(0, u"gaussian");
  EXPECT_EQ(ComposerTest::Utf8(blur.GetCommandParameter(0)), "biaxial") << "an unknown name keeps the type";
  // Availability by type: centre, direction, offset, gauss, unit, power, brightness.
  const struct {
    const char16_t* type;
    bool rows[7];
  } availability[] = {{u"no", {false, false, true, false, false, false, false}},
                      {u"biaxial", {false, false, true, true, true, false, true}},
                      {u"vector", {false, true, true, true, true, false, true}},
                      {u"radial", {true, false, true, true, true, true, true}}};
  for (const auto& a : availability) {
    blur.SetCommandParameter(0, a.type);
    for (uint32_t row = 1; row <= 7; ++row) {
      // The array starts at row 1, hence the shift by one: rows[0] is the centre, which only
      // "radial" enables, and rows[5] is the power, again "radial" alone.
      EXPECT_EQ(blur.IsParameterValidation(row), a.rows[row - 1]) << ComposerTest::Utf8(a.type) << " " << row;
    }
    EXPECT_TRUE(blur.IsParameterValidation(8));
    // Row 10 is one past the last of the ten rows and must answer false, not read beyond the
    // table.
    EXPECT_FALSE(blur.IsParameterValidation(10));
  }
  // Stored unclamped; the offset's fixed point saturates.
  blur.SetScalarParameter(4, 50.0);
  EXPECT_EQ(blur.GetScalarParameter(4), 50.0);
  const double offset[2] = {1e6, -2.5};
  EXPECT_EQ(blur.SetBinaryParameter(3, offset, 16), 16u);
  // Two doubles are 16 bytes. A block of 8 is refused whole and returns 0, so the values checked
  // next are still those of the call before it.
  EXPECT_EQ(blur.SetBinaryParameter(3, offset, 8), 0u);
  // 1e6 times 65536 is far above the 32-bit range and stops at its upper end, while -2.5 times
  // 65536 is -163840 and fits.
  EXPECT_EQ(blur.GetFixedOffset().x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(blur.GetFixedOffset().y, -163840);
  const double huge[2] = {-1e300, 0.25};
  blur.SetBinaryParameter(3, huge, 16);
  EXPECT_EQ(blur.GetFixedOffset().x, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(blur.GetFixedOffset().y, 16384);
  double back[2] = {};
  // With no buffer the call returns the number of bytes the row needs.
  EXPECT_EQ(blur.GetBinaryParameter(nullptr, 0, 2), 16u);
  EXPECT_EQ(blur.GetBinaryParameter(back, 16, 3), 16u);
  // The row keeps the double as it was given; only the fixed-point form derived from it is limited
  // to 32 bits.
  EXPECT_EQ(back[0], -1e300);
  // The one-axis step: the direction made unit long, times the unit.
  const struct { double x, y, unit, sx, sy; } steps[] = {{3, 4, 2, 1.2, 1.6}, {0, 0, 2, 0, 0}, {-5, 0, 1, -1, 0}};
  for (const auto& s : steps) {
    const double direction[2] = {s.x, s.y};
    blur.SetBinaryParameter(2, direction, 16);
    blur.SetScalarParameter(5, s.unit);
    // For (3, 4) the length is 5, so the direction is (0.6, 0.8), and a unit of 2 gives (1.2,
    // 1.6). A zero direction has to give a zero step, not the NaN that dividing by its length
    // would make.
    EXPECT_DOUBLE_EQ(blur.GetBlurStep().x, s.sx);
    EXPECT_DOUBLE_EQ(blur.GetBlurStep().y, s.sy);
  }
  blur.SetVectorParameter(8, {300, -5, 127.6});
  // Each channel is clamped to 0..255 and rounded: 300 becomes FF, -5 becomes 00 and 127.6 becomes
  // 80, with x in the highest of the three bytes.
  EXPECT_EQ(blur.GetColorMul(), 0x00FF0080u);
}

// Each case departs from an idle effector (type "no", no offset, a multiplier of 255 and an adder
// of 0) by one setting, apart from the idle case itself and the one that pairs "biaxial" with a
// gauss of 0. A failure therefore points at the setting that was misjudged.
TEST(CanvasBlurEffector, WhenItIsEffective) {
  ComposerTest::EngineScope engine;
  const struct {
    const char16_t* type;
    double gauss;
    double ox, oy;
    S3DVector mul, add;
    bool effective;
  } cases[] = {
      {u"biaxial", 4.0, 0, 0, {255, 255, 255}, {0, 0, 0}, true},
      {u"no", 4.0, 0, 0, {255, 255, 255}, {0, 0, 0}, false},
      {u"biaxial", 0.0, 0, 0, {255, 255, 255}, {0, 0, 0}, false},
      {u"no", 4.0, 0.005, 0.005, {255, 255, 255}, {0, 0, 0}, false},
      {u"no", 4.0, 1, 0, {255, 255, 255}, {0, 0, 0}, true},
      {u"no", 4.0, 0, 0, {255, 254, 255}, {0, 0, 0}, true},
      {u"no", 4.0, 0, 0, {255, 255, 255}, {0, 0, 1}, true},
      {u"radial", 0.5, 0, 0, {255, 255, 255}, {0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    // A new effector for each case, so that nothing set by an earlier row can make a later one
    // effective.
    Blur blur;
    blur.SetCommandParameter(0, c.type);
    blur.SetScalarParameter(4, c.gauss);
    const double offset[2] = {c.ox, c.oy};
    // An offset of 0.005 is about 327 in 16.16 and so not zero there, yet it must count as no
    // shift; the test for a shift needs a tolerance and cannot just compare the fixed value with
    // zero.
    blur.SetBinaryParameter(3, offset, 16);
    blur.SetVectorParameter(8, c.mul);
    blur.SetVectorParameter(9, c.add);
    EXPECT_EQ(blur.IsEffective(), c.effective) << ComposerTest::Utf8(c.type) << " " << c.gauss << " " << c.ox;
  }
}

struct PassFixture : ::testing::Test {
  PassFixture() {
    // Both images are 8 by 4, the size that comes back in the fills over the whole target and in
    // the work image.
    spare = paint_test::MakePaintImage(8, 4, 0);
    current = paint_test::MakePaintImage(8, 4, 0);
    context.names = {{"spare", spare.get()}, {"current", current.get()}, {"work", &blur.GetWorkImage()}};
  }
  // The engine scope is declared first, so it is set up before the effector and the images and
  // taken down after them. The context comes last because it points at all three images.
  ComposerTest::EngineScope engine;
  Blur blur;
  std::unique_ptr<ZorvikGL::ZGLMultiImage> spare, current;
  PassRecorder context;
};

// The effector keeps its default type "biaxial" here, so the blur is wanted and left out only
// because the context has no device; the shift and the colour passes still have to run.
TEST_F(PassFixture, ShiftThenColoursWithoutADeviceThatBlurs) {
  const double offset[2] = {1.0, -0.5};
  blur.SetBinaryParameter(3, offset, 16);
  blur.SetVectorParameter(8, {128, 255, 0});
  blur.SetVectorParameter(9, {1, 2, 3});
  // The images are passed as spare, then current. The shift reads the current image and writes the
  // spare one, and from there each pass takes the result of the one before as its source.
  ZGLImageObject* result = blur.ApplyEffect(&context, spare.get(), current.get());
  const std::vector<std::string> expected = {
      // The shift: one pass into the spare image in 16.16.
      "attach spare", "clear 0", "draw current 150 at 65536 -32768 colour 00000000", "detach",
      // No device: no blur. The multiplication reads the spare image, so
      // it writes the work image, where the adder then goes.
      "attach work", "clear 0", "draw spare 820110 at 0 0 colour ff80ff00", "fill 0 0 8 4 010203 100", "detach"};
  // The whole log is compared, so an extra pass, a missing detach or a changed order fails as
  // well. The multiplier 128, 255, 0 appears as 80ff00 in the draw, and the offset of -0.5 as
  // -32768.
  EXPECT_EQ(context.log, expected);
  EXPECT_EQ(result, &blur.GetWorkImage());
  EXPECT_EQ(blur.GetWorkImage().GetWidth(), 8) << "made the spare image's size";
}

// The adder is a fill that reads no source image, so it needs neither a second target nor a clear.
// A clear here would wipe out the picture it is meant to brighten.
TEST_F(PassFixture, AnAdderAloneGoesOnTheCurrentImageInPlace) {
  blur.SetCommandParameter(0, u"no");
  blur.SetVectorParameter(9, {0, 0, 255});
  ZGLImageObject* result = blur.ApplyEffect(&context, spare.get(), current.get());
  const std::vector<std::string> expected = {"attach current", "fill 0 0 8 4 0000ff 100", "detach"};
  EXPECT_EQ(context.log, expected);
  EXPECT_EQ(result, current.get());
}

// With one image in both roles the shift cannot write to the spare image, which it is reading. It
// goes to the work image, and the multiplication then reads that and writes back to the spare one.
TEST_F(PassFixture, TheSameImageAsSpareAndCurrentAlternatesWithTheWorkImage) {
  const double offset[2] = {2.0, 0.0};
  blur.SetBinaryParameter(3, offset, 16);
  blur.SetVectorParameter(8, {10, 20, 30});
  ZGLImageObject* result = blur.ApplyEffect(&context, spare.get(), spare.get());
  ASSERT_GE(context.log.size(), 6u);
  // A shift pass leaves four entries (attach, clear, draw, detach), so the multiplication starts
  // at entry 4 and its draw is entry 6.
  EXPECT_EQ(context.log[0], "attach work");
  EXPECT_EQ(context.log[2].rfind("draw spare", 0), 0u) << context.log[2];
  EXPECT_EQ(context.log[4], "attach spare");
  EXPECT_EQ(context.log[6].rfind("draw work", 0), 0u) << context.log[6];
  EXPECT_EQ(result, spare.get()) << "never the image the last pass read";
  // Nothing effective: nothing drawn, the current image returned.
  blur.SetCommandParameter(0, u"no");
  // The temporary array lives until the end of this statement, long enough for the call that reads
  // it.
  blur.SetBinaryParameter(3, std::array<double, 2>{0.0, 0.0}.data(), 16);
  blur.SetVectorParameter(8, {255, 255, 255});
  context.log.clear();
  EXPECT_EQ(blur.ApplyEffect(&context, spare.get(), current.get()), current.get());
  EXPECT_TRUE(context.log.empty());
}

// ---- on the device

constexpr int kSide = 32;

// An opaque picture with hard edges: black, a white square and a red bar.
std::unique_ptr<ZorvikGL::ZGLMultiImage> TestPicture() {
  std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xFF000000);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // The square covers 10 to 19 on both axes and the bar rows 24 to 26 over the full width, so
      // they do not overlap. The gap between them keeps the bar out of reach of a blur of eight
      // taps when row 15 is examined.
      if (x >= 10 && x < 20 && y >= 10 && y < 20) {
        pixels[size_t(y) * kSide + x] = 0xFFFFFFFF;
      } else if (y >= 24 && y < 27) {
        pixels[size_t(y) * kSide + x] = 0xFFFF4000;
      }
    }
  }
  auto image = paint_test::MakePaintImage(kSide, kSide, 0);
  paint_test::WritePaintPixels(*image, pixels);
  return image;
}

struct BlurDeviceTest : ZorvikTest::DeviceFixture {
  // The effect of blur on the test picture, read back from the device.
  std::vector<uint32_t> RunOnDevice(Blur& blur) {
    auto source = TestPicture();
    ZorvikGL::ZGLImage spare;
    // The spare image has the size and depth of the picture, as it may become the target of a pass
    // and then the result that is read back.
    EXPECT_EQ(spare.CreateBuffer(kSide, kSide, ZorvikGL::formatABGR, 32), 0);
    ZorvikGL::S3DOpenGLDirectlyRenderer renderer(m_context.get());
    ZGLImageObject* result = blur.ApplyEffect(&renderer, &spare, source.get());
    // The drawing has to be finished before the texels are read. The result may be the spare or
    // the work image, so the read also has to come before their device images are released.
    renderer.Finish();
    std::vector<uint32_t> pixels = ZorvikTest::ReadImageTexels(m_context.get(), result);
    // The spare image is local to this function and its device copy is released while the context
    // is still there. The work image belongs to the caller's effector, which outlives the call.
    m_context->ReleaseDeviceImage(&spare);
    m_context->ReleaseDeviceImage(&blur.GetWorkImage());
    return pixels;
  }
};

int MaxChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return worst;
}

// The blur of the nine-tap kernel (weights exp(-(2i + 1)^2 / (2 r^2)), the
// centre once and the others on both sides, normalised to 1), vertical
// then horizontal, edges repeated, in double precision.
std::vector<double> ReferenceBlur(const std::vector<double>& channel, double radius) {
  double w[9];
  double total = 0.0;
  for (int i = 0; i < 9; ++i) {
    // For a radius of 4 the first weights are about 0.969, 0.755 and 0.458 and the last is near
    // 0.0001, so taps beyond the ninth would hardly change the sum.
    w[i] = std::exp(-0.5 * (2 * i + 1) * (2 * i + 1) / (radius * radius));
    total += i == 0 ? w[i] : 2 * w[i];
  }
  auto at = [](const std::vector<double>& c, int x, int y) {
    // Coordinates outside the picture are clamped one axis at a time: x = -3 in row 5 reads the
    // pixel at x = 0 of row 5.
    return c[size_t(std::clamp(y, 0, kSide - 1)) * kSide + std::clamp(x, 0, kSide - 1)];
  };
  std::vector<double> vertical(channel.size()), out(channel.size());
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads one buffer and writes another; written in place, later pixels would take in
    // neighbours that are already blurred.
    const std::vector<double>& from = pass == 0 ? channel : vertical;
    std::vector<double>& to = pass == 0 ? vertical : out;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        double sum = w[0] * at(from, x, y);
        for (int i = 1; i < 9; ++i) {
          sum += w[i] * (pass == 0 ? at(from, x, y - i) + at(from, x, y + i) : at(from, x - i, y) + at(from, x + i, y));
        }
        // Dividing by the total keeps flat areas as they are, so an even 255 comes out as 255.
        to[size_t(y) * kSide + x] = sum / total;
      }
    }
  }
  return out;
}

TEST_F(BlurDeviceTest, TheTwoAxisBlurMatchesAReferenceGaussian) {
  Blur blur;  // biaxial, gauss 4, unit 1, brightness 1
  const std::vector<uint32_t> device = RunOnDevice(blur);
  ASSERT_EQ(device.size(), size_t(kSide) * kSide);
  auto source = TestPicture();
  int worst = 0, worstAt = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    std::vector<double> channel(size_t(kSide) * kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
      // The index runs along the rows: 330 is x = 10, y = 10, the first pixel of the square. Alpha
      // is left out, as the shifts stop at 16.
      channel[size_t(i)] = (paint_test::ReadPaintPixel(*source, i % kSide, i / kSide) >> shift) & 0xFF;
    }
    const std::vector<double> expected = ReferenceBlur(channel, 4.0);
    for (int i = 0; i < kSide * kSide; ++i) {
      // The reference is rounded only here, after both of its passes, so the permitted difference
      // of 3 is left for the rounding and sampling of the device.
      const int d = std::abs(int((device[size_t(i)] >> shift) & 0xFF) - int(std::lround(expected[size_t(i)])));
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
  }
  EXPECT_LE(worst, 3) << "at " << worstAt % kSide << "," << worstAt / kSide << std::hex << " device "
                      << device[size_t(worstAt)];
  // The blur spread the square: its edge is neither black nor white.
  const uint32_t edge = device[size_t(15) * kSide + 10] & 0xFF;
  EXPECT_GT(edge, 0x40u);
  EXPECT_LT(edge, 0xE0u);
  // The engine's CPU blur of the same kernel spreads it alike (its weights,
  // truncated to 1/256, keep less of the brightness: compared by shape).
  auto temp = paint_test::MakePaintImage(kSide, kSide, 0);
  auto cpu = paint_test::MakePaintImage(kSide, kSide, 0);
  ASSERT_EQ(zglGaussianBlur(cpu->GetImageBuffer(), source->GetImageBuffer(), 16.0f, temp->GetImageBuffer(), 8), 0);
  const double peak = paint_test::ReadPaintPixel(*cpu, 15, 15) & 0xFF;
  // The peak divides every value below, so a blur that produced black has to stop the test here.
  ASSERT_GT(peak, 0.0);
  // Columns 8 to 21 take in the square and two columns on either side, where the slope of the blur
  // shows most. Each curve is divided by its own value at x = 15, which removes the difference in
  // brightness.
  for (int x = 8; x < 22; ++x) {
    const double cpuShape = (paint_test::ReadPaintPixel(*cpu, x, 15) & 0xFF) / peak;
    const double deviceShape =
        double(device[size_t(15) * kSide + x] & 0xFF) / double(device[size_t(15) * kSide + 15] & 0xFF);
    EXPECT_NEAR(cpuShape, deviceShape, 0.08) << x;
  }
}

TEST_F(BlurDeviceTest, ShiftAndColourPassesAreExact) {
  Blur blur;
  blur.SetCommandParameter(0, u"no");
  const double offset[2] = {3.0, 2.0};
  blur.SetBinaryParameter(3, offset, 16);
  // The multiplier removes green completely and the adder puts 0x20 back, so the green of each
  // pixel shows that the addition came after the multiplication.
  blur.SetVectorParameter(8, {255, 0, 255});
  blur.SetVectorParameter(9, {0, 0x20, 0});
  const std::vector<uint32_t> device = RunOnDevice(blur);
  ASSERT_EQ(device.size(), size_t(kSide) * kSide);
  auto source = TestPicture();
  int wrong = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Shifted by (3, 2); what came from outside is transparent black.
      const uint32_t from = x >= 3 && y >= 2 ? paint_test::ReadPaintPixel(*source, x - 3, y - 2) & 0xFFFFFF : 0u;
      // The white source pixel (10, 10) lands on (13, 12) as FF20FF and the bar's FF4000 becomes
      // FF2000. A pixel with no source becomes 002000, since the adder covers the whole target.
      const uint32_t expected = (from & 0xFF00FF) | 0x002000;
      wrong += (device[size_t(y) * kSide + x] & 0xFFFFFF) != expected;
    }
  }
  // The message shows one pixel of each kind: (13, 12), which receives the corner of the square,
  // and (0, 0), which the shift left empty.
  EXPECT_EQ(wrong, 0) << std::hex << device[size_t(12) * kSide + 13] << " " << device[0];
}

}  // namespace

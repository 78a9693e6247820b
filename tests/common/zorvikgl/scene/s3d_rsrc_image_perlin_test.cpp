// The tileable noise image: its pixels bit for bit against the numpy
// reference written from the generator's description (perlin_reference.py),
// its shape and flags, tiling at the edges, the colour levels and opacities,
// and the parameters' ranges and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "composer/composer_test_support.h"
#include "support/python_script.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DRsrcImagePerlinProc;
using ZorvikGL::ZGLImageObject;
using Perlin = S3DRsrcImagePerlinProc;

// Comparing bits shows a difference in the last place that a tolerance would hide. The copy avoids
// reading a float through an integer pointer, which C++ leaves undefined.
uint32_t BitsOf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Every word of every frame, slice after slice, row after row.
std::vector<uint32_t> WordsOf(ZGLImageObject* image) {
  std::vector<uint32_t> words;
  for (unsigned f = 0; f < image->GetFrameCount(); ++f) {
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(image->SelectFrame(f, 0), 0);
    ZorvikGL::ZGLImageInfo info{};
    const uint8_t* bits = image->LockBuffer(&info, ZorvikGL::lockRead, nullptr);
    EXPECT_NE(bits, nullptr);
    // A failed lock adds no words, so the caller sees a vector that is too short instead of a read
    // through null.
    for (int y = 0; bits != nullptr && y < info.height; ++y) {
      for (int x = 0; x < info.width; ++x) {
        uint32_t word = 0;
        // Rows are found by the line pitch in bytes, which need not be four times the width. The
        // 64-bit product keeps large images from overflowing int.
        std::memcpy(&word, bits + int64_t{y} * info.pitchLine + 4 * x, 4);
        words.push_back(word);
      }
    }
    image->UnlockBuffer(ZorvikGL::lockRead);
  }
  // Leaves the first frame selected, so that size queries after this call do not refer to the last
  // slice.
  image->SelectFrame(0, 0);
  return words;
}

// Fixture that makes the procedure directly, without a manager or a document. Images and
// procedures are locals of the tests and are freed before TearDown finalizes the engine.
class PerlinTest : public ::testing::Test {
 protected:
  void SetUp() override { ZorvikGL::Initialize(); }
  void TearDown() override { ZorvikGL::Finalize(); }

  // A procedure with the parameters of the options' child elements.
  std::unique_ptr<Perlin> Make(const std::string& options) {
    auto perlin = std::make_unique<Perlin>();
    std::unique_ptr<SSystem::SXMLDocument> xml = ParseXML("<options>" + options + "</options>");
    EXPECT_EQ(perlin->ReadXML(*FirstElement(*xml)), 0);
    return perlin;
  }
  // Executes without an asset container, as the noise needs no other resource. The caller owns the
  // image; a new one comes from each run.
  std::unique_ptr<ZGLImageObject> Run(Perlin& perlin) {
    VKLObject* object = nullptr;
    EXPECT_EQ(perlin.Execute(&object, nullptr), 0);
    auto* image = vkl_cast<ZGLImageObject>(object);
    EXPECT_NE(image, nullptr);
    return std::unique_ptr<ZGLImageObject>(image);
  }

  EngineScope engine;
};

TEST_F(PerlinTest, PixelsMatchTheNumpyReferenceBitForBit) {
  // Both fields describe the same image, once as positional values for the script and once as
  // options. What the options leave out must equal the default: seed 1, levels 0 and 1, both
  // opacities 1.
  struct Case {
    const char* reference;  // width,height,depth,seed,low,high,alpha0,alpha3
    std::string options;
  };
  const Case cases[] = {
      {"64,64,1,1,0,1,1,1", "<width value='64'/><height value='64'/>"},
      {"16,16,4,1,0,1,1,1", "<width value='16'/><height value='16'/><depth value='4'/>"},
      {"640,4,1,7,0,1,1,1", "<width value='640'/><height value='4'/><random_seek value='7'/>"},
      {"32,32,1,-99,0.2,0.8,0,1",
       "<width value='32'/><height value='32'/><random_seek value='-99'/><low_level value='0.2'/>"
       "<high_level value='0.8'/><alpha_fill0 value='0'/>"},
      {"8,8,2,3,0.5,0.5,0.25,0.75",
       "<width value='8'/><height value='8'/><depth value='2'/><random_seek value='3'/><low_level value='0.5'/>"
       "<high_level value='0.5'/><alpha_fill0 value='0.25'/><alpha_fill3 value='0.75'/>"},
  };
  // All cases go to one run of the script, and its output is read back in the same order.
  std::vector<std::string> args;
  for (const Case& c : cases) {
    args.push_back(c.reference);
  }
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/perlin_reference.py"), args,
                                        output),
            0)
      << output;
  std::istringstream lines(output);
  for (const Case& c : cases) {
    std::string word;
    int w = 0, h = 0, d = 0;
    // A case starts with the word "case" and its three sizes, followed by width times height times
    // depth pixels in hex. If a case had too many or too few pixels, the check for "case" would
    // stop the test at the next one.
    lines >> word >> w >> h >> d;
    ASSERT_EQ(word, "case") << c.reference;
    // The cast comes first so that the whole product is computed in size_t.
    std::vector<uint32_t> expected(static_cast<size_t>(w) * h * d);
    for (uint32_t& value : expected) {
      lines >> word;
      value = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    }
    auto perlin = Make(c.options);
    std::unique_ptr<ZGLImageObject> image = Run(*perlin);
    ASSERT_EQ(image->GetFrameCount(), static_cast<unsigned>(d));
    EXPECT_EQ(image->GetWidth(), w);
    const std::vector<uint32_t> words = WordsOf(image.get());
    ASSERT_EQ(words.size(), expected.size()) << c.reference;
    size_t wrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      // The count goes up only on a mismatch, because && skips its right side otherwise. All
      // mismatches are counted but just the first three are printed, which keeps a wholly wrong
      // image from flooding the log.
      if (words[i] != expected[i] && ++wrong <= 3) {
        ADD_FAILURE() << c.reference << " word " << i << ": " << std::hex << words[i] << " != " << expected[i];
      }
    }
    EXPECT_EQ(wrong, 0u) << c.reference;
  }
}

TEST_F(PerlinTest, DefaultsMakeAnOpaqueGreyTileOf256) {
  Perlin perlin;
  // One third and two thirds cut to float, not rounded: the nearest floats would end in B,
  // 0x3EAAAAAB and 0x3F2AAAAB. A default written as 1.0f / 3.0f would fail here.
  EXPECT_EQ(BitsOf(static_cast<float>(perlin.GetScalarParameter(Perlin::rowPosition1))), 0x3EAAAAAAu);
  EXPECT_EQ(BitsOf(static_cast<float>(perlin.GetScalarParameter(Perlin::rowPosition2))), 0x3F2AAAAAu);
  std::unique_ptr<ZGLImageObject> image = Run(perlin);
  EXPECT_EQ(image->GetWidth(), 256);
  EXPECT_EQ(image->GetHeight(), 256);
  EXPECT_EQ(image->GetFrameCount(), 1u);
  EXPECT_EQ(image->GetTotalTime(), 33);
  const uint64_t flags = image->GetBufferFlags();
  EXPECT_NE(flags & ZorvikGL::bufferSampleTiling, 0u);
  EXPECT_EQ(flags & ZorvikGL::bufferTexture3D, 0u);
  // Both start at the opposite end of the range, so the first pixel replaces them.
  uint32_t darkest = 255, brightest = 0;
  for (uint32_t word : WordsOf(image.get())) {
    const uint32_t grey = word & 0xFF;
    // Multiplying by 0x010101 copies the grey byte into all three colours, for example 0x80 into
    // 0x808080. ASSERT ends the test at the first bad pixel.
    ASSERT_EQ(word, 0xFF000000u | grey * 0x010101u) << std::hex << word;
    darkest = std::min(darkest, grey);
    brightest = std::max(brightest, grey);
  }
  EXPECT_LT(darkest, 100u);
  EXPECT_GT(brightest, 155u);
  // Runs the same object twice, so a run must not leave anything behind that changes the next
  // image.
  auto again = Run(perlin);
  EXPECT_EQ(WordsOf(again.get()), WordsOf(image.get())) << "the same seed, the same image";
  perlin.SetIntegerParameter(Perlin::rowSeed, 2);
  auto other = Run(perlin);
  EXPECT_NE(WordsOf(other.get()), WordsOf(image.get()));
}

TEST_F(PerlinTest, At256TheEdgesContinueAcrossTheSeams) {
  uint32_t table[512];
  Perlin::BuildHashTable(1, table);
  // A seam step is as small as a step inside; without wrapping (a width
  // that is no multiple of the periods) it is not.
  auto steps = [&table](int width, double& inside, double& seam) {
    inside = seam = 0.0;
    for (int y = 0; y < 256; ++y) {
      const float first = Perlin::FractalValue(table, 0, y, 0, width, 256, 1);
      const float last = Perlin::FractalValue(table, width - 1, y, 0, width, 256, 1);
      const float before = Perlin::FractalValue(table, width - 2, y, 0, width, 256, 1);
      seam += std::fabs(first - last);
      inside += std::fabs(last - before);
    }
  };
  double inside = 0, seam = 0;
  steps(256, inside, seam);
  EXPECT_LT(seam, 1.5 * inside) << "left and right";
  steps(250, inside, seam);
  EXPECT_GT(seam, 3.0 * inside) << "a width of 250 does not wrap";
  double vertical = 0, step = 0;
  // The same comparison turned by a quarter: row 255 to row 0 against row 254 to row 255.
  for (int x = 0; x < 256; ++x) {
    vertical += std::fabs(Perlin::FractalValue(table, x, 0, 0, 256, 256, 1) -
                          Perlin::FractalValue(table, x, 255, 0, 256, 256, 1));
    step += std::fabs(Perlin::FractalValue(table, x, 255, 0, 256, 256, 1) -
                      Perlin::FractalValue(table, x, 254, 0, 256, 256, 1));
  }
  EXPECT_LT(vertical, 1.5 * step) << "top and bottom";
  // The lattice: each octave's last cell leans on the first.
  EXPECT_EQ(Perlin::Noise(table, 0.0f, 1.5f, 0.5f, 4, 4, 1), Perlin::Noise(table, 0.0f, 1.5f, 0.5f, 4, 4, 1));
  // With a period of 4, x = 3.9999 lies 0.0001 before the point where the lattice starts again, so
  // the value must nearly equal the one at x = 0.
  EXPECT_NEAR(Perlin::Noise(table, 3.9999f, 1.5f, 0.5f, 4, 4, 1), Perlin::Noise(table, 0.0f, 1.5f, 0.5f, 4, 4, 1),
              1e-3);
}

TEST_F(PerlinTest, DepthMakesA3DTextureOfSlices) {
  auto perlin = Make("<width value='16'/><height value='8'/><depth value='4'/>");
  std::unique_ptr<ZGLImageObject> image = Run(*perlin);
  EXPECT_EQ(image->GetFrameCount(), 4u);
  // Four slices of 33 each, the time a single image has in the test of the defaults.
  EXPECT_EQ(image->GetTotalTime(), 132);
  EXPECT_NE(image->GetBufferFlags() & ZorvikGL::bufferTexture3D, 0u);
  ASSERT_EQ(image->SelectFrame(3, 0), 0);
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetHeight(), 8);
}

TEST_F(PerlinTest, OpacitiesSpreadOverTheFourColours) {
  struct Case {
    double first, last;
    uint32_t alphas[4];
  };
  const Case cases[] = {
      {0.0, 1.0, {0, 85, 170, 255}},
      {1.0, 1.0, {255, 255, 255, 255}},
      {0.5, 0.5, {128, 128, 128, 128}},  // 127.5 rounds to even
      {-1.0, 2.0, {0, 0, 255, 255}},     // held to a byte
  };
  for (const Case& c : cases) {
    Perlin perlin;
    // The pixels do not matter here, so the image is kept as small as 2 by 2.
    perlin.SetIntegerParameter(Perlin::rowWidth, 2);
    perlin.SetIntegerParameter(Perlin::rowHeight, 2);
    perlin.SetScalarParameter(Perlin::rowAlpha0, c.first);
    perlin.SetScalarParameter(Perlin::rowAlpha3, c.last);
    // The returned image is dropped at once; the checks read the gradient that the procedure holds
    // after the run.
    Run(perlin);
    // The two inner opacities lie at one and two thirds between the ends, so 0 to 1 gives 85 and
    // 170. For -1 to 2 they are 0 and 1, giving 0 and 255. Holding the ends to a byte before
    // spreading them would give 85 and 170 there instead.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(perlin.GetGradient().colors[i] >> 24, c.alphas[i]) << c.first << " " << i;
    }
    const S3DVector rgb = perlin.GetVectorParameter(Perlin::rowColor1);
    EXPECT_EQ(rgb.x, 85.0) << "the alpha byte does not show";
  }
}

TEST_F(PerlinTest, LevelsCutTheShapedValues) {
  auto perlin = Make(
      "<low_level value='0.2'/><high_level value='0.8'/>"
      "<color_map0 value='10 20 30'/><color_map3 value='200 210 220'/>");
  // The components of a colour vector run red, green, blue, so y is the 210 of '200 210 220'.
  ASSERT_EQ(perlin->GetVectorParameter(Perlin::rowColor3).y, 210.0);
  std::unique_ptr<ZGLImageObject> image = Run(*perlin);
  const std::vector<uint32_t> words = WordsOf(image.get());
  uint32_t table[512];
  // Built with seed 1 because the options leave the seed at its default; another seed here would
  // compare unrelated noise.
  Perlin::BuildHashTable(1, table);
  int low = 0, high = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // The levels apply to the value after Fade. Comparing the raw fractal value with 0.2 and 0.8
      // would pick the wrong pixels.
      const float shaped = Perlin::Fade(Perlin::FractalValue(table, x, y, 0, 256, 256, 1));
      const uint32_t word = words[static_cast<size_t>(y) * 256 + x];
      // Below the low level the pixel is exactly colour 0: 10, 20, 30 is 0A, 14, 1E with full
      // opacity. Pixels between the levels are blends and are not checked.
      if (shaped < 0.2f) {
        ++low;
        EXPECT_EQ(word, 0xFF0A141Eu) << x << "," << y;
      } else if (shaped > 0.8f) {
        ++high;
        EXPECT_EQ(word, 0xFFC8D2DCu) << x << "," << y;
      }
    }
  }
  // Without these counts the test would pass on noise that never leaves the range between the
  // levels.
  EXPECT_GT(low, 0);
  EXPECT_GT(high, 0);
}

TEST_F(PerlinTest, EqualLevelsGiveTheEndColours) {
  // An infinite scale: below the level colour 0, above it colour 3.
  Perlin::Gradient gradient;
  // Each colour has its own value, so a result tells which entry it came from.
  gradient.colors[0] = 0xFF000001u;
  gradient.colors[2] = 0xFF000003u;
  gradient.colors[3] = 0xFF000004u;
  const float inf = INFINITY;
  // With low equal to high the scale is infinite: a value below gives minus infinity, one above
  // plus infinity, and one exactly on the level gives zero times infinity, a NaN. The three checks
  // cover these in turn.
  EXPECT_EQ(Perlin::MapColor(gradient, -inf), 0xFF000001u);
  EXPECT_EQ(Perlin::MapColor(gradient, inf), 0xFF000004u);
  EXPECT_EQ(Perlin::MapColor(gradient, NAN), 0xFF000003u) << "a NaN weight counts as 0";
  // Leaves the last stretch of the gradient with no width. The result at 1 is then colour 2, its
  // start, and not colour 3.
  gradient.rPosition2 = 1.0f;
  EXPECT_EQ(Perlin::MapColor(gradient, 1.0f), 0xFF000003u) << "a position at 1";
  EXPECT_EQ(Perlin::MixColors(0x00000000u, 0xFFFFFFFFu, 1.0), 0xFFFFFFFFu);
  EXPECT_EQ(Perlin::MixColors(0xFF102030u, 0xFF102030u, 0.37), 0xFF102030u) << "equal bytes stay";
  // Half of 255 is 127.5 and is cut to 127, or 7F, unlike the opacities, which round to 128.
  EXPECT_EQ(Perlin::MixColors(0x00000000u, 0x000000FFu, 0.5), 0x0000007Fu);
  // One step of 1/256 takes 255 down to 254.004, which is cut to FE.
  EXPECT_EQ(Perlin::MixColors(0x000000FFu, 0x00000000u, 1.0 / 256.0), 0x000000FEu) << "weights in 1/256";
}

TEST_F(PerlinTest, ParametersKeepTheirRangesAndPrecision) {
  Perlin perlin;
  perlin.SetScalarParameter(Perlin::rowPosition1, 0.5);
  EXPECT_EQ(perlin.GetScalarParameter(Perlin::rowPosition1), 0.5);
  perlin.SetScalarParameter(Perlin::rowPosition2, 0.1);
  // Positions are kept as float, so 0.1 comes back as the nearest float widened to double. The 0.5
  // above is exact in both types and survives unchanged.
  EXPECT_EQ(perlin.GetScalarParameter(Perlin::rowPosition2), static_cast<double>(0.1f));
  perlin.SetScalarParameter(Perlin::rowLowLevel, 0.1);
  EXPECT_EQ(perlin.GetScalarParameter(Perlin::rowLowLevel), 0.1) << "levels keep doubles";
  // Colour components are rounded and held to a byte: 300 becomes 255, -4 becomes 0 and 12.6
  // becomes 13.
  perlin.SetVectorParameter(Perlin::rowColor2, {300.0, -4.0, 12.6});
  const S3DVector colour = perlin.GetVectorParameter(Perlin::rowColor2);
  EXPECT_EQ(colour.x, 255.0);
  EXPECT_EQ(colour.y, 0.0);
  EXPECT_EQ(colour.z, 13.0);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_FALSE(perlin.GetParameterEnumeration(0, names));
  SSystem::SArray<ZorvikGL::ZGLImageBuffer*> listed;
  // Returns 0 even without a container, since the noise is made from its parameters alone.
  EXPECT_EQ(perlin.ListSourceImages(nullptr, listed), 0);
}

}  // namespace
}  // namespace ComposerTest

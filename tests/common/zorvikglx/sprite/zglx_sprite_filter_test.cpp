// Sprite filters: the parameter transform, the drawers' fades, the blend
// and tone pixel arithmetic against an independent Python reference
// (sprite_filter_reference.py), the processor blur's draws, the tone curve
// file with its malformed forms, stored data and stored mask paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikgl/zgl_tone_functions.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "sprite_test_support.h"
#include "support/null_render_context.h"
#include "support/python_script.h"
#include "support/temp_directory.h"

namespace sprite_filter_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixels;
using paint_test::WritePaintPixels;

// The fixture adds nothing of its own; it gives these tests a suite name over SpriteFixture.
// Throughout them transparency counts in 256ths: 0 draws at full strength and 256 draws nothing,
// so two fades combine by multiplying what is left, 256 - t.
class SpriteFilterTest : public sprite_test::SpriteFixture {};

// A render context that records the draws and fills that reach it.
class RecordingContext : public ZorvikTest::NullRenderContext {
 public:
  // The matrix is copied beside the parameter block because param.pAffine still points at the
  // caller's matrix, which may be a local that is gone when a test looks. The image pointer is not
  // owned, so read it while the filter that drew it is alive.
  struct Draw {
    ZGLPaintParam param;
    ZGLAffine affine;
    ZGLImageObject* image;
  };
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect*) override {
    // A draw without a matrix is recorded as the identity, so tests can read affine without a null
    // check.
    draws.push_back({*param, param->pAffine != nullptr ? *param->pAffine : kIdentityAffine, image});
    return 0;
  }
  int FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, double, unsigned) override {
    // Each fill is five ints: x, y, width, height, colour. The colour goes through int to fit the
    // vector, so a reader must cast it back to uint32_t before comparing.
    fills.push_back({x, y, w, h, static_cast<int>(argb)});
    return 0;
  }
  std::vector<Draw> draws;
  std::vector<std::vector<int>> fills;
};

// The reference's output by line key ("BLEND 256 0") to its values.
std::map<std::string, std::vector<uint32_t>> ReferenceLines() {
  // Runs the script afresh on every call, so a test that needs several lines should keep the map.
  // EXPECT is used because gtest's ASSERT macros cannot return from a function with a result; a
  // failed run is reported with its output, and the tests' counts of checked lines then fail too.
  std::string output;
  EXPECT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikglx/sprite/sprite_filter_reference.py"), {}, output),
            0)
      << output;
  std::map<std::string, std::vector<uint32_t>> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // Every line must hold a key, then " : ", then values parted by blanks; the 3 skips that
    // separator.
    const size_t colon = line.find(" : ");
    std::istringstream values(line.substr(colon + 3));
    std::string word;
    std::vector<uint32_t>& out = lines[line.substr(0, colon)];
    // FADE lines give transparencies in decimal, all other kinds give colours in hex. A new
    // decimal kind in the script must be added here, or its values would be misread without an
    // error.
    const bool hex = line.rfind("FADE", 0) != 0;
    while (values >> word) {
      out.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, hex ? 16 : 10)));
    }
  }
  return lines;
}

std::vector<uint32_t> TestPixels() {
  std::vector<uint32_t> pixels(256);
  for (uint32_t i = 0; i < 256; ++i) {
    // Each channel runs differently so that a swapped channel shows: alpha falls from 255 to 192,
    // red steps by 7 and wraps, green falls, blue equals the index. Pixel 100 is alpha 230, red
    // 188, green 155, blue 100. Tests below rely on blue being the index.
    pixels[i] = (255 - (i >> 2)) << 24 | ((7 * i) & 255) << 16 | (255 - i) << 8 | i;
  }
  return pixels;
}

// 16 by 16 holds exactly the 256 test pixels, so the position y * 16 + x is also the pixel's index
// in the reference's lists.
std::unique_ptr<ZGLMultiImage> TestImage() {
  auto image = MakePaintImage(16, 16);
  WritePaintPixels(*image, TestPixels());
  return image;
}

TEST_F(SpriteFilterTest, ParameterTransformRoundsHalvesToEven) {
  // p1 and p2 go in, e1 and e2 are what the getters must give back. In the second case 100 * 0.5 +
  // 10 = 60; the last swaps 8 and 9 and then takes 3 from the second, giving 9 and 5.
  struct Case {
    ZGLAffine affine;
    int p1, p2, e1, e2;
  } cases[] = {
      {kIdentityAffine, 37, -5, 37, -5},
      {{0.5f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f}, 100, 0, 60, 0},
      {{0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, 5, 0, 2, 0},   // 2.5 -> 2
      {{0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, 7, 0, 4, 0},   // 3.5 -> 4
      {{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, -3.0f}, 8, 9, 9, 5},  // swapped, shifted
  };
  for (const Case& c : cases) {
    ZGLSpriteFilter filter;
    // The transform is set before the parameters, and the getters return the transformed values,
    // not those passed in.
    filter.SetParameterTransform(c.affine);
    filter.SetFilterParameter(c.p1, c.p2);
    EXPECT_EQ(filter.GetFilterParameter1(), c.e1) << c.p1;
    EXPECT_EQ(filter.GetFilterParameter2(), c.e2) << c.p2;
  }
}

TEST_F(SpriteFilterTest, TransparencyDrawerFadesByParameterOne) {
  auto image = TestImage();
  // e is the filter's parameter, t the transparency the caller already asks for. For e 100 and t
  // 128 the opacities 156 and 128 multiply to 156 * 128 >> 8 = 78, so the draw carries 256 - 78 =
  // 178. A negative e counts as 0, and from 256 up the draw is left out altogether.
  struct Case {
    int e, t;
    bool drawn;
    uint32_t expected;
  } cases[] = {{0, 40, true, 40}, {128, 0, true, 128}, {256, 0, false, 0}, {300, 0, false, 0},
               {-20, 40, true, 40}, {100, 128, true, 178}};
  for (const Case& c : cases) {
    ZGLSpriteFilterTransparencyDrawer drawer;
    EXPECT_TRUE(drawer.IsDrawingFilter());
    drawer.SetFilterParameter(c.e, 0);
    RecordingContext context;
    ZGLPaintParam param{};
    param.nTransparency = static_cast<uint32_t>(c.t);
    drawer.Draw(&context, &param, image.get());
    // ASSERT stops here on a wrong count, so draws[0] below is not read from an empty vector.
    ASSERT_EQ(context.draws.size(), c.drawn ? 1u : 0u) << c.e;
    if (c.drawn) {
      EXPECT_EQ(context.draws[0].param.nTransparency, c.expected) << c.e;
    }
  }
}

TEST_F(SpriteFilterTest, FadesAndOverColoursMatchTheReference) {
  const auto reference = ReferenceLines();
  int checked = 0;
  for (const auto& [key, values] : reference) {
    std::istringstream in(key);
    std::string kind;
    // 64 bits wide because an OVER key starts with a whole ARGB colour, and one with alpha 0x80 or
    // more does not fit an int.
    int64_t a, b;
    in >> kind >> a >> b;
    if (kind == "FADE") {
      EXPECT_EQ(ZGLSpriteFilter::CombineTransparency(static_cast<int>(a), static_cast<int>(b)),
                static_cast<int>(values[0]))
          << key;
      ++checked;
    } else if (kind == "OVER") {
      EXPECT_EQ(ZGLSpriteFilterShadingOff::FadeOverColor(static_cast<uint32_t>(a), static_cast<int>(b)), values[0])
          << key;
      ++checked;
    }
  }
  // The count guards against a loop that passes by checking nothing, as it would on an empty
  // reference. It must change along with the script's number of FADE and OVER lines.
  EXPECT_EQ(checked, 10);
}

TEST_F(SpriteFilterTest, BlendAlphaWipesAlongTheMaskAsTheReferenceDoes) {
  ZorvikTest::TempDirectory folder;
  auto mask = MakePaintImage(16, 16, 0, formatGray, 8);
  std::vector<uint32_t> levels(256);
  for (uint32_t i = 0; i < 256; ++i) {
    // Mask level equals pixel index, so the image's pixel i meets mask level i and the results can
    // be read as a table over all levels.
    levels[i] = i;
  }
  WritePaintPixels(*mask, levels);
  const std::string path = folder / "mask.png";
  const std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(mask->SaveImageFile(wide.c_str()), 0);
  const auto reference = ReferenceLines();
  int checked = 0;
  for (const auto& [key, expected] : reference) {
    std::istringstream in(key);
    std::string kind;
    int c, e;
    in >> kind >> c >> e;
    // The kind is read before the numbers, so a line of another kind is skipped even if its
    // numbers do not fit c and e.
    if (kind != "BLEND") {
      continue;
    }
    ZGLSpriteFilterBlendAlpha filter;
    ASSERT_EQ(filter.LoadAlphaMask(wide.c_str()), 0);
    ZGLImageInfo info{};
    ASSERT_EQ(filter.GetMaskImage()->GetImageInfo(&info), 0);
    // Checked before filtering, since the file has passed through a PNG save and load that must
    // not widen the grey levels to colour pixels.
    ASSERT_EQ(info.depth, 8u) << "the mask must stay one byte a pixel";
    filter.SetAlphaCoefficient(c);
    filter.SetFilterParameter(e, 0);
    auto image = TestImage();
    // No render context is needed here: the filter changes the image's own pixels in place. That
    // is why each key gets a fresh image.
    filter.ApplyFilter(nullptr, image.get());
    EXPECT_EQ(ReadPaintPixels(*image), expected) << key;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
  // The edge case spelled out: coefficient 256 at parameter 100 clears
  // levels below 100, scales level 100 by 157/256 and keeps the rest.
  const auto& half = reference.at("BLEND 256 100");
  EXPECT_EQ(half[99], 0u);
  // The low byte is blue, which is 100 in pixel 100, so the expected value is 15700 >> 8 = 61.
  EXPECT_EQ(half[100] & 0xFF, (100u * 157) >> 8);
  EXPECT_EQ(half[101], TestPixels()[101]);
}

TEST_F(SpriteFilterTest, BlendAlphaWithoutMaskDoesNothingAndAMissingFileFails) {
  ZGLSpriteFilterBlendAlpha filter;
  // At 256 a filter with a mask would have work to do, so the unchanged pixels below come from the
  // missing mask and not from a parameter of 0.
  filter.SetFilterParameter(256, 0);
  auto image = TestImage();
  filter.ApplyFilter(nullptr, image.get());
  EXPECT_EQ(ReadPaintPixels(*image), TestPixels());
  // A failed load returns 1 and leaves neither an image nor a path behind, so the filter still
  // counts as having no mask.
  EXPECT_EQ(filter.LoadAlphaMask(u"/nonexistent/mask.png"), 1);
  EXPECT_EQ(filter.GetMaskImage(), nullptr);
  EXPECT_TRUE(filter.GetMaskPath().IsEmpty());
}

// Tables of the reference: blue doubles, green inverts, red squares, alpha
// halves.
void SetReferenceTables(ZGLSpriteFilterTone& filter, uint32_t flags) {
  // These arrays end with this function while the filter is applied later, so the tests depend on
  // SetToneTables keeping its own copy.
  uint8_t blue[256], green[256], red[256], alpha[256];
  for (int v = 0; v < 256; ++v) {
    // The clamp matters from 128 up: 2 * 128 = 256 would wrap to 0 in a byte.
    blue[v] = static_cast<uint8_t>(std::min(255, 2 * v));
    green[v] = static_cast<uint8_t>(255 - v);
    // The shift brings the square back into a byte: 100 gives 10000 >> 8 = 39, and 255 gives 254,
    // not 255.
    red[v] = static_cast<uint8_t>((v * v) >> 8);
    alpha[v] = static_cast<uint8_t>(v >> 1);
  }
  filter.SetToneTables(red, green, blue, alpha, flags);
}

TEST_F(SpriteFilterTest, ToneTablesFadeAndFlagsMatchTheReference) {
  int checked = 0;
  // The map is a temporary, but the loop itself holds it until the end, so key and expected stay
  // valid in the body.
  for (const auto& [key, expected] : ReferenceLines()) {
    std::istringstream in(key);
    std::string kind;
    int strength, flags, e;
    in >> kind >> strength >> flags >> e;
    if (kind != "TONE") {
      continue;
    }
    ZGLSpriteFilterTone filter;
    filter.SetStrength(strength != 0);
    SetReferenceTables(filter, static_cast<uint32_t>(flags));
    filter.SetFilterParameter(e, 0);
    auto image = TestImage();
    filter.ApplyFilter(nullptr, image.get());
    EXPECT_EQ(ReadPaintPixels(*image), expected) << key;
    ++checked;
  }
  EXPECT_EQ(checked, 10);
}

TEST_F(SpriteFilterTest, ToneStrengthOf128BlendsHalfWay) {
  ZGLSpriteFilterTone filter;
  uint8_t red[256];
  for (int v = 0; v < 256; ++v) {
    red[v] = static_cast<uint8_t>(v);
  }
  // Red is the identity but for this one entry, and the pixel below has 100 (0x64) in every colour
  // channel. Only red may change, since the null tables leave green, blue and alpha at their
  // identity defaults.
  red[100] = 200;
  filter.SetToneTables(red, nullptr, nullptr, nullptr, 0);
  filter.SetFilterParameter(128, 0);
  auto image = MakePaintImage(1, 1, 0xFF646464);
  filter.ApplyFilter(nullptr, image.get());
  EXPECT_EQ(ReadPaintPixels(*image)[0], 0xFF966464u);  // (200 * 128 + 100 * 128) >> 8 = 150
}

TEST_F(SpriteFilterTest, ToneYUVFlagRoundTripsIdentityTables) {
  ZGLSpriteFilterTone filter;
  // With identity tables the colour conversion there and back is all that can change the pixels,
  // so the tolerance of 2 below covers its rounding. The loop stops before bit 24, leaving alpha
  // unchecked.
  filter.SetToneTables(nullptr, nullptr, nullptr, nullptr, ZGLSpriteFilterTone::toneYUV);
  filter.SetFilterParameter(256, 0);
  auto image = MakePaintImage(2, 1, 0xFF808080);
  filter.ApplyFilter(nullptr, image.get());
  for (uint32_t pixel : ReadPaintPixels(*image)) {
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), 0x80, 2);
    }
  }
}

TEST_F(SpriteFilterTest, MakeAndSetToneTables) {
  ZGLSpriteFilterTone filter;
  // The additive mode adds 64 to red: entry 10 becomes 74. Entry 0 would become 64, but the flag
  // holds it at 0 in all four tables.
  filter.MakeToneTables(64, 0, 0, 0, toneAdditional, ZGLSpriteFilterTone::toneZeroBlack);
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(filter.GetToneTable(channel)[0], 0) << channel;
  }
  EXPECT_EQ(filter.GetToneTable(2)[10], 74);
  uint8_t ones[256];
  std::memset(ones, 1, sizeof(ones));
  filter.SetToneTables(ones, ones, nullptr, nullptr, 6);
  EXPECT_EQ(filter.GetToneFlags(), 6u);
  // The setter takes red first, while the getter counts from blue: channel 0 is blue and channel 2
  // is red. Mixing up the two orders would still compile.
  EXPECT_EQ(filter.GetToneTable(2)[200], 1);
  EXPECT_EQ(filter.GetToneTable(0)[10], 10);  // blue kept: no table given
}

// A tone curve file in memory: the header (with the right signature unless
// told), then chunks of (id, bytes).
std::unique_ptr<SSystem::SSmartBuffer> ToneFile(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks,
                                                bool signature = true) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  SSystem::SChunkFile writer;
  SSystem::SChunkFile::FILE_HEADER header;
  // The reader compares this signature, so it must match the one the filter expects or every case
  // would end as a wrong signature.
  header.Set(0x54434631, "tone curve");
  EXPECT_EQ(writer.Open(file.get(), false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  for (const auto& [id, bytes] : chunks) {
    // Descend and ascend must pair up around each write, as they bound the chunk. Chunks stay in
    // the order given, which the case with red twice depends on.
    writer.DescendChunk(id);
    writer.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    writer.AscendChunk();
  }
  writer.Close();
  // Overwrites the first 8 bytes only after the writer has closed, so the chunks stay well formed
  // and the signature alone is the cause of the refusal.
  if (!signature) {
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    file->Write("Broken!!", 8);
  }
  // The buffer is handed out rewound; a reader would otherwise start at its end.
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

std::vector<uint8_t> Filled(uint8_t value, size_t count = 256) { return std::vector<uint8_t>(count, value); }

TEST_F(SpriteFilterTest, ToneCurveFiles) {
  struct Case {
    const char* name;
    std::unique_ptr<SSystem::SSmartBuffer> file;
    int result;
    int red10;  // red entry 10 afterwards
    uint32_t flags;
  };
  // Each filter starts with red at 77 and flags 5. A file that reads well replaces everything:
  // with the header only, red is back at the identity (10) and flags at 0. A refused file changes
  // nothing: in the last case a good red chunk comes before the bad info chunk, yet red stays 77.
  // The info bytes 12, 0, 0, 0 read as 12, lowest byte first.
  Case cases[] = {
      {"header only", ToneFile({}), 0, 10, 0},
      {"wrong signature", ToneFile({{"red", Filled(9)}}, false), 1, 77, 5},
      {"red twice, the later wins", ToneFile({{"red", Filled(9)}, {"red", Filled(33)}}), 0, 33, 0},
      {"unknown chunk skipped", ToneFile({{"curve", Filled(1)}, {"info", {12, 0, 0, 0}}, {"red", Filled(3)}}), 0, 3, 12},
      {"long table chunk reads its first 256", ToneFile({{"red", Filled(4, 300)}, {"green", Filled(5)}}), 0, 4, 0},
      {"short table chunk", ToneFile({{"red", Filled(9, 255)}, {"green", Filled(5)}}), 1, 77, 5},
      {"short info chunk", ToneFile({{"red", Filled(9)}, {"info", {1, 2, 3}}}), 1, 77, 5},
  };
  // Taken by reference because a Case owns its file through a unique_ptr and cannot be copied.
  for (Case& c : cases) {
    ZGLSpriteFilterTone filter;
    uint8_t before[256];
    std::memset(before, 77, sizeof(before));
    filter.SetToneTables(before, nullptr, nullptr, nullptr, 5);
    EXPECT_EQ(filter.ReadToneFile(c.file.get()), c.result) << c.name;
    EXPECT_EQ(filter.GetToneTable(2)[10], c.red10) << c.name;
    EXPECT_EQ(filter.GetToneFlags(), c.flags) << c.name;
  }
  ZGLSpriteFilterTone filter;
  EXPECT_EQ(filter.LoadToneFile(u"/nonexistent/curve.tcf"), 1);
}

TEST_F(SpriteFilterTest, ToneStoredDataRoundTripsAndRefusesShortData) {
  ZGLSpriteFilterTone source;
  // A different amount for each channel, so tables stored or read in the wrong order would fail
  // the comparison below.
  source.MakeToneTables(3, 5, 7, 9, toneAdditional, 10);
  source.SetStrength(false);
  source.SetFilterParameter(12, 34);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(source.WriteObject(&file), 0);
  EXPECT_EQ(file.GetLength(), ZGLSpriteFilterTone::kStoredBytes);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteFilterTone copy;
  ASSERT_EQ(copy.ReadObject(&file), 0);
  EXPECT_FALSE(copy.GetStrength());
  EXPECT_EQ(copy.GetToneFlags(), 10u);
  EXPECT_EQ(copy.GetFilterParameter2(), 34);
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(std::memcmp(copy.GetToneTable(channel), source.GetToneTable(channel), 256), 0) << channel;
  }
  SSystem::SSmartBuffer shortFile;
  // One byte short of a full record. The bytes are zeros, so a reader that filled tables before
  // noticing the end would leave entry 10 at 0 instead of the identity's 10.
  std::vector<uint8_t> bytes(ZGLSpriteFilterTone::kStoredBytes - 1, 0);
  shortFile.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  shortFile.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteFilterTone untouched;
  EXPECT_EQ(untouched.ReadObject(&shortFile), 1);
  EXPECT_EQ(untouched.GetToneTable(0)[10], 10);
  // Duplicate hands over ownership, kept here by the unique_ptr; the cast pointer is just a typed
  // view of the same object.
  std::unique_ptr<ZGLObject> duplicate(source.Duplicate());
  auto* tone = vkl_cast<ZGLSpriteFilterTone>(duplicate.get());
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->GetToneTable(1)[0], source.GetToneTable(1)[0]);
}

TEST_F(SpriteFilterTest, ShadingOffProcessorPath) {
  auto image = MakePaintImage(64, 32, 0xFF204060);
  // The deviation is 32 * e / 256. Below 1 nothing is drawn (e 7 gives 0.875); from 1 to 8 the
  // blur fades in with transparency 256 - 32 * deviation, so e 8 gives 224 and e 64 reaches 0;
  // larger blurs stay at 0.
  struct Case {
    int e;
    size_t draws;
    uint32_t transparency;
  } cases[] = {{0, 0, 0}, {7, 0, 0}, {8, 1, 224}, {64, 1, 0}, {512, 1, 0}};
  for (const Case& c : cases) {
    ZGLSpriteFilterShadingOff filter;
    filter.SetFilterParameter(c.e, 0);
    RecordingContext context;
    filter.ApplyFilter(&context, image.get());
    ASSERT_EQ(context.draws.size(), c.draws) << c.e;
    if (c.draws != 0) {
      const auto& draw = context.draws[0];
      EXPECT_EQ(draw.param.nTransparency, c.transparency) << c.e;
      EXPECT_EQ(draw.param.nFlags, 0x88000000u);
      ASSERT_EQ(draw.image->GetSize().w, 16);
      // The 64 by 32 image is blurred at a quarter, 16 by 8, and stretched so that corner pixels
      // meet corner pixels. The ratio is therefore 63 / 15 and not 64 / 16.
      EXPECT_FLOAT_EQ(draw.affine.a11, 63.0f / 15.0f);
      EXPECT_FLOAT_EQ(draw.affine.a22, 31.0f / 7.0f);
    }
  }
}

TEST_F(SpriteFilterTest, ShadingOffOverColourAndTransition) {
  auto image = MakePaintImage(4, 4, 0xFF204060);
  ZGLSpriteFilterShadingOff filter;
  filter.SetOverColor(0x80FF0000);
  filter.SetFilterParameter(8, 128);
  RecordingContext context;
  filter.ApplyFilter(&context, image.get());
  ASSERT_EQ(context.fills.size(), 1u);
  // At a second parameter of 128 alpha and colour are both halved: 0x80 becomes 0x40, and 0xFF
  // becomes 255 * 128 >> 8 = 0x7F.
  EXPECT_EQ(static_cast<uint32_t>(context.fills[0][4]), 0x407F0000u);
  EXPECT_EQ(context.fills[0][2], 4);
  // The filter takes part in drawing only once transition is switched on; until then it works
  // through ApplyFilter alone.
  EXPECT_FALSE(filter.IsDrawingFilter());
  filter.SetTransition(true);
  EXPECT_TRUE(filter.IsDrawingFilter());
  // k is the second parameter and the caller's transparency is 30. At 128 the opacities give 128 *
  // 226 >> 8 = 113, so 256 - 113 = 143; k below 0 counts as 0, and at 256 nothing is drawn.
  struct Case {
    int k;
    size_t draws;
    uint32_t transparency;
  } cases[] = {{256, 0, 0}, {0, 1, 30}, {-4, 1, 30}, {128, 1, 143}};
  for (const Case& c : cases) {
    filter.SetFilterParameter(0, c.k);
    RecordingContext drawn;
    ZGLPaintParam param{};
    param.nTransparency = 30;
    filter.Draw(&drawn, &param, image.get());
    ASSERT_EQ(drawn.draws.size(), c.draws) << c.k;
    if (c.draws != 0) {
      EXPECT_EQ(drawn.draws[0].param.nTransparency, c.transparency) << c.k;
    }
  }
}

TEST_F(SpriteFilterTest, ShadingOffBlursOnPixels) {
  // A sharp white square on black comes back softened: its edge no longer
  // jumps from 0 to 255.
  auto image = MakePaintImage(64, 64, 0xFF000000);
  std::vector<uint32_t> pixels(64 * 64, 0xFF000000);
  for (int y = 16; y < 48; ++y) {
    for (int x = 16; x < 48; ++x) {
      pixels[y * 64 + x] = 0xFFFFFFFF;
    }
  }
  WritePaintPixels(*image, pixels);
  ZGLSpriteFilterShadingOff filter;
  filter.SetFilterParameter(128, 0);  // deviation 16, sigma 4 at a quarter
  ZGLPaintBuffer painter;
  filter.ApplyFilter(&painter, image.get());
  const std::vector<uint32_t> out = ReadPaintPixels(*image);
  // Three samples on row 32: the square's centre, its first white column (16) and a black column
  // twelve pixels outside it. The image is grey, so the low byte is enough, and the wide bounds
  // check the softening without fixing exact values.
  const int inside = out[32 * 64 + 32] & 0xFF;
  const int edge = out[32 * 64 + 16] & 0xFF;
  const int outside = out[32 * 64 + 4] & 0xFF;
  EXPECT_GT(inside, 200);
  EXPECT_GT(edge, 40);
  EXPECT_LT(edge, 215);
  EXPECT_LT(outside, 40);
}

// What the processor blur's steps draw one after another: two half-size
// reductions, the blur of the quarter, the stretch back through a painter.
std::vector<uint32_t> ShadingOffBySteps(const std::vector<uint32_t>& pixels, int width, int height, int e,
                                        const ZGLAffine* stack = nullptr) {
  auto image = MakePaintImage(width, height);
  WritePaintPixels(*image, pixels);
  // Each halving rounds up, so no size reaches 0: a width of 5 goes to 3 and then 2, and 1 stays
  // 1.
  const int w1 = (width + 1) / 2, h1 = (height + 1) / 2, w2 = (w1 + 1) / 2, h2 = (h1 + 1) / 2;
  auto half = MakePaintImage(w1, h1), quarter = MakePaintImage(w2, h2), temp = MakePaintImage(w2, h2);
  const double deviation = 32.0 * e / 256.0;
  {
    // The locks live in their own block so that they are released before the painter below draws
    // the quarter into the same image.
    ZGLSpriteFilterLock source(image.get(), lockRead), halfLock(half.get(), lockReadWrite),
        quarterLock(quarter.get(), lockReadWrite), tempLock(temp.get(), lockReadWrite);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(halfLock.record(), source.record()), 0);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(quarterLock.record(), halfLock.record()), 0);
    // Blurs the quarter in place with temp as working space. The deviation shrinks with the image
    // but never goes under 2: e 8 gives 1 * 0.25, raised to 2, while e 256 gives 8.
    EXPECT_EQ(zglGaussianBlur(quarterLock.record(), quarterLock.record(),
                              std::max(2.0f, static_cast<float>(deviation * 0.25)), tempLock.record(), 8),
              0);
  }
  // A quarter with a single row or column has no second pixel to stretch to, and w2 - 1 or h2 - 1
  // would divide by zero. Such images, 3 by 5 for one (quarter 1 by 2), come back unchanged.
  if (w2 > 1 && h2 > 1) {
    const ZGLAffine stretch = {float(width - 1) / float(w2 - 1), 0.0f, 0.0f, float(height - 1) / float(h2 - 1),
                               0.0f, 0.0f};
    ZGLPaintParam param{};
    param.nFlags = 0x88000000;
    param.pAffine = &stretch;
    // The fade meets full strength without a jump: a deviation of 1 gives 224, and 8 gives 256 -
    // 256 = 0, the value used beyond it.
    param.nTransparency = deviation <= 8.0 ? uint32_t(256 - std::lrint(deviation * 32.0)) : 0;
    ZGLPaintBuffer painter;
    if (stack != nullptr) {
      painter.SetTransformation(stack, 40);
    }
    EXPECT_EQ(painter.AttachTargetImage(image.get(), nullptr, nullptr), 0);
    EXPECT_EQ(painter.DrawImage(&param, quarter.get(), nullptr), 0);
    painter.DetachTargetImage();
  }
  return ReadPaintPixels(*image);
}

// The processor blur, run as one job over bands (the stretch back painted
// band by band within it), draws what its steps draw in turn: tiny and odd
// sizes (quarters of a single line or column, stretches of more than four
// rows a quarter line), faded small blurs, blurs past the fade, through
// the painter's transformation stack, on one processor and on several.
TEST_F(SpriteFilterTest, ShadingOffProcessorBlurDrawsWhatItsStepsDraw) {
  const ZGLAffine shift = {1.0f, 0.0f, 0.0f, 1.0f, 3.0f, -5.0f};
  struct Case {
    int width, height, e;
    const ZGLAffine* stack;
  } cases[] = {{1, 1, 256, nullptr},    {3, 5, 256, nullptr},     {5, 3, 8, nullptr},
               {7, 9, 256, nullptr},    {2, 40, 256, nullptr},    {37, 23, 100, nullptr},
               {130, 66, 256, nullptr}, {263, 257, 512, nullptr}, {520, 270, 64, nullptr},
               {1021, 133, 256, nullptr}, {201, 203, 256, &shift}};
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(size_t(c.width) * c.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // A scrambled but repeatable pattern: neighbours differ strongly, so a band that starts a
      // row off or blends a wrong line shows up, and every run starts from the same pixels.
      pixels[i] = static_cast<uint32_t>(i * 2654435761u) ^ static_cast<uint32_t>(i / c.width * 40503u);
    }
    // Worked out once per case and compared with every processor count, so the result may not
    // depend on how the work is divided.
    const std::vector<uint32_t> expected = ShadingOffBySteps(pixels, c.width, c.height, c.e, c.stack);
    for (const unsigned processors : {1u, 2u, 6u, 8u}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.e) +
                   " on " + std::to_string(processors));
      paint_test::ScopedPaintWorkers workers(processors);
      auto image = MakePaintImage(c.width, c.height);
      WritePaintPixels(*image, pixels);
      ZGLSpriteFilterShadingOff filter;
      filter.SetFilterParameter(c.e, 0);
      ZGLPaintBuffer painter;
      if (c.stack != nullptr) {
        painter.SetTransformation(c.stack, 40);
      }
      for (int run = 0; run < 2; ++run) {  // the second run on the kept levels
        // The filter writes into the image itself, so the second run needs the original pixels
        // again or it would blur a blurred image.
        WritePaintPixels(*image, pixels);
        filter.ApplyFilter(&painter, image.get());
        EXPECT_EQ(ReadPaintPixels(*image), expected) << run;
      }
    }
  }
}

TEST_F(SpriteFilterTest, StoredDataOfEachFilter) {
  ZGLSpriteFilterShadingOff shading;
  shading.SetDeviationScale(48);
  shading.SetOverColor(0x11223344);
  shading.SetTransition(true);
  shading.SetFilterParameter(3, 4);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(shading.WriteObject(&file), 0);
  // The part all filters share takes 32 bytes, as the loop below confirms; the deviation scale,
  // over colour and transition flag add 12.
  EXPECT_EQ(file.GetLength(), 44u);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The object is made from its registered name, so this also fails if the class is not registered
  // under exactly this string. The caller owns what the function returns.
  std::unique_ptr<VKLObject> made(ZGLObject::FindNewObjectFunc(u"ZorvikGL::ZGLSpriteFilterShadingOff")());
  auto* read = vkl_cast<ZGLSpriteFilterShadingOff>(made.get());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->ReadObject(&file), 0);
  EXPECT_EQ(read->GetDeviationScale(), 48u);
  EXPECT_EQ(read->GetOverColor(), 0x11223344u);
  EXPECT_TRUE(read->GetTransition());
  EXPECT_EQ(read->GetFilterParameter1(), 3);
  for (const char16_t* name : {u"ZorvikGL::ZGLSpriteFilter", u"ZorvikGL::ZGLSpriteFilterTransparencyDrawer"}) {
    std::unique_ptr<ZGLObject> filter(vkl_cast<ZGLObject>(ZGLObject::FindNewObjectFunc(name)()));
    SSystem::SSmartBuffer body;
    ASSERT_EQ(filter->WriteObject(&body), 0);
    EXPECT_EQ(body.GetLength(), 32u);
  }
}

TEST_F(SpriteFilterTest, StoredMaskPathsOpenOnlyThroughTheDocument) {
  ZorvikTest::TempDirectory folder;
  auto mask = MakePaintImage(16, 16, 0x40, formatGray, 8);
  const std::string full = folder / "mask.png";
  const std::u16string fullWide(full.begin(), full.end());
  ASSERT_EQ(mask->SaveImageFile(fullWide.c_str()), 0);
  // Builds the record by hand so that it can hold any path, even one no filter would load. The
  // order must match ReadObject: six floats of the transform (here the identity), the two
  // parameters, the alpha coefficient, then the path.
  auto stored = [](const std::u16string& path) {
    ZGLSpriteFilterBlendAlpha filter;
    filter.SetAlphaCoefficient(100);
    auto file = std::make_unique<SSystem::SSmartBuffer>();
    ZGLRecordWriter writer;
    writer.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).I32(0).I32(0).I32(100).String(
        SSystem::SString(path.c_str()));
    writer.WriteTo(file.get());
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  };
  {
    // An absolute path is refused without a scope that allows it.
    ZGLSpriteFilterBlendAlpha filter;
    EXPECT_EQ(filter.ReadObject(stored(fullWide).get()), 1);
    EXPECT_EQ(filter.GetMaskImage(), nullptr);
  }
  // Climbing out of the folder, a web address and a file URL are each refused when no scope is
  // open.
  for (const char16_t* refused : {u"../mask.png", u"http://localhost/mask.png", u"file:///tmp/mask.png"}) {
    ZGLSpriteFilterBlendAlpha filter;
    EXPECT_EQ(filter.ReadObject(stored(refused).get()), 1);
  }
  {
    // The second argument lets absolute paths through. The permission is bound to this object, so
    // the block keeps it from reaching the case below.
    ZGLStoredPathScope allowed(nullptr, true);
    ZGLSpriteFilterBlendAlpha filter;
    EXPECT_EQ(filter.ReadObject(stored(fullWide).get()), 0);
    EXPECT_NE(filter.GetMaskImage(), nullptr);
    EXPECT_EQ(filter.GetAlphaCoefficient(), 100);
  }
  {
    // A relative path goes to the document's opener.
    const std::u16string base(folder.Path().begin(), folder.Path().end());
    // Declared before the scope that points to it, so it is destroyed after that scope has ended.
    SSystem::SOffsetFileOpener opener(base.c_str(), u'/', new SSystem::SStandardFileOpener, true);
    // Absolute paths stay barred here; "mask.png" is found because the opener resolves it against
    // the temporary folder.
    ZGLStoredPathScope document(&opener, false);
    ZGLSpriteFilterBlendAlpha filter;
    EXPECT_EQ(filter.ReadObject(stored(u"mask.png").get()), 0);
    EXPECT_NE(filter.GetMaskImage(), nullptr);
    std::unique_ptr<ZGLObject> copy(filter.Duplicate());
    auto* blend = vkl_cast<ZGLSpriteFilterBlendAlpha>(copy.get());
    ASSERT_NE(blend, nullptr);
    EXPECT_NE(blend->GetMaskImage(), nullptr);
    // The copy has a mask image of its own, so changing or destroying one filter leaves the
    // other's mask intact.
    EXPECT_NE(blend->GetMaskImage(), filter.GetMaskImage());
  }
}

}  // namespace sprite_filter_test

// Bitmap fonts: files written from a system face at 16 and 24 pixels, the
// nearest entry and its scaling, the page cache with its pins across
// threads, the stock's weak references, and files that lie.
#include "common/zorvikgl/zgl_bitmap_font_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_font_writer.h"
#include "common/system/s_memory_reference_file.h"
#include "font_test_support.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using font_test::BitmapFontEntry;
using font_test::BitmapFontWriter;
using font_test::BitmapGlyphRecord;
using font_test::Glyph;
using font_test::ReadGlyph;
using font_test::Style;
using ZorvikGL::ZGLBitmapFontLoader;
using ZorvikGL::ZGLFont;
using ZorvikGL::ZGLGlyphMetrics;

// The text mixes kana, kanji, a plain capital, a letter with a descender and an accented one, so
// boxes of different sizes and origins all go through the loader.
const std::u16string kText = u"あいう漢字のAgé";

class BitmapFontTest : public font_test::FontFixture {
 protected:
  // A loader over bytes (kept alive by the fixture); 1 when Open refuses.
  int OpenLoader(ZGLBitmapFontLoader& loader, std::vector<uint8_t> bytes) {
    // Growing m_files moves the inner vectors but not their heap buffers, so the pointers held by
    // earlier memory files stay valid when a test opens a second loader.
    m_files.push_back(std::move(bytes));
    std::vector<uint8_t>& kept = m_files.back();
    return loader.Open(new SSystem::SMemoryReferenceFile(kept.data(), static_cast<unsigned>(kept.size())));
  }

  // As a fixture member this outlives the loaders, which are locals of the test bodies.
  std::vector<std::vector<uint8_t>> m_files;
};

// A glyph whose pixels tell it apart: values rise by 7 and wrap at 256, and since 7 is odd none
// repeats within 256 pixels. Seed 3 gives 3, 10, 17 and so on, so a shifted or mixed-up bitmap
// fails the comparison.
BitmapGlyphRecord Ramp(int32_t width, int32_t height, uint8_t seed) {
  BitmapGlyphRecord record = {width + 1, 1, 2, width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) {
    record.bitmap.push_back(static_cast<uint8_t>(seed + i * 7));
  }
  return record;
}

TEST_F(BitmapFontTest, EntrySizesServeUnchangedAndTheNearestIsScaled) {
  BitmapFontWriter writer = BitmapFontWriter::FromSystemFace(u"Default", {16, 24}, kText);
  ZGLBitmapFontLoader loader;
  ASSERT_EQ(OpenLoader(loader, writer.Build()), 0);
  EXPECT_EQ(loader.GetEntryCount(), 2u);
  for (int size : {16, 24}) {
    // The writer took its glyphs from this same face, so the system font at the entry's own size
    // gives the expected bytes: a stored glyph must come back without any scaling or rounding.
    ZGLFont system;
    const auto style = Style(u"Default", size);
    system.SetStyle(&style);
    ZorvikGL::ZGLFontObject* font = loader.NewFont(&style);
    for (char16_t code : kText) {
      const Glyph expected = ReadGlyph(system, code);
      const Glyph stored = ReadGlyph(*font, code);
      ASSERT_EQ(stored.result, 0);
      EXPECT_EQ(stored.coverage, expected.coverage);
      // The byte compare also covers the metrics that the coverage can't show, such as the
      // advance.
      EXPECT_EQ(std::memcmp(&stored.metrics, &expected.metrics, sizeof(ZGLGlyphMetrics)), 0);
    }
    // What NewFont returns belongs to the caller, and it is deleted while its loader still exists.
    delete font;
  }
  // 20 is nearer 24 (|20/24 - 1| = 0.17) than 16 (0.25): scaled by 213/256.
  const auto style20 = Style(u"any", 20);
  EXPECT_EQ(loader.FindNearestEntry(&style20)->size, 24u);
  ZorvikGL::ZGLFontObject* scaled = loader.NewFont(&style20);
  const auto style24 = Style(u"any", 24);
  // The 24 pixel font reads its entry unscaled and supplies the source metrics from which the
  // scaled ones are worked out below.
  ZorvikGL::ZGLFontObject* large = loader.NewFont(&style24);
  ZGLFont system20;
  const auto systemStyle20 = Style(u"Default", 20);
  system20.SetStyle(&systemStyle20);
  for (char16_t code : kText) {
    const Glyph source = ReadGlyph(*large, code);
    const Glyph glyph = ReadGlyph(*scaled, code);
    ASSERT_EQ(glyph.result, 0);
    const ZGLGlyphMetrics& m = source.metrics;
    // Advance and cell height round to the nearest: an advance of 24 gives (5112 + 128) >> 8 = 20.
    EXPECT_EQ(glyph.metrics.advance, (213 * m.advance + 128) >> 8);
    EXPECT_EQ(glyph.metrics.cellHeight, (213 * m.cellHeight + 128) >> 8);
    // The left edge rounds down and the right edge up, so the box covers all of the scaled ink.
    // With originX 3 and boxWidth 20 the left edge is 639 >> 8 = 2, the right edge (4899 + 255) >>
    // 8 = 20, and the width 18.
    EXPECT_EQ(glyph.metrics.originX, (213 * m.originX) >> 8);
    EXPECT_EQ(glyph.metrics.boxWidth, ((213 * (m.originX + m.boxWidth) + 255) >> 8) - glyph.metrics.originX);
    EXPECT_EQ(glyph.metrics.boxHeight, ((213 * (m.originY + m.boxHeight) + 255) >> 8) - glyph.metrics.originY);
    // The scaled ink looks like the face rendered at 20: the ink's mass
    // agrees within a fifth.
    const Glyph direct = ReadGlyph(system20, code);
    double scaledInk = 0;
    double directInk = 0;
    for (uint8_t v : glyph.coverage) scaledInk += v;
    for (uint8_t v : direct.coverage) directInk += v;
    // The added 1 keeps the tolerance above zero for a glyph with hardly any ink.
    EXPECT_NEAR(scaledInk, directInk, directInk * 0.2 + 1) << static_cast<unsigned>(code);
  }
  delete scaled;
  delete large;
}

TEST_F(BitmapFontTest, ScalingFadesOutAtTheEdges) {
  // A solid 4 x 4 square drawn at twice its size: inside full, the outer
  // ring fading, nothing outside the box.
  BitmapFontWriter writer;
  BitmapFontEntry entry;
  // Size 10 asked for at 20 makes the factor exactly two, so the expected values below carry no
  // rounding of the scale itself.
  entry.size = 10;
  entry.index.emplace_back('#', writer.AddGlyph({5, 0, 0, 4, 4, std::vector<uint8_t>(16, 255)}));
  writer.AddEntry(entry);
  ZGLBitmapFontLoader loader;
  ASSERT_EQ(OpenLoader(loader, writer.Build()), 0);
  const auto style = Style(u"any", 20);
  ZorvikGL::ZGLFontObject* font = loader.NewFont(&style);
  const Glyph glyph = ReadGlyph(*font, '#');
  ASSERT_EQ(glyph.result, 0);
  ASSERT_EQ(glyph.metrics.boxWidth, 8);
  ASSERT_EQ(glyph.metrics.boxHeight, 8);
  EXPECT_EQ(glyph.metrics.advance, 10);
  // Coverage is indexed by row * 8 + column, and target pixel n reads the source at n / 2. Pixel 3
  // falls at 1.5, between two full pixels; pixel 7 falls at 3.5, half way between the last full
  // pixel and the empty space beyond, so each such axis halves the value: 255, 127, 63.
  EXPECT_EQ(glyph.coverage[0], 255);           // (0, 0) samples source (0, 0)
  EXPECT_EQ(glyph.coverage[3 * 8 + 3], 255);
  EXPECT_EQ(glyph.coverage[7 * 8 + 7], 63);    // (3.5, 3.5): a quarter of full
  EXPECT_EQ(glyph.coverage[7 * 8 + 3], 127);   // half way out at the bottom
  // A buffer too small for the scaled box is refused and left alone.
  std::vector<uint8_t> small(63, 0xCD);
  ZGLGlyphMetrics metrics{};
  // 63 is one byte short of the 8 x 8 box, yet ample for the 16 bytes of the source glyph, so the
  // check has to use the scaled size. The 0xCD filling shows up a partial write.
  EXPECT_EQ(font->GetMetrics(small.data(), 63, &metrics, '#'), 1);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t v) { return v == 0xCD; }));
  delete font;
}

TEST_F(BitmapFontTest, CodesAboveTheBasicPlaneAreNeverFound) {
  BitmapFontWriter writer;
  BitmapFontEntry entry;
  // The two records differ in width, 2 against 3, so boxWidth alone tells which one a code led to.
  const uint32_t high = writer.AddGlyph(Ramp(2, 2, 9));
  const uint32_t own = writer.AddGlyph(Ramp(3, 3, 1));
  // 0x10041 cut to 16 bits would be 'A'; the flag bits above 20 are ignored.
  entry.index = {{'A', own}, {0x10041, high}, {0x1F600, high}, {0xF00042, own}};
  writer.AddEntry(entry);
  ZGLBitmapFontLoader loader;
  ASSERT_EQ(OpenLoader(loader, writer.Build()), 0);
  const auto style = Style(u"any", 16);
  // Here the loader itself serves as the font; a style has to be selected on it before glyphs are
  // read.
  ASSERT_EQ(loader.SetStyle(&style), 0);
  EXPECT_EQ(ReadGlyph(loader, 'A').metrics.boxWidth, 3);
  // 0xF00042 without the bits above the low twenty is 0x42, which is 'B'.
  EXPECT_EQ(ReadGlyph(loader, 'B').metrics.boxWidth, 3);
  // The index does hold this code and the next one, with a valid record behind them; the lookup
  // still answers 1, just as for 'C', which is not in the index.
  EXPECT_EQ(ReadGlyph(loader, 0x10041).result, 1);
  EXPECT_EQ(ReadGlyph(loader, 0x1F600).result, 1);
  EXPECT_EQ(ReadGlyph(loader, 'C').result, 1);
}

TEST_F(BitmapFontTest, RecordHeadersMustStayInsideTheirPage) {
  BitmapFontWriter writer;
  BitmapFontEntry entry;
  const BitmapGlyphRecord across = Ramp(30, 10, 3);
  // Pages are 65536 bytes. 'a' starts 20 bytes before the end of its page, room enough for its
  // header, and its 300 pixels run on into the next. 'b' starts 16 bytes before a page end, so its
  // header would be split and the glyph is refused.
  entry.index = {{'a', writer.AddGlyph(across, 65516)}, {'b', writer.AddGlyph(Ramp(2, 2, 5), 65520 + 65536)}};
  // The padding carries the data past the record of 'b', so its refusal comes from the page
  // boundary and not from a file that ends too early.
  writer.PadGlyphData(65520 + 65536 + 24);
  writer.AddEntry(entry);
  ZGLBitmapFontLoader loader;
  ASSERT_EQ(OpenLoader(loader, writer.Build()), 0);
  const auto style = Style(u"any", 16);
  loader.SetStyle(&style);
  const Glyph a = ReadGlyph(loader, 'a');
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.coverage, across.bitmap);  // continued on the next page
  EXPECT_EQ(ReadGlyph(loader, 'b').result, 1);
}

TEST_F(BitmapFontTest, PageLimitsFromTheRegisteredCacheSize) {
  ZorvikTest::TempDirectory folder;
  const std::vector<uint8_t> bytes = BitmapFontWriter::FromSystemFace(u"Default", {16}, u"A").Build();
  const std::string path = folder / "font.bin";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before it is registered.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const SSystem::SString widePath(path.c_str());
  struct Case {
    unsigned cacheKb;
    unsigned limit;
  };
  // The limit is the cache size in whole 64 KB pages, with a minimum of 2: 200 KB gives 3, while 0
  // and 64 KB are raised to 2. The last case amounts to 65537 pages, one more than 65536, and
  // comes out at 2 like a single page.
  for (const Case& c : {Case{64, 2}, Case{0, 2}, Case{4096, 64}, Case{200, 3}, Case{64 * 0x10001, 2}}) {
    ASSERT_EQ(ZGLBitmapFontLoader::RegisterFontFile(u"Stocked Bitmap", widePath, c.cacheKb), 0);
    // The global lock covers the lookup in the shared stock and the use of the loader found there.
    // The pointer is not kept for the next round, because registering the name again deletes that
    // loader.
    SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    auto* loader = vkl_cast<ZGLBitmapFontLoader>(ZGLFont::m_pFontStock->GetAs(u"Stocked Bitmap"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetPageLimit(), c.limit) << c.cacheKb;
  }
  // The capture has to exist before the failing calls. A file that can't be opened and one that
  // opens but holds no font both answer 1, and only the traced message tells them apart.
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(ZGLBitmapFontLoader::RegisterFontFile(u"x", u"/nonexistent/font.bin", 64), 1);
  const std::string notFont = folder / "text.txt";
  std::ofstream(notFont) << "not a font";
  EXPECT_EQ(ZGLBitmapFontLoader::RegisterFontFile(u"x", SSystem::SString(notFont.c_str()), 64), 1);
  EXPECT_NE(trace.All().find("failed to open bitmap font '/nonexistent/font.bin'\n"), std::string::npos);
  EXPECT_NE(trace.All().find("failed to load bitmap font '" + notFont + "'\n"), std::string::npos);
}

TEST_F(BitmapFontTest, FacadeUsesTheStockAndLetsGoOfAReplacedLoader) {
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "font.bin";
  const std::vector<uint8_t> bytes = BitmapFontWriter::FromSystemFace(u"DejaVu Sans", {16, 24}, u"Ag").Build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(ZGLBitmapFontLoader::RegisterFontFile(u"Pixel", SSystem::SString(path.c_str()), 64), 0);
  ZGLFont facade;
  const auto style = Style(u"Pixel", 24);
  // The facade finds the loader by the registered name, not by the name of the face the glyphs
  // were drawn from.
  ASSERT_EQ(facade.SetStyle(&style), 0);
  EXPECT_TRUE(facade.IsKindOf(&ZGLBitmapFontLoader::ZGLReferenceFont::m_RuntimeClass));
  EXPECT_EQ(ReadGlyph(facade, 'A').result, 0);
  ZorvikGL::ZGLFontObject* copy = facade.GetInnerFont()->NewFont(&style);
  // A new registration under the name deletes the old loader.
  ASSERT_EQ(ZGLBitmapFontLoader::RegisterFontFile(u"Pixel", SSystem::SString(path.c_str()), 64), 0);
  // Both reference fonts notice that their loader is gone and answer 1, although the new loader
  // has the same name and contents; neither switches over by itself.
  EXPECT_EQ(ReadGlyph(facade, 'A').result, 1);
  EXPECT_EQ(ReadGlyph(*copy, 'A').result, 1);
  EXPECT_EQ(copy->SetStyle(&style), 1);
  // Once its loader is gone a reference font makes system fonts.
  ZorvikGL::ZGLFontObject* fresh = copy->NewFont(&style);
  EXPECT_TRUE(fresh->IsKindOf(&ZGLFont::m_RuntimeClass));
  delete fresh;
  delete copy;
  // Setting the style again looks the name up afresh and so reaches the new loader.
  ASSERT_EQ(facade.SetStyle(&style), 0);
  EXPECT_EQ(ReadGlyph(facade, 'A').result, 0);
}

TEST_F(BitmapFontTest, ImplausibleFilesAndGlyphsAreRefused) {
  struct Case {
    const char* name;
    int open;   // what Open answers
    int read;   // what reading 'x' at size 16 answers when it opened
  };
  // Builds a file with one 4 x 4 glyph 'x' and the single defect that the name selects; "plain"
  // has none. Changes to the record must come before AddGlyph and changes to the entry before
  // AddEntry.
  auto build = [](const char* name) {
    BitmapFontWriter writer;
    BitmapFontEntry entry;
    BitmapGlyphRecord record = Ramp(4, 4, 1);
    std::string which = name;
    // All 2000 pixels are really stored and the reader's buffer holds 4096, so only the width
    // itself can be the ground for refusal.
    if (which == "box too wide") record = {5, 0, 0, 2000, 1, std::vector<uint8_t>(2000, 1)};
    if (which == "negative box") record = {5, 0, 0, -4, 4, {}};
    // The header still announces 4 x 4 = 16 pixels while only 3 bytes follow.
    if (which == "bitmap past the end") record.bitmap.resize(3);
    entry.index = {{'x', writer.AddGlyph(record)}};
    if (which == "size 0") entry.size = 0;
    if (which == "16 bits a pixel") entry.bitsPerPixel = 16;
    if (which == "count beyond the chunk") entry.countOverride = 0x20000000;
    if (which == "header past the end") entry.index.emplace_back('y', 4000);
    writer.AddEntry(entry);
    if (which == "skipped chunk") writer.AddForeignChunk("extra", 10);
    return writer.Build(which != "no glyph chunk");
  };
  // Faults in the entry, its index or the chunks make Open fail, even when a single index item is
  // bad. Faults in a glyph's box or pixels leave the file open and show only when that glyph is
  // read.
  const Case cases[] = {
      {"plain", 0, 0},
      {"skipped chunk", 0, 0},
      {"size 0", 1, 1},
      {"16 bits a pixel", 1, 1},
      {"count beyond the chunk", 1, 1},
      {"header past the end", 1, 1},
      {"no glyph chunk", 1, 1},
      {"box too wide", 0, 1},
      {"negative box", 0, 1},
      {"bitmap past the end", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLBitmapFontLoader loader;
    ASSERT_EQ(OpenLoader(loader, build(c.name)), c.open);
    if (c.open != 0) {
      EXPECT_EQ(loader.GetEntryCount(), 0u);
      continue;
    }
    const auto style = Style(u"any", 16);
    ASSERT_EQ(loader.SetStyle(&style), 0);
    ZGLGlyphMetrics metrics{};
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(loader.GetMetrics(buffer.data(), 4096, &metrics, 'x'), c.read);
  }
  // No size or no file: nothing is selected.
  ZGLBitmapFontLoader loader;
  ASSERT_EQ(OpenLoader(loader, build("plain")), 0);
  const auto zero = Style(u"any", 0);
  EXPECT_EQ(loader.SetStyle(&zero), 1);
  // NewFont still returns an object for a style that selects nothing; every read from it must then
  // fail, and the caller deletes it as usual.
  ZorvikGL::ZGLFontObject* font = loader.NewFont(&zero);
  EXPECT_EQ(ReadGlyph(*font, 'x').result, 1);
  delete font;
  EXPECT_EQ(loader.Open(nullptr), 1);
}

TEST_F(BitmapFontTest, EveryTruncationIsReadSafely) {
  const std::vector<uint8_t> whole = BitmapFontWriter::FromSystemFace(u"Default", {16, 24}, u"字A").Build();
  // The step grows with the length: every cut below 64 bytes is tried, then every second one, and
  // at 6400 bytes every 101st. This is dense over the headers and quick over the pixels.
  for (size_t length = 0; length < whole.size(); length += 1 + length / 64) {
    ZGLBitmapFontLoader loader;
    // Each cut gets a vector of exactly that length, so a read beyond the cut also leaves the
    // allocation. A refusal by Open is an acceptable outcome; the glyph results below are not
    // checked either, since a cut may or may not spare them.
    if (OpenLoader(loader, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length))) != 0) {
      continue;
    }
    // 20 matches neither stored size, so the reads through this font also take the scaling path.
    const auto style = Style(u"any", 20);
    ZorvikGL::ZGLFontObject* font = loader.NewFont(&style);
    for (unsigned code : {u'字', u'A'}) {
      ReadGlyph(*font, code);
      ReadGlyph(loader, code);
    }
    delete font;
    m_files.clear();
  }
}

TEST_F(BitmapFontTest, ThreadsShareTwoPagesOfCache) {
  // Glyphs on eight pages read by eight threads through a cache of two.
  BitmapFontWriter writer;
  BitmapFontEntry entry;
  std::vector<BitmapGlyphRecord> records;
  for (unsigned i = 0; i < 16; ++i) {
    records.push_back(Ramp(40, 40, static_cast<uint8_t>(i)));
    // Two glyphs share each 65536 byte page: 0 and 1 lie on the first, 14 and 15 on the eighth.
    entry.index.emplace_back(0x100 + i, writer.AddGlyph(records.back(), int64_t{i} * 32768 + 100));
  }
  writer.AddEntry(entry);
  ZGLBitmapFontLoader loader;
  loader.SetPageLimit(2);
  ASSERT_EQ(OpenLoader(loader, writer.Build()), 0);
  const auto style = Style(u"any", 16);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the loader and
    // records are shared by reference and outlive the joins below.
    threads.emplace_back([&, t] {
      // A font for each thread keeps the selected style private, so the loader's page cache is
      // what the threads contend for.
      ZorvikGL::ZGLFontObject* font = loader.NewFont(&style);
      for (unsigned round = 0; round < 200; ++round) {
        // Steps of 3 modulo 16 visit all sixteen glyphs in sixteen rounds and change the page
        // every time, while the factor 5 starts the threads at different glyphs. Thread 1 reads 5,
        // 8, 11, 14, 1 and so on.
        const unsigned i = (t * 5 + round * 3) % 16;
        const Glyph glyph = ReadGlyph(*font, 0x100 + i);
        wrong += glyph.result != 0 || glyph.coverage != records[i].bitmap;
      }
      delete font;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  // At most one page a reader was ever pinned beyond the limit.
  EXPECT_LE(loader.GetCachedPageCount(), 10u);
  // Read one after another, the pages are reused within the limit.
  ZGLBitmapFontLoader sequential;
  sequential.SetPageLimit(2);
  ASSERT_EQ(OpenLoader(sequential, writer.Build()), 0);
  sequential.SetStyle(&style);
  for (unsigned i = 0; i < 16; ++i) {
    EXPECT_EQ(ReadGlyph(sequential, 0x100 + i).coverage, records[i].bitmap);
  }
  // Eight pages were read in turn, so the count equals the limit only if old pages were given up
  // and the cache stayed full.
  EXPECT_EQ(sequential.GetCachedPageCount(), 2u);
}

}  // namespace

// The skin store: skins written by the tests with the engine's archive
// writer or as folders, read statically and on demand, their failures, sources that try
// to leave the skin, image sources with rectangles and frame parts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"
#include "skin_test_support.h"
#include "support/temp_directory.h"

namespace skin_manager_test {

using namespace ZorvikGL;
using skin_test::Entry;

// Adds nothing to the shared skin fixture; it names the suite for the tests below.
class SkinManagerTest : public skin_test::SkinFixture {};

// Counts the resources it makes.
class CountingSkinManager : public ZGLSkinManager {
 public:
  // The count goes up before the base class does the work, so it counts calls, including those
  // that end in null. It therefore shows when the manager turns to making a resource, not how many
  // it holds.
  SSystem::SObject* CreateResource(SSystem::SXMLDocument* element, SSystem::SFileInterface* stream) override {
    ++created;
    return ZGLSkinManager::CreateResource(element, stream);
  }
  int created = 0;
};

// A 16-bit mono PCM wave of n silent frames.
std::vector<uint8_t> Wave(unsigned frames) {
  std::vector<uint8_t> bytes;
  // Writes the low byte first, as the format wants: 22050 is 0x5622 and with size 4 becomes 22 56
  // 00 00.
  auto put = [&bytes](uint32_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
      bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  };
  // Copies exactly four characters, leaving out the terminating zero, so it may only be given
  // four-letter names.
  auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
  tag("RIFF");
  // The size field counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
  // the data header make 36, plus two bytes a frame. With 100 frames that is 236.
  put(36 + frames * 2, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  // Format 1 is plain PCM, followed by one channel, 22050 frames a second and 44100 bytes a
  // second, which is the rate times the 2-byte frame. The frame size and the 16 bits a sample come
  // last; these values have to agree with each other if the rate or width is changed.
  put(1, 2);
  put(1, 2);
  put(22050, 4);
  put(44100, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(frames * 2, 4);
  // Growing the vector with zeros writes the samples, since zero is silence in signed 16-bit PCM.
  bytes.resize(bytes.size() + frames * 2, 0);
  return bytes;
}

// Good entries are mixed with flawed ones: two ids on one source, a source with no file, one that
// is no image, an image, a style and a page without ids, and a resource tag the skin does not
// serve as an image. Several tests count on this mix; the stored-buffer count of 4, for example,
// is the number of distinct sources that exist.
const char kSystemInf[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<skin>\n"
    " <resource>\n"
    "  <image id=\"panel\" src=\"panel.png\"/>\n"
    "  <image id=\"panel2\" src=\"panel.png\"/>\n"
    "  <image id=\"dot\" src=\"dot.png\"/>\n"
    "  <image id=\"lost\" src=\"missing.png\"/>\n"
    "  <image id=\"broken\" src=\"broken.png\"/>\n"
    "  <image src=\"dot.png\"/>\n"
    "  <sound id=\"click\" src=\"click.wav\" way=\"static\"/>\n"
    "  <movie id=\"other\" src=\"dot.png\"/>\n"
    " </resource>\n"
    " <declare_style>\n"
    "  <style id=\"bar\"><arrange type=\"horz\"/></style>\n"
    "  <style><arrange type=\"vert\"/></style>\n"
    " </declare_style>\n"
    " <page id=\"main\" width=\"64\" height=\"32\"/>\n"
    " <window id=\"dialog\" bg=\"panel\"/>\n"
    " <page width=\"1\"/>\n"
    "</skin>\n";

// There is no entry for missing.png, which is what makes the id "lost" fail. The 2 x 3 size of
// dot.png is also relied on below, both for pixel (1, 2) and for the frame's corner part.
std::vector<Entry> SampleEntries() {
  return {Entry{u"panel.png", skin_test::CellPng(64, 64)}, Entry{u"dot.png", skin_test::Png(2, 3, 0xFF112233)},
          Entry{u"broken.png", skin_test::TextBytes("not an image")}, Entry{u"click.wav", Wave(100)}};
}

// The same text and entries go into the archive here and into the folder writer, so both forms
// describe one skin.
std::vector<uint8_t> SampleSkin() { return skin_test::SkinBytes(kSystemInf, SampleEntries()); }

// It returns void because the fatal assertion needs that. A failed open leaves only this helper,
// so the calling test carries on with the failure recorded.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

// A folder skin: "system.inf" with the text and the entries as files.
void WriteSkinFolder(const std::string& folder, const std::string& systemInf, const std::vector<Entry>& entries) {
  WriteBytes(folder + "/system.inf", skin_test::TextBytes(systemInf));
  for (const Entry& entry : entries) {
    // The name is narrowed character by character, which is right only for ASCII entry names.
    WriteBytes(folder + "/" + std::string(entry.name.begin(), entry.name.end()), entry.bytes);
  }
}

// What a widget sees of a skin: which ids answer, and with what.
std::string SkinLookups(ZGLSkinManager& skin) {
  // The answers are gathered in one string so that two skins can be compared with a single check.
  // A resource that answers nothing still leaves its id and a semicolon, as in "lost=;", so a
  // mismatch shows which id differs.
  std::string seen;
  for (const char16_t* id : {u"panel", u"panel2", u"dot", u"lost", u"broken", u"other", u"click"}) {
    seen += std::string(id, id + std::char_traits<char16_t>::length(id)) + "=";
    if (ZGLImageObject* image = skin.GetImage(id)) {
      const ZGLSize size = image->GetSize();
      seen += "image " + std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
              std::to_string(paint_test::ReadPaintPixel(*image, 1, 2));
    }
    seen += skin.GetAudioPlayer(id) != nullptr ? "sound" : "";
    seen += ";";
  }
  for (const char16_t* id : {u"bar", u"main", u"dialog"}) {
    // These three ids are not written out; their fixed order and the semicolons tell them apart.
    // Each is asked for both as a style and as a page, so an id answering in the wrong table shows
    // up too.
    SSystem::SXMLDocument* style = skin.GetDeclaredStyle(id);
    SSystem::SXMLDocument* page = skin.GetPageElement(id);
    seen += style != nullptr ? "style " : "";
    // The default of -1 makes a page without a width, such as "dialog", differ from one with a
    // width of 0.
    seen += page != nullptr ? "page " + std::to_string(page->GetAttrNumber(u"width", -1)) : "";
    seen += ";";
  }
  return seen;
}

// Returns a temporary string. Its GetString() pointer is good only until the end of the full
// expression, so callers pass it straight into the call instead of storing it.
SSystem::SString Text16(const std::string& text) { return SSystem::SString(text.c_str()); }

TEST_F(SkinManagerTest, ResourcesStylesAndPagesAreFoundById) {
  // One set of expectations runs for both ways of reading, so a caller must not be able to tell
  // from the lookups which one was used.
  for (const bool staticResources : {true, false}) {
    SCOPED_TRACE(staticResources ? "static" : "on demand");
    CountingSkinManager skin;
    auto file = skin_test::MemoryFile(SampleSkin());
    ASSERT_EQ(skin.ReadSkinFile(file.get(), staticResources), 0);
    ZGLImageObject* panel = skin.GetImage(u"panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSize().w, 64);
    EXPECT_EQ(paint_test::ReadPaintPixel(*panel, 20, 20), skin_test::CellColor(20, 20));
    ASSERT_NE(skin.GetImage(u"dot"), nullptr);
    EXPECT_EQ(paint_test::ReadPaintPixel(*skin.GetImage(u"dot"), 1, 2), 0xFF112233u);
    // These three fail for different reasons: no file, bytes that do not decode, and a "movie"
    // tag. None of them makes the read itself fail, so a skin with some bad resources stays
    // usable.
    EXPECT_EQ(skin.GetImage(u"lost"), nullptr);
    EXPECT_EQ(skin.GetImage(u"broken"), nullptr);
    EXPECT_EQ(skin.GetImage(u"other"), nullptr);
    EXPECT_EQ(skin.GetImage(u"Panel"), nullptr);  // ids are case-sensitive
    EXPECT_NE(skin.GetAudioPlayer(u"click"), nullptr);
    EXPECT_EQ(skin.GetImage(u"click"), nullptr);
    EXPECT_EQ(skin.GetAudioPlayer(u"panel"), nullptr);
    SSystem::SXMLDocument* style = skin.GetDeclaredStyle(u"bar");
    ASSERT_NE(style, nullptr);
    EXPECT_GE(style->FindChild(SSystem::SXMLDocument::nodeElement, u"arrange"), 0);
    // Styles and pages are looked up separately: "main" exists as a page but not as a style, and
    // "bar" the other way round.
    EXPECT_EQ(skin.GetDeclaredStyle(u"main"), nullptr);
    ASSERT_NE(skin.GetPageElement(u"main"), nullptr);
    EXPECT_EQ(skin.GetPageElement(u"main")->GetAttrNumber(u"width", 0), 64);
    ASSERT_NE(skin.GetPageElement(u"dialog"), nullptr);
    // Pages and windows share one lookup, and only the tag of the returned element tells them
    // apart.
    EXPECT_EQ(skin.GetPageElement(u"dialog")->m_strTag, u"window");
    EXPECT_EQ(skin.GetPageElement(u"bar"), nullptr);
  }
}

TEST_F(SkinManagerTest, OnDemandResourcesAreMadeOnceFromOneStoredBufferPerSource) {
  CountingSkinManager skin;
  auto file = skin_test::MemoryFile(SampleSkin());
  ASSERT_EQ(skin.ReadSkinFile(file.get(), false), 0);
  // Reading on demand stores the source bytes and makes no objects, so both counts start at zero.
  EXPECT_EQ(skin.created, 0);
  EXPECT_EQ(skin.GetResourceCount(), 0u);
  // panel and panel2 share panel.png; the missing source is not kept.
  EXPECT_EQ(skin.GetResourceDataCount(), 4u);
  EXPECT_NE(skin.GetResourceData(u"panel.png"), nullptr);
  EXPECT_EQ(skin.GetResourceData(u"missing.png"), nullptr);
  ZGLImageObject* first = skin.GetImage(u"panel");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(skin.created, 1);
  // The second request must hand back the first object without another creation; widgets can then
  // share one image by id.
  EXPECT_EQ(skin.GetImage(u"panel"), first);
  EXPECT_EQ(skin.GetResource(u"panel"), first);
  EXPECT_EQ(skin.created, 1);
  ZGLImageObject* second = skin.GetImage(u"panel2");
  ASSERT_NE(second, nullptr);
  // Sharing a source shares only the stored bytes. Each id gets an object of its own, so "panel2"
  // costs a second creation.
  EXPECT_NE(second, first);
  EXPECT_EQ(skin.created, 2);
  EXPECT_EQ(paint_test::ReadPaintPixel(*second, 40, 40), skin_test::CellColor(40, 40));
  // A broken resource is tried on each request and stays null.
  EXPECT_EQ(skin.GetImage(u"broken"), nullptr);
  // What nothing shows can be cleaned up, and is made again when asked for.
  skin.CleanupResource();
  EXPECT_EQ(skin.GetResourceCount(), 0u);
  // The requests for "broken" may have raised the count as well, so the later check looks only at
  // the difference of one.
  const int before = skin.created;
  // The image was deleted by the cleanup, but its stored source was kept, which is why it can be
  // made anew. Pointers taken before the cleanup, such as first and second, must not be used any
  // more.
  EXPECT_NE(skin.GetImage(u"panel"), nullptr);
  EXPECT_EQ(skin.created, before + 1);
}

TEST_F(SkinManagerTest, BrokenSkinsReturnOneAndDropThePreviousSkin) {
  ZorvikTest::TempDirectory folder;
  const std::string good = folder / "good.skin";
  {
    const std::vector<uint8_t> bytes = SampleSkin();
    FILE* out = fopen(good.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  const std::vector<uint8_t> archiveBytes = SampleSkin();
  // Forty bytes keep the start of a valid archive and lose the rest, so this case differs from
  // data that was no archive to begin with.
  std::vector<uint8_t> cut(archiveBytes.begin(), archiveBytes.begin() + 40);
  // The cases fail at successive stages: opening the archive, finding "system.inf", parsing it,
  // and finding its root. "skins" is well-formed XML with the wrong root name, so parsing alone
  // does not make a skin.
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not an archive", skin_test::TextBytes("<skin/>")},
      {"cut archive", cut},
      {"no system.inf", skin_test::ArchiveBytes({Entry{u"other.inf", skin_test::TextBytes("<skin/>")}})},
      {"system.inf not XML", skin_test::SkinBytes("<skin><resource></skin", {})},
      {"no skin root", skin_test::SkinBytes("<skins><resource/></skins>", {})},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLSkinManager skin;
    // A good skin is loaded first in each round. Without it the null lookups below would pass for
    // a manager that had merely never held anything.
    ASSERT_EQ(skin.ReadSkinFile(SSystem::SString(good.c_str()).GetString(), true), 0);
    ASSERT_NE(skin.GetImage(u"panel"), nullptr);
    auto file = skin_test::MemoryFile(c.bytes);
    EXPECT_EQ(skin.ReadSkinFile(file.get(), true), 1);
    EXPECT_EQ(skin.GetImage(u"panel"), nullptr);
    EXPECT_EQ(skin.GetResourceCount(), 0u);
    EXPECT_EQ(skin.GetDeclaredStyle(u"bar"), nullptr);
    EXPECT_EQ(skin.GetPageElement(u"main"), nullptr);
  }
  ZGLSkinManager skin;
  EXPECT_EQ(skin.ReadSkinFile(SSystem::SString((folder / "absent.skin").c_str()).GetString(), false), 1);
  // The cast picks the overload that takes a path; a bare nullptr would fit the file overload as
  // well and not compile.
  EXPECT_EQ(skin.ReadSkinFile(static_cast<const char16_t*>(nullptr), false), 1);
  // A skin with an empty root is a skin.
  auto empty = skin_test::MemoryFile(skin_test::SkinBytes("<skin/>", {}));
  EXPECT_EQ(skin.ReadSkinFile(empty.get(), false), 0);
}

TEST_F(SkinManagerTest, AFolderSkinAnswersAsTheSameSkinArchived) {
  ZorvikTest::TempDirectory folder;
  WriteSkinFolder(folder.Path(), kSystemInf, SampleEntries());
  const std::string archive = folder / "sample.skin";
  // The archive holds the same text and entries as the folder, so any difference between the two
  // readings comes from the reader.
  WriteBytes(archive, SampleSkin());
  for (const bool staticResources : {true, false}) {
    SCOPED_TRACE(staticResources ? "static" : "on demand");
    ZGLSkinManager fromArchive;
    ASSERT_EQ(fromArchive.ReadSkinFile(Text16(archive).GetString(), staticResources), 0);
    ZGLSkinManager fromFolder;
    ASSERT_EQ(fromFolder.ReadSkinFile(Text16(folder.Path()).GetString(), staticResources), 0);
    const std::string expected = SkinLookups(fromArchive);
    // Guards the comparison that follows: two skins that both answered nothing would be equal too.
    EXPECT_NE(expected.find("panel=image 64x64"), std::string::npos) << expected;
    EXPECT_EQ(SkinLookups(fromFolder), expected);
    if (!staticResources) {
      EXPECT_EQ(fromFolder.GetResourceDataCount(), fromArchive.GetResourceDataCount());
    }
  }
  // A folder without "system.inf" is no skin, and drops the one before.
  ZorvikTest::TempDirectory bare;
  ZGLSkinManager skin;
  ASSERT_EQ(skin.ReadSkinFile(Text16(folder.Path()).GetString(), true), 0);
  // The failed read must clear the manager even though the folder itself exists and opens.
  EXPECT_EQ(skin.ReadSkinFile(Text16(bare.Path()).GetString(), true), 1);
  EXPECT_EQ(skin.GetImage(u"panel"), nullptr);
  EXPECT_EQ(skin.GetPageElement(u"main"), nullptr);
}

TEST_F(SkinManagerTest, FolderSourcesThatLeaveTheFolderAreRefusedUnlessAllowed) {
  ZorvikTest::TempDirectory root;
  // The skin lies one level below the temporary root, so outside.png is a real file that the
  // sources can reach but that is not part of the skin.
  const std::string skinFolder = root / "skin";
  const std::string outside = root / "outside.png";
  ASSERT_EQ(mkdir(skinFolder.c_str(), 0700), 0);
  // The folder has to exist for "images/../../outside.png" to resolve on disk: down into images,
  // up to the skin, up again to the root.
  ASSERT_EQ(mkdir((skinFolder + "/images").c_str(), 0700), 0);
  WriteBytes(outside, skin_test::Png(2, 2, 0xFF0000FF));
  // Five sources end at outside.png, by absolute path, by climbing, by climbing after a step down,
  // through a link and as a file URL. "inner" and "plain" end inside, so refusing each link or
  // each source would fail the test as well.
  const std::string inf =
      "<skin><resource>"
      "<image id='rooted' src='" + outside + "'/>"
      "<image id='up' src='../outside.png'/>"
      "<image id='deeper' src='images/../../outside.png'/>"
      "<image id='link' src='escape.png'/>"
      "<image id='url' src='file://" + outside + "'/>"
      "<image id='inner' src='alias.png'/>"
      "<image id='plain' src='dot.png'/>"
      "</resource></skin>";
  WriteSkinFolder(skinFolder, inf, {Entry{u"dot.png", skin_test::Png(2, 2, 0xFF00FF00)}});
  // A link's target is read relative to the folder that holds the link, so this one ends in the
  // root beside the skin folder, while alias.png stays within it.
  ASSERT_EQ(symlink("../outside.png", (skinFolder + "/escape.png").c_str()), 0);
  ASSERT_EQ(symlink("dot.png", (skinFolder + "/alias.png").c_str()), 0);
  const char16_t* leaving[] = {u"rooted", u"up", u"deeper", u"link", u"url"};
  for (const bool staticResources : {true, false}) {
    SCOPED_TRACE(staticResources ? "static" : "on demand");
    ZGLSkinManager skin;
    ASSERT_EQ(skin.ReadSkinFile(Text16(skinFolder).GetString(), staticResources), 0);
    EXPECT_NE(skin.GetImage(u"plain"), nullptr);
    EXPECT_NE(skin.GetImage(u"inner"), nullptr);  // a link that stays inside
    for (const char16_t* id : leaving) {
      SCOPED_TRACE(std::string(id, id + std::char_traits<char16_t>::length(id)));
      EXPECT_EQ(skin.GetImage(id), nullptr);
      // A refused source is reported in the same way as an id that does not exist, with a result
      // of 1.
      ZGLImageRegion region;
      EXPECT_EQ(skin.ResolveImageSource(region, id), 1);
    }
    // A caller that allows them reads the files they name.
    skin.SetAllowOutsideSources(true);
    // The skin is read anew with the flag already set, so it is in force both while static
    // resources are made and when on-demand ones are asked for.
    ASSERT_EQ(skin.ReadSkinFile(Text16(skinFolder).GetString(), staticResources), 0);
    for (const char16_t* id : {u"rooted", u"up", u"deeper", u"link", u"url"}) {
      SCOPED_TRACE(std::string(id, id + std::char_traits<char16_t>::length(id)));
      ZGLImageObject* image = skin.GetImage(id);
      ASSERT_NE(image, nullptr);
      // Only outside.png has this colour; dot.png is 0xFF00FF00. The pixel thus proves that the
      // outside file was read and not some file within the skin.
      EXPECT_EQ(paint_test::ReadPaintPixel(*image, 1, 1), 0xFF0000FFu);
    }
  }
}

// A view of bytes that cannot seek, as a network stream.
class StreamFile : public SSystem::SMemoryReferenceFile {
 public:
  using SMemoryReferenceFile::SMemoryReferenceFile;
  // The bytes are still in memory; only this answer changes, which is enough to send the manager
  // down the path for streams.
  bool IsSeekable() override { return false; }
};

TEST_F(SkinManagerTest, AStreamIsReadThroughMemory) {
  // The streams work on this vector's data through a pointer, so it must stay alive and unchanged
  // until both reads are done.
  std::vector<uint8_t> bytes = SampleSkin();
  StreamFile stream(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLSkinManager skin;
  ASSERT_EQ(skin.ReadSkinFile(&stream, false), 0);
  EXPECT_NE(skin.GetImage(u"dot"), nullptr);
  // Stopping after 100 bytes imitates a connection that ends early. The read fails and the image
  // from the earlier skin is gone.
  StreamFile cut(bytes.data(), 100);
  EXPECT_EQ(skin.ReadSkinFile(&cut, false), 1);
  EXPECT_EQ(skin.GetImage(u"dot"), nullptr);
}

TEST_F(SkinManagerTest, SourcesThatLeaveTheSkinAreRefusedUnlessAllowed) {
  // In an archive the spelling alone decides: "images/../dot.png" would end at an entry inside the
  // skin, yet its ".." is enough to have it refused.
  const std::string inf =
      "<skin><resource>"
      "<image id=\"rooted\" src=\"/dot.png\"/>"
      "<image id=\"up\" src=\"images/../dot.png\"/>"
      "<image id=\"url\" src=\"file:///dot.png\"/>"
      "<image id=\"plain\" src=\"dot.png\"/>"
      "</resource></skin>";
  const std::vector<uint8_t> bytes = skin_test::SkinBytes(inf, {Entry{u"dot.png", skin_test::Png(2, 2, 0xFF00FF00)}});
  for (const bool staticResources : {true, false}) {
    ZGLSkinManager skin;
    auto file = skin_test::MemoryFile(bytes);
    ASSERT_EQ(skin.ReadSkinFile(file.get(), staticResources), 0);
    EXPECT_NE(skin.GetImage(u"plain"), nullptr);
    EXPECT_EQ(skin.GetImage(u"rooted"), nullptr);
    EXPECT_EQ(skin.GetImage(u"up"), nullptr);
    EXPECT_EQ(skin.GetImage(u"url"), nullptr);
    ZGLImageRegion region;
    EXPECT_EQ(skin.ResolveImageSource(region, u"rooted"), 1);
    // A caller that allows them gets the archive's reading of the name.
    skin.SetAllowOutsideSources(true);
    // The first memory file has already been read through, so the second read gets a fresh one
    // over the same bytes.
    auto again = skin_test::MemoryFile(bytes);
    ASSERT_EQ(skin.ReadSkinFile(again.get(), staticResources), 0);
    EXPECT_NE(skin.GetImage(u"rooted"), nullptr);
  }
}

TEST_F(SkinManagerTest, ImageSourcesWithRectangles) {
  ZGLSkinManager skin;
  auto file = skin_test::MemoryFile(SampleSkin());
  ASSERT_EQ(skin.ReadSkinFile(file.get(), true), 0);
  // The field rect tells whether pRect is set, while expected is compared in every case, because
  // the region's rectangle is filled in even when it is not to be used.
  struct Case {
    const char16_t* text;
    int result;
    bool rect;
    ZGLImageRect expected;
  } cases[] = {
      {u"panel", 0, false, {0, 0, 64, 64}},
      {u"panel:RECT(0,32,64,16)", 0, true, {0, 32, 64, 16}},
      {u" panel : RECT ( 16 , 8 , 4 , 2 ) trailing", 0, true, {16, 8, 4, 2}},
      {u"panel:RECT(0,0,0,16)", 0, false, {0, 0, 0, 16}},        // width 0: kept, not used
      {u"panel:RECT(0,32,64,16", 0, true, {0, 32, 64, 16}},      // no ")": as complete
      {u"panel;RECT(0,32,64,16)", 0, false, {0, 0, 64, 64}},     // other suffix
      {u"panel:Rect(0,32,64,16)", 0, false, {0, 0, 64, 64}},     // other word
      {u"panel:RECT(1,2", 0, false, {1, 2, 64, 64}},             // numbers read before the fault stay
      {u"panel:RECT(48,40,32,32)", 0, true, {48, 40, 16, 24}},   // clipped to the image
      {u"panel:RECT(-8,-4,16,16)", 0, true, {0, 0, 8, 12}},
      {u"panel:RECT(100,0,10,10)", 0, false, {100, 0, 10, 10}},  // wholly outside
      {u"panel:RECT(2147483647,0,2147483647,5)", 0, false, {2147483647, 0, 2147483647, 5}},
      {u"nothing", 1, false, {0, 0, 0, 0}},
      {u"", 1, false, {0, 0, 0, 0}},
  };
  // Clipping works on the edges of the 64 x 64 image. RECT(48,40,32,32) keeps 64 - 48 = 16 by 64 -
  // 40 = 24. RECT(-8,-4,16,16) ends at x 8 and y 12, which leaves 8 x 12 from the origin. For the
  // pair of 2147483647 values, x + w does not fit an int, so the test for "outside" must not rest
  // on that plain sum. "RECT(1,2" replaces x and y and leaves the default 64 x 64.
  for (const Case& c : cases) {
    const std::string label(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    SCOPED_TRACE(label);
    ZGLImageRegion region;
    // A junk pointer, never followed, stands in for a reused region: a failed call has to set it
    // to null and not merely leave it alone.
    region.pImage = reinterpret_cast<ZGLImageObject*>(&region);  // overwritten
    EXPECT_EQ(skin.ResolveImageSource(region, c.text), c.result);
    EXPECT_EQ(region.pImage, c.result == 0 ? skin.GetImage(u"panel") : nullptr);
    EXPECT_EQ(region.pRect != nullptr, c.rect);
    if (region.pRect != nullptr) {
      // The pointer leads into the region itself. That is why copying needs care: a member-wise
      // copy would still point at the source's rectangle and dangle once that region is gone.
      EXPECT_EQ(region.pRect, &region.rect);
    }
    EXPECT_EQ(region.rect.x, c.expected.x);
    EXPECT_EQ(region.rect.y, c.expected.y);
    EXPECT_EQ(region.rect.w, c.expected.w);
    EXPECT_EQ(region.rect.h, c.expected.h);
    // A copy points at its own rectangle.
    const ZGLImageRegion copy = region;
    EXPECT_EQ(copy.pRect != nullptr, c.rect);
    if (copy.pRect != nullptr) {
      EXPECT_EQ(copy.pRect, &copy.rect);
    }
  }
  ZGLImageRegion region;
  // A null text is an ordinary failure with result 1, like the empty one in the table.
  EXPECT_EQ(skin.ResolveImageSource(region, nullptr), 1);
}

TEST_F(SkinManagerTest, FramePartsComeFromTheSkinsImageSources) {
  ZGLSkinManager skin;
  auto file = skin_test::MemoryFile(SampleSkin());
  ASSERT_EQ(skin.ReadSkinFile(file.get(), false), 0);
  SSystem::SXMLDocument document;
  // The style has two "image" children on purpose. The second names only "dot" for the upper left
  // corner, and the pixel check at (1, 1) shows that the first one is used.
  const char16_t kStyle[] =
      u"<style><image upper_left=\"panel:RECT(0,0,4,4)\" upper=\"panel:RECT(16,0,8,4)\" "
      u"upper_right=\"panel:RECT(32,0,4,4)\" left=\"panel:RECT(0,16,4,8)\" pane=\"panel:RECT(16,16,8,8)\" "
      u"right=\"panel:RECT(32,16,4,8)\" under_left=\"panel:RECT(48,0,4,4)\" under=\"panel:RECT(48,16,8,4)\" "
      u"under_right=\"dot\"/><image upper_left=\"dot\"/></style>";
  SSystem::SStringParser parser(kStyle);
  SSystem::SXMLDocument::EntityTable entities;
  ASSERT_EQ(document.ParseContents(parser, entities, nullptr), 0);
  // The parsed text hangs below the document object, so the "style" element is its first child.
  // The pointer is borrowed and lives as long as the document.
  SSystem::SXMLDocument* style = document.m_arrayChildren[0];
  ZGLSpriteFrame::Parts parts;
  ZGLSpriteFrame::ReadFrameParts(&skin, parts, style);
  const ZGLSpriteFrame::PartEntry& pane = parts.entries[ZGLSpriteFrame::partPane];
  EXPECT_EQ(pane.pImage, skin.GetImage(u"panel"));
  EXPECT_TRUE(pane.bUseRect);
  EXPECT_EQ(pane.rect.x, 16);
  const ZGLSpriteFrame::PartEntry& corner = parts.entries[ZGLSpriteFrame::partUnderRight];
  EXPECT_EQ(corner.pImage, skin.GetImage(u"dot"));
  // Without a RECT the part does not use a rectangle, yet its rect still holds the image's size, 2
  // x 3, because the layout needs a size for the corner.
  EXPECT_FALSE(corner.bUseRect);
  EXPECT_EQ(corner.rect.w, 2);  // the whole image's size places it
  EXPECT_EQ(corner.rect.h, 3);
  ZGLSpriteFrame frame;
  frame.SetParts(parts);
  // The 4-pixel corners stay and the middle takes the rest, giving 24 x 16. The upper edge is 8
  // wide in the sheet and has to cover 16 here.
  frame.SetSize(4 + 16 + 4, 4 + 8 + 4);
  ASSERT_NE(frame.GetImage(), nullptr);
  ZGLImageObject& image = *frame.GetImage();
  EXPECT_EQ(image.GetSize().w, 24);
  // Each part shows its own cell of the sheet.
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 1, 1), skin_test::CellColor(0, 0));     // red
  // The points are chosen by region: x 4 to 19 is the stretch between the corners, and y 12 to 15
  // the bottom row. So (10, 1) is the upper edge, (12, 8) the pane and (21, 13) the lower right
  // corner.
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 10, 1), skin_test::CellColor(16, 0));   // green
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 22, 1), skin_test::CellColor(32, 0));   // blue
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 12, 8), skin_test::CellColor(16, 16));  // dark green
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 1, 13), skin_test::CellColor(48, 0));   // white
  EXPECT_EQ(paint_test::ReadPaintPixel(image, 21, 13), 0xFF112233u);
  // Without an "image" child nothing changes.
  ZGLSpriteFrame::Parts untouched;
  // This passes the second "image" element itself, which has no children, so the parts keep their
  // initial null images.
  ZGLSpriteFrame::ReadFrameParts(&skin, untouched, document.m_arrayChildren[0]->m_arrayChildren[1]);
  EXPECT_EQ(untouched.entries[0].pImage, nullptr);
}

TEST_F(SkinManagerTest, ResourceOperationsAreCreatableByNameAndKeepTheirRules) {
  std::unique_ptr<VKLObject> created(ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSkinManager"))());
  auto* skin = vkl_cast<ZGLSkinManager>(created.get());
  ASSERT_NE(skin, nullptr);
  ZGLResourceProducer* producer = skin;
  auto image = sprite_test::MakeImage(4, 4, 0xFF0000FF);
  ZGLImageObject* raw = image.release();
  // The manager takes over the released image; raw is kept only to compare against and to give to
  // the sprite, and must not be deleted here.
  EXPECT_EQ(skin->SetResource(u"own", raw), 0);
  EXPECT_EQ(producer->GetResource(u"own"), raw);
  EXPECT_EQ(skin->GetImage(u"own"), raw);
  ZGLSprite sprite;
  sprite.SetImage(raw, nullptr);
  // The sprite still shows the image, so the cleanup has to leave it, although it was set by hand
  // and has no source in a skin to be made from again.
  skin->CleanupResource();
  EXPECT_EQ(skin->GetImage(u"own"), raw);
  // The sprite lets go before the resources are removed, so it is not left pointing at an image
  // the manager has dropped.
  sprite.SetImage(nullptr, nullptr);
  skin->RemoveSkinResource();
  EXPECT_EQ(skin->GetResourceCount(), 0u);
}

}  // namespace skin_manager_test

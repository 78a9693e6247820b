// The media container's reader and the tag syntax of its description: the
// tag text's cases in both directions, and containers written by an
// independent implementation of the layout (media_layout.py).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_memory_reference_file.h"
#include "support/python_script.h"
#include "support/temp_directory.h"

namespace {

using OXMIR::ZGLMediaFile;
using TagInfo = OXMIR::ZGLMediaFile::TagInfo;

std::u16string Contents(const TagInfo& info, unsigned i) { return info.GetPair(i).contents.GetString(); }
std::u16string Tag(const TagInfo& info, unsigned i) { return info.GetPair(i).tag.GetString(); }

struct TagCase {
  const char* pName;
  std::u16string text;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
};

// Reading: tag lines with their contents, "##" read as "#", a tag whose
// line holds nothing, plain text as "comment", byte-order marks passed.
TEST(TagInfoTest, ReadsPairsInOrder) {
  const TagCase cases[] = {
      {"two tags", u"#title\r\nSong\r\n#composer\r\nSomeone\r\n",
       {{u"title", u"Song\r\n"}, {u"composer", u"Someone\r\n"}}},
      {"lf line ends and spaces", u"# words  x\nline one\n\nline three\n#genre\npop",
       {{u"words", u"line one\n\nline three\n"}, {u"genre", u"pop"}}},
      {"doubled hash", u"#comment\r\n##one\r\ntwo\r\n##three\r\n",
       {{u"comment", u"#one\r\ntwo\r\n#three\r\n"}}},
      {"empty tag", u"#\r\nx\r\n", {{u"", u"x\r\n"}}},
      {"plain text", u"just words\r\n#not a tag", {{u"comment", u"just words\r\n#not a tag"}}},
      {"marks before plain text", u"\uFEFF\uFEFFhello", {{u"comment", u"hello"}}},
      {"marks before tags", u"\uFEFF\uFEFF#title\r\nT\r\n", {{u"title", u"T\r\n"}}},
      {"tag without contents at the end", u"#title", {{u"title", u""}}},
      {"empty text", u"", {{u"comment", u""}}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.pName);
    TagInfo info;
    info.CreateTagInfo(c.text.c_str());
    ASSERT_EQ(info.GetCount(), c.pairs.size());
    for (unsigned i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(Tag(info, i), c.pairs[i].first);
      EXPECT_EQ(Contents(info, i), c.pairs[i].second);
    }
  }
  TagInfo info;
  info.CreateTagInfo(u"#title\r\nx\r\n");
  info.CreateTagInfo(nullptr);
  EXPECT_EQ(info.GetCount(), 0u);
}

// Formatting writes U+FEFF, each tag line, contents with every line that
// begins with "#" doubled (the first line too) and a closing line end; the
// text reads back to the same pairs, also behind a second mark.
TEST(TagInfoTest, FormatsAndReadsBack) {
  TagInfo info;
  EXPECT_EQ(info.AddTag(TagInfo::tagTitle, u"Name"), 0);
  EXPECT_EQ(info.AddTag(TagInfo::tagComment, u"#first\r\nsecond\r\n#third\r\n"), 1);
  EXPECT_EQ(info.AddTag(TagInfo::tagWords, u"no line end"), 2);
  EXPECT_EQ(info.AddTag(TagInfo::standardTagCount, u"x"), -1);
  SSystem::SString text;
  info.FormatDescription(text);
  EXPECT_EQ(std::u16string(text.GetString()),
            u"\uFEFF#title\r\nName\r\n#comment\r\n##first\r\nsecond\r\n##third\r\n#words\r\nno line end\r\n");
  for (const std::u16string& prefix : {std::u16string(), std::u16string(u"\uFEFF")}) {
    TagInfo back;
    back.CreateTagInfo((prefix + text.GetString()).c_str());
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_EQ(Contents(back, 0), u"Name\r\n");
    EXPECT_EQ(Contents(back, 1), u"#first\r\nsecond\r\n#third\r\n");
    EXPECT_EQ(Contents(back, 2), u"no line end\r\n");
    EXPECT_EQ(Tag(back, 2), u"words");
  }
}

// Loop points: the rewind list by position, the end loop point from its own
// tag or the second rewind number; missing tags and items give -1 and null.
TEST(TagInfoTest, LoopPointsAndLookups) {
  struct Case {
    const char16_t* pText;
    int64_t nRewind0;
    int64_t nRewind1;
    int64_t nEndLoop;
  };
  const Case cases[] = {
      {u"#rewind-point\r\n1200, 98000\r\n", 1200, 98000, 98000},
      {u"#rewind-point\r\n5\r\n#end-loop-point\r\n 40h\r\n", 5, -1, 64},
      {u"#rewind-point\r\nabc,7\r\n", -1, 7, 7},
      {u"#end-loop-point\r\nnone\r\n", -1, -1, -1},
      {u"#title\r\nT\r\n", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SSystem::SString(c.pText).GetMultiByte()));
    TagInfo info;
    info.CreateTagInfo(c.pText);
    EXPECT_EQ(info.GetRewindPoint(0), c.nRewind0);
    EXPECT_EQ(info.GetRewindPoint(1), c.nRewind1);
    EXPECT_EQ(info.GetRewindPoint(2), -1);
    EXPECT_EQ(info.GetEndLoopPoint(), c.nEndLoop);
  }
  TagInfo info;
  info.CreateTagInfo(u"#Title\r\nupper\r\n#title\r\nlower\r\n#title\r\nsecond\r\n");
  ASSERT_NE(info.GetTagContents(TagInfo::tagTitle), nullptr);
  EXPECT_EQ(std::u16string(info.GetTagContents(TagInfo::tagTitle)->GetString()), u"lower\r\n");
  EXPECT_EQ(info.GetTagContents(TagInfo::tagComposer), nullptr);
  EXPECT_EQ(info.FindTag(u"Title"), &info.GetPair(0));
  EXPECT_EQ(info.FindTag(u"missing"), nullptr);
  EXPECT_EQ(info.GetStandardTag(TagInfo::tagReferenceFile), std::u16string(u"reference-file"));
}

// A container from the independent writer, held in memory.
class MediaLayoutFile {
 public:
  explicit MediaLayoutFile(const std::string& kind) {
    const std::string path = m_directory / "media.qvd";
    std::string output;
    const int nStatus = ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/codec/media_layout.py"),
                                                    {path, kind}, output);
    EXPECT_EQ(nStatus, 0) << output;
    std::ifstream in(path, std::ios::binary);
    m_bytes.assign(std::istreambuf_iterator<char>(in), {});
    m_file.AttachMemory(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
  }
  SSystem::SMemoryReferenceFile* File() { return &m_file; }

 private:
  ZorvikTest::TempDirectory m_directory;
  std::vector<uint8_t> m_bytes;
  SSystem::SMemoryReferenceFile m_file;
};

TEST(MediaFileTest, ReadsTheHeaderRecords) {
  for (const char* pKind : {"full", "utf8"}) {
    SCOPED_TRACE(pKind);
    MediaLayoutFile layout(pKind);
    ZGLMediaFile media;
    ASSERT_EQ(media.Open(layout.File(), false), 0);
    EXPECT_EQ(media.GetRecordFlags(), 0x01u | 0x04 | 0x08 | 0x10 | 0x20 | 0x80);
    const OXMIR::MEDIA_FILE_HEADER& header = media.GetFileHeader();
    EXPECT_EQ(header.dwVersion, 0x00020100u);
    EXPECT_EQ(header.dwFlags, 0x101u);
    EXPECT_EQ(header.nKeyFrameInterval, 10u);
    EXPECT_EQ(header.nFrameCount, 2u);
    EXPECT_EQ(header.nTotalTime, 1234u);
    EXPECT_EQ(media.GetImageInfo().nWidth, 48u);
    EXPECT_EQ(media.GetImageInfo().nHeight, -32);
    EXPECT_EQ(media.GetImageInfo().nBlockDegree, 3u);
    EXPECT_EQ(media.GetSoundInfo().nChannels, 2u);
    EXPECT_EQ(media.GetSoundInfo().nFrequency, 22050u);
    EXPECT_EQ(media.GetSoundInfo().nSampleCount, 44100u);
    ASSERT_EQ(media.GetSequence().GetLength(), 2u);
    EXPECT_EQ(media.GetSequence()[1].nFrame, 1u);
    EXPECT_EQ(media.GetSequence()[1].nTime, 60u);
    EXPECT_EQ(std::u16string(media.GetCopyright().GetString()), u"(c) K\u00e9lto");
    EXPECT_EQ(std::u16string(media.GetDescription().GetString()),
              u"#title\r\nA movie \u3042\r\n#comment\r\n##not a tag\r\n");
    // Positioned before the stream's first record.
    ASSERT_EQ(media.DescendChunk(nullptr), 0);
    EXPECT_TRUE(media.IsChunkID("Palette "));
    EXPECT_EQ(media.GetCurrentChunk()->length, 16u);
    ASSERT_EQ(media.AscendChunk(), 0);
    ASSERT_EQ(media.DescendChunk(nullptr), 0);
    EXPECT_TRUE(media.IsChunkID("ImageFrm"));
    EXPECT_EQ(media.AscendChunk(), 0);
    EXPECT_NE(media.DescendChunk(nullptr), 0);
  }
}

TEST(MediaFileTest, RefusesWhatCannotBeRead) {
  for (const char* pKind : {"future-version", "no-information", "short-header"}) {
    SCOPED_TRACE(pKind);
    MediaLayoutFile layout(pKind);
    ZGLMediaFile media;
    EXPECT_EQ(media.Open(layout.File(), false), 1);
    EXPECT_EQ(media.GetCurrentChunk(), nullptr);
  }
  uint8_t garbage[100] = {};
  SSystem::SMemoryReferenceFile file;
  file.AttachMemory(garbage, sizeof(garbage));
  ZGLMediaFile media;
  EXPECT_NE(media.Open(&file, false), 0);
}

// Bytes of a container built here, with declared lengths that may lie.
struct ChunkBytes {
  std::vector<uint8_t> bytes;
  ChunkBytes& Chunk(const char* pId, const std::vector<uint8_t>& data, uint64_t nDeclared = UINT64_MAX) {
    bytes.insert(bytes.end(), pId, pId + 8);
    const uint64_t nLength = nDeclared != UINT64_MAX ? nDeclared : data.size();
    for (int i = 0; i < 8; ++i) {
      bytes.push_back(static_cast<uint8_t>(nLength >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
};

std::vector<uint8_t> ContainerBytes(const std::vector<uint8_t>& header, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> top = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0, 0x00, 0x01, 0x00, 0x03, 0, 0, 0, 0};
  top.resize(64, 0);
  return ChunkBytes{top}.Chunk("Header  ", header).Chunk("Stream  ", stream).bytes;
}

std::vector<uint8_t> FileHeaderBytes() {
  return {0x00, 0x01, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0, 0};
}

// Declared lengths never decide an allocation: a "descript" and a
// "Sequence" that claim terabytes at the end of the file are read as what
// the file holds; optional records cut short only leave their flags clear.
TEST(MediaFileTest, DeclaredLengthsAreCutByTheFile) {
  const std::vector<uint8_t> info(68, 0);
  for (const char* pId : {"descript", "Sequence", "cpyright"}) {
    SCOPED_TRACE(pId);
    std::vector<uint8_t> header =
        ChunkBytes{}.Chunk("FileHdr ", FileHeaderBytes()).Chunk("ImageInf", info).bytes;
    std::vector<uint8_t> last = ChunkBytes{}.Chunk(pId, {'#', 'a', '\n', 1, 2, 3, 4, 5, 6, 7, 8}, uint64_t{1} << 40).bytes;
    header.insert(header.end(), last.begin(), last.end());
    std::vector<uint8_t> bytes = ContainerBytes(header, {});
    // The "Header  " chunk's own length is right; its last child lies.
    SSystem::SMemoryReferenceFile file;
    file.AttachMemory(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZGLMediaFile media;
    ASSERT_EQ(media.Open(&file, false), 0);
    EXPECT_LE(media.GetSequence().GetLength(), 1u);
    EXPECT_LE(media.GetDescription().GetLength(), 11u);
  }
  // A short "ImageInf" is no image information; with nothing else the file fails.
  std::vector<uint8_t> bytes = ContainerBytes(
      ChunkBytes{}.Chunk("FileHdr ", FileHeaderBytes()).Chunk("ImageInf", std::vector<uint8_t>(60, 0)).bytes, {});
  SSystem::SMemoryReferenceFile file;
  file.AttachMemory(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLMediaFile media;
  EXPECT_EQ(media.Open(&file, false), 1);
}

}  // namespace

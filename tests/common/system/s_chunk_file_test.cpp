// Chunk files: the byte layout against a golden file, reading back, id
// matching, header patching, files beyond 4 GiB, and damaged input (every
// prefix of the golden file, lengths that point backwards or past their
// parent).
#include "common/system/s_chunk_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "support/source_path.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SChunkFile;
using SSystem::SFile;
using SSystem::SFileInterface;
using SSystem::SMemoryReferenceFile;
using SSystem::SString;
using ChunkBytes = std::vector<unsigned char>;

constexpr uint32_t kTypeId = 0x03001201;
constexpr const char* kDescription = "Kelto chunk test file";

ChunkBytes LoadGolden() {
  // A file that can't be opened gives an empty vector rather than an error, so the first test
  // checks the size before it compares contents.
  std::ifstream file(ZorvikTest::SourcePath("tests/data/system/chunk_file_golden.bin"), std::ios::binary);
  return ChunkBytes(std::istreambuf_iterator<char>(file), {});
}

ChunkBytes LoadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return ChunkBytes(std::istreambuf_iterator<char>(file), {});
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but carries
// on. The length in the header is final once AscendChunk has returned.
void Put(SChunkFile& chunk, const char* id, const ChunkBytes& data) {
  ASSERT_EQ(chunk.DescendChunk(id), 0);
  ASSERT_EQ(chunk.Write(data.data(), static_cast<unsigned>(data.size())), data.size());
  ASSERT_EQ(chunk.AscendChunk(), 0);
}

// A chunk header is 16 bytes: an id of 8, then the length as 8 bytes with the lowest first. The
// offset is that of the header, and the loop goes from the highest byte down, so bytes 1A 00 00 00
// 00 00 00 00 give 26.
uint64_t LengthAt(const ChunkBytes& bytes, size_t offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = value << 8 | bytes[offset + 8 + i];
  }
  return value;
}

// Reading goes on until Read returns 0. With a chunk file passed in, that happens at the end of
// the current chunk, so the result holds the data from the current position up to there.
ChunkBytes ReadRest(SFileInterface& file) {
  ChunkBytes data;
  unsigned char buffer[64];
  while (unsigned got = file.Read(buffer, sizeof(buffer))) {
    data.insert(data.end(), buffer, buffer + got);
  }
  return data;
}

// Describes every chunk (children of "Stream" walked too) as id=data.
std::string Walk(SChunkFile& chunk) {
  std::string text;
  // A null id accepts the next chunk, whatever it is called. The search stays within the chunk
  // that is open, so the recursive call for "Stream" ends after its last child and the outer loop
  // goes on with the next sibling.
  while (chunk.DescendChunk(nullptr) == 0) {
    const SChunkFile::CHUNK_RECORD* record = chunk.GetCurrentChunk();
    // The id fills all 8 bytes with spaces and has no terminator, so its length has to be given.
    text += std::string(record->id, 8) + "{";
    if (chunk.IsChunkID("Stream")) {
      text += Walk(chunk);
    } else {
      for (unsigned char byte : ReadRest(chunk)) {
        text += std::to_string(byte) + ",";
      }
    }
    text += "}";
    if (chunk.AscendChunk() != 0) {
      // The "!" marks a failed ascent, so such a walk can't equal a text from a complete one.
      return text + "!";
    }
  }
  return text;
}

TEST(SChunkFileTest, WrittenFileMatchesTheGoldenFile) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory / "written.bin";
  SChunkFile::FILE_HEADER header;
  header.Set(kTypeId, kDescription);
  {
    SChunkFile chunk;
    SFile* file = SFile::NewOpenFile(SString(path.c_str()), SSystem::modeCreate | SSystem::modeWrite);
    ASSERT_NE(file, nullptr);
    // Passing true hands the file over to the chunk file, and nothing here deletes it. Tests that
    // pass a local object use false.
    ASSERT_EQ(chunk.Open(file, true, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
    Put(chunk, "Header", {1, 2, 3, 4});
    ASSERT_EQ(chunk.DescendChunk("Stream"), 0);
    Put(chunk, "ImageFrm", {0xAA, 0xBB, 0xCC});
    Put(chunk, "SoundStm", {});
    ASSERT_EQ(chunk.AscendChunk(), 0);
    ASSERT_EQ(chunk.DescendChunk("DirEntry"), 0);
    const unsigned char tail[] = {0x00, 0x1A, 0xFF, 0x10, 0x7F};
    ASSERT_EQ(chunk.Write(tail, 5), 5u);
    // Left open: Close patches its header.
  }
  const ChunkBytes golden = LoadGolden();
  // The size is the 64-byte file header, 16 + 4 for "Header", 16 + 19 + 16 for "Stream" with its
  // two children, and 16 + 5 for "DirEntry": 64 + 20 + 51 + 21 = 156.
  ASSERT_EQ(golden.size(), 156u);
  EXPECT_EQ(LoadFile(path), golden);
}

TEST(SChunkFileTest, GoldenFileReadsBack) {
  ChunkBytes golden = LoadGolden();
  SMemoryReferenceFile memory(golden.data(), static_cast<unsigned>(golden.size()));
  SChunkFile chunk;
  ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 0);
  EXPECT_EQ(chunk.GetFileHeader().typeId, kTypeId);
  EXPECT_STREQ(chunk.GetFileHeader().description, kDescription);
  // At the root, length and position leave out the 64-byte file header: 156 - 64 = 92. Seek(0)
  // therefore lands on the first chunk header.
  EXPECT_EQ(chunk.GetLength(), 92u);
  EXPECT_EQ(Walk(chunk),
            "Header  {1,2,3,4,}Stream  {ImageFrm{170,187,204,}SoundStm{}}DirEntry{0,26,255,16,127,}");

  // Ids: a short id matches one padded with spaces, a prefix does not.
  struct IdCase {
    const char* id;
    int result;
  };
  // Result 0 means found and 1 means not found. Comparison is case-sensitive and covers 8
  // characters, so "DirEntryX" still matches "DirEntry", while the empty id matches none of these
  // chunks.
  const IdCase cases[] = {{"Header", 0}, {"Header  ", 0}, {"Head", 1}, {"header", 1},
                          {"DirEntry", 0}, {"DirEntryX", 0}, {"", 1}};
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id);
    // A search runs forward from the current position. Without this rewind, "Header  " would be
    // looked for behind the chunk that the case before it had just left.
    chunk.Seek(0, SFileInterface::SeekBegin);
    EXPECT_EQ(chunk.DescendChunk(c.id), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(chunk.IsChunkID(c.id));
      EXPECT_EQ(chunk.AscendChunk(), 0);
    }
    EXPECT_EQ(chunk.GetChunkDepth(), 0u);
  }

  // After part of a chunk, ascending goes to its end and the search
  // continues with the next sibling.
  chunk.Seek(0, SFileInterface::SeekBegin);
  ASSERT_EQ(chunk.DescendChunk("Header"), 0);
  unsigned char two[2];
  EXPECT_EQ(chunk.Read(two, 2), 2u);
  EXPECT_EQ(chunk.AscendChunk(), 0);
  // The chunk's 16-byte header and 4 data bytes end at 20, although only two of the data bytes
  // were read.
  EXPECT_EQ(chunk.GetPosition(), 20u);
  ASSERT_EQ(chunk.DescendChunk(nullptr), 0);
  EXPECT_TRUE(chunk.IsChunkID("Stream"));

  // A duplicate is a plain view of the current chunk's data.
  ASSERT_EQ(chunk.DescendChunk("SoundStm"), 0);
  ASSERT_EQ(chunk.AscendChunk(), 0);
  SFileInterface* copy = chunk.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetClassName(), "SSystem::SFileDomainInterface");
  // "Stream" is the current chunk again after the ascent, and its data is 16 + 3 + 16 = 35 bytes,
  // child headers included.
  EXPECT_EQ(copy->GetLength(), 35u);
  delete copy;
  EXPECT_EQ(chunk.AscendChunk(), 0);
  EXPECT_EQ(chunk.AscendChunk(), 0);  // only the root left: nothing to do
}

TEST(SChunkFileTest, HeaderRecordAndOpenFailures) {
  SChunkFile::FILE_HEADER header;
  header.Set(7, "0123456789012345678901234567890123456789012345678901234");
  // The 55 characters are cut to the field's 48, which leaves no room for a terminator, so the
  // field is compared by length and not as a string.
  EXPECT_EQ(std::memcmp(header.description, "012345678901234567890123456789012345678901234567", 48), 0);
  unsigned char bytes[64];
  header.Store(bytes);
  EXPECT_EQ(bytes[8], 7);
  EXPECT_EQ(std::memcmp(bytes + 16, header.description, 48), 0);
  header.Set(0x01020304, nullptr);
  header.Store(bytes);
  // The stored header starts with 8 signature bytes, then the type id with its lowest byte first,
  // then four zeros. The description begins at byte 16.
  const unsigned char start[16] = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, start, 16), 0);
  // Setting a null description also has to clear the 48 characters left by the previous Set.
  EXPECT_EQ(std::count(bytes + 16, bytes + 64, 0), 48);

  // Exactly a header: opens, holds no chunk.
  SMemoryReferenceFile memory(bytes, 64);
  SChunkFile chunk;
  ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 0);
  EXPECT_EQ(chunk.DescendChunk(nullptr), 1);
  EXPECT_TRUE(chunk.IsChunkID("") == false);

  struct OpenCase {
    const char* what;
    unsigned length;
    unsigned char corrupt;  // byte index changed, 64 = none
  };
  // Index 5 changes the 0x1A and index 7 the last zero of the signature, so the zeros behind the
  // visible text have to match too.
  const OpenCase cases[] = {{"one byte short", 63, 64}, {"empty", 0, 64}, {"signature", 64, 5},
                            {"signature tail", 64, 7}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char copy[64];
    std::memcpy(copy, bytes, 64);
    if (c.corrupt < 64) {
      copy[c.corrupt] ^= 1;
    }
    SMemoryReferenceFile input(copy, c.length);
    EXPECT_EQ(chunk.Open(&input, false, SSystem::modeRead, nullptr), 1);
    // The same object had a file open before this loop. A failed Open must not leave the earlier
    // root chunk behind, so descending and ascending both fail here, while ascending at the root
    // of an open file returns 0.
    EXPECT_EQ(chunk.GetCurrentChunk(), nullptr);
    EXPECT_EQ(chunk.DescendChunk(nullptr), 1);
    EXPECT_EQ(chunk.AscendChunk(), 1);
  }
  SSystem::SSmartBuffer sink;
  // Opening for writing needs a header to store, so a null one is refused even though the sink
  // could take the data.
  EXPECT_EQ(chunk.Open(&sink, false, SSystem::modeCreate | SSystem::modeWrite, nullptr), 1);
  EXPECT_EQ(chunk.Open(nullptr, false, SSystem::modeRead, nullptr), 1);
  EXPECT_TRUE(chunk.IsKindOf(&SSystem::SFileDomainInterface::m_RuntimeClass));
  EXPECT_STREQ(SSystem::SChunkFileEditor::m_RuntimeClass.m_pBaseClass->m_pszClassName,
               "SSystem::SChunkFile");
}

class WrittenChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SChunkFile::FILE_HEADER header;
    header.Set(1, "test");
    ASSERT_EQ(m_chunk.Open(&m_buffer, false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  }
  // This reads the buffer directly and moves the position that the chunk file writes at, so call
  // it only after the last write. Lengths in headers are current only after AscendChunk or Close.
  ChunkBytes Contents() {
    ChunkBytes bytes(m_buffer.GetLength());
    m_buffer.Seek(0, SFileInterface::SeekBegin);
    m_buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
  }
  // Members are destroyed in reverse order. The buffer has to be declared first so that it still
  // exists when the chunk file closes and patches the headers left open.
  SSystem::SSmartBuffer m_buffer;
  SChunkFile m_chunk;
};

TEST_F(WrittenChunkTest, ParentLengthCountsTheChildHeader) {
  ASSERT_EQ(m_chunk.DescendChunk("A"), 0);
  Put(m_chunk, "B", ChunkBytes(10, 7));
  ASSERT_EQ(m_chunk.AscendChunk(), 0);
  const ChunkBytes bytes = Contents();
  ASSERT_EQ(bytes.size(), 64u + 16 + 16 + 10);
  EXPECT_EQ(std::string(bytes.begin() + 64, bytes.begin() + 72), "A       ");
  // "A" holds the 16-byte header of "B" plus its 10 data bytes, which makes 26.
  EXPECT_EQ(LengthAt(bytes, 64), 26u);
  EXPECT_EQ(LengthAt(bytes, 80), 10u);
}

TEST_F(WrittenChunkTest, SeekingPastTheEndGrowsTheChunk) {
  ASSERT_EQ(m_chunk.DescendChunk("S"), 0);
  m_chunk.Write("1234", 4);
  // When writing, a seek past the end extends the chunk: 4 + 50 = 54. The byte written there makes
  // it 55.
  EXPECT_EQ(m_chunk.Seek(50, SFileInterface::SeekEnd), 54u);
  EXPECT_EQ(m_chunk.Write("x", 1), 1u);
  EXPECT_EQ(m_chunk.GetLength(), 55u);  // 51 longer
  EXPECT_EQ(m_chunk.Seek(-100, SFileInterface::SeekCurrent), 0u);  // stops at its start
  // Moving back to the start must not shorten the chunk, because the header is patched with the
  // length reached and not with the position.
  EXPECT_EQ(m_chunk.GetCurrentChunk()->length, 55u);
  ASSERT_EQ(m_chunk.AscendChunk(), 0);
  EXPECT_EQ(LengthAt(Contents(), 64), 55u);
}

TEST_F(WrittenChunkTest, ClosePatchesEveryOpenHeader) {
  ASSERT_EQ(m_chunk.DescendChunk("one"), 0);
  ASSERT_EQ(m_chunk.DescendChunk("two"), 0);
  ASSERT_EQ(m_chunk.DescendChunk("three"), 0);
  m_chunk.Write("xyz", 3);
  EXPECT_EQ(m_chunk.GetChunkDepth(), 3u);
  m_chunk.Close();
  const ChunkBytes bytes = Contents();
  ASSERT_EQ(bytes.size(), 64u + 48 + 3);
  // Each length includes the headers nested inside it: 3 bytes in "three", 16 + 3 = 19 in "two"
  // and 16 + 19 = 35 in "one".
  EXPECT_EQ(LengthAt(bytes, 64), 35u);
  EXPECT_EQ(LengthAt(bytes, 80), 19u);
  EXPECT_EQ(LengthAt(bytes, 96), 3u);
  EXPECT_EQ(m_chunk.GetCurrentChunk(), nullptr);
}

TEST(SChunkFileTest, ShortHeaderWriteFails) {
  // The 64-byte file header fits, but only 6 of the 16 bytes of a chunk header do, so Open
  // succeeds and the first DescendChunk fails.
  unsigned char block[70];
  SMemoryReferenceFile memory(block, sizeof(block));
  SChunkFile::FILE_HEADER header;
  header.Set(1, "x");
  SChunkFile chunk;
  ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(chunk.DescendChunk("Header"), 1);
  // The failed chunk must not count as open, or a later ascent would try to patch a header that
  // was not fully written.
  EXPECT_EQ(chunk.GetChunkDepth(), 0u);
  EXPECT_EQ(chunk.DescendChunk(nullptr), 1);
#ifndef NDEBUG
  EXPECT_TRUE(trace.Contains("failed to write chunk header 'Header'\n"));
#endif
  unsigned char tooSmall[10];
  SMemoryReferenceFile tiny(tooSmall, sizeof(tooSmall));
  EXPECT_EQ(chunk.Open(&tiny, false, SSystem::modeCreate | SSystem::modeWrite, &header), 1);
}

TEST(SChunkFileTest, EveryPrefixOfTheGoldenFileFailsCleanly) {
  const ChunkBytes golden = LoadGolden();
  const std::string whole =
      "Header  {1,2,3,4,}Stream  {ImageFrm{170,187,204,}SoundStm{}}DirEntry{0,26,255,16,127,}";
  for (size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE(length);
    ChunkBytes prefix(golden.begin(), golden.begin() + length);
    SMemoryReferenceFile memory(prefix.data(), static_cast<unsigned>(length));
    SChunkFile chunk;
    // Without a complete file header Open itself fails. From 64 bytes on it succeeds, and the
    // damage shows only in the walk.
    if (length < 64) {
      EXPECT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 1);
      continue;
    }
    ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 0);
    const std::string text = Walk(chunk);
    EXPECT_NE(text, whole);
    // Cut chunks must not move the underlying file past the end of the prefix.
    EXPECT_LE(memory.GetPosition(), length);
  }
}

// Builds a file body of chunk headers and raw bytes.
void AddHeader(ChunkBytes& bytes, const char* id, uint64_t length) {
  char padded[8];
  // Ids are padded with spaces, and the copy leaves out the terminator. An id may have at most 8
  // characters, the size of the array.
  std::memset(padded, ' ', 8);
  std::memcpy(padded, id, std::strlen(id));
  bytes.insert(bytes.end(), padded, padded + 8);
  for (int i = 0; i < 8; ++i) {
    bytes.push_back(static_cast<unsigned char>(length >> (8 * i)));
  }
}

ChunkBytes WithFileHeader() {
  SChunkFile::FILE_HEADER header;
  header.Set(1, "damaged");
  ChunkBytes bytes(64);
  header.Store(bytes.data());
  return bytes;
}

TEST(SChunkFileTest, CorruptLengthsEndTheWalk) {
  // Lengths that point backwards (as signed numbers) or far past the file
  // end the search instead of looping or reading beyond the parent.
  for (uint64_t length : {~uint64_t{0} - 15, ~uint64_t{0}, uint64_t{1} << 63, uint64_t{1000}}) {
    SCOPED_TRACE(length);
    // The first length is -16 as a signed number, which would lead from the data of "Bad" back to
    // its own header and repeat forever. The others are -1, the lowest signed value, and a plain
    // overrun.
    ChunkBytes bytes = WithFileHeader();
    AddHeader(bytes, "Bad", length);
    AddHeader(bytes, "Good", 0);
    SMemoryReferenceFile memory(bytes.data(), static_cast<unsigned>(bytes.size()));
    SChunkFile chunk;
    ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 0);
    // The "Good" header lies within the range that "Bad" claims, so it counts as data of "Bad" and
    // is not found as a sibling.
    EXPECT_EQ(chunk.DescendChunk("Good"), 1);
    chunk.Seek(0, SFileInterface::SeekBegin);
    ASSERT_EQ(chunk.DescendChunk("Bad"), 0);
    EXPECT_EQ(chunk.GetLength(), 16u);  // cut to what the file holds
    EXPECT_EQ(ReadRest(chunk).size(), 16u);
    EXPECT_EQ(chunk.AscendChunk(), 0);
    EXPECT_EQ(chunk.DescendChunk(nullptr), 1);
  }
}

TEST(SChunkFileTest, ChildrenStayInsideTheirParent) {
  ChunkBytes bytes = WithFileHeader();
  // Twenty bytes hold the header of "Inner" and the four bytes "innr", so "After" begins right
  // behind them.
  AddHeader(bytes, "Outer", 20);
  AddHeader(bytes, "Inner", 1000);  // claims more than Outer holds
  bytes.insert(bytes.end(), {'i', 'n', 'n', 'r'});
  AddHeader(bytes, "After", 3);
  bytes.insert(bytes.end(), {'a', 'f', 't'});
  SMemoryReferenceFile memory(bytes.data(), static_cast<unsigned>(bytes.size()));
  SChunkFile chunk;
  ASSERT_EQ(chunk.Open(&memory, false, SSystem::modeRead, nullptr), 0);
  ASSERT_EQ(chunk.DescendChunk("Outer"), 0);
  ASSERT_EQ(chunk.DescendChunk("Inner"), 0);
  EXPECT_EQ(chunk.GetLength(), 4u);
  // The stored length stays known, so a reader can tell the chunk was cut.
  EXPECT_EQ(chunk.GetCurrentChunk()->length, 4u);
  EXPECT_EQ(chunk.GetCurrentChunk()->lengthStored, 1000u);
  const ChunkBytes inner = ReadRest(chunk);
  EXPECT_EQ(std::string(inner.begin(), inner.end()), "innr");
  // A chunk opened for reading can't grow, so the seek stops at its end, unlike in a file opened
  // for writing.
  EXPECT_EQ(chunk.Seek(100, SFileInterface::SeekBegin), 4u);
  ASSERT_EQ(chunk.AscendChunk(), 0);
  EXPECT_EQ(chunk.DescendChunk(nullptr), 1);  // nothing more inside Outer
  ASSERT_EQ(chunk.AscendChunk(), 0);
  ASSERT_EQ(chunk.DescendChunk(nullptr), 0);
  EXPECT_TRUE(chunk.IsChunkID("After"));
  const ChunkBytes after = ReadRest(chunk);
  EXPECT_EQ(std::string(after.begin(), after.end()), "aft");
}

TEST(SChunkFileTest, ChunksBeyond4GiB) {
  ZorvikTest::TempDirectory directory;
  const SString path((directory / "large.bin").c_str());
  // The position is 5 GiB + 3. Cut to 32 bits it would become 1 GiB + 3, so a narrowed length or
  // offset shows up as a wrong number.
  const uint64_t far = (uint64_t{5} << 30) + 3;
  SChunkFile::FILE_HEADER header;
  header.Set(2, "large");
  {
    SChunkFile chunk;
    ASSERT_EQ(chunk.Open(SFile::NewOpenFile(path, SSystem::modeCreate | SSystem::modeRead | SSystem::modeWrite),
                         true, SSystem::modeCreate | SSystem::modeWrite, &header),
              0);
    ASSERT_EQ(chunk.DescendChunk("Big"), 0);
    ASSERT_EQ(chunk.Seek(static_cast<int64_t>(far), SFileInterface::SeekBegin), far);
    ASSERT_EQ(chunk.Write("end", 3), 3u);
    ASSERT_EQ(chunk.AscendChunk(), 0);
    // A small chunk behind the large one can be found again only if the full 64-bit length of
    // "Big" was stored and is used when ascending.
    Put(chunk, "After", {9, 8, 7});
  }
  SChunkFile chunk;
  ASSERT_EQ(chunk.Open(SFile::NewOpenFile(path, SSystem::modeRead), true, SSystem::modeRead, nullptr), 0);
  ASSERT_EQ(chunk.DescendChunk("Big"), 0);
  EXPECT_EQ(chunk.GetLength(), far + 3);
  EXPECT_EQ(chunk.Seek(-3, SFileInterface::SeekEnd), far);
  char text[4] = {};
  EXPECT_EQ(chunk.Read(text, 8), 3u);
  EXPECT_STREQ(text, "end");
  ASSERT_EQ(chunk.AscendChunk(), 0);
  ASSERT_EQ(chunk.DescendChunk("After"), 0);
  EXPECT_EQ(ReadRest(chunk), (ChunkBytes{9, 8, 7}));
}

}  // namespace

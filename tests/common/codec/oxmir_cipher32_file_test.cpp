// Enciphered files: the reader and the writer against an independent
// implementation of the layout (tests/common/codec/archive_layout.py), a
// frozen golden file, random access across cache and block boundaries, and
// damaged or failing inner files.
#include "common/codec/oxmir_cipher32_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/system/s_file.h"
#include "common/system/s_smart_buffer.h"
#include "support/python_script.h"
#include "support/temp_directory.h"

namespace {

using CodecTest::Pattern;
using OXMIR::ENCRYPT32_FILE_HEADER;
using OXMIR::ZGLDecrypt32File;
using OXMIR::ZGLEncrypt32FileWriter;
using SSystem::SFileInterface;
using SSystem::SSmartBuffer;

const std::string kLayoutScript = ZorvikTest::TestSourceFile("common/codec/archive_layout.py");

void WriteDiskFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> BufferBytes(SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A memory file whose writes stop taking bytes once limit bytes have been
// written in all (counting rewrites), for the writer's failure paths.
class LimitedFile : public SSmartBuffer {
 public:
  explicit LimitedFile(uint64_t limit) : m_nLeft(limit) {}
  unsigned Write(const void* data, unsigned size) override {
    const auto take = static_cast<unsigned>(std::min<uint64_t>(size, m_nLeft));
    m_nLeft -= take;
    return take != 0 ? SSmartBuffer::Write(data, take) : 0;
  }

 private:
  uint64_t m_nLeft;
};

// Writes plain through a writer keyed with key and the stream word of
// state, in pieces of piece bytes; returns the file's bytes.
std::vector<uint8_t> WriteEnciphered(const std::vector<uint8_t>& plain, const char16_t* key,
                                     uint32_t state, size_t piece) {
  SSmartBuffer file;
  ZGLEncrypt32FileWriter writer;
  EXPECT_EQ(writer.OpenWithState(&file, false, key, state), 0);
  for (size_t at = 0; at < plain.size(); at += piece) {
    const auto take = static_cast<unsigned>(std::min(piece, plain.size() - at));
    EXPECT_EQ(writer.Write(plain.data() + at, take), take);
  }
  EXPECT_EQ(writer.GetLength(), plain.size());
  EXPECT_EQ(writer.Close(), 0);
  return BufferBytes(file);
}

std::vector<uint8_t> ReadAll(SFileInterface& file, size_t piece = 4096) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(piece);
  while (unsigned got = file.Read(buffer.data(), static_cast<unsigned>(piece))) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return bytes;
}

// A reader over a copy of bytes in memory.
struct MemoryReader {
  explicit MemoryReader(const std::vector<uint8_t>& bytes, const char16_t* key = u"key") {
    inner->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    inner->Seek(0, SFileInterface::SeekBegin);
    result = reader.Open(inner, true, key);
  }
  SSmartBuffer* inner = new SSmartBuffer;
  ZGLDecrypt32File reader;
  int result;
};

TEST(EncipheredFile, GoldenFileIsFrozen) {
  // The header, and the body of the cipher's frozen key schedule: files
  // written before must keep reading.
  const std::vector<uint8_t> plain = {'s', 'e', 'c', 'r', 'e', 't', '!'};
  const std::vector<uint8_t> file = WriteEnciphered(plain, u"dintoFalck", 0x12345678, 7);
  const std::vector<uint8_t> golden = {
      0x73, 0x63, 0x70, 0x64, 0x0F, 0x3F, 0x35, 0x69, 0x07, 0, 0, 0, 0, 0, 0, 0,
      0,    0,    0,    0,    0,    0,    0,    0,    0x88, 0x23, 0x15, 0xF8, 0xC9, 0xF1, 0x4D, 0x64};
  EXPECT_EQ(file, golden);
}

TEST(EncipheredFile, ReadsFilesOfTheIndependentWriter) {
  ZorvikTest::TempDirectory directory;
  for (const size_t size : {size_t{5}, size_t{1} << 20}) {
    const std::vector<uint8_t> plain = Pattern(size, static_cast<uint32_t>(size));
    const std::string data = directory / "plain.bin";
    const std::string enciphered = directory / "file.scpd";
    WriteDiskFile(data, plain);
    std::string output;
    ASSERT_EQ(ZorvikTest::RunPythonScript(kLayoutScript,
                                          {"write-scpd", enciphered, "鍵 text", data}, output),
              0)
        << output;
    EXPECT_EQ(std::filesystem::file_size(enciphered), 24 + (size + 3) / 4 * 4);

    ZGLDecrypt32File reader;
    ASSERT_EQ(reader.Open(SSystem::SFile::NewOpenFile(SSystem::SString(enciphered.c_str()),
                                                      SSystem::modeRead),
                          true, u"鍵 text"),
              0);
    EXPECT_EQ(reader.GetLength(), size);
    EXPECT_EQ(ReadAll(reader, 1000), plain);
    // Reads stop at the plain length; seeks are clamped to it.
    uint8_t byte;
    EXPECT_EQ(reader.Read(&byte, 1), 0u);
    EXPECT_EQ(reader.Seek(static_cast<int64_t>(size) + 100, SFileInterface::SeekBegin), size);
    EXPECT_EQ(reader.Seek(-static_cast<int64_t>(size) - 7, SFileInterface::SeekCurrent), 0u);
  }
}

TEST(EncipheredFile, IndependentReaderReadsTheWriter) {
  ZorvikTest::TempDirectory directory;
  const std::vector<uint8_t> plain = Pattern(100000, 3);
  const std::vector<uint8_t> pieces = WriteEnciphered(plain, u"鍵 text", 77, 7);
  // Pieces of any size give the same file as one write.
  EXPECT_EQ(pieces, WriteEnciphered(plain, u"鍵 text", 77, plain.size()));
  EXPECT_EQ(pieces, WriteEnciphered(plain, u"鍵 text", 77, 65537));
  WriteDiskFile(directory / "file.scpd", pieces);
  WriteDiskFile(directory / "plain.bin", plain);
  std::string output;
  EXPECT_EQ(ZorvikTest::RunPythonScript(kLayoutScript,
                                        {"read-scpd", directory / "file.scpd", "鍵 text",
                                         directory / "plain.bin"},
                                        output),
            0)
      << output;
  // And through a disk file, at an offset inside an outer file.
  SSystem::SFile* disk = SSystem::SFile::NewOpenFile(
      SSystem::SString((directory / "outer.bin").c_str()), SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(disk->Write("prefix", 6), 6u);
  ZGLEncrypt32FileWriter writer;
  ASSERT_EQ(writer.Open(disk, true, u"k"), 0);
  EXPECT_EQ(writer.Write(plain.data(), 1000), 1000u);
  EXPECT_EQ(writer.Close(), 0);
  const std::vector<uint8_t> outer = ReadDiskFile(directory / "outer.bin");
  ASSERT_EQ(outer.size(), 6 + 24 + 1000u);
  MemoryReader reader(std::vector<uint8_t>(outer.begin() + 6, outer.end()), u"k");
  ASSERT_EQ(reader.result, 0);
  EXPECT_EQ(ReadAll(reader.reader), std::vector<uint8_t>(plain.begin(), plain.begin() + 1000));
}

TEST(EncipheredFile, RandomAccessAcrossCacheAndBlocks) {
  const std::vector<uint8_t> plain = Pattern(50001, 9);
  MemoryReader memory(WriteEnciphered(plain, u"key", 5, 4096));
  ASSERT_EQ(memory.result, 0);
  ZGLDecrypt32File& reader = memory.reader;
  // A read of 200 bytes from 4000 cross the first cache's end.
  std::vector<uint8_t> got(200);
  EXPECT_EQ(reader.Seek(4000, SFileInterface::SeekBegin), 4000u);
  ASSERT_EQ(reader.Read(got.data(), 200), 200u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + 4000));

  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t at = random() % (plain.size() + 40);
    const unsigned size = random() % 9000;
    const int origin = static_cast<int>(random() % 3);
    const int64_t offset = origin == SFileInterface::SeekBegin   ? int64_t(at)
                           : origin == SFileInterface::SeekEnd   ? int64_t(at) - int64_t(plain.size())
                                                                 : int64_t(at) - int64_t(reader.GetPosition());
    const uint64_t position = reader.Seek(offset, origin);
    ASSERT_EQ(position, std::min<uint64_t>(at, plain.size()));
    std::vector<uint8_t> buffer(size);
    const unsigned count = reader.Read(buffer.data(), size);
    ASSERT_EQ(count, std::min<uint64_t>(size, plain.size() - position));
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + count, plain.begin() + position))
        << "at " << position << " size " << size;
    ASSERT_EQ(reader.GetPosition(), position + count);
  }
}

TEST(EncipheredFile, DuplicateReadsTheSameBytesFromItsStart) {
  const std::vector<uint8_t> plain = Pattern(10000, 4);
  MemoryReader memory(WriteEnciphered(plain, u"key", 8, 100));
  ASSERT_EQ(memory.result, 0);
  memory.reader.Seek(7777, SFileInterface::SeekBegin);
  SFileInterface* copy = memory.reader.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPosition(), 0u);
  EXPECT_EQ(copy->GetLength(), plain.size());
  EXPECT_EQ(ReadAll(*copy, 333), plain);
  delete copy;
  // The original went on from where it was.
  EXPECT_EQ(ReadAll(memory.reader), std::vector<uint8_t>(plain.begin() + 7777, plain.end()));
}

TEST(EncipheredFile, DamagedFilesFailOrReadShort) {
  const std::vector<uint8_t> plain = Pattern(10000, 5);
  const std::vector<uint8_t> good = WriteEnciphered(plain, u"key", 9, 10000);

  // Headers of fewer than 24 bytes, or without the signature, fail; the
  // owned inner file goes with the failure.
  EXPECT_EQ(MemoryReader(std::vector<uint8_t>(good.begin(), good.begin() + 23)).result, 1);
  std::vector<uint8_t> unsigned_ = good;
  unsigned_[0] = 'S';
  EXPECT_EQ(MemoryReader(unsigned_).result, 1);

  // A body cut short reads short, never stale or zero bytes: cuts inside a
  // block, at a block's end and inside the first cache.
  for (const size_t body : {size_t{0}, size_t{3}, size_t{32}, size_t{4095}, size_t{4096},
                            size_t{9997}}) {
    MemoryReader cut(std::vector<uint8_t>(good.begin(), good.begin() + 24 + body));
    ASSERT_EQ(cut.result, 0);
    EXPECT_EQ(cut.reader.GetLength(), plain.size());
    const std::vector<uint8_t> got = ReadAll(cut.reader, 1000);
    EXPECT_LE(got.size(), body);
    EXPECT_GE(got.size() + 32, body);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin())) << body;
    // A seek back into the data reads right again.
    cut.reader.Seek(0, SFileInterface::SeekBegin);
    EXPECT_EQ(ReadAll(cut.reader, 7), got);
  }

  // A plain length far beyond the body allocates nothing for it.
  std::vector<uint8_t> huge = good;
  huge[15] = 0x7F;
  MemoryReader lying(huge);
  ASSERT_EQ(lying.result, 0);
  // Only whole blocks are there for it: the last 16 bytes make no block.
  EXPECT_EQ(ReadAll(lying.reader, 65536).size(), plain.size() / 32 * 32);

  // A wrong key reads garbage of the right length.
  MemoryReader wrong(good, u"other");
  ASSERT_EQ(wrong.result, 0);
  const std::vector<uint8_t> garbage = ReadAll(wrong.reader);
  EXPECT_EQ(garbage.size(), plain.size());
  EXPECT_NE(garbage, plain);
}

TEST(EncipheredFile, WriterReportsShortWrites) {
  const std::vector<uint8_t> plain = Pattern(300000, 6);
  {
    // The header does not fit: Open fails and the owned file goes.
    ZGLEncrypt32FileWriter writer;
    EXPECT_EQ(writer.Open(new LimitedFile(23), true, u"k"), 1);
    EXPECT_EQ(writer.Write(plain.data(), 10), 0u);
    EXPECT_EQ(writer.Close(), 0);
  }
  {
    // A 64 KiB write falls short: the bytes accepted before that piece.
    LimitedFile file(24 + 100000);
    ZGLEncrypt32FileWriter writer;
    ASSERT_EQ(writer.Open(&file, false, u"k"), 0);
    unsigned accepted = 0;
    for (size_t at = 0; at < plain.size(); at += 1000) {
      const unsigned count = writer.Write(plain.data() + at, 1000);
      accepted += count;
      if (count != 1000) {
        EXPECT_LT(count, 1000u);
        break;
      }
    }
    // The second 64 KiB write is the one that falls short.
    EXPECT_GT(accepted, 2 * 65536u - 1000);
    EXPECT_LT(accepted, 2 * 65536u + 1000);
    EXPECT_EQ(file.GetLength(), 24 + 100000u);
    EXPECT_EQ(writer.Write(plain.data(), 10), 0u);  // failed for good
    EXPECT_EQ(writer.Close(), 1);
  }
  {
    // Everything fits but the last piece at close.
    LimitedFile file(24 + 1000);
    ZGLEncrypt32FileWriter writer;
    ASSERT_EQ(writer.Open(&file, false, u"k"), 0);
    EXPECT_EQ(writer.Write(plain.data(), 1001), 1001u);
    EXPECT_EQ(writer.Close(), 1);
  }
  {
    // The data fits, the header's rewrite does not.
    LimitedFile file(24 + 1000);
    ZGLEncrypt32FileWriter writer;
    ASSERT_EQ(writer.Open(&file, false, u"k"), 0);
    EXPECT_EQ(writer.Write(plain.data(), 1000), 1000u);
    EXPECT_EQ(writer.Close(), 1);
  }
  {
    // Closing without a file only empties what was queued.
    ZGLEncrypt32FileWriter writer;
    EXPECT_EQ(writer.Write(plain.data(), 10), 0u);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_FALSE(writer.IsSeekable());
    SFileInterface* copy = writer.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLength(), 0u);
    delete copy;
  }
}

TEST(EncipheredFile, WriterCountsWhatItTookAndCannotSeekOrRead) {
  SSmartBuffer file;
  ZGLEncrypt32FileWriter writer;
  ASSERT_EQ(writer.Open(&file, false, u"k"), 0);
  const std::vector<uint8_t> plain = Pattern(70000, 2);
  EXPECT_EQ(writer.Write(plain.data(), 70000), 70000u);
  EXPECT_EQ(writer.GetLength(), 70000u);
  EXPECT_EQ(writer.GetPosition(), 70000u);
  EXPECT_EQ(writer.Seek(5, SFileInterface::SeekBegin), 70000u);
  EXPECT_EQ(writer.SetEndOfFile(), 1);
  uint8_t byte;
  EXPECT_EQ(writer.Read(&byte, 1), 0u);
  // One 64 KiB piece went out already; the rest waits for close.
  EXPECT_EQ(file.GetLength(), 24u + 65536u);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_EQ(file.GetLength(), 24u + 70000u);
  ENCRYPT32_FILE_HEADER header;
  uint8_t bytes[ENCRYPT32_FILE_HEADER::kSize];
  file.Seek(0, SFileInterface::SeekBegin);
  file.Read(bytes, sizeof(bytes));
  header.Load(bytes);
  EXPECT_TRUE(header.HasSignature());
  EXPECT_EQ(header.nPlainLength, 70000u);
  EXPECT_EQ(header.nReserved, 0u);
}

}  // namespace

// Archive files: written and read in every encoding, both ways against an
// independent implementation of the layout (archive_layout.py), the
// directory walk, streaming and limits, and damaged archives.
#include "common/codec/oxmir_archive_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_support.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/zcl_crc32.h"

namespace {

using namespace ArchiveTest;
using CodecTest::Pattern;
using SSystem::modeCreate;
using SSystem::modeRead;
using SSystem::modeWrite;

// An archive of the sample tree in memory.
class SampleArchive : public ::testing::Test {
 protected:
  // m_file keeps the archive as it was written, and m_bytes is a separate copy of it. Tests patch
  // their own copies of m_bytes at known offsets, so the damage of one case never carries over
  // into the next.
  void SetUp() override {
    WriteArchive(&m_file, m_tree, kKey);
    m_bytes = BufferBytes(m_file);
  }

  // Opens archive over a copy of bytes; 0 on success.
  static int OpenCopy(ZGLArchiveFile& archive, const std::vector<uint8_t>& bytes) {
    // The second argument hands the new memory file to the archive, so a caller has nothing to
    // keep alive besides the archive itself.
    return archive.Open(NewMemoryFile(bytes), true, modeRead, nullptr);
  }

  // Where the data of the root entry name starts in the archive's bytes.
  size_t DataOffset(const char16_t* name) {
    // The offset is the level's position, plus the entry's chunk offset counted from that
    // position, plus 16 bytes for the chunk header in front of the data. The name has to be an
    // entry of the root.
    ZGLArchiveFile archive;
    EXPECT_EQ(OpenCopy(archive, m_bytes), 0);
    const ZGLArchiveFile::ENTRY_REF* entry = archive.GetCurrentDirectory()->Find(name);
    return archive.GetCurrentDirectory()->GetPosition() + entry->pInfo->nChunkOffset + 16;
  }

  // Offset of the root table record of name in the archive's bytes.
  size_t RecordOffset(const std::string& name) {
    // The first record starts at 84: 64 bytes of chunk file header, 16 of chunk header and 4 for
    // the entry count. The loop ends on a match alone, so the name has to be in the root table,
    // spelled in its stored case.
    size_t p = 64 + 16 + 4;
    for (;;) {
      // A record is 32 fixed bytes, the extra length, the extra bytes, the name length and the
      // name. With 8 extra bytes the name length lies at p + 44 and the name at p + 48, which are
      // the offsets the damage cases use for Readme.TXT.
      const size_t extra = GetNumber(m_bytes, p + 32, 4);
      const size_t nameBytes = GetNumber(m_bytes, p + 36 + extra, 4);
      if (std::string(reinterpret_cast<const char*>(&m_bytes[p + 40 + extra])) == name) {
        return p;
      }
      p += 40 + extra + nameBytes;
    }
  }

  // Tests reach nodes by index: 0 is Readme.TXT, 1 data.bin, 2 Secret.dat, and 6 the folder Sub
  // with inner.txt as its first child. A node inserted before these shifts the expectations
  // throughout the tests.
  std::vector<Node> m_tree = SampleTree();
  SSmartBuffer m_file;
  std::vector<uint8_t> m_bytes;
};

TEST_F(SampleArchive, EveryEncodingReadsBackEveryWay) {
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, m_bytes), 0);
  archive.SetEntryKey(kKey);
  // The walk starts at the root and has to end there again, which the failing ascent and the empty
  // path below confirm.
  CheckLevel(archive, m_tree, kKey, u"");
  EXPECT_EQ(archive.AscendDirectory(), 1);  // at the root
  EXPECT_EQ(archive.GetCurrentPath(), SSystem::SString(u""));

  // Written in other pieces, the entries read back the same.
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    // The buffer is lent to the archive, not given, so it is declared first and outlives it.
    SSmartBuffer other;
    WriteArchive(&other, m_tree, kKey, piece);
    other.Seek(0, SFileInterface::SeekBegin);
    ZGLArchiveFile again;
    ASSERT_EQ(again.Open(&other, false, modeRead, nullptr), 0);
    again.SetEntryKey(kKey);
    CheckLevel(again, m_tree, kKey, u"");
  }
}

// A mistake made alike in the archive's writer and reader would cancel out in a round trip. Here
// the script parses the bytes by itself and compares them with a manifest of the same tree and
// key.
TEST_F(SampleArchive, IndependentReaderChecksTheLayout) {
  ZorvikTest::TempDirectory folder;
  WriteDiskFile(folder / "sample.arc", m_bytes);
  std::string output;
  EXPECT_EQ(ZorvikTest::RunPythonScript(LayoutScript(),
                                        {"read-archive", folder / "sample.arc",
                                         WriteManifest(m_tree, Utf8(kKey), folder)},
                                        output),
            0)
      << output;
}

TEST(ArchiveInterop, ReadsTheArchiveOfTheIndependentWriter) {
  ZorvikTest::TempDirectory folder;
  // Unsorted names in mixed case, a sub-directory, plain and enciphered
  // entries, and compressed data coded here but stored by the script, with
  // and without checksums.
  const std::vector<uint8_t> text = Text(500, 13);
  SSmartBuffer code;
  {
    // The order matters: the coder is prepared before it takes data, FinishCode ends the code, and
    // Flush moves what the bit stream still buffers into code. The stream word may be appended
    // only after that, or it would land in front of the last code bytes.
    OXMIR::ZGLEncodeBitStream bits(4096);
    bits.AttachOutputStream(&code);
    OXMIR::ZGLOXMIRNEncodeContext coder(&bits);
    coder.PrepareToEncode();
    coder.Write(text.data(), static_cast<unsigned>(text.size()));
    coder.FinishCode();
    ASSERT_EQ(bits.Flush(), 0);
    // The stream word is taken over the plain text, not over the compressed bytes, and follows the
    // code as its last 4 bytes.
    ZorvikCL::XOR32Context sum;
    sum.UpdateXOR32(text.data(), static_cast<unsigned>(text.size()));
    std::vector<uint8_t> word;
    PutNumber(word, sum.GetXOR32(), 4);
    code.Write(word.data(), 4);
  }
  WriteDiskFile(folder / "code.bin", BufferBytes(code));
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(text.data(), static_cast<unsigned>(text.size()));
  // The extra data is 8 bytes, the CRC32 of the plain text and a zero word, so crcHex comes to 16
  // hex digits.
  std::vector<uint8_t> checksums;
  PutNumber(checksums, crc.GetCRC32(), 4);
  PutNumber(checksums, 0, 4);
  std::string crcHex;
  // High half first: the byte 0x3A becomes the digits 3 and a.
  for (const uint8_t b : checksums) {
    crcHex += "0123456789abcdef"[b >> 4];
    crcHex += "0123456789abcdef"[b & 15];
  }
  const std::vector<Node> tree = {
      File(u"zebra.TXT", Text(10, 1)),
      Folder(u"Sub", {File(u"b.bin", Pattern(5000, 2), ZGLArchiveFile::ENCODE_ENCIPHERED),
                      File(u"A.txt", Text(20, 3))}),
      File(u"Alpha.bin", Pattern(70000, 4), ZGLArchiveFile::ENCODE_ENCIPHERED),
      File(u"mixed.Case", {}),
  };
  unsigned counter = 0;
  std::string root = Manifest(tree, folder, counter);
  // Drops the closing bracket of the JSON array so that more entries can be appended; the last
  // one, odd, puts the bracket back.
  root.pop_back();
  const std::string compressed = std::to_string(ZGLArchiveFile::ENCODE_COMPRESSED);
  const std::string chunk = folder / "code.bin";
  const std::string size = std::to_string(text.size());
  // 1000500 is claimed for a chunk that decodes to 500 bytes, so the decoder runs out of data long
  // before the entry's size is reached.
  const std::string longer = std::to_string(text.size() + 1000000);
  root += ", {\"name\": \"Packed\", \"chunk\": \"" + chunk + "\", \"encoding\": " + compressed +
          ", \"size\": " + size + "}";
  root += ", {\"name\": \"packed-crc\", \"chunk\": \"" + chunk + "\", \"encoding\": " + compressed +
          ", \"size\": " + size + ", \"extra\": \"" + crcHex + "\"}";
  root += ", {\"name\": \"Short\", \"chunk\": \"" + chunk + "\", \"encoding\": " + compressed +
          ", \"size\": " + longer + "}";
  root += ", {\"name\": \"short-crc\", \"chunk\": \"" + chunk + "\", \"encoding\": " + compressed +
          ", \"size\": " + longer + ", \"extra\": \"" + crcHex + "\"}";
  // Replaces the first checksum byte with 00 and keeps the other seven. The case depends on that
  // byte of the CRC not being zero already, which matters if the sample text is changed.
  root += ", {\"name\": \"bad-crc\", \"chunk\": \"" + chunk + "\", \"encoding\": " + compressed +
          ", \"size\": " + size + ", \"extra\": \"00" + crcHex.substr(2) + "\"}";
  // The chunk of compressed text is passed off as 500 enciphered bytes, which would have to be
  // followed by a stream word.
  root += ", {\"name\": \"no-word\", \"chunk\": \"" + chunk + "\", \"encoding\": " +
          std::to_string(ZGLArchiveFile::ENCODE_ENCIPHERED) + ", \"size\": " + size + "}";
  // 305419896 is 0x12345678, written in decimal because JSON has no hexadecimal numbers.
  root += ", {\"name\": \"odd\", \"chunk\": \"" + chunk + "\", \"encoding\": 305419896, " +
          "\"size\": " + size + "}]";
  const std::string manifest = folder / "manifest.json";
  const std::string json = "{\"key\": \"script key\", \"root\": " + root + "}";
  WriteDiskFile(manifest, {json.begin(), json.end()});
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(LayoutScript(),
                                        {"write-archive", folder / "foreign.arc", manifest}, output),
            0)
      << output;

  ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(NewMemoryFile(ReadDiskFile(folder / "foreign.arc")), true, modeRead,
                         nullptr),
            0);
  archive.SetEntryKey(u"script key");
  std::vector<std::string> names;
  for (unsigned i = 0; i < archive.GetCurrentDirectory()->GetEntryCount(); ++i) {
    const ZGLArchiveFile::ENTRY_REF& entry = archive.GetCurrentDirectory()->GetEntry(i);
    names.emplace_back(entry.pszName);
  }
  // The opened directory is sorted without regard to case, although the manifest starts with
  // zebra.TXT. By character code Packed, Short and Sub would come before bad-crc; here they fall
  // between odd and zebra.TXT, and a name precedes longer names that begin with it.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.bin", "bad-crc", "mixed.Case", "no-word", "odd",
                                             "Packed", "packed-crc", "Short", "short-crc", "Sub",
                                             "zebra.TXT"}));
  // The tree holds just the entries made by Manifest; those appended to the JSON by hand are
  // checked one by one below.
  CheckLevel(archive, tree, u"script key", u"");
  // Paths in any case, with either separator.
  for (const char16_t* path : {u"sub/b.bin", u"SUB\\B.BIN", u"Sub/b.bin"}) {
    std::unique_ptr<SFileInterface> file(archive.OpenFile(path, modeRead));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), tree[1].children[0].data);
  }
  // Compressed entries with and without their checksums.
  for (const char16_t* name : {u"packed", u"PACKED-CRC"}) {
    std::unique_ptr<SFileInterface> file(archive.OpenFile(name, modeRead));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), text);
    // With the last argument true the entry is streamed, so the checksum result is known only when
    // AscendFile ends it, after everything was read.
    ASSERT_EQ(archive.DescendFile(name, nullptr, true), 0);
    EXPECT_EQ(ReadAll(archive, 100), text);
    EXPECT_EQ(archive.AscendFile(), 0);
  }
  // Data that decodes shorter than the entry's size fails, with or without
  // a checksum; so does a checksum that does not match, an enciphered entry
  // without its stream word and an unknown encoding.
  for (const char16_t* name : {u"short", u"short-crc", u"bad-crc", u"no-word", u"odd"}) {
    // Opened whole, an entry is decoded and checked before the caller gets anything, so the
    // failure is that of the open itself.
    EXPECT_EQ(archive.OpenFile(name, modeRead), nullptr) << Utf8(name);
    EXPECT_EQ(archive.DescendFile(name, nullptr, false), 1) << Utf8(name);
  }
  for (const char16_t* name : {u"short", u"short-crc", u"bad-crc"}) {
    // Streamed, the same three entries open, because nothing has been decoded yet; the mismatch
    // comes out as the result of AscendFile.
    ASSERT_EQ(archive.DescendFile(name, nullptr, true), 0);
    ReadAll(archive);
    EXPECT_EQ(archive.AscendFile(), 1) << Utf8(name);
  }
  // A missing stream word fails even a streamed open, unlike a bad checksum, which needs the data
  // to be read first.
  EXPECT_EQ(archive.DescendFile(u"no-word", nullptr, true), 1);
}

TEST_F(SampleArchive, LookupsIgnoreCaseAndSeparators) {
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, m_bytes), 0);
  SSystem::SObjectArray<SSystem::SString> names;
  std::vector<std::vector<std::string>> listings;
  for (const char16_t* path : {u"sub/deeper/", u"sub\\deeper", u"SUB\\Deeper\\", u"Sub/DEEPER"}) {
    // The same array is passed for each path. Equal listings show that a call replaces the former
    // names and does not add to them.
    archive.ListFiles(names, path);
    std::vector<std::string> listed;
    for (unsigned i = 0; i < names.GetLength(); ++i) {
      listed.emplace_back(names[i]->GetMultiByte());
    }
    listings.push_back(listed);
  }
  for (const auto& listed : listings) {
    EXPECT_EQ(listed, (std::vector<std::string>{"x.bin", "日本語.txt"}));
  }
  archive.ListDirectories(names, u"");
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(*names[0], SSystem::SString(u"Sub"));
  EXPECT_EQ(*names[1], SSystem::SString(u"zeta"));
  // The array still holds the two directory names at this point, so a length of 0 means that
  // listing an empty directory clears it.
  archive.ListFiles(names, u"zeta");
  EXPECT_EQ(names.GetLength(), 0u);
  archive.ListFiles(names, u"missing");
  EXPECT_EQ(names.GetLength(), 0u);
  archive.ListDirectories(names, u"/");
  EXPECT_EQ(names.GetLength(), 2u);

  // One leading or one trailing separator is accepted, both kinds may be mixed, and a directory
  // counts as existing.
  for (const char16_t* path : {u"SUB/inner.TXT", u"sub", u"sub/deeper/", u"/readme.txt",
                               u"\\Sub/Inner.txt"}) {
    EXPECT_TRUE(archive.IsExistingFile(path)) << Utf8(path);
  }
  // Empty components, dots and parent steps are not resolved, and inner.txt is not searched for
  // below the root. The empty path and a lone slash name the root for listings, but they are not
  // entries.
  for (const char16_t* path : {u"sub//inner.txt", u"sub/./inner.txt", u"sub/../readme.txt",
                               u"inner.txt", u"", u"/", u"sub/deeper//"}) {
    EXPECT_FALSE(archive.IsExistingFile(path)) << Utf8(path);
    EXPECT_EQ(archive.OpenFile(path, modeRead), nullptr) << Utf8(path);
  }
  // Directories exist but do not open as files.
  EXPECT_EQ(archive.OpenFile(u"sub/", modeRead), nullptr);
  EXPECT_EQ(archive.OpenFile(u"zeta", modeRead), nullptr);

  SSystem::FILE_STATE state;
  ASSERT_EQ(archive.QueryFileState(u"Sub/Deeper", &state), 0);
  EXPECT_EQ(state.attributes, SSystem::FILE_STATE::ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(archive.QueryFileState(u"sub/inner.txt", &state), 0);
  EXPECT_EQ(state.attributes, 0u);
  EXPECT_EQ(state.flags, SSystem::FILE_STATE::VALID_ATTRIBUTES | SSystem::FILE_STATE::VALID_SIZE |
                             SSystem::FILE_STATE::VALID_LAST_WRITE);
  // The size reported is that of the data before encoding, not the length of the stored chunk.
  EXPECT_EQ(state.size, m_tree[6].children[0].data.size());
  EXPECT_EQ(state.timeLastWrite.year, 2024);
  EXPECT_EQ(state.timeLastWrite.month, 10);
  EXPECT_EQ(state.timeLastWrite.day, 9);
  // 9 October 2024 was a Wednesday, which is 2 when Monday counts as 0.
  EXPECT_EQ(state.timeLastWrite.dayOfWeek, 2);
  EXPECT_EQ(state.timeLastWrite.hour, 7);
  EXPECT_EQ(state.timeLastWrite.minute, 6);
  EXPECT_EQ(state.timeLastWrite.second, 5);
  EXPECT_EQ(state.timeLastWrite.millisecond, 0);
  EXPECT_EQ(archive.QueryFileState(u"sub/none", &state), 1);
  EXPECT_EQ(archive.QueryFileState(u"sub/inner.txt", nullptr), 1);

  // Descending by name, in any case; a file is not a directory level.
  EXPECT_EQ(archive.DescendDirectory(u"SUB", nullptr), 0);
  // The path joins its levels with a backslash and has no separator at either end, whichever
  // separators callers use in theirs.
  EXPECT_EQ(archive.GetCurrentPath(), SSystem::SString(u"sub"));
  // The failed descents leave the current level alone: Deeper is still found below Sub afterwards.
  EXPECT_EQ(archive.DescendDirectory(u"inner.txt", nullptr), 1);
  EXPECT_EQ(archive.DescendDirectory(u"none", nullptr), 1);
  EXPECT_EQ(archive.DescendFile(u"none", nullptr, false), 1);
  EXPECT_EQ(archive.DescendDirectory(u"Deeper", nullptr), 0);
  EXPECT_EQ(archive.GetCurrentPath(), SSystem::SString(u"sub\\deeper"));
  // Paths are taken from the root, wherever the archive stands.
  std::unique_ptr<SFileInterface> readme(archive.OpenFile(u"readme.txt", modeRead));
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(ReadAll(*readme), m_tree[0].data);
  // Two levels down, so two ascents succeed and the third finds the root.
  EXPECT_EQ(archive.AscendDirectory(), 0);
  EXPECT_EQ(archive.AscendDirectory(), 0);
  EXPECT_EQ(archive.AscendDirectory(), 1);
  // Writing is for archives being built only.
  std::unique_ptr<ZGLArchiveFile::Directory> table(NewTable({}));
  // A table passed to DescendDirectory is for a level being written, so an archive opened for
  // reading refuses it although the directory exists.
  EXPECT_EQ(archive.DescendDirectory(u"sub", table.get()), 1);
  EXPECT_EQ(archive.OpenFile(u"readme.txt", modeWrite), nullptr);
  EXPECT_EQ(archive.OpenFile(u"new.txt", modeCreate | modeWrite), nullptr);
  EXPECT_EQ(archive.Write("x", 1), 0u);
}

// Another thread may ask for the open entry while entries are opened and
// closed: it gets a whole copy of one of them, or none.
TEST_F(SampleArchive, TheOpenEntryIsCopiedWholeWhileEntriesOpenAndClose) {
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, m_bytes), 0);
  archive.SetEntryKey(kKey);
  std::atomic<bool> done{false};
  // A plain int is enough: the reader thread alone changes it, and it is looked at here after
  // join.
  int wrong = 0;
  const uint64_t readmeBytes = m_tree[0].data.size();
  const uint64_t secretBytes = m_tree[2].data.size();
  std::thread reader([&] {
    while (!done.load()) {
      ZGLArchiveFile::ENTRY_INFO info = {};
      SSystem::SString name;
      if (!archive.CopyCurrentEntry(info, name)) {
        continue;
      }
      // Name and size have to belong to the same entry. The name of one with the size of the other
      // is the torn copy this test looks for, and it counts as wrong.
      const bool readme = name == SSystem::SString(u"Readme.TXT") && info.nBytes == readmeBytes;
      const bool secret = name == SSystem::SString(u"Secret.dat") && info.nBytes == secretBytes;
      wrong += readme || secret ? 0 : 1;
    }
  });
  // Failures are counted while the thread runs and checked after join. A fatal assertion in
  // between would return from the test and destroy a joinable std::thread, which ends the program.
  int failed = 0;
  for (int round = 0; round < 2000; ++round) {
    failed += archive.DescendFile(round % 2 == 0 ? u"readme.txt" : u"secret.dat", kKey, false) != 0 ? 1 : 0;
    failed += archive.AscendFile() != 0 ? 1 : 0;
  }
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong, 0);
  ZGLArchiveFile::ENTRY_INFO info = {};
  SSystem::SString name;
  // The last round closed its entry, so there is nothing to copy until data.bin is opened below.
  EXPECT_FALSE(archive.CopyCurrentEntry(info, name));
  ASSERT_EQ(archive.DescendFile(u"data.bin", kKey, false), 0);
  ASSERT_TRUE(archive.CopyCurrentEntry(info, name));
  EXPECT_EQ(name, SSystem::SString(u"data.bin"));
  EXPECT_EQ(info.nBytes, m_tree[1].data.size());
  EXPECT_EQ(info.dwEncodeType, static_cast<uint32_t>(ZGLArchiveFile::ENCODE_COMPRESSED));
}

TEST(ArchiveWriting, CloseInsideADirectoryWritesEveryLevel) {
  const std::vector<Node> tree = {
      File(u"top.txt", Text(5, 1), ZGLArchiveFile::ENCODE_COMPRESSED),
      Folder(u"a", {Folder(u"b", {File(u"deep.bin", Pattern(3000, 1),
                                       ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED)})}),
  };
  SSmartBuffer file;
  {
    // Each level being written needs its own table. The tables stay owned here and are declared
    // before the archive, so they still exist when it writes them out.
    std::unique_ptr<ZGLArchiveFile::Directory> root(NewTable(tree));
    std::unique_ptr<ZGLArchiveFile::Directory> a(NewTable(tree[1].children));
    std::unique_ptr<ZGLArchiveFile::Directory> b(NewTable(tree[1].children[0].children));
    ZGLArchiveFile archive;
    ASSERT_EQ(archive.Open(&file, false, modeCreate | modeWrite, root.get()), 0);
    EXPECT_TRUE(archive.IsWriting());
    // Writes top.txt alone and leaves the archive at the root, so that the folders can be entered
    // by hand.
    WriteLevel(archive, {tree[0]}, kKey, 100);
    ASSERT_EQ(archive.DescendDirectory(u"a", a.get()), 0);
    // Names are matched without regard to case while writing too: the entry is called b.
    ASSERT_EQ(archive.DescendDirectory(u"B", b.get()), 0);
    // Left open: Close ends it and writes every table on the way up.
    ASSERT_EQ(archive.DescendFile(u"deep.bin", kKey, false), 0);
    const std::vector<uint8_t>& deep = tree[1].children[0].children[0].data;
    ASSERT_EQ(archive.Write(deep.data(), static_cast<unsigned>(deep.size())), deep.size());
    // A duplicate while writing is a file of the open entry.
    std::unique_ptr<SFileInterface> ref(archive.Duplicate());
    ASSERT_NE(ref, nullptr);
    // The length of an entry being written is what has been written to it so far, here 3000 bytes.
    EXPECT_EQ(ref->GetLength(), deep.size());
    EXPECT_FALSE(ref->IsSeekable());
    ref.reset();  // closes the entry
    EXPECT_EQ(archive.GetCurrentEntry(), nullptr);
    // The archive stands two levels below the root, so the tables of b, a and the root all have to
    // be written now. CheckLevel finds them after reopening.
    archive.Close();
    EXPECT_FALSE(archive.IsWriting());
  }
  file.Seek(0, SFileInterface::SeekBegin);
  ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(&file, false, modeRead, nullptr), 0);
  archive.SetEntryKey(kKey);
  CheckLevel(archive, tree, kKey, u"");
}

TEST(ArchiveWriting, OpenRefusesWhatCannotWork) {
  std::unique_ptr<ZGLArchiveFile::Directory> root(NewTable({File(u"x", {})}));
  // One archive object takes all the refused opens and is then opened in earnest, so a refusal
  // must leave it usable.
  ZGLArchiveFile archive;
  SSmartBuffer file;
  // Creating needs the root table and the write flag, and writing needs a
  // new archive.
  EXPECT_EQ(archive.Open(&file, false, modeCreate | modeWrite, nullptr), 1);
  EXPECT_EQ(archive.Open(&file, false, modeCreate, root.get()), 1);
  EXPECT_EQ(archive.Open(NewMemoryFile({}), true, modeRead | modeWrite, nullptr), 1);
  EXPECT_EQ(archive.Open(nullptr, true, modeRead, nullptr), 1);
  // The refused creations have not put a single byte into the file.
  EXPECT_EQ(file.GetLength(), 0u);
  // Entries of unknown encodings, or enciphered without room for their
  // stream word, cannot be written.
  ZGLArchiveFile::Directory table;
  ZGLArchiveFile::ENTRY_INFO info = Info(0, 0, 0x1234);
  table.AddEntry(u"odd", info, nullptr);
  ASSERT_EQ(archive.Open(&file, false, modeCreate | modeWrite, &table), 0);
  EXPECT_EQ(archive.DescendFile(u"odd", nullptr, false), 1);
  EXPECT_EQ(archive.DescendFile(u"none", nullptr, false), 1);
  EXPECT_EQ(archive.AscendFile(), 1);  // nothing open
  EXPECT_EQ(archive.DescendDirectory(u"odd", nullptr), 1);
  // The entry that could not be written stays in the table: reopening lists one entry.
  archive.Close();
  file.Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(archive.Open(&file, false, modeRead, nullptr), 0);
  EXPECT_EQ(archive.GetCurrentDirectory()->GetEntryCount(), 1u);
}

TEST_F(SampleArchive, LargeEntriesAreStreamedAndDecodingIsCapped) {
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, m_bytes), 0);
  archive.SetEntryKey(kKey);
  const std::vector<uint8_t>& data = m_tree[1].data;
  // Above the read-at-once size, entries stream even when not asked to.
  archive.SetReadAtOnceLimit(1000);
  ASSERT_EQ(archive.DescendFile(u"data.bin", nullptr, false), 0);
  EXPECT_FALSE(archive.IsSeekable());
  // A stream has no position to report or to move to; both calls answer UINT64_MAX.
  EXPECT_EQ(archive.GetPosition(), UINT64_MAX);
  EXPECT_EQ(archive.Seek(0, SFileInterface::SeekBegin), UINT64_MAX);
  EXPECT_EQ(ReadAll(archive, 999), data);
  EXPECT_EQ(archive.AscendFile(), 0);
  // A stream read only in part does not match its checksum.
  ASSERT_EQ(archive.DescendFile(u"data.bin", nullptr, true), 0);
  uint8_t some[100];
  EXPECT_EQ(archive.Read(some, sizeof(some)), sizeof(some));
  EXPECT_EQ(archive.AscendFile(), 1);
  // Whole entries decoded into memory stay under the cap.
  archive.SetReadAtOnceLimit(ZGLArchiveFile::kReadAtOnceBytes);
  // One byte below the entry's size. OpenFile has to decode into memory and gives up, while
  // DescendFile can fall back to a stream. With the limit equal to the size, further down,
  // OpenFile succeeds: the limit itself is still allowed.
  archive.SetDecodeLimit(data.size() - 1);
  EXPECT_EQ(archive.OpenFile(u"data.bin", modeRead), nullptr);
  ASSERT_EQ(archive.DescendFile(u"data.bin", nullptr, false), 0);
  EXPECT_FALSE(archive.IsSeekable());  // streamed instead
  EXPECT_EQ(ReadAll(archive), data);
  EXPECT_EQ(archive.AscendFile(), 0);
  std::unique_ptr<SFileInterface> plain(archive.OpenFile(u"readme.txt", modeRead));
  EXPECT_NE(plain, nullptr);  // plain entries are views, not copies
  archive.SetDecodeLimit(data.size());
  std::unique_ptr<SFileInterface> whole(archive.OpenFile(u"data.bin", modeRead));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ReadAll(*whole), data);
}

TEST_F(SampleArchive, DamagedEntriesFailTheirOpen) {
  // One byte changed inside a compressed, an enciphered, and a compressed
  // and enciphered entry.
  for (const char16_t* name : {u"data.bin", u"Secret.dat", u"Both.dat"}) {
    std::vector<uint8_t> damaged = m_bytes;
    // Flips one bit 200 bytes into the stored data, past the chunk header, so the table stays
    // intact and just this entry is affected.
    damaged[DataOffset(name) + 200] ^= 0x10;
    ZGLArchiveFile archive;
    ASSERT_EQ(OpenCopy(archive, damaged), 0);
    archive.SetEntryKey(kKey);
    EXPECT_EQ(archive.OpenFile(name, modeRead), nullptr) << Utf8(name);
    EXPECT_EQ(archive.DescendFile(name, kKey, false), 1) << Utf8(name);
    EXPECT_NE(std::unique_ptr<SFileInterface>(archive.OpenFile(u"readme.txt", modeRead)), nullptr);
  }
  // The wrong key fails the checksum the same way.
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, m_bytes), 0);
  archive.SetEntryKey(u"wrong");
  EXPECT_EQ(archive.OpenFile(u"Secret.dat", modeRead), nullptr);
  EXPECT_EQ(archive.OpenFile(u"Both.dat", modeRead), nullptr);
  // data.bin is compressed but not enciphered, so the wrong key does not matter to it.
  EXPECT_NE(std::unique_ptr<SFileInterface>(archive.OpenFile(u"data.bin", modeRead)), nullptr);
}

TEST_F(SampleArchive, DamagedTablesAndChunksGiveNullOrFailure) {
  const size_t readme = RecordOffset("Readme.TXT");
  const size_t data = RecordOffset("data.bin");
  struct Case {
    const char* what;
    size_t at;
    uint64_t value;
    unsigned size;
    bool opens;     // the archive still opens (the damage is in one entry)
    bool streams;   // the entry still opens streamed (the damage shows as it is read)
  };
  // Length of the root level, which starts behind the 64 header bytes; chunk offsets are counted
  // from there. An offset of levelEnd - 8 leaves 8 bytes, half a chunk header. UINT64_MAX - 60
  // plus the level's 64 wraps round to 3, which a check of the sum alone would accept.
  const size_t levelEnd = m_bytes.size() - 64;
  const std::vector<Case> cases = {
      {"entry count beyond the table", 80, 0xFFFFFFFF, 4, false, false},
      {"entry count one too many", 80, 9, 4, false, false},
      {"extra length beyond the table", readme + 32, 0x7FFFFFFF, 4, false, false},
      {"name length beyond the table", readme + 44, 0xFFFFFFF0, 4, false, false},
      {"name without its zero byte", readme + 48 + 10, 'x', 1, false, false},
      {"no table first", 64, 'X', 1, false, false},
      {"chunk file signature", 0, 'k', 1, false, false},
      {"chunk offset beyond the level", readme + 16, 0x7FFFFFFFFFFFFFFF, 8, true, false},
      {"chunk offset that wraps", readme + 16, UINT64_MAX - 60, 8, true, false},
      {"chunk offset too near the level's end", readme + 16, levelEnd - 8, 8, true, false},
      {"chunk offset into the table", readme + 16, 20, 8, true, false},
      {"plain size beyond its chunk", readme, 0xFFFFFFFF, 8, true, false},
      {"unknown encoding", readme + 12, 0x40, 4, true, false},
      {"compressed size far beyond its data", data, 0x7FFFFFFFFFFF, 8, true, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = m_bytes;
    SetNumber(damaged, c.at, c.value, c.size);
    ZGLArchiveFile archive;
    // A limit of 1 MiB keeps the huge claimed size of data.bin from being decoded into memory at
    // once; the entry is streamed instead.
    archive.SetDecodeLimit(1 << 20);
    const int opened = OpenCopy(archive, damaged);
    EXPECT_EQ(opened, c.opens ? 0 : 1) << c.what;
    if (opened != 0) {
      continue;
    }
    // Picks the entry the damage belongs to: within the 32 fixed bytes of the data.bin record it
    // is data.bin, otherwise Readme.TXT.
    const char16_t* name = c.at >= data && c.at < data + 32 ? u"data.bin" : u"readme.txt";
    EXPECT_TRUE(archive.IsExistingFile(name)) << c.what;
    EXPECT_EQ(archive.OpenFile(name, modeRead), nullptr) << c.what;
    EXPECT_EQ(archive.DescendFile(name, nullptr, false), c.streams ? 0 : 1) << c.what;
    if (c.streams) {
      // The stream ends where the code does, well short of the claimed size, and AscendFile
      // reports it.
      ReadAll(archive, 65536);
      EXPECT_EQ(archive.AscendFile(), 1) << c.what;
    }
    // Damage in one record must not spoil the others.
    std::unique_ptr<SFileInterface> other(archive.OpenFile(u"sub/inner.txt", modeRead));
    EXPECT_NE(other, nullptr) << c.what;
  }
  {
    // A table chunk said to reach past the file is taken to the file's end
    // and read as far as its records go.
    std::vector<uint8_t> damaged = m_bytes;
    // 72 is the length field of the first chunk header, 8 bytes past its start at 64.
    SetNumber(damaged, 72, 0xFFFFFFFFFFFF, 8);
    ZGLArchiveFile archive;
    ASSERT_EQ(OpenCopy(archive, damaged), 0);
    std::unique_ptr<SFileInterface> file(archive.OpenFile(u"readme.txt", modeRead));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), m_tree[0].data);
  }
  // Cut files: the last entry's data, a table, the chunk file header.
  for (const size_t keep : {m_bytes.size() - 1, size_t{200}, size_t{80}, size_t{63}, size_t{0}}) {
    ZGLArchiveFile archive;
    if (OpenCopy(archive, std::vector<uint8_t>(m_bytes.begin(), m_bytes.begin() + keep)) != 0) {
      continue;
    }
    archive.SetEntryKey(kKey);
    for (const char16_t* path : {u"zeta", u"sub/deeper/x.bin", u"readme.txt", u"empty"}) {
      std::unique_ptr<SFileInterface> file(archive.OpenFile(path, modeRead));
      if (file != nullptr) {
        ReadAll(*file);
      }
    }
  }
}

TEST_F(SampleArchive, PlainEntryViewsNeverReachPastTheirChunk) {
  // A chunk header whose length reaches past the file is taken only up to
  // the level's end; a plain size beyond that fails.
  const size_t readme = DataOffset(u"Readme.TXT") - 16;
  std::vector<uint8_t> damaged = m_bytes;
  SetNumber(damaged, readme + 8, 0xFFFFFFFFFFFF, 8);
  ZGLArchiveFile archive;
  ASSERT_EQ(OpenCopy(archive, damaged), 0);
  std::unique_ptr<SFileInterface> file(archive.OpenFile(u"readme.txt", modeRead));
  ASSERT_NE(file, nullptr);  // its own size still lies inside the file
  EXPECT_EQ(file->GetLength(), m_tree[0].data.size());
  EXPECT_EQ(ReadAll(*file), m_tree[0].data);
  // A seek beyond the end stops at the entry's own size, and a read from there gives nothing,
  // although the file has more bytes behind the entry.
  EXPECT_EQ(file->Seek(1 << 20, SFileInterface::SeekBegin), m_tree[0].data.size());
  uint8_t byte;
  EXPECT_EQ(file->Read(&byte, 1), 0u);
}

}  // namespace

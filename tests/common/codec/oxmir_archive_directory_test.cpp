// Archive directories: name order and lookup, entries added in memory, and
// tables read from bytes, damaged ones included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "codec_test_support.h"
#include "common/codec/oxmir_archive_file.h"

namespace {

using ArchiveTest::Info;
using ArchiveTest::PutNumber;
using CodecTest::MemoryInputStream;
using Directory = OXMIR::ZGLArchiveFile::Directory;
using OXMIR::ZGLArchiveFile;

std::string NameOf(const ZGLArchiveFile::ENTRY_REF& entry) {
  // nNameBytes counts the terminating zero, so "beta" is held with 5 and gives back 4 characters.
  return std::string(entry.pszName, entry.nNameBytes - 1);
}

// Lists names by index, so comparing the result checks the sort order as well as the content.
std::vector<std::string> Names(const Directory& directory) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < directory.GetEntryCount(); ++i) {
    names.push_back(NameOf(directory.GetEntry(i)));
  }
  return names;
}

// One stored record; extraLength and nameLength as stored (they may lie).
struct Record {
  Record(std::string name_, uint64_t size_ = 0, std::vector<uint8_t> extra_ = {},
         bool terminate_ = true, int64_t extraLength_ = -1, int64_t nameLength_ = -1)
      : name(std::move(name_)), size(size_), extra(std::move(extra_)), terminate(terminate_),
        extraLength(extraLength_), nameLength(nameLength_) {}

  std::string name;  // its bytes; the terminating zero is added unless told
  uint64_t size;
  std::vector<uint8_t> extra;
  bool terminate;
  // Negative means Table writes the true size of extra; 0 or more is written as given, while the
  // bytes of extra themselves stay unchanged.
  int64_t extraLength;
  // Same convention as extraLength; the true length includes the zero byte only when terminate is
  // set.
  int64_t nameLength;
};

// Builds a table as bytes: a 4-byte count, then the records back to back in the order given,
// unsorted and unchecked. Each record has 40 fixed bytes (32 of information and two 4-byte
// lengths) plus its extra bytes and name. A lone {"a"} thus gives 4 + 40 + 2 = 46 bytes. A count
// of 0 or more replaces the real number of records.
std::vector<uint8_t> Table(const std::vector<Record>& records, int64_t count = -1) {
  std::vector<uint8_t> bytes;
  PutNumber(bytes, count >= 0 ? uint64_t(count) : records.size(), 4);
  for (const Record& r : records) {
    PutNumber(bytes, r.size, 8);
    PutNumber(bytes, 0, 4);
    PutNumber(bytes, 0, 4);
    PutNumber(bytes, 0x40, 8);
    PutNumber(bytes, 0x07E8'0A09'0207'0605, 8);
    PutNumber(bytes, r.extraLength >= 0 ? uint64_t(r.extraLength) : r.extra.size(), 4);
    bytes.insert(bytes.end(), r.extra.begin(), r.extra.end());
    // "abc" counts as 4 with its zero byte and as 3 without, so leaving the zero out gives a
    // length that agrees with the bytes but a name that does not end in zero.
    const size_t stored = r.name.size() + (r.terminate ? 1 : 0);
    PutNumber(bytes, r.nameLength >= 0 ? uint64_t(r.nameLength) : stored, 4);
    bytes.insert(bytes.end(), r.name.begin(), r.name.end());
    if (r.terminate) {
      bytes.push_back(0);
    }
  }
  return bytes;
}

int Read(Directory& directory, const std::vector<uint8_t>& table, uint64_t bytes = UINT64_MAX) {
  // Pieces of 7 bytes are shorter than the 8-byte fields, so the reader has to join fields that
  // arrive split.
  MemoryInputStream stream(table, 7);
  // UINT64_MAX stands for the table's own size; any other value is passed on as the chunk length,
  // even when the stream holds less.
  return directory.ReadEntries(&stream, bytes == UINT64_MAX ? table.size() : bytes);
}

TEST(ArchiveDirectory, NamesSortAndMatchWithAsciiCaseFolded) {
  EXPECT_LT(Directory::CompareNames("abc", 3, "abcd", 4), 0);  // a prefix sorts first
  EXPECT_EQ(Directory::CompareNames("ReadMe", 6, "rEADme", 6), 0);
  EXPECT_LT(Directory::CompareNames("a_", 2, "aB", 2), 0);  // '_' (0x5F) < 'b' (0x62), not 'B'
  EXPECT_LT(Directory::CompareNames("z", 1, "\xC3\xA4", 2), 0);  // bytes compare unsigned
  EXPECT_NE(Directory::CompareNames("\xC3\x84", 2, "\xC3\xA4", 2), 0);  // only ASCII folds

  Directory directory;
  for (const char16_t* name : {u"zeta", u"Alpha", u"beta", u"ALPHA2", u"Ärger", u"_x"}) {
    // The result is the index the entry was given, which depends on the names already present, so
    // only its sign is checked here.
    EXPECT_GE(directory.AddEntry(name, Info(1), nullptr), 0);
  }
  // "_x" leads because 0x5F lies below 'a' (0x61), "Alpha" precedes "ALPHA2" as its folded prefix,
  // and "Ärger" comes last because its first UTF-8 byte, 0xC3, is above all ASCII.
  EXPECT_EQ(Names(directory),
            (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "zeta", "Ärger"}));
  ASSERT_NE(directory.Find(u"aLpHa"), nullptr);
  EXPECT_EQ(NameOf(*directory.Find(u"aLpHa")), "Alpha");
  EXPECT_NE(directory.Find(u"Ärger"), nullptr);
  EXPECT_EQ(directory.Find(u"äRGER"), nullptr);
  EXPECT_EQ(directory.Find(u"alph"), nullptr);
  EXPECT_EQ(directory.Find(u""), nullptr);
  EXPECT_EQ(directory.Find(nullptr), nullptr);
}

TEST(ArchiveDirectory, AddEntryKeepsACopyWithRoomForChecksums) {
  Directory directory;
  const uint8_t extra[3] = {1, 2, 3};
  ZGLArchiveFile::ENTRY_INFO info = Info(77, 0, ZGLArchiveFile::ENCODE_COMPRESSED);
  info.nExtraBytes = 3;
  ASSERT_EQ(directory.AddEntry(u"file", info, extra), 0);
  const ZGLArchiveFile::ENTRY_REF& entry = directory.GetEntry(0);
  // The 3 extra bytes grow to 8, filled up with zeros: two 4-byte words, read below through
  // GetStoredCRC32 and GetStreamWord.
  EXPECT_EQ(entry.pInfo->nExtraBytes, 8u);
  EXPECT_EQ(std::vector<uint8_t>(entry.pExtra, entry.pExtra + 8),
            (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(entry.pInfo->nBytes, 77u);
  EXPECT_EQ(entry.pInfo->year, 2024);
  // 12 is already more than the 8 reserved, so this length is kept as it is.
  info.nExtraBytes = 12;
  const uint8_t longer[12] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7};
  ASSERT_EQ(directory.AddEntry(u"more", info, longer), 1);
  EXPECT_EQ(directory.GetEntry(1).pInfo->nExtraBytes, 12u);
  // Each word repeats one byte value, so the check holds whatever the byte order; it shows which
  // four bytes each word comes from.
  EXPECT_EQ(directory.GetEntry(1).GetStoredCRC32(), 0x09090909u);
  EXPECT_EQ(directory.GetEntry(1).GetStreamWord(), 0x08080808u);

  // Names no table may hold are refused.
  for (const char16_t* name : {u"", u".", u"..", u"a/b", u"a\\b", u"/"}) {
    EXPECT_EQ(directory.AddEntry(name, info, nullptr), -1);
  }
  const char16_t zero[] = {u'a', 0, u'b', 0};
  EXPECT_GE(directory.AddEntry(zero, info, nullptr), 0);  // the text ends at its zero: "a"
  // "file", "more" and "a": the refused names left nothing behind.
  EXPECT_EQ(directory.GetEntryCount(), 3u);
  EXPECT_GE(directory.AddEntry(u"...", info, nullptr), 0);  // only "." and ".." are special

  Directory copy;
  // CopyFrom has to drop this entry, or the name lists below would differ.
  copy.AddEntry(u"replaced", info, nullptr);
  directory.SetPosition(1234);
  copy.CopyFrom(directory);
  EXPECT_EQ(Names(copy), Names(directory));
  EXPECT_EQ(copy.GetPosition(), 1234u);
  // Different addresses show that the copy has its own records and does not point into the source
  // directory.
  EXPECT_NE(copy.GetEntry(0).pInfo, directory.GetEntry(0).pInfo);
}

TEST(ArchiveDirectory, StoredTablesReadBackAndUnsortedOnesAreSorted) {
  Directory written;
  for (const char16_t* name : {u"b", u"A", u"c", u"日本"}) {
    ZGLArchiveFile::ENTRY_INFO info = Info(3, 0x10, ZGLArchiveFile::ENCODE_ENCIPHERED);
    // Needs more than 32 bits, so losing the upper half on the way through the table would show.
    info.nChunkOffset = 0x123456789;
    written.AddEntry(name, info, nullptr);
  }
  SSystem::SArray<unsigned char> stored;
  written.StoreEntries(stored);
  const std::vector<uint8_t> bytes(stored.begin(), stored.end());
  Directory read;
  ASSERT_EQ(Read(read, bytes), 0);
  EXPECT_EQ(Names(read), Names(written));
  const ZGLArchiveFile::ENTRY_INFO& info = *read.GetEntry(0).pInfo;
  EXPECT_EQ(info.nChunkOffset, 0x123456789u);
  EXPECT_EQ(info.dwAttributes, 0x10u);
  EXPECT_EQ(info.dwEncodeType, ZGLArchiveFile::ENCODE_ENCIPHERED);
  EXPECT_EQ(info.second, 5);
  EXPECT_EQ(info.month, 10);
  EXPECT_EQ(info.year, 2024);

  // Records of other writers may come in any order, any extra length.
  Directory unsorted;
  // The order is neither sorted nor reversed, and "Mid" against "mid2" needs both case folding and
  // the prefix rule.
  ASSERT_EQ(Read(unsorted, Table({{"zz"}, {"Mid", 0, {1}}, {"AA", 0, {}}, {"mid2"}, {"b"}})), 0);
  EXPECT_EQ(Names(unsorted), (std::vector<std::string>{"AA", "b", "Mid", "mid2", "zz"}));
  EXPECT_EQ(unsorted.Find(u"mid")->pExtra[0], 1);
  EXPECT_EQ(unsorted.Find(u"aa")->pExtra, nullptr);
  // Reading keeps the stored length of 1, without the padding AddEntry applies, and one byte is
  // too short to count as a checksum.
  EXPECT_FALSE(unsorted.Find(u"mid")->HasChecksum());
  // Reading again replaces what was there.
  ASSERT_EQ(Read(unsorted, Table({{"only"}})), 0);
  EXPECT_EQ(Names(unsorted), (std::vector<std::string>{"only"}));
  // A count of 0 is a valid table: the read succeeds and empties the directory.
  ASSERT_EQ(Read(unsorted, Table({})), 0);
  EXPECT_EQ(unsorted.GetEntryCount(), 0u);
}

TEST(ArchiveDirectory, DamagedTablesFailWithoutOverreadOrLargeAllocation) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    // The chunk length passed to ReadEntries; 0 means the size of the table.
    uint64_t bytes;
  };
  // 103 bytes: 4 for the count, 53 for "name" with its 8 extra bytes, 46 for "other". The cut at
  // 30 therefore leaves 26 of the first record's 32 information bytes.
  const std::vector<uint8_t> good = Table({{"name", 1, std::vector<uint8_t>(8)}, {"other"}});
  std::vector<Case> cases = {
      {"shorter than the count", {1, 0, 0}, 3},
      {"count beyond what the bytes can hold", Table({{"a"}}, 0xFFFFFFFF), 0},
      {"count one more than the records", Table({{"a"}, {"b"}}, 3), 0},
      {"record cut in its information", std::vector<uint8_t>(good.begin(), good.begin() + 30), 0},
      {"extra length past the end", Table({{"a", 0, {}, true, 1000}}), 0},
      {"extra length that wraps", Table({{"a", 0, {}, true, 0xFFFFFFFF}}), 0},
      {"extra length one too long", Table({{"a", 0, {1, 2}, true, 3}}), 0},
      {"name length past the end", Table({{"a", 0, {}, true, -1, 3}}), 0},
      {"name length that wraps", Table({{"a", 0, {}, true, -1, 0xFFFFFFFF}}), 0},
      {"name length 0", Table({{"", 0, {}, false, -1, 0}}), 0},
      {"name without its zero byte", Table({{"abc", 0, {}, false}}), 0},
      {"empty name", Table({{""}}), 0},
      {"name with a zero inside", Table({{std::string("a\0b", 3)}}), 0},
      {"name with a slash", Table({{"a/b"}}), 0},
      {"name with a backslash", Table({{"a\\b"}}), 0},
      {"name \".\"", Table({{"."}}), 0},
      {"name \"..\"", Table({{".."}}), 0},
      {"stream shorter than the chunk", good, good.size() + 1},
      {"chunk longer than tables may be", good, SSystem::kMaxArchiveTableBytes + 1},
  };
  for (const Case& c : cases) {
    Directory directory;
    // An entry present beforehand shows that a failed read leaves the directory empty, neither
    // keeping the old content nor the records read before the damage.
    directory.AddEntry(u"kept?", Info(1), nullptr);
    EXPECT_EQ(Read(directory, c.table, c.bytes != 0 ? c.bytes : UINT64_MAX), 1) << c.what;
    EXPECT_EQ(directory.GetEntryCount(), 0u) << c.what;
  }
  Directory directory;
  // The undamaged table must succeed, otherwise the cases built from it could fail for some other
  // reason.
  EXPECT_EQ(Read(directory, good), 0);
  EXPECT_EQ(directory.GetEntryCount(), 2u);
  // Bytes after the last record are left alone.
  std::vector<uint8_t> trailing = good;
  trailing.resize(good.size() + 5, 0xEE);
  // The chunk length includes the 5 added bytes, so it is the count that ends the reading.
  EXPECT_EQ(Read(directory, trailing), 0);
  EXPECT_EQ(directory.ReadEntries(nullptr, 10), 1);
}

}  // namespace

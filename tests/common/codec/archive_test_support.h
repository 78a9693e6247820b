// Helpers of the archive tests: a tree of entries written through the
// library or described to the independent layout script, read back every way
// the archive offers, and the raw bytes of archives and tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_smart_buffer.h"
#include "support/python_script.h"
#include "support/temp_directory.h"

namespace ArchiveTest {

using OXMIR::ZGLArchiveFile;
using SSystem::SFileInterface;
using SSystem::SSmartBuffer;

// The entry key the archive tests write and read with.
inline constexpr char16_t kKey[] = u"entry key";

// The script text is loaded on the first call and kept in a static, so later calls return the same
// string and the reference stays valid for the rest of the run.
inline const std::string& LayoutScript() {
  static const std::string script = ZorvikTest::TestSourceFile("common/codec/archive_layout.py");
  return script;
}

// The text passes through a null-terminated pointer, so a name with an embedded null would be cut
// there.
inline std::string Utf8(const std::u16string& text) {
  return SSystem::SString(text.c_str()).GetMultiByte();
}

// Entry information with a fixed time stamp (second 5, minute 6, hour 7,
// Tuesday, 9 October 2024).
inline ZGLArchiveFile::ENTRY_INFO Info(uint64_t size, uint32_t attributes = 0,
                                       uint32_t encoding = ZGLArchiveFile::ENCODE_PLAIN) {
  // Value initialization zeroes the fields that are not set below. The size given is that of the
  // plain data, whatever the encoding.
  ZGLArchiveFile::ENTRY_INFO info = {};
  info.nBytes = size;
  info.dwAttributes = attributes;
  info.dwEncodeType = encoding;
  info.second = 5;
  info.minute = 6;
  info.hour = 7;
  info.dayOfWeek = 2;
  info.day = 9;
  info.month = 10;
  info.year = 2024;
  return info;
}
// The same seven numbers as in Info, in the same order. Manifest writes them for every entry, so a
// change to one place needs the same change in the other.
inline const char* kTimeJson = "[5, 6, 7, 2, 9, 10, 2024]";

// One entry of a tree. With directory set, the walks below use only name and children; otherwise
// they use name, data and encoding.
struct Node {
  std::u16string name;
  std::vector<uint8_t> data;
  uint32_t encoding = ZGLArchiveFile::ENCODE_PLAIN;
  bool directory = false;
  std::vector<Node> children;
  // Only Manifest reads this; left empty, the field is omitted from the JSON.
  std::string codeOf;  // a compressed sibling with the same bytes (layout check)
};

inline Node File(std::u16string name, std::vector<uint8_t> data,
                 uint32_t encoding = ZGLArchiveFile::ENCODE_PLAIN) {
  Node node;
  node.name = std::move(name);
  node.data = std::move(data);
  node.encoding = encoding;
  return node;
}

// The data stays empty, so NewTable gives a directory a size of 0.
inline Node Folder(std::u16string name, std::vector<Node> children) {
  Node node;
  node.name = std::move(name);
  node.directory = true;
  node.children = std::move(children);
  return node;
}

// Text that compresses well: numbered lines.
inline std::vector<uint8_t> Text(unsigned lines, unsigned seed) {
  std::string text;
  for (unsigned i = 0; i < lines; ++i) {
    text += "line " + std::to_string(i * seed % 977) + " of the archive test, seed " +
            std::to_string(seed) + "\r\n";
  }
  return {text.begin(), text.end()};
}

// Every encoding, empty entries, nested and empty directories, names in
// mixed case and beyond ASCII.
inline std::vector<Node> SampleTree() {
  // The same bytes go into data.bin and Both.dat, which is what allows codeOf to name the one as
  // the sibling of the other.
  const std::vector<uint8_t> shared = Text(2000, 3);
  Node both = File(u"Both.dat", shared, ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED);
  both.codeOf = "data.bin";
  return {
      File(u"Readme.TXT", Text(40, 1)),
      File(u"data.bin", shared, ZGLArchiveFile::ENCODE_COMPRESSED),
      File(u"Secret.dat", CodecTest::Pattern(10001, 5), ZGLArchiveFile::ENCODE_ENCIPHERED),
      both,
      File(u"empty", {}),
      File(u"empty.z", {}, ZGLArchiveFile::ENCODE_COMPRESSED),
      Folder(u"Sub", {File(u"Inner.txt", Text(300, 7), ZGLArchiveFile::ENCODE_COMPRESSED),
                      Folder(u"Deeper", {File(u"x.bin", CodecTest::Pattern(333, 9),
                                              ZGLArchiveFile::ENCODE_ENCIPHERED),
                                         File(u"日本語.txt", Text(3, 11))})}),
      Folder(u"zeta", {}),
  };
}

// Describes one level only; WriteLevel builds the tables of nested directories as it reaches them.
// The caller owns the result.
inline ZGLArchiveFile::Directory* NewTable(const std::vector<Node>& nodes) {
  auto* table = new ZGLArchiveFile::Directory;
  for (const Node& node : nodes) {
    const uint32_t attributes = node.directory ? uint32_t{ZGLArchiveFile::ATTRIBUTE_DIRECTORY} : 0;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_GE(table->AddEntry(node.name.c_str(), Info(node.data.size(), attributes, node.encoding),
                              nullptr),
              0);
  }
  return table;
}

// Writes depth first, in the order of nodes, into the directory the archive currently stands in.
// Every descent is paired with an ascent before the next sibling. The piece must be above zero, or
// the write loop would not advance.
inline void WriteLevel(ZGLArchiveFile& archive, const std::vector<Node>& nodes,
                       const char16_t* key, size_t piece) {
  for (const Node& node : nodes) {
    if (node.directory) {
      // The table lives until the end of this block, past the matching AscendDirectory.
      std::unique_ptr<ZGLArchiveFile::Directory> table(NewTable(node.children));
      ASSERT_EQ(archive.DescendDirectory(node.name.c_str(), table.get()), 0);
      WriteLevel(archive, node.children, key, piece);
      ASSERT_EQ(archive.AscendDirectory(), 0);
      continue;
    }
    ASSERT_EQ(archive.DescendFile(node.name.c_str(), key, false), 0) << Utf8(node.name);
    // With a piece of 1000, an entry of 10001 bytes takes ten full writes and one of a single
    // byte. An empty entry is descended into and ascended from with no write at all.
    for (size_t at = 0; at < node.data.size(); at += piece) {
      const auto take = static_cast<unsigned>(std::min(piece, node.data.size() - at));
      ASSERT_EQ(archive.Write(node.data.data() + at, take), take);
    }
    // Checked while the entry is still open, and against the plain size even for compressed
    // entries.
    ASSERT_EQ(archive.GetLength(), node.data.size());
    ASSERT_EQ(archive.AscendFile(), 0);
  }
}

// Writes the tree as an archive into file through the library.
inline void WriteArchive(SFileInterface* file, const std::vector<Node>& root, const char16_t* key,
                         size_t piece = 1000) {
  // Declared before the archive and so destroyed after it: the root table outlives its user.
  std::unique_ptr<ZGLArchiveFile::Directory> table(NewTable(root));
  ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(file, false, SSystem::modeCreate | SSystem::modeWrite, table.get()), 0);
  WriteLevel(archive, root, key, piece);
  archive.Close();
}

// Reads from the current position up to the first read that returns 0, without rewinding. The last
// read may be short, so only the bytes it reports are appended.
inline std::vector<uint8_t> ReadAll(SFileInterface& file, size_t piece = 4096) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(piece);
  while (unsigned got = file.Read(buffer.data(), static_cast<unsigned>(piece))) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return bytes;
}

// Rewinds first, so the whole content is returned wherever the position was; it is left at the
// end.
inline std::vector<uint8_t> BufferBytes(SSmartBuffer& buffer) {
  buffer.Seek(0, SFileInterface::SeekBegin);
  return ReadAll(buffer);
}

inline void WriteDiskFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes can be read back as
  // soon as this returns. An existing file is replaced.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector. The stream buffer iterators keep whitespace
// bytes.
inline std::vector<uint8_t> ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A memory file holding bytes, at position 0.
inline SSmartBuffer* NewMemoryFile(const std::vector<uint8_t>& bytes) {
  // The caller owns the file.
  auto* file = new SSmartBuffer;
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->Seek(0, SFileInterface::SeekBegin);
  return file;
}

// Reads every entry of the tree back: by path through OpenFile, and through
// DescendFile whole and streamed.
inline void CheckLevel(ZGLArchiveFile& archive, const std::vector<Node>& nodes,
                       const char16_t* key, const std::u16string& path) {
  for (const Node& node : nodes) {
    // OpenFile is given the path from the root, such as Sub/Deeper/x.bin, even while the archive
    // stands inside Sub/Deeper; DescendFile is given the bare name.
    const std::u16string here = path.empty() ? node.name : path + u"/" + node.name;
    if (node.directory) {
      ASSERT_EQ(archive.DescendDirectory(node.name.c_str(), nullptr), 0) << Utf8(here);
      CheckLevel(archive, node.children, key, here);
      ASSERT_EQ(archive.AscendDirectory(), 0);
      continue;
    }
    SFileInterface* file = archive.OpenFile(here.c_str(), SSystem::modeRead);
    ASSERT_NE(file, nullptr) << Utf8(here);
    EXPECT_EQ(file->GetLength(), node.data.size());
    EXPECT_EQ(ReadAll(*file, 1000), node.data) << Utf8(here);
    delete file;
    // Reads of 777 bytes do not line up with the 1000 byte pieces that WriteArchive writes by
    // default.
    for (const bool streaming : {false, true}) {
      ASSERT_EQ(archive.DescendFile(node.name.c_str(), key, streaming), 0) << Utf8(here);
      EXPECT_EQ(archive.GetLength(), node.data.size());
      EXPECT_EQ(ReadAll(archive, 777), node.data) << Utf8(here) << " streamed " << streaming;
      EXPECT_EQ(archive.AscendFile(), 0) << Utf8(here);
    }
  }
}

// The manifest of the tree for the layout script, its data in folder.
inline std::string Manifest(const std::vector<Node>& nodes, const ZorvikTest::TempDirectory& folder,
                            unsigned& counter) {
  std::string json = "[";
  for (const Node& node : nodes) {
    // A length above 1 means an entry already follows the bracket.
    if (json.size() > 1) {
      json += ", ";
    }
    std::string name;
    // Only quotes and backslashes are escaped; the bytes of names beyond ASCII pass through
    // unchanged.
    for (const char c : Utf8(node.name)) {
      name += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    }
    json += "{\"name\": \"" + name + "\", \"time\": " + kTimeJson;
    if (node.directory) {
      json += ", \"dir\": " + Manifest(node.children, folder, counter) + "}";
      continue;
    }
    // The counter is shared by the whole recursion, so files in different directories never get
    // the same name. In SampleTree, Inner.txt becomes data6.bin; directories take no number.
    const std::string data = folder / ("data" + std::to_string(counter++) + ".bin");
    WriteDiskFile(data, node.data);
    json += ", \"file\": \"" + data + "\", \"encoding\": " + std::to_string(node.encoding);
    if (!node.codeOf.empty()) {
      json += ", \"code_of\": \"" + node.codeOf + "\"";
    }
    json += "}";
  }
  return json + "]";
}

inline std::string WriteManifest(const std::vector<Node>& root, const std::string& key,
                                 const ZorvikTest::TempDirectory& folder) {
  unsigned counter = 0;
  const std::string path = folder / "manifest.json";
  // Building this string also writes the data files into folder. The key is inserted without
  // escaping, so it must hold no quote or backslash.
  const std::string json = "{\"key\": \"" + key + "\", \"root\": " + Manifest(root, folder, counter) + "}";
  WriteDiskFile(path, {json.begin(), json.end()});
  return path;
}

// The stored bytes of little-endian numbers.
inline void PutNumber(std::vector<uint8_t>& bytes, uint64_t value, unsigned size) {
  // Lowest byte first: 0x1234 in 2 bytes is stored as 34 12. The size may be at most 8, the width
  // of the value.
  for (unsigned i = 0; i < size; ++i) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline uint64_t GetNumber(const std::vector<uint8_t>& bytes, size_t at, unsigned size) {
  uint64_t value = 0;
  // Starts from the highest byte: 34 12 gives 0x12, then 0x1234. The caller must keep at + size
  // within the bytes, as nothing here checks it.
  for (unsigned i = size; i > 0; --i) {
    value = value << 8 | bytes[at + i - 1];
  }
  return value;
}

// Overwrites in place, so the length and all other bytes stay as they were. Bytes of the value
// beyond size are dropped: 0x123456 in 2 bytes stores 56 34.
inline void SetNumber(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace ArchiveTest

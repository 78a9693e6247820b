// The program-binary cache without GL: its file byte for byte against a
// writer of the test's own, damaged and cut files, replacement and shared
// ownership of binaries, the alignment with a GL implementation, the
// start-up load and the save; and the small types of shader descriptions
// (uniform values, source pieces).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using ZorvikGL::S3DShaderBinary;
using ZorvikGL::S3DShaderBinaryLibrary;
using ZorvikGL::S3DShaderBinaryRef;
using Bytes = std::vector<uint8_t>;

// The cache file as the test writes it, from the format alone.
struct CacheFileWriter {
  Bytes bytes;
  // Least significant byte first whatever the host's own order, so Word(7) gives 07 00 00 00.
  void Word(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  // Two bytes a unit, low byte first, with neither a length nor an ending 0. The caller writes the
  // length, because a binary's record keeps its lengths together ahead of the bodies.
  void Units(const std::u16string& text) {
    for (char16_t unit : text) {
      bytes.push_back(static_cast<uint8_t>(unit));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
  }
  // The length counts 16-bit units, not bytes: "Mesa" is the word 4 followed by 8 bytes.
  void String(const std::u16string& text) {
    Word(static_cast<uint32_t>(text.size()));
    Units(text);
  }
  // Four lengths, then the four bodies in the same order. Name and options are counted in units,
  // header and program in bytes, so "blur" with a 16-byte header, no program and no options takes
  // 16 + 8 + 16 = 40 bytes.
  void Binary(const std::u16string& name, const Bytes& header, const Bytes& program, const std::u16string& options) {
    Word(static_cast<uint32_t>(name.size()));
    Word(static_cast<uint32_t>(header.size()));
    Word(static_cast<uint32_t>(program.size()));
    Word(static_cast<uint32_t>(options.size()));
    Units(name);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), program.begin(), program.end());
    Units(options);
  }
};

// Four words, 16 bytes. The first is the kind that FindBinary compares along with the name; a
// binary has no other place for it here.
Bytes GLHeader(uint32_t kind, uint32_t format) {
  CacheFileWriter header;
  header.Word(kind);
  header.Word(0);
  header.Word(format);
  header.Word(0);
  return header.bytes;
}

// The caller owns the returned reference until AddBinary succeeds and takes it over. An empty
// program leaves m_arrayProgram at length 0, which the library accepts.
S3DShaderBinary* NewBinary(const char16_t* name, uint32_t kind, const Bytes& program) {
  auto* binary = new S3DShaderBinary;
  binary->m_strName = name;
  Bytes header = GLHeader(kind, 0x8E7D);
  binary->m_arrayHeader.SetLength(static_cast<unsigned>(header.size()));
  std::memcpy(binary->m_arrayHeader.GetData(), header.data(), header.size());
  for (uint8_t byte : program) {
    binary->m_arrayProgram.Add(byte);
  }
  return binary;
}

// The version becomes the first word of the file. The buffer is rewound before it is read, since
// saving leaves its position behind the written bytes. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Bytes SaveToBytes(S3DShaderBinaryLibrary& library, uint32_t version) {
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(library.Save(buffer.GetOutputStream(), version), 0);
  Bytes bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// Taken by value so that the file has writable bytes to refer to, which live until Load has
// returned. The result is 0 for a loaded file and 1 for a refused one.
int LoadFromBytes(S3DShaderBinaryLibrary& library, Bytes bytes, uint32_t version) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  return library.Load(&file, version);
}

class ShaderBinaryCacheTest : public ::testing::Test {
 protected:
  // Libraries and binaries local to a test body are destroyed before TearDown runs, so they are
  // gone when the system is finalized.
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }

  // The library of the golden file: one device record, a binary with
  // options and one without.
  void FillGoldenLibrary(S3DShaderBinaryLibrary& library) {
    // The device is aligned before any binary is added, because aligning with a different
    // implementation drops binaries of kind 1, which both of these are.
    library.AlignDevice(u"Mesa", u"llvmpipe (LLVM 15.0.6, 256 bits)", u"4.5 (Compatibility Profile) Mesa 22.3.6");
    S3DShaderBinary* phong = NewBinary(u"DEFAULT_PHONG", 1, {1, 2, 3, 4, 5});
    // Set out of name order on purpose of the comparison: the file holds max_bone before
    // max_light, so equal bytes show that the options are sorted. The numbers are kept as text, -1
    // as "-1".
    phong->SetOption(u"max_light", 2);
    phong->SetOption(u"max_bone", 12);
    phong->SetOption(u"morphing", -1);
    ASSERT_EQ(library.AddBinary(phong), 0);
    ASSERT_EQ(library.AddBinary(NewBinary(u"blur", 1, {})), 0);
  }
  // Version 7 and the one device record.
  static CacheFileWriter GoldenHead() {
    // The version, then the number of device records. A file with 0 as its second word goes
    // straight on to its binaries. This head is 12 + 12 + 68 + 82 = 174 bytes long.
    CacheFileWriter file;
    file.Word(7);
    file.Word(1);
    file.Word(1);
    file.String(u"Mesa");
    file.String(u"llvmpipe (LLVM 15.0.6, 256 bits)");
    file.String(u"4.5 (Compatibility Profile) Mesa 22.3.6");
    return file;
  }
  // The option text needs its explicit count of 36, as it would otherwise end at the first 0 unit.
  // Its literals are split after each \0 because "\012" in one piece would be read as a single
  // octal escape.
  Bytes GoldenFile() {
    CacheFileWriter file = GoldenHead();
    // Options in name order, each name and value ended by a 0 unit.
    file.Binary(u"DEFAULT_PHONG", GLHeader(1, 0x8E7D), {1, 2, 3, 4, 5},
                std::u16string(u"max_bone\0" u"12\0" u"max_light\0" u"2\0" u"morphing\0" u"-1\0", 36));
    file.Binary(u"blur", GLHeader(1, 0x8E7D), {}, u"");
    return file.bytes;
  }
};

TEST_F(ShaderBinaryCacheTest, WrittenFileEqualsTheFormatAndReadsBack) {
  S3DShaderBinaryLibrary library;
  FillGoldenLibrary(library);
  // Adding binaries marks the library as modified and a save clears the mark; zglSaveProgramCache
  // relies on it to skip needless writes.
  EXPECT_TRUE(library.IsModified());
  const Bytes golden = GoldenFile();
  EXPECT_EQ(SaveToBytes(library, 7), golden);
  EXPECT_FALSE(library.IsModified());

  S3DShaderBinaryLibrary loaded;
  ZorvikTest::TraceCapture trace;
  ASSERT_EQ(LoadFromBytes(loaded, golden, 7), 0);
  // The load ends at the clean end of the file, which is a record that
  // cannot be read.
  EXPECT_TRUE(trace.Contains("failed to load shader binary.\n"));
  // Loading adds binaries too, but they match the file, so there is nothing to save.
  EXPECT_FALSE(loaded.IsModified());
  ASSERT_EQ(loaded.GetBinaryCount(), 2u);
  S3DShaderBinaryRef phong = loaded.FindBinary(u"DEFAULT_PHONG", 1);
  ASSERT_TRUE(phong);
  EXPECT_EQ(phong->GetOptionCount(), 3u);
  EXPECT_EQ(*phong->GetOption(u"max_light"), u"2");
  EXPECT_EQ(*phong->GetOption(u"max_bone"), u"12");
  EXPECT_EQ(*phong->GetOption(u"morphing"), u"-1");
  EXPECT_EQ(phong->m_arrayProgram.GetLength(), 5u);
  S3DShaderBinaryRef blur = loaded.FindBinary(u"blur", 1);
  ASSERT_TRUE(blur);
  EXPECT_EQ(blur->GetOptionCount(), 0u);
  // The name alone is not enough: this one is stored under kind 1.
  EXPECT_FALSE(loaded.FindBinary(u"blur", 2));
  S3DShaderBinaryLibrary::DeviceRecord device;
  ASSERT_TRUE(loaded.FindDeviceRecord(device));
  EXPECT_EQ(device.renderer, u"llvmpipe (LLVM 15.0.6, 256 bits)");
  // Unchanged options are written as they were read.
  EXPECT_EQ(SaveToBytes(loaded, 7), golden);
}

TEST_F(ShaderBinaryCacheTest, EveryPrefixKeepsTheWholeRecordsBeforeIt) {
  const Bytes golden = GoldenFile();
  const CacheFileWriter head = GoldenHead();
  // The size of the last record, "blur": four lengths, a name of four units and the header. The
  // file has 349 bytes, so the first binary ends at 309.
  const size_t firstEnd = golden.size() - (16 + 8 + 16);
  for (size_t length = 0; length <= golden.size(); ++length) {
    S3DShaderBinaryLibrary library;
    const int result = LoadFromBytes(library, Bytes(golden.begin(), golden.begin() + length), 7);
    // The head decides the result: prefixes of 0 to 173 bytes fail, and from 174 on the load
    // succeeds even when a binary is cut short. A cut binary is left out whole, so 308 bytes give
    // none, 309 to 348 give one and 349 give two.
    EXPECT_EQ(result, length < head.bytes.size() ? 1 : 0) << length;
    const unsigned expected = length < firstEnd ? 0 : length < golden.size() ? 1 : 2;
    EXPECT_EQ(library.GetBinaryCount(), expected) << length;
    S3DShaderBinaryLibrary::DeviceRecord device;
    EXPECT_EQ(library.FindDeviceRecord(device), length >= head.bytes.size()) << length;
  }
}

TEST_F(ShaderBinaryCacheTest, DamagedFilesAreRefused) {
  ZorvikTest::TraceCapture trace;
  S3DShaderBinaryLibrary library;
  // Another version: nothing of the file is kept.
  EXPECT_EQ(LoadFromBytes(library, GoldenFile(), 8), 1);
  EXPECT_EQ(library.GetBinaryCount(), 0u);
  S3DShaderBinaryLibrary::DeviceRecord device;
  EXPECT_FALSE(library.FindDeviceRecord(device));

  // Version and count only: loaded, empty.
  CacheFileWriter empty;
  empty.Word(7);
  empty.Word(0);
  trace.Clear();
  // With no device record and no binary the load meets the end of the file at once, which leaves
  // the same trace as the end of a full file.
  EXPECT_EQ(LoadFromBytes(library, empty.bytes, 7), 0);
  EXPECT_TRUE(trace.Contains("failed to load shader binary.\n"));

  // Lengths out of range, or beyond what the file holds, end the load
  // before anything is allocated for them; the record before stays.
  struct Case {
    const char* what;
    // In the order Binary writes them: name, header, program, options. The two 0xFFFFFF lengths
    // are one below the out-of-range value, so it is the size of the file that rules them out.
    uint32_t head[4];
  } cases[] = {
      {"name length 0x1000000", {0x1000000, 16, 0, 0}},
      {"name length 0", {0, 16, 0, 0}},
      {"header length 0", {4, 0, 0, 0}},
      {"program length 0x1000000", {4, 16, 0x1000000, 0}},
      {"option length 0x1000000", {4, 16, 0, 0x1000000}},
      {"program beyond the file", {4, 16, 0xFFFFFF, 0}},
      {"options beyond the file", {4, 16, 0, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    CacheFileWriter file;
    file.Word(7);
    file.Word(0);
    file.Binary(u"good", GLHeader(1, 1), {9}, u"");
    for (uint32_t word : c.head) {
      file.Word(word);
    }
    file.Units(u"name");
    // The name and 64 zero bytes cover the small lengths of each case, such as 8 bytes of name and
    // 16 of header, so the load must stop at the bad length and not for want of bytes.
    file.bytes.resize(file.bytes.size() + 64);
    // A bad record after a whole head ends the load without failing it, hence 0 and not 1.
    EXPECT_EQ(LoadFromBytes(library, file.bytes, 7), 0) << c.what;
    EXPECT_EQ(library.GetBinaryCount(), 1u) << c.what;
  }
}

TEST_F(ShaderBinaryCacheTest, AddingReplacesByNameAndKindAndFoundBinariesStayAlive) {
  S3DShaderBinaryLibrary library;
  ASSERT_EQ(library.AddBinary(NewBinary(u"DEFAULT_PHONG", 1, {1})), 0);
  // This reference is taken before the replacement and keeps the old binary alive after the
  // library has let go of it.
  S3DShaderBinaryRef first = library.FindBinary(u"DEFAULT_PHONG", 1);
  ASSERT_EQ(library.AddBinary(NewBinary(u"DEFAULT_PHONG", 1, {2})), 0);
  ASSERT_EQ(library.AddBinary(NewBinary(u"DEFAULT_PHONG", 2, {3})), 0);
  // Three were added and two remain: the second has the name and kind of the first and replaces
  // it, while the third differs in kind and stands beside it.
  EXPECT_EQ(library.GetBinaryCount(), 2u);
  EXPECT_EQ(library.FindBinaryIndex(u"DEFAULT_PHONG", 1), 0);
  EXPECT_EQ(library.FindBinary(u"DEFAULT_PHONG", 1)->m_arrayProgram[0], 2);
  // The replaced binary is still whole for the thread that found it.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->m_arrayProgram[0], 1);
  EXPECT_EQ(first->m_strName, u"DEFAULT_PHONG");

  // Without a header the binary is refused and stays the caller's.
  auto* bare = new S3DShaderBinary;
  bare->m_strName = u"bare";
  EXPECT_EQ(library.AddBinary(bare), 1);
  EXPECT_EQ(library.GetBinaryCount(), 2u);
  // Gives back the reference that came with new. Binaries that were added need no such call, as
  // the library took theirs.
  bare->Release();
}

TEST_F(ShaderBinaryCacheTest, AnotherImplementationDropsItsBinaries) {
  S3DShaderBinaryLibrary library;
  library.AlignDevice(u"Mesa", u"llvmpipe", u"4.5");
  ASSERT_EQ(library.AddBinary(NewBinary(u"a", 1, {1})), 0);
  // The one binary of kind 2 sits between two of kind 1, so the removal has to step over an entry
  // it keeps and still reach the last.
  ASSERT_EQ(library.AddBinary(NewBinary(u"b", 2, {1})), 0);
  ASSERT_EQ(library.AddBinary(NewBinary(u"c", 1, {1})), 0);
  // The same implementation keeps everything.
  library.AlignDevice(u"Mesa", u"llvmpipe", u"4.5");
  EXPECT_EQ(library.GetBinaryCount(), 3u);
  // A different renderer is enough, with vendor and version unchanged. Binaries a and c go by the
  // kind in their headers, and b stays.
  library.AlignDevice(u"Mesa", u"softpipe", u"4.5");
  EXPECT_EQ(library.GetBinaryCount(), 1u);
  EXPECT_TRUE(library.FindBinary(u"b", 2));
  S3DShaderBinaryLibrary::DeviceRecord device;
  ASSERT_TRUE(library.FindDeviceRecord(device));
  EXPECT_EQ(device.renderer, u"softpipe");
  // The next save writes the new record.
  const Bytes saved = SaveToBytes(library, 1);
  S3DShaderBinaryLibrary loaded;
  ASSERT_EQ(LoadFromBytes(loaded, saved, 1), 0);
  ASSERT_TRUE(loaded.FindDeviceRecord(device));
  EXPECT_EQ(device.renderer, u"softpipe");
}

TEST_F(ShaderBinaryCacheTest, StartUpLoadAndSaveGoThroughTheSettings) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory.Path() + "/cache/programs.bin";
  const std::u16string path16(path.begin(), path.end());
  // SetCache hands back the cache it replaces, and the caller deletes it. The test thus starts
  // without one left from earlier.
  delete S3DShaderBinaryLibrary::SetCache(nullptr);
  ZorvikTest::TraceCapture trace;
  // A missing file: the cache exists, empty.
  EXPECT_EQ(ZorvikGL::zglLoadProgramCache(path16.c_str(), 7), 1);
  EXPECT_TRUE(trace.Contains("failed to open OpenGL program chache '" + path + "'.\n"));
  S3DShaderBinaryLibrary* cache = S3DShaderBinaryLibrary::GetCache();
  ASSERT_NE(cache, nullptr);
  // Nothing changed: nothing is written.
  EXPECT_EQ(ZorvikGL::zglSaveProgramCache(), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  FillGoldenLibrary(*cache);
  EXPECT_EQ(ZorvikGL::zglSaveProgramCache(), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), GoldenFile());

  trace.Clear();
  EXPECT_EQ(ZorvikGL::zglLoadProgramCache(path16.c_str(), 7), 0);
  EXPECT_TRUE(trace.Contains("loaded OpenGL program chache '" + path + "'.\n"));
  // Loading again fills the cache object that is already there, so pointers to it stay valid.
  EXPECT_EQ(S3DShaderBinaryLibrary::GetCache(), cache);
  EXPECT_EQ(cache->GetBinaryCount(), 2u);
  // The file holds version 7. It opens but its contents are refused, so the trace says "load"
  // where a missing file gives "open".
  EXPECT_EQ(ZorvikGL::zglLoadProgramCache(path16.c_str(), 6), 1);
  EXPECT_TRUE(trace.Contains("failed to load OpenGL program chache '" + path + "'.\n"));

  // A file beyond the cap is refused unread.
  std::filesystem::resize_file(path, S3DShaderBinaryLibrary::kMaxFileBytes + 1);
  trace.Clear();
  EXPECT_EQ(ZorvikGL::zglLoadProgramCache(path16.c_str(), 7), 1);
  EXPECT_TRUE(trace.Contains("failed to open OpenGL program chache"));
  delete S3DShaderBinaryLibrary::SetCache(nullptr);
  // The setting outlives the cache object, so it is cleared as well; otherwise it would still name
  // a path in the temporary directory.
  ZorvikGL::zglSetProgramCacheSetting(nullptr, 0);
}

using UniformValue = ZorvikGL::S3DCustomShader::UniformValue;

TEST(UniformValueTest, StorageFollowsTypeAndCount) {
  UniformValue value;
  // Enough for the largest use below: 20 matrices of 16 floats, 1280 bytes.
  std::vector<float> floats(20 * 16, 1.5f);
  EXPECT_EQ(value.SetValue(ZorvikGL::uniformFloat, floats.data(), 20), 1);
  EXPECT_EQ(value.GetByteSize(), 80u);
  // SetValue returns 1 when it changed something and 0 when type, count and bytes were already the
  // same.
  EXPECT_EQ(value.SetValue(ZorvikGL::uniformFloat, floats.data(), 20), 0);
  // Cleared so that the IsChanged check below can only be met by the change of type.
  value.SetChanged(false);
  // Another type reallocates (zero-filled, changed) and takes all 1280 bytes.
  EXPECT_EQ(value.SetValue(ZorvikGL::uniformMat4, floats.data(), 20), 1);
  EXPECT_EQ(value.GetByteSize(), 1280u);
  EXPECT_EQ(std::memcmp(value.GetData(), floats.data(), 1280), 0);
  EXPECT_TRUE(value.IsChanged());
  // Back to inline storage.
  EXPECT_EQ(value.SetValue(ZorvikGL::uniformVec4, floats.data(), 4), 1);
  EXPECT_EQ(value.GetByteSize(), 64u);
}

TEST(UniformValueTest, UpdatesKeepTheHeldTypeAndCount) {
  UniformValue value;
  value.Allocate(ZorvikGL::uniformFloat, 2);
  value.SetChanged(false);
  const float three[3] = {1, 2, 3};
  // The held count limits the update: of the three floats given, two are stored and the third is
  // ignored.
  EXPECT_TRUE(value.UpdateValue(ZorvikGL::uniformFloat, three, 3));
  EXPECT_EQ(value.GetCount(), 2u);
  EXPECT_EQ(static_cast<const float*>(value.GetData())[1], 2.0f);
  // False because the two floats are already held. The next update is false for another reason,
  // its type: an int does not replace a float.
  EXPECT_FALSE(value.UpdateValue(ZorvikGL::uniformFloat, three, 2));
  const int32_t integer = 5;
  EXPECT_FALSE(value.UpdateValue(ZorvikGL::uniformInt, &integer, 1));

  UniformValue image;
  image.Allocate(ZorvikGL::uniformImageWrite, 1);
  const void* handle = reinterpret_cast<const void*>(uintptr_t{0x1234});
  // Here the types may differ: a sampler handle is accepted by an image uniform, which keeps its
  // own type. The data is the address of the handle variable, as the handle itself is the value.
  EXPECT_TRUE(image.UpdateValue(ZorvikGL::uniformSampler, &handle, 1));
  EXPECT_EQ(image.GetType(), ZorvikGL::uniformImageWrite);
}

TEST(UniformValueTest, MapCreatesValuesByName) {
  ZorvikGL::S3DCustomShader::UniformMap map;
  const float value = 0.5f;
  EXPECT_EQ(map.SetUniform(u"u_fAlpha", ZorvikGL::uniformFloat, &value, 1), 1);
  EXPECT_EQ(map.SetUniform(u"u_fAlpha", ZorvikGL::uniformFloat, &value, 1), 0);
  EXPECT_EQ(map.SetUniform(u"u_fBeta", ZorvikGL::uniformFloat, &value, 1), 1);
  EXPECT_EQ(map.GetLength(), 2u);
}

// The packed form of text, as the engine packs its GLSL library.
Bytes PackSource(const std::string& source) {
  SSystem::SSmartBuffer code;
  {
    OXMIR::ZGLEncodeBitStream writer(4096);
    writer.AttachOutputStream(code.GetOutputStream());
    OXMIR::ZGLOXMIRNEncodeContext encoder;
    encoder.AttachBitStream(&writer);
    encoder.PrepareToEncode();
    encoder.Write(source.data(), static_cast<unsigned>(source.size()));
    // Written before Flush so that the end mark reaches the buffer along with the text.
    encoder.EncodeEndMark();
    EXPECT_EQ(encoder.Flush(), 0);
  }
  Bytes bytes(static_cast<size_t>(code.GetLength()));
  code.Seek(0, SSystem::SFileInterface::SeekBegin);
  code.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

TEST(ShaderSourcePieceTest, CompressedDataWinsOverText) {
  SSystem::Initialize();
  // UTF-8 with a byte-order mark and a character beyond ASCII.
  const Bytes bytes = PackSource("\xEF\xBB\xBFvoid main() { /* \xC3\xA9 */ }\n");
  // The piece holds a pointer to the packed bytes, not a copy, so the vector must outlive each
  // Expand.
  ZorvikGL::ShaderSourcePiece piece{"ignored", bytes.data(), static_cast<uint32_t>(bytes.size())};
  SSystem::SString text;
  piece.Expand(text);
  EXPECT_EQ(text, u"void main() { /* \u00E9 */ }\n");
  ZorvikGL::ShaderSourcePiece plain{"plain text", nullptr, 0};
  // The same string is used again: Expand replaces what it held and does not append.
  plain.Expand(text);
  EXPECT_EQ(text, u"plain text");

  ZorvikGL::S3DRenderDevice::ShaderFeature description{};
  description.vertex = piece;
  description.version = 330;
  // Reset clears the source pieces but keeps the version. The local sizes multiply to 1
  // afterwards, so none of them is left at 0.
  description.Reset();
  EXPECT_EQ(description.vertex.pCompressed, nullptr);
  EXPECT_EQ(description.version, 330);
  EXPECT_EQ(description.localSizeX * description.localSizeY * description.localSizeZ, 1);
  SSystem::Finalize();
}

// A few packed bytes may stand for far more text than a piece may hold:
// up to the cap it expands, past it the piece gives no text and a trace.
TEST(ShaderSourcePieceTest, PackedTextPastTheCapExpandsToNothing) {
  SSystem::Initialize();
  for (const bool over : {false, true}) {
    // Exactly the cap in the first round, which still expands, and one byte more in the second.
    const std::string source(SSystem::kMaxShaderSourcePieceBytes + (over ? 1 : 0), ' ');
    const Bytes bytes = PackSource(source);
    // A run of spaces packs to less than a 64th of its length, so the packed size gives no warning
    // of how long the text will be.
    EXPECT_LT(bytes.size(), source.size() / 64);
    const ZorvikGL::ShaderSourcePiece piece{nullptr, bytes.data(), static_cast<uint32_t>(bytes.size())};
    ZorvikTest::TraceCapture trace;
    // Starts non-empty to show that a refused piece clears the string and does not leave the old
    // text in it.
    SSystem::SString text = u"before";
    piece.Expand(text);
    EXPECT_EQ(text.GetLength(), over ? 0 : int(source.size())) << over;
    EXPECT_EQ(trace.Contains("refused packed shader source"), over);
  }
  SSystem::Finalize();
}

}  // namespace

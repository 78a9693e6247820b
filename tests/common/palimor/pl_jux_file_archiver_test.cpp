// JuxFileArchiver through scripts: archives created and read back with
// plain, compressed, enciphered and doubly encoded entries, directories,
// listings and entry files, FileInfo records, and the limits a script
// cannot get past (the machine's policy, decoding in memory, keys in the
// trace).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file.h"
#include "common/system/s_limits.h"
#include "common/system/s_script_policy.h"
#include "support/trace_capture.h"
#include "pl_stream_test_support.h"
#include "support/string_conversions.h"

namespace {

using OXMIR::ZGLArchiveFile;

// The key of the enciphered entries; it must never reach the trace.
constexpr char kKey[] = "k3y-Zq81";
// An instant whose local date and time the records store.
constexpr int64_t kStamp = 1615803630400;

// Script functions that build FileInfo records and a text that compresses
// well.
constexpr char kHelpers[] =
    "function info(name, attr, enc) { var i = new JuxFileArchiver.FileInfo(); i.strFilename = name;"
    " i.nAttribute = attr; i.nEncodeType = enc; i.dtFileTime = new Date(1615803630400); return i; }"
    "function lines(n, tag) { var t = ''; for (var k = 0; k < n; k++) { t += tag + ' line ' + k + '\\n'; } return t; }";

// The archive the round trip writes: every encoding at the root, a
// directory with one entry and an empty directory.
constexpr char kWriteArchive[] =
    "var f = new RandomAccessFile(PATH, 'rw'); var a = new JuxFileArchiver();"
    "var root = new JuxFileArchiver.FileInfo[6];"
    "root[0] = info('plain.txt', 0, JuxFileArchiver.encodeRaw);"
    "root[1] = info('packed.txt', 0, JuxFileArchiver.encodeOXMIR);"
    "root[2] = info('secret.txt', 0, JuxFileArchiver.encodeCrypt32);"
    "root[3] = info('both.txt', 0, JuxFileArchiver.encodeOXMIRCrypt32);"
    "root[4] = info('Sub', JuxFileArchiver.attrDirectory, 0);"
    "root[5] = info('empty', JuxFileArchiver.attrDirectory, 0);"
    "var ok = a.createArchive(f, root);"
    "ok = ok && a.descendFile('plain.txt') && a.writeUTF('plain text') == null && a.ascendFile();"
    "ok = ok && a.descendFile('packed.txt') && a.writeUTF(lines(300, 'packed')) == null && a.ascendFile();"
    "ok = ok && a.descendFile('secret.txt', KEY) && a.writeUTF('secret 日本語') == null && a.ascendFile();"
    "ok = ok && a.descendFile('both.txt', KEY) && a.writeUTF(lines(200, 'both')) == null && a.ascendFile();"
    "var inner = new JuxFileArchiver.FileInfo[1]; inner[0] = info('Inner.txt', 0, JuxFileArchiver.encodeOXMIR);"
    "ok = ok && a.createDirectory('Sub', inner) && a.descendFile('Inner.txt') && a.writeUTF('inner') == null &&"
    " a.ascendFile() && a.ascendDirectory();"
    "ok = ok && a.createDirectory('empty', null) && a.ascendDirectory();"
    "a.close(); f.close();";

// A machine with the file classes and the archive group, and a folder.
class PLJuxFileArchiverTest : public PalimorTest::StreamClassTest {
 protected:

  // source with PATH, KEY and OTHER replaced by quoted texts, after the
  // helper functions.
  std::string Script(const std::string& source) {
    std::string text = std::string(kHelpers) + source;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"PATH", archive},
                                      {"KEY", kKey}, {"OTHER", folder / "other.jux"}}) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), "'" + value + "'");
      }
    }
    return Run(text);
  }
  // Each row on a fresh machine after opening the archive's file read-only
  // as f, a new archiver as a and then prelude.
  void RunOnArchive(const Row* rows, size_t count, const std::string& prelude) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      EXPECT_EQ(rows[i].expected, Script("var f = new RandomAccessFile(PATH, 'r'); var a = new JuxFileArchiver();" +
                                         prelude + rows[i].source))
          << rows[i].source;
    }
  }
  // Writes the round trip's archive through a script; true when every step
  // went through.
  bool WriteSampleArchive() { return Script(std::string(kWriteArchive) + "result = ok;") == "true"; }
  // The archiver object of the script global a.
  ZGLArchiveFile* ScriptArchive() {
    Palimor::PLObject* value = machine->GetMember(context, u"a");
    SSystem::SObject* engine = Palimor::GetNativeEngineObject(value);
    context->ReleaseObject(value);
    return engine != nullptr ? vkl_cast<ZGLArchiveFile>(engine) : nullptr;
  }
  int32_t KeptByScriptArchive() {
    Palimor::PLObject* value = machine->GetMember(context, u"a");
    auto* object = value != nullptr ? vkl_cast<Palimor::PLNativeObject>(value->Dereference()) : nullptr;
    int32_t count = object != nullptr ? object->GetReferencedObjectCount() : -1;
    context->ReleaseObject(value);
    return count;
  }

  std::string archive = folder / "sample.jux";
};

// The text of a "writeUTF" record.
std::string RecordText(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) {
    return "<short>";
  }
  uint32_t count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  return bytes.size() - 4 == count ? std::string(bytes.begin() + 4, bytes.end()) : "<bad count>";
}

// Reads an archive file with the engine's reader alone.
class EngineReader {
 public:
  explicit EngineReader(const std::string& path) {
    SSystem::SString name(path.c_str());
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(name.GetString(), SSystem::modeRead);
    opened = file != nullptr && m_archive.Open(file, true, SSystem::modeRead, nullptr) == 0;
  }
  // The entry's whole bytes through the archive's open operation.
  std::vector<uint8_t> Entry(const char16_t* path, const char16_t* key) {
    m_archive.SetEntryKey(key);
    std::vector<uint8_t> bytes;
    SSystem::SFileInterface* file = m_archive.OpenFile(path, SSystem::modeRead);
    if (file == nullptr) {
      return bytes;
    }
    uint8_t buffer[4096];
    while (unsigned got = file->Read(buffer, sizeof(buffer))) {
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    delete file;
    return bytes;
  }
  // The record of an entry of the root.
  ZGLArchiveFile::ENTRY_INFO Info(const char16_t* name) {
    ZGLArchiveFile::ENTRY_REF* entry = m_archive.GetCurrentDirectory()->Find(name);
    return entry != nullptr ? *entry->pInfo : ZGLArchiveFile::ENTRY_INFO{};
  }

  bool opened = false;

 private:
  ZGLArchiveFile m_archive;
};

std::string Lines(int count, const std::string& tag) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += tag + " line " + std::to_string(i) + "\n";
  }
  return text;
}

TEST_F(PLJuxFileArchiverTest, ConstantsFileInfoAndThisChecks) {
  const Row rows[] = {
      {"result = '' + JuxFileArchiver.attrNormal + ',' + JuxFileArchiver.attrReadOnly + ',' + JuxFileArchiver.attrHidden +"
       "',' + JuxFileArchiver.attrSystem + ',' + JuxFileArchiver.attrDirectory + ',' +"
       "JuxFileArchiver.attrEndOfDirectory + ',' + JuxFileArchiver.attrNextDirectory + ',' +"
       "JuxFileArchiver.attrFileNameUTF8;",
       "0,1,2,4,16,32,64,16777216"},
      {"result = '' + JuxFileArchiver.encodeRaw + ',' + JuxFileArchiver.encodeOXMIR + ',' +"
       "JuxFileArchiver.encodeCrypt32 + ',' + JuxFileArchiver.encodeOXMIRCrypt32;",
       "0,-2147483632,536870912,-1610612720"},
      {"var i = new JuxFileArchiver.FileInfo(); result = '' + i.nBytes + i.nAttribute + i.nEncodeType + '[' +"
       "i.strFilename + ']' + (i.dtFileTime instanceof Date);",
       "000[]true"},
      // Each FileInfo has a Date of its own.
      {"var a = new JuxFileArchiver.FileInfo(); var b = new JuxFileArchiver.FileInfo(); a.dtFileTime.setYear(1999);"
       "result = '' + a.dtFileTime.getYear() + (b.dtFileTime.getYear() != 1999);",
       "1999true"},
      {"var a = new JuxFileArchiver(); result = '' + a.descendFile('x') + a.getCurrentFileInfo() + a.ascendFile() +"
       "a.descendDirectory('d') + a.ascendDirectory() + a.isExisting('x') + a.listFiles('').length();",
       "falsenullfalsefalsefalsefalse0"},
      {"var a = new JuxFileArchiver(); a.close(); a.close(); result = 'closed twice';", "closed twice"},
      {"var a = new JuxFileArchiver(); result = a.openArchive(null);", "!引数が null です"},
      {"var a = new JuxFileArchiver(); result = a.createArchive(null, null);", "!引数が null です"},
  };
  RunRows(rows, std::size(rows));
  Palimor::PLObject* other = context->NewString(u"not an archiver");
  for (const char16_t* method : {u"listFiles", u"descendFile", u"close", u"getCurrentFileInfo"}) {
    EXPECT_EQ("raised: this が JuxFileArchiver ではありません",
              CallDirectly(u"JuxFileArchiver", method, other, {context->NewString(u"x")}))
        << PalimorTest::U8(method);
  }
  context->ReleaseObject(other);
}

// A script writes every kind of entry; scripts and the engine's own reader
// read the same bytes back.
TEST_F(PLJuxFileArchiverTest, ScriptWrittenArchivesReadBackByScriptsAndTheEngine) {
  ZorvikTest::TraceCapture trace;
  ASSERT_TRUE(WriteSampleArchive());

  EngineReader reader(archive);
  ASSERT_TRUE(reader.opened);
  EXPECT_EQ("plain text", RecordText(reader.Entry(u"plain.txt", nullptr)));
  EXPECT_EQ(Lines(300, "packed"), RecordText(reader.Entry(u"packed.txt", nullptr)));
  EXPECT_EQ("secret 日本語", RecordText(reader.Entry(u"secret.txt", u"k3y-Zq81")));
  EXPECT_EQ(Lines(200, "both"), RecordText(reader.Entry(u"both.txt", u"k3y-Zq81")));
  EXPECT_EQ("inner", RecordText(reader.Entry(u"Sub\\inner.TXT", nullptr)));
  EXPECT_NE("secret 日本語", RecordText(reader.Entry(u"secret.txt", u"wrong key")));
  // The records: sizes of the data, the UTF-8 name bit added to what the
  // script gave, and the local time of the stamp without milliseconds.
  SSystem::DATE_TIME stamp = {};
  stamp.SetUtcMilliseconds(kStamp);
  ZGLArchiveFile::ENTRY_INFO both = reader.Info(u"both.txt");
  EXPECT_EQ(4 + Lines(200, "both").size(), both.nBytes);
  EXPECT_EQ(0x1000000u, both.dwAttributes);
  EXPECT_EQ(uint32_t{ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED}, both.dwEncodeType);
  EXPECT_EQ(0x1000010u, reader.Info(u"Sub").dwAttributes);
  EXPECT_EQ(std::vector<int>({stamp.year, stamp.month, stamp.day, stamp.dayOfWeek, stamp.hour, stamp.minute,
                              stamp.second}),
            std::vector<int>({both.year, both.month, both.day, both.dayOfWeek, both.hour, both.minute, both.second}));

  const Row rows[] = {
      {"result = '' + a.openArchive(f);", "true"},
      {"a.openArchive(f); result = a.listFiles('').toString() + a.listDirectories('/').toString();",
       "[\"both.txt\",\"packed.txt\",\"plain.txt\",\"secret.txt\"][\"empty\",\"Sub\"]"},
      {"a.openArchive(f); result = a.listFiles('sub').toString() + a.listFiles('Sub/').toString() +"
       "a.listDirectories('empty').length() + a.listFiles('missing').length();",
       "[\"Inner.txt\"][\"Inner.txt\"]00"},
      {"a.openArchive(f); result = '' + a.descendFile('plain.txt') + a.readUTF() + a.ascendFile();",
       "trueplain texttrue"},
      {"a.openArchive(f); result = '' + a.descendFile('PACKED.TXT') + (a.readUTF() == lines(300, 'packed'));",
       "truetrue"},
      {"a.openArchive(f); result = '' + a.descendFile('secret.txt', KEY) + a.readUTF();", "truesecret 日本語"},
      {"a.openArchive(f); result = '' + a.descendFile('both.txt', KEY, true) + (a.readUTF() == lines(200, 'both')) +"
       "a.ascendFile();",
       "truetruetrue"},
      // A wrong key: decoded whole, the checksum refuses the entry; streamed,
      // closing the entry reports it.
      {"a.openArchive(f); result = '' + a.descendFile('both.txt', 'wrong') + a.getCurrentFileInfo();", "falsenull"},
      {"a.openArchive(f); result = '' + a.descendFile('secret.txt', null) + a.getCurrentFileInfo();", "falsenull"},
      {"a.openArchive(f); result = '' + a.descendFile('both.txt', 'wrong', true); try { a.readUTF(); } catch (e) {}"
       "result += a.ascendFile();",
       "truefalse"},
      {"a.openArchive(f); result = '' + a.descendDirectory('sub') + a.descendFile('inner.txt') + a.readUTF() +"
       "a.ascendFile() + a.ascendDirectory() + a.ascendDirectory();",
       "truetrueinnertruetruefalse"},
      {"a.openArchive(f); result = '' + a.descendFile('missing') + a.getCurrentFileInfo();", "falsenull"},
      {"a.openArchive(f); a.descendFile('both.txt', KEY); var i = a.getCurrentFileInfo(); result = i.strFilename +"
       "',' + i.nBytes + ',' + (i.nAttribute == JuxFileArchiver.attrFileNameUTF8) + ',' + i.nEncodeType + ',' +"
       "(i.dtFileTime.getTime() == 1615803630000);",
       "both.txt,2694,true,2684354576,true"},
      {"a.openArchive(f); result = '' + a.isExisting('Sub/Inner.txt') + a.isExisting('sub\\\\inner.txt') +"
       "a.isExisting('Sub') + a.isExisting('inner.txt') + a.isExisting('../sample.jux') + a.isExisting(PATH);",
       "truetruetruefalsefalsefalse"},
      // Entries open as files of their own, slashes or backslashes alike,
      // independent of the archive's position.
      {"a.openArchive(f); a.descendFile('plain.txt'); var x = a.openFile('sub/inner.txt');"
       "var y = a.openFile('SUB\\\\Inner.txt'); result = x.readUTF() + y.readUTF() + a.readUTF() + x.length();",
       "innerinnerplain text9"},
      {"a.openArchive(f); result = '' + a.openFile('missing') + a.openFile('Sub') + a.openFile(PATH) +"
       "a.openFile('../sample.jux');",
       "nullnullnullnull"},
  };
  RunOnArchive(rows, std::size(rows), "");
  // The trace never saw the key; a build that traces (the archive reader's
  // lines are debug builds' only) saw the archive's own (a missing entry).
#ifndef NDEBUG
  EXPECT_TRUE(trace.Contains("missing"));
#endif
  EXPECT_FALSE(trace.Contains(kKey));
}

// An archive the engine writes, entry by entry in every encoding, reads
// back through a script.
TEST_F(PLJuxFileArchiverTest, EngineWrittenArchivesReadByScripts) {
  {
    SSystem::SString path(archive.c_str());
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(path.GetString(), SSystem::modeCreate | SSystem::modeWrite);
    ASSERT_NE(nullptr, file);
    const std::pair<const char16_t*, uint32_t> entries[] = {
        {u"raw", ZGLArchiveFile::ENCODE_PLAIN},
        {u"z", ZGLArchiveFile::ENCODE_COMPRESSED},
        {u"c", ZGLArchiveFile::ENCODE_ENCIPHERED},
        {u"zc", ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED},
    };
    ZGLArchiveFile::Directory root;
    for (const auto& [name, encoding] : entries) {
      ZGLArchiveFile::ENTRY_INFO info = {};
      info.dwEncodeType = encoding;
      info.year = 2001;
      info.month = 2;
      info.day = 3;
      ASSERT_LE(0, root.AddEntry(name, info, nullptr));
    }
    ZGLArchiveFile writer;
    ASSERT_EQ(0, writer.Open(file, true, SSystem::modeCreate | SSystem::modeWrite, &root));
    for (const auto& [name, encoding] : entries) {
      ASSERT_EQ(0, writer.DescendFile(name, u"k3y-Zq81", false));
      std::string text = Lines(50, SSystem::SString(name).GetMultiByte());
      uint32_t count = static_cast<uint32_t>(text.size());
      ASSERT_EQ(4u, writer.Write(&count, 4));
      ASSERT_EQ(count, writer.Write(text.data(), count));
      ASSERT_EQ(0, writer.AscendFile());
    }
    writer.Close();
  }
  const Row rows[] = {
      {"var ns = ['raw', 'z', 'c', 'zc']; for (var k = 0; k < 4; k++) { var n = ns[k]; a.descendFile(n, KEY); result += (a.readUTF() == lines(50, n)) + ' ';"
       "a.ascendFile(); }",
       "true true true true "},
      {"var ns = ['raw', 'z', 'c', 'zc']; for (var k = 0; k < 4; k++) { var n = ns[k]; a.descendFile(n, KEY, true); result += (a.readUTF() == lines(50, n)) +"
       "' ' + a.ascendFile() + ' '; }",
       "true true true true true true true true "},
      {"a.descendFile('z'); var i = a.getCurrentFileInfo(); result = '' + i.dtFileTime.getFullYear() +"
       "i.dtFileTime.getMonth() + i.dtFileTime.getDate() + ',' + i.nEncodeType + ',' + i.nAttribute;",
       "200113,2147483664,0"},
  };
  RunOnArchive(rows, std::size(rows), "a.openArchive(f); result = '';");
}

TEST_F(PLJuxFileArchiverTest, OpeningClosingAndTheFileBehind) {
  ASSERT_TRUE(WriteSampleArchive());
  const Row rows[] = {
      // Not an archive: false, and the file is not kept.
      {"var g = new RandomAccessFile(OTHER, 'rw'); g.writeUTF('no archive'); result = '' + a.openArchive(g);", "false"},
      {"result = '' + a.openArchive(a);", "false"},
      // An empty root, and one whose array holds gaps.
      {"var g = new RandomAccessFile(OTHER, 'rw'); result = '' + a.createArchive(g, null); a.close(); g.seek(0);"
       "result += '' + a.openArchive(g) + a.listFiles('').length() + a.listDirectories('').length();",
       "truetrue00"},
      {"var g = new RandomAccessFile(OTHER, 'rw'); var r = new JuxFileArchiver.FileInfo[3]; r[1] = info('x', 0, 0);"
       "result = '' + a.createArchive(g, r); a.close(); g.seek(0); result += a.openArchive(g) + a.listFiles('').toString();",
       "truetrue[\"x\"]"},
      // Opening again closes the archive before and reads the file from its
      // start, wherever the last reading left it; a read-only file takes no
      // new archive.
      {"result = '' + a.openArchive(f) + a.openArchive(f); f.seek(0); result += '' + a.openArchive(f) +"
       "a.listFiles('').length();",
       "truetruetrue4"},
      {"var g = new RandomAccessFile(OTHER, 'rw'); g.writeUTF('longer than the archive that replaces it');"
       "var b = new JuxFileArchiver(); var r = new JuxFileArchiver.FileInfo[1]; r[0] = info('x', 0, 0);"
       "result = '' + b.createArchive(g, r); b.descendFile('x'); b.writeUTF('one'); b.close();"
       "result += '' + a.openArchive(g) + a.descendFile('x') + a.readUTF() + (g.length() < 200);",
       "truetruetrueonetrue"},
      {"result = '' + a.createArchive(f, null) + a.listFiles('').length();", "false0"},
      // The script may close the file first: the archive keeps it until it
      // is closed itself.
      {"a.openArchive(f); f.close(); result = '' + a.descendFile('plain.txt') + a.readUTF(); a.close();"
       "result += a.descendFile('plain.txt');",
       "trueplain textfalse"},
      // An archive inside an entry of another.
      {"var g = new RandomAccessFile(OTHER, 'rw'); var outer = new JuxFileArchiver(); var r = new JuxFileArchiver.FileInfo[1];"
       "r[0] = info('inner.jux', 0, 0); outer.createArchive(g, r); outer.descendFile('inner.jux');"
       "var n = new JuxFileArchiver.FileInfo[1]; n[0] = info('deep', 0, JuxFileArchiver.encodeOXMIR);"
       "a.createArchive(outer, n); a.descendFile('deep'); a.writeUTF('nested'); a.close(); outer.close();"
       "g.seek(0); outer.openArchive(g); outer.descendFile('inner.jux'); result = '' + a.openArchive(outer) + a.descendFile('deep') +"
       "a.readUTF();",
       "truetruenested"},
  };
  RunOnArchive(rows, std::size(rows), "");
  // Kept while open, let go of on close.
  TearDown();
  SetUp();
  EXPECT_EQ("true", Script("var f = new RandomAccessFile(PATH, 'r'); var a = new JuxFileArchiver(); result = a.openArchive(f);"));
  EXPECT_EQ(1, KeptByScriptArchive());
  EXPECT_EQ("false", Run("result = a.openArchive(new RandomAccessFile('" + archive + ".missing', 'rw'));", false));
  EXPECT_EQ(0, KeptByScriptArchive());
  EXPECT_EQ("true", Run("f.seek(0); result = a.openArchive(f); a.close();", false));
  EXPECT_EQ(0, KeptByScriptArchive());
}

// Entries decoded whole into memory stay within the archive's cap; a
// larger one is read through the decoder all the same.
// An entry decoded as it is read cannot seek or take a byte back: a line
// that ends in CR ends there, and the next line leaves out the LF of a
// CR LF, so no byte is lost and no line gained.
TEST_F(PLJuxFileArchiverTest, LinesOfAStreamedEntryLoseNoByte) {
  const std::string source =
      "var g = new RandomAccessFile(OTHER, 'rw'); var w = new JuxFileArchiver(); var r = new JuxFileArchiver.FileInfo[1];"
      "r[0] = info('t', 0, JuxFileArchiver.encodeOXMIR); w.createArchive(g, r); w.descendFile('t');"
      "var bytes = [97, 13, 98, 13, 10, 99, 13, 13, 100, 10, 101]; for (var k = 0; k < bytes.length(); k++) { w.writeByte(bytes[k]); }"
      "w.close(); a.openArchive(g); a.descendFile('t', null, true); result = '';"
      "for (var k = 0; k < 6; k++) { result += a.readLine() + '|'; }";
  EXPECT_EQ(Script("var a = new JuxFileArchiver();" + source), "a|b|c||d|e|");
}

TEST_F(PLJuxFileArchiverTest, EntriesBeyondTheDecodeCapAreStreamed) {
  ASSERT_TRUE(WriteSampleArchive());
  TearDown();
  SetUp();
  ASSERT_EQ("true", Script("var f = new RandomAccessFile(PATH, 'r'); var a = new JuxFileArchiver(); result = a.openArchive(f);"));
  ZGLArchiveFile* engine = ScriptArchive();
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(SSystem::kMaxArchiveDecodedBytes, engine->GetDecodeLimit());
  EXPECT_EQ("true", Run("result = a.descendFile('both.txt', 'k3y-Zq81');", false));
  EXPECT_TRUE(engine->IsSeekable());
  engine->SetDecodeLimit(1000);
  EXPECT_EQ("truetruetrue", Run("result = '' + a.descendFile('both.txt', 'k3y-Zq81') +"
                                "(a.readUTF() == lines(200, 'both')) + a.ascendFile();",
                                false));
  EXPECT_EQ("true", Run("result = a.descendFile('both.txt', 'k3y-Zq81');", false));
  EXPECT_FALSE(engine->IsSeekable());
}

// Archives are written only where the machine's policy lets scripts write
// and read only where it lets them read; a refusal leaves the disk as it
// was, and a script cannot widen its host's policy.
TEST_F(PLJuxFileArchiverTest, ThePolicyDecidesWhereArchivesAreWrittenAndRead) {
  for (const char* name : {"read", "write", "outside"}) {
    mkdir((folder / name).c_str(), 0755);
  }
  archive = folder / "read/sample.jux";
  ASSERT_TRUE(WriteSampleArchive());
  const std::string sample = ReadFile("read/sample.jux");
  WriteFile("outside/o.jux", sample);
  auto exists = [&](const std::string& name) {
    struct stat status;
    return stat((folder / name).c_str(), &status) == 0;
  };
  auto document = [&](bool everywhere) {
    SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::ForDocument(
        ZorvikTest::Utf16(folder / "read").GetString(), ZorvikTest::Utf16(folder / "write").GetString());
    policy.SetWriteEverywhere(everywhere);
    return policy;
  };
  const Row rows[] = {
      {"var a = new JuxFileArchiver(); result = '' + a.createArchive(new RandomAccessFile('$D/write/n.jux', 'rw'), null);",
       "true"},
      {"var a = new JuxFileArchiver(); a.createArchive(new RandomAccessFile('$D/read/n.jux', 'rw'), null);",
       "!$D/read/n.jux ファイルを開けませんでした"},
      {"var a = new JuxFileArchiver(); a.createArchive(new RandomAccessFile('$D/read/sample.jux', 'rw'), null);",
       "!$D/read/sample.jux ファイルを開けませんでした"},
      {"var a = new JuxFileArchiver(); a.createArchive(new RandomAccessFile('$D/outside/n.jux', 'rw'), null);",
       "!$D/outside/n.jux ファイルを開けませんでした"},
      {"var a = new JuxFileArchiver(); a.openArchive(new RandomAccessFile('$D/outside/o.jux', 'r'));",
       "!$D/outside/o.jux ファイルを開けませんでした"},
      // Read-only, the archive opens but takes no new one.
      {"var f = new RandomAccessFile('$D/read/sample.jux', 'r'); var a = new JuxFileArchiver();"
       "result = '' + a.openArchive(f) + a.listFiles('').length() + a.createArchive(f, null);",
       "true4false"},
      {"System.enableToWriteAllFilePath(true); var a = new JuxFileArchiver();"
       "a.createArchive(new RandomAccessFile('$D/outside/n.jux', 'rw'), null);",
       "!$D/outside/n.jux ファイルを開けませんでした"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    machine->SetPolicy(document(false));
    EXPECT_EQ(InFolder(row.expected), RunIn(row.source)) << row.source;
  }
  EXPECT_TRUE(exists("write/n.jux"));
  EXPECT_FALSE(exists("read/n.jux"));
  EXPECT_FALSE(exists("outside/n.jux"));
  EXPECT_EQ(sample, ReadFile("read/sample.jux"));
  // Writing everywhere lifts the write rule.
  TearDown();
  SetUp();
  machine->SetPolicy(document(true));
  EXPECT_EQ("true", RunIn("var a = new JuxFileArchiver();"
                          "result = '' + a.createArchive(new RandomAccessFile('$D/outside/n.jux', 'rw'), null);"));
  EXPECT_TRUE(exists("outside/n.jux"));
}

}  // namespace

// The profile file: round trips under a key, a fresh stream word per save,
// wrong keys and foreign or damaged files, the file's mode and a save cut
// short, element paths and the key setting.
#include "common/zorvikgl/zgl_app_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_stream.h"
#include "common/system/zcl_crc32.h"
#include "support/allocation_meter.h"
#include "support/scoped_env.h"
#include "support/source_path.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;
using ZorvikGL::ZGLAppProfile;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened yields an empty vector, not an error, so callers that depend on
  // the content check its size or compare it.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Replaces any earlier content. The stream is a temporary that closes at the end of this
  // statement, so the bytes can be read back as soon as the function returns.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The document's text form, for comparing trees.
std::string TextOf(SXMLDocument& document) {
  // Writing leaves the position at the end of the buffer, so it has to go back to the beginning
  // before the text is read out.
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(document.WriteDocument(buffer.GetOutputStream()), 0);
  std::string text(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(text.data(), static_cast<unsigned>(text.size()));
  return text;
}

// Reset comes first because GetElement returns null until there is a profile element. Apart from
// the password the content is fixed, so two profiles filled with the same password have the same
// text.
void FillSettings(ZGLAppProfile& profile, const char16_t* password) {
  profile.Reset(u"unused");
  SXMLDocument* account = profile.GetElement(u"account");
  account->SetAttrInteger(u"no_inquire", 1);
  account->SetAttrString(u"user_id", u"ユーザー01");
  SXMLDocument* server = profile.GetElement(u"server");
  server->SetAttrString(u"password", password);
  server->SetAttrInteger(u"tcp_port", 7070);
  server->SetAttrInteger(u"udp_port", 7071);
  server->SetAttrInteger(u"max_connection", 4);
  server->SetAttrString(u"rec_device", u"既定の録音デバイス");
}

class ProfileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_directory / name; }
  ZorvikTest::TempDirectory m_directory;
};

TEST_F(ProfileTest, SaveThenLoadGivesTheSameTree) {
  ZGLAppProfile saved;
  // The password holds characters that XML has to escape, so the round trip also covers escaping
  // on save and unescaping on load.
  FillSettings(saved, u"s3cret<&>\"");
  const std::string path = Path("brimsol.profile");
  ASSERT_EQ(saved.Save(SString(path.c_str()), ZGLAppProfile::kDefaultKey), 0);

  ZGLAppProfile loaded;
  ASSERT_EQ(loaded.Load(SString(path.c_str()), ZGLAppProfile::kDefaultKey), 0);
  EXPECT_EQ(TextOf(loaded), TextOf(saved));
  EXPECT_EQ(loaded.GetFilePath(), SString(path.c_str()));
  ASSERT_NE(loaded.GetProfileElement(), nullptr);
  EXPECT_EQ(loaded.GetElement(u"server")->GetAttrString(u"password"), SString(u"s3cret<&>\""));

  // The file holds neither the XML text nor the password in clear.
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // The search runs over the raw bytes as a string, which may hold zero bytes; building it from
  // iterators keeps them.
  const std::string raw(bytes.begin(), bytes.end());
  EXPECT_EQ(raw.find("profile"), std::string::npos);
  EXPECT_EQ(raw.find("s3cret"), std::string::npos);
  // The first word is the XML text's length.
  const std::string text = TextOf(saved);
  // The length is stored low byte first: a text of 300 bytes, 0x12C, would begin 2C 01 00 00.
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, static_cast<int>(text.size()));
}

TEST_F(ProfileTest, TwoSavesDifferFromByteFourOn) {
  ZGLAppProfile profile;
  FillSettings(profile, u"pw");
  ASSERT_EQ(profile.Save(SString(Path("a").c_str()), u"key"), 0);
  ASSERT_EQ(profile.Save(SString(Path("b").c_str()), u"key"), 0);
  const std::vector<uint8_t> a = ReadBytes(Path("a"));
  const std::vector<uint8_t> b = ReadBytes(Path("b"));
  ASSERT_EQ(a.size(), b.size());
  // Has to be a fatal check, since the comparisons below read up to byte 12 of both files.
  ASSERT_GT(a.size(), 12u);
  // Bytes 0 to 3 match because both files hold the same text length. Bytes 4 to 7 are the stream
  // word, which differs per save and so changes the cipher words after it, even under one key and
  // one document.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 4, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 4, a.begin() + 8, b.begin() + 4)) << "stream word";
  EXPECT_FALSE(std::equal(a.begin() + 8, a.begin() + 12, b.begin() + 8)) << "first cipher word";
}

TEST_F(ProfileTest, AnotherKeyFails) {
  ZGLAppProfile saved;
  FillSettings(saved, u"pw");
  const SString path(Path("p").c_str());
  ASSERT_EQ(saved.Save(path, u"right key"), 0);
  // The keys include one that differs from the right one just in the case of a letter, and a null
  // pointer, which must be refused like a wrong key.
  for (const char16_t* key : {u"wrong key", u"Right key", u"", static_cast<const char16_t*>(nullptr)}) {
    ZGLAppProfile loaded;
    // Gives the profile an element and a path first, to show what a failed Load does to them: the
    // old tree is gone, but the old path stays.
    loaded.Reset(u"before");
    EXPECT_EQ(loaded.Load(path, key), 1);
    EXPECT_EQ(loaded.GetProfileElement(), nullptr);
    EXPECT_EQ(loaded.GetElement(u"server"), nullptr);
    EXPECT_EQ(loaded.GetFilePath(), SString(u"before"));
  }
}

TEST_F(ProfileTest, ForeignAndDamagedFilesFailCleanly) {
  ZGLAppProfile good;
  FillSettings(good, u"pw");
  ASSERT_EQ(good.Save(SString(Path("good").c_str()), u"k"), 0);
  const std::vector<uint8_t> file = ReadBytes(Path("good"));

  std::vector<uint8_t> noise(4096);
  // A fixed seed makes the noise the same in every run, so a failure can be repeated. The bytes
  // come from bit 16 up because the low bits of such a generator repeat after short periods; the
  // unsigned arithmetic wraps by definition.
  uint32_t seed = 17;
  for (auto& b : noise) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  std::vector<uint8_t> hugeLength = noise;
  // Reads as 0x0FFFFFFF, or 268435455, low byte first. The case for a length above the cap holds
  // 0x10000001, two more, so the pair lies on either side of the limit.
  hugeLength[0] = 0xFF, hugeLength[1] = 0xFF, hugeLength[2] = 0xFF, hugeLength[3] = 0x0F;
  std::vector<uint8_t> flipped = file;
  // Changes one bit of the middle byte, well past the 8-byte header, so the length and the stream
  // word stay intact.
  flipped[flipped.size() / 2] ^= 0x40;

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short", {1, 2, 3, 4, 5, 6, 7}},
      {"length above the cap", {0x01, 0x00, 0x00, 0x10, 0, 0, 0, 0}},
      {"noise", noise},
      {"noise with the longest length", hugeLength},
      {"truncated", std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2)},
      {"one bit flipped", flipped},
      {"plain XML", {'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '"',
                     '1', '.', '0', '"', '?', '>', '<', 'p', '/', '>'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("bad"), c.bytes);
    ZGLAppProfile profile;
    // Created after the profile and the file, so that it measures little besides the Load. The
    // bound is 16 MiB: a loader that reserved the 268435455 bytes claimed by the header before
    // reading any text would exceed it.
    AllocationMeter meter;
    EXPECT_EQ(profile.Load(SString(Path("bad").c_str()), u"k"), 1);
    EXPECT_LT(meter.Total(), size_t{16} << 20) << "bytes asked of the hooks";
  }
  ZGLAppProfile profile;
  EXPECT_EQ(profile.Load(SString(Path("missing").c_str()), u"k"), 1);
}

// A length above the cap is refused after the 8-byte header: nothing else is read.
TEST(ProfileStreamTest, LengthAboveTheCapReadsNothingMore) {
  // Hands out an 8-byte header claiming 0x10000001 bytes of text and then endless filler. Since
  // the stream never runs dry, a reader that stops does so by its own decision and not because the
  // input ended.
  class CountingStream : public SSystem::SInputStream {
   public:
    unsigned Read(void* buffer, unsigned size) override {
      static const uint8_t kHeader[8] = {0x01, 0x00, 0x00, 0x10, 0x12, 0x34, 0x56, 0x78};
      // The inner min keeps the unsigned subtraction from wrapping once more than 8 bytes were
      // delivered. With 5 delivered and 8 asked for, 3 are taken; from 8 on, take is 0 and the
      // filler branch below answers.
      const unsigned take = std::min(size, 8u - std::min(8u, m_read));
      std::memcpy(buffer, kHeader + m_read, take);
      m_read += take;
      m_asked += size;
      return take != 0 ? take : (std::memset(buffer, 0xAB, size), m_read += size, size);
    }
    // Counts header and filler bytes alike, so any read past the header would push it above 8.
    unsigned m_read = 0;
    unsigned m_asked = 0;
  } stream;
  ZGLAppProfile profile;
  EXPECT_EQ(profile.Read(&stream, u"k"), 1);
  EXPECT_EQ(stream.m_read, 8u);
}

TEST_F(ProfileTest, FileIsPrivateAndReplacedWhole) {
  const std::string directory = Path("Kelto soft/BrimsolServer");
  const std::string path = directory + "/brimsol.profile";
  // An old profile that others could read.
  std::filesystem::create_directories(directory);
  WriteBytes(path, {1, 2, 3});
  // The old file is readable by group and others. The save must end with mode 0600, so it may not
  // carry over the mode of the file it replaces.
  chmod(path.c_str(), 0644);

  ZGLAppProfile profile;
  FillSettings(profile, u"pw");
  ASSERT_EQ(profile.Save(SString(path.c_str()), u"k"), 0);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Missing folders are made for the owner only.
  const std::string fresh = Path("new/folders/p.profile");
  ASSERT_EQ(profile.Save(SString(fresh.c_str()), u"k"), 0);
  ASSERT_EQ(stat(Path("new/folders").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Nothing is left beside the profiles.
  size_t entries = 0;
  // Lists the folder that was saved into, so a temporary file left behind by the save would show
  // up as a second entry.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    EXPECT_EQ(entry.path().filename(), "brimsol.profile");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  // Paths of no disk file are refused.
  EXPECT_EQ(profile.Save(u"http://host/p.profile", u"k"), 1);
  EXPECT_EQ(profile.Save(u"C:\\p.profile", u"k"), 1);
  EXPECT_EQ(profile.Save(u"", u"k"), 1);
}

// A profile file's bytes in memory, read as a file would be.
int ReadProfile(ZGLAppProfile& profile, const std::string& bytes, const char16_t* key) {
  // The buffer is filled and then rewound, since Read starts at the current position. The result
  // is that of the profile's own Read: 0 when loaded, 1 when refused.
  SSystem::SSmartBuffer file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  return profile.Read(file.GetInputStream(), key);
}

// Gives the complete file image: 8 bytes of header, the enciphered code and the 8-byte trailer.
// The stream word changes with each call, so two results for one profile have equal sizes but
// different bytes.
std::string WriteProfile(ZGLAppProfile& profile, const char16_t* key) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(profile.Write(file.GetOutputStream(), key), 0);
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

std::string FixturePath(const char* name) {
  return ZorvikTest::SourcePath(std::string("tests/data/zorvikgl/") + name);
}

std::string ReadFixture(const char* name) {
  const std::vector<uint8_t> bytes = ReadBytes(FixturePath(name));
  return std::string(bytes.begin(), bytes.end());
}

// A save that the disk cuts short after N bytes (here: the process's file
// size limit) reports failure and leaves the previous profile as it was,
// whatever N, up to the last byte of the trailer.
TEST_F(ProfileTest, SaveCutShortKeepsTheOldFile) {
  const std::string path = Path("brimsol.profile");
  ZGLAppProfile small;
  FillSettings(small, u"old password");
  ASSERT_EQ(small.Save(SString(path.c_str()), u"k"), 0);
  const std::vector<uint8_t> before = ReadBytes(path);

  // Settings that code to far more than the old file: text that does not compress.
  ZGLAppProfile large;
  FillSettings(large, u"new password");
  std::u16string noise;
  uint32_t seed = 5;
  for (int i = 0; i < 12000; ++i) {
    seed = seed * 1103515245 + 12345;
    noise += static_cast<char16_t>(u'A' + (seed >> 16) % 26);
  }
  large.GetElement(u"notes")->SetAttrString(u"text", noise.c_str());
  // Measured by a save to memory, so that the limits below can be placed relative to the end of
  // the file. The size check keeps the limit of 4096 inside the file.
  const size_t size = WriteProfile(large, u"k").size();
  ASSERT_GT(size, 8192u);

  // The limits near the end aim at the trailer, which starts at size - 8. With size - 9 the code
  // loses its last byte, with size - 8 the whole trailer is missing, with size - 5 three letters
  // of its mark remain, and with size - 1 just the last checksum byte is lost.
  for (size_t limit : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{4096}, size / 2,
                       size - 9, size - 8, size - 5, size - 1}) {
    SCOPED_TRACE(limit);
    // The size limit belongs to the process and could not be raised again by an ordinary user once
    // the hard limit is lowered, so each save runs in a child of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills the process at the limit. Ignored, it lets the write fail
      // with an error that Save can report.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fileSize = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &fileSize);
      // Passes the result of Save on as the exit status. _exit skips the exit handlers and
      // buffered output that the child inherited from the test program.
      _exit(large.Save(SString(path.c_str()), u"k"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Separates a child that returned a status from one killed by a signal, for which WEXITSTATUS
    // has no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a short write is a failure";
    // Compares every byte, so a save that wrote into the old file before failing would be noticed.
    EXPECT_EQ(ReadBytes(path), before);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory.Path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << "the unfinished file is removed";
  }

  ZGLAppProfile loaded;
  ASSERT_EQ(loaded.Load(SString(path.c_str()), u"k"), 0);
  EXPECT_EQ(loaded.GetElement(u"server")->GetAttrString(u"password"), SString(u"old password"));
  // Without the limit the same save goes through.
  ASSERT_EQ(large.Save(SString(path.c_str()), u"k"), 0);
  // The stream word of this save differs from that of the one in memory, so the sizes can be
  // compared but not the bytes.
  EXPECT_EQ(ReadBytes(path).size(), size);
}

// Every cut and every single-bit flip of a small profile is refused or reads
// as the very document saved: the trailer's CRC-32 catches what the code's
// structure lets through.
TEST(ProfileIntegrityTest, EveryCutAndBitFlipIsRefusedOrReadsTheSameDocument) {
  ZGLAppProfile saved;
  FillSettings(saved, u"pw");
  const std::string text = TextOf(saved);
  const std::string file = WriteProfile(saved, ZGLAppProfile::kDefaultKey);
  ASSERT_GT(file.size(), 40u);

  unsigned cutsRead = 0;
  for (size_t length = 0; length < file.size(); ++length) {
    ZGLAppProfile loaded;
    // Of all the cuts, exactly one may load: the one that removes the 8 trailer bytes, which
    // leaves a file in the form without a trailer. The count checked after the loop also fails if
    // that form stops being accepted.
    if (ReadProfile(loaded, file.substr(0, length), ZGLAppProfile::kDefaultKey) == 0) {
      ++cutsRead;
      EXPECT_EQ(TextOf(loaded), text) << "cut to " << length;
      EXPECT_EQ(length, file.size() - 8) << "only the whole trailer can go";
    }
  }
  EXPECT_EQ(cutsRead, 1u);

  unsigned flipsRead = 0;
  for (size_t bit = 0; bit < file.size() * 8; ++bit) {
    std::string flipped = file;
    // Walks through the file bit by bit, low bit first: bit 13 is bit 5 of byte 1. Header, code
    // and trailer are all covered.
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    ZGLAppProfile loaded;
    if (ReadProfile(loaded, flipped, ZGLAppProfile::kDefaultKey) == 0) {
      ++flipsRead;
      EXPECT_EQ(TextOf(loaded), text) << "bit " << bit;
    }
  }
  // Only bits that the code never reads (the padding of its last word) may
  // change without notice.
  EXPECT_LT(flipsRead, 32u);
  // The untouched file must load, or the refusals above would prove nothing.
  ZGLAppProfile whole;
  ASSERT_EQ(ReadProfile(whole, file, ZGLAppProfile::kDefaultKey), 0);
  EXPECT_EQ(TextOf(whole), text);
}

// The trailer: "PCRC" and the CRC-32 of the text, after the code, which ends
// exactly where the decoder's last bit lies for texts of every length.
TEST(ProfileIntegrityTest, TheTrailerFollowsTheCodeOfTextsOfAnyLength) {
  std::u16string note;
  uint32_t seed = 9;
  // The note is stored before it grows, so the rounds cover notes of 0 to 127 characters. The end
  // of the code thereby falls at varying places in its last word.
  for (int length = 0; length < 128; ++length) {
    SCOPED_TRACE(length);
    ZGLAppProfile saved;
    FillSettings(saved, u"pw");
    saved.GetElement(u"notes")->SetAttrString(u"text", note.c_str());
    seed = seed * 1103515245 + 12345;
    // Gives characters from '!' to 'z', since 33 + 89 is 122. Some, such as '&' and '<', need
    // escaping, so the text can grow by several bytes in one round.
    note += static_cast<char16_t>(u'!' + (seed >> 16) % 90);
    const std::string text = TextOf(saved);
    const std::string file = WriteProfile(saved, u"k");
    // The trailer has a fixed size, so the code is what remains before the last 8 bytes, header
    // included.
    const std::string code = file.substr(0, file.size() - 8);
    const std::string trailer = file.substr(file.size() - 8);
    ASSERT_EQ(trailer.substr(0, 4), "PCRC");
    // The usual CRC-32 starts from all ones and inverts the result. It covers the plain XML text,
    // not the enciphered bytes, and is stored low byte first.
    const uint32_t crc = ZorvikCL::AdvanceCRC32(0xFFFFFFFF, text.data(), text.size()) ^ 0xFFFFFFFF;
    ASSERT_EQ(trailer.substr(4), std::string({static_cast<char>(crc), static_cast<char>(crc >> 8),
                                              static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)}));
    ZGLAppProfile loaded;
    ASSERT_EQ(ReadProfile(loaded, file, u"k"), 0);
    EXPECT_EQ(TextOf(loaded), text);
    // Without the trailer it is a file as earlier builds wrote it.
    ASSERT_EQ(ReadProfile(loaded, code, u"k"), 0);
    EXPECT_EQ(TextOf(loaded), text);
    // Anything else after the code is refused.
    for (const std::string& after : {std::string(1, '\0'), std::string(4, '\0'), trailer + '\0',
                                     std::string("PCRC\0\0\0\0", 8), trailer.substr(0, 7)}) {
      // The list holds stray zero bytes, a trailer with one byte too many, the right mark with a
      // wrong checksum, and a trailer one byte short. The explicit length of 8 keeps the zeros
      // after the mark, which a plain string literal would lose.
      EXPECT_EQ(ReadProfile(loaded, code + after, u"k"), 1);
    }
  }
}

// Readers of earlier builds stop after the text's length and never look at
// what follows the code: the trailer leaves them the same text.
TEST(ProfileIntegrityTest, AReaderThatStopsAtTheTextsLengthIgnoresTheTrailer) {
  ZGLAppProfile saved;
  FillSettings(saved, u"pw");
  const std::string text = TextOf(saved);
  const std::string file = WriteProfile(saved, u"k");
  SSystem::SSmartBuffer input;
  // Skips the length and the stream word. The first is not needed because the text is known here,
  // and the second goes to the decipherer below.
  input.Write(file.data() + 8, static_cast<unsigned>(file.size() - 8));
  input.Seek(0, SSystem::SFileInterface::SeekBegin);
  OXMIR::ZGLDecrypt32InputStream decipher(input.GetInputStream());
  decipher.SetKey(u"k");
  // The casts to uint8_t matter because char may be signed: 0x80 would otherwise widen to
  // 0xFFFFFF80 and spoil the higher bytes. The top byte is widened to 32 bits first, so that its
  // shift cannot reach a sign bit.
  decipher.PrepareDecryption(static_cast<uint8_t>(file[4]) | static_cast<uint8_t>(file[5]) << 8 |
                             static_cast<uint8_t>(file[6]) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(file[7])) << 24);
  OXMIR::ZGLDecodeBitStream bits(4096);
  // The streams form a chain in which the decoder draws bits from this one, which draws deciphered
  // bytes from the input. The key and the stream word are therefore set before anything is
  // decoded.
  bits.AttachInputStream(&decipher);
  OXMIR::ZGLOXMIRNDecodeContext decoder(&bits);
  decoder.PrepareToDecode();
  std::string decoded(text.size(), '\0');
  // Asks for exactly the length of the text, as a reader does that relies on the header and never
  // reaches the trailer.
  EXPECT_EQ(decoder.Read(decoded.data(), static_cast<unsigned>(decoded.size())), text.size());
  EXPECT_EQ(decoded, text);
}

// Files written before the trailer existed still load, with the structural
// checks: every cut of one is refused (the ends of the code and of the XML
// text no longer meet), and so are bytes after its code that are no trailer.
TEST(ProfileIntegrityTest, FilesOfEarlierBuildsLoadAndTheirCutsAreRefused) {
  // Rebuilds in code the settings that the stored file holds, so the comparison needs no second
  // fixture.
  ZGLAppProfile expected;
  FillSettings(expected, u"before the trailer");
  ZGLAppProfile loaded;
  ASSERT_EQ(loaded.Load(SString(FixturePath("profile_without_trailer.prf").c_str()),
                        ZGLAppProfile::kDefaultKey), 0);
  EXPECT_EQ(TextOf(loaded), TextOf(expected));

  // A profile of 40 users; its cuts once loaded as success with other
  // content (an extra text node, control characters, an extra element).
  const std::string users = ReadFixture("forty_users_without_trailer.prf");
  // A missing fixture would read as an empty string, and the loop over the cuts would then pass
  // without testing anything. The exact size also fixes how many cuts are tried.
  ASSERT_EQ(users.size(), 688u);
  ZGLAppProfile forty;
  ASSERT_EQ(ReadProfile(forty, users, ZGLAppProfile::kDefaultKey), 0);
  ASSERT_NE(forty.GetElement(u"users"), nullptr);
  EXPECT_EQ(forty.GetElement(u"users")->m_arrayChildren.GetLength(), 40u);
  // Without a trailer no cut is acceptable, unlike in a file that has one, where dropping just the
  // trailer still loads.
  for (size_t length = 0; length < users.size(); ++length) {
    ZGLAppProfile cut;
    EXPECT_EQ(ReadProfile(cut, users.substr(0, length), ZGLAppProfile::kDefaultKey), 1)
        << "cut to " << length;
  }
  // The eight zero bytes have the size of a trailer but not its mark, so size alone must not be
  // enough to accept them.
  for (const std::string& after : {std::string(1, 'x'), std::string(8, '\0'), std::string(4096, 'x')}) {
    ZGLAppProfile longer;
    EXPECT_EQ(ReadProfile(longer, users + after, ZGLAppProfile::kDefaultKey), 1);
  }
}

TEST(ProfileElementTest, PathsCreateWhatIsMissing) {
  ZGLAppProfile profile;
  EXPECT_EQ(profile.GetElement(u"server"), nullptr) << "no profile element yet";
  profile.Reset(u"p");
  SXMLDocument* root = profile.GetProfileElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_strTag, SString(u"profile"));
  // A null path names the profile element itself.
  EXPECT_EQ(profile.GetElement(nullptr), root);
  EXPECT_EQ(profile.GetElement(u""), root);
  SXMLDocument* server = profile.GetElement(u"server");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->m_strTag, SString(u"server"));
  EXPECT_EQ(profile.GetElement(u"server"), server);
  // The missing parent is created on the way, and the element returned is the last one of the
  // path. Backslash and slash both separate, so the lookups below find this element again.
  SXMLDocument* b = profile.GetElement(u"a\\b");
  EXPECT_EQ(b->m_strTag, SString(u"b"));
  EXPECT_EQ(profile.GetElement(u"a\\b\\"), b) << "a trailing separator adds nothing";
  EXPECT_EQ(profile.GetElement(u"a/b"), b);
  // The two children are "server" and "a"; "b" lies below "a". A higher count would mean that one
  // of the repeated lookups had created a duplicate.
  EXPECT_EQ(root->m_arrayChildren.GetLength(), 2u);
  EXPECT_EQ(profile.GetFilePath(), SString(u"p"));
}

TEST(ProfileElementTest, LoadAppendsAMissingProfileElement) {
  ZorvikTest::TempDirectory directory;
  ZGLAppProfile other;
  // Starts from an empty document, so that the file saved below has "settings" as its one
  // top-level element and no profile element.
  other.RemoveContents();
  SXMLDocument* settings = other.NewDocument();
  settings->m_nKind = SXMLDocument::nodeElement;
  settings->m_strTag = u"settings";
  other.m_arrayChildren.Add(settings);
  const SString path((directory / "p").c_str());
  ASSERT_EQ(other.Save(path, u"k"), 0);
  ZGLAppProfile loaded;
  ASSERT_EQ(loaded.Load(path, u"k"), 0);
  ASSERT_NE(loaded.GetProfileElement(), nullptr);
  // Load keeps the foreign element at index 0 and adds the new profile element after it, so
  // GetElement works on such a file and its own content is not lost.
  EXPECT_EQ(loaded.m_arrayChildren.GetLength(), 2u);
  EXPECT_EQ(loaded.m_arrayChildren[1], loaded.GetProfileElement());
}

TEST(ProfileClassTest, RunTimeClass) {
  ZGLAppProfile profile;
  EXPECT_STREQ(profile.GetClassName(), "ZorvikGL::ZGLAppProfile");
  EXPECT_TRUE(profile.IsKindOf(&ZGLAppProfile::m_RuntimeClass));
  EXPECT_TRUE(profile.IsKindOf(&SXMLDocument::m_RuntimeClass));
  EXPECT_TRUE(profile.IsKindOf(&SSystem::SObject::m_RuntimeClass));
  EXPECT_TRUE(profile.IsKindOf(&VKLObject::m_RuntimeClass));
  // The parser error interface is a second base beside the object chain, and the run-time class
  // check must find it too. The last check names an unrelated class, so a check that agreed to
  // everything would fail.
  EXPECT_TRUE(profile.IsKindOf(&SSystem::SParserErrorInterface::m_RuntimeClass));
  EXPECT_FALSE(profile.IsKindOf(&SSystem::SFileOpener::m_RuntimeClass));
}

TEST(ProfileKeyTest, SettingWithTheOldKeyAsDefault) {
  ZorvikTest::TempDirectory directory;
  // Points the settings lookup at an empty folder, so the registry of the user who runs the test
  // cannot change the result. With no file there, the first call must return the default.
  ZorvikTest::ScopedEnv config("XDG_CONFIG_HOME", directory.Path().c_str());
  SString key;
  EXPECT_EQ(ZGLAppProfile::GetKeyText(key, u"BrimsolServer"), SString(u"dintoFalck"));

  std::filesystem::create_directories(directory / "Kelto soft");
  std::ofstream(directory / "Kelto soft/registry.xml")
      << "<registry><key name=\"Software\"><key name=\"Kelto soft\">"
         "<key name=\"BrimsolServer\"><value name=\"ProfileKey\">local key</value></key>"
         "<key name=\"Other\"><value name=\"ProfileKey\"></value></key>"
         "</key></key></registry>";
  // The registry file was written after the first call, so the answer must come from reading it
  // now and not from a result kept earlier.
  EXPECT_EQ(ZGLAppProfile::GetKeyText(key, u"BrimsolServer"), SString(u"local key"));
  // Here the value exists but has no text, which counts as not set. The variable still holds the
  // key from the call before, so the default has to overwrite it.
  EXPECT_EQ(ZGLAppProfile::GetKeyText(key, u"Other"), SString(u"dintoFalck"));
}

}  // namespace

// The sound decoder registry: which kind opens a path or a stream, in what
// order the kinds are tried, and that nothing stays open after a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_media_optional_info.h"

namespace {

using ZorvikGL::ZGLAudioDecoderInterface;
using ZorvikGL::ZGLAudioDecoderManager;

// Files the test environment opens, by path; how many of them are alive.
std::map<std::u16string, std::string> g_registryFiles;
// Raised by the constructor and lowered by the destructor of RegistryCountingFile, so a value
// above zero is a file somebody still has to delete.
int g_registryLiveFiles = 0;
// Kinds whose Open or OpenStream ran, in order; extensions asked about.
std::vector<std::string> g_registryTries;
std::vector<std::u16string> g_registryExtensions;

class RegistryCountingFile : public SSystem::SMemoryReferenceFile {
 public:
  explicit RegistryCountingFile(std::string& data)
      : SSystem::SMemoryReferenceFile(data.data(), static_cast<unsigned>(data.size())) {
    ++g_registryLiveFiles;
  }
  ~RegistryCountingFile() override { --g_registryLiveFiles; }
};

// Stands in for the file system: a path not in g_registryFiles gives null, as a file that cannot
// be opened. A found one gives a new object that the receiver must delete.
SSystem::SFileInterface* OpenRegistryTestFile(SSystem::SEnvironmentInterface*, const char16_t* path, unsigned) {
  auto found = g_registryFiles.find(path);
  return found != g_registryFiles.end() ? new RegistryCountingFile(found->second) : nullptr;
}

// A kind that accepts files beginning with its magic and claims one extension.
class RegistryTestDecoder : public ZGLAudioDecoderInterface {
 public:
  RegistryTestDecoder(const char* magic, const char16_t* extension) : m_magic(magic), m_extension(extension) {}
  ~RegistryTestDecoder() override { Close(); }

  bool IsSupportedFileExtension(const char16_t* extension) override {
    // Recorded before the comparison, so a kind that does not claim the extension leaves an entry
    // too. The text is kept as passed, "WAV" in capitals, although the comparison ignores case.
    g_registryExtensions.push_back(extension);
    return SSystem::SString::CompareNoCase(extension, m_extension) == 0;
  }
  ZGLAudioDecoderInterface* NewDecoder() override { return new RegistryTestDecoder(m_magic, m_extension); }
  // The try is recorded in OpenStream and not here, so a path that cannot be opened leaves no try
  // at all.
  int Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) override {
    return OpenSoundFile(path, environment);
  }
  int OpenStream(SSystem::SFileInterface* file, bool ownsFile) override {
    Close();
    g_registryTries.push_back(m_magic);
    char head[4] = {};
    // On a mismatch the file is neither kept nor deleted, and its position stays up to four bytes
    // further on. Putting it back is left to the caller, which the stream test below relies on.
    if (file->Read(head, 4) != 4 || std::memcmp(head, m_magic, 4) != 0) {
      return 1;
    }
    m_file = file;
    // Ownership is taken only after the magic has matched, so a refused file still belongs to
    // whoever passed it.
    m_ownsFile = ownsFile;
    return 0;
  }
  int Close() override {
    if (m_ownsFile) {
      delete m_file;
    }
    m_file = nullptr;
    // Cleared together with the pointer, so that a second Close, such as the destructor's after an
    // explicit one, deletes nothing.
    m_ownsFile = false;
    return 0;
  }
  int GetFormat(ZorvikGL::ZGLSoundFormat*) override { return m_file != nullptr ? 0 : 1; }
  int GetOptinalInfo(ZorvikGL::ZGLAudioOptionalInfo*) override { return 1; }
  uint64_t GetTotalLength() override { return 0; }
  int SeekPosition(int64_t) override { return 1; }
  unsigned DecodeNext() override { return 0; }
  unsigned ReadDecodedBuffer(void*, unsigned, unsigned) override { return 0; }

  // Public so that a test can tell which kind opened the file.
  const char* m_magic;

 private:
  const char16_t* m_extension;
  SSystem::SFileInterface* m_file = nullptr;
  bool m_ownsFile = false;
};

class AudioDecoderRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resolver and the registry are static and outlive the test, so both are saved before they
    // are replaced.
    m_savedResolver = SSystem::g_fileResolver;
    m_savedRegistry = ZGLAudioDecoderManager::m_arrayAudioDecoder;
    SSystem::g_fileResolver.pfnOpenFile = OpenRegistryTestFile;
    ZGLAudioDecoderManager::m_arrayAudioDecoder = new SSystem::SObjectArray<ZGLAudioDecoderInterface>;
    // The order of these two calls is the order in which the kinds are tried, and the expected
    // lists below depend on it.
    ZGLAudioDecoderManager::m_arrayAudioDecoder->Add(new RegistryTestDecoder("RIFF", u"wav"));
    ZGLAudioDecoderManager::m_arrayAudioDecoder->Add(new RegistryTestDecoder("WVZ0", u"wvz"));
    g_registryFiles.clear();
    g_registryTries.clear();
    g_registryExtensions.clear();
  }
  void TearDown() override {
    // Must come before the registry is restored: it frees the registry made in SetUp. The other
    // way round, the saved one would be freed and the test's own lost.
    ZGLAudioDecoderManager::Finalize();
    ZGLAudioDecoderManager::m_arrayAudioDecoder = m_savedRegistry;
    SSystem::g_fileResolver = m_savedResolver;
    EXPECT_EQ(g_registryLiveFiles, 0);
  }

  // Any non-null handle makes the decoders open through the test resolver.
  SSystem::SEnvironmentInterface* Environment() {
    // This is the address of an int and no real environment, so nothing may call through it;
    // OpenRegistryTestFile ignores the argument.
    return reinterpret_cast<SSystem::SEnvironmentInterface*>(&m_environmentTag);
  }

 private:
  SSystem::FILE_RESOLVER m_savedResolver{};
  SSystem::SObjectArray<ZGLAudioDecoderInterface>* m_savedRegistry = nullptr;
  int m_environmentTag = 0;
};

TEST_F(AudioDecoderRegistryTest, OpenAudioFileTriesTheClaimingKindThenEveryKind) {
  struct Case {
    const char16_t* path;
    const char* content;
    const char* opened;  // magic of the kind that opens it, or null
    std::vector<std::string> tries;
    const char16_t* extension;
  };
  // A claiming kind is tried first and the full round follows if it fails, so "a.b/c.wav" with
  // WVZ0 content tries RIFF twice before WVZ0. A dot in a directory name is no extension:
  // "dir.wvz/song" is claimed by no kind and goes straight to the full round.
  const Case cases[] = {
      {u"music/Song.WAV", "RIFFdata", "RIFF", {"RIFF"}, u"WAV"},
      {u"music/song", "RIFFdata", "RIFF", {"RIFF"}, u""},
      {u"x.wvz", "WVZ0data", "WVZ0", {"WVZ0"}, u"wvz"},
      {u"dir.wvz/song", "WVZ0data", "WVZ0", {"RIFF", "WVZ0"}, u""},
      {u"dir.wvz\\song", "WVZ0data", "WVZ0", {"RIFF", "WVZ0"}, u""},
      {u"a.b/c.wav", "WVZ0data", "WVZ0", {"RIFF", "RIFF", "WVZ0"}, u"wav"},
      {u"junk.bin", "nothing!", nullptr, {"RIFF", "WVZ0"}, u"bin"},
      {u"missing.wav", nullptr, nullptr, {}, u"wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tries.empty() ? "missing" : c.tries.back()) + " " +
                 std::to_string(&c - cases));
    // SetUp runs once for the whole test, so each case has to clear what the one before it
    // recorded.
    g_registryFiles.clear();
    g_registryTries.clear();
    g_registryExtensions.clear();
    if (c.content != nullptr) {
      g_registryFiles[c.path] = c.content;
    }
    ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioFile(c.path, Environment());
    EXPECT_EQ(g_registryTries, c.tries);
    // Guards the front() below, which is undefined on an empty vector. It holds for "missing.wav"
    // too: the kinds are asked about the extension even when no file can be opened.
    ASSERT_FALSE(g_registryExtensions.empty());
    EXPECT_EQ(g_registryExtensions.front(), std::u16string(c.extension));
    EXPECT_EQ(ZGLAudioDecoderManager::FindExtension(c.path), std::u16string(c.extension));
    if (c.opened == nullptr) {
      EXPECT_EQ(decoder, nullptr);
      EXPECT_EQ(g_registryLiveFiles, 0);
      continue;
    }
    ASSERT_NE(decoder, nullptr);
    EXPECT_STREQ(static_cast<RegistryTestDecoder*>(decoder)->m_magic, c.opened);
    // One live file after as many as three tries shows that the failed tries closed theirs.
    EXPECT_EQ(g_registryLiveFiles, 1);
    delete decoder;
    EXPECT_EQ(g_registryLiveFiles, 0);
  }
}

TEST_F(AudioDecoderRegistryTest, OpenAudioStreamRestoresThePositionAfterEachFailedKind) {
  std::string data = "abcWVZ0rest";
  RegistryCountingFile file(data);
  // RIFF reads "WVZ0" from position 3 and leaves the file at 7. Without going back to 3 the next
  // kind would read "rest" and refuse; the successful one ends at 3 + 4 = 7.
  file.Seek(3, SSystem::SFileInterface::SeekBegin);
  ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioStream(&file, false);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(g_registryTries, (std::vector<std::string>{"RIFF", "WVZ0"}));
  EXPECT_STREQ(static_cast<RegistryTestDecoder*>(decoder)->m_magic, "WVZ0");
  EXPECT_EQ(file.GetPosition(), 7u);
  // The stream was lent with ownsFile false, so deleting the decoder must leave this local object
  // alone.
  delete decoder;

  // From position 1 both kinds read "bcWV" and refuse. Ownership is offered this time, but a
  // refusal must not delete the file, which lives on the stack.
  file.Seek(1, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(ZGLAudioDecoderManager::OpenAudioStream(&file, true), nullptr);
  EXPECT_EQ(file.GetPosition(), 1u);
  EXPECT_EQ(g_registryLiveFiles, 1);  // refused: still the caller's
}

TEST_F(AudioDecoderRegistryTest, RegistryIsMadeOnFirstUseAndFreedAtFinalize) {
  // Drops the registry from SetUp, so the open below starts with none and has to make it.
  ZGLAudioDecoderManager::Finalize();
  EXPECT_EQ(ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  g_registryFiles[u"a.wav"] = "RIFFdata";
  // Only the making of the registry matters here: delete accepts a null result, and a decoder that
  // did open is freed at once.
  delete ZGLAudioDecoderManager::OpenAudioFile(u"a.wav", Environment());
  SSystem::SObjectArray<ZGLAudioDecoderInterface>* registry = ZGLAudioDecoderManager::m_arrayAudioDecoder;
  ASSERT_NE(registry, nullptr);
  ZGLAudioDecoderManager::Initialize();  // a second start-up keeps the registry
  EXPECT_EQ(ZGLAudioDecoderManager::m_arrayAudioDecoder, registry);
  ZGLAudioDecoderManager::Finalize();
  EXPECT_EQ(ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  EXPECT_EQ(ZGLAudioDecoderManager::OpenAudioStream(nullptr, false), nullptr);
}

TEST(MediaOptionalInfoTest, FreshObjectIsEmpty) {
  // Declared without braces, so a number the class does not set itself would hold an arbitrary
  // value here.
  ZorvikGL::ZGLMediaOptionalInfo info;
  EXPECT_EQ(info.m_nFlags, 0u);
  EXPECT_EQ(info.m_nLoopStart, 0);
  EXPECT_EQ(info.m_nLoopEnd, 0);
  EXPECT_TRUE(info.m_strTitle.IsEmpty());
  EXPECT_TRUE(info.m_strPlayer.IsEmpty());
  EXPECT_TRUE(info.m_strComposer.IsEmpty());
  EXPECT_TRUE(info.m_strArranger.IsEmpty());
}

}  // namespace

// Applies arbitrary environment documents. Every path stays inside a folder
// of the target's own: the default environment opens only relative paths
// below it (no scheme, drive, root or ".."), and the openers a document asks
// for are made below its "work" folder, which is emptied after each input.
// The folder holds a plain archive, one enciphered for this machine and a
// fragmented one for documents to mount, and a dynamic environment
// document "dynamic.xml". After a document is applied the
// environment is listed, searched and reset.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_environment.h"
#include "common/system/s_file.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string g_envFolder;

SSystem::SString EnvWide(const std::string& text) { return SSystem::SString(text.c_str()); }

// Relative paths below the folder only; anything else names nothing.
bool ConfineEnvPath(const char16_t* path, std::string& out) {
  if (path == nullptr || path[0] == 0 || path[0] == u'/' || path[0] == u'\\') {
    return false;
  }
  std::string text = SSystem::SString(path).GetMultiByte();
  for (char& c : text) {
    c = c == '\\' ? '/' : c;
  }
  if (text.find(':') != std::string::npos || text.find('\0') != std::string::npos) {
    return false;
  }
  for (const auto& part : std::filesystem::path(text)) {
    if (part == "..") {
      return false;
    }
  }
  out = g_envFolder + "/" + text;
  return true;
}

// The default environment of the target: reads below the folder, nothing else.
class ConfinedEnvironment : public SSystem::SEnvironment {
 public:
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override {
    std::string confined;
    if ((flags & SSystem::modeWrite) != 0 || !ConfineEnvPath(path, confined)) {
      return nullptr;
    }
    return SSystem::SFile::NewOpenFile(EnvWide(confined).GetString(), SSystem::modeRead | SSystem::shareRead);
  }
};

// The environment under test: the directories it opens are made below
// "work", named after the document's path with every other character as '_'.
class FuzzedEnvironment : public SSystem::SEnvironment {
 public:
  SSystem::SFileOpener* CreateOffsetOpener(const char16_t* path, bool fragment) override {
    std::string name = "d";
    for (const char c : std::string(SSystem::SString(path).GetMultiByte()).substr(0, 40)) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      name += plain || c == '.' || c == '-' ? c : '_';
    }
    const std::string below = g_envFolder + "/work/" + name;
    return SSystem::SEnvironment::CreateOffsetOpener(EnvWide(below).GetString(), fragment);
  }
};

std::vector<uint8_t> WriteEnvArchive() {
  OXMIR::ZGLArchiveFile::Directory root;
  OXMIR::ZGLArchiveFile::ENTRY_INFO info = {};
  const char text[] = "entry of the environment fuzz archive";
  info.nBytes = sizeof(text);
  FUZZ_CHECK(root.AddEntry(u"a.txt", info, nullptr) >= 0);
  info.dwEncodeType = OXMIR::ZGLArchiveFile::ENCODE_ENCIPHERED;
  FUZZ_CHECK(root.AddEntry(u"key.txt", info, nullptr) >= 0);
  SSystem::SSmartBuffer buffer;
  {
    OXMIR::ZGLArchiveFile archive;
    FUZZ_CHECK(archive.Open(&buffer, false, SSystem::modeCreate | SSystem::modeWrite, &root) == 0);
    for (const char16_t* name : {u"a.txt", u"key.txt"}) {
      FUZZ_CHECK(archive.DescendFile(name, u"k", false) == 0);
      FUZZ_CHECK(archive.Write(text, sizeof(text)) == sizeof(text));
      FUZZ_CHECK(archive.AscendFile() == 0);
    }
    archive.Close();
  }
  std::vector<uint8_t> bytes(buffer.GetLength());
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  FUZZ_CHECK(buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size());
  return bytes;
}

void WriteEnvFile(const std::string& name, const void* data, size_t size) {
  FILE* out = fopen((g_envFolder + "/" + name).c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(fwrite(data, 1, size, out) == size);
  fclose(out);
}

void WriteEnvArchives() {
  const std::vector<uint8_t> archive = WriteEnvArchive();
  WriteEnvFile("plain.arc", archive.data(), archive.size());
  std::filesystem::create_directories(g_envFolder + "/frag");
  const size_t half = archive.size() / 2;
  WriteEnvFile("frag/p0", archive.data(), half);
  WriteEnvFile("frag/p1", archive.data() + half, archive.size() - half);
  const std::string index = "<fragments><fragment size='" + std::to_string(half) +
                            "' file='p0'/><fragment size='" + std::to_string(archive.size() - half) +
                            "' file='p1'/></fragments>";
  WriteEnvFile("frag/split.xml", index.data(), index.size());
  const std::string dynamic = "<veldrin><archive id='late' path='plain.arc'/><other/></veldrin>";
  WriteEnvFile("dynamic.xml", dynamic.data(), dynamic.size());
  SSystem::SString machine;
  SSystem::GetMachineIdentifier(machine);
  OXMIR::ZGLEncrypt32FileWriter writer;
  FUZZ_CHECK(writer.Open(SSystem::SFile::NewOpenFile(EnvWide(g_envFolder + "/machine.arc").GetString(),
                                                   SSystem::modeCreate | SSystem::modeWrite),
                       true, machine.GetString()) == 0);
  FUZZ_CHECK(writer.Write(archive.data(), static_cast<unsigned>(archive.size())) == archive.size());
  FUZZ_CHECK(writer.Close() == 0);
}

ConfinedEnvironment* g_confined = nullptr;

}  // namespace

// Each input runs in the target's folder, so that relative paths stay
// there; crashes are written where the target was started unless told
// otherwise.
void KeepEnvArtifacts(int* argc, char*** argv) {
  static std::vector<char*> arguments;
  static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
  for (int i = 0; i < *argc; ++i) {
    if (std::string((*argv)[i]).rfind("-artifact_prefix=", 0) == 0) {
      return;
    }
    arguments.push_back((*argv)[i]);
  }
  arguments.push_back(prefix.data());
  arguments.push_back(nullptr);
  *argc += 1;
  *argv = arguments.data();
}

int g_envStartedIn = -1;
int g_envFolderHandle = -1;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  KeepEnvArtifacts(argc, argv);
  char pattern[] = "/tmp/zorvik-environment-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  g_envFolder = pattern;
  g_envStartedIn = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_envFolderHandle = open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(g_envStartedIn >= 0 && g_envFolderHandle >= 0);
  WriteEnvArchives();
  g_confined = new ConfinedEnvironment;
  FUZZ_CHECK(SSystem::SEnvironmentInterface::SetDefault(g_confined));
  atexit([] {
    delete g_confined;
    std::error_code ignored;
    std::filesystem::remove_all(g_envFolder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) {
    return 0;
  }
  std::filesystem::create_directories(g_envFolder + "/work");
  FUZZ_CHECK(fchdir(g_envFolderHandle) == 0);
  {
    FuzzedEnvironment environment;
    environment.InitializePathVariables();
    std::vector<uint8_t> bytes(data, data + size);
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    environment.LoadEnvironment(file, nullptr);
    SSystem::SString text;
    environment.GetEnvironmentText(text, u"ID_CONFIRM_DOWNLOAD", u"default");
    SSystem::SObjectArray<SSystem::SString> names;
    FUZZ_CHECK(environment.ListArchiveFiles(names, u"*") == 0);
    for (const char16_t* name : {u"a.txt", u"key.txt", u"downloaded.xml"}) {
      std::unique_ptr<SSystem::SFileInterface> opened(environment.OpenFile(name, SSystem::modeRead));
      if (opened != nullptr) {
        char buffer[64];
        FUZZ_CHECK(opened->Read(buffer, sizeof(buffer)) <= sizeof(buffer));
      }
    }
    // A file element's entries name a file inside its directory.
    for (unsigned i = 0; i < environment.GetPendingTransfers().GetLength(); ++i) {
      const SSystem::SEnvironment::TransferEntry& entry = *environment.GetPendingTransfers()[i];
      if (!entry.bArchive) {
        const SSystem::SString name =
            entry.strLocalPath.Middle(entry.strLocalPath.GetFileNamePosition(u'\\'));
        FUZZ_CHECK(!name.IsEmpty() && name != u"." && name != u"..");
      }
    }
    environment.ResetEnvironment();
    FUZZ_CHECK(environment.GetOpenerCount() == 0 && environment.GetCurrentOpener() == nullptr);
  }
  FUZZ_CHECK(fchdir(g_envStartedIn) == 0);
  std::error_code ignored;
  std::filesystem::remove_all(g_envFolder + "/work", ignored);
  return 0;
}

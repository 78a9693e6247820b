// Brimsol server. Until the streaming server exists this program starts the
// engine with its trace on (the start-up report), shows what the foundation
// does with paths, embedded files, fragment files and the settings profile,
// and shuts the engine down. It writes only below a temporary folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_initialize.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_string.h"
#include "common/system/s_url_opener.h"
#include "common/zorvikgl/zgl_app_profile.h"

namespace {

using SSystem::SFileInterface;
using SSystem::SString;

std::string Utf8(const SString& text) { return text.GetMultiByte(); }

std::string ReadText(SFileInterface* file) {
  std::string text;
  char buffer[256];
  for (unsigned n; (n = file->Read(buffer, sizeof(buffer))) != 0;) {
    text.append(buffer, n);
  }
  return text;
}

void ShowOpen(const SString& path) {
  SFileInterface* file = SFileInterface::OpenDefaultFile(path, SSystem::modeRead);
  if (file == nullptr) {
    std::printf("  %-44s refused\n", Utf8(path).c_str());
    return;
  }
  std::printf("  %-44s %s, %llu bytes\n", Utf8(path).c_str(), file->GetClassName(),
              static_cast<unsigned long long>(file->GetLength()));
  delete file;
}

void ShowSchemes() {
  std::printf("\nURL schemes of the engine, in the order they are tried:\n");
  const SSystem::SVirtualURLOpener& table = SSystem::g_defURLOpener;
  for (unsigned i = 0; i < table.GetSchemeCount(); ++i) {
    const SSystem::SVirtualURLOpener::SCHEME_ENTRY& entry = table.GetScheme(i);
    std::printf("  %-13s %s%s\n", Utf8(entry.scheme).c_str(), entry.opener->GetClassName(),
                (entry.flags & SSystem::SVirtualURLOpener::SCHEME_NETWORK) != 0 ? " (network)" : "");
  }
}

void ShowOpeners(const std::string& work) {
  std::printf("\nA file embedded in the library (assets://Brimsol/About.txt):\n");
  SFileInterface* about =
      SFileInterface::OpenDefaultFile(u"assets://Brimsol/About.txt", SSystem::modeRead);
  if (about != nullptr) {
    std::printf("%s", ReadText(about).c_str());
    delete about;
  }

  // A file shipped in three fragments, read back as one.
  std::filesystem::create_directories(work + "/media");
  std::ofstream(work + "/media/part1.bin") << "Fragment files are ";
  std::ofstream(work + "/media/part2.bin") << "read back ";
  std::ofstream(work + "/media/part3.bin") << "as one file.";
  std::ofstream(work + "/media/index.xml")
      << "<?xml version=\"1.0\"?>\n<fragments>\n"
         "\t<fragment size=\"19\" file=\"part1.bin\"/>\n"
         "\t<fragment size=\"10\" file=\"part2.bin\"/>\n"
         "\t<fragment size=\"12\" file=\"part3.bin\"/>\n</fragments>\n";
  const SString fragments = SString(u"fragments://") + SString((work + "/media/index.xml").c_str());
  std::printf("\n%s:\n", Utf8(fragments).c_str());
  if (SFileInterface* file = SFileInterface::OpenDefaultFile(fragments, SSystem::modeRead)) {
    std::printf("  \"%s\"\n", ReadText(file).c_str());
    delete file;
  }

  std::printf("\nPaths by scheme:\n");
  ShowOpen(u"assets://brimsol/about.txt");
  ShowOpen(SString(u"file://") + SString((work + "/media/part1.bin").c_str()));
  ShowOpen(SString((work + "/media/part2.bin").c_str()));
  ShowOpen(fragments);
  ShowOpen(u"assets://brimsol/missing.txt");
  ShowOpen(u"fragments://../outside/index.xml");
  ShowOpen(u"http://127.0.0.1:9/nothing-listens-here");
  ShowOpen(u"ftp://example.invalid/file");
}

void ShowHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[16] = {};
  in.read(reinterpret_cast<char*>(head), sizeof(head));
  std::printf("   ");
  for (unsigned char b : head) {
    std::printf(" %02x", b);
  }
  struct stat info = {};
  stat(path.c_str(), &info);
  std::printf("  (%llu bytes, mode %03o)\n", static_cast<unsigned long long>(info.st_size),
              info.st_mode & 0777);
}

void ShowProfile(const std::string& work) {
  SString appData;
  SSystem::GetDefaultDirectory(appData, u"AppData", nullptr);
  std::printf("\nThe server keeps its settings in %s\n",
              Utf8(appData.CombinePath(u"Kelto soft/BrimsolServer/brimsol.profile")).c_str());
  SString machine;
  std::printf("Machine identifier: %s\n", Utf8(SSystem::GetMachineIdentifier(machine)).c_str());

  // The key comes from the settings, its default keeping older profiles
  // readable. It is obfuscation only, and never shown.
  SString key;
  ZorvikGL::ZGLAppProfile::GetKeyText(key, u"BrimsolServer");
  const SString path((work + "/Kelto soft/BrimsolServer/brimsol.profile").c_str());
  ZorvikGL::ZGLAppProfile profile;
  if (profile.Load(path, key) != 0) {
    profile.Reset(path);
  }
  profile.GetElement(u"account")->SetAttrString(u"user_id", u"demo");
  SSystem::SXMLDocument* server = profile.GetElement(u"server");
  server->SetAttrInteger(u"tcp_port", 7070);
  server->SetAttrString(u"password", u"not shown anywhere");
  std::printf("A demonstration profile, saved twice (length word, then a new stream word each save):\n");
  for (int i = 0; i < 2; ++i) {
    if (profile.Save(path, key) != 0) {
      std::printf("  the profile could not be saved\n");
      return;
    }
    ShowHead(Utf8(path));
  }
  ZorvikGL::ZGLAppProfile loaded;
  if (loaded.Load(path, key) == 0) {
    std::printf("Loaded back: user_id=\"%s\", tcp_port=%lld\n",
                Utf8(loaded.GetElement(u"account")->GetAttrString(u"user_id")).c_str(),
                static_cast<long long>(loaded.GetElement(u"server")->GetAttrInteger(u"tcp_port", 0)));
  }
  std::printf("Loading with another key: %s\n",
              loaded.Load(path, u"another key") == 0 ? "read" : "refused");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The trace is the program's report: on unless the caller chose otherwise.
  setenv("ZORVIK_TRACE", "1", 0);
  char work[] = "/tmp/brimsol-demo-XXXXXX";
  if (mkdtemp(work) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("Starting the engine (its start-up report goes to standard error).\n");
  SSystem::Initialize();
  ShowSchemes();
  ShowOpeners(work);
  ShowProfile(work);
  SSystem::Finalize();
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  std::printf("Engine stopped.\n");
  return 0;
}

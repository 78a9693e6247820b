// Brimsol server. Until the streaming server exists this program starts the
// engine with its trace on (the start-up report), shows what the foundation
// does with paths and files, and shuts the engine down.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/system/s_file_interface.h"
#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string.h"

namespace {

using SSystem::SFileInterface;

std::string ReadText(SFileInterface* file) {
  std::string text;
  char buffer[256];
  for (unsigned n; (n = file->Read(buffer, sizeof(buffer))) != 0;) {
    text.append(buffer, n);
  }
  return text;
}

void ShowOpen(const char16_t* path) {
  const std::string name = SSystem::SString(path).GetMultiByte();
  SFileInterface* file = SFileInterface::OpenDefaultFile(path, SSystem::modeRead);
  if (file == nullptr) {
    std::printf("  %-40s refused\n", name.c_str());
    return;
  }
  std::printf("  %-40s %s, %llu bytes\n", name.c_str(), file->GetClassName(),
              static_cast<unsigned long long>(file->GetLength()));
  delete file;
}

void ShowOpeners() {
  std::printf("Files embedded in the library, opened by name:\n");
  SFileInterface* about =
      SFileInterface::OpenDefaultFile(u"assets://Brimsol/About.txt", SSystem::modeRead);
  if (about != nullptr) {
    std::printf("%s", ReadText(about).c_str());
    delete about;
  }
  std::printf("Paths by scheme:\n");
  ShowOpen(u"assets://brimsol/about.txt");
  ShowOpen(u"file:///etc/hostname");
  ShowOpen(u"/etc/hostname");
  ShowOpen(u"assets://brimsol/missing.txt");
  ShowOpen(u"ftp://example.invalid/file");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The trace is the program's report: on unless the caller chose otherwise.
  setenv("ZORVIK_TRACE", "1", 0);
  std::printf("Starting the engine.\n");
  SSystem::Initialize();
  ShowOpeners();
  SSystem::Finalize();
  std::printf("Engine stopped.\n");
  return 0;
}

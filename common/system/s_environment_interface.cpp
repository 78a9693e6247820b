// SSystem::SEnvironmentInterface: the listing over every opener, the default
// environment and the leases that keep it alive while it is called.
#include "common/system/s_environment_interface.h"

#include <mutex>
#include <thread>

#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_string.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SEnvironmentInterface, "SSystem::SEnvironmentInterface", VKLObject)

std::atomic<SEnvironmentInterface*> SEnvironmentInterface::m_pDefault{nullptr};

namespace {

// Leases taken and not yet given back, counted by the generation in which
// they were taken. Clearing the default starts a new generation and waits
// only for the leases of the old one, so threads that keep opening files
// cannot hold it off.
std::atomic<unsigned> g_environmentLeases[2] = {0, 0};
std::atomic<unsigned> g_environmentLeaseGeneration{0};
std::mutex g_environmentClearLock;

SEnvironmentInterface* EnvironmentDefault() { return SEnvironmentInterface::m_pDefault.load(); }

SFileInterface* EnvironmentOpenFile(SEnvironmentInterface* environment, const char16_t* path,
                                    unsigned flags) {
  return environment->OpenFile(path, flags);
}
bool EnvironmentCanWriteAll(SEnvironmentInterface* environment) {
  return environment->CanOpenAllFileForWriting();
}
SFileOpener* EnvironmentCurrentOpener(SEnvironmentInterface* environment) {
  return environment->GetCurrentOpener();
}
int EnvironmentOpenerCount(SEnvironmentInterface* environment) {
  return environment->GetOpenerCount();
}
SFileOpener* EnvironmentOpener(SEnvironmentInterface* environment, int index) {
  return environment->GetOpener(index);
}

void InstallEnvironmentResolver() {
  g_fileResolver.pfnOpenFile = EnvironmentOpenFile;
  g_fileResolver.pfnCanOpenAllFileForWriting = EnvironmentCanWriteAll;
  g_fileResolver.pfnGetCurrentOpener = EnvironmentCurrentOpener;
  g_fileResolver.pfnGetOpenerCount = EnvironmentOpenerCount;
  g_fileResolver.pfnGetOpener = EnvironmentOpener;
  g_fileResolver.pfnDefaultEnvironment = EnvironmentDefault;
}

}  // namespace

bool SEnvironmentInterface::SetDefault(SEnvironmentInterface* environment) {
  SEnvironmentInterface* expected = nullptr;
  if (environment == nullptr || !m_pDefault.compare_exchange_strong(expected, environment)) {
    return false;
  }
  InstallEnvironmentResolver();
  return true;
}

void SEnvironmentInterface::ClearDefault(SEnvironmentInterface* environment) {
  SEnvironmentInterface* expected = environment;
  if (environment == nullptr || !m_pDefault.compare_exchange_strong(expected, nullptr)) {
    return;
  }
  // A lease taken from now on sees null; wait for those taken before.
  const std::lock_guard<std::mutex> guard(g_environmentClearLock);
  const unsigned old = g_environmentLeaseGeneration.fetch_xor(1) & 1;
  while (g_environmentLeases[old].load() != 0) {
    std::this_thread::yield();
  }
}

SEnvironmentInterface::DefaultLease::DefaultLease() {
  m_nGeneration = g_environmentLeaseGeneration.load() & 1;
  g_environmentLeases[m_nGeneration].fetch_add(1);
  m_pEnvironment = GetDefaultEnvironment();
}

SEnvironmentInterface::DefaultLease::~DefaultLease() {
  g_environmentLeases[m_nGeneration].fetch_sub(1);
}

int SEnvironmentInterface::ListArchiveFiles(SObjectArray<SString>& files, const char16_t* pattern) {
  files.RemoveAll();
  const SString whole(pattern != nullptr ? pattern : u"");
  const unsigned namePosition = whole.GetFileNamePosition(u'\\');
  const SString directory =
      namePosition == 0 ? SString() : whole.Left(namePosition - 1);
  const char16_t* namePattern = whole.GetString() + namePosition;
  const int count = GetOpenerCount();
  for (int i = 0; i < count; ++i) {
    SFileOpener* opener = GetOpener(i);
    if (opener == nullptr) {
      continue;
    }
    SObjectArray<SString> names;
    opener->ListFiles(names, directory.GetString());
    for (unsigned k = 0; k < names.GetLength(); ++k) {
      if (names[k] == nullptr || !MatchFileName(namePattern, names[k]->GetString())) {
        continue;
      }
      files.Add(new SString(directory.GetLength() == 0
                                ? *names[k]
                                : directory.CombinePath(names[k]->GetString(), u'\\')));
    }
  }
  return 0;
}

}  // namespace SSystem

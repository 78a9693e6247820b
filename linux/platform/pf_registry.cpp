// Where the registry store's files live.
#include "linux/platform/pf_registry.h"

#include <mutex>

#include "linux/platform/pf_directories.h"

namespace ZPlatform {

namespace {

constexpr char kMachineFile[] = "/etc/kelto-soft/registry.xml";
// Begins with a slash because it is appended directly to the config home path.
constexpr char kUserFile[] = "/Kelto soft/registry.xml";

std::mutex g_pathLock;
std::string g_machinePath = kMachineFile;

}  // namespace

bool RegistryFilePath(RegistryFile file, std::string& path) {
  if (file == RegistryFile::User) {
    if (!ConfigHomeDirectory(path)) {
      return false;
    }
    path += kUserFile;
    return true;
  }
  // The path is copied under the lock, since SetMachineRegistryPath may reassign the string from
  // another thread. A user path never touches that string and needs no lock.
  std::lock_guard<std::mutex> lock(g_pathLock);
  path = g_machinePath;
  return true;
}

void SetMachineRegistryPath(const char* path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_machinePath = path != nullptr ? path : kMachineFile;
}

}  // namespace ZPlatform

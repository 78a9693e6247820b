// Well-known folders from the environment, user-dirs.dirs and /proc.
#include "linux/platform/pf_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace ZPlatform {
namespace {

void StripTrailingSlashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
}

// An absolute path from the variable, else home + fallback.
bool BaseDirectory(const char* variable, const char* fallback, std::string& out) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') {
    out = value;
    StripTrailingSlashes(out);
    return true;
  }
  std::string home;
  if (!HomeDirectory(home)) {
    return false;
  }
  out = home + fallback;
  return true;
}

const char* UserDirectoryKey(UserDirectory kind) {
  switch (kind) {
    case UserDirectory::Desktop: return "XDG_DESKTOP_DIR";
    case UserDirectory::Documents: return "XDG_DOCUMENTS_DIR";
    case UserDirectory::Music: return "XDG_MUSIC_DIR";
    case UserDirectory::Pictures: return "XDG_PICTURES_DIR";
    case UserDirectory::Videos: return "XDG_VIDEOS_DIR";
  }
  return "";
}

// One value of user-dirs.dirs: a double-quoted text where a backslash takes
// the next character literally, beginning with "$HOME" or '/'.
bool ParseUserDirValue(const std::string& quoted, const std::string& home, std::string& out) {
  if (quoted.size() < 2 || quoted.front() != '"') {
    return false;
  }
  std::string text;
  size_t i = 1;
  for (; i < quoted.size() && quoted[i] != '"'; ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      ++i;
    }
    text += quoted[i];
  }
  if (i == quoted.size()) {
    return false;
  }
  if (text.compare(0, 5, "$HOME") == 0 && (text.size() == 5 || text[5] == '/')) {
    out = home + text.substr(5);
  } else if (!text.empty() && text[0] == '/') {
    out = text;
  } else {
    return false;
  }
  StripTrailingSlashes(out);
  return true;
}

bool FindUserDirEntry(const char* key, const std::string& home, std::string& out) {
  std::string config;
  if (!ConfigHomeDirectory(config)) {
    return false;
  }
  std::ifstream file(config + "/user-dirs.dirs");
  const std::string prefix = std::string(key) + "=";
  std::string line;
  bool found = false;
  while (std::getline(file, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) {
      continue;
    }
    std::string value = line.substr(start + prefix.size());
    value.erase(value.find_last_not_of(" \t\r") + 1);
    found = ParseUserDirValue(value, home, out) || found;  // the last valid line wins
  }
  return found;
}

}  // namespace

bool HomeDirectory(std::string& out) {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    out = home;
    StripTrailingSlashes(out);
    return true;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] != '/') {
    return false;
  }
  out = result->pw_dir;
  StripTrailingSlashes(out);
  return true;
}

bool ConfigHomeDirectory(std::string& out) { return BaseDirectory("XDG_CONFIG_HOME", "/.config", out); }

bool DataHomeDirectory(std::string& out) { return BaseDirectory("XDG_DATA_HOME", "/.local/share", out); }

bool UserDirectoryPath(UserDirectory kind, std::string& out) {
  std::string home;
  if (!HomeDirectory(home)) {
    return false;
  }
  if (FindUserDirEntry(UserDirectoryKey(kind), home, out)) {
    return true;
  }
  out = kind == UserDirectory::Desktop ? home + "/Desktop" : home;
  return true;
}

bool ExecutableDirectory(std::string& out) {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
    return false;
  }
  out.assign(buffer.data(), static_cast<size_t>(length));
  const size_t slash = out.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  out.erase(slash == 0 ? 1 : slash);
  return true;
}

}  // namespace ZPlatform

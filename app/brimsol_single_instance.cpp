// The single-instance lock over flock.
#include "app/brimsol_single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

SBrimsolSingleInstance::~SBrimsolSingleInstance() {
  if (m_hFile >= 0) {
    close(m_hFile);
  }
}

std::string SBrimsolSingleInstance::GetRuntimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return runtime;
  }
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
}

std::string SBrimsolSingleInstance::GetLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/brimsol-server.lock";
  }
  return GetRuntimeDirectory() + "/brimsol-server-" + std::to_string(getuid()) + ".lock";
}

SBrimsolSingleInstance::Result SBrimsolSingleInstance::Acquire(std::string& error) {
  const std::string path = GetLockPath();
  // Never through a link: in a shared temporary folder another user could
  // have placed one.
  m_hFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat state;
  if (m_hFile < 0 || fstat(m_hFile, &state) != 0 || state.st_uid != getuid()) {
    error = "cannot open the lock file " + path + ": " +
            std::strerror(m_hFile < 0 ? errno : EPERM);
    return failed;
  }
  while (flock(m_hFile, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return heldElsewhere;
    }
    if (errno != EINTR) {
      error = "cannot lock " + path + ": " + std::strerror(errno);
      return failed;
    }
  }
  return acquired;
}

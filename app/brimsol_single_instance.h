// One running copy of the program per user: an exclusive lock on a file in
// the user's runtime folder, held for the life of the process (the system
// drops it when the process ends, however it ends).
#pragma once

#include <string>

class SBrimsolSingleInstance {
 public:
  enum Result { acquired = 0, heldElsewhere = 1, failed = 2 };

  SBrimsolSingleInstance() = default;
  ~SBrimsolSingleInstance();
  SBrimsolSingleInstance(const SBrimsolSingleInstance&) = delete;
  SBrimsolSingleInstance& operator=(const SBrimsolSingleInstance&) = delete;

  // Takes the lock without waiting. failed leaves the reason in error.
  Result Acquire(std::string& error);
  // $XDG_RUNTIME_DIR/brimsol-server.lock, or, without a runtime folder,
  // brimsol-server-<uid>.lock in the temporary folder.
  static std::string GetLockPath();
  // The folder of the lock file, which belongs to the user alone.
  static std::string GetRuntimeDirectory();

 private:
  int m_hFile = -1;
};

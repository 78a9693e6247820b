// What the sound benchmarks share: CPU seconds of this process, of another
// process (the scheduler's counts in /proc) and from a child's exit status,
// and the desktop session's sound server.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline double RusageSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the live threads of a process have run.
inline double ProcessCPUSeconds(pid_t pid) {
  double seconds = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) {
      seconds += nanoseconds / 1e9;
    }
  }
  return seconds;
}

inline double OwnCPUSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return RusageSeconds(usage);
}

// The sound server of the desktop session, by the pid file in its runtime
// folder.
inline pid_t SoundServerPid() {
  const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
  std::ifstream file(std::string(runtime != nullptr ? runtime : "") + "/pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

// Counting the threads of the test process, to show that what a test ended
// left no thread behind.
#pragma once

#include <fstream>
#include <string>

#include "common/system/s_critical_section.h"
#include "common/system/s_thread.h"

namespace ZorvikTest {

// Threads of the process (its /proc status), -1 when unknown.
inline int CountProcessThreads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) {
      return std::stoi(line.substr(8));
    }
  }
  return -1;
}

// Threads of the process that are not parked in the engine's stock-thread
// pool.
inline int CountWorkingThreads() {
  SSystem::g_csmutexGlobal->Lock();
  const int parked = SSystem::SThread::m_countStockedThread;
  const int threads = CountProcessThreads();
  SSystem::g_csmutexGlobal->Unlock();
  return threads - parked;
}

}  // namespace ZorvikTest

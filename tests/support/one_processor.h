// Keeps the calling thread on the first processor it may use for one
// scope, as `taskset -c <that processor>` would, and gives it back all of
// them after. The engine counts the processors a thread may use when it
// sizes its parallel work.
#pragma once

#include <sched.h>

namespace ZorvikTest {

class OneProcessor {
 public:
  OneProcessor() {
    m_fSaved = sched_getaffinity(0, sizeof(m_saved), &m_saved) == 0;
    if (!m_fSaved) {
      return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &m_saved)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    m_fSet = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  ~OneProcessor() {
    if (m_fSet) {
      sched_setaffinity(0, sizeof(m_saved), &m_saved);
    }
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

  // Whether the thread now runs on one processor.
  bool IsSet() const { return m_fSet; }
  // The processors it may use outside the scope.
  const cpu_set_t& Saved() const { return m_saved; }

 private:
  cpu_set_t m_saved{};
  bool m_fSaved = false;
  bool m_fSet = false;
};

}  // namespace ZorvikTest

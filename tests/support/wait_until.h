// Waits for a condition that another thread makes true, with a generous
// time-out, so concurrency tests never depend on how fast a loaded machine is.
#pragma once

#include <chrono>
#include <thread>

namespace ZorvikTest {

// Polls condition() until it holds or timeout passes; returns its last value.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ZorvikTest

// A procedure for a window's UI thread that holds the thread (and the
// window lock it runs under) until released, then closes the window from
// it: work posted meanwhile meets a window that goes first.
#pragma once

#include <atomic>
#include <chrono>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/wait_until.h"

namespace ZorvikTest {

class BlockingCloser : public SSystem::SProcedure {
 public:
  explicit BlockingCloser(ZorvikGL::ZGLGenericWindow& window) : m_window(window) { release.Create(false); }
  // The UI thread calls the end hook after Run has closed the window, so
  // after the test may have seen everything it waits for: the closer stays
  // until that thread is done with it (released first, should a failed
  // assertion leave it blocked).
  ~BlockingCloser() override {
    release.SetSignal();
    if (started.load()) {
      WaitUntil([&] { return ended.load(); }, std::chrono::minutes(2));
    }
  }
  void Run() override {
    started = true;
    release.Wait(SSystem::WAIT_INFINITE);
    m_window.CloseWindow();
  }
  // The last the UI thread does with the closer.
  void OnEnd() override { ended = true; }
  std::atomic<bool> started{false};
  SSystem::SSignalEvent release;

 private:
  std::atomic<bool> ended{false};
  ZorvikGL::ZGLGenericWindow& m_window;
};

}  // namespace ZorvikTest

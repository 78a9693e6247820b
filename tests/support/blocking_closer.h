// A procedure for a window's UI thread that holds the thread (and the
// window lock it runs under) until released, then closes the window from
// it: work posted meanwhile meets a window that goes first.
#pragma once

#include <atomic>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "linux/zorvikgl/zgl_generic_window.h"

namespace ZorvikTest {

class BlockingCloser : public SSystem::SProcedure {
 public:
  explicit BlockingCloser(ZorvikGL::ZGLGenericWindow& window) : m_window(window) { release.Create(false); }
  void Run() override {
    started = true;
    release.Wait(SSystem::WAIT_INFINITE);
    m_window.CloseWindow();
  }
  std::atomic<bool> started{false};
  SSystem::SSignalEvent release;

 private:
  ZorvikGL::ZGLGenericWindow& m_window;
};

}  // namespace ZorvikTest

// Waits until a frame of a window sprite that began after the call has been
// presented: the second render pass to end after it (the first may have
// begun before the call).
#pragma once

#include <cstdint>

#include "common/system/s_signal_event.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace ZorvikTest {

// False when a pass does not end within timeoutMs.
inline bool WaitForPresentedFrame(ZorvikGL::ZGLWindowSprite* window, uint32_t timeoutMs = 20000) {
  for (int pass = 0; pass < 2; ++pass) {
    SSystem::SSignalEvent ended;
    ended.Create(false);
    window->PostMonitorEvent(&ended);
    window->ZGLWindow::PostUpdate(nullptr);
    if (ended.Wait(timeoutMs) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace ZorvikTest

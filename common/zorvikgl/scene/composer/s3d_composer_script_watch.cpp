// ZorvikGL::S3DComposerScriptWatch.
#include "common/zorvikgl/scene/composer/s3d_composer_script_watch.h"

#include <chrono>

#include "common/palimor/pl_context.h"

namespace ZorvikGL {

// Runs a timer thread beside a script run and asks the context to stop if the run is not declared
// finished in time. The thread sleeps on the condition variable until Finish sets m_bDone or the
// limit passes; the predicate makes it ignore spurious wake-ups. It marks and requests the stop
// while holding the mutex, so Finish cannot slip its own flag in between. The context is used
// through a plain pointer and must outlive the watch. With a null context or a limit of 0 no
// thread exists, and Finish returns false at once.
S3DComposerScriptWatch::S3DComposerScriptWatch(Palimor::PLContext* context, uint32_t limitMs) : m_pContext(context) {
  if (context == nullptr || limitMs == 0) {
    return;
  }
  m_thread = std::thread([this, limitMs] {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_bDone; })) {
      m_bStopped = true;
      m_pContext->RequestStop();
    }
  });
}

S3DComposerScriptWatch::~S3DComposerScriptWatch() { Finish(); }

// Can be called again, as the destructor does: after the first call the thread is no longer
// joinable, and the earlier result is returned without clearing the context a second time.
bool S3DComposerScriptWatch::Finish() {
  if (!m_thread.joinable()) {
    return m_bStopped;
  }
  {
    // The flag is set under the mutex so that the watcher cannot test it, miss the change and then
    // sleep through the notification.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
  }
  m_changed.notify_all();
  // Joining comes before m_bStopped is read: afterwards the watcher can neither change the flag
  // nor request a stop, so the clearing below cannot be overtaken by a late request.
  m_thread.join();
  if (m_bStopped) {
    m_pContext->ClearControlState();
  }
  return m_bStopped;
}

}  // namespace ZorvikGL

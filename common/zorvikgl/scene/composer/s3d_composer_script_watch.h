// ZorvikGL::S3DComposerScriptWatch: the time limit of one run of a document's
// script. While it lives, a watcher thread requests a stop of the context
// once the limit has passed (statements end at the next statement, waits
// end, compiled runs end); Finish ends the watch and clears a stop it
// requested, so the context runs again afterwards. A limit of 0 watches
// nothing and starts no thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/system/zorvik_api.h"

namespace Palimor {
class PLContext;
}

namespace ZorvikGL {

class ZORVIK_API S3DComposerScriptWatch {
 public:
  S3DComposerScriptWatch(Palimor::PLContext* context, uint32_t limitMs);
  ~S3DComposerScriptWatch();
  S3DComposerScriptWatch(const S3DComposerScriptWatch&) = delete;
  S3DComposerScriptWatch& operator=(const S3DComposerScriptWatch&) = delete;

  // Ends the watch; true when the limit stopped the run.
  bool Finish();

 private:
  Palimor::PLContext* m_pContext;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bDone = false;
  bool m_bStopped = false;
  std::thread m_thread;
};

}  // namespace ZorvikGL

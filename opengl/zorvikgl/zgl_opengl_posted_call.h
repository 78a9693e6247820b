// ZorvikGL::ZGLOpenGLPostedCall: work posted to a context's GL thread. The
// poster either waits for it (and owns it, on its stack) or leaves it to
// delete itself once it has run.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"

namespace ZorvikGL {

class ZGLOpenGLPostedCall : public SSystem::SProcedure {
 public:
  ZGLOpenGLPostedCall(std::function<int64_t()> call, bool owned) : m_call(std::move(call)), m_bOwned(owned) {
    if (!owned) {
      m_evDone.Create(false);
    }
  }
  void Run() override { m_nResult = m_call(); }
  void OnEnd() override {
    if (m_bOwned) {
      delete this;
    } else {
      m_evDone.SetSignal();
    }
  }
  // Until it has run: the call's result (1 when the context ended it unrun).
  int64_t Wait() {
    m_evDone.Wait(SSystem::WAIT_INFINITE);
    return m_nResult;
  }

 private:
  std::function<int64_t()> m_call;
  bool m_bOwned;
  int64_t m_nResult = 1;
  SSystem::SSignalEvent m_evDone;
};

}  // namespace ZorvikGL

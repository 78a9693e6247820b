// The renderable sprite's hook gate and holds.
#include "common/palimor/classes/pl_renderable_hook_gate.h"

#include <algorithm>

#include "common/palimor/pl_object.h"

namespace Palimor {

PLObject* PLRenderableHookGate::Begin(bool* entered) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(m_lock);
  PLObject* script = m_pScript;
  // A count already at zero is an end under way on the script's thread,
  // which is about to clear the reference.
  if (script == nullptr || script->GetRefCount() <= 0) {
    return nullptr;
  }
  script->AddRef();
  m_holds.push_back(self);
  *entered = m_nDepth == 0 || m_owner == self;
  if (*entered) {
    m_owner = self;
    ++m_nDepth;
  }
  return script;
}

bool PLRenderableHookGate::Enter() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(m_lock);
  ++m_nWaiters;
  m_changed.wait(guard, [this] { return m_nDepth == 0 || m_pScript == nullptr; });
  --m_nWaiters;
  if (m_pScript == nullptr) {
    return false;
  }
  m_owner = self;
  m_nDepth = 1;
  return true;
}

void PLRenderableHookGate::End(bool entered) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(m_lock);
  if (entered && --m_nDepth == 0) {
    m_owner = std::thread::id();
  }
  // The innermost of this thread's holds: the last entry it made.
  auto hold = std::find(m_holds.rbegin(), m_holds.rend(), self);
  if (hold != m_holds.rend()) {
    m_holds.erase(std::next(hold).base());
  }
  if (m_nWaiters > 0) {
    m_changed.notify_all();
  }
}

bool PLRenderableHookGate::Clear(PLObject* script) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (script != nullptr && script != m_pScript) {
    return false;
  }
  if (m_pScript != nullptr) {
    m_pScript = nullptr;
    m_clearer.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  if (m_nWaiters > 0) {
    m_changed.notify_all();
  }
  return true;
}

bool PLRenderableHookGate::IsHeldByOthers() {
  std::lock_guard<std::mutex> guard(m_lock);
  return HeldByOthers();
}

void PLRenderableHookGate::WaitForOthers() {
  std::unique_lock<std::mutex> guard(m_lock);
  ++m_nWaiters;
  m_changed.wait(guard, [this] { return !HeldByOthers(); });
  --m_nWaiters;
}

bool PLRenderableHookGate::HeldByOthers() const {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(m_holds.begin(), m_holds.end(), [self](std::thread::id holder) { return holder != self; });
}

}  // namespace Palimor

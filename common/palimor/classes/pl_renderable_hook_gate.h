// Palimor::PLRenderableHookGate: the back reference of a renderable sprite to
// its script object, and what its hook calls and its release notices share.
//
// A hook call begins under whatever locks its caller holds: it takes a hold
// (a reference to the script object, and a mark that keeps the sprite from
// its end) and, when no other thread is inside, the gate, before it lets go
// of those locks. A call that finds another thread inside waits for the gate
// only after letting go of its locks, so no thread ever waits for the gate
// holding them; that wait ends without the gate once the object is
// released. A release clears the back reference and waits until the holds
// of other threads are gone, so neither a hook nor the hand-over around one
// ever runs on a sprite that has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/zorvik_api.h"

namespace Palimor {

class PLObject;

class ZORVIK_API PLRenderableHookGate {
 public:
  // script: the back reference (not referenced), or null.
  explicit PLRenderableHookGate(PLObject* script) : m_pScript(script) {}
  PLRenderableHookGate(const PLRenderableHookGate&) = delete;
  PLRenderableHookGate& operator=(const PLRenderableHookGate&) = delete;

  // A hook's start: the script object with a reference for the caller and a
  // hold, the gate too (entered true) when it is free or the caller's
  // thread's; null (nothing taken) once the object is released or its end
  // has begun.
  PLObject* Begin(bool* entered);
  // For a holder that did not enter at Begin: waits for the gate; false
  // (the gate not taken) when the object is released meanwhile.
  bool Enter();
  // Lets go of the gate (when entered) and of the hold.
  void End(bool entered);
  // Clears the back reference when it is script (null: whatever it is);
  // true when it did. No hold begins after it.
  bool Clear(PLObject* script);
  // Whether this thread cleared the back reference (a release made inside
  // one of the sprite's own hooks).
  bool IsClearedByThisThread() const { return m_clearer.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // Whether a hold of another thread remains.
  bool IsHeldByOthers();
  // Waits until no hold of another thread remains.
  void WaitForOthers();

 private:
  bool HeldByOthers() const;

  std::mutex m_lock;
  std::condition_variable m_changed;
  PLObject* m_pScript;                   // guarded by m_lock
  std::vector<std::thread::id> m_holds;  // one entry a hold, its thread's
  std::thread::id m_owner;               // the gate's holder, or none
  // The thread that cleared the back reference, or none; read unguarded by
  // a thread that compares it with its own.
  std::atomic<std::thread::id> m_clearer;
  int m_nDepth = 0;                      // the holder's entries
  int m_nWaiters = 0;                    // threads asleep on m_changed
};

}  // namespace Palimor

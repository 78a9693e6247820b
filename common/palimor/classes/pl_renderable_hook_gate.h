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
//
// The holds, the gate's entries, the sleepers and the cleared mark share one
// word: a hook that finds the gate free takes its hold and the gate with one
// atomic instruction, and gives both back with another.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace Palimor {

class PLObject;

class ZORVIK_API PLRenderableHookGate {
 public:
  // script: the back reference (not referenced), or null.
  explicit PLRenderableHookGate(PLObject* script) : m_pScript(script), m_nState(script != nullptr ? 0 : kCleared) {}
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
  bool IsClearedByThisThread() const {
    return (m_nState.load(std::memory_order_relaxed) & kCleared) != 0 && ClearedHere();
  }
  // The gate's entries of this thread (0 when another holds it or none).
  uint64_t EntriesHere() const;
  // Whether a hold of another thread remains.
  bool IsHeldByOthers() const;
  // Waits until no hold of another thread remains.
  void WaitForOthers();

 private:
  // The word's fields: holds, the holder's entries, sleepers, cleared.
  static constexpr uint64_t kHold = 1;
  static constexpr uint64_t kEntry = uint64_t(1) << 20;
  static constexpr uint64_t kSleeper = uint64_t(1) << 40;
  static constexpr uint64_t kFieldMask = (uint64_t(1) << 20) - 1;
  static constexpr uint64_t kCleared = uint64_t(1) << 63;

  static uint64_t Holds(uint64_t state) { return state & kFieldMask; }
  static uint64_t Entries(uint64_t state) { return (state >> 20) & kFieldMask; }
  static uint64_t Sleepers(uint64_t state) { return (state >> 40) & kFieldMask; }

  bool HeldByOthers(uint64_t state) const;
  // Whether the clearing thread's tag is this thread's.
  bool ClearedHere() const;
  // Sleeps until ready(state) holds of a state seen, counted as a sleeper;
  // answers that state.
  template <typename Ready>
  uint64_t SleepUntil(Ready ready);
  // Wakes the sleepers when the state before a change had any.
  void WakeIfSleepers(uint64_t before);

  PLObject* const m_pScript;
  std::atomic<uint64_t> m_nState;
  // The holding thread's tag (see the source), or null; written by the
  // holder alone, so a thread finds its own tag only while it holds the gate.
  std::atomic<const void*> m_pOwner{nullptr};
  // The tag of the thread that cleared the back reference, or null.
  std::atomic<const void*> m_pClearer{nullptr};
};

}  // namespace Palimor

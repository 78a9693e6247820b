// Palimor::PLCallbackContextPool: contexts a machine keeps for the calls the
// engine makes into its scripts (listener handlers run on engine threads),
// one idle context per thread. A call takes its thread's context, which then
// belongs to that call alone; nested calls on the same thread find none and
// make their own. A context given back is reset to a new context's call
// state first (PLContext::ResetCallState): what a handler sees is exactly
// what a fresh context would show it, and contexts never pass between
// threads. Up to kSlots threads keep one; beyond that contexts given back
// are deleted.
//
// Without locks: each slot belongs to one thread id for the pool's life, and
// its idle context is exchanged atomically.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace Palimor {

class PLContext;

class ZORVIK_API PLCallbackContextPool {
 public:
  static constexpr int kSlots = 16;

  PLCallbackContextPool() = default;
  // Deletes the idle contexts.
  ~PLCallbackContextPool();
  PLCallbackContextPool(const PLCallbackContextPool&) = delete;
  PLCallbackContextPool& operator=(const PLCallbackContextPool&) = delete;

  // The calling thread's idle context, taken out of the pool, or null.
  PLContext* Take();
  // Resets context and keeps it as the calling thread's idle context; it is
  // deleted instead when the thread has one already, every slot belongs to
  // other threads or the pool is closed.
  void GiveBack(PLContext* context);
  // Deletes the idle contexts; until Open, contexts given back are deleted.
  void Close();
  void Open() { m_bClosed.store(false); }

 private:
  struct Slot {
    std::atomic<uint32_t> nThread{0};
    std::atomic<PLContext*> pIdle{nullptr};
  };

  // The slot of thread, claimed when claim is set and a slot is free; null
  // when none.
  Slot* FindSlot(uint32_t thread, bool claim);
  void DeleteIdle();

  Slot m_slots[kSlots];
  std::atomic<bool> m_bClosed{false};
};

}  // namespace Palimor

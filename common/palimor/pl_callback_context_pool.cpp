// Palimor::PLCallbackContextPool: per-thread idle contexts, exchanged
// atomically.
#include "common/palimor/pl_callback_context_pool.h"

#include "common/palimor/pl_context.h"
#include "linux/platform/pf_thread.h"

namespace Palimor {

// Keeps at most one idle context per thread in a fixed row of slots. Take empties the calling
// thread's slot; GiveBack resets the context and stores it again, or deletes it. Contexts enter
// and leave a slot by atomic exchange, so whoever receives the pointer is its sole owner.
PLCallbackContextPool::~PLCallbackContextPool() { DeleteIdle(); }

PLCallbackContextPool::Slot* PLCallbackContextPool::FindSlot(uint32_t thread, bool claim) {
  for (Slot& slot : m_slots) {
    const uint32_t owner = slot.nThread.load(std::memory_order_acquire);
    if (owner == thread) {
      return &slot;
    }
    if (owner == 0) {
      // Slots are claimed in order: no later one belongs to this thread.
      if (!claim) {
        return nullptr;
      }
      uint32_t expected = 0;
      // After a lost race expected holds the winner's id: if thread 7 got the slot first, thread 9
      // goes on to the next one.
      if (slot.nThread.compare_exchange_strong(expected, thread, std::memory_order_acq_rel) ||
          expected == thread) {
        return &slot;
      }
    }
  }
  return nullptr;
}

PLContext* PLCallbackContextPool::Take() {
  Slot* slot = FindSlot(ZPlatform::CurrentThreadId(), false);
  return slot != nullptr ? slot->pIdle.exchange(nullptr, std::memory_order_acq_rel) : nullptr;
}

void PLCallbackContextPool::GiveBack(PLContext* context) {
  if (context == nullptr) {
    return;
  }
  context->ResetCallState();
  Slot* slot = m_bClosed.load() ? nullptr : FindSlot(ZPlatform::CurrentThreadId(), true);
  PLContext* expected = nullptr;
  if (slot == nullptr || !slot->pIdle.compare_exchange_strong(expected, context, std::memory_order_acq_rel)) {
    delete context;
    return;
  }
  // A Close that ran meanwhile may have swept the slot before the store.
  if (m_bClosed.load()) {
    // Close's sweep exchanges the slot to null too, so just one of the two gets the context and
    // deletes it.
    delete slot->pIdle.exchange(nullptr, std::memory_order_acq_rel);
  }
}

void PLCallbackContextPool::Close() {
  m_bClosed.store(true);
  DeleteIdle();
}

void PLCallbackContextPool::DeleteIdle() {
  for (Slot& slot : m_slots) {
    delete slot.pIdle.exchange(nullptr, std::memory_order_acq_rel);
  }
}

}  // namespace Palimor

// The renderable sprite's hook gate and holds.
#include "common/palimor/classes/pl_renderable_hook_gate.h"

#include "common/palimor/pl_object.h"

namespace Palimor {

namespace {

// A thread's tag: the address of a variable of its own, which no other
// living thread shares.
thread_local const char t_tag = 0;

}  // namespace

PLObject* PLRenderableHookGate::Begin(bool* entered) {
  const void* tag = &t_tag;
  uint64_t state = m_nState.load(std::memory_order_acquire);
  bool enter = false;
  do {
    if ((state & kCleared) != 0) {
      return nullptr;
    }
    enter = Entries(state) == 0 || m_pOwner.load(std::memory_order_relaxed) == tag;
  } while (!m_nState.compare_exchange_weak(state, state + kHold + (enter ? kEntry : 0), std::memory_order_acq_rel,
                                           std::memory_order_acquire));
  if (enter && Entries(state) == 0) {
    m_pOwner.store(tag, std::memory_order_relaxed);
  }
  // A count already at zero is an end under way on the script's thread,
  // which is about to clear the reference (and waits for this hold).
  if (!m_pScript->TryAddRef()) {
    End(enter);
    return nullptr;
  }
  *entered = enter;
  return m_pScript;
}

bool PLRenderableHookGate::Enter() {
  const uint64_t state = SleepUntil([this](uint64_t seen) {
    return (seen & kCleared) != 0 ||
           (Entries(seen) == 0 && m_nState.compare_exchange_strong(seen, seen + kEntry, std::memory_order_acq_rel));
  });
  if ((state & kCleared) != 0) {
    return false;
  }
  m_pOwner.store(&t_tag, std::memory_order_relaxed);
  return true;
}

// The holder's tag goes before its last entry: no thread that takes the
// gate after it can find the tag still there.
void PLRenderableHookGate::End(bool entered) {
  uint64_t change = kHold;
  if (entered) {
    change += kEntry;
    if (Entries(m_nState.load(std::memory_order_relaxed)) == 1) {
      m_pOwner.store(nullptr, std::memory_order_relaxed);
    }
  }
  WakeIfSleepers(m_nState.fetch_sub(change, std::memory_order_acq_rel));
}

bool PLRenderableHookGate::Clear(PLObject* script) {
  if (script != nullptr && script != m_pScript) {
    return false;
  }
  const uint64_t before = m_nState.fetch_or(kCleared, std::memory_order_acq_rel);
  if ((before & kCleared) == 0) {
    m_pClearer.store(&t_tag, std::memory_order_relaxed);
  }
  WakeIfSleepers(before);
  return true;
}

bool PLRenderableHookGate::ClearedHere() const { return m_pClearer.load(std::memory_order_relaxed) == &t_tag; }

uint64_t PLRenderableHookGate::EntriesHere() const {
  const uint64_t entries = Entries(m_nState.load(std::memory_order_acquire));
  return entries > 0 && m_pOwner.load(std::memory_order_relaxed) == &t_tag ? entries : 0;
}

bool PLRenderableHookGate::IsHeldByOthers() const { return HeldByOthers(m_nState.load(std::memory_order_acquire)); }

void PLRenderableHookGate::WaitForOthers() {
  SleepUntil([this](uint64_t seen) { return !HeldByOthers(seen); });
}

// Every hold of the gate's holder is entered (its thread's Begin enters),
// one for each of its entries; a hold of any other thread is not.
bool PLRenderableHookGate::HeldByOthers(uint64_t state) const {
  const uint64_t entries = Entries(state);
  const bool mine = entries > 0 && m_pOwner.load(std::memory_order_relaxed) == &t_tag;
  return Holds(state) > (mine ? entries : 0);
}

// The sleeper is counted before it reads the state it waits on: a change
// after that read wakes it, or it sees the change and does not sleep.
template <typename Ready>
uint64_t PLRenderableHookGate::SleepUntil(Ready ready) {
  m_nState.fetch_add(kSleeper, std::memory_order_acq_rel);
  uint64_t state = m_nState.load(std::memory_order_acquire);
  while (!ready(state)) {
    m_nState.wait(state, std::memory_order_acquire);
    state = m_nState.load(std::memory_order_acquire);
  }
  m_nState.fetch_sub(kSleeper, std::memory_order_acq_rel);
  return state;
}

void PLRenderableHookGate::WakeIfSleepers(uint64_t before) {
  if (Sleepers(before) > 0) {
    m_nState.notify_all();
  }
}

}  // namespace Palimor

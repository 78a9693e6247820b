// Manual-reset events, and a list of events to set when a condition occurs.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_synchronism.h"

namespace SSystem {

// A manual-reset event. It has no platform event until Create.
class ZORVIK_API SSignalEvent : public SSynchronism {
  VKL_DECLARE_RUNTIME_CLASS(SSignalEvent, SSynchronism)

 public:
  SSignalEvent() = default;

  // Closes any old event and creates a new one in the given state. Returns 0.
  int Create(bool initial);
  // Asks the event itself (a 0 ms wait), not the state copy.
  bool IsSignaled() override;
  // Both do nothing while there is no event.
  virtual void SetSignal();
  virtual void ResetSignal();
};

// Events borrowed from waiters. Users add events under m_lock and, when the
// awaited condition occurs, set every event and empty the list under the same
// lock.
class ZORVIK_API SEventSignalNotifier : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SEventSignalNotifier, VKLObject)

 public:
  SEventSignalNotifier() = default;
  SEventSignalNotifier(const SEventSignalNotifier&) = delete;
  SEventSignalNotifier& operator=(const SEventSignalNotifier&) = delete;

  // Adds an event under the lock (once, however often it is added).
  void AddEvent(SSignalEvent* event);
  // Takes an event off the list under the lock (its waiter goes).
  void RemoveEvent(SSignalEvent* event);
  // Sets every listed event and empties the list, under the lock.
  void SignalAll();

  SCriticalSection m_lock;
  SPointerArray<SSignalEvent> m_events;
};

}  // namespace SSystem

// Manual-reset events, and a list of events to set when a condition occurs.
#include "common/system/s_signal_event.h"

#include "linux/platform/pf_sync.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSignalEvent, "SSystem::SSignalEvent", SSynchronism)
VKL_IMPLEMENT_RUNTIME_CLASS(SEventSignalNotifier, "SSystem::SEventSignalNotifier", VKLObject)

int SSignalEvent::Create(bool initial) {
  Close();
  m_hObject = ZPlatform::CreateEventObject(initial);
  SetSignaledFlag(initial ? 1 : 0);
  return 0;
}

bool SSignalEvent::IsSignaled() { return WaitHandle(0) == WAIT_ACQUIRED; }

void SSignalEvent::SetSignal() {
  if (m_hObject == nullptr) {
    return;
  }
  SetSignaledFlag(1);
  ZPlatform::SetEventObject(m_hObject);
}

void SSignalEvent::ResetSignal() {
  if (m_hObject == nullptr) {
    return;
  }
  SetSignaledFlag(0);
  ZPlatform::ResetEventObject(m_hObject);
}

void SEventSignalNotifier::AddEvent(SSignalEvent* event) {
  SCriticalSection::Scope scope(m_lock);
  for (SSignalEvent* listed : m_events) {
    if (listed == event) {
      return;
    }
  }
  m_events.Add(event);
}

void SEventSignalNotifier::RemoveEvent(SSignalEvent* event) {
  SCriticalSection::Scope scope(m_lock);
  for (unsigned i = m_events.GetLength(); i-- > 0;) {
    if (m_events[i] == event) {
      m_events.RemoveBetween(i, 1);
    }
  }
}

void SEventSignalNotifier::SignalAll() {
  SCriticalSection::Scope scope(m_lock);
  for (SSignalEvent* event : m_events) {
    event->SetSignal();
  }
  m_events.RemoveAll();
}

}  // namespace SSystem

// QYSZorvik2::ScriptListenerSlot.
#include "common/script_vm/qys_script_listener_slot.h"

#include <thread>

#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_standard_vm.h"

namespace QYSZorvik2 {

namespace {

// The calls of the slot whose listener runs on this thread (the innermost
// one), so that its own waits do not wait for themselves.
thread_local const void* t_pListenerCalls = nullptr;

}  // namespace

ScriptListenerSlot::ScriptListenerSlot() : m_pCalls(std::make_shared<Calls>()) {}

ScriptListenerSlot::~ScriptListenerSlot() = default;

uint64_t ScriptListenerSlot::Set(StandardVM* machine, uint64_t address) {
  if (machine != nullptr) {
    m_pMachine.store(machine);
  }
  uint64_t previous;
  {
    // Under the lock: a call that counts itself in saw the address before
    // it changed, so the wait below covers it.
    std::lock_guard<std::mutex> lock(m_pCalls->mutex);
    previous = m_nAddress.exchange(address);
  }
  if (address == 0) {
    WaitForCalls();
  }
  return previous;
}

void ScriptListenerSlot::WaitForCalls() {
  Calls& calls = *m_pCalls;
  std::unique_lock<std::mutex> lock(calls.mutex);
  const int own = IsCallingOnThisThread() ? 1 : 0;
  calls.done.wait(lock, [&calls, own] { return calls.count <= own; });
}

uint64_t ScriptListenerSlot::Call(int index, uint64_t reference) {
  StandardVM* machine = m_pMachine.load();
  // The listener may release the slot's owner: from here on only these.
  const std::shared_ptr<Calls> calls = m_pCalls;
  uint64_t listener;
  {
    std::lock_guard<std::mutex> lock(calls->mutex);
    listener = m_nAddress.load();
    if (listener == 0 || machine == nullptr) {
      return 0;
    }
    ++calls->count;
  }
  const void* outer = t_pListenerCalls;
  t_pListenerCalls = calls.get();
  const uint64_t arguments[2] = {listener, reference};
  const uint64_t result = machine->CallVirtualOnPooledThread(listener, index, arguments, 2);
  t_pListenerCalls = outer;
  {
    std::lock_guard<std::mutex> lock(calls->mutex);
    --calls->count;
  }
  calls->done.notify_all();
  return result;
}

bool ScriptListenerSlot::IsCallingOnThisThread() const { return t_pListenerCalls == m_pCalls.get(); }

int ScriptListenerSlot::Save(SSystem::SFileInterface* file) const {
  return WriteRecordWord64(file, m_nAddress.load()) ? 0 : 1;
}

bool ScriptListenerSlot::Load(SSystem::SFileInterface* file, uint64_t& address) {
  address = 0;
  return ReadRecordWord64(file, address);
}

namespace {

struct HandedOffDeletions {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};

// Never destroyed: a deletion may end while the process exits.
HandedOffDeletions& Deletions() {
  static auto* deletions = new HandedOffDeletions;
  return *deletions;
}

}  // namespace

void DeleteOnAnotherThread(VKLObject* object) {
  HandedOffDeletions& deletions = Deletions();
  {
    std::lock_guard<std::mutex> lock(deletions.mutex);
    ++deletions.count;
  }
  std::thread([object, &deletions] {
    delete object;
    std::lock_guard<std::mutex> lock(deletions.mutex);
    --deletions.count;
    deletions.done.notify_all();
  }).detach();
}

void WaitForHandedOffDeletions() {
  HandedOffDeletions& deletions = Deletions();
  std::unique_lock<std::mutex> lock(deletions.mutex);
  deletions.done.wait(lock, [&deletions] { return deletions.count == 0; });
}

}  // namespace QYSZorvik2

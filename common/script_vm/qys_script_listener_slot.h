// QYSZorvik2::ScriptListenerSlot: the script object a host object calls
// when its engine object reports something on a thread of its own (a sound
// stream that wants data, a movie frame shown): the listener's address and
// the machine that set it.
//
// Calls run on a pooled context of that machine without any engine-wide
// lock and are counted, so that taking the listener away can wait for a
// call still running on another thread. A listener may release the very
// object that called it: a call touches nothing of the slot once the
// listener has run, and a wait on the calling thread does not wait for
// that thread's own call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/system/zorvik_api.h"

class VKLObject;

namespace SSystem {
class SFileInterface;
}

namespace QYSZorvik2 {

class StandardVM;

class ZORVIK_API ScriptListenerSlot {
 public:
  ScriptListenerSlot();
  ~ScriptListenerSlot();
  ScriptListenerSlot(const ScriptListenerSlot&) = delete;
  ScriptListenerSlot& operator=(const ScriptListenerSlot&) = delete;

  uint64_t Get() const { return m_nAddress.load(); }
  StandardVM* GetMachine() const { return m_pMachine.load(); }
  // Stores the address (0: none) and the machine when one is given; with
  // 0, returns once no call runs on another thread. The previous address.
  uint64_t Set(StandardVM* machine, uint64_t address);
  // Returns once no call runs on another thread.
  void WaitForCalls();
  // Whether a call of this slot runs on this thread (the innermost call):
  // the engine object that reports is then inside its own callback.
  bool IsCallingOnThisThread() const;
  // Calls virtual function index of the listener with (listener address,
  // reference): its result; 0 without a listener or machine.
  uint64_t Call(int index, uint64_t reference);

  // The address as an 8-byte record: 0, or 1 when it was not written.
  int Save(SSystem::SFileInterface* file) const;
  // Reads such a record into address; false when it is not there.
  static bool Load(SSystem::SFileInterface* file, uint64_t& address);

 private:
  // Shared with the calls in progress, which may outlive the slot.
  struct Calls {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
  };

  std::atomic<StandardVM*> m_pMachine{nullptr};
  std::atomic<uint64_t> m_nAddress{0};
  std::shared_ptr<Calls> m_pCalls;
};

// Deletes an engine object on a thread of its own. For an object whose
// callback runs on this thread (its listener let it go): the object goes
// back into its own code once the callback returns, and its deletion waits
// for that thread to end.
ZORVIK_API void DeleteOnAnotherThread(VKLObject* object);
// Returns once every deletion handed to another thread has ended: a host
// calls it after its machines are gone, before it finalises the engine.
ZORVIK_API void WaitForHandedOffDeletions();

}  // namespace QYSZorvik2

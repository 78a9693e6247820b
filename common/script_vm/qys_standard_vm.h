// QYSZorvik2::StandardVM: the machine that processor contexts run on. This
// is the part the processor reaches it through: objects by handle, memory
// blocks, natives by index and the wait of a running context. The object
// heaps, modules, threads and name binding complete it.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_virtual_machine.h"

namespace SSystem {
class SSynchronismInterface;
}

namespace QYSZorvik2Processor {
struct MEMORY_BLOCK;
}

namespace QYSZorvik2 {

class ZORVIK_API StandardVM : public VirtualMachine {
  VKL_DECLARE_RUNTIME_CLASS(StandardVM, VirtualMachine)

 public:
  // WaitForContext's time-out that waits without end.
  static constexpr uint64_t WAIT_WITHOUT_END = ~uint64_t{0};
  // WaitForContext's result when the context stopped running.
  static constexpr int WAIT_CONTEXT_STOPPED = 2;

  StandardVM() = default;

  // The object registered under the handle, or null. Takes no lock: callers
  // hold machine_lock when other threads may change the heaps.
  virtual Object* GetObject(uint32_t handle) = 0;
  // The object at the handle describes the block (idBlock = handle); false
  // when there is no object or it has no memory.
  virtual bool FindMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block, uint32_t handle);
  // Calls the native bound to the index with the context and the argument
  // slots; null on success, else the error text (which the processor raises
  // as a script exception).
  virtual const char16_t* CallNativeByIndex(QYSZorvik2Processor::Context* context,
                                            uint32_t index, uint64_t* arguments) = 0;
  // Waits while the context runs: in steps of 10 ms on the waitable object
  // (null: sleeps), 0 as soon as it is acquired; with a finite time-out each
  // step waits for what is left of it (1 to 10 ms) and 4 once the time-out
  // has passed. 2 as soon as the context's run state leaves 1.
  virtual int WaitForContext(QYSZorvik2Processor::Context* context,
                             SSystem::SSynchronismInterface* waitable, uint64_t timeout);
};

}  // namespace QYSZorvik2

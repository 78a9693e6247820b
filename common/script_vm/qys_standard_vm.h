// QYSZorvik2::StandardVM: the machine that processor contexts run on. This
// is the part the processor reaches it through (objects by handle, memory
// blocks, natives by index and the wait of a running context) and the part
// that object heaps and modules use (the machine-wide class and native name
// tables, objects made by class index). The heaps, modules, threads and
// name binding complete it.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_virtual_machine.h"
#include "common/system/s_sorted_string_table.h"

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

  // "SSystem::Zorvik2VM".
  const char16_t* GetScriptClassName() override;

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
  // The index of a class name in constructor_names, or 0xFFFFFFFF.
  virtual uint32_t FindConstructorName(const char16_t* name);
  // The index of a class name, added to constructor_names when absent.
  virtual uint32_t AddConstructorName(const char16_t* name);
  // A new object of the class constructor_names names at index (not yet in
  // any heap), or null when there is none.
  virtual Object* NewObjectByIndex(QYSZorvik2Processor::Context* context, uint32_t index) = 0;
  // Waits while the context runs: in steps of 10 ms on the waitable object
  // (null: sleeps), 0 as soon as it is acquired; with a finite time-out each
  // step waits for what is left of it (1 to 10 ms) and 4 once the time-out
  // has passed. 2 as soon as the context's run state leaves 1.
  virtual int WaitForContext(QYSZorvik2Processor::Context* context,
                             SSystem::SSynchronismInterface* waitable, uint64_t timeout);

  static constexpr uint32_t NAME_NOT_FOUND = 0xFFFFFFFF;

  // Every class name and native name that an attached module or a saved
  // object uses has one machine-wide index here (in order of addition);
  // modules patch these indices into their code. Changed under machine_lock.
  SSystem::SSortedStringTable constructor_names;
  SSystem::SSortedStringTable native_names;
};

}  // namespace QYSZorvik2

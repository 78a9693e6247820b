// QYSZorvik2::VirtualMachine: the abstract base of the script machines. It
// holds the machine lock, answers breaks and the environment's questions
// (stack unit, heap block size, files), and hears modules and threads come
// and go.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string_format.h"

namespace SSystem {
class SEnvironmentInterface;
class SFileInterface;
class SFileOpener;
class SString;
struct FILE_STATE;
}  // namespace SSystem

namespace QYSZorvik2Processor {
class Context;
}

namespace QYSZorvik2 {

class ExecutableModule;
class StandardVM;
class ThreadObject;

class ZORVIK_API VirtualMachine : public Object {
  VKL_DECLARE_RUNTIME_CLASS(VirtualMachine, Object)

 public:
  // The stack unit and heap block size without an environment.
  static constexpr uint32_t DEFAULT_STACK_UNIT = 4096;
  static constexpr uint32_t DEFAULT_HEAP_BLOCK_SIZE = 61440;

  VirtualMachine() = default;

  // The environment the machine's files and settings come from: the
  // engine's default one (null while there is none).
  virtual SSystem::SEnvironmentInterface* GetEnvironment();
  // Bytes by which stacks grow, and the arena size of the heap buffers that
  // serve small allocations.
  virtual uint32_t GetStackUnit();
  virtual uint32_t GetHeapBlockSize();

  // The break of opcode 0xFD: clears FLAG_BREAK in the context's flag word
  // and returns flags without it. The instruction does not advance, so the
  // context breaks again after each service until an override moves ip or
  // the run state changes.
  virtual uint32_t OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags);
  // Notifications; empty here.
  virtual void OnModuleAttached(int32_t index, ExecutableModule* module);
  virtual void OnModuleDetached(int32_t index, ExecutableModule* module);
  virtual void OnThreadAttached(ThreadObject* thread);
  virtual void OnThreadDetached(ThreadObject* thread);

  // Files through the environment (the machine's, else the default one),
  // else the default URL opener, else (for opening) a plain disk file. The
  // new file belongs to the caller; null when it cannot be opened.
  virtual SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags);
  virtual bool IsExistingFile(const char16_t* path);
  // 0 when the state was filled in.
  virtual int QueryFileState(const char16_t* path, SSystem::FILE_STATE* state);
  // out becomes the full path the machine reaches path under (the path itself
  // when nothing knows better); 0 on success.
  virtual int MakeFullPath(SSystem::SString& out, const char16_t* path);
  // The current opener of the machine's environment; null without one.
  SSystem::SFileOpener* GetCurrentOpener();

  // The machine lock (recursive): tables, heaps, modules, name tables and
  // caches. Taken after the machine-wide stop, never before it.
  SSystem::SCriticalSection machine_lock;

  // Feeds script arguments to the engine's formatter: each call takes the
  // next 8-byte slot (integers whole, reals as the slot's double bits,
  // characters as its low 16 bits, texts as the VM address of a UTF-16 text
  // that must end inside its block). Slots past the count read as 0 and
  // texts that cannot be read as "(null)", so a format never reads past the
  // arguments it was given.
  class ZORVIK_API SFormatVarArg : public SSystem::SStringFormatSupplier {
   public:
    SFormatVarArg(StandardVM* machine, const uint64_t* slots, uint32_t count)
        : m_pMachine(machine), m_pSlots(slots), m_nCount(count) {}
    int64_t NextInteger() override;
    double NextReal() override;
    char16_t NextCharacter() override;
    const char16_t* NextString(SSystem::SString& out) override;
    // Slots taken so far.
    uint32_t GetNext() const { return m_nNext; }

   private:
    uint64_t NextSlot();

    StandardVM* m_pMachine;
    const uint64_t* m_pSlots;
    uint32_t m_nCount;
    uint32_t m_nNext = 0;
  };
};

}  // namespace QYSZorvik2

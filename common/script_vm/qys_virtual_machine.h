// QYSZorvik2::VirtualMachine: the abstract base of the script machines, which
// holds the machine lock and answers breaks. The environment questions and
// the file operations complete it.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_critical_section.h"

namespace QYSZorvik2Processor {
class Context;
}

namespace QYSZorvik2 {

class ZORVIK_API VirtualMachine : public Object {
  VKL_DECLARE_RUNTIME_CLASS(VirtualMachine, Object)

 public:
  VirtualMachine() = default;

  // The break of opcode 0xFD: clears FLAG_BREAK in the context's flag word
  // and returns flags without it. The instruction does not advance, so the
  // context breaks again after each service until an override moves ip or
  // the run state changes.
  virtual uint32_t OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags);

  // The machine lock (recursive): tables, heaps, modules, name tables and
  // caches. Taken after the machine-wide stop, never before it.
  SSystem::SCriticalSection machine_lock;
};

}  // namespace QYSZorvik2

// QYSZorvik2::VirtualMachine: the break service.
#include "common/script_vm/qys_virtual_machine.h"

#include "common/script_vm/qys_processor.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(VirtualMachine, "QYSZorvik2::VirtualMachine", Object)

uint32_t VirtualMachine::OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags) {
  context->ClearFlags(QYSZorvik2Processor::FLAG_BREAK);
  return flags & ~QYSZorvik2Processor::FLAG_BREAK;
}

}  // namespace QYSZorvik2

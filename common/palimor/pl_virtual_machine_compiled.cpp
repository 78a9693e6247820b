// Palimor::PLVirtualMachine: the compile options and the script VM the
// machine makes for its compiled code when the host attached none.
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"

namespace Palimor {

void PLVirtualMachine::SetCompileOptions(uint32_t options) {
  if ((options & compileFunctions) != 0 && m_pCompiledMachine == nullptr) {
    QYSZorvik2Processor::Initialize();
    m_pOwnCompiledMachine = new QYSZorvik2::StandardVM;
    m_pOwnCompiledMachine->Initialize();
    InstallRuntime(m_pOwnCompiledMachine);
    AttachCompiledMachine(m_pOwnCompiledMachine);
  }
  __atomic_store_n(&m_nCompileOptions, options, __ATOMIC_RELAXED);
}

// After DetachCompiledCode: no module is attached any more.
void PLVirtualMachine::DeleteOwnCompiledMachine() {
  __atomic_store_n(&m_nCompileOptions, 0u, __ATOMIC_RELAXED);
  if (m_pOwnCompiledMachine == nullptr) {
    return;
  }
  delete m_pOwnCompiledMachine;
  m_pOwnCompiledMachine = nullptr;
  QYSZorvik2Processor::Finalize();
}

}  // namespace Palimor

// QYSZorvik2::ExecutableModule::Compile: the module's side of the JIT. No
// translator is built into this library yet, so every module runs on the
// interpreter.
#include "common/script_vm/qys_executable_module.h"

#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

int ExecutableModule::Compile(int, uint32_t, uint32_t) {
  SSystem::Trace("JIT compiler not built in: the module runs on the interpreter\n");
  return 1;
}

}  // namespace QYSZorvik2

#include "common/script_vm/qys_jit_interpret.h"

#include <array>

#include "common/script_vm/qys_processor_exec.h"

// Inside the executors' namespace, where the opcode rows name them.
namespace QYSZorvik2Processor::Execution {
namespace {

using JitExecutor = void (*)(Context*, const uint8_t*);

template <void (*Exec)(Context*, uint32_t&, const uint8_t*)>
void RunJitExecutor(Context* c, const uint8_t* p) {
  uint32_t ip = c->IpLow();
  Exec(c, ip, p);
  c->ip = WithLow(c->ip, ip);
}

constexpr std::array<JitExecutor, 256> MakeJitExecutorTable() {
  std::array<JitExecutor, 256> table{};
  for (unsigned op = 0; op < 256; ++op) {
    table[op] = RunJitExecutor<IllegalOpcode>;
  }
#define QYS_JIT_SET_EXECUTOR(opcode, exec) table[opcode] = RunJitExecutor<exec>;
  QYS_OPCODE_ROWS(QYS_JIT_SET_EXECUTOR)
#undef QYS_JIT_SET_EXECUTOR
  // Translated code never stands for an entry of its own.
  table[OP_NATIVE_ENTRY] = RunJitExecutor<IllegalOpcode>;
  return table;
}

constexpr std::array<JitExecutor, 256> kJitExecutors = MakeJitExecutorTable();

}  // namespace
}  // namespace QYSZorvik2Processor::Execution

namespace QYSZorvik2JIT {

void InterpretInstruction(QYSZorvik2Processor::Context* context, const uint8_t* p) {
  QYSZorvik2Processor::Execution::kJitExecutors[p[0]](context, p);
}

}  // namespace QYSZorvik2JIT

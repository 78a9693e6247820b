#include "common/script_vm/qys_jit_interpret.h"

#include <array>

#include "common/script_vm/qys_processor_exec.h"

// Inside the executors' namespace, where the opcode rows name them.
namespace QYSZorvik2Processor::Execution {
namespace {

using JitExecutor = void (*)(Context*, const uint8_t*);

// Exec as the opcode rows name it (its answer, where it gives one, unused).
template <auto Exec>
void RunJitExecutor(Context* c, const uint8_t* p) {
  IpWord ip = c->IpLow();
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

template <uint64_t (*F)(uint64_t, uint64_t)>
void JitBinaryHelper(uint64_t* d, const uint64_t* s) {
  *d = F(*d, *s);
}

template <uint64_t (*F)(uint64_t)>
void JitUnaryHelper(uint64_t* d, const uint64_t* s) {
  *d = F(*s);
}

using JitHelper = void (*)(uint64_t*, const uint64_t*);

std::array<JitHelper, 256> MakeJitHelperTable() {
  std::array<JitHelper, 256> table{};
  table[OP_CVT_F2I] = JitUnaryHelper<ToInteger>;
  table[OP_CVT_I2F] = JitUnaryHelper<ConvertToDouble>;
  table[OP_DIV] = JitBinaryHelper<DivideSigned>;
  table[OP_MOD] = JitBinaryHelper<RemainderSigned>;
  table[OP_FADD] = JitBinaryHelper<FloatAdd>;
  table[OP_FSUB] = JitBinaryHelper<FloatSub>;
  table[OP_FMUL] = JitBinaryHelper<FloatMul>;
  table[OP_FDIV] = JitBinaryHelper<FloatDiv>;
  table[OP_DIV_QD] = JitBinaryHelper<DivideQD>;
  table[OP_IDIV_QD] = JitBinaryHelper<DivideSignedQD>;
  table[OP_MOD_QD] = JitBinaryHelper<RemainderQD>;
  table[OP_IMOD_QD] = JitBinaryHelper<RemainderSignedQD>;
  table[OP_FCMP_NE] = JitBinaryHelper<FloatNotEqual>;
  table[OP_FCMP_EQ] = JitBinaryHelper<FloatEqual>;
  table[OP_FCMP_LT] = JitBinaryHelper<FloatLess>;
  table[OP_FCMP_LE] = JitBinaryHelper<FloatLessEqual>;
  table[OP_FCMP_GT] = JitBinaryHelper<FloatGreater>;
  table[OP_FCMP_GE] = JitBinaryHelper<FloatGreaterEqual>;
  return table;
}

const std::array<JitHelper, 256> kJitHelpers = MakeJitHelperTable();

}  // namespace
}  // namespace QYSZorvik2Processor::Execution

namespace QYSZorvik2JIT {

void InterpretInstruction(QYSZorvik2Processor::Context* context, const uint8_t* p) {
  QYSZorvik2Processor::Execution::kJitExecutors[p[0]](context, p);
}

uint32_t SystemCallInPlace(QYSZorvik2Processor::Context* context, int32_t index) {
  if (context->procServeSystemCall != nullptr) {
    return context->procServeSystemCall(context, index);
  }
  context->indexSysCall = index;
  context->RaiseFlags(QYSZorvik2Processor::FLAG_SYSTEM_CALL);
  return 1;
}

HelperRoutine HelperOf(uint8_t opcode) { return QYSZorvik2Processor::Execution::kJitHelpers[opcode]; }

}  // namespace QYSZorvik2JIT

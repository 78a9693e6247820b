// Palimor::PLCompiler: direct calls of the compiled function from its own
// body. The runtime's call boxes every argument, finds the prototype again
// and runs the code through the VM's call from the host; a function whose
// one prototype takes numbers and casts no result (none, or "var", whose
// cast is the value itself) gets a second entry that takes its numbers as
// they are, and a call of it whose arguments already have the parameters'
// kinds uses the machine's own call. What the call answers, and every error
// it raises, stays what the runtime's call gives.
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_syntax.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

constexpr int32_t kDirectArgumentBase = 24;  // bp + 24: argument slot 0 (`this`)
constexpr int32_t kDirectFirstTemporary = 16;

}  // namespace

bool PLCompiler::TakesDirectCalls() const { return m_nDirectEntry != 0; }

// The entry the function's direct calls jump to: the same frame, the
// numbers stored as the caller passed them, and the nesting depth after
// the arguments, which ends a runaway recursion with the runtime's error.
// The entry the host calls sets the depth to 0 and jumps over it.
void PLCompiler::EmitDirectEntry(const std::vector<Variable*>& parameters) {
  PLFunctionObject* own = m_pPrototype->m_pFunction;
  const uint32_t flags = PLFunctionPrototype::flagVariadic | PLFunctionPrototype::flagSynchronized;
  if (own == nullptr || own->GetPrototypeCount() != 1 || own->GetPrototype(0) != m_pPrototype ||
      (m_pPrototype->m_pReturnClass != nullptr && m_pPrototype->m_pReturnClass != m_pContext->GetBuiltins().pVar) ||
      m_pPrototype->m_pThisClass != nullptr ||
      (m_pPrototype->m_nFlags & flags) != 0) {
    return;
  }
  for (Variable* variable : parameters) {
    if (variable == nullptr) {
      return;
    }
  }
  m_nUsed += 8;
  m_nFrameSize = m_nUsed > m_nFrameSize ? m_nUsed : m_nFrameSize;
  m_nDepthOffset = -m_nUsed;
  m_pMaker->EmitStore(QP::REG_ZERO, QP::TYPE_64, QP::REG_BP, m_nDepthOffset);
  const uint32_t over = EmitJumpForward();
  m_nDirectEntry = m_pMaker->GetCodePosition();
  Emit({QP::OP_PUSH_N, QP::REG_BP, 2});
  EmitMove(QP::REG_BP, QP::REG_SP);
  Emit({QP::OP_ADD_SP});
  m_nDirectFramePatch = m_pMaker->GetCodePosition();
  EmitWord(0);
  for (int32_t k = 1; k <= m_nObjectSlots; ++k) {
    m_pMaker->EmitStore(QP::REG_ZERO, QP::TYPE_64, QP::REG_BP, -8 * k);
  }
  const int32_t t = AllocateTemporary();
  const int32_t limit = AllocateTemporary();
  if (t < 0 || limit < 0) {
    return;
  }
  const auto count = static_cast<int32_t>(parameters.size());
  for (int32_t i = 0; i < count; ++i) {
    m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kDirectArgumentBase + 8 * (i + 1), -1);
    if (parameters[i]->nType == valueInt32) {
      EmitBinary(QP::OP_SX_DQ, t, t);
    }
    m_pMaker->EmitStore(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, parameters[i]->nOffset);
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kDirectArgumentBase + 8 * (count + 1), -1);
  m_pMaker->EmitStore(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, m_nDepthOffset);
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(limit), SSystem::kMaxScriptCallDepth);
  EmitBinary(QP::OP_CMP_LT, t, limit);
  const uint32_t shallow = EmitJumpIfTrue(t);
  FreeTemporary(limit);
  FreeTemporary(t);
  m_pNode = m_pPrototype->m_pCode;
  m_nPosition = 0;
  EmitThrow(u"関数の呼び出しが深すぎます");
  Patch(shallow, m_pMaker->GetCodePosition());
  Patch(over, m_pMaker->GetCodePosition());
}

// f(arguments) of the function itself; function holds its object (the
// module keeps it). Arguments of other kinds than the parameters' take the
// runtime's call, boxed.
bool PLCompiler::CompileSelfCall(Operand& o, PLCodeStream& code, int32_t function) {
  auto* group = static_cast<PLParenthesis*>(code.Next());
  std::vector<Operand> args;
  PLCodeStream inner(group);
  bool direct = true;
  while (inner.Peek() != nullptr) {
    Operand arg;
    if (!CompileExpression(arg, inner, g_operatorTable[operatorComma].nBinary) || !Materialize(arg)) {
      return false;
    }
    const auto index = static_cast<int32_t>(args.size());
    const int32_t wanted = index < m_pPrototype->GetParameterCount() ? TypeOfClass(m_pPrototype->m_paramTypes[index]) : -2;
    const bool integer = arg.nType == valueInt64 || arg.nType == valueInt32;
    direct = direct && (wanted == valueReal ? arg.nType == valueReal : wanted >= 0 && integer);
    args.push_back(arg);
    bool more = false;
    if (!NextArgument(inner, more)) {
      return false;
    }
    if (!more) {
      break;
    }
  }
  if (!direct || static_cast<int32_t>(args.size()) != m_pPrototype->GetParameterCount()) {
    for (Operand& arg : args) {
      if (!Box(arg)) {
        return false;
      }
    }
    o.nKind = Operand::kindRegister;
    o.nType = valueObject;
    o.nRegister = function;
    o.bOwnsReference = false;
    return FinishRuntimeCall(o, u"__vpz_call_function_obj", {function, QP::REG_ZERO}, args);
  }
  const auto saved = static_cast<uint8_t>(m_nTemporaryCount);
  if (saved > 0) {
    Emit({QP::OP_PUSH_N, kDirectFirstTemporary, saved});
  }
  m_pMaker->EmitLoad(QP::REG_ACC, QP::TYPE_64, QP::REG_BP, m_nDepthOffset, -1);
  Emit({QP::OP_ADD_IMM, QP::REG_ACC, QP::REG_ACC});
  EmitWord(1);
  EmitPush(QP::REG_ACC);
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    EmitPush(it->nRegister);
  }
  EmitPush(QP::REG_ZERO);
  Emit({QP::OP_CALL});
  EmitWord(m_nDirectEntry);
  EmitAddSP(static_cast<int32_t>(8 * (args.size() + 2)));
  if (saved > 0) {
    Emit({QP::OP_POP_N, kDirectFirstTemporary, saved});
  }
  o.nKind = Operand::kindRegister;
  o.nType = valueObject;
  o.nRegister = function;
  o.bOwnsReference = false;
  return TakeCallResult(o, args);
}

}  // namespace Palimor

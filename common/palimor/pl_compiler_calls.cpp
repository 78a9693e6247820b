// Palimor::PLCompiler: direct calls of the compiled function from its own
// body. The runtime's call boxes every argument, finds the prototype again
// and runs the code through the VM's call from the host; a function whose
// one prototype takes numbers and casts no result (none, or "var", whose
// cast is the value itself) gets a second entry that takes its numbers as
// they are, and a call of it whose arguments already have the parameters'
// kinds uses the machine's own call. When every return of the body gives a
// number of one kind (and its end cannot be reached) the direct entry
// answers that number in acc, unboxed, and the host's entry calls it and
// boxes the answer. What the call answers, and every error it raises, stays
// what the runtime's call gives.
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

// bp + 24: argument slot 0 (`this`, or the first number of a direct entry
// that answers one).
constexpr int32_t kDirectArgumentBase = 24;
constexpr int32_t kDirectFirstTemporary = 16;
// The first argument of a direct entry without a frame, above the return
// address at sp.
constexpr int32_t kFramelessArgumentBase = 8;

}  // namespace

bool PLCompiler::TakesDirectCalls() const { return m_nDirectEntry != 0; }

bool PLCompiler::AllowsDirectEntry(const std::vector<Variable*>& parameters) const {
  PLFunctionObject* own = m_pPrototype->m_pFunction;
  const uint32_t flags = PLFunctionPrototype::flagVariadic | PLFunctionPrototype::flagSynchronized;
  if (own == nullptr || own->GetPrototypeCount() != 1 || own->GetPrototype(0) != m_pPrototype ||
      (m_pPrototype->m_pReturnClass != nullptr && m_pPrototype->m_pReturnClass != m_pContext->GetBuiltins().pVar) ||
      m_pPrototype->m_pThisClass != nullptr || (m_pPrototype->m_nFlags & flags) != 0) {
    return false;
  }
  for (Variable* variable : parameters) {
    if (variable == nullptr) {
      return false;
    }
  }
  return true;
}

// The entry the function's direct calls jump to: the numbers as the caller
// passed them, and the calls the nesting may still make (after them, or in
// the depth register when the entry answers a number), which ends a
// runaway recursion with the runtime's error at the runtime's depth. When
// the direct entry answers a boxed object it shares the frame and the body
// with the entry the host calls, which sets the count and jumps over it;
// when it answers a number the host's entry calls it, and its parameters
// are the argument slots themselves.
void PLCompiler::EmitDirectEntry(const std::vector<Variable*>& parameters) {
  if (!AllowsDirectEntry(parameters)) {
    return;
  }
  const auto count = static_cast<int32_t>(parameters.size());
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return;
  }
  uint32_t over = 0;
  if (m_nNumberReturn == valueObject) {
    m_nUsed += 8;
    m_nFrameSize = m_nUsed > m_nFrameSize ? m_nUsed : m_nFrameSize;
    m_depth.nOffset = -m_nUsed;
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t), SSystem::kMaxScriptCallDepth);
    EmitStoreVariable(t, &m_depth);
    over = EmitJumpForward();
  } else {
    m_bFrameless = m_nDirectFrameHint == 0;
    const int32_t base = m_bFrameless ? kFramelessArgumentBase : kDirectArgumentBase;
    for (int32_t i = 0; i < count; ++i) {
      parameters[i]->nOffset = base + 8 * i;
    }
    m_bSetsFailedFlag = true;
    m_bUnwinds = m_bUnwindHint;
  }
  m_nDirectEntry = m_pMaker->GetCodePosition();
  if (m_nHostCallPatch != 0) {
    m_pMaker->SetCodePosition(m_nHostCallPatch);
    EmitWord(m_nDirectEntry);
    m_pMaker->SetCodePosition(m_nDirectEntry);
  }
  EmitDirectPrologue();
  for (int32_t i = 0; i < count && m_nNumberReturn == valueObject; ++i) {
    m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kDirectArgumentBase + 8 * (i + 1), -1);
    EmitReduce(t, parameters[i]->nType);
    m_pMaker->EmitStore(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, parameters[i]->nOffset);
  }
  uint32_t shallow = 0;
  if (m_nNumberReturn == valueObject) {
    m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kDirectArgumentBase + 8 * (count + 1), -1);
    EmitStoreVariable(t, &m_depth);
    EmitBinary(QP::OP_CMP_GT, t, QP::REG_ZERO);
    shallow = EmitJumpIfTrue(t);
  } else {
    // One call taken from the depth; too deep when it went below 0.
    Emit({QP::OP_ADD_IMM, kDepthRegister, kDepthRegister});
    EmitWord(0xFFFFFFFFu);
    Emit({QP::OP_SRL_IMM, static_cast<uint8_t>(t), kDepthRegister, 63});
    shallow = EmitJumpIfFalse(t);
  }
  FreeTemporary(t);
  m_pNode = m_pPrototype->m_pCode;
  m_nPosition = 0;
  EmitThrow(u"関数の呼び出しが深すぎます");
  Patch(shallow, m_pMaker->GetCodePosition());
  if (over != 0) {
    Patch(over, m_pMaker->GetCodePosition());
  }
}

// bp and tp saved as the host's entry saves them (the same frame layout),
// one push each, and the frame: pushes of zero when an earlier compile
// found it small, else add.sp patched at the end and the object slots
// zeroed.
void PLCompiler::EmitDirectPrologue() {
  if (m_bFrameless) {
    return;
  }
  EmitPush(QP::REG_TP);
  EmitPush(QP::REG_BP);
  EmitMove(QP::REG_BP, QP::REG_SP);
  if (m_nDirectFrameHint >= 0) {
    for (int32_t k = 0; k < m_nDirectFrameHint / 8; ++k) {
      EmitPush(QP::REG_ZERO);
    }
    return;
  }
  Emit({QP::OP_ADD_SP});
  m_nDirectFramePatch = m_pMaker->GetCodePosition();
  EmitWord(0);
  for (int32_t k = 1; k <= m_nObjectSlots; ++k) {
    m_pMaker->EmitStore(QP::REG_ZERO, QP::TYPE_64, QP::REG_BP, -8 * k);
  }
}

// After the prologue of the host's entry has realized the parameters: the
// direct entry called with the whole depth, its number boxed as the
// interpreter's operators make one (a 64-bit Integer, or a Real). An
// exception of the call is left pending with acc 0. The failed flag is
// clear whenever a direct entry runs: set only by a failing return of one,
// which its caller sees at once, and cleared again here; no other code
// sets it.
void PLCompiler::EmitNumberReturnHost(const std::vector<Variable*>& parameters) {
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return;
  }
  // The depth and the unwinding point of a caller's direct entry (this
  // entry may run inside one, through the runtime) come back afterwards.
  EmitPush(kDepthRegister);
  if (m_bUnwindHint) {
    EmitPush(kUnwindRegister);
  }
  m_pMaker->EmitMoveInteger(kDepthRegister, SSystem::kMaxScriptCallDepth);
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) {
    m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, (*it)->nOffset, -1);
    EmitPush(t);
  }
  FreeTemporary(t);
  EmitMove(kFailedFlag, QP::REG_ZERO);
  if (m_bUnwindHint) {
    Emit({QP::OP_ADD_IMM, kUnwindRegister, QP::REG_SP});
    EmitWord(static_cast<uint32_t>(-8));
  }
  Emit({QP::OP_CALL});
  m_nHostCallPatch = m_pMaker->GetCodePosition();
  EmitWord(0);
  if (!parameters.empty()) {
    EmitAddSP(static_cast<int32_t>(8 * parameters.size()));
  }
  if (m_bUnwindHint) {
    Emit({QP::OP_POP, kUnwindRegister});
  }
  Emit({QP::OP_POP, kDepthRegister});
  const uint32_t answered = EmitJumpIfFalse(kFailedFlag);
  if (m_bUnwindHint) {
    // An unwinding failure left bp at the frame of the level that failed:
    // this entry's frame lies at the top of its slots.
    Emit({QP::OP_ADD_IMM, QP::REG_BP, QP::REG_SP});
    EmitWord(static_cast<uint32_t>(m_nFrameSize));
  }
  EmitMove(kFailedFlag, QP::REG_ZERO);
  EmitMove(QP::REG_ACC, QP::REG_ZERO);
  EmitReturnSequence(false);
  Patch(answered, m_pMaker->GetCodePosition());
  if (m_nNumberReturn == valueInt64) {
    const uint32_t plain = EmitJumpIfFalse(kIntegerClassFlag);
    EmitIntegerBox(QP::REG_ACC, valueInt32);
    EmitReturnSequence(false);
    Patch(plain, m_pMaker->GetCodePosition());
  }
  EmitRuntimeCall(m_nNumberReturn == valueReal ? u"__vpz_new_real_number" : u"__vpz_new_integer", {QP::REG_ACC});
  EmitReturnSequence(false);
  // The body runs in the direct entry's frame: the parameters are its
  // argument slots, and its own variables start below the object slots.
  m_nHostFrameSize = m_nFrameSize;
  m_nUsed = m_nFrameSize = 8 * m_nObjectSlots;
}

void PLCompiler::RefuseNumberReturn() {
  m_bReturnMismatch = true;
  GiveUp();
}

// `return value;` of a direct entry that answers a number: the value must
// be a number of that kind (an integer of any width, or a double), as the
// boxed answer would be.
bool PLCompiler::CompileNumberReturn(PLCodeStream& code) {
  PLCode* next = code.Peek();
  if (next == nullptr || (next->m_nKind == PLCode::kindOperator &&
                          static_cast<PLCodeOperator*>(next)->m_nOperator == operatorSemicolon)) {
    RefuseNumberReturn();
    return false;
  }
  Operand value;
  if (!CompileExpression(value, code, 0)) {
    return false;
  }
  const bool integer = value.nType == valueInt64 || IsNarrowInteger(value.nType);
  if (m_nNumberReturn == valueReal ? value.nType != valueReal : !integer) {
    RefuseNumberReturn();
    return false;
  }
  // The Integer the host's entry makes: plain or of the class "int"; what a
  // direct call answered keeps the class its callee named. Other classes
  // keep the answers boxed.
  int32_t flag = -1;
  if (integer) {
    const int32_t named = value.nKind == Operand::kindVariable
                              ? (IsNarrowInteger(value.nType) ? value.nType : kPlainInteger)
                              : value.nIntegerClass;
    if (named != kPlainInteger && named != valueInt32 && named != kIntegerOfCall) {
      RefuseNumberReturn();
      return false;
    }
    if (named != kIntegerOfCall) {
      flag = named == valueInt32 ? QP::REG_ONE : QP::REG_ZERO;
    }
  }
  if (value.nKind == Operand::kindVariable) {
    EmitLoadVariable(QP::REG_ACC, value.pVariable);
  } else if (value.nKind == Operand::kindConstant && m_nNumberReturn != valueReal) {
    m_pMaker->EmitMoveInteger(QP::REG_ACC, value.nInteger);
  } else if (!Materialize(value)) {
    return false;
  } else if (const uint8_t folded = TakeAccWrite(value.nRegister, false)) {
    // acc still holds what went into the register, and an operation that
    // took acc as its right operand answers the same with its operands
    // swapped: the answer goes into acc at once.
    if (folded != QP::OP_MOVE) {
      EmitBinary(folded, QP::REG_ACC, value.nRegister);
    }
  } else {
    EmitMove(QP::REG_ACC, value.nRegister);
  }
  if (flag >= 0) {
    EmitMove(kIntegerClassFlag, flag);
  }
  EmitReturnSequence(true);
  Drop(value);
  code.Next();
  return true;
}

// A function of one prototype calls that prototype at once; one of more
// lets the runtime choose among them, as the interpreter's call does.
const char16_t* PLCompiler::OwnCall() const {
  return m_pPrototype->m_pFunction->GetPrototypeCount() == 1 ? u"__vpz_call_function_proto"
                                                               : u"__vpz_call_function_obj";
}

int32_t PLCompiler::EmitOwnFunction() {
  PLFunctionObject* function = m_pPrototype->m_pFunction;
  m_constants.push_back(PLObject::Retain(function));
  const int32_t target = AllocateTemporary();
  if (target >= 0) {
    const void* callee = function->GetPrototypeCount() == 1 ? static_cast<const void*>(m_pPrototype)
                                                           : static_cast<const void*>(function);
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(target), static_cast<int64_t>(reinterpret_cast<uintptr_t>(callee)));
  }
  return target;
}

// f(arguments) of the function itself. Arguments of other kinds than the
// parameters' take the runtime's call, boxed.
bool PLCompiler::CompileSelfCall(Operand& o, PLCodeStream& code) {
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
  if (direct && static_cast<int32_t>(args.size()) == m_pPrototype->GetParameterCount()) {
    return CompileDirectSelfCall(o, args);
  }
  for (Operand& arg : args) {
    if (!Box(arg)) {
      return false;
    }
  }
  const int32_t function = EmitOwnFunction();
  if (function < 0) {
    return false;
  }
  o.nKind = Operand::kindRegister;
  o.nType = valueObject;
  o.nRegister = function;
  o.bOwnsReference = false;
  return FinishRuntimeCall(o, OwnCall(), {function, QP::REG_ZERO}, args);
}

// The machine's own call of the direct entry; its answer is a number in
// acc (the failed flag set when it ended in an exception) or an object.
// The temporaries below the arguments are saved around it; the arguments
// go with the call. A number answer takes int parameters sign-extended.
bool PLCompiler::CompileDirectSelfCall(Operand& o, std::vector<Operand>& args) {
  const int32_t saved = args.empty() ? m_nTemporaryCount : args.front().nRegister - kDirectFirstTemporary;
  // A number answer's entry has no `this` slot and keeps its depth in a
  // register.
  const bool number = m_nNumberReturn != valueObject;
  EmitSaveHomes();
  EmitSaveTemporaries(saved);
  if (!number) {
    EmitLoadVariable(QP::REG_ACC, &m_depth, saved);
    Emit({QP::OP_ADD_IMM, QP::REG_ACC, QP::REG_ACC});
    EmitWord(0xFFFFFFFFu);
    EmitPush(QP::REG_ACC);
  }
  m_bOwnedAtDirectCall = m_bOwnedAtDirectCall || (number && !m_owned.empty());
  for (size_t i = args.size(); i-- > 0;) {
    const int32_t reg = args[i].nRegister;
    if (number) {
      EmitReduce(reg, TypeOfClass(m_pPrototype->m_paramTypes[i]));
    }
    EmitPush(reg);
  }
  if (!number) {
    EmitPush(QP::REG_ZERO);
  }
  Emit({QP::OP_CALL});
  EmitWord(m_nDirectEntry);
  // The stack pointer comes back to where it was before the pushes: no
  // stack check is needed, and translated code adds it itself.
  const size_t pushed = args.size() + (number ? 0 : 2);
  if (pushed != 0) {
    Emit({QP::OP_ADD_IMM, QP::REG_SP, QP::REG_SP});
    EmitWord(static_cast<uint32_t>(8 * pushed));
  }
  EmitRestoreTemporaries(saved);
  EmitRestoreHomes();
  if (!number) {
    o.nKind = Operand::kindNone;
    return TakeCallResult(o, args);
  }
  if (!m_bUnwinds) {
    EmitFailureReturnUnlessClear(kFailedFlag);
  }
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    Drop(*it);
  }
  const int32_t result = AllocateTemporary();
  if (result < 0) {
    return false;
  }
  EmitMove(result, QP::REG_ACC);
  NoteAccWrite(result, QP::OP_MOVE);
  o.nKind = Operand::kindRegister;
  o.nType = m_nNumberReturn;
  o.nRegister = result;
  o.bOwnsReference = false;
  o.nIntegerClass = m_nNumberReturn == valueInt64 ? kIntegerOfCall : kPlainInteger;
  return true;
}

}  // namespace Palimor

// Palimor::PLCompiler: expressions, operators, assignments and calls.
#include <cmath>
#include <cstdint>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

// Casts bind their operand as the interpreter does.
constexpr int32_t kCastPrecedence = 15;

// What may follow `(Name)` only as the operand of a cast: the interpreter
// raises where the name is no class.
bool StartsCastOperand(PLCode* token) {
  return token != nullptr &&
         (token->m_nKind == PLCode::kindSymbol || token->m_nKind == PLCode::kindLiteral ||
          (token->m_nKind == PLCode::kindKeyword && static_cast<PLCodeControl*>(token)->m_nKeyword == keywordThis));
}

struct BinaryCode {
  int32_t op;
  uint8_t integer;  // 0: none
  uint8_t real;     // 0: none
  bool comparison;
  const char16_t* runtime;
};

const BinaryCode kBinaryCodes[] = {
    {operatorPlus, QP::OP_ADD, QP::OP_FADD, false, u"__vpz_operator_add"},
    {operatorMinus, QP::OP_SUB, QP::OP_FSUB, false, u"__vpz_operator_sub"},
    {operatorMultiply, QP::OP_MUL, QP::OP_FMUL, false, u"__vpz_operator_mul"},
    {operatorDivide, QP::OP_DIV, QP::OP_FDIV, false, u"__vpz_operator_div"},
    {operatorModulo, QP::OP_MOD, 0, false, u"__vpz_operator_mod"},
    {operatorBitAnd, QP::OP_AND, 0, false, u"__vpz_operator_bit_and"},
    {operatorBitOr, QP::OP_OR, 0, false, u"__vpz_operator_bit_or"},
    {operatorBitXor, QP::OP_XOR, 0, false, u"__vpz_operator_bit_xor"},
    {operatorShiftLeft, QP::OP_SLL, 0, false, u"__vpz_operator_shift_left"},
    {operatorShiftRight, QP::OP_SRA, 0, false, u"__vpz_operator_shift_right_arithmetic"},
    {operatorShiftRightUnsigned, QP::OP_SRL, 0, false, u"__vpz_operator_shift_right"},
    {operatorEqual, QP::OP_CMP_EQ, QP::OP_FCMP_EQ, true, u"__vpz_operator_equal"},
    {operatorNotEqual, QP::OP_CMP_NE, QP::OP_FCMP_NE, true, u"__vpz_operator_not_equal"},
    {operatorLess, QP::OP_CMP_LT, QP::OP_FCMP_LT, true, u"__vpz_operator_less_than"},
    {operatorLessOrEqual, QP::OP_CMP_LE, QP::OP_FCMP_LE, true, u"__vpz_operator_less_equal"},
    {operatorGreater, QP::OP_CMP_GT, QP::OP_FCMP_GT, true, u"__vpz_operator_grater_than"},
    {operatorGreaterOrEqual, QP::OP_CMP_GE, QP::OP_FCMP_GE, true, u"__vpz_operator_grater_equal"},
};

const BinaryCode* FindBinary(int32_t op) {
  for (const BinaryCode& code : kBinaryCodes) {
    if (code.op == op) {
      return &code;
    }
  }
  return nullptr;
}

// Script shifts take the low 8 bits of the count and give 0 (or the sign)
// from 64 on; the machine's take the low 6. Constant counts below 64 agree;
// the others go to the runtime.
bool HasMachineShift(int32_t op, PLCompiler::Operand& right) {
  if (op != operatorShiftLeft && op != operatorShiftRight && op != operatorShiftRightUnsigned) {
    return true;
  }
  if (right.nKind != PLCompiler::Operand::kindConstant || right.nType == PLCompiler::valueReal) {
    return false;
  }
  right.nInteger &= 0xFF;
  return right.nInteger < 64;
}

// The register the context keeps an integer constant in, or -1.
int32_t ConstantRegister(int64_t value) {
  switch (value) {
    case 0: return QP::REG_ZERO;
    case 1: return QP::REG_ONE;
    case -1: return QP::REG_FILL;
    case 0xFF: return QP::REG_FF;
    case 0xFFFF: return QP::REG_FFFF;
    case 0xFFFFFFFF: return QP::REG_FFFFFFFF;
    default: return -1;
  }
}

// An integer comparison with a constant next to one the context keeps: the
// same test against that one (n < 2 is n <= 1), value moved to it.
uint8_t NeighbourComparison(uint8_t opcode, int64_t& value) {
  if (ConstantRegister(value) >= 0) {
    return opcode;
  }
  const auto below = static_cast<int64_t>(static_cast<uint64_t>(value) - 1);
  const auto above = static_cast<int64_t>(static_cast<uint64_t>(value) + 1);
  const struct {
    uint8_t from;
    uint8_t to;
    int64_t moved;
  } neighbours[] = {{QP::OP_CMP_LT, QP::OP_CMP_LE, below},
                    {QP::OP_CMP_GE, QP::OP_CMP_GT, below},
                    {QP::OP_CMP_LE, QP::OP_CMP_LT, above},
                    {QP::OP_CMP_GT, QP::OP_CMP_GE, above}};
  for (const auto& neighbour : neighbours) {
    if (neighbour.from == opcode && ConstantRegister(neighbour.moved) >= 0) {
      value = neighbour.moved;
      return neighbour.to;
    }
  }
  return opcode;
}

bool IsCommutativeInteger(uint8_t opcode) {
  return opcode == QP::OP_ADD || opcode == QP::OP_MUL || opcode == QP::OP_AND || opcode == QP::OP_OR ||
         opcode == QP::OP_XOR;
}

}  // namespace

// The script's division by zero raises its own error where the machine
// would fault.
void PLCompiler::EmitZeroDivisionCheck(int32_t reg) { EmitThrowIfZero(reg, u"零除算エラー"); }

void PLCompiler::EmitThrowIfZero(int32_t reg, const char16_t* message, const char16_t* exceptionClass) {
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return;
  }
  EmitMove(t, reg);
  EmitBinary(QP::OP_CMP_NE, t, QP::REG_ZERO);
  const uint32_t skip = EmitJumpIfTrue(t);
  FreeTemporary(t);
  EmitThrow(message, exceptionClass);
  Patch(skip, m_pMaker->GetCodePosition());
}

// Raises message (a text that lives as long as the program) at the
// statement and leaves the function as failed, as a failing runtime call
// does: a caller of a direct entry must not take the 0 for an answer.
void PLCompiler::EmitThrow(const char16_t* message, const char16_t* exceptionClass) {
  const int32_t p = AllocateTemporary();
  const int32_t q = AllocateTemporary();
  if (p < 0 || q < 0) {
    return;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(p), static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_pNode)));
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(q), m_nPosition);
  EmitRuntimeCall(u"__vpz_set_currrent_position", {p, q});
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(p), static_cast<int64_t>(reinterpret_cast<uintptr_t>(message)));
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(q), static_cast<int64_t>(reinterpret_cast<uintptr_t>(exceptionClass)));
  EmitRuntimeCall(u"__vpz_throw_exception", {p, q});
  FreeTemporary(q);
  FreeTemporary(p);
  EmitMove(QP::REG_ACC, QP::REG_ZERO);
  EmitReturnSequence(true, true);
}

bool PLCompiler::CompileExpression(Operand& o, PLCodeStream& code, int32_t precedence) {
  if (!CompileTerm(o, code)) {
    return false;
  }
  for (;;) {
    PLCode* token = code.Peek();
    if (token == nullptr) {
      return true;
    }
    if ((token->m_nKind == PLCode::kindGroup || precedence < g_operatorTable[operatorMember].nBinary) &&
        IsMappedStructurePath(o, code)) {
      if (!CompileStructurePath(o, code)) {
        return false;
      }
      continue;
    }
    if (token->m_nKind == PLCode::kindGroup) {
      auto* group = static_cast<PLParenthesis*>(token);
      const bool call = group->m_nBracket == PLParenthesis::bracketRound;
      if (!call && group->m_nBracket != PLParenthesis::bracketSquare) {
        GiveUp();
        return false;
      }
      code.Next();
      if (!(call ? CompileValueCall(o, group)
                 : CompileSubscript(o, group, IsAssignmentAfter(code.Peek(), precedence)))) {
        return false;
      }
      continue;
    }
    if (token->m_nKind != PLCode::kindOperator) {
      ReportError(u"数式の書式エラー：項間に演算子がありません");
      return false;
    }
    const int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    const PLOperatorInfo& info = g_operatorTable[op];
    if ((info.nFlags & operatorKindPostfix) != 0) {
      if (precedence >= info.nPostfix) {
        return true;
      }
      code.Next();
      if (!CompileIncrement(o, op, true)) {
        return false;
      }
      continue;
    }
    if ((info.nFlags & operatorKindBinary) == 0) {
      ReportError(u"数式の書式エラー：単項演算子の用法が不正です");
      return false;
    }
    if (precedence >= info.nBinary) {
      return true;
    }
    code.Next();
    if ((info.nFlags & operatorKindAssignment) != 0) {
      if (!CompileAssignment(o, code, op)) {
        return false;
      }
      continue;
    }
    if (op == operatorAnd || op == operatorOr) {
      if (!CompileLogical(o, code, op)) {
        return false;
      }
      continue;
    }
    if (op == operatorMember || op == operatorScope) {
      if (!(op == operatorMember ? CompileMember(o, code) : CompileScopeMember(o, code))) {
        return false;
      }
      continue;
    }
    if (op == operatorInstanceOf) {
      if (!CompileInstanceOf(o, code)) {
        return false;
      }
      continue;
    }
    if (op == operatorQuestion) {
      if (!CompileConditional(o, code)) {
        return false;
      }
      continue;
    }
    if (op == operatorComma || op == operatorBindThis) {
      // Both sides run, in order; the right one is the answer.
      m_bBindsThis = m_bBindsThis || op == operatorBindThis;
      Operand right;
      if (!CompileExpression(right, code, info.nBinary)) {
        return false;
      }
      Drop(o);
      o = right;
      continue;
    }
    if (op == operatorIdentical || op == operatorNotIdentical) {
      Operand right;
      if (!CompileExpression(right, code, info.nBinary) || !CompileIdentity(o, right, op)) {
        return false;
      }
      continue;
    }
    if ((info.nFlags & operatorKindSpecial) != 0 || FindBinary(op) == nullptr) {
      GiveUp();
      return false;
    }
    Operand right;
    if (!CompileExpression(right, code, info.nBinary)) {
      return false;
    }
    if (!CompileBinary(o, right, op)) {
      return false;
    }
  }
}

// An expression that must take the whole stream; tokens left over (a
// construct the compiler does not read) keep the function interpreted.
bool PLCompiler::CompileWholeExpression(Operand& o, PLCodeStream& code) {
  if (!CompileExpression(o, code, 0)) {
    return false;
  }
  if (code.Peek() != nullptr) {
    GiveUp();
    return false;
  }
  return true;
}

bool PLCompiler::CompileTerm(Operand& o, PLCodeStream& code) {
  PLCode* token = code.Peek();
  if (token != nullptr && token->m_nKind == PLCode::kindOperator &&
      static_cast<PLCodeOperator*>(token)->m_nOperator == operatorSemicolon) {
    token = nullptr;  // the statement ends here
  } else {
    code.Next();
  }
  if (token == nullptr) {
    ReportError(u"数式の解釈中に文末に到達しました");
    return false;
  }
  switch (token->m_nKind) {
    case PLCode::kindLiteral: {
      PLObject* value = static_cast<PLCodeLiteral*>(token)->m_pValue;
      o.nKind = Operand::kindConstant;
      if (value->IsInteger() && value->GetInteger(o.nInteger)) {
        o.nType = valueInt64;
        return true;
      }
      if (value->IsNumber() && value->GetReal(o.dReal)) {
        o.nType = valueReal;
        return true;
      }
      if (value->GetTypeCode() == typeString) {
        return CompileStringLiteral(o, value);
      }
      GiveUp();
      return false;
    }
    case PLCode::kindOperator: {
      const int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
      const PLOperatorInfo& info = g_operatorTable[op];
      if (op == operatorNew) {
        return CompileNew(o, code);
      }
      if ((info.nFlags & operatorKindPrefix) == 0) {
        SSystem::SString message(info.pszText);
        message += u" 演算子には左辺が必要です";
        ReportError(message.GetString());
        return false;
      }
      if (!CompileExpression(o, code, info.nPrefix)) {
        return false;
      }
      if (op == operatorIncrement || op == operatorDecrement) {
        return CompileIncrement(o, op, false);
      }
      return CompileUnary(o, op);
    }
    case PLCode::kindGroup: {
      auto* group = static_cast<PLParenthesis*>(token);
      if (group->m_nBracket != PLParenthesis::bracketRound) {
        GiveUp();
        return false;
      }
      PLCodeStream inner(group);
      PLCode* first = inner.Peek();
      if (first != nullptr && first->m_nKind == PLCode::kindSymbol && group->m_tokens.GetLength() == 1) {
        if (StartsCastOperand(code.Peek())) {
          return CompileClassCast(o, code, static_cast<PLCodeSymbol*>(first));
        }
        // A name that is no local may be a class as the code runs, and a
        // class in brackets casts what follows it, here no operand (an
        // operator or the statement's end): the interpreter's error then,
        // so such a name stays interpreted.
        if (FindVariable(static_cast<PLCodeSymbol*>(first)->m_strName) == nullptr) {
          GiveUp();
          return false;
        }
      }
      if (first != nullptr && first->m_nKind == PLCode::kindKeyword &&
          static_cast<PLCodeControl*>(first)->m_nKeyword != keywordThis &&
          static_cast<PLCodeControl*>(first)->m_nKeyword != keywordSuper) {
        return CompileCastGroup(o, code, group);
      }
      // `(x)(y)` may be a cast of (y) when it runs: it stays interpreted.
      if (GroupCode(code.Peek(), PLParenthesis::bracketRound) != nullptr) {
        GiveUp();
        return false;
      }
      return CompileWholeExpression(o, inner);
    }
    case PLCode::kindSymbol:
      return CompileSymbol(o, code, static_cast<PLCodeSymbol*>(token));
    case PLCode::kindKeyword:
      if (static_cast<PLCodeControl*>(token)->m_nKeyword == keywordThis) {
        return CompileThis(o);
      }
      if (static_cast<PLCodeControl*>(token)->m_nKeyword == keywordSuper) {
        return CompileSuper(o, code);
      }
      GiveUp();
      return false;
    default:
      ReportError(u"内部エラー：未定義コードを解釈できません");
      return false;
  }
}

// A String literal is a fresh String each time it is evaluated, as the
// interpreter makes one: made of the literal's text (up to its first 0
// unit, where the interpreter's copy ends too), which the module's data
// holds.
bool PLCompiler::CompileStringLiteral(Operand& o, PLObject* literal) {
  auto* text = vkl_cast<PLString>(literal);
  if (text == nullptr) {
    return CompileClonedConstant(o, literal);
  }
  m_pMaker->EmitMoveString(text->GetText().GetString());
  EmitRuntimeCall(u"__vpz_new_String", {QP::REG_ACC});
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  SetObjectResult(o, result);
  return true;
}

// (type) operand: numbers and truths in registers convert with the
// machine's instructions where the result is what the interpreter's cast
// makes; objects, truths made numbers and integers made double (the
// interpreter's double keeps them as 32-bit integers) go through the class's
// own cast.
bool PLCompiler::CompileCastGroup(Operand& o, PLCodeStream& code, PLParenthesis* group) {
  const int32_t keyword = static_cast<PLCodeControl*>(group->m_tokens[0])->m_nKeyword;
  int32_t type = -2;
  switch (keyword) {
    case keywordByte: type = valueInt8; break;
    case keywordShort: type = valueInt16; break;
    case keywordChar: type = valueUint16; break;
    case keywordInt: type = valueInt32; break;
    case keywordLong: type = valueInt64; break;
    case keywordFloat:
    case keywordDouble: type = valueReal; break;
    case keywordBoolean: type = valueBoolean; break;
    default: GiveUp(); return false;
  }
  PLClass* klass = m_pContext->GetBuiltins().primitives[keyword - keywordBoolean];
  if (group->m_tokens.GetLength() != 1 || klass == nullptr) {
    GiveUp();
    return false;
  }
  if (!CompileExpression(o, code, kCastPrecedence)) {
    return false;
  }
  if (o.nType == valueObject || (o.nType == valueBoolean && type != valueBoolean) ||
      (type == valueReal && o.nType != valueReal)) {
    return CompileObjectCast(o, klass);
  }
  return CompileCast(o, type);
}

// `(Name) operand` with a name that is no local: the class is the name's
// value when the code runs, read before the operand as the interpreter
// reads it.
bool PLCompiler::CompileClassCast(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol) {
  if (!AllowsObjects() || FindVariable(symbol->m_strName) != nullptr) {
    GiveUp();
    return false;
  }
  Operand klass;
  if (!EmitNameCall(u"__vpz_cast_class", symbol, klass) || !CompileExpression(o, code, kCastPrecedence) ||
      !EmitCastObject(o, klass.nRegister)) {
    return false;
  }
  Drop(klass);
  return true;
}

// The class's cast of the boxed operand, explicit, as the interpreter's
// cast makes it (with its error when the class refuses the value).
bool PLCompiler::CompileObjectCast(Operand& o, PLClass* klass) {
  const int32_t type = EmitObjectConstant(klass);
  if (type < 0 || !EmitCastObject(o, type)) {
    return false;
  }
  FreeTemporary(type);
  return true;
}

// o boxed and cast by the class in klass, explicit; o owns the result.
bool PLCompiler::EmitCastObject(Operand& o, int32_t klass) {
  if (!Box(o)) {
    return false;
  }
  const int32_t flag = AllocateTemporary();
  if (flag < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(flag), 1);
  EmitRuntimeCall(u"__vpz_cast_object", {klass, o.nRegister, flag});
  FreeTemporary(flag);
  std::vector<Operand> none;
  return TakeCallResult(o, none);
}

// Doubles become integers rounded to the nearest, ties to even (the
// machine's conversion); int, short, byte and char keep their low bits as
// their variables do, and the value is an Integer of that class.
bool PLCompiler::CompileCast(Operand& o, int32_t type) {
  if (o.nType == valueObject || (o.nType == valueBoolean && type != valueBoolean)) {
    GiveUp();
    return false;
  }
  if (!Materialize(o)) {
    return false;
  }
  const auto r = static_cast<uint8_t>(o.nRegister);
  const bool real = o.nType == valueReal;
  switch (type) {
    case valueInt8:
    case valueInt16:
    case valueUint16:
    case valueInt32:
    case valueInt64:
      if (real) {
        EmitBinary(QP::OP_CVT_F2I, r, r);
      }
      EmitReduce(r, type);
      o.nType = valueInt64;
      o.nIntegerClass = type == valueInt64 ? kPlainInteger : type;
      return true;
    case valueReal:
      if (!real) {
        EmitBinary(QP::OP_CVT_I2F, r, r);
      }
      o.nType = valueReal;
      o.nIntegerClass = kPlainInteger;
      return true;
    default:
      if (o.nType != valueBoolean) {
        EmitBinary(real ? QP::OP_FCMP_NE : QP::OP_CMP_NE, r, QP::REG_ZERO);
      }
      o.nType = valueBoolean;
      return true;
  }
}

bool PLCompiler::CompileSymbol(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol) {
  const SSystem::SString& name = symbol->m_strName;
  if (Variable* variable = FindVariable(name)) {
    o.nKind = Operand::kindVariable;
    o.pVariable = variable;
    o.nType = variable->nType;
    o.pClass = variable->pClass;
    return true;
  }
  if (name == u"true" || name == u"false") {
    o.nKind = Operand::kindConstant;
    o.nType = valueBoolean;
    o.nInteger = name == u"true" ? -1 : 0;
    return true;
  }
  if (name == u"null" && AllowsObjects()) {
    return CompileNull(o);
  }
  if (name == u"Math") {
    return CompileMathCall(o, code);
  }
  PLCode* next = code.Peek();
  const bool called = next != nullptr && next->m_nKind == PLCode::kindGroup &&
                      static_cast<PLParenthesis*>(next)->m_nBracket == PLParenthesis::bracketRound;
  if (m_pPrototype->m_pThisClass != nullptr || !called) {
    return CompileOuterName(o, code, symbol);
  }
  // A global const function, or the function being compiled calling itself.
  PLFunctionObject* own = m_pPrototype->m_pFunction;
  if (own == nullptr || own->GetName() != name) {
    return CompileGlobalCall(o, code, name);
  }
  if (TakesDirectCalls()) {
    return CompileSelfCall(o, code);
  }
  const int32_t target = EmitOwnFunction();
  return target >= 0 && CompileCall(o, target, false, code, OwnCall());
}

// A call of a global function: the name is looked up in the global
// namespace at every call, as the interpreter looks it up, so a function
// replaced later is the one called. Only names that hold a function now
// compile, and only in functions declared at the top level (whose captured
// scope is the global namespace; in a closure a captured variable of the
// name would come first).
bool PLCompiler::CompileGlobalCall(Operand& o, PLCodeStream& code, const SSystem::SString& name) {
  PLVirtualMachine* machine = m_pContext->GetMachine();
  PLObject* captured = m_pPrototype->m_pCapturedScope;
  if (captured != nullptr && captured != static_cast<PLObject*>(machine)) {
    GiveUp();
    return false;
  }
  PLObject* current = machine->GetMember(m_pContext, name.GetString());
  const bool isFunction = current != nullptr && current->GetTypeCode() == typeFunction;
  m_pContext->ReleaseObject(current);
  if (!isFunction || m_pContext->HasException()) {
    m_pContext->ClearException();
    GiveUp();
    return false;
  }
  m_constants.push_back(PLObject::Retain(machine));
  const int32_t space = AllocateTemporary();
  const int32_t text = AllocateTemporary();
  if (space < 0 || text < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(space), static_cast<int64_t>(reinterpret_cast<uintptr_t>(machine)));
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(text),
                            static_cast<int64_t>(reinterpret_cast<uintptr_t>(name.GetString())));
  EmitRuntimeCall(u"__vpz_get_member_as", {space, text});
  FreeTemporary(text);
  FreeTemporary(space);
  const int32_t target = TakeObjectResult();
  return target >= 0 && CompileCall(o, target, true, code, u"__vpz_call_function_obj");
}

// The arguments in group, left to right, each put into a register of its
// own at once: boxed for valueObject, else converted to valueReal (numbers
// only; anything else stays interpreted).
bool PLCompiler::CompileArguments(PLParenthesis* group, std::vector<Operand>& args, int32_t type) {
  PLCodeStream inner(group);
  return CompileArgumentsFrom(inner, args, type);
}

bool PLCompiler::CompileArgumentsFrom(PLCodeStream& inner, std::vector<Operand>& args, int32_t type) {
  while (inner.Peek() != nullptr) {
    Operand arg;
    if (!CompileExpression(arg, inner, g_operatorTable[operatorComma].nBinary)) {
      return false;
    }
    if (type != valueObject && (arg.nType == valueObject || arg.nType == valueBoolean)) {
      GiveUp();
      return false;
    }
    if (!(type == valueObject ? Box(arg) : Convert(arg, type))) {
      return false;
    }
    args.push_back(arg);
    bool more = false;
    if (!NextArgument(inner, more)) {
      return false;
    }
    if (!more) {
      break;
    }
  }
  return true;
}

// After an argument: the end of the group, or ',' and more (more).
bool PLCompiler::NextArgument(PLCodeStream& inner, bool& more) {
  PLCode* separator = inner.Next();
  more = separator != nullptr;
  if (!more || (separator->m_nKind == PLCode::kindOperator &&
                static_cast<PLCodeOperator*>(separator)->m_nOperator == operatorComma)) {
    return true;
  }
  ReportError(u"引数が ',' で区切られていません");
  return false;
}

// The call of the function object in target (owned when ownsTarget: given
// back after the call) with the arguments of the group at the cursor.
bool PLCompiler::CompileCall(Operand& o, int32_t target, bool ownsTarget, PLCodeStream& code, const char16_t* call) {
  auto* group = static_cast<PLParenthesis*>(code.Next());
  Operand function;
  function.nKind = Operand::kindRegister;
  function.nType = valueObject;
  function.nRegister = target;
  function.bOwnsReference = ownsTarget;
  if (!CompileRuntimeCallWithArguments(function, call, {target, QP::REG_ZERO}, group)) {
    return false;
  }
  o = function;
  return true;
}

// The object a runtime call answered in acc, owned by a new temporary,
// with the exception check after it; -1 when there was no temporary.
int32_t PLCompiler::TakeObjectResult() {
  const int32_t result = AllocateTemporary();
  if (result < 0) {
    return -1;
  }
  EmitMove(result, QP::REG_ACC);
  m_owned.push_back(result);
  EmitExceptionCheck();
  return result;
}

void PLCompiler::SetObjectResult(Operand& o, int32_t result) {
  o.nKind = Operand::kindRegister;
  o.nRegister = result;
  o.nType = valueObject;
  o.bOwnsReference = true;
  o.pClass = nullptr;
}

bool PLCompiler::CompileUnary(Operand& o, int32_t op) {
  if (o.nKind == Operand::kindConstant) {
    if (op == operatorMinus && o.nType == valueInt64) {
      o.nInteger = static_cast<int64_t>(0 - static_cast<uint64_t>(o.nInteger));
      return true;
    }
    if (op == operatorMinus && o.nType == valueReal) {
      o.dReal = -o.dReal;
      return true;
    }
    if (op == operatorNot && o.nType == valueBoolean) {
      o.nInteger = ~o.nInteger;
      return true;
    }
  }
  if (op == operatorPlus && o.nType != valueObject && o.nType != valueBoolean) {
    return Materialize(o);
  }
  if (o.nType == valueObject) {
    return CompileObjectUnary(o, op);
  }
  if (op == operatorNot) {
    if (!Condition(o)) {
      return false;
    }
    Emit({QP::OP_NOT, static_cast<uint8_t>(o.nRegister)});
    return true;
  }
  if (!Materialize(o)) {
    return false;
  }
  o.nIntegerClass = kPlainInteger;
  if (op == operatorMinus && o.nType != valueBoolean) {
    Emit({o.nType == valueReal ? QP::OP_FNEG : QP::OP_NEG, static_cast<uint8_t>(o.nRegister)});
    return true;
  }
  if (op == operatorBitNot && (o.nType == valueInt64 || o.nType == valueInt32)) {
    Emit({QP::OP_NOT, static_cast<uint8_t>(o.nRegister)});
    return true;
  }
  GiveUp();
  return false;
}

// A unary operator on an object: the object's own operation, as the
// interpreter applies it; `!` answers a truth.
bool PLCompiler::CompileObjectUnary(Operand& o, int32_t op) {
  const char16_t* call = op == operatorMinus    ? u"__vpz_operator_negate"
                         : op == operatorPlus   ? u"__vpz_operator_plus"
                         : op == operatorBitNot ? u"__vpz_operator_bit_not"
                         : op == operatorNot    ? u"__vpz_operator_logical_not"
                                                : nullptr;
  if (call == nullptr || !AllowsObjects()) {
    GiveUp();
    return false;
  }
  if (!Box(o)) {
    return false;
  }
  EmitRuntimeCall(call, {o.nRegister});
  return op == operatorNot ? TakeNumberResult(o, valueBoolean) : TakeCallResult(o);
}

// ++ and -- of a number variable; the result is the new value, or the old
// one for the postfix forms.
bool PLCompiler::CompileIncrement(Operand& o, int32_t op, bool postfix) {
  if (o.nKind == Operand::kindMemory) {
    return CompileMappedIncrement(o, op, postfix);
  }
  if (o.nType == valueObject && AllowsObjects()) {
    return CompileObjectIncrement(o, op, postfix);
  }
  if (o.nKind != Operand::kindVariable) {
    GiveUp();
    return false;
  }
  Variable* variable = o.pVariable;
  if (!IsNarrowInteger(variable->nType) && variable->nType != valueInt64) {
    GiveUp();
    return false;
  }
  if (!Materialize(o)) {
    return false;
  }
  int32_t updated = o.nRegister;
  if (postfix) {
    updated = AllocateTemporary();
    if (updated < 0) {
      return false;
    }
    EmitMove(updated, o.nRegister);
  }
  Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(updated), static_cast<uint8_t>(updated)});
  EmitWord(op == operatorIncrement ? 1u : 0xFFFFFFFFu);
  EmitReduce(updated, variable->nType);
  EmitStoreVariable(updated, variable);
  if (postfix) {
    FreeTemporary(updated);
  }
  return true;
}

bool PLCompiler::FoldConstants(Operand& o, const Operand& right, int32_t op) {
  if (o.nKind != Operand::kindConstant || right.nKind != Operand::kindConstant) {
    return false;
  }
  const int32_t type = CommonType(o, right);
  if (type == valueInt64 && (op == operatorPlus || op == operatorMinus || op == operatorMultiply)) {
    const uint64_t a = static_cast<uint64_t>(o.nInteger);
    const uint64_t b = static_cast<uint64_t>(right.nInteger);
    o.nInteger = static_cast<int64_t>(op == operatorPlus ? a + b : op == operatorMinus ? a - b : a * b);
    return true;
  }
  if (type == valueReal && (op == operatorPlus || op == operatorMinus || op == operatorMultiply)) {
    const double a = o.nType == valueReal ? o.dReal : static_cast<double>(o.nInteger);
    const double b = right.nType == valueReal ? right.dReal : static_cast<double>(right.nInteger);
    o.dReal = op == operatorPlus ? a + b : op == operatorMinus ? a - b : a * b;
    o.nType = valueReal;
    return true;
  }
  return false;
}

bool PLCompiler::CompileBinary(Operand& o, Operand& right, int32_t op) {
  if (FoldConstants(o, right, op)) {
    return true;
  }
  if ((op == operatorEqual || op == operatorNotEqual) && IsTypedPointerClass(o.pClass) &&
      IsTypedPointerClass(right.pClass)) {
    return CompilePointerEquality(o, right, op);
  }
  const BinaryCode* code = FindBinary(op);
  const int32_t type = CommonType(o, right);
  if (type == valueObject) {
    return CompileObjectBinary(o, right, op);
  }
  if (type < 0 || (type == valueBoolean && op != operatorEqual && op != operatorNotEqual)) {
    GiveUp();
    return false;
  }
  uint8_t opcode = type == valueReal ? code->real : code->integer;
  if (opcode == 0 || !HasMachineShift(op, right)) {
    return CompileObjectBinary(o, right, op);
  }
  if (type == valueInt64 && (op == operatorPlus || op == operatorMinus) && right.nKind == Operand::kindConstant) {
    const int64_t step = op == operatorPlus ? right.nInteger : static_cast<int64_t>(0 - static_cast<uint64_t>(right.nInteger));
    if (step >= INT32_MIN && step <= INT32_MAX && Convert(o, type)) {
      // The machine's immediate is sign-extended: the same 64-bit sum.
      Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(o.nRegister), static_cast<uint8_t>(o.nRegister)});
      EmitWord(static_cast<uint32_t>(step));
      o.nType = type;
      o.nIntegerClass = kPlainInteger;
      return true;
    }
  }
  if (type == valueInt64 && right.nKind == Operand::kindConstant) {
    // A constant the context keeps in a register takes no temporary.
    int64_t value = right.nInteger;
    const uint8_t neighbour = code->comparison ? NeighbourComparison(opcode, value) : opcode;
    if (ConstantRegister(value) >= 0) {
      opcode = neighbour;
      right.nKind = Operand::kindRegister;
      right.nRegister = ConstantRegister(value);
    }
  }
  if (!Convert(o, type) || !Convert(right, type)) {
    return false;
  }
  if (type != valueReal && (op == operatorDivide || op == operatorModulo)) {
    EmitZeroDivisionCheck(right.nRegister);
  }
  if (IsCommutativeInteger(opcode) && right.nKind == Operand::kindRegister && !right.bOwnsReference &&
      TakeAccWrite(right.nRegister, true) != 0) {
    // The right operand was just moved out of acc: it is taken from acc.
    EmitBinary(opcode, o.nRegister, QP::REG_ACC);
    NoteAccWrite(o.nRegister, opcode);
  } else {
    EmitBinary(opcode, o.nRegister, right.nRegister);
  }
  Drop(right);
  o.nType = code->comparison ? valueBoolean : type;
  o.nIntegerClass = kPlainInteger;
  return true;
}

// A `+` on a result the code owns (a register holding its own reference,
// no variable) may add in place: the runtime does so only for a String that
// reference alone holds.
bool PLCompiler::CompileObjectBinary(Operand& o, Operand& right, int32_t op) {
  const bool owned = op == operatorPlus && o.nKind == Operand::kindRegister && o.bOwnsReference;
  return CompilePairCall(o, right, owned ? u"__vpz_operator_add_temporary" : FindBinary(op)->runtime);
}

// The runtime call of two boxed operands; o owns its result.
bool PLCompiler::CompilePairCall(Operand& o, Operand& right, const char16_t* name, int32_t third) {
  if (!Box(o) || !Box(right)) {
    return false;
  }
  if (third >= 0) {
    EmitRuntimeCall(name, {o.nRegister, right.nRegister, third});
  } else {
    EmitRuntimeCall(name, {o.nRegister, right.nRegister});
  }
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  DropOperands({&right, &o});
  SetObjectResult(o, result);
  return true;
}

bool PLCompiler::CompileAssignment(Operand& o, PLCodeStream& code, int32_t op) {
  if (o.nKind == Operand::kindMemory) {
    Operand value;
    return ProbeMapped(o) && CompileExpression(value, code, g_operatorTable[op].nBinary - 1) &&
           CompileMappedAssignment(o, value, op);
  }
  const bool object = o.nType == valueObject && (o.nKind == Operand::kindVariable || o.bOwnsReference);
  if (o.nKind != Operand::kindVariable && !object) {
    GiveUp();
    return false;
  }
  Variable* variable = o.pVariable;
  if (object && op == operatorAssign && o.nKind == Operand::kindVariable) {
    if (const int32_t pieces = CountAppendedPieces(o, code)) {
      return CompileVariableAppend(o, code, pieces);
    }
  }
  Operand value;
  if (!CompileExpression(value, code, g_operatorTable[op].nBinary - 1)) {
    return false;
  }
  if (object) {
    return CompileObjectAssignment(o, value, op);
  }
  const int32_t base = CompoundAssignmentBase(op);
  if (base >= 0 && value.nType == valueObject && IsIntegerKind(variable->nType)) {
    return CompileIntegerObjectAssignment(o, value, op);
  }
  if (base >= 0) {
    Operand current = o;
    if (!CompileBinary(current, value, base)) {
      return false;
    }
    value = current;
  }
  if (!StoreInto(variable, value)) {
    return false;
  }
  o = value;
  return true;
}

// `v op= value` of an integer variable and an object: the variable's number
// as an Integer of its class takes the operation as the interpreter's
// variable does (a failure names the compound operator, a value it refuses
// its class); the variable then takes the number that Integer holds.
bool PLCompiler::CompileIntegerObjectAssignment(Operand& o, Operand& value, int32_t op) {
  Variable* variable = o.pVariable;
  Operand current = o;
  if (!Materialize(current)) {
    return false;
  }
  EmitIntegerBox(current.nRegister, variable->nType);
  EmitMove(current.nRegister, QP::REG_ACC);
  current.nType = valueObject;
  current.bOwnsReference = true;
  m_owned.push_back(current.nRegister);
  if (!CompileObjectAssignment(current, value, op) || !StoreInto(variable, current)) {
    return false;
  }
  o = current;
  return true;
}

// `condition ? a : b`, after the '?', with the interpreter's precedences of
// the two parts. The value goes to the condition's register: a number or
// truth when the true part gives one (the false part must give the same
// kind, or the function stays interpreted), else an object the result owns
// on either path.
bool PLCompiler::CompileConditional(Operand& o, PLCodeStream& code) {
  if (!Condition(o)) {
    return false;
  }
  const int32_t result = o.nRegister;
  const uint32_t toFalse = EmitJumpIfFalse(result);
  Operand a;
  if (!CompileExpression(a, code, 2)) {
    return false;
  }
  const int32_t type = a.nType == valueBoolean || a.nType == valueReal ||
                               (a.nType == valueInt64 && a.nIntegerClass == kPlainInteger)
                           ? a.nType
                           : valueObject;
  if (!TakeBranchValue(a, result, type)) {
    return false;
  }
  const uint32_t toEnd = EmitJumpForward();
  Patch(toFalse, m_pMaker->GetCodePosition());
  PLCode* colon = code.Next();
  if (colon == nullptr || colon->m_nKind != PLCode::kindOperator ||
      static_cast<PLCodeOperator*>(colon)->m_nOperator != operatorColon) {
    ReportError(u"数式の書式エラー：? に対応する : が見つかりません");
    return false;
  }
  Operand b;
  if (!CompileExpression(b, code, 4) || !TakeBranchValue(b, result, type)) {
    return false;
  }
  Patch(toEnd, m_pMaker->GetCodePosition());
  o.nKind = Operand::kindRegister;
  o.nRegister = result;
  o.nType = type;
  o.nIntegerClass = kPlainInteger;
  o.pClass = nullptr;
  o.bOwnsReference = type == valueObject;
  if (o.bOwnsReference) {
    m_owned.push_back(result);
  }
  return true;
}

// The part's value in result, as the type (an object with a reference of
// its own).
bool PLCompiler::TakeBranchValue(Operand& v, int32_t result, int32_t type) {
  if (type == valueObject) {
    if (!Box(v)) {
      return false;
    }
    if (!v.bOwnsReference) {
      EmitRuntimeCall(u"__vpz_add_ref", {v.nRegister});
    }
  } else if (!Materialize(v) || v.nType != type || (type == valueInt64 && v.nIntegerClass != kPlainInteger)) {
    GiveUp();
    return false;
  }
  EmitMove(result, v.nRegister);
  ForgetOwned(v.nRegister);
  v.bOwnsReference = false;
  FreeTemporary(v.nRegister);
  v.nKind = Operand::kindNone;
  return true;
}

// && and ||: the right side runs only when the left does not decide.
bool PLCompiler::CompileLogical(Operand& o, PLCodeStream& code, int32_t op) {
  if (!Condition(o)) {
    return false;
  }
  const int32_t reg = o.nRegister;
  uint32_t skip = 0;
  if (op == operatorAnd) {
    skip = EmitJumpIfFalse(reg);
  } else {
    skip = EmitJumpIfTrue(reg);
  }
  Operand right;
  if (!CompileExpression(right, code, g_operatorTable[op].nBinary) || !Condition(right)) {
    return false;
  }
  EmitMove(reg, right.nRegister);
  Drop(right);
  Patch(skip, m_pMaker->GetCodePosition());
  return true;
}

}  // namespace Palimor

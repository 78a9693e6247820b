// Held members: a loop's method statement run inline on the receiver's
// members, held in locals of the loop's own while it runs (see
// PLCompiler::BeginHeld).
//
// Why the rounds are the calls' equal, and what is tested when:
// - Outside the statement, the loop's code (its test, step and body) names
//   number locals, literals and operators that cannot raise alone, so its
//   rounds run no script code and call nothing: the receiver's table, its
//   class's functions and the members' Integers are what the loop's start
//   found, and nothing but the rounds reads the held locals. The receiver
//   is named by that statement alone (a loop that names it anywhere else,
//   or whose statement stands inside an expression, is not held), and its
//   arguments are long locals and literals.
// - The method's body stores and reads Integer arithmetic of its
//   parameters and of names that are no parameter (its `this`'s own
//   members, as its frames' walk finds them next), by + - * & | ^ ~ and
//   the assignments of those, then at most returns such arithmetic: on
//   Integers of 64 bits that is the machine's own arithmetic, which raises
//   nothing. Its value is unused by the statement.
// - The runtime's check at the start ("__vpz_hold_members"): the receiver
//   holds a script class's instance whose class finds the compiled
//   function of the name with the very prototype inlined (its first call
//   made: the method is compiled, or refused, by then), a call could go
//   one level deeper, and each member is an untyped variable's Integer of
//   64 bits (a stored one the variable's own). Otherwise every round makes
//   the call.
// - The end writes the stored members back into the same Integers as the
//   calls' stores would have left them ("__vpz_release_members"), when a
//   round ran the body. A run stopped inside the loop gives the hold back
//   unwritten (pl_runtime_calls.h): nothing else saw the locals.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_syntax.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {
namespace {

namespace QP = QYSZorvik2Processor;

constexpr int32_t kHeldFixedSlots = runtime::kHoldFixedSlots;

const PLCode* HeldTokenAt(const PLParenthesis* group, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(group->m_tokens.GetLength()) ? group->m_tokens[i] : nullptr;
}

// Operators of the loop's own code that may raise or reach objects.
bool HeldLoopRefuses(int32_t op) {
  switch (op) {
    case operatorDivide:
    case operatorModulo:
    case operatorAssignDivide:
    case operatorAssignModulo:
    case operatorScope:
    case operatorMember:
    case operatorBindThis:
    case operatorInstanceOf:
    case operatorNew:
    case operatorArrow:
      return true;
    default:
      return false;
  }
}

// The Integer arithmetic of arguments and of the method's body: what an
// Integer's operators compute as the machine does, raising nothing.
bool IsHeldArithmetic(int32_t op) {
  switch (op) {
    case operatorPlus:
    case operatorMinus:
    case operatorMultiply:
    case operatorBitAnd:
    case operatorBitOr:
    case operatorBitXor:
    case operatorBitNot:
      return true;
    default:
      return false;
  }
}

bool IsHeldStore(int32_t op) {
  switch (op) {
    case operatorAssign:
    case operatorAssignAdd:
    case operatorAssignSubtract:
    case operatorAssignMultiply:
    case operatorAssignBitAnd:
    case operatorAssignBitOr:
    case operatorAssignBitXor:
    case operatorIncrement:
    case operatorDecrement:
      return true;
    default:
      return false;
  }
}

bool IsHeldIntegerLiteral(const PLCode* token) {
  const PLObject* value = static_cast<const PLCodeLiteral*>(token)->m_pValue;
  return value != nullptr && value->GetTypeCode() == typeInteger;
}

// Names the compiler reads as values of their own, never as members.
bool IsHeldReservedName(const SSystem::SString& name) {
  return name == u"true" || name == u"false" || name == u"null" || name == u"Math";
}

// A name no source can spell.
SSystem::SString HeldLocalName(int32_t index) {
  const char16_t text[] = {u'\x01', static_cast<char16_t>(u'a' + index), 0};
  return SSystem::SString(text);
}

}  // namespace

void PLCompiler::BeginHeld(const std::vector<HeldRange>& ranges, const PLCodeStream& body) {
  if (m_pHeld != nullptr || m_bFrameless || m_bFailed || !AllowsObjects() || body.GetGroup() == nullptr) {
    return;
  }
  auto held = std::make_unique<HeldMethod>();
  std::vector<HeldRange> all = ranges;
  PLCodeStream statement = body;
  statement.SkipStatement();
  all.push_back({body.GetGroup(), body.GetStart() + body.GetCursor(), statement.GetStart() + statement.GetCursor()});
  if (!FindHeldStatement(all, *held) || !ReadHeldMethod(*held)) {
    return;
  }
  PushScope(false);
  int32_t hidden = 0;
  held->pFlag = DeclareVariable(HeldLocalName(hidden++), valueInt64);
  const PLFunctionPrototype* prototype = held->pPrototype;
  for (int32_t p = 0; p < held->nParameters; ++p) {
    held->names.emplace_back(*prototype->m_paramNames[p], DeclareVariable(HeldLocalName(hidden++), valueInt64));
  }
  for (const PLCodeSymbol* member : held->members) {
    held->names.emplace_back(member->m_strName, DeclareVariable(HeldLocalName(hidden++), valueInt64));
  }
  m_pHeld = std::move(held);
  EmitHold(*m_pHeld);
}

// The receiver's statement `o.m(args);` among the ranges' tokens, each of
// the rest one the rounds can run without a call.
bool PLCompiler::FindHeldStatement(const std::vector<HeldRange>& ranges, HeldMethod& held) {
  for (const HeldRange& range : ranges) {
    if (!ScanHeldTokens(range.group, range.first, range.end, held)) {
      return false;
    }
  }
  return held.pStatement != nullptr;
}

bool PLCompiler::ScanHeldTokens(const PLParenthesis* group, int32_t first, int32_t end, HeldMethod& held) {
  for (int32_t i = first; i < end; ++i) {
    const PLCode* token = HeldTokenAt(group, i);
    if (token == nullptr) {
      continue;
    }
    switch (token->m_nKind) {
      case PLCode::kindLiteral: {
        PLObject* value = static_cast<const PLCodeLiteral*>(token)->m_pValue;
        if (value == nullptr || value->GetTypeCode() == typeString || !(value->IsNumber() || value->IsInteger())) {
          return false;
        }
        break;
      }
      case PLCode::kindKeyword: {
        const int32_t keyword = KeywordOf(token);
        if (keyword != keywordIf && keyword != keywordElse && keyword != keywordStatementMarker &&
            (keyword < keywordBoolean || keyword > keywordDouble)) {
          return false;
        }
        break;
      }
      case PLCode::kindOperator:
        if (HeldLoopRefuses(OperatorOf(token))) {
          return false;
        }
        break;
      case PLCode::kindGroup: {
        const auto* inner = static_cast<const PLParenthesis*>(token);
        if (inner->m_nBracket == PLParenthesis::bracketSquare ||
            !ScanHeldTokens(inner, 0, static_cast<int32_t>(inner->m_tokens.GetLength()), held)) {
          return false;
        }
        break;
      }
      case PLCode::kindSymbol: {
        const auto* symbol = static_cast<const PLCodeSymbol*>(token);
        if (symbol->IsPath()) {
          return false;
        }
        Variable* variable = FindVariable(symbol->m_strName);
        if (variable == nullptr) {
          if (symbol->m_strName != u"true" && symbol->m_strName != u"false") {
            return false;
          }
          break;
        }
        if (variable->nType != valueObject) {
          if (IsRoundGroup(HeldTokenAt(group, i + 1))) {
            return false;
          }
          break;
        }
        // The method statement: `o . m (args) ;`, once.
        const PLCode* method = HeldTokenAt(group, i + 2);
        if (held.pStatement != nullptr || variable->pClass == nullptr || i + 4 >= end ||
            OperatorOf(HeldTokenAt(group, i + 1)) != operatorMember || method == nullptr ||
            method->m_nKind != PLCode::kindSymbol || static_cast<const PLCodeSymbol*>(method)->IsPath() ||
            !IsRoundGroup(HeldTokenAt(group, i + 3)) || OperatorOf(HeldTokenAt(group, i + 4)) != operatorSemicolon) {
          return false;
        }
        held.pStatement = token;
        held.pReceiver = variable;
        held.pMethodName = static_cast<const PLCodeSymbol*>(method);
        held.pArguments = static_cast<PLParenthesis*>(const_cast<PLCode*>(HeldTokenAt(group, i + 3)));
        if (!ScanHeldArguments(held.pArguments)) {
          return false;
        }
        i += 4;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Arguments of long locals, Integer literals and their arithmetic.
bool PLCompiler::ScanHeldArguments(const PLParenthesis* group) {
  const auto length = static_cast<int32_t>(group->m_tokens.GetLength());
  for (int32_t i = 0; i < length; ++i) {
    const PLCode* token = HeldTokenAt(group, i);
    if (token == nullptr || KeywordOf(token) == keywordStatementMarker) {
      continue;
    }
    bool allowed = false;
    switch (token->m_nKind) {
      case PLCode::kindLiteral: allowed = IsHeldIntegerLiteral(token); break;
      case PLCode::kindOperator: {
        const int32_t op = OperatorOf(token);
        allowed = IsHeldArithmetic(op) || op == operatorComma;
        break;
      }
      case PLCode::kindGroup: allowed = IsRoundGroup(token) && ScanHeldArguments(static_cast<const PLParenthesis*>(token)); break;
      case PLCode::kindSymbol: {
        const auto* symbol = static_cast<const PLCodeSymbol*>(token);
        const Variable* variable = symbol->IsPath() ? nullptr : FindVariable(symbol->m_strName);
        allowed = variable != nullptr && variable->nType == valueInt64 && !IsRoundGroup(HeldTokenAt(group, i + 1));
        break;
      }
      default: break;
    }
    if (!allowed) {
      return false;
    }
  }
  return true;
}

// The method the statement calls on a receiver of the declared class: one
// public prototype of untyped parameters, as many as the arguments, without
// defaults, answering `var`, whose body the rounds can
// run inline (see above).
bool PLCompiler::ReadHeldMethod(HeldMethod& held) {
  PLObject* function = held.pReceiver->pClass->FindFunction(held.pMethodName->m_strName.GetString());
  if (function == nullptr || function->GetTypeCode() != typeFunction || function->GetAccess() != accessPublic) {
    return false;
  }
  PLFunctionPrototype* prototype = static_cast<PLFunctionObject*>(function)->GetOverloads().GetSole();
  constexpr uint32_t kRefused = PLFunctionPrototype::flagVariadic | PLFunctionPrototype::flagSynchronized |
                                PLFunctionPrototype::flagAbstract | PLFunctionPrototype::flagConst;
  if (prototype == nullptr || prototype->m_pfnNative != nullptr || prototype->m_pCode == nullptr ||
      prototype->m_pThisClass == nullptr || (prototype->m_nFlags & kRefused) != 0 ||
      !prototype->HasOnlyUntypedParameters()) {
    return false;
  }
  PLClass* returned = prototype->m_pReturnClass;
  if (returned != nullptr && returned != m_pContext->GetBuiltins().pVar) {
    return false;
  }
  int32_t arguments = held.pArguments->m_tokens.GetLength() != 0 ? 1 : 0;
  for (const PLCode* token : held.pArguments->m_tokens) {
    arguments += OperatorOf(token) == operatorComma ? 1 : 0;
  }
  const int32_t count = prototype->GetParameterCount();
  if (count != arguments || count > kMaxHeldParameters) {
    return false;
  }
  for (int32_t p = 0; p < count; ++p) {
    if (prototype->GetDefault(p) != nullptr) {
      return false;
    }
    for (int32_t q = 0; q < p; ++q) {
      if (*prototype->m_paramNames[q] == *prototype->m_paramNames[p]) {
        return false;
      }
    }
  }
  held.pFunction = function;
  held.pPrototype = prototype;
  held.nParameters = count;
  return ScanHeldBody(prototype->m_pCode, true, held);
}

// Statements of Integer stores and arithmetic on the body's names, then at
// most a return of such arithmetic (top: the body's own group).
bool PLCompiler::ScanHeldBody(const PLParenthesis* group, bool top, HeldMethod& held) {
  const auto length = static_cast<int32_t>(group->m_tokens.GetLength());
  bool statementStart = true;
  bool returned = false;
  for (int32_t i = 0; i < length; ++i) {
    const PLCode* token = HeldTokenAt(group, i);
    if (token == nullptr || KeywordOf(token) == keywordStatementMarker) {
      continue;
    }
    if (returned && top && statementStart) {
      return false;  // code after the return
    }
    const bool start = statementStart;
    statementStart = false;
    switch (token->m_nKind) {
      case PLCode::kindLiteral:
        if (!IsHeldIntegerLiteral(token)) {
          return false;
        }
        break;
      case PLCode::kindKeyword:
        if (!top || !start || KeywordOf(token) != keywordReturn) {
          return false;
        }
        returned = true;
        break;
      case PLCode::kindOperator: {
        const int32_t op = OperatorOf(token);
        if (op == operatorSemicolon && top) {
          statementStart = true;
        } else if (!IsHeldArithmetic(op) && !IsHeldStore(op)) {
          return false;
        }
        break;
      }
      case PLCode::kindGroup:
        if (!IsRoundGroup(token) || !ScanHeldBody(static_cast<const PLParenthesis*>(token), false, held)) {
          return false;
        }
        break;
      case PLCode::kindSymbol: {
        const auto* symbol = static_cast<const PLCodeSymbol*>(token);
        const PLCode* next = HeldTokenAt(group, i + 1);
        const int32_t after = OperatorOf(next);
        if (symbol->IsPath() || IsHeldReservedName(symbol->m_strName) || (next != nullptr && next->m_nKind == PLCode::kindGroup) ||
            after == operatorMember || after == operatorScope || after == operatorBindThis) {
          return false;
        }
        const int32_t before = OperatorOf(HeldTokenAt(group, i - 1));
        const bool stored = (after >= 0 && IsHeldStore(after)) || before == operatorIncrement ||
                            before == operatorDecrement;
        if (!NoteHeldName(symbol, stored, held)) {
          return false;
        }
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// A parameter's name is found first, as the method's call scope holds
// them; any other is a member of the receiver's own table.
bool PLCompiler::NoteHeldName(const PLCodeSymbol* symbol, bool stored, HeldMethod& held) {
  static_assert(kMaxHeldMembers == PLRunningContext::kMaxHeldMembers, "the runtime holds as many members");
  const SSystem::SString& name = symbol->m_strName;
  const PLFunctionPrototype* prototype = held.pPrototype;
  for (int32_t p = 0; p < prototype->GetParameterCount(); ++p) {
    if (*prototype->m_paramNames[p] == name) {
      return true;
    }
  }
  for (size_t k = 0; k < held.members.size(); ++k) {
    if (held.members[k]->m_strName == name) {
      held.nStoredMask |= stored ? 1u << k : 0u;
      return true;
    }
  }
  if (held.members.size() == static_cast<size_t>(kMaxHeldMembers)) {
    return false;
  }
  held.nStoredMask |= stored ? 1u << held.members.size() : 0u;
  held.members.push_back(symbol);
  return true;
}

// Before the loop's top: the flag cleared, then (unless EndHeld aims the
// jump past it) the runtime's check, which answers the members' values in
// its last slots.
void PLCompiler::EmitHold(HeldMethod& held) {
  EmitStoreVariable(QP::REG_ZERO, held.pFlag);
  held.nSkip = EmitJumpForward();
  const auto count = static_cast<int32_t>(held.members.size());
  std::vector<int32_t> slots;
  slots.push_back(AllocateTemporary());
  EmitLoadVariable(slots.back(), held.pReceiver);
  slots.push_back(EmitObjectConstant(held.pFunction));
  slots.push_back(EmitTextConstant(held.pMethodName->m_strName));
  for (const int64_t value : {static_cast<int64_t>(reinterpret_cast<uintptr_t>(held.pPrototype)),
                              static_cast<int64_t>(count), static_cast<int64_t>(held.nStoredMask)}) {
    slots.push_back(AllocateTemporary());
    if (slots.back() >= 0) {
      m_pMaker->EmitMoveInteger(static_cast<uint8_t>(slots.back()), value);
    }
  }
  for (const PLCodeSymbol* member : held.members) {
    slots.push_back(EmitTextConstant(member->m_strName));
  }
  for (const int32_t slot : slots) {
    if (slot < 0) {
      return;
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    EmitPush(QP::REG_ZERO);
  }
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    EmitPush(*it);
  }
  m_pMaker->EmitSystemCall(u"__vpz_hold_members");
  EmitStoreVariable(QP::REG_ACC, held.pFlag);
  for (int32_t k = 0; k < count; ++k) {
    m_pMaker->EmitLoad(static_cast<uint8_t>(slots[0]), QP::TYPE_64, QP::REG_SP, 8 * (kHeldFixedSlots + count + k), -1);
    EmitStoreVariable(slots[0], held.names[static_cast<size_t>(held.nParameters + k)].second);
  }
  EmitAddSP(8 * (kHeldFixedSlots + 2 * count));
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    FreeTemporary(*it);
  }
  EmitExceptionCheck();
  held.nAfterHold = m_pMaker->GetCodePosition();
}

// The statement's two ways: inline on the held locals while the loop
// holds, the call otherwise.
bool PLCompiler::CompileHeldStatement(PLCodeStream& code) {
  HeldMethod& held = *m_pHeld;
  PLCodeStream general = code;
  const int32_t flag = AllocateTemporary();
  if (flag < 0) {
    return false;
  }
  EmitLoadVariable(flag, held.pFlag);
  const uint32_t toGeneral = EmitJumpIfFalse(flag);
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(flag), runtime::kHoldRan);
  EmitStoreVariable(flag, held.pFlag);
  FreeTemporary(flag);
  const bool inlined = CompileHeldBody(held);
  const uint32_t done = EmitJumpForward();
  Patch(toGeneral, m_pMaker->GetCodePosition());
  held.bInGeneral = true;
  const bool compiled = CompileStatement(general);
  held.bInGeneral = false;
  Patch(done, m_pMaker->GetCodePosition());
  held.bCompiled = inlined;
  code = general;
  return compiled;
}

// The arguments into the parameters' locals, then the body's statements
// on the names' locals (the return's value dropped).
bool PLCompiler::CompileHeldBody(HeldMethod& held) {
  if (m_bFailed) {
    return false;
  }
  PLCodeStream inner(held.pArguments);
  for (int32_t p = 0; p < held.nParameters; ++p) {
    Operand argument;
    if (!CompileExpression(argument, inner, g_operatorTable[operatorComma].nBinary)) {
      return false;
    }
    if (argument.nType != valueInt64 || argument.nIntegerClass != kPlainInteger ||
        argument.nKind == Operand::kindMemory || !Materialize(argument) ||
        !StoreInto(held.names[static_cast<size_t>(p)].second, argument)) {
      Drop(argument);
      return false;
    }
    Drop(argument);
    bool more = false;
    if (!NextArgument(inner, more)) {
      return false;
    }
  }
  Scope& scope = PushScope(false);
  scope.bOpaque = true;
  scope.variables = held.names;
  PLCodeStream body(held.pPrototype->m_pCode);
  bool compiled = true;
  while (compiled && !m_bFailed && body.Peek() != nullptr) {
    if (IsOperatorCode(body.Peek(), operatorSemicolon)) {
      body.Next();
      continue;
    }
    if (KeywordOf(body.Peek()) == keywordReturn) {
      body.Next();
      continue;
    }
    Operand value;
    compiled = CompileExpression(value, body, 0) && value.nType == valueInt64;
    Drop(value);
    compiled = compiled && (body.Peek() == nullptr || IsOperatorCode(body.Next(), operatorSemicolon));
  }
  // Not PopScope: the names' slots are the hold's.
  m_scopes.pop_back();
  return compiled && !m_bFailed;
}

// Where the loop's exits meet: the held members written back. A loop whose
// statement did not compile its held way (it stands inside an expression)
// jumps past the hold: every round makes the call.
void PLCompiler::EndHeld(bool emitted) {
  if (m_pHeld == nullptr) {
    return;
  }
  const std::unique_ptr<HeldMethod> held = std::move(m_pHeld);
  if (emitted && !m_bFailed) {
    Patch(held->nSkip, held->bCompiled ? held->nSkip : held->nAfterHold);
    if (held->bCompiled) {
      EmitRelease(*held);
    }
  }
  PopScope();
}

// Slots: the flag, the count, the members' locals.
void PLCompiler::EmitRelease(const HeldMethod& held) {
  const auto count = static_cast<int32_t>(held.members.size());
  std::vector<int32_t> slots;
  for (int32_t k = 0; k < count + 2; ++k) {
    slots.push_back(AllocateTemporary());
    if (slots.back() < 0) {
      return;
    }
  }
  EmitLoadVariable(slots[0], held.pFlag);
  const uint32_t unheld = EmitJumpIfFalse(slots[0]);
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(slots[1]), count);
  for (int32_t k = 0; k < count; ++k) {
    EmitLoadVariable(slots[static_cast<size_t>(k + 2)], held.names[static_cast<size_t>(held.nParameters + k)].second);
  }
  EmitRuntimeCallRegisters(u"__vpz_release_members", slots);
  Patch(unheld, m_pMaker->GetCodePosition());
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    FreeTemporary(*it);
  }
}

}  // namespace Palimor

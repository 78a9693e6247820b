// Palimor::PLCompiler: `var` locals, members, method calls, elements and
// `new`. The objects themselves are handled by the runtime's calls, which
// reach members, elements and instances in the interpreter's order and with
// its texts; the compiler only keeps their references balanced.
#include <vector>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

constexpr int32_t kParameterBase = 24;  // bp + 24: argument slot 0 (`this`)

constexpr int32_t kMostAppendedPieces = 8;

// Where an assignment's right side ends before any other operator.
bool EndsAssignedValue(PLCode* token) {
  return token == nullptr || IsOperatorCode(token, operatorSemicolon) || IsOperatorCode(token, operatorComma);
}

// The runtime call of an assignment operator on an object.
const char16_t* ObjectAssignmentCall(int32_t op) {
  switch (op) {
    case operatorAssign: return u"__vpz_operator_move";
    case operatorAssignAdd: return u"__vpz_operator_move_add";
    case operatorAssignSubtract: return u"__vpz_operator_move_sub";
    case operatorAssignMultiply: return u"__vpz_operator_move_mul";
    case operatorAssignDivide: return u"__vpz_operator_move_div";
    case operatorAssignModulo: return u"__vpz_operator_move_mod";
    case operatorAssignBitAnd: return u"__vpz_operator_move_bit_and";
    case operatorAssignBitOr: return u"__vpz_operator_move_bit_or";
    case operatorAssignBitXor: return u"__vpz_operator_move_bit_xor";
    case operatorAssignShiftLeft: return u"__vpz_operator_move_shift_left";
    case operatorAssignShiftRight: return u"__vpz_operator_move_shift_left_arithmetic";
    case operatorAssignShiftRightUnsigned: return u"__vpz_operator_move_shift_right";
    default: return nullptr;
  }
}

// The right operand of `instanceof` is one name when what follows it ends
// the expression or binds less tightly.
bool EndsRightOperand(PLCode* after) {
  if (after == nullptr) {
    return true;
  }
  if (after->m_nKind != PLCode::kindOperator) {
    return false;
  }
  const int32_t op = static_cast<PLCodeOperator*>(after)->m_nOperator;
  const PLOperatorInfo& info = g_operatorTable[op];
  return op == operatorSemicolon ||
         ((info.nFlags & operatorKindBinary) != 0 && info.nBinary <= g_operatorTable[operatorInstanceOf].nBinary);
}

}  // namespace

// The interpreter runs such a function in a frame without class whose
// `this` is the call's own, inside the global namespace; a const function
// would see `this` through a const reference.
bool PLCompiler::AllowsObjects() const {
  return (m_pPrototype->m_nFlags & PLFunctionPrototype::flagConst) == 0 &&
         (m_pPrototype->m_pThisClass != nullptr || InGlobalScope());
}

bool PLCompiler::InGlobalScope() const {
  PLObject* captured = m_pPrototype->m_pCapturedScope;
  return m_pPrototype->m_pThisClass == nullptr &&
         (captured == nullptr || captured == static_cast<PLObject*>(m_pContext->GetMachine()));
}

// `this`: the call's own object in a temporary (not owned: the run keeps
// it), or the interpreter's error in a call that has none.
bool PLCompiler::CompileThis(Operand& o) {
  if (!AllowsObjects()) {
    GiveUp();
    return false;
  }
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return false;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kParameterBase, -1);
  EmitThrowIfZero(t, u"this は存在しません");
  o.nKind = Operand::kindRegister;
  o.nType = valueObject;
  o.nRegister = t;
  o.bOwnsReference = false;
  o.pClass = m_pPrototype->m_pThisClass;
  return true;
}

// The object's host address in a new temporary (not owned: the module
// keeps the object).
int32_t PLCompiler::EmitObjectConstant(PLObject* object) {
  m_constants.push_back(PLObject::Retain(object));
  const int32_t t = AllocateTemporary();
  if (t >= 0) {
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t), static_cast<int64_t>(reinterpret_cast<uintptr_t>(object)));
  }
  return t;
}

// The text lives in the function's code, which outlives its module.
int32_t PLCompiler::EmitTextConstant(const SSystem::SString& text) {
  const int32_t t = AllocateTemporary();
  if (t >= 0) {
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t),
                              static_cast<int64_t>(reinterpret_cast<uintptr_t>(text.GetString())));
  }
  return t;
}

bool PLCompiler::CompileRuntimeCallWithArguments(Operand& o, const char16_t* name, std::vector<int32_t> first,
                                                 PLParenthesis* group) {
  std::vector<Operand> args;
  if (group != nullptr && !CompileArguments(group, args, valueObject)) {
    return false;
  }
  return FinishRuntimeCall(o, name, std::move(first), args);
}

// The runtime call with the boxed arguments after the registers first.
bool PLCompiler::FinishRuntimeCall(Operand& o, const char16_t* name, std::vector<int32_t> first,
                                   std::vector<Operand>& args) {
  const int32_t count = AllocateTemporary();
  if (count < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(count), static_cast<int64_t>(args.size()));
  first.push_back(count);
  for (const Operand& arg : args) {
    first.push_back(arg.nRegister);
  }
  EmitRuntimeCallRegisters(name, first);
  FreeTemporary(count);
  return TakeCallResult(o, args);
}

// The object a call answered in acc: the arguments and o dropped, o owns
// the result.
bool PLCompiler::TakeCallResult(Operand& o, std::vector<Operand>& args) {
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  std::vector<Operand*> dropped;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    dropped.push_back(&*it);
  }
  dropped.push_back(&o);
  DropOperands(dropped);
  SetObjectResult(o, result);
  return true;
}

// The object a call on o alone answered in acc: o dropped, o owns the result.
bool PLCompiler::TakeCallResult(Operand& o) {
  std::vector<Operand> none;
  return TakeCallResult(o, none);
}

// `value(arguments)` of a variable object (a `var` local or an untyped
// parameter) or of an object an expression answered (`a[i](x)`, `g()()`):
// what it stands for is taken, and checked, before the arguments run, as
// the interpreter takes it; a function is called without `this`, a class
// makes an instance. Calls of numbers stay interpreted.
bool PLCompiler::CompileValueCall(Operand& o, PLParenthesis* group) {
  const bool value = o.nKind == Operand::kindVariable || o.nKind == Operand::kindRegister;
  if (!value || o.nType != valueObject || m_bBindsThis || !AllowsObjects() || !Materialize(o)) {
    GiveUp();
    return false;
  }
  EmitRuntimeCall(u"__vpz_callable_value", {o.nRegister});
  const int32_t callee = TakeObjectResult();
  if (callee < 0) {
    return false;
  }
  Drop(o);
  SetObjectResult(o, callee);
  return CompileRuntimeCallWithArguments(o, u"__vpz_call_value", {callee}, group);
}

bool PLCompiler::CompileNull(Operand& o) {
  PLObject* null = m_pContext->NewPointer(nullptr, nullptr);
  const bool compiled = CompileClonedConstant(o, null);
  m_pContext->ReleaseObject(null);
  return compiled;
}

// A fresh clone of the constant each time the code runs.
bool PLCompiler::CompileClonedConstant(Operand& o, PLObject* constant) {
  const int32_t t = EmitObjectConstant(constant);
  if (t < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_clone_object", {t});
  FreeTemporary(t);
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  SetObjectResult(o, result);
  return true;
}

// The member name after '.' or '::' (read from code) as a text constant in
// a register, o boxed; null when it cannot compile.
PLCodeSymbol* PLCompiler::CompileMemberName(Operand& o, PLCodeStream& code, int32_t& name) {
  PLCode* symbol = code.Next();
  if (symbol == nullptr || symbol->m_nKind != PLCode::kindSymbol) {
    ReportError(u"数式の書式エラー：メンバが指定されていません");
    return nullptr;
  }
  if (!AllowsObjects()) {
    GiveUp();
    return nullptr;
  }
  if (!Box(o)) {
    return nullptr;
  }
  name = EmitTextConstant(static_cast<PLCodeSymbol*>(symbol)->m_strName);
  return name >= 0 ? static_cast<PLCodeSymbol*>(symbol) : nullptr;
}

// `o.name` and `o.name(arguments)`, after the '.'.
bool PLCompiler::CompileMember(Operand& o, PLCodeStream& code) {
  int32_t name = -1;
  PLCodeSymbol* symbol = CompileMemberName(o, code, name);
  if (symbol == nullptr) {
    return false;
  }
  if (PLParenthesis* group = GroupCode(code.Peek(), PLParenthesis::bracketRound)) {
    code.Next();
    const bool called = CompileMethodCall(o, symbol->m_strName, name, group);
    FreeTemporary(name);
    return called;
  }
  EmitRuntimeCall(u"__vpz_member_of", {o.nRegister, name});
  FreeTemporary(name);
  return TakeCallResult(o);
}

// `o::name` and `o::name(arguments)`, after the '::': looked up in o itself
// when it is a class (then the call is made on the class), else as a member
// of o, as the code runs.
bool PLCompiler::CompileScopeMember(Operand& o, PLCodeStream& code) {
  int32_t name = -1;
  if (CompileMemberName(o, code, name) == nullptr) {
    return false;
  }
  const int32_t callee = AllocateTemporary();
  if (callee < 0) {
    return false;
  }
  PLParenthesis* group = GroupCode(code.Peek(), PLParenthesis::bracketRound);
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(callee), group != nullptr ? 1 : 0);
  EmitRuntimeCall(u"__vpz_scope_member", {o.nRegister, name, callee});
  FreeTemporary(callee);
  FreeTemporary(name);
  if (!TakeCallResult(o)) {
    return false;
  }
  if (group == nullptr) {
    return true;
  }
  code.Next();
  return CompileRuntimeCallWithArguments(o, u"__vpz_call_found", {o.nRegister}, group);
}

// `o.name(arguments)`: dispatched on the object's class as the code runs.
// When o is known to be of a class whose function of the name has one
// prototype, that overload goes with the call, which takes it at once when
// the object's class has it; other calls look the member up each time,
// before the arguments run (a member that is no function raises first, and
// the member taken is the one called whatever the arguments store). With
// no arguments nothing runs between the two: one runtime call does both.
bool PLCompiler::CompileMethodCall(Operand& o, const SSystem::SString& name, int32_t text, PLParenthesis* group) {
  PLObject* function = o.pClass != nullptr ? o.pClass->FindFunction(name.GetString()) : nullptr;
  if (function != nullptr && function->GetTypeCode() == typeFunction &&
      static_cast<PLFunctionObject*>(function)->GetPrototypeCount() == 1) {
    return CompileKnownMethodCall(o, text, group);
  }
  if (group->m_tokens.GetLength() == 0) {
    return CompileRuntimeCallWithArguments(o, u"__vpz_call_member", {o.nRegister, text}, group);
  }
  EmitRuntimeCall(u"__vpz_member_callee", {o.nRegister, text});
  const int32_t callee = TakeObjectResult();
  if (callee < 0) {
    return false;
  }
  SetObjectResult(o, callee);
  return CompileRuntimeCallWithArguments(o, u"__vpz_call_found", {callee}, group);
}

// The runtime decides at each call whether the receiver's class still
// finds a compiled method of one prototype that takes the arguments, and
// answers its entry; the code then calls it as the host would (`this` and
// the arguments in the slots above the return address) and gives the run
// back to its own call afterwards. The loop homes and the live temporaries
// are saved around either call. What the method answers, raises and does
// is what the general call would give.
bool PLCompiler::CompileKnownMethodCall(Operand& o, int32_t text, PLParenthesis* group) {
  std::vector<Operand> args;
  if (!CompileArguments(group, args, valueObject)) {
    return false;
  }
  const int32_t count = AllocateTemporary();
  if (count < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(count), static_cast<int64_t>(args.size()));
  std::vector<int32_t> slots = {text, QP::REG_ZERO, o.nRegister, count};
  for (const Operand& arg : args) {
    slots.push_back(arg.nRegister);
  }
  const int32_t saved = m_nTemporaryCount;
  const auto callSlots = static_cast<int32_t>(8 * (args.size() + 1));
  EmitSaveHomes();
  EmitSaveTemporaries(saved);
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    EmitPush(it->nRegister);
  }
  EmitPush(o.nRegister);
  EmitPush(count);
  EmitPush(text);
  m_pMaker->EmitSystemCall(u"__vpz_method_enter");
  EmitAddSP(8);
  Emit({QP::OP_POP, static_cast<uint8_t>(count)});
  const uint32_t general = EmitJumpIfFalse(QP::REG_ACC);
  Emit({QP::OP_CALL_REG, static_cast<uint8_t>(count)});
  EmitAddSP(callSlots);
  EmitRestoreTemporaries(saved);
  EmitRestoreHomes();
  EmitPush(QP::REG_ACC);
  m_pMaker->EmitSystemCall(u"__vpz_method_leave");
  EmitAddSP(8);
  const uint32_t done = EmitJumpForward();
  Patch(general, m_pMaker->GetCodePosition());
  EmitAddSP(callSlots);
  EmitRestoreTemporaries(saved);
  EmitRestoreHomes();
  EmitRuntimeCallRegisters(u"__vpz_call_function_virtual", slots);
  Patch(done, m_pMaker->GetCodePosition());
  FreeTemporary(count);
  return TakeCallResult(o, args);
}

// `o[index]`; assigned: an assignment takes the element as its target (a
// third slot tells the runtime, which then refuses a missing member as the
// interpreter does).
bool PLCompiler::CompileSubscript(Operand& o, PLParenthesis* group, bool assigned) {
  if (!AllowsObjects() || group->m_tokens.GetLength() == 0) {
    GiveUp();
    return false;
  }
  PLClass* mapped = o.nKind == Operand::kindVariable && IsMappedPointerClass(o.pClass) ? o.pClass : nullptr;
  if (!Box(o)) {
    return false;
  }
  // The value is checked before the index runs, as the interpreter checks
  // it: a null value raises before the index's side effects.
  EmitRuntimeCall(u"__vpz_element_base", {o.nRegister});
  EmitFailureReturnUnlessClear(QP::REG_ACC);
  PLCodeStream inner(group);
  Operand index;
  if (!CompileWholeExpression(index, inner)) {
    return false;
  }
  if (mapped != nullptr && (index.nType == valueInt64 || IsNarrowInteger(index.nType))) {
    o.pClass = mapped;
    return EmitElementAddress(o, index);
  }
  if (!assigned) {
    return CompilePairCall(o, index, u"__vpz_get_element_as");
  }
  const int32_t flag = AllocateTemporary();
  if (flag < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(flag), 1);
  const bool compiled = CompilePairCall(o, index, u"__vpz_element_of", flag);
  FreeTemporary(flag);
  return compiled;
}

// `new Name`, `new Name(arguments)` and `new Type[length]` of a class the
// machine knows now (or a primitive type for arrays); more dimensions,
// generic types, member paths and names that are no class stay
// interpreted.
bool PLCompiler::CompileNew(Operand& o, PLCodeStream& code) {
  PLCode* name = code.Next();
  PLClass* type = nullptr;
  if (name != nullptr && name->m_nKind == PLCode::kindSymbol) {
    type = m_pContext->GetMachine()->FindSymbolClass(static_cast<PLCodeSymbol*>(name));
  } else if (name != nullptr && name->m_nKind == PLCode::kindKeyword) {
    const int32_t keyword = static_cast<PLCodeControl*>(name)->m_nKeyword;
    if (keyword >= keywordBoolean && keyword <= keywordDouble &&
        GroupCode(code.Peek(), PLParenthesis::bracketSquare) != nullptr) {
      type = m_pContext->GetBuiltins().primitives[keyword - keywordBoolean];
    }
  }
  PLCode* after = code.Peek();
  if (!AllowsObjects() || type == nullptr || IsOperatorCode(after, operatorMember) ||
      IsOperatorCode(after, operatorScope) || IsOperatorCode(after, operatorLess) ||
      (after != nullptr && after->m_nKind == PLCode::kindGroup &&
       GroupCode(after, PLParenthesis::bracketRound) == nullptr &&
       GroupCode(after, PLParenthesis::bracketSquare) == nullptr)) {
    GiveUp();
    return false;
  }
  if (GroupCode(after, PLParenthesis::bracketSquare) != nullptr) {
    code.Next();
    return CompileNewArray(o, type, static_cast<PLParenthesis*>(after), code);
  }
  PLParenthesis* group = GroupCode(after, PLParenthesis::bracketRound);
  if (group != nullptr) {
    code.Next();
  }
  if (IsTypedPointerClass(type) && vkl_cast<PLTypedArrayPointerClass>(type)->GetElementKind() != elementStructure) {
    return CompileNewPointer(o, type, group);
  }
  const int32_t klass = EmitObjectConstant(type);
  if (klass < 0) {
    return false;
  }
  o.nKind = Operand::kindNone;
  const bool made = CompileRuntimeCallWithArguments(o, u"__vpz_new_Object", {klass}, group);
  FreeTemporary(klass);
  return made;
}

// Brackets with an integer length in the first pair or none (no length
// limit): an array of that length whose elements are of the class, or of
// its array class of one dimension less than the pairs. As the interpreter
// does, only the first pair is read (the others name dimensions only); it
// reads an argument group after them before the length, so such forms stay
// interpreted.
bool PLCompiler::CompileNewArray(Operand& o, PLClass* type, PLParenthesis* brackets, PLCodeStream& code) {
  int32_t dimensions = 1;
  for (; GroupCode(code.Peek(), PLParenthesis::bracketSquare) != nullptr; ++dimensions) {
    code.Next();
  }
  if (GroupCode(code.Peek(), PLParenthesis::bracketRound) != nullptr) {
    GiveUp();
    return false;
  }
  if (dimensions > 1) {
    type = m_pContext->GetMachine()->GetArrayClass(type, dimensions - 1);
    if (type == nullptr) {
      GiveUp();
      return false;
    }
  }
  Operand length;
  if (brackets->m_tokens.GetLength() == 0) {
    length.nKind = Operand::kindConstant;
    length.nType = valueInt64;
    length.nInteger = 0x7FFFFFFF;
  } else {
    PLCodeStream inner(brackets);
    if (!CompileWholeExpression(length, inner)) {
      return false;
    }
    if (length.nType != valueInt64 && length.nType != valueInt32) {
      GiveUp();
      return false;
    }
  }
  if (!Materialize(length)) {
    return false;
  }
  const int32_t klass = EmitObjectConstant(type);
  if (klass < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_new_Array", {klass, length.nRegister});
  FreeTemporary(klass);
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  Drop(length);
  SetObjectResult(o, result);
  return true;
}

// `o instanceof Name` with a name that is no local: the name is looked up
// when the code runs, among the global variables first and then the
// classes, as the interpreter looks it up in a function declared at the
// top level (in a method, as the method's body reads it). Any other right
// side but a bracketed one (a local, a member, a call) is evaluated after
// the left one, as the interpreter evaluates an operand, and must give a
// class; the interpreter reads brackets there as a cast of what follows,
// so those stay interpreted.
bool PLCompiler::CompileInstanceOf(Operand& o, PLCodeStream& code) {
  if (!AllowsObjects()) {
    GiveUp();
    return false;
  }
  PLCodeStream look = code;
  PLCode* name = look.Next();
  if (name == nullptr || name->m_nKind == PLCode::kindGroup) {
    GiveUp();
    return false;
  }
  if (name->m_nKind != PLCode::kindSymbol || !EndsRightOperand(look.Peek()) ||
      FindVariable(static_cast<PLCodeSymbol*>(name)->m_strName) != nullptr) {
    return CompileComputedInstanceOf(o, code);
  }
  code.Next();
  if (!Box(o)) {
    return false;
  }
  if (!InGlobalScope()) {
    return CompileInstanceOfOuterName(o, static_cast<PLCodeSymbol*>(name));
  }
  const int32_t text = EmitTextConstant(static_cast<PLCodeSymbol*>(name)->m_strName);
  if (text < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_instance_of_named", {o.nRegister, text});
  FreeTemporary(text);
  std::vector<Operand> none;
  return TakeCallResult(o, none);
}

bool PLCompiler::CompileComputedInstanceOf(Operand& o, PLCodeStream& code) {
  Operand type;
  return Box(o) && CompileExpression(type, code, g_operatorTable[operatorInstanceOf].nBinary) && Box(type) &&
         EmitInstanceOf(o, type);
}

// The interpreter's test of o against the value of type (a class, or its
// error); o becomes the truth.
bool PLCompiler::EmitInstanceOf(Operand& o, Operand& type) {
  EmitRuntimeCall(u"__vpz_operator_instance_of", {o.nRegister, type.nRegister});
  if (!TakeNumberResult(o, valueBoolean)) {
    return false;
  }
  Drop(type);
  return true;
}

// `o instanceof Name` in a method: the name is what it stands for in the
// method's body when the code runs (as CompileOuterName reads it), which
// must be a class; the test answers a truth.
bool PLCompiler::CompileInstanceOfOuterName(Operand& o, PLCodeSymbol* symbol) {
  Operand type;
  return EmitNameCall(u"__vpz_name_value", symbol, type) && EmitInstanceOf(o, type);
}

// `===` and `!==` of two objects: the same object behind both. A number
// or truth operand is a value the interpreter may share or not, so those
// stay interpreted.
bool PLCompiler::CompileIdentity(Operand& o, Operand& right, int32_t op) {
  if (o.nType != valueObject || right.nType != valueObject) {
    GiveUp();
    return false;
  }
  return CompilePairCall(o, right,
                         op == operatorIdentical ? u"__vpz_operator_pointer_equal" : u"__vpz_operator_pointer_not_equal");
}

// `super.name`, `super.name(arguments)` and `super(arguments)` in a method
// of a class with a base class: the base class is taken and the name looked
// up when the code runs, as the interpreter does (a member of the base class
// first, called on the class, then a function of its table, called on
// `this`), before the arguments run.
bool PLCompiler::CompileSuper(Operand& o, PLCodeStream& code) {
  PLClass* current = m_pPrototype->m_pThisClass;
  if (current == nullptr || current->GetBaseClass() == nullptr) {
    ReportError(u"super は存在しません");
    return false;
  }
  if (!AllowsObjects()) {
    GiveUp();
    return false;
  }
  if (PLParenthesis* group = GroupCode(code.Peek(), PLParenthesis::bracketRound)) {
    code.Next();
    return CompileSuperConstructorCall(o, group);
  }
  PLCode* symbol = nullptr;
  if (IsOperatorCode(code.Peek(), operatorMember)) {
    code.Next();
    symbol = code.Next();
  }
  if (symbol == nullptr || symbol->m_nKind != PLCode::kindSymbol) {
    ReportError(u"super メンバが指定されていません");
    return false;
  }
  const int32_t klass = EmitSuperClass();
  const int32_t name = klass >= 0 ? EmitTextConstant(static_cast<PLCodeSymbol*>(symbol)->m_strName) : -1;
  if (name < 0) {
    return false;
  }
  return CompileFoundCall(o, code, u"__vpz_super_callee", u"__vpz_super_member", klass, name);
}

// The look-up of a value (the callee when a call follows: then the call,
// on the object the look-up kept) with the slots first and second.
bool PLCompiler::CompileFoundCall(Operand& o, PLCodeStream& code, const char16_t* callee, const char16_t* value,
                                  int32_t first, int32_t second) {
  PLParenthesis* group = GroupCode(code.Peek(), PLParenthesis::bracketRound);
  EmitRuntimeCall(group != nullptr ? callee : value, {first, second});
  FreeTemporary(second);
  FreeTemporary(first);
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  SetObjectResult(o, result);
  if (group == nullptr) {
    return true;
  }
  code.Next();
  return CompileRuntimeCallWithArguments(o, u"__vpz_call_found", {result}, group);
}

// The function's prototype and the symbol, for a look-up of the name as
// the interpreter makes it in the function's body; false when the
// temporaries run out.
bool PLCompiler::EmitNameSlots(PLCodeSymbol* symbol, int32_t& prototype, int32_t& name) {
  prototype = AllocateTemporary();
  name = prototype >= 0 ? AllocateTemporary() : -1;
  if (name < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(prototype),
                            static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_pPrototype)));
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(name), static_cast<int64_t>(reinterpret_cast<uintptr_t>(symbol)));
  return true;
}

// The object the runtime call answers for the name (its prototype and
// symbol as the arguments) in result's register; false when none could be
// had.
bool PLCompiler::EmitNameCall(const char16_t* call, PLCodeSymbol* symbol, Operand& result) {
  int32_t prototype = -1;
  int32_t name = -1;
  if (!EmitNameSlots(symbol, prototype, name)) {
    return false;
  }
  EmitRuntimeCall(call, {prototype, name});
  FreeTemporary(name);
  FreeTemporary(prototype);
  SetObjectResult(result, TakeObjectResult());
  return result.nRegister >= 0;
}

// The test of a statement that begins with the name and goes on with an
// assignment: a name that stands for a class when the code runs raises the
// interpreter's error of a declaration without a name.
bool PLCompiler::EmitNameStatementCheck(PLCodeSymbol* symbol) {
  int32_t prototype = -1;
  int32_t name = -1;
  if (!EmitNameSlots(symbol, prototype, name)) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_name_statement", {prototype, name});
  FreeTemporary(name);
  FreeTemporary(prototype);
  EmitFailureReturnUnlessClear(QP::REG_ACC);
  return true;
}

// The method's class in a new temporary, after the interpreter's test
// for `this`, which comes first; -1 when it cannot be.
int32_t PLCompiler::EmitSuperClass() {
  Operand self;
  if (!CompileThis(self)) {
    return -1;
  }
  FreeTemporary(self.nRegister);
  return EmitObjectConstant(m_pPrototype->m_pThisClass);
}

// `super(arguments)`: the base class's constructor on `this`, which the
// interpreter calls only when it has one (found before the arguments run).
bool PLCompiler::CompileSuperConstructorCall(Operand& o, PLParenthesis* group) {
  if (m_pPrototype->m_pThisClass->GetBaseClass()->GetConstructor() == nullptr) {
    ReportError(u"super クラスにコンストラクタは存在しません");
    return false;
  }
  PLFunctionObject* constructor = m_pPrototype->m_pThisClass->GetConstructor();
  if (constructor == nullptr || m_pPrototype->m_pFunction != constructor) {
    ReportError(u"super() がコンストラクタ外で呼び出されています");
    return false;
  }
  const int32_t klass = EmitSuperClass();
  if (klass < 0) {
    return false;
  }
  o.nKind = Operand::kindNone;
  const bool called = CompileRuntimeCallWithArguments(o, u"__vpz_super_constructor", {klass}, group);
  FreeTemporary(klass);
  return called;
}

// A name that is no local (of a method, or not called in a function
// declared at the top level): what it stands for is looked up when the code
// runs, as the interpreter looks it up in the body (members of `this` and of
// its class, the scope the function was defined in, classes, constants); a
// call of it runs on the object the look-up found it in, found before the
// arguments run. A generic type stays interpreted.
bool PLCompiler::CompileOuterName(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol) {
  if (!AllowsObjects() || IsOperatorCode(code.Peek(), operatorLess)) {
    GiveUp();
    return false;
  }
  if (ReadsTargetAgain(code, symbol)) {
    if (!NewRegisterOperand(o, valueObject)) {
      return false;
    }
    EmitMove(o.nRegister, m_nTargetRegister);
    return true;
  }
  // The statement's test of the name and its look-up as the target.
  const bool target = m_pTargetName == symbol;
  m_pTargetName = nullptr;
  int32_t prototype = -1;
  int32_t name = -1;
  if (!EmitNameSlots(symbol, prototype, name) ||
      !CompileFoundCall(o, code, u"__vpz_name_callee", target ? u"__vpz_name_target" : u"__vpz_name_value",
                        prototype, name)) {
    return false;
  }
  if (target) {
    m_pTargetSymbol = symbol;
    m_nTargetRegister = o.nRegister;
    m_nTargetEnd = m_pMaker->GetCodePosition();
  }
  return true;
}

// `name = name op ...` read with nothing run between the target's look-up
// and the value's first name: a second look-up would answer the object the
// first one did (the variable or member it found; a missing name's null
// value is a new one each time, which only an operator's operand may stand
// for), so the value's operand is that object again, borrowed from the
// target's register. Only an operand of a binary operator that makes a new
// value qualifies: never the whole value, which the assignment would take.
bool PLCompiler::ReadsTargetAgain(PLCodeStream code, const PLCodeSymbol* symbol) {
  const uint32_t end = m_nTargetEnd;
  m_nTargetEnd = 0;
  PLCode* next = code.Peek();
  if (end == 0 || end != m_pMaker->GetCodePosition() || symbol->m_strName != m_pTargetSymbol->m_strName ||
      next == nullptr || next->m_nKind != PLCode::kindOperator) {
    return false;
  }
  const int32_t op = static_cast<PLCodeOperator*>(next)->m_nOperator;
  return (op <= operatorShiftRight && op != operatorBitNot) || (op >= operatorEqual && op <= operatorNotIdentical);
}

// An assignment operator on an object (a `var` variable, a member or an
// element): the object's own assignment, as the interpreter applies it.
bool PLCompiler::CompileObjectAssignment(Operand& o, Operand& value, int32_t op) {
  const char16_t* call = ObjectAssignmentCall(op);
  if (call == nullptr) {
    GiveUp();
    return false;
  }
  return CompilePairCall(o, value, call);
}

// The form `v = v + a + b ...` whose pieces cannot run code, reach v or see
// it between the additions: each is one literal or one other local. The
// runtime then appends them to the String v holds when nothing else holds
// it, and otherwise adds and assigns as the plain form does.
int32_t PLCompiler::CountAppendedPieces(const Operand& o, PLCodeStream code) {
  PLClass* type = o.pVariable->pClass;
  if (type != nullptr && type != m_pContext->GetBuiltins().pString) {
    return 0;
  }
  PLCode* first = code.Next();
  if (first == nullptr || first->m_nKind != PLCode::kindSymbol ||
      FindVariable(static_cast<PLCodeSymbol*>(first)->m_strName) != o.pVariable ||
      !IsOperatorCode(code.Next(), operatorPlus)) {
    return 0;
  }
  for (int32_t pieces = 1; pieces <= kMostAppendedPieces; ++pieces) {
    PLCode* piece = code.Next();
    const bool local = piece != nullptr && piece->m_nKind == PLCode::kindSymbol;
    Variable* named = local ? FindVariable(static_cast<PLCodeSymbol*>(piece)->m_strName) : nullptr;
    if (piece == nullptr || (piece->m_nKind != PLCode::kindLiteral && (named == nullptr || named == o.pVariable))) {
      return 0;
    }
    if (EndsAssignedValue(code.Peek())) {
      return pieces;
    }
    if (!IsOperatorCode(code.Next(), operatorPlus)) {
      return 0;
    }
  }
  return 0;
}

// Slots: the variable, the count of pieces, then each piece boxed; the
// answer is the variable, as the assignment answers it.
bool PLCompiler::CompileVariableAppend(Operand& o, PLCodeStream& code, int32_t pieces) {
  code.Next();  // the variable
  code.Next();  // its `+`
  if (!Box(o)) {
    return false;
  }
  const int32_t count = AllocateTemporary();
  if (count < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(count), pieces);
  std::vector<Operand> parts(static_cast<size_t>(pieces));
  std::vector<int32_t> slots{o.nRegister, count};
  for (Operand& part : parts) {
    if (!CompileTerm(part, code) || !Box(part)) {
      return false;
    }
    slots.push_back(part.nRegister);
    if (IsOperatorCode(code.Peek(), operatorPlus)) {
      code.Next();
    }
  }
  EmitRuntimeCallRegisters(u"__vpz_append_to_variable", slots);
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    Drop(*part);
  }
  FreeTemporary(count);
  Drop(o);
  SetObjectResult(o, result);
  return true;
}

// `var name [= value], ...` and `Class name [= value], ...`: each
// declaration makes a new variable object of the class in its slot, as the
// interpreter makes one (the one an earlier run of it made is given back
// first), and assigns the value to it with the variable's own assignment.
bool PLCompiler::CompileObjectDeclaration(PLCodeStream& code, PLClass* type) {
  for (;;) {
    PLCode* name = code.Next();
    if (name == nullptr || name->m_nKind != PLCode::kindSymbol) {
      ReportError(u"定義名が記述されていません");
      return false;
    }
    if (GroupCode(code.Peek(), PLParenthesis::bracketRound) != nullptr) {
      GiveUp();
      return false;
    }
    Variable* variable = DeclareObjectVariable(static_cast<PLCodeSymbol*>(name)->m_strName);
    if (variable == nullptr || m_bFailed) {
      return false;
    }
    variable->pClass = type != m_pContext->GetBuiltins().pVar ? type : nullptr;
    const int32_t old = AllocateTemporary();
    if (old < 0) {
      return false;
    }
    m_pMaker->EmitLoad(static_cast<uint8_t>(old), QP::TYPE_64, QP::REG_BP, variable->nOffset, -1);
    EmitRuntimeCall(u"__vpz_release_ref", {old});
    FreeTemporary(old);
    const int32_t klass = EmitObjectConstant(type);
    if (klass < 0) {
      return false;
    }
    EmitRuntimeCall(u"__vpz_new_variable", {klass});
    FreeTemporary(klass);
    m_pMaker->EmitStore(QP::REG_ACC, QP::TYPE_64, QP::REG_BP, variable->nOffset);
    EmitExceptionCheck();
    if (IsOperatorCode(code.Peek(), operatorAssign)) {
      code.Next();
      Operand target;
      target.nKind = Operand::kindVariable;
      target.nType = valueObject;
      target.pVariable = variable;
      Operand value;
      if (!CompileExpression(value, code, g_operatorTable[operatorComma].nBinary) ||
          !CompileObjectAssignment(target, value, operatorAssign)) {
        return false;
      }
      Drop(target);
    }
    bool more = false;
    if (!EndDeclarator(code, more) || !more) {
      return !m_bFailed;
    }
  }
}

void PLCompiler::DeclareObjectParameter(int32_t index) {
  Variable* variable = DeclareObjectVariable(*m_pPrototype->m_paramNames[index]);
  const int32_t t = variable != nullptr ? AllocateTemporary() : -1;
  if (t < 0) {
    return;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kParameterBase + 8 * (index + 1), -1);
  EmitRuntimeCall(u"__vpz_new_parameter", {t});
  m_pMaker->EmitStore(QP::REG_ACC, QP::TYPE_64, QP::REG_BP, variable->nOffset);
  FreeTemporary(t);
  EmitExceptionCheck();
}

// A statement that begins with the name of a class the machine knows and
// a name after it declares variables of the class, as the interpreter reads
// it (the class comes before any variable of that name); generic types,
// member paths, arrays and function definitions stay interpreted.
PLClass* PLCompiler::DeclaredClassAt(PLCodeStream& code) const {
  PLCodeStream look = code;
  PLCode* type = look.Next();
  PLCode* name = look.Next();
  PLCode* after = look.Peek();
  if (!AllowsObjects() || type == nullptr || type->m_nKind != PLCode::kindSymbol || name == nullptr ||
      name->m_nKind != PLCode::kindSymbol ||
      !(after == nullptr || IsOperatorCode(after, operatorAssign) || IsOperatorCode(after, operatorComma) ||
        IsOperatorCode(after, operatorSemicolon))) {
    return nullptr;
  }
  return m_pContext->GetMachine()->FindSymbolClass(static_cast<PLCodeSymbol*>(type));
}

// The interpreter hands back what the value stands for (a variable's
// value, a member's): one reference of its own for the caller.
bool PLCompiler::CompileObjectReturn(Operand& value) {
  // A value the code owns is given back by the same call.
  const bool owned = value.nKind == Operand::kindRegister && value.bOwnsReference;
  EmitRuntimeCall(owned ? u"__vpz_return_owned" : u"__vpz_return_value", {value.nRegister});
  if (owned) {
    ForgetOwned(value.nRegister);
    value.bOwnsReference = false;
  }
  const int32_t result = TakeObjectResult();
  if (result < 0) {
    return false;
  }
  Drop(value);
  EmitOwnedReturn(result);
  return true;
}

// The object result owns goes to the caller.
void PLCompiler::EmitOwnedReturn(int32_t result) {
  ForgetOwned(result);
  EmitMove(QP::REG_ACC, result);
  EmitReturnSequence(true);
  FreeTemporary(result);
}

// `return;` and the end of the body. A function whose result is not cast
// answers the null value the interpreter's call makes of a missing result,
// so that the compiled caller's operators meet what the interpreted
// caller's meet; a cast result stays missing for the cast. A constructor
// answers nothing, as the interpreted one does: `new` takes an object it
// answers for the instance.
bool PLCompiler::EmitEmptyReturn() {
  PLClass* cast = m_pPrototype->m_pReturnClass;
  PLClass* owner = m_pPrototype->m_pThisClass;
  const bool constructor = owner != nullptr && m_pPrototype->m_pFunction != nullptr &&
                           m_pPrototype->m_pFunction == owner->GetConstructor();
  if (constructor || (cast != nullptr && cast != m_pContext->GetBuiltins().pVar)) {
    EmitMove(QP::REG_ACC, QP::REG_ZERO);
    EmitReturnSequence(true);
    return true;
  }
  Operand null;
  if (!CompileNull(null)) {
    return false;
  }
  EmitOwnedReturn(null.nRegister);
  return true;
}

}  // namespace Palimor

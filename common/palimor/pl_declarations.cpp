// Declarations of variables, functions and constructors: the modifier word,
// the type that starts a declaration and the names it declares.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_loop_body_scope.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_parsed_element_read.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_statement_body.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

namespace {

bool IsModifierKeyword(int32_t keyword) {
  return keyword == keywordSynchronized || keyword == keywordExtern ||
         (keyword >= keywordStatic && keyword <= keywordPrivate);
}

uint32_t ApplyModifier(uint32_t word, int32_t keyword) {
  switch (keyword) {
    case keywordPublic:
      return word & ~uint32_t{modifierAccessMask};
    case keywordProtected:
      return (word & ~uint32_t{modifierAccessMask}) | accessProtected;
    case keywordPrivate:
      return (word & ~uint32_t{modifierAccessMask}) | accessPrivate;
    case keywordStatic:
      return word | modifierStatic;
    case keywordAbstract:
      return word | modifierAbstract;
    case keywordConst:
      return word | modifierConst;
    case keywordNative:
      return word | modifierNative;
    case keywordSynchronized:
      return word | modifierSynchronized;
    case keywordExtern:
      return word | modifierExtern;
    default:
      return word;
  }
}

// The new instance that a variable of type starts as; null on failure.
PLObject* NewVariable(PLContext* context, PLClass* type, uint32_t modifiers, PLDescription* description) {
  // An untyped variable is a new cell (what its class's instances are).
  PLObject* variable =
      type == context->GetBuiltins().pVar ? context->NewPointer(nullptr, nullptr) : NewTypedVariable(context, type);
  if (variable == nullptr) {
    if (!context->HasException()) {
      context->RaiseException(u"変数を作成できません");
    }
    return nullptr;
  }
  variable->SetModifiers(modifiers);
  variable->SetDescription(description);
  return variable;
}

// Puts variable (borrowed) where a declaration in current places it.
void PlaceVariable(PLContext* context, const char16_t* name, PLObject* variable, uint32_t modifiers,
                   PLClass* current) {
  if (current != nullptr && (modifiers & modifierStatic) != 0) {
    context->ReleaseObject(current->CreateMember(context, name, PLObject::Retain(variable)));
    return;
  }
  if (current != nullptr) {
    if (current->GetTemplate() == nullptr) {
      current->SetTemplate(new PLGenericObject(current, typeGenericObject));
    }
    context->ReleaseObject(current->GetTemplate()->CreateMember(context, name, PLObject::Retain(variable)));
    return;
  }
  context->DefineVariable(name, variable);
  if ((modifiers & modifierStatic) != 0) {
    context->RaiseException(u"static は不正な修飾です");
  }
}

// A variable of type for name in current: a cell a loop body's past round
// let go of when it is an untyped variable of the top frame and there is
// one (spare: see PLLoopBodyScope::TakeSpareCell), else a new one (spare
// null); null on failure.
PLObject* NewOrSpareVariable(PLContext* context, PLClass* type, uint32_t modifiers, PLDescription* description,
                             PLClass* current, PLObject*& spare) {
  PLPointer* cell = nullptr;
  spare = nullptr;
  if (type != context->GetBuiltins().pVar || current != nullptr ||
      !PLLoopBodyScope::TakeSpareCell(context, cell, spare)) {
    return NewVariable(context, type, modifiers, description);
  }
  cell->SetModifiers(modifiers);
  cell->SetDescription(description);
  return cell;
}

// An Integer's or Number's value (an int64 Integer's or a real) stored
// into cell, a spare cell just placed (no target), as its assignment stores
// a new Integer or Number: the value is written into spare (taken over, null
// when none) when that is of the value's kind, else a new one is made.
void StoreValueInto(PLContext* context, PLPointer* cell, PLObject*& spare, const PLMixedArithmetic::Value& value) {
  using Value = PLMixedArithmetic::Value;
  const bool real = value.kind == Value::real;
  PLObject* made = nullptr;
  if (spare != nullptr && spare->GetTypeCode() == (real ? typeNumber : typeInteger)) {
    made = spare;
    spare = nullptr;
    if (real) {
      static_cast<PLNumber*>(made)->SetRealMode(value.rReal);
      made->SetBuiltinClass(context->GetBuiltins().pNumber);
    } else {
      static_cast<PLInteger*>(made)->SetValue(value.nInteger, integerInt64);
      made->SetBuiltinClass(context->GetBuiltins().pInteger);
    }
  } else {
    made = real ? context->NewReal(value.rReal) : context->NewInteger64(value.nInteger);
  }
  context->ReleaseObject(cell->ExchangeTarget(made));
}

// value (borrowed) assigned to cell, a spare cell just placed (no target,
// no declared class), as its Assign assigns it: a String that Assign would
// copy is copied into spare (taken over, null when none) when that is a
// String, as a new String is made from the results pool.
void AssignInto(PLContext* context, PLPointer* cell, PLObject*& spare, PLObject* value) {
  if (spare == nullptr || spare->GetTypeCode() != typeString || value->GetTypeCode() != typeString ||
      PLContext::IsKeptAsItself(value)) {
    context->ReleaseObject(cell->Assign(context, value));
    return;
  }
  auto* copy = static_cast<PLString*>(spare);
  spare = nullptr;
  copy->SetBuiltinClass(context->GetBuiltins().pString);
  context->ReleaseObject(cell->ExchangeTarget(static_cast<const PLString*>(value)->CopyForAssignInto(copy)));
}

// The value of Integer and Number arithmetic stored into cell as
// StoreValueInto stores it. False with nothing done where the arithmetic
// refuses.
bool StoreArithmeticInto(PLContext* context, PLPointer* cell, PLObject*& spare, const PLIntegerExpression& arithmetic) {
  PLMixedArithmetic::Value value;
  if (!PLParsedEvaluator::ArithmeticValue(context, arithmetic, value)) {
    return false;
  }
  StoreValueInto(context, cell, spare, value);
  return true;
}

// The element `array[index]` that declared's value names stored into cell
// as its assignment stores the element the general reading gives: an
// object's copy as the cell keeps it, a packed slot's plain Integer as
// StoreValueInto writes it (into the spare Integer when there is one).
// False with nothing done where the element is left to the general reading.
bool StoreElementInto(PLContext* context, PLPointer* cell, PLObject*& spare, const PLVarDeclaration& declared) {
  PLElementRead read;
  if (!PLParsedEvaluator::ReadElementOfParse(context, declared.pElementArray, *declared.pElementIndex, read)) {
    return false;
  }
  if (read.pObject != nullptr) {
    AssignInto(context, cell, spare, read.pObject);
    context->ReleaseObject(read.pObject);
    return true;
  }
  if (read.pPackedClass != context->GetBuiltins().pInteger) {
    return false;
  }
  PLMixedArithmetic::Value value{PLMixedArithmetic::Value::integer, integerInt64, {read.nPacked}};
  StoreValueInto(context, cell, spare, value);
  return true;
}

// The first name's value from its parse (code at its start) stored into
// cell, an untyped variable's cell without target, where it is read without
// script code: Integer and Number arithmetic they allow made from the values
// (StoreArithmeticInto), an element (StoreElementInto); code moved past it.
// False, with nothing done, where the general reading must read it.
// Inline in both its callers.
[[gnu::always_inline]] inline bool StoreReadValue(PLContext* context, PLCodeStream& code, PLPointer* cell,
                                                  PLObject*& spare, const PLParsedExpression& value,
                                                  const PLVarDeclaration* declared) {
  if (declared != nullptr && declared->pArithmetic != nullptr &&
      StoreArithmeticInto(context, cell, spare, *declared->pArithmetic)) {
    code.SetCursor(value.GetEnd());
    return true;
  }
  if (declared != nullptr && declared->pElementIndex != nullptr && StoreElementInto(context, cell, spare, *declared)) {
    code.SetCursor(value.GetEnd());
    return true;
  }
  return false;
}
// The general reading's part of StoreFirstValue, which may run script code.
// Inline in both its callers.
[[gnu::always_inline]] inline void StoreEvaluatedValue(PLContext* context, PLCodeStream& code, PLPointer* cell,
                                                       PLObject*& spare, const PLParsedExpression& value) {
  if (PLObject* made = PLParsedEvaluator::Evaluate(context, value, code)) {
    AssignInto(context, cell, spare, made);
    context->ReleaseObject(made);
  }
}
// The first name's value from its parse stored into cell: StoreReadValue,
// else the parse's general reading's value assigned; code moved past it
// either way.
[[gnu::always_inline]] inline void StoreFirstValue(PLContext* context, PLCodeStream& code, PLPointer* cell,
                                                   PLObject*& spare, const PLParsedExpression& value,
                                                   const PLVarDeclaration* declared) {
  if (!StoreReadValue(context, code, cell, spare, value, declared)) {
    StoreEvaluatedValue(context, code, cell, spare, value);
  }
}

// What follows a declared name and its value: the next name after a ','
// (declaratorAt then the cursor before it), else null where the
// declaration ends at its ';' or the stream's end, or after raising.
PLCodeSymbol* NextDeclarator(PLContext* context, PLCodeStream& code, int32_t& declaratorAt) {
  if (code.NextOperator(operatorComma) != nullptr) {
    declaratorAt = code.GetCursor();
    PLCodeSymbol* name = code.NextSymbol(nullptr);
    if (name == nullptr) {
      context->RaiseException(u"変数定義で、',' の後に変数名がありません");
    }
    return name;
  }
  if (code.NextOperator(operatorSemicolon) == nullptr && code.Peek() != nullptr) {
    context->RaiseException(u"変数の初期値と次の変数が ',' で区切られていません");
  }
  return nullptr;
}

// Moves code past the `=` after a declared name: the one the parse read
// right after the first name when the cursor is there. False, the cursor
// unmoved, when none follows.
bool PassAssign(PLCodeStream& code, const PLVarDeclaration* declared) {
  if (declared != nullptr && code.GetCursor() == declared->nAfterName) {
    code.SetCursor(declared->nAfterName + 1);
    return true;
  }
  return code.NextOperator(operatorAssign) != nullptr;
}

// The variable of a declaration of name, placed: in an entered loop body
// scope, the entry and cell of the same declaration last round when it may
// take them (PLLoopBodyScope::DeclareAgain), else a new or spare one placed
// as every declaration places it. Null on failure.
PLObject* PlacedVariable(PLContext* context, const char16_t* name, uint32_t modifiers, PLClass* type,
                         PLClass* current, PLDescription* description, PLObject*& spare) {
  if (type == context->GetBuiltins().pVar && current == nullptr && (modifiers & modifierStatic) == 0) {
    if (PLPointer* cell = PLLoopBodyScope::DeclareAgain(context, name, modifiers, description, spare)) {
      return cell;
    }
  }
  PLObject* variable = NewOrSpareVariable(context, type, modifiers, description, current, spare);
  if (variable != nullptr) {
    PlaceVariable(context, name, variable, modifiers, current);
  }
  return variable;
}

// firstValue, when given (for `var` alone: the variable is an untyped
// cell), is the parse of the first name's value, read from it when the
// value starts where the parse does; declared, what the parse read around
// it (the `=` after the name, the comment that holds when the value ends
// where the parse's does, and whether the declaration ends there).
void DeclareVariables(PLContext* context, PLCodeStream& code, PLCodeSymbol* first, uint32_t modifiers, PLClass* type,
                      PLClass* current, PLDescription* description, const PLParsedExpression* firstValue = nullptr,
                      const PLVarDeclaration* declared = nullptr) {
  if (type == nullptr) {
    context->RaiseException(u"void 変数は定義できません");
    return;
  }
  int32_t declaratorAt = code.GetCursor() - 1;
  for (PLCodeSymbol* name = first; name != nullptr; name = NextDeclarator(context, code, declaratorAt)) {
    PLObject* spare = nullptr;
    PLObject* variable =
        PlacedVariable(context, name->m_strName.GetString(), modifiers, type, current, description, spare);
    if (variable == nullptr) {
      return;
    }
    bool parsed = false;
    if (!context->HasException() && PassAssign(code, declared)) {
      parsed = firstValue != nullptr && firstValue->GetStart() == code.GetCursor();
      if (parsed) {
        StoreFirstValue(context, code, static_cast<PLPointer*>(variable), spare, *firstValue, declared);
      } else if (PLObject* value = context->Evaluate(code, 1)) {
        context->ReleaseObject(variable->Assign(context, value));
        context->ReleaseObject(value);
      }
    }
    context->ReleaseObject(spare);
    const bool readAsParsed = parsed && declared != nullptr && code.GetCursor() == firstValue->GetEnd();
    if (PLDescription* found = readAsParsed ? declared->pComment : code.FindComment(declaratorAt + 1)) {
      variable->SetDescription(found);
    }
    context->ReleaseObject(variable);
    if (context->HasException()) {
      return;
    }
    if (readAsParsed && declared->bEndsDeclaration) {
      // The `;` the parse found after the value.
      code.SetCursor(code.GetCursor() + 1);
      return;
    }
    firstValue = nullptr;
    declared = nullptr;
    description = nullptr;
  }
}

// A prototype of the parameter group (position moved to it); null after
// raising the parser's first message or fallback.
PLFunctionPrototype* ParsePrototypeGroup(PLContext* context, PLCodeStream& code, PLParenthesis* group,
                                         const char16_t* fallback) {
  context->SetCurrentPosition(code.GetGroup(), group->m_nPosition);
  auto* prototype = new PLFunctionPrototype;
  SSystem::SParserErrorLogger logger;
  PLCodeStream list(group);
  if (prototype->ParseParameterList(context, list, &logger) != 0) {
    delete prototype;
    context->RaiseException(logger.m_arrayErrors.GetLength() != 0 ? logger.m_arrayErrors[0]->m_strMessage.GetString()
                                                                   : fallback);
    return nullptr;
  }
  return prototype;
}

// The flags, classes, scope, description and body of a declared prototype;
// false (prototype deleted) when a required body is missing.
bool CompletePrototype(PLContext* context, PLCodeStream& code, PLFunctionPrototype* prototype, uint32_t& modifiers,
                       PLClass* type, PLClass* current, PLDescription* description) {
  if ((modifiers & modifierSynchronized) != 0) {
    prototype->m_nFlags |= PLFunctionPrototype::flagSynchronized;
  }
  if ((modifiers & modifierConst) != 0) {
    prototype->m_nFlags |= PLFunctionPrototype::flagConst;
  }
  modifiers &= ~uint32_t{modifierSynchronized | modifierConst};
  prototype->m_pReturnClass = type;
  prototype->m_pThisClass = current;
  prototype->m_pDescription = description;
  if ((modifiers & (modifierAbstract | modifierNative)) == 0) {
    PLParenthesis* body = code.NextGroup(PLParenthesis::bracketCurly);
    if (body == nullptr) {
      delete prototype;
      context->RaiseException(u"関数の実装がありません");
      return false;
    }
    prototype->m_pCode = body;
  }
  prototype->SetCapturedScope(context->GetMachine(), context->CaptureScope());
  code.NextOperator(operatorSemicolon);
  return true;
}

// The function object of a static member function in current (new
// reference), made when missing; null after raising.
PLFunctionObject* StaticFunction(PLContext* context, const char16_t* name, uint32_t modifiers, PLClass* current) {
  PLObject* member = current->GetMember(context, name);
  if (member != nullptr && member->GetTypeCode() == typeFunction) {
    return static_cast<PLFunctionObject*>(member);
  }
  if (member != nullptr) {
    context->ReleaseObject(member);
    context->RaiseException(u"関数名が重複しています");
    return nullptr;
  }
  auto* function = new PLFunctionObject(context->GetBuiltins().pFunction);
  function->SetName(name);
  function->SetOwnerClass(current);
  function->SetModifiers(modifiers | modifierConst);
  return static_cast<PLFunctionObject*>(current->CreateMember(context, name, function));
}

void BindNative(PLContext* context, PLFunctionPrototype* prototype, const char16_t* name, PLClass* current) {
  PLVirtualMachine* machine = context->GetMachine();
  if (machine == nullptr) {
    return;
  }
  SSystem::SString qualified;
  if (current != nullptr) {
    qualified = current->GetQualifiedName();
    qualified += u'.';
  }
  qualified += name;
  PLFunctionPrototype::NativeCallback callback = nullptr;
  uintptr_t userData = 0;
  if (machine->LookupNativeEntry(qualified.GetString(), callback, userData) == 0) {
    prototype->m_pfnNative = callback;
    prototype->m_nUserData = userData;
  }
}

void DeclareFunction(PLContext* context, PLCodeStream& code, PLCodeSymbol* symbol, uint32_t modifiers, PLClass* type,
                     PLClass* current, PLDescription* description) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  PLFunctionPrototype* prototype = ParsePrototypeGroup(context, code, group, u"関数の引数の書式が不正です");
  if (prototype == nullptr || !CompletePrototype(context, code, prototype, modifiers, type, current, description)) {
    return;
  }
  const char16_t* name = symbol->m_strName.GetString();
  if ((modifiers & modifierNative) != 0) {
    BindNative(context, prototype, name, current);
  }
  if (current != nullptr && (modifiers & modifierStatic) == 0) {
    bool existed = current->FindFunction(name) != nullptr;
    current->AddFunction(context, name, prototype, true);
    PLObject* function = current->FindFunction(name);
    if (!existed && function != nullptr) {
      function->SetModifiers(modifiers | modifierConst);
    }
    return;
  }
  if (current != nullptr) {
    PLFunctionObject* function = StaticFunction(context, name, modifiers, current);
    if (function == nullptr) {
      delete prototype;
      return;
    }
    function->AddPrototype(prototype, true);
    context->ReleaseObject(function);
    return;
  }
  auto* function = new PLFunctionObject(context->GetBuiltins().pFunction);
  function->SetName(name);
  function->SetModifiers(modifiers | modifierConst);
  function->AddPrototype(prototype, true);
  context->DefineVariable(name, function);
  context->ReleaseObject(function);
}

void DeclareConstructor(PLContext* context, PLCodeStream& code, uint32_t modifiers, PLClass* current,
                        PLDescription* description) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  PLFunctionPrototype* prototype = ParsePrototypeGroup(context, code, group, u"構築関数の引数の書式が不正です");
  if (prototype == nullptr || !CompletePrototype(context, code, prototype, modifiers, nullptr, current, description)) {
    return;
  }
  current->AddFunction(context, u"<init>", prototype, true);
  if (PLFunctionObject* constructor = current->GetConstructor()) {
    constructor->SetModifiers(modifiers);
  }
}

// DeclareVariables' reading of a declaration from its parse (code at the
// first name's end), for one whose first name takes last round's entry and
// cell in an entered loop body scope (PLLoopBodyScope::DeclareAgain) and
// whose value, where the parse read it, ends it: the same steps without
// the general placement's tests. False, with nothing done, for any other.
bool DeclareAgainFromParse(PLContext* context, PLCodeStream& code, PLDescription* description,
                           const PLParsedExpression& value, const PLVarDeclaration& first) {
  if (!first.bEndsDeclaration || value.GetStart() != first.nAfterName + 1 || context->HasException()) {
    return false;
  }
  PLObject* spare = nullptr;
  bool own = false;
  PLPointer* cell =
      PLLoopBodyScope::DeclareAgainBorrowed(context, first.pName->m_strName.GetString(), 0, description, spare, own);
  if (cell == nullptr) {
    return false;
  }
  code.SetCursor(value.GetStart());
  // Arithmetic and elements are read without script code, so the entry of
  // a scope nothing else holds keeps the cell meanwhile; the general
  // reading holds it.
  const bool readable = first.pArithmetic != nullptr || first.pElementIndex != nullptr;
  bool held = !own || !readable;
  if (held) {
    PLObject::Retain(cell);
  }
  if (!readable || !StoreReadValue(context, code, cell, spare, value, &first)) {
    if (!held) {
      PLObject::Retain(cell);
      held = true;
    }
    StoreEvaluatedValue(context, code, cell, spare, value);
  }
  context->ReleaseObject(spare);
  const bool readAsParsed = code.GetCursor() == value.GetEnd();
  if (PLDescription* found = readAsParsed ? first.pComment : code.FindComment(first.nAfterName)) {
    cell->SetDescription(found);
  }
  if (held) {
    context->ReleaseObject(cell);
  }
  if (context->HasException()) {
    return true;
  }
  if (readAsParsed) {
    code.SetCursor(value.GetEnd() + 1);
    return true;
  }
  // The value's own reading ended elsewhere: what follows it is read as
  // every declaration reads it.
  int32_t declaratorAt = first.nAfterName - 1;
  if (PLCodeSymbol* next = NextDeclarator(context, code, declaratorAt)) {
    DeclareVariables(context, code, next, 0, context->GetBuiltins().pVar, nullptr, nullptr);
  }
  return true;
}

}  // namespace

PLObject* NewTypedVariable(PLContext* context, PLClass* type) {
  if (type->GetTemplate() != nullptr || type->GetConstructor() != nullptr) {
    return type->NewDefaultInstance(context);
  }
  return type->NewInstance(context, nullptr);
}

PLClass* ReadDeclarationStart(PLContext* context, PLCodeStream& code) {
  PLCodeStream look = code;
  if (look.NextKeyword(keywordVar) != nullptr) {
    code = look;
    return context->GetBuiltins().pVar;
  }
  return context->ParseDeclarationType(code);
}

void DeclareNames(PLContext* context, PLCodeStream& code, uint32_t modifiers, PLClass* type, int32_t permissions,
                  PLClass* current, PLDescription* description) {
  PLCodeSymbol* name = code.NextSymbol(nullptr);
  if (name == nullptr) {
    if (IsRoundGroup(code.Peek()) && type != nullptr && type == current && (permissions & declareFunctions) != 0) {
      DeclareConstructor(context, code, modifiers, current, description);
    } else {
      context->RaiseException(u"定義名が記述されていません");
    }
    return;
  }
  if ((permissions & declareFunctions) != 0 && IsRoundGroup(code.Peek())) {
    DeclareFunction(context, code, name, modifiers, type, current, description);
    return;
  }
  DeclareVariables(context, code, name, modifiers, type, current, description);
}

void DeclareVariablesWithParse(PLContext* context, PLCodeStream& code, PLClass* current, PLDescription* description,
                               const PLParsedExpression& value, const PLVarDeclaration& first) {
  // The parse read the name from the same place, followed by its `=` (so
  // no function's group).
  code.SetCursor(first.nAfterName);
  if (current == nullptr && DeclareAgainFromParse(context, code, description, value, first)) {
    return;
  }
  DeclareVariables(context, code, first.pName, 0, context->GetBuiltins().pVar, current, description, &value, &first);
}

void ExecuteTypeStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current) {
  PLClass* type = nullptr;
  if (keyword == keywordVar) {
    type = context->GetBuiltins().pVar;
  } else if (keyword >= keywordBoolean && keyword <= keywordDouble) {
    type = context->GetBuiltins().primitives[keyword - keywordBoolean];
    if (type == nullptr) {
      RaiseConcatenated(context, g_keywordTexts[keyword], u" は定義されていない基本型です");
      return;
    }
    type = context->ParseArrayDimensions(code, type);
  }
  DeclareNames(context, code, 0, type, declareAll, current, context->GetStatementDescription());
}

void ExecuteModifierStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current) {
  uint32_t modifiers = ApplyModifier(0, keyword);
  while (IsModifierKeyword(KeywordOf(code.Peek()))) {
    modifiers = ApplyModifier(modifiers, KeywordOf(code.Next()));
  }
  PLCode* next = code.Peek();
  if (next == nullptr) {
    return;
  }
  PLDescription* description = context->GetStatementDescription();
  int32_t nextKeyword = KeywordOf(next);
  if (nextKeyword == keywordVar || nextKeyword == keywordVoid) {
    code.Next();
    PLClass* type = nextKeyword == keywordVar ? context->GetBuiltins().pVar : nullptr;
    DeclareNames(context, code, modifiers, type, declareAll, current, description);
    return;
  }
  if (nextKeyword >= 0 && !(nextKeyword >= keywordBoolean && nextKeyword <= keywordDouble)) {
    ExecuteStatement(context, code, current);
    return;
  }
  if (PLClass* type = context->ParseDeclarationType(code)) {
    DeclareNames(context, code, modifiers, type, declareAll, current, description);
    return;
  }
  context->RaiseException(u"アクセス修飾子が無効です");
}

// --- class, struct and function statements

namespace {

PLClass* AsDeclaredClass(PLObject* object) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  return target != nullptr && target->GetTypeCode() == typeClass ? static_cast<PLClass*>(target) : nullptr;
}

bool IsStructureClass(PLContext*, PLClass* type) { return AsStructureClass(type) != nullptr; }

// A new class named name, nested in outer (borrowed; the caller keeps the
// returned reference).
PLClass* NewScriptClass(PLContext* context, const char16_t* name, PLClass* outer) {
  auto* created = new PLClass(context->GetBuiltins().pClass, name);
  created->SetHeldByObjects(context->GetMachine());
  created->SetOuterClass(outer);
  return created;
}

// The class a `class` statement names: found, or made and defined in the
// top frame; *fresh is set for a new one. Null after raising.
PLClass* ResolveClassName(PLContext* context, const char16_t* name, PLClass* current, bool* fresh) {
  *fresh = false;
  if (PLObject* found = context->FindVariable(name)) {
    PLClass* type = AsDeclaredClass(found);
    context->ReleaseObject(found);
    if (type == nullptr) {
      RaiseConcatenated(context, name, u" はクラスではありません");
    }
    return type;
  }
  if (context->HasException()) {
    return nullptr;
  }
  if (PLClass* type = context->FindClass(name)) {
    return type;
  }
  PLClass* created = NewScriptClass(context, name, current);
  context->DefineVariable(name, created);
  context->ReleaseObject(created);
  *fresh = !context->HasException();
  return *fresh ? created : nullptr;
}

// A.B::C after the first name: each step a member class, made when missing.
PLClass* ResolveQualifiedClass(PLContext* context, PLCodeStream& code, PLClass* type) {
  while (code.NextOperator(operatorMember) != nullptr || code.NextOperator(operatorScope) != nullptr) {
    PLCodeSymbol* symbol = code.NextSymbol(nullptr);
    if (symbol == nullptr) {
      context->RaiseException(u"クラス名が指定されていません");
      return nullptr;
    }
    const char16_t* name = symbol->m_strName.GetString();
    PLObject* member = type->GetMember(context, name);
    PLClass* next = AsDeclaredClass(member);
    context->ReleaseObject(member);
    if (member != nullptr && next == nullptr) {
      RaiseConcatenated(context, name, u" はクラス名ではありません");
      return nullptr;
    }
    if (next == nullptr) {
      next = NewScriptClass(context, name, type);
      context->ReleaseObject(type->CreateMember(context, name, next));
    }
    type = next;
  }
  return type;
}

// extends and implements of a class being defined; false after raising.
bool ReadClassBases(PLContext* context, PLCodeStream& code, PLClass* type) {
  PLClass* base = context->GetBuiltins().pObject;
  if (code.NextKeyword(keywordExtends) != nullptr) {
    base = context->ParseDeclarationType(code);
    if (IsStructureClass(context, base)) {
      context->RaiseException(u"クラスが構造体から派生しています");
      return false;
    }
    if (base == nullptr) {
      context->RaiseException(u"派生元クラスの指定が不正です");
      return false;
    }
  }
  if (base != nullptr) {
    type->SetBaseClass(context, base);
  }
  if (context->HasException() || code.NextKeyword(keywordImplements) == nullptr) {
    return !context->HasException();
  }
  do {
    PLClass* interface = context->ParseDeclarationType(code);
    if (interface == nullptr) {
      context->RaiseException(u"実装インターフェースの指定が不正です");
      return false;
    }
    if (IsStructureClass(context, interface)) {
      context->RaiseException(u"クラスが構造体から派生しています");
      return false;
    }
    type->AddInterface(context, interface);
  } while (!context->HasException() && code.NextOperator(operatorComma) != nullptr);
  return !context->HasException();
}

void DefineClass(PLContext* context, PLCodeStream& code, PLClass* type) {
  if (type->GetDescription() == nullptr) {
    type->SetDescription(context->GetStatementDescription());
  }
  if (code.NextOperator(operatorSemicolon) != nullptr || !ReadClassBases(context, code, type)) {
    return;
  }
  type->Initialize(context);
  if (type->GetTemplate() == nullptr) {
    type->SetTemplate(new PLGenericObject(type, typeGenericObject));
  }
  PLParenthesis* body = code.NextGroup(PLParenthesis::bracketCurly);
  if (body == nullptr) {
    context->RaiseException(u"クラス実装がありません");
    return;
  }
  context->PushFrame(nullptr, PLObject::Retain(type), accessPrivate, false, nullptr);
  PLCodeStream inner(body);
  ExecuteStatements(context, inner, type);
  context->PopFrame();
  type->CompleteDefinition(context);
  code.NextOperator(operatorSemicolon);
}

// A structure class named name: found, or made and defined in the top
// frame. Null after raising.
PLStructuredPointerClass* ResolveStructureName(PLContext* context, const char16_t* name) {
  PLClass* type = nullptr;
  if (PLObject* found = context->FindVariable(name)) {
    type = AsDeclaredClass(found);
    context->ReleaseObject(found);
  } else if (!context->HasException()) {
    type = context->FindClass(name);
  }
  if (context->HasException()) {
    return nullptr;
  }
  if (type == nullptr) {
    auto* created = new PLStructuredPointerClass(context->GetBuiltins().pClass, name);
    created->SetHeldByObjects(context->GetMachine());
    context->DefineVariable(name, created);
    context->ReleaseObject(created);
    return context->HasException() ? nullptr : created;
  }
  PLStructuredPointerClass* structure = AsStructureClass(type);
  if (structure == nullptr) {
    RaiseConcatenated(context, name, u" は構造体ではありません");
  }
  return structure;
}

// extends (or implements) with the first structure as base and the others
// embedded; "Structure" when none is named. False after raising.
bool ReadStructureBases(PLContext* context, PLCodeStream& code, PLStructuredPointerClass* structure) {
  PLClass* base = context->GetBuiltins().pStructure;
  bool listed = code.NextKeyword(keywordExtends) != nullptr || code.NextKeyword(keywordImplements) != nullptr;
  bool first = true;
  while (listed) {
    PLClass* named = AsStructureClass(context->ParseDeclarationType(code));
    if (named == nullptr) {
      context->RaiseException(u"派生元構造体が不正です");
      return false;
    }
    if (first) {
      base = named;
      structure->SetBaseClass(context, base);
    } else {
      structure->AddInterface(context, named);
    }
    first = false;
    listed = !context->HasException() && (code.NextOperator(operatorComma) != nullptr ||
                                          code.NextKeyword(keywordImplements) != nullptr);
  }
  if (first) {
    structure->SetBaseClass(context, base);
  }
  return !context->HasException();
}

// The element count of a member's [n]: 0 without brackets; false after
// raising for a count that is not a positive integer.
bool ReadMemberCount(PLContext* context, PLCodeStream& code, uint32_t& count) {
  count = 0;
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketSquare);
  if (group == nullptr) {
    return true;
  }
  PLCodeStream inner(group);
  PLObject* value = context->Evaluate(inner, 0);
  int64_t number = 0;
  bool valid = value != nullptr && value->GetInteger(number) && number > 0 && number <= INT32_MAX;
  context->ReleaseObject(value);
  if (!valid && !context->HasException()) {
    context->RaiseException(u"構造体メンバの要素数が不正です");
  }
  count = valid ? static_cast<uint32_t>(number) : 0;
  return valid;
}

// The members of a structure body: "[modifiers] type name[n] [= value], ...;".
void DeclareStructureMembers(PLContext* context, PLCodeStream& code, PLStructuredPointerClass* structure) {
  while (!context->HasException() && code.Peek() != nullptr) {
    if (code.NextOperator(operatorSemicolon) != nullptr) {
      continue;
    }
    uint32_t modifiers = 0;
    while (IsModifierKeyword(KeywordOf(code.Peek()))) {
      modifiers = ApplyModifier(modifiers, KeywordOf(code.Next()));
    }
    PLClass* type = context->ParseDeclarationType(code);
    if (type == nullptr) {
      context->RaiseException(u"構造体メンバの型が不正です");
      return;
    }
    do {
      PLCodeSymbol* name = code.NextSymbol(nullptr);
      uint32_t count = 0;
      if (name == nullptr) {
        context->RaiseException(u"定義名が記述されていません");
        return;
      }
      if (!ReadMemberCount(context, code, count)) {
        return;
      }
      PLObject* value = code.NextOperator(operatorAssign) != nullptr ? context->Evaluate(code, 1) : nullptr;
      if (context->HasException()) {
        context->ReleaseObject(value);
        return;
      }
      structure->DefineMember(context, name->m_strName.GetString(), type, modifiers, count, value, nullptr);
    } while (!context->HasException() && code.NextOperator(operatorComma) != nullptr);
    if (!context->HasException() && code.NextOperator(operatorSemicolon) == nullptr && code.Peek() != nullptr) {
      context->RaiseException(u"構造体メンバの定義が ';' で終わっていません");
    }
  }
}

// A function object holding prototype with an empty "prototype" member.
PLFunctionObject* NewPrototypedFunction(PLContext* context, const char16_t* name, PLFunctionPrototype* prototype) {
  auto* function = new PLFunctionObject(context->GetBuiltins().pFunction);
  function->SetName(name);
  function->AddPrototype(prototype, true);
  context->ReleaseObject(function->SetMember(context, u"prototype", new PLDynamicObject(nullptr, typeDynamicObject)));
  return function;
}

}  // namespace

void ExecuteClassStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass* current) {
  code.NextKeyword(keywordNative);
  PLCodeSymbol* symbol = code.NextSymbol(nullptr);
  if (symbol == nullptr) {
    context->RaiseException(u"クラス名が指定されていません");
    return;
  }
  bool fresh = false;
  PLClass* type = ResolveClassName(context, symbol->m_strName.GetString(), current, &fresh);
  if (type == nullptr || fresh) {
    if (type != nullptr) {
      DefineClass(context, code, type);
    }
    return;
  }
  int32_t before = code.GetCursor();
  type = ResolveQualifiedClass(context, code, type);
  if (type == nullptr) {
    return;
  }
  if (code.GetCursor() != before) {
    if (code.NextOperator(operatorSemicolon) == nullptr) {
      context->RaiseException(u"クラス宣言の文末に ';' がありません");
    }
    return;
  }
  if (type->IsDefined()) {
    if (code.NextOperator(operatorSemicolon) == nullptr) {
      RaiseConcatenated(context, type->GetName(), u" クラスが二重定義されています");
    }
    return;
  }
  DefineClass(context, code, type);
}

void ExecuteStructStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLCodeSymbol* symbol = code.NextSymbol(nullptr);
  if (symbol == nullptr) {
    context->RaiseException(u"構造体名が指定されていません");
    return;
  }
  const char16_t* name = symbol->m_strName.GetString();
  PLStructuredPointerClass* structure = ResolveStructureName(context, name);
  if (structure == nullptr) {
    return;
  }
  if (structure->IsDefined()) {
    if (code.NextOperator(operatorSemicolon) == nullptr) {
      RaiseConcatenated(context, name, u" 構造体が二重定義されています");
    }
    return;
  }
  if (!ReadStructureBases(context, code, structure)) {
    return;
  }
  structure->Initialize(context);
  PLParenthesis* body = code.NextGroup(PLParenthesis::bracketCurly);
  if (body == nullptr) {
    context->RaiseException(u"構造体実装がありません");
    return;
  }
  PLCodeStream inner(body);
  DeclareStructureMembers(context, inner, structure);
  structure->CompleteMembers(context);
  code.NextOperator(operatorSemicolon);
}

void ExecuteFunctionStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass* current) {
  PLClass* returnClass = nullptr;
  PLCodeStream look = code;
  if (look.NextSymbol(nullptr) != nullptr && IsRoundGroup(look.Peek())) {
    returnClass = context->GetBuiltins().pVar;
  } else if (code.NextKeyword(keywordVoid) == nullptr) {
    returnClass = ReadDeclarationStart(context, code);
    if (returnClass == nullptr) {
      context->RaiseException(u"関数の評価型が不正です");
      return;
    }
  }
  PLCodeSymbol* symbol = code.NextSymbol(nullptr);
  PLParenthesis* group = symbol != nullptr ? code.NextGroup(PLParenthesis::bracketRound) : nullptr;
  if (group == nullptr) {
    context->RaiseException(u"関数名がありません");
    return;
  }
  PLFunctionPrototype* prototype = ParsePrototypeGroup(context, code, group, u"関数の引数の書式が不正です");
  uint32_t modifiers = 0;
  if (prototype == nullptr || !CompletePrototype(context, code, prototype, modifiers, returnClass, current,
                                                 context->GetStatementDescription())) {
    return;
  }
  const char16_t* name = symbol->m_strName.GetString();
  if (current != nullptr && current->FindFunction(name) != nullptr) {
    current->AddFunction(context, name, prototype, true);
    return;
  }
  PLFunctionObject* function = NewPrototypedFunction(context, name, prototype);
  if (current != nullptr) {
    current->SetFunction(context, name, function);
    return;
  }
  context->DefineVariable(name, function);
  context->ReleaseObject(function);
}

}  // namespace Palimor

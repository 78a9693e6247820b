// Palimor::PLNativeMethodStep: a native method statement run from its parse.
#include "common/palimor/pl_native_call_sites_step.h"

#include "common/palimor/pl_callee_hold.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_call_sites_fused.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_release.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace {

using StepEval = PLParsedExpression::Eval;
using StepOperand = PLParsedExpression::OperandKind;
using StepKindOf = PLParsedExpression::StepKind;

// The most arguments a statement's step reads (a drawing call's ten fit),
// and the most a loop's block of stores reads by name (the sites keep
// choices for as many).
constexpr int kStepArguments = 16;
constexpr int kStoreBlockArguments = 4;

// Whether the kept class answer of symbol (or else its look-up) says that
// it names no class: a class starts a declaration.
[[gnu::always_inline]] inline bool StepNamesNoClass(PLContext* context, const PLCodeSymbol* symbol) {
  PLClass* type = nullptr;
  const PLVirtualMachine* machine = context->GetMachine();
  if (machine != nullptr && !symbol->IsPath() &&
      symbol->GetCachedClass(machine, PLVirtualMachine::GetClassStamp(), &type)) {
    return type == nullptr;
  }
  return context->FindSymbolClass(symbol) == nullptr;
}

// The member symbol a member step reads (the parse keeps it: a member
// step is parsed only with its symbol), or null.
const PLCodeSymbol* MemberSymbolOf(const PLParsedExpression::Step& step) {
  return step.kind == StepKindOf::member ? step.symbol : nullptr;
}

// Whether the statement's parse is `.member(arguments)` with at most most
// arguments.
bool IsMethodCall(const StepEval& root, int most) {
  return root.operand == StepOperand::none && root.steps.size() == 2 && root.steps[0].kind == StepKindOf::member &&
         root.steps[0].op == operatorMember && root.steps[1].kind == StepKindOf::call &&
         root.steps[1].arguments.size() <= static_cast<size_t>(most);
}

// Whether an argument is a plain name or a literal alone.
bool IsPlainArgument(const StepEval& argument) {
  return argument.steps.empty() && !argument.plainFirst &&
         (argument.operand == StepOperand::symbol || argument.operand == StepOperand::literal);
}

// Whether the statement's parse is `.member(arguments)` with at most
// kStoreBlockArguments arguments, each a plain name or literal alone.
bool IsPlainMethodCall(const StepEval& root) {
  if (!IsMethodCall(root, kStoreBlockArguments)) {
    return false;
  }
  for (const auto& argument : root.steps[1].arguments) {
    if (!IsPlainArgument(*argument)) {
      return false;
    }
  }
  return true;
}

// value->Dereference() without its virtual calls where value is a
// structure or a variable's cell or reference holding one (no other kind
// of object answers these type codes or overrides the structure's own).
PLObject* DereferenceStructure(PLObject* value) {
  const int32_t type = value->GetTypeCode();
  if (type == typePointer || type == typeReference) {
    PLObject* target = static_cast<PLReference*>(value)->GetTarget();
    if (target != nullptr && target->GetTypeCode() == typeStructuredPointer) {
      return target;
    }
  } else if (type == typeStructuredPointer) {
    return value;
  }
  return value->Dereference();
}

// What receiver (through its cells and references) is to the general
// reading's walk of the statement's first member (a declaration's type
// path): a plain script object or a native object (whose members are only
// its own table's) without a member of its own named member gives nothing
// there, and a map (a dynamic object) without an entry of that name gives
// an empty placeholder or nothing; the member step takes the class's
// function first.
enum class OwnMembers { none, noneForNatives, some };

// A map's answer: no entry, as the sites last found under the map's
// version, or the entries' look-up (under the lock: another thread may
// change them meanwhile), an absence kept for the next round.
OwnMembers MapMembersOf(PLNativeCallSites& sites, PLMemberTable& members, const PLCodeSymbol* member) {
  const uint64_t serial = member->GetSerial();
  if (sites.WasAbsentAt(serial, members.GetVersion())) {
    return OwnMembers::noneForNatives;
  }
  PLMemberLock lock;
  if (members.FindEntry(member->m_strName.GetString(), member->m_strName.GetLength(), member->m_nHash) != nullptr) {
    return OwnMembers::some;
  }
  sites.KeepAbsent(serial, members.GetVersion());
  return OwnMembers::noneForNatives;
}

// A script object's answer: no entry, as the sites last found under the
// table's version (read before the look-up: a name added meanwhile moves it
// on), or the entries' look-up, an absence kept for the next call.
OwnMembers ObjectMembersOf(PLNativeCallSites& sites, const PLMemberTable& members, const PLCodeSymbol* member) {
  const uint64_t serial = member->GetSerial();
  const uint64_t version = members.GetVersion();
  if (sites.WasAbsentAt(serial, version)) {
    return OwnMembers::none;
  }
  if (members.FindEntry(member->m_strName.GetString(), member->m_strName.GetLength(), member->m_nHash) != nullptr) {
    return OwnMembers::some;
  }
  sites.KeepAbsent(serial, version);
  return OwnMembers::none;
}

OwnMembers OwnMembersOf(PLNativeCallSites& sites, PLObject* receiver, const PLCodeSymbol* member) {
  PLObject* target = receiver;
  while (target != nullptr && (target->GetTypeCode() == typeReference || target->GetTypeCode() == typePointer)) {
    target = static_cast<PLReference*>(target)->GetTarget();
  }
  const VKLRuntimeClass* kind = target != nullptr ? target->GetRuntimeClass() : nullptr;
  if (kind == &PLDynamicObject::m_RuntimeClass) {
    return MapMembersOf(sites, static_cast<PLDynamicObject*>(target)->GetMembers(), member);
  }
  const char16_t* name = member->m_strName.GetString();
  const unsigned length = member->m_strName.GetLength();
  // Every kind of native object reads its members as the base class does.
  const bool native = kind == &PLNativeObject::m_RuntimeClass ||
                      (target != nullptr && target->GetTypeCode() == typeOther &&
                       target->IsKindOf(&PLNativeObject::m_RuntimeClass));
  if ((kind != &PLGenericObject::m_RuntimeClass && !native) ||
      static_cast<PLGenericObject*>(target)->GetMembers().FindEntry(name, length, member->m_nHash) != nullptr) {
    return OwnMembers::some;
  }
  return native ? OwnMembers::noneForNatives : OwnMembers::none;
}

// Whether every overload of function is a native one: a choice among them
// never runs a script body.
bool HasNativeOverloadsAlone(PLFunctionObject* function) {
  const PLFunctionObject::OverloadView overloads = function->GetOverloads();
  for (int32_t i = 0; i < overloads.GetCount(); ++i) {
    if (overloads.Get(i)->m_pfnNative == nullptr) {
      return false;
    }
  }
  return overloads.GetCount() > 0;
}

// The `this` the general reading's call of a method found on the object
// self that variable held takes once the arguments ran (PLCallReceiver):
// the variable while it still holds self, else a new reference to self
// (made: owned by the caller).
PLObject* ReceiverAfterArguments(PLContext* context, PLObject* variable, PLObject* self, PLObject*& made) {
  made = nullptr;
  if (variable == self) {
    return variable;
  }
  PLObject* now = AcquireDereferenced(context, variable);
  context->ReleaseObject(now);
  if (now == self) {
    return variable;
  }
  made = context->NewReference(PLObject::Retain(self));
  return made;
}

using Mixed = PLMixedArithmetic::Value;

// The Integer arithmetic operator (no comparison) that operator code op
// calls, or -1.
int ArithmeticOperatorOf(int32_t op) {
  const int binary = PLIntegerOperation::BinaryOperatorOf(op);
  return binary >= 0 && !IsComparison(static_cast<PLBinaryOperator>(binary)) ? binary : -1;
}

// Whether the right side of binary is an Integer literal alone, a name
// alone, or a name and an Integer literal or a name with an arithmetic
// operator between them (`i % 3`): what ReadRight reads.
bool IsPlainRight(const PLParsedExpression::Step& binary) {
  if (binary.literal != nullptr) {
    return PLIntegerOperation::AsInteger(binary.literal) != nullptr;
  }
  if (binary.right == nullptr) {
    return false;
  }
  const StepEval& right = *binary.right;
  if (right.operand != StepOperand::symbol) {
    return false;
  }
  if (right.operandAlone) {
    return right.constant == PLConstantName::none;
  }
  return right.plainAlone && ArithmeticOperatorOf(right.plainOp) >= 0 &&
         (right.plainSymbol || right.plainIntegerOp >= 0);
}

// The value of the right side of binary (IsPlainRight) from the Integers
// and Numbers its names hold, read under their cells' locks, the operator
// applied as the value classes apply it; false where a name holds no
// variable or another kind of value, or the operator would raise.
bool ReadRight(PLContext* context, const PLParsedExpression::Step& binary, Mixed& value) {
  if (binary.literal != nullptr) {
    PLMixedArithmetic::Integer(PLIntegerOperation::AsInteger(binary.literal)->GetValue(), value);
    return true;
  }
  const StepEval& right = *binary.right;
  Mixed other;
  if (!right.operandAlone) {
    if (!right.plainSymbol) {
      PLMixedArithmetic::Integer(right.plainRightInteger, other);
    } else {
      PLObject* found = context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(right.plainRight));
      if (found == nullptr || !PLMixedArithmetic::Read(found, other)) {
        return false;
      }
    }
  }
  PLObject* found = context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(right.token));
  if (found == nullptr || !PLMixedArithmetic::Read(found, value)) {
    return false;
  }
  if (right.operandAlone) {
    return true;
  }
  const auto op = static_cast<PLBinaryOperator>(ArithmeticOperatorOf(right.plainOp));
  if (!PLMixedArithmetic::ApplyOnTop(op, value, other)) {
    return false;
  }
  value = other;
  return true;
}

}  // namespace

void PLKeptCall::Drop() {
  // Emptied first: an end a release runs never finds anything here.
  PLObject* held[2 + 2 * kArguments] = {pReceiver, pSelf};
  for (int i = 0; i < kArguments; ++i) {
    held[2 + 2 * i] = args[i];
    held[3 + 2 * i] = targets[i];
    args[i] = nullptr;
    targets[i] = nullptr;
  }
  pSite = nullptr;
  pReceiver = nullptr;
  pSelf = nullptr;
  for (PLObject* object : held) {
    PLObject::Release(object);
  }
}

// The pieces of one run, read before anything is done.
struct PLNativeMethodStepRun {
  // How an argument's look-up ended.
  enum class Read { found, unknown, raised };

  explicit PLNativeMethodStepRun(PLContext* context) : pContext(context) {}

  PLContext* pContext;
  PLObject* pReceiver = nullptr;  // the variable
  bool bReceiverHeld = false;     // a reference of the run's own
  PLFunctionObject* pFunction = nullptr;
  // The receiver dereferenced, with a reference of the run's own: another
  // thread may store into the variable and release its old value meanwhile.
  PLObject* pSelf = nullptr;
  // The first nCount of each are set (Add), the targets when a kept
  // overload was found.
  PLObject* args[kStepArguments];
  PLObject* targets[kStepArguments];  // dereferenced
  bool held[kStepArguments];  // a reference of the run's own (a look-up's, a literal's copy)
  bool literal[kStepArguments];
  // A reference taken on a plain value read where its table holds it (a
  // typed variable's own number or String): a native that keeps its
  // argument sees another holder and keeps a copy, as it would of the value
  // the general reading's evaluation holds.
  bool lent[kStepArguments];
  int nCount = 0;
  PLNameAnswerCache* pPinned = nullptr;  // pinned while the statement borrows a global of its answers
  const PLKeptNames* pKept = nullptr;    // a loop's answers for the round, or null
  PLKeptCall* pKeptCall = nullptr;       // where a kernel's run is kept, or null
  uint64_t nMemberStamp = 0;             // the class stamp before the member was found
  bool bNotKept = false;                 // the site keeps no choice yet
  bool bKernelRan = false;
  // From the first argument the step does not read itself on, every
  // argument is evaluated as the general reading evaluates it (script code
  // may run), with everything read before held, the method held and the
  // call's `this` taken as the general reading takes it.
  bool bEvaluating = false;

  static bool HasRoomIn(const PLContext* context) {
    return context->m_nEvaluateDepth + 2 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
  }
  bool HasRoom() const { return HasRoomIn(pContext); }

  // Whether prototype runs as a plain native on receiver: no monitor, a
  // receiver it may be called on, and nothing a call's state save would
  // keep.
  static bool RunsBareOn(const PLContext* context, PLObject* receiver, const PLFunctionPrototype* prototype) {
    const uint32_t flags = prototype->m_nFlags;
    return prototype->m_pfnNative != nullptr && (flags & PLFunctionPrototype::flagSynchronized) == 0 &&
           (!receiver->IsConst() || (flags & PLFunctionPrototype::flagConst) != 0) && RunsBareIn(context);
  }
  // The context's part of it.
  static bool RunsBareIn(const PLContext* context) {
    return context->GetControlState() == controlNone && context->m_pReturnValue == nullptr;
  }

  // The variable of symbol as the statement's look-up finds it: borrowed
  // where a frame's table holds it (and so the whole statement) or a kept
  // answer holds it (a global: the answers are pinned from then on), else
  // a reference of the full look-up. Null when it is no variable.
  PLObject* Find(const PLCodeSymbol* symbol, bool& reference) {
    reference = false;
    PLContext* context = pContext;
    if (pKept != nullptr) {
      if (PLObject* kept = pKept->Find(context, symbol)) {
        return kept;
      }
    }
    if (context->m_pNameAnswers == nullptr) {
      context->m_pNameAnswers = PLNameAnswerCache::Make();
    }
    PLNameAnswer& answer = context->m_pNameAnswers->SlotOf(symbol);
    PLObject* value = answer.Holds(symbol, context->m_nFrameStamp) ? answer.Value()
                                                                   : context->WalkPlainFrames(symbol, answer);
    if (value != nullptr) {
      return value;
    }
    if (PLObject* global = answer.BorrowedGlobal(symbol)) {
      // Whatever the answers let go of from here on stays alive to the
      // statement's end (ReleaseHeld).
      if (pPinned == nullptr) {
        pPinned = context->m_pNameAnswers;
        pPinned->Pin();
      }
      return global;
    }
    reference = true;
    // A global the answer names (a native object) is taken with a reference.
    if (answer.global.IsNamed()) {
      if (PLObject* named = answer.KeptGlobal(symbol)) {
        return named;
      }
    }
    // FindVariable's own way after its peek found nothing.
    return context->FindVariableKeyed(symbol->m_strName.GetString(), symbol->m_strName.GetLength(), symbol->m_nHash);
  }

  // The public native method the member step finds on the receiver; false
  // when the general reading is to decide.
  bool FindMethod(const PLParsedExpression::Step& step) {
    const PLCodeSymbol* member = MemberSymbolOf(step);
    PLObject* target = AcquireDereferenced(pContext, pReceiver);
    pSelf = target;
    PLClass* type = target != nullptr ? target->GetClass() : nullptr;
    // The statement walks no path whose first member is surely nothing. A
    // script object's is only when the method is a script one alone.
    if (member == nullptr || type == nullptr) {
      return false;
    }
    // (The type code first: a native object or a map leaves at one test.)
    if (pKept == nullptr && target->GetTypeCode() == typeGenericObject &&
        target->GetRuntimeClass() == &PLGenericObject::m_RuntimeClass) {
      return FindObjectMethod(static_cast<PLGenericObject*>(target), type, member);
    }
    // A native object's or a map's is for a method of native overloads
    // alone, which it calls as an array's or a structure's.
    const bool walked = !HasNoMemberOfHash(target, member->m_nHash);
    const OwnMembers own =
        walked ? OwnMembersOf(pContext->GetNativeCallSites(), target, member) : OwnMembers::none;
    if (own == OwnMembers::some || (own == OwnMembers::none && walked && pKept != nullptr)) {
      return false;
    }
    nMemberStamp = PLVirtualMachine::GetClassStamp();
    PLObject* found = pContext->GetNativeCallSites().FindClassFunction(type, member);
    if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic) {
      return false;
    }
    pFunction = static_cast<PLFunctionObject*>(found);
    if (own == OwnMembers::noneForNatives) {
      return HasNativeOverloadsAlone(pFunction);
    }
    return !walked || CallsScriptAlone();
  }

  // FindMethod on a script object outside a loop's kept answers: its walk
  // of the member is its own table's, so the class's public function of
  // the name is called where the table holds no entry of it and the
  // function is of one script prototype (CallsScriptAlone).
  bool FindObjectMethod(PLGenericObject* target, const PLClass* type, const PLCodeSymbol* member) {
    PLNativeCallSites& sites = pContext->GetNativeCallSites();
    nMemberStamp = PLVirtualMachine::GetClassStamp();
    if (PLFunctionObject* kept =
            sites.FindKeptMethod(member->GetSerial(), type, target->GetMembers().GetVersion(), nMemberStamp)) {
      pFunction = kept;
      return CallsScriptAlone();
    }
    if (ObjectMembersOf(sites, target->GetMembers(), member) == OwnMembers::some) {
      return false;
    }
    PLObject* found = sites.FindClassFunction(type, member);
    if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic) {
      return false;
    }
    pFunction = static_cast<PLFunctionObject*>(found);
    return CallsScriptAlone();
  }

  // The arguments in their order, as evaluating them finds them.
  Read ReadArguments(const PLParsedExpression::Step& step) {
    for (const auto& argument : step.arguments) {
      const bool plain = IsPlainArgument(*argument) &&
                         (argument->operand != StepOperand::symbol || argument->constant == PLConstantName::none);
      if (bEvaluating || !plain) {
        const Given given = plain ? ReadHeld(step, *argument) : Given::none;
        if (given == Given::raised || (given == Given::none && !Evaluate(step, *argument))) {
          return pContext->HasException() ? Read::raised : Read::found;
        }
        continue;
      }
      PLObject* value = nullptr;
      bool reference = false;
      bool isLent = false;
      const bool isLiteral = argument->operand != StepOperand::symbol;
      if (!isLiteral) {
        value = Find(static_cast<const PLCodeSymbol*>(argument->token), reference);
        if (value != nullptr && !reference && value->GetTypeCode() <= typeString) {
          PLObject::Retain(value);
          isLent = true;
        }
      } else {
        value = static_cast<PLCodeLiteral*>(argument->token)->m_pValue;
      }
      if (value == nullptr) {
        return pContext->m_pException != nullptr ? Read::raised : Read::unknown;
      }
      Add(value, reference, isLiteral, isLent);
    }
    return Read::found;
  }
  void Add(PLObject* value, bool isHeld, bool isLiteral = false, bool isLent = false) {
    held[nCount] = isHeld;
    literal[nCount] = isLiteral;
    lent[nCount] = isLent;
    args[nCount++] = value;
  }

  // The argument `name.member(arguments) op right` (a method call first, one
  // binary step of an arithmetic operator after it, right as IsPlainRight
  // reads it: `m.get(k) + i % 3`) as the call's loop evaluates it: the call
  // made as the member step makes it (PLNativeMethodStep::Evaluate) on the
  // variable the name's kept answer holds, then, where its value and right's
  // are Integers or Numbers, the operator applied to the values as the value
  // classes apply it (PLMixedArithmetic) into a new value; for any other
  // value the rest of the steps the general way. False with nothing done
  // where the general reading is to read the whole argument (another form,
  // no kept answer, the level past the cap, Integers made as Numbers).
  static bool EvaluateCalledArithmetic(PLContext* context, const PLParsedExpression::Step& call,
                                         const StepEval& argument, PLObject*& value) {
    if (!argument.methodFirst || argument.operand != StepOperand::symbol || argument.constant != PLConstantName::none ||
        argument.steps.size() != 3 || argument.steps[2].kind != StepKindOf::binary ||
        (context->GetOptions() & PLContext::optionIntegerAsNumber) != 0 || context->m_pNameAnswers == nullptr ||
        context->m_pException != nullptr) {
      return false;
    }
    const PLParsedExpression::Step& binary = argument.steps[2];
    const int op = ArithmeticOperatorOf(binary.op);
    if (op < 0 || !IsPlainRight(binary)) {
      return false;
    }
    // As the loop reads an argument: the position of the call's list, then
    // the evaluation's level and no member container.
    context->SetCurrentPosition(call.group, context->GetCurrentPosition().nOffset);
    const PLParsedEvaluator::EvaluateDepth depth(context->m_nEvaluateDepth);
    const auto* symbol = static_cast<const PLCodeSymbol*>(argument.token);
    PLObject* variable = context->m_pNameAnswers->SlotOf(symbol).HeldValue(symbol, context->GetFrameStamp());
    if (depth.TooDeep() || variable == nullptr) {
      return false;
    }
    context->SetMemberContainer(nullptr);
    PLObject::Retain(variable);
    PLObject* called = nullptr;
    if (!PLNativeMethodStep::Evaluate(context, argument, variable, called)) {
      value = PLParsedEvaluator::RunStepsFrom(context, argument, 0, variable);
      return true;
    }
    if (context->m_pException != nullptr) {
      context->ReleaseObject(called);
      value = nullptr;
      return true;
    }
    if (called == nullptr) {
      value = PLParsedEvaluator::RunStepsFrom(context, argument, 2, context->NewPointer(nullptr, nullptr));
      return true;
    }
    context->SetMemberContainer(nullptr);
    // A right side that is evaluated counts a level of its own.
    const bool evaluated = binary.literal == nullptr;
    Mixed left;
    Mixed result;  // the right side's value, then left op right
    if ((evaluated && context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) ||
        !PLMixedArithmetic::Read(called, left) || !ReadRight(context, binary, result) ||
        !PLMixedArithmetic::ApplyOnTop(static_cast<PLBinaryOperator>(op), left, result)) {
      value = PLParsedEvaluator::RunStepsFrom(context, argument, 2, called);
      return true;
    }
    context->ReleaseObject(called);
    value = result.kind == Mixed::real ? context->NewReal(result.rReal) : context->NewInteger64(result.nInteger);
    return true;
  }

  // The next argument as the general reading evaluates it, at the level
  // of the statement's evaluation; false when none is given (raised, or
  // the reading's loop would stop there).
  [[gnu::noinline]] bool Evaluate(const PLParsedExpression::Step& step, const StepEval& argument) {
    if (!bEvaluating) {
      StartEvaluating();
    }
    PLParsedEvaluator::EvaluateDepth depth(pContext->m_nEvaluateDepth);
    PLObject* value = nullptr;
    if (!EvaluateCalledArithmetic(pContext, step, argument, value)) {
      value = PLParsedEvaluator::EvaluateArgument(pContext, step, argument);
    }
    if (value == nullptr) {
      return false;
    }
    Add(value, true);
    return true;
  }
  // A plain argument once arguments are evaluated, read as evaluating it
  // reads it, with a reference of the run's own: none when it is left to
  // the evaluation (a name of no variable, which may be a class).
  enum class Given { value, none, raised };
  [[gnu::noinline]] Given ReadHeld(const PLParsedExpression::Step& step, const StepEval& argument) {
    if (!bEvaluating) {
      StartEvaluating();
    }
    PLContext* context = pContext;
    context->SetCurrentPosition(step.group, context->m_currentPosition.nOffset);
    context->SetMemberContainer(nullptr);
    PLObject* value = nullptr;
    if (argument.operand == StepOperand::symbol) {
      bool reference = false;
      value = Find(static_cast<const PLCodeSymbol*>(argument.token), reference);
      if (value == nullptr) {
        return context->HasException() ? Given::raised : Given::none;
      }
      if (!reference) {
        PLObject::Retain(value);
      }
    } else {
      PLObject* literal = static_cast<PLCodeLiteral*>(argument.token)->m_pValue;
      value = literal != nullptr ? literal->CloneDeep(context) : nullptr;
      if (value == nullptr) {
        return context->HasException() ? Given::raised : Given::none;
      }
    }
    Add(value, true);
    return Given::value;
  }
  void StartEvaluating() {
    bEvaluating = true;
    CopyLiterals();
    HoldAll();
    PLObject::Retain(pFunction);
    // The member step's container is taken by the call's `this`, which is
    // the object the receiver named before the arguments (pSelf, held).
    pContext->SetMemberContainer(nullptr);
  }
  // The call once arguments were evaluated, as the general reading makes it
  // (a raise among them leaves it out): the site's kept native overload
  // runs bare on the object the receiver named before them, as the call's
  // state save would find nothing to keep (RunsBare).
  [[gnu::noinline]] void CallEvaluated(const PLParsedExpression::Step& call) {
    if (pContext->HasException()) {
      return;
    }
    bool anew = false;
    PLFunctionPrototype* kept =
        pContext->GetNativeCallSites().FindKept(&call, pFunction, args, nCount, anew, nullptr, nullptr);
    if (kept != nullptr && RunsBare(kept)) {
      pContext->SetMemberContainer(nullptr);
      pContext->ReleaseObject(CallBare(kept));
      return;
    }
    PLObject* made = nullptr;
    PLObject* receiver = ReceiverAfterArguments(pContext, pReceiver, pSelf, made);
    {
      // StartEvaluating's reference on the function outlasts the call.
      PLCalleeHold hold(pContext, pFunction, PLCalleeHold::Lent{});
      pContext->ReleaseObject(CallFunctionAtSite(pContext, &call, pFunction, receiver, args, nCount));
    }
    pContext->ReleaseObject(made);
  }

  // A literal argument is its own copy, as evaluating it makes one.
  void CopyLiterals() {
    for (int i = 0; i < nCount; ++i) {
      if (literal[i]) {
        args[i] = args[i]->CloneDeep(pContext);
        held[i] = true;
        literal[i] = false;
      }
    }
  }
  void ReleaseHeld() {
    for (int i = 0; i < nCount; ++i) {
      if (held[i]) {
        pContext->ReleaseObject(args[i]);
      }
      if (lent[i]) {
        pContext->ReleaseObject(args[i]);
      }
    }
    pContext->ReleaseObject(pSelf);
    if (bReceiverHeld) {
      pContext->ReleaseObject(pReceiver);
    }
    if (pPinned != nullptr) {
      pPinned->Unpin();
    }
    if (bEvaluating) {
      pContext->ReleaseObject(pFunction);
    }
  }

  bool RunsBare(const PLFunctionPrototype* prototype) const { return RunsBareOn(pContext, pReceiver, prototype); }

  // Keeps the kernel's run at site for the loop's next round, when every
  // name came from the loop's answers and no argument is a literal.
  void KeepKernelRun(const void* site) {
    if (pKeptCall == nullptr || pKept == nullptr || nCount > PLKeptCall::kArguments || bReceiverHeld ||
        pPinned != nullptr) {
      return;
    }
    for (int i = 0; i < nCount; ++i) {
      if (held[i] || literal[i]) {
        return;
      }
    }
    PLKeptCall& kept = *pKeptCall;
    kept.Drop();
    kept.pSite = site;
    kept.nSiteKeeps = pContext->GetNativeCallSites().GetKeeps();
    kept.nStamp = nMemberStamp;
    kept.pFunction = pFunction;
    kept.pClass = pSelf->GetClass();
    kept.pReceiver = PLObject::Retain(pReceiver);
    kept.pSelf = PLObject::Retain(pSelf);
    for (int i = 0; i < nCount; ++i) {
      kept.args[i] = PLObject::Retain(args[i]);
      kept.targets[i] = PLObject::Retain(targets[i]);
    }
    kept.nCount = nCount;
  }

  // prototype's native called as CallPrototype calls it, where the state
  // it saves and restores is the statement's none.
  PLObject* CallBare(PLFunctionPrototype* prototype) { return CallBareOn(pContext, prototype, pSelf, args, nCount); }
  // The same on self (dereferenced).
  static PLObject* CallBareOn(PLContext* context, PLFunctionPrototype* prototype, PLObject* self,
                              PLObject* const* args, int count) {
    const int32_t depth = context->m_nEvaluateDepth;
    context->m_nEvaluateDepth = 0;
    PLObject* result = nullptr;
    if (self != nullptr && self->GetTypeCode() == typeOther) {
      // Only a native object's calls are counted (the hold tests no other).
      PLNativeObject::CallHold hold(self);
      result = prototype->m_pfnNative(context, prototype->m_nUserData, self, args, count);
    } else {
      result = prototype->m_pfnNative(context, prototype->m_nUserData, self, args, count);
    }
    context->m_nEvaluateDepth = depth;
    const int32_t state = context->GetControlState();
    if (state != controlNone && state != controlStop) {
      context->SetControlState(controlNone);
    }
    return result;
  }
  // A name argument alone as the general reading's argument reads it where
  // the name's kept answer holds (the variable, or the global the answer
  // keeps), with a reference; null where that reading is to read it (no
  // answer that holds, a member container left by an earlier argument, the
  // level past the cap, a name that may read as a constant).
  static PLObject* HeldNameArgument(PLContext* context, const PLParsedExpression::Step& call,
                                    const StepEval& argument) {
    PLNameAnswerCache* answers = context->m_pNameAnswers;
    if (!argument.operandAlone || argument.operand != StepOperand::symbol ||
        argument.constant != PLConstantName::none || answers == nullptr || context->m_pMemberContainer != nullptr ||
        context->m_pException != nullptr ||
        context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
      return nullptr;
    }
    const auto* symbol = static_cast<const PLCodeSymbol*>(argument.token);
    PLObject* value = answers->SlotOf(symbol).HeldValue(symbol, context->GetFrameStamp());
    if (value != nullptr) {
      context->SetCurrentPosition(call.group, context->m_currentPosition.nOffset);
    }
    return PLObject::Retain(value);
  }
  // Whether a look-up left a member container (a class-level member's).
  static bool HasContainer(const PLContext* context) { return context->m_pMemberContainer != nullptr; }

  // prototype's call with the arguments' references handed over when each
  // is one of the run's own alone (held, not lent), as a named call hands
  // its evaluated ones: a parameter's cell then takes it instead of one of
  // its own, and the run no longer lets go of those taken.
  PLObject* CallHanding(PLFunctionPrototype* prototype) {
    PLObject* handed[kStepArguments];
    for (int i = 0; i < nCount; ++i) {
      if (!held[i] || lent[i]) {
        return pContext->CallPrototypeOnReceiver(prototype, pReceiver, pSelf, args, nCount);
      }
      handed[i] = args[i];
    }
    PLObject* result = pContext->CallPrototypeOnReceiver(prototype, pReceiver, pSelf, args, nCount, handed);
    for (int i = 0; i < nCount; ++i) {
      held[i] = handed[i] != nullptr;
    }
    return result;
  }

  // The statement's call; site is the call's parsed node. The statement
  // lets go of the value, so a kept choice with a structure kernel runs as
  // its kernel.
  PLObject* Call(const void* site, PLFunctionPrototype* prototype) {
    if (prototype == nullptr) {
      // A choice made anew may call a script body, which could replace the
      // method: it is held through the call, as the member step holds it.
      // A method of one prototype is that prototype's call where it takes
      // the arguments, as the choice among overloads would make it.
      PLCalleeHold hold(pContext, pFunction);
      PLFunctionPrototype* sole = pFunction->GetOverloads().GetSole();
      if (sole == nullptr || !sole->Accepts(args, nCount)) {
        return pContext->CallOverloadedOnReceiver(pFunction, pReceiver, pSelf, args, nCount);
      }
      return CallHanding(sole);
    }
    if (RunsBare(prototype)) {
      if (pContext->GetNativeCallSites().RunKernel(pContext, site, pSelf, targets, nCount)) {
        bKernelRan = true;
        KeepKernelRun(site);
        return nullptr;
      }
      return CallBare(prototype);
    }
    // The run holds what the receiver stood for until the call is done.
    return pContext->CallPrototypeOnReceiver(prototype, pReceiver, pSelf, args, nCount);
  }

  // The statement from its receiver on; false with nothing done when the
  // general reading is to run it.
  bool RunCall(const PLParsedExpression& rest) {
    const PLParsedExpression::Step& call = rest.GetRoot().steps[1];
    if (!FindMethod(rest.GetRoot().steps[0])) {
      return false;
    }
    // Evaluating each argument sets the position into the call's group.
    const PLPosition position = pContext->m_currentPosition;
    if (!call.arguments.empty()) {
      pContext->SetCurrentPosition(call.group, position.nOffset);
    }
    const Read read = ReadArguments(call);
    if (bEvaluating) {
      CallEvaluated(call);
      return true;
    }
    // The overload kept at the site; a first call leaves it to the general
    // reading, which keeps it.
    bool anew = false;
    PLNativeCallSites& sites = pContext->GetNativeCallSites();
    PLFunctionPrototype* prototype =
        read == Read::found ? sites.FindKept(&call, pFunction, args, nCount, anew, targets, nullptr) : nullptr;
    const bool script = read == Read::found && prototype == nullptr && CallsScriptAlone();
    if (read == Read::unknown || (read == Read::found && prototype == nullptr && !anew && !script)) {
      bNotKept = read == Read::found;
      pContext->SetCurrentPosition(position);
      return false;
    }
    pContext->SetMemberContainer(nullptr);
    if (read == Read::found) {
      CopyLiterals();
      if (script) {
        HoldAll();
      }
      pContext->ReleaseObject(Call(&call, prototype));
    }
    return true;
  }

  // A method of one script prototype, outside a loop's kept answers: no
  // site keeps its choice, and the general reading would only find the same
  // member and call it as Call does (the prototype's own test of the
  // arguments, or the refusal's error).
  bool CallsScriptAlone() const {
    if (pKept != nullptr) {
      return false;
    }
    const PLFunctionPrototype* sole = pFunction->GetOverloads().GetSole();
    return sole != nullptr && sole->m_pfnNative == nullptr;
  }
  // Before a script body runs: the receiver and every argument held by a
  // reference of the run's own, as the general reading's evaluation holds
  // them, so that nothing the body does to the frames or the answers can
  // free them; the answers need no pin then.
  void HoldAll() {
    for (int i = 0; i < nCount; ++i) {
      if (!held[i]) {
        PLObject::Retain(args[i]);
        held[i] = true;
      }
    }
    if (!bReceiverHeld) {
      PLObject::Retain(pReceiver);
      bReceiverHeld = true;
    }
    if (pPinned != nullptr) {
      pPinned->Unpin();
      pPinned = nullptr;
    }
  }

  // The statement of receiver symbol, its form known to be a plain method
  // call; classTested: the symbol's class answer is known to say no class.
  bool RunStatement(const PLCodeSymbol* symbol, const PLParsedExpression& rest, bool classTested) {
    if (!HasRoom() || (!classTested && !StepNamesNoClass(pContext, symbol))) {
      return false;
    }
    pReceiver = Find(symbol, bReceiverHeld);
    if (pReceiver == nullptr) {
      // The statement's look-up of its name raised: it ends there.
      if (!pContext->HasException()) {
        return false;
      }
      pContext->SetMemberContainer(nullptr);
      return true;
    }
    const bool ran = RunCall(rest);
    ReleaseHeld();
    return ran;
  }
};

bool PLNativeMethodStep::Run(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                             const PLParsedExpression& rest) {
  // Most statements are no method call: they leave before the run's state
  // is set up.
  if (!IsMethodCall(rest.GetRoot(), kStepArguments)) {
    return false;
  }
  PLNativeMethodStepRun run{context};
  if (!run.RunStatement(symbol, rest, false)) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

namespace {

// PLContext::ReleaseObject, inline at each of the expression call's ends:
// most calls let go of no object there, only of references.
[[gnu::always_inline]] inline void LetGo(PLContext* context, PLObject* object) {
  if (object != nullptr && (object->IsSoleReference() || object->DropRef() <= 0)) {
    EndUnreferencedObject(object, context);
  }
}

// The call of the method function found on self, held by variable, with
// its arguments evaluated.
PLObject* CallFoundMethod(PLContext* context, const PLParsedExpression::Step& call, PLFunctionObject* function,
                          PLObject* variable, PLObject* self, PLObject** args, int count) {
  bool anew = false;
  PLNativeCallSites& sites = context->GetNativeCallSites();
  PLObject* targets[PLParsedExpression::kFewArguments];
  const PLNativeCallSites::Site* way = nullptr;
  PLFunctionPrototype* kept = sites.FindKept(&call, function, args, count, anew, targets, &way);
  // The `this` the call would take is const only when the variable is
  // (a const variable is never re-pointed, and a new reference is not).
  if (kept != nullptr && PLNativeMethodStepRun::RunsBareOn(context, variable, kept)) {
    if (PLObject* result = PLNativeCallSites::RunKernelForValueAt(context, *way, self, targets, count)) {
      return result;
    }
    if (context->HasException()) {
      return nullptr;
    }
    return PLNativeMethodStepRun::CallBareOn(context, kept, self, args, count);
  }
  PLObject* made = nullptr;
  PLObject* receiver = ReceiverAfterArguments(context, variable, self, made);
  PLObject* result = nullptr;
  {
    // The statement's reference on the function outlasts the call.
    PLCalleeHold hold(context, function, PLCalleeHold::Lent{});
    // The call may take the arguments' references (those it took are null).
    result = CallFunctionAtSite(context, &call, function, receiver, args, count, args);
  }
  context->ReleaseObject(made);
  return result;
}

}  // namespace

bool PLNativeMethodStep::Evaluate(PLContext* context, const StepEval& eval, PLObject* left, PLObject*& value) {
  // A look-up that hands on a container (a class-level member) is left to
  // the general reading, and so is a value read with an exception pending.
  if (PLNativeMethodStepRun::HasContainer(context) || context->HasException()) {
    return false;
  }
  // Held from here: another thread may store into the variable, and the
  // arguments may assign it.
  PLObject* self = AcquireDereferenced(context, left);
  PLClass* type = self != nullptr ? self->GetClass() : nullptr;
  PLObject* found =
      type != nullptr ? context->GetNativeCallSites().FindClassFunction(type, eval.steps[0].symbol) : nullptr;
  if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic) {
    context->ReleaseObject(self);
    return false;
  }
  // The method is held as the member step holds it, through the call.
  auto* function = static_cast<PLFunctionObject*>(PLObject::Retain(found));
  const PLParsedExpression::Step& call = eval.steps[1];
  PLObject* args[PLParsedExpression::kFewArguments];
  int count = 0;
  for (const std::unique_ptr<StepEval>& argument : call.arguments) {
    PLObject* evaluated = PLNativeMethodStepRun::HeldNameArgument(context, call, *argument);
    if (evaluated == nullptr) {
      evaluated = PLParsedEvaluator::EvaluateArgument(context, call, *argument);
    }
    if (evaluated == nullptr) {
      break;
    }
    args[count++] = evaluated;
  }
  value = context->HasException() ? nullptr : CallFoundMethod(context, call, function, left, self, args, count);
  for (int i = 0; i < count; ++i) {
    LetGo(context, args[i]);
  }
  LetGo(context, left);
  LetGo(context, self);
  LetGo(context, function);
  return true;
}

std::unique_ptr<PLNativeMethodCall> PLNativeMethodCall::Read(PLCode* token, const PLParsedExpression& rest) {
  const StepEval& root = rest.GetRoot();
  if (token->m_nKind != PLCode::kindSymbol || !IsPlainMethodCall(root) || MemberSymbolOf(root.steps[0]) == nullptr) {
    return nullptr;
  }
  auto call = std::make_unique<PLNativeMethodCall>();
  call->m_pName = static_cast<const PLCodeSymbol*>(token);
  call->m_pRest = &rest;
  call->m_pMember = MemberSymbolOf(root.steps[0]);
  call->m_pArgumentGroup = root.steps[1].group;
  for (const auto& argument : root.steps[1].arguments) {
    const bool symbol = argument->operand == StepOperand::symbol;
    call->m_argumentNames[call->m_nArguments++] = symbol ? static_cast<const PLCodeSymbol*>(argument->token) : nullptr;
    call->m_bLiterals = call->m_bLiterals || !symbol;
  }
  return call;
}

int32_t PLNativeMethodCall::GetEnd() const { return m_pRest->GetEnd(); }

inline bool PLNativeMethodCall::RunKept(PLContext* context, const PLKeptNames& kept, PLKeptCall& call) const {
  if (call.nStamp != PLVirtualMachine::GetClassStamp()) {
    return false;
  }
  PLObject* receiver = kept.FindAt(call.nReceiverSlot);
  PLObject* self = receiver == call.pReceiver ? DereferenceStructure(receiver) : nullptr;
  if (self != call.pSelf || self->GetClass() != call.pClass) {
    return false;
  }
  // The statement walks no path whose first member is surely nothing.
  const PLStructuredPointerClass* structure = static_cast<PLStructuredPointer*>(self)->GetStructureClass();
  if (structure != nullptr && structure->MayHaveMember(m_pMember->m_nHash)) {
    return false;
  }
  for (int32_t i = 0; i < m_nArguments; ++i) {
    PLObject* argument = kept.FindAt(call.argSlots[i]);
    if (argument != call.args[i] || DereferenceStructure(argument) != call.targets[i]) {
      return false;
    }
  }
  if (!PLNativeMethodStepRun::RunsBareIn(context) || !PLNativeMethodStepRun::HasRoomIn(context) ||
      !context->GetNativeCallSites().RunKeptKernel(context, call.pSite, call.nSiteKeeps, call.pFunction, receiver, self,
                                                   call.targets)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  // Evaluating each argument sets the position into the call's group.
  if (m_nArguments != 0) {
    context->SetCurrentPosition(m_pArgumentGroup, context->GetCurrentPosition().nOffset);
  }
  return true;
}

bool PLNativeMethodCall::StartFused(PLContext* context, const PLKeptNames& kept, const PLKeptCall& call,
                                    PLFusedCall& fused) const {
  // Tested once: a fused round runs no script code, so the call's stamp
  // stays the names' (which each round tests), its count of arguments and
  // slots stay, and the context keeps its room and its pending value.
  if (call.pSite == nullptr || call.nReceiverSlot < 0 || call.nCount != m_nArguments || m_bLiterals ||
      call.nStamp != kept.GetClassStamp() || !PLNativeMethodStepRun::RunsBareIn(context) ||
      !PLNativeMethodStepRun::HasRoomIn(context)) {
    return false;
  }
  for (int32_t i = 0; i < m_nArguments; ++i) {
    if (call.argSlots[i] < 0) {
      return false;
    }
  }
  fused.pSite = context->GetNativeCallSites().FindKeptKernelSite(call.pSite, call.nSiteKeeps);
  if (fused.pSite == nullptr) {
    return false;
  }
  fused.pCall = &call;
  // The statement walks no path whose first member is surely nothing. The
  // receiver's structure class follows from its class, which each round
  // tests, and its members change only with a move of the class stamp,
  // which each round tests too: tested once here.
  const PLStructuredPointerClass* structure = static_cast<PLStructuredPointer*>(call.pSelf)->GetStructureClass();
  return structure == nullptr || !structure->MayHaveMember(m_pMember->m_nHash);
}

bool PLNativeMethodCall::RunFused(PLContext* context, const PLKeptNames& kept, const PLFusedCall& fused) const {
  const PLKeptCall& call = *fused.pCall;
  PLObject* receiver = kept.FindAt(call.nReceiverSlot);
  PLObject* self = receiver == call.pReceiver ? DereferenceStructure(receiver) : nullptr;
  if (self != call.pSelf || self->GetClass() != call.pClass) {
    return false;
  }
  for (int32_t i = 0; i < m_nArguments; ++i) {
    PLObject* argument = kept.FindAt(call.argSlots[i]);
    if (argument != call.args[i] || DereferenceStructure(argument) != call.targets[i]) {
      return false;
    }
  }
  return PLNativeCallSites::RunFusedKernel(context, *fused.pSite, call.pFunction, receiver, self, call.targets);
}

PLNativeMethodCall::Result PLNativeMethodCall::Run(PLContext* context, PLKeptNames* kept, int32_t index) const {
  PLKeptCall* call = kept != nullptr && index >= 0 ? &kept->GetCall(index) : nullptr;
  if (call != nullptr && call->pSite != nullptr && RunKept(context, *kept, *call)) {
    return Result::ranKernel;
  }
  return RunRead(context, kept, call);
}

PLNativeMethodCall::Result PLNativeMethodCall::RunRead(PLContext* context, PLKeptNames* kept, PLKeptCall* call) const {
  PLNativeMethodStepRun run{context};
  run.pKept = kept;
  run.pKeptCall = m_bLiterals ? nullptr : call;
  if (call != nullptr) {
    call->Drop();
  }
  if (!run.RunStatement(m_pName, *m_pRest, kept != nullptr)) {
    return run.bNotKept ? Result::notNow : Result::never;
  }
  if (call != nullptr && call->pSite != nullptr) {
    NoteSlots(*kept, *call);
  }
  return run.bKernelRan ? Result::ranKernel : Result::ran;
}

void PLNativeMethodCall::NoteSlots(const PLKeptNames& kept, PLKeptCall& call) const {
  const int receiver = kept.SlotOf(m_pName);
  bool slotted = receiver >= 0 && m_nArguments <= PLKeptCall::kArguments;
  call.nReceiverSlot = static_cast<int8_t>(receiver);
  for (int32_t i = 0; slotted && i < m_nArguments; ++i) {
    const int slot = m_argumentNames[i] != nullptr ? kept.SlotOf(m_argumentNames[i]) : -1;
    slotted = slot >= 0;
    call.argSlots[i] = static_cast<int8_t>(slot);
  }
  if (!slotted) {
    call.Drop();
  }
}

}  // namespace Palimor

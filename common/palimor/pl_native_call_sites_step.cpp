// Palimor::PLNativeMethodStep: a native method statement run from its parse.
#include "common/palimor/pl_native_call_sites_step.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace {

using StepEval = PLParsedExpression::Eval;
using StepOperand = PLParsedExpression::OperandKind;
using StepKindOf = PLParsedExpression::StepKind;

// The most arguments the step reads (the sites keep choices for as many).
constexpr int kStepArguments = 4;

// Whether the kept class answer of symbol (or else its look-up) says that
// it names no class: a class starts a declaration.
bool StepNamesNoClass(PLContext* context, const PLCodeSymbol* symbol) {
  PLClass* type = nullptr;
  const PLVirtualMachine* machine = context->GetMachine();
  if (machine != nullptr && !symbol->IsPath() &&
      symbol->GetCachedClass(machine, PLVirtualMachine::GetClassStamp(), &type)) {
    return type == nullptr;
  }
  return context->FindSymbolClass(symbol) == nullptr;
}

// The member symbol a member step reads, or null.
const PLCodeSymbol* MemberSymbolOf(const PLParsedExpression::Step& step) {
  PLCodeStream code(step.group);
  code.SetCursor(step.at);
  const PLCode* token = code.Peek();
  return token != nullptr && token->m_nKind == PLCode::kindSymbol ? static_cast<const PLCodeSymbol*>(token) : nullptr;
}

// Whether the statement's parse is `.member(arguments)` with at most
// kStepArguments arguments, each a plain name or literal alone.
bool IsPlainMethodCall(const StepEval& root) {
  if (root.operand != StepOperand::none || root.steps.size() != 2 || root.steps[0].kind != StepKindOf::member ||
      root.steps[0].op != operatorMember || root.steps[1].kind != StepKindOf::call ||
      root.steps[1].arguments.size() > static_cast<size_t>(kStepArguments)) {
    return false;
  }
  for (const auto& argument : root.steps[1].arguments) {
    if (!argument->steps.empty() || argument->plainFirst ||
        (argument->operand != StepOperand::symbol && argument->operand != StepOperand::literal)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The pieces of one run, read before anything is done.
struct PLNativeMethodStepRun {
  // How an argument's look-up ended.
  enum class Read { found, unknown, raised };

  PLContext* pContext;
  PLObject* pReceiver = nullptr;  // the variable
  bool bReceiverHeld = false;     // a reference of the run's own
  PLFunctionObject* pFunction = nullptr;
  PLObject* pSelf = nullptr;      // the receiver dereferenced
  PLObject* args[kStepArguments] = {};
  PLObject* targets[kStepArguments] = {};  // dereferenced, when a kept overload was found
  bool held[kStepArguments] = {};  // a reference of the run's own (a look-up's, a literal's copy)
  bool literal[kStepArguments] = {};
  int nCount = 0;
  PLNameAnswerCache* pPinned = nullptr;  // pinned while the statement borrows a global of its answers

  bool HasRoom() const {
    return pContext->m_nEvaluateDepth + 2 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
  }

  // The variable of symbol as the statement's look-up finds it: borrowed
  // where a frame's table holds it (and so the whole statement) or a kept
  // answer holds it (a global: the answers are pinned from then on), else
  // a reference of the full look-up. Null when it is no variable.
  PLObject* Find(const PLCodeSymbol* symbol, bool& reference) {
    reference = false;
    PLContext* context = pContext;
    if (context->m_pNameAnswers == nullptr) {
      context->m_pNameAnswers = new PLNameAnswerCache;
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
    // FindVariable's own way after its peek found nothing.
    reference = true;
    return context->FindVariableKeyed(symbol->m_strName.GetString(), symbol->m_strName.GetLength(), symbol->m_nHash);
  }

  // The public native method the member step finds on the receiver; false
  // when the general reading is to decide.
  bool FindMethod(const PLParsedExpression::Step& step) {
    const PLCodeSymbol* member = MemberSymbolOf(step);
    PLObject* target = pReceiver->Dereference();
    pSelf = target;
    PLClass* type = target != nullptr ? target->GetClass() : nullptr;
    // The statement walks no path whose first member is surely nothing.
    if (member == nullptr || type == nullptr || !HasNoMemberOfHash(pReceiver, member->m_nHash)) {
      return false;
    }
    PLNativeCallSites& sites = pContext->GetNativeCallSites();
    pFunction = sites.FindMember(member->GetSerial(), type);
    if (pFunction != nullptr) {
      return true;
    }
    const uint64_t stamp = PLVirtualMachine::GetClassStamp();
    PLObject* found = type->FindFunctionKeyed(member->m_strName.GetString(), member->m_strName.GetLength(),
                                              member->m_nHash);
    if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic) {
      return false;
    }
    pFunction = static_cast<PLFunctionObject*>(found);
    sites.KeepMember(member->GetSerial(), type, pFunction, stamp);
    return true;
  }

  // The arguments in their order, as evaluating them finds them.
  Read ReadArguments(const PLParsedExpression::Step& step) {
    for (const auto& argument : step.arguments) {
      PLObject* value = nullptr;
      bool reference = false;
      if (argument->operand == StepOperand::symbol) {
        value = Find(static_cast<const PLCodeSymbol*>(argument->token), reference);
      } else {
        value = static_cast<PLCodeLiteral*>(argument->token)->m_pValue;
        literal[nCount] = true;
      }
      if (value == nullptr) {
        return pContext->m_pException != nullptr ? Read::raised : Read::unknown;
      }
      held[nCount] = reference;
      args[nCount++] = value;
    }
    return Read::found;
  }

  // A literal argument is its own copy, as evaluating it makes one.
  void CopyLiterals() {
    for (int i = 0; i < nCount; ++i) {
      if (literal[i]) {
        args[i] = args[i]->CloneDeep(pContext);
        held[i] = true;
      }
    }
  }
  void ReleaseHeld() {
    for (int i = 0; i < nCount; ++i) {
      if (held[i]) {
        pContext->ReleaseObject(args[i]);
      }
    }
    if (bReceiverHeld) {
      pContext->ReleaseObject(pReceiver);
    }
    if (pPinned != nullptr) {
      pPinned->Unpin();
    }
  }

  // Whether prototype runs as a plain native: no monitor, a receiver it may
  // be called on, and nothing a call's state save would keep.
  bool RunsBare(const PLFunctionPrototype* prototype) const {
    const uint32_t flags = prototype->m_nFlags;
    return prototype->m_pfnNative != nullptr && (flags & PLFunctionPrototype::flagSynchronized) == 0 &&
           (!pReceiver->IsConst() || (flags & PLFunctionPrototype::flagConst) != 0) &&
           pContext->GetControlState() == controlNone && pContext->m_pReturnValue == nullptr;
  }

  // prototype's native called as CallPrototype calls it, where the state
  // it saves and restores is the statement's none.
  PLObject* CallBare(PLFunctionPrototype* prototype) {
    PLContext* context = pContext;
    PLObject* self = pReceiver->Dereference();
    const int32_t depth = context->m_nEvaluateDepth;
    context->m_nEvaluateDepth = 0;
    PLObject* result = nullptr;
    {
      PLNativeObject::CallHold hold(self);
      result = prototype->m_pfnNative(context, prototype->m_nUserData, self, args, nCount);
    }
    context->m_nEvaluateDepth = depth;
    const int32_t state = context->GetControlState();
    if (state != controlNone && state != controlStop) {
      context->SetControlState(controlNone);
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
      PLObject* function = PLObject::Retain(pFunction);
      PLObject* result = pContext->CallOverloadedFunction(pFunction, pReceiver, args, nCount, true, nullptr);
      pContext->ReleaseObject(function);
      return result;
    }
    if (RunsBare(prototype)) {
      if (pContext->GetNativeCallSites().RunKernel(pContext, site, pSelf, targets, nCount)) {
        return nullptr;
      }
      return CallBare(prototype);
    }
    return pContext->CallPrototype(prototype, pReceiver, args, nCount, true);
  }

  // The statement from its receiver on; false with nothing done when the
  // general reading is to run it.
  bool RunCall(PLCodeStream& code, const PLParsedExpression& rest) {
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
    // The overload kept at the site; a first call leaves it to the general
    // reading, which keeps it.
    bool anew = false;
    PLNativeCallSites& sites = pContext->GetNativeCallSites();
    PLFunctionPrototype* prototype =
        read == Read::found ? sites.Find(&call, pFunction, args, nCount, anew, targets) : nullptr;
    if (read == Read::unknown || (read == Read::found && prototype == nullptr && !anew)) {
      pContext->SetCurrentPosition(position);
      return false;
    }
    pContext->SetMemberContainer(nullptr);
    if (read == Read::found) {
      CopyLiterals();
      pContext->ReleaseObject(Call(&call, prototype));
    }
    code.SetCursor(rest.GetEnd());
    code.NextOperator(operatorSemicolon);
    return true;
  }
};

bool PLNativeMethodStep::Run(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                             const PLParsedExpression& rest) {
  PLNativeMethodStepRun run{context};
  if (!IsPlainMethodCall(rest.GetRoot()) || !run.HasRoom() || !StepNamesNoClass(context, symbol)) {
    return false;
  }
  run.pReceiver = run.Find(symbol, run.bReceiverHeld);
  if (run.pReceiver == nullptr) {
    // The statement's look-up of its name raised: it ends there.
    if (!context->HasException()) {
      return false;
    }
    context->SetMemberContainer(nullptr);
    return true;
  }
  const bool ran = run.RunCall(code, rest);
  run.ReleaseHeld();
  return ran;
}

}  // namespace Palimor

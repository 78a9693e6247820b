// The runtime of loops that hold a receiver's members in locals of their
// own while they run (PLCompiler's held members): the check at the loop's
// start that the method statement comes down to the body the compiler
// inlined, on members that are Integers of 64 bits, and the write-back at
// its end.
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"

namespace Palimor {
namespace {

using QYSZorvik2Processor::Context;

// Whether the prototype a receiver's class finds runs the body inlined
// from inlined (the prototype the compiled code's function still has): the
// same, or a subclass's copy of it (which shares its body) with the same
// parameters, flags and return.
bool RunsInlinedBody(const PLFunctionPrototype* found, const PLFunctionPrototype* inlined) {
  if (found == inlined) {
    return true;
  }
  const int32_t count = inlined->GetParameterCount();
  if (found->m_pCode != inlined->m_pCode || found->m_pfnNative != nullptr || found->m_nFlags != inlined->m_nFlags ||
      found->m_pReturnClass != inlined->m_pReturnClass || found->GetParameterCount() != count ||
      !found->HasOnlyUntypedParameters()) {
    return false;
  }
  for (int32_t p = 0; p < count; ++p) {
    if (found->GetDefault(p) != nullptr || *found->m_paramNames[p] != *inlined->m_paramNames[p]) {
      return false;
    }
  }
  return true;
}

// The instance of a script class the receiver's variable holds, when the
// method statement's call on it would come down to the inlined body: the
// compiled code's function still has the inlined prototype alone (known
// by its address: the code holds the function, which keeps it), the
// receiver's class finds a public function of the name (its own table
// holding no entry of it, which the statement would read first) whose one
// prototype runs that body, and a call has room to go one level deeper.
PLGenericObject* HeldMethodReceiver(PLContext* context, PLObject* variable, PLObject* function, const char16_t* name,
                              uint64_t prototype) {
  const PLFunctionPrototype* inlined = static_cast<PLFunctionObject*>(function)->GetOverloads().GetSole();
  PLObject* target = variable != nullptr ? variable->Dereference() : nullptr;
  if (inlined == nullptr || static_cast<uint64_t>(reinterpret_cast<uintptr_t>(inlined)) != prototype ||
      target == nullptr || target->GetTypeCode() != typeGenericObject ||
      target->GetRuntimeClass() != &PLGenericObject::m_RuntimeClass || target->IsConst()) {
    return nullptr;
  }
  auto* receiver = static_cast<PLGenericObject*>(target);
  PLClass* type = receiver->GetClass();
  PLObject* found = type != nullptr ? type->FindFunction(name) : nullptr;
  if (found == nullptr || found->GetTypeCode() != typeFunction || found->GetAccess() != accessPublic ||
      receiver->GetMembers().FindEntry(name) != nullptr) {
    return nullptr;
  }
  const PLFunctionPrototype* sole = static_cast<PLFunctionObject*>(found)->GetOverloads().GetSole();
  if (sole == nullptr || !RunsInlinedBody(sole, inlined)) {
    return nullptr;
  }
  // Its first call compiles it (or leaves it refused) on a machine that
  // compiles functions: a method the loop holds for from the start would
  // never be.
  if (__atomic_load_n(&sole->m_nCompiledEntry, __ATOMIC_ACQUIRE) == PLFunctionPrototype::kNoCompiledEntry &&
      (context->GetMachine()->GetCompileOptions() & PLVirtualMachine::compileFunctions) != 0) {
    return nullptr;
  }
  if (context->GetControlState() != controlNone || context->HasReturnValue() ||
      runtime::CompiledDepth() + 1 >= SSystem::kMaxScriptCallDepth || !PLParsedEvaluator::HasRoomForCall(context)) {
    return nullptr;
  }
  return receiver;
}

// The Integer of 64 bits the member's untyped variable holds (its own when
// stored), or null.
PLObject* HeldMemberInteger(PLGenericObject* receiver, const char16_t* name, bool stored, int64_t& value) {
  const PLMemberTable::Entry* entry = name != nullptr ? receiver->GetMembers().FindEntry(name) : nullptr;
  return PLIntegerOperation::HeldInteger64(entry != nullptr ? entry->m_pValue : nullptr, stored, value);
}

void ReleaseRunHold(PLContext* context, const PLRunningContext::HeldMembers& hold) {
  for (uint32_t k = 0; k < hold.count; ++k) {
    context->ReleaseObject(hold.integers[k]);
  }
}

}  // namespace

namespace runtime {

const char16_t* HoldMembers(Context* processor, uint64_t* args) {
  if (!HasArgumentSlots(processor, kHoldFixedSlots)) {
    return AnswerValue(processor, 0);
  }
  const uint64_t count = args[4];
  if (count > PLRunningContext::kMaxHeldMembers ||
      !HasArgumentSlots(processor, kHoldFixedSlots + 2 * static_cast<uint32_t>(count)) || args[0] == 0 ||
      args[2] == 0) {
    return AnswerValue(processor, 0);
  }
  PLContext* context = t_pRunning;
  PLObject* variable = LiveObjectAt(args, 0);
  PLObject* function = LiveObjectAt(args, 1);
  if (context->HasException() || function == nullptr || function->GetTypeCode() != typeFunction) {
    return AnswerValue(processor, 0);
  }
  const auto* name = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(args[2]));
  PLGenericObject* receiver = HeldMethodReceiver(context, variable, function, name, args[3]);
  if (receiver == nullptr) {
    return AnswerValue(processor, 0);
  }
  PLRunningContext::HeldMembers hold{};
  hold.stored = static_cast<uint32_t>(args[5]);
  int64_t values[PLRunningContext::kMaxHeldMembers] = {};
  for (uint32_t k = 0; k < count; ++k) {
    const auto* member = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(args[kHoldFixedSlots + k]));
    PLObject* integer = HeldMemberInteger(receiver, member, (hold.stored >> k & 1) != 0, values[k]);
    // The same Integer under two names would take two values.
    for (uint32_t j = 0; integer != nullptr && j < k; ++j) {
      if (hold.integers[j] == integer) {
        integer = nullptr;
      }
    }
    if (integer == nullptr) {
      return AnswerValue(processor, 0);
    }
    hold.integers[k] = integer;
  }
  for (uint32_t k = 0; k < count; ++k) {
    PLObject::Retain(hold.integers[k]);
    args[kHoldFixedSlots + count + k] = static_cast<uint64_t>(values[k]);
  }
  hold.count = static_cast<uint32_t>(count);
  t_pRun->m_heldMembers.push_back(hold);
  return AnswerValue(processor, kHoldHeld);
}

const char16_t* ReleaseMembers(Context* processor, uint64_t* args) {
  PLRunningContext* run = t_pRun;
  if (!HasArgumentSlots(processor, 2) || run->m_heldMembers.empty() ||
      run->m_heldMembers.back().count != args[1] || !HasArgumentSlots(processor, 2 + static_cast<uint32_t>(args[1]))) {
    return AnswerValue(processor, 0);
  }
  const PLRunningContext::HeldMembers hold = run->m_heldMembers.back();
  run->m_heldMembers.pop_back();
  PLContext* context = t_pRunning;
  if (args[0] == kHoldRan) {
    for (uint32_t k = 0; k < hold.count; ++k) {
      if ((hold.stored >> k & 1) != 0) {
        static_cast<PLInteger*>(hold.integers[k])->SetValue(static_cast<int64_t>(args[2 + k]), integerInt64);
        hold.integers[k]->SetBuiltinClass(context->GetBuiltins().pInteger);
      }
    }
  }
  ReleaseRunHold(context, hold);
  return AnswerValue(processor, 0);
}

void ReleaseRunHolds(PLRunningContext& run) {
  for (const PLRunningContext::HeldMembers& hold : run.m_heldMembers) {
    ReleaseRunHold(run.m_pContext, hold);
  }
  run.m_heldMembers.clear();
}

}  // namespace runtime
}  // namespace Palimor

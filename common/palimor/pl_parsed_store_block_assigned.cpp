// Palimor::PLAssignedKernel: `name = o.m(names);` in a loop's block of
// stores run as its site's structure kernel.
#include "common/palimor/pl_parsed_store_block_assigned.h"

#include <algorithm>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_native_call_sites_fused.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/palimor/pl_native_result_pool.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_virtual_machine.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;

// The structure value stands for: itself, or the structure a cell or a
// reference points at; else null. Compared only: read without the cell's
// lock, as the structure it is compared with is held.
[[gnu::always_inline]] inline PLObject* StructureIn(PLObject* value) {
  const int32_t type = value->GetTypeCode();
  if (type == typeStructuredPointer) {
    return value;
  }
  if (type == typePointer || type == typeReference) {
    PLObject* target = static_cast<PLReference*>(value)->GetTarget();
    return target != nullptr && target->GetTypeCode() == typeStructuredPointer ? target : nullptr;
  }
  return nullptr;
}

// The same with a reference of the caller's own (null with none taken).
PLObject* AcquireStructure(PLContext* context, PLObject* value) {
  PLObject* held = AcquireDereferenced(context, value);
  if (held != nullptr && held->GetTypeCode() != typeStructuredPointer) {
    context->ReleaseObject(held);
    return nullptr;
  }
  return held;
}

// An untyped variable's cell that an assignment points at a new value (a
// plain Pointer without declared class, not const), or null.
[[gnu::always_inline]] inline PLPointer* UntypedCell(PLObject* cell) {
  if (cell == nullptr || cell->GetTypeCode() != typePointer || cell->IsConst() ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr) {
    return nullptr;
  }
  return static_cast<PLPointer*>(cell);
}

// Whether the statement's assignment of a value starts a declaration or is
// left to the full look-up: a variable holding a class, or anything that
// may stand for one (a reference, a cell).
[[gnu::always_inline]] inline bool MayStandForClass(const PLObject* held) {
  const int32_t type = held->GetTypeCode();
  return type == typeClass || type == typeReference || type == typePointer || type == typeReferenceNumber;
}

// Where a loop's fused round writes its kernel's result straight, when the
// last round's placing (place) still holds: the pool has kept and let go of
// nothing since (so it still keeps that result, alive), the class stamp has
// not moved, the cell holds the same result and nothing but the pool and
// the variable holds it; else null. Only while the process has one thread:
// a fused round runs no script code, so with no other thread nothing can
// have changed what the pool's full test of the last round looked at (the
// view, the buffer, the modifiers, the description), and nothing else
// stores into the cell, whose target is read without its lock (as Integer
// arithmetic reads it then). No input can be those bytes: the kept call
// holds each with a reference of its own.
[[gnu::always_inline]] inline uint8_t* HeldBytesAgain(PLPointer* cell, const PLHeldPlace& place) {
  if (place.pHeld == nullptr || !ZPlatform::IsSingleThreaded() || place.nChanges != place.pPool->GetChanges() ||
      place.nStamp != PLVirtualMachine::GetClassStamp()) {
    return nullptr;
  }
  const PLObject* held = cell->GetTarget();
  return held == place.pHeld && held->GetRefCount() == 2 ? place.pBytes : nullptr;
}

// The kernel's result (bytes) placed into cell as the assignment of a new
// result of the pool would place it; false with nothing done. place (when
// given) is told where a write into the held result went, else emptied.
bool PlaceResult(PLContext* context, PLPointer* cell, const PLStructureKernel& kernel, const uint8_t* bytes,
                 PLHeldPlace* place) {
  if (place != nullptr) {
    *place = PLHeldPlace();
  }
  enum class Placed : uint8_t { refused, written, notYet };
  const PLNativeResultPool& pool = context->GetNativeResults();
  const Placed placed = cell->LookAtTarget([&](PLObject* held) {
    if (held == nullptr) {
      return Placed::notYet;
    }
    if (MayStandForClass(held)) {
      return Placed::refused;
    }
    return pool.WriteHeldResult(held, kernel.pResultClass, bytes, kernel.nResultBytes, place) ? Placed::written
                                                                                               : Placed::notYet;
  });
  if (placed != Placed::notYet) {
    return placed == Placed::written;
  }
  PLObject* made = context->GetNativeResults().NewStructure(context, kernel.pResultClass, bytes, kernel.nResultBytes);
  if (made == nullptr || context->HasException()) {
    context->ReleaseObject(made);
    return false;
  }
  PLParsedEvaluator::AssignToVariable(context, cell, made);
  return true;
}

// Whether value views bytes of a buffer's own storage, which only script
// code or another thread can move (external memory its owner may detach).
[[gnu::always_inline]] inline bool ViewsOwnBytes(PLObject* value) {
  const PLTypedArrayPointer* pointer = AsTypedArrayPointer(value);
  const PLArrayBuffer* buffer = pointer != nullptr ? pointer->GetBuffer() : nullptr;
  return buffer != nullptr && !buffer->IsExternal();
}

// The bytes call's kernel reads (self's returned, the arguments' in
// inputs), or null when it would not run: kept's when the fused rounds
// kept them (one thread: see the header), else tested in full and, for
// fused rounds on one thread viewing buffers' own storage, kept.
[[gnu::always_inline]] inline const uint8_t* KernelInputsOf(const PLKeptCall& call, PLObject* receiver,
                                                            PLNativeCallSites::Site& site,
                                                            PLAssignedKernel::Inputs* kept,
                                                            const uint8_t** inputs) {
  const bool oneThread = ZPlatform::IsSingleThreaded();
  if (kept != nullptr && kept->pSelf != nullptr && oneThread) {
    std::copy_n(kept->args, PLStructureKernel::kArguments, inputs);
    return kept->pSelf;
  }
  const uint8_t* mine =
      PLNativeCallSites::FusedKernelInputs(site, call.pFunction, receiver, call.pSelf, call.targets, inputs);
  if (mine == nullptr || kept == nullptr || !oneThread || !ViewsOwnBytes(call.pSelf)) {
    return mine;
  }
  for (int32_t i = 0; i < call.nCount; ++i) {
    if (!ViewsOwnBytes(call.targets[i])) {
      return mine;
    }
  }
  std::copy_n(inputs, PLStructureKernel::kArguments, kept->args);
  kept->pSelf = mine;
  return mine;
}

// The kernel's run of call into cell, what call keeps found again in kept;
// false with nothing done when it no longer answers. place: the last
// placing of a loop's fused rounds, kept for the next, and inputs what they
// keep of the kernel's inputs (both null: none kept).
[[gnu::always_inline]] inline bool RunInto(PLContext* context, PLPointer* cell, const PLKeptNames& kept,
                                           const PLKeptCall& call, PLNativeCallSites::Site& site,
                                           PLHeldPlace* place, PLAssignedKernel::Inputs* keptInputs) {
  PLObject* receiver = kept.FindAt(call.nReceiverSlot);
  if (cell == nullptr || receiver != call.pReceiver || StructureIn(receiver) != call.pSelf ||
      call.pSelf->GetClass() != call.pClass) {
    return false;
  }
  for (int32_t i = 0; i < call.nCount; ++i) {
    PLObject* argument = kept.FindAt(call.argSlots[i]);
    if (argument != call.args[i] || StructureIn(argument) != call.targets[i]) {
      return false;
    }
  }
  const uint8_t* inputs[PLStructureKernel::kArguments] = {};
  const uint8_t* mine = KernelInputsOf(call, receiver, site, keptInputs, inputs);
  if (mine == nullptr) {
    return false;
  }
  uint8_t* again = place != nullptr ? HeldBytesAgain(cell, *place) : nullptr;
  alignas(16) uint8_t result[PLNativeCallSites::kKernelResultBytes];
  site.pKernel->pfnRun(mine, inputs, again != nullptr ? again : result);
  return again != nullptr || PlaceResult(context, cell, *site.pKernel, result, place);
}

}  // namespace

bool PLAssignedKernel::Run(PLContext* context, const PLStoreBlock::Store& store, const PLKeptNames& kept,
                           const PLKeptCall& call, PLNativeCallSites::Site& site) {
  if (call.nStamp != PLVirtualMachine::GetClassStamp() || context->HasException() ||
      !PLParsedEvaluator::RunsAssignedCallBare(context)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLPointer* cell = UntypedCell(kept.Find(context, static_cast<const PLCodeSymbol*>(store.pToken)));
  if (!RunInto(context, cell, kept, call, site, nullptr, nullptr)) {
    return false;
  }
  // Reading each argument sets the position into the call's group.
  if (call.nCount != 0) {
    const Eval& called = *store.pAssigned->GetCalledValue();
    context->SetCurrentPosition(called.steps[1].group, context->GetCurrentPosition().nOffset);
  }
  return true;
}

bool PLAssignedKernel::StartFused(PLContext* context, const PLKeptNames& kept, const PLKeptCall& call,
                                  PLFusedCall& fused) {
  if (call.pSite == nullptr || call.nStamp != kept.GetClassStamp() ||
      !PLParsedEvaluator::RunsAssignedCallBare(context)) {
    return false;
  }
  fused.pSite = context->GetNativeCallSites().FindKernelSite(call.pSite, call.pFunction, call.nCount);
  fused.pCall = &call;
  return fused.pSite != nullptr;
}

bool PLAssignedKernel::RunFused(PLContext* context, const PLKeptNames& kept, int target, const PLFusedCall& fused,
                                Inputs& inputs) {
  return RunInto(context, UntypedCell(kept.FindAt(target)), kept, *fused.pCall, *fused.pSite, &fused.placed,
                 &inputs);
}

void PLAssignedKernel::Keep(PLContext* context, const PLStoreBlock::Store& store, const PLKeptNames& kept,
                            PLKeptCall& call) {
  call.Drop();
  const Eval& called = *store.pAssigned->GetCalledValue();
  const PLParsedExpression::Step& site = called.steps[1];
  const int receiverSlot = kept.SlotOf(PLParsedEvaluator::MethodReceiverName(called));
  const auto count = static_cast<int32_t>(site.arguments.size());
  if (receiverSlot < 0 || count > PLKeptCall::kArguments) {
    return;
  }
  int8_t slots[PLKeptCall::kArguments] = {-1, -1};
  for (int32_t i = 0; i < count; ++i) {
    const int slot = kept.SlotOf(static_cast<const PLCodeSymbol*>(site.arguments[static_cast<size_t>(i)]->token));
    if (slot < 0) {
      return;
    }
    slots[i] = static_cast<int8_t>(slot);
  }
  PLNativeCallSites& sites = context->GetNativeCallSites();
  PLNativeCallSites::Site* way = sites.FindKeptKernelSite(&site, sites.GetKeeps());
  if (way == nullptr || way->nCount != count) {
    return;
  }
  // Read before the member's look-up: a change meanwhile moves it on.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  PLObject* receiver = kept.FindAt(receiverSlot);
  PLObject* self = receiver != nullptr ? AcquireStructure(context, receiver) : nullptr;
  PLObject* found = self != nullptr ? sites.FindClassFunction(self->GetClass(), called.steps[0].symbol) : nullptr;
  if (found == nullptr || found != way->pFunction || found->GetTypeCode() != typeFunction ||
      found->GetAccess() != accessPublic) {
    context->ReleaseObject(self);
    return;
  }
  call.pSelf = self;
  call.pReceiver = PLObject::Retain(receiver);
  for (int32_t i = 0; i < count; ++i) {
    PLObject* argument = kept.FindAt(slots[i]);
    PLObject* target = argument != nullptr ? AcquireStructure(context, argument) : nullptr;
    call.args[i] = PLObject::Retain(argument);
    call.targets[i] = target;
    if (target == nullptr) {
      call.Drop();
      return;
    }
    call.argSlots[i] = slots[i];
  }
  call.pSite = &site;
  call.nSiteKeeps = sites.GetKeeps();
  call.nStamp = stamp;
  call.pFunction = static_cast<PLFunctionObject*>(found);
  call.pClass = self->GetClass();
  call.nCount = count;
  call.nReceiverSlot = static_cast<int8_t>(receiverSlot);
}

}  // namespace Palimor

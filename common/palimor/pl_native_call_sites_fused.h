// Palimor::PLNativeCallSites: the tests and the run of a site's kept
// structure kernel that a loop's fused rounds make each round (and the
// site's own calls of it), inline in the code that runs them: a round of
// `m.mul(v);` is little more than these tests and the kernel's arithmetic,
// so calls between them would cost about as much as the tests.
// Only the files that run kernels include it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// The kind of number a kept choice notes for an argument that a number
// class tested, as that class's instance test reads it (an Integer; a
// Number in integer mode; a Number holding a real), or keptNotNumber for
// anything else (an argument no number class tested).
enum KeptNumberKind : uint8_t { keptNotNumber, keptInteger, keptIntegerNumber, keptRealNumber };

[[gnu::always_inline]] inline KeptNumberKind KeptNumberKindOf(PLObject* target) {
  if (target == nullptr) {
    return keptNotNumber;
  }
  switch (target->GetTypeCode()) {
    case typeInteger:
      return keptInteger;
    case typeNumber:
      return static_cast<PLNumber*>(target)->IsIntegerMode() ? keptIntegerNumber : keptRealNumber;
    default:
      return keptNotNumber;
  }
}

// Whether target is of the kind a kept choice noted for its argument.
[[gnu::always_inline]] inline bool IsOfKeptKind(PLObject* target, uint8_t kind) {
  return kind == keptNotNumber || KeptNumberKindOf(target) == kind;
}

// The class the overload choice tests an argument by, with the argument
// dereferenced in target; false for a value it could not keep a choice for
// (no class).
[[gnu::always_inline]] inline bool KeptArgumentClass(PLObject* argument, PLClass*& type, PLObject*& target) {
  // Only references, cells and placeholders stand for another object: any
  // other value, or a variable's cell holding one, is followed without a
  // call of Dereference (a longer chain or a placeholder takes the call).
  target = argument;
  const int32_t code = argument != nullptr ? argument->GetTypeCode() : typeNumber;
  if (code > typeString) {
    if (code == typePointer || code == typeReference) {
      target = static_cast<PLReference*>(argument)->PeekTarget();
    }
    if (target != nullptr && !IsOwnTargetType(target->GetTypeCode())) {
      target = target->Dereference();
    }
  }
  type = target != nullptr ? target->GetClass() : nullptr;
  return target == nullptr || type != nullptr;
}

[[gnu::always_inline]] inline bool PLNativeCallSites::Holds(const Site& kept, PLFunctionObject* function, int count) {
  // The same function with the same overload stamp has the overloads the
  // choice was made among, the chosen one at its index.
  if (kept.pFunction != function || kept.nCount != count || kept.nStamp != PLVirtualMachine::GetClassStamp() ||
      function->GetOverloadStamp() != kept.nOverloadStamp) {
    return false;
  }
  if (kept.nIndex < 0) {
    return true;
  }
  const PLFunctionPrototype* chosen = kept.pChosen;
  return chosen->m_pfnNative == kept.pfnNative && chosen->m_nUserData == kept.nUserData;
}

[[gnu::always_inline]] inline PLFunctionPrototype* PLNativeCallSites::FindKept(const void* site,
                                                                               PLFunctionObject* function,
                                                                               PLObject* const* args, int count,
                                                                               bool& anew, PLObject** targets,
                                                                               const Site** way) const {
  const Site* found = WayOf(site);
  if (found == nullptr || !Holds(*found, function, count)) {
    return nullptr;
  }
  const Site& kept = *found;
  if (kept.nIndex < 0) {
    anew = true;
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    PLClass* type = nullptr;
    PLObject* target = nullptr;
    if (!KeptArgumentClass(args[i], type, target) || type != kept.argumentClasses[i] ||
        !IsOfKeptKind(target, kept.argumentKinds[i])) {
      return nullptr;
    }
    if (targets != nullptr) {
      targets[i] = target;
    }
  }
  if (way != nullptr) {
    *way = found;
  }
  return kept.pChosen;
}

// The first bytes bytes value views, when it is a typed pointer (structure
// pointers among them) and views that many; else null. A view of a
// buffer's own storage is tested with each field read once (the test runs
// at every kernel call), its length clipped to the buffer as the view's
// GetByteLength clips it; external memory, which its owner may detach at
// any time, takes the view's own test.
[[gnu::always_inline]] inline uint8_t* KernelViewedBytes(PLObject* value, uint32_t bytes) {
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(value);
  const PLArrayBuffer* buffer = pointer != nullptr ? pointer->GetBuffer() : nullptr;
  if (buffer == nullptr || buffer->IsExternal()) [[unlikely]] {
    return pointer != nullptr ? pointer->GetRangeAddress(0, bytes) : nullptr;
  }
  uint8_t* data = buffer->GetOwnData();
  const uint32_t size = buffer->GetOwnSize();
  const uint32_t offset = pointer->GetByteOffset();
  if (data == nullptr || offset >= size) {
    return nullptr;
  }
  const uint32_t length = std::min(pointer->GetViewLength(), size - offset);
  return length != 0 && bytes <= length ? data + offset : nullptr;
}

[[gnu::always_inline]] inline const uint8_t* PLNativeCallSites::KernelInputs(const PLStructureKernel& kernel,
                                                                              PLObject* self,
                                                                              PLObject* const* targets, int count,
                                                                              const uint8_t** inputs) {
  if (self == nullptr || self->GetTypeCode() != typeStructuredPointer) {
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    inputs[i] = KernelViewedBytes(targets[i], kernel.argumentBytes[i]);
    if (inputs[i] == nullptr) {
      return nullptr;
    }
  }
  return KernelViewedBytes(self, kernel.nThisBytes);
}

[[gnu::always_inline]] inline bool PLNativeCallSites::FusedChoiceHolds(const Site& kept, PLFunctionObject* function,
                                                                       PLObject* receiver, PLObject* const* targets) {
  const PLFunctionPrototype* chosen = kept.pChosen;
  if (function->GetOverloadStamp() != kept.nOverloadStamp || chosen->m_pfnNative != kept.pfnNative ||
      chosen->m_nUserData != kept.nUserData) {
    return false;
  }
  const int count = kept.nCount;
  for (int i = 0; i < count; ++i) {
    if (targets[i]->GetClass() != kept.argumentClasses[i] || !IsOfKeptKind(targets[i], kept.argumentKinds[i])) {
      return false;
    }
  }
  const uint32_t flags = chosen->m_nFlags;
  return (flags & PLFunctionPrototype::flagSynchronized) == 0 &&
         (!receiver->IsConst() || (flags & PLFunctionPrototype::flagConst) != 0);
}

[[gnu::always_inline]] inline uint8_t* PLNativeCallSites::ResultBytes(PLContext* context, Site& kept) {
  // Only the site ever held its result: while it is the sole holder of the
  // result and the result of its buffer, nobody can have re-pointed the
  // view or resized or detached the buffer, so the bytes are where the
  // view lay when it was made.
  PLStructuredPointer* result = kept.pResult;
  PLArrayBuffer* buffer = result != nullptr ? result->GetBuffer() : nullptr;
  if (buffer != nullptr && result->IsSoleReference() && buffer->IsSoleReference() && buffer == kept.pResultBuffer)
      [[likely]] {
    return kept.pResultBytes;
  }
  return NewResultBytes(context, kept);
}

[[gnu::always_inline]] inline bool PLNativeCallSites::RunKernelOf(PLContext* context, Site& kept, PLObject* self,
                                                                  PLObject* const* targets, int count) {
  const PLStructureKernel* kernel = kept.pKernel;
  const uint8_t* inputs[PLStructureKernel::kArguments];
  const uint8_t* mine = KernelInputs(*kernel, self, targets, count, inputs);
  uint8_t* result = mine != nullptr ? ResultBytes(context, kept) : nullptr;
  if (result == nullptr) {
    return false;
  }
  kernel->pfnRun(mine, inputs, result);
  return true;
}

[[gnu::always_inline]] inline bool PLNativeCallSites::RunFusedKernel(PLContext* context, Site& kept,
                                                                     PLFunctionObject* function, PLObject* receiver,
                                                                     PLObject* self, PLObject* const* targets) {
  return FusedChoiceHolds(kept, function, receiver, targets) && RunKernelOf(context, kept, self, targets, kept.nCount);
}

[[gnu::always_inline]] inline const uint8_t* PLNativeCallSites::FusedKernelInputs(Site& kept,
                                                                                PLFunctionObject* function,
                                                                                PLObject* receiver, PLObject* self,
                                                                                PLObject* const* targets,
                                                                                const uint8_t** inputs) {
  const PLStructureKernel* kernel = kept.pKernel;
  if (kept.nCount != kernel->nArguments || kernel->nResultBytes > kKernelResultBytes ||
      !FusedChoiceHolds(kept, function, receiver, targets)) {
    return nullptr;
  }
  return KernelInputs(*kernel, self, targets, kept.nCount, inputs);
}

}  // namespace Palimor

// Palimor::PLNativeCallSites: native overloads kept per call site.
#include "common/palimor/pl_native_call_sites.h"

#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_call_sites_fused.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/palimor/pl_native_result_pool.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_number_class.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_string_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

// Whether type's instance test looks at nothing but the value's class (the
// class's own test, or the text class's, which outside an explicit test
// reads the class alone; not overridden by a kind that reads values).
bool TestsByClass(PLContext* context, PLClass* type) {
  if (type == nullptr) {
    return true;
  }
  // Kinds are compared exactly, not with IsKindOf: a derived kind may override the instance test
  // and read values, and then a choice kept by class would be wrong for the next value.
  const VKLRuntimeClass* kind = type->GetRuntimeClass();
  return kind == &PLClass::m_RuntimeClass || kind == &PLStringClass::m_RuntimeClass ||
         type == context->GetBuiltins().pObject || AsStructureClass(type) != nullptr;
}

// Whether type is a number class ("Number", "double", "int", ...), whose
// instance test of an Integer or a Number reads the kind of number alone.
bool IsNumberClass(const PLClass* type) {
  const VKLRuntimeClass* kind = type->GetRuntimeClass();
  return kind == &PLNumberClass::m_RuntimeClass || kind == &PLIntegerClass::m_RuntimeClass;
}

// Whether the choice of overload index for count arguments (targets: their
// targets) tested only classes that test by class, or number classes given
// numbers, whose kinds are noted in kinds.
bool ChoiceTestsByKind(PLContext* context, PLFunctionObject* function, int32_t index, int count,
                       PLObject* const* targets, uint8_t* kinds) {
  // A number class given something that is no number ends the test with false, and the choice is
  // not kept. Parameters tested by class alone leave their slot in kinds untouched, so the slot
  // keeps what the caller put there.
  return function->EveryTestedParameter(index, count, [&](PLClass* type, int k) {
    if (TestsByClass(context, type)) {
      return true;
    }
    kinds[k] = IsNumberClass(type) ? KeptNumberKindOf(targets[k]) : keptNotNumber;
    return kinds[k] != keptNotNumber;
  });
}

}  // namespace

PLNativeCallSites::~PLNativeCallSites() {
  for (Site& kept : m_sites) {
    Drop(kept);
  }
}

void PLNativeCallSites::Drop(Site& kept) {
  // The result is the one owned reference. The buffer and byte pointers were read from it and are
  // cleared with it, since they are not to be used once it is gone.
  PLObject::Release(kept.pResult);
  kept.pResult = nullptr;
  kept.pResultBuffer = nullptr;
  kept.pResultBytes = nullptr;
}

PLFunctionPrototype* PLNativeCallSites::Find(const void* site, PLFunctionObject* function, PLObject* const* args,
                                             int count, bool& anew) const {
  return FindKept(site, function, args, count, anew, nullptr, nullptr);
}

void PLNativeCallSites::Keep(PLContext* context, const void* site, PLFunctionObject* function, int32_t index,
                             PLObject* const* args, int count) {
  PLFunctionPrototype* prototype = function->GetPrototype(index);
  Site made;
  made.pSite = site;
  made.pFunction = function;
  // Both stamps are read before the arguments and classes are examined, so a change during that
  // work leaves the site stale instead of wrongly current. The function and prototype are stored
  // without a reference.
  made.nStamp = PLVirtualMachine::GetClassStamp();
  made.nOverloadStamp = function->GetOverloadStamp();
  made.nCount = count;
  // Stays -1 when the choice cannot be kept. Such a site is still stored, and FindKeptKernelSite
  // turns it down by this index.
  made.nIndex = -1;
  // The count is tested first because it bounds the loop below, which writes to arrays of
  // kArguments entries. Prototypes without a native function are not kept.
  bool keepable = count <= kArguments && index < kPrototypes && prototype->m_pfnNative != nullptr;
  PLObject* targets[kArguments] = {};
  for (int i = 0; keepable && i < count; ++i) {
    keepable = KeptArgumentClass(args[i], made.argumentClasses[i], targets[i]);
  }
  if (keepable && ChoiceTestsByKind(context, function, index, count, targets, made.argumentKinds)) {
    made.pChosen = prototype;
    made.pfnNative = prototype->m_pfnNative;
    made.nUserData = prototype->m_nUserData;
    made.nIndex = index;
    KeepKernel(context, made, prototype);
  }
  // The counter does two jobs: it dates the site for WayToKeep, and its new value makes
  // RunKeptKernel and FindKeptKernelSite refuse callers that still hold an older one.
  made.nKeptAt = ++m_nKeeps;
  Site& way = WayToKeep(site);
  // The assignment overwrites pResult, so the old result must be released first or its reference
  // would be lost.
  Drop(way);
  way = made;
}

PLNativeCallSites::Site& PLNativeCallSites::WayToKeep(const void* site) {
  Site* ways = &m_sites[SetOf(site) * kWays];
  Site* chosen = &ways[0];
  for (int way = 0; way < kWays; ++way) {
    // The same site takes its old way again, whichever function it held, so a site does not fill
    // two ways of its set. That is why the scan runs on even after an empty way was chosen.
    if (ways[way].pSite == site) {
      return ways[way];
    }
    // An empty way wins, otherwise the one kept longest ago. With ways kept at 7 and 4, chosen
    // starts at 7 and moves to 4, which is replaced.
    if (chosen->pSite != nullptr && (ways[way].pSite == nullptr || ways[way].nKeptAt < chosen->nKeptAt)) {
      chosen = &ways[way];
    }
  }
  return *chosen;
}

void PLNativeCallSites::KeepKernel(PLContext* context, Site& made, const PLFunctionPrototype* prototype) {
  const PLStructureKernel* kernel = FindStructureKernel(prototype->m_pfnNative);
  // Returning early here or below leaves the site kept without a kernel; its overload choice still
  // stands.
  if (kernel == nullptr || kernel->nArguments != made.nCount) {
    return;
  }
  // The site's stamp was read before this look-up: a change meanwhile
  // moves it on, and the site is not kept.
  PLStructuredPointerClass* type = AsStructureClass(context->FindMachineClass(kernel->pResultClass));
  // The kernel writes nResultBytes into an object of this class, so the two sizes must be equal.
  if (type == nullptr || type->GetSize() != kernel->nResultBytes) {
    return;
  }
  made.pKernel = kernel;
  made.pResultClass = type;
}

uint8_t* PLNativeCallSites::NewResultBytes(PLContext* context, Site& kept) {
  const uint32_t size = kept.pKernel->nResultBytes;
  // The old result goes first, so after a failure below the site holds none, and null tells the
  // caller there are no bytes to write.
  Drop(kept);
  const std::vector<uint8_t> zeros(size);
  PLArrayBuffer* buffer = NewArrayBuffer(context, zeros.data(), size);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLObject* made = context->NewStructuredPointer(kept.pResultClass, buffer, 0, -1);
  // The type code must be tested before the static_cast below.
  if (made == nullptr || made->GetTypeCode() != typeStructuredPointer || context->HasException()) {
    context->ReleaseObject(made);
    return nullptr;
  }
  kept.pResult = static_cast<PLStructuredPointer*>(made);
  kept.pResultBuffer = kept.pResult->GetBuffer();
  kept.pResultBytes = kept.pResult->GetRangeAddress(0, size);
  return kept.pResultBytes;
}

PLObject* PLNativeCallSites::RunKernelForValueOf(PLContext* context, const Site& kept, PLObject* self,
                                                 PLObject* const* targets, int count) {
  const PLStructureKernel* kernel = kept.pKernel;
  // Null means the kernel was not run. The size test keeps it from writing past the fixed local
  // buffer.
  if (count != kernel->nArguments || kernel->nResultBytes > kKernelResultBytes) {
    return nullptr;
  }
  const uint8_t* inputs[PLStructureKernel::kArguments];
  const uint8_t* mine = KernelInputs(*kernel, self, targets, count, inputs);
  if (mine == nullptr) {
    return nullptr;
  }
  // Made apart and copied in, as the native makes its result: a kept
  // result the pool writes in place is never one of the inputs.
  alignas(16) uint8_t result[kKernelResultBytes];
  // The buffer starts uninitialized and nResultBytes of it are copied out, so the kernel has to
  // fill them all.
  kernel->pfnRun(mine, inputs, result);
  return context->GetNativeResults().NewStructure(context, kernel->pResultClass, result, kernel->nResultBytes);
}

bool PLNativeCallSites::RunKernel(PLContext* context, const void* site, PLObject* self, PLObject* const* targets,
                                  int count) {
  Site* kept = WayOf(site);
  // False means no kernel was run from here and the call is still to be made. Stamps and function
  // are not compared in this method, so the caller must already know that the site is current.
  if (kept == nullptr || kept->pKernel == nullptr || count != kept->pKernel->nArguments) {
    return false;
  }
  return RunKernelOf(context, *kept, self, targets, count);
}

bool PLNativeCallSites::RunKeptKernel(PLContext* context, const void* site, uint64_t keeps, PLFunctionObject* function,
                                      PLObject* receiver, PLObject* self, PLObject* const* targets) {
  // No site was kept anew since keeps was read: the site's way is still the
  // one that ran its kernel for function, with its count and choice, and
  // only what moves without a keep is tested (the stamps, the classes).
  Site* kept = keeps == m_nKeeps ? WayOf(site) : nullptr;
  // The keep count covers all sites: if 12 was remembered and some other site is kept since, the
  // count is 13 and this returns false, though this site may be unchanged.
  if (kept == nullptr || kept->nStamp != PLVirtualMachine::GetClassStamp()) {
    return false;
  }
  return RunFusedKernel(context, *kept, function, receiver, self, targets);
}

PLNativeCallSites::Site* PLNativeCallSites::FindKeptKernelSite(const void* site, uint64_t keeps) {
  Site* kept = keeps == m_nKeeps ? WayOf(site) : nullptr;
  // The overload stamp and the argument classes are not compared here, so a returned site still
  // has to be matched against the actual arguments.
  if (kept == nullptr || kept->pKernel == nullptr || kept->nIndex < 0 ||
      kept->nStamp != PLVirtualMachine::GetClassStamp()) {
    return nullptr;
  }
  return kept;
}

PLNativeCallSites::Site* PLNativeCallSites::FindKernelSite(const void* site, const PLFunctionObject* function,
                                                           int count) {
  // Passing the current count makes the keeps test succeed, leaving kernel, index and class stamp
  // to decide.
  Site* kept = FindKeptKernelSite(site, m_nKeeps);
  return kept != nullptr && kept->pFunction == function && kept->nCount == count ? kept : nullptr;
}

PLFunctionObject* PLNativeCallSites::FindMember(uint64_t name, const PLClass* type) const {
  // One slot per remainder: names 5 and 5 + kSites share it and the later one kept wins, so name
  // and class are compared in full. The stamp turns away entries from before a class change.
  const Member& kept = m_members[name % kSites];
  return kept.nName == name && kept.pClass == type && kept.nStamp == PLVirtualMachine::GetClassStamp()
             ? kept.pFunction
             : nullptr;
}

void PLNativeCallSites::KeepMember(uint64_t name, const PLClass* type, PLFunctionObject* function, uint64_t stamp) {
  Member& kept = m_members[name % kSites];
  kept.nName = name;
  kept.pClass = type;
  // No reference is taken; FindMember hands the function out only while the class stamp is
  // unchanged.
  kept.pFunction = function;
  kept.nStamp = stamp;
}

PLObject* PLNativeCallSites::FindClassFunction(const PLClass* type, const PLCodeSymbol* member) {
  if (PLFunctionObject* kept = FindMember(member->GetSerial(), type)) {
    return kept;
  }
  // Read before the look-up. If it is 41 here and the look-up moves it to 42, the entry is kept
  // with 41 and FindMember misses it, instead of trusting an outdated answer.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  PLObject* found = type->FindFunctionKeyed(member->m_strName.GetString(), member->m_strName.GetLength(),
                                            member->m_nHash);
  // Anything else is returned but not kept, so the caller must still check the type and access of
  // what it gets. A hit adds no reference for the caller to release.
  if (found != nullptr && found->GetTypeCode() == typeFunction && found->GetAccess() == accessPublic) {
    KeepMember(member->GetSerial(), type, static_cast<PLFunctionObject*>(found), stamp);
  }
  return found;
}

PLNativeCallSites& PLContext::MakeNativeCallSites() {
  // To be called only while there is none, as the pointer is overwritten without a delete.
  m_pNativeCallSites = new PLNativeCallSites;
  return *m_pNativeCallSites;
}

void PLContext::ReleaseNativeCallSites() {
  // The destructor releases the results still kept. Clearing the pointer makes a second call
  // harmless.
  delete m_pNativeCallSites;
  m_pNativeCallSites = nullptr;
}

PLObject* CallChoiceAtSite(PLContext* context, const void* site, PLFunctionObject* function, PLObject* self,
                           PLObject* const* args, int count) {
  if (site == nullptr) {
    return context->CallOverloadedFunction(function, self, args, count, true, nullptr);
  }
  PLNativeCallSites& sites = context->GetNativeCallSites();
  bool anew = false;
  PLFunctionPrototype* prototype = sites.Find(site, function, args, count, anew);
  // The general call chooses the overload itself here, and the site is left as it is.
  if (anew) {
    return context->CallOverloadedFunction(function, self, args, count, true, nullptr);
  }
  if (prototype == nullptr) {
    const int32_t index = PLContext::ChooseOverload(function, args, count);
    // No overload was chosen, so there is nothing to keep, and the general call deals with the
    // mismatch.
    if (index < 0) {
      return context->CallOverloadedFunction(function, self, args, count, true, nullptr);
    }
    sites.Keep(context, site, function, index, args, count);
    // Taken from the function, not from the site, because Keep may have stored the site without a
    // choice.
    prototype = function->GetPrototype(index);
  }
  return context->CallPrototype(prototype, self, args, count, true);
}

}  // namespace Palimor

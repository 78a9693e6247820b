// Palimor::PLNativeCallSites: the overload of a native method each call site
// of a context chose last (a site is a parsed call node), so that the next
// call from that site with arguments of the same classes skips the choice.
// A kept choice holds only while it is sure to be the one the choice would
// make again: the class stamp has not moved, the function still has the same
// prototypes, and every parameter class the choice tested accepts a value by
// its class alone (structure classes, plain classes and the text class)
// or is a number class given an Integer or a Number, which it accepts by
// the kind of number alone (an Integer, a Number holding an integer, a
// Number holding a real: kept with the choice and tested again at each
// call). Typed arrays, "var" and number classes given anything else accept
// by value and are never kept.
//
// The sites belong to one context and its thread. A kept function is not
// held (a context may outlive its machine's classes): it is only compared
// by address, and with it its overload stamp (which every change of its
// overloads moves on, and which no other function ever had, so a function
// made where a freed one was never passes for it) and the chosen
// overload's callback and user data (a class lets go of the functions of
// its function table only with a move of the class stamp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLArrayBuffer;
class PLCodeSymbol;
class PLFunctionObject;
class PLFunctionPrototype;
class PLStructuredPointer;
class PLStructuredPointerClass;
struct PLStructureKernel;

class PLNativeCallSites {
 public:
  PLNativeCallSites() = default;
  ~PLNativeCallSites();
  PLNativeCallSites(const PLNativeCallSites&) = delete;
  PLNativeCallSites& operator=(const PLNativeCallSites&) = delete;

  // The prototype kept for site that the choice among function's overloads
  // would pick again for args; null when none is kept or it may not hold.
  // anew is set when the site's last choice of function could not be kept:
  // the site then chooses anew without trying to keep a choice.
  struct Site;
  PLFunctionPrototype* Find(const void* site, PLFunctionObject* function, PLObject* const* args, int count,
                            bool& anew) const;
  // The same inline, for the native method calls' own reading of a
  // statement or a value (in pl_native_call_sites_fused.h). targets (null:
  // none; else room for count) gets each argument dereferenced when a kept
  // prototype is answered; way (when given) the site's way that answered.
  inline PLFunctionPrototype* FindKept(const void* site, PLFunctionObject* function, PLObject* const* args,
                                       int count, bool& anew, PLObject** targets, const Site** way) const;
  // Keeps function's overload index, chosen for args at site, when the
  // choice is sure to hold for arguments of the same classes; else notes
  // that the site's choices of function are not kept.
  void Keep(PLContext* context, const void* site, PLFunctionObject* function, int32_t index, PLObject* const* args,
            int count);

  // For a statement that lets go of the call's value: the choice Find just
  // answered for site run by its native's structure kernel, when it has one
  // and self (dereferenced, a structure), the arguments (targets: Find's,
  // typed pointers) and the site's kept result view the bytes it reads and
  // writes.
  // The result is the site's own structure, made once and written in place:
  // it is never handed out, so nothing but the site ever sees it. False
  // with nothing done: the native is to be called.
  bool RunKernel(PLContext* context, const void* site, PLObject* self, PLObject* const* targets, int count);
  // For a call whose value is handed on: the choice Find just answered by
  // way (its site's way) run by its structure kernel, when it has one and
  // self (dereferenced, a structure) and the targets view the bytes it
  // reads, its result a structure of the context's kept results as the
  // native's own is (PLNativeResultPool). Null with nothing done: the
  // native is to be called.
  [[gnu::always_inline]] static PLObject* RunKernelForValueAt(PLContext* context, const Site& way, PLObject* self,
                                                              PLObject* const* targets, int count) {
    return way.pKernel != nullptr ? RunKernelForValueOf(context, way, self, targets, count) : nullptr;
  }
  // Find and RunKernel again for a statement that lets go of the call's
  // value, whose site ran its kernel for function when GetKeeps answered
  // keeps, and whose arguments are already dereferenced in targets (none
  // null, as many as then): the site's kept choice run by its kernel, when
  // no site was kept since, the choice still holds for those arguments and
  // it runs bare on receiver (no monitor, a receiver it may be called on;
  // the caller tests the context's state). False with nothing done
  // otherwise.
  bool RunKeptKernel(PLContext* context, const void* site, uint64_t keeps, PLFunctionObject* function,
                     PLObject* receiver, PLObject* self, PLObject* const* targets);
  // How many times a site's choice was kept: moved on by every Keep.
  uint64_t GetKeeps() const { return m_nKeeps; }

  // RunKeptKernel's tests of what only a keep can change (no site kept
  // since keeps was read, the site still site's with a kernel, its stamp
  // the class stamp), made once for a loop's fused rounds, which keep no
  // choice while they run: the site to run, or null when it would not run.
  Site* FindKeptKernelSite(const void* site, uint64_t keeps);
  // The same tests without keeps, for a caller that tests the site's way
  // itself: the site's way, when it keeps for function and count a choice
  // with a kernel under the class stamp; else null.
  Site* FindKernelSite(const void* site, const PLFunctionObject* function, int count);
  // RunKeptKernel's run of that site with what may still move between two
  // rounds tested (another thread's change of function's overloads, the
  // arguments' classes, the call's flags, the views and the result).
  // (Inline in pl_native_call_sites_fused.h, with the tests below.)
  static inline bool RunFusedKernel(PLContext* context, Site& kept, PLFunctionObject* function, PLObject* receiver,
                                    PLObject* self, PLObject* const* targets);
  // The same tests for a call whose value is assigned, the kernel run by
  // the caller into bytes of its own (room for kKernelResultBytes): the
  // bytes the kernel reads (self's returned, each argument's in inputs),
  // or null when it would not run.
  static inline const uint8_t* FusedKernelInputs(Site& kept, PLFunctionObject* function, PLObject* receiver,
                                                 PLObject* self, PLObject* const* targets, const uint8_t** inputs);
  // The largest result a kernel's run for a value makes (a Matrix4D's).
  static constexpr uint32_t kKernelResultBytes = 64;

  // The member a look-up of name (a member symbol's serial: serials are
  // never given twice, so a site made where a freed one was never takes its
  // member) found in type's function table, kept while the class stamp
  // holds (every change of a function table moves it); null when none is
  // kept for type there. stamp is the class stamp read before the look-up.
  // Only public functions are kept: a kept member needs no access test.
  PLFunctionObject* FindMember(uint64_t name, const PLClass* type) const;
  void KeepMember(uint64_t name, const PLClass* type, PLFunctionObject* function, uint64_t stamp);
  // type's function table's entry for member (borrowed, or null), as
  // PLClass::FindFunctionKeyed answers it, from the kept member when there
  // is one; a public function found is kept.
  PLObject* FindClassFunction(const PLClass* type, const PLCodeSymbol* member);

  // Whether a map's entries showed no entry of member name (a member
  // symbol's serial) when they showed version (PLMemberTable::GetVersion:
  // one table's, moved on by every change of which names it holds, so the
  // answer holds while the table shows it).
  bool WasAbsentAt(uint64_t name, uint64_t version) const {
    const Absent& kept = m_absent[name % kSites];
    return kept.nName == name && kept.nVersion == version;
  }
  void KeepAbsent(uint64_t name, uint64_t version) { m_absent[name % kSites] = Absent{name, version}; }
  // The kept member of name in type's function table (FindMember, stamp
  // the class stamp now) where a table that shows version was found to
  // hold no entry of that name (WasAbsentAt): a method of an object of
  // type whose own table is that one; else null. Both tests in one.
  PLFunctionObject* FindKeptMethod(uint64_t name, const PLClass* type, uint64_t version, uint64_t stamp) const {
    const Absent& absent = m_absent[name % kSites];
    const Member& kept = m_members[name % kSites];
    const bool holds = ((absent.nName ^ name) | (absent.nVersion ^ version) | (kept.nName ^ name) |
                        (kept.nStamp ^ stamp)) == 0 && kept.pClass == type;
    return holds ? kept.pFunction : nullptr;
  }

 private:
  using NativeCallback = PLObject* (*)(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args,
                                       int count);
  static constexpr int kArguments = 4;
  static constexpr int kPrototypes = 4;
  static constexpr int kSites = 16;  // members kept; sites kept: kSets of kWays
  static constexpr int kSets = 16;
  static constexpr int kWays = 4;

 public:
  // Named by fused rounds only through the two functions above.
  struct Site {
    const void* pSite = nullptr;
    PLFunctionObject* pFunction = nullptr;  // compared only
    PLFunctionPrototype* pChosen = nullptr;  // the function's overload at nIndex
    NativeCallback pfnNative = nullptr;  // the chosen one's
    uintptr_t nUserData = 0;
    uint64_t nStamp = 0;
    uint64_t nOverloadStamp = 0;  // the function's, when the choice was made
    int32_t nIndex = 0;  // -1: the choice is not kept
    int32_t nCount = 0;
    PLClass* argumentClasses[kArguments] = {};  // compared only; null: a null argument
    // Each argument's kind of number where a number class tested it, else 0.
    uint8_t argumentKinds[kArguments] = {};
    const PLStructureKernel* pKernel = nullptr;      // the chosen native's, or null
    PLStructuredPointerClass* pResultClass = nullptr;  // the kernel's result class, valid under nStamp
    PLStructuredPointer* pResult = nullptr;          // one reference, or null
    const PLArrayBuffer* pResultBuffer = nullptr;    // pResult's buffer when made, compared only
    uint8_t* pResultBytes = nullptr;                 // the bytes pResult viewed when made
    uint64_t nKeptAt = 0;                            // the sites' keeps when kept: the order of keeps
  };

 private:

  // The kernel of the choice at index and its result class, read under the
  // site's stamp.
  static void KeepKernel(PLContext* context, Site& made, const PLFunctionPrototype* prototype);
  // The bytes of the site's result: its own while only the site holds it
  // and it views them, else a new one's; null when none can be had.
  static inline uint8_t* ResultBytes(PLContext* context, Site& kept);
  static uint8_t* NewResultBytes(PLContext* context, Site& kept);
  // The bytes a kernel reads: self's (returned; null when it is no
  // structure or views too few) and each target's in inputs (false when
  // one views too few).
  static inline const uint8_t* KernelInputs(const PLStructureKernel& kernel, PLObject* self,
                                            PLObject* const* targets, int count, const uint8_t** inputs);
  // RunKernelForValue's run of kept's kernel, the site tested.
  static PLObject* RunKernelForValueOf(PLContext* context, const Site& kept, PLObject* self, PLObject* const* targets,
                                       int count);
  // RunKernel's run of kept's kernel, the site and count tested.
  static inline bool RunKernelOf(PLContext* context, Site& kept, PLObject* self, PLObject* const* targets,
                                 int count);
  // Lets go of what a site holds.
  static void Drop(Site& kept);

  // Whether kept is the choice function would make for count arguments (or
  // still a choice that is not kept).
  static inline bool Holds(const Site& kept, PLFunctionObject* function, int count);
  // RunFusedKernel's tests of what may move between two rounds.
  static inline bool FusedChoiceHolds(const Site& kept, PLFunctionObject* function, PLObject* receiver,
                                      PLObject* const* targets);

  // A site's set: up to four sites of one set each keep a way of it, so
  // that they never take each other's choice away (a loop's few native
  // calls keep theirs side by side); a fifth takes the way kept least
  // recently.
  static size_t SetOf(const void* site) { return (reinterpret_cast<uintptr_t>(site) >> 4) % kSets; }
  // The way site keeps, or null.
  [[gnu::always_inline]] Site* WayOf(const void* site) {
    Site* set = &m_sites[SetOf(site) * kWays];
    for (int way = 0; way < kWays; ++way) {
      if (set[way].pSite == site) {
        return &set[way];
      }
    }
    return nullptr;
  }
  [[gnu::always_inline]] const Site* WayOf(const void* site) const {
    return const_cast<PLNativeCallSites*>(this)->WayOf(site);
  }
  // The way a keep of site takes: its own, else one its set has free, else
  // the one kept least recently.
  Site& WayToKeep(const void* site);

  struct Member {
    uint64_t nName = 0;
    const PLClass* pClass = nullptr;     // compared only
    PLFunctionObject* pFunction = nullptr;  // type's, valid under nStamp
    uint64_t nStamp = 0;
  };

  struct Absent {
    uint64_t nName = 0;
    uint64_t nVersion = 0;  // no table shows 0
  };

  Site m_sites[kSets * kWays];
  Member m_members[kSites];
  Absent m_absent[kSites];
  uint64_t m_nKeeps = 0;
};

// CallFunctionAtSite's call of a function of several prototypes or of a
// native one: the overload kept for the site when it holds, else the choice
// of CallOverloadedFunction (kept for the site when it may be).
PLObject* CallChoiceAtSite(PLContext* context, const void* site, PLFunctionObject* function, PLObject* self,
                           PLObject* const* args, int count);

// A call of function from site (a parsed call node, null: none) with `this`
// self. A site keeps native choices only: a function of one script
// prototype has no other to choose, and its own test of the arguments is
// the call's, made here (inline: every script call passes) so that the call
// goes straight to the prototype; a refusal goes through the choice, which
// raises. handed: args when that prototype's call may take their references
// (PLContext::CallPrototypeHanding); a native is never handed any.
[[gnu::always_inline]] inline PLObject* CallFunctionAtSite(PLContext* context, const void* site,
                                                           PLFunctionObject* function, PLObject* self,
                                                           PLObject* const* args, int count,
                                                           PLObject** handed = nullptr) {
  if (PLFunctionPrototype* sole = function->GetOverloads().GetSole()) {
    if (sole->m_pfnNative == nullptr) {
      if (!sole->Accepts(args, count)) {
        return context->CallOverloadedFunction(function, self, args, count, true, nullptr);
      }
      return handed != nullptr ? context->CallPrototypeHanding(sole, self, handed, count)
                               : context->CallPrototype(sole, self, args, count, true);
    }
  }
  return CallChoiceAtSite(context, site, function, self, args, count);
}

}  // namespace Palimor

// The runtime of compiled Palimor code: the "__vpz_" natives that compiled
// functions call by name for everything that touches a script object, and
// the call path that runs a compiled prototype on the script VM.
//
// Compiled code passes host addresses of objects, prototypes and texts in
// its argument slots, so these natives must never be reachable from a module
// file: they are not exported from the engine (no dlsym finds them); they are
// registered only in the export table of the script VM that a Palimor machine
// owns for its compiled code, and only modules this process compiled are
// ever attached to that VM.
//
// Every native reports failures as the pending exception of the running
// Palimor context (the first one wins) and answers 0, 0.0 or false; none
// fails through the calling convention.
#pragma once

#include <cstdint>
#include <vector>

#include "common/palimor/pl_code.h"
#include "common/system/s_array.h"
#include "common/system/vkl_object.h"

namespace QYSZorvik2 {
class StandardVM;
struct EXPORT_ENTRY;
}  // namespace QYSZorvik2

namespace QYSZorvik2Processor {
class Context;
}

namespace Palimor {

class PLClass;
class PLContext;
class PLFunctionPrototype;
class PLObject;
class PLPointerMapper;

// The runtime natives as export entries ("qys_nakedcall___vpz_..."), sorted
// by name as a machine's export table must be.
ZORVIK_API const QYSZorvik2::EXPORT_ENTRY* GetRuntimeExports(uint32_t& count);

// Gives the VM the runtime's export table. The VM must be one that runs only
// compiled Palimor code.
ZORVIK_API void InstallRuntime(QYSZorvik2::StandardVM* machine);

// The Palimor context the natives of this thread work on while a compiled
// function runs; null outside.
ZORVIK_API PLContext* GetRunningContext();

// Marks context as the one this thread's natives work on for its scope, and
// counts the nesting of compiled calls; the outer run comes back at its end.
//
// The run keeps the set of objects its code may name: those admitted (the
// call's `this` and arguments), the constants of compiled modules, and every
// object the natives answered and the code has not given back. A native
// given any other address raises "不正なオブジェクトアドレスです" and uses
// nothing of it. What the code still holds when the run ends is given back
// with it (a run that failed or was stopped leaves nothing behind).
class ZORVIK_API PLRunningContext {
 public:
  explicit PLRunningContext(PLContext* context);
  ~PLRunningContext();
  PLRunningContext(const PLRunningContext&) = delete;
  PLRunningContext& operator=(const PLRunningContext&) = delete;

  // Admits the objects at the host addresses of the slots (null for none):
  // the call's `this` and arguments, which stay in the caller's slots while
  // the run lasts.
  void AdmitSlots(const uint64_t* slots, int count);
  bool IsAdmitted(const PLObject* object) const;
  // Links the run into its context's runs while processor runs its code, so
  // that a stop request ends it; false (nothing linked) when the context is
  // stopped already. Leave unlinks it (the destructor too).
  bool Enter(QYSZorvik2Processor::Context* processor);
  // Whether Enter linked the run (a run nested on its outer run's processor
  // is stopped through that one instead).
  bool IsLinked() const { return m_pProcessor != nullptr; }
  void Leave();
  // Leave for a caller that holds the engine-wide lock.
  void LeaveLocked();
  // Takes the run's result (an object the natives answered) out of what the
  // run gives back; false when the address is none of them.
  bool TakeResult(PLObject* result);

  PLContext* m_pContext;
  PLPosition m_entry;  // the context's current position when the run began
  PLObject* m_pSelf = nullptr;  // the call's `this`
  PLClass* m_pClass = nullptr;  // the class of a method's call
  PLRunningContext* m_pOuter;
  PLRunningContext* m_pOuterOfContext = nullptr;  // the context's run this one is inside
  QYSZorvik2Processor::Context* m_pProcessor = nullptr;  // while linked
  QYSZorvik2Processor::Context* m_pRunsOn = nullptr;     // once entered, linked or not
  const uint64_t* m_pAdmitted = nullptr;
  int m_nAdmitted = 0;
  SSystem::SArray<PLObject*> m_held;  // one entry per reference
  // An empty list with room, which the run nested in this one takes for
  // its m_held and gives back emptied: a compiled call made by compiled
  // code allocates no list of its own.
  SSystem::SArray<PLObject*> m_spare;
  // The buffer mappings the code holds (a handle per count) and the machine
  // whose heap holds them; what is left is given back with the run.
  SSystem::SArray<uint32_t> m_pointers;
  QYSZorvik2::StandardVM* m_pPointerMachine = nullptr;
  // The last windows mapped, each kept with a count of its own until the
  // run ends or a newer window takes its place, so that the code mapping the
  // same window again (each element of a loop) takes a count of the kept
  // mapping instead of a new one.
  static constexpr int kKeptMappings = 4;
  PLPointerMapper* m_kept[kKeptMappings] = {};
  int m_nNextKept = 0;
  // The objects the look-ups of callees found them in, for the calls after
  // their arguments (one reference each, or null).
  SSystem::SArray<PLObject*> m_callers;
  // The methods compiled code called straight on this run's processor
  // ("__vpz_method_enter" .. "__vpz_method_leave"), innermost last: what the
  // run stood for before each (its `this`, class and position), the
  // function kept while its code runs, and how many references the run
  // held when the method began (what the method's code leaves above that
  // goes back at its end, as a run of its own would give it back).
  struct MethodCall {
    PLObject* pSelf;
    PLClass* pClass;
    PLObject* pFunction;
    PLPosition position;
    unsigned nHeld;
  };
  std::vector<MethodCall> m_methods;
  // The members loops of the run hold in locals of their own
  // ("__vpz_hold_members" .. "__vpz_release_members"), innermost last: each
  // member's Integer (one reference) and which of them the loop's method
  // stores. A run that ends with one held (stopped in the loop) gives them
  // back unwritten: nothing but the loop saw the locals, so its end is a
  // stop before the loop began.
  static constexpr int kMaxHeldMembers = 4;
  struct HeldMembers {
    PLObject* integers[kMaxHeldMembers];
    uint32_t count;
    uint32_t stored;
  };
  std::vector<HeldMembers> m_heldMembers;
  // The empty namespace a method's name look-ups stand in for the body's
  // variables (one reference), kept by the outermost run of the context on
  // this thread for every run inside it.
  PLRunningContext* m_pScopeOwner;
  PLObject* m_pLookupScope = nullptr;
};

// Ends run and the runs of its context it is inside (their processors
// stop at the next instruction); called under the engine-wide lock.
ZORVIK_API void StopCompiledRuns(PLRunningContext* run);

// Objects whose addresses compiled code holds as constants (each
// registration counts).
ZORVIK_API void RegisterCompiledConstant(PLObject* object);
ZORVIK_API void UnregisterCompiledConstant(PLObject* object);

// Runs the compiled entry of prototype on the context's compiled machine
// with the arguments as object slots (borrowed). True when it ran (result
// set: a new reference or null), false when the call must be interpreted
// (no machine, or an argument count the compiled code was not made for).
ZORVIK_API bool CallCompiledPrototype(PLContext* context, PLFunctionPrototype* prototype, PLObject* self,
                                      PLObject* const* args, int count, PLObject*& result);

// What the natives kept in other files of the runtime share with those
// here: the run, its slots as the natives read them, and their answers.
namespace runtime {
// Arguments a call gathers without allocating.
inline constexpr int kFixedArguments = 16;
// The VM register every native of the runtime leaves all ones in when the
// run's context holds an exception after it, else 0: a second answer of
// each native beside acc. Only natives change that state while compiled
// code runs, so compiled code tests the register after a call instead of
// asking with a call of its own. No entry borrows it (r3 and r4 hold the
// depth and the unwinding point of direct entries).
inline constexpr uint8_t kPendingExceptionRegister = 6;
PLRunningContext* CurrentRun();
// The run this thread is inside and its context (null outside compiled
// code), as the natives read them.
extern constinit thread_local PLRunningContext* t_pRun;
extern constinit thread_local PLContext* t_pRunning;
// A native's answer of truth (all ones; false is 0).
inline constexpr uint64_t kTruth = ~uint64_t{0};
// How deep compiled calls nest on this thread.
int32_t CompiledDepth();
// The object of a slot when the run may name it; otherwise null, with the
// error raised.
PLObject* LiveObjectAt(const uint64_t* args, int slot);
bool HasArgumentSlots(QYSZorvik2Processor::Context* processor, uint32_t slots);
const char16_t* AnswerValue(QYSZorvik2Processor::Context* processor, uint64_t value);
// The object's reference belongs to the code until it gives it back.
const char16_t* AnswerHeldObject(QYSZorvik2Processor::Context* processor, PLObject* object);
// Slots: class, count, arguments: a new instance as `new` makes it (null,
// with the error raised, when it fails).
PLObject* NewInstanceFromSlots(QYSZorvik2Processor::Context* processor, uint64_t* args);

// Slots first.. as an argument vector: a fixed one for up to 15, else a
// growable one (each slot's object read as LiveObjectAt reads it).
class ArgumentVector {
 public:
  ArgumentVector(const uint64_t* args, int first, int count);
  PLObject* const* Data() const { return m_pData; }
  int Count() const { return m_nCount; }

 private:
  // Only the first Count() entries are written and read: the rest stays
  // uninitialised, as a call of few arguments fills few.
  PLObject* m_fixed[kFixedArguments];
  SSystem::SArray<PLObject*> m_grown;
  PLObject** m_pData = nullptr;
  int m_nCount;
};
// The argument count at slot and whether its arguments lie inside the slots.
bool CallCount(QYSZorvik2Processor::Context* processor, const uint64_t* args, int slot, int& count);
// A result that is null without an exception becomes the null value, as
// the interpreter makes it where a call answers nothing.
PLObject* NullValueFor(PLObject* result);
// `left.name`: the function of the object's class first, then the object's
// member; one reference, or null with the error raised. scope: `left::name`,
// where the class searched first is left itself when it is a class (none
// otherwise), and the class is what the member is used on (container).
PLObject* FindMemberOf(PLObject* left, const char16_t* name, bool scope = false, PLObject** container = nullptr);
// Slots: object, name; false (nothing to do) when they cannot be read.
bool ObjectAndName(QYSZorvik2Processor::Context* processor, const uint64_t* args, PLObject*& object,
                   const char16_t*& name);
// The arguments gathered in an array, as the interpreter gathers them for
// an instance or a constructor.
PLObject* ArgumentArray(const ArgumentVector& vector);
// What the member stands for called on self, as the interpreter calls a
// value: a function with the arguments, a class making an instance.
PLObject* CallFound(PLObject* member, PLObject* self, const ArgumentVector& vector);

// The look-ups a method's body makes when the code runs: `super`, scopes,
// callees found before their arguments, names that are no locals, and the
// casts and `instanceof` of classes (pl_runtime_calls_names.cpp).
const char16_t* MemberCallee(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* SuperMemberOf(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* ScopeMemberOf(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* SuperCallee(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* CallFoundCallee(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* CallSuperConstructor(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* OuterNameValue(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* NameStatement(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* NameTarget(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* OuterNameCallee(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* CastClassNamed(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* CastObjectTo(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* OperatorInstanceOf(QYSZorvik2Processor::Context* processor, uint64_t* args);

// `self.name(arguments)` straight to the compiled code of the method the
// name finds in the receiver's class, resolved once for the site while no
// class changes (pl_runtime_calls_methods.cpp): true when it ran (result a
// new reference or null), false when the call must take the general path
// (the receiver held through a reference, another kind of method, a callee
// not compiled or arguments it does not take), before anything happened.
bool CallMethodDirectly(PLContext* context, const char16_t* name, PLObject* self, PLObject* const* args, int count,
                        PLObject*& result);
// Slots: name, count, this, arguments: truth when the call would come down
// to the compiled code of the method the name finds in the receiver's class
// alone (as CallMethodDirectly decides, on a run whose context has no
// control state to keep), which the calling code then calls itself on this
// run's processor: the count's slot then holds the code's machine address
// and `this` in its slot is the receiver itself, held by the run. 0 before
// anything happened otherwise: the call takes the general path.
const char16_t* EnterMethod(QYSZorvik2Processor::Context* processor, uint64_t* args);
// Slots: receiver (the variable), function (the one whose prototype the
// code inlined), name, prototype, count, stored, count member names, count
// value slots: truth when the receiver is a script class's instance whose
// class finds a function of the name whose one prototype runs that body
// (called before) with room for a call, and whose own table holds each
// member as an untyped variable's Integer of 64 bits (a stored one its
// variable's own); the values are then in the value slots and the Integers
// held by the run. 0 with nothing held otherwise.
const char16_t* HoldMembers(QYSZorvik2Processor::Context* processor, uint64_t* args);
// The slots of "__vpz_hold_members" before its member names, and the values
// of the loop's flag past 0 (not held): held, held and a round ran the body
// (bit 0 set either way, as the code tests a flag).
inline constexpr int kHoldFixedSlots = 6;
inline constexpr int64_t kHoldHeld = 1;
inline constexpr int64_t kHoldRan = 3;
// Slots: flag, count, count values: the innermost hold of the run given
// back, the stored members' Integers given the values when the loop's
// method ran (flag kHoldRan), as its calls' stores would have left them.
const char16_t* ReleaseMembers(QYSZorvik2Processor::Context* processor, uint64_t* args);
// Gives back the holds a run still has (unwritten).
void ReleaseRunHolds(PLRunningContext& run);
// Slots: result: the end of the innermost method EnterMethod began. The
// run stands for its caller again, what the method's code still holds
// goes back, and the result (or the null value for none) is the caller's.
const char16_t* LeaveMethod(QYSZorvik2Processor::Context* processor, uint64_t* args);
// The methods begun and not ended when the run ends (a fault or a stop)
// give back what they kept.
void EndRunMethods(PLRunningContext& run);
// Counts a compiled call that nests on this thread without a run of its
// own (delta 1 or -1).
void CountCompiledDepth(int32_t delta);
// Whether a compiled call of the prototype with the arguments can run on
// the context's compiled machine, and its entry (compiled now on its first
// call when the options ask for it): false when it must be interpreted.
bool FindCompiledEntry(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* args, int count,
                       uint64_t& entry);

// `v = v + pieces...` made in the String the variable stands for
// (pl_runtime_calls_strings.cpp): appended when the variable (held by its
// slot alone) and its plain String (held by the variable alone) are seen by
// no one else; failed, with the text as it was and the error raised if the
// operation raised one, when a piece could not be added; notSole, before
// anything happened, otherwise.
enum class AppendResult { appended, failed, notSole };
AppendResult AppendToSoleString(PLContext* context, PLObject* variable, PLObject* const* pieces, int count);

// A member in the own table of self when self is a plain object (one
// reference), else null (pl_runtime_calls_methods.cpp): what a method's
// name look-up finds first, its frame above `this` being an empty scope.
PLObject* OwnMemberOfThis(PLObject* self, const PLCodeSymbol* symbol);

// The natives of buffer mappings (pl_runtime_calls_pointers.cpp).
const char16_t* AddPointerRef(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* ReleasePointerRef(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* BoundPointer(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* CreatePointer(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* RealizePointer(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* NewBufferPointer(QYSZorvik2Processor::Context* processor, uint64_t* args);
const char16_t* NewPointerAt(QYSZorvik2Processor::Context* processor, uint64_t* args);
// Slots: class, value: a typed parameter's variable as a call binds it.
const char16_t* NewTypedParameter(QYSZorvik2Processor::Context* processor, uint64_t* args);
template <bool Equal>
const char16_t* TypedPointerEquality(QYSZorvik2Processor::Context* processor, uint64_t* args);
// Gives back the mappings the run still holds.
void ReleaseRunPointers(PLRunningContext& run);
}  // namespace runtime

}  // namespace Palimor

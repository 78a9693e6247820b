// Palimor::PLContext: calls and overload resolution.
#include <cstdint>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_kept_parameter_cells.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_guard.h"

namespace Palimor {

namespace {

// Argument vectors of up to this many elements live on the stack.
constexpr int kStackArguments = 31;

// Call scopes are kept for reuse at call depths below this one: deeper
// recursion makes its scopes as they come, and a context never keeps more.
constexpr int32_t kKeptScopeDepth = 64;
// Scopes kept per depth: calls at one depth that alternate between two
// prototypes (two hooks of one object) each find theirs.
constexpr unsigned kKeptScopeWays = 2;
// The slot of a call whose scope was not taken from the kept ones.
constexpr unsigned kNoKeptSlot = ~0u;
// A kept scope's record of its places: bit p the place p keeps its typed
// parameter's variable, bit kCellPlaces + p the place keeps an untyped cell
// as the pool would have reset it (the next binding aims it without looking).
constexpr unsigned kCellPlaces = 16;
static_assert(PLFunctionPrototype::kLayoutParameters <= kCellPlaces, "both masks share one word");
constexpr uint32_t kTypedPlaces = (1u << kCellPlaces) - 1;

}  // namespace

// The caller's pending return value is kept for its own return; any other
// state it had is none while the call runs.
void PLContext::CallStateGuard::Save() {
  PLContext* context = m_pContext;
  if (m_pReturnValue != nullptr) {
    context->m_pReturnValue = nullptr;
    if (m_nState != controlReturn) {
      context->ReleaseObject(m_pReturnValue);
      m_pReturnValue = nullptr;
    }
  }
  if (m_nState != controlStop && m_nState != controlNone) {
    context->SetControlState(controlNone);
  }
}

// A saved return is re-established only when the callee left neither an
// exception nor a state; a stop requested during the call is never undone
// by the caller's saved state: it ends the caller too.
void PLContext::CallStateGuard::Restore() {
  PLContext* context = m_pContext;
  int32_t now = context->GetControlState();
  if (m_nState == controlReturn && !context->HasException() && now == controlNone) {
    context->SetReturnValue(m_pReturnValue);
    return;
  }
  context->ReleaseObject(m_pReturnValue);
  if (now != controlStop && now != m_nState) {
    context->SetControlState(m_nState);
  }
}

PLObject* PLContext::CallFunctionWithArray(PLFunctionObject* function, PLObject* self, PLObject* arguments, bool cast,
                                           int* matched) {
  int count = arguments != nullptr ? arguments->GetElementCount() : 0;
  PLObject* onStack[kStackArguments];
  SSystem::SArray<PLObject*> onHeap;
  PLObject** args = onStack;
  if (count > kStackArguments) {
    onHeap.SetLength(static_cast<unsigned>(count));
    args = onHeap.GetData();
  }
  for (int i = 0; i < count; ++i) {
    args[i] = arguments->GetElement(this, i);
  }
  PLObject* result = CallOverloadedFunction(function, self, args, count, cast, matched);
  for (int i = 0; i < count; ++i) {
    ReleaseObject(args[i]);
  }
  return result;
}

namespace {

// CallOverloadedFunction's answer when no overload accepts the arguments.
PLObject* NoOverloadMatched(PLContext* context, int* matched) {
  if (matched != nullptr) {
    *matched = 0;
    return nullptr;
  }
  context->RaiseException(u"関数の呼び出しで引数がプロトタイプに一致しません");
  return nullptr;
}

// The first overload of function that accepts the arguments, or null.
PLFunctionPrototype* FirstAccepting(const PLFunctionObject* function, PLObject* const* args, int count) {
  if (function == nullptr) {
    return nullptr;
  }
  const PLFunctionObject::OverloadView overloads = function->GetOverloads();
  for (int32_t i = 0; i < overloads.GetCount(); ++i) {
    PLFunctionPrototype* prototype = overloads.Get(i);
    if (prototype->Accepts(args, count)) {
      return prototype;
    }
  }
  return nullptr;
}

}  // namespace

PLObject* PLContext::CallOverloadedFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args,
                                            int count, bool cast, int* matched) {
  PLFunctionPrototype* prototype = FirstAccepting(function, args, count);
  if (prototype == nullptr) {
    return NoOverloadMatched(this, matched);
  }
  if (matched != nullptr) {
    *matched = 1;
  }
  return CallPrototype(prototype, self, args, count, cast);
}

PLObject* PLContext::CallOverloadedOnReceiver(PLFunctionObject* function, PLObject* receiver, PLObject* held,
                                              PLObject* const* args, int count) {
  PLFunctionPrototype* prototype = FirstAccepting(function, args, count);
  if (prototype == nullptr) {
    return NoOverloadMatched(this, nullptr);
  }
  return CallPrototypeOnReceiver(prototype, receiver, held, args, count);
}

namespace {

// The variable of one parameter: a typed one a new instance of its type that
// value (which the caller holds) is assigned into, an untyped one a Pointer
// to what value stands for (a plain value as its own copy): the callee's
// changes stay its own.
PLObject* NewParameter(PLContext* context, PLClass* type, PLObject* value) {
  if (type == nullptr) {
    return context->NewPointer(context->KeptValue(value), nullptr);
  }
  if (value == nullptr) {
    return context->NewPointer(nullptr, type);
  }
  PLObject* variable = NewTypedVariable(context, type);
  if (variable != nullptr) {
    context->ReleaseObject(variable->Assign(context, value));
  }
  return variable;
}

// The variable of parameter index: the argument, else its default, else a
// null Pointer for an untyped one; null after raising (a typed parameter
// without argument or default) or when the variable could not be made.
PLObject* MakeParameter(PLContext* context, PLFunctionPrototype* prototype, int32_t index, PLObject* const* args,
                        int count) {
  PLClass* type = index < prototype->GetParameterCount() ? prototype->m_paramTypes[index] : nullptr;
  if (index < count) {
    return NewParameter(context, type, args[index]);
  }
  if (PLObject* fallback = prototype->GetDefault(index)) {
    // The default is the prototype's: a call never changes it.
    if (type == nullptr) {
      return context->NewPointer(context->KeptValueOfBorrowed(fallback), nullptr);
    }
    PLObject* copy = fallback->Clone(context);
    PLObject* variable = NewParameter(context, type, copy);
    context->ReleaseObject(copy);
    return variable;
  }
  if (type != nullptr) {
    context->RaiseException(u"関数の引数が不足しています");
    return nullptr;
  }
  return context->NewPointer(nullptr, nullptr);
}

// Binds the parameters one by one in the callee's frame; false after raising.
[[gnu::noinline]] bool BindEachParameter(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* args,
                                         int count) {
  int32_t names = static_cast<int32_t>(prototype->m_paramNames.GetLength());
  for (int32_t i = 0; i < names && !context->HasException(); ++i) {
    PLObject* variable = MakeParameter(context, prototype, i, args, count);
    if (variable == nullptr) {
      return false;
    }
    context->DefineOwnedVariable(prototype->m_paramNames[i]->GetString(), variable);
  }
  return !context->HasException();
}

// The parameters' variables made in parameter order into made (as the
// one-by-one binding makes them); false after raising or when one could not
// be made, with made's first madeCount entries the variables made so far.
bool MakeLaidOutParameters(PLContext* context, PLFunctionPrototype* prototype, unsigned names,
                           PLObject* const* args, int count, PLObject** made, unsigned& madeCount) {
  madeCount = 0;
  for (unsigned i = 0; i < names; ++i) {
    PLObject* variable = context->HasException() ? nullptr : MakeParameter(context, prototype, static_cast<int32_t>(i), args, count);
    if (variable != nullptr) {
      made[madeCount++] = variable;
    }
    if (variable == nullptr || context->HasException()) {
      return false;
    }
  }
  return true;
}

// After a failed making: the variables made so far defined one by one.
void DefineMadeParameters(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* made,
                          unsigned madeCount) {
  for (unsigned k = 0; k < madeCount; ++k) {
    context->DefineOwnedVariable(prototype->m_paramNames[k]->GetString(), made[k]);
  }
}

// The same into scope, the call's own empty table, through the prototype's
// prepared layout: the variables are made in parameter order as above and
// go into the table at once, in name order. A failure leaves the scope as
// the one-by-one binding would (the variables made so far defined).
[[gnu::noinline]] bool BindLaidOutParameters(PLContext* context, PLFunctionPrototype* prototype,
                                             const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                                             PLObject* const* args, int count) {
  PLObject* made[PLFunctionPrototype::kLayoutParameters];
  const unsigned names = layout.nCount;
  unsigned madeCount = 0;
  if (!MakeLaidOutParameters(context, prototype, names, args, count, made, madeCount)) {
    DefineMadeParameters(context, prototype, made, madeCount);
    return false;
  }
  const SSystem::SString* ordered[PLFunctionPrototype::kLayoutParameters];
  PLObject* values[PLFunctionPrototype::kLayoutParameters];
  for (unsigned i = 0; i < names; ++i) {
    ordered[i] = prototype->m_paramNames[layout.order[i]];
    values[i] = made[layout.order[i]];
  }
  scope.FillSorted(context, ordered, layout.hashes, values, names);
  return true;
}

// Bit p for each place p of layout whose parameter is typed and gets an
// argument that is an object: its variable is its class's own typed
// variable with the argument assigned (NewParameter), which a later call may
// assign its own argument into instead of making another.
[[gnu::noinline]] uint32_t TypedArgumentPlaces(PLFunctionPrototype* prototype,
                                               const PLFunctionPrototype::ParameterLayout& layout,
                                               PLObject* const* args, int count) {
  uint32_t places = 0;
  const int32_t typed = prototype->GetParameterCount();
  for (unsigned p = 0; p < layout.nCount; ++p) {
    const int32_t index = layout.order[p];
    if (index < typed && index < count && prototype->m_paramTypes[index] != nullptr && args[index] != nullptr) {
      places |= 1u << p;
    }
  }
  return places;
}

// Whether cell, a typed parameter's variable a kept scope still holds, is
// what NewTypedVariable makes for type: a leaf value or a structure pointer
// of that class, or a Pointer declared of it (a target or view let go of
// at the last call's end, as a new one has none).
bool IsTypedVariableOf(PLObject* cell, PLClass* type) {
  const int32_t code = cell->GetTypeCode();
  if (code == typePointer) {
    return static_cast<PLPointer*>(cell)->GetDeclaredClass() == type;
  }
  return (IsLeafValueType(code) || code == typeStructuredPointer) && cell->GetClass() == type;
}

// The variable a parameter's entry of a kept scope still holds, taken out of
// the entry and given the call's value: an untyped parameter's Pointer
// (no target, nothing else holding it) aimed at the argument, else its
// default, else nothing; a typed parameter's own variable (typedKept) the
// argument assigned into, as a new one would be. Null when the entry holds
// none or it does not fit (its cell released: the caller makes a new one).
PLObject* RetargetKeptCell(PLContext* context, PLFunctionPrototype* prototype, int32_t index, PLClass* type,
                           PLMemberTable::Entry* entry, bool typedKept, PLObject* const* args, int count) {
  PLObject* cell = entry->m_pValue;
  entry->m_pValue = nullptr;
  if (cell == nullptr) {
    return nullptr;
  }
  if (type == nullptr) {
    // Only an untyped cell is aimed again: the variable of a parameter
    // typed when the last call ended (its type since taken off in place)
    // goes, and the caller makes a cell.
    if (cell->GetTypeCode() != typePointer || static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr) {
      context->ReleaseObject(cell);
      return nullptr;
    }
    PLObject* value = index < count ? context->KeptValue(args[index])
                                    : context->KeptValueOfBorrowed(prototype->GetDefault(index));
    context->ReleaseObject(static_cast<PLPointer*>(cell)->ExchangeOwnTarget(value));
    return cell;
  }
  PLObject* value = index < count ? args[index] : nullptr;
  if (!typedKept || value == nullptr || !IsTypedVariableOf(cell, type)) {
    context->ReleaseObject(cell);
    return nullptr;
  }
  if (cell->GetTypeCode() == typeStructuredPointer) {
    // The view the last call's end kept goes first: an assignment that
    // raises leaves the variable viewing nothing, as a new one would.
    context->ReleaseObject(cell->Assign(context, nullptr));
  }
  context->ReleaseObject(cell->Assign(context, value));
  return cell;
}

// The same into a kept scope whose entries carry the layout's names: each
// variable the entry kept is given its value in place (typedKept: the
// places whose typed variable was kept), the other variables are made as
// above. A failure empties the table first (the cells not used yet go), so
// that the scope ends as the one-by-one binding leaves it. The table's
// version moves on only when an entry gets another object.
[[gnu::noinline]] bool BindKeptParameters(PLContext* context, PLFunctionPrototype* prototype,
                                          const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                                          uint32_t typedKept, PLObject* const* args, int count) {
  const unsigned names = layout.nCount;
  PLMemberTable::Entry* const* entries = scope.GetSmallEntries(names);
  PLObject* before[PLFunctionPrototype::kLayoutParameters];
  for (unsigned p = 0; p < names; ++p) {
    before[p] = entries[p]->m_pValue;
  }
  PLObject* made[PLFunctionPrototype::kLayoutParameters];
  unsigned madeCount = 0;
  const int32_t typed = prototype->GetParameterCount();
  for (unsigned i = 0; i < names; ++i) {
    const auto index = static_cast<int32_t>(i);
    PLObject* variable = nullptr;
    if (!context->HasException()) {
      PLClass* type = index < typed ? prototype->m_paramTypes[index] : nullptr;
      const unsigned place = layout.places[i];
      variable = RetargetKeptCell(context, prototype, index, type, entries[place], (typedKept >> place & 1u) != 0,
                                  args, count);
      if (variable == nullptr) {
        variable = MakeParameter(context, prototype, index, args, count);
      }
    }
    if (variable != nullptr) {
      made[madeCount++] = variable;
    }
    if (variable == nullptr || context->HasException()) {
      scope.ResetValues(context);
      DefineMadeParameters(context, prototype, made, madeCount);
      return false;
    }
  }
  bool changed = false;
  for (unsigned p = 0; p < names; ++p) {
    entries[p]->m_pValue = made[layout.order[p]];
    changed = changed || entries[p]->m_pValue != before[p];
  }
  if (changed) {
    scope.NoteChange();
  }
  return true;
}

// Whether the parameter of index (untyped: index at or past typed, or no
// type) has its untyped cell in the entry: a Pointer without declared class.
bool HoldsUntypedCell(PLFunctionPrototype* prototype, int32_t typed, int32_t index, PLObject* cell) {
  return (index >= typed || prototype->m_paramTypes[index] == nullptr) && cell != nullptr &&
         cell->GetTypeCode() == typePointer && static_cast<PLPointer*>(cell)->GetDeclaredClass() == nullptr;
}

// The untyped cell of parameter index aimed at what its argument stands for
// (a plain value as its own copy); handed arguments give the cell the
// caller's reference. A variable (`f(i)`) gives the cell what it stands
// for, its Integer copied here; the variable stays the caller's. A kept
// scope's cells are this context's alone (no closure held the scope or the
// cell when it was kept), so they change without the lock another thread's
// store would take.
[[gnu::always_inline]] inline void AimCell(PLContext* context, PLObject* cell, PLObject* const* args, int32_t index,
                                           PLObject** handed) {
  PLObject* value = args[index];
  PLObject* kept = nullptr;
  if (value == nullptr || PLContext::IsKeptAsItself(value)) {
    kept = handed != nullptr ? value : PLObject::Retain(value);
    if (handed != nullptr) {
      handed[index] = nullptr;
    }
  } else if (const int32_t code = value->GetTypeCode(); code == typeReference || code == typePointer) {
    kept = KeptValueOfVariable(context, value);
  } else if (handed != nullptr) {
    handed[index] = nullptr;
    kept = context->TakeKeptValue(value);
  } else {
    kept = context->KeptValue(value);
  }
  context->ReleaseObject(static_cast<PLPointer*>(cell)->ExchangeOwnTarget(kept));
}

// BindKeptParameters' usual case, done in place: no exception pending,
// every parameter untyped and given an argument, and each entry still
// holding its untyped cell (a Pointer, as the last call's end left it). Each
// cell is aimed at its argument; entries, cells and the table's version stay
// as they were. False with nothing done when the case does not hold. One
// parameter, the usual count, goes without the loops' steps; none (a
// closure's or a method's call without arguments) needs only its table
// still empty, as the last call's end left it. kept: the scope's record;
// when it says every place kept its cell, the cells are not looked at (the
// scope was only its record's since: nothing changed them).
bool AimKeptCells(PLContext* context, PLFunctionPrototype* prototype,
                  const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope, uint32_t kept,
                  PLObject* const* args, int count, PLObject** handed) {
  const unsigned names = layout.nCount;
  if (names == 0) {
    return count == 0 && scope.IsEmptySmall() && !context->HasException();
  }
  PLMemberTable::Entry* const* entries = scope.GetSmallEntries(names);
  const int32_t typed = prototype->GetParameterCount();
  if (entries == nullptr || count != static_cast<int>(names) || typed > count || context->HasException()) {
    return false;
  }
  if (names == 1) {
    PLObject* cell = entries[0]->m_pValue;
    const bool aimable = (kept >> kCellPlaces & 1u) != 0 ? typed == 0 || prototype->m_paramTypes[0] == nullptr
                                                          : HoldsUntypedCell(prototype, typed, 0, cell);
    if (!aimable) {
      return false;
    }
    AimCell(context, cell, args, 0, handed);
    return true;
  }
  if (kept >> kCellPlaces == (1u << names) - 1) {
    // A prototype noted untyped throughout (the usual one) has none to test.
    for (unsigned p = 0; !prototype->HasOnlyUntypedParameters() && p < names; ++p) {
      const int32_t index = layout.order[p];
      if (index < typed && prototype->m_paramTypes[index] != nullptr) {
        return false;
      }
    }
  } else {
    for (unsigned p = 0; p < names; ++p) {
      if (!HoldsUntypedCell(prototype, typed, layout.order[p], entries[p]->m_pValue)) {
        return false;
      }
    }
  }
  for (unsigned p = 0; p < names; ++p) {
    AimCell(context, entries[p]->m_pValue, args, layout.order[p], handed);
  }
  return true;
}

// The binding into a kept scope, a plain namespace without links whose
// entries carry layout's names (EndCallScope keeps no other): the cells it
// kept given their arguments in place where they fit, else bound as
// BindKeptParameters binds them. key and handed as for BindParameters.
bool BindKeptScope(PLContext* context, PLFunctionPrototype* prototype,
                   const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& members, uint32_t kept,
                   PLObject* const* args, int count, PLObject** handed, PLContext::ScopeKey& key) {
  if (AimKeptCells(context, prototype, layout, members, kept, args, count, handed)) {
    key = {layout.nSerial, layout.nCount, members.GetVersion(), 0};
    return true;
  }
  uint32_t typedPlaces = 0;
  kept &= kTypedPlaces;
  if (AssignKeptParameterCells(context, prototype, layout, members, kept, args, count, typedPlaces)) {
    key = {layout.nSerial, layout.nCount, members.GetVersion(), typedPlaces};
    return true;
  }
  if (!BindKeptParameters(context, prototype, layout, members, kept, args, count)) {
    return false;
  }
  key = {layout.nSerial, layout.nCount, members.GetVersion(), TypedArgumentPlaces(prototype, layout, args, count)};
  return true;
}

// Binds the parameters in the callee's frame, whose namespace is scope (a
// kept one when kept is, laid out by layout); false after raising. key gets
// what the scope may be kept by at the call's end (no layout serial when it
// may not): a layout serial only for a plain namespace without links.
// handed: args when their references may be taken (each one taken left
// null), else null.
bool BindParameters(PLContext* context, PLFunctionPrototype* prototype,
                    const PLFunctionPrototype::ParameterLayout* layout, PLObject* scope, const uint32_t* kept,
                    PLObject* const* args, int count, PLObject** handed, PLContext::ScopeKey& key) {
  key.nLayoutSerial = 0;
  if (kept != nullptr) {
    return BindKeptScope(context, prototype, *layout, static_cast<PLNamespace*>(scope)->GetMembers(), *kept, args,
                         count, handed, key);
  }
  // Only a plain namespace has the type code (classes and the machine have their own).
  if (layout == nullptr || scope->GetTypeCode() != typeNamespace) {
    return BindEachParameter(context, prototype, args, count);
  }
  PLMemberTable& members = static_cast<PLNamespace*>(scope)->GetMembers();
  if (!members.IsEmptySmall()) {
    return BindEachParameter(context, prototype, args, count);
  }
  const bool bound = BindLaidOutParameters(context, prototype, *layout, members, args, count);
  // A new scope may have links, and is then not kept.
  auto* own = static_cast<PLNamespace*>(scope);
  if (own->GetLinkedObject() != nullptr || own->GetParent() != nullptr) {
    return bound;
  }
  if (bound) {
    key = {layout->nSerial, layout->nCount, members.GetVersion(), TypedArgumentPlaces(prototype, *layout, args, count)};
  }
  return bound;
}

// The target of a kept untyped cell, let go of at the call's end. One
// that only the cell and the call's pending return value (returned) hold,
// as after `return n;`, keeps the return value's reference without a
// locked decrement: the cell is only its scope's, the scope only the ended
// frame's and the return value only this context's, so no other thread can
// reach the target to change its count (the fence pairs with the release
// of a thread that let go of it before). An Integer only the cell holds
// (the argument of `fib(n - 1)`) goes straight back to its pool, as its
// end through ReleaseObject would take it there.
[[gnu::always_inline]] inline void EndCellTarget(PLContext* context, PLObject* target, const PLObject* returned) {
  if (target == nullptr) {
    return;
  }
  if (target == returned && target->GetRefCount() == 2) {
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    target->ResetRefCount();
    return;
  }
  if (target->GetTypeCode() == typeInteger && target->IsSoleReference()) {
    context->EndLeafValue(target);
    return;
  }
  context->ReleaseObject(target);
}

// What of a call's scope entry is kept for the next call: a Pointer that
// nothing else holds and that is no typed variable's loses its target and
// stays as a cell the pool would have reset it to; a typed parameter's own
// variable (typed) that nothing else holds stays for the next argument to
// be assigned into, a Pointer's target let go of (a structure pointer
// keeps a small view of a buffer's own storage: nothing reads it before
// the next binding views that call's argument, and a renderable sprite's
// hook given the same Rect each frame then finds the view already taken;
// a larger or engine buffer goes); any other value is released, the
// table's version moved on first.
// record: the scope's record, which starts with every place keeping its
// cell; place: the entry's bit. An entry that keeps a typed variable or
// nothing moves its place's bit (the usual cell changes nothing). Inlined
// into both of the scope's ends (one entry, several); returned: the call's
// pending return value.
[[gnu::always_inline]] inline void EndKeptValue(PLContext* context, PLMemberTable& table, PLMemberTable::Entry* entry,
                                                bool typed, const PLObject* returned, uint32_t& record,
                                                uint32_t place) {
  PLObject* value = entry->m_pValue;
  if (value != nullptr && value->IsSoleReference()) {
    const int32_t code = value->GetTypeCode();
    const bool pointer = code == typePointer;
    PLClass* declared = pointer ? static_cast<PLPointer*>(value)->GetDeclaredClass() : nullptr;
    if (pointer && declared == nullptr) {
      // What PLPointer's Reset does, without its virtual call.
      EndCellTarget(context, static_cast<PLPointer*>(value)->ExchangeOwnTarget(nullptr), returned);
      value->PLObject::Reset(context);
      value->SetClass(nullptr);
      return;
    }
    if (typed && (pointer || IsLeafValueType(code) || code == typeStructuredPointer)) {
      if (pointer) {
        context->ReleaseObject(static_cast<PLPointer*>(value)->ExchangeOwnTarget(nullptr));
      } else if (code == typeStructuredPointer && !static_cast<PLStructuredPointer*>(value)->MayKeepView()) {
        // null views nothing: the buffer goes, the element size is the
        // structure's again, as in a new variable of the class.
        context->ReleaseObject(value->Assign(context, nullptr));
      }
      record = (record ^ place << kCellPlaces) | place;
      return;
    }
  }
  record ^= place << kCellPlaces;
  table.NoteChange();
  entry->m_pValue = nullptr;
  context->ReleaseObject(value);
}

// EndKeptValue of each of key's entries (several): the record of what
// the places keep. Out of line: a call of one parameter never comes here.
[[gnu::noinline]] uint32_t EndKeptValues(PLContext* context, PLMemberTable& table, PLMemberTable::Entry* const* entries,
                                         const PLContext::ScopeKey& key, const PLObject* returned) {
  const unsigned names = key.nNames;
  uint32_t kept = ((1u << names) - 1) << kCellPlaces;
  uint32_t place = 1;
  for (unsigned p = 0; p < names; ++p, place <<= 1) {
    EndKeptValue(context, table, entries[p], (key.nTyped & place) != 0, returned, kept, place);
  }
  return kept;
}

// The call-time error of a break or continue (state) that left the body.
// Out of line: a body ends with a return or none.
[[gnu::noinline]] void RaiseLeftoverJump(PLContext* context, int32_t state) {
  if (state == controlBreak) {
    context->RaiseException(u"break 文が反復文の内側にありません");
  } else if (state == controlContinue) {
    context->RaiseException(u"continue 文が反復文の内側にありません");
  } else {
    return;
  }
  context->SetControlState(controlNone);
}

// The result cast to the prototype's return class. A function declared
// without one returns `var`, whose cast is the value itself.
PLObject* CastResult(PLContext* context, PLFunctionPrototype* prototype, PLObject* result) {
  PLClass* type = prototype->m_pReturnClass;
  if (result == nullptr || type == nullptr || type == context->GetBuiltins().pVar || context->HasException()) {
    return result;
  }
  PLObject* cast = type->CastObject(context, result, 0);
  if (cast != nullptr) {
    context->ReleaseObject(result);
    return cast;
  }
  if (!context->HasException()) {
    PLClass* from = result->GetValueClass();
    SSystem::SString message(from != nullptr ? from->GetName() : u"null");
    message += u" から ";
    message += type->GetName();
    message += u" へキャストできません";
    context->RaiseException(message.GetString());
  }
  return result;
}

// A call's run as compiled code: its result cast to the return class, when
// it ran so. Out of line, its result in registers: an interpreted call's
// result is never in memory.
struct CompiledRun {
  PLObject* result = nullptr;
  bool ran = false;
};
[[gnu::noinline]] CompiledRun RunCompiled(PLContext* context, PLFunctionPrototype* prototype, PLObject* self,
                                          PLObject* const* args, int count) {
  PLObject* result = nullptr;
  if (!CallCompiledPrototype(context, prototype, self, args, count, result)) {
    return {};
  }
  return {CastResult(context, prototype, result), true};
}

// The mark of frames holding captured and self (either may be null).
[[gnu::noinline]] PLContext::CallFramesMark MarkOf(uint64_t barrierStamp, uint64_t scopeStamp,
                                                   const PLObject* captured, const PLObject* self) {
  PLContext::CallFramesMark mark;
  mark.nBarrierStamp = barrierStamp;
  mark.nScopeStamp = scopeStamp;
  mark.pCaptured = captured;
  mark.nCapturedType = captured != nullptr ? captured->GetTypeCode() : -1;
  mark.pThis = self;
  mark.nThisType = self != nullptr ? self->GetTypeCode() : -1;
  mark.pThisClass = self != nullptr ? self->GetClass() : nullptr;
  return mark;
}

// The mark of a call without a kept scope: no stamps to match.
const PLContext::CallFramesMark kNoCallMark{};

// Whether mark, of frames pushed before, is of frames holding captured and
// self as MarkOf would mark them: the addresses first, the kinds of what
// is there only when they match.
bool MarkHolds(const PLContext::CallFramesMark& mark, const PLObject* captured, const PLObject* self) {
  if (mark.nBarrierStamp == 0 || mark.pCaptured != captured || mark.pThis != self) {
    return false;
  }
  if (captured != nullptr && mark.nCapturedType != captured->GetTypeCode()) {
    return false;
  }
  return self == nullptr || (mark.nThisType == self->GetTypeCode() && mark.pThisClass == self->GetClass());
}

// A call frame's `this` and the current `this` the frame made, let go of
// in one step: when they are its last two (nothing else can take one then,
// as with a sole reference) it ends without an atomic drop.
[[gnu::always_inline]] inline void ReleaseFrameThis(PLContext* context, PLObject* self) {
  if (self->GetRefCount() == 2) {
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    self->ResetRefCount();
    EndUnreferencedObject(self, context);
    return;
  }
  if (self->DropTwoRefs() <= 0) {
    EndUnreferencedObject(self, context);
  }
}

}  // namespace

// TakeKeptScope, EndCallScope and the frames' pushes and pops below are
// steps of CallInterpreted alone: inlined there, a call does not pay their
// entries and exits.
[[gnu::always_inline]] inline PLObject* PLContext::TakeKeptScope(int32_t depth, uint64_t layoutSerial,
                                                              uint32_t& typed, const CallFramesMark*& mark,
                                                              unsigned& slot) {
  static_assert(kKeptScopeWays == 2, "the ways are tried one after the other");
  // The records grow by whole depths: a depth has both of its ways or none.
  const unsigned first = static_cast<unsigned>(depth) * kKeptScopeWays;
  if (first >= m_keptScopes.GetLength()) {
    return nullptr;
  }
  KeptScope* ways = m_keptScopes.GetData() + first;
  unsigned way = 0;
  if (ways[0].pScope == nullptr || ways[0].nLayoutSerial != layoutSerial) {
    if (ways[1].pScope == nullptr || ways[1].nLayoutSerial != layoutSerial) {
      return nullptr;
    }
    way = 1;
  }
  KeptScope& kept = ways[way];
  PLObject* scope = kept.pScope;
  kept.pScope = nullptr;
  typed = kept.nTyped;
  mark = &kept.mark;
  slot = first + way;
  return scope;
}

// A free slot of m_keptScopes given scope (its reference), its key's
// serial, the typed places kept and the mark of what its frames held.
[[gnu::always_inline]] inline void PLContext::KeepCallScope(KeptScope& slot, PLObject* scope, const ScopeKey& key,
                                                         uint32_t typed, const CallFramesSeen& seen) {
  slot.pScope = scope;
  slot.nLayoutSerial = key.nLayoutSerial;
  slot.nTyped = typed;
  // Stamps are given once and travel with one scope's marks, which
  // pushing with them again leaves as they were: a slot still holding
  // a mark of these stamps holds this one. Otherwise the mark is made
  // now, of the objects the frames still hold.
  if (slot.mark.nBarrierStamp != seen.nBarrierStamp) {
    slot.mark = MarkOf(seen.nBarrierStamp, seen.nScopeStamp, seen.pCaptured, seen.pThis);
  }
}

[[gnu::always_inline]] inline void PLContext::EndCallScope(PLObject* scope, bool sole, int32_t depth,
                                                        const ScopeKey& key, const CallFramesSeen& seen,
                                                        unsigned slot) {
  // Nothing else holds the scope (no closure captured it) and its table
  // still has exactly the parameters' entries its binding made. A layout
  // serial is only given to a plain namespace without links, and a link
  // made since would have moved its table's version on (a version's high
  // half is its table's own: another namespace never shows it).
  auto* own = static_cast<PLNamespace*>(scope);
  const bool keep = sole && key.nLayoutSerial != 0 && depth < kKeptScopeDepth &&
                    scope->GetTypeCode() == typeNamespace && own->GetMembers().GetVersion() == key.nVersion;
  // A call without parameters keeps its empty table (no entries to give).
  PLMemberTable::Entry* const* entries = keep ? own->GetMembers().GetSmallEntries(key.nNames) : nullptr;
  if (!keep || (entries == nullptr && key.nNames != 0)) {
    ReleaseObject(scope);
    return;
  }
  // The usual counts, without the loop's steps: one, or none to end.
  uint32_t typed = 0;
  if (key.nNames == 1) {
    typed = 1u << kCellPlaces;
    EndKeptValue(this, own->GetMembers(), entries[0], (key.nTyped & 1u) != 0, m_pReturnValue, typed, 1u);
  } else if (key.nNames != 0) {
    typed = EndKeptValues(this, own->GetMembers(), entries, key, m_pReturnValue);
  }
  // The slot the scope was taken from is its depth's and usually still
  // free: it goes back there without the search.
  if (slot < m_keptScopes.GetLength() && m_keptScopes[slot].pScope == nullptr) {
    KeepCallScope(m_keptScopes[slot], scope, key, typed, seen);
    return;
  }
  // Ending the values may have run script code that kept scopes of its own
  // at this depth: those kept first stay.
  const unsigned first = static_cast<unsigned>(depth) * kKeptScopeWays;
  if (first + kKeptScopeWays > m_keptScopes.GetLength()) {
    m_keptScopes.SetLength(first + kKeptScopeWays);
  }
  for (unsigned at = first; at < first + kKeptScopeWays; ++at) {
    if (m_keptScopes[at].pScope == nullptr) {
      KeepCallScope(m_keptScopes[at], scope, key, typed, seen);
      return;
    }
  }
  ReleaseObject(scope);
}


// A step of PushCallFrames alone, inlined there.
[[gnu::always_inline]] inline bool PLContext::CallerFramesHold(PLObject* scope) const {
  if (scope == nullptr) {
    return false;
  }
  for (unsigned i = m_frames.GetLength(); i-- > 0;) {
    const Frame& frame = m_frames[i];
    if (frame.pNamespace == scope) {
      return true;
    }
    if (frame.bBarrier) {
      return false;
    }
  }
  return false;
}

// A step of PushCallFrames alone, inlined there: whether a call site of
// this context holds prototype's function until after the call returns
// (m_pHeldCallee is the innermost such site's, and its hold encloses every
// call made while it is current). That reference keeps the prototype and,
// through it, its captured scope: a prototype lets go of its scope only at
// its function's reset or end, at the machine's shut-down, or when
// ReleaseClosureCycles finds its function held by nothing but one scope's
// variable, which a held function never is.
[[gnu::always_inline]] inline bool PLContext::CalleeHoldsScope(const PLFunctionPrototype* prototype) const {
  return m_pHeldCallee != nullptr && prototype->m_pFunction == m_pHeldCallee;
}

// The stamps of a kept scope's last call are used again only by the same
// kept scope (it travels with them) with the same captured scope and `this`
// at the same addresses, of the same kinds: the name answers made under
// them read only those frames' tables (a walk stops at the barrier), each
// checked by its unique version before use, so an answer that holds is
// still right. Every other call takes new stamps. The captured scope is
// borrowed when its call site holds the function (a closure called through
// a variable, even one its own body empties) or when one of the caller's
// frames holds it (a recursive call, a call from the code that declared the
// function): that hold and those frames outlive the call's, and they keep
// the scope counted while it runs.
[[gnu::always_inline]] inline void PLContext::PushCallFrames(PLFunctionPrototype* prototype, PLObject* frameThis,
                                                          PLObject* scope, const CallFramesMark& mark) {
  PLObject* captured = prototype->m_pCapturedScope;
  const bool borrowed = captured != nullptr && (CalleeHoldsScope(prototype) || CallerFramesHold(captured));
  if (!borrowed) {
    PLObject::Retain(captured);
  }
  uint64_t barrierStamp = mark.nBarrierStamp;
  uint64_t scopeStamp = mark.nScopeStamp;
  if (!MarkHolds(mark, captured, frameThis)) {
    barrierStamp = ++m_nLastFrameStamp;
    scopeStamp = ++m_nLastFrameStamp;
  }
  m_frames.Add({.pPrototype = prototype,
                .pNamespace = captured,
                .pThis = nullptr,
                .nAccess = accessPrivate,
                .bBarrier = true,
                .bBorrowed = borrowed,
                .nStackStamp = barrierStamp});
  m_frames.Add({.pPrototype = nullptr,
                .pNamespace = scope,
                .pThis = frameThis,
                .nAccess = accessPrivate,
                .bBarrier = false,
                .nStackStamp = scopeStamp});
  m_nFrameStamp = scopeStamp;
  // The caller's `this` keeps its reference for the call's length: the
  // barrier frame's pop makes it current again with it. frameThis came with
  // a reference for the current `this` besides the frame's.
  m_pThis = frameThis;
}

// The end of a call's scope frame, taken off the stack with the barrier
// frame below it (scope and self its references): a `this` of the call's
// ends and none is current until the barrier frame's end. seen: what the
// two frames held.
[[gnu::always_inline]] inline void PLContext::EndCallScopeFrame(PLObject* scope, PLObject* self, int32_t depth,
                                                              const ScopeKey& key, const CallFramesSeen& seen,
                                                              unsigned slot) {
  // A scope only its frame holds has no closure to count (the usual end).
  // Nothing can reach it to take another reference: it stays sole.
  const bool sole = scope != nullptr && scope->IsSoleReference();
  if (scope != nullptr && !sole) {
    ReleaseClosureCycles(scope);
  }
  // The current `this` is usually still the frame's (paired): both
  // references go in one step where the frame's went, after the scope's end.
  PLObject* paired = nullptr;
  if (self != nullptr) {
    PLObject* current = m_pThis;
    m_pThis = nullptr;
    if (current == self) {
      paired = self;
    } else {
      ReleaseObject(current);
    }
  }
  EndCallScope(scope, sole, depth, key, seen, slot);
  if (paired != nullptr) [[likely]] {
    ReleaseFrameThis(this, paired);
    return;
  }
  ReleaseObject(self);
}

// The end of a call's barrier frame (captured: its scope's reference, none
// when borrowed; self its `this`): the `this` current before the call is
// current again, with the reference the push left it. The frames below hold
// it and are as they were, so it is the one PopFrame's walk down to the
// next barrier would find. The closures of the captured scope are only
// looked at when no frame of the caller's call holds that scope too: each
// closure link a cycle counts is a reference of its own, so with a frame's
// among the others they never account for all of them (a recursive call
// finds its scope in its caller's barrier frame). Whether one does was asked
// at the push: the frames below are as they were (a block frame's namespace
// made since is a new one), so a borrowed scope is the one case without
// anything to count or release. A scope borrowed from the call site's hold
// has nothing to count either: the held function is no sole closure, so its
// own prototype's reference to the scope is among the others and never
// among those the closures account for.
[[gnu::always_inline]] inline void PLContext::EndCallBarrierFrame(PLObject* captured, PLObject* self,
                                                                PLObject* callerThis) {
  if (captured != nullptr) {
    ReleaseClosureCycles(captured);
  }
  PLObject* old = m_pThis;
  m_pThis = callerThis;
  ReleaseObject(old);
  ReleaseObject(captured);
  ReleaseObject(self);
}

// Both records are read before anything ends: what the ends release may run
// script code, whose frames go where these were. The frame below is the top
// again: its stamp is the context's, as after PopFrame, so that name answers
// made under it hold again. A stack the call's body emptied (its frames gone
// some other way) leaves one frame at most to end, as the scope's, and
// callerThis is let go of.
[[gnu::always_inline]] inline void PLContext::PopCallFrames(int32_t depth, const ScopeKey& key, unsigned slot,
                                                          PLObject* callerThis) {
  const unsigned count = m_frames.GetLength();
  if (count < 2) [[unlikely]] {
    PopStrayCallFrame(depth, key, slot, callerThis);
    return;
  }
  const Frame* top = m_frames.GetData() + count - 1;
  const Frame* barrier = top - 1;
  PLObject* scope = top->pNamespace;
  PLObject* self = top->pThis;
  PLObject* captured = barrier->bBorrowed ? nullptr : barrier->pNamespace;
  PLObject* barrierThis = barrier->pThis;
  const CallFramesSeen seen{.nBarrierStamp = barrier->nStackStamp,
                            .nScopeStamp = top->nStackStamp,
                            .pCaptured = barrier->pNamespace,
                            .pThis = self};
  m_nFrameStamp = count > 2 ? barrier[-1].nStackStamp : 0;
  m_frames.SetLength(count - 2);
  EndCallScopeFrame(scope, self, depth, key, seen, slot);
  EndCallBarrierFrame(captured, barrierThis, callerThis);
}

void PLContext::PopStrayCallFrame(int32_t depth, const ScopeKey& key, unsigned slot, PLObject* callerThis) {
  if (m_frames.GetLength() == 1) {
    const Frame top = m_frames[0];
    m_nFrameStamp = 0;
    m_frames.SetLength(0);
    const CallFramesSeen seen{.nBarrierStamp = 0, .nScopeStamp = top.nStackStamp, .pCaptured = nullptr,
                              .pThis = top.pThis};
    EndCallScopeFrame(top.pNamespace, top.pThis, depth, key, seen, slot);
  }
  ReleaseObject(callerThis);
}

void PLContext::ReleaseKeptScopes() {
  SSystem::SArray<KeptScope> kept;
  kept.Swap(m_keptScopes);
  for (KeptScope& entry : kept) {
    ReleaseObject(entry.pScope);
  }
  // A running call reads the cache of its depth.
  if (m_nCallDepth == 0) {
    ReleaseDepthAnswers();
  }
}

PLNameAnswerCache* PLContext::DepthAnswers(int32_t depth) {
  const auto at = static_cast<unsigned>(depth);
  if (at >= m_depthAnswers.GetLength()) {
    m_depthAnswers.SetLength(at + 1);
  }
  PLNameAnswerCache*& answers = m_depthAnswers[at];
  if (answers == nullptr) {
    answers = PLNameAnswerCache::Make(PLNameAnswerCache::kFewestSlots);
  } else if (answers->IsCrowded() && !answers->IsPinned()) {
    // No call of this depth runs: nothing holds its answers, and a larger
    // cache takes their place, empty.
    const unsigned slots = answers->GetSlotCount() * 2;
    PLNameAnswerCache::Delete(answers);
    answers = PLNameAnswerCache::Make(slots);
  }
  return answers;
}

unsigned PLContext::GetNameAnswerSlotCount() const {
  unsigned slots = m_pNameAnswers != nullptr ? m_pNameAnswers->GetSlotCount() : 0;
  for (const PLNameAnswerCache* answers : m_depthAnswers) {
    slots += answers != nullptr && answers != m_pNameAnswers ? answers->GetSlotCount() : 0;
  }
  return slots;
}

void PLContext::ReleaseDepthAnswers() {
  for (PLNameAnswerCache* answers : m_depthAnswers) {
    PLNameAnswerCache::Delete(answers);
  }
  m_depthAnswers.SetLength(0);
}

// Inlined into CallPrototype, its only caller: a script call does not pay
// another entry and exit.
[[gnu::always_inline]] inline PLObject* PLContext::CallInterpreted(PLFunctionPrototype* prototype, PLObject* self,
                                                                 PLObject* const* args, int count,
                                                                 PLObject** handed) {
  PLPosition position = m_currentPosition;
  PLClass* currentClass = m_pCurrentClass;
  PLObject* callerThis = m_pThis;
  SetCurrentPosition(prototype->m_pCode, position.nOffset);
  // The frame's `this` and the current one, two references taken at once.
  PLObject* frameThis = self;
  if (self != nullptr && (prototype->m_nFlags & PLFunctionPrototype::flagConst) != 0) {
    frameThis = NewReference(PLObject::Retain(self));
    frameThis->SetModifiers(modifierConst);
    frameThis->AddRef();
  } else if (self != nullptr) {
    self->AddTwoRefs();
  }
  const int32_t depth = m_nCallDepth;
  const PLFunctionPrototype::ParameterLayout* layout = prototype->GetParameterLayout();
  const CallFramesMark* mark = &kNoCallMark;
  uint32_t keptTyped = 0;
  unsigned keptSlot = kNoKeptSlot;
  PLObject* kept = layout != nullptr ? TakeKeptScope(depth, layout->nSerial, keptTyped, mark, keptSlot) : nullptr;
  PLObject* scope = kept != nullptr ? kept : NewNamespace();
  PushCallFrames(prototype, frameThis, scope, *mark);
  m_pCurrentClass = prototype->m_pThisClass;
  ++m_nCallDepth;
  PLNameAnswerCache* callerAnswers = m_pNameAnswers;
  if (depth > 0 && depth < kKeptScopeDepth) {
    const auto at = static_cast<unsigned>(depth);
    PLNameAnswerCache* own = at < m_depthAnswers.GetLength() ? m_depthAnswers[at] : nullptr;
    m_pNameAnswers = own != nullptr && !own->IsCrowded() ? own : DepthAnswers(depth);
  }
  // BindParameters writes its serial first, and the rest with a serial.
  ScopeKey key;
  bool bound =
      BindParameters(this, prototype, layout, scope, kept != nullptr ? &keptTyped : nullptr, args, count, handed, key);
  if (m_pDebugListener != nullptr) {
    m_pDebugListener->OnEnterFunction(this, prototype);
  }
  if (bound && m_pException == nullptr) {
    if (prototype->m_pCode != nullptr) {
      PLCodeStream body(prototype->m_pCode);
      ExecuteStatements(this, body, nullptr);
    } else {
      RaiseException(u"純粋仮想関数を呼び出しています");
    }
  }
  if (depth > 0 && depth < kKeptScopeDepth) {
    m_pNameAnswers = callerAnswers;
  }
  --m_nCallDepth;
  // Read once: the frames' ends run no code that leaves a state (a call
  // they make gives its caller's back).
  const int32_t ended = GetControlState();
  if (ended > controlReturn) [[unlikely]] {
    RaiseLeftoverJump(this, ended);
  }
  PopCallFrames(depth, key, keptSlot, callerThis);
  m_pCurrentClass = currentClass;
  m_currentPosition = position;
  PLObject* result = TakeReturnValue();
  if (ended == controlReturn) {
    SetControlState(controlNone);
  }
  PLClass* returnClass = prototype->m_pReturnClass;
  if (returnClass != nullptr && returnClass != GetBuiltins().pVar) {
    result = CastResult(this, prototype, result);
  }
  if (m_pDebugListener != nullptr && m_pException == nullptr) {
    m_pDebugListener->OnLeaveFunction(this, FindScriptOf(position.pNode), position.nOffset);
  }
  return result;
}

namespace {

// Threads are told apart by a serial of their own, given at a thread's
// first outermost call and never given twice (a thread id or a stack
// address may be a gone thread's again); 0 until then, which no context's
// floor is kept for.
uint64_t s_nLastThreadSerial = 0;
thread_local uint64_t t_nThreadSerial = 0;

}  // namespace

// Checked before CallInterpreted rather than in it: its body then has one
// way through, which the compiler keeps in one piece. The stack's bound is
// read from the thread at the outermost call of a thread the context has
// not run on last; any other call compares its frame's address with it
// inline, and only such a first call and a refusal go out of line.
[[gnu::always_inline]] inline bool PLContext::IsCallTooDeep() {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (m_nCallDepth < SSystem::kMaxScriptCallDepth && here >= m_nStackFloor &&
      (m_nCallDepth > 0 || m_nStackFloorThread == t_nThreadSerial)) {
    return false;
  }
  return IsOutermostCallTooDeep(here);
}

// The floor is the thread's stack low end plus the reserve, fixed for the
// thread's life: it is read again only when the context's outermost call
// runs on another thread than the last one's.
bool PLContext::IsOutermostCallTooDeep(uintptr_t here) {
  if (m_nCallDepth == 0) {
    if (t_nThreadSerial == 0) [[unlikely]] {
      t_nThreadSerial = __atomic_add_fetch(&s_nLastThreadSerial, 1, __ATOMIC_RELAXED);
    }
    if (m_nStackFloorThread != t_nThreadSerial) {
      const size_t remaining = SSystem::GetRemainingStackBytes();
      m_nStackFloor = remaining == SIZE_MAX ? 0 : here - remaining + SSystem::kMinScriptStackBytes;
      // A frame already past the stack's end (none left) refuses and keeps nothing.
      m_nStackFloorThread = remaining != 0 ? t_nThreadSerial : kNoStackFloorThread;
    }
  }
  if (m_nCallDepth < SSystem::kMaxScriptCallDepth && here >= m_nStackFloor) {
    return false;
  }
  RaiseException(u"関数の呼び出しが深すぎます");
  return true;
}

// Out of line and entered by both with a jump: the interpreted call
// inlined into it once stays in one piece. It starts a cache line: where
// its branches fall then no longer moves with the code before it.
[[gnu::noinline, gnu::aligned(64)]] PLObject* PLContext::RunPrototype(PLFunctionPrototype* prototype, PLObject* self,
                                                  PLObject* const* args, int count, PLObject** handed) {
  bool constThis = false;
  // A variable's value is held for the call: a store into the variable on
  // another thread may release it meanwhile. (Any other receiver is held by
  // the caller.) The holder has its context from the start, so that its
  // end without a value is a test, not a call.
  PLObjectHolder heldSelf(nullptr, this);
  if (self != nullptr) {
    constThis = self->IsConst();
    const int32_t code = self->GetTypeCode();
    if (code == typeReference || code == typePointer) {
      heldSelf.Attach(AcquireDereferenced(this, self), this);
      self = heldSelf.Get();
    } else {
      self = self->Dereference();
    }
  }
  CallStateGuard guard(this);
  // The callee's expressions nest from zero: the cap is per call.
  int32_t evaluateDepth = m_nEvaluateDepth;
  m_nEvaluateDepth = 0;
  struct DepthRestore {
    int32_t& depth;
    int32_t saved;
    ~DepthRestore() { depth = saved; }
  } restore{m_nEvaluateDepth, evaluateDepth};
  if (constThis && (prototype->m_nFlags & PLFunctionPrototype::flagConst) == 0) {
    RaiseException(u"const ポインタから非 const な関数を呼び出しています");
    return nullptr;
  }
  PLObject::MonitorOwner owner;
  bool synchronized = (prototype->m_nFlags & PLFunctionPrototype::flagSynchronized) != 0 && self != nullptr;
  if (synchronized && self->EnterMonitor(owner, this) != 0) {
    return nullptr;
  }
  PLObject* result = nullptr;
  if (prototype->m_pfnNative != nullptr) {
    // A native object closed on another thread meanwhile keeps its engine
    // object until the call is done with it.
    PLNativeObject::CallHold hold(self);
    result = prototype->m_pfnNative(this, prototype->m_nUserData, self, args, count);
  } else {
    const bool compilable =
        __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_RELAXED) != PLFunctionPrototype::kNoCompiledEntry ||
        m_pMachine->GetCompileOptions() != 0;
    const CompiledRun compiled = compilable ? RunCompiled(this, prototype, self, args, count) : CompiledRun{};
    if (compiled.ran) {
      result = compiled.result;
    } else {
      result = IsCallTooDeep() ? nullptr : CallInterpreted(prototype, self, args, count, handed);
    }
  }
  if (synchronized) {
    self->ExitMonitor(this);
  }
  return result;
}

PLObject* PLContext::CallPrototype(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args, int count,
                                   bool) {
  return RunPrototype(prototype, self, args, count, nullptr);
}

PLObject* PLContext::CallPrototypeHanding(PLFunctionPrototype* prototype, PLObject* self, PLObject** args,
                                          int count) {
  return RunPrototype(prototype, self, args, count, args);
}

namespace {

// Whether receiver, a cell that is not const, is aimed at held directly,
// an object that is its own end and not const itself: then held as the
// call's self is what reading the cell gives (the same `this`, no const
// receiver to refuse a method without const).
bool StandsForHeld(PLObject* receiver, PLObject* held) {
  const int32_t code = receiver != nullptr ? receiver->GetTypeCode() : typeOther;
  if (held == nullptr || (code != typeReference && code != typePointer) || receiver->IsConst() ||
      static_cast<PLReference*>(receiver)->PeekTarget() != held) {
    return false;
  }
  // Only cells and placeholders (of typeOther) end elsewhere.
  const int32_t heldCode = held->GetTypeCode();
  if (heldCode == typeReference || heldCode == typePointer || (heldCode == typeOther && held->Dereference() != held)) {
    return false;
  }
  return !held->IsConst();
}

}  // namespace

// The call's `this` is then what reading the cell now would give (a store
// on another thread meanwhile may as well have come after the call's
// start), and the caller's hold outlasts the call. A chain, a cell aimed
// elsewhere since or any other receiver is read as CallPrototype reads it.
PLObject* PLContext::CallPrototypeOnReceiver(PLFunctionPrototype* prototype, PLObject* receiver, PLObject* held,
                                             PLObject* const* args, int count, PLObject** handed) {
  return RunPrototype(prototype, StandsForHeld(receiver, held) ? held : receiver, args, count, handed);
}

PLObject* PLContext::CallMethod(PLObject* object, const char16_t* name, PLObject* const* args, int count, bool cast,
                                int* found) {
  PLObject* self = object != nullptr ? object->Dereference() : nullptr;
  if (self == nullptr) {
    RaiseException(u"null への不正なメソッド呼び出しです");
    return nullptr;
  }
  return CallClassMethod(self, self->GetClass(), name, args, count, cast, found);
}

PLObject* PLContext::CallClassMethod(PLObject* self, PLClass* type, const char16_t* name, PLObject* const* args,
                                     int count, bool cast, int* found) {
  PLObject* entry = type != nullptr ? PLObject::Retain(type->FindFunction(name)) : nullptr;
  if (entry == nullptr || entry->GetTypeCode() != typeFunction) {
    ReleaseObject(entry);
    if (found != nullptr) {
      *found = 0;
      return nullptr;
    }
    SSystem::SString message(name);
    message += u" メソッドが見つかりません";
    RaiseException(message);
    return nullptr;
  }
  if (found != nullptr) {
    *found = 1;
  }
  PLObject* result = CallOverloadedFunction(static_cast<PLFunctionObject*>(entry), self, args, count, cast, nullptr);
  ReleaseObject(entry);
  return result;
}

// --- host entries

void PLContext::RunCode(PLCodeStream& code, PLObject* self) {
  PushFrame(PLObject::Retain(self), NewScopeLink(nullptr, accessPublic, PLObject::Retain(m_pMachine)), accessPublic,
            true, nullptr);
  ExecuteStatements(this, code, nullptr);
  PopFrame();
}

PLObject* PLContext::CallFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args, int count,
                                  SSystem::SParserErrorInterface* listener) {
  PushFrame(PLObject::Retain(self), PLObject::Retain(m_pMachine), accessPublic, true, nullptr);
  PLObject* result = CallOverloadedFunction(function, self, args, count, true, nullptr);
  if (listener != nullptr) {
    ReportException(listener);
  }
  PopFrame();
  return result;
}

int32_t PLContext::ChooseOverload(const PLFunctionObject* function, PLObject* const* args, int count) {
  if (function == nullptr) {
    return -1;
  }
  const PLFunctionObject::OverloadView overloads = function->GetOverloads();
  for (int32_t i = 0; i < overloads.GetCount(); ++i) {
    if (overloads.Get(i)->Accepts(args, count)) {
      return i;
    }
  }
  return -1;
}

}  // namespace Palimor

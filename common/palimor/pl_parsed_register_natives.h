// Palimor fused rounds: the statements of a loop body that the rounds in
// registers (pl_parsed_register_rounds.h) run with objects: a declaration
// of the body's own name from an element of an array a name holds (`var k
// = keys[Integer arithmetic];`), and a method call of a map a name holds
// (`m.put(k, m.get(k) + i % 3);`) whose arguments are names, literals and
// a call of a map's method with an Integer operation after it.
//
// A declared name's register holds the element itself, borrowed: the
// declaration would make a copy of a text, but nothing a fused round runs
// can tell the two apart. The element is read only as a map's key by the
// natives below, which copy a key's text when they keep it; no element
// store, no script code and no other thread runs meanwhile, so the array
// keeps the element for the round. Any other element (a number, null, a
// packed Integer) or an index past the elements gives way with nothing of
// the declaration done.
//
// A call runs its native's entry directly, with no frame, name look-up or
// overload choice: the receiver's variable, its map, the class's function
// and its sole native overload are found once as the rounds start (no
// fused round runs script code, so none of them can change), and each call
// tests only what a round can change, the map's own entries (a map entry of
// the method's name would be called instead), through the version of its
// table. Only natives whose effects are known take this way: a map's get
// (reads, answers a member: run again by the statement list when the round
// gives way after it) and put (writes: the body's last statement, so no
// later statement of the round can give way once it ran; and only where an
// argument of it reads the same key of the same map first and answers an
// Integer, so that the value it replaces is that Integer, whose release
// runs no finalizer). Neither raises on a map, and neither runs script code
// or starts a thread.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_parsed_expression.h"

namespace Palimor {

class PLClass;
class PLCode;
class PLCodeSymbol;
class PLContext;
class PLDynamicObject;
class PLFunctionPrototype;
class PLIntegerExpression;
class PLNameSlots;
class PLObject;
class PLParenthesis;
class PLParsedStatement;
struct PLVarDeclaration;

namespace fused {

// One such statement of a store block, read once from its published parse
// and never changed: threads share it.
class PLRegisterNative {
 public:
  static constexpr int kArguments = 4;
  static constexpr int kCalls = 1 + kArguments;

  // A name alone, or a literal alone (its object, and its Integer value
  // when it is an Integer).
  struct Operand {
    const PLCodeSymbol* pName = nullptr;
    PLObject* pLiteral = nullptr;
    bool bInteger = false;
    int64_t nInteger = 0;
  };
  // An argument: an operand alone, or the value of call nCall (a map's
  // method, its arguments operands alone) with an Integer operation after
  // it: `call op right`, right an operand or `right rightOp rightRight`.
  struct Argument {
    Operand operand;
    int32_t nCall = -1;
    PLBinaryOperator op = binaryAdd;
    Operand right;
    int32_t nRightOp = -1;  // a PLBinaryOperator, or -1: right alone
    Operand rightRight;
  };
  struct Call {
    const PLCodeSymbol* pReceiver = nullptr;
    const PLCodeSymbol* pMember = nullptr;
    int32_t nArguments = 0;
    Argument arguments[kArguments];
  };

  // The statement parsed at token in block as one of these forms, or null.
  static std::unique_ptr<PLRegisterNative> Read(const PLParsedStatement& parsed, PLCode* token,
                                                PLParenthesis* block);

  // The declaration, or null for a call statement.
  const PLVarDeclaration* GetDeclared() const { return m_pDeclared; }
  const PLIntegerExpression* GetIndex() const;
  // The call statement's calls (0 the statement's own, then its arguments').
  const Call& GetCall(int32_t index) const { return m_calls[index]; }
  int32_t GetCallCount() const { return m_nCalls; }
  // The cursor of the statement's last token in its block.
  int32_t GetEnd() const { return m_nEnd; }
  // Notes the names it reads (the declared name is AddDeclared's, after
  // the names its value reads); false when a name cannot be kept.
  bool NoteNames(PLNameSlots& names) const;

 private:
  bool ReadArgument(const PLParsedExpression::Eval& argument, Argument& read);
  int32_t ReadCall(const PLCodeSymbol* receiver, const PLParsedExpression::Step& member,
                   const PLParsedExpression::Step& call, bool operandsAlone);

  const PLVarDeclaration* m_pDeclared = nullptr;
  Call m_calls[kCalls];
  int32_t m_nCalls = 0;
  int32_t m_nEnd = 0;
};

// What one run of the rounds in registers found for each such statement as
// it started, and their runs. On the stack of that run (one thread).
class PLRegisterNatives {
 public:
  using Value = PLMixedArithmetic::Value;
  enum class Use : uint8_t { integer, object, declared };

  // Calls use(slot, Use) for each name statement reads (an Integer, an
  // object, or the declared name); false when a name has no slot.
  template <class UseName>
  static bool ForEachName(const PLNameSlots& names, const PLRegisterNative& statement, UseName use);

  // What statement (number index among the block's, last: the body's last
  // statement) needs, found from the objects the kept names found for its
  // names (objects by slot); false when the rounds cannot run it.
  bool Start(PLContext* context, const PLNameSlots& names, const PLRegisterNative& statement, int32_t index,
             bool last, PLObject* const* objects);
  // The declaration with index its index's value: the declared name's
  // register takes the element; false with nothing done when it gives way.
  bool RunDeclared(int32_t index, int64_t at, Value* values, PLObject** objects) const;
  // The call statement, its Integer names read from values and its
  // object names from objects; false with nothing of it done when it gives
  // way.
  bool RunCall(PLContext* context, int32_t index, const Value* values, PLObject* const* objects);

  struct Facts;

 private:
  // Set as each statement starts (no field is read before): the rounds
  // in registers make these afresh at every start, which clears nothing.
  struct CallState {
    PLDynamicObject* pMap;
    PLFunctionPrototype* pPrototype;
    const PLRegisterNative::Call* pCall;
    uint64_t nVersion;  // the map's table's when it showed no entry of the member
    // Every typed parameter is the object or the text class, which accept
    // a value by its class alone: the classes of the arguments the
    // overload accepted last (kept: the test holds for them).
    bool bByClass;
    bool bAccepted;
    PLClass* acceptedClasses[PLRegisterNative::kArguments];
    int8_t argumentSlots[PLRegisterNative::kArguments];
    int8_t rightSlots[PLRegisterNative::kArguments];
    int8_t rightRightSlots[PLRegisterNative::kArguments];
  };
  struct StatementState {
    int32_t nFirstCall;
    int32_t nCalls;
    PLObject* pArray;  // a declaration's array
    int nDeclared;     // and its name's slot
  };

  bool StartCall(PLContext* context, const PLNameSlots& names, const PLRegisterNative::Call& call, bool last,
                 bool nested, PLObject* const* objects, CallState& state);
  // Whether the writing call at first (a statement's own) has an argument
  // of a reading call of the same map and key, which answered an Integer
  // before it runs: the entry it replaces then holds that Integer, whose
  // release runs no script code (another value's last reference could run
  // its class's finalizer).
  bool ReadsEntryFirst(const PLNameSlots& names, int32_t first) const;
  // Whether the call's overload accepts args, as the choice tests it (the
  // classes kept when it tests by class alone).
  [[gnu::noinline]] static bool Accepts(CallState& state, PLObject* const* args, int count);
  // Whether args are of the classes it accepted last.
  [[gnu::always_inline]] static bool AcceptedBefore(const CallState& state, PLObject* const* args, int count) {
    if (!state.bAccepted) {
      return false;
    }
    for (int a = 0; a < count; ++a) {
      if ((args[a] != nullptr ? args[a]->GetClass() : nullptr) != state.acceptedClasses[a]) {
        return false;
      }
    }
    return true;
  }
  // The map still shows no entry of the call's member.
  bool StillAbsent(CallState& state);
  // The native's run on its arguments (nested calls run first), result
  // its answer (a reference); false with nothing of it done.
  bool Invoke(PLContext* context, int32_t first, int32_t call, const Value* values, PLObject* const* objects,
              PLObject*& result);

  static constexpr int kStatements = 8;  // a fused round's most (PLStoreBlock::kMaxFused)
  static constexpr int kCallStates = 8;
  StatementState m_statements[kStatements];
  CallState m_calls[kCallStates];
  int32_t m_nCalls = 0;
  uint32_t m_nBorrowed = 0;  // the slots of names an element declaration makes
};

template <class UseName>
bool PLRegisterNatives::ForEachName(const PLNameSlots& names, const PLRegisterNative& statement, UseName use) {
  auto operand = [&](const PLRegisterNative::Operand& read, Use kind) {
    if (read.pName == nullptr) {
      return true;
    }
    const int slot = names.Slot(read.pName);
    if (slot >= 0) {
      use(slot, kind);
    }
    return slot >= 0;
  };
  if (const PLVarDeclaration* declared = statement.GetDeclared()) {
    const int slot = names.Slot(declared->pName);
    const int array = names.Slot(declared->pElementArray);
    if (slot < 0 || array < 0) {
      return false;
    }
    use(slot, Use::declared);
    use(array, Use::object);
    for (const PLIntegerExpression::Step& step : statement.GetIndex()->GetSteps()) {
      if (step.symbol != nullptr && !operand(PLRegisterNative::Operand{step.symbol}, Use::integer)) {
        return false;
      }
    }
    return true;
  }
  for (int32_t c = 0; c < statement.GetCallCount(); ++c) {
    const PLRegisterNative::Call& call = statement.GetCall(c);
    if (!operand(PLRegisterNative::Operand{call.pReceiver}, Use::object)) {
      return false;
    }
    for (int32_t a = 0; a < call.nArguments; ++a) {
      const PLRegisterNative::Argument& argument = call.arguments[a];
      if (argument.nCall < 0) {
        // A name alone is passed as its element when a declaration of the
        // body made it (noted there), else as its Integer.
        const int slot = argument.operand.pName != nullptr ? names.Slot(argument.operand.pName) : -2;
        if (slot == -1) {
          return false;
        }
        if (slot >= 0 && !names.IsDeclared(slot)) {
          use(slot, Use::integer);
        }
        continue;
      }
      if (!operand(argument.right, Use::integer) || !operand(argument.rightRight, Use::integer)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace fused
}  // namespace Palimor

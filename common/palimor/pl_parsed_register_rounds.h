// Palimor fused rounds: the plan of a store block's fused rounds (each
// statement's operands read to slots of the loop's kept names and
// constants, once when the rounds start) and the rounds in registers of
// their own that run such a plan on one thread (see RunInRegisters).
#pragma once

#include <cstdint>
#include <optional>

#include "common/palimor/pl_parsed_register_calls.h"
#include "common/palimor/pl_parsed_register_methods.h"
#include "common/palimor/pl_parsed_store_block.h"
#include "common/palimor/pl_parsed_store_block_assigned.h"

namespace Palimor::fused {

// What an Integer operand of a fused test or store reads: a slot of the
// loop's kept names, the store's own target, or a constant (a literal's
// value, read as the rounds start: nothing a fused round runs writes it).
struct FusedOperand {
  int slot = -1;
  bool target = false;
  int64_t value = 0;
};

struct FusedStep {
  const PLNativeMethodCall* pCall = nullptr;  // else an assigned kernel call when bAssigned, else an
                                               // element store when pElement, else an Integer store
  const PLElementStore* pElement = nullptr;
  // An element store whose index and value are each a name or an Integer
  // literal: the array's slot is target, the index left and the value right.
  bool bElementOperands = false;
  bool bAssigned = false;                      // its variable the target
  const PLIntegerStore* pValued = nullptr;    // else a store of arithmetic (its pValue), else of two operands
  PLFusedCall call;
  mutable PLAssignedKernel::Inputs inputs;  // an assigned kernel call's, kept by the run's rounds
  int target = -1;
  FusedOperand left;
  FusedOperand right;
  PLBinaryOperator op = binaryAdd;
  // A step `name++;` (nameStep: target its name's slot, stepOp its
  // operator) or an if (branch: its test's left name's slot target and its
  // right operand right, op its operator, when it is an Integer test; the
  // parts by their numbers in the block, -1: none). Run in registers alone.
  // Or a declaration of the body's own name (declaration: target its
  // name's slot, pDeclared its value), or a switch (choice).
  // Or a call run inline (call: target the assigned name's slot, callee
  // the callee's, pInline its shape, bound its binding for the run), or
  // an element declaration or a map method call (native: pNative, the
  // block's nNative-th such statement), or a script object's method
  // statement run inline (method: callee the receiver's slot, pMethod its
  // shape, bound its binding for the run). Switches, calls, native
  // statements and methods come last: RunBranching tells them from the ifs
  // with one test.
  enum class Branching : uint8_t { none, nameStep, branch, declaration, choice, call, native, method };
  Branching branching = Branching::none;
  int32_t stepOp = 0;
  const PLStoreBlock::Branch* pBranch = nullptr;
  const PLStoreBlock::Switch* pSwitch = nullptr;
  const PLIntegerExpression* pDeclared = nullptr;
  const PLRegisterCall* pInline = nullptr;
  const PLRegisterMethod* pMethod = nullptr;
  int callee = -1;
  // Made only for a call step, when the rounds start: a plan and the
  // rounds' parts are made at every start of a loop's rounds, and a
  // binding's arrays would be cleared with each of their steps.
  mutable std::optional<RegisterCall> bound;
  const class PLRegisterNative* pNative = nullptr;
  int32_t nNative = -1;
};

struct FusedPlan {
  int testLeft = -1;
  FusedOperand testRight;
  PLBinaryOperator testOp = binaryAdd;
  int stepSlot = -1;  // a for loop's step's name, or -1: none
  int32_t stepOp = 0;
  // The test is an order of the step's name and an Integer literal: after
  // a step on one thread, the next round's test compares the value the
  // step wrote (see RunFused).
  bool bTestsStep = false;
  bool bStepStore = false;  // the step is stepStore, a store's
  bool bRegistersOnly = false;  // a step only the rounds in registers run (a method run inline)
  FusedStep stepStore;
  FusedStep steps[PLStoreBlock::kMaxFused];
};

inline bool DividesByZero(PLBinaryOperator op, int64_t right) {
  return (op == binaryDivide || op == binaryModulo) && right == 0;
}

// Whether op orders two values (`<`, `<=`, `>`, `>=`).
inline bool IsOrder(PLBinaryOperator op) {
  return op == binaryLess || op == binaryLessOrEqual || op == binaryGreater || op == binaryGreaterOrEqual;
}

// The truth of an order (IsOrder) of two Integers.
[[gnu::always_inline]] inline bool Order(PLBinaryOperator op, int64_t left, int64_t right) {
  switch (op) {
    case binaryLess: return left < right;
    case binaryLessOrEqual: return left <= right;
    case binaryGreater: return left > right;
    default: return left >= right;
  }
}

// Reads an operand of a test or a store: the store's own target, a name
// of a slot or an Integer literal; false when it is none of them.
bool ReadOperand(const PLKeptNames& kept, const PLCode* code, bool symbol, bool isTarget, FusedOperand& operand);
// The right operand of test, a name the loop keeps or its Integer; false
// for any other.
bool ReadTestOperand(const PLKeptNames& kept, const PLIntegerTest& test, FusedOperand& operand);
// The plan of an element store: its operands' when StoreElement's way is
// open for the rounds, else the store's own run each round.
void PlanElement(PLContext* context, const PLKeptNames& kept, const PLElementStore& element, FusedStep& step);
// The plan of an Integer store (a block's, or a for loop's step); false
// when a fused round cannot run it.
bool PlanStore(const PLKeptNames& kept, const PLIntegerStore& integer, FusedStep& step);
// The plan of a block's store, step or if (a block's statement or an
// if's part); false when it cannot run fused.
bool PlanBranching(const PLKeptNames& kept, const PLStoreBlock& block, const PLStoreBlock::Store& store,
                   FusedStep& step);
// The fused rounds in registers when they can run so (false: not run),
// how they ended into end; last is the block's last statement's token,
// whose description the statement list leaves after a whole round (ran:
// one did). Out of
// line: the rounds that cannot (a call among the statements) keep their
// loop as short as it is without them.
bool RunInRegisters(PLContext* context, const PLStoreBlock& block, const FusedPlan& plan, int32_t count,
                    const PLKeptNames& kept, const PLCode* last, bool stepped, int32_t& at, PLStoreBlock::Fused& end,
                    bool& ran);

}  // namespace Palimor::fused

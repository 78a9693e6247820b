// Palimor fused rounds: plans of stores, steps and ifs, and the rounds in
// registers.
#include "common/palimor/pl_parsed_register_rounds.h"

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_register_natives.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_syntax.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor::fused {

bool ReadOperand(const PLKeptNames& kept, const PLCode* code, bool symbol, bool isTarget, FusedOperand& operand) {
  if (isTarget) {
    operand.target = true;
    return true;
  }
  if (symbol) {
    operand.slot = kept.SlotOf(static_cast<const PLCodeSymbol*>(code));
    return operand.slot >= 0;
  }
  const PLInteger* literal = PLIntegerOperation::IntegerBehind(static_cast<const PLCodeLiteral*>(code)->m_pValue);
  if (literal == nullptr) {
    return false;
  }
  operand.value = literal->GetValue();
  return true;
}

bool ReadTestOperand(const PLKeptNames& kept, const PLIntegerTest& test, FusedOperand& operand) {
  if (test.bRightSymbol) {
    operand.slot = kept.SlotOf(static_cast<const PLCodeSymbol*>(test.pRight));
    return operand.slot >= 0;
  }
  operand.value = test.nRight;
  return test.bRightInteger;
}

// The plan of an element operand: a name the loop keeps or an Integer
// literal, alone; false for any other expression.
bool PlanElementOperand(const PLKeptNames& kept, const PLIntegerExpression& expression, FusedOperand& operand) {
  const std::vector<PLIntegerExpression::Step>& steps = expression.GetSteps();
  if (steps.size() != 1) {
    return false;
  }
  if (steps[0].code == PLIntegerExpression::codeLiteral) {
    operand.value = steps[0].value;
    return true;
  }
  operand.slot = steps[0].code == PLIntegerExpression::codeName ? kept.SlotOf(steps[0].symbol) : -1;
  return operand.slot >= 0;
}

// The plan of an element store: its operands' when StoreElement's way is
// open for the rounds, else the store's own run each round.
void PlanElement(PLContext* context, const PLKeptNames& kept, const PLElementStore& element, FusedStep& step) {
  step.pElement = &element;
  step.target = kept.SlotOf(element.pArray);
  step.bElementOperands = step.target >= 0 && PlanElementOperand(kept, *element.pIndex, step.left) &&
                          PlanElementOperand(kept, *element.pValue, step.right) &&
                          PLParsedEvaluator::TakesKeptElementWay(context, element);
}

// The plan of a compound store's value (`name op= operand`: the target's
// value, a name or an Integer literal, the operator) as the store of two
// operands `name = name op operand` runs it, the same Integer arithmetic
// on the same values; false for values of other steps, which keep their
// store of arithmetic.
bool PlanCompound(const PLKeptNames& kept, const PLIntegerExpression& value, FusedStep& step) {
  using Code = PLIntegerExpression::Code;
  const std::vector<PLIntegerExpression::Step>& steps = value.GetSteps();
  if (steps.empty() || steps[0].code != PLIntegerExpression::codeTarget) {
    return false;
  }
  const uint8_t last = steps.back().code;
  if (steps.size() == 2 && last >= Code::codeLiteralOperator && last < Code::codeNameOperator) {
    step.op = static_cast<PLBinaryOperator>(last - Code::codeLiteralOperator);
    step.right.value = steps[1].value;
  } else if (steps.size() == 3 && steps[1].code == PLIntegerExpression::codeName && last >= Code::codeOperator &&
             last < Code::codeLiteralOperator) {
    step.op = static_cast<PLBinaryOperator>(last - Code::codeOperator);
    step.right.slot = kept.SlotOf(steps[1].symbol);
    if (step.right.slot < 0) {
      return false;
    }
  } else {
    return false;
  }
  step.left.target = true;
  return step.right.slot >= 0 || !DividesByZero(step.op, step.right.value);
}

// The plan of an Integer store (a block's, or a for loop's step); false
// when a fused round cannot run it.
bool PlanStore(const PLKeptNames& kept, const PLIntegerStore& integer, FusedStep& step) {
  step.target = kept.SlotOf(integer.pTarget);
  if (step.target < 0) {
    return false;
  }
  if (integer.pValue != nullptr && PlanCompound(kept, *integer.pValue, step)) {
    return true;
  }
  if (integer.pValue != nullptr) {
    step.pValued = &integer;
    return true;
  }
  step.op = static_cast<PLBinaryOperator>(integer.nBinary);
  return ReadOperand(kept, integer.pLeft, true, integer.bLeftIsTarget, step.left) &&
         ReadOperand(kept, integer.pRight, integer.bRightSymbol, integer.bRightIsTarget, step.right) &&
         (step.right.slot >= 0 || step.right.target || !DividesByZero(step.op, step.right.value));
}

// The plan of a block's store, step or if (a block's statement or an
// if's part); false when it cannot run fused.
bool PlanBranching(const PLKeptNames& kept, const PLStoreBlock& block, const PLStoreBlock::Store& store,
                   FusedStep& step) {
  using Branching = FusedStep::Branching;
  if (store.pNative != nullptr) {
    step.branching = Branching::native;
    step.pNative = store.pNative;
    step.nNative = store.nNative;
    return true;
  }
  if (store.pStore != nullptr) {
    return PlanStore(kept, *store.pStore, step);
  }
  if (store.pInline != nullptr) {
    step.branching = Branching::call;
    step.pInline = store.pInline;
    step.target = kept.SlotOf(static_cast<const PLCodeSymbol*>(store.pToken));
    step.callee = kept.SlotOf(store.pInline->GetCallee());
    return step.target >= 0 && step.callee >= 0;
  }
  if (store.nSwitch >= 0) {
    step.branching = Branching::choice;
    step.pSwitch = &block.GetSwitch(store.nSwitch);
    return true;
  }
  if (store.pDeclared != nullptr) {
    step.branching = Branching::declaration;
    step.pDeclared = store.pDeclared->pArithmetic;
    step.target = kept.SlotOf(store.pDeclared->pName);
    return step.target >= 0;
  }
  if (store.pStep != nullptr) {
    step.branching = Branching::nameStep;
    step.stepOp = store.pStep->nOperator;
    step.target = kept.SlotOf(store.pStep->pName);
    return step.target >= 0;
  }
  const PLStoreBlock::Branch& branch = block.GetBranch(store.nBranch);
  step.branching = Branching::branch;
  step.pBranch = &branch;
  if (branch.pTest == nullptr) {
    return true;
  }
  step.op = static_cast<PLBinaryOperator>(branch.pTest->nBinary);
  step.target = kept.SlotOf(branch.pTest->pLeft);
  return step.target >= 0 && ReadTestOperand(kept, *branch.pTest, step.right);
}

namespace {

// Fused rounds whose names' values are held in registers of the rounds'
// own: on one thread, a block of Integer and Number stores and element
// stores (no call: no script code runs) reads and writes the same few
// Integers and Numbers every round, each found through its slot, its cell
// and its object, and each written back in place. Here each name's value is
// read once when the rounds start and written back once when they end, into
// the same objects, as the rounds' own stores would have left them: only
// variables that hold an Integer (of 64 bits) or a real Number that no
// other reference sees are written, so nothing can read one meanwhile (no
// other thread, no script code, no array element that is the same object).
// A statement whose value or operands take another way (a Number into an
// Integer, an index past the elements, a division by zero) ends the rounds
// with nothing of it done, its registers written back first, as a fused
// round leaves it.
class RegisterRounds {
 public:
  using Value = PLMixedArithmetic::Value;

  // Whether the plan's rounds can run here, the registers read.
  bool Start(PLContext* context, const PLStoreBlock& block, const FusedPlan& plan, int32_t count,
             const PLKeptNames& kept);
  // The rounds, as RunFused's own run them (ran: a whole round ran); the
  // registers are written back before it returns.
  PLStoreBlock::Fused Run(PLContext* context, const FusedPlan& plan, int32_t count, bool stepped, int32_t& at,
                          bool& ran);

 private:
  enum Use : uint8_t {
    useRead = 1, useStored = 2, useStepped = 4, useArray = 8, useDeclared = 16, useCallee = 32, useObject = 64
  };
  static constexpr int kSlots = PLNameSlots::kMaxNames;

  bool NoteOperand(const FusedOperand& operand) {
    if (operand.slot >= 0) {
      m_uses[operand.slot] |= useRead;
    }
    return true;
  }
  // Notes the names a step reads and writes; false for a step of another form.
  bool NoteStep(PLContext* context, const FusedStep& step);
  bool NoteExpression(const PLIntegerExpression& expression);
  // Reads the register of slot from what the kept names find; false when
  // its value or its variable cannot be held.
  bool ReadSlot(const PLKeptNames& kept, int slot);
  // An Integer operand's value (a register of an Integer, or a constant).
  [[gnu::always_inline]] bool IntegerOperand(const FusedOperand& operand, int64_t& value) const {
    if (operand.slot < 0) {
      value = operand.value;
      return true;
    }
    value = m_values[operand.slot].nInteger;
    return m_values[operand.slot].kind == Value::integer;
  }
  // Integer arithmetic of Integer registers alone (false: a name of
  // another kind, a member or an element read, a step refused).
  [[gnu::always_inline]] bool IntegerOf(const PLIntegerExpression& expression, int64_t target, int64_t& value) const {
    auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
    auto integer = [this](const PLIntegerExpression::Step& named, int64_t& read) {
      const Value& held = m_values[m_pNames->Slot(named.symbol)];
      read = held.nInteger;
      return held.kind == Value::integer;
    };
    return expression.EvaluateReading(none, integer, target, value);
  }
  [[gnu::always_inline]] bool RunStep(PLContext* context, const FusedStep& step);
  // An element declaration or a map method call (PLRegisterNatives).
  bool RunNative(PLContext* context, const FusedStep& step);
  // Notes the names of one; false when it cannot run here.
  bool NoteNative(PLContext* context, const FusedStep& step);
  // The registers the rounds write, kept at a round's first declaration.
  void KeepWritten() {
    for (int32_t k = 0; k < m_nKept; ++k) {
      m_keptValues[k] = m_values[m_keptSlots[k]];
    }
  }
  // A declaration of the body's own name: its register takes the value
  // (the first declaration of a round also keeps the registers the round
  // wrote so far, see LeftAt).
  [[gnu::always_inline]] bool RunDeclared(const FusedStep& step);
  // Notes the names a call run inline reads and writes.
  bool NoteCall(PLContext* context, const FusedStep& step);
  // Notes the names a method statement run inline reads (its receiver's
  // read alone); false for a second one.
  bool NoteMethod(PLContext* context, const FusedStep& step);
  // Binds the method statement's step to the method its receiver holds
  // now; false when it cannot run inline (see PLRegisterMethod).
  bool StartMethod(PLContext* context, const PLStoreBlock& block, const FusedStep& step);
  // A method statement run inline, its value dropped. Out of line, as
  // RunCall.
  [[gnu::noinline]] bool RunMethod(const FusedStep& step);
  // A call run inline: its value into its target's register. Out of line:
  // the ifs' parts that RunBranching runs keep their tests inline.
  [[gnu::noinline]] bool RunCall(const FusedStep& step);
  // An if's test and its chosen part, a step of a name, a switch or a
  // call run inline.
  [[gnu::noinline]] bool RunBranching(PLContext* context, const FusedStep& step);
  bool Truth(const FusedStep& step, bool& truth) const;
  // A switch: the part after the label its value chooses (at most one runs
  // before a break, PLStoreBlock::Switch), nothing done when it refuses.
  bool RunSwitch(PLContext* context, const PLStoreBlock::Switch& choice);
  // Notes the names an if's test reads; false when its test cannot run here.
  bool NoteBranching(PLContext* context, const FusedStep& step);
  [[gnu::always_inline]] bool RunElement(PLContext* context, const FusedStep& step);
  [[gnu::always_inline]] bool RunStore(const FusedStep& step);
  [[gnu::always_inline]] bool RunValued(const FusedStep& step);
  // Where a round that gave way at statement i is left: at i, or at the
  // round's first declaration when it ran (the registers put back as it
  // found them).
  int32_t LeftAt(int32_t i) {
    if (m_nFirstDeclared < 0 || i <= m_nFirstDeclared) {
      return i;
    }
    for (int32_t k = 0; k < m_nKept; ++k) {
      m_values[m_keptSlots[k]] = m_keptValues[k];
    }
    return m_nFirstDeclared;
  }
  // Writes every register a store or a step changed into its object, and
  // the captured names inline calls stored.
  void WriteBack(PLContext* context);
  // Keeps bound's captured names for the write-back; false when an Integer
  // of theirs is also a register's or another inline call's, or the body
  // declares (see RegisterCall).
  bool HoldCaptured(const PLStoreBlock& block, const RegisterCall& bound);

  const PLNameSlots* m_pNames = nullptr;
  bool m_bElements = false;
  uint32_t m_nStored = 0;   // registers a store wrote (by slot bit)
  uint32_t m_nStepped = 0;  // registers the step moved
  uint32_t m_nDeclared = 0;  // registers of names the body declares (never written back)
  // A round that gives way after its first declaration is left from that
  // declaration (the statement list then makes the body's frame and its
  // names): the registers the rounds write, as that declaration found
  // them, are put back first.
  int32_t m_nFirstDeclared = -1;
  const FusedStep* m_pFirstDeclared = nullptr;
  int32_t m_nKept = 0;
  int8_t m_keptSlots[kSlots] = {};
  Value m_keptValues[kSlots];
  uint8_t m_uses[kSlots] = {};
  PLObject* m_objects[kSlots] = {};  // an array's variable, or the object a register was read from
  PLArray* m_arrays[kSlots] = {};    // an array's variable's own array, when it is a cell's
  Value m_values[kSlots];
  FusedStep m_parts[PLStoreBlock::kMaxParts];  // the plans of the ifs' parts, by their numbers in the block
  PLRegisterNatives m_natives;
  const RegisterCall* m_captureCalls[PLStoreBlock::kMaxFused] = {};  // inline calls with captured names
  int32_t m_nCaptureCalls = 0;
  const FusedStep* m_pMethodStep = nullptr;  // the block's method statement run inline
  bool m_bNatives = false;                  // a native statement is among the steps
};

bool RegisterRounds::NoteNative(PLContext* context, const FusedStep& step) {
  const PLRegisterNative& statement = *step.pNative;
  m_bNatives = true;
  if (statement.GetDeclared() != nullptr && !PLParsedEvaluator::HasRoomForStoreOf(context, *statement.GetIndex())) {
    return false;
  }
  return PLRegisterNatives::ForEachName(*m_pNames, statement, [this](int slot, PLRegisterNatives::Use use) {
    if (use == PLRegisterNatives::Use::integer) {
      m_uses[slot] |= useRead;
    } else if (use == PLRegisterNatives::Use::object) {
      m_uses[slot] |= useObject;
    } else {
      m_uses[slot] |= useDeclared | useObject;
      m_nDeclared |= 1u << slot;
    }
  });
}

bool RegisterRounds::RunNative(PLContext* context, const FusedStep& step) {
  const PLRegisterNative& statement = *step.pNative;
  if (statement.GetDeclared() == nullptr) {
    return m_natives.RunCall(context, step.nNative, m_values, m_objects);
  }
  int64_t at = 0;
  if (!IntegerOf(*statement.GetIndex(), 0, at) || !m_natives.RunDeclared(step.nNative, at, m_values, m_objects)) {
    return false;
  }
  if (&step == m_pFirstDeclared) {
    KeepWritten();
  }
  return true;
}

bool RegisterRounds::NoteExpression(const PLIntegerExpression& expression) {
  using Code = PLIntegerExpression::Code;
  for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
    if (step.code == Code::codeMember || step.code == Code::codeElement) {
      return false;
    }
    const bool named = step.code == Code::codeName ||
                       (step.code >= Code::codeNameOperator && step.code < Code::codeTargetLeftOperator);
    if (!named) {
      continue;
    }
    const int slot = m_pNames->Slot(step.symbol);
    if (slot < 0) {
      return false;
    }
    m_uses[slot] |= useRead;
  }
  return true;
}

bool RegisterRounds::NoteCall(PLContext* context, const FusedStep& step) {
  m_uses[step.target] |= useStored | useRead;
  m_uses[step.callee] |= useCallee;
  for (const std::unique_ptr<PLIntegerExpression>& argument : step.pInline->GetArguments()) {
    if (!NoteExpression(*argument)) {
      return false;
    }
  }
  for (const PLRegisterCall::After& after : step.pInline->GetAfter()) {
    if (!NoteExpression(*after.pRight)) {
      return false;
    }
  }
  return RegisterCall::HasRoom(context, *step.pInline);
}

bool RegisterRounds::NoteMethod(PLContext* context, const FusedStep& step) {
  // One method statement a block in a first version: two receivers could
  // be one object under two names.
  if (m_pMethodStep != nullptr) {
    return false;
  }
  m_pMethodStep = &step;
  m_uses[step.callee] |= useCallee;
  const PLRegisterCall& call = step.pMethod->GetCall();
  for (const std::unique_ptr<PLIntegerExpression>& argument : call.GetArguments()) {
    if (!NoteExpression(*argument)) {
      return false;
    }
  }
  return RegisterCall::HasRoom(context, call);
}

bool RegisterRounds::NoteBranching(PLContext* context, const FusedStep& step) {
  if (step.branching == FusedStep::Branching::call) {
    return NoteCall(context, step);
  }
  if (step.branching == FusedStep::Branching::method) {
    return NoteMethod(context, step);
  }
  if (step.branching == FusedStep::Branching::native) {
    return NoteNative(context, step);
  }
  if (step.branching == FusedStep::Branching::choice) {
    return PLParsedEvaluator::HasRoomForStoreOf(context, *step.pSwitch->pValue) &&
           NoteExpression(*step.pSwitch->pValue);
  }
  if (step.branching == FusedStep::Branching::declaration) {
    m_uses[step.target] |= useDeclared;
    m_nDeclared |= 1u << step.target;
    return PLParsedEvaluator::HasRoomForStoreOf(context, *step.pDeclared) && NoteExpression(*step.pDeclared);
  }
  if (step.branching == FusedStep::Branching::nameStep) {
    m_uses[step.target] |= useStepped | useRead;
    return PLParsedEvaluator::HasRoomForStep(context);
  }
  const PLStoreBlock::Branch& branch = *step.pBranch;
  if (branch.pTest != nullptr) {
    m_uses[step.target] |= useRead;
    return PLParsedEvaluator::HasRoomForTest(context, *branch.pTest) && NoteOperand(step.right);
  }
  // The condition's level and each side's operators' must not be past the
  // cap, where the general reading raises.
  const PLIntegerComparison& comparison = *branch.pComparison;
  return PLParsedEvaluator::HasRoomForStoreOf(context, *comparison.pLeft) && NoteExpression(*comparison.pLeft) &&
         (comparison.pRight == nullptr ||
          (PLParsedEvaluator::HasRoomForStoreOf(context, *comparison.pRight) && NoteExpression(*comparison.pRight)));
}

bool RegisterRounds::NoteStep(PLContext* context, const FusedStep& step) {
  if (step.branching != FusedStep::Branching::none) {
    return NoteBranching(context, step);
  }
  if (step.pCall != nullptr || step.bAssigned || step.target < 0) {
    return false;
  }
  if (step.pElement != nullptr) {
    m_uses[step.target] |= useArray;
    m_bElements = true;
    return step.bElementOperands && NoteOperand(step.left) && NoteOperand(step.right);
  }
  m_uses[step.target] |= useStored | useRead;
  if (step.pValued != nullptr) {
    return PLParsedEvaluator::HasRoomForStoreOf(context, *step.pValued->pValue) &&
           NoteExpression(*step.pValued->pValue);
  }
  return NoteOperand(step.left) && NoteOperand(step.right);
}

bool RegisterRounds::ReadSlot(const PLKeptNames& kept, int slot) {
  const uint8_t use = m_uses[slot];
  if ((use & useCallee) != 0) {
    // Read alone: nothing of the rounds writes it (RegisterCall::Start).
    m_objects[slot] = kept.FindAt(slot);
    return use == useCallee && m_objects[slot] != nullptr;
  }
  if ((use & useObject) != 0) {
    // An object a native statement reads (a map, an array), or the element
    // a declaration borrows: never read as an Integer, nor written.
    m_objects[slot] = (use & useDeclared) != 0 ? nullptr : kept.FindAt(slot);
    return (use & ~(useObject | useDeclared)) == 0 && ((use & useDeclared) != 0 || m_objects[slot] != nullptr);
  }
  if ((use & useDeclared) != 0) {
    // Read only after its declaration wrote it, and never written back.
    m_objects[slot] = nullptr;
    return true;
  }
  PLObject* found = kept.FindAt(slot);
  if (found == nullptr) {
    return false;
  }
  if ((use & useArray) != 0) {
    // A constant's elements are constants too; an array read as a value
    // is no register.
    m_objects[slot] = found;
    // A cell's own array (WriteIntegerElement's way on one thread): no
    // statement of the rounds replaces it, so it is looked up once.
    PLObject* target = found->GetTypeCode() == typePointer ? static_cast<PLPointer*>(found)->GetTarget() : nullptr;
    if (target != nullptr && target->GetTypeCode() == typeArray &&
        target->GetRuntimeClass() == &PLArray::m_RuntimeClass && !target->IsConst()) {
      m_arrays[slot] = static_cast<PLArray*>(target);
    }
    return use == useArray && !found->IsConst();
  }
  const int32_t type = found->GetTypeCode();
  PLObject* held = type == typePointer || type == typeReference ? static_cast<PLReference*>(found)->GetTarget() : found;
  if (held == nullptr || !PLMixedArithmetic::ReadHeld(held, m_values[slot])) {
    return false;
  }
  m_objects[slot] = held;
  if ((use & (useStored | useStepped)) == 0) {
    // Read alone: an element store could write an Integer others see.
    return !m_bElements || PLIntegerOperation::IsPrivateValue(held);
  }
  // Written: an untyped variable's own Integer of 64 bits or real Number.
  if (type != typePointer || found->IsConst() || !PLIntegerOperation::IsPrivateValue(held) ||
      ((use & useStored) != 0 && static_cast<PLPointer*>(found)->GetDeclaredClass() != nullptr)) {
    return false;
  }
  const Value& value = m_values[slot];
  if (value.kind == Value::integer) {
    return value.nIntegerType == integerInt64;
  }
  return value.kind == Value::real && (use & useStepped) == 0 && !held->HoldsClass();
}

bool RegisterRounds::HoldCaptured(const PLStoreBlock& block, const RegisterCall& bound) {
  if (bound.GetCapturedCount() == 0) {
    return true;
  }
  if (m_nDeclared != 0 || block.GetFirstDeclared() >= 0 || m_nCaptureCalls == PLStoreBlock::kMaxFused) {
    return false;
  }
  for (uint8_t k = 0; k < bound.GetCapturedCount(); ++k) {
    const PLObject* held = bound.GetCapturedObject(k);
    for (int slot = 0; slot < kSlots; ++slot) {
      if (m_uses[slot] != 0 && m_objects[slot] == held) {
        return false;
      }
    }
    for (int32_t c = 0; c < m_nCaptureCalls; ++c) {
      for (uint8_t j = 0; j < m_captureCalls[c]->GetCapturedCount(); ++j) {
        if (m_captureCalls[c]->GetCapturedObject(j) == held) {
          return false;
        }
      }
    }
  }
  m_captureCalls[m_nCaptureCalls++] = &bound;
  return true;
}

bool RegisterRounds::StartMethod(PLContext* context, const PLStoreBlock& block, const FusedStep& step) {
  // An element store or a native statement writes objects a member's
  // Integer could be one of.
  if (m_bElements || m_bNatives) {
    return false;
  }
  RegisterCall& bound = step.bound.emplace();
  return step.pMethod->Start(context, m_objects[step.callee], bound) && HoldCaptured(block, bound);
}

bool RegisterRounds::Start(PLContext* context, const PLStoreBlock& block, const FusedPlan& plan, int32_t count,
                           const PLKeptNames& kept) {
  // No other thread can start while the rounds run: they call nothing.
  if (!ZPlatform::IsSingleThreaded() || !IsOrder(plan.testOp) || plan.testRight.target) {
    return false;
  }
  m_pNames = &block.GetNameSlots();
  // Every part is chosen by one if alone: each is noted once.
  for (int32_t part = 0; part < block.GetPartCount(); ++part) {
    if (!PlanBranching(kept, block, block.GetPart(part), m_parts[part]) || !NoteStep(context, m_parts[part])) {
      return false;
    }
  }
  m_uses[plan.testLeft] |= useRead;
  NoteOperand(plan.testRight);
  for (int32_t i = 0; i < count; ++i) {
    if (!NoteStep(context, plan.steps[i])) {
      return false;
    }
  }
  if (plan.bStepStore && !NoteStep(context, plan.stepStore)) {
    return false;
  }
  if (plan.stepSlot >= 0) {
    m_uses[plan.stepSlot] |= useStepped | useRead;
  }
  // An element store writes where the statement list could not take it
  // back: a body that declares has none.
  if (m_nDeclared != 0 && m_bElements) {
    return false;
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    if (m_uses[slot] != 0 && !ReadSlot(kept, slot)) {
      return false;
    }
    if ((m_uses[slot] & (useStored | useStepped)) != 0 && (m_uses[slot] & useDeclared) == 0) {
      m_keptSlots[m_nKept++] = static_cast<int8_t>(slot);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const FusedStep& step = plan.steps[i];
    if (step.branching == FusedStep::Branching::call &&
        (!step.bound.emplace().Start(context, *step.pInline, m_objects[step.callee]) ||
         !HoldCaptured(block, *step.bound))) {
      return false;
    }
  }
  if (m_pMethodStep != nullptr && !StartMethod(context, block, *m_pMethodStep)) {
    return false;
  }
  m_nFirstDeclared = block.GetFirstDeclared();
  m_pFirstDeclared = m_nFirstDeclared >= 0 ? &plan.steps[m_nFirstDeclared] : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const FusedStep& step = plan.steps[i];
    if (step.branching == FusedStep::Branching::native &&
        !m_natives.Start(context, *m_pNames, *step.pNative, step.nNative, i == count - 1, m_objects)) {
      return false;
    }
  }
  // The test compares Integers.
  return m_values[plan.testLeft].kind == Value::integer &&
         (plan.testRight.slot < 0 || m_values[plan.testRight.slot].kind == Value::integer);
}

inline bool RegisterRounds::RunElement(PLContext* context, const FusedStep& step) {
  Value index;
  Value value;
  if (step.left.slot < 0) {
    PLMixedArithmetic::Integer(step.left.value, index);
  } else {
    index = m_values[step.left.slot];
  }
  if (index.kind == Value::real || index.nInteger < 0 || index.nInteger > INT32_MAX) {
    return false;
  }
  if (step.right.slot < 0) {
    PLMixedArithmetic::Integer(step.right.value, value);
  } else {
    value = m_values[step.right.slot];
  }
  context->SetMemberContainer(nullptr);
  const auto at = static_cast<uint32_t>(index.nInteger);
  if (PLArray* array = m_arrays[step.target]) {
    return array->AssignIntegerElementAlone(at, PLMixedArithmetic::IntegerOf(value));
  }
  return PLParsedEvaluator::WriteIntegerElement(context, m_objects[step.target], at,
                                                PLMixedArithmetic::IntegerOf(value));
}

inline bool RegisterRounds::RunStore(const FusedStep& step) {
  Value& target = m_values[step.target];
  int64_t left = 0;
  int64_t right = 0;
  if (target.kind != Value::integer || (!step.left.target && !IntegerOperand(step.left, left)) ||
      (!step.right.target && !IntegerOperand(step.right, right))) {
    return false;
  }
  const int64_t held = target.nInteger;
  const int64_t r = step.right.target ? held : right;
  if (DividesByZero(step.op, r)) {
    return false;
  }
  target.nInteger = PLIntegerNames::StoredResult(step.op, step.left.target ? held : left, r);
  target.nIntegerType = integerInt64;
  m_nStored |= 1u << step.target;
  return true;
}

inline bool RegisterRounds::RunValued(const FusedStep& step) {
  Value& target = m_values[step.target];
  Value value;
  auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
  // An Integer held takes the Integers' own steps first, as the store
  // does: they refuse a name of another kind, which the mixed steps read.
  if (int64_t result = 0; target.kind == Value::integer &&
                          IntegerOf(*step.pValued->pValue, target.nInteger, result)) {
    target.nInteger = result;
    target.nIntegerType = integerInt64;
    m_nStored |= 1u << step.target;
    return true;
  }
  auto read = [this](const PLIntegerExpression::Step& named, Value& read) {
    read = m_values[m_pNames->Slot(named.symbol)];
    return true;
  };
  if (!PLMixedArithmetic::EvaluateReading(*step.pValued->pValue, none, read, &target, value) ||
      value.kind != target.kind) {
    return false;
  }
  // Every result is of 64 bits, as the store writes it.
  target = value;
  target.nIntegerType = integerInt64;
  m_nStored |= 1u << step.target;
  return true;
}

bool RegisterRounds::Truth(const FusedStep& step, bool& truth) const {
  const PLStoreBlock::Branch& branch = *step.pBranch;
  if (branch.pTest != nullptr) {
    const Value& left = m_values[step.target];
    int64_t right = 0;
    if (left.kind != Value::integer || !IntegerOperand(step.right, right) || DividesByZero(step.op, right)) {
      return false;
    }
    truth = IsComparison(step.op) ? ApplyComparison<int64_t>(step.op, left.nInteger, right)
                                  : ApplyIntegerOperator(step.op, left.nInteger, right) != 0;
    return true;
  }
  // Integers alone, as the comparison's own test reads them.
  const PLIntegerComparison& comparison = *branch.pComparison;
  int64_t left = 0;
  int64_t right = 0;
  if (!IntegerOf(*comparison.pLeft, 0, left)) {
    return false;
  }
  if (comparison.bRightLiteral) {
    right = comparison.nRightLiteral;
  } else if (comparison.pRight != nullptr && !IntegerOf(*comparison.pRight, 0, right)) {
    return false;
  }
  truth = comparison.pRight != nullptr
              ? ApplyComparison<int64_t>(static_cast<PLBinaryOperator>(comparison.nBinary), left, right)
              : left != 0;
  return true;
}

bool RegisterRounds::RunSwitch(PLContext* context, const PLStoreBlock::Switch& choice) {
  int64_t value = 0;
  if (!IntegerOf(*choice.pValue, 0, value)) {
    return false;
  }
  // The first case of the value, else the default, as the search finds it.
  int32_t at = -1;
  for (const PLStoreBlock::Switch::Label& label : choice.labels) {
    if (label.bDefault) {
      at = label.nAt;
    } else if (label.nLiteral == value) {
      at = label.nAt;
      break;
    }
  }
  if (at < 0) {
    return true;
  }
  const auto count = static_cast<int32_t>(choice.statements.size());
  const int32_t part = at < count ? choice.statements[static_cast<size_t>(at)] : PLStoreBlock::Switch::kBreak;
  return part == PLStoreBlock::Switch::kBreak || RunStep(context, m_parts[part]);
}

bool RegisterRounds::RunBranching(PLContext* context, const FusedStep& step) {
  if (step.branching == FusedStep::Branching::nameStep) {
    Value& moved = m_values[step.target];
    if (moved.kind != Value::integer) {
      return false;
    }
    const auto value = static_cast<uint64_t>(moved.nInteger);
    moved.nInteger = static_cast<int64_t>(step.stepOp == operatorIncrement ? value + 1 : value - 1);
    m_nStepped |= 1u << step.target;
    return true;
  }
  // A switch, a call or a native statement: one test tells them from the
  // ifs and steps (they follow them in Branching's order).
  if (step.branching > FusedStep::Branching::declaration) {
    if (step.branching == FusedStep::Branching::choice) {
      return RunSwitch(context, *step.pSwitch);
    }
    if (step.branching == FusedStep::Branching::call) {
      return RunCall(step);
    }
    return step.branching == FusedStep::Branching::method ? RunMethod(step) : RunNative(context, step);
  }
  // Nothing of the if is done when its chosen part does not run: the
  // test only reads.
  bool truth = false;
  if (!Truth(step, truth)) {
    return false;
  }
  const int32_t part = truth ? step.pBranch->nThen : step.pBranch->nElse;
  return part < 0 || RunStep(context, m_parts[part]);
}

bool RegisterRounds::RunCall(const FusedStep& step) {
  Value& target = m_values[step.target];
  auto integer = [this](const PLIntegerExpression::Step& named, int64_t& read) {
    const Value& held = m_values[m_pNames->Slot(named.symbol)];
    read = held.nInteger;
    return held.kind == Value::integer;
  };
  int64_t value = 0;
  if (target.kind != Value::integer || !step.bound->Run(integer, value)) {
    return false;
  }
  target.nInteger = value;
  target.nIntegerType = integerInt64;
  m_nStored |= 1u << step.target;
  return true;
}

bool RegisterRounds::RunMethod(const FusedStep& step) {
  auto integer = [this](const PLIntegerExpression::Step& named, int64_t& read) {
    const Value& held = m_values[m_pNames->Slot(named.symbol)];
    read = held.nInteger;
    return held.kind == Value::integer;
  };
  // The statement drops the method's value.
  int64_t value = 0;
  return step.bound->Run(integer, value);
}

inline bool RegisterRounds::RunDeclared(const FusedStep& step) {
  int64_t value = 0;
  if (!IntegerOf(*step.pDeclared, 0, value)) {
    return false;
  }
  if (&step == m_pFirstDeclared) {
    KeepWritten();
  }
  Value& declared = m_values[step.target];
  declared.kind = Value::integer;
  declared.nInteger = value;
  declared.nIntegerType = integerInt64;
  return true;
}

inline bool RegisterRounds::RunStep(PLContext* context, const FusedStep& step) {
  if (step.branching != FusedStep::Branching::none) {
    return step.branching == FusedStep::Branching::declaration ? RunDeclared(step) : RunBranching(context, step);
  }
  return step.pElement != nullptr ? RunElement(context, step) : step.pValued != nullptr ? RunValued(step) : RunStore(step);
}

void RegisterRounds::WriteBack(PLContext* context) {
  for (int32_t c = 0; c < m_nCaptureCalls; ++c) {
    m_captureCalls[c]->WriteBack(context);
  }
  const uint32_t written = (m_nStored | m_nStepped) & ~m_nDeclared;
  for (int slot = 0; slot < kSlots; ++slot) {
    if ((written & (1u << slot)) == 0) {
      continue;
    }
    PLObject* held = m_objects[slot];
    const Value& value = m_values[slot];
    const bool stored = (m_nStored & (1u << slot)) != 0;
    if (value.kind == Value::integer) {
      static_cast<PLInteger*>(held)->SetValue(value.nInteger, integerInt64);
      if (stored) {
        held->SetBuiltinClass(context->GetBuiltins().pInteger);
      }
    } else {
      static_cast<PLNumber*>(held)->SetRealMode(value.rReal);
      held->SetBuiltinClass(context->GetBuiltins().pNumber);
    }
  }
}

PLStoreBlock::Fused RegisterRounds::Run(PLContext* context, const FusedPlan& plan, int32_t count, bool stepped,
                                        int32_t& at, bool& ran) {
  using Fused = PLStoreBlock::Fused;
  Fused end = Fused::left;
  const int64_t* testLeft = &m_values[plan.testLeft].nInteger;
  const int64_t* testRight = plan.testRight.slot >= 0 ? &m_values[plan.testRight.slot].nInteger : &plan.testRight.value;
  for (;;) {
    if (context->HasException() || context->GetControlState() != controlNone) {
      end = stepped ? Fused::left : Fused::stopped;
      break;
    }
    if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled()) {
      break;
    }
    if (!Order(plan.testOp, *testLeft, *testRight)) {
      end = Fused::conditionFalse;
      break;
    }
    int32_t i = 0;
    while (i < count && RunStep(context, plan.steps[i])) {
      ++i;
    }
    if (i != count || (plan.bStepStore && !RunStep(context, plan.stepStore))) {
      at = i != count ? LeftAt(i) : i;
      break;
    }
    if (plan.stepSlot >= 0) {
      Value& moved = m_values[plan.stepSlot];
      const auto value = static_cast<uint64_t>(moved.nInteger);
      moved.nInteger = static_cast<int64_t>(plan.stepOp == operatorIncrement ? value + 1 : value - 1);
      m_nStepped |= 1u << plan.stepSlot;
    }
    ran = true;
  }
  WriteBack(context);
  return end;
}

}  // namespace

[[gnu::noinline]] bool RunInRegisters(PLContext* context, const PLStoreBlock& block, const FusedPlan& plan,
                                      int32_t count, const PLKeptNames& kept, const PLCode* last, bool stepped,
                                      int32_t& at, PLStoreBlock::Fused& end, bool& ran) {
  RegisterRounds registers;
  if (!registers.Start(context, block, plan, count, kept)) {
    return false;
  }
  ran = false;
  end = registers.Run(context, plan, count, stepped, at, ran);
  if (ran && at < 0) {
    context->SetStatementDescription(last->m_pDescription);
  }
  return true;
}

}  // namespace Palimor::fused

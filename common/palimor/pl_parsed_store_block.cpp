// Palimor::PLStoreBlock: loop bodies of Integer stores, array appends and
// method calls run statement after statement.
#include "common/palimor/pl_parsed_store_block.h"

#include "common/palimor/pl_parsed_store_block_assigned.h"

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_array_append.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_syntax.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

std::unique_ptr<PLStoreBlock> PLStoreBlock::Read(PLParenthesis* block, const PLIntegerTest* test,
                                                 Reading& reading, const PLParsedExpression* step,
                                                 const PLIntegerStore* stepStore) {
  auto stores = std::make_unique<PLStoreBlock>();
  stores->m_pBlock = block;
  PLCodeStream code(block);
  while (PLCode* token = code.Current()) {
    // A statement marker is a statement of its own that keeps no parse.
    if (token->m_nKind == PLCode::kindKeyword &&
        static_cast<PLCodeControl*>(token)->m_nKeyword == keywordStatementMarker) {
      reading = Reading::notStores;
      return nullptr;
    }
    if (__atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) == nullptr) {
      reading = Reading::notYet;
      return nullptr;
    }
    const PLParsedStatement* parsed = PLParsedStatement::Held(token);
    Store store;
    store.pStore = parsed != nullptr ? parsed->GetIntegerStore() : nullptr;
    store.pElement = parsed != nullptr && store.pStore == nullptr ? parsed->GetElementStore() : nullptr;
    store.pToken = token;
    store.nAt = code.GetCursor();
    reading = Reading::notStores;
    if (parsed == nullptr ||
        (store.pStore == nullptr && store.pElement == nullptr &&
         !stores->ReadBranching(*parsed, code, store, reading, 0) && !stores->ReadCall(*parsed, store))) {
      return nullptr;
    }
    stores->m_stores.push_back(store);
    stores->NoteNames(store);
    // Where the statement list goes on after the statement (an if's end is
    // already past it).
    if (store.nBranch >= 0) {
      code.SetCursor(parsed->GetBranches().nEnd);
      continue;
    }
    code.SetCursor(store.pStore != nullptr    ? store.pStore->nEnd
                   : store.pElement != nullptr ? store.pElement->nEnd
                   : store.pStep != nullptr    ? store.pStep->nEnd
                   : store.pAppend != nullptr  ? store.pAppend->GetEnd()
                   : store.pCall != nullptr    ? store.pCall->GetEnd()
                                               : store.pAssigned->GetEnd());
    code.Next();
  }
  if (stores->m_stores.empty()) {
    reading = Reading::notStores;
    return nullptr;
  }
  if (test != nullptr) {
    stores->NoteNames(*test);
  }
  // The step moves its name's Integer in place and never assigns the name
  // (nor starts a declaration): it is kept as a name the loop reads.
  // A step of the store form is read as the block's stores are.
  const PLCodeSymbol* stepped =
      step != nullptr ? PLParsedEvaluator::IntegerStepName(*step, stores->m_nStepOp) : nullptr;
  if (stepped != nullptr) {
    stores->m_names.Add(stepped, false);
  } else if (step != nullptr && stepStore != nullptr) {
    stores->m_pStepStore = stepStore;
    Store store;
    store.pStore = stepStore;
    stores->NoteNames(store);
  }
  stores->m_names.Finish();
  stores->m_nStepSlot = stepped != nullptr ? stores->m_names.Slot(stepped) : -1;
  stores->m_nCount = static_cast<int32_t>(stores->m_stores.size());
  stores->m_bCalls = !stores->m_appends.empty() || !stores->m_calls.empty() || stores->m_bAssigned;
  stores->m_bValued = stores->m_pStepStore != nullptr;
  for (const Store& store : stores->m_stores) {
    stores->m_bBranching = stores->m_bBranching || store.pStep != nullptr || store.nBranch >= 0;
    stores->m_bCalls = stores->m_bCalls || store.pElement != nullptr || stores->m_bBranching;
    stores->m_bValued = stores->m_bValued || (store.pStore != nullptr && store.pStore->pValue != nullptr);
  }
  stores->m_bFusable = test != nullptr && stores->CanFuse(*test);
  reading = Reading::stores;
  return stores;
}

// The deepest if a part of a block's if may be (an else-if chain's
// length), and the most parts a block's ifs hold.
constexpr int kMaxBranchDepth = 6;
constexpr size_t kMaxParts = 8;

bool PLStoreBlock::ReadBranching(const PLParsedStatement& parsed, const PLCodeStream& code, Store& store,
                                 Reading& reading, int depth) {
  if (parsed.GetStepStatement() != nullptr) {
    store.pStep = parsed.GetStepStatement();
    return store.pStep->bNamed && store.pStep->pName != nullptr;
  }
  if (parsed.GetKind() != PLParsedStatement::Kind::ifElse || depth >= kMaxBranchDepth) {
    return false;
  }
  Branch branch;
  branch.pTest = parsed.GetIntegerTest();
  branch.pComparison = branch.pTest == nullptr ? parsed.GetIntegerComparison() : nullptr;
  const PLIfBranches& parts = parsed.GetBranches();
  if ((branch.pTest == nullptr && branch.pComparison == nullptr) || parts.pThenBlock != nullptr ||
      parts.pElseBlock != nullptr) {
    return false;
  }
  branch.nThen = ReadPart(code, parts.nThenAt, reading, depth);
  if (branch.nThen < 0) {
    return false;
  }
  if (parts.nElseAt >= 0 && (branch.nElse = ReadPart(code, parts.nElseAt, reading, depth)) < 0) {
    return false;
  }
  store.nBranch = static_cast<int32_t>(m_branches.size());
  m_branches.push_back(branch);
  return true;
}

int32_t PLStoreBlock::ReadPart(const PLCodeStream& code, int32_t at, Reading& reading, int depth) {
  PLCodeStream part = code;
  part.SetCursor(at);
  PLCode* token = part.Current();
  if (token == nullptr || m_parts.size() >= kMaxParts) {
    return -1;
  }
  if (token->m_nKind == PLCode::kindKeyword &&
      static_cast<PLCodeControl*>(token)->m_nKeyword == keywordStatementMarker) {
    return -1;
  }
  if (__atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) == nullptr) {
    reading = Reading::notYet;
    return -1;
  }
  const PLParsedStatement* parsed = PLParsedStatement::Held(token);
  Store store;
  store.pToken = token;
  store.nAt = at;
  store.pStore = parsed != nullptr ? parsed->GetIntegerStore() : nullptr;
  if (parsed == nullptr || (store.pStore == nullptr && !ReadBranching(*parsed, part, store, reading, depth + 1))) {
    return -1;
  }
  m_parts.push_back(store);
  return static_cast<int32_t>(m_parts.size()) - 1;
}

void PLStoreBlock::NoteNames(const Branch& branch) {
  if (branch.pTest != nullptr) {
    NoteNames(*branch.pTest);
  } else {
    NoteNames(*branch.pComparison->pLeft);
    if (branch.pComparison->pRight != nullptr) {
      NoteNames(*branch.pComparison->pRight);
    }
  }
  for (const int32_t part : {branch.nThen, branch.nElse}) {
    if (part >= 0) {
      NoteNames(m_parts[static_cast<size_t>(part)]);
    }
  }
}

void PLStoreBlock::NoteNames(const Store& store) {
  if (store.nBranch >= 0) {
    NoteNames(m_branches[static_cast<size_t>(store.nBranch)]);
    return;
  }
  if (store.pStep != nullptr) {
    // As a for loop's step: moved in place, never assigned.
    m_names.Add(store.pStep->pName, false);
    return;
  }
  if (store.pAssigned != nullptr) {
    m_names.Add(static_cast<const PLCodeSymbol*>(store.pToken), true);
    const PLParsedExpression::Eval& called = *store.pAssigned->GetCalledValue();
    if (const PLCodeSymbol* receiver = PLParsedEvaluator::MethodReceiverName(called)) {
      m_names.Add(receiver, false);
    }
    // A kernel's arguments are read from the kept names too.
    if (store.nKeptCall >= 0) {
      for (const std::unique_ptr<PLParsedExpression::Eval>& argument : called.steps[1].arguments) {
        m_names.Add(static_cast<const PLCodeSymbol*>(argument->token), false);
      }
    }
    return;
  }
  if (store.pCall != nullptr) {
    m_names.AddReceiver(store.pCall->GetName());
    for (int32_t i = 0; i < store.pCall->GetArgumentCount(); ++i) {
      if (const PLCodeSymbol* argument = store.pCall->GetArgumentName(i)) {
        m_names.Add(argument, false);
      }
    }
    return;
  }
  if (store.pElement != nullptr) {
    // The array's name is read, and no class by its class answer (a class
    // starts a declaration instead).
    m_names.AddReceiver(store.pElement->pArray);
    NoteNames(*store.pElement->pIndex);
    NoteNames(*store.pElement->pValue);
    return;
  }
  if (store.pAppend != nullptr) {
    m_names.Add(store.pAppend->GetName(), false);
    if (const PLCodeSymbol* value = store.pAppend->GetValueName()) {
      m_names.Add(value, false);
    }
    return;
  }
  const PLIntegerStore& integer = *store.pStore;
  m_names.Add(integer.pTarget, true);
  if (integer.pValue != nullptr) {
    NoteNames(*integer.pValue);
    return;
  }
  if (!integer.bLeftIsTarget) {
    m_names.Add(integer.pLeft, false);
  }
  if (integer.bRightSymbol && !integer.bRightIsTarget) {
    m_names.Add(static_cast<const PLCodeSymbol*>(integer.pRight), false);
  }
}

void PLStoreBlock::NoteNames(const PLIntegerExpression& expression) {
  for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
    if (step.symbol != nullptr) {
      m_names.Add(step.symbol, false);
    }
  }
}

void PLStoreBlock::NoteNames(const PLIntegerTest& test) {
  m_names.Add(test.pLeft, false);
  if (test.bRightSymbol) {
    m_names.Add(static_cast<const PLCodeSymbol*>(test.pRight), false);
  }
}

PLStoreBlock::PLStoreBlock() = default;
PLStoreBlock::~PLStoreBlock() = default;

bool PLStoreBlock::ReadCall(const PLParsedStatement& parsed, Store& store) {
  const PLParsedExpression* rest = parsed.GetKind() == PLParsedStatement::Kind::named ? parsed.GetExpression() : nullptr;
  if (rest == nullptr) {
    return false;
  }
  // The statement's ';' must follow its expression.
  PLCodeStream after(m_pBlock);
  after.SetCursor(rest->GetEnd());
  if (!IsOperatorCode(after.Peek(), operatorSemicolon)) {
    return false;
  }
  std::unique_ptr<PLArrayAppend> append = PLArrayAppend::Read(store.pToken, *rest, rest->GetEnd());
  if (append != nullptr) {
    store.pAppend = append.get();
    m_appends.push_back(std::move(append));
    return true;
  }
  std::unique_ptr<PLNativeMethodCall> call = PLNativeMethodCall::Read(store.pToken, *rest);
  if (call == nullptr) {
    if (rest->GetCalledValue() == nullptr || store.pToken->m_nKind != PLCode::kindSymbol) {
      return false;
    }
    store.pAssigned = rest;
    m_bAssigned = true;
    if (IsKernelShape(*rest->GetCalledValue())) {
      store.nKeptCall = NumberCall();
    }
    return true;
  }
  store.pCall = call.get();
  store.nKeptCall = NumberCall();
  m_calls.push_back(std::move(call));
  return true;
}

int32_t PLStoreBlock::NumberCall() {
  const int32_t number = m_nNumberedCalls++;
  return number < PLKeptNames::kMaxCalls ? number : -1;
}

bool PLStoreBlock::IsKernelShape(const PLParsedExpression::Eval& called) {
  if (PLParsedEvaluator::MethodReceiverName(called) == nullptr || called.steps.size() != 2 ||
      called.steps[1].argumentCount > PLKeptCall::kArguments) {
    return false;
  }
  for (const std::unique_ptr<PLParsedExpression::Eval>& argument : called.steps[1].arguments) {
    if (!argument->operandAlone || argument->operand != PLParsedExpression::OperandKind::symbol ||
        argument->constant != PLConstantName::none || !argument->steps.empty()) {
      return false;
    }
  }
  return true;
}

bool PLStoreBlock::AfterCall(PLContext* context, PLNativeMethodCall::Result result, PLKeptNames*& kept,
                             const PLNameSlots& names, bool& again) {
  if (result == PLNativeMethodCall::Result::notNow || result == PLNativeMethodCall::Result::never) {
    again = result == PLNativeMethodCall::Result::notNow;
    return false;
  }
  // Script code the call ran may have changed what the names answer.
  if (result == PLNativeMethodCall::Result::ran && kept != nullptr && !kept->Hold(context, names)) {
    kept = nullptr;
  }
  return true;
}

bool PLStoreBlock::RunAssigned(PLContext* context, const Store& store, PLKeptNames*& kept) const {
  PLKeptCall* call = kept != nullptr && store.nKeptCall >= 0 ? &kept->GetCall(store.nKeptCall) : nullptr;
  if (call != nullptr && call->pSite != nullptr) {
    PLNativeCallSites::Site* site =
        context->GetNativeCallSites().FindKernelSite(call->pSite, call->pFunction, call->nCount);
    if (site != nullptr && PLAssignedKernel::Run(context, store, *kept, *call, *site)) {
      return true;
    }
    call->Drop();
  }
  if (!PLParsedEvaluator::StoreCalledValue(context, static_cast<const PLCodeSymbol*>(store.pToken),
                                           *store.pAssigned, kept)) {
    return false;
  }
  // Script code the call ran may have changed what the names answer.
  if (kept != nullptr && !kept->Hold(context, m_names)) {
    kept = nullptr;
  }
  if (kept != nullptr && call != nullptr) {
    PLAssignedKernel::Keep(context, store, *kept, *call);
  }
  return true;
}

template <bool kCalls>
inline int32_t PLStoreBlock::RunFrom(PLContext* context, PLKeptNames*& kept, bool& again, int32_t first) const {
  const int32_t count = m_nCount;
  for (int32_t i = first; i < count; ++i) {
    if (context->HasException() || context->GetControlState() != controlNone) {
      return i;
    }
    const Store& store = m_stores[static_cast<size_t>(i)];
    context->SetCurrentPosition(m_pBlock, store.pToken->m_nPosition);
    context->SetStatementDescription(store.pToken->m_pDescription);
    if (!kCalls || store.pStore != nullptr) {
      if (!(kept != nullptr ? PLParsedEvaluator::StoreInteger(context, *store.pStore, *kept)
                            : PLParsedEvaluator::StoreInteger(context, *store.pStore))) {
        return i;
      }
      continue;
    }
    if (store.pElement != nullptr) {
      if (!RunElement(context, *store.pElement, kept)) {
        return i;
      }
      continue;
    }
    if (store.pCall != nullptr) {
      // A kernel's run needs nothing after it: no script code ran.
      const PLNativeMethodCall::Result result = store.pCall->Run(context, kept, store.nKeptCall);
      if (result != PLNativeMethodCall::Result::ranKernel && !AfterCall(context, result, kept, m_names, again)) {
        return i;
      }
      continue;
    }
    if (store.pAssigned != nullptr) {
      if (!RunAssigned(context, store, kept)) {
        return i;
      }
      continue;
    }
    // Steps and ifs are left to the statement list here; on one thread a
    // later round may run them in registers.
    if (store.pAppend == nullptr) {
      again = ZPlatform::IsSingleThreaded();
      return i;
    }
    const PLArrayAppend::Result result = store.pAppend->Run(context, kept);
    if (result != PLArrayAppend::Result::ran) {
      again = result == PLArrayAppend::Result::notNow;
      return i;
    }
  }
  return count;
}

bool PLStoreBlock::CanFuse(const PLIntegerTest& test) const {
  if (!m_names.IsUsable() || !m_appends.empty() || m_nCount > kMaxFused || test.pLeft == nullptr) {
    return false;
  }
  for (const Store& store : m_stores) {
    const bool fusedStore =
        store.pStore != nullptr || store.pElement != nullptr || store.pStep != nullptr || store.nBranch >= 0;
    const bool fusedCall = store.pCall != nullptr && store.nKeptCall >= 0 && !store.pCall->HasLiterals() &&
                           store.pCall->GetArgumentCount() <= PLKeptCall::kArguments;
    const bool fusedAssigned = store.pAssigned != nullptr && store.nKeptCall >= 0;
    if (!fusedStore && !fusedCall && !fusedAssigned) {
      return false;
    }
  }
  return true;
}

namespace {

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
  enum class Branching : uint8_t { none, nameStep, branch };
  Branching branching = Branching::none;
  int32_t stepOp = 0;
  const PLStoreBlock::Branch* pBranch = nullptr;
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
  FusedStep stepStore;
  FusedStep steps[PLStoreBlock::kMaxFused];
};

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

// The value operand gives this round (the store's target's own is read
// with the store: not here); false when it names no Integer.
[[gnu::always_inline]] inline bool OperandValue(const PLKeptNames& kept, const FusedOperand& operand,
                                                int64_t& value) {
  if (operand.target) {
    return true;
  }
  if (operand.slot < 0) {
    value = operand.value;
    return true;
  }
  PLObject* found = kept.FindAt(operand.slot);
  return found != nullptr && PLIntegerOperation::CurrentValueBehind(found, value);
}

bool DividesByZero(PLBinaryOperator op, int64_t right) {
  return (op == binaryDivide || op == binaryModulo) && right == 0;
}

// Whether op orders two values (`<`, `<=`, `>`, `>=`).
bool IsOrder(PLBinaryOperator op) {
  return op == binaryLess || op == binaryLessOrEqual || op == binaryGreater || op == binaryGreaterOrEqual;
}

// An Integer value a fused round's step wrote into its name, when known.
struct KnownValue {
  int64_t value = 0;
  bool known = false;
};

// The truth of an order (IsOrder) of two Integers.
[[gnu::always_inline]] inline bool Order(PLBinaryOperator op, int64_t left, int64_t right) {
  switch (op) {
    case binaryLess: return left < right;
    case binaryLessOrEqual: return left <= right;
    case binaryGreater: return left > right;
    default: return left >= right;
  }
}

// The condition's truth as the Integer test finds it; false when it is to
// be read the usual way.
[[gnu::always_inline]] inline bool FusedTruth(const PLKeptNames& kept, const FusedPlan& plan, bool& truth) {
  int64_t right = 0;
  if (!OperandValue(kept, plan.testRight, right)) {
    return false;
  }
  PLObject* left = kept.FindAt(plan.testLeft);
  const PLBinaryOperator op = plan.testOp;
  // A cell's == and != compare what it points at by its own rule.
  int64_t l = 0;
  if (left == nullptr) {
    return false;
  }
  if (op == binaryEqual || op == binaryNotEqual) {
    const PLInteger* integer = PLIntegerOperation::AsInteger(left);
    if (integer == nullptr) {
      return false;
    }
    l = integer->GetValue();
  } else if (!PLIntegerOperation::CurrentValueBehind(left, l)) {
    return false;
  }
  if (DividesByZero(op, right)) {
    return false;
  }
  // A loop's usual bounds without the comparisons' table.
  switch (op) {
    case binaryLess: truth = l < right; return true;
    case binaryLessOrEqual: truth = l <= right; return true;
    case binaryGreater: truth = l > right; return true;
    case binaryGreaterOrEqual: truth = l >= right; return true;
    default: break;
  }
  truth = IsComparison(op) ? ApplyComparison<int64_t>(op, l, right) : ApplyIntegerOperator(op, l, right) != 0;
  return true;
}

// The value an element store's index or value operand gives this round,
// as the store's own reading of a name or a literal alone gives it.
[[gnu::always_inline]] inline bool ElementOperand(const PLKeptNames& kept, const FusedOperand& operand,
                                                  PLMixedArithmetic::Value& value) {
  if (operand.slot < 0) {
    return PLMixedArithmetic::Integer(operand.value, value);
  }
  PLObject* found = kept.FindAt(operand.slot);
  if (found == nullptr) {
    return false;
  }
  // With one thread in the process no store can come between the cell's
  // look and the read: its lock is left out.
  const int32_t type = found->GetTypeCode();
  if (ZPlatform::IsSingleThreaded() && (type == typeReference || type == typePointer)) {
    PLObject* target = static_cast<PLReference*>(found)->GetTarget();
    return target != nullptr && PLMixedArithmetic::ReadHeld(target, value);
  }
  return PLMixedArithmetic::Read(found, value);
}

// The element store of a fused round whose index and value are each a name
// or a literal, as StoreElement writes it (its state's tests made once for
// the rounds, its names found from their slots); false with nothing done
// when it is to run the usual way.
[[gnu::always_inline]] inline bool FusedElement(PLContext* context, const PLKeptNames& kept, const FusedStep& step) {
  using Value = PLMixedArithmetic::Value;
  context->SetMemberContainer(nullptr);
  PLObject* variable = kept.FindAt(step.target);
  // A constant's elements are constants too.
  if (variable == nullptr || variable->IsConst()) {
    return false;
  }
  Value index;
  Value value;
  if (!ElementOperand(kept, step.left, index) || index.kind == Value::real || index.nInteger < 0 ||
      index.nInteger > INT32_MAX || !ElementOperand(kept, step.right, value)) {
    return false;
  }
  return PLParsedEvaluator::WriteIntegerElement(context, variable, static_cast<uint32_t>(index.nInteger),
                                                PLMixedArithmetic::IntegerOf(value));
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

// An Integer store as the evaluator's store makes it; false with nothing
// done when it is to run the usual way.
// kValued: stores of arithmetic may be among them (a block of plain
// stores alone keeps the round it had without them).
template <bool kValued>
[[gnu::always_inline]] inline bool FusedStore(PLContext* context, const PLKeptNames& kept, const FusedStep& step) {
  PLObject* cell = kept.FindAt(step.target);
  // Only an untyped cell takes the result itself; a typed one assigns it.
  if (cell == nullptr || cell->GetTypeCode() != typePointer ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr || cell->IsConst()) {
    return false;
  }
  if (kValued && step.pValued != nullptr) {
    return PLParsedEvaluator::StoreValueInto(context, *step.pValued, static_cast<PLPointer*>(cell), kept);
  }
  int64_t right = 0;
  int64_t left = 0;
  if (!OperandValue(kept, step.right, right) || !OperandValue(kept, step.left, left)) {
    return false;
  }
  return PLIntegerNames::StoreComputed(context, static_cast<PLPointer*>(cell), [&](int64_t held, int64_t& result) {
    const int64_t r = step.right.target ? held : right;
    if (DividesByZero(step.op, r)) {
      return false;
    }
    result = PLIntegerNames::StoredResult(step.op, step.left.target ? held : left, r);
    return true;
  });
}

// A for loop's step of the store form as a fused round's store; out of
// line, so that the round's own stores keep their store inline.
[[gnu::noinline]] bool FusedStepStore(PLContext* context, const PLKeptNames& kept, const FusedStep& step) {
  return FusedStore<true>(context, kept, step);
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
  if (store.pStore != nullptr) {
    return PlanStore(kept, *store.pStore, step);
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
  return step.target >= 0 && ReadOperand(kept, branch.pTest->pRight, branch.pTest->bRightSymbol, false, step.right);
}

// The plan of the fused rounds, names held: false when they cannot run
// (a call that kept no kernel run, a name with no slot, a literal that is
// no Integer, a constant divisor of zero, a state of the context the
// general way would not take).
bool MakePlan(PLContext* context, const PLStoreBlock& block, const PLIntegerTest& test,
              const PLParsedExpression* step, const PLKeptNames& kept, FusedPlan& plan) {
  const int32_t count = block.GetCount();
  // A call that kept nothing yet is the usual reason: tested first.
  for (int32_t i = 0; i < count; ++i) {
    const PLStoreBlock::Store& store = block.GetStore(i);
    if ((store.pCall != nullptr || store.pAssigned != nullptr) && kept.GetCall(store.nKeptCall).pSite == nullptr) {
      return false;
    }
  }
  if (!PLParsedEvaluator::TakesIntegerWays(context)) {
    return false;
  }
  plan.testLeft = kept.SlotOf(test.pLeft);
  plan.testOp = static_cast<PLBinaryOperator>(test.nBinary);
  if (plan.testLeft < 0 || !ReadOperand(kept, test.pRight, test.bRightSymbol, false, plan.testRight)) {
    return false;
  }
  // The step's levels of evaluation stay the rounds' (StepInteger's cap).
  if (step != nullptr && block.GetStepStore() != nullptr) {
    plan.bStepStore = true;
    if (!PlanStore(kept, *block.GetStepStore(), plan.stepStore)) {
      return false;
    }
  } else if (step != nullptr) {
    const PLCodeSymbol* name = PLParsedEvaluator::IntegerStepName(*step, plan.stepOp);
    plan.stepSlot = name != nullptr ? kept.SlotOf(name) : -1;
    if (plan.stepSlot < 0 || !PLParsedEvaluator::HasRoomForStep(context)) {
      return false;
    }
    plan.bTestsStep = plan.stepSlot == plan.testLeft && plan.testRight.slot < 0 && !plan.testRight.target &&
                      IsOrder(plan.testOp);
  }
  for (int32_t i = 0; i < count; ++i) {
    const PLStoreBlock::Store& store = block.GetStore(i);
    FusedStep& step = plan.steps[i];
    if (store.pCall != nullptr) {
      step.pCall = store.pCall;
      if (!store.pCall->StartFused(context, kept, kept.GetCall(store.nKeptCall), step.call)) {
        return false;
      }
      continue;
    }
    if (store.pAssigned != nullptr) {
      step.bAssigned = true;
      step.target = kept.SlotOf(static_cast<const PLCodeSymbol*>(store.pToken));
      if (step.target < 0 || !PLAssignedKernel::StartFused(context, kept, kept.GetCall(store.nKeptCall), step.call)) {
        return false;
      }
      continue;
    }
    if (store.pElement != nullptr) {
      PlanElement(context, kept, *store.pElement, step);
      continue;
    }
    if (!PlanBranching(kept, block, store, step)) {
      return false;
    }
  }
  return true;
}

// One statement of a fused round; false with nothing done when it is to
// run the usual way.
template <bool kValued>
[[gnu::always_inline]] inline bool RunFusedStep(PLContext* context, const PLKeptNames& kept, const FusedStep& step) {
  return step.pCall != nullptr       ? step.pCall->RunFused(context, kept, step.call)
         : step.bAssigned            ? PLAssignedKernel::RunFused(context, kept, step.target, step.call, step.inputs)
         : step.bElementOperands     ? FusedElement(context, kept, step)
         : step.pElement != nullptr  ? PLParsedEvaluator::StoreElement(context, *step.pElement, kept)
                                     : FusedStore<kValued>(context, kept, step);
}

// A for loop's step `name++` (or `name--`) after a fused round, as
// StepIntegerOf moves the Integer found: inline while the process has one
// thread (no store can then come between the look and the write), else
// that way, under the cell's lock.
// moved is set to the value written inline.
[[gnu::always_inline]] inline bool FusedIntegerStep(PLContext* context, PLObject* found, int32_t op,
                                                    KnownValue& moved) {
  if (!ZPlatform::IsSingleThreaded()) {
    return PLParsedEvaluator::StepIntegerOf(context, found, op);
  }
  if (found == nullptr || found->IsConst()) {
    return false;
  }
  PLInteger* integer = PLIntegerOperation::IntegerBehind(found);
  if (integer == nullptr) {
    return false;
  }
  const auto value = static_cast<uint64_t>(integer->GetValue());
  integer->SetValue(static_cast<int64_t>(op == operatorIncrement ? value + 1 : value - 1), integer->GetIntegerType());
  context->SetMemberContainer(nullptr);
  moved.value = integer->GetValue();
  moved.known = true;
  return true;
}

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
  enum Use : uint8_t { useRead = 1, useStored = 2, useStepped = 4, useArray = 8 };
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
  // An if's test and its chosen part, or a step of a name.
  [[gnu::noinline]] bool RunBranching(PLContext* context, const FusedStep& step);
  bool Truth(const FusedStep& step, bool& truth) const;
  // Notes the names an if's test reads; false when its test cannot run here.
  bool NoteBranching(PLContext* context, const FusedStep& step);
  [[gnu::always_inline]] bool RunElement(PLContext* context, const FusedStep& step);
  [[gnu::always_inline]] bool RunStore(const FusedStep& step);
  [[gnu::always_inline]] bool RunValued(const FusedStep& step);
  // Writes every register a store or a step changed into its object.
  void WriteBack(PLContext* context);

  const PLNameSlots* m_pNames = nullptr;
  bool m_bElements = false;
  uint32_t m_nStored = 0;   // registers a store wrote (by slot bit)
  uint32_t m_nStepped = 0;  // registers the step moved
  uint8_t m_uses[kSlots] = {};
  PLObject* m_objects[kSlots] = {};  // an array's variable, or the object a register was read from
  PLArray* m_arrays[kSlots] = {};    // an array's variable's own array, when it is a cell's
  Value m_values[kSlots];
  FusedStep m_parts[kMaxParts];  // the plans of the ifs' parts, by their numbers in the block
};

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

bool RegisterRounds::NoteBranching(PLContext* context, const FusedStep& step) {
  if (step.branching == FusedStep::Branching::nameStep) {
    m_uses[step.target] |= useStepped | useRead;
    return PLParsedEvaluator::HasRoomForStep(context);
  }
  const PLStoreBlock::Branch& branch = *step.pBranch;
  if (branch.pTest != nullptr) {
    m_uses[step.target] |= useRead;
    return NoteOperand(step.right);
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
  for (int slot = 0; slot < kSlots; ++slot) {
    if (m_uses[slot] != 0 && !ReadSlot(kept, slot)) {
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
  // Nothing of the if is done when its chosen part does not run: the
  // test only reads.
  bool truth = false;
  if (!Truth(step, truth)) {
    return false;
  }
  const int32_t part = truth ? step.pBranch->nThen : step.pBranch->nElse;
  return part < 0 || RunStep(context, m_parts[part]);
}

inline bool RegisterRounds::RunStep(PLContext* context, const FusedStep& step) {
  if (step.branching != FusedStep::Branching::none) {
    return RunBranching(context, step);
  }
  return step.pElement != nullptr ? RunElement(context, step) : step.pValued != nullptr ? RunValued(step) : RunStore(step);
}

void RegisterRounds::WriteBack(PLContext* context) {
  const uint32_t written = m_nStored | m_nStepped;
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
      at = i;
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

// The fused rounds in registers when they can run so (false: not run),
// how they ended into end; last is the block's last statement's token,
// whose description the statement list leaves after a whole round. Out of
// line: the rounds that cannot (a call among the statements) keep their
// loop as short as it is without them.
[[gnu::noinline]] bool RunInRegisters(PLContext* context, const PLStoreBlock& block, const FusedPlan& plan,
                                      int32_t count, const PLKeptNames& kept, const PLCode* last, bool stepped,
                                      int32_t& at, PLStoreBlock::Fused& end) {
  RegisterRounds registers;
  if (!registers.Start(context, block, plan, count, kept)) {
    return false;
  }
  bool ran = false;
  end = registers.Run(context, plan, count, stepped, at, ran);
  if (ran && at < 0) {
    context->SetStatementDescription(last->m_pDescription);
  }
  return true;
}

}  // namespace

PLStoreBlock::Fused PLStoreBlock::RunFused(PLContext* context, const PLIntegerTest& test,
                                           const PLParsedExpression* step, PLKeptNames& kept, int32_t& at) const {
  at = -1;
  FusedPlan plan;
  if (!MakePlan(context, *this, test, step, kept, plan)) {
    return Fused::left;
  }
  // The test and the stores would each clear it; nothing here sets it.
  context->SetMemberContainer(nullptr);
  if (Fused end = Fused::left; ZPlatform::IsSingleThreaded() &&
                                RunInRegisters(context, *this, plan, m_nCount, kept,
                                               m_stores[static_cast<size_t>(m_nCount - 1)].pToken, step != nullptr,
                                               at, end)) {
    return end;
  }
  // Steps and ifs run in registers alone: the round runs the usual way.
  if (m_bBranching) {
    return Fused::left;
  }
  // Instantiated for plain stores alone and for stores of arithmetic.
  auto rounds = [&]<bool kValued>() {
    const int32_t count = m_nCount;
    bool ran = false;
    Fused end = Fused::left;
    KnownValue stepped;  // what the last round's step wrote, when the test reads it
    for (;;) {
      // What no statement of a round changes, tested once a round: a stop
      // request another thread makes is seen at the next round's start.
      // With a step, a round that stops has not run it: the round's start
      // is left to the usual way, which stops before its first store.
      if (context->HasException() || context->GetControlState() != controlNone) {
        end = step == nullptr ? Fused::stopped : Fused::left;
        break;
      }
      // The rounds only read kept (nothing holds its names again meanwhile),
      // so Held's stamps are still those the plan was made under.
      if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled() || !kept.Held(context)) {
        break;
      }
      // After a step on one thread nothing has run since: the test's name
      // holds the Integer the step wrote, whose value the test would read.
      bool truth = false;
      if (stepped.known) {
        truth = Order(plan.testOp, stepped.value, plan.testRight.value);
        stepped.known = false;
      } else if (!FusedTruth(kept, plan, truth)) {
        break;
      }
      if (!truth) {
        end = Fused::conditionFalse;
        break;
      }
      int32_t i = 0;
      while (i < count && RunFusedStep<kValued>(context, kept, plan.steps[i])) {
        ++i;
      }
      // A step that does not move its name in place is left to the round's
      // usual way, every store of the round run.
      KnownValue written;
      if (i != count ||
          (plan.stepSlot >= 0 && !FusedIntegerStep(context, kept.FindAt(plan.stepSlot), plan.stepOp, written)) ||
          (kValued && plan.bStepStore && !FusedStepStore(context, kept, plan.stepStore))) {
        at = i;
        break;
      }
      stepped.known = plan.bTestsStep && written.known && ZPlatform::IsSingleThreaded();
      stepped.value = written.value;
      ran = true;
    }
    // The statement list leaves the description of the last statement it
    // entered (a store left is entered again by the usual way).
    if (ran && at < 0) {
      context->SetStatementDescription(m_stores[static_cast<size_t>(count - 1)].pToken->m_pDescription);
    }
    return end;
  };
  return m_bValued ? rounds.template operator()<true>() : rounds.template operator()<false>();
}

inline bool PLStoreBlock::RunStep(PLContext* context, const PLKeptNames* names, const PLParsedExpression& step) const {
  if (m_pStepStore != nullptr) {
    return names != nullptr ? PLParsedEvaluator::StoreInteger(context, *m_pStepStore, *names)
                            : PLParsedEvaluator::StoreInteger(context, *m_pStepStore);
  }
  if (names != nullptr && m_nStepSlot >= 0) {
    return PLParsedEvaluator::HasRoomForStep(context) &&
           PLParsedEvaluator::StepIntegerOf(context, names->FindAt(m_nStepSlot), m_nStepOp);
  }
  return PLParsedEvaluator::StepInteger(context, step);
}

PLStoreBlock::Rounds PLStoreBlock::RunRounds(PLContext* context, const PLIntegerTest& test, PLKeptNames& kept,
                                             int32_t& from, bool& again, const PLParsedExpression* step) const {
  again = false;
  const int32_t count = m_nCount;
  // The statement list leaves the position as it found it.
  const PLPosition saved = context->GetCurrentPosition();
  Rounds end = Rounds::general;
  for (;;) {
    if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled()) {
      break;
    }
    PLKeptNames* names = kept.Hold(context, m_names) ? &kept : nullptr;
    int32_t first = -1;
    // Steps and ifs run in registers alone: a round the registers did not
    // take leaves them to the statement list for the rest of the loop.
    bool inRegisters = false;
    if (names != nullptr && m_bFusable) {
      const Fused fused = RunFused(context, test, step, kept, first);
      inRegisters = first >= 0;
      if (fused != Fused::left) {
        end = fused == Fused::conditionFalse ? Rounds::conditionFalse : Rounds::stopped;
        break;
      }
      if (first < 0 && (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled())) {
        break;
      }
      if (first < 0) {
        names = kept.Hold(context, m_names) ? &kept : nullptr;
      }
    }
    if (first < 0) {
      bool truth = false;
      if (!(names != nullptr ? PLParsedEvaluator::IntegerTruth(context, test, truth, *names)
                             : PLParsedEvaluator::IntegerTruth(context, test, truth))) {
        break;
      }
      if (!truth) {
        end = Rounds::conditionFalse;
        break;
      }
      first = 0;
    }
    const int32_t ran =
        m_bCalls ? RunFrom<true>(context, names, again, first) : RunFrom<false>(context, names, again, first);
    again = again && (inRegisters || !m_bBranching);
    if (context->HasException() || context->GetControlState() != controlNone) {
      end = Rounds::stopped;
      break;
    }
    if (ran != count) {
      from = ran;
      end = Rounds::rest;
      break;
    }
    if (step != nullptr && !RunStep(context, names, *step)) {
      end = Rounds::step;
      break;
    }
  }
  context->SetCurrentPosition(saved);
  return end;
}

bool PLStoreBlock::RunElement(PLContext* context, const PLElementStore& store, const PLKeptNames* kept) const {
  if (kept != nullptr) {
    return PLParsedEvaluator::StoreElement(context, store, *kept);
  }
  // The cursor the statement's own run moves is the block's, not read here.
  PLCodeStream code(m_pBlock);
  return PLParsedEvaluator::RunElementStore(context, code, store);
}

int32_t PLStoreBlock::Run(PLContext* context, bool& again, PLKeptNames* kept) const {
  again = false;
  PLKeptNames* names = kept != nullptr && kept->Hold(context, m_names) ? kept : nullptr;
  // A block of Integer stores alone runs without the test of each
  // statement's form.
  return m_bCalls ? RunFrom<true>(context, names, again, 0) : RunFrom<false>(context, names, again, 0);
}

}  // namespace Palimor

// Palimor::PLStoreBlock: loop bodies of Integer stores, array appends and
// method calls run statement after statement.
#include "common/palimor/pl_parsed_store_block.h"

#include "common/palimor/pl_parsed_register_calls.h"
#include "common/palimor/pl_parsed_register_methods.h"
#include "common/palimor/pl_parsed_register_natives.h"
#include "common/palimor/pl_parsed_register_rounds.h"
#include "common/palimor/pl_parsed_store_block_assigned.h"

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_array_append.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_statement_body.h"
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
  // The condition's and the step's names first: they are read where the
  // body's own declarations are gone, so a body that declares one of them
  // is not kept (see NoteDeclared).
  const PLCodeSymbol* stepped = stores->NoteLoopNames(test, step, stepStore);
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
        (store.pStore == nullptr && store.pElement == nullptr && !stores->ReadNative(*parsed, store) &&
         !ReadDeclaration(*parsed, store) &&
         !stores->ReadSwitch(*parsed, code, store, reading) &&
         !stores->ReadBranching(*parsed, code, store, reading, 0) && !stores->ReadCall(*parsed, store))) {
      return nullptr;
    }
    if (store.pDeclared != nullptr && !stores->NoteDeclared(*store.pDeclared)) {
      return nullptr;
    }
    const bool declares = store.pDeclared != nullptr || (store.pNative != nullptr && store.pNative->GetDeclared());
    if (declares && stores->m_nFirstDeclared < 0) {
      stores->m_nFirstDeclared = static_cast<int32_t>(stores->m_stores.size());
    }
    stores->m_stores.push_back(store);
    stores->NoteNames(store);
    // Where the statement list goes on after the statement (an if's end is
    // already past it).
    if (store.nBranch >= 0) {
      code.SetCursor(parsed->GetBranches().nEnd);
      continue;
    }
    if (store.nSwitch >= 0) {
      code.SetCursor(stores->m_switches[static_cast<size_t>(store.nSwitch)].nEnd);
      continue;
    }
    code.SetCursor(store.pStore != nullptr    ? store.pStore->nEnd
                   : store.pElement != nullptr ? store.pElement->nEnd
                   : store.pStep != nullptr    ? store.pStep->nEnd
                   : store.pAppend != nullptr  ? store.pAppend->GetEnd()
                   : store.pCall != nullptr    ? store.pCall->GetEnd()
                   : store.pNative != nullptr  ? store.pNative->GetEnd()
                   : store.pDeclared != nullptr ? parsed->GetExpression()->GetEnd()
                                               : store.pAssigned->GetEnd());
    code.Next();
  }
  if (stores->m_stores.empty()) {
    reading = Reading::notStores;
    return nullptr;
  }
  stores->m_names.Finish();
  stores->m_nStepSlot = stepped != nullptr ? stores->m_names.Slot(stepped) : -1;
  stores->m_nCount = static_cast<int32_t>(stores->m_stores.size());
  stores->m_bCalls = !stores->m_appends.empty() || !stores->m_calls.empty() || stores->m_bAssigned;
  stores->m_bValued = stores->m_pStepStore != nullptr;
  for (const Store& store : stores->m_stores) {
    stores->m_bInline = stores->m_bInline || store.pInline != nullptr;
    stores->m_bBranching = stores->m_bBranching || store.pStep != nullptr || store.nBranch >= 0 ||
                           store.nSwitch >= 0 || store.pDeclared != nullptr || store.pInline != nullptr ||
                           store.pNative != nullptr;
    stores->m_bCalls = stores->m_bCalls || store.pElement != nullptr || stores->m_bBranching;
    stores->m_bValued = stores->m_bValued || (store.pStore != nullptr && store.pStore->pValue != nullptr);
  }
  stores->m_bFusable = test != nullptr && stores->CanFuse(*test);
  reading = Reading::stores;
  return stores;
}

const PLCodeSymbol* PLStoreBlock::NoteLoopNames(const PLIntegerTest* test, const PLParsedExpression* step,
                                                const PLIntegerStore* stepStore) {
  if (test != nullptr) {
    NoteNames(*test);
  }
  // The step moves its name's Integer in place and never assigns the name
  // (nor starts a declaration): it is kept as a name the loop reads.
  // A step of the store form is read as the block's stores are.
  const PLCodeSymbol* stepped = step != nullptr ? PLParsedEvaluator::IntegerStepName(*step, m_nStepOp) : nullptr;
  if (stepped != nullptr) {
    m_names.Add(stepped, false);
  } else if (step != nullptr && stepStore != nullptr) {
    m_pStepStore = stepStore;
    Store store;
    store.pStore = stepStore;
    NoteNames(store);
  }
  return stepped;
}

bool PLStoreBlock::ReadDeclaration(const PLParsedStatement& parsed, Store& store) {
  const PLVarDeclaration* declared = parsed.GetVarDeclaration();
  if (declared == nullptr || declared->pArithmetic == nullptr || !declared->bEndsDeclaration ||
      parsed.GetExpression() == nullptr) {
    return false;
  }
  store.pDeclared = declared;
  return true;
}

bool PLStoreBlock::NoteDeclared(const PLVarDeclaration& declared) {
  NoteNames(*declared.pArithmetic);
  return m_names.AddDeclared(declared.pName);
}

bool PLStoreBlock::ReadSwitch(const PLParsedStatement& parsed, const PLCodeStream& code, Store& store,
                              Reading& reading) {
  const PLIntegerExpression* value = parsed.GetSwitchInteger();
  if (value == nullptr) {
    return false;
  }
  // The head and the block right after the keyword, where the parse found
  // them.
  PLCodeStream after = code;
  after.SetCursor(parsed.GetAfterKeyword());
  if (after.NextGroup(PLParenthesis::bracketRound) == nullptr ||
      after.NextGroup(PLParenthesis::bracketCurly) != parsed.GetSwitchBody()) {
    return false;
  }
  Switch choice;
  choice.pValue = value;
  choice.nEnd = after.GetCursor();
  if (!ReadSwitchStatements(parsed, choice, reading)) {
    return false;
  }
  // At most one part from each label before a break or the end.
  for (const Switch::Label& label : choice.labels) {
    int parts = 0;
    for (size_t at = static_cast<size_t>(label.nAt);
         at < choice.statements.size() && choice.statements[at] != Switch::kBreak; ++at) {
      ++parts;
    }
    if (parts > 1) {
      return false;
    }
  }
  store.nSwitch = static_cast<int32_t>(m_switches.size());
  m_switches.push_back(std::move(choice));
  return true;
}

bool PLStoreBlock::ReadSwitchStatements(const PLParsedStatement& parsed, Switch& choice, Reading& reading) {
  const std::vector<PLSwitchLabel>& labels = parsed.GetSwitchLabels();
  PLParenthesis* body = parsed.GetSwitchBody();
  PLCodeStream code(body);
  for (size_t k = 0; k < labels.size(); ++k) {
    const PLSwitchLabel& label = labels[k];
    choice.labels.push_back({label.bDefault, label.nLiteral, static_cast<int32_t>(choice.statements.size())});
    // The statements up to the next label's keyword.
    const int32_t end = k + 1 < labels.size() ? labels[k + 1].nValueAt - 1
                                              : static_cast<int32_t>(body->m_tokens.GetLength());
    int32_t at = label.nEntry;
    while (at < end) {
      code.SetCursor(at);
      PLCode* token = code.Current();
      if (token != nullptr && token->m_nKind == PLCode::kindKeyword &&
          static_cast<PLCodeControl*>(token)->m_nKeyword == keywordBreak) {
        code.Next();
        if (!IsOperatorCode(code.Current(), operatorSemicolon)) {
          return false;
        }
        choice.statements.push_back(Switch::kBreak);
        at = code.GetCursor() + 1;
        continue;
      }
      // A case no round has reached yet is parsed here, as the statement
      // list would parse it there: a label never met does not leave the
      // block to be read again every round.
      if (token != nullptr) {
        PLParsedStatement::Find(code, token);
      }
      const int32_t part = ReadPart(code, at, reading, 0);
      if (part < 0) {
        return false;
      }
      choice.statements.push_back(part);
      const Store& read = m_parts[static_cast<size_t>(part)];
      at = read.pStore != nullptr  ? read.pStore->nAfter
           : read.pStep != nullptr ? read.pStep->nAfter
                                   : PLParsedStatement::Held(read.pToken)->GetBranches().nEnd;
    }
    if (at != end) {
      return false;
    }
  }
  return true;
}

// The deepest if a part of a block's if may be (an else-if chain's
// length).
constexpr int kMaxBranchDepth = 6;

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

void PLStoreBlock::NoteNames(const Switch& choice) {
  NoteNames(*choice.pValue);
  for (const int32_t part : choice.statements) {
    if (part != Switch::kBreak) {
      NoteNames(m_parts[static_cast<size_t>(part)]);
    }
  }
}

bool PLStoreBlock::ReadNative(const PLParsedStatement& parsed, Store& store) {
  std::unique_ptr<fused::PLRegisterNative> native = fused::PLRegisterNative::Read(parsed, store.pToken, m_pBlock);
  // A declaration's names are noted as it is read (see NoteDeclared).
  if (native == nullptr || (native->GetDeclared() != nullptr && !native->NoteNames(m_names))) {
    return false;
  }
  store.pNative = native.get();
  store.nNative = static_cast<int32_t>(m_natives.size());
  m_natives.push_back(std::move(native));
  return true;
}

void PLStoreBlock::NoteNames(const Store& store) {
  if (store.pNative != nullptr) {
    if (store.pNative->GetDeclared() == nullptr) {
      store.pNative->NoteNames(m_names);
    }
    return;
  }
  if (store.nSwitch >= 0) {
    NoteNames(m_switches[static_cast<size_t>(store.nSwitch)]);
    return;
  }
  if (store.nBranch >= 0) {
    NoteNames(m_branches[static_cast<size_t>(store.nBranch)]);
    return;
  }
  if (store.pDeclared != nullptr) {
    // Noted as it was read (NoteDeclared).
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
    if (store.pInline != nullptr) {
      store.pInline->NoteNames(m_names);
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
    } else if (std::unique_ptr<PLRegisterCall> inlined = PLRegisterCall::Read(*rest->GetCalledValue())) {
      store.pInline = inlined.get();
      m_inlineCalls.push_back(std::move(inlined));
    }
    return true;
  }
  store.pCall = call.get();
  store.nKeptCall = NumberCall();
  m_calls.push_back(std::move(call));
  if (std::unique_ptr<PLRegisterMethod> method =
          PLRegisterMethod::Read(static_cast<const PLCodeSymbol*>(store.pToken), *rest)) {
    store.pMethod = method.get();
    m_methods.push_back(std::move(method));
  }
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

void PLStoreBlock::RunMethodStatement(PLContext* context, const Store& store, PLKeptNames*& kept) const {
  PLCodeStream code(m_pBlock);
  code.SetCursor(store.nAt);
  bool owed = true;
  ExecuteStatementInLazyFrame(context, code, owed);
  if (!owed) {
    context->PopFrame();
  }
  // Script code the call ran may have changed what the names answer.
  if (kept != nullptr && !kept->Hold(context, m_names)) {
    kept = nullptr;
  }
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
      if (result == PLNativeMethodCall::Result::ranKernel) {
        continue;
      }
      if (store.pMethod != nullptr && (result == PLNativeMethodCall::Result::notNow ||
                                       result == PLNativeMethodCall::Result::never)) {
        RunMethodStatement(context, store, kept);
        continue;
      }
      if (!AfterCall(context, result, kept, m_names, again)) {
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
    // Steps, ifs, switches and declarations are left to the statement
    // list here; on one thread a later round may run them in registers,
    // when the loop's rounds can be fused at all.
    if (store.pAppend == nullptr) {
      again = m_bFusable && ZPlatform::IsSingleThreaded();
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
    const bool fusedStore = store.pStore != nullptr || store.pElement != nullptr || store.pStep != nullptr ||
                            store.nBranch >= 0 || store.nSwitch >= 0 || store.pDeclared != nullptr ||
                            store.pNative != nullptr;
    const bool fusedCall = store.pCall != nullptr &&
                           ((store.nKeptCall >= 0 && !store.pCall->HasLiterals() &&
                             store.pCall->GetArgumentCount() <= PLKeptCall::kArguments) ||
                            store.pMethod != nullptr);
    const bool fusedAssigned = store.pAssigned != nullptr && (store.nKeptCall >= 0 || store.pInline != nullptr);
    if (!fusedStore && !fusedCall && !fusedAssigned) {
      return false;
    }
  }
  return true;
}

namespace {

using namespace fused;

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

// An Integer value a fused round's step wrote into its name, when known.
struct KnownValue {
  int64_t value = 0;
  bool known = false;
};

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
    if (((store.pCall != nullptr && store.pMethod == nullptr) ||
         (store.pAssigned != nullptr && store.pInline == nullptr)) &&
        kept.GetCall(store.nKeptCall).pSite == nullptr) {
      return false;
    }
  }
  if (!PLParsedEvaluator::TakesIntegerWays(context)) {
    return false;
  }
  plan.testLeft = kept.SlotOf(test.pLeft);
  plan.testOp = static_cast<PLBinaryOperator>(test.nBinary);
  if (plan.testLeft < 0 || !PLParsedEvaluator::HasRoomForTest(context, test) ||
      !ReadTestOperand(kept, test, plan.testRight)) {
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
    // A method statement whose site kept no kernel run (a script object's)
    // may run inline, in registers alone.
    if (store.pMethod != nullptr && (store.nKeptCall < 0 || kept.GetCall(store.nKeptCall).pSite == nullptr)) {
      step.branching = FusedStep::Branching::method;
      step.pMethod = store.pMethod;
      step.callee = kept.SlotOf(store.pMethod->GetReceiver());
      plan.bRegistersOnly = true;
      if (step.callee < 0) {
        return false;
      }
      continue;
    }
    if (store.pCall != nullptr) {
      step.pCall = store.pCall;
      if (!store.pCall->StartFused(context, kept, kept.GetCall(store.nKeptCall), step.call)) {
        return false;
      }
      continue;
    }
    if (store.pAssigned != nullptr && store.pInline == nullptr) {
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
}  // namespace

PLStoreBlock::Fused PLStoreBlock::RunFused(PLContext* context, const PLIntegerTest& test,
                                           const PLParsedExpression* step, PLKeptNames& kept, int32_t& at,
                                           bool& whole, bool& alone) const {
  at = -1;
  FusedPlan plan;
  const bool planned = MakePlan(context, *this, test, step, kept, plan);
  alone = m_bInline || plan.bRegistersOnly;
  if (!planned) {
    return Fused::left;
  }
  // The test and the stores would each clear it; nothing here sets it.
  context->SetMemberContainer(nullptr);
  if (Fused end = Fused::left; ZPlatform::IsSingleThreaded() &&
                                RunInRegisters(context, *this, plan, m_nCount, kept,
                                               m_stores[static_cast<size_t>(m_nCount - 1)].pToken, step != nullptr,
                                               at, end, whole)) {
    return end;
  }
  // Steps, ifs and calls run inline run in registers alone: the round runs
  // the usual way.
  if (m_bBranching || plan.bRegistersOnly) {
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
  // A call or a method run inline that the registers did not take twice is
  // left to its general way for the rest of the run (its callee, receiver
  // or values likely stay).
  bool fusable = m_bFusable;
  int32_t refused = 0;
  for (;;) {
    if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled()) {
      break;
    }
    PLKeptNames* names = kept.Hold(context, m_names) ? &kept : nullptr;
    int32_t first = -1;
    // Steps and ifs run in registers alone: a round the registers did not
    // take leaves them to the statement list for the rest of the loop, and
    // so does a round they left before they ran a whole one (they would
    // likely leave every round there).
    bool inRegisters = false;
    if (names != nullptr && fusable) {
      bool whole = false;
      bool alone = false;
      const Fused fused = RunFused(context, test, step, kept, first, whole, alone);
      inRegisters = first >= 0 && whole;
      if (alone && !whole && ++refused >= 2) {
        fusable = false;
      }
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

// Palimor::PLStoreBlock: loop bodies of Integer stores, array appends and
// method calls run statement after statement.
#include "common/palimor/pl_parsed_store_block.h"

#include "common/palimor/pl_array_append.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

std::unique_ptr<PLStoreBlock> PLStoreBlock::Read(PLParenthesis* block, const PLIntegerTest* test,
                                                 Reading& reading) {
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
    store.pToken = token;
    store.nAt = code.GetCursor();
    if (parsed == nullptr || (store.pStore == nullptr && !stores->ReadCall(*parsed, store))) {
      reading = Reading::notStores;
      return nullptr;
    }
    stores->m_stores.push_back(store);
    stores->NoteNames(store);
    // Where the statement list goes on after the statement.
    code.SetCursor(store.pStore != nullptr   ? store.pStore->nEnd
                   : store.pAppend != nullptr ? store.pAppend->GetEnd()
                                              : store.pCall->GetEnd());
    code.Next();
  }
  if (stores->m_stores.empty()) {
    reading = Reading::notStores;
    return nullptr;
  }
  if (test != nullptr) {
    stores->NoteNames(*test);
  }
  stores->m_names.Finish();
  stores->m_nCount = static_cast<int32_t>(stores->m_stores.size());
  stores->m_bCalls = !stores->m_appends.empty() || !stores->m_calls.empty();
  reading = Reading::stores;
  return stores;
}

void PLStoreBlock::NoteNames(const Store& store) {
  if (store.pCall != nullptr) {
    m_names.AddReceiver(store.pCall->GetName());
    for (int32_t i = 0; i < store.pCall->GetArgumentCount(); ++i) {
      if (const PLCodeSymbol* argument = store.pCall->GetArgumentName(i)) {
        m_names.Add(argument, false);
      }
    }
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
    for (const PLIntegerExpression::Step& step : integer.pValue->GetSteps()) {
      if (step.symbol != nullptr) {
        m_names.Add(step.symbol, false);
      }
    }
    return;
  }
  if (!integer.bLeftIsTarget) {
    m_names.Add(integer.pLeft, false);
  }
  if (integer.bRightSymbol && !integer.bRightIsTarget) {
    m_names.Add(static_cast<const PLCodeSymbol*>(integer.pRight), false);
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
    return false;
  }
  store.pCall = call.get();
  const auto kept = static_cast<int32_t>(m_calls.size());
  store.nKeptCall = kept < PLKeptNames::kMaxCalls ? kept : -1;
  m_calls.push_back(std::move(call));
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

template <bool kCalls>
inline int32_t PLStoreBlock::RunAll(PLContext* context, PLKeptNames* kept, bool& again) const {
  const int32_t count = m_nCount;
  for (int32_t i = 0; i < count; ++i) {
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
    if (store.pCall != nullptr) {
      // A kernel's run needs nothing after it: no script code ran.
      const PLNativeMethodCall::Result result = store.pCall->Run(context, kept, store.nKeptCall);
      if (result != PLNativeMethodCall::Result::ranKernel && !AfterCall(context, result, kept, m_names, again)) {
        return i;
      }
      continue;
    }
    const PLArrayAppend::Result result = store.pAppend->Run(context, kept);
    if (result != PLArrayAppend::Result::ran) {
      again = result == PLArrayAppend::Result::notNow;
      return i;
    }
  }
  return count;
}

PLStoreBlock::Rounds PLStoreBlock::RunRounds(PLContext* context, const PLIntegerTest& test, PLKeptNames& kept,
                                             int32_t& from, bool& again) const {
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
    bool truth = false;
    if (!(names != nullptr ? PLParsedEvaluator::IntegerTruth(context, test, truth, *names)
                           : PLParsedEvaluator::IntegerTruth(context, test, truth))) {
      break;
    }
    if (!truth) {
      end = Rounds::conditionFalse;
      break;
    }
    const int32_t ran = m_bCalls ? RunAll<true>(context, names, again) : RunAll<false>(context, names, again);
    if (context->HasException() || context->GetControlState() != controlNone) {
      end = Rounds::stopped;
      break;
    }
    if (ran != count) {
      from = ran;
      end = Rounds::rest;
      break;
    }
  }
  context->SetCurrentPosition(saved);
  return end;
}

int32_t PLStoreBlock::Run(PLContext* context, bool& again) const {
  again = false;
  // A block of Integer stores alone runs without the test of each
  // statement's form.
  return m_bCalls ? RunAll<true>(context, nullptr, again) : RunAll<false>(context, nullptr, again);
}

}  // namespace Palimor

// Palimor::PLStoreBlock: loop bodies of Integer stores and array appends run
// statement after statement.
#include "common/palimor/pl_parsed_store_block.h"

#include "common/palimor/pl_array_append.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

std::unique_ptr<PLStoreBlock> PLStoreBlock::Read(PLParenthesis* block, Reading& reading) {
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
    Store store{parsed != nullptr ? parsed->GetIntegerStore() : nullptr, nullptr, token, code.GetCursor()};
    if (parsed == nullptr || (store.pStore == nullptr && !stores->ReadAppend(*parsed, store))) {
      reading = Reading::notStores;
      return nullptr;
    }
    stores->m_stores.push_back(store);
    // Where the statement list goes on after the statement.
    code.SetCursor(store.pStore != nullptr ? store.pStore->nEnd : store.pAppend->GetEnd());
    code.Next();
  }
  if (stores->m_stores.empty()) {
    reading = Reading::notStores;
    return nullptr;
  }
  reading = Reading::stores;
  return stores;
}

PLStoreBlock::PLStoreBlock() = default;
PLStoreBlock::~PLStoreBlock() = default;

bool PLStoreBlock::ReadAppend(const PLParsedStatement& parsed, Store& store) {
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
  if (append == nullptr) {
    return false;
  }
  store.pAppend = append.get();
  m_appends.push_back(std::move(append));
  return true;
}

template <bool kAppends>
int32_t PLStoreBlock::RunAll(PLContext* context, bool& again) const {
  const auto count = static_cast<int32_t>(m_stores.size());
  for (int32_t i = 0; i < count; ++i) {
    if (context->HasException() || context->GetControlState() != controlNone) {
      return i;
    }
    const Store& store = m_stores[static_cast<size_t>(i)];
    context->SetCurrentPosition(m_pBlock, store.pToken->m_nPosition);
    context->SetStatementDescription(store.pToken->m_pDescription);
    if (!kAppends || store.pStore != nullptr) {
      if (!PLParsedEvaluator::StoreInteger(context, *store.pStore)) {
        return i;
      }
      continue;
    }
    const PLArrayAppend::Result result = store.pAppend->Run(context);
    if (result != PLArrayAppend::Result::ran) {
      again = result == PLArrayAppend::Result::notNow;
      return i;
    }
  }
  return count;
}

int32_t PLStoreBlock::Run(PLContext* context, bool& again) const {
  again = false;
  // A block of Integer stores alone runs without the test of each
  // statement's form.
  return m_appends.empty() ? RunAll<false>(context, again) : RunAll<true>(context, again);
}

}  // namespace Palimor

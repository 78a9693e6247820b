// Palimor::PLStoreBlock: loop bodies of Integer stores run store after store.
#include "common/palimor/pl_parsed_store_block.h"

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
    const PLIntegerStore* store = parsed != nullptr ? parsed->GetIntegerStore() : nullptr;
    if (store == nullptr) {
      reading = Reading::notStores;
      return nullptr;
    }
    stores->m_stores.push_back({store, token, code.GetCursor()});
    // Where the statement list goes on after the store.
    code.SetCursor(store->nEnd);
    code.Next();
  }
  if (stores->m_stores.empty()) {
    reading = Reading::notStores;
    return nullptr;
  }
  reading = Reading::stores;
  return stores;
}

int32_t PLStoreBlock::Run(PLContext* context) const {
  const auto count = static_cast<int32_t>(m_stores.size());
  for (int32_t i = 0; i < count; ++i) {
    if (context->HasException() || context->GetControlState() != controlNone) {
      return i;
    }
    const Store& store = m_stores[static_cast<size_t>(i)];
    context->SetCurrentPosition(m_pBlock, store.pToken->m_nPosition);
    context->SetStatementDescription(store.pToken->m_pDescription);
    if (!PLParsedEvaluator::StoreInteger(context, *store.pStore)) {
      return i;
    }
  }
  return count;
}

}  // namespace Palimor

// Loop homes: the number variables a loop names kept in registers while
// the loop runs (see PLCompiler::BeginHomes).
#include <iterator>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/s_string.h"

namespace Palimor {
namespace {

namespace QP = QYSZorvik2Processor;

}  // namespace

int32_t PLCompiler::HomeOf(const Variable* variable) const {
  for (const auto& [homed, reg] : m_homes) {
    if (homed == variable) {
      return reg;
    }
  }
  return -1;
}

// Number variables of the open scopes that the tokens name, in the order
// they first appear, while registers are left. Names a scope of the loop
// declares later may hide one of them: that one is only kept needlessly.
void PLCompiler::CollectHomes(const PLParenthesis* group, int32_t first, int32_t end) {
  const int32_t length = static_cast<int32_t>(group->m_tokens.GetLength());
  for (int32_t i = first; i < end && i < length && m_homes.size() < std::size(kHomeRegisters); ++i) {
    const PLCode* token = group->m_tokens[i];
    if (token == nullptr) {
      continue;
    }
    if (token->m_nKind == PLCode::kindGroup) {
      const auto* inner = static_cast<const PLParenthesis*>(token);
      CollectHomes(inner, 0, static_cast<int32_t>(inner->m_tokens.GetLength()));
      continue;
    }
    if (token->m_nKind != PLCode::kindSymbol) {
      continue;
    }
    const auto* symbol = static_cast<const PLCodeSymbol*>(token);
    const Variable* variable = symbol->IsPath() ? nullptr : FindVariable(symbol->m_strName);
    if (variable == nullptr || variable->nType == valueObject || HomeOf(variable) >= 0) {
      continue;
    }
    m_homes.emplace_back(variable, kHomeRegisters[m_homes.size()]);
  }
}

void PLCompiler::BeginHomes(const PLParenthesis* head, const PLCodeStream& body, int32_t extra) {
  if (m_bFrameless || m_bFailed || body.GetGroup() == nullptr) {
    return;
  }
  const size_t before = m_homes.size();
  if (head != nullptr) {
    CollectHomes(head, 0, static_cast<int32_t>(head->m_tokens.GetLength()));
  }
  PLCodeStream statement = body;
  statement.SkipStatement();
  CollectHomes(body.GetGroup(), body.GetStart() + body.GetCursor(),
               statement.GetStart() + statement.GetCursor() + extra);
  for (size_t i = before; i < m_homes.size(); ++i) {
    const auto [variable, reg] = m_homes[i];
    m_pMaker->EmitLoad(static_cast<uint8_t>(reg), QP::TYPE_64, QP::REG_BP, variable->nOffset, -1);
  }
}

void PLCompiler::EndHomes(size_t before) {
  for (size_t i = before; i < m_homes.size(); ++i) {
    const auto [variable, reg] = m_homes[i];
    m_pMaker->EmitStore(static_cast<uint8_t>(reg), QP::TYPE_64, QP::REG_BP, variable->nOffset);
  }
  DropHomes(before);
}

void PLCompiler::EmitSaveHomes() {
  for (const auto& home : m_homes) {
    EmitPush(home.second);
  }
}

void PLCompiler::EmitRestoreHomes() {
  for (auto it = m_homes.rbegin(); it != m_homes.rend(); ++it) {
    Emit({QP::OP_POP, static_cast<uint8_t>(it->second)});
  }
}

}  // namespace Palimor

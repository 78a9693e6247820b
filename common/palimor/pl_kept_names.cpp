// Palimor::PLKeptNames: a loop's name answers tested once a round.
#include "common/palimor/pl_kept_names.h"

#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

bool PLNameSlots::Add(const PLCodeSymbol* symbol, bool stored) {
  if (symbol == nullptr || symbol->IsPath()) {
    m_bUsable = false;
    return false;
  }
  int slot = 0;
  while (slot < GetCount() && !m_names[static_cast<size_t>(slot)].pSymbol->HasSameName(symbol)) {
    ++slot;
  }
  if (slot == GetCount()) {
    if (slot == kMaxNames) {
      m_bUsable = false;
      return false;
    }
    m_names.push_back({symbol, nullptr});
  }
  Name& name = m_names[static_cast<size_t>(slot)];
  if (stored && name.pStored == nullptr) {
    name.pStored = symbol;
  }
  m_tokens.push_back({symbol->GetSerial(), slot});
  return true;
}

void PLNameSlots::Finish() {
  if (!m_bUsable || m_tokens.empty()) {
    m_bUsable = false;
    return;
  }
  uint64_t first = m_tokens[0].nSerial;
  uint64_t last = first;
  for (const Token& token : m_tokens) {
    first = token.nSerial < first ? token.nSerial : first;
    last = token.nSerial > last ? token.nSerial : last;
  }
  if (last - first >= kMaxSpread) {
    m_bUsable = false;
    return;
  }
  m_nFirstSerial = first;
  m_slotOf.assign(static_cast<size_t>(last - first + 1), -1);
  for (const Token& token : m_tokens) {
    m_slotOf[static_cast<size_t>(token.nSerial - first)] = static_cast<int8_t>(token.nSlot);
  }
}

bool PLKeptNames::Hold(PLContext* context, const PLNameSlots& slots) {
  if (m_bGivenUp) {
    return false;
  }
  m_pSlots = &slots;
  if (m_bKept && Holds(context)) {
    return true;
  }
  m_bKept = FindAll(context);
  m_bGivenUp = !m_bKept;
  return m_bKept;
}

bool PLKeptNames::Holds(const PLContext* context) const {
  if (context->GetFrameStamp() != m_nFrameStamp || PLVirtualMachine::GetClassStamp() != m_nClassStamp) {
    return false;
  }
  for (int32_t i = 0; i < m_nTables; ++i) {
    if (m_tables[i]->GetVersion() != m_versions[i]) {
      return false;
    }
  }
  return true;
}

bool PLKeptNames::NoteTables(const PLNameAnswer& answer) {
  for (int32_t i = 0; i < answer.nTables; ++i) {
    int32_t at = 0;
    while (at < m_nTables && m_tables[at] != answer.tables[i]) {
      ++at;
    }
    if (at < m_nTables) {
      // One walk read the table at one version; another read it later.
      if (m_versions[at] != answer.versions[i]) {
        return false;
      }
      continue;
    }
    if (m_nTables == kMaxTables) {
      return false;
    }
    m_tables[m_nTables] = answer.tables[i];
    m_versions[m_nTables] = answer.versions[i];
    ++m_nTables;
  }
  return true;
}

bool PLKeptNames::FindAll(PLContext* context) {
  m_nTables = 0;
  if (!m_pSlots->IsUsable()) {
    return false;
  }
  const PLVirtualMachine* machine = context->GetMachine();
  // Read before the walks: a change made meanwhile moves it on, so the
  // answers can only be too old to be used.
  m_nClassStamp = PLVirtualMachine::GetClassStamp();
  m_nFrameStamp = context->GetFrameStamp();
  for (int slot = 0; slot < m_pSlots->GetCount(); ++slot) {
    const PLCodeSymbol* symbol = m_pSlots->GetName(slot);
    // A stored name that may be a class starts a declaration instead (by
    // the class answer its store reads).
    PLClass* type = nullptr;
    const PLCodeSymbol* stored = m_pSlots->GetStored(slot);
    if (stored != nullptr &&
        (machine == nullptr || !stored->GetCachedClass(machine, m_nClassStamp, &type) || type != nullptr)) {
      return false;
    }
    PLObject* found = context->PeekKeptVariable(symbol);
    if (found == nullptr || context->m_pNameAnswers == nullptr) {
      return false;
    }
    const PLNameAnswer& answer = context->m_pNameAnswers->SlotOf(symbol);
    if (!answer.Holds(symbol, m_nFrameStamp) || answer.pEntry == nullptr || answer.Value() != found ||
        answer.nClassStamp != m_nClassStamp || !NoteTables(answer)) {
      return false;
    }
    m_entries[slot] = answer.pEntry;
    m_access[slot] = answer.nAccess;
  }
  return true;
}

}  // namespace Palimor

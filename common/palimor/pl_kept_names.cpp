// Palimor::PLKeptNames: a loop's name answers tested once a round.
#include "common/palimor/pl_kept_names.h"

#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

int PLNameSlots::NoteToken(const PLCodeSymbol* symbol) {
  if (symbol == nullptr || symbol->IsPath()) {
    m_bUsable = false;
    return -1;
  }
  int slot = 0;
  while (slot < GetCount() && !m_names[static_cast<size_t>(slot)].pSymbol->HasSameName(symbol)) {
    ++slot;
  }
  if (slot == GetCount()) {
    if (slot == kMaxNames) {
      m_bUsable = false;
      return -1;
    }
    m_names.push_back({symbol, nullptr, nullptr, false});
  }
  m_tokens.push_back({symbol->GetSerial(), slot});
  return slot;
}

bool PLNameSlots::Add(const PLCodeSymbol* symbol, bool stored) {
  const int slot = NoteToken(symbol);
  if (slot < 0) {
    return false;
  }
  Name& name = m_names[static_cast<size_t>(slot)];
  if (stored && name.pStored == nullptr) {
    name.pStored = symbol;
  }
  return true;
}

bool PLNameSlots::AddReceiver(const PLCodeSymbol* symbol) {
  const int slot = NoteToken(symbol);
  if (slot < 0) {
    return false;
  }
  Name& name = m_names[static_cast<size_t>(slot)];
  if (name.pReceiver == nullptr) {
    name.pReceiver = symbol;
  }
  return true;
}

bool PLNameSlots::AddDeclared(const PLCodeSymbol* symbol) {
  const int count = GetCount();
  const int slot = NoteToken(symbol);
  if (slot < 0 || slot < count) {
    m_bUsable = m_bUsable && slot >= 0;
    return false;
  }
  m_names[static_cast<size_t>(slot)].bDeclared = true;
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

PLObject* const PLKeptNames::s_pUndeclared = nullptr;

bool PLKeptNames::AskNamesNoClass(PLVirtualMachine* machine, const PLCodeSymbol* symbol, uint64_t stamp) {
  // A name no statement has asked about (a receiver inside an argument,
  // read by the general way as a variable alone): asked here, and kept on
  // the symbol for the next run. An answer made under a later stamp is no
  // answer at this one.
  machine->FindSymbolClass(symbol);
  PLClass* type = nullptr;
  return symbol->GetCachedClass(machine, stamp, &type) && type == nullptr;
}

PLObject* PLKeptNames::FindUnkept(PLContext* context, const PLCodeSymbol* symbol) {
  return context->PeekKeptVariable(symbol);
}

bool PLKeptNames::HoldAnew(PLContext* context, const PLNameSlots& slots) {
  if (m_bGivenUp) {
    return false;
  }
  if (m_pSlots != &slots) {
    m_pSlots = &slots;
    m_pSlotOf = slots.GetSlotTable();
    m_nFirstSerial = slots.GetFirstSerial();
    m_nSpan = slots.GetSpan();
  }
  if (m_bKept && Holds(context)) {
    return true;
  }
  m_bKept = FindAll(context);
  m_bGivenUp = !m_bKept;
  return m_bKept;
}

bool PLKeptNames::NoteTables(const PLNameAnswer& answer) {
  for (int32_t i = 0; i < answer.nTables; ++i) {
    int32_t at = 0;
    while (at < m_nTables && m_tables[at] != answer.tables[i].pTable) {
      ++at;
    }
    if (at < m_nTables) {
      // One walk read the table at one version; another read it later.
      if (m_versions[at] != answer.tables[i].nVersion) {
        return false;
      }
      continue;
    }
    if (m_nTables == kMaxTables) {
      return false;
    }
    m_tables[m_nTables] = answer.tables[i].pTable;
    m_versions[m_nTables] = answer.tables[i].nVersion;
    ++m_nTables;
  }
  return true;
}

void PLKeptNames::DropGlobals() {
  // Most runs keep none: a loop's run starts and ends without the walk.
  if (!m_bGlobals) {
    return;
  }
  m_bGlobals = false;
  for (PLObject*& global : m_globals) {
    PLObject* held = global;
    global = nullptr;
    PLObject::Release(held);
  }
}

bool PLKeptNames::KeepSlot(int slot, const PLNameAnswer& answer, PLObject* value) {
  if (!NoteTables(answer)) {
    return false;
  }
  m_access[slot] = answer.nAccess;
  if (value != nullptr) {
    m_values[slot] = &answer.pEntry->m_pValue;
    return true;
  }
  // The run's own reference: the answer may be walked again meanwhile.
  m_globals[slot] = PLObject::Retain(answer.global.Get());
  m_bGlobals = true;
  m_values[slot] = &m_globals[slot];
  return true;
}

bool PLKeptNames::FindAll(PLContext* context) {
  m_nTables = 0;
  DropGlobals();
  if (!m_pSlots->IsUsable()) {
    return false;
  }
  PLVirtualMachine* machine = context->GetMachine();
  // Read before the walks: a change made meanwhile moves it on, so the
  // answers can only be too old to be used.
  m_nClassStamp = PLVirtualMachine::GetClassStamp();
  m_nFrameStamp = context->GetFrameStamp();
  for (int slot = 0; slot < m_pSlots->GetCount(); ++slot) {
    const PLCodeSymbol* symbol = m_pSlots->GetName(slot);
    // A stored name or a receiver that may be a class starts a declaration
    // instead (by the class answer its statement reads).
    const PLCodeSymbol* tested = m_pSlots->GetClassTested(slot);
    if (tested != nullptr && (machine == nullptr || !NamesNoClass(machine, tested, m_nClassStamp))) {
      return false;
    }
    // A name the body declares has no entry to keep: the rounds that read
    // it hold its value themselves.
    if (m_pSlots->IsDeclared(slot)) {
      m_values[slot] = &s_pUndeclared;
      m_access[slot] = 0;
      continue;
    }
    PLObject* found = context->PeekKeptVariable(symbol);
    if (context->m_pNameAnswers == nullptr) {
      return false;
    }
    const PLNameAnswer& answer = context->m_pNameAnswers->SlotOf(symbol);
    if (!answer.Holds(symbol, m_nFrameStamp) || answer.nClassStamp != m_nClassStamp) {
      return false;
    }
    // A found entry, or else a global the answer holds: read, or stored
    // through its cell as the statement's own store lends it.
    const bool entry = found != nullptr && answer.pEntry != nullptr && answer.Value() == found;
    const bool global = found == nullptr && answer.BorrowedGlobal(symbol) != nullptr;
    if ((!entry && !global) || !KeepSlot(slot, answer, found)) {
      return false;
    }
  }
  return true;
}

}  // namespace Palimor

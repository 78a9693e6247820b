// Palimor::PLLoopBodyScope: a loop body's scope kept from round to round.
#include "common/palimor/pl_loop_body_scope.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_namespace.h"

namespace Palimor {

namespace {

// Whether held is name (terminated), without the general comparison's
// call: a declaration of a round asks it of the entry it filled the round
// before. name is read no further than its terminator; a held name with a
// terminator inside counts as another name (its entry is then searched).
bool HoldsName(const SSystem::SString& held, const char16_t* name) {
  const char16_t* mine = held.GetString();
  const unsigned length = held.GetLength();
  for (unsigned i = 0; i < length; ++i) {
    if (name[i] == u'\0' || mine[i] != name[i]) {
      return false;
    }
  }
  return name[length] == u'\0';
}

}  // namespace

PLLoopBodyScope::~PLLoopBodyScope() {
  if (m_pScope != nullptr) {
    m_pContext->ReleaseObject(m_pScope);
  }
  for (int32_t i = m_nTaken; i < m_nSpares; ++i) {
    m_pContext->ReleaseObject(m_spares[i].pValue);
    m_pContext->ReleaseObject(m_spares[i].pCell);
  }
}

[[gnu::always_inline]] inline bool PLLoopBodyScope::MayKeep(PLObject* scope) {
  // Only a plain namespace has the type code (classes and the machine have
  // their own).
  if (scope == nullptr || scope->GetTypeCode() != typeNamespace || !scope->IsSoleReference()) {
    return false;
  }
  auto* own = static_cast<PLNamespace*>(scope);
  return own->GetLinkedObject() == nullptr && own->GetParent() == nullptr &&
         own->GetMembers().GetCount() <= kMaxEntries &&
         own->GetMembers().GetSmallEntries(static_cast<unsigned>(own->GetMembers().GetCount())) != nullptr;
}

bool PLLoopBodyScope::EnterKept() {
  PLNamespace* scope = m_pScope;
  PLContext* context = m_pContext;
  if (context->GetDebugListener() != nullptr) {
    return false;
  }
  m_pScope = nullptr;
  // The frames below are the ones the last round ended on: the stamp that
  // named them with this scope on top names them again.
  uint64_t stamp = m_nStamp;
  if (context->m_nFrameStamp != m_nBelowStamp) {
    stamp = ++context->m_nLastFrameStamp;
  }
  m_nFrame = context->m_frames.GetLength();
  context->m_frames.Add({.pPrototype = nullptr,
                         .pNamespace = scope,
                         .pThis = nullptr,
                         .nAccess = accessPrivate,
                         .bBarrier = false,
                         .bBlock = true,
                         .nStackStamp = stamp});
  context->m_nFrameStamp = stamp;
  m_pOuter = context->m_pBodyScope;
  context->m_pBodyScope = this;
  m_bEntered = true;
  m_nLast = m_nDeclared;
  m_nDeclared = 0;
  return true;
}

[[gnu::always_inline]] inline void PLLoopBodyScope::CompactSpares() {
  if (m_nTaken == 0) {
    return;
  }
  for (int32_t i = m_nTaken; i < m_nSpares; ++i) {
    m_spares[i - m_nTaken] = m_spares[i];
  }
  m_nSpares -= m_nTaken;
  m_nTaken = 0;
}

[[gnu::always_inline]] inline bool PLLoopBodyScope::KeepSpare(PLObject* value) {
  // A cell as a new untyped one is, but for its target, modifiers and
  // description (each declaration sets them), that nothing else holds.
  if (value == nullptr || value->GetTypeCode() != typePointer || m_nSpares == kMaxEntries ||
      !value->IsSoleReference() || value->GetClass() != nullptr || value->HasMonitorState()) {
    return false;
  }
  auto* cell = static_cast<PLPointer*>(value);
  if (cell->GetDeclaredClass() != nullptr) {
    return false;
  }
  // The target ends now, as the cell's end would end it, unless it is an
  // Integer, Number or String that nothing else holds: that one is written
  // again (a String has no end of its own to be seen).
  PLObject* target = cell->ExchangeOwnTarget(nullptr);
  const int32_t code = target != nullptr ? target->GetTypeCode() : typeOther;
  if ((code != typeInteger && code != typeNumber && code != typeString) ||
      !PLIntegerOperation::IsPrivateValue(target) || target->HoldsClass()) {
    m_pContext->ReleaseObject(target);
    target = nullptr;
  }
  cell->SetModifiers(0);
  cell->SetDescription(nullptr);
  m_spares[m_nSpares++] = {cell, target};
  return true;
}

// Inline, with MayKeep and the two above: a round's end makes no calls
// of its own but the values' ends.
[[gnu::always_inline]] inline void PLLoopBodyScope::EmptyValues(PLMemberTable& members) {
  const auto count = static_cast<unsigned>(members.GetCount());
  PLMemberTable::Entry* const* entries = members.GetSmallEntries(count);
  CompactSpares();
  for (unsigned i = 0; i < count; ++i) {
    PLObject* value = entries[i]->m_pValue;
    entries[i]->m_pValue = nullptr;
    if (!KeepSpare(value)) {
      m_pContext->ReleaseObject(value);
    }
  }
  // With no value held the table is what it was when it last held none.
  if (!members.ReturnToVersion(m_nEmptyVersion)) {
    members.NoteChange();
    m_nEmptyVersion = members.GetVersion();
    m_nDeclared = 0;
  }
}

void PLLoopBodyScope::LeaveKept() {
  PLContext* context = m_pContext;
  if (m_bEntered) {
    context->m_pBodyScope = m_pOuter;
    m_bEntered = false;
  }
  const unsigned count = context->m_frames.GetLength();
  const PLContext::Frame* top = count != 0 ? &context->m_frames[count - 1] : nullptr;
  if (top == nullptr || !top->bBlock || context->GetDebugListener() != nullptr || !MayKeep(top->pNamespace)) {
    // What was followed of this scope's declarations is no longer of use.
    m_nDeclared = 0;
    m_nEmptyVersion = 0;
    context->PopFrame();
    return;
  }
  auto* scope = static_cast<PLNamespace*>(top->pNamespace);
  m_nStamp = top->nStackStamp;
  context->m_frames.SetLength(count - 1);
  context->m_nFrameStamp = count > 1 ? context->m_frames[count - 2].nStackStamp : 0;
  m_nBelowStamp = context->m_nFrameStamp;
  EmptyValues(scope->GetMembers());
  context->ReleaseObject(m_pScope);
  m_pScope = scope;
}

PLPointer* PLLoopBodyScope::FillAgain(const char16_t* name, uint32_t modifiers, PLDescription* description,
                                      PLObject*& spare) {
  Declared& last = m_declared[m_nDeclared];
  auto* scope = static_cast<PLNamespace*>(m_pContext->m_frames[m_nFrame].pNamespace);
  PLMemberTable& members = scope->GetMembers();
  PLMemberTable::Entry* entry = last.pEntry;
  // Define's way for the same declaration (see there), without the name's
  // search: the entry still free (else Define refuses a duplicate).
  if (!last.bFound || last.nBefore != members.GetVersion() || entry->m_pValue != nullptr ||
      !HoldsName(entry->m_strName, name)) {
    return nullptr;
  }
  const Spare& taken = m_spares[m_nTaken++];
  PLPointer* cell = taken.pCell;
  spare = taken.pValue;
  cell->SetModifiers(modifiers);
  cell->SetDescription(description);
  entry->m_pValue = PLObject::Retain(cell);
  if (!members.ReturnToVersion(last.nAfter)) {
    members.NoteChange();
    last.nAfter = members.GetVersion();
  }
  ++m_nDeclared;
  return cell;
}

void PLLoopBodyScope::Define(const char16_t* name, PLObject* value) {
  PLContext* context = m_pContext;
  auto* scope = static_cast<PLNamespace*>(context->m_frames[m_nFrame].pNamespace);
  PLMemberTable& members = scope->GetMembers();
  const uint64_t before = members.GetVersion();
  // The declaration the last round made here, from this very state of the
  // table (a version is never given to another state), found its entry
  // there: that entry is the one of its name, if the name is the same.
  const Declared* last = m_nDeclared < m_nLast ? &m_declared[m_nDeclared] : nullptr;
  const bool again =
      last != nullptr && last->bFound && last->nBefore == before && HoldsName(last->pEntry->m_strName, name);
  const unsigned length = again ? 0 : SSystem::StringLength(name);
  PLMemberTable::Entry* entry =
      again ? last->pEntry : members.FindEntry(name, length, PLMemberTable::HashName(name, length));
  if (value == nullptr || (entry != nullptr && entry->m_pValue != nullptr)) {
    // A duplicate is refused as in any scope.
    context->ReleaseObject(scope->CreateMember(context, name, value));
    return;
  }
  const bool found = entry != nullptr;
  if (!found) {
    members.InsertNew(context, name, value);
    entry = members.FindEntry(name, length, PLMemberTable::HashName(name, length));
  } else {
    entry->m_pValue = value;
    // The same entry filled from the state the last round filled it in:
    // the table holds what it held after that round's declaration.
    if (last == nullptr || last->pEntry != entry || last->nBefore != before ||
        !members.ReturnToVersion(last->nAfter)) {
      members.NoteChange();
    }
  }
  if (m_nDeclared < kMaxEntries) {
    m_declared[m_nDeclared++] = {entry, before, members.GetVersion(), found};
  }
}

}  // namespace Palimor

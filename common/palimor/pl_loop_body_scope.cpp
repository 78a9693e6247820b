// Palimor::PLLoopBodyScope: a loop body's scope kept from round to round.
#include "common/palimor/pl_loop_body_scope.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_namespace.h"

namespace Palimor {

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

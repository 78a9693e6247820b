// Palimor's token tree.
#include "common/palimor/pl_code.h"

#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

// Handles the parts of a token's life that need more than plain fields. A symbol fixes its hash,
// serial and path flag when it is built, and later stores class look-ups that other threads may
// read while they run the same tree. A description turns its text into XML on demand and keeps the
// result until it is destroyed.
VKL_IMPLEMENT_RUNTIME_CLASS(PLCode, "Palimor::PLCode", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeLiteral, "Palimor::PLCodeLiteral", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeControl, "Palimor::PLCodeControl", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeOperator, "Palimor::PLCodeOperator", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLParenthesis, "Palimor::PLParenthesis", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeSymbol, "Palimor::PLCodeSymbol", PLCode)

PLCode::~PLCode() {
  if (m_pParsed != nullptr) {
    PLParsedStatement::Free(this);
  }
}

PLCodeLiteral::~PLCodeLiteral() { PLObject::Release(m_pValue); }

namespace {

// Starts at 1: a context's empty answer slots hold serial 0.
uint64_t NewSymbolSerial() {
  static uint64_t s_nSerial = 0;
  // Relaxed order is enough: callers need only a distinct number, and no other data is published
  // through the counter.
  return __atomic_add_fetch(&s_nSerial, 1, __ATOMIC_RELAXED);
}

}  // namespace

PLCodeSymbol::PLCodeSymbol(int32_t position, const SSystem::SString& name)
    : PLCode(kindSymbol, position),
      m_strName(name),
      m_nHash(PLMemberTable::HashName(name.GetString(), name.GetLength())),
      m_nSerial(NewSymbolSerial()) {
  for (unsigned i = 0; i < name.GetLength(); ++i) {
    if (name[i] == u'.' || name[i] == u':') {
      m_bPath = true;
    }
  }
}

void PLCodeSymbol::SetCachedClass(const PLVirtualMachine* machine, uint64_t stamp, PLClass* type) const {
  uint32_t sequence = __atomic_load_n(&m_nCacheSequence, __ATOMIC_RELAXED);
  // Another thread filling the cache wins; this answer is simply not kept.
  if ((sequence & 1) != 0 || !__atomic_compare_exchange_n(&m_nCacheSequence, &sequence, sequence + 1, false,
                                                           __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    return;
  }
  // Keeps the odd sequence ahead of the new fields, so a reader in GetCachedClass that picks up
  // one of them also finds the sequence changed.
  __atomic_thread_fence(__ATOMIC_RELEASE);
  __atomic_store_n(&m_nCacheStamp, stamp, __ATOMIC_RELAXED);
  __atomic_store_n(&m_pCacheMachine, machine, __ATOMIC_RELAXED);
  __atomic_store_n(&m_pCacheClass, type, __ATOMIC_RELAXED);
  // Going from 4 to 5 to 6, the sequence is even again yet differs from what an overlapping reader
  // saw first, so that reader misses instead of returning mixed fields.
  __atomic_store_n(&m_nCacheSequence, sequence + 2, __ATOMIC_RELEASE);
}

PLDescription::~PLDescription() { delete m_pDocument; }

SSystem::SXMLDocument* PLDescription::GetDocument() {
  // A change to m_strText after the first call does not reach the document already made.
  if (m_pDocument == nullptr) {
    m_pDocument = new SSystem::SXMLDocument;
    SSystem::SStringParser parser;
    parser.AttachString(m_strText.GetString(), static_cast<int>(m_strText.GetLength()));
    SSystem::SXMLDocument::EntityTable entities;
    m_pDocument->ParseContents(parser, entities, nullptr);
  }
  return m_pDocument;
}

}  // namespace Palimor

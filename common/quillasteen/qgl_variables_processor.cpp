/*
 * Keeps the script's flags in two Palimor objects: game flags, which are written and read with the
 * saved state, and shared flags, which also hold a table of read marks and a table of counters.
 * Configure creates the context if needed, evaluates the two flag objects and binds the tables.
 * Read marks are unpacked from base64 strings into bit arrays, changed there and written back by
 * FlushReadRecords, which SaveState and Detach call. All held objects belong to m_pContext, so
 * they are released before it is deleted. The script commands at the end reach the flags through
 * the processor's own methods.
 */
#include "common/quillasteen/qgl_variables_processor.h"

#include <limits>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_types.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_array.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_object.h"

namespace QuillasteenGL {

// Set to null by constant initialization, before the dynamic initializer at the end of the file
// passes it to the registration calls.
EPIC_FUNC_ENTRY* g_pVariablesEpicFuncs = nullptr;

ZGL_IMPLEMENT_DYNCREATE(QGLVariablesProcessor, "QuillasteenGL::QGLVariablesProcessor", QGLEpicFuncProcessor,
                        qglNewVariablesProcessor)

namespace {

// A value that stands for nothing: no object, or a reference or pointer
// without a target (how a missing member of a map reads).
bool IsMissing(Palimor::PLObject* value) { return value == nullptr || value->Dereference() == nullptr; }

bool IsEmpty(const char16_t* text) { return text == nullptr || text[0] == 0; }

}  // namespace

// The two names match the defaults in Configure, so tables can also be bound without a
// configuration.
QGLVariablesProcessor::QGLVariablesProcessor()
    : QGLEpicFuncProcessor(g_pVariablesEpicFuncs, u"variables"), m_strReadName(u".read"), m_strDeedName(u".deed") {}

// Harmless after an earlier Detach: table and context are null by then, so there is nothing left
// to flush or delete.
QGLVariablesProcessor::~QGLVariablesProcessor() { Detach(); }

// Takes ownership of context. The early return matters, since going on with the same pointer would
// delete the context just passed in. The flags and tables are dropped with the old context and
// must be set again.
void QGLVariablesProcessor::SetContext(Palimor::PLContext* context) {
  if (context == m_pContext) {
    return;
  }
  ReleaseAll();
  delete m_pContext;
  m_pContext = context;
}

// The holder takes over the caller's reference and keeps m_pContext to release it with, so the
// context must be set before the flags.
void QGLVariablesProcessor::SetGameFlags(Palimor::PLObject* flags) { m_gameFlags.Attach(flags, m_pContext); }

// The tables and records come from the previous shared object and are dropped first, without a
// flush. They are not bound again here: call BindSharedRead and BindSharedDeed afterwards, as
// Configure does.
void QGLVariablesProcessor::SetSharedFlags(Palimor::PLObject* flags) {
  m_records.clear();
  m_readTable.Attach(nullptr, nullptr);
  m_deedTable.Attach(nullptr, nullptr);
  m_sharedFlags.Attach(flags, m_pContext);
}

void QGLVariablesProcessor::Configure(SSystem::SXMLDocument* config) {
  if (config == nullptr || m_pKernel == nullptr) {
    return;
  }
  int index = config->FindChild(SSystem::SXMLDocument::nodeElement, u"variables");
  if (index < 0) {
    return;
  }
  // A context already given through SetContext is kept. This must come before the flags are set,
  // because their holders store the context.
  if (m_pContext == nullptr && m_pKernel->GetMachine() != nullptr) {
    m_pContext = new Palimor::PLContext(m_pKernel->GetMachine());
  }
  SSystem::SXMLDocument* section = config->m_arrayChildren[static_cast<unsigned>(index)];
  if (const SSystem::SXMLDocument::AttributeValue* game = section->FindAttribute(u"game_flags")) {
    SetGameFlags(m_pKernel->EvaluateExpression(game->m_strText.GetString(), nullptr));
  }
  if (const SSystem::SXMLDocument::AttributeValue* shared = section->FindAttribute(u"shared_flags")) {
    SetSharedFlags(m_pKernel->EvaluateExpression(shared->m_strText.GetString(), nullptr));
  }
  // Both tables are members of the shared flags, so without those there is nothing to bind; game
  // flags work on their own.
  if (m_sharedFlags.Get() == nullptr) {
    return;
  }
  m_strReadName = section->GetAttrString(u"shared_read", u".read");
  BindSharedRead();
  m_strDeedName = section->GetAttrString(u"shared_deed", u".deed");
  BindSharedDeed();
}

// Empties the game flags by calling their own "clear" method and leaves the shared flags alone. An
// exception from the call is dropped.
void QGLVariablesProcessor::Initialize() {
  if (m_gameFlags.Get() == nullptr || m_pContext == nullptr) {
    return;
  }
  m_pContext->ReleaseObject(m_pContext->CallMethod(m_gameFlags.Get(), u"clear", nullptr, 0, false, nullptr));
  m_pContext->ClearException();
}

// The order is fixed: the flush needs the read table and the context, the holders need the context
// to release their objects, and only then may the context go.
void QGLVariablesProcessor::Detach() {
  FlushReadRecords();
  ReleaseAll();
  delete m_pContext;
  m_pContext = nullptr;
}

// Leaves m_pContext in place for the caller, which deletes it after this returns.
void QGLVariablesProcessor::ReleaseAll() {
  m_records.clear();
  m_readTable.Attach(nullptr, nullptr);
  m_deedTable.Attach(nullptr, nullptr);
  m_gameFlags.Attach(nullptr, nullptr);
  m_sharedFlags.Attach(nullptr, nullptr);
}

int QGLVariablesProcessor::SaveState(SSystem::SXMLDocument* element, QGLKernel*) {
  // Comes before the checks, so the read marks reach the shared table even when there are no game
  // flags to write. The shared flags themselves are not part of this element.
  FlushReadRecords();
  if (m_gameFlags.Get() == nullptr || m_pContext == nullptr || element == nullptr) {
    return 0;
  }
  SSystem::SXMLDocument* flags = AppendElement(element, u"flags");
  m_gameFlags.Get()->WriteXml(m_pContext, flags);
  m_pContext->ClearException();
  return 0;
}

int QGLVariablesProcessor::LoadState(SSystem::SXMLDocument* element, QGLKernel*) {
  if (m_gameFlags.Get() == nullptr || m_pContext == nullptr || element == nullptr) {
    return 0;
  }
  // The first child element, whatever its tag (the flags' own value form).
  int index = -1;
  for (unsigned i = 0; index < 0 && i < element->m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* child = element->m_arrayChildren[i];
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      index = static_cast<int>(i);
    }
  }
  // Without a child element the game flags keep their present contents.
  if (index >= 0) {
    m_gameFlags.Get()->ReadXml(m_pContext, element->m_arrayChildren[static_cast<unsigned>(index)]);
    m_pContext->ClearException();
  }
  return 0;
}

// Binds table to the named member of the shared flags, creating a HashMap there when the member is
// missing. On any failure the holder stays empty, which the other methods take to mean that the
// table is off.
void QGLVariablesProcessor::BindTable(Palimor::PLObjectHolder& table, const SSystem::SString& name) {
  table.Attach(nullptr, nullptr);
  Palimor::PLObject* shared = m_sharedFlags.Get();
  if (shared == nullptr || m_pContext == nullptr || name.GetLength() == 0) {
    return;
  }
  Palimor::PLObject* member = shared->GetMember(m_pContext, name.GetString());
  if (IsMissing(member)) {
    m_pContext->ReleaseObject(member);
    m_pContext->ReleaseObject(shared->SetMember(m_pContext, name.GetString(), m_pContext->NewInstanceByName(u"HashMap")));
    // Read back instead of using the new map directly, so the table is what the shared flags
    // really hold; if the member could not be stored, the check below sees it as missing.
    member = shared->GetMember(m_pContext, name.GetString());
  }
  m_pContext->ClearException();
  if (IsMissing(member)) {
    m_pContext->ReleaseObject(member);
    return;
  }
  // The member may be a reference to the map. The map itself is retained before the member is
  // released, so it stays alive until the holder takes it.
  Palimor::PLObject* target = Palimor::PLObject::Retain(member->Dereference());
  m_pContext->ReleaseObject(member);
  table.Attach(target, m_pContext);
}

void QGLVariablesProcessor::BindSharedRead() {
  BindTable(m_readTable, m_strReadName);
  // Binding replaces the records as well, so marks changed since the last flush must be flushed
  // before this call.
  LoadReadRecords();
}

void QGLVariablesProcessor::BindSharedDeed() { BindTable(m_deedTable, m_strDeedName); }

// Returns a reference that the caller must release or hand to a holder. The result can still be
// missing if the member could not be stored, so LoadReadRecords tests it again.
Palimor::PLObject* QGLVariablesProcessor::ProvideStringMember(Palimor::PLObject* object, const char16_t* name) {
  Palimor::PLObject* member = object->GetMember(m_pContext, name);
  if (IsMissing(member)) {
    m_pContext->ReleaseObject(member);
    m_pContext->ReleaseObject(object->SetMember(m_pContext, name, m_pContext->NewString(u"")));
    member = object->GetMember(m_pContext, name);
  }
  m_pContext->ClearException();
  return member;
}

void QGLVariablesProcessor::LoadReadRecords() {
  m_records.clear();
  Palimor::PLObject* table = m_readTable.Get();
  if (table == nullptr || m_pContext == nullptr) {
    return;
  }
  int32_t count = table->GetElementCount();
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* memberName = table->GetMemberName(i);
    if (memberName == nullptr) {
      continue;
    }
    // Copied because ProvideStringMember may write to the table below, after which the pointer
    // from GetMemberName need not be valid.
    SSystem::SString name(memberName);
    auto record = std::make_unique<ReadRecord>();
    Palimor::PLObject* value = table->GetElement(m_pContext, i);
    if (IsMissing(value)) {
      m_pContext->ReleaseObject(value);
      value = ProvideStringMember(table, name.GetString());
    }
    SSystem::SString text;
    if (!IsMissing(value)) {
      value->Dereference()->ToString(text);
    }
    SSystem::SArray<unsigned char> bytes;
    SSystem::SString::DecodeBase64(bytes, text.GetString(), static_cast<int>(text.GetLength()));
    record->bits.assign(bytes.GetData(), bytes.GetData() + bytes.GetLength());
    // Whole bytes are counted: 3 decoded bytes give 24 marks. A record marked up to index 10 holds
    // 11 marks in 2 bytes and comes back with 16, the added ones being zero. The cap keeps the
    // count within 32 bits.
    record->bitCount = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{8} * record->bits.size(), std::numeric_limits<uint32_t>::max()));
    // The record takes over the reference, so value is not released in this loop.
    record->value.Attach(value, m_pContext);
    m_records[std::u16string(name.GetString())] = std::move(record);
  }
}

// Encodes only the records changed since the last flush. Until it runs, new marks exist only in
// m_records and scripts that look at the table do not see them.
void QGLVariablesProcessor::FlushReadRecords() {
  Palimor::PLObject* table = m_readTable.Get();
  if (table == nullptr || m_pContext == nullptr) {
    return;
  }
  for (auto& [name, record] : m_records) {
    if (!record->changed) {
      continue;
    }
    SSystem::SString text;
    text.EncodeBase64(record->bits.data(), static_cast<unsigned>(record->bits.size()));
    m_pContext->ReleaseObject(table->SetMember(m_pContext, name.c_str(), m_pContext->NewString(text.GetString())));
    m_pContext->ClearException();
    // The old string was replaced in the table, so the record lets go of it and holds the new
    // member.
    record->value.Attach(table->GetMember(m_pContext, name.c_str()), m_pContext);
    record->changed = false;
  }
}

// The pointer stays good while other records are added, since each record has its own allocation,
// but not after m_records is cleared.
const QGLVariablesProcessor::ReadRecord* QGLVariablesProcessor::FindReadRecord(const char16_t* name) const {
  auto found = m_records.find(std::u16string(name != nullptr ? name : u""));
  return found != m_records.end() ? found->second.get() : nullptr;
}

bool QGLVariablesProcessor::IsRead(const char16_t* name, uint32_t index) const {
  const ReadRecord* record = FindReadRecord(name);
  // Marks are packed from the highest bit down: index 10 is byte 1 with mask 0x80 >> 2, which is
  // 0x20. An index past the end counts as unread, and the range test must come first to keep the
  // byte access in bounds.
  return record != nullptr && index < record->bitCount && (record->bits[index / 8] & (0x80 >> (index % 8))) != 0;
}

void QGLVariablesProcessor::MarkRead(const char16_t* name, uint32_t index) {
  std::u16string key(name != nullptr ? name : u"");
  auto found = m_records.find(key);
  if (found == m_records.end()) {
    // A record is started only while a read table is bound, because otherwise there would be no
    // place to flush it to.
    if (m_readTable.Get() == nullptr || m_pContext == nullptr) {
      return;
    }
    auto record = std::make_unique<ReadRecord>();
    record->value.Attach(ProvideStringMember(m_readTable.Get(), key.c_str()), m_pContext);
    found = m_records.emplace(key, std::move(record)).first;
  }
  ReadRecord& record = *found->second;
  if (index >= record.bitCount) {
    // Rounds up to whole bytes: index 7 needs 15 / 8 = 1 byte, index 8 needs 16 / 8 = 2. The sum
    // is taken in 64 bits so that adding 8 cannot wrap, and the added bytes are zero, so the
    // indexes skipped over stay unread.
    record.bits.resize((uint64_t{index} + 8) / 8, 0);
    record.bitCount = index + 1;
  }
  record.bits[index / 8] |= static_cast<uint8_t>(0x80 >> (index % 8));
  record.changed = true;
}

// Reads 0 for a member that is missing or does not convert to an integer, and clears any
// exception, so callers need no error path.
int64_t QGLVariablesProcessor::IntegerMember(Palimor::PLObject* object, const char16_t* name) {
  Palimor::PLObject* member = object->GetMember(m_pContext, name);
  int64_t value = 0;
  if (IsMissing(member) || !member->Dereference()->GetInteger(value)) {
    value = 0;
  }
  m_pContext->ReleaseObject(member);
  m_pContext->ClearException();
  return value;
}

// A counter that does not exist yet starts from 0, so the first call stores and returns 1. A
// return of 0 can mean that no table is bound or the name is null.
int64_t QGLVariablesProcessor::IncrementDeed(const char16_t* name) {
  Palimor::PLObject* table = m_deedTable.Get();
  if (table == nullptr || m_pContext == nullptr || name == nullptr) {
    return 0;
  }
  int64_t value = IntegerMember(table, name);
  // The count stops at the largest 64-bit value instead of overflowing.
  if (value < std::numeric_limits<int64_t>::max()) {
    ++value;
  }
  m_pContext->ReleaseObject(table->SetMember(m_pContext, name, m_pContext->NewInteger(value, Palimor::integerInt64)));
  m_pContext->ClearException();
  return value;
}

// Returns a reference that the caller releases through the context, or null when the flag is
// missing; a flag that holds 0 still counts as present.
Palimor::PLObject* QGLVariablesProcessor::GetSharedFlag(const char16_t* name) {
  Palimor::PLObject* shared = m_sharedFlags.Get();
  if (shared == nullptr || m_pContext == nullptr) {
    return nullptr;
  }
  Palimor::PLObject* member = shared->GetMember(m_pContext, name);
  m_pContext->ClearException();
  if (IsMissing(member)) {
    m_pContext->ReleaseObject(member);
    return nullptr;
  }
  return member;
}

// Takes over value on both paths, so callers must not release it afterwards.
void QGLVariablesProcessor::SetSharedFlag(const char16_t* name, Palimor::PLObject* value) {
  Palimor::PLObject* shared = m_sharedFlags.Get();
  if (shared == nullptr || m_pContext == nullptr) {
    // Goes through the free function with the context as an argument, because m_pContext itself
    // may be null on this path.
    Palimor::ReleaseValue(m_pContext, value);
    return;
  }
  m_pContext->ReleaseObject(shared->SetMember(m_pContext, name, value));
  m_pContext->ClearException();
}

namespace {

// The commands below use the result directly, so they rely on running under a processor of this
// class.
QGLVariablesProcessor* VariablesOf(QGLEpicProcessor* processor) {
  return static_cast<QGLVariablesProcessor*>(processor->DynamicCast(&QGLVariablesProcessor::m_RuntimeClass));
}

// Counts each pass over a label under the module's title and the id: title "intro" and id "door"
// give the counter "intro#door". Without an id or a current block nothing is counted and the
// script simply goes on.
int CmdLabel(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  const char16_t* id = QGLEpicFuncProcessor::Attribute(code, u"id");
  const QGLThread::CODE_POSITION& position = thread->GetPosition();
  if (id == nullptr || position.pBlock == nullptr || position.pBlock->pModule == nullptr) {
    return QGL_RESULT_NEXT;
  }
  SSystem::SString deed(position.pBlock->pModule->m_strTitle);
  deed += u"#";
  deed += id;
  VariablesOf(processor)->IncrementDeed(deed.GetString());
  return QGL_RESULT_NEXT;
}

// Uses the same table as CmdLabel but takes the name as written, so var "intro#door" would raise
// that label's counter.
int CmdAddDeed(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  const char16_t* name = QGLEpicFuncProcessor::Attribute(code, u"var");
  if (!IsEmpty(name)) {
    VariablesOf(processor)->IncrementDeed(name);
  }
  return QGL_RESULT_NEXT;
}

// The shared-flag commands' "var" and "expr", or false when one is missing
// or empty, or the processor has no shared flags or context.
bool FlagArguments(QGLVariablesProcessor* variables, QGLCode* code, const char16_t*& name, const char16_t*& expr) {
  // Both outputs are assigned before any test, so they are set even when the result is false and
  // callers may leave them uninitialized.
  name = QGLEpicFuncProcessor::Attribute(code, u"var");
  expr = QGLEpicFuncProcessor::Attribute(code, u"expr");
  return !IsEmpty(name) && !IsEmpty(expr) && variables->GetSharedFlags() != nullptr &&
         variables->GetContext() != nullptr;
}

void SetFlagToExpression(QGLVariablesProcessor* variables, QGLThread* thread, const char16_t* name,
                         const char16_t* expr) {
  // The reference from the evaluation passes straight to SetSharedFlag, which releases it if it
  // cannot store it.
  variables->SetSharedFlag(name, variables->EvaluateExpression(thread, expr));
}

int CmdSetSflag(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLVariablesProcessor* variables = VariablesOf(processor);
  const char16_t* name;
  const char16_t* expr;
  if (FlagArguments(variables, code, name, expr)) {
    SetFlagToExpression(variables, thread, name, expr);
  }
  return QGL_RESULT_NEXT;
}

// Sets the flag only if it does not exist yet. An existing one keeps its value, even 0, and expr
// is then not evaluated, so its side effects do not happen either.
int CmdInitSflag(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLVariablesProcessor* variables = VariablesOf(processor);
  const char16_t* name;
  const char16_t* expr;
  if (!FlagArguments(variables, code, name, expr)) {
    return QGL_RESULT_NEXT;
  }
  if (Palimor::PLObject* existing = variables->GetSharedFlag(name)) {
    // GetSharedFlag handed over a reference, which has to be given back although only the flag's
    // presence was of interest.
    variables->GetContext()->ReleaseObject(existing);
    return QGL_RESULT_NEXT;
  }
  SetFlagToExpression(variables, thread, name, expr);
  return QGL_RESULT_NEXT;
}

// A flag that is missing or not an integer counts as 0, so the command also creates it: with no
// flag and an expr of 5, it stores 5.
int CmdAddSflag(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLVariablesProcessor* variables = VariablesOf(processor);
  const char16_t* name;
  const char16_t* expr;
  if (!FlagArguments(variables, code, name, expr)) {
    return QGL_RESULT_NEXT;
  }
  Palimor::PLContext* context = variables->GetContext();
  int64_t current = 0;
  if (Palimor::PLObject* existing = variables->GetSharedFlag(name)) {
    if (!existing->Dereference()->GetInteger(current)) {
      current = 0;
    }
    context->ReleaseObject(existing);
  }
  // The flag was read before expr is evaluated, so a change that expr makes to the same flag is
  // replaced by the sum.
  int64_t delta = variables->EvaluateInteger(thread, expr, 0);
  // Added as unsigned because signed overflow is undefined in C++. A current value of 5 and a
  // delta of -2 give 3, and a sum beyond the range wraps around, unlike the deed counters, which
  // stop at the maximum.
  uint64_t sum = static_cast<uint64_t>(current) + static_cast<uint64_t>(delta);
  variables->SetSharedFlag(name, context->NewInteger(static_cast<int64_t>(sum), Palimor::integerInt64));
  return QGL_RESULT_NEXT;
}

// Registration hands out the address of each entry, so the table has static storage and must not
// become a local or be moved.
EPIC_FUNC_ENTRY g_variablesEntries[] = {
    {u"label", CmdLabel, nullptr},           {u"add_deed", CmdAddDeed, nullptr},
    {u"init_sflag", CmdInitSflag, nullptr},  {u"set_sflag", CmdSetSflag, nullptr},
    {u"add_sflag", CmdAddSflag, nullptr},
};

// The variable exists only so that its initializer runs the registration during static
// initialization. A command added to the table above is picked up by the loop without further
// changes.
const bool g_variablesRegistered = [] {
  for (EPIC_FUNC_ENTRY& entry : g_variablesEntries) {
    qglRegisterEpicFunc(g_pVariablesEpicFuncs, &entry);
  }
  return true;
}();

}  // namespace

}  // namespace QuillasteenGL

// Parser error sinks: the silent interface, the tracer and the logger.
#include "common/system/s_parser_error.h"

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string_parser.h"

namespace SSystem {

// Receives errors and warnings from text readers and ignores, traces or records them, each class
// building on the one before. The tracer writes errors out at once and ignores warnings. The
// logger turns each report into a record through MakeRecord, stores it in one of two bounded
// arrays, and traces it only when the matching flag is set.
VKL_IMPLEMENT_INTERFACE_CLASS(SParserErrorInterface, "SSystem::SParserErrorInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(SParserErrorTracer, "SSystem::SParserErrorTracer")
VKL_IMPLEMENT_INTERFACE_CLASS(SParserErrorLogger, "SSystem::SParserErrorLogger")

void SParserErrorInterface::OnError(SStringParser*, const char16_t*) {}

void SParserErrorInterface::OnWarning(SStringParser*, const char16_t*) {}

void SParserErrorTracer::OnError(SStringParser*, const char16_t* message) {
  // The temporary string lives until the end of the statement, so its multi-byte text stays valid
  // during the call.
  Trace("%s error: %s\n", GetParserName(), SString(message).GetMultiByte());
}

const VKLRuntimeClass* SParserErrorTracer::GetRuntimeClass() const { return &m_RuntimeClass; }

// Goes through the virtual GetRuntimeClass, so the logger reports its own name without overriding
// this.
const char* SParserErrorTracer::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

// The cast helper is given a non-const pointer; the result is only compared with null.
bool SParserErrorTracer::IsKindOf(const VKLRuntimeClass* pClass) const {
  return VKLCastFrom(const_cast<SParserErrorTracer*>(this), pClass) != nullptr;
}

void* SParserErrorTracer::DynamicCast(const VKLRuntimeClass* pClass) {
  return VKLCastFrom(this, pClass);
}

// Both the tracer's and the logger's messages begin with this, so overriding it renames them all.
const char* SParserErrorTracer::GetParserName() const { return "parser"; }

SParserErrorLogger::~SParserErrorLogger() = default;

// Inside each class m_RuntimeClass means that class's own record, so the logger has to repeat
// these overrides.
const VKLRuntimeClass* SParserErrorLogger::GetRuntimeClass() const { return &m_RuntimeClass; }

bool SParserErrorLogger::IsKindOf(const VKLRuntimeClass* pClass) const {
  return VKLCastFrom(const_cast<SParserErrorLogger*>(this), pClass) != nullptr;
}

void* SParserErrorLogger::DynamicCast(const VKLRuntimeClass* pClass) {
  return VKLCastFrom(this, pClass);
}

// Without a parser the source and line text stay empty and line and column stay 0, which no real
// position uses, as those start at 1.
SParserErrorLogger::ErrorRecord* SParserErrorLogger::MakeRecord(SStringParser* parser,
                                                                const char16_t* message) const {
  auto* record = new ErrorRecord;
  if (parser != nullptr) {
    record->m_strSource = parser->GetSourcePath();
    // Holds the index in the whole text only until the next call, which replaces it with the
    // column within the line.
    record->m_nColumn = static_cast<int>(parser->GetIndex());
    record->m_nLine = parser->GetLineExcerptAt(record->m_strLineText, &record->m_nColumn,
                                               kMaxParserReportLineUnits,
                                               &record->m_nLineTextColumn);
  }
  record->m_strMessage = message;
  // Copied now, so changing the logger's tag later affects only later reports.
  record->m_nTag = m_nTag;
  return record;
}

// The limit is tested before a record is built, so a flood of errors costs no more than a counter.
void SParserErrorLogger::OnError(SStringParser* parser, const char16_t* message) {
  if (m_arrayErrors.GetLength() >= kMaxParserReportsKept) {
    ++m_nErrorsLeftOut;
    return;
  }
  ErrorRecord* record = MakeRecord(parser, message);
  m_arrayErrors.Add(record);
  if (m_bTraceErrors) {
    Trace("%s error: %s\n", GetParserName(), record->m_strMessage.GetMultiByte());
    Trace("(%d行 %d桁):%s\n", record->m_nLine, record->m_nColumn,
          record->m_strLineText.GetMultiByte());
  }
}

// Warnings have their own limit and counter, so a full error array does not keep them out. Their
// trace carries no position.
void SParserErrorLogger::OnWarning(SStringParser* parser, const char16_t* message) {
  if (m_arrayWarnings.GetLength() >= kMaxParserReportsKept) {
    ++m_nWarningsLeftOut;
    return;
  }
  ErrorRecord* record = MakeRecord(parser, message);
  m_arrayWarnings.Add(record);
  if (m_bTraceWarnings) {
    Trace("%s warning: %s\n", GetParserName(), record->m_strMessage.GetMultiByte());
  }
}

}  // namespace SSystem

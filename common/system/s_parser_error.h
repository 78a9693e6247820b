// Sinks to which text readers report their errors and warnings.
//
// A reader calls OnError or OnWarning with its string parser positioned at
// (or just after) the fault and a message text. The plain interface ignores
// both; the tracer writes errors to the debug trace; the logger keeps every
// report with its source, line, column and line text.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class SStringParser;

class ZORVIK_API SParserErrorInterface {
  VKL_DECLARE_INTERFACE_CLASS(SParserErrorInterface)

 public:
  virtual ~SParserErrorInterface() = default;
  virtual void OnError(SStringParser* parser, const char16_t* message);
  virtual void OnWarning(SStringParser* parser, const char16_t* message);
};

// Traces each error as "<parser name> error: <message>"; warnings are ignored.
// The run-time class operations have the signatures of VKLObject's, so a class
// deriving from both answers both with one set of overrides.
class ZORVIK_API SParserErrorTracer : public SParserErrorInterface {
  VKL_DECLARE_INTERFACE_CLASS(SParserErrorTracer, SParserErrorInterface)

 public:
  void OnError(SStringParser* parser, const char16_t* message) override;
  virtual const VKLRuntimeClass* GetRuntimeClass() const;
  virtual const char* GetClassName() const;
  virtual bool IsKindOf(const VKLRuntimeClass* pClass) const;
  virtual void* DynamicCast(const VKLRuntimeClass* pClass);
  // The name put before "error:"; "parser" here.
  virtual const char* GetParserName() const;
};

// Keeps the errors and warnings in the order reported, up to
// kMaxParserReportsKept of each (later ones are counted, neither kept nor
// traced); the owner reads the arrays directly (the first error's message is
// the usual summary). Each record keeps at most kMaxParserReportLineUnits
// units of its line, around the fault.
class ZORVIK_API SParserErrorLogger : public SParserErrorTracer {
  VKL_DECLARE_INTERFACE_CLASS(SParserErrorLogger, SParserErrorTracer)

 public:
  struct ErrorRecord {
    static void* operator new(size_t size) { return AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    SString m_strSource;    // the parser's source path, empty when it has none
    int m_nLine = 0;        // 1-based line of the parser's index
    int m_nColumn = 0;      // 1-based column of the index within that line
    // The line, its line end included, or the part of a long line around
    // the column that starts at column m_nLineTextColumn.
    SString m_strLineText;
    int m_nLineTextColumn = 1;
    SString m_strMessage;
    int m_nTag = 0;         // the logger's tag at the time of the report
  };

  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SParserErrorLogger() = default;
  SParserErrorLogger(const SParserErrorLogger&) = delete;
  SParserErrorLogger& operator=(const SParserErrorLogger&) = delete;
  ~SParserErrorLogger() override;

  void OnError(SStringParser* parser, const char16_t* message) override;
  void OnWarning(SStringParser* parser, const char16_t* message) override;
  const VKLRuntimeClass* GetRuntimeClass() const override;
  bool IsKindOf(const VKLRuntimeClass* pClass) const override;
  void* DynamicCast(const VKLRuntimeClass* pClass) override;

  SObjectArray<ErrorRecord> m_arrayErrors;
  SObjectArray<ErrorRecord> m_arrayWarnings;
  int m_nTag = 0;
  bool m_bTraceErrors = false;    // trace each error with its position
  bool m_bTraceWarnings = false;  // trace each warning
  unsigned m_nErrorsLeftOut = 0;    // errors reported beyond the ones kept
  unsigned m_nWarningsLeftOut = 0;  // warnings reported beyond the ones kept

 private:
  ErrorRecord* MakeRecord(SStringParser* parser, const char16_t* message) const;
};

}  // namespace SSystem

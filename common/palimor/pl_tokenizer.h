// Palimor::PLTokenizer: one run of the tokenizer over one text into one
// target group of a script (the script supplies the conditional stack, the
// comment list, the statement-marker flag and the stack of imported files).
#pragma once

#include <cstdint>

#include "common/palimor/pl_code.h"
#include "common/system/s_string.h"

namespace SSystem {
class SParserErrorInterface;
}

namespace Palimor {

class PLScript;
class PLSourceParser;

class PLTokenizer {
 public:
  PLTokenizer(PLScript& script, PLParenthesis* target, PLContext* context, int flags, PLSourceParser& parser,
              SSystem::SParserErrorInterface* listener);
  PLTokenizer(const PLTokenizer&) = delete;
  PLTokenizer& operator=(const PLTokenizer&) = delete;

  void Run();

 private:
  void Report(const char16_t* message);
  // Reports with the parser standing at index (the place of a directive).
  void ReportAt(unsigned index, const char16_t* message);
  void ReadComment();
  void AddComment(const SSystem::SString& comment);
  void ReadToken(char16_t c);
  void ReadQuoted(char16_t quote);
  void ReadNumber();
  void ReadWord();
  void AppendToken(PLCode* token);
  void OpenGroup(int32_t bracket);
  void CloseGroup(int32_t bracket);
  void ReadDirective();
  void Conditional(const SSystem::SString& name, PLSourceParser& text, unsigned at);
  void Define(PLSourceParser& text, unsigned at);
  void Import(PLSourceParser& text, unsigned at);
  bool EvaluateCondition(PLSourceParser& text);

  PLScript& m_script;
  PLParenthesis* m_pTarget;
  PLParenthesis* m_pCurrent;
  PLContext* m_pContext;
  int m_nFlags;
  PLSourceParser& m_parser;
  SSystem::SParserErrorInterface* m_pListener;
  int32_t m_nDepth;  // of the current group below the tree's root
  bool m_bLineStart = true;
  bool m_bStatementStart = true;
  bool m_bStopped = false;
  SSystem::SString m_strPending;
};

}  // namespace Palimor

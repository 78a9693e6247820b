// Palimor::PLScript: a tokenized script and the tokenizer. Source text is cut
// into a token tree in one pass that also runs the preprocessor: "#if",
// "#elif" ("#elseif"), "#else", "#endif", "#define", "#import" and
// "#importlib" directives at line starts, comments that become descriptions
// of tokens, and macro names replaced by their values.
//
// Tokenizing reports its errors to the listener (with the parser at the
// place) and always leaves a usable tree: it goes on after every error but an
// unclosed block comment and brackets nested deeper than
// kMaxScriptNestingDepth, which stop it where they stand. Every caller holds
// the machine lock: the preprocessor context and its macros are shared.
#pragma once

#include <cstdint>

#include "common/palimor/pl_code.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace SSystem {
class SParserErrorInterface;
}

namespace Palimor {

class PLSourceParser;

class ZORVIK_API PLScript : public PLParenthesis {
  VKL_DECLARE_RUNTIME_CLASS(PLScript, PLParenthesis)

 public:
  // One open "#if": kind 0 opened by "if", 1 continued by "elif"; state 0 no
  // branch taken yet, 1 a branch was taken, 2 active.
  struct Conditional {
    int32_t nKind;
    int32_t nState;
  };
  enum { conditionalIf = 0, conditionalElif = 1 };
  enum { stateWaiting = 0, stateDone = 1, stateActive = 2 };
  // TokenizeInto flags.
  enum { flagNoComments = 1, flagNoDirectives = 2 };

  explicit PLScript(PLParenthesis* parent = nullptr) : PLParenthesis(0, parent, bracketScript) {}

  // Opens path (the default environment, the URL opener, the disk), reads it
  // with its encoding detected and tokenizes it into this script, which
  // keeps the text and takes the path as its source name. 1, with the report
  // "ソースファイルを読み込めませんでした", when it cannot be opened or read.
  virtual int LoadFile(PLContext* context, const char16_t* path, SSystem::SParserErrorInterface* listener);
  // TokenizeInto this script; the script keeps the parser's text. 0.
  virtual int Tokenize(PLContext* context, PLSourceParser& parser, SSystem::SParserErrorInterface* listener);
  // Appends the tokens of the parser's text to target (this script or a node
  // of its tree). 0.
  virtual int TokenizeInto(PLParenthesis* target, PLContext* context, int flags, PLSourceParser& parser,
                           SSystem::SParserErrorInterface* listener);
  // Tokenize over a copy of text.
  virtual int TokenizeText(PLContext* context, const char16_t* text, SSystem::SParserErrorInterface* listener);
  // Tokenize over text without copying it; the script keeps no text.
  virtual int TokenizeRange(PLContext* context, const char16_t* text, unsigned length,
                            SSystem::SParserErrorInterface* listener);

  // True when every entry of the conditional stack is active.
  bool IsActive() const;
  // A description of text (none for an empty one), kept in the comment list
  // and set on token.
  void AttachComment(PLCode* token, const SSystem::SString& text);

  SSystem::SArray<Conditional> m_conditionals;
  SSystem::SObjectArray<PLDescription> m_comments;
  SSystem::SString m_strSourceName;
  SSystem::SString m_strSourceText;
  uint8_t m_bStatementMarker = 0;

 private:
  friend class PLTokenizer;
  // The opened paths of the files being imported, outermost first.
  SSystem::SObjectArray<SSystem::SString> m_imports;
};

}  // namespace Palimor

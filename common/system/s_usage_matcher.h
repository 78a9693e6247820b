// SSystem::SUsageMatcher: matches a line of text against a usage pattern and
// captures the parts that the pattern marks.
//
// Pattern language (white space in a pattern is itself an element):
//   word, +=, ;     a token literal (one token as SStringParser reads it)
//   &!text&         a token literal compared without case
//   \c  %41  &text&  &+text&   literal text (one character, a character code
//                   in two hexadecimal digits, a text, a text without case)
//   blanks          optional space
//   %t %s %x %n     a token, a string up to what follows, an expression up to
//                   what follows, a decimal number
//   %cX             skip to the character X (not consumed)
//   \ at the end    the end of the line
//   <a-z%41\>>  <-...>  <...>*   a character (set, negated set, one or more)
//   *               the element before, again, as often as it matches
//   ( )             capture what lies between
//   [ ... ]         an optional group
//   { a | b }       alternatives
// A pattern matches a prefix of the line unless it ends with the end element.
// Errors are reported with Japanese message texts to an SParserErrorInterface.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class SStringParser;

class ZORVIK_API SUsageMatcher : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SUsageMatcher, VKLObject)

 public:
  enum ElementKind {
    elementTokenLiteral = 0,
    elementLiteralText = 1,
    elementSpace = 2,
    elementSkipTo = 3,
    elementToken = 4,
    elementString = 5,
    elementExpression = 6,
    elementNumber = 7,
    elementEnd = 8,
    elementCharacterSet = 9,
    elementRepetition = 10,
    elementCaptureStart = 11,
    elementCaptureEnd = 12,
    elementOptional = 13,
    elementAlternatives = 14,
    elementSequence = 15,
  };
  enum ElementFlag { flagNoCase = 1, flagNegated = 2, flagRepeated = 4 };
  // Step kinds of Find: by tokens (as "%s" does) or by expression terms ("%x").
  enum { stepToken = elementString, stepExpression = elementExpression };

  struct PatternNode {
    static void* operator new(size_t size) { return AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    PatternNode(int kind, PatternNode* parent) : m_nKind(kind), m_pParent(parent) {}
    // Whether the character set holds c.
    bool SetHolds(char16_t c) const;

    int m_nKind;
    int m_nFlags = 0;
    PatternNode* m_pParent;
    SString m_strText;        // literal text, the character of "%c", or set members from U+0080 up
    uint64_t m_set[2] = {};   // set members below U+0080, one bit each
    SObjectArray<PatternNode> m_children;
  };

  SUsageMatcher() = default;
  SUsageMatcher(const SUsageMatcher&) = delete;
  SUsageMatcher& operator=(const SUsageMatcher&) = delete;
  ~SUsageMatcher() override;

  // Compiles usage and matches text from its index: 0 when it matches (the
  // index then stands after the matched text and captures, when given, hold
  // the captured texts), 1 otherwise (the index unchanged), or the compile
  // error. errors may be null (silent).
  virtual int Match(SStringParser* text, const char16_t* usage, SObjectArray<SString>* captures,
                    SParserErrorInterface* errors);
  // Compiles usage and finds where its first element matches: see FindCompiled.
  virtual int Find(SStringParser* text, const char16_t* usage, int stepKind,
                   SParserErrorInterface* errors);
  // Replaces the pattern with usage compiled: 0, or 1 after reporting the
  // first error (what was compiled before it stays).
  virtual int CompileUsage(const char16_t* usage, SParserErrorInterface* errors);
  virtual void ResetPattern();
  // Matches the compiled pattern (1 without one); captures are appended.
  virtual int MatchCompiled(SStringParser* text, SObjectArray<SString>* captures,
                            SParserErrorInterface* errors);
  // The first position from the text's index at which the compiled pattern's
  // first element matches, -1 when there is none; the index does not move.
  virtual int FindCompiled(SStringParser* text, int stepKind);
  // The first position from the text's index at which the whole compiled
  // pattern matches, -1 when none before the end; the index does not move.
  // Between tries the text steps by one expression term (stepExpression),
  // by one unit (stepToken, when the pattern starts with a literal
  // character or a character set) or by one token, then spaces.
  int FindUsage(SStringParser* text, int stepKind);
  // Captures of optional parts and alternatives that took no part in a
  // match: null entries instead of empty strings.
  void SetAbsentCapturesNull(bool asNull) { m_bAbsentCapturesNull = asNull; }

  virtual int MatchElement(SStringParser* text, PatternNode* node, SObjectArray<SString>* captures,
                           SParserErrorInterface* errors);
  virtual int MatchSequence(SStringParser* text, PatternNode* node, unsigned firstChild,
                            SObjectArray<SString>* captures, SParserErrorInterface* errors);
  virtual int FindNextElement(SStringParser* text, PatternNode* node, unsigned firstChild,
                              int stepKind);
  virtual int FindElement(SStringParser* text, PatternNode* sequence, int childIndex,
                          PatternNode* node, int stepKind);

  const PatternNode* GetPattern() const { return m_pPattern; }
  bool IsCompiled() const { return m_bCompiled; }

 private:
  int CompileSequence(PatternNode* node, SStringParser& pattern, SParserErrorInterface* errors);
  int CompileGroup(PatternNode* node, SStringParser& pattern, SParserErrorInterface* errors);
  int CompileRange(PatternNode* node, SStringParser& pattern, unsigned start, unsigned end,
                   SParserErrorInterface* errors);
  void CompileCharacterSet(PatternNode* node, SStringParser& pattern);
  class SearchScope;
  struct ActiveGroup {
    const PatternNode* node;
    unsigned index;
  };

  PatternNode* m_pPattern = nullptr;
  bool m_bCompiled = false;
  bool m_bAbsentCapturesNull = false;
  unsigned m_nCompileDepth = 0;
  unsigned m_nSearchDepth = 0;
  uint64_t m_nSearchBudget = 0;
  SArray<ActiveGroup> m_arrayActiveGroups;  // optional groups being searched, innermost last
  SParserErrorInterface m_silent;
};

}  // namespace SSystem

// Palimor::PLParsedStatement: the parsed expressions of one statement, made
// the first time the statement runs and kept on its first token (freed with
// it): the statement that starts with a name (what follows the name), an
// expression statement, and the conditions, steps and values of `if`,
// `while`, `for` and `return`. The statement's own handler still reads its
// keywords, groups and bodies; it takes the parsed expressions in place of
// reading them again. Several threads may run one tree: the first parse
// published wins and never changes afterwards.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCode;
class PLCodeStream;
class PLParenthesis;
class PLParsedExpression;

// Where the parts of an `if` are, read from the cursor after its condition:
// each part a {} block or one statement, the else part when there is one.
struct PLIfBranches {
  int32_t nThenAt = 0;
  PLParenthesis* pThenBlock = nullptr;
  int32_t nElseAt = -1;  // after `else`; -1 without an else part
  PLParenthesis* pElseBlock = nullptr;
  int32_t nEnd = 0;  // after the last part

  void Read(PLCodeStream code);
};

class PLParsedStatement {
 public:
  enum class Kind : uint8_t { tokens, named, expression, ifElse, whileLoop, forLoop, returnValue };

  PLParsedStatement();
  ~PLParsedStatement();
  PLParsedStatement(const PLParsedStatement&) = delete;
  PLParsedStatement& operator=(const PLParsedStatement&) = delete;

  // The parsed statement starting at code's cursor (token is the one
  // there), or null when it is left to the tokens: a stream over part of a
  // group, a statement marker, a form not parsed, or parsed forms turned off.
  static const PLParsedStatement* Find(const PLCodeStream& code, PLCode* token);
  // Turns the parsed forms on or off for every machine (on by default); a
  // way to run the same programs on both readings and compare them.
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  // Frees the parse kept on token.
  static void Free(PLCode* token);

  Kind GetKind() const { return m_nKind; }
  // The expression after the name, of the statement, of the condition or of
  // the returned value; null when left to the tokens.
  const PLParsedExpression* GetExpression() const { return m_pExpression.get(); }
  // A for's step (null: left to the tokens or empty), and the cursors of its
  // condition and step in the head; the parse holds when the run finds them
  // in the same places.
  const PLParsedExpression* GetStep() const { return m_pStep.get(); }
  int32_t GetConditionAt() const { return m_nConditionAt; }
  int32_t GetStepAt() const { return m_nStepAt; }
  // An if's parts.
  const PLIfBranches& GetBranches() const { return m_branches; }

 private:
  static std::unique_ptr<PLParsedStatement> Parse(PLParenthesis* group, int32_t start, PLCode* token);
  bool ParseKeyword(PLParenthesis* group, int32_t start, int32_t keyword);
  bool ParseFor(PLParenthesis* head);

  Kind m_nKind = Kind::tokens;
  std::unique_ptr<PLParsedExpression> m_pExpression;
  std::unique_ptr<PLParsedExpression> m_pStep;
  int32_t m_nConditionAt = -1;
  int32_t m_nStepAt = -1;
  PLIfBranches m_branches;
};

}  // namespace Palimor

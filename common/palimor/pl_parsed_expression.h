// Palimor::PLParsedExpression: one expression of the token tree read once
// into the steps the evaluator takes when it reads the same tokens: the
// first operand, then each operator, call, index or member in the order the
// precedence climb meets them. Only forms whose reading never depends on what
// runs are kept (no casts that read on, no `new`, no literals of arrays,
// objects or functions); anything else is left to the token reading. A
// parsed expression only borrows its tokens and never changes once made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_constant_names.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLIntegerExpression;
class PLCode;
class PLCodeSymbol;
class PLParenthesis;

class PLParsedExpression {
 public:
  enum class OperandKind : uint8_t { none, literal, symbol, thisKeyword, prefix, group };
  enum class StepKind : uint8_t { postfix, binary, shortCircuit, conditional, member, call, index };

  struct Step;

  // One Evaluate(code, precedence): its first operand (none for the
  // operators after a value the caller has) and its steps.
  struct Eval {
    int32_t precedence = 0;
    OperandKind operand = OperandKind::none;
    int32_t op = 0;                    // a prefix operand's operator
    PLCode* token = nullptr;           // a literal's or symbol's token
    std::unique_ptr<Eval> inner;       // a prefix operator's operand, a group's contents
    PLParenthesis* group = nullptr;    // the group the tokens are in (a group operand: its own)
    int32_t after = 0;                 // a group operand: the cursor after it (a cast reads on there)
    bool lessFollows = false;          // a symbol with '<' after it (a class would read a generic type)
    PLConstantName constant = PLConstantName::none;  // the constant a symbol found nowhere reads as
    bool plainFirst = false;           // symbol op (symbol | literal): tried without references first
    bool callFirst = false;            // symbol(arguments) first: its function called without its variable held
    bool plainSymbol = false;          // the plain operation's right side is a symbol (else a literal)
    int32_t plainOp = 0;               // the plain operation's operator
    PLCode* plainRight = nullptr;      // and its right side's token
    // A literal right side's Integer value, read at the parse (a literal's
    // object never changes), with the Integer's operator the plain
    // operation calls (PLBinaryOperator); -1 when the right side is no
    // Integer literal or the operator none of an Integer's.
    int32_t plainIntegerOp = -1;
    int64_t plainRightInteger = 0;
    // The shapes a run asks for at every call, read once from the steps: the
    // plain operation alone (an argument `n - 1`), the call of a name alone
    // (`fib(n - 2)`) and that call with one binary step after it
    // (`fib(n - 1) + fib(n - 2)`).
    bool plainAlone = false;
    bool callAlone = false;
    // A literal alone, or a name alone that reads no constant and no class's
    // generic type (an argument `i` or `1`): its value without the levels of
    // the general reading.
    bool operandAlone = false;
    bool callThenBinary = false;
    // A name, a member and a call of it first (`o.m(a, b)`, of at most
    // kFewArguments arguments): tried as a method call of the object the
    // name holds without the member step's own value.
    bool methodFirst = false;
    // A call's argument that is Integer and Number arithmetic (no name or
    // literal alone): its steps, tried before the general reading.
    std::shared_ptr<const PLIntegerExpression> arithmetic;
    std::vector<Step> steps;
  };
  // The most arguments of a call of methodFirst.
  static constexpr size_t kFewArguments = 8;

  struct Step {
    StepKind kind;
    int32_t op = 0;
    const PLCodeSymbol* symbol = nullptr;  // a member's name
    std::unique_ptr<Eval> right{};  // binary, short-circuit and conditional right side, index contents
    std::unique_ptr<Eval> other{};  // a conditional's third part
    PLObject* literal = nullptr;    // a binary right side that is a literal alone (borrowed)
    PLParenthesis* group = nullptr; // call and index groups; a member's or skipped part's group
    int32_t at = 0;                 // a member's symbol, a skipped part's start (cursor)
    int32_t otherAt = 0;            // a conditional's third part's start (cursor)
    std::vector<std::unique_ptr<Eval>> arguments{};
    size_t argumentCount = 0;  // a call's arguments.size(), read once
    bool assigned = false;     // an index that an assignment takes as its target
  };

  // The expression Evaluate(code, precedence) reads at the cursor of the
  // stream over group from index start (the stream's range is the whole
  // group), or null when the reading is left to the tokens. *end is the
  // cursor where that reading stops.
  static std::unique_ptr<PLParsedExpression> Parse(PLParenthesis* group, int32_t start, int precedence,
                                                   int32_t* end);
  // The operators EvaluateOperators(code, precedence, value) reads after a
  // value the caller has, at start.
  static std::unique_ptr<PLParsedExpression> ParseOperators(PLParenthesis* group, int32_t start, int precedence,
                                                            int32_t* end);

  const Eval& GetRoot() const { return *m_pRoot; }
  // Whether the expression is one name alone (no operator, call or member).
  bool IsName() const { return m_pRoot->operand == OperandKind::symbol && m_pRoot->steps.empty(); }
  // Operators after a name of the form "= name op operand;" with a name or
  // literal as operand: the statement RunPlainAssignment runs.
  bool IsPlainAssignment() const { return m_pPlainValue != nullptr; }
  // The plain operation assigned there.
  const Eval& GetPlainValue() const { return *m_pPlainValue; }
  // Operators after a name of the form "= name(arguments)...;" or "=
  // name.member(arguments)...;": a value that starts with a call of a name
  // or of a method, assigned to the name (`s = f(a, b);`, `s = next() &
  // 255;`, `w = m.mul(v);`), or null.
  const Eval* GetCalledValue() const { return m_pCalledValue; }
  int32_t GetStart() const { return m_nStart; }
  int32_t GetEnd() const { return m_nEnd; }

 private:
  std::unique_ptr<Eval> m_pRoot;
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
  const Eval* m_pPlainValue = nullptr;
  const Eval* m_pCalledValue = nullptr;
};

}  // namespace Palimor

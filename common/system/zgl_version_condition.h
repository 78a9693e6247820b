// The condition of a package in a version list: an integer expression over
// the installed version. Lists come from the network, so conditions are not
// run as scripts; this evaluator accepts only:
//   integer literals (decimal, or hexadecimal after "0x"), the name
//   `version`, `true` (1) and `false` (0), parentheses, unary `! - +` and
//   binary `* / % + - < <= > >= == != && ||` (C precedence, `&&` and `||`
//   short-circuit), in 64-bit signed arithmetic.
// Anything else (another name, a string, a call, an assignment, a
// statement), an overflow or a division by zero is an error.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

class ZORVIK_API ZGLVersionCondition {
 public:
  static constexpr unsigned kMaxConditionLength = 1024;
  static constexpr unsigned kMaxConditionDepth = 64;

  enum Result : int {
    resultValue = 0,    // value holds the expression's value
    resultNoValue = 1,  // the text holds nothing but white space
    resultError = 2,    // not an expression of the form above, or it fails
  };

  // Evaluates text (null is empty) with `version` = version.
  static Result Evaluate(const char16_t* text, int64_t version, int64_t& value);
};

}  // namespace ZorvikGL

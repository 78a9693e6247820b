// ZorvikGL::ZGLVersionCondition: a recursive-descent evaluator of the
// package conditions. Parsing goes on through the operands that `&&` and
// `||` skip, so a malformed text is an error wherever it stands, while a
// skipped operand's overflow or division by zero is not.
#include "common/system/zgl_version_condition.h"

#include <string_view>

namespace ZorvikGL {

namespace {

class VersionConditionParser {
 public:
  VersionConditionParser(std::u16string_view text, int64_t version) : m_text(text), m_version(version) {}

  // False on any error; value is the whole text's value.
  bool ParseWhole(int64_t& value) {
    if (!ParseBinary(0, true, value)) {
      return false;
    }
    SkipSpace();
    return m_at == m_text.size();
  }

  bool IsBlank() {
    SkipSpace();
    return m_at == m_text.size();
  }

 private:
  enum : int { kLevels = 6 };  // || && equality relational additive multiplicative

  void SkipSpace() {
    while (m_at < m_text.size() && (m_text[m_at] == u' ' || m_text[m_at] == u'\t' ||
                                    m_text[m_at] == u'\r' || m_text[m_at] == u'\n')) {
      ++m_at;
    }
  }

  bool Take(std::u16string_view token) {
    SkipSpace();
    if (m_text.substr(m_at, token.size()) != token) {
      return false;
    }
    m_at += token.size();
    return true;
  }

  // The binary operator of level at the position (not taken), or empty.
  std::u16string_view PeekOperator(int level) {
    SkipSpace();
    static constexpr std::u16string_view kOperators[kLevels][4] = {
        {u"||"}, {u"&&"}, {u"==", u"!="}, {u"<=", u">=", u"<", u">"}, {u"+", u"-"}, {u"*", u"/", u"%"}};
    const std::u16string_view rest = m_text.substr(m_at);
    for (const std::u16string_view op : kOperators[level]) {
      if (op.empty() || rest.substr(0, op.size()) != op) {
        continue;
      }
      // "=" after "<", ">", "!" or "=" belongs to a longer operator; a lone
      // '=', '&' or '|' is no operator of this language.
      if (op.size() == 1 && rest.size() > 1 && rest[1] == u'=') {
        continue;
      }
      return op;
    }
    return {};
  }

  static bool Apply(std::u16string_view op, int64_t a, int64_t b, int64_t& out) {
    if (op == u"*") return !__builtin_mul_overflow(a, b, &out);
    if (op == u"+") return !__builtin_add_overflow(a, b, &out);
    if (op == u"-") return !__builtin_sub_overflow(a, b, &out);
    if (op == u"/" || op == u"%") {
      if (b == 0 || (a == INT64_MIN && b == -1)) {
        return false;
      }
      out = op == u"/" ? a / b : a % b;
      return true;
    }
    if (op == u"<") out = a < b;
    if (op == u"<=") out = a <= b;
    if (op == u">") out = a > b;
    if (op == u">=") out = a >= b;
    if (op == u"==") out = a == b;
    if (op == u"!=") out = a != b;
    return true;
  }

  bool ParseBinary(int level, bool live, int64_t& value) {
    if (level == kLevels) {
      return ParseUnary(live, value);
    }
    if (!ParseBinary(level + 1, live, value)) {
      return false;
    }
    for (std::u16string_view op = PeekOperator(level); !op.empty(); op = PeekOperator(level)) {
      m_at += op.size();
      // `||` and `&&` evaluate their right operand only when it decides.
      const bool decided = (op == u"||" && value != 0) || (op == u"&&" && value == 0);
      int64_t right = 0;
      if (!ParseBinary(level + 1, live && !decided, right)) {
        return false;
      }
      if (op == u"||" || op == u"&&") {
        value = decided ? op == u"||" : right != 0;
      } else if (live && !Apply(op, value, right, value)) {
        return false;
      }
    }
    return true;
  }

  // A parenthesis or a unary operator nests one level.
  bool ParseUnary(bool live, int64_t& value) {
    SkipSpace();
    const char16_t c = m_at < m_text.size() ? m_text[m_at] : 0;
    const bool unary = (c == u'!' || c == u'-' || c == u'+') && m_text.substr(m_at, 2) != u"!=";
    if (!unary && c != u'(') {
      return ParsePrimary(value);
    }
    if (++m_depth > ZGLVersionCondition::kMaxConditionDepth) {
      return false;
    }
    ++m_at;
    bool parsed = false;
    if (c == u'(') {
      parsed = ParseBinary(0, live, value) && Take(u")");
    } else {
      parsed = ParseUnary(live, value);
      if (parsed && c == u'!') {
        value = value == 0;
      } else if (parsed && c == u'-' && live) {
        parsed = !__builtin_sub_overflow(int64_t{0}, value, &value);
      }
    }
    --m_depth;
    return parsed;
  }

  static int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 99;
  }

  static bool IsNameCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  }

  bool ParsePrimary(int64_t& value) {
    const size_t start = m_at;
    while (m_at < m_text.size() && IsNameCharacter(m_text[m_at])) {
      ++m_at;
    }
    const std::u16string_view word = m_text.substr(start, m_at - start);
    if (word.empty()) {
      return false;
    }
    if (word == u"version" || word == u"true" || word == u"false") {
      value = word == u"version" ? m_version : word == u"true";
      return true;
    }
    const bool hexadecimal = word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X');
    const int radix = hexadecimal ? 16 : 10;
    uint64_t number = 0;
    for (const char16_t c : word.substr(hexadecimal ? 2 : 0)) {
      const int digit = DigitValue(c);
      if (digit >= radix || __builtin_mul_overflow(number, uint64_t(radix), &number) ||
          __builtin_add_overflow(number, uint64_t(digit), &number)) {
        return false;  // another name, or a number beyond 64 bits
      }
    }
    if (number > uint64_t{INT64_MAX}) {
      return false;
    }
    value = static_cast<int64_t>(number);
    return true;
  }

  std::u16string_view m_text;
  size_t m_at = 0;
  int64_t m_version;
  unsigned m_depth = 0;
};

}  // namespace

ZGLVersionCondition::Result ZGLVersionCondition::Evaluate(const char16_t* text, int64_t version,
                                                          int64_t& value) {
  const std::u16string_view whole(text != nullptr ? text : u"");
  VersionConditionParser parser(whole, version);
  if (parser.IsBlank()) {
    return resultNoValue;
  }
  if (whole.size() > kMaxConditionLength) {
    return resultError;
  }
  int64_t result = 0;
  if (!VersionConditionParser(whole, version).ParseWhole(result)) {
    return resultError;
  }
  value = result;
  return resultValue;
}

}  // namespace ZorvikGL

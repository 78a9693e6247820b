// The keyword and operator tables of Palimor source text.
#include "common/palimor/pl_syntax.h"

#include <cstring>

#include "common/palimor/pl_code.h"

namespace Palimor {

// Maps the text of a word to its index in the keyword or operator table, and answers questions
// about a token from its kind, that index and the operator's row. Rows stand in the order of
// PLKeyword and PLOperator, so an entry added or moved here must move in the enum too. Keyword
// look-up goes through a first-letter index built from the keyword table; operator look-up scans
// its table.
const char16_t* const g_keywordTexts[kKeywordCount] = {
    u"import", u"class",     u"struct",    u"function", u"extends", u"implements", u"for",          u"while",
    u"do",     u"if",        u"else",      u"switch",   u"case",    u"default",    u"break",        u"continue",
    u"try",    u"catch",     u"finally",   u"throw",    u"return",  u"with",       u"synchronized", u"static",
    u"abstract", u"native",  u"const",     u"public",   u"protected", u"private",  u"var",          u"void",
    u"boolean", u"byte",     u"short",     u"char",     u"int",     u"long",       u"float",        u"double",
    u"this",   u"super",     u"extern",
};

// The columns are text, kind flags, then binary, prefix and postfix priority. Flags add up: + has
// 3 (binary and prefix), with priority 13 between operands and 15 before one; += has 17 (binary
// and assignment).
const PLOperatorInfo g_operatorTable[kOperatorCount] = {
    {u"+", 3, 13, 15, 0},     {u"-", 3, 13, 15, 0},    {u"*", 1, 14, 0, 0},    {u"/", 1, 14, 0, 0},
    {u"%", 1, 14, 0, 0},      {u"&", 1, 11, 0, 0},     {u"|", 1, 10, 0, 0},    {u"^", 1, 9, 0, 0},
    {u"~", 2, 0, 15, 0},      {u">>>", 1, 8, 0, 0},    {u"<<", 1, 8, 0, 0},    {u">>", 1, 8, 0, 0},
    {u"++", 6, 0, 15, 16},    {u"--", 6, 0, 15, 16},   {u"==", 1, 7, 0, 0},    {u"!=", 1, 7, 0, 0},
    {u"<=", 1, 7, 0, 0},      {u"<", 1, 7, 0, 0},      {u">=", 1, 7, 0, 0},    {u">", 1, 7, 0, 0},
    {u"===", 1, 7, 0, 0},     {u"!==", 1, 7, 0, 0},    {u"&&", 9, 6, 0, 0},    {u"||", 9, 5, 0, 0},
    {u"!", 2, 0, 15, 0},      {u"=", 17, 3, 0, 0},     {u"+=", 17, 3, 0, 0},   {u"-=", 17, 3, 0, 0},
    {u"*=", 17, 3, 0, 0},     {u"/=", 17, 3, 0, 0},    {u"%=", 17, 3, 0, 0},   {u"&=", 17, 3, 0, 0},
    {u"|=", 17, 3, 0, 0},     {u"^=", 17, 3, 0, 0},    {u">>>=", 17, 3, 0, 0}, {u"<<=", 17, 3, 0, 0},
    {u">>=", 17, 3, 0, 0},    {u"::", 9, 19, 0, 0},    {u".", 9, 18, 0, 0},    {u".*", 1, 17, 0, 0},
    {u"instanceof", 1, 7, 0, 0}, {u"new", 2, 0, 15, 0}, {u"?", 9, 4, 0, 0},   {u":", 1, 2, 0, 0},
    {u",", 1, 1, 0, 0},       {u";", 4, 0, 0, 0},      {u"->", 1, 0, 0, 0},
};

namespace {

bool Matches(const char16_t* table, const char16_t* text, unsigned length) {
  unsigned i = 0;
  for (; i < length; ++i) {
    // The table text is null-ended, while the token text is bounded by length alone. The null test
    // keeps the loop inside the table text even when the token itself holds a null unit.
    if (table[i] != text[i] || table[i] == 0) {
      return false;
    }
  }
  // Refuses a token that is only the start of an entry: "do" against "double" leaves the loop with
  // 'u' still to come.
  return table[i] == 0;
}

// Keywords by their first letter: the table's indices in order, -1 ended.
struct KeywordIndex {
  // The fullest rows, c and s, hold six keywords. A row has room for eight, and MakeKeywordIndex
  // does not check for a ninth.
  int8_t byLetter[26][8];
  constexpr KeywordIndex() : byLetter() {
    for (auto& row : byLetter) {
      for (auto& cell : row) {
        cell = -1;
      }
    }
  }
};

KeywordIndex MakeKeywordIndex() {
  KeywordIndex index;
  for (int k = 0; k < kKeywordCount; ++k) {
    // Needs every keyword to begin with a lower-case letter, or the row would lie outside the
    // array.
    int letter = g_keywordTexts[k][0] - u'a';
    int slot = 0;
    // Takes the first free slot, so row d becomes 8, 13, 39 (do, default, double) and then -1.
    while (index.byLetter[letter][slot] >= 0) {
      ++slot;
    }
    index.byLetter[letter][slot] = static_cast<int8_t>(k);
  }
  return index;
}

const KeywordIndex g_keywordIndex = MakeKeywordIndex();

}  // namespace

int32_t FindKeyword(const char16_t* text, unsigned length) {
  // The length is tested first so that an empty text is not read; the letter range keeps the row
  // within 0 to 25.
  if (length < 2 || text[0] < u'a' || text[0] > u'z') {
    return -1;
  }
  for (int8_t k : g_keywordIndex.byLetter[text[0] - u'a']) {
    if (k < 0) {
      break;
    }
    if (Matches(g_keywordTexts[k], text, length)) {
      return k;
    }
  }
  return -1;
}

int32_t FindOperator(const char16_t* text, unsigned length) {
  // The longest operator, instanceof, has 10 characters.
  if (length == 0 || length > 10) {
    return -1;
  }
  for (int op = 0; op < kOperatorCount; ++op) {
    // The whole text must match, so > is not found in >>= and the table's order does not affect
    // the result.
    if (Matches(g_operatorTable[op].pszText, text, length)) {
      return op;
    }
  }
  return -1;
}

bool IsOperatorCode(const PLCode* code, int32_t op) {
  return code != nullptr && code->m_nKind == PLCode::kindOperator &&
         static_cast<const PLCodeOperator*>(code)->m_nOperator == op;
}

PLParenthesis* GroupCode(PLCode* code, int32_t bracket) {
  return code != nullptr && code->m_nKind == PLCode::kindGroup &&
                 static_cast<PLParenthesis*>(code)->m_nBracket == bracket
             ? static_cast<PLParenthesis*>(code)
             : nullptr;
}

bool IsRoundGroup(const PLCode* code) {
  return code != nullptr && code->m_nKind == PLCode::kindGroup &&
         static_cast<const PLParenthesis*>(code)->m_nBracket == PLParenthesis::bracketRound;
}

int32_t KeywordOf(const PLCode* code) {
  return code != nullptr && code->m_nKind == PLCode::kindKeyword ? static_cast<const PLCodeControl*>(code)->m_nKeyword
                                                                  : -1;
}

int32_t OperatorOf(const PLCode* code) {
  return code != nullptr && code->m_nKind == PLCode::kindOperator ? static_cast<const PLCodeOperator*>(code)->m_nOperator
                                                                   : -1;
}

bool IsAssignmentAfter(const PLCode* token, int minPrecedence) {
  if (token == nullptr || token->m_nKind != PLCode::kindOperator) {
    return false;
  }
  // The operator value is used as a row number unchecked, so a token must hold a valid PLOperator.
  const PLOperatorInfo& info = g_operatorTable[static_cast<const PLCodeOperator*>(token)->m_nOperator];
  // Assignments have priority 3 and the comparison is strict: an operand read at 2 can be a
  // target, one read at 3 or at 13 (after +) cannot.
  return (info.nFlags & operatorKindAssignment) != 0 && minPrecedence < info.nBinary;
}

bool EndsOperand(const PLCode* token, int right) {
  if (token == nullptr) {
    return true;
  }
  if (token->m_nKind != PLCode::kindOperator) {
    // A bracket group or other non-operator does not end the operand.
    return false;
  }
  const PLOperatorInfo& info = g_operatorTable[static_cast<const PLCodeOperator*>(token)->m_nOperator];
  // Postfix goes first: ++ at 16 still belongs to an operand on the right of * (14), while a
  // semicolon at 0 ends one at any priority from 0 up.
  if ((info.nFlags & operatorKindPostfix) != 0) {
    return right >= info.nPostfix;
  }
  // Equal priority ends the operand, which groups a - b - c from the left; after a + b, a * (14
  // against 13) does not end b. Operators that are prefix only give false.
  return (info.nFlags & operatorKindBinary) != 0 && right >= info.nBinary;
}

bool OnlyReadsOperand(int32_t op) {
  // op is used as a row number, so the -1 that OperatorOf may return must not get here.
  return (g_operatorTable[op].nFlags & operatorKindAssignment) == 0 && op != operatorComma &&
         op != operatorBindThis;
}

int32_t CompoundAssignmentBase(int32_t op) {
  // Spelled out because no single subtraction fits: += is 26 and + is 0, but >>>= is 34 and >>> is
  // 9, since ~ stands between ^ and >>>.
  switch (op) {
    case operatorAssignAdd: return operatorPlus;
    case operatorAssignSubtract: return operatorMinus;
    case operatorAssignMultiply: return operatorMultiply;
    case operatorAssignDivide: return operatorDivide;
    case operatorAssignModulo: return operatorModulo;
    case operatorAssignBitAnd: return operatorBitAnd;
    case operatorAssignBitOr: return operatorBitOr;
    case operatorAssignBitXor: return operatorBitXor;
    case operatorAssignShiftLeft: return operatorShiftLeft;
    case operatorAssignShiftRight: return operatorShiftRight;
    case operatorAssignShiftRightUnsigned: return operatorShiftRightUnsigned;
    default: return -1;
  }
}

}  // namespace Palimor

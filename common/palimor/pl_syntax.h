// The words and operators of Palimor source text: the keyword table (a
// keyword token's value is its index; 43 is the statement marker) and the
// operator table with each operator's kind flags and priorities (a larger
// priority binds tighter).
#pragma once

#include <cstdint>

namespace Palimor {

class PLCode;
class PLParenthesis;

enum PLKeyword : int32_t {
  keywordImport, keywordClass, keywordStruct, keywordFunction, keywordExtends, keywordImplements, keywordFor,
  keywordWhile, keywordDo, keywordIf, keywordElse, keywordSwitch, keywordCase, keywordDefault, keywordBreak,
  keywordContinue, keywordTry, keywordCatch, keywordFinally, keywordThrow, keywordReturn, keywordWith,
  keywordSynchronized, keywordStatic, keywordAbstract, keywordNative, keywordConst, keywordPublic,
  keywordProtected, keywordPrivate, keywordVar, keywordVoid, keywordBoolean, keywordByte, keywordShort,
  keywordChar, keywordInt, keywordLong, keywordFloat, keywordDouble, keywordThis, keywordSuper, keywordExtern,
  keywordStatementMarker,
};
inline constexpr int kKeywordCount = 43;

enum PLOperator : int32_t {
  operatorPlus, operatorMinus, operatorMultiply, operatorDivide, operatorModulo, operatorBitAnd, operatorBitOr,
  operatorBitXor, operatorBitNot, operatorShiftRightUnsigned, operatorShiftLeft, operatorShiftRight,
  operatorIncrement, operatorDecrement, operatorEqual, operatorNotEqual, operatorLessOrEqual, operatorLess,
  operatorGreaterOrEqual, operatorGreater, operatorIdentical, operatorNotIdentical, operatorAnd, operatorOr,
  operatorNot, operatorAssign, operatorAssignAdd, operatorAssignSubtract, operatorAssignMultiply,
  operatorAssignDivide, operatorAssignModulo, operatorAssignBitAnd, operatorAssignBitOr, operatorAssignBitXor,
  operatorAssignShiftRightUnsigned, operatorAssignShiftLeft, operatorAssignShiftRight, operatorScope,
  operatorMember, operatorBindThis, operatorInstanceOf, operatorNew, operatorQuestion, operatorColon,
  operatorComma, operatorSemicolon, operatorArrow,
};
inline constexpr int kOperatorCount = 47;

// Operator kind flags.
enum : uint8_t {
  operatorKindBinary = 1,
  operatorKindPrefix = 2,
  operatorKindPostfix = 4,
  operatorKindSpecial = 8,
  operatorKindAssignment = 16,
};

struct PLOperatorInfo {
  const char16_t* pszText;
  uint8_t nFlags;
  uint8_t nBinary;
  uint8_t nPrefix;
  uint8_t nPostfix;
};

extern const char16_t* const g_keywordTexts[kKeywordCount];
extern const PLOperatorInfo g_operatorTable[kOperatorCount];

// The keyword or operator index of a token text, or -1.
int32_t FindKeyword(const char16_t* text, unsigned length);
int32_t FindOperator(const char16_t* text, unsigned length);

// Whether code is the operator op.
bool IsOperatorCode(const PLCode* code, int32_t op);
// code as a group in the given bracket, or null when it is anything else.
PLParenthesis* GroupCode(PLCode* code, int32_t bracket);
// Whether code is a group in round brackets.
bool IsRoundGroup(const PLCode* code);
// The keyword or operator code is, or -1 when it is another token.
int32_t KeywordOf(const PLCode* code);
int32_t OperatorOf(const PLCode* code);
// Whether token, the one after an operand read at minimum precedence
// minPrecedence, is an assignment (= or a compound one) that takes that
// operand as its target.
bool IsAssignmentAfter(const PLCode* token, int minPrecedence);
// Whether token, the one after an operand, leaves that operand alone to an
// operator whose right side binds at precedence right: what a nested
// evaluation of the right side would stop at before applying anything.
bool EndsOperand(const PLCode* token, int right);
// Operators whose result never is nor holds their right operand: a literal
// may reach them as it is, without its copy.
bool OnlyReadsOperand(int32_t op);
// The operator a compound assignment (such as +=) applies before it
// assigns, or -1 for any other operator (plain = included).
int32_t CompoundAssignmentBase(int32_t op);

}  // namespace Palimor

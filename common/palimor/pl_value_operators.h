// The operator and conversion overrides of the numeric value classes, as a
// list to paste into a class declaration; every binary operator goes through
// the class's own Binary.

#pragma once

// Defines the binary operators of Class through Class::Binary.
#define PL_VALUE_BINARY_OPERATORS(Class)                                                                     \
  PLObject* Class::Multiply(PLContext* c, PLObject* o) { return Binary(c, o, binaryMultiply); }             \
  PLObject* Class::Divide(PLContext* c, PLObject* o) { return Binary(c, o, binaryDivide); }                 \
  PLObject* Class::Modulo(PLContext* c, PLObject* o) { return Binary(c, o, binaryModulo); }                 \
  PLObject* Class::Add(PLContext* c, PLObject* o) { return Binary(c, o, binaryAdd); }                       \
  PLObject* Class::Subtract(PLContext* c, PLObject* o) { return Binary(c, o, binarySubtract); }             \
  PLObject* Class::ShiftLeft(PLContext* c, PLObject* o) { return Binary(c, o, binaryShiftLeft); }           \
  PLObject* Class::ShiftRight(PLContext* c, PLObject* o) { return Binary(c, o, binaryShiftRight); }         \
  PLObject* Class::ShiftRightUnsigned(PLContext* c, PLObject* o) { return Binary(c, o, binaryShiftRightUnsigned); } \
  PLObject* Class::BitAnd(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitAnd); }                 \
  PLObject* Class::BitOr(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitOr); }                   \
  PLObject* Class::BitXor(PLContext* c, PLObject* o) { return Binary(c, o, binaryBitXor); }                 \
  PLObject* Class::IsEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryEqual); }                 \
  PLObject* Class::IsNotEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryNotEqual); }           \
  PLObject* Class::IsGreaterOrEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryGreaterOrEqual); } \
  PLObject* Class::IsGreater(PLContext* c, PLObject* o) { return Binary(c, o, binaryGreater); }             \
  PLObject* Class::IsLessOrEqual(PLContext* c, PLObject* o) { return Binary(c, o, binaryLessOrEqual); }     \
  PLObject* Class::IsLess(PLContext* c, PLObject* o) { return Binary(c, o, binaryLess); }
namespace Palimor {
enum PLBinaryOperator : int;
}

#define PL_VALUE_OVERRIDES                                                                 \
  const char16_t* GetTypeName() override;                                                  \
  PLObject* IsInstanceOfName(const char16_t* name) override;                               \
  bool IsInteger() override;                                                               \
  bool IsNumber() override;                                                                \
  bool IsObject() override;                                                                \
  bool GetInteger(int64_t& value) override;                                                \
  bool GetReal(double& value) override;                                                    \
  bool IsTrue() override;                                                                  \
  bool ToString(SSystem::SString& text) override;                                          \
  bool Equals(PLObject* other) override;                                                   \
  int SetInteger(int64_t value) override;                                                  \
  int SetReal(double value) override;                                                      \
  int SetString(const char16_t* text) override;                                            \
  PLObject* Clone(PLContext* context) override;                                            \
  PLObject* UnaryPlus(PLContext* context) override;                                        \
  PLObject* UnaryMinus(PLContext* context) override;                                       \
  PLObject* BitNot(PLContext* context) override;                                           \
  PLObject* Increment(PLContext* context) override;                                        \
  PLObject* Decrement(PLContext* context) override;                                        \
  PLObject* Multiply(PLContext* context, PLObject* operand) override;                      \
  PLObject* Divide(PLContext* context, PLObject* operand) override;                        \
  PLObject* Modulo(PLContext* context, PLObject* operand) override;                        \
  PLObject* Add(PLContext* context, PLObject* operand) override;                           \
  PLObject* Subtract(PLContext* context, PLObject* operand) override;                      \
  PLObject* ShiftLeft(PLContext* context, PLObject* operand) override;                     \
  PLObject* ShiftRight(PLContext* context, PLObject* operand) override;                    \
  PLObject* ShiftRightUnsigned(PLContext* context, PLObject* operand) override;            \
  PLObject* BitAnd(PLContext* context, PLObject* operand) override;                        \
  PLObject* BitOr(PLContext* context, PLObject* operand) override;                         \
  PLObject* BitXor(PLContext* context, PLObject* operand) override;                        \
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;                       \
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;                    \
  PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand) override;              \
  PLObject* IsGreater(PLContext* context, PLObject* operand) override;                     \
  PLObject* IsLessOrEqual(PLContext* context, PLObject* operand) override;                 \
  PLObject* IsLess(PLContext* context, PLObject* operand) override;                        \
  PLObject* Assign(PLContext* context, PLObject* value) override;                          \
  PLObject* Duplicate(PLContext* context) override;                                        \
  PLObject* CopyForAssign(PLContext* context) override;                                    \
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;             \
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;              \
  int AssignFrom(PLContext* context, PLObject* source) override;                           \
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;              \
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;              \
                                                                                           \
 private:                                                                                  \
  PLObject* Binary(PLContext* context, PLObject* operand, PLBinaryOperator op);            \
                                                                                           \
 public:

// The classes of Number, Integer and boolean values: construction, default
// instances, instance tests, casts and the bit-conversion functions, through
// expressions and through the class operations directly.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_number_class.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;

// Adds one helper to the shared expression fixture, so the tests below can compare the class and
// the text of a result in one string. The class matters because 100 as a byte and 100 as an int
// have the same text.
class PLNumberClassTest : public PalimorTest::ExpressionTest {
 protected:
  // "<class name>:<text>" of what a class operation made, "null" for none.
  std::string Described(PLObject* value) {
    // A cast that refuses its source answers null, so the tables can expect a refusal as the plain
    // text "null".
    if (value == nullptr) {
      return "null";
    }
    // A value without a class is described with "-" in place of the name, which keeps the null
    // class from being dereferenced.
    std::string owner = value->GetClass() != nullptr ? ZorvikTest::Utf8(value->GetClass()->GetNameString()) : "-";
    return owner + ":" + TextOf(value);
  }
};

// Bit patterns from IEEE 754 (computed with Python's struct module).
TEST_F(PLNumberClassTest, ExpressionsOnTheNumberClasses) {
  // The value is the text of the result or, when the expression raises, "raised: " followed by the
  // message.
  struct Row {
    const char* source;
    const char* value;
  };
  // Integer results wrap to the width of their class: 300 - 256 = 44 as a byte, 70000 - 65536 =
  // 4464 as a short, 3000000000 - 4294967296 = -1294967296 as a Number. Reals round half to even,
  // so 2.5 gives 2 and 3.5 gives 4. Division truncates toward zero and the remainder takes the
  // sign of the left side: -7 / 2 is -3, and -3 * 2 + -1 is -7 again. The left operand picks the
  // operator, which is why true + 1 and 1 + true differ; in the second, true counts as -1.
  const Row rows[] = {
      {"new Integer(5)", "5"},
      {"new byte(300)", "44"},
      {"new char(-1)", "65535"},
      {"new int(2.5)", "2"},
      {"new long(\"12\")", "12"},
      {"new Number(7)", "7"},
      {"new double(\"2.5\")", "2.5"},
      {"new boolean(5)", "true"},
      {"new boolean(0)", "false"},
      {"new Integer()", "0"},
      {"new boolean()", "false"},
      {"new Integer(1, 2)", "raised: Integer の構築引数が多すぎます"},
      {"new Number(1, 2)", "raised: Number の構築引数が多すぎます"},
      {"new int(null)", "raised: int の初期値が不正です"},
      {"new Number(null)", "raised: Number の初期値が不正です"},
      {"new boolean(null)", "raised: boolean の初期値が不正です"},
      {"(byte)300", "44"},
      {"(short)70000", "4464"},
      {"(int)2.5", "2"},
      {"(int)3.5", "4"},
      {"(long)true", "-1"},
      {"(boolean)0", "false"},
      {"(boolean)\"\"", "false"},
      {"(boolean)\"a\"", "true"},
      {"(Number)3000000000", "-1294967296"},
      {"-new char(1)", "65535"},
      {"new Integer(7) % 2.5", "1"},
      {"new Integer(7) / 2", "3"},
      {"new Integer(-7) / 2", "-3"},
      {"new Integer(-7) % 2", "-1"},
      {"7.5 % 2", "0"},
      {"true + 1", "2"},
      {"1 + true", "0"},
      {"Number.doubleToLongBits(1.0)", "4607182418800017408"},
      {"double.doubleToLongBits(-2.5)", "-4610560118520545280"},
      {"Number.floatToIntBits(1.5)", "1069547520"},
      {"float.floatToIntBits(-0.1)", "-1110651699"},
            {"Integer.longBitsToDouble(4611686018427387904)", "2."},
      {"long.intBitsToFloat(1078530011)", "3.141592741"},
      {"Number.intBitsToFloat(0xBF800000)", "-1."},
      {"Number.longBitsToDouble(null)", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      // A missing argument counts as 0.
      {"Number.floatToIntBits()", "0"},
      {"double.doubleToLongBits()", "0"},
      {"Integer.longBitsToDouble()", "0."},
      {"long.intBitsToFloat()", "0."},
  };
  // The rows share one context, and rows that raise stand between rows that don't, so an exception
  // must not carry over into the next expression.
  for (const Row& row : rows) {
    EXPECT_EQ(row.value, Eval(row.source)) << row.source;
  }
  EXPECT_EQ("raised: floatToIntBits メンバが見つかりません", Eval("Integer.floatToIntBits(1.5)"))
      << "the Integer classes carry only the two conversions to reals";
  // A native called with a null slot reads it as 0.
  EXPECT_EQ("0.", CallDirectly(u"Number", u"longBitsToDouble", nullptr, {nullptr}));
}

// Constructors, casts, sub-type wrap, the operators of each left operand
// kind, shift counts and the bit conversions against an independent model.
TEST_F(PLNumberClassTest, ExpressionsMatchTheReference) { ExpectReferenceResults("number"); }

TEST_F(PLNumberClassTest, IncrementWrapsInTheClassType) {
  // The variable has to exist before the expressions assign to it. CreateMember hands back a
  // reference, which is released here.
  context->ReleaseObject(machine->CreateMember(context, u"b", context->NewPointer(nullptr, nullptr)));
  EXPECT_EQ("127", Eval("b = new byte(127)"));
  // 127 + 1 = 128 doesn't fit a signed byte and becomes 128 - 256 = -128; a result widened to int
  // would read 128.
  EXPECT_EQ("-128", Eval("++b"));
}

// Implicit casts (flag 0) keep a value only where it fits unchanged;
// explicit ones (flag 1) convert.
TEST_F(PLNumberClassTest, CastsByFlag) {
  // The source is built by a function, so that a row creates its object when its turn comes and
  // the loop can release it straight after.
  struct Row {
    const char16_t* type;
    PLObject* (*make)(Palimor::PLContext*);
    int flag;
    const char* made;
  };
  using Palimor::PLContext;
  // 1 << 40 shows both paths to Number: flag 0 turns it into a real that keeps the value, flag 1
  // keeps the low 32 bits, which are 0. The trailing point in "-2147483648." marks a real too. For
  // boolean, flag 0 takes the integer 2 as true but refuses the real 0.5.
  const Row rows[] = {
      {u"byte", [](PLContext* c) { return c->NewNumber(300); }, 0, "null"},
      {u"byte", [](PLContext* c) { return c->NewNumber(300); }, 1, "byte:44"},
      {u"byte", [](PLContext* c) { return c->NewNumber(100); }, 0, "byte:100"},
      {u"int", [](PLContext* c) { return c->NewReal(2.5); }, 0, "null"},
      {u"int", [](PLContext* c) { return c->NewReal(2.5); }, 1, "Integer:2"},
      {u"Number", [](PLContext* c) { return c->NewInteger(int64_t{1} << 40, Palimor::integerInt64); }, 0,
       "Number:1.099511627776E+12"},
      {u"Number", [](PLContext* c) { return c->NewInteger(int64_t{1} << 40, Palimor::integerInt64); }, 1,
       "Number:0"},
      {u"Number", [](PLContext* c) { return c->NewInteger(-2147483648LL, Palimor::integerInt64); }, 0,
       "Number:-2147483648."},
      {u"Number", [](PLContext* c) { return c->NewString(u"2.5"); }, 0, "Number:2.5"},
      {u"boolean", [](PLContext* c) { return c->NewNumber(2); }, 0, "boolean:true"},
      {u"boolean", [](PLContext* c) { return c->NewReal(0.5); }, 0, "null"},
      {u"boolean", [](PLContext* c) { return c->NewReal(0.5); }, 1, "boolean:true"},
      {u"boolean", [](PLContext* c) { return c->NewPointer(nullptr, nullptr); }, 0, "boolean:false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ZorvikTest::Utf8(row.type) + " flag " + std::to_string(row.flag));
    PLObject* source = row.make(context);
    // The cast leaves the caller's reference to the source alone, so the source is still released
    // below, whether or not the cast succeeded.
    EXPECT_EQ(row.made, Described(ClassNamed(row.type)->CastObject(context, source, row.flag)));
    context->ReleaseObject(source);
  }
  // With no source at all, int answers null even for an explicit cast, while boolean makes false
  // even for an implicit one.
  EXPECT_EQ("null", Described(ClassNamed(u"int")->CastObject(context, nullptr, 1)));
  EXPECT_EQ("boolean:false", Described(ClassNamed(u"boolean")->CastObject(context, nullptr, 0)));
}

// While Integers are read as Numbers, a cast to an integer class makes a
// Number, whose value the cast reads back as a Number's (an array of int
// converts what it stores this way).
TEST_F(PLNumberClassTest, CastsWhileIntegersAreNumbers) {
  context->SetOptions(Palimor::PLContext::optionIntegerAsNumber);
  // 100 fits both types unchanged, so the implicit and the explicit cast must agree.
  for (int flag : {0, 1}) {
    for (const char16_t* type : {u"int", u"long"}) {
      SCOPED_TRACE(ZorvikTest::Utf8(type) + " flag " + std::to_string(flag));
      PLObject* source = context->NewNumber(100);
      // The class name is expected as it was asked for, "int" included, whereas the same class
      // gives "Integer" in the table of the test above.
      EXPECT_EQ(ZorvikTest::Utf8(type) + ":100", Described(ClassNamed(type)->CastObject(context, source, flag)));
      context->ReleaseObject(source);
    }
  }
}

TEST_F(PLNumberClassTest, InstanceTestsAndDefaults) {
  PLObject* real = context->NewReal(2.5);
  PLObject* integer = context->NewNumber(2);
  PLObject* text = context->NewString(u"x");
  PLObject* empty = context->NewPointer(nullptr, nullptr);
  Palimor::PLClass* intClass = ClassNamed(u"int");
  EXPECT_TRUE(intClass->IsInstance(integer));
  EXPECT_FALSE(intClass->IsInstance(real));
  // The flag 1 asks whether an explicit cast would do: 2.5 can be converted to 2, so the real that
  // was refused above now passes.
  EXPECT_TRUE(intClass->IsInstance(real, 1));
  EXPECT_FALSE(intClass->IsInstance(nullptr));
  EXPECT_TRUE(ClassNamed(u"double")->IsInstance(text)) << "a String has a real value";
  EXPECT_FALSE(ClassNamed(u"double")->IsInstance(empty));
  // Null passes for boolean but not for int, in line with the casts of null, which give false and
  // null.
  EXPECT_TRUE(ClassNamed(u"boolean")->IsInstance(nullptr));
  EXPECT_EQ("short:0", Described(ClassNamed(u"short")->NewDefaultInstance(context)));
  EXPECT_EQ("float:0.", Described(ClassNamed(u"float")->NewDefaultInstance(context)));
  EXPECT_EQ("boolean:false", Described(ClassNamed(u"boolean")->NewDefaultInstance(context)));
  // The text and class name don't show how the value is stored, so the object is kept to ask for
  // its integer type: a char is an unsigned 16-bit integer. The static_cast relies on the default
  // instance being a PLInteger.
  PLObject* made = ClassNamed(u"char")->NewDefaultInstance(context);
  EXPECT_EQ(Palimor::integerUint16, static_cast<Palimor::PLInteger*>(made)->GetIntegerType());
  context->ReleaseObject(made);
  for (PLObject* value : {real, integer, text, empty}) {
    context->ReleaseObject(value);
  }
  // A failed instance test is an ordinary answer and must not leave an exception behind in the
  // context.
  EXPECT_FALSE(context->HasException());
}

}  // namespace

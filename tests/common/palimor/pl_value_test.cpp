// The value objects: Number, boolean, Integer and String conversions,
// operators, texts and their binary and XML records, hostile records too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_string.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

// Builds script values on the machine's context and turns results into short strings such as
// "I:3", so a row of a table can check kind, value and raised message in one comparison. Each
// maker hands its caller a reference; Apply and Describe use up the ones they are given, and what
// goes through neither is released by the test itself.
class PLValueTest : public PalimorTest::MachineTest {
 protected:
  // Gives a Number in integer mode, shown as "N"; R below gives one in real mode, shown as "R",
  // even for a whole value like 2.0.
  PLObject* N(int32_t value) { return context->NewNumber(value); }
  PLObject* R(double value) { return context->NewReal(value); }
  // The type sets the width at which the value wraps; without one it is 64 bits.
  PLObject* I(int64_t value, int32_t type = Palimor::integerInt64) { return context->NewInteger(value, type); }
  PLObject* B(bool value) { return context->NewBoolean(value); }
  PLObject* S(const char16_t* text) { return context->NewString(text); }

  // "<kind>:<text>" of a result (released), "null" for none; both operands
  // are released.
  std::string Apply(PLObject* left, const std::string& op, PLObject* right) {
    // An operator outside this list leaves the result null, which Describe reports like an
    // operator that returned nothing.
    PLObject* result = nullptr;
    if (op == "*") result = left->Multiply(context, right);
    else if (op == "/") result = left->Divide(context, right);
    else if (op == "%") result = left->Modulo(context, right);
    else if (op == "+") result = left->Add(context, right);
    else if (op == "-") result = left->Subtract(context, right);
    else if (op == "<<") result = left->ShiftLeft(context, right);
    else if (op == ">>") result = left->ShiftRight(context, right);
    else if (op == ">>>") result = left->ShiftRightUnsigned(context, right);
    else if (op == "&") result = left->BitAnd(context, right);
    else if (op == "|") result = left->BitOr(context, right);
    else if (op == "^") result = left->BitXor(context, right);
    else if (op == "==") result = left->IsEqual(context, right);
    else if (op == "!=") result = left->IsNotEqual(context, right);
    else if (op == ">=") result = left->IsGreaterOrEqual(context, right);
    else if (op == ">") result = left->IsGreater(context, right);
    else if (op == "<=") result = left->IsLessOrEqual(context, right);
    else if (op == "<") result = left->IsLess(context, right);
    // The operands go before the result is looked at, so a result has to hold a reference of its
    // own.
    context->ReleaseObject(left);
    context->ReleaseObject(right);
    return Describe(result);
  }
  // Uses up the reference it is given. A caller that needs the object afterwards passes
  // PLObject::Retain of it, as the conversion tests do.
  std::string Describe(PLObject* result) {
    if (result == nullptr) {
      // A null result alone does not tell an unsupported pair of operands from a raised error; the
      // pending message does, giving "null" or "raised:" with the text.
      std::string message = TakeMessage();
      return message.empty() ? "null" : "raised:" + message;
    }
    // Indexed by type code, so the order has to follow codes 0 to 3: Number, Integer, boolean,
    // String. Other codes show as "?".
    static const char* kKinds[] = {"N", "I", "B", "S"};
    std::string kind = result->GetTypeCode() < 4 ? kKinds[result->GetTypeCode()] : "?";
    // Both modes of a Number share one type code, so the mode is asked for separately; 7 / 2 on
    // Numbers has to show as "R:3.5", not "N:3.5".
    if (result->GetTypeCode() == Palimor::typeNumber && !result->IsInteger()) {
      kind = "R";
    }
    return kind + ":" + TextOf(result);
  }
};

// The kind of a result follows the operator and both operands. Numbers add to an Integer but
// divide to a real, Integers divide with truncation toward zero (-7 / 2 is -3, remainder -1), and
// a real divisor makes the quotient real. Modulo rounds its operands to integers first: 7.5 % 2 is
// 8 % 2, so 0, and 7 % 2.5 is 7 % 2, so 1.
TEST_F(PLValueTest, NumberIntegerBooleanOperators) {
  struct Row {
    PLObject* left;
    const char* op;
    PLObject* right;
    const char* expected;
  };
  // The boolean sums fit true counting as 1 on the left and as -1 on the right: true + 1 is 2, 1 +
  // true is 0, true + true is 0. A shift by 64 moves every bit out, leaving 0 or the sign, while a
  // count of 256 acts as 0. INT64_MIN divided by -1 has no 64-bit answer and is undefined in C++,
  // so the operators have to treat it apart: the quotient wraps back to INT64_MIN and the
  // remainder is 0.
  const std::vector<Row> rows = {
      {N(1), "+", N(2), "I:3"},
      {N(6), "*", N(7), "I:42"},
      {N(7), "/", N(2), "R:3.5"},
      // Division by zero is infinite, and prints as such.
      {N(1), "/", N(0), "R:inf"},
      {R(7.5), "%", N(2), "I:0"},
      {I(7), "%", R(2.5), "I:1"},
      {I(7), "/", N(2), "I:3"},
      {I(-7), "/", N(2), "I:-3"},
      {I(-7), "%", N(2), "I:-1"},
      {I(7), "/", R(2.0), "R:3.5"},
      {I(1), "/", I(0), "raised:零除算エラー"},
      {I(1), "%", I(0), "raised:零除算エラー"},
      {N(1), "%", N(0), "raised:零除算エラー"},
      {I(INT64_MIN), "/", I(-1), "I:-9223372036854775808"},
      {I(INT64_MIN), "%", I(-1), "I:0"},
      {I(INT64_MAX), "+", I(1), "I:-9223372036854775808"},
      {B(true), "+", N(1), "I:2"},
      {I(1), "+", B(true), "I:0"},
      {B(true), "+", B(true), "I:0"},
      {B(true), "==", B(true), "B:true"},
      {B(false), "!=", B(true), "B:true"},
      {B(true), "==", N(1), "B:true"},
      {I(1), "<<", I(64), "I:0"},
      {I(-8), ">>", I(64), "I:-1"},
      {I(1), "<<", I(256), "I:1"},
      {I(-1), ">>>", I(60), "I:15"},
      {N(6), "&", N(3), "I:2"},
      {N(1), "|", N(2), "I:3"},
      {N(1), "^", N(3), "I:2"},
      {N(2), "==", R(2.0), "B:true"},
      {I(2), "<", R(2.5), "B:true"},
      {I(-1), ">", I(0), "B:false"},
      {R(NAN), "==", R(NAN), "B:false"},
      {R(NAN), "!=", R(NAN), "B:true"},
      {N(1), "+", S(u"x"), "S:1x"},
      {I(2), "+", S(u"y"), "S:2y"},
      {N(1), "*", S(u"x"), "R:0."},
      {N(1), "<<", new PalimorTest::BareObject, "null"},
      {I(1), "+", new PalimorTest::BareObject, "null"},
  };
  // The operands of all rows exist before the first one runs, and Apply releases them, so a row
  // can be used once.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.op) + " " + row.expected);
    EXPECT_EQ(row.expected, Apply(row.left, row.op, row.right));
  }
}

TEST_F(PLValueTest, NumberConversionsAndModes) {
  PLObject* big = R(3e9);
  int64_t integer;
  ASSERT_TRUE(big->GetInteger(integer));
  // A Number read as an integer wraps to 32 bits: 3000000000 - 4294967296 is -1294967296.
  EXPECT_EQ(-1294967296, integer);
  // The lowest 32-bit value is accepted but kept in real mode; integer mode starts one above it,
  // at -2147483647.
  EXPECT_EQ(0, big->SetInteger(-2147483648LL));
  EXPECT_FALSE(big->IsInteger());
  EXPECT_EQ(0, big->SetInteger(-2147483647));
  EXPECT_TRUE(big->IsInteger());
  context->ReleaseObject(big);

  PLObject* two = N(2);
  PLObject* twoReal = R(2.0);
  PLObject* twoInteger = I(2);
  // The script's == compares values across modes. Equals is stricter between two Numbers, where
  // the mode counts, yet an Integer equals a Number of either mode.
  EXPECT_EQ("B:true", Describe(two->IsEqual(context, twoReal)));
  EXPECT_FALSE(two->Equals(twoReal));
  EXPECT_TRUE(two->Equals(twoInteger));
  EXPECT_TRUE(twoInteger->Equals(twoReal));
  // A clone of an integer-mode Number comes out in real mode, and a whole real prints with a
  // trailing point.
  EXPECT_EQ("R:2.", Describe(two->Clone(context)));
  for (PLObject* object : {two, twoReal, twoInteger}) {
    context->ReleaseObject(object);
  }
  // Rounding to integers is to even.
  for (auto [real, expected] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1e300, 0}}) {
    // 2.5 goes down to 2 and 3.5 up to 4. A real far outside the integer range, 1e300, reads as 0
    // and not as the nearest limit, and the call still returns true.
    PLObject* number = R(real);
    ASSERT_TRUE(number->GetInteger(integer));
    EXPECT_EQ(expected, integer) << real;
    context->ReleaseObject(number);
  }
  PLObject* number = N(0);
  // The leading 1.5 is stored and the "x" dropped. The 1 returned reports the imperfect
  // conversion; it does not mean that the Number kept its old value.
  EXPECT_EQ(1, number->SetString(u"1.5x"));
  EXPECT_EQ("R:1.5", Describe(PLObject::Retain(number)));
  context->ReleaseObject(number);
}

TEST_F(PLValueTest, IntegerTypesWrapInPlace) {
  PLObject* byte = I(127, Palimor::integerInt8);
  // Increment changes the object and also returns a reference, which has to be released apart from
  // the one held in the variable.
  context->ReleaseObject(byte->Increment(context));
  EXPECT_EQ("I:-128", Describe(byte));
  PLObject* character = I(1, Palimor::integerUint16);
  // Minus and complement wrap to the operand's 16 bits and leave the operand alone: it still holds
  // 1 for the second line, since the complement of 65535 would be 0 and not 65534.
  EXPECT_EQ("I:65535", Describe(character->UnaryMinus(context)));
  EXPECT_EQ("I:65534", Describe(character->BitNot(context)));
  context->ReleaseObject(character);
  PLObject* integer = I(0, Palimor::integerInt8);
  // A lost fraction returns 1, a wrap returns 0: 2.5 is stored as 2, and 300 as 300 - 256 = 44 in
  // eight bits.
  EXPECT_EQ(1, integer->SetReal(2.5));
  EXPECT_EQ("I:2", Describe(PLObject::Retain(integer)));
  EXPECT_EQ(0, integer->SetReal(300.0));
  EXPECT_EQ("I:44", Describe(PLObject::Retain(integer)));
  PLObject* object = new PalimorTest::BareObject;
  // Each kind of target refuses an object it cannot convert with a null result and a message of
  // its own.
  for (auto [target, message] : {std::pair{I(5), "整数へ変換できません"}, {N(1), "数値へ変換できません"},
                                 {S(u""), "文字列へ変換できません"}}) {
    EXPECT_EQ(nullptr, target->Assign(context, object));
    EXPECT_EQ(message, TakeMessage());
    context->ReleaseObject(target);
  }
  context->ReleaseObject(object);
  context->ReleaseObject(integer);
}

TEST_F(PLValueTest, StringOperators) {
  struct Row {
    PLObject* left;
    const char* op;
    PLObject* right;
    const char* expected;
  };
  // Multiplying repeats the text, and a negative count repeats it reversed: "ab" * -2 is "ba"
  // twice. Ordering goes unit by unit with a prefix before the longer text, so "ab" < "abc" but
  // "b" > "abc". The count 0x7FFFFFFF has to be refused from the computed length, before any text
  // of that size is built.
  const std::vector<Row> rows = {
      {S(u"ab"), "*", N(3), "S:ababab"},
      {S(u"ab"), "*", N(-2), "S:baba"},
      {S(u"ab"), "*", N(0), "S:"},
      {S(u"ab"), "+", N(1), "S:ab1"},
      {S(u"ab"), "<", S(u"abc"), "B:true"},
      {S(u"b"), ">", S(u"abc"), "B:true"},
      {S(u"a"), "<=", new PalimorTest::BareObject, "B:false"},
      {S(u"1"), "==", N(1), "B:true"},
      {S(u"1"), "!=", N(1), "B:false"},
      {S(u"x"), "==", context->NewPointer(nullptr, nullptr), "B:false"},
      {S(u"x"), "!=", context->NewPointer(nullptr, nullptr), "B:true"},
      {S(u"ab"), "*", I(0x7FFFFFFF), "raised:文字列長が制限を超えています"},
      {S(u"ab"), "-", N(1), "raised:未定義の - 演算子です"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.op) + " " + row.expected);
    EXPECT_EQ(row.expected, Apply(row.left, row.op, row.right));
  }
  PLObject* abc = S(u"abc");
  EXPECT_EQ("S:cba", Describe(abc->UnaryMinus(context)));
  context->ReleaseObject(abc);
}

// A host may lower the length limit: operations and records past it fail,
// those up to it still work, and a limit above the cap is the cap.
TEST_F(PLValueTest, LoweredLengthLimitBindsOperationsAndRecords) {
  // The limit is static and outlives the test. Restoring it in a destructor also covers an early
  // return; otherwise later tests would run with six units.
  struct LimitScope {
    explicit LimitScope(uint32_t units) { Palimor::PLString::SetLengthLimit(units); }
    ~LimitScope() { Palimor::PLString::SetLengthLimit(SSystem::kMaxScriptStringUnits); }
  } limit(6);
  // Exactly six units pass, by repeating (2 * 3) and by joining (4 + 2); the neighbouring rows ask
  // for eight and seven and are refused.
  EXPECT_EQ("S:ababab", Apply(S(u"ab"), "*", N(3)));
  EXPECT_EQ("raised:文字列長が制限を超えています", Apply(S(u"ab"), "*", N(4)));
  EXPECT_EQ("S:abcdef", Apply(S(u"abcd"), "+", S(u"ef")));
  EXPECT_EQ("raised:文字列長が制限を超えています", Apply(S(u"abcd"), "+", S(u"efg")));
  SSystem::SSmartBuffer buffer;
  // A record is a 32-bit little-endian count of units followed by the 16-bit units. This one is
  // complete and well formed, so the limit of six is the one reason to refuse it.
  const unsigned char seven[] = {7, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0};
  buffer.Write(seven, sizeof(seven));
  buffer.Seek(0, 0);
  PLObject* target = S(u"keep");
  EXPECT_EQ(1, target->ReadBinary(context, &buffer));
  EXPECT_EQ("S:keep", Describe(target));
  Palimor::PLString::SetLengthLimit(UINT32_MAX);
  EXPECT_EQ(SSystem::kMaxScriptStringUnits, Palimor::PLString::GetLengthLimit());
}

TEST_F(PLValueTest, StringNumbersAndTruth) {
  struct Row {
    const char16_t* text;
    int64_t integer;
  };
  // Reading stops at the first unit that fits no number, and spaces are skipped even between
  // digits, so "1 2" is 12. A text without digits gives INT64_MIN while GetInteger still returns
  // true, so callers have to look at the value.
  const Row rows[] = {{u"", INT64_MIN}, {u"12abc", 12}, {u" -7", -7}, {u"1 2", 12}, {u"abc", INT64_MIN}, {u"-", INT64_MIN}};
  for (const Row& row : rows) {
    PLObject* text = S(row.text);
    int64_t value;
    ASSERT_TRUE(text->GetInteger(value));
    EXPECT_EQ(row.integer, value) << PalimorTest::U8(row.text);
    // Truth depends on the text being non-empty, not on its number: "abc" and "-" are true.
    EXPECT_EQ(row.text[0] != 0, text->IsTrue());
    context->ReleaseObject(text);
  }
}

// A concatenation ends at the first 0 unit of the joined text, however its
// parts were made (a concatenation's own result, a host's write through
// GetText after it, a setter, an assignment, a record), appended in place or
// into a new String; a String used as a part is never changed by it.
TEST_F(PLValueTest, ConcatenationsEndAtTheFirstZeroWhateverMadeTheParts) {
  using Palimor::PLString;
  // The length is given because the constructor would otherwise stop at the 0 and keep just "ab".
  const std::u16string zeroed(u"ab\0cd", 5);
  // Each maker gives a String whose full text is the row's head or tail.
  using Maker = PLString* (*)(PLContext*, const std::u16string&);
  // A plain function pointer, so the lambdas below can capture nothing and get the context as an
  // argument.
  struct Way {
    const char* name;
    Maker make;
  };
  static const Way kWays[] = {
      {"new", [](PLContext* c, const std::u16string& t) {
         return static_cast<PLString*>(c->NewString(t.c_str(), static_cast<int>(t.size())));
       }},
      // A concatenation's result (which knows it holds no 0 unit), then
      // written by a host through GetText.
      {"concatenated then written", [](PLContext* c, const std::u16string& t) {
         PLObject* left = c->NewString(u"q");
         PLObject* right = c->NewString(u"r");
         auto* made = static_cast<PLString*>(left->Add(c, right));
         c->ReleaseObject(left);
         c->ReleaseObject(right);
         // GetText hands out the text itself, so this write passes by the String's own operators.
         // Anything the concatenation noted about zeros has to be void afterwards, or a later join
         // would run past the 0.
         made->GetText().Assign(t.c_str(), static_cast<int>(t.size()));
         return made;
       }},
      // A concatenation's result grown in place, then written by a host.
      {"appended then written", [](PLContext* c, const std::u16string& t) {
         auto* made = static_cast<PLString*>(c->NewString(u"q"));
         PLObject* right = c->NewString(u"r");
         c->ReleaseObject(made->AddInPlace(c, right));
         c->ReleaseObject(right);
         // Replaces the whole SString through the reference, where the maker above calls Assign on
         // it.
         made->GetText() = SSystem::SString(t.c_str(), static_cast<int>(t.size()));
         return made;
       }},
      // Assigned from a String that holds the text.
      {"assigned", [](PLContext* c, const std::u16string& t) {
         auto* made = static_cast<PLString*>(c->NewString(u"old"));
         // The setter runs first so that Assign has to replace both the text and whatever the
         // setter noted about it.
         made->SetString(u"plain");
         PLObject* source = c->NewString(t.c_str(), static_cast<int>(t.size()));
         c->ReleaseObject(made->Assign(c, source));
         c->ReleaseObject(source);
         return made;
       }},
      // Read back from its binary record over a concatenation's result.
      {"read from a record", [](PLContext* c, const std::u16string& t) {
         PLObject* written = c->NewString(t.c_str(), static_cast<int>(t.size()));
         SSystem::SSmartBuffer buffer;
         written->WriteBinary(c, &buffer);
         c->ReleaseObject(written);
         buffer.Seek(0, 0);
         PLObject* left = c->NewString(u"q");
         PLObject* right = c->NewString(u"r");
         auto* made = static_cast<PLString*>(left->Add(c, right));
         c->ReleaseObject(left);
         c->ReleaseObject(right);
         // The target is a concatenation's result on purpose: the record may bring a 0 into a
         // String that was known to have none.
         made->ReadBinary(c, &buffer);
         return made;
       }},
  };
  struct Row {
    std::u16string head;
    std::u16string tail;
    std::u16string joined;
  };
  const std::u16string longText(100003, u'w');
  std::u16string longZeroed = longText;
  // Puts the 0 close to the end of a long text, so the join has to find it far from the start; the
  // 100001 units before it remain.
  longZeroed[100001] = 0;
  const Row rows[] = {
      {u"", u"", u""},
      {u"", u"x", u"x"},
      {u"x", u"", u"x"},
      {u"xy", u"z", u"xyz"},
      {zeroed, u"z", u"ab"},
      {u"z", zeroed, u"zab"},
      {zeroed, zeroed, u"ab"},
      {std::u16string(u"\0", 1), u"z", u""},
      {longText, u"!", longText + u"!"},
      {longZeroed, u"!", longText.substr(0, 100001)},
      {u"!", longZeroed, u"!" + longText.substr(0, 100001)},
  };
  // Five ways for the head, five for the tail, eleven rows and both forms of joining make 550
  // joins.
  for (const Way& headWay : kWays) {
    for (const Way& tailWay : kWays) {
      for (const Row& row : rows) {
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(std::string(headWay.name) + " + " + tailWay.name + (inPlace ? " in place, " : ", ") +
                       std::to_string(row.head.size()) + " + " + std::to_string(row.tail.size()) + " units");
          PLString* head = headWay.make(context, row.head);
          PLString* tail = tailWay.make(context, row.tail);
          PLObject* result = inPlace ? head->AddInPlace(context, tail) : head->Add(context, tail);
          ASSERT_NE(nullptr, result);
          const SSystem::SString& text = static_cast<PLString*>(result)->GetText();
          // Compares by pointer and length, so units left behind a 0 would show up as a
          // difference.
          EXPECT_EQ(row.joined, std::u16string(text.GetString(), text.GetLength()));
          EXPECT_EQ(inPlace, result == head);
          // The tail is a part, never changed.
          EXPECT_EQ(row.tail, std::u16string(tail->GetText().GetString(), tail->GetText().GetLength()));
          // A result's next concatenation ends where it ends, too.
          PLObject* bang = context->NewString(u"?");
          // Joins once more to show that the stored length was cut as well: "ab\0cd" + "z" gives
          // "ab", and adding "?" has to give "ab?".
          PLObject* again = result->Add(context, bang);
          EXPECT_EQ(row.joined + u"?", std::u16string(static_cast<PLString*>(again)->GetText().GetString(),
                                                       static_cast<PLString*>(again)->GetText().GetLength()));
          // In place, result and head are one object holding two references, so releasing both is
          // right in either form.
          for (PLObject* value : {result, again, bang, static_cast<PLObject*>(head), static_cast<PLObject*>(tail)}) {
            context->ReleaseObject(value);
          }
        }
      }
    }
  }
}

// Records written and read back keep value and kind.
TEST_F(PLValueTest, BinaryAndXmlRecordsRoundTrip) {
  struct Row {
    PLObject* written;
    PLObject* read;
    const char* expected;
  };
  // Each target starts with another value, and the Number targets also in the other mode, so a
  // pass needs the record to carry both. The String holds a control unit and units above 8 bits.
  const std::vector<Row> rows = {
      {N(-5), R(0), "N:-5"},
      {R(2.25), N(0), "R:2.25"},
      {I(-3, Palimor::integerInt16), I(0), "I:-3"},
      {B(true), B(false), "B:true"},
      {S(u"日本\x01"), S(u""), "S:日本\x01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    SSystem::SSmartBuffer buffer;
    ASSERT_EQ(0, row.written->WriteBinary(context, &buffer));
    buffer.Seek(0, 0);
    ASSERT_EQ(0, row.read->ReadBinary(context, &buffer));
    // Retained because the target is still needed for the clone below and is released at the end
    // of the turn.
    EXPECT_EQ(row.expected, Describe(PLObject::Retain(row.read)));
    SSystem::SXMLDocument element;
    ASSERT_EQ(0, row.written->WriteXml(context, &element));
    PLObject* fresh = row.read->Clone(context);
    ASSERT_EQ(0, fresh->ReadXml(context, &element));
    EXPECT_EQ(row.expected, Describe(fresh));
    context->ReleaseObject(row.written);
    context->ReleaseObject(row.read);
  }
  // The binary form of 'AB'.
  SSystem::SSmartBuffer buffer;
  PLObject* ab = S(u"AB");
  ASSERT_EQ(0, ab->WriteBinary(context, &buffer));
  context->ReleaseObject(ab);
  buffer.Seek(0, 0);
  unsigned char bytes[16] = {};
  // Asks for 16 bytes and gets 8, a four-byte count and two units of two bytes, so no terminator
  // or padding follows.
  ASSERT_EQ(8u, buffer.Read(bytes, sizeof(bytes)));
  const unsigned char expected[] = {2, 0, 0, 0, 0x41, 0, 0x42, 0};
  EXPECT_EQ(0, memcmp(expected, bytes, 8));
}

// Short, oversized and out-of-range records fail and change nothing.
TEST_F(PLValueTest, HostileRecordsFailCleanly) {
  struct Row {
    std::vector<unsigned char> bytes;
    PLObject* target;
    const char* unchanged;
  };
  // The String rows claim 0x7FFFFFFF units, 0x10000000 units, or 3 units with three bytes present,
  // and the last one ends inside the count. The first Integer row holds a full value but type 9,
  // the second has no type; the Number rows end too early.
  const std::vector<Row> rows = {
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, S(u"keep"), "S:keep"},
      {{0x00, 0x00, 0x00, 0x10, 'a', 0}, S(u"keep"), "S:keep"},
      {{3, 0, 0, 0, 'a', 0, 'b'}, S(u"keep"), "S:keep"},
      {{1, 0}, S(u"keep"), "S:keep"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, I(5), "I:5"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, I(5), "I:5"},
      {{1, 2, 0}, N(5), "N:5"},
      {{0, 1, 2, 3}, N(5), "N:5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unchanged);
    SSystem::SSmartBuffer buffer;
    buffer.Write(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
    buffer.Seek(0, 0);
    // 1 is failure, where the round trip expects 0. The target must stay untouched even when the
    // value was read before the fault appeared, as with the Integer rows, so nothing may be stored
    // until the whole record is accepted.
    EXPECT_EQ(1, row.target->ReadBinary(context, &buffer));
    EXPECT_EQ(row.unchanged, Describe(row.target));
  }
  SSystem::SXMLDocument element;
  element.SetAttrHexInteger(u"int64", 7);
  // Type 8 is already out of range, so the 7 beside it must not reach the target.
  element.SetAttrInteger(u"type", 8);
  PLObject* integer = I(5);
  EXPECT_EQ(1, integer->ReadXml(context, &element));
  EXPECT_EQ("I:5", Describe(integer));
}

}  // namespace

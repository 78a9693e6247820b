// Palimor's expression evaluator and scopes: precedence, special forms,
// literals, null and const rules, every message with its place, depth caps,
// name look-up through frames, closures and source positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_reference.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;

// Feeds source strings to the evaluator through Eval and compares the text that comes back, where
// a failure shows up as "raised: " and the message. SetUp adds three variables to the base
// fixture's context, and they keep their values from one Eval to the next inside a test, so the
// order of rows and calls matters. The later tests leave Eval aside and push frames or set
// positions on the context by hand. There the reference counts are the test's own business: what a
// frame is given goes with PopFrame unless it was retained first.
class PLEvaluatorTest : public PalimorTest::ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    for (const char16_t* name : {u"x", u"y", u"z"}) {
      // The variables start as null pointers, so a test has to assign one before using it as a
      // number. The released reference is only the one CreateMember hands back; the member stays
      // in its scope.
      context->ReleaseObject(machine->CreateMember(context, name, context->NewPointer(nullptr, nullptr)));
    }
  }
};

TEST_F(PLEvaluatorTest, PrecedenceAndForms) {
  struct Row {
    const char* source;
    const char* value;
  };
  // Grouping differs from C++ in places. "6 & 3 << 1" is (6 & 3) << 1 = 2 << 1 = 4, not 6 & 6 = 6,
  // and "1 | 2 ^ 3" is (1 | 2) ^ 3 = 0, not 1 | 1 = 1. The conditional groups from the left: (true
  // ? 1 : false) ? 2 : 3 gives 2. 'ab' packs its units as 97 * 65536 + 98 = 6357090. "1 === 1" is
  // false because two literals are two objects.
  const Row rows[] = {
      {"1 + 2 * 3", "7"},
      {"2 * 3 + 1", "7"},
      {"10 - 4 - 3", "3"},
      {"6 & 3 << 1", "4"},
      {"1 | 2 ^ 3", "0"},
      {"true ? 1 : false ? 2 : 3", "2"},
      {"false ? 1 : 5", "5"},
      {"1 && 2", "true"},
      {"0 || 0", "false"},
      {"false && undefinedName", "false"},
      {"true || undefinedName", "true"},
      {"x = y = 5", "5"},
      {"x + y", "10"},
      {"x = 1, x + 1", "2"},
      {"(x = 7) == 7", "true"},
      {"-(2 + 3)", "-5"},
      {"!0", "true"},
      {"~0", "-1"},
      {"\"a\" + 1", "a1"},
      {"'a' + 1", "98"},
      // An apostrophe makes a character literal, an Integer of its units:
      // a number plus one stays a number; a String operand concatenates.
      {"1 + 'x'", "121"},
      {"'ab'", "6357090"},
      {"1 + \"x\"", "1x"},
      {"2.5 + \"x\"", "2.5x"},
      {"1 + 'x' + \"x\"", "121x"},
      {"[1, \"b\", null]", "[1,\"b\",]"},
      {"{k: 1, \"s\": \"v\"}", "{k:1,s:\"v\",}"},
      {"[10, 20][1]", "20"},
      {"{a: 3}[\"a\"]", "3"},
      {"{a: 3}[\"b\"]", "undefined"},
      {"null === null", "true"},
      {"null == null", "true"},
      {"1 === 1", "false"},
      {"undefined", "undefined"},
      {"1 instanceof Integer", "true"},
      {"1 instanceof String", "false"},
      {"new int[3]", "[]"},
  };
  // The rows share one context and must run in this order: "x + y" gives 10 only because the row
  // before it set both to 5.
  for (const Row& row : rows) {
    EXPECT_EQ(row.value, Eval(row.source)) << row.source;
  }
}

// The postfix forms return the value from before the change and the prefix form the one after it,
// so x goes 5, 6, 7, 6 while the calls return 5, 7 and 7.
TEST_F(PLEvaluatorTest, IncrementsReturnTheRightValues) {
  Eval("x = 5");
  EXPECT_EQ("5", Eval("x++"));
  EXPECT_EQ("6", Eval("x"));
  EXPECT_EQ("7", Eval("++x"));
  EXPECT_EQ("7", Eval("x--"));
  EXPECT_EQ("6", Eval("x"));
}

TEST_F(PLEvaluatorTest, Messages) {
  struct Row {
    const char* source;
    const char* message;
  };
  // Some rows differ only in where the failure is noticed. A missing member of a map reads as
  // null, so "{}.q.r" complains about r, while "Object.q" already fails at q. An index equal to
  // the length is out of range, as "(new int[2])[2]" shows.
  const Row rows[] = {
      {"1 +", "数式の解釈中に文末に到達しました"},
      {"1 2", "数式の書式エラー：項間に演算子がありません"},
      {"* 2", "* 演算子には左辺が必要です"},
      {"1 {}", "数式の書式エラー：{} 括弧が不正です"},
      {"noSuchName", "未定義シンボル 'noSuchName'"},
      {"(NoSuchClass) 1", "未定義シンボル 'NoSuchClass'"},
      {"null.m", "null ポインタに対して m メンバを参照しています"},
      {"null()", "null を関数として呼び出そうとしています"},
      {"1()", "関数ではないオブジェクトの関数の呼び出しです"},
      {"null[0]", "null の要素を参照しようとしています"},
      {"[1][null]", "要素の参照で指標が null です"},
      {"[1][-1]", "指標が範囲を超えています"},
      {"(new int[2])[2]", "指標が範囲を超えています"},
      {"1 instanceof 2", "instanceof の右辺が型指定ではありません"},
      {"this", "this は存在しません"},
      {"true ? 1", "数式の書式エラー：? に対応する : が見つかりません"},
      {"Object.q", "q メンバが見つかりません"},
      {"{}.q.r", "null ポインタに対して r メンバを参照しています"},
      {"[1; 2]", "配列要素が ',' が区切られていません"},
      {"[1 2]", "数式の書式エラー：項間に演算子がありません"},
      {"{a 1}", "連想配列キーが ':' で値と区切られていません"},
      {"x.", "数式の書式エラー：メンバが指定されていません"},
      {"new 5", "new 演算子の型指定が不正です"},
      {"1 .* 2 + new Object()[1]", "指標が範囲を超えています"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(std::string("raised: ") + row.message, Eval(row.source)) << row.source;
  }
  // The message alone does not fix the exception's class, which is what a script's catch clause
  // selects on.
  EXPECT_EQ("NullPointerException", ExceptionClass("null.m"));
}

TEST_F(PLEvaluatorTest, ConstCellsRefuseAssignment) {
  PLObject* cell = context->NewPointer(context->NewNumber(1), nullptr);
  // The modifier sits on the pointer cell, not on the number it points to, since it is the cell
  // that an assignment would change.
  cell->SetModifiers(Palimor::modifierConst);
  context->ReleaseObject(machine->CreateMember(context, u"c", cell));
  EXPECT_EQ("raised: const オブジェクトへの代入です", Eval("c = 2"));
  EXPECT_EQ("raised: const オブジェクトへの代入です", Eval("c += 2"));
  EXPECT_EQ("raised: const オブジェクトへのインクリメントです", Eval("++c"));
  // The three refused operations must also leave the old value behind, not just raise.
  EXPECT_EQ("1", Eval("c"));
}

// Chains far past the nesting cap end with the evaluator's message, and
// long left-associated chains need no recursion at all.
TEST_F(PLEvaluatorTest, DepthCaps) {
  std::string unary;
  for (int i = 0; i < 10000; ++i) {
    // The blank keeps the signs apart; without it two of them would read as the decrement
    // operator.
    unary += "- ";
  }
  EXPECT_EQ("raised: 数式が複雑すぎます", Eval(unary + "1"));
  std::string assignments;
  for (int i = 0; i < 5000; ++i) {
    // Assignment groups from the right, so each "x = " has to wait for the one after it and the
    // chain nests 5000 deep.
    assignments += "x = ";
  }
  EXPECT_EQ("raised: 数式が複雑すぎます", Eval(assignments + "1"));
  // The sum has 100000 additions, far more operators than the chains refused above, yet it must
  // evaluate because it groups from the left.
  std::string sum = "0";
  for (int i = 0; i < 100000; ++i) {
    sum += "+1";
  }
  EXPECT_EQ("100000", Eval(sum));
  // The right side of a false && is not evaluated, but its end still has to be found through 201
  // nested parentheses, and that must not raise the depth message.
  std::string skipped = "false && (";
  skipped += std::string(200, '(') + "1" + std::string(200, ')') + ")";
  EXPECT_EQ("false", Eval(skipped));
}

TEST_F(PLEvaluatorTest, FramesAccessThisAndClosures) {
  // A private member seen through a public frame.
  PLObject* secrets = context->NewNamespace();
  PLObject* hidden = context->NewNumber(1);
  hidden->SetModifiers(Palimor::accessPrivate);
  context->ReleaseObject(secrets->CreateMember(context, u"secret", hidden));
  // The frame takes over the reference it is given and PopFrame drops it, so the namespace is
  // retained here to survive for the second push, which gives away the test's own reference.
  context->PushFrame(nullptr, PLObject::Retain(secrets), Palimor::accessPublic, true, nullptr);
  // A refused look-up returns null and leaves its message pending; TakeMessage collects it before
  // the next look-up.
  EXPECT_EQ(nullptr, context->FindVariable(u"secret"));
  EXPECT_EQ("secret はプライベートなメンバ参照です", TakeMessage());
  context->PopFrame();
  context->PushFrame(nullptr, secrets, Palimor::accessPrivate, true, nullptr);
  EXPECT_EQ("1", TextOf(context->FindVariable(u"secret")));
  context->PopFrame();

  // `this` comes back from below a frame, never from below a barrier.
  PLObject* outer = new PalimorTest::BareObject;
  PLObject* inner = new PalimorTest::BareObject;
  // Three frames are stacked here: outer behind a barrier, a barrier frame without a this object,
  // and inner without a barrier. Both objects are retained so that the test can still compare and
  // release them after the pops.
  context->PushFrame(PLObject::Retain(outer), nullptr, 0, true, nullptr);
  context->PushFrame(nullptr, context->NewNamespace(), 0, true, nullptr);
  context->PushFrame(PLObject::Retain(inner), nullptr, 0, false, nullptr);
  EXPECT_EQ(inner, context->GetThis());
  context->PopFrame();
  // The top frame now has no this object and is a barrier, so the search stops there instead of
  // going on to outer.
  EXPECT_EQ(nullptr, context->GetThis());
  context->PopFrame();
  EXPECT_EQ(outer, context->GetThis());
  context->PopFrame();
  EXPECT_EQ(nullptr, context->GetThis());
  context->ReleaseObject(outer);
  context->ReleaseObject(inner);

  // A closure made in a loop's frame sees that frame and the frames below it
  // down to the call's barrier; a call from there sees none of them.
  PLObject* scope = context->NewNamespace();
  context->PushFrame(nullptr, scope, 0, true, nullptr);
  PLObject* one = context->NewNumber(1);
  // Unlike a frame, DefineVariable leaves the caller's reference alone, so the number is released
  // right after it.
  context->DefineVariable(u"outerName", one);
  context->ReleaseObject(one);
  PLObject* loop = context->NewNamespace();
  // No barrier here, which lets the capture go on from the loop's frame into the one below it.
  context->PushFrame(nullptr, loop, 0, false, nullptr);
  PLObject* two = context->NewNumber(2);
  context->DefineVariable(u"loopName", two);
  context->ReleaseObject(two);
  // The capture has to happen while both frames are still on the stack; after the pops only the
  // captured scope can supply the two names.
  PLObject* captured = context->CaptureScope();
  context->PopFrame();
  context->PopFrame();
  context->PushFrame(nullptr, captured, 2, true, nullptr);
  EXPECT_EQ("2", TextOf(context->FindVariable(u"loopName")));
  EXPECT_EQ("1", TextOf(context->FindVariable(u"outerName")));
  context->PopFrame();
  context->ClearException();
}

TEST_F(PLEvaluatorTest, PositionsGiveTheLineWithoutTrailingBlanks) {
  auto script = Tokenize("first\r\nsecond  \t\r\nthird", u"pos.txt");
  // The line is cut out of this text, so it has to match the tokenized source unit for unit or the
  // offset would point elsewhere.
  script->m_strSourceText = u"first\r\nsecond  \t\r\nthird";
  context->SetCurrentPosition(script.get(), 9);
  SSystem::SString name;
  SSystem::SString line;
  int32_t offset = 0;
  int32_t number = 0;
  EXPECT_EQ(0, context->FormatCurrentPosition(name, line, offset, number));
  EXPECT_EQ("pos.txt", ZorvikTest::Utf8(name));
  EXPECT_EQ("second", ZorvikTest::Utf8(line));
  EXPECT_EQ(2, number);
  EXPECT_EQ(9, offset);
  context->SetCurrentPosition(nullptr, 0);
  // With no current script there is no place to report, and the result changes from 0 to 1.
  EXPECT_EQ(1, context->FormatCurrentPosition(name, line, offset, number));
}

}  // namespace

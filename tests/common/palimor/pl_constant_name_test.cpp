// The names `true`, `false`, `null` and `undefined` read as their constants
// only while nothing gives them a meaning. While no member table anywhere
// holds one of them, a context whose frames answer from member tables reads
// them with nothing asked; each case gives one of them a meaning in another
// way, before or after a function has already read it (so that a read kept
// from before would show), and checks every later read finds the meaning.
// Each case runs twice: as it is, and while a table elsewhere holds such a
// name, so that every read takes the kept answers instead.
#include <gtest/gtest.h>

#include <iterator>

#include "common/palimor/pl_constant_names.h"
#include "common/palimor/pl_member_table.h"
#include "pl_script_support.h"

namespace {

class PLConstantNameTest : public PalimorTest::ScriptTest {
 protected:
  // The library classes too (System.eval).
  void SetUp() override { SetUpMachine(1); }
};

TEST_F(PLConstantNameTest, AMeaningGivenAnyWayIsReadFromThenOn) {
  const Row rows[] = {
      // A global declared after a function read the name, and before.
      {"function f() { return true; } var s = '' + f() + f(); var true = 1; result = s + f();", "truetrue1"},
      {"var false = 2; function f() { return false; } result = '' + f() + f();", "22"},
      // A local declared after the first read in the same call.
      {"function f() { var s = '' + null; var null = 5; return s + null; } result = f() + f();", "null5null5"},
      // A block's local in some rounds of a loop only.
      {"function f() { var s = ''; for (var i = 0; i < 3; i = i + 1) { if (i == 1) { var true = 'b'; s = s + true; } "
       "s = s + true; } return s; } result = f();",
       "truebtruetrue"},
      // A parameter of that name beside a function that reads the constant.
      {"function q() { return true; } function p(true) { return true; } result = '' + q() + p(7) + q() + p(8);",
       "true7true8"},
      // A member of `this` declared in the class, and in a base class.
      {"class D { var null = 4; function f() { return null; } } var d = new D(); result = '' + d.f() + d.f();", "44"},
      {"class B { var false = 3; } class E extends B { function f() { return false; } } var e = new E(); "
       "result = '' + e.f() + e.f();",
       "33"},
      // A member of a with-scope's object, set after the first reads.
      {"var o = {}; function w() { with (o) { return '' + undefined; } } var s = w() + w(); o['undefined'] = 6; "
       "result = s + w();",
       "undefinedundefined6"},
      // A class's function of that name, called from its method.
      {"class F { function null() { return 'n'; } function g() { return null(); } } var f = new F(); "
       "result = f.g() + f.g();",
       "nn"},
      // A catch variable and a for-in variable of that name.
      {"function t() { return true; } function c() { try { throw 9; } catch (true) { return true; } } "
       "result = '' + t() + c() + t();",
       "true9true"},
      {"function t() { var o = {a: 1}; var s = '' + true; for (true in o) s = s + true; return s; } "
       "result = t() + t();",
       "trueatruea"},
      // The constant read by evaluated code, before and after a global.
      {"function f() { return '' + System.eval('false') + false; } var s = f(); var false = 7; result = s + f();",
       "falsefalse77"},
  };
  RunRows(rows, std::size(rows));
  // The same with the count above zero all along: every read goes through
  // the kept answers.
  Palimor::PLMemberTable elsewhere;
  elsewhere.Insert(u"undefined", nullptr);
  ASSERT_FALSE(Palimor::PLConstantNames::NoneNamed());
  RunRows(rows, std::size(rows));
}

// The count follows the entries: named, renamed by reuse and gone.
TEST_F(PLConstantNameTest, EntriesOfAConstantsNameAreCountedWhileTheyLast) {
  const bool before = Palimor::PLConstantNames::NoneNamed();
  {
    Palimor::PLMemberTable table;
    table.Insert(u"x", nullptr);
    EXPECT_EQ(Palimor::PLConstantNames::NoneNamed(), before);
    table.Insert(u"true", nullptr);
    EXPECT_FALSE(Palimor::PLConstantNames::NoneNamed());
    Palimor::PLObject::Release(table.RemoveAt(table.Find(u"true")));
    EXPECT_EQ(Palimor::PLConstantNames::NoneNamed(), before);
    table.Insert(u"null", nullptr);
    table.Clear();
    EXPECT_EQ(Palimor::PLConstantNames::NoneNamed(), before);
    // An entry recycled by a context keeps its name until it is named anew.
    table.Insert(u"false", nullptr);
    table.ResetValues(context);
    EXPECT_FALSE(Palimor::PLConstantNames::NoneNamed());
    table.InsertNew(context, u"y", nullptr);
    EXPECT_EQ(Palimor::PLConstantNames::NoneNamed(), before);
  }
  EXPECT_EQ(Palimor::PLConstantNames::NoneNamed(), before);
}

}  // namespace

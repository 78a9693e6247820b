// Values that must not turn wrong without a word, each run as a script: the
// text of numbers that are not finite or too large for their precision, a
// String that holds no number given to an Integer or a Number, a structure
// member joined with a String, an indexed assignment to a member the object
// lacks, and the sprite setters called with fewer arguments than they list.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "pl_script_support.h"

namespace {

class PLValueFaultsTest : public PalimorTest::ScriptTest {
 protected:
  // Math and the files, the 2D classes and the sprites.
  void SetUp() override { SetUpMachine(0x1 | 0x10 | 0x40); }
};

// The double nearest 1e300, written out: its integer digits, then ".00".
const char kExact1e300[] =
    "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
    "832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081"
    "119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00";

TEST_F(PLValueFaultsTest, NumbersThatAreNotFiniteOrTooLargePrintWhatTheyAre) {
  const std::string exact = std::string(kExact1e300) + "," + "true";
  const Row rows[] = {
      {"result = '' + (7 / 0.0);", "inf"},
      {"result = '' + (-7 / 0.0);", "-inf"},
      {"result = '' + (0.0 / 0.0);", "nan"},
      {"var x = 1e308 * 10; result = x + '|' + (-x) + '|' + (x - x);", "inf|-inf|nan"},
      {"result = String.format('%.2f', 1e300) + ',' + (String.format('%.2f', 1e300).asNumber() == 1e300);",
       exact.c_str()},
      {"result = String.format('%.1f|%.3f', -1e19, 7 / 0.0);", "-10000000000000000000.0|inf"},
      // What is printed reads back.
      {"var inf = 7 / 0.0; result = '' + (('' + inf).asNumber() == inf) + (' -INF '.asNumber() == -inf) +"
       " ('nan'.asNumber() == 'nan'.asNumber()) + ('nan'.asNumber() != 'nan'.asNumber());",
       "truetruefalsetrue"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLValueFaultsTest, AStringWithoutANumberIsRefusedByIntegersAndNumbers) {
  const Row rows[] = {
      {"var a = [1, 2, 3]; a[2] = 'x'; result = a;", "!Integer へ型変換できません"},
      {"var a = [1, 's', 3]; a[2] = 'x'; result = a;", "!Integer へ型変換できません"},
      {"var a = [1.5, 2.5]; a[0] = 'x'; result = a;", "!Number へ型変換できません"},
      {"int k = 1; k = 'x'; result = k;", "!int へ型変換できません"},
      {"double d = 1; d = ''; result = d;", "!double へ型変換できません"},
      {"var p = new Int32Pointer(2); p[0] = 'x'; result = p[0];", "!バッファへ書き込めないオブジェクトです"},
      {"var s = new Size(3, 4); s.w = 'wide'; result = s.w;", "!バッファへ書き込めないオブジェクトです"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLValueFaultsTest, StructureMembersAndMissingMembersAnswerAsTheirPeers) {
  const Row rows[] = {
      {"var size = new Size(1920, 1080); result = size.w + 'x' + size.h;", "1920x1080"},
      {"var v = new Vector2D(1.5, 2); result = v.x + ',' + v.y;", "1.5,2."},
      {"class C { var a = 1; } var c = new C(); c['zz'] = 3; result = c['zz'];", "!zz メンバが見つかりません"},
      {"class C { var a = 1; } var c = new C(); c['z' + 'z'] += 3; result = c;", "!zz メンバが見つかりません"},
      {"function f(o) { o['zz'] = 3; return o; } class C { var a = 1; } result = f(new C());",
       "!zz メンバが見つかりません"},
  };
  RunRows(rows, std::size(rows));
}

// What stays as it was beside those rows: the push that already refused a
// String without a number, a text that holds a number, the reading of one
// as a number elsewhere, the dotted form's refusal, a read of a missing
// member by index and the members an assignment may make or change.
TEST_F(PLValueFaultsTest, NeighboursOfTheRefusalsKeepTheirAnswers) {
  const Row rows[] = {
      {"var a = [1, 2, 3]; a.push('x'); result = a;", "!Integer へ型変換できません"},
      {"var a = [1, 2, 3]; a[2] = ' 12'; int k = 1; k = '-7x'; double d = 1; d = '.5'; result = '' + a + k + d;",
       "[1,2,12]-70.5"},
      {"result = '' + 'x'.asInteger() + ',' + (int) 'x' + ',' + (1 + 'x'.asNumber());", "-9223372036854775808,0,1."},
      {"class C { var a = 1; } var c = new C(); c.zz = 7; result = c;", "!zz メンバが見つかりません"},
      {"class C { var a = 1; } var c = new C(); c['a'] = 5; result = '' + c['zz'] + ',' + c.a;", "null,5"},
      {"var m = {}; m['zz'] = 3; result = m.zz;", "3"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLValueFaultsTest, SpriteSettersCalledShortTakeTheirDefaults) {
  const std::string sprite = "var s = new Sprite(); ";
  const std::string rows[][2] = {
      {"s.setPosition(3.0); var p = s.getPosition(); result = '' + (p.x == 3) + (p.y == 0);", "truetrue"},
      {"s.setPosition(5, 6); s.setPosition(); var p = s.getPosition(); result = '' + (p.x == 0) + (p.y == 0);",
       "truetrue"},
      {"s.setZoom(); var z = s.getZoom(); result = '' + (z.x == 0) + (z.y == 0);", "truetrue"},
      {"s.setCenterPosition(1); var c = s.getCenterPosition(); result = '' + (c.x == 1) + (c.y == 0);",
       "truetrue"},
      {"s.setRotation(0.5); s.setRotation(); result = s.getRotation() == 0;", "true"},
      {"s.setTransparency(10); s.setTransparency(); result = s.getTransparency();", "0"},
      {"s.setVisible(); result = s.isVisible();", "false"},
      {"s.setEnable(true); s.setEnable(); result = s.isEnabled();", "false"},
      {"s.modifyUIFlag(6); result = '' + s.modifyUIFlag() + ',' + s.getUIFlag();", "6,6"},
  };
  for (const auto& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(sprite + row[0]), row[1]) << row[0];
  }
}

// The compiled element store refuses a missing member as the interpreter
// does.
TEST_F(PLValueFaultsTest, CompiledIndexedAssignmentRefusesAMissingMember) {
  const uint32_t modes[] = {Palimor::PLVirtualMachine::compileFunctions,
                            Palimor::PLVirtualMachine::compileFunctions | Palimor::PLVirtualMachine::compileTranslate};
  for (uint32_t mode : modes) {
    TearDown();
    SetUp();
    machine->SetCompileOptions(mode);
    EXPECT_EQ(Run("class C { var a = 1; } function f(o, k) { o[k] = 3; return o.a; } result = f(new C(), 'a');"),
              "3");
    EXPECT_EQ(Run("result = f(new C(), 'zz');", false), "!zz メンバが見つかりません");
    EXPECT_EQ(Run("var m = {}; f(m, 'zz'); result = m.zz;", false), "3");
    Palimor::PLObject* f = machine->GetMember(context, u"f");
    ASSERT_NE(f, nullptr);
    const uint64_t entry = static_cast<Palimor::PLFunctionObject*>(f)->GetPrototype(0)->m_nCompiledEntry;
    EXPECT_NE(entry, Palimor::PLFunctionPrototype::kNoCompiledEntry) << mode;
    EXPECT_NE(entry, Palimor::PLCompiler::kRefusedEntry) << mode;
    context->ReleaseObject(f);
  }
}

}  // namespace

// The structures Vector3D, Vector3D4 and Color3D through scripts: layouts
// and defaults, chaining, the edge cases of lengths and colour effects, the
// error texts, and every single-precision step bit for bit against a Python
// reference.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "pl_script_support.h"
#include "support/python_script.h"

namespace Vector3DTest {

// A machine with the 2D and the 3D groups.
class PL3DVectorTest : public PalimorTest::ScriptTest {
 protected:
  // SetUp assigns the inherited machine and context without looking at what they held, so a test
  // that calls it a second time calls TearDown first.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    // The assertion leaves SetUp on failure, before a context is made on a machine that lacks
    // these classes. When gtest itself makes the call, it then skips the test body.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x10 | 0x20));
    context = new Palimor::PLContext(machine);
  }
};

// Script helpers: the words of a structure or pointer as unsigned numbers,
// and a double result's two words.
constexpr const char* kBits =
    "function bits(p, n) { var u = new Uint32Pointer(p); var t = ''; for (var i = 0; i < n; i++) {"
    "  if (i > 0) { t += ' '; } t += u[i]; } return t; }"
    "function dbits(d) { var f = new Float64Pointer(new ArrayBuffer(8)); f[0] = d; return bits(f, 2); }";

// Floats print with a trailing point and the scripts join values without separators, so "1.2.3."
// is the three components 1, 2 and 3, and "12168" is the sizes 12, 16 and 8. An expected text that
// starts with "!" is an error message instead of a result.
TEST_F(PL3DVectorTest, LayoutsDefaultsAndChaining) {
  // The Color3D constructor and set keep the low 24 bits: 0x12345678 becomes 0x345678, which is
  // 3430008. A direct store to rgbMul and a copy keep -1 as it is. In Vector3D4, length, equals
  // and normalize pass over w, so (1, 2, 2, 9) has length 3, while add, mul and div include it: (4
  // + 1) * 2 / 4 gives 2.5. Division by zero gives the bits of the two infinities; for 0 / 0 the
  // row only asks for some NaN, with the sign masked off.
  const Row rows[] = {
      {"result = '' + Structure.sizeof(Vector3D) + Structure.sizeof(Vector3D4) + Structure.sizeof(Color3D);", "12168"},
      {"var v = new Vector3D(1, 2, 3); result = '' + v.x + v.y + v.z;", "1.2.3."},
      {"var v = new Vector3D4(1, 2, 3); result = '' + v.x + v.y + v.z + v.w;", "1.2.3.0."},
      {"var v = new Vector3D4(1, 2, 3, 4); result = '' + v.w + (v instanceof Vector3D);", "4.true"},
      {"var c = new Color3D(); result = '' + c.rgbMul + ',' + c.rgbAdd;", "16777215,0"},
      {"var c = new Color3D(3); result = '' + c[2].rgbMul + ',' + c[2].rgbAdd;", "16777215,0"},
      {"var c = new Color3D(0, 0); result = '' + c.rgbMul + ',' + c.rgbAdd;", "0,0"},
      {"var c = new Color3D(0x12345678, 0x7F000000); result = '' + c.rgbMul + ',' + c.rgbAdd;", "3430008,0"},
      {"var c = new Color3D(); c.set(-1, 0x1FFFFFF); result = '' + c.rgbMul + ',' + c.rgbAdd;", "16777215,16777215"},
      {"var c = new Color3D(); c.rgbMul = -1; var d = new Color3D(1, 1); d.copy(c); result = d.rgbMul;", "-1"},
      {"var a = new Vector3D(1, 2, 3); var b = new Vector3D(10, 20, 30); var c = new Vector3D(1, 1, 1);"
       "var r = a.clone().add(b).sub(c); result = '' + a.x + a.y + a.z + ',' + r.x + r.y + r.z;",
       "1.2.3.,10.21.32."},
      {"var a = new Vector3D(1, 2, 3); var r = a.add(new Vector3D(1, 1, 1)); result = '' + r.equals(a) + (r === a) + a.x;",
       "truetrue2."},
      {"var v = new Vector3D(0, 0, 0); v.normalize(); result = '' + v.x + v.y + v.z;", "0.0.0."},
      {"var v = new Vector3D(3, 4, 0); result = '' + v.absolute() + ',' + v.normalize().equals(new Vector3D(0.6, 0.8, 0));",
       "5.,true"},
      {"var v = new Vector3D(1, 0, 0).exteriorProduct(new Vector3D(0, 1, 0)); result = '' + v.x + v.y + v.z;", "0.0.1."},
      {"var v = new Vector3D4(1, 2, 2, 9); result = '' + v.absolute() + ',' + v.equals(new Vector3D4(1, 2, 2, 0));",
       "3.,true"},
      {"var v = new Vector3D4(1, 2, 2, 9); v.normalize(); result = v.equals(new Vector3D(1.0 / 3, 2.0 / 3, 2.0 / 3)) + ',' + v.w;",
       "true,9."},
      {"var v = new Vector3D4(1, 2, 3, 4); var e = v.exteriorProduct(new Vector3D(0, 0, 1)); result = Structure.sizeof(e);", "12"},
      {"var v = new Vector3D4(1, 2, 3, 4); v.add(new Vector3D4(1, 1, 1, 1)).mul(2).div(4); result = '' + v.x + v.w;",
       "1.2.5"},
      {"var v = new Vector3D(1, -2, 0); var u = new Uint32Pointer(v.div(0));"
       "result = '' + u[0] + ',' + u[1] + ',' + ((u[2] & 0x7FFFFFFF) > 0x7F800000);",
       "2139095040,4286578688,true"},
      // Any view of at least 12 bytes passes as a Vector3D, a shorter one is refused.
      {"var f = new Float32Pointer(new ArrayBuffer(24)); f[3] = 7; var w = new Vector3D(f + 3);"
       "var v = new Vector3D(1, 1, 1); v.add(w); result = v.x;",
       "8."},
      {"var v = new Vector3D(1, 1, 1); v.add(new Vector3D(new ArrayBuffer(8)));", "!Vector3D.add 関数の引数が不正です"},
      {"var v = new Vector3D(1, 1, 1); result = v.equals(new Vector3D(new ArrayBuffer(8))) + ',' + v.equals(null);",
       "false,false"},
  };
  RunRows(rows, std::size(rows));
}

// A new Color3D changes no colour, and a multiplier of 0 leaves just the added colour: 1193046 is
// 0x123456. For a pixel argument the top byte is absent from the result, so 0xFF336699 gives
// 0x336699, or 3368601.
TEST_F(PL3DVectorTest, ColourEffects) {
  const Row rows[] = {
      {"result = new Color3D().blend(0xFF336699);", "3368601"},
      {"result = new Color3D(0, 0x123456).blend(0xFF336699);", "1193046"},
      {"var c = new Color3D().blend(new Color3D(0x20FF7F, 0x102030)); result = '' + c.rgbMul + ',' + c.rgbAdd;",
       "2162559,1056816"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PL3DVectorTest, ErrorTexts) {
  // The refused arguments are null or views that are too short, such as 12 bytes where a Vector3D4
  // needs 16. In the last three rows the object itself lies on a short buffer: making it succeeds,
  // and the first method call raises the error about this.
  const Row rows[] = {
      {"var v = new Vector3D(1, 1, 1); v.copy(null);", "!Vector3D.copy 関数の引数が不正です"},
      {"var v = new Vector3D(1, 1, 1); v.sub(null);", "!Vector3D.sub 関数の引数が不正です"},
      {"var v = new Vector3D(1, 1, 1); v.innerProduct(null);", "!Vector3D.innerProduct 関数の引数が不正です"},
      {"var v = new Vector3D(1, 1, 1); v.exteriorProduct(null);", "!Vector3D.exteriorProduct 関数の引数が不正です"},
      {"var v = new Vector3D4(1, 1, 1, 1); v.copy(new Vector3D4(new ArrayBuffer(12)));", "!Vector3D4.copy 関数の引数が不正です"},
      {"var v = new Vector3D4(1, 1, 1, 1); v.add(null);", "!Vector3D4.add 関数の引数が不正です"},
      {"var v = new Vector3D4(1, 1, 1, 1); v.sub(null);", "!Vector3D4.sub 関数の引数が不正です"},
      {"var c = new Color3D(); c.copy(null);", "!Color3D.copy 関数の引数が不正です"},
      {"var c = new Color3D(); c.blend(new Color3D(new ArrayBuffer(4)));", "!Color3D.blend 関数の引数が不正です"},
      {"var v = new Vector3D(new ArrayBuffer(8)); v.normalize();", "!Vector3D の this ポインタが有効ではありません"},
      {"var v = new Vector3D4(new ArrayBuffer(12)); v.mul(2);", "!Vector3D4 の this ポインタが有効ではありません"},
      {"var c = new Color3D(new ArrayBuffer(4)); c.set(1, 2);", "!Color3D の this ポインタが有効ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Results are compared as the decimal text of their 32-bit words, so a difference in the last bit
// or in the sign of a zero fails the case.
TEST_F(PL3DVectorTest, SinglePrecisionStepsMatchTheReference) {
  std::string output;
  // The reference must exit with 0 before its output is parsed; otherwise the test stops and shows
  // what was collected.
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/palimor/pl_3d_structure_reference.py"), {},
                                        output),
            0)
      << output;
  std::map<std::string, std::string> expected;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Only the first space separates, since the value may hold several words: "add 1 2 3" is
    // stored as "1 2 3" under "add". If a name comes twice, the later line wins.
    size_t space = line.find(' ');
    expected[line.substr(0, space)] = line.substr(space + 1);
  }
  // These are pieces of script source, so each use makes a new object and the methods that work in
  // place can't affect another case. Most components have no exact single-precision form, which
  // makes rounding visible: 1e-7 is under half the spacing of floats near 2.3, so adding it to
  // -2.3 changes nothing.
  const std::string a = "new Vector3D(0.1, 0.7, -2.3)";
  const std::string b = "new Vector3D(0.3, 1.9, 1e-7)";
  const std::string a4 = "new Vector3D4(0.1, 0.7, -2.3, 5.5)";
  const std::string b4 = "new Vector3D4(0.3, 1.9, 1e-7, -0.2)";
  // Each name must match one the reference prints. The word count follows the result: 3 for a
  // Vector3D, 4 for a Vector3D4 with its w, 2 for a Color3D. Lengths and inner products are plain
  // doubles, so dbits writes them to a buffer first.
  const std::pair<const char*, std::string> cases[] = {
      {"construct", "result = bits(" + a + ", 3);"},
      {"add", "result = bits(" + a + ".add(" + b + "), 3);"},
      {"sub", "result = bits(" + a + ".sub(" + b + "), 3);"},
      {"mul", "result = bits(" + a + ".mul(0.3), 3);"},
      {"div", "result = bits(" + a + ".div(0.7), 3);"},
      {"absolute", "result = dbits(" + a + ".absolute());"},
      {"normalize", "result = bits(" + a + ".normalize(), 3);"},
      {"inner", "result = dbits(" + a + ".innerProduct(" + b + "));"},
      {"exterior", "result = bits(" + a + ".exteriorProduct(" + b + "), 3);"},
      {"add4", "result = bits(" + a4 + ".add(" + b4 + "), 4);"},
      {"sub4", "result = bits(" + a4 + ".sub(" + b4 + "), 4);"},
      {"mul4", "result = bits(" + a4 + ".mul(0.3), 4);"},
      {"div4", "result = bits(" + a4 + ".div(0.7), 4);"},
      {"normalize4", "result = bits(" + a4 + ".normalize(), 4);"},
      {"absolute4", "result = dbits(" + a4 + ".absolute());"},
      {"blendpixel", "result = '' + new Color3D(0x8040FF, 0x102030).blend(0xFF804020);"},
      {"blendcolor", "result = bits(new Color3D(0x8040FF, 0x102030).blend(new Color3D(0x20FF7F, 0xF0F0F0)), 2);"},
  };
  for (const auto& [name, source] : cases) {
    // Each case gets a fresh machine. The pair runs in this order because gtest calls TearDown
    // once more after the last case, which needs a machine from SetUp.
    TearDown();
    SetUp();
    // The name is checked first because operator[] on the map would insert an empty text for a
    // missing one, and the mismatch would then look like a wrong result.
    ASSERT_EQ(1u, expected.count(name)) << name;
    EXPECT_EQ(Run(std::string(kBits) + source), expected[name]) << name;
  }
}

}  // namespace Vector3DTest

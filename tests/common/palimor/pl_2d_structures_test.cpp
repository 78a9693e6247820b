// The 2D structure classes through scripts: Point, Size, Rect and RGBColor
// layouts, constructors and methods, and the single-precision steps of
// Vector2D and Affine checked bit for bit against a Python reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_affine_class.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "pl_script_support.h"
#include "support/python_script.h"

namespace {

// A machine with the 2D and image group (and "Math").
class PL2DStructureTest : public PalimorTest::ScriptTest {
 protected:
  // Builds the machine and the context from nothing, without the base class's SetUp. The tests
  // below also call it by hand after TearDown to get a fresh machine for each script, so it must
  // not count on anything left from before. If the registration fails, the assertion returns
  // before a context exists.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x11));
    context = new Palimor::PLContext(machine);
  }
};

TEST_F(PL2DStructureTest, LayoutsAndConstructors) {
  // The first row runs the sizes of Point and Size together, so "88" is 8 and 8. Colour bytes lie
  // in the order blue, green, red, alpha: (255, 128, 0) reads 0,128,255,0 and as an integer 255 *
  // 65536 + 128 * 256 = 16744448. Components keep their low 8 bits, so 300 becomes 44, and the
  // member red is a signed byte, so 200 reads -56 there while getRed gives 200. The last row pins
  // the storage as float: 1036831949 is 0x3DCCCCCD, 0.1 in single precision.
  const Row rows[] = {
      {"result = '' + Structure.sizeof(Point) + Structure.sizeof(Size) + ',' + Structure.sizeof(Rect) + ',' +"
       "Structure.sizeof(RGBColor) + ',' + Structure.sizeof(Vector2D) + ',' + Structure.sizeof(Affine);",
       "88,16,4,8,24"},
      {"var s = new Size(3, 4); result = '' + s.w + ',' + s.h;", "3,4"},
      {"var p = new Point(); result = '' + p.x + ',' + p.y + ',' + p.length();", "0,0,1"},
      {"var r = new Rect(1, 2, 3, 4); var u = new Int32Pointer(r); result = '' + u[0] + u[1] + u[2] + u[3];", "1234"},
      {"var c = new RGBColor(255, 128, 0); var u = new Uint8Pointer(c);"
       "result = '' + u[0] + ',' + u[1] + ',' + u[2] + ',' + u[3] + ',' + c.getInt();",
       "0,128,255,0,16744448"},
      {"var c = new RGBColor(200, 0, 0, 300); result = '' + c.getRed() + ',' + c.red + ',' + c.getAlpha();",
       "200,-56,44"},
      {"var c = new RGBColor(); result = c.getInt();", "0"},
      {"var a = new Affine(); var u = new Float32Pointer(a); result = '' + (u[0] == 1) + (u[1] == 0) + (u[2] == 0) +"
       "(u[3] == 1) + (u[4] == 0) + (u[5] == 0);",
       "truetruetruetruetruetrue"},
      {"var v = new Vector2D(0.1, 0); var u = new Uint32Pointer(v); result = '' + u[0] + ',' + u[1];",
       "1036831949,0"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PL2DStructureTest, SizeAndRectMethods) {
  // A Size is empty only when both sides are 0. Bounds exclude the far edge: with a width of 10, x
  // = 9 is inside and x = 10 is not. The overlap test compares inclusive ends, so the empty
  // rectangle at 5 runs from 5 to 4 and still counts as touching 0 to 9. In the wrapping row
  // 2147483647 + 2 turns negative, so the union takes its right end from the other rectangle and
  // is 1 wide. The copy row changes q and sees it in r, because copy answers the object itself,
  // while clone gives an independent one.
  const Row rows[] = {
      {"result = '' + new Size(0, 0).isEmpty() + new Size(0, 5).isEmpty() + new Size(5, 0).isEmpty() +"
       "new Size(-1, -1).isEmpty() + new Rect(1, 1, 0, 0).isEmpty();",
       "truefalsefalsefalsetrue"},
      {"var r = new Rect(0, 0, 10, 10); result = '' + r.isBounds(10, 5) + r.isBounds(5, 20) + r.isBounds(9, 9) +"
       "r.isBounds(-1, 0);",
       "falsefalsetruefalse"},
      {"var r = new Rect(0, 0, 10, 10); result = '' + r.test(new Rect(10, 0, 5, 5)) + r.test(new Rect(9, 9, 1, 1)) +"
       "r.test(new Rect(5, 5, 0, 0));",
       "falsetruetrue"},
      {"var a = new Rect(0, 0, 10, 10).and(new Rect(20, 20, 5, 5)); var b = new Rect(0, 0, 10, 10).and(new Rect(5, 5, 10, 10));"
       "result = '' + a.x + a.y + a.w + a.h + ',' + b.x + b.y + b.w + b.h;",
       "0000,5555"},
      {"var o = new Rect(0, 0, 10, 10).or(new Rect(20, 20, 5, 5)); result = '' + o.x + ',' + o.y + ',' + o.w + ',' + o.h;",
       "0,0,25,25"},
      // An empty rectangle still gives its position to the union.
      {"var o = new Rect(5, 5, 0, 0).or(new Rect(20, 20, 5, 5)); result = '' + o.x + ',' + o.y + ',' + o.w + ',' + o.h;",
       "5,5,20,20"},
      // The inclusive form and the union wrap around in 32 bits.
      {"var r = new Rect(2147483647, 0, 2, 1); var o = r.or(new Rect(0, 0, 1, 1));"
       "result = '' + r.test(new Rect(0, 0, 1, 1)) + ',' + o.x + ',' + o.w;",
       "false,0,1"},
      {"var r = new Rect(1, 2, 3, 4); var p = r.getPosition(); var s = r.getSize();"
       "result = '' + p.x + p.y + s.w + s.h + (p instanceof Point) + (s instanceof Size);",
       "1234truetrue"},
      {"var r = new Rect(); r.setPosition(7, 8); r.setSize(9, 10); result = '' + r.x + r.y + r.w + r.h;", "78910"},
      {"var r = new Rect(1, 2, 3, 4); r.clear(); result = '' + r.x + r.y + r.w + r.h;", "0000"},
      {"var r = new Rect(1, 2, 3, 4); var c = r.clone(); c.x = 9; result = '' + r.x + c.x + c.w;", "193"},
      {"var r = new Rect(); var q = r.copy(new Rect(4, 3, 2, 1)); q.w = 7; result = '' + r.x + r.y + r.w + r.h;", "4371"},
      // A Rect viewing fewer than 16 bytes is refused without an error.
      {"var shortRect = new Rect(new ArrayBuffer(12)); var r = new Rect(0, 0, 10, 10);"
       "result = '' + r.test(shortRect) + (r.and(shortRect) == null) + (r.copy(shortRect) == null) + shortRect.isBounds(0, 0);",
       "falsetruetruefalse"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PL2DStructureTest, RGBColorMethods) {
  // Multiplication scales each channel by n / 256 and drops the fraction: 255 * 128 / 256 gives
  // 127, so the colour is 0x7F7F7F7F, and a factor of 255 gives 254, not 255. A factor of 300
  // leaves white as it is and -1 gives 0. Blending differs here: white, with 255 in each channel,
  // returns the other colour unchanged. An integer above 32 bits keeps its low half, 0x34567890.
  // Fewer than 4 bytes, in the argument or in the object itself, raise an error, unlike the short
  // Rect above.
  const Row rows[] = {
      {"var c = new RGBColor(); c.setInt(0xFFFFFFFF); c.mul(128); result = c.getInt();", "2139062143"},
      {"var c = new RGBColor(); c.setInt(0xFFFFFFFF); c.mul(300); result = c.getInt();", "4294967295"},
      {"var c = new RGBColor(); c.setInt(0xFFFFFFFF); c.mul(255); result = c.getInt();", "4278124286"},
      {"var c = new RGBColor(); c.setInt(0xFFFFFFFF); c.mul(-1); result = c.getInt();", "0"},
      {"var c = new RGBColor(); c.setInt(0xFFFFFFFF); result = c.blendTo(0x80402010);", "2151686160"},
      {"var c = new RGBColor(); result = c.blendTo(0xFFFFFFFF);", "0"},
      {"var c = new RGBColor(); var r = c.setInt(0x1234567890); result = '' + c.getInt() + ',' + (r == c);",
       "878082192,true"},
      {"var c = new RGBColor(); var d = new RGBColor(1, 2, 3, 4); c.copy(d); result = c.getInt();", "67174915"},
      {"var c = new RGBColor(); c.copy(new RGBColor(new ArrayBuffer(3)));", "!RGBColor.copy 関数の引数が不正です"},
      {"var c = new RGBColor(); c.copy(null);", "!RGBColor.copy 関数の引数が不正です"},
      {"var c = new RGBColor(new ArrayBuffer(2)); c.getInt();", "!RGBColor の this ポインタが有効ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Script helpers: the bit patterns of n floats a pointer views, of a double
// rounded to float, and n floats written into a new pointer.
constexpr const char* kBitHelpers =
    "function bits(p, n) { var u = new Uint32Pointer(p); var t = ''; for (var i = 0; i < n; i++) {"
    "  if (i > 0) { t += ' '; } t += u[i]; } return t; }"
    "function fbits(d) { var f = new Float32Pointer(new ArrayBuffer(4)); f[0] = d; return bits(f, 1); }"
    "function fill(p, values) { var f = new Float32Pointer(p); for (var i = 0; i < values.length(); i++) {"
    "  f[i] = values[i]; } return p; }";

// Vector2D and Affine results bit for bit against pl_2d_vector_reference.py.
TEST_F(PL2DStructureTest, SinglePrecisionStepsMatchTheReference) {
  std::string output;
  // The script's output is added to the failure message, so an error in Python can be read in the
  // test log.
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/palimor/pl_2d_vector_reference.py"), {},
                                        output),
            0)
      << output;
  std::map<std::string, std::string> expected;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Only the first space splits a line, so a value of several bit patterns keeps its own spaces,
    // just as the bits helper joins them. A line without a space would be stored under itself,
    // since npos + 1 wraps to 0.
    size_t space = line.find(' ');
    expected[line.substr(0, space)] = line.substr(space + 1);
  }
  // The names are the keys of the reference output and must match it. "add" reads the bits of a
  // and not of the answer, because the addition changes a itself. "transforms" and "inverse" run
  // once into a separate object and once onto their own source; if a result were written before
  // all the inputs are read, the two would differ and the script would answer "in place". Bit
  // patterns are compared because printed decimals could hide a difference in the last bit or in
  // the sign of a zero.
  const std::pair<const char*, const char*> cases[] = {
      {"construct", "result = bits(new Vector2D(0.1, 0), 2);"},
      {"add", "var a = new Vector2D(0.1, 0.2); var r = a.add(new Vector2D(0.3, 1e-8)); result = bits(a, 2);"},
      {"sub", "result = bits(new Vector2D(1.1, 2.2).sub(new Vector2D(0.7, 1e-7)), 2);"},
      {"mul", "result = bits(new Vector2D(0.1, 3.3).mul(0.3), 2);"},
      {"div", "result = bits(new Vector2D(0.1, 3.3).div(0.7), 2);"},
      {"divzero", "result = bits(new Vector2D(1, -1).div(0), 2);"},
      {"inner", "result = fbits(new Vector2D(0.1, 0.7).innerProduct(new Vector2D(0.3, 1.9)));"},
      {"absolute", "result = fbits(new Vector2D(0.1, 0.7).absolute());"},
      {"absolute345", "result = fbits(new Vector2D(3, 4).absolute());"},
      {"normalize", "result = bits(new Vector2D(0.1, 0.7).normalize(), 2);"},
      {"normalize345", "result = bits(new Vector2D(3, 4).normalize(), 2);"},
      {"rotation", "var a = new Affine(); a.setRotation(Math.PI / 2); result = bits(a, 6);"},
      {"transform",
       "var a = new Affine(); a.setRotation(0.5); a.setPosition(0.1, 0.2);"
       "result = bits(a.transformVector(new Vector2D(1.3, -2.7)), 2);"},
      {"transforms",
       "var a = new Affine(); a.setRotation(0.5); a.setPosition(0.1, 0.2); var src = new Vector2D(2);"
       "fill(src, [1.3, -2.7, -0.25, 7.1]); var dst = new Vector2D(2); a.transformVectors(dst, src, 2);"
       "a.transformVectors(src, src, 2); result = bits(dst, 4); if (bits(src, 4) != result) { result = 'in place'; }"},
      {"inverse",
       "var m = new Affine(); fill(m, [1.5, 0.3, -0.7, 2.1, 10.1, -3.3]); var a = new Affine(); a.inverseOf(m);"
       "m.inverseOf(m); result = bits(a, 6); if (bits(m, 6) != result) { result = 'in place'; }"},
      {"inversesimple",
       "var m = new Affine(); fill(m, [2, 0, 0, 4, 2, 4]); m.inverseOf(m); result = bits(m, 6);"},
      {"mapping",
       "var s = new Vector2D(3); fill(s, [0.5, 0.25, 3.1, 0.4, 0.2, 2.9]); var d = new Vector2D(3);"
       "fill(d, [10, 20, 12.3, 20.7, 9.6, 23.1]); var a = new Affine(); a.mappingOf(d, s); result = bits(a, 6);"},
  };
  for (const auto& [name, source] : cases) {
    // Each case starts on a fresh machine, since the scripts reuse global names such as a and m.
    // The pairs stay balanced: the first TearDown ends what the framework set up, and the
    // framework's own TearDown ends the last SetUp.
    TearDown();
    SetUp();
    // A name absent from the reference output yields an empty string here, which matches no bit
    // pattern, so the case fails instead of being passed over.
    EXPECT_EQ(Run(std::string(kBitHelpers) + source), expected[name]) << name;
  }
}

TEST_F(PL2DStructureTest, VectorAndAffineCases) {
  const std::string helpers = kBitHelpers;
  // Whole real numbers print with a trailing point, hence "5." and "0.". Normalizing a zero vector
  // leaves zeros, while 0 / 0 gives NaN, recognized by being unequal to itself. Equality has a
  // tolerance: 5e-8 passes and 1e-6 does not. The mapping row sends (0,0), (1,0), (0,1) to
  // (10,20), (12,20), (10,23), so the columns are (2,0) and (0,3) and the position is (10,20). A
  // count of 0x7FFFFFFF vectors of 8 bytes exceeds 32 bits, so the length check must not wrap; a
  // count of 0 is accepted even with an empty source and writes nothing.
  const Row rows[] = {
      {"var v = new Vector2D(3, 4); result = '' + v.absolute() + ',' + new Vector2D(0, 0).normalize().absolute();",
       "5.,0."},
      {"result = '' + new Vector2D(0.1, 0).equals(new Vector2D(0.1, 0)) + new Vector2D(1e-6, 0).equals(new Vector2D()) +"
       "new Vector2D(5e-8, 0).equals(new Vector2D()) + new Vector2D().equals(null);",
       "truefalsetruefalse"},
      {"var a = new Vector2D(1, 2); var b = new Vector2D(3, 4); var c = new Vector2D(1, 1);"
       "var d = a.clone().add(b).sub(c); var e = a.add(b); result = '' + a.x + ',' + d.y + ',' + (e == a);",
       "4.,5.,true"},
      {"var v = new Vector2D(0, 0).div(0); result = '' + (v.x != v.x) + (v.y != v.y);", "truetrue"},
      // A short typed pointer reads as absent.
      {"var v = new Vector2D(1.5, -2);"
       "var w = new Vector2D(7, 8); var r = v.copy(new Vector2D(new ArrayBuffer(4)));"
       "result = '' + (r == null) + v.x + ',' + v.equals(new Vector2D(new ArrayBuffer(4))) + ',' +"
       "(v.innerProduct(new Vector2D(new ArrayBuffer(4))) == null) + ',' + w.add(new Vector2D(new ArrayBuffer(4)));",
       "true1.5,false,true,null"},
      {"var a = new Affine(); var v = a.transformVector(new Vector2D(1, 2)); result = '' + v.x + v.y + a.isRotation();",
       "1.2.false"},
      {"var a = new Affine(); a.setRotation(Math.PI / 2); var r = a.isRotation(); a.setRotation(0);"
       "result = '' + r + a.isRotation() + a.a21;",
       "truefalse0."},
      {"var a = new Affine(); a.a11 = 2; a.a22 = 4; a.a13 = 2; a.a23 = 4; var b = new Affine(); b.inverseOf(a);"
       "result = '' + b.a11 + ',' + b.a22 + ',' + b.a13 + ',' + b.a23;",
       "0.5,0.25,-1.,-1."},
      // A singular matrix gives the zero matrix (signed zeros).
      {"var a = new Affine(); a.a11 = 0; a.a22 = 0; a.a13 = 5; a.inverseOf(a); result = bits(a, 6);",
       "0 2147483648 2147483648 0 2147483648 2147483648"},
      {"var s = new Vector2D(3); fill(s, [0, 0, 1, 0, 0, 1]); var d = new Vector2D(3); fill(d, [10, 20, 12, 20, 10, 23]);"
       "var a = new Affine(); a.mappingOf(d, s); result = '' + a.a11 + a.a21 + a.a12 + a.a22 + ',' + a.a13 + ',' + a.a23;",
       "2.0.0.3.,10.,20."},
      {"var a = new Affine(); a.setPosition(3, 4); var p = a.getPosition(); result = '' + p.x + p.y + (p instanceof Vector2D);",
       "3.4.true"},
      {"var a = new Affine(); a.transformVectors(new Vector2D(2), new Vector2D(3), 3);", "!Affine.transformVectors 引数が不正です"},
      {"var a = new Affine(); a.transformVectors(new Vector2D(3), new Vector2D(3), -1);", "!Affine.transformVectors 引数が不正です"},
      {"var a = new Affine(); a.transformVectors(new Vector2D(3), new Vector2D(3), 0x7FFFFFFF);",
       "!Affine.transformVectors 引数が不正です"},
      {"var a = new Affine(); var d = new Vector2D(1, 2); a.transformVectors(d, new Vector2D(new ArrayBuffer(0)), 0);"
       "result = d.y;",
       "2."},
      {"var a = new Affine(); a.transformVector(null);", "!Affine.transformVector 引数が null です"},
      {"var a = new Affine(); a.inverseOf(null);", "!Affine.inverseOf 引数が null です"},
      {"var a = new Affine(); a.mappingOf(new Vector2D(3), new Vector2D(2));", "!Affine.mappingOf 引数が不正です"},
  };
  // The rows are run here and not through RunRows because the helpers have to be put in front of
  // each source.
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(helpers + row.source), row.expected) << row.source;
  }
}

// Operands the overload test would refuse, as callers that skip it pass
// them: objects with numeric x and y, other structures by their bytes, and
// a `this` that is no typed pointer written by name.
TEST_F(PL2DStructureTest, VectorOperandsOfOtherKinds) {
  // The script only creates the globals used below and never assigns result, hence the answer
  // "null".
  ASSERT_EQ(Run(std::string(kBitHelpers) +
                "var h = new HashMap(); h.x = 1; h.y = 2; var v = new Vector2D(); var w = new Vector2D(0.5, 0.25);"
                "var p = new Point(1, 0); var out = new HashMap();"),
            "null");
  // Each call yields a reference of its own. One passed in the argument list is taken over by
  // CallDirectly; one used as the object called on stays with the test and is released at the end.
  auto member = [&](const char16_t* name) { return machine->GetMember(context, name); };
  Palimor::PLObject* v = member(u"v");
  // Only the kind of the answer is compared, the first 8 characters; the values written are read
  // back by the next script.
  EXPECT_EQ(CallDirectly(u"Vector2D", u"add", v, {member(u"h")}).substr(0, 8), "pointer:");
  EXPECT_EQ(Run("result = '' + v.x + ',' + v.y;", false), "1.,2.");
  EXPECT_EQ(CallDirectly(u"Vector2D", u"copy", v, {member(u"p")}).substr(0, 8), "pointer:");
  // The Point's bytes are taken as they are: its integer 1 becomes the float with bit pattern 1. A
  // conversion by value would have given 1065353216, the pattern of 1.0.
  EXPECT_EQ(Run("result = bits(v, 2);", false), "1 0");
  // A missing factor reads as 0, so the call clears the vector and raises nothing.
  EXPECT_EQ(CallDirectly(u"Vector2D", u"mul", v, {}).substr(0, 8), "pointer:");
  EXPECT_EQ(Run("result = bits(v, 2);", false), "0 0");
  Palimor::PLObject* out = member(u"out");
  // The object is a HashMap without x or y; copy creates both members by name and answers that
  // same object.
  EXPECT_EQ(CallDirectly(u"Vector2D", u"copy", out, {member(u"w")}), "{x:0.5,y:0.25,}");
  context->ReleaseObject(out);
  context->ReleaseObject(v);
}

TEST_F(PL2DStructureTest, ReadAffineForPainting) {
  // One member is changed off the diagonal and the two positions differ in sign, so a mix-up of
  // rows and columns would show in the checks below.
  ASSERT_EQ(Run("var a = new Affine(); a.setPosition(3, -4); a.a12 = 0.5;"), "null");
  Palimor::PLObject* value = machine->GetMember(context, u"a");
  ZorvikGL::ZGLAffine affine{};
  Palimor::PLAffineClass::ReadAffine(context, value, affine);
  // ReadAffine copies the values into the plain record, so the script object can be released
  // before they are checked.
  context->ReleaseObject(value);
  EXPECT_EQ(affine.a11, 1.0f);
  EXPECT_EQ(affine.a21, 0.0f);
  EXPECT_EQ(affine.a12, 0.5f);
  EXPECT_EQ(affine.a22, 1.0f);
  EXPECT_EQ(affine.a13, 3.0f);
  EXPECT_EQ(affine.a23, -4.0f);
  // Members by name: any object with them serves, a missing one reads 0.
  ASSERT_EQ(Run("var h = new HashMap(); h.a11 = 2; h.a23 = 7;", false), "null");
  value = machine->GetMember(context, u"h");
  Palimor::PLAffineClass::ReadAffine(context, value, affine);
  context->ReleaseObject(value);
  EXPECT_EQ(affine.a11, 2.0f);
  // The record still held 1 here from the first reading, so the 0 shows that a missing member is
  // written as 0 and not skipped.
  EXPECT_EQ(affine.a22, 0.0f);
  EXPECT_EQ(affine.a23, 7.0f);
  // Looking up members that do not exist must leave no exception pending for the painting code
  // that follows.
  EXPECT_FALSE(context->HasException());
}

// What callers that skip the overload test see: constructors and methods
// called directly with a `this` or an argument of another kind.
TEST_F(PL2DStructureTest, DirectCallsWithOtherKinds) {
  // The class's own constructor (found by its argument count) on self.
  auto construct = [&](const char16_t* className, size_t arguments, Palimor::PLObject* self,
                       std::initializer_list<Palimor::PLObject*> args) {
    // The constructors of a class share one function object under this name, each with its own
    // prototype, so the wanted one has to be picked out.
    auto* function = static_cast<Palimor::PLFunctionObject*>(ClassNamed(className)->FindFunction(u"<init>"));
    Palimor::PLFunctionPrototype* own = nullptr;
    for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
      // The parameter count identifies the constructor; if two prototypes had the same count, the
      // later one would be used.
      if (function->GetPrototype(i)->m_paramTypes.GetLength() == arguments) {
        own = function->GetPrototype(i);
      }
    }
    EXPECT_NE(own, nullptr);
    // The answer is released at once, as only the message matters. CallPrototype leaves the
    // arguments with the caller, so they are released in the loop after it, unlike those given to
    // CallDirectly.
    context->ReleaseObject(context->CallPrototype(own, self, args.begin(), static_cast<int>(args.size()), true));
    for (Palimor::PLObject* argument : args) {
      context->ReleaseObject(argument);
    }
    // An empty string stands for a call that raised nothing, as the Point call below expects.
    return TakeMessage();
  };
  // The numbers choose the prototype and are not the arguments passed: the calls below pass none,
  // because the object itself is refused first.
  const std::pair<const char16_t*, size_t> own[] = {
      {u"Point", 2}, {u"Size", 2}, {u"Rect", 4}, {u"RGBColor", 4}, {u"Vector2D", 2}};
  for (auto [name, arguments] : own) {
    Palimor::PLObject* number = context->NewInteger(1, Palimor::integerInt64);
    EXPECT_EQ(construct(name, arguments, number, {}), PalimorTest::U8(name) + " 構築関数の this が Structure ではありません");
    context->ReleaseObject(number);
  }
  // A Number argument stores its integer value, a null one 0.
  Palimor::PLObject* point = context->NewStructure(u"Point", 1);
  // The value is rounded, not cut off: 2.6 is stored as 3.
  EXPECT_EQ(construct(u"Point", 2, point, {context->NewReal(2.6), context->NewPointer(nullptr, nullptr)}), "");
  // The machine takes over the reference and answers one of its own.
  context->ReleaseObject(machine->SetMember(context, u"point", point));
  EXPECT_EQ(Run("result = '' + point.x + ',' + point.y;"), "3,0");
  // This script assigns no result and runs with false, so the "3,0" of the script before it is
  // still there to be read.
  ASSERT_EQ(Run("var c = new RGBColor(); var u = new Uint8Pointer(new ArrayBuffer(4)); u[2] = 9;"
                "var shortBytes = new Int32Pointer(new ArrayBuffer(2));", false),
            "3,0");
  Palimor::PLObject* color = machine->GetMember(context, u"c");
  Palimor::PLObject* bytes = machine->GetMember(context, u"u");
  EXPECT_EQ(CallDirectly(u"RGBColor", u"copy", color, {bytes}).substr(0, 8), "pointer:");
  // Red is the third byte, the one the script set to 9, so a byte pointer of 4 bytes serves as a
  // colour.
  EXPECT_EQ(Run("result = c.getRed();", false), "9");
  // The pointer views 2 bytes, fewer than the 4 of a colour, and is refused as in the script rows.
  EXPECT_EQ(CallDirectly(u"RGBColor", u"copy", color, {machine->GetMember(context, u"shortBytes")}),
            "raised: RGBColor.copy 関数の引数が不正です");
  Palimor::PLObject* number = context->NewInteger(0, Palimor::integerInt64);
  Palimor::PLObject* text = context->NewString(u"text");
  EXPECT_EQ(CallDirectly(u"RGBColor", u"getInt", number, {}), "raised: this が RGBColor ではありません");
  // Rect's raw-byte methods answer false or null for a `this` that is no
  // structure at all.
  EXPECT_EQ(CallDirectly(u"Rect", u"isBounds", number, {}), "false");
  // null, nothing raised.
  EXPECT_EQ(CallDirectly(u"Rect", u"and", text, {Palimor::PLObject::Retain(color)}), "raised: ");
  context->ReleaseObject(text);
  context->ReleaseObject(number);
  context->ReleaseObject(color);
  // A pointer to nothing (a typed variable not yet given an object) reads
  // as a structure of zeros.
  Palimor::PLObject* nothing = context->NewPointer(nullptr, nullptr);
  // Integer and real members are read by separate helpers, so the null pointer is tried with both;
  // neither may follow it.
  EXPECT_EQ(Palimor::Structure2D::GetIntegerMember(context, nothing, u"x"), 0);
  EXPECT_EQ(Palimor::Structure2D::GetRealMember(context, nothing, u"y"), 0.0);
  context->ReleaseObject(nothing);
}

}  // namespace

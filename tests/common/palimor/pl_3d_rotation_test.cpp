// The structures Quaternion, Matrix3D and Matrix4D through scripts: the
// edge cases of products, rotations, interpolations and inverses, the
// error texts, results bit for bit against a Python reference of the
// single-precision steps, and the conventions against glm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/palimor/pl_typed_array_pointer.h"
#include "pl_script_support.h"
#include "support/python_script.h"

namespace RotationTest {

// Checks the script structures Quaternion, Matrix3D and Matrix4D in three ways: tables of edge
// cases and error texts, bit patterns against the output of a Python script, and values within a
// tolerance against glm. Tables go through RunWithHelpers, which puts the script helpers in front
// of each row and gives it a new machine. This matters because members such as mul and inverse
// change their object in place, so a shared operand would carry one case's result into the next.
// The glm test instead makes a single run that packs its results into one float array, which C++
// then reads in the same order.
class PL3DRotationTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    // The machine comes first because the registration and the context both need it. This SetUp
    // replaces the base class's own, so the group mask is fixed here.
    machine = new Palimor::PLVirtualMachine;
    // The mask is 0x31. ASSERT_EQ leaves SetUp at once on a failed registration, so no context is
    // made on an incomplete machine.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x10 | 0x20));
    context = new Palimor::PLContext(machine);
  }
  // Runs the rows with the helpers in front.
  void RunWithHelpers(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // gtest has already run SetUp before the test body, so the first pass ends that machine
      // unused. The machine of the last row is left for gtest's own TearDown.
      TearDown();
      SetUp();
      // The helpers and I3 are script globals and vanish with the machine, hence they go in front
      // of every row. Only the row's own source is printed on a failure.
      EXPECT_EQ(Run(std::string(kHelpers) + rows[i].source), rows[i].expected) << rows[i].source;
    }
  }

  // near(a, b, n): the first n floats of a and b within 1e-6; bits(p, n):
  // the words as unsigned numbers; dbits(d): a double's two words.
  static constexpr const char* kHelpers =
      "function near(a, b, n) { var p = new Float32Pointer(a); var q = new Float32Pointer(b);"
      "  for (var i = 0; i < n; i++) { if (Math.abs(p[i] - q[i]) > 1e-6) { return false; } } return true; }"
      "function bits(p, n) { var u = new Uint32Pointer(p); var t = ''; for (var i = 0; i < n; i++) {"
      "  if (i > 0) { t += ' '; } t += u[i]; } return t; }"
      "function dbits(d) { var f = new Float64Pointer(new ArrayBuffer(8)); f[0] = d; return bits(f, 2); }"
      "var I3 = new Matrix3D(1, 0, 0, 0, 1, 0, 0, 0, 1);";
};

// Components run q0 to q3 with the real part first, so the identity is (1, 0, 0, 0). The first
// products fix the order of mul: i.mul(j) gives k and j.mul(i) gives -k. The check r === i shows
// that mul returns the object it changed.
TEST_F(PL3DRotationTest, QuaternionEdgeCases) {
  // A quarter turn about (0, 0, 2) must give (s, 0, 0, s) with s = sqrt(0.5), so the axis length
  // has no effect. The identity reports angle 0 and overwrites the axis with (1, 0, 0). For
  // opposite quaternions slerp gives its first operand. For lerp from (1, 1, 1, 1) to (-1, -1, -1,
  // 0) the inner product is -3, and even at 0 the result is the first operand with its sign
  // turned, scaled to length 1. Doubles print with a trailing point, so "1.9.5.47722578" is 1, 9
  // and sqrt(30).
  const Row rows[] = {
      {"result = '' + Structure.sizeof(Quaternion) + ',' + Structure.sizeof(Matrix3D) + ',' + Structure.sizeof(Matrix4D);",
       "16,36,64"},
      {"var i = new Quaternion(0, 1, 0, 0); var r = i.mul(new Quaternion(0, 0, 1, 0)); result = r.equals(new Quaternion(0, 0, 0, 1)) + ',' + (r === i);",
       "true,true"},
      {"var j = new Quaternion(0, 0, 1, 0); result = j.mul(new Quaternion(0, 1, 0, 0)).equals(new Quaternion(0, 0, 0, -1));",
       "true"},
      {"var q = new Quaternion(); q.setRodriguesRotaion(new Vector3D(0, 0, 2), Math.PI / 2);"
       "var s = Math.sqrt(0.5); result = near(q, new Quaternion(s, 0, 0, s), 4);",
       "true"},
      {"var q = new Quaternion(); q.setRodriguesRotaion(new Vector3D(0, 0, 2), Math.PI / 2); var m = new Matrix3D();"
       "var r = q.toMatrix(m); var v = m.mul(new Vector3D(1, 0, 0));"
       "result = (r === m) + ',' + near(m, new Matrix3D(0, -1, 0, 1, 0, 0, 0, 0, 1), 9) + ',' + near(v, new Vector3D(0, 1, 0), 3);",
       "true,true,true"},
      {"var q = new Quaternion(); q.setRodriguesRotaion(new Vector3D(0, 0, 2), Math.PI / 2); var a = new Vector3D(5, 5, 5);"
       "var angle = q.getRodriguesRotaion(a); result = near(a, new Vector3D(0, 0, 1), 3) + ',' + (Math.abs(angle - Math.PI / 2) < 1e-6);",
       "true,true"},
      {"var a = new Vector3D(5, 5, 5); var angle = new Quaternion(1, 0, 0, 0).getRodriguesRotaion(a);"
       "result = '' + angle + ',' + a.equals(new Vector3D(1, 0, 0));",
       "0.,true"},
      {"result = new Quaternion(2, 0, 0, 0).inverse().equals(new Quaternion(1, 0, 0, 0));", "true"},
      {"var a = new Quaternion(0.5, 0.5, 0.5, 0.5); var b = new Quaternion(-0.5, -0.5, -0.5, -0.5);"
       "result = new Quaternion().slerp(a, b, 0.3).equals(a) + ',' + new Quaternion().slerp(a, a, 0.7).equals(a);",
       "true,true"},
      {"var a = new Quaternion(0.5, 0.5, 0.5, 0.5); var b = new Quaternion(-0.5, 0.5, -0.5, 0.5);"
       "result = new Quaternion().lerp(a, b, 0).equals(a);",
       "true"},
      {"var a = new Quaternion(1, 1, 1, 1); var b = new Quaternion(-1, -1, -1, 0);"
       "result = new Quaternion().lerp(a, b, 0).equals(new Quaternion(-0.5, -0.5, -0.5, -0.5));",
       "true"},
      {"var q = new Quaternion(); q.setRodriguesRotaion(new Vector3D(1, 2, 3), 0.7); var m = new Matrix3D(q);"
       "var p = new Quaternion(m); result = near(p, q, 4) + ',' + near(new Quaternion().fromMatrix(m), q, 4);",
       "true,true"},
      {"var q = new Quaternion(1, 2, 3, 4); var c = new Quaternion(q); c.q0 = 9; result = '' + q.q0 + c.q0 + q.norm();",
       "1.9.5.47722578"},
      {"var q = new Quaternion(1, 2, 3, 4); q.div(2).mul(4); result = q.equals(new Quaternion(2, 4, 6, 8));", "true"},
  };
  RunWithHelpers(rows, std::size(rows));
}

// Scalars fill a matrix row by row. Three Vector3D become the columns of a Matrix3D, but four
// Vector3D4 become the rows of a Matrix4D, and a single Vector3D4 becomes the diagonal. The
// rotateOn members take the sine before the cosine, so (1, 0) is a quarter turn.
TEST_F(PL3DRotationTest, MatrixEdgeCases) {
  // vectorRotationOf and magnifyOnVectorOf replace the old contents, except that a zero vector
  // leaves magnifyOnVectorOf without effect. A singular matrix inverts to all zeros. A translate
  // followed by a scale works on the vector in reverse: (1, 1, 1) is doubled, then moved by (1, 2,
  // 3) to (3, 4, 5). In cameraAngleOf the view runs from the second point to the first: (1, 2, 3)
  // - (4, 6, 3) = (-3, -4, 0) has length 5 and lands on (0, 0, 5). transformVectors adds the shift
  // after the product, so z = 3 becomes 3 * 2 + 30 = 36.
  const Row rows[] = {
      {"var m = I3.clone().rotateOnX(1, 0); result = m.equals(new Matrix3D(1, 0, 0, 0, 0, 1, 0, -1, 0));", "true"},
      {"var m = I3.clone().rotateOnZ(1, 0); result = m.equals(new Matrix3D(0, -1, 0, 1, 0, 0, 0, 0, 1));", "true"},
      {"var m = I3.clone().rotateOnY(1, 0); result = m.equals(new Matrix3D(0, 0, 1, 0, 1, 0, -1, 0, 0));", "true"},
      {"var v = new Vector3D(1, 1, 0); var m = I3.clone().rotateByAngleOn(v);"
       "result = near(m.mul(v), new Vector3D(0, 0, Math.sqrt(2)), 3);",
       "true"},
      {"var v = new Vector3D(1, 1, 0); var m = I3.clone().rotateForAngle(v);"
       "result = near(m.mul(new Vector3D(0, 0, Math.sqrt(2))), v, 3);",
       "true"},
      {"var v = new Vector3D(1, 2, 3); result = new Matrix3D(5, 6, 7, 1, 2, 3, 4, 4, 4).vectorRotationOf(v, v).equals(I3);",
       "true"},
      {"var v = new Vector3D(1, 2, 3); var w = new Vector3D(-1, -2, -3); var m = new Matrix3D().vectorRotationOf(v, w);"
       "result = near(m.mul(v), w, 3);",
       "true"},
      {"var v = new Vector3D(0.3, -1, 2); var w = new Vector3D(2, 0.5, 0.1); var m = new Matrix3D().vectorRotationOf(v, w);"
       "var r = m.mul(v); r.normalize(); var u = w.clone().normalize(); result = near(r, u, 3) + ',' + (Math.abs(m.determinant() - 1) < 1e-6);",
       "true,true"},
      {"var m = new Matrix3D(1, 2, 3, 4, 5, 6, 7, 8, 10); var k = m.clone(); k.magnifyOnVectorOf(new Vector3D(0, 0, 0), 5);"
       "result = k.equals(m);",
       "true"},
      {"var m = new Matrix3D(1, 2, 3, 4, 5, 6, 7, 8, 10).magnifyOnVectorOf(new Vector3D(0, 0, 1), 2);"
       "result = m.equals(new Matrix3D(1, 0, 0, 0, 1, 0, 0, 0, 2));",
       "true"},
      {"var m = new Matrix3D().rotateOnVectorOf(new Vector3D(0, 0, 1), 1, 0); result = near(m, new Matrix3D(0, -1, 0, 1, 0, 0, 0, 0, 1), 9);",
       "true"},
      {"result = new Matrix3D(1, 2, 3, 2, 4, 6, 0, 1, 1).inverse().equals(new Matrix3D());", "true"},
      {"result = new Matrix4D(new Matrix3D(1, 2, 3, 2, 4, 6, 0, 1, 1), new Vector3D(1, 1, 1)).inverse().equals(new Matrix4D());",
       "true"},
      {"var m = new Matrix3D(2, 0, 0, 0, 4, 0, 0, 0, 8).inverse(); result = m.equals(new Matrix3D(0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125));",
       "true"},
      {"var m = new Matrix3D(new Vector3D(1, 2, 3), new Vector3D(4, 5, 6), new Vector3D(7, 8, 9));"
       "result = m.equals(new Matrix3D(1, 4, 7, 2, 5, 8, 3, 6, 9));",
       "true"},
      {"var m = new Matrix4D(new Vector3D4(1, 2, 3, 4), new Vector3D4(5, 6, 7, 8), new Vector3D4(9, 10, 11, 12), new Vector3D4(13, 14, 15, 16));"
       "result = m.equals(new Matrix4D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));",
       "true"},
      {"var m = new Matrix4D(new Matrix3D(1, 0, 0, 0, 1, 0, 0, 0, 1), new Vector3D(5, 6, 7));"
       "result = '' + m.determinant() + ',' + m.getTranslation().equals(new Vector3D(5, 6, 7));",
       "0.,true"},
      {"var m = new Matrix4D(new Vector3D4(1, 1, 1, 1)); m.setTranslation(new Vector3D(5, 6, 7));"
       "result = m.mul(new Vector3D4(1, 2, 3, 1)).equals(new Vector3D4(6, 8, 10, 1));",
       "true"},
      {"var m = new Matrix4D(new Vector3D4(1, 1, 1, 1)); m.translate(1, 2, 3).scale(2, 2, 2);"
       "result = m.mul(new Vector3D4(1, 1, 1, 1)).equals(new Vector3D4(3, 4, 5, 1));",
       "true"},
      {"var m = new Matrix4D(new Vector3D4(2, 4, 8, 1)); m.inverse(); result = m.equals(new Matrix4D(new Vector3D4(0.5, 0.25, 0.125, 1)));",
       "true"},
      {"var m = new Matrix4D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); var t = m.clone().transpose();"
       "result = t.equals(new Matrix4D(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16)) + ',' + m.clone().mul(2).equals(m.add(m));",
       "true,true"},
      {"var m = new Matrix4D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); var k = new Matrix3D(); var r = m.getMatrix3D(k);"
       "result = (r === k) + ',' + k.equals(new Matrix3D(1, 2, 3, 5, 6, 7, 9, 10, 11)) + ',' + m.getMatrix3D(null).equals(k);",
       "true,true,true"},
      {"var m = new Matrix4D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); m.setMatrix3D(new Matrix3D());"
       "result = m.equals(new Matrix4D(0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 12, 13, 14, 15, 16));",
       "true"},
      {"result = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 5).determinant();", "120."},
      {"var m = new Matrix3D(); m.cameraAngleOf(new Vector3D(0, 0, 10), new Vector3D(0, 0, 0), new Vector3D(0, 1, 0));"
       "result = near(m.mul(new Vector3D(0, 1, 0)), new Vector3D(0, -1, 0), 3) + ',' + near(m.mul(new Vector3D(0, 0, 1)), new Vector3D(0, 0, 1), 3);",
       "true,true"},
      {"var m = new Matrix3D(); var eye = m.cameraAngleOf(new Vector3D(1, 2, 3), new Vector3D(4, 6, 3), new Vector3D(0, 0, 1));"
       "var d = m.mul(new Vector3D(-3, -4, 0)); result = near(d, new Vector3D(0, 0, 5), 3) + ',' + near(eye, m.mul(new Vector3D(4, 6, 3)), 3);",
       "true,true"},
      // Arrays of 16-byte vectors, in place, w kept.
      {"var a = new Vector3D4(3); a[0].x = 1; a[0].w = 7; a[1].y = 2; a[1].w = 8; a[2].z = 3;"
       "new Matrix3D(0, -1, 0, 1, 0, 0, 0, 0, 2).transformVectors(a, a, 3, new Vector3D(10, 20, 30));"
       "result = '' + a[0].x + a[0].y + a[0].z + a[0].w + ',' + a[1].x + a[1].w + ',' + a[2].z;",
       "10.21.30.7.,8.8.,36."},
      {"var a = new Vector3D4(1); new Matrix3D().transformVectors(a, a, 0); result = 'ok';", "ok"},
      {"var a = new Vector3D4(2); new Matrix3D().transformVectors(a, a, 3);", "!Matrix3D.transformVectors 関数の引数が不正です"},
      {"var a = new Vector3D4(2); new Matrix3D().transformVectors(a, a, -1);", "!Matrix3D.transformVectors 関数の引数が不正です"},
      {"var a = new Vector3D4(2); new Matrix3D().transformVectors(a, a, 0x7FFFFFFF);", "!Matrix3D.transformVectors 関数の引数が不正です"},
      {"var a = new Vector3D4(2); new Matrix3D().transformVectors(a, a, 2, new Vector3D(new ArrayBuffer(8)));",
       "!Matrix3D.transformVectors 関数の引数が不正です"},
  };
  RunWithHelpers(rows, std::size(rows));
}

// An argument that is null or whose buffer is too short gives the argument text of the member or
// constructor, while a short buffer under the object itself gives the "this" text. The full sizes
// are 16, 36 and 64 bytes, so buffers of 12, 32 and 60 bytes fall one float short. equals is the
// exception: it answers false for a null or short argument and raises no error.
TEST_F(PL3DRotationTest, ErrorTexts) {
  // The texts are compared whole, including the member name in front, so a changed wording in the
  // engine has to be changed here as well.
  const Row rows[] = {
      {"new Quaternion(1, 0, 0, 0).copy(null);", "!Quaternion.copy 関数の引数が不正です"},
      {"new Quaternion(1, 0, 0, 0).toMatrix(new Matrix3D(new ArrayBuffer(32)));", "!Quaternion.toMatrix 関数の引数が不正です"},
      {"new Quaternion(1, 0, 0, 0).setRodriguesRotaion(null, 1);", "!Quaternion.setRodriguesRotaion 関数の引数が不正です"},
      {"new Quaternion().slerp(new Quaternion(1, 0, 0, 0), null, 0.5);", "!Quaternion.slerp 関数の引数が不正です"},
      {"new Quaternion().lerp(null, new Quaternion(1, 0, 0, 0), 0.5);", "!Quaternion.lerp 関数の引数が不正です"},
      {"new Quaternion(new Quaternion(new ArrayBuffer(8)));", "!Quaternion 構築関数の引数が null です"},
      {"var m = new Matrix3D(); new Quaternion(new Matrix3D(new ArrayBuffer(8)));", "!Quaternion 構築関数の引数が null です"},
      {"new Matrix3D(new Vector3D(1, 1, 1), new Vector3D(1, 1, 1), null);", "!Matrix3D 構造体情報の引数が不正です"},
      {"new Matrix3D(new Quaternion(new ArrayBuffer(8)));", "!Matrix3D 構造体情報の引数が不正です"},
      {"new Matrix4D(new Vector3D4(1, 1, 1, 1), null, new Vector3D4(1, 1, 1, 1), new Vector3D4(1, 1, 1, 1));",
       "!Matrix4D 構造体情報の引数が不正です"},
      {"new Matrix4D(new Matrix3D(), null);", "!Matrix4D 構造体情報の引数が不正です"},
      {"new Matrix3D().mul(new Matrix3D(new ArrayBuffer(20)));", "!Matrix3D.mul 関数の引数が不正です"},
      {"new Matrix3D().cameraAngleOf(new Vector3D(), null, new Vector3D());", "!Matrix3D.cameraAngleOf 関数の引数が不正です"},
      {"new Matrix4D().mul(new Vector3D4(new ArrayBuffer(12)));", "!Matrix4D.mul 関数の引数が不正です"},
      {"new Matrix4D().setTranslation(null);", "!Matrix4D.setTranslation 関数の引数が不正です"},
      {"new Matrix4D(new ArrayBuffer(60)).transpose();", "!Matrix4D の this ポインタが有効ではありません"},
      {"new Matrix3D(new ArrayBuffer(32)).inverse();", "!Matrix3D の this ポインタが有効ではありません"},
      {"new Quaternion(new ArrayBuffer(12)).normalize();", "!Quaternion の this ポインタが有効ではありません"},
      {"result = new Matrix4D().equals(null) + ',' + new Matrix3D().equals(new Matrix3D(new ArrayBuffer(8)));", "false,false"},
  };
  RunWithHelpers(rows, std::size(rows));
}

// Every step against pl_3d_structure_reference.py, bit for bit.
TEST_F(PL3DRotationTest, SinglePrecisionStepsMatchTheReference) {
  std::string output;
  // A script that fails to run ends the test here with its output printed, before an empty table
  // could make every case fail.
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/palimor/pl_3d_structure_reference.py"), {},
                                        output),
            0)
      << output;
  // Keyed by case name. If the reference prints a name twice, the later line wins.
  std::map<std::string, std::string> expected;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A line is a name, a space, and the words separated by single spaces, the form that bits and
    // dbits build. Only the first space splits, so "qmul 1 2 3 4" becomes the key qmul with the
    // value "1 2 3 4".
    size_t space = line.find(' ');
    // A line without a space does not throw: find gives npos, and npos + 1 wraps to 0, so the
    // whole line becomes both key and value.
    expected[line.substr(0, space)] = line.substr(space + 1);
  }
  // The inputs have to agree with those of the Python reference, since even a last-bit difference
  // changes the printed words. Most are deliberately uneven decimals that single precision must
  // round.
  const std::string values =
      "var Q = new Quaternion(0.8, 0.1, -0.3, 0.5); var P = new Quaternion(0.2, -0.7, 0.4, 0.55);"
      "var M = new Matrix3D(0.9, -0.2, 0.35, 0.1, 1.3, -0.4, 0.25, 0.6, 0.7);"
      "var K = new Matrix3D(0.3, 1.1, -0.5, 2.0, 0.2, 0.9, -1.2, 0.4, 0.8);"
      "var V = new Vector3D(0.3, -1.2, 2.5); var W = new Vector3D(-0.6, 0.9, 0.45);"
      "var S = Math.sin(0.4); var C = Math.cos(0.4);";
  // Structures are compared as 32-bit float words and scalar results as the two words of a double.
  // 1.0f prints as 1065353216, and zero and negative zero differ (0 and 2147483648), which a
  // comparison by value would miss. The case "opposite" passes exactly -V, where the two vectors
  // alone do not fix a rotation axis. "transform" reads three floats, so the w of 9 is not
  // compared.
  const std::pair<const char*, const char*> cases[] = {
      {"qmul", "result = bits(Q.mul(P), 4);"},
      {"qnorm", "result = dbits(Q.norm());"},
      {"qnormalize", "result = bits(Q.normalize(), 4);"},
      {"qinverse", "result = bits(Q.inverse(), 4);"},
      {"qinner", "result = dbits(Q.innerProduct(P));"},
      {"qdiv", "result = bits(Q.div(0.7), 4);"},
      {"tomatrix", "result = bits(Q.toMatrix(K), 9);"},
      {"getrodrigues", "var a = new Vector3D(); var angle = Q.normalize().getRodriguesRotaion(a);"
                       "result = bits(a, 3) + ' ' + dbits(angle);"},
      {"setrodrigues", "result = bits(new Quaternion().setRodriguesRotaion(V, 0.9), 4);"},
      {"lerp", "result = bits(new Quaternion().lerp(Q, P, 0.3), 4);"},
      {"slerp", "result = bits(new Quaternion().slerp(Q.normalize(), P.normalize(), 0.3), 4);"},
      {"mmul", "result = bits(M.mul(K), 9);"},
      {"mvec", "result = bits(M.mul(V), 3);"},
      {"minverse", "result = bits(M.inverse(), 9);"},
      {"mdeterminant", "result = dbits(M.determinant());"},
      {"rotatex", "result = bits(M.rotateOnX(S, C), 9);"},
      {"rotatey", "result = bits(M.rotateOnY(S, C), 9);"},
      {"rotatez", "result = bits(M.rotateOnZ(S, C), 9);"},
      {"ontoz", "result = bits(M.rotateByAngleOn(V), 9);"},
      {"fromz", "result = bits(M.rotateForAngle(V), 9);"},
      {"magnify", "result = bits(M.magnifyOnVectorOf(V, 1.7), 9);"},
      {"rotateon", "result = bits(M.rotateOnVectorOf(V, S, C), 9);"},
      {"between", "result = bits(M.vectorRotationOf(V, W), 9);"},
      {"opposite", "result = bits(M.vectorRotationOf(V, new Vector3D(-0.3, 1.2, -2.5)), 9);"},
      {"camera", "var e = M.cameraAngleOf(new Vector3D(1, 2, 3), new Vector3D(4.5, -1, 0.25), new Vector3D(0.1, 0.2, 1));"
                 "result = bits(M, 9) + ' ' + bits(e, 3);"},
      {"transform", "var a = new Vector3D4(V.x, V.y, V.z, 9); M.transformVectors(a, a, 1, W); result = bits(a, 3);"},
  };
  for (const auto& [name, source] : cases) {
    // Many cases change Q, M or K in place; "tomatrix" even writes its result into K, which "mmul"
    // needs as an operand. A new machine per case restores them.
    TearDown();
    SetUp();
    // Checked first because expected[name] would otherwise insert an empty string and hide that
    // the reference has no such line. Lines of the reference without a case here are not compared.
    ASSERT_EQ(1u, expected.count(name)) << name;
    EXPECT_EQ(Run(std::string(kHelpers) + values + source), expected[name]) << name;
  }
}

// The column-vector convention and the Hamilton product as glm has them.
TEST_F(PL3DRotationTest, ConventionsMatchGlm) {
  // The put calls fill 16 + 4 + 4 + 9 + 4 + 16 = 53 of the 64 floats, and the comparisons below
  // rely on this order. A and q are cloned before mul and inverse, since those change their object
  // and the originals are used again. A.mul(v) needs no clone, because the product with a vector
  // leaves A as it was.
  Run(std::string(kHelpers) +
      "var A = new Matrix4D(0.9, -0.2, 0.35, 1.5, 0.1, 1.3, -0.4, -2, 0.25, 0.6, 0.7, 0.5, 0.1, 0.2, 0.3, 1);"
      "var B = new Matrix4D(0.3, 1.1, -0.5, 0.2, 2.0, 0.2, 0.9, 0.1, -1.2, 0.4, 0.8, 3, 0, 0.5, 0, 1);"
      "var v = new Vector3D4(0.3, -1.2, 2.5, 1); var q = new Quaternion(0.8, 0.1, -0.3, 0.5).normalize();"
      "var p = new Quaternion(0.2, -0.7, 0.4, 0.55).normalize();"
      "var out = new Float32Pointer(new ArrayBuffer(4 * 64)); var at = 0;"
      "function put(s, n) { var f = new Float32Pointer(s); for (var i = 0; i < n; i++) { out[at] = f[i]; at++; } }"
      "put(A.clone().mul(B), 16); put(A.mul(v), 4); put(q.clone().mul(p), 4); var m = new Matrix3D(); q.toMatrix(m);"
      "put(m, 9); put(new Quaternion().slerp(q, p, 0.3), 4); put(A.clone().inverse(), 16);"
      "result = out;",
      true);
  Palimor::PLObject* value = machine->GetMember(context, u"result");
  Palimor::PLTypedArrayPointer* pointer = Palimor::AsTypedArrayPointer(value != nullptr ? value->Dereference() : nullptr);
  // Stops the test if the script failed before it set result, as there would be no address to copy
  // from.
  ASSERT_NE(nullptr, pointer);
  float got[64];
  // Copies all 256 bytes, the exact size of the script's ArrayBuffer. The copy is made before the
  // release below, after which the script value is no longer held here. Elements 53 to 63 are
  // never compared.
  std::memcpy(got, pointer->GetAddress(), sizeof got);
  context->ReleaseObject(value);

  // The same numbers in the same row order as A and B in the script; a change on one side needs
  // the same change on the other.
  const float a[16] = {0.9f, -0.2f, 0.35f, 1.5f, 0.1f, 1.3f, -0.4f, -2, 0.25f, 0.6f, 0.7f, 0.5f, 0.1f, 0.2f, 0.3f, 1};
  const float b[16] = {0.3f, 1.1f, -0.5f, 0.2f, 2.0f, 0.2f, 0.9f, 0.1f, -1.2f, 0.4f, 0.8f, 3, 0, 0.5f, 0, 1};
  // glm is column-major: element [column][row] holds the row-order value.
  glm::mat4 ga, gb;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // For example a[3] = 1.5, in row 0 and column 3, goes to ga[3][0], the x of glm's
      // translation column. Without the swap glm would hold the transposes, and its products would
      // not match.
      ga[c][r] = a[r * 4 + c];
      gb[c][r] = b[r * 4 + c];
    }
  }
  const glm::mat4 product = ga * gb;
  const glm::vec4 transformed = ga * glm::vec4(0.3f, -1.2f, 2.5f, 1.0f);
  // This constructor takes w first, the same order as the script's Quaternion, so the four numbers
  // carry over unchanged.
  const glm::quat gq = glm::normalize(glm::quat(0.8f, 0.1f, -0.3f, 0.5f));
  const glm::quat gp = glm::normalize(glm::quat(0.2f, -0.7f, 0.4f, 0.55f));
  const glm::quat hamilton = gq * gp;
  const glm::mat3 rotation = glm::mat3_cast(gq);
  // glm turns the sign of one operand when the inner product is negative. Here it is 0.16 - 0.07 -
  // 0.12 + 0.275 = 0.245 before scaling, so no sign is turned and the components can be compared
  // directly.
  const glm::quat between = glm::slerp(gq, gp, 0.3f);
  const glm::mat4 inverse = glm::inverse(ga);
  int at = 0;
  // Each call compares one element and moves on, so the calls have to follow the order of the put
  // calls exactly. One call too many or too few shifts every later comparison.
  auto expectNear = [&](float expected, float tolerance, const char* what) {
    EXPECT_NEAR(got[at], expected, tolerance) << what << " element " << at;
    ++at;
  };
  // Elements 0 to 15. The script wrote row by row, so the row is the outer loop and glm is read as
  // [column][row].
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      expectNear(product[c][r], 1e-5f, "A × B");
    }
  }
  // Elements 16 to 19, the matrix applied to a column vector with w = 1, so the translation column
  // takes part.
  for (int r = 0; r < 4; ++r) {
    expectNear(transformed[r], 1e-5f, "A·v");
  }
  // Elements 20 to 23. The components are read by name because glm's storage order in memory need
  // not be w first.
  for (float component : {hamilton.w, hamilton.x, hamilton.y, hamilton.z}) {
    expectNear(component, 1e-6f, "q × p");
  }
  // Elements 24 to 32, the nine floats of a Matrix3D without any padding between rows.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      expectNear(rotation[c][r], 1e-6f, "rotation of q");
    }
  }
  // Elements 33 to 36, again with the real part first.
  for (float component : {between.w, between.x, between.y, between.z}) {
    expectNear(component, 1e-6f, "slerp");
  }
  // Elements 37 to 52. The tolerance is 1e-4 rather than 1e-5, as an inverse takes more steps and
  // a division, which lets rounding grow.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      expectNear(inverse[c][r], 1e-4f, "inverse");
    }
  }
}

}  // namespace RotationTest

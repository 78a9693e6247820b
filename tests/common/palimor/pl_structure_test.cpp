// Structures through scripts: layouts, defaults, base and embedded
// structures, member and element access, casts, "equals" and "sizeof", and
// the layout rules checked against Python's ctypes for random member lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "pl_script_support.h"
#include "support/temp_directory.h"

namespace {

class PLStructureTest : public PalimorTest::ScriptTest {};

TEST_F(PLStructureTest, LayoutsThroughScripts) {
  const Row rows[] = {
      // char (2 bytes), int, char lie at 0, 4 and 8; size 12.
      {"struct A { char a; int b; char c; }; var s = new A(); s.a = 1; s.b = 2; s.c = 3;"
       "var u = new Uint8Pointer(s); result = '' + u[0] + u[4] + u[8] + ',' + Structure.sizeof(A);",
       "123,12"},
      {"struct B { byte a; double d; }; var s = new B(); s.d = 1.0; var u = new Uint8Pointer(s);"
       "result = '' + u[15] + ',' + Structure.sizeof(B);",
       "63,16"},
      {"struct C { byte a; short b; }; var s = new C(); s.b = -1; var u = new Uint8Pointer(s);"
       "result = '' + u[1] + u[2] + u[3] + ',' + Structure.sizeof(C);",
       "0255255,4"},
      {"struct D { byte a; int v[3]; }; var s = new D(); var p = s.v; p[2] = 7; var u = new Uint8Pointer(s);"
       "var t = '' + p; result = t.substring(t.indexOf('type')) + ',' + p.getOffset() + ',' + p.getBytes() + ',' + u[12] + ',' + Structure.sizeof(D);",
       "type:int32},4,12,7,16"},
      {"struct E { byte a; int b; }; result = Structure.sizeof(E) + Structure.sizeof(new E());", "16"},
      {"result = Structure.sizeof(String) + Structure.sizeof(null);", "0"},
      {"struct F { int x = 5; short y = -1; double z = 2.5; }; var s = new F(3); var t = s[2];"
       "result = '' + t.x + ',' + t.y + ',' + t.z + ',' + s.length();",
       "5,-1,2.5,3"},
      {"struct G { int x; int x; };", "!x は二重定義です"},
      {"struct H { int a; H inner; };", "!構造体が入れ子になっています"},
      {"struct P { int v[2] = [4, 5]; }; struct Q { P p; byte b = 1; }; var q = new Q();"
       "result = '' + q.p.v[0] + q.p.v[1] + q.b + Structure.sizeof(Q);",
       "45112"},
      {"struct Z { }; var z = new Z(5); result = '' + z.length() + Structure.sizeof(Z);", "00"},
      {"struct S { int a; }; var s = new S(3); result = s[3];", "!指標が範囲外です"},
      {"struct S { int a; }; var s = new S(3); s[2].a = 9; result = s[2].a + s.length();", "12"},
      {"struct S { const int a = 3; }; var s = new S(); s.a = 4;", "!const オブジェクトへの代入です"},
      // Assignment shares the bytes, Clone copies them.
      {"struct S { int a; }; S s = new S(); S t = s; t.a = 4; result = s.a;", "4"},
      {"struct S { int a; }; var s = new S(); var t = '' + s; result = t.substring(t.indexOf(',offset'));",
       ",offset:0,length:4,type:S}"},
      {"struct S1 { short a; short b; short c; }; struct S3 { int x; }; struct S4 { int y; };"
       "S3 s = new S1();",
       "!ポインタ型を変換できません"},
      {"struct S1 { short a; }; S1 s = new S1(); s = 'text';", "!ポインタに変換できません"},
      {"struct S1 { short a; }; S1 s = new S1(); s = null; result = s;", "null"},
  };
  RunRows(rows, std::size(rows));
}

// S2 extends S1 (size 6, alignment 2) and embeds S3 (alignment 4) at 8.
constexpr const char* kFamily =
    "struct S1 { short a; short b; short c; };"
    "struct S3 { int x; int y; };"
    "struct S2 extends S1, S3 { byte tail; };";

TEST_F(PLStructureTest, BaseAndEmbeddedStructures) {
  const Row rows[] = {
      {"result = '' + Structure.sizeof(S1) + ',' + Structure.sizeof(S3) + ',' + Structure.sizeof(S2);", "6,8,20"},
      {"var s = new S2(); s.x = 7; s.tail = 1; var u = new Uint8Pointer(s); result = '' + u[8] + u[16];", "71"},
      {"var s = new S2(); s.x = 7; S3 t = s; result = '' + t.getOffset() + t.x + t.getBytes();", "878"},
      {"var s = new S2(); s.a = 3; S1 t = s; result = '' + t.getOffset() + t.a + t.getBytes();", "036"},
      {"var s = new S2(); s.x = 7; var t = (S3)s; result = '' + t.getOffset() + t.x;", "87"},
      // An explicit cast of an S1 view to S2 views the same offset for S2's
      // size when the view is long enough.
      {"var t = new S1(new ArrayBuffer(40)); var u = (S2)t; u.y = 5; result = '' + u.getOffset() + u.y + u.getBytes();",
       "0520"},
      {"var s = new S2(); S1 t = s; var u = (S2)t; result = '' + u.getBytes() + (u == null);", "0true"},
      {"var s = new S1(); var u = (S2)s; result = u;", "null"},
      {"var s = new S2(); s.x = 1; s.y = 2; var t = new S3(); t.x = 1; t.y = 2;"
       "result = '' + t.equals(s); s.y = 3; result += t.equals(s);",
       "truefalse"},
      {"var s = new S2(); var t = new S3(); t.equals(s); s.equals(t);", "!S3 から S2 へキャストできません"},
      {"var s = new S2(); var t = new S3(); result = t.equals('text');", "false"},
      {"var s = new S2(); var t = new S3(); result = t.equals(new S2(new ArrayBuffer(10)));",
       "!ポインタが領域を超えています"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(std::string(kFamily) + row.source), row.expected) << row.source;
  }
}

TEST_F(PLStructureTest, ClassOperations) {
  ASSERT_EQ(Run(std::string(kFamily) + "struct S5 { int only = 0; double d; };"), "null");
  auto* s1 = Palimor::AsStructureClass(ClassNamed(u"S1"));
  auto* s2 = Palimor::AsStructureClass(ClassNamed(u"S2"));
  auto* s3 = Palimor::AsStructureClass(ClassNamed(u"S3"));
  auto* s5 = Palimor::AsStructureClass(ClassNamed(u"S5"));
  ASSERT_TRUE(s1 && s2 && s3 && s5);
  EXPECT_EQ(s2->FindBaseOffset(s1), 0);
  EXPECT_EQ(s2->FindBaseOffset(s3), 8);
  EXPECT_EQ(s2->FindBaseOffset(s2), 0);
  EXPECT_EQ(s3->FindBaseOffset(s2), -1);
  EXPECT_EQ(s2->GetAlignment(), 4u);
  // Only zero defaults: no default bytes, zero-filled instances.
  EXPECT_EQ(s5->GetDefaultBytes().GetLength(), 0u);
  // An implicit cast of an S1 value to S2 gives null.
  Palimor::PLObject* one = context->NewStructure(u"S1", 2);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(s2->CastObject(context, one, 0), nullptr);
  Palimor::PLObject* up = s1->CastObject(context, one, 0);
  EXPECT_EQ(up, one);
  context->ReleaseObject(up);
  context->ReleaseObject(one);
  EXPECT_EQ(context->NewStructure(u"Nothing", 1), nullptr);
  EXPECT_EQ(TakeMessage(), "Nothing クラスは未定義です");
  EXPECT_EQ(context->NewStructure(u"String", 1), nullptr);
  EXPECT_EQ(TakeMessage(), "String は構造体ではありません");
  EXPECT_EQ(context->NewStructure(u"S3", 0x7FFFFFFF), nullptr);
  EXPECT_EQ(TakeMessage(), "構造体の要素数が大きすぎます");
  // A view at an offset that is not a multiple of the alignment.
  Palimor::PLObject* misaligned = context->NewStructuredPointer(s3, Palimor::NewArrayBuffer(context, "0123456789ab", 12), 2, -1);
  EXPECT_EQ(TakeMessage(), "アライメントエラー");
  context->ReleaseObject(misaligned);
  // Members by name, whole elements, clones.
  Palimor::PLObject* two = context->NewStructure(u"S2", 3);
  context->ReleaseObject(two->SetMember(context, u"x", context->NewInteger(6, Palimor::integerInt64)));
  EXPECT_EQ(TextOf(two->GetMember(context, u"x")), "6");
  EXPECT_EQ(two->GetMember(context, u"missing"), nullptr);
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(two->SetMember(context, u"missing", context->NewInteger(1, Palimor::integerInt64)), nullptr);
  EXPECT_EQ(TakeMessage(), "missing は未定義のメンバです");
  EXPECT_EQ(two->SetElement(context, 1, context->NewInteger(1, Palimor::integerInt64)), nullptr);
  EXPECT_EQ(TakeMessage(), "構造体配列への代入操作は無効です");
  Palimor::PLObject* copy = two->Clone(context);
  context->ReleaseObject(copy->SetMember(context, u"x", context->NewInteger(9, Palimor::integerInt64)));
  EXPECT_EQ(TextOf(two->GetMember(context, u"x")), "6");
  EXPECT_EQ(TextOf(copy->GetMember(context, u"x")), "9");
  EXPECT_EQ(copy->GetElementCount(), 3);
  context->ReleaseObject(copy);
  context->ReleaseObject(two);
  SSystem::SString fields;
  s2->WriteInstanceFields(context, fields);
  EXPECT_EQ(ZorvikTest::Utf8(fields),
            "\tshort a ;\r\n\tshort b ;\r\n\tshort c ;\r\n\tint x ;\r\n\tint y ;\r\n\tbyte tail ;\r\n");
}

// `s.member = operand;` with a literal or a plain name as operand writes
// the member's bytes straight; each row runs that statement and the same
// with the operand in parentheses (read as any expression), and both must
// answer the row's text: the member read back and its bytes, or the error.
TEST_F(PLStructureTest, MemberStatementsWriteAsEveryAssignmentDoes) {
  constexpr const char* kKinds =
      "struct K { byte b; boolean z; short s; char c; int i; long l; float f; double d; };"
      "struct N { int n; K k; int v[2]; const int fixed = 3; };"
      "var s = new K(); var u = new Uint8Pointer(s); var held = 7; var real = 2.75; var text = '12';"
      "var word = 'x'; var nothing = null; const K frozen = s; var empty = new K(0); var deep = new N();"
      "function bytes(a, b) { var t = ''; for (var i = a; i < b; i = i + 1) { t = t + u[i] + ' '; } return t; }";
  // K's members lie at 0, 1, 2, 4, 8, 16, 24 and 32; bytes shows the
  // member's own.
  struct Case {
    const char* target;
    const char* operand;
    int first, count;
    const char* expected;
  };
  const Case cases[] = {
      {"s.b", "300", 0, 1, "44 44 "},
      {"s.b", "-1", 0, 1, "-1 255 "},
      {"s.z", "2", 1, 1, "2 2 "},
      {"s.s", "70000", 2, 2, "4464 112 17 "},
      {"s.c", "-1", 4, 2, "65535 255 255 "},
      {"s.i", "3000000000", 8, 4, "-1294967296 0 94 208 178 "},
      {"s.l", "held", 16, 8, "7 7 0 0 0 0 0 0 0 "},
      {"s.i", "real", 8, 4, "3 3 0 0 0 "},
      {"s.f", "held", 24, 4, "7. 0 0 224 64 "},
      {"s.d", "real", 32, 8, "2.75 0 0 0 0 0 0 6 64 "},
      {"s.f", "1.5", 24, 4, "1.5 0 0 192 63 "},
      {"s.i", "text", 8, 4, "12 12 0 0 0 "},
      // A String that holds no number is refused as an Integer refuses it.
      {"s.i", "word", 8, 4, "!バッファへ書き込めないオブジェクトです"},
      {"s.i", "nothing", 8, 4, "!バッファへ書き込めないオブジェクトです"},
      {"s.i", "missing", 8, 4, "!未定義シンボル 'missing'"},
      {"s.nope", "1", 0, 0, "!nope メンバが見つかりません"},
      {"frozen.i", "1", 8, 4, "1 1 0 0 0 "},
      {"deep.fixed", "4", 0, 0, "!const オブジェクトへの代入です"},
      {"empty.i", "1", 0, 0, "!不正な構造体ポインタのメンバ参照です"},
      {"deep.n", "held", 0, 0, "7 "},
  };
  for (const Case& c : cases) {
    const std::string check = "result = '' + " + std::string(c.target) + " + ' ' + bytes(" + std::to_string(c.first) +
                              ", " + std::to_string(c.first + c.count) + ");";
    const std::string plain = std::string(c.target) + " = " + c.operand + ";";
    const std::string forms[] = {
        plain,
        std::string(c.target) + " = (" + c.operand + ");",
        "function put() { " + plain + " } put();",
    };
    for (const std::string& form : forms) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(std::string(kKinds) + form + check), c.expected) << form;
    }
  }
}

// One statement meets structures of several classes, with the member at
// other offsets, in a base, or missing; a class made again after the first
// is left is a class of its own.
TEST_F(PLStructureTest, OneMemberStatementServesEveryClassItMeets) {
  const Row rows[] = {
      {"struct A { int a; int x; }; struct B { int x; }; struct C extends A { byte t; };"
       "function put(p, v) { p.x = v; return p.x; }"
       "var a = new A(); var b = new B(); var c = new C(); var t = '';"
       "for (var i = 0; i < 3; i = i + 1) { t = t + put(a, i) + put(b, i + 10) + put(c, i + 20) + ' '; }"
       "var ua = new Uint8Pointer(a); var ub = new Uint8Pointer(b); var uc = new Uint8Pointer(c);"
       "result = t + ua[4] + ',' + ub[0] + ',' + uc[4] + ',' + ua[0] + uc[0];",
       "01020 11121 21222 2,12,22,00"},
      {"struct A { int x; }; struct D { int y; }; function put(p) { p.x = 1; }"
       "put(new A()); put(new D());",
       "!x メンバが見つかりません"},
      {"struct A { int x; }; function put(p) { p.x = 4; return p.x; } var first = put(new A());"
       "struct A2 { short pad; short x; }; var p = new A2(); put(p);"
       "result = '' + first + new Uint8Pointer(p)[2];",
       "44"},
      // After the statement kept its member: a view of the same class too
      // short for the structure, a member of the same name that is const in
      // the next class, a const variable and a plain one of the same view.
      {"struct A { int a; int x; }; function put(p, v) { p.x = v; return p.x; } var t = put(new A(), 3);"
       "result = t + put(new A(0), 4);",
       "!不正な構造体ポインタのメンバ参照です"},
      {"struct A { int a; int x; }; function put(p, v) { p.x = v; return p.x; } var a = new A(); put(a, 3);"
       "var b = new A(new ArrayBuffer(6)); result = put(b, 4);",
       "!不正な構造体ポインタのメンバ参照です"},
      {"struct A { int x; }; struct B { const int x = 1; }; function put(p) { p.x = 4; return p.x; }"
       "var first = put(new A()); put(new B());",
       "!const オブジェクトへの代入です"},
      {"struct A { int x; }; function put(p) { p.x = 4; return p.x; } var a = new A(); var t = '' + put(a);"
       "const A frozen = a; var held = a; for (var i = 0; i < 2; i = i + 1) { t = t + put(frozen) + put(held); }"
       "result = t;",
       "44444"},
      // Statements of other forms on a member: compound assignments,
      // operands of their own members, a path past a number.
      {"struct A { int x; float f; }; var a = new A(); a.x = 5; a.x += 2; a.x = a.x * 3; a.f = a.x / 2;"
       "a.x -= 1; result = '' + a.x + ',' + a.f;",
       "20,10."},
      {"struct A { int x; }; var a = new A(); a.x.y = 1;", "!y メンバが見つかりません"},
  };
  RunRows(rows, std::size(rows));
}

// Runs of member stores whose operand is a name (an object's member read
// in its method, a global) or a literal, run one after the other on one
// machine while the value behind the name changes its kind: an Integer, a
// Real, a String, null. Each run must leave the structure's members and
// the error as the same stores with their operands in parentheses (read as
// any expression) leave them.
TEST_F(PLStructureTest, RunsOfMemberStoresFollowTheirOperandsKind) {
  ASSERT_EQ(Run("struct Q { byte a; short b; int c; long d; float f; double e; };"
                "class H { var v = 0;"
                "  function fast(p) { p.a = v; p.b = v; p.c = v; p.d = v; p.f = v; p.e = v; }"
                "  function general(p) { p.a = (v); p.b = (v); p.c = (v); p.d = (v); p.f = (v); p.e = (v); } }"
                "var w = 0; var h = new H(); var q = new Q(); var g = new Q();"
                "function fastGlobal(p) { p.c = w; p.a = w; p.e = w; p.b = 9; p.f = -3; p.d = 1.5; }"
                "function generalGlobal(p) { p.c = (w); p.a = (w); p.e = (w); p.b = (9); p.f = (-3); p.d = (1.5); }"
                "function show(p) { return '' + p.a + ' ' + p.b + ' ' + p.c + ' ' + p.d + ' ' + p.f + ' ' + p.e; }"),
            "null");
  const char* const values[] = {"5",    "-1",  "70000", "3000000000", "1099511627781", "2.75", "-2.5",
                                "'12'", "'x'", "null",  "7",          "new Q()",       "300"};
  for (const char* value : values) {
    for (const char* name : {"h.v", "w"}) {
      const bool member = std::string(name) == "h.v";
      const std::string set = std::string(name) + " = " + value + ";";
      const std::string fast = Run(set + (member ? "h.fast(q);" : "fastGlobal(q);") + "result = show(q);", false);
      const std::string general =
          Run(set + (member ? "h.general(g);" : "generalGlobal(g);") + "result = show(g);", false);
      EXPECT_EQ(fast, general) << name << " = " << value;
      // After a store that raised, the members the stores before it wrote.
      EXPECT_EQ(Run("result = show(q);", false), Run("result = show(g);", false)) << name << " = " << value;
    }
  }
  EXPECT_EQ(Run("h.v = 70000; w = 2.75; h.fast(q); fastGlobal(q); result = show(q);", false),
            "3 9 3 2 -3. 2.75");
}

// Contexts on several threads run one member statement at once on
// structures of two classes, each thread in its own order, so that the
// member the statement keeps is replaced while others read it. Repeated on
// a fresh machine each time: the threads meet at different points.
TEST_F(PLStructureTest, ThreadsShareTheKeptMembersOfAStatement) {
  constexpr int kThreads = 4;
  for (int repeat = 0; repeat < 20; ++repeat) {
    TearDown();
    SetUp();
    ASSERT_EQ(Run("struct A { int a; int x; }; struct B { short s; long x; };"
                  "function put(p, v) { p.x = v; return p.x; }"
                  "function work(n) { var a = new A(); var b = new B(); var sum = 0;"
                  "  for (var i = 0; i < 300; i = i + 1) {"
                  "    if ((i + n) % 2 == 0) { sum = sum + put(a, i); } else { sum = sum + put(b, n); } }"
                  "  return '' + sum + ' ' + a.a + ' ' + b.s; }"),
              "null");
    const std::vector<std::string> results = RunOnThreads("work", kThreads);
    // The even i (n even) or the odd ones (n odd), and 150 times n.
    const char* const sums[] = {"22350", "22650", "22650", "22950"};
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], std::string(sums[t]) + " 0 0") << t << " repeat " << repeat;
    }
  }
}

// The same with runs of member stores, the member each store keeps and
// the run's link from one store to the next shared by the threads: each
// thread's structures are of two classes with the members at other
// offsets, and one run is left at a store whose operand is a String (one
// that holds a number).
TEST_F(PLStructureTest, ThreadsShareTheRunsOfMemberStores) {
  constexpr int kThreads = 4;
  for (int repeat = 0; repeat < 20; ++repeat) {
    TearDown();
    SetUp();
    ASSERT_EQ(Run("struct A { int a; int x; int y; short w; }; struct B { short w; long x; byte a; int y; };"
                  "function put(p, v) { p.x = v; p.y = 2; p.w = v; p.a = 1; return p.x + p.y + p.w + p.a; }"
                  "function word(p, v) { p.x = v; p.y = ' 7'; p.w = 4; return p.x + p.y + p.w; }"
                  "function work(n) { var a = new A(); var b = new B(); var sum = 0;"
                  "  for (var i = 0; i < 300; i = i + 1) {"
                  "    if ((i + n) % 3 == 0) { sum = sum + put(a, i); } else if ((i + n) % 3 == 1) {"
                  "      sum = sum + put(b, n); } else { sum = sum + word(a, 1); } }"
                  "  return '' + sum; }"),
              "null");
    const std::vector<std::string> results = RunOnThreads("work", kThreads);
    for (int t = 0; t < kThreads; ++t) {
      int64_t sum = 0;
      for (int i = 0; i < 300; ++i) {
        const int turn = (i + t) % 3;
        sum += turn == 0 ? 2 * i + 3 : turn == 1 ? 2 * t + 3 : 12;
      }
      EXPECT_EQ(results[t], std::to_string(sum)) << t << " repeat " << repeat;
    }
  }
}

// A function given to a structure class after its member statements ran
// (a class's functions are found before its members) and members of a
// base joined later: each statement, run again, answers what the general
// reading of the same statement (its operand in parentheses) answers.
TEST_F(PLStructureTest, MemberStatementsSeeTheClassChangeUnderThem) {
  ASSERT_EQ(Run("struct G { int x; int y; }; class H { function x() { return 9; } }; var g = new G();"
                "function put(v) { g.x = v; g.y = v; return '' + g.x + ',' + g.y; }"
                "function general(v) { g.x = (v); g.y = (v); return '' + g.x + ',' + g.y; }"
                "result = put(1) + ' ' + general(2) + ' ' + put(3);"),
            "1,1 2,2 3,3");
  auto* structure = Palimor::AsStructureClass(machine->FindClass(u"G"));
  auto* function = static_cast<Palimor::PLFunctionObject*>(machine->FindClass(u"H")->FindFunction(u"x"));
  ASSERT_NE(structure, nullptr);
  ASSERT_NE(function, nullptr);
  // A function named as put's first member, then one named as its second,
  // which runs after the first took its short way: the statement of that
  // member raises as the general reading does, the member before it keeps
  // what was stored, and the statements answer as before once the function
  // is gone.
  struct Shadow {
    const char16_t* name;
    const char* general;
    const char* put;
    const char* member;
    const char* stored;
    const char* again;
    const char* answer;
  };
  const Shadow shadows[] = {
      {u"x", "general(4)", "put(5)", "g.y", "3", "put(6) + ' ' + general(7)", "6,6 7,7"},
      {u"y", "general(8)", "put(9)", "g.x", "9", "put(10) + ' ' + general(11)", "10,10 11,11"},
  };
  for (const Shadow& shadow : shadows) {
    structure->AddFunction(context, shadow.name, new Palimor::PLFunctionPrototype(*function->GetPrototype(0)), false);
    const std::string general = Run("result = " + std::string(shadow.general) + ";", false);
    EXPECT_EQ(general.substr(0, 1), "!") << general;
    EXPECT_EQ(Run("result = " + std::string(shadow.put) + ";", false), general);
    EXPECT_EQ(Run("result = '' + " + std::string(shadow.member) + ";", false), shadow.stored);
    structure->RemoveFunction(context, shadow.name);
    EXPECT_EQ(Run("result = " + std::string(shadow.again) + ";", false), shadow.answer);
  }
}

// The layout of random member lists (scalars, arrays, structures declared
// before, bases) against what Python's ctypes makes of the same lists.
TEST_F(PLStructureTest, LayoutsMatchCtypes) {
  static const char* kTypes[] = {"boolean", "byte", "short", "char", "int", "long", "float", "double"};
  static const char* kCtypes[] = {"c_uint8", "c_int8", "c_int16", "c_uint16", "c_int32", "c_int64", "c_float", "c_double"};
  std::mt19937 random(20261218);
  std::string script;
  std::string python = "import ctypes\n";
  std::vector<std::vector<std::string>> fieldNames;
  for (int layout = 0; layout < 50; ++layout) {
    std::string name = "L" + std::to_string(layout);
    bool derived = layout > 0 && random() % 4 == 0;
    int base = derived ? static_cast<int>(random() % layout) : -1;
    script += "struct " + name + (derived ? " extends L" + std::to_string(base) : "") + " {";
    python += "class " + name + "(" + (derived ? "L" + std::to_string(base) : "ctypes.Structure") + "):\n    _fields_ = [";
    std::vector<std::string> names;
    int count = 1 + static_cast<int>(random() % 6);
    for (int m = 0; m < count; ++m) {
      std::string member = "m" + std::to_string(layout) + "_" + std::to_string(m);
      std::string type;
      std::string ctype;
      if (layout > 0 && random() % 5 == 0) {
        int nested = static_cast<int>(random() % layout);
        type = "L" + std::to_string(nested);
        ctype = type;
      } else {
        int scalar = static_cast<int>(random() % 8);
        type = kTypes[scalar];
        ctype = std::string("ctypes.") + kCtypes[scalar];
      }
      int elements = random() % 3 == 0 ? 1 + static_cast<int>(random() % 4) : 0;
      script += " " + type + " " + member + (elements ? "[" + std::to_string(elements) + "]" : "") + ";";
      python += "('" + member + "', " + ctype + (elements ? " * " + std::to_string(elements) : "") + "), ";
      names.push_back(member);
    }
    script += " };\n";
    python += "]\n";
    python += "print(" + name + ".__name__, ctypes.sizeof(" + name + "), ctypes.alignment(" + name + ")";
    for (const std::string& member : names) {
      python += ", " + name + "." + member + ".offset";
    }
    python += ")\n";
    fieldNames.push_back(names);
  }
  ASSERT_EQ(Run(script), "null");
  std::string expected;
  std::string actual;
  for (size_t layout = 0; layout < fieldNames.size(); ++layout) {
    std::string name = "L" + std::to_string(layout);
    auto* type = Palimor::AsStructureClass(ClassNamed(ZorvikTest::Utf16(name).GetString()));
    ASSERT_NE(type, nullptr) << name;
    actual += name + " " + std::to_string(type->GetSize()) + " " + std::to_string(type->GetAlignment());
    for (const std::string& member : fieldNames[layout]) {
      const auto* found = type->FindMember(ZorvikTest::Utf16(member).GetString());
      actual += " " + (found != nullptr ? std::to_string(found->offset) : std::string("?"));
    }
    actual += "\n";
  }
  // A folder of its own: two runs of this test at once must not share it.
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "palimor_layouts.py";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(python.c_str(), file);
  std::fclose(file);
  FILE* pipe = popen(("python3 " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    expected += line;
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(actual, expected);
}

}  // namespace

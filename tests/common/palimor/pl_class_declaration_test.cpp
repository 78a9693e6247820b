// The declaration text classes write of themselves, for classes declared by
// scripts: header, static members, fields, functions and nested classes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_test_support.h"

namespace {

class PLClassDeclarationTest : public PalimorTest::MachineTest {
 protected:
  // The declaration of the class name after source ran, CR LF shown as "|"
  // and tabs as ">"; the lines of the functions every class inherits from
  // "Object" are left out, at any depth.
  std::string Declaration(const std::string& source, const char16_t* name) {
    SSystem::SString text = ZorvikTest::Utf16(source);
    machine->RunScriptText(context, text.GetString(), u"classes.txt");
    EXPECT_FALSE(context->HasException()) << TakeMessage();
    Palimor::PLClass* type = machine->FindClass(name);
    if (type == nullptr) {
      return "<no class>";
    }
    SSystem::SString declaration;
    type->WriteDeclaration(context, declaration);
    SSystem::SString inherited;
    machine->FindClass(u"Object")->WriteFunctions(context, inherited);
    std::set<std::string> left;
    for (const std::string& line : Lines(inherited)) {
      if (size_t start = line.find_first_not_of('>'); start != std::string::npos) {
        left.insert(line.substr(start));
      }
    }
    std::string shown;
    for (const std::string& line : Lines(declaration)) {
      size_t start = line.find_first_not_of('>');
      if (start == std::string::npos || left.count(line.substr(start)) == 0) {
        shown += line + "|";
      }
    }
    return shown.substr(0, shown.size() - 1);
  }
  // The text's lines (split after CR LF), tabs shown as ">".
  static std::vector<std::string> Lines(const SSystem::SString& text) {
    std::vector<std::string> lines(1);
    for (char c : ZorvikTest::Utf8(text)) {
      if (c == '\n') {
        lines.emplace_back();
      } else if (c != '\r') {
        lines.back() += c == '\t' ? '>' : c;
      }
    }
    return lines;
  }
};

TEST_F(PLClassDeclarationTest, HeaderWithBaseAndInterfaces) {
  EXPECT_EQ(Declaration("class I { } class J { } class B { } class A extends B implements I, J { }", u"A"),
            "class A>extends B>implements I, J|{||}");
}

TEST_F(PLClassDeclarationTest, StaticMembersWithTheirInitializers) {
  // Integers outside -16..16 get a hexadecimal comment whose width follows
  // the value (a negative one as all 16 digits); Strings are quoted and
  // escaped. The table lists them by name.
  EXPECT_EQ(Declaration("class S { static int n = 5; static int h = 100; static int w = 65536; static int m = -16; "
                        "static int neg = 0x80000000; static long big = 0x80000000; static long low = -17; "
                        "static String s = \"a\\\"b\"; }",
                        u"S"),
            "class S>extends Object|{|"
            ">public static long big = 2147483648 /* 0x80000000 */ ;|"
            ">public static int h = 100 /* 0x0064 */ ;|"
            ">public static long low = -17 /* 0xFFFFFFFFFFFFFFEF */ ;|"
            ">public static int m = -16 ;|"
            ">public static int n = 5 ;|"
            ">public static int neg = -2147483648 /* 0xFFFFFFFF80000000 */ ;|"
            ">public static String s = \"a\\\"b\" ;|"
            ">public static int w = 65536 /* 0x00010000 */ ;|"
            "|}");
}

TEST_F(PLClassDeclarationTest, FieldsAndFunctions) {
  EXPECT_EQ(Declaration("class P { } class F { P empty; P made = new P(); private var x = 1; "
                        "function f(int a) { } function f(String s, b) { } "
                        "synchronized int g() { return 1; } const void h() { } }",
                        u"F"),
            "class F>extends Object|{|"
            // A field of a class holding no object, one holding an instance,
            // and an untyped one (no class to write: only its modifiers).
            ">public P empty = null ;|"
            ">public P made = new P() ;|"
            ">private  ;|"
            // Overloads one after another on one line; the prototype's own
            // synchronized and const bits.
            ">public var f( int a )public var f( String s, b ) ;|"
            ">public synchronized int g(  ) ;|"
            ">public const void h(  ) ;|"
            "|}");
}

TEST_F(PLClassDeclarationTest, NestedClassesAreWrittenWholeOneTabIn) {
  EXPECT_EQ(Declaration("class O { class In { static int k = 1; } }", u"O"),
            "class O>extends Object|{|"
            ">class In>extends Object|"
            ">{|"
            ">>public static int k = 1 ;|"
            ">|"
            ">} ;|"
            "|}");
}

}  // namespace

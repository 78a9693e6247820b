// Palimor arrays and the class "Array": methods, element conversion, element
// references, casts and the cap on stored elements, mostly as scripts run on
// a fresh machine.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/classes/pl_generic_array_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLArray;
using Palimor::PLObject;

using PLArrayClassTest = PalimorTest::ScriptTest;

TEST_F(PLArrayClassTest, Methods) {
  const Row rows[] = {
      // The string form quotes Strings with C escapes and leaves null out.
      {"var a = [1, 'a\\'b', null]; result = a.toString();", "[1,\"a\\\"b\",]"},
      {"var a = new Object[2]; a.push(1); a.push(2); a.push(3);", "!配列長を拡張できません"},
      {"var a = new Object[2]; a.push(1); a.push(2); result = a.add(3) + ',' + a.length();", "false,2"},
      {"var a = [1, 2, 3]; result = (a.remove(3) == null) + ',' + a.length();", "true,3"},
      {"var a = [1, 2, 3]; a.remove(4);", "!指標が範囲内ではありません"},
      {"var a = [1, 2, 3]; result = a.remove(1) + ',' + a.toString();", "2,[1,3]"},
      {"var a = [5, 6, 5]; result = a.indexOf(5, 2) + ',' + a.indexOf(5, 3) + ',' + a.indexOf(6) + ',' + "
       "a.indexOf(5, -4) + ',' + a.indexOf(7);",
       "2,-1,1,0,-1"},
      {"var a = [1, null, 3]; result = a.indexOf(null);", "1"},
      // Reading past the count gives an element reference; assigning through
      // it stores the element and raises the count.
      {"var a = [1, 2]; a[5] = 9; result = a.length() + ',' + a[5] + ',' + a.toString();", "6,9,[1,2,,,,9]"},
      {"var a = [1, 2, 3]; var p = a.pop(); var s = a.shift(); a.unshift(9); "
       "result = p + ',' + s + ',' + a.toString();",
       "3,1,[9,2]"},
      {"var a = []; result = (a.pop() == null) + ',' + (a.shift() == null);", "true,true"},
      {"var a = [1, 3]; a.add(1, 2); a.add(3, 4); result = a.toString();", "[1,2,3,4]"},
      {"var a = [1, 3]; a.add(5, 1);", "!指標が範囲内でないか配列長を拡張できません"},
      {"var a = new Object[1]; a.push(1); a.unshift(0);", "!配列長を拡張できません"},
      {"var a = [1, 2]; a.clear(); result = a.length() + a.toString();", "0[]"},
      // Typed arrays convert what they store and make missing elements.
      {"var a = new int[3]; a.push(4); result = a.toString() + a.getClass().getName();", "[4]int[]"},
      {"var a = new int[3]; result = a[2].getClass().getName() + ',' + a.length();", "int,3"},
      {"var a = new int[3]; a.push({});", "!int へ型変換できません"},
      {"var a = []; a.push('x'); a.push('y'); var s = (String[]) a; "
       "result = s.getClass().getName() + ',' + s.toString() + ',' + (s == a);",
       "String[],[\"x\",\"y\"],false"},
      {"var a = ['x']; result = ((String[]) a == a);", "true"},
      // (cleared at the end: a cycle of references outlives the machine)
      {"var a = []; a.push(1); a.push(a); result = a.toString(); a.clear();", "[1,...]"},
      {"var a = []; var x = a[2147483647];", "!指標が範囲を超えています"},
      // The cap on stored elements: growth past it fails at once.
      {"var a = []; a[2000000000] = 1;", "!配列長を拡張できません"},
      {"var a = new int[0x7FFFFFF0];", "!配列長を拡張できません"},
      {"var a = new int[0x1000000]; result = a.length();", "0"},
  };
  RunRows(rows, std::size(rows));
}

class PLArrayDirectTest : public PalimorTest::ExpressionTest {
 protected:
  PLArray* NewArray(uint32_t limit, Palimor::PLClass* element) {
    return static_cast<PLArray*>(context->NewArray(limit, element));
  }
};

TEST_F(PLArrayDirectTest, IndexAtTheLimitRaisesAndGivesNullReference) {
  PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
  PLObject* element = array->GetElement(context, 0x7FFFFFFF);
  ASSERT_NE(nullptr, element);
  EXPECT_EQ(nullptr, element->Dereference());
  EXPECT_EQ(TakeMessage(), "配列の指標が範囲を超えています");
  context->ReleaseObject(element);
  // Past the cap, typed elements are not made either.
  PLArray* typed = NewArray(PLArray::kUnlimited, ClassNamed(u"int"));
  EXPECT_EQ(nullptr, typed->GetElement(context, static_cast<int32_t>(SSystem::kMaxScriptArrayLength)));
  EXPECT_EQ(TakeMessage(), "配列長を拡張できません");
  EXPECT_EQ(0, typed->GetElementCount());
  PLObject* stored = array->SetElement(context, 2000000000, context->NewInteger(1, 7));
  EXPECT_EQ(nullptr, stored);
  EXPECT_EQ(0, array->GetElementCount());
  EXPECT_EQ(TakeMessage(), "配列長を拡張できません");
  context->ReleaseObject(typed);
  context->ReleaseObject(array);
}

TEST_F(PLArrayDirectTest, CastsAndInstanceTests) {
  Palimor::PLClass* ints = machine->GetArrayClass(ClassNamed(u"int"), 1);
  Palimor::PLClass* objects = machine->GetBuiltins().pArray;
  PLArray* mixed = NewArray(PLArray::kUnlimited, nullptr);
  context->ReleaseObject(mixed->SetElement(context, 0, context->NewInteger(1, 7)));
  context->ReleaseObject(mixed->SetElement(context, 1, new Palimor::PLDynamicObject(nullptr)));
  // An element that does not convert: null, and nothing left pending.
  EXPECT_EQ(nullptr, ints->CastObject(context, mixed, 1));
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(nullptr, ints->CastObject(context, mixed, 0));
  EXPECT_FALSE(ints->IsInstance(mixed));
  EXPECT_TRUE(objects->IsInstance(mixed));
  EXPECT_TRUE(ints->IsInstance(nullptr));
  PLObject* text = context->NewString(u"t");
  EXPECT_FALSE(ints->IsInstance(text));
  EXPECT_EQ(nullptr, ints->CastObject(context, text, 1));
  PLObject* typedNull = ints->CastObject(context, nullptr, 0);
  ASSERT_NE(nullptr, typedNull);
  EXPECT_EQ(nullptr, typedNull->Dereference());
  // Made instances are unlimited arrays of the element class.
  auto* made = static_cast<PLArray*>(ints->NewInstance(context, nullptr));
  EXPECT_EQ(PLArray::kUnlimited, made->GetLimit());
  EXPECT_EQ(ClassNamed(u"int"), made->GetElementClass());
  EXPECT_EQ(ints, made->GetClass());
  for (PLObject* object : {static_cast<PLObject*>(made), typedNull, text, static_cast<PLObject*>(mixed)}) {
    context->ReleaseObject(object);
  }
}

TEST_F(PLArrayDirectTest, MethodsNeedAnArrayExceptLengthAndIndexOf) {
  PLObject* text = context->NewString(u"abc");
  for (const char16_t* method : {u"clear", u"add", u"remove", u"push", u"pop", u"shift", u"unshift"}) {
    auto* function = static_cast<Palimor::PLFunctionObject*>(ClassNamed(u"Array")->FindFunction(method));
    ASSERT_NE(nullptr, function) << PalimorTest::U8(method);
    PLObject* result = context->CallPrototype(function->GetPrototype(0), text, nullptr, 0, true);
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(TakeMessage(), "Array." + PalimorTest::U8(method) + " 関数の this が Array ではありません");
  }
  auto* length = static_cast<Palimor::PLFunctionObject*>(ClassNamed(u"Array")->FindFunction(u"length"));
  EXPECT_EQ("0", TextOf(context->CallPrototype(length->GetPrototype(0), nullptr, nullptr, 0, true)));
  context->ReleaseObject(text);
}

}  // namespace

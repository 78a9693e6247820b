// Palimor arrays and the class "Array": methods, element conversion, element
// references, casts and the cap on stored elements, mostly as scripts run on
// a fresh machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Under the sanitizers, whose reserved address space rules out a limit, the
// allocation hooks watch the blocks' sizes.
#include "pl_allocation_watch.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/palimor/classes/pl_generic_array_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "linux/platform/pf_single_threaded.h"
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
      // An index that stores over the container it indexes: the element is
      // read from what the variable holds once the index is known.
      {"var f = function(a) { return a; }; var r = f[f = 5];", "!指標が範囲を超えています"},
      {"var a = [1, 2]; result = a[(a = [7, 8, 9]) == null ? 0 : 2];", "9"},
      {"var a = [1, 2]; var r = a[a = null];", "!null の要素を参照しようとしています"},
      {"var a = [1, 2]; var r = a[(a = null) == null ? 0 : 1];", "!null の要素を参照しようとしています"},
      // The cap on stored elements: growth past it fails at once.
      {"var a = []; a[2000000000] = 1;", "!配列長を拡張できません"},
      {"var a = new int[0x7FFFFFF0];", "!配列長を拡張できません"},
      {"var a = new int[0x1000000]; result = a.length();", "0"},
  };
  RunRows(rows, std::size(rows));
}

// An untyped array holds an Integer that it alone holds by its value once
// it grows past it: every reading answers what the Integer would have. The
// loops append through their statement's direct way, the statements outside
// them through the method call.
TEST_F(PLArrayClassTest, IntegersTheArrayAloneHoldsReadAsBefore) {
  constexpr const char* kFill = "var a = []; var i = 0; while (i < 5) { a.push(i * 10); i = i + 1; } ";
  const std::string fill = kFill;
  const std::string rows[][2] = {
      {fill + "result = a.toString() + ',' + a[1] + ',' + a.length() + ',' + a[4];", "[0,10,20,30,40],10,5,40"},
      // A read hands on one Integer from then on; a variable takes its own
      // copy of it, which it changes alone.
      {fill + "var x = a[1]; result = '' + (x === a[1]) + ',' + (a[2] === a[2]);", "false,true"},
      {fill + "var x = a[1]; x++; result = '' + x + ',' + a[1];", "11,10"},
      {fill + "a[1]++; a[3] += 5; result = a.toString();", "[0,11,20,35,40]"},
      // An element read into a variable, then stored over: the variable
      // keeps the value it read.
      {fill + "var r = a[2]; a[2] = 7; result = '' + r + ',' + a[2] + ',' + a.toString();", "20,7,[0,10,7,30,40]"},
      // Growth through an element reference, and past the elements held.
      {fill + "a[7] = 3; result = a.toString() + ',' + a.length();", "[0,10,20,30,40,,,3],8"},
      {fill + "result = a.indexOf(30) + ',' + a.indexOf(5) + ',' + a.indexOf(40, 2);", "3,-1,4"},
      {fill + "var p = a.pop(); var s = a.shift(); var r = a.remove(1); a.unshift(p); "
              "result = '' + p + ',' + s + ',' + r + ',' + a.toString();",
       "40,0,20,[40,10,30]"},
      {fill + "a.add(2, 5); a.add(9); result = a.toString();", "[0,10,5,20,30,40,9]"},
      {fill + "var n = (int[]) a; result = n.getClass().getName() + ',' + n.toString() + ',' + n[4];",
       "int[],[0,10,20,30,40],40"},
      {fill + "a.clear(); a.push(1); result = a.toString();", "[1]"},
      // One variable appended twice gives two elements of their own.
      {"var a = []; var i = 0; while (i < 3) { a.push(i); a.push(i); i = i + 1; } a[0]++; result = a.toString();",
       "[1,0,1,1,2,2]"},
      // The statements' own appends (the method call), a literal's copy and
      // the values at the edge of what a slot's value can be.
      {"var a = []; var v = 4611686018427387903; a.push(v); v = v + 1; a.push(v); v = -v; a.push(v); v = v - 1; "
       "a.push(v); a.push(9); a.push(0x7FFFFFFFFFFFFFFF); a.push(1); "
       "result = a.toString() + ',' + (a[1] - a[0]) + ',' + (a[3] + 1 == a[2]);",
       "[4611686018427387903,4611686018427387904,-4611686018427387904,-4611686018427387905,9,"
       "9223372036854775807,1],1,true"},
      // Elements of other kinds stay as they are: a byte, a Number, a
      // String, and a typed array's elements.
      {"var a = []; byte b = 200; a.push(b); a.push(1.5); a.push('s'); a.push(2); a.push(3); "
       "result = a.toString() + ',' + a[0].getClass().getName();",
       "[-56,1.5,\"s\",2,3],byte"},
      {"var a = (int[]) []; var i = 0; while (i < 4) { a.push(i); i = i + 1; } a[1]++; "
       "result = a.toString() + a[2].getClass().getName();",
       "[0,2,2,3]int"},
      // The loops' Integer arithmetic reads an element by its value too.
      {fill + "var s = 0; i = 0; while (i < 5) { s = s + a[4 - i] * (i + 1); i = i + 1; } result = s;", "200"},
  };
  for (const auto& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(row[0].c_str()), row[1]) << row[0];
  }
}

// An assignment to an untyped array's element holding a String stores a new
// String in its place (another thread may be reading the old one) that reads
// as the old one assigned into would: a String still, the value converted to
// text; a variable that read the element keeps what it read.
TEST_F(PLArrayClassTest, StringElementsTakeAssignmentsAsText) {
  const Row rows[] = {
      {"var a = ['x', 'y']; a[0] = 5; result = a[0].getClass().getName() + ',' + (a[0] + 1) + ',' + a[1];",
       "String,51,y"},
      {"var a = ['x']; var b = a[0]; a[0] = 'z'; result = b + a[0];", "xz"},
      {"var a = ['ab']; a[0] += 'c'; a[0] += 1; result = a[0] + ',' + a.length();", "abc1,1"},
      {"var a = ['x']; result = (a[0] = 'q') + a[0];", "qq"},
      // A String array's elements are typed cells, whose stores replace
      // their Strings.
      {"var t = new String[2]; t[0] = 'p'; t[0] += 'q'; t[1] = t[0]; t[0] = 'r'; result = t[0] + t[1];", "rpq"},
      // Past the end, and an array given to a String element, which takes
      // its text.
      {"var a = ['x', 2]; a[3] = 'w'; a[0] = [1]; a[1] = 3; result = a.toString();", "[\"[1]\",3,,\"w\"]"},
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

// An array of limit 10 and element class String holding "a", null and "b".
class PLArrayRecordTest : public PLArrayDirectTest {
 protected:
  PLArray* Sample() {
    PLArray* array = NewArray(10, ClassNamed(u"String"));
    array->GetElements().Add(context->NewString(u"a"));
    array->GetElements().Add(nullptr);
    array->GetElements().Add(context->NewString(u"b"));
    return array;
  }
  void ExpectSample(PLObject* read) {
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(Palimor::typeArray, read->GetTypeCode());
    auto* array = static_cast<PLArray*>(read);
    EXPECT_EQ(10u, array->GetLimit());
    EXPECT_EQ(ClassNamed(u"String"), array->GetElementClass());
    EXPECT_EQ(machine->GetArrayClass(ClassNamed(u"String"), 1), array->GetClass());
    EXPECT_EQ("[\"a\",,\"b\"]", TextOf(read, false));
  }
  // Runs the three oversized requests; true when each failed as it should.
  bool OversizedRequestsFail() {
    bool grown = RunText("var a = []; a[2000000000] = 1;") == "!配列長を拡張できません";
    bool made = RunText("var b = new int[0x7FFFFFF0];") == "!配列長を拡張できません";
    std::vector<uint8_t> huge = ArrayRecord(0x7FFFFFFF, 0x7FFFFFFF, {});
    huge.resize(24, 0);
    return grown && made && ReadRecord(huge) == nullptr;
  }
  std::string RunText(const std::string& source) {
    SSystem::SString text = ZorvikTest::Utf16(source);
    machine->RunScriptText(context, text.GetString(), u"oversized.txt");
    return context->HasException() ? "!" + TakeMessage() : "";
  }
  // The bytes of a value record holding an array record.
  static std::vector<uint8_t> ArrayRecord(uint32_t limit, uint32_t count, const std::vector<uint8_t>& elements,
                                          const std::u16string& elementClass = std::u16string()) {
    std::vector<uint8_t> body = {4};
    auto put32 = [&body](uint32_t value) {
      for (int i = 0; i < 4; ++i) {
        body.push_back(static_cast<uint8_t>(value >> (8 * i)));
      }
    };
    put32(static_cast<uint32_t>(elementClass.size()));
    for (char16_t unit : elementClass) {
      body.push_back(static_cast<uint8_t>(unit));
      body.push_back(static_cast<uint8_t>(unit >> 8));
    }
    for (uint32_t value : {limit, count}) {
      for (int i = 0; i < 4; ++i) {
        body.push_back(static_cast<uint8_t>(value >> (8 * i)));
      }
    }
    body.insert(body.end(), elements.begin(), elements.end());
    std::vector<uint8_t> record;
    for (int i = 0; i < 4; ++i) {
      record.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    }
    record.insert(record.end(), body.begin(), body.end());
    return record;
  }
  PLObject* ReadRecord(std::vector<uint8_t>& bytes) {
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    return PLObject::ReadValueRecord(context, &file);
  }
};

TEST_F(PLArrayRecordTest, BinaryRoundTripKeepsLimitClassAndElements) {
  PLArray* array = Sample();
  SSystem::SSmartBuffer buffer;
  ASSERT_EQ(0, PLObject::WriteValueRecord(array, context, &buffer));
  ASSERT_EQ(0, PLObject::WriteValueRecord(nullptr, context, &buffer));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  PLObject* read = PLObject::ReadValueRecord(context, &buffer);
  ExpectSample(read);
  // The null record after it: 1, 0, 0, 0, 255.
  EXPECT_EQ(nullptr, PLObject::ReadValueRecord(context, &buffer));
  EXPECT_EQ(buffer.GetLength(), buffer.GetPosition());
  context->ReleaseObject(read);
  context->ReleaseObject(array);
}

TEST_F(PLArrayRecordTest, XmlRoundTripAndMissingLimit) {
  PLArray* array = Sample();
  SSystem::SXMLDocument root;
  ASSERT_EQ(0, PLObject::WriteValueElement(array, context, &root));
  ASSERT_EQ(1u, root.m_arrayChildren.GetLength());
  SSystem::SXMLDocument* element = root.m_arrayChildren[0];
  EXPECT_EQ("Array", ZorvikTest::Utf8(element->m_strTag));
  PLObject* read = PLObject::ReadValueElement(context, element);
  ExpectSample(read);
  context->ReleaseObject(read);
  element->RemoveAttribute(u"limit");
  read = PLObject::ReadValueElement(context, element);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(0u, static_cast<PLArray*>(read)->GetLimit());
  context->ReleaseObject(read);
  context->ReleaseObject(array);
}

TEST_F(PLArrayRecordTest, HostileRecordsFailAtOnce) {
  // 0x7FFFFFFF elements claimed in a 20-byte record.
  std::vector<uint8_t> huge = ArrayRecord(0x7FFFFFFF, 0x7FFFFFFF, {});
  huge.resize(24, 0);
  EXPECT_EQ(nullptr, ReadRecord(huge));
  // Cut short inside the header.
  std::vector<uint8_t> shortened = ArrayRecord(5, 1, {1, 0, 0, 0, 255});
  shortened.resize(12);
  EXPECT_EQ(nullptr, ReadRecord(shortened));
  // Nested 10,000 deep: the depth cap reads the innermost as null.
  // Each level's header comes first; the null record ends the innermost.
  std::vector<uint8_t> nested;
  const std::vector<uint8_t> header = ArrayRecord(1, 1, {});
  constexpr int kLevels = 10000;
  for (int level = kLevels; level > 0; --level) {
    std::vector<uint8_t> wrapped = header;
    uint32_t length = static_cast<uint32_t>((header.size() - 4) + (level - 1) * header.size() + 5);
    for (int i = 0; i < 4; ++i) {
      wrapped[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    nested.insert(nested.end(), wrapped.begin(), wrapped.end());
  }
  nested.insert(nested.end(), {1, 0, 0, 0, 255});
  PLObject* read = ReadRecord(nested);
  ASSERT_NE(nullptr, read);
  context->ReleaseObject(read);
  // An XML length far beyond the children present stores only those.
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"Array";
  auto* elements = new SSystem::SXMLDocument;
  elements->m_nKind = SSystem::SXMLDocument::nodeElement;
  elements->m_strTag = u"elements";
  elements->SetAttrInteger(u"length", 0x7FFFFFFF);
  auto* child = new SSystem::SXMLDocument;
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = u"null";
  elements->m_arrayChildren.Add(child);
  element.m_arrayChildren.Add(elements);
  read = PLObject::ReadValueElement(context, &element);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(1, read->GetElementCount());
  context->ReleaseObject(read);
  // Classes that are not values are never made from a tag.
  element.m_strTag = u"NativeObject";
  EXPECT_EQ(nullptr, PLObject::ReadValueElement(context, &element));
}

// Each saved array naming T[] where only T exists makes the class T[]: a
// stream of Object[], Object[][], ... would grow the class registry with every
// record. Classes made that way stop at the cap; arrays of classes already
// made still read.
TEST_F(PLArrayRecordTest, SavedArraysMakeBoundedClasses) {
  PLObject* strings = NewArray(1, ClassNamed(u"String"));  // makes String[]
  context->ReleaseObject(strings);
  const int32_t made = machine->GetRegistry().GetCount();
  int read = 0;
  int refused = 0;
  for (const char16_t* base : {u"Object", u"Integer", u"Number"}) {
    ASSERT_NE(nullptr, ClassNamed(base));
    std::u16string name = base;
    for (int level = 0; level < 400; ++level, name += u"[]") {
      std::vector<uint8_t> bytes = ArrayRecord(1, 0, {}, name);
      PLObject* array = ReadRecord(bytes);
      (array != nullptr ? read : refused) += 1;
      context->ReleaseObject(array);
    }
  }
  const uint32_t grown = static_cast<uint32_t>(machine->GetRegistry().GetCount() - made);
  EXPECT_EQ(SSystem::kMaxScriptRecordMadeClasses, grown);
  EXPECT_GE(read, static_cast<int>(SSystem::kMaxScriptRecordMadeClasses));
  EXPECT_GT(refused, 0);
  // A class made already is reused, whatever the count.
  std::vector<uint8_t> bytes = ArrayRecord(1, 0, {}, u"String");
  PLObject* array = ReadRecord(bytes);
  ASSERT_NE(nullptr, array);
  EXPECT_EQ(machine->GetArrayClass(ClassNamed(u"String"), 1), array->GetClass());
  context->ReleaseObject(array);
  // Scripts make their own array classes as before.
  const int32_t full = machine->GetRegistry().GetCount();
  EXPECT_EQ("", RunText("var deep = new String[1][1][1];"));
  EXPECT_LT(full, machine->GetRegistry().GetCount());
}

TEST_F(PLArrayDirectTest, ADumpMeetsAnArrayHoldingItselfOnce) {
  PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
  array->GetElements().Add(context->NewInteger(7, 7));
  array->GetElements().Add(PLObject::Retain(array));
  PalimorTest::StringSink sink;
  array->Dump(sink, 0, SSystem::SString());
  EXPECT_EQ("\r\n[0] Integer : 7\r\n[1] Array : ...", sink.text);
  array->ClearElements(context);
  context->ReleaseObject(array);
}

// An untyped array of 5, -7, 1 << 40 and 3, appended one by one with
// nothing else holding them: all but the last are held by value.
class PLArrayPackedTest : public PLArrayRecordTest {
 protected:
  PLArray* Packed() {
    PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
    for (int64_t value : {int64_t{5}, int64_t{-7}, int64_t{1} << 40, int64_t{3}}) {
      PLObject* integer = context->NewInteger(value, Palimor::integerInt64);
      array->InsertElement(context, array->GetHeldCount(), integer);
      context->ReleaseObject(integer);
    }
    return array;
  }
  static int PackedSlots(const PLArray* array) {
    int packed = 0;
    for (uint32_t i = 0; i < array->GetHeldCount(); ++i) {
      packed += PLArray::IsPackedSlot(array->PeekSlot(i)) ? 1 : 0;
    }
    return packed;
  }
  static constexpr const char* kText = "[5,-7,1099511627776,3]";
};

TEST_F(PLArrayPackedTest, ReadingsThatOnlyLookLeaveTheSlotsPacked) {
  PLArray* array = Packed();
  ASSERT_EQ(3, PackedSlots(array));
  EXPECT_EQ(kText, TextOf(array, false));
  PalimorTest::StringSink sink;
  array->Dump(sink, 0, SSystem::SString());
  EXPECT_EQ("\r\n[0] Integer : 5\r\n[1] Integer : -7\r\n[2] Integer : 1099511627776\r\n[3] Integer : 3", sink.text);
  for (bool deep : {false, true}) {
    PLObject* copy = deep ? array->CloneDeep(context) : array->Clone(context);
    EXPECT_EQ(kText, TextOf(copy)) << deep;
  }
  PLArray* assigned = NewArray(PLArray::kUnlimited, nullptr);
  ASSERT_EQ(0, assigned->AssignFrom(context, array));
  EXPECT_EQ(kText, TextOf(assigned, false));
  PLObject* element = assigned->GetElement(context, 2);
  ASSERT_NE(nullptr, element);
  EXPECT_EQ("Integer", PalimorTest::U8(element->GetTypeName()));
  EXPECT_EQ("1099511627776", TextOf(element));
  context->ReleaseObject(assigned);
  SSystem::SSmartBuffer buffer;
  ASSERT_EQ(0, PLObject::WriteValueRecord(array, context, &buffer));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(kText, TextOf(PLObject::ReadValueRecord(context, &buffer)));
  SSystem::SXMLDocument root;
  ASSERT_EQ(0, PLObject::WriteValueElement(array, context, &root));
  ASSERT_EQ(1u, root.m_arrayChildren.GetLength());
  EXPECT_EQ(kText, TextOf(PLObject::ReadValueElement(context, root.m_arrayChildren[0])));
  EXPECT_EQ(3, PackedSlots(array));
  context->ReleaseObject(array);
}

TEST_F(PLArrayPackedTest, ReadingsThatHandOnAnElementMakeItsInteger) {
  PLArray* array = Packed();
  PLObject* first = array->GetElement(context, 1);
  PLObject* again = array->GetElement(context, 1);
  // The same Integer for both, now held in the slot.
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, array->PeekSlot(1));
  EXPECT_EQ(2, PackedSlots(array));
  context->ReleaseObject(again);
  context->ReleaseObject(first);
  PLObject* taken = array->TakeElement(0);
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(1, taken->GetRefCount());
  EXPECT_EQ("5", TextOf(taken));
  // A store over a packed slot, then the walk of every element.
  context->ReleaseObject(array->SetElement(context, 1, context->NewString(u"x")));
  SSystem::SArray<PLObject*>& elements = array->GetElements();
  EXPECT_EQ(0, PackedSlots(array));
  ASSERT_EQ(3u, elements.GetLength());
  EXPECT_EQ("[-7,\"x\",3]", TextOf(array, false));
  Palimor::PLClass* ints = machine->GetArrayClass(ClassNamed(u"int"), 1);
  context->ReleaseObject(array->SetElement(context, 1, context->NewInteger(2, Palimor::integerInt64)));
  EXPECT_EQ("[-7,2,3]", TextOf(ints->CastObject(context, array, 1)));
  // (int keeps the low 32 bits)
  PLArray* packed = Packed();
  EXPECT_EQ("[5,-7,0,3]", TextOf(ints->CastObject(context, packed, 1)));
  context->ReleaseObject(packed);
  context->ReleaseObject(array);
}

// Appends by value (a loop's appends) after appends of objects: the first
// packs the Integer object before it, as an append of an object would; the
// ones after it find their last slot packed already.
TEST_F(PLArrayPackedTest, AppendsByValueAfterAnObjectPackTheOneBefore) {
  PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
  for (int64_t value : {int64_t{5}, int64_t{6}}) {
    PLObject* integer = context->NewInteger(value, Palimor::integerInt64);
    array->InsertElement(context, array->GetHeldCount(), integer);
    context->ReleaseObject(integer);
  }
  ASSERT_FALSE(PLArray::IsPackedSlot(array->PeekSlot(1)));
  for (int64_t value : {int64_t{7}, int64_t{8}, int64_t{-9}}) {
    ASSERT_TRUE(array->AppendPacked(context, value));
  }
  EXPECT_EQ(5, PackedSlots(array));
  EXPECT_EQ("[5,6,7,8,-9]", TextOf(array, false));
  context->ReleaseObject(array);
}

// Values a slot cannot hold and Integers of other kinds or classes stay
// objects; so do a typed array's. An Integer something else holds is not
// taken: the array keeps a copy of its own, which is packed like any other.
TEST_F(PLArrayPackedTest, OnlyPlainIntegersTheArrayAloneHoldsArePacked) {
  PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
  PLObject* kept = context->NewInteger(4, Palimor::integerInt64);
  PLObject* values[] = {context->NewInteger(INT64_MAX, Palimor::integerInt64),
                        context->NewInteger(INT64_MIN, Palimor::integerInt64),
                        context->NewInteger(int64_t{1} << 62, Palimor::integerInt64),
                        context->NewInteger(9, Palimor::integerInt32),
                        PLObject::Retain(kept),
                        context->NewInteger((int64_t{1} << 62) - 1, Palimor::integerInt64),
                        context->NewInteger(-(int64_t{1} << 62), Palimor::integerInt64),
                        context->NewInteger(1, Palimor::integerInt64)};
  for (PLObject* value : values) {
    array->InsertElement(context, array->GetHeldCount(), value);
    context->ReleaseObject(value);
  }
  EXPECT_EQ(3, PackedSlots(array));
  EXPECT_TRUE(PLArray::IsPackedSlot(array->PeekSlot(4)));
  EXPECT_TRUE(PLArray::IsPackedSlot(array->PeekSlot(5)));
  EXPECT_TRUE(PLArray::IsPackedSlot(array->PeekSlot(6)));
  EXPECT_EQ(1, kept->GetRefCount());
  EXPECT_EQ("[9223372036854775807,-9223372036854775808,4611686018427387904,9,4,4611686018427387903,"
            "-4611686018427387904,1]",
            TextOf(array, false));
  context->ReleaseObject(kept);
  PLArray* typed = NewArray(PLArray::kUnlimited, ClassNamed(u"int"));
  for (int64_t value : {1, 2, 3}) {
    PLObject* integer = context->NewInteger(value, Palimor::integerInt64);
    typed->InsertElement(context, typed->GetHeldCount(), integer);
    context->ReleaseObject(integer);
  }
  EXPECT_EQ(0, PackedSlots(typed));
  context->ReleaseObject(typed);
  context->ReleaseObject(array);
  // The element appended again, borrowed from the array itself, stays.
  PLArray* again = NewArray(PLArray::kUnlimited, nullptr);
  PLObject* five = context->NewInteger(5, Palimor::integerInt64);
  again->InsertElement(context, 0, five);
  context->ReleaseObject(five);
  again->InsertElement(context, 1, again->GetElements()[0]);
  EXPECT_EQ(0, PackedSlots(again));
  EXPECT_EQ("[5,5]", TextOf(again));
}

TEST_F(PLArrayRecordTest, AnArrayHoldingItselfFailsToWrite) {
  PLArray* array = NewArray(PLArray::kUnlimited, nullptr);
  array->GetElements().Add(PLObject::Retain(array));
  SSystem::SSmartBuffer buffer;
  EXPECT_NE(0, PLObject::WriteValueRecord(array, context, &buffer));
  SSystem::SXMLDocument root;
  EXPECT_NE(0, PLObject::WriteValueElement(array, context, &root));
  array->ClearElements(context);
  context->ReleaseObject(array);
}

// Every oversized request ends at once without a large block: under the
// sanitizers the allocation hooks see each block's size; elsewhere a
// child process runs them within 64 MiB more address space.
TEST_F(PLArrayRecordTest, OversizedRequestsAllocateNothingLarge) {
#if ZORVIK_ALLOCATION_HOOKS
  PalimorTest::AllocationWatch watch;
  ASSERT_TRUE(watch.IsInstalled());
  bool failed = OversizedRequestsFail();
  watch.Stop();
  EXPECT_TRUE(failed);
  EXPECT_GT(watch.Largest(), 0u);  // the hooks did see the blocks
  EXPECT_LT(watch.Largest(), size_t{64} << 20);
#else
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%ld", &pages) != 1) {
        pages = 0;
      }
      fclose(statm);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
    setrlimit(RLIMIT_AS, &limit);
    _exit(OversizedRequestsFail() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

}  // namespace

// An Integer element is written in place by the element stores (the
// statement, a loop's fused rounds, the general reading): every place that
// took the element's value (another array, a variable, a parameter, a
// member, a map, a copy) keeps the value it took, and an array that took a
// variable's value never changes the variable. Each sharing form meets each
// store form, in this process and in a child that has one thread alone
// (where the stores write without the array's lock).
namespace {

// Each program with what it must answer: the kept value first, then the
// stored ones.
std::vector<std::pair<std::string, std::string>> SharedIntegerPrograms() {
  const char* const stores[] = {"a[0] = 9;", "for (var k = 0; k < 3; k++) { a[0] = 9; }", "a[0] = 4 + 5;",
                                "var q = 9; a[0] = q;", "for (var k = 0; k < 3; k++) { a[k - k] = k + 7 - k + 2; }"};
  const char* const shares[] = {
      "var a = [5]; var b = [a[0]]; @ result = '' + b[0] + a[0];",
      "var a = [5, 6]; a[1] = a[0]; @ result = '' + a[1] + a[0];",
      "var a = [5]; var b = []; b.push(a[0]); @ result = '' + b[0] + a[0];",
      "var a = [5]; var b = [0]; b[0] = a[0]; @ result = '' + b[0] + a[0];",
      "var a = [5]; var b = []; b[0] = a[0]; @ result = '' + b[0] + a[0];",
      "var a = [5]; var b = [[a[0]]]; @ result = '' + b[0][0] + a[0];",
      "var a = [5]; var o = {x: a[0]}; @ result = '' + o.x + a[0];",
      "var a = [5]; function f(int x) { @ return x; } result = '' + f(a[0]) + a[0];",
      "var a = [5]; function f(x) { @ return x; } result = '' + f(a[0]) + a[0];",
      "var a = [5]; var m = new HashMap(); m.put('k', a[0]); @ result = '' + m.get('k') + a[0];",
      "var a = [5]; int x = a[0]; @ result = '' + x + a[0];",
      "var a = [5]; var x = a[0]; @ result = '' + x + a[0];",
      "var a = [5, 6]; var t = a[0]; a[1] = t; @ result = '' + a[1] + a[0];",
      "var a = [5]; var f = function() { return a[0]; }; var x = f(); @ result = '' + x + a[0];",
      "var a = [5]; var b = a.pop(); a.push(b); @ result = '' + b + a[0];",
      "var a = [5]; var b = (int[]) a; @ result = '' + b[0] + a[0];",
      "var c = (int[]) [5]; var a = [c[0]]; @ result = '' + c[0] + a[0];",
      "var x = 5; var a = [x]; @ result = '' + x + a[0];",
      "var x = 5; var a = [0]; a[0] = x; @ result = '' + x + a[0];",
      "var x = 5; var a = []; a.push(x); @ result = '' + x + a[0];",
  };
  std::vector<std::pair<std::string, std::string>> programs;
  for (const char* share : shares) {
    for (const char* store : stores) {
      std::string text = share;
      text.replace(text.find('@'), 1, store);
      programs.emplace_back(text, "59");
    }
  }
  // Elements a loop appended (held by their values) and then stored into
  // by a loop's later rounds, the first round's store being the general
  // reading's: a variable, a copy read out and another array keep theirs.
  const std::string fill = "var x = 5; var a = []; for (var k = 0; k < 4; k++) { a.push(x); x++; } x = 5; ";
  programs.emplace_back(fill + "var y = a[0]; var b = [a[1]]; for (var j = 0; j < 4; j++) { a[j] = 9; } "
                               "result = '' + x + y + b[0] + a;",
                        "556[9,9,9,9]");
  programs.emplace_back(fill + "var b = [a[3]]; for (var j = 0; j < 4; j++) { a[j] = a[j] * 2; } "
                               "result = '' + x + b[0] + a;",
                        "58[10,12,14,16]");
  return programs;
}

}  // namespace

TEST_F(PLArrayClassTest, AnIntegerElementWrittenInPlaceIsTheArraysOwn) {
  for (const auto& [program, answer] : SharedIntegerPrograms()) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(program), answer) << program;
  }
}

TEST_F(PLArrayClassTest, AnIntegerElementWrittenInPlaceIsTheArraysOwnOnOneThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!ZPlatform::IsSingleThreaded()) {
          std::_Exit(2);
        }
        for (const auto& [program, wanted] : SharedIntegerPrograms()) {
          TearDown();
          SetUp();
          const std::string answer = Run(program);
          if (answer != wanted) {
            std::fprintf(stderr, "%s\nanswered %s\n", program.c_str(), answer.c_str());
            std::_Exit(1);
          }
        }
        std::_Exit(ZPlatform::IsSingleThreaded() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

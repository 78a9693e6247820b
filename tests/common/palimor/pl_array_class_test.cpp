// Palimor arrays and the class "Array": methods, element conversion, element
// references, casts and the cap on stored elements, mostly as scripts run on
// a fresh machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (its interface header is not
// installed with the compiler here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
#endif

#include <cstdio>
#include <string>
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
  static std::vector<uint8_t> ArrayRecord(uint32_t limit, uint32_t count, const std::vector<uint8_t>& elements) {
    std::vector<uint8_t> body = {4, 0, 0, 0, 0};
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

// The largest single block allocated while the hooks were installed.
size_t g_largestAllocation = 0;

#if defined(__SANITIZE_ADDRESS__)
void NoteAllocation(const volatile void*, size_t size) {
  if (size > g_largestAllocation) {
    g_largestAllocation = size;
  }
}
void NoteRelease(const volatile void*) {}
#endif

// Every oversized request ends at once without a large block: under the
// address sanitizer the allocation hooks see each block's size; elsewhere a
// child process runs them within 64 MiB more address space.
TEST_F(PLArrayRecordTest, OversizedRequestsAllocateNothingLarge) {
#if defined(__SANITIZE_ADDRESS__)
  g_largestAllocation = 0;
  __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteRelease);
  bool failed = OversizedRequestsFail();
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
  EXPECT_TRUE(failed);
  EXPECT_GT(g_largestAllocation, 0u);  // the hooks did see the blocks
  EXPECT_LT(g_largestAllocation, size_t{64} << 20);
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

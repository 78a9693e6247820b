// Value records (binary) and value elements (XML) of every value kind:
// round trips, the exact bytes of small records, and hostile records that
// must read as null or fail without a large allocation.
#include <gtest/gtest.h>

#include "pl_allocation_watch.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_value_record.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "pl_script_support.h"

namespace ValueRecordTest {

using Palimor::PLObject;

std::vector<uint8_t> U32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// A record around body: its length, then body.
std::vector<uint8_t> Record(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes = U32(static_cast<uint32_t>(body.size()));
  Append(bytes, body);
  return bytes;
}

const std::vector<uint8_t> kNullRecord = {1, 0, 0, 0, 255};

class PLValueRecordTest : public PalimorTest::ScriptTest {
 protected:
  // The global's value (dereferenced), one reference for the caller.
  PLObject* Global(const char16_t* name) {
    PLObject* cell = machine->GetMember(context, name);
    PLObject* value = cell != nullptr ? PLObject::Retain(cell->Dereference()) : nullptr;
    context->ReleaseObject(cell);
    return value;
  }
  std::vector<uint8_t> Bytes(PLObject* value, int* result = nullptr) {
    SSystem::SSmartBuffer buffer;
    int written = PLObject::WriteValueRecord(value, context, &buffer);
    if (result != nullptr) {
      *result = written;
    }
    std::vector<uint8_t> bytes(buffer.GetLength());
    buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
    buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
  }
  PLObject* Read(std::vector<uint8_t> bytes, uint64_t* position = nullptr) {
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    PLObject* read = PLObject::ReadValueRecord(context, &file);
    if (position != nullptr) {
      *position = file.GetPosition();
    }
    return read;
  }
  // The value's element written as XML text and parsed back into root.
  SSystem::SXMLDocument* ThroughXmlText(PLObject* value, SSystem::SXMLDocument& root) {
    const std::string text = ElementText(value);
    root.ReadDocument(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr);
    return Palimor::FirstChildElement(&root);
  }
  std::string Text(PLObject* value) { return value != nullptr ? TextOf(value, false) : "null"; }
  // The text of the value's element as the XML writer writes it.
  std::string ElementText(PLObject* value) {
    SSystem::SXMLDocument written;
    EXPECT_EQ(0, PLObject::WriteValueElement(value, context, &written));
    SSystem::SSmartBuffer text;
    written.m_arrayChildren[0]->WriteNode(&text, 0);
    std::string bytes(text.GetLength(), '\0');
    text.Seek(0, SSystem::SFileInterface::SeekBegin);
    text.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
  }
};

// Each value read back from its record and from its element has the same
// text, and the same kind of value.
TEST_F(PLValueRecordTest, EveryKindRoundTrips) {
  Run("class P { var x = 1; var y = 'q'; }\n"
      "var vNumber = 1.5; var vInteger = 42; var vBoolean = true; var vString = 'text';\n"
      "var vArray = [1, 'a', null, [2.5]]; var vMap = {a: 1, b: 'x', c: {d: [3]}};\n"
      "var vInstance = new P(); vInstance.x = 5;\n");
  ASSERT_FALSE(context->HasException());
  const char16_t* names[] = {u"vNumber", u"vInteger", u"vBoolean", u"vString", u"vArray", u"vMap", u"vInstance"};
  std::vector<PLObject*> values;
  for (const char16_t* name : names) {
    values.push_back(Global(name));
  }
  values.push_back(context->NewReference(context->NewInteger(3, Palimor::integerInt64)));
  values.push_back(context->NewPointer(context->NewString(u"s"), context->GetBuiltins().pString));
  values.push_back(nullptr);
  for (PLObject* value : values) {
    std::string expected = Text(value);
    PLObject* binary = Read(Bytes(value));
    EXPECT_EQ(expected, Text(binary)) << expected;
    SSystem::SXMLDocument root;
    PLObject* xml = PLObject::ReadValueElement(context, ThroughXmlText(value, root));
    EXPECT_EQ(expected, Text(xml)) << expected;
    if (value != nullptr) {
      ASSERT_NE(nullptr, binary);
      ASSERT_NE(nullptr, xml);
      EXPECT_EQ(value->GetTypeCode(), binary->GetTypeCode()) << expected;
      EXPECT_EQ(value->GetClass(), binary->GetClass()) << expected;
      EXPECT_EQ(value->GetTypeCode(), xml->GetTypeCode()) << expected;
    }
    context->ReleaseObject(binary);
    context->ReleaseObject(xml);
    context->ReleaseObject(value);
  }
  EXPECT_FALSE(context->HasException());
}

// A value written, read back and written again gives the same bytes from
// the first record and the same text from the first element, and reads as
// the value it was: every kind, edge values of numbers and texts, members
// in the order they were made, nesting, shared and empty parts.
TEST_F(PLValueRecordTest, EachKindWritesTheSameBytesFromTheFirstRound) {
  ASSERT_EQ("null", Run("class P { var x = 1; var y = 'q'; }\n"
      "class Q extends P { var z = [1, 2]; }\n"
      "var shared = [7];\n"
      "var ints = new int[3]; ints[1] = 9; var texts = (String[]) ['x', 'y'];\n"
      "var typed = new HashMap<String>(); typed.put('n', 's'); typed.put('a', 't');\n"
      "var scripted = [ints, texts, typed, {inner: typed, list: texts},\n"
      "  '', 'text', 'a <&> ; z',\n"
      "  [], [null], [1, 'a', null, [2.5, []], {}], {}, {z: 1, a: 2, m: 3}, {b: {c: {d: {e: [{f: 'deep'}]}}}},\n"
      "  {x: shared, y: shared}, [shared, shared], new P(), new Q(), {p: new P(), list: [new Q(), null]},\n"
      "  -1, 0, 2147483647, -2147483648, 1e300, -1e-300, 0.1, 123456789.125, true, false\n"
      "];\n"));
  ASSERT_FALSE(context->HasException());
  std::vector<PLObject*> values;
  PLObject* scripted = Global(u"scripted");
  ASSERT_NE(nullptr, scripted);
  const std::string listed = Run("result = scripted.length();", false);
  for (int i = 0; i < std::stoi(listed); ++i) {
    Run("var item = scripted[" + std::to_string(i) + "];", false);
    values.push_back(Global(u"item"));
  }
  context->ReleaseObject(scripted);
  const double reals[] = {0.0, -0.0, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double real : reals) {
    values.push_back(context->NewReal(real));
  }
  const int64_t integers[] = {0, 1, -1, 127, -128, 255, 32767, -32768, 65535, INT32_MAX, INT32_MIN, UINT32_MAX,
                              INT64_MAX, INT64_MIN};
  for (int32_t type = Palimor::integerBoolean; type <= Palimor::integerInt64; ++type) {
    for (int64_t integer : integers) {
      values.push_back(context->NewInteger(integer, type));
    }
  }
  const std::u16string longText(70000, u'w');
  const char16_t* const texts[] = {u"a\u00e9\u4e2d\U0001F600 z", u"line\nbreak\r\ttab \"quoted\" 'single' \x7f",
                                   u" lead and trail ", longText.c_str()};
  for (const char16_t* text : texts) {
    values.push_back(context->NewString(text));
  }
  values.push_back(context->NewReference(context->NewInteger(3, Palimor::integerInt64)));
  values.push_back(context->NewReference(context->NewString(u"r")));
  values.push_back(context->NewPointer(context->NewString(u"s"), context->GetBuiltins().pString));
  values.push_back(nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    PLObject* value = values[i];
    const std::string expected = Text(value);
    SCOPED_TRACE(std::to_string(i) + ": " + expected.substr(0, 80));
    int written = 1;
    const std::vector<uint8_t> first = Bytes(value, &written);
    ASSERT_EQ(0, written);
    uint64_t position = 0;
    PLObject* binary = Read(first, &position);
    EXPECT_EQ(first.size(), position) << "the record read whole";
    EXPECT_EQ(expected, Text(binary));
    EXPECT_EQ(first, Bytes(binary)) << "the record read back writes the same bytes";
    if (value != nullptr && binary != nullptr) {
      EXPECT_EQ(value->GetTypeCode(), binary->GetTypeCode());
      EXPECT_EQ(value->GetClass(), binary->GetClass());
    }
    SSystem::SXMLDocument root;
    SSystem::SXMLDocument* element = ThroughXmlText(value, root);
    PLObject* xml = PLObject::ReadValueElement(context, element);
    EXPECT_EQ(expected, Text(xml));
    EXPECT_EQ(ElementText(value), ElementText(xml)) << "the element read back writes the same text";
    context->ReleaseObject(binary);
    context->ReleaseObject(xml);
    context->ReleaseObject(value);
  }
  EXPECT_FALSE(context->HasException());
}

TEST_F(PLValueRecordTest, NullIsFiveBytesAndReadsNothingMore) {
  EXPECT_EQ(kNullRecord, Bytes(nullptr));
  std::vector<uint8_t> two = kNullRecord;
  Append(two, kNullRecord);
  uint64_t position = 0;
  EXPECT_EQ(nullptr, Read(two, &position));
  EXPECT_EQ(5u, position);
}

TEST_F(PLValueRecordTest, HashMapMembersArePointerRecords) {
  Run("var m = {n: 7, s: 'ab'};");
  PLObject* map = Global(u"m");
  // Kind 13, two members in name order, each a Pointer record (kind 6)
  // holding the value's record.
  std::vector<uint8_t> body = {13};
  Append(body, U32(2));
  Append(body, U32(1));
  Append(body, {'n', 0});
  std::vector<uint8_t> integer = {1};
  Append(integer, U32(7));
  Append(integer, U32(0));
  Append(integer, U32(7));
  std::vector<uint8_t> pointer = {6};
  Append(pointer, Record(integer));
  Append(body, Record(pointer));
  Append(body, U32(1));
  Append(body, {'s', 0});
  std::vector<uint8_t> text = {3};
  Append(text, U32(2));
  Append(text, {'a', 0, 'b', 0});
  pointer = {6};
  Append(pointer, Record(text));
  Append(body, Record(pointer));
  std::vector<uint8_t> bytes = Bytes(map);
  // The integer's contents are its own form: compare everything up to it
  // and the overall shape.
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(13, bytes[4]);
  EXPECT_EQ(U32(2), std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9));
  PLObject* read = Read(bytes);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(Palimor::typeDynamicObject, read->GetTypeCode());
  EXPECT_EQ(context->GetBuiltins().pHashMap, read->GetClass());
  EXPECT_EQ(Text(map), Text(read));
  context->ReleaseObject(read);
  // A hand-made record of the same shape reads to the same members.
  read = Read(Record(body));
  EXPECT_EQ(2, read != nullptr ? read->GetMemberCount() : -1);
  context->ReleaseObject(read);

  SSystem::SXMLDocument root;
  ASSERT_EQ(0, PLObject::WriteValueElement(map, context, &root));
  SSystem::SXMLDocument* element = root.m_arrayChildren[0];
  EXPECT_EQ("HashMap", ZorvikTest::Utf8(element->m_strTag));
  EXPECT_EQ(2, element->GetAttrInteger(u"count", -1));
  ASSERT_EQ(2u, element->m_arrayChildren.GetLength());
  const char* ids[] = {"n", "s"};
  for (unsigned i = 0; i < 2; ++i) {
    SSystem::SXMLDocument* member = element->m_arrayChildren[i];
    EXPECT_EQ("member", ZorvikTest::Utf8(member->m_strTag));
    EXPECT_EQ(ids[i], ZorvikTest::Utf8(member->GetAttrString(u"id")));
    ASSERT_NE(nullptr, Palimor::FirstChildElement(member));
    EXPECT_EQ("Pointer", ZorvikTest::Utf8(Palimor::FirstChildElement(member)->m_strTag));
  }
  context->ReleaseObject(map);
}

// Written where the class exists; read where it does not, the instance is
// null and the values after it still read. A typed map's class is made again
// where it was not made yet.
TEST_F(PLValueRecordTest, InstanceWithoutItsClassReadsAsNull) {
  Run("class Gone { var x = 3; } var list = [new Gone(), 7, 'after', {m: {d: [3]}}];");
  PLObject* list = Global(u"list");
  std::vector<uint8_t> bytes = Bytes(list);
  SSystem::SXMLDocument written;
  ASSERT_EQ(0, PLObject::WriteValueElement(list, context, &written));
  SSystem::SXMLDocument element(*written.m_arrayChildren[0]);
  context->ReleaseObject(list);
  TearDown();
  SetUp();
  for (int form = 0; form < 2; ++form) {
    PLObject* read = form == 0 ? Read(bytes) : PLObject::ReadValueElement(context, &element);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(4, read->GetElementCount());
    PLObject* first = read->GetElement(context, 0);
    EXPECT_EQ(nullptr, first != nullptr ? first->Dereference() : nullptr);
    context->ReleaseObject(first);
    EXPECT_EQ("7", TextOf(read->GetElement(context, 1)));
    EXPECT_EQ("after", TextOf(read->GetElement(context, 2)));
    EXPECT_EQ("{m:{d:[3],},}", TextOf(read->GetElement(context, 3)));
    context->ReleaseObject(read);
  }
  EXPECT_FALSE(context->HasException());
}

// The class's template gives the fields; the record's members override them.
TEST_F(PLValueRecordTest, InstanceTakesTemplateAndRecordMembers) {
  Run("class P { var x = 1; var y = 'q'; } var p = new P(); p.x = 9;");
  PLObject* instance = Global(u"p");
  std::vector<uint8_t> bytes = Bytes(instance);
  // Kind 14 and the class's simple name.
  ASSERT_GE(bytes.size(), 11u);
  EXPECT_EQ(14, bytes[4]);
  EXPECT_EQ(U32(1), std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9));
  EXPECT_EQ('P', bytes[9]);
  context->ReleaseObject(instance);
  TearDown();
  SetUp();
  Run("class P { var x = 1; var y = 'q'; var z = 'new'; }");
  PLObject* read = Read(bytes);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ("9", ZorvikTest::Utf8(context->GetMemberString(read, u"x")));
  EXPECT_EQ("q", ZorvikTest::Utf8(context->GetMemberString(read, u"y")));
  EXPECT_EQ("new", ZorvikTest::Utf8(context->GetMemberString(read, u"z")));
  context->ReleaseObject(read);
}

TEST_F(PLValueRecordTest, PointerKeepsItsDeclaredClassInXml) {
  PLObject* pointer = context->NewPointer(context->NewString(u"s"), context->GetBuiltins().pString);
  SSystem::SXMLDocument root;
  ASSERT_EQ(0, PLObject::WriteValueElement(pointer, context, &root));
  SSystem::SXMLDocument* element = root.m_arrayChildren[0];
  EXPECT_EQ("Pointer", ZorvikTest::Utf8(element->m_strTag));
  EXPECT_EQ("String", ZorvikTest::Utf8(element->GetAttrString(u"type")));
  PLObject* read = PLObject::ReadValueElement(context, element);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(context->GetBuiltins().pString, static_cast<Palimor::PLPointer*>(read)->GetDeclaredClass());
  context->ReleaseObject(read);
  element->SetAttrString(u"type", u"NoSuchClass");
  read = PLObject::ReadValueElement(context, element);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(nullptr, static_cast<Palimor::PLPointer*>(read)->GetDeclaredClass());
  EXPECT_EQ("s", TextOf(read));
  context->ReleaseObject(pointer);
}

TEST_F(PLValueRecordTest, PartlyReadRecordIsSkippedToItsEnd) {
  std::vector<uint8_t> body = {1};
  Append(body, U32(5));
  Append(body, U32(0));
  Append(body, U32(7));
  Append(body, {0xAA, 0xBB, 0xCC});  // beyond what an Integer reads
  std::vector<uint8_t> bytes = Record(body);
  Append(bytes, Record({3, 1, 0, 0, 0, 'z', 0}));
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  EXPECT_EQ("5", TextOf(PLObject::ReadValueRecord(context, &file)));
  EXPECT_EQ("z", TextOf(PLObject::ReadValueRecord(context, &file)));
  EXPECT_EQ(bytes.size(), file.GetPosition());
}

TEST_F(PLValueRecordTest, CyclesFailTheWrite) {
  ASSERT_EQ("null", Run("var m = {a: 1}; m.self = m; var holder = {}; var list = [holder]; holder.inner = list;"));
  for (const char16_t* name : {u"m", u"list"}) {
    PLObject* value = Global(name);
    int result = 0;
    Bytes(value, &result);
    EXPECT_NE(0, result);
    SSystem::SXMLDocument root;
    EXPECT_NE(0, PLObject::WriteValueElement(value, context, &root));
    context->ReleaseObject(value);
  }
  // Break the cycles so that the machine's end frees everything.
  Run("m.self = null; holder.inner = null;", false);
}

// A valid record cut at every byte reads as null or as a value, and leaves
// nothing pending.
TEST_F(PLValueRecordTest, TruncatedRecordsEndCleanly) {
  Run("class P { var x = [1, 'two']; } var v = {a: 1.5, b: 'text', c: [true, null], d: new P()};");
  PLObject* value = Global(u"v");
  std::vector<uint8_t> bytes = Bytes(value);
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    context->ReleaseObject(Read(cut));
    ASSERT_FALSE(context->HasException()) << size;
  }
  context->ReleaseObject(value);
}

// The bytes of a nested map record levels deep: each level one member "a"
// holding the next; the innermost holds null.
std::vector<uint8_t> NestedMaps(int levels) {
  // Each level: kind, member count, name count, one unit.
  constexpr uint32_t kLevelBytes = 1 + 4 + 4 + 2;
  std::vector<uint8_t> bytes;
  for (int level = levels; level > 0; --level) {
    Append(bytes, U32(kLevelBytes + (level - 1) * (kLevelBytes + 4) + 5));
    bytes.push_back(13);
    Append(bytes, U32(1));
    Append(bytes, U32(1));
    Append(bytes, {'a', 0});
  }
  Append(bytes, kNullRecord);
  return bytes;
}

// The records that once sized storage from their counts.
std::vector<std::vector<uint8_t>> HostileRecords() {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> map = {13};
  Append(map, U32(0xFFFFFFFF));
  records.push_back(Record(map));
  std::vector<uint8_t> name = {13};
  Append(name, U32(1));
  Append(name, U32(0x7FFFFFFF));
  records.push_back(Record(name));
  std::vector<uint8_t> array = {4};
  Append(array, U32(0));
  Append(array, U32(0x7FFFFFFF));
  Append(array, U32(0xFFFFFFFF));
  records.push_back(Record(array));
  std::vector<uint8_t> text = {3};
  Append(text, U32(0x7FFFFFFF));
  records.push_back(Record(text));
  std::vector<uint8_t> className = {14};
  Append(className, U32(0xFFFFFFF0));
  records.push_back(Record(className));
  // An inner record claiming more than its outer record holds.
  std::vector<uint8_t> outer = {13};
  Append(outer, U32(1));
  Append(outer, U32(1));
  Append(outer, {'a', 0});
  std::vector<uint8_t> inner = {13};
  Append(inner, U32(0x10000));
  Append(outer, U32(0x7FFFFFF0));
  Append(outer, inner);
  std::vector<uint8_t> hostile = Record(outer);
  Append(hostile, std::vector<uint8_t>(64 * 1024, 0));
  records.push_back(hostile);
  return records;
}

TEST_F(PLValueRecordTest, HostileCountsReadAsNullWithoutLargeBlocks) {
#if ZORVIK_ALLOCATION_HOOKS
  PalimorTest::AllocationWatch watch;
  ASSERT_TRUE(watch.IsInstalled());
#endif
  std::vector<PLObject*> results;
  for (const std::vector<uint8_t>& record : HostileRecords()) {
    results.push_back(Read(record));
  }
#if ZORVIK_ALLOCATION_HOOKS
  watch.Stop();
  EXPECT_GT(watch.Largest(), 0u);  // the hooks did see the blocks
  EXPECT_LT(watch.Largest(), size_t{4} << 20);
#endif
  for (size_t i = 0; i < results.size(); ++i) {
    // The map whose inner record overclaims keeps its member, read as far
    // as the outer record holds.
    if (i + 1 == results.size()) {
      ASSERT_NE(nullptr, results[i]);
    } else {
      EXPECT_EQ(nullptr, results[i]) << i;
    }
    context->ReleaseObject(results[i]);
  }
  EXPECT_FALSE(context->HasException());
}

TEST_F(PLValueRecordTest, DeepNestingStopsAtTheCap) {
  PLObject* read = Read(NestedMaps(10000));
  ASSERT_NE(nullptr, read);
  int depth = 0;
  PLObject* step = PLObject::Retain(read);
  while (step != nullptr) {
    PLObject* next = step->Dereference()->GetMember(context, u"a");
    context->ReleaseObject(step);
    step = next != nullptr && next->Dereference() != nullptr ? next : nullptr;
    if (step == nullptr) {
      context->ReleaseObject(next);
    }
    ++depth;
  }
  EXPECT_LE(depth, static_cast<int>(SSystem::kMaxScriptValueRecordDepth) + 1);
  EXPECT_GE(depth, 100);
  context->ReleaseObject(read);
  EXPECT_FALSE(context->HasException());
}

// Classes whose values are not member tables or values are never made from
// a record or an element, so their constructors never run.
TEST_F(PLValueRecordTest, NativeAndMemoryClassesReadAsNull) {
  Run("class Mine extends Exception { }");
  for (const char16_t* name : {u"NativeObject", u"Exception", u"ArrayBuffer", u"Uint8Pointer", u"Structure", u"Class",
                               u"Function", u"Mine"}) {
    std::vector<uint8_t> body = {14};
    SSystem::SString text(name);
    Append(body, U32(text.GetLength()));
    for (unsigned i = 0; i < text.GetLength(); ++i) {
      Append(body, {static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i] >> 8)});
    }
    Append(body, U32(0));
    std::vector<uint8_t> bytes = Record(body);
    Append(bytes, Record({1, 4, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(nullptr, PLObject::ReadValueRecord(context, &file)) << ZorvikTest::Utf8(text);
    EXPECT_EQ("4", TextOf(PLObject::ReadValueRecord(context, &file)));
    SSystem::SXMLDocument element;
    element.m_nKind = SSystem::SXMLDocument::nodeElement;
    element.m_strTag = name;
    EXPECT_EQ(nullptr, PLObject::ReadValueElement(context, &element)) << ZorvikTest::Utf8(text);
  }
  EXPECT_FALSE(context->HasException());
}

}  // namespace ValueRecordTest

namespace ValueRecordTest {

// The setters and definers natives fill objects with answer 1 on failure and
// leave nothing pending.
TEST_F(PLValueRecordTest, NativeSettersNeverLeaveAnExceptionPending) {
  Run("class P { var x = 1; } var p = new P(); var m = {};");
  PLObject* instance = Global(u"p");
  PLObject* map = Global(u"m");
  EXPECT_EQ(0, instance->SetIntegerMember(context, u"x", 42));
  EXPECT_EQ("42", ZorvikTest::Utf8(context->GetMemberString(instance, u"x")));
  EXPECT_EQ(1, instance->SetIntegerMember(context, u"missing", 1));
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(0, map->SetRealMember(context, u"r", 2.5));
  EXPECT_EQ("2.5", ZorvikTest::Utf8(context->GetMemberString(map, u"r")));
  auto* type = static_cast<Palimor::PLGenericObject*>(ClassNamed(u"P"));
  EXPECT_EQ(0, type->DefineIntegerMember(context, u"K", 7, Palimor::modifierConst));
  EXPECT_EQ(1, type->DefineIntegerMember(context, u"K", 8, 0));
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(0, type->DefineStringMember(context, u"S", u"text", Palimor::modifierConst));
  EXPECT_EQ(1, type->DefineRealMember(context, u"S", 0, 1.0));
  EXPECT_EQ("7,text", Run("result = P.K + ',' + P.S;", false));
  EXPECT_EQ('!', Run("P.K = 9;", false)[0]);
  PLObject* list = context->NewArray(Palimor::PLArray::kUnlimited, nullptr);
  EXPECT_EQ(0, list->SetIntegerElement(context, 2, 5));
  EXPECT_EQ(3, list->GetElementCount());
  context->ReleaseObject(list);
  context->ReleaseObject(map);
  context->ReleaseObject(instance);
}


// Engine memory as a script member: scripts read and write the owner's
// bytes, native code finds them again by member name, and once the owner
// detaches its record every view reads as empty.
TEST_F(PLValueRecordTest, ExternalBufferMembers) {
  Run("struct S { int a; int b; } var m = {n: 5};");
  PLObject* map = Global(u"m");
  int32_t memory[2] = {1, 2};
  Palimor::PLExternalMemory* record = nullptr;
  EXPECT_EQ(0, map->SetExternalBufferMember(context, u"s", memory, sizeof memory, ClassNamed(u"S"), &record));
  ASSERT_NE(nullptr, record);
  uint8_t bytes[3] = {7, 8, 9};
  auto* byteRecord = new Palimor::PLExternalMemory(bytes, sizeof bytes);
  EXPECT_EQ(0, map->SetExternalBufferMember(context, u"p", byteRecord, nullptr));
  EXPECT_EQ(1, map->SetExternalBufferMember(context, u"q", static_cast<Palimor::PLExternalMemory*>(nullptr), nullptr));
  EXPECT_EQ("1,8,3", Run("m.s.b = m.s.b + 7; result = '' + m.s.a + ',' + m.p[1] + ',' + m.p.length();", false));
  EXPECT_EQ(9, memory[1]);
  struct Row {
    const char16_t* name;
    uint32_t bytes;
    void* address;
  };
  const Row rows[] = {
      {u"s", 8, memory}, {u"s", 0, memory}, {u"s", 9, nullptr}, {u"p", 3, bytes},
      {u"n", 1, nullptr}, {u"missing", 1, nullptr},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.address, map->GetMemberBufferPointer(context, row.name, row.bytes))
        << ZorvikTest::Utf8(row.name) << " " << row.bytes;
  }
  EXPECT_FALSE(context->HasException());
  // A script keeps a copy of the view; the owner lets go of the memory.
  Run("var kept = m.s;", false);
  record->Detach();
  record->Release();
  byteRecord->Detach();
  byteRecord->Release();
  EXPECT_EQ(nullptr, map->GetMemberBufferPointer(context, u"s", 0));
  EXPECT_EQ("0,0", Run("result = '' + m.p.length() + ',' + kept.length();", false));
  EXPECT_EQ('!', Run("kept.a = 4;", false)[0]);
  EXPECT_EQ(1, memory[0]);
  context->ReleaseObject(map);
}

}  // namespace ValueRecordTest

// The class factory (built-in table, registrations) and the object stream
// and reference records.
#include "common/zorvikgl/zgl_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_object_table.h"
#include "tests/common/zorvikgl/stream_test_support.h"

namespace {

// An object whose stored data is a run of bytes: it writes g_nWrite of them
// and reads g_nRead back.
class RecordObject : public ZorvikGL::ZGLObject {
  // The reader gets its objects from the factory, so the class needs the m_RuntimeClass record
  // this macro declares. Tests compare against that record and walk from it to the bases ZGLObject
  // and SObject.
  VKL_DECLARE_RUNTIME_CLASS(RecordObject, ZorvikGL::ZGLObject)

 public:
  // These settings are static because ReadObjectFromStream creates the object and calls ReadObject
  // before it returns, so a test has no instance to configure beforehand. SetUp puts the values
  // back before each ObjectStreamTest.
  static inline unsigned g_nWrite = 10;
  static inline unsigned g_nRead = 10;
  // ReadObject returns this after it has taken its bytes. A value other than 0 turns a record that
  // is otherwise intact into a null result, as ObjectResultsPassOn checks with 2.
  static inline int g_nReadResult = 0;
  std::vector<uint8_t> read;

  // The bytes count up from 0xA0, so the first data byte is easy to recognise behind the record's
  // header. A short write returns 5, which differs from the 1 that WriteObjectToStream gives when
  // the header itself does not fit.
  int WriteObject(SSystem::SFileInterface* file) override {
    std::vector<uint8_t> bytes(g_nWrite);
    for (unsigned i = 0; i < g_nWrite; ++i) {
      bytes[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return file->Write(bytes.data(), g_nWrite) == g_nWrite ? 0 : 5;
  }
  int ReadObject(SSystem::SFileInterface* file) override {
    read.resize(g_nRead);
    // The second resize cuts the vector to the count that Read reports, so its size shows how much
    // the file really gave, not how much was asked for.
    read.resize(file->Read(read.data(), g_nRead));
    return g_nReadResult;
  }
};
// 19 UTF-16 units, like "ZorvikGL::ZGLSprite".
constexpr char kRecordClass[] = "ZorvikTest::Record1";
// The stream carries the name given here, not the C++ class name. It has to equal the name SetUp
// registers, or the reader finds no creation function for a record this class wrote.
VKL_IMPLEMENT_RUNTIME_CLASS(RecordObject, kRecordClass, ZorvikGL::ZGLObject)

VKLObject* NewRecordObject() { return new RecordObject; }
// It makes the same object as NewRecordObject. Only its address differs, which is how the
// replacement test tells which of two registrations the map holds.
VKLObject* NewOtherRecordObject() { return new RecordObject; }
// A class the factory can make that is no engine object.
VKLObject* NewPlainObject() { return new SSystem::SObject; }

class ObjectStreamTest : public ::testing::Test {
 protected:
  // Registering the same names before every test is harmless, because a second registration
  // replaces the first instead of adding an entry. Plain is registered without a runtime class,
  // which FindObjectClass later reports as null.
  void SetUp() override {
    ZorvikGL::ZGLObject::RegisterNewObjectFunc(kRecordClass, &NewRecordObject);
    ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikTest::Plain", &NewPlainObject);
    RecordObject::g_nWrite = 10;
    RecordObject::g_nRead = 10;
    RecordObject::g_nReadResult = 0;
  }

  // Copies the whole file whatever the position was, and leaves the position at 0.
  // NullObjectIsFourZeroBytes relies on that: it reads the object back straight after this call
  // without seeking.
  static std::vector<uint8_t> Bytes(SSystem::SSmartBuffer& file) {
    std::vector<uint8_t> bytes(file.GetLength());
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    return bytes;
  }

  // Writes each word with its low byte first at the current position, so it can append or, after a
  // Seek, overwrite. The word 0x80000000 becomes 00 00 00 80.
  static void Put(SSystem::SSmartBuffer& file, std::initializer_list<uint32_t> words) {
    for (uint32_t word : words) {
      uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
      file.Write(bytes, 4);
    }
  }
  // Builds the name part of a record: a count of 16-bit units, then the units, without a
  // terminator. Each character is widened with a zero high byte, so the name must be plain ASCII.
  // "ZorvikTest::Plain" has 17 characters and takes 4 + 34 = 38 bytes.
  static void PutName(SSystem::SSmartBuffer& file, const char* name) {
    Put(file, {static_cast<uint32_t>(std::strlen(name))});
    for (const char* p = name; *p != 0; ++p) {
      uint8_t unit[2] = {uint8_t(*p), 0};
      file.Write(unit, 2);
    }
  }
};

TEST(ClassFactoryTest, BuiltInTableIsSortedAndFindsItsEnds) {
  ASSERT_EQ(ZorvikGL::g_countBuiltInClasses, 165u);
  // The comparison is strict, so it rules out duplicate names as well as wrong order. A class
  // added to the table has to go in at its sorted place, and the count of 165 and the last index
  // 164 below change with it.
  for (unsigned i = 1; i < ZorvikGL::g_countBuiltInClasses; ++i) {
    ASSERT_LT(SSystem::SString::Compare(ZorvikGL::g_zglBuiltInClasses[i - 1].name, ZorvikGL::g_zglBuiltInClasses[i].name), 0) << i;
  }
  struct Case {
    const char16_t* name;
    int index;
  } cases[] = {
      {u"QuillasteenGL::QGLEpicCoreProcessor", 0},
      {u"ZorvikGL::ZGLWindowSprite", 164},
      {u"ZorvikGL::ZGLSprite", -2},               // somewhere inside
      {u"zorvikgl::zglsprite", -1},               // exact case only
      {u"ZorvikGL::S3DMeshEditorSerializer", -1},  // registered, not built in
      {u"ZorvikGL::ZGLSprit", -1},                // a prefix
      {u"", -1},
  };
  for (const Case& c : cases) {
    const int index = ZorvikGL::FindBuiltInClass(c.name);
    // The -2 is a marker of this test alone: it accepts any index above 0, so entries can move
    // inside the table without breaking the case. The -1 is the real answer for a name that is not
    // found.
    if (c.index == -2) {
      EXPECT_GT(index, 0);
    } else {
      EXPECT_EQ(index, c.index);
    }
  }
  // The base class creates itself from the table alone.
  ZorvikGL::NewObjectFunc create = ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLObject"));
  // The assertion has to stop the test here, since the next line calls through the pointer. The
  // object it creates belongs to the caller, which deletes it below.
  ASSERT_NE(create, nullptr);
  VKLObject* object = create();
  EXPECT_STREQ(object->GetClassName(), "ZorvikGL::ZGLObject");
  EXPECT_EQ(ZorvikGL::ZGLObject::m_RuntimeClass.m_pfnCreateObject, create);
  delete object;
}

TEST(ClassFactoryTest, RegistrationsLookUpByExactNameAndReplace) {
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikTest::Twice", &NewRecordObject);
  // The call returns the function now in force, which is the new one and not the one it replaced.
  EXPECT_EQ(ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikTest::Twice", &NewOtherRecordObject), &NewOtherRecordObject);
  const ZorvikGL::ZGLObject::NewObjectMap& map = *ZorvikGL::ZGLObject::m_mapNewObjectFunc;
  unsigned entries = 0;
  for (unsigned i = 0; i < map.GetLength(); ++i) {
    // Each match adds 1, so a replacement that appended a second entry would end with 2. The same
    // pass checks that the keys stay in strictly ascending order.
    entries += map.GetKeyAt(i) == u"ZorvikTest::Twice";
    if (i > 0) {
      EXPECT_LT(map.GetKeyAt(i - 1).Compare(map.GetKeyAt(i)), 0);
    }
  }
  EXPECT_EQ(entries, 1u);
  struct Case {
    const char16_t* name;
    ZorvikGL::NewObjectFunc expected;
  } cases[] = {
      {u"ZorvikTest::Twice", &NewOtherRecordObject},
      {u"zorviktest::twice", nullptr},
      {u"ZorvikTest::Twic", nullptr},
      {u"ZorvikTest::Twice2", nullptr},
      // Built-in names of classes this library does not hold fall through to
      // the map, which has none of them (whichever tests ran before).
      {u"ZorvikGL::S3DBatteryItemSerializer", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(c.name)), c.expected);
  }
}

TEST_F(ObjectStreamTest, NullObjectIsFourZeroBytes) {
  SSystem::SSmartBuffer file;
  // A null object is stored as a name count of 0 with no size behind it. Reading it gives null
  // too, so from ReadObjectFromStream alone a stored null and a failed read look the same;
  // ReadObjectRecord returns a result code as well.
  EXPECT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(nullptr, &file), 0);
  EXPECT_EQ(Bytes(file), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(ZorvikGL::ZGLObject::ReadObjectFromStream(&file), nullptr);
}

TEST_F(ObjectStreamTest, RecordHoldsNameSizeAndData) {
  RecordObject object;
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(&object, &file), 0);
  const std::vector<uint8_t> bytes = Bytes(file);
  // The sum is 4 bytes of name count, 19 * 2 = 38 of name, 4 of size and 10 of data. The size
  // field therefore starts at 42 and the data at 46, offsets that the later tests use as plain
  // numbers.
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes[0], 19);
  EXPECT_EQ(bytes[4], 'Z');
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[42], 10);  // s, behind the 38 bytes of the name
  EXPECT_EQ(bytes[43] | bytes[44] | bytes[45], 0);
  EXPECT_EQ(bytes[46], 0xA0);
  EXPECT_EQ(file.GetPosition(), 0u);
  file.Seek(56, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(file.GetPosition(), 56u);

  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::ZGLObject* read = ZorvikGL::ZGLObject::ReadObjectFromStream(&file);
  ASSERT_NE(read, nullptr);
  // The cast holds because the record names kRecordClass, whose registered function creates a
  // RecordObject.
  EXPECT_EQ(static_cast<RecordObject*>(read)->read.size(), 10u);
  EXPECT_EQ(file.GetPosition(), 56u);
  delete read;
}

// Readers that take less or more than the record holds end behind it; one
// with an unknown size stays where it stopped.
TEST_F(ObjectStreamTest, ReaderEndsBehindTheRecord) {
  // With a known size the end is 46 + 10 = 56, however much the reader took. With an unknown size
  // there is no end to move to, so the position is 46 plus what was read: 50 for 4 bytes and 60
  // for 14.
  struct Case {
    unsigned nRead;
    bool bUnknownSize;
    uint64_t end;
  } cases[] = {{4, false, 56}, {10, false, 56}, {14, false, 56}, {4, true, 50}, {14, true, 60}};
  for (const Case& c : cases) {
    RecordObject object;
    SSystem::SSmartBuffer file;
    ASSERT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(&object, &file), 0);
    // Without bytes behind the record, a reader that asks for 14 would simply run out of file at
    // 56. These 16 let it overrun, so the sized case shows the position being brought back and the
    // unsized one can reach 60.
    file.Write("0123456789abcdef", 16);  // the next record's bytes
    if (c.bUnknownSize) {
      // Offset 42 is the size field. The value put there is the one a target that cannot seek is
      // left with, so the case stands for a record written to a pipe.
      file.Seek(42, SSystem::SFileInterface::SeekBegin);
      Put(file, {0x80000000});
    }
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    RecordObject::g_nRead = c.nRead;
    ZorvikGL::ZGLObject* read = ZorvikGL::ZGLObject::ReadObjectFromStream(&file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(file.GetPosition(), c.end) << c.nRead << " " << c.bUnknownSize;
    delete read;
  }
}

TEST_F(ObjectStreamTest, UnseekableTargetKeepsThePlaceholder) {
  RecordObject object;
  ZorvikTest::MemoryPipeFile file;
  ASSERT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(&object, &file), 0);
  ASSERT_EQ(file.bytes.size(), 56u);
  // The size goes out first as 0x80000000 and is replaced once the data's length is known, which
  // takes a seek back. Here that is impossible, so the low three bytes stay 0 and the top one
  // 0x80, where a seekable file holds 10.
  EXPECT_EQ(file.bytes[42] | file.bytes[43] | file.bytes[44], 0);
  EXPECT_EQ(file.bytes[45], 0x80);
}

TEST_F(ObjectStreamTest, ObjectResultsPassOn) {
  RecordObject object;
  ZorvikTest::MemoryPipeFile full;
  // Two bytes do not even hold the name count, so the writer fails by itself with 1 before the
  // object is asked for its data.
  full.nRoom = 2;
  EXPECT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(&object, &full), 1);
  full.bytes.clear();
  // 46 is 4 + 38 + 4, exactly the header. The failure then comes from RecordObject::WriteObject,
  // and its own code 5 has to reach the caller unchanged.
  full.nRoom = 46;  // the header fits, the object's data does not
  EXPECT_EQ(ZorvikGL::ZGLObject::WriteObjectToStream(&object, &full), 5);

  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLObject::WriteObjectToStream(&object, &file);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  RecordObject::g_nReadResult = 2;
  EXPECT_EQ(ZorvikGL::ZGLObject::ReadObjectFromStream(&file), nullptr);
}

// Records no reader can use: each gives null, and none makes the reader
// reserve what the file does not hold.
TEST_F(ObjectStreamTest, DamagedRecordsGiveNull) {
  // The parts are written in the order words, name, tail, and a null name writes nothing. "count
  // beyond the file" claims 40 units, or 80 bytes, with 12 present; "size beyond the file" claims
  // 0x7FFFFFFF bytes with 8 present.
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    const char* name;
    std::vector<uint32_t> tail;
  } cases[] = {
      {"empty name", {0xFFFFFFFF}, nullptr, {10}},
      {"short count", {}, nullptr, {}},
      {"absurd count", {0xFFFFFFFE}, nullptr, {}},
      {"count above the cap", {SSystem::kMaxObjectClassNameUnits + 1}, nullptr, {}},
      {"count beyond the file", {40}, nullptr, {1, 2, 3}},
      {"unknown class", {}, "ZorvikTest::Nobody", {0}},
      {"not an engine object", {}, "ZorvikTest::Plain", {0}},
      {"short size", {}, kRecordClass, {}},
      {"size beyond the file", {}, kRecordClass, {0x7FFFFFFF, 1, 2}},
  };
  for (const Case& c : cases) {
    SSystem::SSmartBuffer file;
    for (uint32_t word : c.words) {
      Put(file, {word});
    }
    if (c.name != nullptr) {
      PutName(file, c.name);
    }
    for (uint32_t word : c.tail) {
      Put(file, {word});
    }
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    EXPECT_EQ(ZorvikGL::ZGLObject::ReadObjectFromStream(&file), nullptr) << c.what;
  }
  // An unknown class leaves the reader at the end of the name.
  SSystem::SSmartBuffer file;
  // The name has 18 units, so the position ends at 4 + 36 = 40, and the size word behind it has
  // not been read.
  PutName(file, "ZorvikTest::Nobody");
  Put(file, {0});
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(ZorvikGL::ZGLObject::ReadObjectFromStream(&file), nullptr);
  EXPECT_EQ(file.GetPosition(), 4u + 2 * 18);
}

// Counts calls of the creation function. A null result alone could also mean that an object was
// made and thrown away; a count of 0 shows that none was made.
int g_nCountedCreated = 0;
VKLObject* NewCountedRecordObject() {
  ++g_nCountedCreated;
  return new RecordObject;
}
// A record of no class the factory makes.
const VKLRuntimeClass kUnrelatedClass = {"ZorvikTest::Unrelated", nullptr, nullptr};

// A reader that expects a base learns the class of a name from the
// registration (or the built-in table) and refuses other classes before
// their creation function runs.
TEST_F(ObjectStreamTest, ExpectedBaseIsCheckedByNameBeforeCreating) {
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikTest::Counted", &NewCountedRecordObject,
                                             &RecordObject::m_RuntimeClass);
  using ZorvikGL::ZGLObject;
  EXPECT_EQ(ZGLObject::FindObjectClass(SSystem::SString(u"ZorvikGL::ZGLObject")), &ZGLObject::m_RuntimeClass);
  EXPECT_EQ(ZGLObject::FindObjectClass(SSystem::SString(u"ZorvikTest::Counted")), &RecordObject::m_RuntimeClass);
  EXPECT_EQ(ZGLObject::FindObjectClass(SSystem::SString(u"ZorvikTest::Plain")), nullptr) << "registered without";
  EXPECT_EQ(ZGLObject::FindObjectClass(SSystem::SString(u"ZorvikTest::Nobody")), nullptr);
  // The check runs from the named class up to its bases. A RecordObject passes for itself, for
  // ZGLObject and for SObject, but a ZGLObject does not pass where a RecordObject is expected.
  // Plain fails because no class is known for its name, and a null expectation skips the check.
  struct Case {
    const char* name;
    const VKLRuntimeClass* expected;
    int result;
    int created;
  } cases[] = {
      {"ZorvikTest::Counted", nullptr, 0, 1},
      {"ZorvikTest::Counted", &RecordObject::m_RuntimeClass, 0, 1},
      {"ZorvikTest::Counted", &ZGLObject::m_RuntimeClass, 0, 1},
      {"ZorvikTest::Counted", &SSystem::SObject::m_RuntimeClass, 0, 1},
      {"ZorvikTest::Counted", &kUnrelatedClass, 1, 0},
      {"ZorvikTest::Plain", &ZGLObject::m_RuntimeClass, 1, 0},
      {"ZorvikGL::ZGLObject", &RecordObject::m_RuntimeClass, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SSystem::SSmartBuffer file;
    PutName(file, c.name);
    Put(file, {0});
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    // The records here have a size of 0, so the object must ask for no data.
    RecordObject::g_nRead = 0;
    g_nCountedCreated = 0;
    ZGLObject* object = nullptr;
    EXPECT_EQ(ZGLObject::ReadObjectRecord(&file, &object, c.expected), c.result);
    EXPECT_EQ(object != nullptr, c.result == 0);
    EXPECT_EQ(g_nCountedCreated, c.created);
    delete object;
  }
}

// A mapper with fixed answers: one object has a name, all others get an empty one, and the lookup
// returns whatever the test put in found. It keeps the name it was asked for, so the test can see
// what was decoded from the stream.
class NamingMapper : public ZorvikGL::ZGLObjectSavingMapper {
 public:
  SSystem::SObject* named = nullptr;
  SSystem::SObject* found = nullptr;
  SSystem::SString asked;
  SSystem::SString GetObjectName(SSystem::SObject* object) override {
    return object == named ? SSystem::SString(u"knight") : SSystem::SString();
  }
  SSystem::SObject* FindObject(const char16_t* name) override {
    asked = name;
    return found;
  }
};

TEST(ObjectReferenceTest, WritesNamesAndFindsObjects) {
  ZorvikGL::ZGLObject knight;
  SSystem::SObject plain;
  NamingMapper mapper;
  mapper.named = &knight;
  SSystem::SSmartBuffer file;
  EXPECT_EQ(mapper.WriteObjectReference(&file, &knight), 0);
  EXPECT_EQ(mapper.WriteObjectReference(&file, nullptr), 0);
  EXPECT_EQ(mapper.WriteObjectReference(&file, &plain), 1);  // no name
  // The terms are the count and six units of "knight", the null reference, and the object without
  // a name. That last write reports 1 but still puts down a count of 0, so the stream stays
  // readable and gives null at that place.
  EXPECT_EQ(file.GetLength(), 4u + 12 + 4 + 4);

  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  mapper.found = &knight;
  EXPECT_EQ(mapper.ReadObjectReference(&file), &knight);
  EXPECT_EQ(mapper.asked, u"knight");
  EXPECT_EQ(mapper.ReadObjectReference(&file), nullptr);
  EXPECT_EQ(mapper.ReadObjectReference(&file), nullptr);
  EXPECT_EQ(mapper.ReadObjectReference(&file), nullptr);  // short
  // A name of an object that is no engine object.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  mapper.found = &plain;
  EXPECT_EQ(mapper.ReadObjectReference(&file), nullptr);
}

TEST(ObjectReferenceTest, MapperLivesInTheThreadsStorage) {
  SSystem::Initialize();
  NamingMapper mapper;
  // The storage hands back this very address, and both objects stored here are locals. The entry
  // is therefore set to null before they go out of scope. An object of another class under the
  // same key makes GetCurrentMapper return null instead of a wrongly cast pointer.
  SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", &mapper);
  EXPECT_EQ(ZorvikGL::ZGLObjectSavingMapper::GetCurrentMapper(), &mapper);
  SSystem::SObject other;
  SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", &other);
  EXPECT_EQ(ZorvikGL::ZGLObjectSavingMapper::GetCurrentMapper(), nullptr);
  SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", nullptr);
  SSystem::Finalize();
}

}  // namespace

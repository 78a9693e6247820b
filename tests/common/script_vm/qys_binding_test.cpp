// The binding convention every native follows: "this" by handle and class,
// the three kinds of address, texts that must end inside their block, sizes
// in 64 bits, string, array, bool and object results, and acc untouched by a
// call that raises.
#include "common/script_vm/qys_binding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "common/script_vm/qys_audio_decoder_object.h"
#include "common/script_vm/qys_binding_tables.h"
#include "common/script_vm/qys_file_natives.h"
#include "common/script_vm/qys_file_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_synchronism_object.h"
#include "qys_host_fixture.h"
#include "support/temp_directory.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using ZorvikTest::HostTest;

class BindingConvention : public HostTest {};

// "this" resolves by the high half of slot 0 alone and must cast to the
// call's class; anything else raises the call's text and leaves acc.
TEST_F(BindingConvention, ThisResolvesByHandleAndClass) {
  const uint64_t event = Register(new QYSZorvik2::SignalEventObject);
  const uint64_t file = Register(new QYSZorvik2::FileObject);
  const struct {
    uint64_t slot;
    bool resolves;
  } cases[] = {
      {0, false},
      {file, false},
      {event, true},
      {event | 0x1234, true},
      {event + (uint64_t{1} << 32), false},  // the next slot of the heap is empty
      {0xFF00000100000000ull, false},        // a heap that does not exist
  };
  for (const auto& c : cases) {
    const char16_t* error = Invoke(qys_nakedcall_SSystem_Synchronism_Value, {c.slot});
    if (c.resolves) {
      EXPECT_EQ(error, nullptr) << std::hex << c.slot;
      EXPECT_EQ(Acc(), 0u);
    } else {
      EXPECT_EQ(Utf8(error), "invalid this pointer at Synchronism::Value") << std::hex << c.slot;
      EXPECT_EQ(Acc(), kUntouched) << "a call that raises leaves acc";
    }
  }
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_SignalEvent_SetSignal, {file})),
            "invalid this pointer at SignalEvent::SetSignal");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_Synchronism_Value, {})),
            "invalid this pointer at Synchronism::Value")
      << "a missing slot reads as 0";
}

// Optional, required and unchecked addresses; a count of 0 is never refused;
// a range one byte past its block is; counts are 64-bit, so one that only
// fits its block after losing its high bits does not translate; scripts
// may read code but not write it.
TEST_F(BindingConvention, AddressKindsAndSizes) {
  Forward("SSystem::Synchronism::Value", 1);
  Load();
  const uint64_t block = BlockAtEnd(16);
  const uint64_t code = CodeAddress();
  const struct {
    AddressKind kind;
    uint64_t address;
    uint64_t count;
    bool writable;
    bool accepted;
    bool translated;
  } cases[] = {
      {AddressKind::optional, 0, 16, false, true, false},
      {AddressKind::required, 0, 16, false, false, false},
      {AddressKind::unchecked, 0, 16, false, true, false},
      {AddressKind::optional, block, 16, false, true, true},
      {AddressKind::optional, block, 17, false, false, false},
      {AddressKind::required, block + 1, 16, false, false, false},
      {AddressKind::unchecked, block + 1, 16, false, true, false},
      {AddressKind::required, block + 16, 0, false, true, false},
      {AddressKind::required, 0xDEAD000000000000ull, 0, false, true, false},
      {AddressKind::required, block, (uint64_t{1} << 32) + 16, false, false, false},
      {AddressKind::required, block, ~uint64_t{0}, false, false, false},
      {AddressKind::required, block, uint64_t{3} * 0x55555556, false, false, false},
      {AddressKind::required, code, 4, false, true, true},
      {AddressKind::required, code, 4, true, false, false},
  };
  for (const auto& c : cases) {
    machine->main_thread->countArgumentSlots = 1;
    const uint64_t slots[1] = {c.address};
    const BindingCall call(machine->main_thread, slots);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(call.Address(0, c.count, c.kind, out, c.writable), c.accepted)
        << std::hex << c.address << " count " << c.count;
    EXPECT_EQ(out != nullptr, c.translated) << std::hex << c.address << " count " << c.count;
  }
}

// A text is read up to its terminator, which must lie in the same block;
// address 0 is no text.
TEST_F(BindingConvention, TextsEndInsideTheirBlock) {
  const uint64_t open = BlockAtEnd(4);
  std::memcpy(Host(open, 4), u"ab", 4);
  const uint64_t closed = ScriptText(u"ab");
  const struct {
    uint64_t address;
    bool readable;
    std::u16string text;
    bool present;
  } cases[] = {
      {closed, true, u"ab", true},
      {closed + 2, true, u"b", true},
      {open, false, u"", true},
      {0, true, u"", false},
      {0x0700FFFF00000000ull, false, u"", true},
  };
  for (const auto& c : cases) {
    machine->main_thread->countArgumentSlots = 1;
    const uint64_t slots[1] = {c.address};
    SSystem::SString text(u"old");
    bool present = !c.present;
    EXPECT_EQ(BindingCall(machine->main_thread, slots).Text(0, text, &present), c.readable)
        << std::hex << c.address;
    if (c.readable) {
      EXPECT_EQ(std::u16string(text.GetString()), c.text);
      EXPECT_EQ(present, c.present);
    }
  }
}

// A string result: length = characters, capacity = length + 1, a
// terminator after them; a failing operation leaves the record; a record
// that does not translate raises before anything runs.
TEST_F(BindingConvention, StringResults) {
  const uint64_t record = BlockAtEnd(16);
  const uint64_t current = ScriptText(u"Current");
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_GetDefaultDirectory, {record, current, 0}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::u16string expected(here, here + std::strlen(here));
  const QYSZorvik2::SCRIPT_STRING written = RecordAt(record);
  EXPECT_EQ(written.length, expected.size());
  EXPECT_EQ(written.capacity, expected.size() + 1);
  EXPECT_EQ(HostText(written.buffer, written.length + 1), expected + u'\0');

  const uint64_t unknown = ScriptText(u"Nowhere");
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_GetDefaultDirectory, {record, unknown, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u);
  const QYSZorvik2::SCRIPT_STRING after = RecordAt(record);
  EXPECT_EQ(std::memcmp(&after, &written, sizeof after), 0) << "a failed query leaves the record";
  EXPECT_EQ(StringAt(record), expected);

  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_File_GetDefaultDirectory, {record + 8, current, 0})),
            "invalid pointer for strDirPath at File::GetDefaultDirectory");
  EXPECT_EQ(Acc(), kUntouched);
  const uint64_t unterminated = BlockAtEnd(2);
  std::memcpy(Host(unterminated, 2), u"C", 2);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_File_GetDefaultDirectory, {record, unterminated, 0})),
            "invalid pointer for pwszPlacementId at File::GetDefaultDirectory");
}

// true is all 64 bits (a signed read gives -1); an object result is the
// new object's reference: its handle in the high half, 0 in the low.
TEST_F(BindingConvention, BoolAndObjectResults) {
  ZorvikTest::TempDirectory folder;
  std::ofstream(folder / "there") << "x";
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_IsExistingFile, {ScriptText(u"")}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  const std::string there = folder / "there";
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_IsExistingFile,
                   {ScriptText(std::u16string(there.begin(), there.end()))}),
            nullptr);
  EXPECT_EQ(static_cast<int64_t>(Acc()), -1);

  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_SignalEvent_Create, {1}), nullptr);
  const uint64_t reference = Acc();
  EXPECT_EQ(static_cast<uint32_t>(reference), 0u);
  ASSERT_NE(ObjectAt<QYSZorvik2::SignalEventObject>(reference), nullptr);
  EXPECT_EQ(ObjectAt<QYSZorvik2::SignalEventObject>(reference)->Value(), 1);
}

// An array of strings: one 8-byte element per name, each the address of a
// string record of its own; an empty list empties the array.
TEST_F(BindingConvention, StringArrayResults) {
  ZorvikTest::TempDirectory folder;
  const std::set<std::u16string> names = {u"alpha", u"beta", u"\u3042.txt"};
  for (const std::u16string& name : names) {
    std::ofstream(folder / SSystem::SString(name.c_str()).GetMultiByte()) << "x";
  }
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0777), 0);
  const uint64_t list = BlockAtEnd(16);
  const uint64_t path = ScriptText(SSystem::SString(folder.Path().c_str()).GetString());
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_ListFiles, {list, path}), nullptr);
  EXPECT_EQ(Acc(), kUntouched) << "listing has no result";
  const QYSZorvik2::SCRIPT_STRING array = RecordAt(list);
  ASSERT_EQ(array.length, names.size());
  EXPECT_EQ(array.capacity, names.size());
  std::set<std::u16string> listed;
  for (uint32_t i = 0; i < array.length; ++i) {
    uint64_t element;
    std::memcpy(&element, Host(array.buffer + 8 * i, 8), 8);
    listed.insert(StringAt(element));
  }
  EXPECT_EQ(listed, names);

  const uint64_t empty = ScriptText(SSystem::SString((folder / "sub").c_str()).GetString());
  ASSERT_EQ(Invoke(qys_nakedcall_SSystem_File_ListFiles, {list, empty}), nullptr);
  EXPECT_EQ(RecordAt(list).length, 0u);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_File_ListFiles, {list + 1, path})),
            "invalid pointer for listFiles at File::ListFiles");
}

// Every row of both tables is in strictly ascending order of UTF-16 units;
// "::" and "_" spell the same binding; another letter case binds nothing.
TEST_F(BindingConvention, TablesAreSortedAndBindByEitherSpelling) {
  for (uint32_t i = 1; i < QYSZorvik2::kNakedCallCount; ++i) {
    EXPECT_LT(std::u16string(QYSZorvik2::entryNakedCall[i - 1].name),
              std::u16string(QYSZorvik2::entryNakedCall[i].name));
  }
  for (uint32_t i = 1; i < QYSZorvik2::kNewObjectCount; ++i) {
    EXPECT_LT(std::u16string(QYSZorvik2::entryNewObject[i - 1].name),
              std::u16string(QYSZorvik2::entryNewObject[i].name));
  }
  EXPECT_EQ(machine->FindNative(u"SSystem::Synchronism::Value"),
            &qys_nakedcall_SSystem_Synchronism_Value);
  EXPECT_EQ(machine->FindNative(u"SSystem_Synchronism_Value"),
            &qys_nakedcall_SSystem_Synchronism_Value);
  EXPECT_EQ(machine->FindNative(u"SSystem::synchronism::Value"), nullptr);
  EXPECT_EQ(machine->FindNative(u"__vpz_add_ref"), nullptr)
      << "compiled scripts' runtime calls stay unbound";
  EXPECT_EQ(reinterpret_cast<void*>(machine->FindConstructor(u"SSystem::Mutex")),
            reinterpret_cast<void*>(&qys_new_object_SSystem_Mutex));
  EXPECT_EQ(machine->FindConstructor(u"SSystem::mutex"), nullptr);
  EXPECT_EQ(machine->FindNative(u"ZorvikGL::Material::SetTexture"),
            &qys_nakedcall_ZorvikGL_Material_SetTexture);
  EXPECT_EQ(machine->FindNative(u"ZorvikGL::AudioDecoder::Close"), &qys_nakedcall_ZorvikGL_AudioDecoder_Close);
}

}  // namespace

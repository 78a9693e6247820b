// Module and volatile script objects and the environment natives, called
// from a module of the test writer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_environment_natives.h"
#include "common/script_vm/qys_module_object.h"
#include "common/script_vm/qys_script_string.h"
#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_environment.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "qys_machine_fixture.h"
#include "support/temp_directory.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::ModuleObject;
using ZorvikTest::At;
using ZorvikTest::ScriptProgram;

// A module whose function "answer" gives 42 and whose symbol "value" names
// globals offset 8 (holding 0x1234).
std::vector<uint8_t> AnswerModule() {
  // The file image is built in memory only; SetUp writes it to disk for loading by path, and the
  // save test also reads it straight from memory.
  ScriptProgram program;
  program.writer.globals.assign(16, 0);
  // The low byte comes first: 0x34 at offset 8 and 0x12 at offset 9 read as the 16-bit value
  // 0x1234. The other 14 bytes stay zero.
  program.writer.globals[8] = 0x34;
  program.writer.globals[9] = 0x12;
  program.Function(u"answer");
  program.code.MoveImmediate(REG_ACC, 42);
  program.code.Ret();
  program.writer.symbols.push_back({u"value", 8, ScriptProgram::kGlobals, 0, 0});
  return program.Build();
}

// Fixture that puts the answer module in a temporary folder and forwards the natives that the
// tests call by name. The folder is a member, so the file is there for the whole test, including
// the second load from a saved path.
class ModuleObjects : public ZorvikTest::ForwardingTest {
 protected:
  void SetUp() override {
    ForwardingTest::SetUp();
    m_path = m_folder / "answer.qym";
    const std::vector<uint8_t> bytes = AnswerModule();
    FILE* file = std::fopen(m_path.c_str(), "wb");
    // A fatal failure in SetUp makes gtest skip the test body, so neither fwrite nor a test goes
    // on without the file.
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes the buffered bytes, which must be on disk before LoadModule opens the same
    // path.
    std::fclose(file);
    Forward("SSystem::Module::LoadModule", 2);
    Forward("SSystem::Module::FindFunction", 2);
    Forward("SSystem::Module::FindVariable", 2);
    Forward("SSystem::VolatileObject::AttachVolatileInterface", 2);
    Forward("object_new", 1);
    Forward("object_delete", 1);
    Load();
  }

  uint64_t NewObject(const char16_t* className) {
    // object_new takes the index of a constructor name, not the name itself, so the name is first
    // added to the machine and the index it gets is passed on.
    return Call("object_new", {machine->AddConstructorName(className)});
  }

  template <class T>
  T* ObjectAt(uint64_t address) {
    // Only the upper 32 bits of the address select the object: 0x0700000500000010 looks up
    // 0x07000005, and the offset 0x10 is dropped.
    return vkl_cast<T>(machine->GetObject(static_cast<uint32_t>(address >> 32)));
  }

  uint64_t Path16() {
    // Each byte of the path becomes one UTF-16 unit, which keeps the path right as long as it is
    // plain ASCII.
    return ScriptText(std::u16string(m_path.begin(), m_path.end()));
  }

  ZorvikTest::TempDirectory m_folder;
  std::string m_path;
};

TEST_F(ModuleObjects, ALoadedModulesFunctionsAndVariablesAreFoundAndItGoesWithItsObject) {
  const uint64_t object = NewObject(u"SSystem::Module");
  ASSERT_NE(object, 0u);
  const uint64_t answerName = ScriptText(u"answer");
  EXPECT_EQ(Call("SSystem::Module::FindFunction", {object, answerName}), 0u) << "never loaded";
  EXPECT_EQ(Call("SSystem::Module::LoadModule", {object, Path16()}), 0u);
  auto* module = ObjectAt<ModuleObject>(object);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->loaded);
  const uint64_t function = Call("SSystem::Module::FindFunction", {object, answerName});
  // The upper half of a function address is 0x01000000 with the module's index in the low bits, so
  // index 3 gives 0x01000003. The lower half is not compared here; the call below covers it by
  // running the function.
  EXPECT_EQ(function >> 32, uint64_t{0x01000000u | static_cast<uint32_t>(module->index)});
  EXPECT_EQ(machine->CallFunction(function, nullptr, 0), 42u);
  const uint64_t variable = Call("SSystem::Module::FindVariable", {object, ScriptText(u"value")});
  ASSERT_NE(Host(variable, 2), nullptr);
  // This is the low byte of the 0x1234 stored by AnswerModule, so the address points at globals
  // offset 8 and not at the start of the globals.
  EXPECT_EQ(Host(variable, 2)[0], 0x34);
  EXPECT_EQ(Call("SSystem::Module::FindFunction", {object, ScriptText(u"nothing")}), 0u);

  // Releasing the object takes the module out of the machine.
  const int32_t index = module->index;
  // The index was copied beforehand because module points to the object deleted here and must not
  // be used after this call.
  Call("object_delete", {object});
  // Either outcome counts as removed: the list became shorter than the index, or the slot is null.
  // The length is tested first, so the slot is read only when it exists.
  EXPECT_TRUE(static_cast<uint32_t>(index) >= machine->modules.GetLength() ||
              machine->modules[static_cast<uint32_t>(index)] == nullptr);
}

TEST_F(ModuleObjects, LoadFailuresGiveOneAndBadPointersTheirTexts) {
  const uint64_t object = NewObject(u"SSystem::Module");
  // A null name opens an empty path: result 1, no error.
  EXPECT_EQ(Call("SSystem::Module::LoadModule", {object, 0}), 1u);
  EXPECT_EQ(Call("SSystem::Module::LoadModule", {object, ScriptText(u"/nowhere/at/all.qym")}), 1u);
  EXPECT_FALSE(ObjectAt<ModuleObject>(object)->loaded);

  // The natives are called directly with a context made by hand, because the texts they return are
  // what is compared here.
  Context context(0);
  context.pVM = machine.get();
  context.countArgumentSlots = 2;
  // Slot 0 holds a good object and slot 1 a bad address, so the text must name the second
  // argument.
  uint64_t slots[2] = {object, 0x7700000000000010ull};
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Module_LoadModule(&context, slots)),
            SSystem::SString(u"invalid pointer for pszFileName at Module::LoadModule"));
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Module_FindVariable(&context, slots)),
            SSystem::SString(u"invalid pointer for pszFuncName at Module::FindVariable"));
  // Now both slots are bad. The expected texts name the this pointer, which fixes the order of the
  // checks: the object comes before the other argument.
  slots[0] = 0x7700000000000000ull;
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Module_FindFunction(&context, slots)),
            SSystem::SString(u"invalid this pointer at Module::FindFunction"));
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Module_ReadModule(&context, slots)),
            SSystem::SString(u"invalid this pointer at Module::ReadModule"));
  // With the object good again and slot 1 still bad, ReadModule gets past its first check and must
  // complain about the file.
  slots[0] = object;
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Module_ReadModule(&context, slots)),
            SSystem::SString(u"invalid object pointer at pFile at Module::ReadModule"));
}

// A module loaded by name comes back at its old index; one read from a file
// comes back unloaded; a saved index past the cap fails the load.
TEST_F(ModuleObjects, SavedModuleObjectsLoadTheirFileAgainAtTheirIndex) {
  const uint64_t object = NewObject(u"SSystem::Module");
  ASSERT_EQ(Call("SSystem::Module::LoadModule", {object, Path16()}), 0u);
  auto* module = ObjectAt<ModuleObject>(object);
  // A recognisable value, set by hand so that the check after loading can tell that the field went
  // through the record.
  module->interface = 0x0700000500000000ull;
  SSystem::SSmartBuffer saved;
  EXPECT_EQ(module->SaveObject(&saved, machine.get(), nullptr), 0);
  const int32_t index = module->index;
  // Unloading frees the index so that the restored object can claim it. It also resets the field
  // to -1, which is why the index was copied and the record written before this.
  module->Unload(machine.get());
  EXPECT_EQ(module->index, -1);

  ModuleObject restored;
  // Writing left the position at the end of the buffer, so it must go back to the start before the
  // record is read.
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(restored.LoadObject(&saved, machine.get(), nullptr), 0);
  EXPECT_TRUE(restored.loaded);
  EXPECT_EQ(restored.index, index);
  EXPECT_EQ(restored.interface, 0x0700000500000000ull);
  EXPECT_EQ(std::string(restored.path.GetMultiByte()), m_path);
  // The machine outlives this local object, so the module is taken out of it before the local goes
  // away.
  restored.Unload(machine.get());

  // Read from a file: no path is kept, so it loads back unloaded.
  const std::vector<uint8_t> bytes = AnswerModule();
  SSystem::SMemoryReferenceFile source(const_cast<uint8_t*>(bytes.data()),
                                       static_cast<unsigned>(bytes.size()));
  ModuleObject read;
  ASSERT_EQ(read.ReadModuleFile(machine.get(), &source), 0);
  EXPECT_TRUE(read.loaded);
  SSystem::SSmartBuffer readSaved;
  read.SaveObject(&readSaved, machine.get(), nullptr);
  read.Unload(machine.get());
  ModuleObject readBack;
  readSaved.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(readBack.LoadObject(&readSaved, machine.get(), nullptr), 0);
  EXPECT_FALSE(readBack.loaded);

  // A forged index past the cap, or a record cut short, fails.
  for (int32_t forged : {ModuleObject::MAX_SAVED_MODULE_INDEX + 1, 0x7FFFFFFF, -2}) {
    SSystem::SSmartBuffer record;
    const uint64_t none = 0;
    const uint32_t length = static_cast<uint32_t>(m_path.size());
    const std::u16string path16(m_path.begin(), m_path.end());
    // The record is laid out by hand: 8 zero bytes, the path length in UTF-16 units, the path at 2
    // bytes a unit, then the 4-byte index. A path of 20 characters gives 8 + 4 + 40 + 4 = 56
    // bytes. The path names a good module, so only the index can cause the refusal.
    record.Write(&none, 8);
    record.Write(&length, 4);
    record.Write(path16.data(), length * 2);
    record.Write(&forged, 4);
    record.Seek(0, SSystem::SFileInterface::SeekBegin);
    ModuleObject refused;
    EXPECT_EQ(refused.LoadObject(&record, machine.get(), nullptr), 1) << forged;
    EXPECT_FALSE(refused.loaded);
  }
  // A refused index must not have grown the module list on the way to the failure; 0x7FFFFFFF
  // would show here at once.
  EXPECT_LE(machine->modules.GetLength(), 8u);
  SSystem::SSmartBuffer cut;
  // Four bytes end inside the first field of the record, which is 8 bytes long.
  cut.Write("\0\0\0\0", 4);
  cut.Seek(0, SSystem::SFileInterface::SeekBegin);
  ModuleObject shortRecord;
  EXPECT_EQ(shortRecord.LoadObject(&cut, machine.get(), nullptr), 1);
}

// After loading, the script object attached to a volatile object runs its
// virtual function 0 with its own address.
TEST_F(ModuleObjects, AVolatileObjectsScriptSideIsCalledAfterLoading) {
  ScriptProgram program;
  // The 0x100 bytes of globals hold the script object at 0x70, its table at 0x80 and the result at
  // 0xF0.
  program.writer.globals.assign(0x100, 0);
  const ScriptProgram::Label restore = program.Function(u"restore");
  // The function takes its first argument from SP + 8 and stores it at globals 0xF0, where the
  // test can read which address it was called with.
  program.code.Load(TYPE_64, 1, At(REG_SP, 8));
  program.MoveSegmentAddress(2, ScriptProgram::kGlobals, 0xF0);
  program.code.Store(TYPE_64, At(2), 1);
  program.code.Ret();
  auto* restoring = Attach(program);
  ASSERT_NE(restoring, nullptr);
  // The script object at globals 0x70 points at its table at 0x80.
  const uint64_t scriptObject = SegmentAddress(restoring, ScriptProgram::kGlobals, 0x70);
  // The four words cover 0x70 to 0x8F. Word 0 is the object's table pointer, and word 2 lies at
  // 0x70 + 16 = 0x80, so it is the first entry of the table, virtual function 0.
  auto* words = reinterpret_cast<uint64_t*>(Host(scriptObject, 0x20));
  words[0] = SegmentAddress(restoring, ScriptProgram::kGlobals, 0x80);
  words[2] = FunctionAddress(restoring, program, restore);

  const uint64_t object = NewObject(u"SSystem::VolatileObject");
  ASSERT_NE(object, 0u);
  Call("SSystem::VolatileObject::AttachVolatileInterface", {object, scriptObject});
  auto* wrapper = ObjectAt<QYSZorvik2::QYSVolatileObject>(object);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->interface, scriptObject);
  SSystem::SSmartBuffer saved;
  wrapper->SaveObject(&saved, machine.get(), nullptr);
  QYSZorvik2::QYSVolatileObject loaded;
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  loaded.LoadObject(&saved, machine.get(), nullptr);
  // The saved address still fits because the same machine keeps the restoring module attached.
  // LoadObject must come first, since it brings back the address that this call uses.
  EXPECT_EQ(loaded.NotifyAfterLoad(machine.get(), nullptr), 0);
  uint64_t seen;
  std::memcpy(&seen, Host(SegmentAddress(restoring, ScriptProgram::kGlobals, 0xF0), 8), 8);
  // The globals started as zeros, so a match shows both that the function ran and that it was
  // given the script object's own address.
  EXPECT_EQ(seen, scriptObject);
}

// Fixture for the environment natives, with helpers that make a script string record in machine
// memory and read its text back.
class EnvironmentNatives : public ZorvikTest::ForwardingTest {
 protected:
  void SetUp() override {
    ForwardingTest::SetUp();
    for (const char* name : {"GetEnvironmentString", "GetApplicationName", "SetApplicationName",
                             "IsEnabledZorvik2JITCompiler", "EnableZorvik2JITCompiler",
                             "CanOpenAllFileForWriting", "AcceptAllFileForWriting"}) {
      // Every native is forwarded with two arguments, so calls that need fewer fill the rest with
      // 0.
      Forward(std::string("SSystem::Environment::") + name, 2);
    }
    Load();
  }

  // A script string of its own record, its buffer at 0.
  uint64_t NewScriptString() {
    const uint64_t record = machine->Allocate(16, 0);
    std::memset(Host(record, 16), 0, 16);
    return record;
  }

  std::u16string ScriptStringText(uint64_t record) {
    QYSZorvik2::SCRIPT_STRING value;
    std::memcpy(&value, Host(record, 16), 16);
    if (value.buffer == 0) {
      return u"<none>";
    }
    return HostText(value.buffer, value.length);
  }
};

TEST_F(EnvironmentNatives, TheMachinesEnvironmentIsReadAndChanged) {
  EXPECT_EQ(Call("SSystem::Environment::IsEnabledZorvik2JITCompiler", {0, 0}), 0u) << "no environment";
  SSystem::SEnvironment environment;
  machine->SetEnvironment(&environment);
  const uint64_t name = NewScriptString();
  Call("SSystem::Environment::SetApplicationName", {ScriptText(u"アプリ"), 0});
  Call("SSystem::Environment::GetApplicationName", {name, 0});
  EXPECT_EQ(ScriptStringText(name), u"アプリ");
  QYSZorvik2::SCRIPT_STRING record;
  std::memcpy(&record, Host(name, 16), 16);
  // Three characters and the terminator make a capacity of 4.
  EXPECT_EQ(record.capacity, 4u);
  // The terminator is the fourth 16-bit unit, so its low byte is at 3 * 2 = 6.
  EXPECT_EQ(Host(record.buffer, 8)[6], 0);

  // A value the environment does not know leaves the string as it was.
  const uint64_t value = NewScriptString();
  EXPECT_EQ(Call("SSystem::Environment::GetEnvironmentString", {value, ScriptText(u"no\\such")}), 0u);
  EXPECT_EQ(ScriptStringText(value), u"<none>");

  Call("SSystem::Environment::EnableZorvik2JITCompiler", {1, 0});
  // True comes back as all 64 bits set, not as 1, so a comparison with 1 would fail.
  EXPECT_EQ(Call("SSystem::Environment::IsEnabledZorvik2JITCompiler", {0, 0}), ~uint64_t{0});
  EXPECT_TRUE(environment.IsEnabledZorvik2JITCompiler());
  Call("SSystem::Environment::AcceptAllFileForWriting", {1, 0});
  EXPECT_EQ(Call("SSystem::Environment::CanOpenAllFileForWriting", {0, 0}), ~uint64_t{0});
  Call("SSystem::Environment::AcceptAllFileForWriting", {0, 0});
  EXPECT_EQ(Call("SSystem::Environment::CanOpenAllFileForWriting", {0, 0}), 0u);

  Context context(0);
  context.pVM = machine.get();
  context.countArgumentSlots = 2;
  // The string to fill is given as a code address, which must be refused; the second argument is
  // good.
  uint64_t slots[2] = {CodeAddress(), ScriptText(u"x")};
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Environment_GetApplicationName(&context, slots)),
            SSystem::SString(u"invalid pointer for strAppName at Environment::GetApplicationName"));
  // The string record is now good and the path bad, so the error has to move to the second
  // argument.
  slots[0] = value;
  slots[1] = 0x7700000000000010ull;
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Environment_GetEnvironmentString(&context, slots)),
            SSystem::SString(u"invalid pointer for pszValuePath at Environment::GetEnvironmentString"));
  // The environment is a local of this test and the machine lives longer, so the machine must let
  // go of it before the test returns.
  machine->SetEnvironment(nullptr);
}

}  // namespace

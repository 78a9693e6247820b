// Module files: what the loader reads, and linking indices and imports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "qys_module_fixture.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2::ExecutableModule;
using QYSZorvik2::FUNCTION_RECORD;
using ZorvikTest::LoadScriptModule;
using ZorvikTest::SampleScriptModule;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptModuleWriter;

// Copies the word because operands lie at odd or unaligned offsets such as 3 and 10. The caller
// must keep at + 4 within the image; nothing is checked here.
uint32_t ModuleImageWord(const ExecutableModule& module, uint32_t at) {
  uint32_t value;
  std::memcpy(&value, module.image->data + at, 4);
  return value;
}

std::u16string NameAt(const SSystem::SSortedStringTable& table, unsigned index) {
  const SSystem::SString& name = table.GetString(index);
  return std::u16string(name.GetString(), name.GetLength());
}

// An image of count 64-bit moves, each 10 bytes; value field of move i at
// 10 i + 2 (its high half at 10 i + 6).
std::vector<uint8_t> MovesImage(std::initializer_list<uint64_t> values) {
  ScriptAssembler a;
  for (uint64_t value : values) {
    a.MoveImmediate(1, value);
  }
  a.Ret();
  return a.Finish();
}

TEST(ScriptModuleLoad, AChunkFileWithoutChunksIsAnEmptyModule) {
  ScriptModuleWriter writer;
  writer.headerLength = 0;
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  EXPECT_TRUE(module.IsVerified());
  // With no image there is no buffer either, not even one for the guard bytes. The module still
  // counts as verified.
  EXPECT_EQ(module.image->data, nullptr);
  EXPECT_EQ(module.GetFunctionCount(), 0u);
  // All ones means that the module has no such entry point; 0 could not say so, being a valid code
  // offset.
  EXPECT_EQ(module.header.codeMain, 0xFFFFFFFFu);
  EXPECT_EQ(module.header.stackUnit, 4096u);
}

TEST(ScriptModuleLoad, AShortHeaderKeepsTheDefaultsOfWhatItLacks) {
  ScriptModuleWriter writer;
  // Twenty bytes reach through reserved[15] and stackUnit and stop before heapBlockSize and the
  // three code offsets, which therefore keep their defaults.
  writer.headerLength = 20;
  writer.stackUnit = 0x2000;
  writer.heapBlockSize = 0x9999;  // cut off
  writer.headerReserved[15] = 7;
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  EXPECT_EQ(module.header.stackUnit, 0x2000u);
  EXPECT_EQ(module.header.heapBlockSize, 4096u);
  EXPECT_EQ(module.header.codeMain, 0xFFFFFFFFu);
  EXPECT_EQ(module.header.codeStaticInitialize, 0xFFFFFFFFu);
  EXPECT_EQ(module.header.codeThird, 0xFFFFFFFFu);
  EXPECT_EQ(module.header.reserved[15], 7);

  // Loading into the same module again must also fill in the fields that the short header lacked.
  writer.headerLength = 50;  // read only to 36
  writer.third = 0x12;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  EXPECT_EQ(module.header.heapBlockSize, 0x9999u);
  EXPECT_EQ(module.header.codeThird, 0x12u);
}

TEST(ScriptModuleLoad, ImagesTablesAndGuardBytes) {
  SampleScriptModule sample;
  // A chunk with an unfamiliar name must not make the load fail.
  sample.writer.otherChunks.push_back({"unknown", {1, 2, 3}});
  // Entry 1 as written is "helper", which the loaded module returns as function 0 because it sorts
  // by name. The extra bytes have to move along with their record.
  sample.writer.functions[1].extra = {1, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD};
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
  const uint32_t length = static_cast<uint32_t>(sample.writer.image.size());
  ASSERT_EQ(module.image->length, length);
  EXPECT_EQ(std::memcmp(module.image->data, sample.writer.image.data(), length), 0);
  // The guard bytes lie behind the image and are not counted in its length, so the buffer is
  // kCodeGuardSize bytes longer than length says.
  for (uint32_t i = 0; i < QYSZorvik2Processor::kCodeGuardSize; ++i) {
    EXPECT_EQ(module.image->data[length + i], QYSZorvik2Processor::kCodeGuardOpcode);
  }
  EXPECT_EQ(module.globals->length, 4u);
  EXPECT_EQ(module.constants->length, 0u);
  ASSERT_EQ(module.init_functions.GetLength(), 1u);
  EXPECT_EQ(module.init_functions[0], sample.helperOffset);
  EXPECT_EQ(module.class_names.GetLength(), 2u);
  EXPECT_EQ(NameAt(module.native_names, 0), u"SSystem::Trace");
  // Name order: helper before main.
  ASSERT_EQ(module.GetFunctionCount(), 2u);
  EXPECT_EQ(std::u16string(module.GetFunctionName(0)), u"helper");
  const uint8_t* extra;
  // The return value is the number of extra bytes; the pointer comes back through the reference.
  ASSERT_EQ(module.GetFunctionExtra(0, extra), 10u);
  EXPECT_EQ(extra[9], 0xCD);
  const FUNCTION_RECORD* main = module.FindFunction(u"main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->codeSize, sample.mainSize);
  EXPECT_EQ(main->flags, 0x20u);
  // A name has to match in full: neither a prefix of "main" nor a longer name that begins with it
  // is found.
  EXPECT_EQ(module.FindFunction(u"mai"), nullptr);
  EXPECT_EQ(module.FindFunction(u"main2"), nullptr);
  ASSERT_NE(module.FindSymbol(u"table"), nullptr);
  EXPECT_EQ(module.FindSymbol(u"table")->addressLow, 0x20u);
}

TEST(ScriptModuleLoad, ARepeatedNameReplacesAndFunctionsAreFoundByOffset) {
  ScriptModuleWriter writer;
  writer.image = std::vector<uint8_t>(40, 0xFE);
  // Each entry is name, offset, size, flags and extra bytes. "a" covers 10 to 39 and the second
  // "b" 20 to 39, so the two overlap on purpose of the lookup below.
  writer.functions = {{u"b", 0, 20, 0, {}},
                      {u"a", 10, 30, 0, {}},
                      {u"c", 0, 0xFFFFFFFF, 0, {}},
                      {u"b", 20, 20, 1, {9, 9}}};
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  // Four entries are read and three remain, since the second "b" takes the place of the first.
  ASSERT_EQ(module.GetFunctionCount(), 3u);
  const FUNCTION_RECORD* b = module.FindFunction(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->codeOffset, 20u);  // the last one read
  EXPECT_EQ(b->flags, 1u);
  FUNCTION_RECORD record{};
  EXPECT_EQ(std::u16string(module.FindFunctionAt(25, record)), u"a");  // "a" before "b"
  EXPECT_EQ(record.codeOffset, 10u);
  // "c" also starts at 0, but its size of all ones is not taken as a range that reaches 5.
  EXPECT_EQ(module.FindFunctionAt(5, record), nullptr);  // only the replaced "b" held it
  // The end of a range is exclusive: 10 + 30 and 20 + 20 both give 40, which belongs to neither
  // function.
  EXPECT_EQ(module.FindFunctionAt(40, record), nullptr);
}

TEST(ScriptModuleLink, ClassIndicesBecomeTheMachinesAndUnknownOnesAreAppended) {
  ScriptAssembler a;
  // Each add takes 7 bytes with its 32-bit value at byte 3, which gives the class positions 3 and
  // 10. The values 2 and 3 are the class indices to be linked; with three names, 3 is out of
  // range.
  a.AddImmediate(1, 240, 2);
  a.AddImmediate(2, 240, 3);
  a.Ret();
  ScriptModuleWriter writer;
  writer.image = a.Finish();
  writer.AddWholeImageFunction();
  writer.classNames = {u"A", u"B", u"C"};
  writer.classPositions = {3, 10};
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  SSystem::SSortedStringTable constructors;
  // "C" is index 2 in the module but 0 in the machine, so the operand must change from 2 to 0.
  constructors.Add(new SSystem::SString(u"C"));
  SSystem::SSortedStringTable natives;
  module.LinkIndices(0, constructors, natives);
  EXPECT_EQ(ModuleImageWord(module, 3), 0u);  // C
  EXPECT_EQ(ModuleImageWord(module, 10), 3u);  // not below the count: kept
  // "A" and "B" are added in the module's order although no listed position refers to them.
  ASSERT_EQ(constructors.GetLength(), 3u);
  EXPECT_EQ(NameAt(constructors, 1), u"A");
  EXPECT_EQ(NameAt(constructors, 2), u"B");
}

TEST(ScriptModuleLink, RelocationsSymbolsAndNativesTakeTheModuleIndex) {
  ScriptModuleWriter writer;
  // The high halves lie at 6 and 16. The second one already has 0xFF in its low part, which shows
  // that the module index replaces that part: adding 5 would give 0x05000104 instead of
  // 0x05000005.
  writer.image = MovesImage({uint64_t{0x04000000} << 32, uint64_t{0x050000FF} << 32});
  ScriptAssembler a;
  // The calls use the native indices in reverse order, so index 1 is at callsAt + 1 and index 0 at
  // callsAt + 6.
  a.SystemCall(1);
  a.SystemCall(0);
  const std::vector<uint8_t> calls = a.Finish();
  // Taken before the calls are appended, while the size is still the offset where they will begin.
  const uint32_t callsAt = static_cast<uint32_t>(writer.image.size());
  writer.image.insert(writer.image.end(), calls.begin(), calls.end());
  writer.AddWholeImageFunction();
  writer.relocations[2] = {6};
  writer.relocations[3] = {16};
  writer.symbols.push_back({u"s", 4, 0x06000000});
  // Native indices run on across the blocks: "first" is 0 and "second", in a block of its own, is
  // 1.
  writer.natives.push_back({{u"first"}, {callsAt + 1}});
  writer.natives.push_back({{u"second"}, {callsAt + 6}});
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
  SSystem::SSortedStringTable constructors;
  SSystem::SSortedStringTable natives;
  natives.Add(new SSystem::SString(u"zero"));
  natives.Add(new SSystem::SString(u"second"));
  module.LinkIndices(5, constructors, natives);
  EXPECT_EQ(module.index, 5);
  EXPECT_EQ(ModuleImageWord(module, 6), 0x04000005u);
  EXPECT_EQ(ModuleImageWord(module, 16), 0x05000005u);
  EXPECT_EQ(module.FindSymbol(u"s")->addressHigh, 0x06000005u);
  // Native index 1 ("second") is the machine's 1; 0 ("first") is appended.
  EXPECT_EQ(ModuleImageWord(module, callsAt + 1), 1u);
  EXPECT_EQ(ModuleImageWord(module, callsAt + 6), 2u);
  EXPECT_EQ(NameAt(natives, 2), u"first");
}

TEST(ScriptModuleLink, ImportsResolveToTheLowestModuleIndex) {
  // Builds a module that exports a function and a symbol under fixed names. The two exporters
  // differ just in the offsets, which tell afterwards which one was chosen.
  auto exporter = [](uint32_t offset, uint32_t symbolLow) {
    ScriptModuleWriter writer;
    writer.image = std::vector<uint8_t>(64, 0xFE);
    writer.functions.push_back({u"shared", offset, 4, 0, {}});
    writer.symbols.push_back({u"data", symbolLow, 0x04000000});
    return writer.Write().bytes;
  };
  ExecutableModule two;
  ExecutableModule three;
  ASSERT_EQ(LoadScriptModule(two, exporter(8, 0x100)), 0);
  ASSERT_EQ(LoadScriptModule(three, exporter(16, 0x200)), 0);
  SSystem::SSortedStringTable names;
  // One table serves as both class and native names, as these modules bring none of either.
  two.LinkIndices(2, names, names);
  three.LinkIndices(3, names, names);

  ScriptModuleWriter writer;
  // The moves give three empty 64-bit fields at 2, 12 and 22, one for each import below.
  writer.image = MovesImage({0, 0, 0});
  writer.AddWholeImageFunction();
  // Function imports are read only with this flag, as the next test shows for a module without it.
  writer.linkFlags = ExecutableModule::LINK_FLAG_FUNCTIONS;
  writer.importedFunctions.push_back({u"shared", {2}});
  writer.importedSymbols[0].push_back({u"data", {12}});
  writer.importedSymbols[2].push_back({u"missing", {22}});
  ExecutableModule importer;
  ASSERT_EQ(LoadScriptModule(importer, writer.Write().bytes), 0);
  importer.LinkIndices(0, names, names);
  SSystem::SPointerArray<ExecutableModule> modules;
  // The place in the array is the module index, so the order must match the indices linked above.
  // The null entry keeps place 1 free and has to be skipped.
  modules.Add(&importer);
  modules.Add(nullptr);
  modules.Add(&two);
  modules.Add(&three);
  // The result is the number of imports left unresolved, here the one for "missing".
  EXPECT_EQ(importer.LinkImports(modules), 1u);
  // An import fills the whole 64-bit field: offset 8 below and object 0x01000002 above, both from
  // module 2. Module 3 would have given 16 and 0x01000003.
  EXPECT_EQ(ModuleImageWord(importer, 2), 8u);
  EXPECT_EQ(ModuleImageWord(importer, 6), 0x01000002u);
  EXPECT_EQ(ModuleImageWord(importer, 12), 0x100u);
  EXPECT_EQ(ModuleImageWord(importer, 16), 0x04000002u);
  EXPECT_EQ(ModuleImageWord(importer, 22), 0u);  // unresolved: as stored
}

TEST(ScriptModuleLink, WithoutLinkFlag8TheFunctionImportsAndRelocation0AreNotRead) {
  ScriptModuleWriter writer;
  // The high half at 6 is the target of the list that must be ignored. The one at 16 is in list 3,
  // which is read without the flag.
  writer.image = MovesImage({uint64_t{0x04000000} << 32, 0});
  writer.AddWholeImageFunction();
  writer.relocations[3] = {16};
  ZorvikTest::ScriptModuleFile file = writer.Write();
  // Relocation list 0 and a function import after the tables: what a
  // module with the flag would carry there.
  const auto& chunk = file.Find("linkex64");
  // The chunk must be the last in the file. Only then do bytes added at the end extend it without
  // shifting another chunk.
  ASSERT_EQ(chunk.data + chunk.length, file.bytes.size());
  // The tail has 8 bytes of relocation list, 10 for the import's name and 8 for its position, 26
  // in total.
  const std::vector<uint8_t> tail = {1, 0, 0, 0, 6, 0, 0, 0,             // relocation 0: {6}
                                     1, 0, 0, 0, 1, 0, 0, 0, 'm', 0,     // one import "m"
                                     1, 0, 0, 0, 12, 0, 0, 0};           // at {12}
  file.bytes.insert(file.bytes.end(), tail.begin(), tail.end());
  // The chunk length follows the 8-character name. Just its lowest byte is rewritten, so the
  // extended length has to stay below 256.
  file.bytes[chunk.header + 8] = static_cast<uint8_t>(chunk.length + tail.size());
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, file.bytes), 0);
  EXPECT_EQ(module.link_flags, 0u);
  SSystem::SSortedStringTable names;
  module.LinkIndices(4, names, names);
  SSystem::SPointerArray<ExecutableModule> modules;
  modules.Add(&module);
  // Had the import been read, "m" would count as unresolved and the result would be 1.
  EXPECT_EQ(module.LinkImports(modules), 0u);
  // A relocation read from the tail would have made this 0x04000004. The word at 16 does take the
  // index, so linking itself took place.
  EXPECT_EQ(ModuleImageWord(module, 6), 0x04000000u);
  EXPECT_EQ(ModuleImageWord(module, 16), 0x00000004u);
  EXPECT_EQ(ModuleImageWord(module, 12), 0u);
}

TEST(ScriptModuleLoad, ClearKeepsHeaderIndexAndOpenerAndLoadStartsFromIt) {
  SampleScriptModule sample;
  sample.writer.stackUnit = 0x3000;
  ExecutableModule module;
  ASSERT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
  // Set by hand to a value that Clear could not have left by chance.
  module.index = 3;
  module.Clear();
  EXPECT_EQ(module.header.stackUnit, 0x3000u);
  EXPECT_EQ(module.index, 3);
  EXPECT_EQ(module.image->data, nullptr);
  EXPECT_EQ(module.GetFunctionCount(), 0u);
  EXPECT_EQ(module.class_names.GetLength(), 0u);
  EXPECT_FALSE(module.IsVerified());
  // A second load replaces everything.
  ASSERT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
  // Loads over a loaded module without Clear in between. The counts stay at 2 functions and 1
  // native, so nothing is added to what was there.
  ASSERT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
  EXPECT_EQ(module.GetFunctionCount(), 2u);
  EXPECT_EQ(module.native_names.GetLength(), 1u);
}

TEST(ScriptModuleCompile, AModuleWithoutCodeStaysInterpreted) {
  ZorvikTest::TraceCapture trace;
  ExecutableModule module;
  // The module was never loaded. Compile returns 1 and leaves no entry point, though it traces its
  // start first.
  EXPECT_EQ(module.Compile(0, 0xFFFFFFFF, 0xFFFFFFFF), 1);
  EXPECT_TRUE(trace.Contains("JIT compiling for x86 family CPU"));
  EXPECT_EQ(module.code_main, nullptr);
}

}  // namespace

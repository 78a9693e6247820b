// The module verifier: damaged modules are refused with one line naming the
// chunk, the offset and the rule, before anything is patched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor_isa.h"
#include "qys_module_fixture.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2::ExecutableModule;
using ZorvikTest::LoadScriptModule;
using ZorvikTest::SampleScriptModule;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptModuleWriter;

void SetImageWord(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
  std::memcpy(image.data() + at, &value, 4);
}

TEST(ScriptModuleVerifier, TheSampleModuleIsAccepted) {
  SampleScriptModule sample;
  ZorvikTest::TraceCapture trace;
  ExecutableModule module;
  EXPECT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
  EXPECT_TRUE(module.IsVerified());
  EXPECT_FALSE(trace.Contains("module refused"));
}

struct ModuleDamage {
  const char* what;
  std::function<void(SampleScriptModule&)> apply;
  const char* line;  // what the refusal line holds
  // Damage done to the written bytes, where the writer cannot make it.
  std::function<void(ZorvikTest::ScriptModuleFile&)> damageFile = nullptr;
};

// A little-endian word over the first bytes of a chunk's data.
void SetChunkWord(ZorvikTest::ScriptModuleFile& file, const char* id, uint32_t value) {
  std::memcpy(file.bytes.data() + file.Find(id).data, &value, 4);
}

TEST(ScriptModuleVerifier, DamagedModulesAreRefusedWithTheirLineAndNothingPatched) {
  const ModuleDamage damages[] = {
      {"jump into the middle of an instruction",
       [](SampleScriptModule& m) { SetImageWord(m.writer.image, m.loopAt + 2, static_cast<uint32_t>(-7)); },
       "jump target is not an instruction of its function"},
      {"jump past the function",
       [](SampleScriptModule& m) {
         SetImageWord(m.writer.image, m.loopAt + 2, m.helperOffset - (m.loopAt + 6));
       },
       "jump target is not an instruction of its function"},
      {"jump before the image",
       [](SampleScriptModule& m) { SetImageWord(m.writer.image, m.loopAt + 2, 0x80000000u); },
       "jump target is not an instruction of its function"},
      {"call target outside every function",
       [](SampleScriptModule& m) {
         m.writer.image.push_back(0xFE);
         SetImageWord(m.writer.image, m.syscallAt + 6, static_cast<uint32_t>(m.writer.image.size() - 1));
       },
       "call target is not an instruction of any function"},
      {"jump ahead into an instruction",
       [](SampleScriptModule& m) {
         SetImageWord(m.writer.image, m.loopAt + 2, m.moveAt + 1 - (m.loopAt + 6));
       },
       "jump target is not an instruction of its function"},
      {"call ahead into the middle of another function",
       [](SampleScriptModule& m) { SetImageWord(m.writer.image, m.syscallAt + 6, m.helperOffset + 1); },
       "call target is not an instruction of any function"},
      {"call into an instruction",
       [](SampleScriptModule& m) { SetImageWord(m.writer.image, m.syscallAt + 6, 1); },
       "call target is not an instruction of any function"},
      {"push-n 250 x 10",
       [](SampleScriptModule& m) { m.writer.image[1] = 250; m.writer.image[2] = 10; },
       "push-n or pop-n past register 255"},
      {"pair register 255",
       [](SampleScriptModule& m) {
         // vadd.32 255, 4 in place of the nop-free 4-byte move pair.
         const uint8_t vadd[] = {0xE4, 0x10, 255, 4};
         std::memcpy(m.writer.image.data() + m.helperOffset, vadd, 4);
         m.writer.image[m.helperOffset + 4] = 0xFE;
         m.writer.image[m.helperOffset + 5] = 0xFE;
         m.writer.image[m.helperOffset + 6] = 0xFE;
         m.writer.classPositions.clear();
       },
       "register pair operand 255"},
      {"instruction cut by the function end",
       [](SampleScriptModule& m) { m.writer.functions[0].size = m.moveAt + 4; },
       "instruction cut by the end of its function"},
      {"function past the image",
       [](SampleScriptModule& m) { m.writer.functions[1].size += 1; },
       "function code lies outside the image"},
      {"function offset past the image",
       [](SampleScriptModule& m) { m.writer.functions[1].offset = 0xFFFFFFF0u; m.writer.functions[1].size = 0x20; },
       "function code lies outside the image"},
      {"opcode 0xFF", [](SampleScriptModule& m) { m.writer.image[m.mainSize - 1] = 0xFF; },
       "opcode 0xFF"},
      {"relocation past the image",
       [](SampleScriptModule& m) { m.writer.relocations[1] = {static_cast<uint32_t>(m.writer.image.size() - 2)}; },
       "chunk \"linkex64\" offset 0x8: patch position outside the image"},
      {"native position far past the image",
       [](SampleScriptModule& m) { m.writer.natives[0].positions = {0xFFFFFFFEu}; },
       "chunk \"nakedfnc\""},
      {"import of 8 bytes running past the image",
       [](SampleScriptModule& m) {
         m.writer.importedSymbols[1].push_back({u"x", {static_cast<uint32_t>(m.writer.image.size() - 4)}});
       },
       "patch position outside the image"},
      {"class position over an opcode",
       [](SampleScriptModule& m) { m.writer.classPositions = {m.classMoveAt}; },
       "patch position covers an opcode or operand of an instruction"},
      {"relocation over a jump target",
       [](SampleScriptModule& m) { m.writer.relocations[2] = {m.loopAt + 2}; },
       "patch position covers an opcode or operand"},
      {"main not a function start",
       [](SampleScriptModule& m) { m.writer.main = 2; },
       "chunk \"header  \" offset 0x18: main is not a function start"},
      {"static initialiser beyond the image",
       [](SampleScriptModule& m) { m.writer.staticInitialize = 0x10000; },
       "offset 0x1C: the static initialiser is not a function start"},
      {"finalisation function inside a function",
       [](SampleScriptModule& m) { m.writer.exitFunctions = {m.loopAt}; },
       "chunk \"initnfnc\" offset 0xC: an initialisation or finalisation function"},
      {"functions overlapping out of step",
       [](SampleScriptModule& m) { m.writer.functions.push_back({u"shifted", 1, 4, 0, {}}); },
       "functions overlap with other instruction boundaries"},
      {"string count of 2^31", [](SampleScriptModule&) {}, "string count exceeds the chunk",
       [](ZorvikTest::ScriptModuleFile& file) { SetChunkWord(file, "classinf", 0x80000000u); }},
      {"function count beyond the chunk", [](SampleScriptModule&) {},
       "chunk \"funcinfo\" offset 0x4: function count exceeds the chunk",
       [](ZorvikTest::ScriptModuleFile& file) { SetChunkWord(file, "funcinfo", 0xFFFF); }},
      {"string length beyond the chunk", [](SampleScriptModule&) {},
       "string length exceeds the chunk",
       [](ZorvikTest::ScriptModuleFile& file) {
         std::memset(file.bytes.data() + file.Find("symblinf").data + 20, 0xFF, 4);
       }},
  };
  for (const ModuleDamage& damage : damages) {
    SampleScriptModule sample;
    damage.apply(sample);
    ZorvikTest::ScriptModuleFile file = sample.writer.Write();
    if (damage.damageFile) {
      damage.damageFile(file);
    }
    ZorvikTest::TraceCapture trace;
    ExecutableModule module;
    EXPECT_EQ(LoadScriptModule(module, file.bytes), 1) << damage.what;
    EXPECT_FALSE(module.IsVerified());
    const std::vector<std::string> lines = trace.Texts();
    ASSERT_EQ(lines.size(), 1u) << damage.what << ": " << trace.All();
    EXPECT_NE(lines[0].find("module refused"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(damage.line), std::string::npos) << damage.what << ": " << lines[0];
    // Nothing is patched, even when the machine links what was read.
    if (module.image->data) {
      const std::vector<uint8_t> before(module.image->data, module.image->data + module.image->length);
      SSystem::SSortedStringTable names;
      module.LinkIndices(3, names, names);
      SSystem::SPointerArray<ExecutableModule> modules;
      modules.Add(&module);
      module.LinkImports(modules);
      const std::vector<uint8_t> after(module.image->data, module.image->data + module.image->length);
      EXPECT_EQ(before, after) << damage.what;
    }
  }
}

TEST(ScriptModuleVerifier, EveryPrefixThatCutsAChunkIsRefused) {
  SampleScriptModule sample;
  sample.writer.symbols.push_back({u"second", 0, 0x05000000});
  const ZorvikTest::ScriptModuleFile file = sample.writer.Write();
  const std::vector<size_t> boundaries = file.Boundaries();
  ZorvikTest::TraceCapture trace;
  for (size_t length = 0; length < file.bytes.size(); ++length) {
    const std::vector<uint8_t> prefix(file.bytes.begin(), file.bytes.begin() + static_cast<long>(length));
    ExecutableModule module;
    const int result = LoadScriptModule(module, prefix);
    const bool boundary =
        std::find(boundaries.begin(), boundaries.end(), length) != boundaries.end();
    if (!boundary) {
      EXPECT_EQ(result, 1) << length;
    }
  }
  ExecutableModule whole;
  EXPECT_EQ(LoadScriptModule(whole, file.bytes), 0);
}

// Functions of different lengths in code order, each calling the one before
// and after it; a damage in any one of them is found.
ScriptModuleWriter ChainOfFunctions(uint32_t count, uint32_t damaged, uint8_t damage) {
  ScriptAssembler a;
  std::vector<ScriptAssembler::Label> starts(count);
  for (auto& start : starts) {
    start = a.NewLabel();
  }
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < count; ++i) {
    a.Bind(starts[i]);
    offsets.push_back(a.Here());
    for (uint32_t k = 0; k < i * 3 % 11; ++k) {
      a.AddImmediate(1, 1, static_cast<int32_t>(k));
    }
    if (i == damaged) {
      a.Byte(damage);
    }
    a.Call(starts[(i + 1) % count]);
    a.Call(starts[(i + count - 1) % count]);
    a.Ret();
  }
  ScriptModuleWriter writer;
  writer.image = a.Finish();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t end = i + 1 < count ? offsets[i + 1] : static_cast<uint32_t>(writer.image.size());
    writer.functions.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), offsets[i],
                                end - offsets[i], 0, {}});
  }
  return writer;
}

TEST(ScriptModuleVerifier, EveryFunctionOfManyIsDecodedAndChecked) {
  for (uint32_t count : {1u, 2u, 5u, 8u}) {
    ExecutableModule module;
    EXPECT_EQ(LoadScriptModule(module, ChainOfFunctions(count, count, 0).Write().bytes), 0) << count;
    for (uint32_t damaged = 0; damaged < count; ++damaged) {
      ZorvikTest::TraceCapture trace;
      EXPECT_EQ(LoadScriptModule(module, ChainOfFunctions(count, damaged, 0xFF).Write().bytes), 1)
          << count << " " << damaged;
      EXPECT_TRUE(trace.Contains("opcode 0xFF")) << count << " " << damaged;
    }
  }
}

TEST(ScriptModuleVerifier, AReplacedFunctionRecordVouchesForNothing) {
  // The only record that makes the helper's start an instruction is
  // replaced by a later one of the same name: the call is refused.
  SampleScriptModule sample;
  sample.writer.functions.push_back({u"helper", 0, sample.mainSize, 0, {}});
  sample.writer.initFunctions.clear();
  ZorvikTest::TraceCapture trace;
  ExecutableModule module;
  EXPECT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 1);
  EXPECT_TRUE(trace.Contains("call target is not an instruction of any function")) << trace.All();
}

TEST(ScriptModuleVerifier, PushAndPopNStayWithinTheRegisters) {
  struct Case {
    uint8_t opcode;
    uint8_t first;
    uint8_t count;
    bool accepted;
  };
  const Case cases[] = {
      {QYSZorvik2Processor::OP_PUSH_N, 246, 10, true},  {QYSZorvik2Processor::OP_PUSH_N, 247, 10, false},
      {QYSZorvik2Processor::OP_POP_N, 1, 255, true},    {QYSZorvik2Processor::OP_POP_N, 2, 255, false},
      {QYSZorvik2Processor::OP_PUSH_N, 255, 1, true},   {QYSZorvik2Processor::OP_PUSH_N, 255, 2, false},
      {QYSZorvik2Processor::OP_POP_N, 255, 0, true},
  };
  for (const Case& c : cases) {
    ScriptModuleWriter writer;
    writer.image = {c.opcode, c.first, c.count, QYSZorvik2Processor::OP_RET};
    writer.AddWholeImageFunction();
    ZorvikTest::TraceCapture trace;
    ExecutableModule module;
    EXPECT_EQ(LoadScriptModule(module, writer.Write().bytes) == 0, c.accepted)
        << int{c.opcode} << " " << int{c.first} << " " << int{c.count} << ": " << trace.All();
  }
}

TEST(ScriptModuleVerifier, ObjectModeAndUndefinedBytesStayAllowed) {
  ScriptModuleWriter writer;
  writer.image = {0x00, 0x7F, 0x91, 0xD9, 0xFC, 0xE6, QYSZorvik2Processor::OP_RET};
  writer.AddWholeImageFunction();
  ExecutableModule module;
  EXPECT_EQ(LoadScriptModule(module, writer.Write().bytes), 0);
}

TEST(ScriptModuleVerifier, AliasesAndNestedFunctionsThatAgreeAreAccepted) {
  SampleScriptModule sample;
  sample.writer.functions.push_back({u"alias", 0, sample.mainSize, 0, {}});
  sample.writer.functions.push_back({u"tail", sample.moveAt, sample.mainSize - sample.moveAt, 0, {}});
  sample.writer.functions.push_back({u"empty", 3, 0, 0, {}});
  ExecutableModule module;
  EXPECT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
}

TEST(ScriptModuleVerifier, PatchPositionsOutsideFunctionsMayCoverAnything) {
  SampleScriptModule sample;
  // A data table after the code, reached by no function.
  const uint32_t table = static_cast<uint32_t>(sample.writer.image.size());
  sample.writer.image.resize(table + 16, 0xFF);
  sample.writer.relocations[1].push_back(table + 4);
  sample.writer.importedSymbols[0].push_back({u"table", {table + 8}});
  ExecutableModule module;
  EXPECT_EQ(LoadScriptModule(module, sample.writer.Write().bytes), 0);
}

}  // namespace

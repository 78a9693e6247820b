// A scenario of 10,000 lines read in skip mode against Lua 5.4 running the
// same scenario as a table of lines in the same process. Each line has a
// speaker (one of four characters), a text with two "%(" expression ")"
// parts, a read mark and a flag update (`n = n + 1`); the message processor
// shows it through the recording window (every call recorded) and passes it
// at once because skip mode is on. The Lua side marks the same read bit,
// looks the speaker's name up, expands the same text with string.gsub
// compiling each expression with load (as the kernel parses each one),
// keeps the same 256-entry log, stores the window's name and text and
// updates the flag. One iteration is the whole scenario; the first marks
// the lines read, later ones find them read. Engine heap (argument 1),
// medians of five.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "support/qgl_recording_window.h"

namespace {

constexpr int kLines = 10000;
constexpr char kLineText[] = "Line %(n) of %(n * 2 + 1)";

std::string Scenario() {
  std::string text = "<qglx_script><code>";
  for (int i = 0; i < kLines; ++i) {
    text += "<msg index=\"" + std::to_string(i) + "\" char_idx=\"" + std::to_string(i % 4) + "\" text=\"" +
            kLineText + "\"/><eval src=\"n = n + 1\"/>";
  }
  return text + "</code></qglx_script>";
}

constexpr char kConfiguration[] =
    "<config><character_definition><character index='0' id='a' name='Aoi'/><character index='1' id='b' "
    "name='Ben'/><character index='2' id='c' name='Cho'/><character index='3' id='d' name='Dai'/>"
    "</character_definition><message nosave_in_skip='1'/></config>";

class ScenarioModule : public QuillasteenGL::QGLModuleManager {
 public:
  ScenarioModule() : m_text(Scenario()) {}
  SSystem::SFileInterface* OpenModuleFile(const char16_t*) override {
    auto* file = new SSystem::SSmartBuffer;
    file->Write(m_text.data(), static_cast<unsigned>(m_text.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }

 private:
  std::string m_text;
};

void Configure(QuillasteenGL::QGLKernel& kernel) {
  SSystem::SXMLDocument config;
  config.ReadDocument(reinterpret_cast<const uint8_t*>(kConfiguration), sizeof kConfiguration - 1, nullptr);
  int index = config.FindChild(SSystem::SXMLDocument::nodeElement, u"config");
  if (index >= 0) {
    kernel.Configure(config.m_arrayChildren[static_cast<unsigned>(index)]);
  }
}

void MessageScenario(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    ScenarioModule manager;
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(machine, nullptr, &manager);
    kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor");
    auto* variables =
        static_cast<QuillasteenGL::QGLVariablesProcessor*>(kernel.AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
    auto* message =
        static_cast<QuillasteenTest::RecordingMessageProcessor*>(kernel.AddProcessor(u"QuillasteenTest::RecordingMessageProcessor"));
    auto* flagsContext = new Palimor::PLContext(machine);
    variables->SetContext(flagsContext);
    variables->SetSharedFlags(flagsContext->NewInstanceByName(u"HashMap"));
    variables->BindSharedRead();
    Configure(kernel);
    kernel.InitializeProcessors();
    QuillasteenTest::RecordingWindow& window = message->Window();
    window.modes[QuillasteenGL::QGLMessageProcessor::modeSkip] = true;
    kernel.GetContext()->ReleaseObject(
        machine->CreateMember(kernel.GetContext(), u"n", kernel.GetContext()->NewNumber(0)));
    for (auto _ : state) {
      kernel.CreateThread(u"scenario", nullptr, nullptr, nullptr);
      while (kernel.GetThreadCount() > 0) {
        kernel.ExecuteThreads();
        kernel.OnFrame();
      }
      window.record.Take();
    }
    QuillasteenGL::QGLMessageProcessor::LogEntry* last = message->GetLogEntry(254);
    if (message->GetLogCount() != 255 || !variables->IsRead(u"scenario", kLines - 1) || last == nullptr ||
        last->name != u"Dai" || last->text.Find(u"Line ") != 0 || last->text.Find(u'%') >= 0) {
      state.SkipWithError("the scenario did not run through");
    }
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  state.SetItemsProcessed(state.iterations() * kLines);
}

constexpr char kLuaScenario[] = R"lua(
speakers = {{name = "Aoi"}, {name = "Ben"}, {name = "Cho"}, {name = "Dai"}}
lines = {}
for i = 1, LINES do lines[i] = {index = i - 1, speaker = (i - 1) % 4 + 1, text = TEXT} end
read = {}
log = {}
n = 0
window = {}
local env = setmetatable({}, {__index = _G})
local function expand(expression) return tostring(load("return " .. expression, "x", "t", env)()) end
function run()
  for i = 1, #lines do
    local line = lines[i]
    local byte, mask = line.index // 8 + 1, 0x80 >> (line.index % 8)
    local bits = read[byte] or 0
    if bits & mask == 0 then read[byte] = bits | mask end
    local name = speakers[line.speaker].name
    local text = line.text:gsub("%%%((.-)%)", expand)
    window.name, window.text = name, text
    log[#log + 1] = {name = name, text = text}
    if #log >= 256 then table.remove(log, 1) end
    n = n + 1
  end
end
)lua";

void LuaScenario(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_pushinteger(lua, kLines);
  lua_setglobal(lua, "LINES");
  lua_pushstring(lua, kLineText);
  lua_setglobal(lua, "TEXT");
  if (luaL_dostring(lua, kLuaScenario) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  for (auto _ : state) {
    lua_getglobal(lua, "run");
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      break;
    }
  }
  lua_close(lua);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK(MessageScenario)->Apply(ApplyRuns);
BENCHMARK(LuaScenario)->Apply(ApplyRuns);

}  // namespace

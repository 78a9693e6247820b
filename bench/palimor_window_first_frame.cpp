// From "createWindow" in a script to the window's first presented frame, on
// the desktop of DISPLAY: a Palimor machine makes a WindowSprite with a
// rectangle child, the first render pass's end is watched, and the script's
// createWindow call is timed until that pass has ended. One process runs
// one window (the first window of a process loads the GL driver, as an SDL2
// program's does); bench/palimor_window_first_frame.sh sets the figure
// beside an SDL2 program on the same desktop.
#include <benchmark/benchmark.h>

#include <chrono>

#include "common/palimor/classes/pl_window_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_window.h"

namespace {

bool RunScript(Palimor::PLVirtualMachine* machine, Palimor::PLContext* context, const char16_t* source) {
  machine->RunScriptText(context, source, u"first_frame.txt");
  const bool failed = context->HasException();
  context->ClearException();
  return !failed;
}

void BM_ScriptWindowFirstFrame(benchmark::State& state) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    state.SkipWithError("needs a display");
    return;
  }
  SSystem::Initialize();
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0x53);
  auto* context = new Palimor::PLContext(machine);
  double milliseconds = 0, created = 0;
  for (auto _ : state) {
    if (!RunScript(machine, context,
                   u"var w = new WindowSprite(); w.setFillBackColor(0xFF203040); var r = new RectangleSprite();"
                   u"r.setRectangleSize(60, 40); r.setRectangleColor(0xFFE04020); w.addChild(r);")) {
      state.SkipWithError("script failed");
      break;
    }
    Palimor::PLObject* value = machine->GetMember(context, u"w");
    ZorvikGL::ZGLWindowSprite* window = Palimor::PLWindowSpriteClass::GetWindowSpriteArg(value);
    context->ReleaseObject(value);
    SSystem::SSignalEvent presented;
    presented.Create(false);
    window->PostMonitorEvent(&presented);
    const auto start = std::chrono::steady_clock::now();
    if (!RunScript(machine, context, u"w.createWindow(\"first frame\", 320, 240, 0);")) {
      state.SkipWithError("no window");
      break;
    }
    created = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (presented.Wait(60000) != 0) {
      state.SkipWithError("no frame");
      break;
    }
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RunScript(machine, context, u"w.closeWindow();");
  }
  state.counters["first_frame_ms"] = milliseconds;
  state.counters["created_ms"] = created;
  delete context;
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  SSystem::Finalize();
}
BENCHMARK(BM_ScriptWindowFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

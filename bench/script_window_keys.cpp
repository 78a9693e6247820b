// From an XTest key press to the script's key handler of a script window,
// against the same press reaching a plain Xlib client's event loop on the
// same server: the median and the 95th percentile over 1,000 presses (after
// 50 to settle), as counters of one iteration. Needs a desktop (DISPLAY);
// bench/script_window_keys.sh starts one. The goal: the script handler's
// median at most 2 ms above the Xlib client's.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_window_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "linux/platform/pf_window.h"
#include "support/qys_script_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettlePresses = 50;
constexpr int kMeasuredPresses = 1000;

std::atomic<int64_t> g_handledAt{0};
std::atomic<int> g_handled{0};

int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

const char16_t* KeyHandled(QYSZorvik2Processor::Context* context, uint64_t*) {
  g_handledAt = Now();
  g_handled.fetch_add(1);
  context->regs[QYSZorvik2Processor::REG_ACC] = 1;
  return nullptr;
}

const QYSZorvik2::EXPORT_ENTRY kExports[] = {
    {u"qys_nakedcall_WindowBench_KeyHandled", reinterpret_cast<void*>(&KeyHandled)}};

// A key object at globals 0 with its table at 0x20: key down notes the
// time through the native, the other entries return.
std::vector<uint8_t> KeyModule() {
  using ZorvikTest::ScriptProgram;
  ScriptProgram p;
  p.writer.globals.assign(0x60, 0);
  const auto down = p.Function(u"key down");
  p.CallNative(u"WindowBench_KeyHandled");
  p.code.Ret();
  const auto other = p.Function(u"other");
  p.code.Ret();
  const auto init = p.Function(u"init");
  p.MoveSegmentAddress(1, ScriptProgram::kGlobals, 0x20);
  p.MoveFunctionAddress(2, down);
  p.code.Store(QYSZorvik2Processor::TYPE_64, ZorvikTest::At(1, 0), 2);
  p.MoveFunctionAddress(2, other);
  for (int i = 1; i < 4; ++i) {
    p.code.Store(QYSZorvik2Processor::TYPE_64, ZorvikTest::At(1, 8 * i), 2);
  }
  p.MoveSegmentAddress(3, ScriptProgram::kGlobals, 0);
  p.code.Store(QYSZorvik2Processor::TYPE_64, ZorvikTest::At(3), 1);
  p.code.Ret();
  p.AddInit(init);
  return p.Build();
}

struct Figures {
  double median = 0;
  double p95 = 0;
};

Figures Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) {
    return {};
  }
  return {samples[samples.size() / 2], samples[samples.size() * 95 / 100]};
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// Presses the key (and lets it go) for each sample, timing until handled()
// counts it.
std::vector<double> Presses(Display* injector, KeyCode code, const std::function<int()>& handled,
                            const std::function<int64_t()>& handledAt) {
  std::vector<double> samples;
  for (int i = 0; i < kSettlePresses + kMeasuredPresses; ++i) {
    const int before = handled();
    const int64_t sent = Now();
    XTestFakeKeyEvent(injector, code, True, 0);
    XTestFakeKeyEvent(injector, code, False, 0);
    XFlush(injector);
    if (!WaitFor([&] { return handled() > before; })) {
      break;
    }
    if (i >= kSettlePresses) {
      samples.push_back(double(handledAt() - sent) / 1e6);
    }
  }
  return samples;
}

void WaitViewable(Display* display, Window window) {
  WaitFor([&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  });
}

void ScriptWindowKeys(benchmark::State& state) {
  Display* injector = XOpenDisplay(nullptr);
  if (injector == nullptr) {
    state.SkipWithError("needs a desktop (DISPLAY)");
    return;
  }
  const KeyCode code = XKeysymToKeycode(injector, XK_a);
  SSystem::Initialize();
  QYSZorvik2Processor::Initialize();
  Figures script;
  Figures xlib;
  for (auto _ : state) {
    std::vector<uint8_t> bytes = KeyModule();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    QYSZorvik2::ExecutableModule module;
    QYSZorvik2::StandardVM machine;
    machine.Initialize();
    machine.export_table = kExports;
    machine.export_count = 1;
    if (module.Load(&file) != 0 || machine.AttachModule(&module, -1) != nullptr) {
      state.SkipWithError("module refused");
      break;
    }
    auto* window = new QYSZorvik2::WindowObject;
    QYSZorvik2Processor::AssertLock();
    machine.RegisterObject(window, 0);
    QYSZorvik2Processor::AssertUnlock();
    window->BindMachine(&machine);
    window->AttachScriptInterface(QYSZorvik2::WindowObject::INTERFACE_KEY,
                                  uint64_t{ZorvikTest::ScriptProgram::kGlobals | uint32_t(module.index)} << 32);
    window->CreateWindow(u"keys", 200, 100, 0, nullptr);
    const Window xid = Window(ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle())));
    WaitViewable(injector, xid);
    XSetInputFocus(injector, xid, RevertToParent, CurrentTime);
    XSync(injector, False);
    script = Summarise(Presses(
        injector, code, [] { return g_handled.load(); }, [] { return g_handledAt.load(); }));
    window->CloseWindow();

    // The plain client: its own connection, window and event loop.
    Display* client = XOpenDisplay(nullptr);
    const Window plain = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(client, plain, KeyPressMask);
    XMapRaised(client, plain);
    XSync(client, False);
    WaitViewable(injector, plain);
    XSetInputFocus(injector, plain, RevertToParent, CurrentTime);
    XSync(injector, False);
    std::atomic<int> received{0};
    std::atomic<int64_t> receivedAt{0};
    std::atomic<bool> stop{false};
    // A plain loop: sleeps in poll on the connection until events come.
    std::thread loop([&] {
      pollfd connection{ConnectionNumber(client), POLLIN, 0};
      while (!stop.load()) {
        if (XPending(client) == 0) {
          poll(&connection, 1, 10);
        }
        while (XPending(client) > 0) {
          XEvent event;
          XNextEvent(client, &event);
          if (event.type == KeyPress) {
            receivedAt = Now();
            received.fetch_add(1);
          }
        }
      }
    });
    xlib = Summarise(Presses(
        injector, code, [&] { return received.load(); }, [&] { return receivedAt.load(); }));
    stop = true;
    loop.join();
    XDestroyWindow(client, plain);
    XCloseDisplay(client);
  }
  state.counters["script_median_ms"] = script.median;
  state.counters["script_p95_ms"] = script.p95;
  state.counters["xlib_median_ms"] = xlib.median;
  state.counters["xlib_p95_ms"] = xlib.p95;
  state.counters["median_difference_ms"] = script.median - xlib.median;
  QYSZorvik2Processor::Finalize();
  SSystem::Finalize();
  XCloseDisplay(injector);
}
BENCHMARK(ScriptWindowKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

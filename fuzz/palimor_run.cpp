// Runs arbitrary text as a whole Palimor script on a fresh machine whose
// policy allows nothing (no file outside the in-memory opener, no network),
// with a watchdog that requests a stop after 100 ms: statements, declarations,
// classes, calls and their errors all end in an exception or a stop, never in
// a crash, a hang or unbounded recursion (the call-depth caps hold).
//
//   scripts/fuzz.sh palimor_run -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "palimor_fuzz_support.h"

namespace {

// Requests a stop of context once the time is up, unless the run ended.
class Watchdog {
 public:
  Watchdog(Palimor::PLContext* context, std::chrono::milliseconds limit)
      : m_thread([this, context, limit] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_changed.wait_for(lock, limit, [this] { return m_bDone; })) {
            context->RequestStop();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bDone = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bDone = false;
  std::thread m_thread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 14) {
    return 0;
  }
  SSystem::SString text = PalimorFuzz::InputText(data, size);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  PalimorFuzz::MemoryOpener opener(text);
  machine->PushFileOpener(&opener);
  {
    Palimor::PLContext context(machine);
    {
      Watchdog watchdog(&context, std::chrono::milliseconds(100));
      machine->RunScriptText(&context, text.GetString(), u"input.txt");
    }
    context.ClearException();
  }
  machine->PopFileOpener(&opener);
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}

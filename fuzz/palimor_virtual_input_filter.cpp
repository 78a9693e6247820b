// Arbitrary bytes as a filter document read by the script class
// "VirtualInput" from an "InputStream" over them, once as the prefilter and
// once as the input map: both reads must agree (one reader, one document).
// Keys with and without context bits, mouse buttons, joystick buttons and
// commands are then pressed and released through the script members, looked
// up in both tables and drained from both queues; every look-up answers an
// InputEvent or null, the event queue keeps its limit, and nothing raises
// but the members' own null-argument texts, which these calls never meet.
// The seeds are written by scripts/gen_virtual_input_filter_seeds.py.
//
//   scripts/fuzz.sh palimor_virtual_input_filter -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

constexpr int kQueueLimit = 16;

// The machine with the stream and sprite classes, made once with leak
// checking off (what it keeps lies on the engine heap when the target runs
// there); its policy allows no path.
Palimor::PLVirtualMachine* Machine() {
  static Palimor::PLVirtualMachine* machine = [] {
    __lsan_disable();
    auto* made = new Palimor::PLVirtualMachine;
    made->RegisterBuiltinClasses(0x1 | 0x4 | 0x10 | 0x40);
    made->SetPolicy(SSystem::SScriptPolicy::Nothing());
    __lsan_enable();
    return made;
  }();
  return machine;
}

class Driver {
 public:
  explicit Driver(PLContext& context) : m_context(context) {
    m_input = m_context.NewInstanceByName(u"VirtualInput");
    FUZZ_CHECK(m_input != nullptr && !m_context.HasException());
  }
  ~Driver() { m_context.ReleaseObject(m_input); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The method's result (a new reference); nothing may stay pending.
  PLObject* Call(const char16_t* method, PLObject* first = nullptr, PLObject* second = nullptr) {
    PLObject* args[2] = {first, second};
    const int count = second != nullptr ? 2 : first != nullptr ? 1 : 0;
    PLObject* result = m_context.CallMethod(m_input, method, args, count, true, nullptr);
    FUZZ_CHECK(!m_context.HasException());
    return result;
  }
  bool Truth(const char16_t* method, PLObject* argument) {
    PLObject* result = Call(method, argument);
    const bool truth = result != nullptr && result->IsTrue();
    m_context.ReleaseObject(result);
    return truth;
  }
  PLObject* NewEvent(int64_t device, int64_t number, int64_t code, const char16_t* command) {
    PLObject* event = m_context.NewInstanceByName(u"VirtualInput.InputEvent");
    FUZZ_CHECK(event != nullptr);
    event->SetIntegerMember(&m_context, u"typeDevice", device);
    event->SetIntegerMember(&m_context, u"numDevice", number);
    event->SetIntegerMember(&m_context, u"codeKey", code);
    m_context.ReleaseObject(event->SetMember(&m_context, u"strCommand", m_context.NewString(command)));
    return event;
  }
  // A look-up answers an InputEvent or null.
  void LookUp(const char16_t* method, PLObject* event) {
    PLObject* found = Call(method, event);
    PLObject* target = found != nullptr ? found->Dereference() : nullptr;
    FUZZ_CHECK(target == nullptr || target->GetClass() == m_context.FindClass(u"VirtualInput.InputEvent"));
    m_context.ReleaseObject(found);
  }
  void Press(int64_t device, int64_t number, int64_t code, const char16_t* command) {
    PLObject* event = NewEvent(device, number, code, command);
    LookUp(u"getFilterAs", event);
    LookUp(u"getInputMapAs", event);
    m_context.ReleaseObject(Call(u"pressInputEvent", event));
    m_context.ReleaseObject(Call(u"releaseInputEvent", event));
    m_context.ReleaseObject(event);
  }
  void Drain() {
    PLObject* event = m_context.NewInstanceByName(u"VirtualInput.InputEvent");
    int events = 0;
    while (Truth(u"getInputEvent", event)) {
      ++events;
    }
    FUZZ_CHECK(events <= kQueueLimit);
    m_context.ReleaseObject(event);
    PLObject* command = m_context.NewInstanceByName(u"VirtualInput.Command");
    while (Truth(u"getCommand", command)) {
    }
    m_context.ReleaseObject(command);
  }

 private:
  PLContext& m_context;
  PLObject* m_input = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > (1u << 20)) {
    return 0;
  }
  PLContext context(Machine());
  {
    Driver driver(context);
    PLObject* first = PalimorFuzz::NewInputStream(context, data, size);
    PLObject* second = PalimorFuzz::NewInputStream(context, data, size);
    const bool pre = driver.Truth(u"readPrefilter", first);
    const bool post = driver.Truth(u"readPostfilter", second);
    FUZZ_CHECK(pre == post);
    context.ReleaseObject(first);
    context.ReleaseObject(second);
    constexpr int64_t kShift = 0x100000;
    for (int64_t key : {int64_t{65}, 65 + kShift, int64_t{13}, 16 + kShift, int64_t{32}, int64_t{38}}) {
      driver.Press(0, 0, key, u"");
    }
    for (int64_t button : {1, 2, 4}) {
      driver.Press(1, 0, button, u"");
    }
    for (int64_t code = 0; code < 18; ++code) {
      driver.Press(2, code % 3, code, u"");
    }
    driver.Press(3, 0, 0, u"ok");
    driver.Press(4, 0, 0, u"menu");
    driver.Drain();
  }
  context.ClearException();
  return 0;
}

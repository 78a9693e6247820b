// Reads arbitrary virtual-input filter documents into the prefilter and the
// input map, then sends keys, buttons, the wheel, commands and joystick
// events through both; every mapping must end (the step limit) and every
// queue must keep its limit.
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <string>

#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine's start-up lives to the end of the process; it is not what
  // is tested.
  static const bool initialized = [] {
    __lsan_disable();
    SSystem::Initialize();
    __lsan_enable();
    return true;
  }();
  (void)initialized;
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  ZGLVirtualInput input;
  const int pre = input.LoadPrefilter(&document);
  const int post = input.LoadPostfilter(&document);
  FUZZ_CHECK(pre == post);
  FUZZ_CHECK(input.GetPrefilterCount() <= SSystem::kMaxInputMapEntries);
  ZGLSprite target;
  input.GetInputFilter().SetTarget(&target);
  ZGLSpriteKeyListener* keys = input.GetInputFilter().GetKeyListener();
  ZGLSpriteMouseListener* mouse = input.GetInputFilter().GetMouseListener();
  input.SetInputQueueLimit(8);
  for (uint64_t key : {0x20ull, 0x41ull, 0x200041ull, 0x0Dull, 0x26ull}) {
    keys->OnKeyDown(nullptr, key & 0xFFFF, key & 0xFF0000);
    keys->OnKeyUp(nullptr, key & 0xFFFF, key & 0xFF0000);
  }
  mouse->OnLButtonDown(nullptr, 0, 0, 0, 0);
  mouse->OnLButtonUp(nullptr, 0, 0, 0, 0);
  mouse->OnRButtonDown(nullptr, 0, 0, 0x10000, 0);
  mouse->OnMouseWheel(nullptr, 256, 0, 0, 0, 0);
  keys->OnCommand(nullptr, u"ok", 1, 2, 0, true);
  for (int64_t code = 0; code < 40; ++code) {
    ZGLVirtualInput::InputEvent event;
    event.device = ZGLVirtualInput::deviceJoystick;
    event.code = code;
    input.PressInputEvent(event);
    input.ReleaseInputEvent(event);
  }
  FUZZ_CHECK(input.GetInputQueueCount() <= 8);
  ZGLVirtualInput::Command command;
  while (input.GetCommand(command)) {
  }
  return 0;
}

// QYSZorvik2::JoyStickObject: the script class "ZorvikGL::UI::JoyStick", a
// script object that is itself the engine's joystick (two joysticks and
// four pads over the system's event devices). It records the window object
// and the mask of the last capture, saves them with the machine and begins
// the capture again on the loaded window.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/zorvikglx/sprite/zglx_ui_joystick.h"

namespace ZorvikGL {
class ZGLWindow;
}

namespace QYSZorvik2 {

class ZORVIK_API JoyStickObject : public Object, public ZorvikGL::UI::ZGLJoyStick {
  VKL_DECLARE_RUNTIME_CLASS(JoyStickObject, Object, ZorvikGL::UI::ZGLJoyStick)

 public:
  using Object::operator new;
  using Object::operator delete;

  JoyStickObject() = default;
  const char* GetClassName() const override;
  // "ZorvikGL::UI::JoyStick".
  const char16_t* GetScriptClassName() override;

  // Records window (its object handle; 0 without one) and mask, then
  // captures on the window: 1 without a window or while a joystick is
  // captured, else 0.
  int BeginCaptureOn(ZorvikGL::ZGLWindow* window, uint32_t mask);
  // Forgets the recorded window, then releases: 1 without a window, else 0.
  int ReleaseCaptureOn(ZorvikGL::ZGLWindow* window);

  // u32 window handle, u32 mask; loading reads them back (1 when short).
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // Once every object of the load exists: capture again on the recorded
  // window. Its result, 0 without one.
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;

  uint32_t GetRecordedWindow() const { return m_hWindow; }
  uint32_t GetRecordedMask() const { return m_nMask; }

 private:
  uint32_t m_hWindow = 0;
  uint32_t m_nMask = 0;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_UI_JoyStick();
#define QYS_JOYSTICK_NATIVE(Name)                                           \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_UI_JoyStick_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, window object, uint mask) -> int.
QYS_JOYSTICK_NATIVE(BeginCapture);
// (this, int64 milliseconds, -1 forever) -> int: 0 ready, 4 time-out.
QYS_JOYSTICK_NATIVE(WaitReadyCapture);
// (this, window object) -> int.
QYS_JOYSTICK_NATIVE(ReleaseCapture);
// (this, 56-byte state record out, uint device) -> int: 0, 3 or -1.
QYS_JOYSTICK_NATIVE(PollJoyStick);
#undef QYS_JOYSTICK_NATIVE
}

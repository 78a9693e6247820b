// QYSZorvik2::VibratorObject: the script class "ZorvikGL::UI::Vibrator", a
// script object that is itself the engine's vibrator. There is no
// vibration device here: Start answers 1, IsInstalled false, and the
// pattern a script sets is kept. Nothing is saved with the machine.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/zorvikglx/sprite/zglx_ui_vibrator.h"

namespace QYSZorvik2 {

class ZORVIK_API VibratorObject : public Object, public ZorvikGL::UI::ZGLVibrator {
  VKL_DECLARE_RUNTIME_CLASS(VibratorObject, Object, ZorvikGL::UI::ZGLVibrator)

 public:
  using Object::operator new;
  using Object::operator delete;

  // An empty pattern, loop flag 1, value 0.
  VibratorObject() = default;
  const char* GetClassName() const override;
  // "ZorvikGL::UI::Vibrator".
  const char16_t* GetScriptClassName() override;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_UI_Vibrator();
#define QYS_VIBRATOR_NATIVE(Name)                                                        \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_UI_Vibrator_##Name(                \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, pattern address, uint count, bool loop, int value) -> acc unchanged.
QYS_VIBRATOR_NATIVE(SetPattern);
// (this) -> int: 1, no device.
QYS_VIBRATOR_NATIVE(Start);
// (this) -> acc unchanged.
QYS_VIBRATOR_NATIVE(Stop);
// (this) -> bool: false.
QYS_VIBRATOR_NATIVE(IsInstalled);
#undef QYS_VIBRATOR_NATIVE
}

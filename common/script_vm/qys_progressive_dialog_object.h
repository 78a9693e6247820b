// QYSZorvik2::ProgressiveDialogObject: the script class
// "SSystem::ProgressiveDialog", a progress window that lives in a machine's
// object heap. It is closed when made and when a machine is loaded (nothing
// of it is saved).
#pragma once

#include "common/script_vm/qys_object.h"
#include "common/system/s_progressive_dialog.h"

namespace QYSZorvik2 {

class ZORVIK_API ProgressiveDialogObject : public Object, public SSystem::SProgressiveDialog {
  VKL_DECLARE_RUNTIME_CLASS(ProgressiveDialogObject, Object, SSystem::SProgressiveDialog)

 public:
  using Object::operator new;
  using Object::operator delete;

  ProgressiveDialogObject() = default;
  const char* GetClassName() const override;
  // "SSystem::ProgressiveDialog".
  const char16_t* GetScriptClassName() override;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_ProgressiveDialog();
#define QYS_PROGRESSIVE_DIALOG_NATIVE(Name)                                   \
  ZORVIK_API const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, not read, owner window) -> 0 opened, 1 open already or failed.
QYS_PROGRESSIVE_DIALOG_NATIVE(Create);
QYS_PROGRESSIVE_DIALOG_NATIVE(Close);
// (this, text) -> int.
QYS_PROGRESSIVE_DIALOG_NATIVE(SetCaption);
QYS_PROGRESSIVE_DIALOG_NATIVE(SetMessage);
// (this, position, range) -> 1 when not open.
QYS_PROGRESSIVE_DIALOG_NATIVE(SetStatus);
QYS_PROGRESSIVE_DIALOG_NATIVE(IsCanceled);
#undef QYS_PROGRESSIVE_DIALOG_NATIVE
}

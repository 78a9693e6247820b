// QYSZorvik2::ProgressiveDialogObject and its natives.
#include "common/script_vm/qys_progressive_dialog_object.h"

#include "common/script_vm/qys_binding.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace QYSZorvik2 {

// The string here is the C++ class name. Scripts know the class by the different name that
// GetScriptClassName returns.
VKL_IMPLEMENT_RUNTIME_CLASS(ProgressiveDialogObject, "QYSZorvik2::ProgressiveDialogObject", Object)

const char* ProgressiveDialogObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* ProgressiveDialogObject::GetScriptClassName() { return u"SSystem::ProgressiveDialog"; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using SSystem::SProgressiveDialog;

// Common frame of the natives below: CallMethod supplies the dialog, and operation gives its
// result to the script through call. A value returned by operation itself is dropped.
template <class Operation>
const char16_t* ProgressCall(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  return CallMethod<SProgressiveDialog>(context, arguments, thisError,
                                        [&](const BindingCall& call, SProgressiveDialog& dialog) {
                                          operation(call, dialog);
                                          // The cast fixes the return type deduced for the lambda
                                          // as a text pointer; a bare nullptr would make it
                                          // std::nullptr_t.
                                          return static_cast<const char16_t*>(nullptr);
                                        });
}

}  // namespace

// Nothing here keeps the pointer, so the new object passes to the caller.
QYSZorvik2::Object* qys_new_object_SSystem_ProgressiveDialog() { return new QYSZorvik2::ProgressiveDialogObject; }

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_Create(Context* context, uint64_t* arguments) {
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::Create"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) {
                      // A dialog that is already open is left as it is and reported as 1. The
                      // window, argument 2, is read only when Create really runs; argument 1 is
                      // not used here.
                      call.SetInt(dialog.IsOpen() ? 1 : dialog.Create(call.As<ZorvikGL::ZGLAbstractWindow>(2)));
                    });
}

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_Close(Context* context, uint64_t* arguments) {
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::Close"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) {
                      dialog.Close();
                      // The script gets 0 whatever state the dialog was in.
                      call.SetInt(0);
                    });
}

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_SetCaption(Context* context, uint64_t* arguments) {
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::SetCaption"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) {
                      // The text is fetched and used in a single expression, so a temporary behind
                      // the GetString pointer would live until SetCaption returns. Storing the
                      // pointer first would lose that guarantee.
                      call.SetInt(dialog.SetCaption(call.TextOrEmpty(1).GetString()));
                    });
}

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_SetMessage(Context* context, uint64_t* arguments) {
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::SetMessage"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) {
                      // Keep this in one expression too, for the same lifetime reason as in
                      // SetCaption.
                      call.SetInt(dialog.SetMessage(call.TextOrEmpty(1).GetString()));
                    });
}

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_SetStatus(Context* context, uint64_t* arguments) {
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::SetStatus"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) {
                      // Both values are read as unsigned and passed on in script order; any limits
                      // on them are left to SetStatus.
                      call.SetInt(dialog.SetStatus(call.Uint(1), call.Uint(2)));
                    });
}

const char16_t* qys_nakedcall_SSystem_ProgressiveDialog_IsCanceled(Context* context, uint64_t* arguments) {
  // Only asks for the state and does not close the dialog, so a script that polls this has to call
  // Close itself.
  return ProgressCall(context, arguments, QYS_INVALID_THIS("ProgressiveDialog::IsCanceled"),
                    [](const BindingCall& call, SProgressiveDialog& dialog) { call.SetBool(dialog.IsCanceled()); });
}

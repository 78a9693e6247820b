// The natives of "ZorvikGL::UI::Clipboard" over the engine's clipboard text.
#include "common/script_vm/qys_clipboard_natives.h"

#include "common/script_vm/qys_binding.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_ui_clipboard.h"

using QYSZorvik2::BindingCall;
using QYSZorvik2Processor::Context;

// Carries plain text between script arguments and the engine's clipboard. Each native wraps its
// slots in a BindingCall, leaves its answer through SetBool and returns null; a bad pointer
// argument returns an error text instead, before the clipboard is touched and with no result set.
const char16_t* qys_nakedcall_ZorvikGL_UI_Clipboard_HasPlaneText(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  call.SetBool(ZorvikGL::UI::Clipboard::HasPlaneText());
  return nullptr;
}

// A text that cannot reach the script (its memory ran out) counts as not
// read.
const char16_t* qys_nakedcall_ZorvikGL_UI_Clipboard_GetPlaneText(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  if (!call.StringRecord(0)) {
    return QYS_INVALID_POINTER("strText", "UI::Clipboard::GetPlaneText");
  }
  SSystem::SString text;
  const bool read = ZorvikGL::UI::Clipboard::GetPlaneText(text);
  // The order matters: a failed read skips WriteString, so the script's string is not written on
  // that path.
  call.SetBool(read && call.WriteString(0, text));
  return nullptr;
}

const char16_t* qys_nakedcall_ZorvikGL_UI_Clipboard_SetPlaneText(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString text;
  bool present = false;
  // A conversion that fails and a text that is not present end in the same pointer error.
  if (!call.Text(1, text, &present) || !present) {
    return QYS_INVALID_POINTER("pszText", "UI::Clipboard::SetPlaneText");
  }
  call.SetBool(ZorvikGL::UI::Clipboard::SetPlaneText(text));
  return nullptr;
}

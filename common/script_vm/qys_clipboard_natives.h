// The script host's clipboard calls: plain text on the desktop's clipboard,
// held only for the call. Scripts see UTF-16; the desktop holds UTF-8.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
#define QYS_CLIPBOARD_NATIVE(Name)                                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_UI_Clipboard_##Name(             \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// () -> bool: whether the clipboard holds text.
QYS_CLIPBOARD_NATIVE(HasPlaneText);
// (string record) -> bool: true when a text was read and written there.
QYS_CLIPBOARD_NATIVE(GetPlaneText);
// (not read, text) -> bool: true when the clipboard took the text.
QYS_CLIPBOARD_NATIVE(SetPlaneText);
#undef QYS_CLIPBOARD_NATIVE
}

// ZorvikGL::UI::Clipboard: plain text on the desktop's clipboard for the
// edit sprite and scripts. Texts are UTF-16 here and UTF-8 on the desktop.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL::UI::Clipboard {

// The clipboard's text into text; false (text untouched) without one.
ZORVIK_API bool GetPlaneText(SSystem::SString& text);
// false when the clipboard could not be taken.
ZORVIK_API bool SetPlaneText(const SSystem::SString& text);
ZORVIK_API bool HasPlaneText();

}  // namespace ZorvikGL::UI::Clipboard

// Plain text on the desktop's clipboard, as UTF-8: the X selection
// "CLIPBOARD", answered by a thread of the engine's while it owns it, read
// with a wait of at most one second for each answer. Without a display the
// text lives in a store private to this process, so copy and paste still
// work between the engine's own widgets.
#pragma once

#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The clipboard's text; false (text untouched) when it holds none.
ZORVIK_API bool GetClipboardText(std::string& text);
// Makes text the clipboard's content; false when the clipboard could not
// be taken.
ZORVIK_API bool SetClipboardText(const std::string& text);
// Whether the clipboard holds text (asks its owner).
ZORVIK_API bool HasClipboardText();
// Ends the thread that answers for the engine's clipboard text (the text
// leaves the desktop's clipboard); a later set starts it again.
ZORVIK_API void ShutdownClipboard();

}  // namespace ZPlatform

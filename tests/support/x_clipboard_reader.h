// A second X client that reads the desktop's clipboard (the selection
// "CLIPBOARD") with plain Xlib, apart from the engine's code, as another
// program pasting would. The X types stay in the source file.
#pragma once

#include <string>

namespace ZorvikTest {

// Asks the clipboard's owner for target (an atom name such as
// "UTF8_STRING") from a connection and window of its own, taking "INCR"
// pieces; waits at most five seconds for each event. False when there is
// no display or nobody answered.
bool ReadClipboardAsOtherClient(const char* target, std::string& out);

}  // namespace ZorvikTest

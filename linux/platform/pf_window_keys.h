// The window stand-in's tables and text steps: key symbols to the engine's
// virtual-key codes and back (a US layout's keys), cursor names to the X cursor
// font's shapes, the composed text's changes. Pure functions, so they are
// tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The virtual-key code of a key symbol (the key's symbol without modifiers):
// letters 'A'-'Z', digits '0'-'9', F1-F24, arrows, the editing and
// navigation keys, Return, Escape, Tab, BackSpace, Space, Shift, Control and
// Alt (either side gives the one code), the keypad, the punctuation keys of a
// US layout, the keys of Japanese input and the browser and media keys; 0
// for any other symbol.
uint32_t VirtualKeyOfSymbol(uint32_t symbol);
// The key symbol that a virtual-key code (0 to 255) stands for, the other
// way: 0xA0-0xA5 are the left and right Shift, Control and Alt; 0 for none.
ZORVIK_API uint32_t VirtualKeySymbol(uint32_t virtualKey);
// Whether the symbol is one of the keypad's digits (KP_0-KP_9).
bool IsKeypadDigitSymbol(uint32_t symbol);
// The shape in the X cursor font of a cursor name ("IDC_ARROW" left_ptr,
// "IDC_IBEAM" xterm, "IDC_WAIT" watch, "IDC_HAND" hand2…); the arrow for a
// name it does not know.
unsigned CursorShapeOfName(const char* name);
// What an input method's change of the text being composed does: length
// characters from first are replaced by inserted (both clamped to the text).
void SplicePreedit(std::u32string& text, int first, int length, const std::u32string& inserted);
// UTF-8 text as UTF-16 units (a character outside the basic plane is a
// surrogate pair); writes at most capacity units and returns how many.
size_t Utf8ToUtf16Units(const char* text, size_t length, char16_t* units, size_t capacity);

}  // namespace ZPlatform

// Input injection: pointer moves, buttons and keys that reach the desktop's
// applications as if a user had made them (the XTest extension), through the
// display stand-in's shared connection (pf_display.h), from any thread.
//
// Every call returns false, doing nothing, without a display or without
// XTest on it.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Moves the pointer to a point of the screen (clamped to the screen by the
// server).
ZORVIK_API bool InjectPointerMove(int32_t x, int32_t y);
// Moves the pointer by a distance in pixels.
ZORVIK_API bool InjectPointerMoveBy(int32_t dx, int32_t dy);
// Presses or releases a pointer button: 1 left, 2 middle, 3 right, 4 and 5
// the wheel's up and down steps, 8 and 9 the back and forward buttons.
ZORVIK_API bool InjectPointerButton(unsigned button, bool press);

// Presses or releases the key that a virtual-key code (the engine's key
// codes, 0 to 255, with the meanings of a US keyboard plus the Japanese
// input keys) stands for. A key symbol that no key of the keyboard map
// carries is lent a spare key code for the time its key is down and a short
// while after (the loan is given back at a later key event or when the
// display closes). A release of a key that is not down is not sent. False
// also for codes that stand for no key.
ZORVIK_API bool InjectVirtualKey(uint32_t virtualKey, bool press);

}  // namespace ZPlatform

// A cursor of premultiplied ARGB pixels made with XRender, for the tests' X
// clients. The X types stay in the source file.
#pragma once

#include <cstdint>

namespace ZorvikTest {

// The cursor (an X cursor id) of width × height pixels, rows from the top,
// with the hot spot, made on display (a Display*) for drawable's screen; 0
// when the server cannot make it. The caller frees it.
unsigned long CreateArgbCursor(void* display, unsigned long drawable, const uint32_t* pixels, int width, int height,
                               int hotX, int hotY);

}  // namespace ZorvikTest

// Visibility of the engine's interface: libzorvik is built with hidden
// visibility, and what callers outside the library use is marked ZORVIK_API.
#pragma once

#define ZORVIK_API __attribute__((visibility("default")))

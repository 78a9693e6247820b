// Keeps the GL driver modules in memory for the rest of the test process.
#pragma once

namespace ZorvikTest {

// Keeps the GL driver modules loaded now (a display made them load) until
// exit. The software renderer keeps what its start-up and first draws build
// (compiled code, caches, once-initialised tables) in statics of its own
// module; once the last display closes the module unloads, and the leak
// check, which can no longer see those statics, reports the blocks as leaked.
void KeepGLDriversLoaded();

}  // namespace ZorvikTest

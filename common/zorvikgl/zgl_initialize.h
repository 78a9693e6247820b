// Counted start-up and shut-down of the graphics library: the first
// Initialize builds its registries and devices, the last Finalize takes them
// down. Every Initialize is balanced by one Finalize.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// Initialize calls not yet balanced by Finalize.
ZORVIK_API extern int g_countRefZorvikGL;

// Not guarded against a second thread: the first Initialize runs before
// other threads use the library, the last Finalize after they stopped.
ZORVIK_API void Initialize();
ZORVIK_API void Finalize();

// Steps that subsystems built on this library add to its start-up and
// shut-down, in their places among its own steps. Start-up runs the script
// machine's set-up, then the transform tables and the image codecs, the
// audio decoders, the console files, the font aliases, the sound output and
// the audio players' lock; shut-down runs the fonts, the image codecs, the
// audio decoders, the console files, the audio players' lock, the sound
// output, the window menu and the script machine, then ends the system.
enum ZGLStartupPhase {
  startupScriptMachine,
  startupAudioDecoders,
  startupFontAliases,
  startupSoundOutput,
  startupAudioPlayers,
  startupWindowMenu,
  countStartupPhases
};
// Sets the phase's steps (either may be null; a later call replaces them).
// Made by static initialisers before the program's entry.
ZORVIK_API void SetStartupPhase(ZGLStartupPhase phase, void (*initialize)(), void (*finalize)());
// The phase's steps as set (null where none is).
ZORVIK_API void GetStartupPhase(ZGLStartupPhase phase, void (**initialize)(), void (**finalize)());

}  // namespace ZorvikGL

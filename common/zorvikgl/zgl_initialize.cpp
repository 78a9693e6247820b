// Start-up and shut-down of the graphics library.
#include "common/zorvikgl/zgl_initialize.h"

#include "common/codec/oxmir_transform.h"
#include "common/system/s_console.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

// Counts start-ups, setting the library up on the first and taking it down on the last. Subsystems
// place pairs of functions in g_startupPhases beforehand; Initialize and Finalize call them at
// fixed points between their own steps and skip null ones. SSystem's own Initialize and Finalize
// run on every call, whatever the count.
int g_countRefZorvikGL = 0;

namespace {

struct StartupSteps {
  void (*initialize)();
  void (*finalize)();
};

// Plain pointers in static storage are zeroed before any static initialiser runs, so initialisers
// in other source files can fill the table in any order.
StartupSteps g_startupPhases[countStartupPhases];

void StartPhase(ZGLStartupPhase phase) {
  if (g_startupPhases[phase].initialize != nullptr) {
    g_startupPhases[phase].initialize();
  }
}

void EndPhase(ZGLStartupPhase phase) {
  if (g_startupPhases[phase].finalize != nullptr) {
    g_startupPhases[phase].finalize();
  }
}

}  // namespace

void SetStartupPhase(ZGLStartupPhase phase, void (*initialize)(), void (*finalize)()) {
  if (phase >= 0 && phase < countStartupPhases) {
    g_startupPhases[phase] = {initialize, finalize};
  }
}

void GetStartupPhase(ZGLStartupPhase phase, void (**initialize)(), void (**finalize)()) {
  const bool known = phase >= 0 && phase < countStartupPhases;
  *initialize = known ? g_startupPhases[phase].initialize : nullptr;
  *finalize = known ? g_startupPhases[phase].finalize : nullptr;
}

void Initialize() {
  SSystem::Initialize();
  // Only the call that raises the count to 1 goes on; another thread's call would return here even
  // while the first is still setting up.
  if (__atomic_add_fetch(&g_countRefZorvikGL, 1, __ATOMIC_SEQ_CST) != 1) {
    return;
  }
  StartPhase(startupScriptMachine);
  OXMIR::InitializeTransformTables();
  ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZGLImageEncoderManager::RegisterDefaultEncoders();
  ZGLAudioDecoderManager::Initialize();
  StartPhase(startupAudioDecoders);
  // The console's text is UTF-8, the buffered files' own encoding.
  AttachConsoleFiles();
  StartPhase(startupFontAliases);
  StartPhase(startupSoundOutput);
  StartPhase(startupAudioPlayers);
}

void Finalize() {
  if (__atomic_sub_fetch(&g_countRefZorvikGL, 1, __ATOMIC_SEQ_CST) == 0) {
    EndPhase(startupFontAliases);
    ZGLImageDecoderManager::DeleteDecoders();
    ZGLImageEncoderManager::DeleteEncoders();
    EndPhase(startupAudioDecoders);
    ZGLAudioDecoderManager::Finalize();
    DetachConsoleFiles();
    EndPhase(startupAudioPlayers);
    EndPhase(startupSoundOutput);
    // Initialize has no matching StartPhase for this phase, so only its finalize step is run.
    EndPhase(startupWindowMenu);
    EndPhase(startupScriptMachine);
  }
  SSystem::Finalize();
}

}  // namespace ZorvikGL

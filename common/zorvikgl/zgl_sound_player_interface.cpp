// The sound output interface's implemented operations.
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundPlayerInterface, "ZorvikGL::ZGLSoundPlayerInterface",
                            SSystem::SObject)

void* ZGLSoundPlayerInterface::BeginWrite(unsigned /*bytes*/, unsigned* room) {
  if (room != nullptr) {
    *room = 0;
  }
  return nullptr;
}

unsigned ZGLSoundPlayerInterface::EndWrite(unsigned /*written*/) { return 0; }

int ZGLSoundPlayerInterface::EndStream() { return 1; }

ZGLSoundPlayerListener* ZGLSoundPlayerInterface::SetListener(ZGLSoundPlayerListener* listener) {
  ZGLSoundPlayerListener* previous = m_pListener;
  m_pListener = listener;
  return previous;
}

void ZGLSoundPlayerInterface::WaitForListenerCall() {}

}  // namespace ZorvikGL

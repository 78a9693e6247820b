// The sound output interface's implemented operations.
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundPlayerInterface, "ZorvikGL::ZGLSoundPlayerInterface",
                            SSystem::SObject)

int ZGLSoundPlayerInterface::EndStream() { return 1; }

ZGLSoundPlayerListener* ZGLSoundPlayerInterface::SetListener(ZGLSoundPlayerListener* listener) {
  ZGLSoundPlayerListener* previous = m_pListener;
  m_pListener = listener;
  return previous;
}

}  // namespace ZorvikGL

// ZorvikGL::ZGLAudioDecoderInterface.
#include "common/zorvikgl/zgl_audio_decoder_interface.h"

#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioDecoderInterface, "ZorvikGL::ZGLAudioDecoderInterface", SSystem::SObject)

namespace {
constexpr unsigned kAudioDecoderOpenFlags = SSystem::modeRead | SSystem::shareRead;
}  // namespace

bool ZGLAudioDecoderInterface::IsSupportedFileExtension(const char16_t*) { return false; }

SSystem::SFileInterface* ZGLAudioDecoderInterface::OpenSoundFile(const char16_t* path,
                                                                 SSystem::SEnvironmentInterface* environment) {
  if (path == nullptr) {
    return nullptr;
  }
  if (environment == nullptr) {
    return SSystem::SFileInterface::OpenDefaultFile(path, kAudioDecoderOpenFlags);
  }
  if (SSystem::g_fileResolver.pfnOpenFile == nullptr) {
    return nullptr;
  }
  return SSystem::g_fileResolver.pfnOpenFile(environment, path, kAudioDecoderOpenFlags);
}

}  // namespace ZorvikGL

// ZorvikGL::ZGLAudioDecoderInterface.
#include "common/zorvikgl/zgl_audio_decoder_interface.h"

#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"

namespace ZorvikGL {

// Gives decoders a shared way to open a path: OpenSoundFile gets a file for it and hands that,
// with ownership, to the virtual OpenStream, where a derived kind does its own reading.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioDecoderInterface, "ZorvikGL::ZGLAudioDecoderInterface", SSystem::SObject)

namespace {
constexpr unsigned kAudioDecoderOpenFlags = SSystem::modeRead | SSystem::shareRead;
}  // namespace

bool ZGLAudioDecoderInterface::IsSupportedFileExtension(const char16_t*) { return false; }

int ZGLAudioDecoderInterface::OpenSoundFile(const char16_t* path, SSystem::SEnvironmentInterface* environment) {
  if (path == nullptr) {
    return 1;
  }
  SSystem::SFileInterface* file = nullptr;
  if (environment == nullptr) {
    file = SSystem::SFileInterface::OpenDefaultFile(path, kAudioDecoderOpenFlags);
  } else if (SSystem::g_fileResolver.pfnOpenFile != nullptr) {
    file = SSystem::g_fileResolver.pfnOpenFile(environment, path, kAudioDecoderOpenFlags);
  }
  // Also reached when an environment was given but no resolver function is set, since file then
  // stays null.
  if (file == nullptr) {
    return 1;
  }
  // A refused file still belongs to this method, so it is deleted here; after success the decoder
  // owns it.
  if (OpenStream(file, true) != 0) {
    delete file;
    return 1;
  }
  return 0;
}

}  // namespace ZorvikGL

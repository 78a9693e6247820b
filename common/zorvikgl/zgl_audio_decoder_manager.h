// ZorvikGL::ZGLAudioDecoderManager: the registry of sound decoders, one
// prototype per supported format in a fixed order, that opens a sound file
// by path (by its extension first) or an open stream (trying every kind).
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SEnvironmentInterface;
class SFileInterface;
template <class T>
class SObjectArray;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLAudioDecoderInterface;

class ZORVIK_API ZGLAudioDecoderManager {
 public:
  // The prototypes, owned; null before start-up and after shut-down.
  // Read under SSystem::g_csmutexGlobal; changed only by Initialize and
  // Finalize. Prototypes are never opened: NewDecoder makes working ones.
  static SSystem::SObjectArray<ZGLAudioDecoderInterface>* m_arrayAudioDecoder;

  // Makes the registry with every built-in kind unless it exists. The
  // graphics start-up calls it; the first open calls it when that has not.
  static void Initialize();
  // Deletes the prototypes and the registry.
  static void Finalize();

  // A new open decoder owned by the caller, or null. The decoders that claim
  // the path's extension are tried first, then every kind in registry order.
  static ZGLAudioDecoderInterface* OpenAudioFile(const char16_t* path,
                                                 SSystem::SEnvironmentInterface* environment);
  // A new open decoder owned by the caller, or null. After each kind that
  // fails, the file is back at the position it had; when every kind fails
  // the file stays with the caller.
  static ZGLAudioDecoderInterface* OpenAudioStream(SSystem::SFileInterface* file, bool ownsFile);

  // The text after the last '.' that follows the last '/' or '\' of path,
  // without the dot; empty when there is none.
  static const char16_t* FindExtension(const char16_t* path);
};

}  // namespace ZorvikGL

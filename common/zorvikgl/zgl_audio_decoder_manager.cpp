// ZorvikGL::ZGLAudioDecoderManager.
#include "common/zorvikgl/zgl_audio_decoder_manager.h"

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"

namespace ZorvikGL {

// Keeps one shared list of prototype decoders and turns it into working decoders for a path or an
// open file. Opening by path asks the prototypes about the extension, tries the first that claims
// it, then falls back to trying the kinds in list order; opening a stream goes straight to that
// trial. The list pointer is shared by all threads, so it is read and replaced under the global
// lock. Both open calls run Initialize first, so they also work before start-up has made the list.
SSystem::SObjectArray<ZGLAudioDecoderInterface>* ZGLAudioDecoderManager::m_arrayAudioDecoder = nullptr;

namespace {

using AudioDecoderArray = SSystem::SObjectArray<ZGLAudioDecoderInterface>;

// A new decoder of the registry's kind at index, made under the global lock;
// null past the end or when the kind makes none.
ZGLAudioDecoderInterface* NewRegisteredAudioDecoder(unsigned index) {
  // Held through NewDecoder, so Finalize cannot detach and delete the prototype while it is in
  // use.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  AudioDecoderArray* registry = ZGLAudioDecoderManager::m_arrayAudioDecoder;
  if (registry == nullptr || index >= registry->GetLength() || (*registry)[index] == nullptr) {
    return nullptr;
  }
  return (*registry)[index]->NewDecoder();
}

unsigned CountRegisteredAudioDecoders() {
  // The count may be out of date once the lock is released; NewRegisteredAudioDecoder therefore
  // checks the index again.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  AudioDecoderArray* registry = ZGLAudioDecoderManager::m_arrayAudioDecoder;
  return registry != nullptr ? registry->GetLength() : 0;
}

// The index of the first kind that claims extension, or -1.
int FindAudioDecoderForExtension(const char16_t* extension) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  AudioDecoderArray* registry = ZGLAudioDecoderManager::m_arrayAudioDecoder;
  for (unsigned i = 0; registry != nullptr && i < registry->GetLength(); ++i) {
    ZGLAudioDecoderInterface* prototype = (*registry)[i];
    if (prototype != nullptr && prototype->IsSupportedFileExtension(extension)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The new decoder of the kind at index opened on path, or null (the failed
// decoder deleted).
ZGLAudioDecoderInterface* OpenRegisteredAudioDecoder(unsigned index, const char16_t* path,
                                                     SSystem::SEnvironmentInterface* environment) {
  ZGLAudioDecoderInterface* decoder = NewRegisteredAudioDecoder(index);
  if (decoder == nullptr) {
    return nullptr;
  }
  // Runs after the registry lock taken for NewDecoder is released, and touches only the new
  // decoder, not the prototype.
  if (decoder->Open(path, environment) != 0) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

}  // namespace

void ZGLAudioDecoderManager::Initialize() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // Tested under the lock, so two threads opening their first sound at once still make a single
  // registry.
  if (m_arrayAudioDecoder == nullptr) {
    m_arrayAudioDecoder = new AudioDecoderArray;
    // The order of these Add calls is the order in which kinds are asked about an extension and
    // tried on a file.
    m_arrayAudioDecoder->Add(new ZGLWaveFormAudioDecoder);
    m_arrayAudioDecoder->Add(new ZGLWVZAudioDecoder);
  }
}

void ZGLAudioDecoderManager::Finalize() {
  AudioDecoderArray* registry = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    registry = m_arrayAudioDecoder;
    // Cleared under the lock but deleted after it, so other threads see either the whole registry
    // or null, and the destructors run outside this scope.
    m_arrayAudioDecoder = nullptr;
  }
  delete registry;
}

// The result points into path, or at an empty literal, so it must not outlive path. For
// "a.b/c.wav" the slash discards "b/c.wav" and the last dot leaves "wav"; "a.b/c" gives an empty
// text.
const char16_t* ZGLAudioDecoderManager::FindExtension(const char16_t* path) {
  const char16_t* extension = u"";
  for (const char16_t* p = path; p != nullptr && *p != u'\0'; ++p) {
    if (*p == u'/' || *p == u'\\') {
      extension = u"";
    } else if (*p == u'.') {
      extension = p + 1;
    }
  }
  return extension;
}

ZGLAudioDecoderInterface* ZGLAudioDecoderManager::OpenAudioFile(const char16_t* path,
                                                                SSystem::SEnvironmentInterface* environment) {
  if (path == nullptr) {
    return nullptr;
  }
  Initialize();
  int claimed = FindAudioDecoderForExtension(FindExtension(path));
  if (claimed >= 0) {
    if (ZGLAudioDecoderInterface* decoder = OpenRegisteredAudioDecoder(claimed, path, environment)) {
      return decoder;
    }
  }
  // Reached when no kind claims the extension or the claiming one fails, so a sound with a
  // misleading extension can still open.
  unsigned count = CountRegisteredAudioDecoders();
  for (unsigned i = 0; i < count; ++i) {
    if (ZGLAudioDecoderInterface* decoder = OpenRegisteredAudioDecoder(i, path, environment)) {
      return decoder;
    }
  }
  return nullptr;
}

ZGLAudioDecoderInterface* ZGLAudioDecoderManager::OpenAudioStream(SSystem::SFileInterface* file, bool ownsFile) {
  if (file == nullptr) {
    return nullptr;
  }
  Initialize();
  // Unlike opening by path, the lock is held for the whole trial, so the list cannot change
  // between kinds.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  for (unsigned i = 0; m_arrayAudioDecoder != nullptr && i < m_arrayAudioDecoder->GetLength(); ++i) {
    ZGLAudioDecoderInterface* prototype = (*m_arrayAudioDecoder)[i];
    ZGLAudioDecoderInterface* decoder = prototype != nullptr ? prototype->NewDecoder() : nullptr;
    if (decoder == nullptr) {
      continue;
    }
    // Taken before OpenStream, which may move the file: if it starts at 100 and a kind reads 44
    // bytes before refusing, the next kind again starts at 100.
    uint64_t position = file->GetPosition();
    if (decoder->OpenStream(file, ownsFile) == 0) {
      return decoder;
    }
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
    delete decoder;
  }
  return nullptr;
}

}  // namespace ZorvikGL

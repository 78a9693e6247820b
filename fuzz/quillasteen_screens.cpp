// Reads arbitrary bytes the way message-script saved states reach the
// graphics and sound processors. First byte even: the rest is a layer
// record (what a saved screen's Base64 decodes to), read as a layer; one
// that reads is moved a frame on, written, and must read back.
// First byte odd: the rest is an XML document, read as a play list and as
// the sound processor's saved channels (channel numbers bounded, no file
// opened without a kernel), whose saved state is loaded again.
//
//   scripts/fuzz.sh quillasteen_screens -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/quillasteen/qgl_graphics_layer.h"
#include "common/quillasteen/qgl_sound_processor.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "engine_fuzz_support.h"

namespace {

void CheckAt(bool condition, int line) {
  if (!condition) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
  }
}
#define Check(condition) CheckAt(condition, __LINE__)

std::string Written(QuillasteenGL::QGLGraphicsLayer& layer) {
  SSystem::SSmartBuffer buffer;
  Check(layer.WriteObject(&buffer) == 0);
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (!bytes.empty()) {
    Check(buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size());
  }
  return bytes;
}

void ReadLayer(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  QuillasteenGL::QGLGraphicsLayer layer;
  if (layer.ReadObject(&file) != 0) {
    return;
  }
  layer.FrameUpdate(16);
  std::string first = Written(layer);
  SSystem::SMemoryReferenceFile again(reinterpret_cast<uint8_t*>(first.data()), static_cast<unsigned>(first.size()));
  QuillasteenGL::QGLGraphicsLayer copy;
  Check(copy.ReadObject(&again) == 0);
}

void ReadSoundState(const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  if (document.ReadDocument(data, size, nullptr) != 0) {
    return;
  }
  QuillasteenGL::QGLSoundProcessor::PlayList list;
  bool truncated = false;
  if (list.Read(&document, &truncated)) {
    Check(list.entries.size() <= SSystem::kMaxPlayListEntries);
  }
  int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"sound");
  if (index < 0) {
    return;
  }
  QuillasteenGL::QGLSoundProcessor sound;
  Check(sound.LoadState(document.m_arrayChildren[static_cast<unsigned>(index)], nullptr) == 0);
  Check(sound.FindChannel(SSystem::kMaxMessageScriptSoundChannels) == nullptr);
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  Check(sound.SaveState(&saved, nullptr) == 0);
  Check(sound.LoadState(&saved, nullptr) == 0);
  sound.OnFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikFuzz::StartEngine();
  if (size == 0 || size > 1 << 20) {
    return 0;
  }
  if ((data[0] & 1) == 0) {
    ReadLayer(data + 1, size - 1);
  } else {
    ReadSoundState(data + 1, size - 1);
  }
  return 0;
}

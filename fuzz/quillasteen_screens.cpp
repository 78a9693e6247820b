// Reads arbitrary bytes the way message-script saved states reach the
// graphics and sound processors, by the first byte modulo 3:
// 0: the rest is a layer record (what a saved screen's Base64 decodes to),
//    read as a layer; one that reads is moved a frame on, written, and must
//    read back.
// 1: the rest is an XML document, read as a play list and as the sound
//    processor's saved channels (channel numbers bounded, no file opened
//    without a kernel), whose saved state is loaded again.
// 2: a real screen (a layer with a cross-fade child, a move and pending
//    keys shaped by the input) is written, its record mutated at the places
//    the input names, and handed Base64 to the graphics processor's
//    LoadState next to screen numbers from the input.
//
//   scripts/fuzz.sh quillasteen_screens -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/quillasteen/qgl_graphics_layer.h"
#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/quillasteen/qgl_sound_processor.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string Written(QuillasteenGL::QGLGraphicsLayer& layer) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(layer.WriteObject(&buffer) == 0);
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (!bytes.empty()) {
    FUZZ_CHECK(buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size());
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
  FUZZ_CHECK(copy.ReadObject(&again) == 0);
}

void ReadSoundState(const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  if (document.ReadDocument(data, size, nullptr) != 0) {
    return;
  }
  QuillasteenGL::QGLSoundProcessor::PlayList list;
  bool truncated = false;
  if (list.Read(&document, &truncated)) {
    FUZZ_CHECK(list.entries.size() <= SSystem::kMaxPlayListEntries);
  }
  int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"sound");
  if (index < 0) {
    return;
  }
  QuillasteenGL::QGLSoundProcessor sound;
  FUZZ_CHECK(sound.LoadState(document.m_arrayChildren[static_cast<unsigned>(index)], nullptr) == 0);
  FUZZ_CHECK(sound.FindChannel(SSystem::kMaxMessageScriptSoundChannels) == nullptr);
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  FUZZ_CHECK(sound.SaveState(&saved, nullptr) == 0);
  FUZZ_CHECK(sound.LoadState(&saved, nullptr) == 0);
  sound.OnFrame();
}

// The next input byte, 0 past the end.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() { return uint32_t{Byte()} | uint32_t{Byte()} << 8 | uint32_t{Byte()} << 16 | uint32_t{Byte()} << 24; }
};

void LoadMutatedScreen(const uint8_t* data, size_t size) {
  Input input{data, size};
  QuillasteenGL::QGLGraphicsLayer layer;
  auto* child = new QuillasteenGL::QGLGraphicsLayer;
  child->SetID(input.Byte() & 1 ? u"@sub" : u"$<fadeout>");
  layer.AddOwnedChild(child);
  for (unsigned i = 0, count = input.Byte() % 4; i < count; ++i) {
    QuillasteenGL::LAYER_MOVE_KEY key;
    key.param.x = static_cast<float>(static_cast<int32_t>(input.Word()));
    key.param.transparency = static_cast<int32_t>(input.Word());
    key.duration = input.Word() % 5000;
    layer.AddPendingKey(key);
  }
  layer.StartMove(input.Byte() % 3, (input.Byte() & 1) != 0);
  layer.AddPendingKey(QuillasteenGL::LAYER_MOVE_KEY());
  std::string bytes = Written(layer);
  for (unsigned i = 0, count = input.Byte() % 8; i < count && !bytes.empty(); ++i) {
    bytes[input.Word() % bytes.size()] = static_cast<char>(input.Byte());
  }
  if (input.Byte() & 1) {
    bytes.resize(input.Word() % (bytes.size() + 1));
  }
  SSystem::SString text;
  text.EncodeBase64(bytes.data(), static_cast<unsigned>(bytes.size()));
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.SetAttrInteger(u"current_screen", static_cast<int32_t>(input.Word()));
  SSystem::SXMLDocument* screen = element.NewDocument();
  screen->m_nKind = SSystem::SXMLDocument::nodeElement;
  screen->m_strTag = u"screen";
  screen->SetAttrInteger(u"index", static_cast<int32_t>(input.Word()) % 2048);
  screen->SetAttrString(u"base64", text.GetString());
  element.m_arrayChildren.Add(screen);
  QuillasteenGL::QGLGraphicsProcessor graphics;
  FUZZ_CHECK(graphics.LoadState(&element, nullptr) == 0);
  FUZZ_CHECK(graphics.GetScreenCount() <= static_cast<unsigned>(SSystem::kMaxMessageScriptScreens));
  if (QuillasteenGL::QGLGraphicsLayer* loaded = graphics.GetCurrentScreen()) {
    loaded->FrameUpdate(16);
  }
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  FUZZ_CHECK(graphics.SaveState(&saved, nullptr) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikFuzz::StartEngine();
  if (size == 0 || size > 1 << 20) {
    return 0;
  }
  switch (data[0] % 3) {
    case 0:
      ReadLayer(data + 1, size - 1);
      break;
    case 1:
      ReadSoundState(data + 1, size - 1);
      break;
    default:
      LoadMutatedScreen(data + 1, size - 1);
      break;
  }
  return 0;
}

// Reads arbitrary bytes as the stored data of the three text sprites: the
// text sprite, the message sprite and the smart text view. The first byte
// picks the way: as a whole object record (any class the record names), or
// as one of the three sprites' own data read into a sprite that already has
// a style and a text. A read that fails must leave that sprite's text as it
// was; whatever reads is written out and read back until its bytes settle
// (after one round), updated, drawn, scrolled and clicked.
//
// Seeds: run with ZORVIK_WRITE_TEXT_SEEDS=<folder> set and it writes the
// sprites it builds into that folder and ends (fuzz/corpus/sprite_text_data
// was made so).
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "sprite_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

const char16_t kKept[] = u"kept <font size=\"+2\">text</font>";

using ZorvikFuzz::WrittenBytes;

ZGLSpriteText::TextStyle SmallStyle() {
  ZGLSpriteText::TextStyle style;
  style.font = {0, 12, u"DejaVu Sans"};
  style.context.rectWritable = {0, 0, 79, 39};
  style.context.pitchLine = 16;
  return style;
}

// One of the three sprites with a style and a text of its own.
std::unique_ptr<ZGLSprite> MakeSprite(int kind) {
  if (kind == 0) {
    auto text = std::make_unique<ZGLSpriteText>();
    text->SetTextStyle(SmallStyle());
    text->SetText(kKept);
    return text;
  }
  if (kind == 1) {
    auto message = std::make_unique<ZGLSpriteMessage>();
    message->SetTextStyle(SmallStyle());
    message->SetText(kKept);
    return message;
  }
  auto view = std::make_unique<ZGLSpriteSmartTextView>();
  ZGLSpriteMessage::MessageStyle style;
  style.text = SmallStyle();
  view->SetMessageStyle(style);
  view->SetBufferSize(80, 40, false);
  view->SetText(kKept);
  return view;
}

void Draw(ZGLSprite& sprite) {
  ZGLMultiImage target;
  FUZZ_CHECK(target.CreateBuffer(64, 48, formatARGB, 32) == 0);
  ZGLPaintBuffer painter;
  if (painter.AttachTargetImage(&target, nullptr, nullptr) == 0) {
    sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
    painter.DetachTargetImage();
  }
}

// The record of what reading bytes gives.
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& bytes) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  std::unique_ptr<ZGLObject> copy(ZGLObject::ReadObjectFromStream(&file));
  FUZZ_CHECK(copy != nullptr);
  return WrittenBytes(copy.get(), true);
}

// What a sprite that was read must bear. Stored markup is parsed and
// written again, so its text settles after one round (an odd tag may come
// back spelt as the writer spells it); from then on rounds give the same bytes.
void Exercise(ZGLSprite& sprite) {
  const std::vector<uint8_t> settled = ReadBack(WrittenBytes(&sprite, true));
  FUZZ_CHECK(ReadBack(settled) == settled);
  sprite.FrameUpdate(16);
  sprite.FrameUpdate(5000);
  Draw(sprite);
  sprite.SetScrollPos(sprite.GetScrollRange(0), 0);
  sprite.OnMouseWheel(-120, 10, 10, 0, 0);
  sprite.OnLButtonDown(10, 10, 0, 0);
  sprite.OnMouseMove(10, 2, 0, 0);
  sprite.OnLButtonUp(10, 2, 0, 0);
  sprite.FrameUpdate(16);
  Draw(sprite);
}

bool IsTextSprite(ZGLObject* object) {
  return vkl_cast<ZGLSpriteText>(object) != nullptr || vkl_cast<ZGLSpriteMessage>(object) != nullptr ||
         vkl_cast<ZGLSpriteSmartTextView>(object) != nullptr;
}

void ReadRecord(uint8_t* bytes, unsigned length) {
  SSystem::SMemoryReferenceFile file(bytes, length);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  FUZZ_CHECK(file.GetPosition() <= length);
  if (IsTextSprite(object.get())) {
    Exercise(*vkl_cast<ZGLSprite>(object.get()));
  }
}

// Reads the bytes as a sprite's own data into a sprite with state of its
// own: a failed read leaves its text.
void ReadInto(int kind, uint8_t* bytes, unsigned length) {
  std::unique_ptr<ZGLSprite> sprite = MakeSprite(kind);
  const SSystem::SString before = sprite->GetText();
  SSystem::SMemoryReferenceFile file(bytes, length);
  if (sprite->ReadObject(&file) != 0) {
    FUZZ_CHECK(sprite->GetText() == before);
    return;
  }
  Exercise(*sprite);
}

void WriteSeeds(const char* folder) {
  int index = 0;
  auto seed = [&](uint8_t mode, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(index++), std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<ZGLSprite> sprite = MakeSprite(kind);
    sprite->SetText(u"a <ruby text=\"r\">\u6F22</ruby> <link cmd=\"x\">link</link><br/>two <wait/>lines");
    seed(0, WrittenBytes(sprite.get(), true));
    seed(static_cast<uint8_t>(1 + kind), WrittenBytes(sprite.get(), false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __lsan_disable();
  ZorvikGL::Initialize();
  // Font configuration caches are made on first use and kept: made here.
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<ZGLSprite> warm = MakeSprite(kind);
    Draw(*warm);
  }
  __lsan_enable();
  if (const char* folder = std::getenv("ZORVIK_WRITE_TEXT_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) {
    return 0;
  }
  auto* bytes = const_cast<uint8_t*>(data + 1);
  const unsigned length = static_cast<unsigned>(size - 1);
  const int mode = data[0] % 4;
  if (mode == 0) {
    ReadRecord(bytes, length);
  } else {
    ReadInto(mode - 1, bytes, length);
  }
  return 0;
}

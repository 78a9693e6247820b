// Lays arbitrary message markup out in a small box. The first input byte
// picks the box (size, vertical writing, box alignment), whether letters go
// to an atlas and how items enter; the rest is the markup as UTF-8. The
// message has a skin with the picture "a" and the declared style "s". It is
// then revealed over a few frames, drawn, hovered and clicked (links are
// clicked without opening anything), written as stored data and read back
// into a second message, which must hold as many items, and laid out again
// with another face.
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

// Links are clicked, never opened.
class QuietMessage : public ZGLSpriteMessage {
 public:
  void OnClickLink(LinkRecord*) override { ++clicks; }
  int clicks = 0;
};

// Names the one skin, so stored data read back has it attached again.
class SkinMapper : public ZGLObjectSavingMapper {
 public:
  explicit SkinMapper(ZGLSkinManager* skin) : m_pSkin(static_cast<ZGLObject*>(skin)) {}
  SSystem::SString GetObjectName(SSystem::SObject* object) override {
    return SSystem::SString(object == m_pSkin ? u"skin" : u"");
  }
  SSystem::SObject* FindObject(const char16_t* name) override {
    return SSystem::SString(u"skin") == name ? m_pSkin : nullptr;
  }

 private:
  SSystem::SObject* m_pSkin;
};

ZGLSpriteText::TextStyle StyleOf(uint8_t selector) {
  ZGLSpriteText::TextStyle style;
  static const char16_t* const kFaces[] = {u"DejaVu Sans", u"IPAGothic", u"No Such Face;DejaVu Sans"};
  style.font = {selector & 3u, 10 + (selector & 7) * 2, kFaces[(selector >> 3) % 3]};
  const int width = 40 + (selector & 0x30);
  style.context.rectWritable = {0, 0, width - 1, 30 + (selector & 0x0F)};
  style.context.pitchLine = (selector & 0x40) != 0 ? 0 : 18;
  style.context.flagVertical = (selector & 0x80) != 0 ? 1 : 0;
  style.boxAlign = selector % 3 == 0 ? 0x20 : selector % 3 == 1 ? 0x10 : 0;
  return style;
}

ZGLSkinManager* MakeSkin() {
  __lsan_disable();
  ZorvikGL::Initialize();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("message_markup_skin_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "system.inf")
      << "<skin><declare_style><style id=\"s\"><arrange line_height=\"24\" width=\"90\" height=\"60\"/>"
         "<font face=\"DejaVu Sans\" size=\"20\" bold=\"true\"/><border color=\"0xFF0000\" transparency=\"0\"/>"
         "</style></declare_style></skin>";
  auto* skin = new ZGLSkinManager;
  std::u16string path;
  for (const char c : folder.string()) {
    path += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  FUZZ_CHECK(skin->ReadSkinFile(path.c_str(), true) == 0);
  std::filesystem::remove_all(folder);
  auto* picture = new ZGLMultiImage;
  FUZZ_CHECK(picture->CreateBuffer(8, 6, formatARGB, 32) == 0);
  skin->SetResource(u"a", picture);
  SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", new SkinMapper(skin));
  // Font configuration caches are made on first use and kept: made here.
  for (const uint8_t selector : {0x00, 0x08, 0x10}) {
    QuietMessage warm;
    warm.SetTextStyle(StyleOf(selector));
    warm.AddMessageXML(u"a\u6F22<font face=\"IPAGothic;DejaVu Sans\" bold=\"true\">b</font>");
    warm.SetTextFont(u"IPAGothic", 12);
  }
  __lsan_enable();
  return skin;
}

std::vector<uint8_t> StyleBytes(ZGLSpriteMessage& message) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(message.GetMessageStyle().WriteTo(buffer) == 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

void Draw(ZGLSpriteMessage& message) {
  ZGLMultiImage target;
  FUZZ_CHECK(target.CreateBuffer(64, 48, formatARGB, 32) == 0);
  ZGLPaintBuffer painter;
  if (painter.AttachTargetImage(&target, nullptr, nullptr) == 0) {
    message.Draw(&painter, nullptr, ZGLSprite::viewMono);
    painter.DetachTargetImage();
  }
}

void Poke(QuietMessage& message) {
  for (int i = 0; i < 4; ++i) {
    const double x = 5 + i * 11;
    const double y = 4 + i * 7;
    message.IsHitSprite(x, y);
    message.OnMouseMove(x, y, 0, 0);
    message.OnLButtonDown(x, y, 0, 0);
    message.OnLButtonUp(x, y, 0, 0);
  }
  message.OnMouseLeave(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZGLSkinManager* skin = MakeSkin();
  if (size < 1) {
    return 0;
  }
  const uint8_t selector = data[0];
  SSystem::SString markup;
  if (size > 1) {
    markup.DecodeText(SSystem::SString::CHARSET_UTF8, data + 1, static_cast<int>(size - 1));
  }
  QuietMessage message;
  message.SetTextStyle(StyleOf(selector));
  message.AttachSkin(skin);
  message.SetViewActionStyle({selector & 0x20 ? 7 : 0, selector & 0x10 ? 13 : 0, {3, -2}, {1.5f, 0.5f}, 20});
  if ((selector & 0x08) != 0) {
    message.CreateLetterAtlas(64, 64);
  }
  const std::vector<uint8_t> styleBefore = StyleBytes(message);
  message.AddMessageXML(markup.GetString());
  FUZZ_CHECK(message.GetMessageCharacterCount() <= SSystem::kMaxMarkupItems);
  // A "style" element leaves its style as the message's: laid out again
  // from that, the same markup may place its letters otherwise.
  const bool sameStyle = StyleBytes(message) == styleBefore;
  for (int frame = 0; frame < 3; ++frame) {
    message.FrameUpdate(9);
    Draw(message);
  }
  Poke(message);
  ZGLRect rect;
  message.GetCircumscribedRect(&rect);
  message.GetUpdateRect(&rect);

  SSystem::SSmartBuffer stored;
  FUZZ_CHECK(message.WriteObject(&stored) == 0);
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  QuietMessage copy;
  FUZZ_CHECK(copy.ReadObject(&stored) == 0);
  // Element names the reader made in recovering from an error do not always
  // come back the same from the written text; the items must when it does.
  const bool sameMarkup = copy.GetText() == message.GetText();
  FUZZ_CHECK(!sameStyle || !sameMarkup || copy.GetMessageCharacterCount() == message.GetMessageCharacterCount());
  FUZZ_CHECK(copy.GetCurrentTime() == message.GetCurrentTime());

  message.SetTextFont(u"IPAGothic", 12);
  FUZZ_CHECK(!message.IsMessagePending());
  Draw(message);
  message.AttachSkin(nullptr);
  return 0;
}

// Builds pages from arbitrary skins: the input is the text of "system.inf",
// packed with two small images and a sound into a skin archive. Every page
// and window named "m", "w", "p" and "q" is built as a new formed sprite and
// again into one sprite, laid out, moved over, clicked and drawn; the
// declared style "b" becomes a styled button. Pages may name each other (an
// image item with "page"), so cycles and deep chains are tried too.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "skin_fuzz_support.h"

namespace {

using namespace ZorvikGL;
using namespace skin_fuzz;

// Image items with a "page" attribute show that page, as a derived skin's
// pages may name other pages.
class NestingSkinManager : public ZGLSkinManager {
 public:
  ZGLSprite* CreateImageItem(SSystem::SXMLDocument* item) override {
    const SSystem::SString page = item->GetAttrString(u"page");
    return page.IsEmpty() ? ZGLSkinManager::CreateImageItem(item) : CreateFormedPage(page);
  }
};

void Exercise(ZGLSprite& sprite) {
  sprite.FrameUpdate(16);
  sprite.PrepareRender();
  for (const double x : {1.0, 9.0, 30.0}) {
    sprite.OnMouseMove(x, x, 0, 0);
    sprite.OnButtonDown(x, x, 0, 0);
    sprite.OnButtonUp(x, x, 0, 0);
  }
  sprite.OnKeyDown(0x20, 0);
  sprite.OnKeyUp(0x20, 0);
  sprite.OnKeyDown(9, 0);
  Draw(sprite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Assets& assets = GetAssets();
  // fontconfig keeps blocks of its first configuration load for good.
  static const bool fontsLoaded = [] {
    __lsan_disable();
    { ZGLSpriteMessage warm; }
    __lsan_enable();
    return true;
  }();
  (void)fontsLoaded;
  const std::vector<uint8_t> archive = Archive({{u"system.inf", std::vector<uint8_t>(data, data + size)},
                                                {u"a.png", assets.a},
                                                {u"b.png", assets.b},
                                                {u"snd.wav", assets.wave}});
  NestingSkinManager skin;
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(archive.data()), static_cast<unsigned>(archive.size()));
  if (skin.ReadSkinFile(&file, false) != 0) {
    return 0;
  }
  ZGLSpriteFormed reused;
  for (const char16_t* id : {u"m", u"w", u"p", u"q"}) {
    std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(id));
    if (page != nullptr) {
      Check(page->GetSkinManager() == &skin);
      Exercise(*page);
    }
    if (skin.BuildFormedPage(&reused, id) == 0) {
      Exercise(reused);
    }
  }
  std::unique_ptr<ZGLSpriteButton> button(skin.CreateStyledButton(u"b"));
  if (button != nullptr) {
    Exercise(*button);
  }
  return 0;
}

// Reads arbitrary skins. The first input byte picks what the rest is:
//   0: a whole skin archive, read with resources made at once and on demand;
//   1: the text of "system.inf", packed with two small images and a sound
//      into a skin archive by the engine's archive writer;
//   2: an image source (an id, maybe ":RECT(x,y,w,h)") resolved against a
//      skin holding the 8 x 8 image "a".
// Whatever reads is then looked up: images "a" and "b", the styles "p" and
// "s" read into a progress bar and a scroll bar that are laid out and
// drawn, the page "m". A resolved rectangle must lie inside its image.
//
// Seeds: run with ZORVIK_WRITE_SKIN_SEEDS=<folder> set and it packs each
// "system.inf" seed of that folder (first byte 1) into a whole-archive seed
// (first byte 0) beside it and ends (fuzz/corpus/skin_file was made so).
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_progress_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "skin_fuzz_support.h"

namespace {

using namespace ZorvikGL;
using namespace skin_fuzz;

void CheckRegion(const ZGLImageRegion& region) {
  if (region.pRect == nullptr) {
    return;
  }
  Check(region.pRect == &region.rect && region.pImage != nullptr);
  const ZGLSize size = region.pImage->GetSize();
  Check(region.rect.w > 0 && region.rect.h > 0 && region.rect.x >= 0 && region.rect.y >= 0);
  Check(int64_t{region.rect.x} + region.rect.w <= size.w && int64_t{region.rect.y} + region.rect.h <= size.h);
}

void Exercise(ZGLSkinManager& skin) {
  for (const char16_t* id : {u"a", u"b", u"snd"}) {
    skin.GetImage(id);
    skin.GetAudioPlayer(id);
  }
  skin.GetPageElement(u"m");
  ZGLSpriteProgressBar::ProgressStyle progress;
  ZGLSpriteProgressBar::ReadProgressStyle(&skin, progress, skin.GetDeclaredStyle(u"p"));
  for (const ZGLImageRegion& region : progress.regions) {
    CheckRegion(region);
  }
  ZGLSpriteProgressBar bar;
  bar.SetProgressStyle(progress);
  bar.SetProgressSize(40, 40);
  bar.SetScrollPos(100, 0);
  Draw(bar);
  ZGLSpriteScrollBar::ScrollBarStyle scroll;
  ZGLSpriteScrollBar::ReadScrollBarStyle(&skin, scroll, skin.GetDeclaredStyle(u"s"));
  ZGLSpriteScrollBar scrollBar;
  scrollBar.SetScrollBarStyle(scroll);
  scrollBar.SetScrollBarLength(50);
  scrollBar.SetScrollRange(100, 0);
  scrollBar.SetScrollPageSize(10, 0);
  scrollBar.SetScrollPos(30, 0);
  scrollBar.OnLButtonDown(20, 3, 0, 0);
  scrollBar.OnMouseMove(30, 4, 0, 0);
  scrollBar.OnLButtonUp(30, 4, 0, 0);
  Draw(scrollBar);
  ZGLSpriteFrame::Parts parts;
  ZGLSpriteFrame::ReadFrameParts(&skin, parts, skin.GetDeclaredStyle(u"f"));
  ZGLSpriteFrame frame;
  frame.SetParts(parts);
  frame.SetSize(30, 30);
  Draw(frame);
  skin.CleanupResource();
}

void ReadSkin(const std::vector<uint8_t>& bytes) {
  for (const bool staticResources : {true, false}) {
    ZGLSkinManager skin;
    SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    if (skin.ReadSkinFile(&file, staticResources) == 0) {
      Exercise(skin);
    } else {
      Check(skin.GetResourceCount() == 0 && skin.GetResourceDataCount() == 0);
    }
  }
}

SSystem::SString TextOf(const uint8_t* data, size_t size) {
  return SSystem::SString(std::string(reinterpret_cast<const char*>(data), size).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("ZORVIK_WRITE_SKIN_SEEDS");
  if (folder == nullptr) {
    return 0;
  }
  const Assets& assets = GetAssets();
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (seed.empty() || seed[0] != 1) {
      continue;
    }
    std::vector<uint8_t> packed = {0};
    const std::vector<uint8_t> archive = Archive({{u"system.inf", std::vector<uint8_t>(seed.begin() + 1, seed.end())},
                                                  {u"a.png", assets.a},
                                                  {u"b.png", assets.b},
                                                  {u"snd.wav", assets.wave}});
    packed.insert(packed.end(), archive.begin(), archive.end());
    std::ofstream(file.path().string() + ".archive", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  }
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Assets& assets = GetAssets();
  if (size < 1) {
    return 0;
  }
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    ReadSkin(std::vector<uint8_t>(data, data + size));
    return 0;
  }
  if (mode == 1) {
    ReadSkin(Archive({{u"system.inf", std::vector<uint8_t>(data, data + size)},
                      {u"a.png", assets.a},
                      {u"b.png", assets.b},
                      {u"snd.wav", assets.wave}}));
    return 0;
  }
  static ZGLSkinManager* skin = [&assets] {
    __lsan_disable();
    auto* made = new ZGLSkinManager;
    const std::string inf = "<skin><resource><image id=\"a\" src=\"a.png\"/></resource></skin>";
    SSystem::SSmartBuffer file;
    const std::vector<uint8_t> bytes = Archive({{u"system.inf", {inf.begin(), inf.end()}}, {u"a.png", assets.a}});
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    Check(made->ReadSkinFile(&file, true) == 0);
    __lsan_enable();
    return made;
  }();
  ZGLImageRegion region;
  const SSystem::SString text = TextOf(data, size);
  if (skin->ResolveImageSource(region, text.GetString()) == 0) {
    CheckRegion(region);
  }
  ZGLSpriteFrame::PartEntry part;
  skin->ResolveImagePart(part, text.GetString());
  return 0;
}

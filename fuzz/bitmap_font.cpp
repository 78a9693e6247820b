// Opens arbitrary bytes as a bitmap font file and reads every indexed glyph
// at the entries' own sizes and scaled: no access outside the input or the
// caller's buffers, no allocation beyond the glyph caps, and what reads
// describes a box that its bitmap fills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_bitmap_font_loader.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr unsigned kMaxCodesPerEntry = 64;

void ReadGlyph(ZorvikGL::ZGLFontObject& font, unsigned code) {
  ZorvikGL::ZGLGlyphMetrics metrics{};
  if (font.GetMetrics(nullptr, 0, &metrics, code) != 0) {
    return;
  }
  FUZZ_CHECK(metrics.boxWidth >= 0 && metrics.boxHeight >= 0);
  FUZZ_CHECK(metrics.boxWidth <= 4096 && metrics.boxHeight <= 4096);
  const size_t size = static_cast<size_t>(metrics.boxWidth) * metrics.boxHeight;
  // Exactly the box: the sanitizer sees any write beyond it.
  std::vector<uint8_t> bitmap(size);
  font.GetMetrics(bitmap.data(), static_cast<unsigned>(size), &metrics, code);
  if (size > 0) {
    std::vector<uint8_t> shorter(size - 1);
    font.GetMetrics(shorter.data(), static_cast<unsigned>(shorter.size()), &metrics, code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 20) {
    return 0;
  }
  std::vector<uint8_t> bytes(data, data + size);
  ZorvikGL::ZGLBitmapFontLoader loader;
  loader.SetPageLimit(2);
  if (loader.Open(new SSystem::SMemoryReferenceFile(bytes.data(), static_cast<unsigned>(bytes.size()))) != 0) {
    FUZZ_CHECK(loader.GetEntryCount() == 0);
    return 0;
  }
  std::vector<unsigned> codes = {0, 'A', 0x3042, 0xFFFF, 0x10000};
  std::vector<int32_t> sizes = {1, 7, 20, 64};
  for (unsigned e = 0; e < loader.GetEntryCount() && e < 4; ++e) {
    // The nearest entry of a size equal to this one's is this one's size.
    const ZorvikGL::ZGLFontStyle probe = {0, 1 + static_cast<int32_t>(e) * 16, u"f"};
    if (ZorvikGL::ZGLBitmapFontLoader::FontEntry* entry = loader.FindNearestEntry(&probe)) {
      if (entry->size <= 0x7FFF) {
        sizes.push_back(static_cast<int32_t>(entry->size));
      }
      for (unsigned i = 0; i < entry->index.GetLength() && i < kMaxCodesPerEntry; ++i) {
        codes.push_back(entry->index[i].code & 0xFFFFF);
      }
    }
  }
  for (int32_t fontSize : sizes) {
    const ZorvikGL::ZGLFontStyle style = {0, fontSize, u"f"};
    loader.SetStyle(&style);
    ZorvikGL::ZGLFontObject* scaled = loader.NewFont(&style);
    for (unsigned code : codes) {
      ReadGlyph(loader, code);
      ReadGlyph(*scaled, code);
    }
    delete scaled;
  }
  return 0;
}

// ZorvikGL::ZGLBitmapFontLoader::ZGLReferenceFont: a stocked bitmap font at
// the size asked for, glyphs scaled bilinearly from the nearest entry.
#include <cstring>
#include <limits>

#include "common/zorvikgl/zgl_bitmap_font_loader.h"

namespace ZorvikGL {

using ZGLReferenceFont = ZGLBitmapFontLoader::ZGLReferenceFont;

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLReferenceFont, "ZorvikGL::ZGLBitmapFontLoader::ZGLReferenceFont", ZGLFontObject)

namespace {

using SSystem::SCriticalSection;

// Sizes beyond this are no text size: their scaled boxes would not fit the
// metrics' words.
constexpr int32_t kLargestScaledSize = 0xFFFF;
// A scaled glyph box larger than this on a side is not given: an entry made
// for a tiny size would otherwise ask its callers for gigabytes.
constexpr int64_t kLargestScaledBox = 4096;

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// The glyph's coverage at (x, y), 0 outside it.
struct SourceBitmap {
  const uint8_t* bytes;
  int64_t width;
  int64_t height;
  unsigned At(int64_t x, int64_t y) const {
    return x >= 0 && x < width && y >= 0 && y < height ? bytes[y * width + x] : 0;
  }
  // Row y between columns x and x + 1, weight w of the right one.
  unsigned Across(int64_t x, int64_t y, unsigned w) const { return ((256 - w) * At(x, y) + w * At(x + 1, y)) >> 8; }
};

}  // namespace

ZGLFontObject* ZGLReferenceFont::NewFont(const ZGLFontStyle* style) {
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    if (ZGLBitmapFontLoader* loader = m_refLoader.Get()) {
      auto* font = new ZGLReferenceFont(loader);
      font->SetStyle(style);
      return font;
    }
  }
  return ZGLFontObject::NewFont(style);
}

int ZGLReferenceFont::SetStyle(const ZGLFontStyle* style) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLBitmapFontLoader* loader = m_refLoader.Get();
  m_pEntry = nullptr;
  if (loader == nullptr || style == nullptr || style->nSize > kLargestScaledSize) {
    return 1;
  }
  m_pEntry = loader->FindNearestEntry(style);
  m_style = *style;
  return m_pEntry != nullptr ? 0 : 1;
}

// The loader is replaced in the stock, and deleted, under the engine-wide
// lock: holding it across the read keeps the loader alive meanwhile.
int ZGLReferenceFont::GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLBitmapFontLoader* loader = m_refLoader.Get();
  if (loader == nullptr || m_pEntry == nullptr || metrics == nullptr) {
    return 1;
  }
  if (static_cast<uint32_t>(m_style.nSize) == m_pEntry->size) {
    return loader->ReadGlyph(m_pEntry, bitmap, size, metrics, code);
  }
  return ScaleGlyph(loader, bitmap, size, metrics, code);
}

int ZGLReferenceFont::ScaleGlyph(ZGLBitmapFontLoader* loader, uint8_t* bitmap, unsigned size,
                                 ZGLGlyphMetrics* metrics, unsigned code) {
  ZGLGlyphMetrics m{};
  if (const int result = loader->ReadGlyph(m_pEntry, nullptr, 0, &m, code); result != 0) {
    return result;
  }
  const int64_t requested = m_style.nSize;
  const int64_t stored = m_pEntry->size;
  const int64_t b = requested * 256 / stored;  // output pixels per source pixel, 8.8
  const int64_t c = stored * 256 / requested;  // source pixels per output pixel, 8.8
  const int64_t originX = (b * m.originX) >> 8;
  const int64_t originY = (b * m.originY) >> 8;
  const int64_t scaled[] = {(b * m.ascent + 128) >> 8,
                            (b * m.descent + 128) >> 8,
                            (b * m.leading + 128) >> 8,
                            (b * m.advance + 128) >> 8,
                            (b * m.cellHeight + 128) >> 8,
                            originX,
                            originY,
                            ((b * (int64_t{m.originX} + m.boxWidth) + 255) >> 8) - originX,
                            ((b * (int64_t{m.originY} + m.boxHeight) + 255) >> 8) - originY};
  for (int64_t value : scaled) {
    if (!FitsInt32(value)) {
      return 1;
    }
  }
  if (scaled[7] > kLargestScaledBox || scaled[8] > kLargestScaledBox) {
    return 1;
  }
  *metrics = {m.flags,
              static_cast<int32_t>(scaled[0]),
              static_cast<int32_t>(scaled[1]),
              static_cast<int32_t>(scaled[2]),
              static_cast<int32_t>(scaled[3]),
              static_cast<int32_t>(scaled[4]),
              static_cast<int32_t>(scaled[5]),
              static_cast<int32_t>(scaled[6]),
              static_cast<int32_t>(scaled[7]),
              static_cast<int32_t>(scaled[8])};
  if (bitmap == nullptr) {
    return 0;
  }
  const int64_t width = metrics->boxWidth;
  const int64_t height = metrics->boxHeight;
  if (static_cast<uint64_t>(size) < static_cast<uint64_t>(width * height)) {
    return 1;
  }
  const unsigned sourceBytes = static_cast<unsigned>(m.boxWidth * m.boxHeight);
  m_arrayWork.SetLength(sourceBytes);
  if (loader->ReadGlyph(m_pEntry, m_arrayWork.GetData(), sourceBytes, &m, code) != 0) {
    std::memset(bitmap, 0, size);
    return 0;
  }
  // Positions in 16.16 source pixels: steps of c / 256, starting at the
  // fraction of the scaled origin that the whole-pixel box cut off.
  const SourceBitmap source = {m_arrayWork.GetData(), m.boxWidth, m.boxHeight};
  const int64_t step = c << 8;
  const int64_t startX = -(((b * m.originX) & 0xFF) * c);
  const int64_t startY = -(((b * m.originY) & 0xFF) * c);
  for (int64_t y = 0; y < height; ++y) {
    const int64_t sy = startY + y * step;
    const int64_t row = sy >> 16;
    const unsigned v = static_cast<unsigned>((sy >> 8) & 0xFF);
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sx = startX + x * step;
      const int64_t column = sx >> 16;
      const unsigned w = static_cast<unsigned>((sx >> 8) & 0xFF);
      const unsigned top = source.Across(column, row, w);
      const unsigned bottom = source.Across(column, row + 1, w);
      bitmap[y * width + x] = static_cast<uint8_t>(((256 - v) * top + v * bottom) >> 8);
    }
  }
  return 0;
}

}  // namespace ZorvikGL

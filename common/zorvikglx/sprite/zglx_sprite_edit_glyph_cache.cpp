/*
 * Answers glyph requests from a map keyed by character code, filled in two stages: metrics, or the
 * face's failure, at the first request, and coverage at the first one that brings a bitmap.
 * SetStyle empties the map, since its entries hold for one style only.
 */
#include "common/zorvikglx/sprite/zglx_sprite_edit_glyph_cache.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/zgl_font.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEditGlyphCache, "ZorvikGL::ZGLSpriteEditGlyphCache", ZGLFontObject)

ZGLSpriteEditGlyphCache::ZGLSpriteEditGlyphCache() : m_pFace(std::make_unique<ZGLFont>()) {}

ZGLSpriteEditGlyphCache::~ZGLSpriteEditGlyphCache() = default;

int ZGLSpriteEditGlyphCache::SetStyle(const ZGLFontStyle* style) {
  m_glyphs.clear();
  m_nBytes = 0;
  return m_pFace->SetStyle(style);
}

int ZGLSpriteEditGlyphCache::GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) {
  auto found = m_glyphs.find(code);
  if (found == m_glyphs.end()) {
    Glyph glyph;
    glyph.result = m_pFace->GetMetrics(nullptr, 0, &glyph.metrics, code);
    found = m_glyphs.emplace(code, std::move(glyph)).first;
  }
  Glyph& glyph = found->second;
  if (glyph.result != 0 || bitmap == nullptr) {
    if (metrics != nullptr && glyph.result == 0) {
      *metrics = glyph.metrics;
    }
    return glyph.result;
  }
  const size_t box = size_t(std::max(glyph.metrics.boxWidth, 0)) * size_t(std::max(glyph.metrics.boxHeight, 0));
  if (!glyph.drawn) {
    // A glyph that would pass the limit is not marked drawn, so the face draws straight into the
    // caller's bitmap.
    if (m_nBytes + box > kGlyphCacheBytes) {
      return m_pFace->GetMetrics(bitmap, size, metrics, code);
    }
    glyph.coverage.resize(box);
    if (m_pFace->GetMetrics(glyph.coverage.data(), static_cast<unsigned>(box), &glyph.metrics, code) != 0) {
      glyph.coverage.clear();
      return m_pFace->GetMetrics(bitmap, size, metrics, code);
    }
    glyph.drawn = true;
    m_nBytes += box;
  }
  // Checked after the coverage is kept, so a bitmap that is too small fails but still leaves the
  // glyph cached.
  if (size < box) {
    return 1;
  }
  if (metrics != nullptr) {
    *metrics = glyph.metrics;
  }
  if (box != 0) {
    std::memcpy(bitmap, glyph.coverage.data(), box);
  }
  return 0;
}

}  // namespace ZorvikGL

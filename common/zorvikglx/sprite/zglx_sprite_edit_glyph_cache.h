// ZorvikGL::ZGLSpriteEditGlyphCache: the font an edit lays its lines out
// with, keeping each glyph as the face first gave it. An edit lays the same
// letters out again and again (every edit of a line, every step of a
// scroll through it), and drawing a glyph is what a layout costs most at
// large sizes: here the face draws it once. Coverage of at most
// kGlyphCacheBytes is kept; glyphs past it are drawn each time they are
// asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/zorvikgl/zgl_font_object.h"

namespace ZorvikGL {

class ZGLFont;

class ZORVIK_API ZGLSpriteEditGlyphCache : public ZGLFontObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteEditGlyphCache, ZGLFontObject)

 public:
  static constexpr size_t kGlyphCacheBytes = size_t{16} << 20;

  ZGLSpriteEditGlyphCache();
  ~ZGLSpriteEditGlyphCache() override;
  ZGLSpriteEditGlyphCache(const ZGLSpriteEditGlyphCache&) = delete;
  ZGLSpriteEditGlyphCache& operator=(const ZGLSpriteEditGlyphCache&) = delete;

  // Selects the style in the face and forgets every glyph kept.
  int SetStyle(const ZGLFontStyle* style) override;
  // The face's answer, the first time for each code; the same answer after.
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) override;

  size_t GetKeptBytes() const { return m_nBytes; }

 private:
  struct Glyph {
    int result = 1;
    ZGLGlyphMetrics metrics{};
    bool drawn = false;  // coverage kept (boxWidth x boxHeight bytes)
    std::vector<uint8_t> coverage;
  };

  std::unique_ptr<ZGLFont> m_pFace;
  std::unordered_map<unsigned, Glyph> m_glyphs;
  size_t m_nBytes = 0;
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLFontObject: a font that answers, for one character code, the
// metrics of its cell and an 8-bit coverage bitmap of its glyph; with the
// style record that selects a font and the metrics record of one glyph.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class ZGLImageObject;

inline constexpr uint32_t styleItalic = 0x1;
inline constexpr uint32_t styleBold = 0x2;
inline constexpr uint32_t styleNoSmooth = 0x10000;     // no anti-aliasing
inline constexpr uint32_t styleSuperSample = 0x20000;  // anti-aliased at twice the size, reduced by 2 x 2

// What a system font is asked for: the style with its face name remapped.
struct ZGLLogFont {
  int32_t lfHeight;  // the cell height in pixels
  int32_t lfWidth;   // 0: the face's own proportions
  int32_t lfWeight;  // 700 bold, 0 regular
  bool lfItalic;
  SSystem::SString strFace;
};

struct ZORVIK_API ZGLFontStyle {
  uint32_t nStyles;
  int32_t nSize;            // the character cell's height in pixels
  const char16_t* strFace;  // borrowed for the duration of the call

  // The system font description of the style: the face after the font
  // remap table, bold as weight 700.
  static void ToLogFont(const ZGLFontStyle* style, ZGLLogFont* out);
};

// One character's cell and glyph box. Scripts receive the same ten words.
struct ZGLGlyphMetrics {
  uint32_t flags;  // 0 for system glyphs; bitmap fonts keep their file's
  int32_t ascent;
  int32_t descent;
  int32_t leading;  // external leading
  int32_t advance;  // the cell's width: the pen advance
  int32_t cellHeight;
  int32_t originX;  // the glyph bitmap's left column from the cell origin
  int32_t originY;  // its top row from the cell top
  int32_t boxWidth;
  int32_t boxHeight;
};
static_assert(sizeof(ZGLGlyphMetrics) == 40, "ZGLGlyphMetrics is ten 32-bit words");

// The operations are virtual in this order, after those of SSystem::SObject.
class ZORVIK_API ZGLFontObject : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLFontObject, SSystem::SObject)

 public:
  // A new independent font of the same kind with the style, or null. Here:
  // a new ZGLFont facade given the style.
  virtual ZGLFontObject* NewFont(const ZGLFontStyle* style);
  // 0 when the style is selected.
  virtual int SetStyle(const ZGLFontStyle* style) = 0;
  // Fills metrics and, with a bitmap of at least boxWidth x boxHeight bytes,
  // the glyph's coverage (rows packed, top first). 0, or 1 when the font
  // cannot give the character or the bitmap is too small (nothing is then
  // written to it). Callers ask without a bitmap first.
  virtual int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) = 0;

  // Renders the glyph into image as a formatARGB buffer of its box: each
  // pixel the colour scaled by its coverage. The font's code on failure,
  // the image then untouched.
  int RenderGlyphImage(ZGLImageObject* image, ZGLGlyphMetrics* metrics, unsigned code, uint32_t argb);
};

}  // namespace ZorvikGL

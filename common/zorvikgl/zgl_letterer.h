// ZorvikGL::ZGLLetterer: lays a UTF-16 text out as letters, one per code
// unit, each with its cell's place in a writable rectangle and an image of
// its glyph; decorates them (body colour or vertical gradient, two borders,
// a drop shadow), merges them into one image or draws them through a paint
// context.
//
// Layout follows the lettering context: horizontal lines or vertical
// columns, fixed or proportional pitch, tab stops, extra space between
// narrow and wide characters, characters that must not begin a line,
// hyphenation of long ASCII words, an indent after wraps, and start, end,
// centre or justified lines. A letterer serves one thread at a time and is
// meant for one layout.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

struct ZGLImageBuffer;
class ZGLFontObject;
class ZGLImageObject;
class ZGLPaintContextInterface;
class ZGLSmartImage;

// The characters that must not begin a line unless the caller says other.
ZORVIK_API extern const char16_t g_szDefaultProhibition[];

// The record that steers a layout. Its stored form is 72 bytes,
// little-endian: the fields from ptNext to maxProhibition in order (68
// bytes), then a zero word in place of strProhibition, which is never
// stored: its holder keeps the list.
struct ZGLLetteringContext {
  static constexpr unsigned kStoredBytes = 72;

  ZGLPoint ptNext;       // the cell origin of the next character; moved by layout
  ZGLRect rectWritable;  // inclusive
  uint16_t typeAlignment;  // of lines ended by a line feed and the last line: 0 start, 1 end, 2 centre, 3 justified
  uint16_t flagVertical;   // bit 0: vertical columns, right to left
  int32_t pitchChar;     // fixed pitch; 0: each character's own advance
  int32_t offsetChar;    // added to every pitch
  int32_t scalePitch;    // 16.16 factor of the pitch before offsetChar
  int32_t widthSpaceToNarrow;  // added where a narrow character follows a wide one
  int32_t widthSpaceToWide;    // added where a wide character follows a narrow one
  int32_t pitchTab;      // 0 or less: 4 x (pitchChar + offsetChar) with a fixed pitch, else 64
  int32_t pitchLine;     // 0: the tallest cell met (the widest in vertical writing)
  int32_t widthIndent;   // of lines that begin after a wrap
  uint32_t minHyphening;    // letters of an ASCII word from which it is hyphenated; 0 never
  uint32_t maxProhibition;  // characters a prohibition may move to the next line
  const char16_t* strProhibition;  // characters that must not begin a line, or null

  // The values users start from: an empty writable area (0, 0, -1, -1),
  // everything else 0 but the pitch scale 1.0, 7 letters for hyphenation,
  // 3 characters of prohibition and the default list.
  ZORVIK_API void SetDefaults();
  // Writes the stored form, one write per field. 1 when a write fell short.
  ZORVIK_API int WriteToFile(SSystem::SFileInterface& file) const;
  // Reads the stored form into every field but strProhibition, one read per
  // field; what the stream does not deliver keeps its value. 1 when the
  // stream ended early. Values are taken as they stand, unchecked.
  ZORVIK_API int ReadFromFile(SSystem::SFileInterface& file);
};

class ZORVIK_API ZGLLetterer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLLetterer, VKLObject)

 public:
  static constexpr uint32_t flagShadow = 1;
  static constexpr uint32_t flagBorder = 2;
  static constexpr uint32_t flagBorder2 = 4;
  static constexpr uint32_t flagBodyGradient = 8;
  // Border widths beyond this are taken as this.
  static constexpr int32_t kMaxBorderWidth = 64;

  struct Decoration {
    uint32_t nFlags;
    uint32_t rgbaBody;  // ARGB; 0xFFFFFFFF is plain white
    int32_t widthBorder;
    uint32_t rgbaBorder;
    uint32_t rgbaShadow;
    ZGLPoint ptShadow;
    int32_t widthBorder2;  // beyond the first border
    uint32_t rgbaBorder2;
    const uint32_t* pBodyColors;  // of the vertical body gradient
    uint32_t countBodyColors;
    int32_t periodBodyColors;     // rows a pass through the colours takes; 0 or less: the image's height
  };

  struct Letter {
    ZGLImageBuffer* pImage;  // one reference; null for blank characters
    int32_t x;               // the cell origin
    int32_t y;
    int32_t originX;         // the image's offset from the cell origin
    int32_t originY;
    int32_t advance;         // the cell's width (a tab's extent)
    int32_t cellHeight;
    char16_t code;           // the UTF-16 code unit
  };

  ZGLLetterer() = default;
  ZGLLetterer(const ZGLLetterer&) = delete;
  ZGLLetterer& operator=(const ZGLLetterer&) = delete;
  ~ZGLLetterer() override;

  // Lays text out after the letters present; the index of the first
  // character not placed because the next line would leave the rectangle
  // (the text's length when all were).
  virtual unsigned LayoutText(ZGLFontObject* font, ZGLLetteringContext* context, const char16_t* text);
  // DecorateLetter on the letters start to start + count - 1 (all from
  // start on for a negative count).
  virtual void DecorateLetters(const Decoration* decoration, unsigned start, int count);
  // Replaces the letters by one letter whose image holds them all. 1,
  // leaving no letters, when none has an image.
  virtual int MergeLetters();
  // Releases the letters from start on.
  virtual void ClearLetters(unsigned start);
  // Makes letter the glyph of code (a code point): metrics, and an 8-bit
  // formatGray image of its coverage when it has ink. A character the font
  // cannot give is an empty letter.
  virtual void CreateLetter(ZGLFontObject* font, Letter* letter, SSystem::SArray<uint8_t>& work, unsigned code);
  // Renders code, decorated, into image; origin and advance of its cell. 0.
  virtual int RenderCharacterImage(ZGLImageObject* image, int origin[2], int* advance, ZGLFontObject* font,
                                   const Decoration* decoration, unsigned code);
  // Places count letters from start along the line beginning at the pen.
  virtual void AlignLine(ZGLLetteringContext* context, int alignment, unsigned start, unsigned count);
  virtual void DecorateLetter(const Decoration* decoration, Letter* letter);
  // A formatGray image becomes a 32-bit formatARGB copy (white, coverage
  // as alpha); other images stay.
  virtual void ConvertLetterToARGB(ZGLImageBuffer** image);
  virtual void FillBody(const Decoration* decoration, ZGLImageBuffer* buffer);
  virtual void FillBorder(const Decoration* decoration, ZGLImageBuffer* buffer);
  virtual void FillBorder2(const Decoration* decoration, ZGLImageBuffer* buffer);
  virtual void FillShadow(const Decoration* decoration, ZGLImageBuffer* buffer);

  // Draws every letter with an image at (x + letter x + originX, y +
  // letter y + originY). 0.
  int DrawLetters(ZGLPaintContextInterface* context, int x, int y);
  // The union of the letters' images (a blank letter's cell) as {x, y, w,
  // h}; {0, 0, 0, 0} without letters.
  void GetBoundingRect(ZGLImageRect* out);
  // The first letter with its own decorated copy of the image (a reference
  // the caller releases). 1 without letters.
  int CopyFirstLetter(Letter* out, const Decoration* decoration);

  unsigned GetLetterCount() const { return m_arrayLetters.GetLength(); }
  const Letter& GetLetter(unsigned index) const { return m_arrayLetters[index]; }

 private:
  class LineLayout;

  SSystem::SArray<Letter> m_arrayLetters;
  SSystem::SArray<ZGLSmartImage*> m_arrayImages;  // owned drawing wrappers, one per letter index
};

}  // namespace ZorvikGL

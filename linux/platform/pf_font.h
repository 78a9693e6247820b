// Outline fonts of the system: a face found by family name and rendered at a
// cell height, glyph by glyph, as coverage levels.
//
// A family name is looked up in a small table of well-known faces first
// (the Japanese system faces the engine asks for by default), then matched
// by fontconfig with the family and the Japanese language, so a missing
// family falls back to what the system would show for Japanese text. Faces
// come from one font configuration for the process, loaded on first use
// from what FONTCONFIG_FILE names at that moment (or the system's own).
//
// A SystemFont serves one thread at a time; separate fonts may be used on
// separate threads.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct SystemFontRequest {
  const char* family;  // UTF-8
  int32_t cellHeight;  // pixels from the top of the highest to the bottom of the lowest glyph of the face
  bool bold;
  bool italic;
};

struct SystemFontMetrics {
  int32_t ascent;   // ascent + descent = the cell height asked for
  int32_t descent;
  int32_t leading;  // external leading
};

// One rendered glyph. The image's top-left pixel lies originX pixels right
// of the pen and top pixels above the baseline.
struct SystemGlyph {
  int32_t advance;  // pen advance in whole pixels
  int32_t originX;
  int32_t top;
  int32_t width;
  int32_t height;
  const uint8_t* levels;  // width × height bytes, rows packed, top first; valid until the next render
};

enum SystemGlyphMode {
  glyphGray64,  // levels 0 (none) to 64 (full)
  glyphMono     // levels 0 or 1, rendered without anti-aliasing
};

class ZORVIK_API SystemFont {
 public:
  SystemFont();
  ~SystemFont();
  SystemFont(const SystemFont&) = delete;
  SystemFont& operator=(const SystemFont&) = delete;

  // Opens the face the request resolves to at its cell height (closing the
  // one before). False when no face is found or the height is not positive.
  bool Open(const SystemFontRequest& request);
  void Close();
  bool IsOpen() const;
  // The family of the opened face (UTF-8), "" while closed.
  const char* GetFamily() const;
  const SystemFontMetrics& GetMetrics() const;
  // Renders the glyph of a Unicode code point (one the face lacks renders
  // its missing-glyph box), or gives it from the font's cache of glyphs
  // rendered before (8 MiB at most). A blank glyph has width and height 0.
  // False while closed or when the face cannot render it.
  bool RenderGlyph(uint32_t codePoint, SystemGlyphMode mode, SystemGlyph* out);

  // Calls add for each font family of the system (UTF-8, each once, sorted
  // by byte order).
  static void EnumerateFamilies(void (*add)(const char* family, void* user), void* user);

 private:
  struct Face;
  Face* m_pFace = nullptr;
};

}  // namespace ZPlatform

// ZorvikGL::ZGLWindowsFont: a font of the system, rendered from its outlines.
// The style's size is the cell height: ascent + descent of the face fill it.
// Anti-aliased glyphs come as 65 coverage levels mapped to 0-255; with
// styleSuperSample they are rendered at twice the size and reduced by 2 x 2
// blocks aligned on the double-size grid; styleNoSmooth renders 0 and 255.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_font_object.h"

namespace ZPlatform {
class SystemFont;
}

namespace ZorvikGL {

class ZORVIK_API ZGLWindowsFont : public ZGLFontObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowsFont, ZGLFontObject)

 public:
  ZGLWindowsFont();
  ZGLWindowsFont(const ZGLWindowsFont&) = delete;
  ZGLWindowsFont& operator=(const ZGLWindowsFont&) = delete;
  ~ZGLWindowsFont() override;

  // Selects the face of the style; 0 also when no face could be opened,
  // which GetMetrics then answers with 1.
  int SetStyle(const ZGLFontStyle* style) override;
  // Only UTF-16 code units and code points reach the face; a surrogate
  // unit alone is a blank glyph without advance.
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) override;

  // The family of the selected face (UTF-8), "" without one.
  const char* GetFaceFamily() const;
  // Coverage of a gray level 0-64: 63 and 64 are both full.
  static uint8_t GrayLevelCoverage(unsigned level);

 private:
  struct TextMetrics {
    int32_t ascent;
    int32_t descent;
    int32_t leading;
    int32_t height;
  };

  // Writes the coverage of the levels of a glyph of the rendered size,
  // reduced by 2 x 2 blocks with super-sampling.
  void WriteCoverage(uint8_t* bitmap, const ZGLGlyphMetrics& rendered, const uint8_t* levels) const;

  ZPlatform::SystemFont* m_pSystemFont;
  TextMetrics m_textMetrics = {};
  bool m_bSmooth = true;
  bool m_bSuperSample = false;
};

}  // namespace ZorvikGL

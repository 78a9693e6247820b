// ZorvikGL::ZGLWindowsFont over the system's outline fonts.
#include "linux/zorvikgl/zgl_windows_font.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "linux/platform/pf_font.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowsFont, "ZorvikGL::ZGLWindowsFont", ZGLFontObject)

namespace {

constexpr unsigned kLastCodePoint = 0x10FFFF;

bool IsSurrogateUnit(unsigned code) { return code >= 0xD800 && code <= 0xDFFF; }

}  // namespace

ZGLWindowsFont::ZGLWindowsFont() : m_pSystemFont(new ZPlatform::SystemFont) {}

ZGLWindowsFont::~ZGLWindowsFont() { delete m_pSystemFont; }

int ZGLWindowsFont::SetStyle(const ZGLFontStyle* style) {
  m_pSystemFont->Close();
  m_textMetrics = {};
  if (style == nullptr) {
    return 0;
  }
  m_bSmooth = (style->nStyles & styleNoSmooth) == 0;
  m_bSuperSample = m_bSmooth && (style->nStyles & styleSuperSample) != 0;
  ZGLLogFont logFont;
  ZGLFontStyle::ToLogFont(style, &logFont);
  if (m_bSuperSample) {
    logFont.lfHeight *= 2;
    logFont.lfWidth *= 2;
  }
  const ZPlatform::SystemFontRequest request = {logFont.strFace.GetMultiByte(), logFont.lfHeight,
                                                logFont.lfWeight >= 700, logFont.lfItalic};
  if (m_pSystemFont->Open(request)) {
    const ZPlatform::SystemFontMetrics& metrics = m_pSystemFont->GetMetrics();
    m_textMetrics = {metrics.ascent, metrics.descent, metrics.leading, metrics.ascent + metrics.descent};
  }
  return 0;
}

uint8_t ZGLWindowsFont::GrayLevelCoverage(unsigned level) {
  return static_cast<uint8_t>(std::min(255u, level * 255 / 63));
}

const char* ZGLWindowsFont::GetFaceFamily() const { return m_pSystemFont->GetFamily(); }

int ZGLWindowsFont::GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) {
  if (!m_pSystemFont->IsOpen() || metrics == nullptr || code > kLastCodePoint) {
    return 1;
  }
  *metrics = {};
  metrics->ascent = m_textMetrics.ascent;
  metrics->descent = m_textMetrics.descent;
  metrics->leading = m_textMetrics.leading;
  metrics->cellHeight = m_textMetrics.height;
  ZPlatform::SystemGlyph glyph = {};
  if (!IsSurrogateUnit(code)) {
    const ZPlatform::SystemGlyphMode mode = m_bSmooth ? ZPlatform::glyphGray64 : ZPlatform::glyphMono;
    if (!m_pSystemFont->RenderGlyph(code, mode, &glyph)) {
      return 1;
    }
    metrics->advance = glyph.advance;
    if (glyph.width > 0) {
      metrics->originX = glyph.originX;
      metrics->originY = m_textMetrics.ascent - glyph.top;
      metrics->boxWidth = glyph.width;
      metrics->boxHeight = glyph.height;
    }
  }
  ZGLGlyphMetrics rendered = *metrics;
  if (m_bSuperSample) {
    metrics->ascent /= 2;
    metrics->descent /= 2;
    metrics->leading /= 2;
    metrics->cellHeight /= 2;
    metrics->advance /= 2;
    // The 2 x 2 blocks align with even coordinates of the double-size grid.
    const int32_t ox = rendered.originX;
    const int32_t oy = rendered.originY;
    metrics->originX = ox >> 1;
    metrics->originY = oy >> 1;
    metrics->boxWidth = rendered.boxWidth == 0 ? 0 : ((ox + rendered.boxWidth + 1) >> 1) - (ox >> 1);
    metrics->boxHeight = rendered.boxHeight == 0 ? 0 : ((oy + rendered.boxHeight + 1) >> 1) - (oy >> 1);
  }
  if (bitmap == nullptr) {
    return 0;
  }
  if (static_cast<uint64_t>(size) < static_cast<uint64_t>(metrics->boxWidth) * metrics->boxHeight) {
    return 1;
  }
  WriteCoverage(bitmap, rendered, glyph.levels);
  return 0;
}

void ZGLWindowsFont::WriteCoverage(uint8_t* bitmap, const ZGLGlyphMetrics& rendered, const uint8_t* levels) const {
  const int32_t width = rendered.boxWidth;
  const int32_t height = rendered.boxHeight;
  if (width == 0 || height == 0) {
    return;
  }
  if (!m_bSmooth) {
    for (int64_t i = 0; i < int64_t{width} * height; ++i) {
      bitmap[i] = levels[i] != 0 ? 255 : 0;
    }
    return;
  }
  if (!m_bSuperSample) {
    static const auto kCoverage = [] {
      std::array<uint8_t, 65> table{};
      for (unsigned level = 0; level <= 64; ++level) {
        table[level] = GrayLevelCoverage(level);
      }
      return table;
    }();
    for (int64_t i = 0; i < int64_t{width} * height; ++i) {
      bitmap[i] = kCoverage[std::min<uint8_t>(levels[i], 64)];
    }
    return;
  }
  // Output pixel (x, y) sums the levels of the double-size pixels
  // 2x - (ox & 1) + {0, 1}, 2y - (oy & 1) + {0, 1} inside the glyph.
  const int32_t ox = rendered.originX;
  const int32_t oy = rendered.originY;
  const int32_t outWidth = ((ox + width + 1) >> 1) - (ox >> 1);
  const int32_t outHeight = ((oy + height + 1) >> 1) - (oy >> 1);
  for (int32_t y = 0; y < outHeight; ++y) {
    for (int32_t x = 0; x < outWidth; ++x) {
      unsigned sum = 0;
      for (int32_t sy = 2 * y - (oy & 1); sy <= 2 * y - (oy & 1) + 1; ++sy) {
        for (int32_t sx = 2 * x - (ox & 1); sx <= 2 * x - (ox & 1) + 1; ++sx) {
          if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
            sum += levels[sy * width + sx];
          }
        }
      }
      bitmap[y * outWidth + x] = static_cast<uint8_t>(std::min(255u, sum));
    }
  }
}

}  // namespace ZorvikGL

// Helpers of the font tests: the private font configuration (DejaVu Sans and
// the IPA Gothic faces only, whatever the machine has) and glyph queries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "support/source_path.h"

namespace font_test {

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kIpaPGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
inline constexpr const char* kIpaGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The process loads its font configuration once, on first use: every font
// test names the private one before that.
inline void UsePrivateFontConfig() {
  static const bool set = [] {
    static const std::string path = ZorvikTest::SourcePath("tests/data/zorvikgl/fonts.conf");
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
    return true;
  }();
  (void)set;
}

// The graphics library started (font aliases registered) around each test.
class FontFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UsePrivateFontConfig(); }
  void SetUp() override { ZorvikGL::Initialize(); }
  void TearDown() override { ZorvikGL::Finalize(); }
};

struct Glyph {
  int result = 1;
  ZorvikGL::ZGLGlyphMetrics metrics = {};
  std::vector<uint8_t> coverage;
};

// The metrics and the coverage of one character, queried as callers do.
inline Glyph ReadGlyph(ZorvikGL::ZGLFontObject& font, unsigned code) {
  Glyph glyph;
  glyph.result = font.GetMetrics(nullptr, 0, &glyph.metrics, code);
  if (glyph.result != 0) {
    return glyph;
  }
  glyph.coverage.resize(static_cast<size_t>(glyph.metrics.boxWidth) * glyph.metrics.boxHeight);
  glyph.result = font.GetMetrics(glyph.coverage.data(), static_cast<unsigned>(glyph.coverage.size()),
                                 &glyph.metrics, code);
  return glyph;
}

inline ZorvikGL::ZGLFontStyle Style(const char16_t* face, int size, uint32_t styles = 0) {
  return ZorvikGL::ZGLFontStyle{styles, size, face};
}

}  // namespace font_test

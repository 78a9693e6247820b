// The letterer against cairo with FreeType: the same 2,000-character
// Japanese text (with some Latin) laid out in lines of 1,152 pixels at a
// 24-pixel cell and drawn into a 32-bit image. The letterer renders every
// glyph of the layout from the face (IPA P Gothic, the default face) and
// draws the letters through a paint context; cairo shapes the text with
// cairo_scaled_font_text_to_glyphs, breaks the lines by the glyphs'
// positions and draws them with cairo_show_glyphs on an image surface (its
// glyph cache warm after the first run). The decorated case adds a
// two-pixel border and a drop shadow to every letter.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <string>
#include <vector>

#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_context.h"

// Parsing the system's font configuration leaves fontconfig's own blocks
// unreachable until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

constexpr int kCell = 24;
constexpr int kLineWidth = 1152;
constexpr int kLinePitch = 32;
constexpr int kTargetWidth = 1200;
constexpr int kTargetHeight = 1600;
constexpr const char* kFacePath = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string piece =
        u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        u"ニャーニャー泣いていた事だけは記憶している。The cat has no name yet. ";
    std::u16string all;
    while (all.size() < 2000) {
      all += piece;
    }
    all.resize(2000);
    return all;
  }();
  return text;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct EngineStage {
  ZorvikGL::ZGLFont font;
  ZorvikGL::ZGLMultiImage target;
  ZorvikGL::ZGLPaintContext painter;
  EngineStage() {
    ZorvikGL::Initialize();
    const ZorvikGL::ZGLFontStyle style = {0, kCell, u"Default"};
    font.SetStyle(&style);
    target.CreateBuffer(kTargetWidth, kTargetHeight, ZorvikGL::formatARGB, 32);
    painter.AttachTargetImage(&target, nullptr, nullptr);
  }
  ~EngineStage() {
    painter.DetachTargetImage();
    ZorvikGL::Finalize();
  }
};

void BM_Letterer(benchmark::State& state) {
  EngineStage stage;
  const bool decorated = state.range(0) != 0;
  ZorvikGL::ZGLLetterer::Decoration decoration = {};
  decoration.nFlags = ZorvikGL::ZGLLetterer::flagBorder | ZorvikGL::ZGLLetterer::flagShadow;
  decoration.rgbaBody = 0xFFFFFFFF;
  decoration.widthBorder = 2;
  decoration.rgbaBorder = 0xFF000000;
  decoration.rgbaShadow = 0x80000000;
  decoration.ptShadow = {3, 3};
  unsigned letters = 0;
  for (auto _ : state) {
    ZorvikGL::ZGLLetteringContext context;
    context.SetDefaults();
    context.rectWritable = {0, 0, kLineWidth - 1, kTargetHeight - 1};
    context.pitchLine = kLinePitch;
    ZorvikGL::ZGLLetterer letterer;
    letters = letterer.LayoutText(&stage.font, &context, Text().c_str());
    if (decorated) {
      letterer.DecorateLetters(&decoration, 0, -1);
    }
    letterer.DrawLetters(&stage.painter, 0, 0);
    stage.painter.Finish();
  }
  state.counters["placed"] = letters;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
}

// The em size that makes the face's cell (its Windows ascent and descent)
// kCell pixels, as the engine sizes it.
double EmSize(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return static_cast<double>(kCell) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
}

void BM_Cairo(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFacePath, 0, &face) != 0) {
    state.SkipWithError("no IPA P Gothic");
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTargetWidth, kTargetHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, EmSize(face));
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
  const std::string text = Utf8(Text());
  for (auto _ : state) {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_scaled_font_text_to_glyphs(scaled, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count,
                                     nullptr, nullptr, nullptr);
    double lineStart = 0;
    int line = 0;
    for (int i = 0; i < count; ++i) {
      const double next = i + 1 < count ? glyphs[i + 1].x : glyphs[i].x + kCell;
      if (next - lineStart > kLineWidth) {
        lineStart = glyphs[i].x;
        ++line;
      }
      glyphs[i].x -= lineStart;
      glyphs[i].y = 20.0 + line * kLinePitch;
    }
    cairo_show_glyphs(cr, glyphs, count);
    cairo_surface_flush(surface);
    cairo_glyph_free(glyphs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
  cairo_destroy(cr);
  cairo_font_face_destroy(fontFace);
  cairo_surface_destroy(surface);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(BM_Letterer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();

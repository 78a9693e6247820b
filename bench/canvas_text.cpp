// Canvas text against Pango: a 2,000-character Japanese block (IPA Gothic,
// 20 pixels) wrapped at 800 pixels with a 2-pixel outline and a drop shadow
// offset by (2, 2). The canvas text controller lays it out, decorates it and
// renders it into a new image each run; Pango lays out the same text in a
// new layout with character wrapping and cairo draws it on an image surface
// of the same size: the shadow (the text's path filled and stroked, offset),
// then the outline (the path stroked 4 pixels wide) and the text filled.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikglx/render/zglx3d_canvas_text_controller.h"

// Parsing the system's font configuration leaves fontconfig's own blocks
// unreachable until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

namespace {

constexpr int kCharacters = 2000;
constexpr int kFontSize = 20;
constexpr int kLineWidth = 800;
constexpr int kOutline = 2;
constexpr int kShadow = 2;

const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string piece =
        u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        u"ニャーニャー泣いていた事だけは記憶している。";
    std::u16string all;
    while (all.size() < kCharacters) {
      all += piece;
    }
    all.resize(kCharacters);
    return all;
  }();
  return text;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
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

void BM_CanvasText(benchmark::State& state) {
  ZorvikGL::Initialize();
  {
    ZorvikGL::S3DCanvasTextController text;
    using T = ZorvikGL::S3DCanvasTextController;
    text.SetCommandParameter(T::rowText, Text().c_str());
    text.SetCommandParameter(T::rowFont, u"IPAGothic");
    text.SetIntegerParameter(T::rowFontSize, kFontSize);
    text.SetIntegerParameter(T::rowLineWidth, kLineWidth);
    text.SetIntegerParameter(T::rowBorderWidth1, kOutline);
    text.SetScalarParameter(T::rowShadowAlpha, 1.0);
    text.SetIntegerParameter(T::rowShadowOffsetX, kShadow);
    text.SetIntegerParameter(T::rowShadowOffsetY, kShadow);
    int width = 0, height = 0;
    for (auto _ : state) {
      text.UpdateTextImage();
      width = text.GetTextImage() != nullptr ? text.GetTextImage()->GetWidth() : 0;
      height = text.GetTextImage() != nullptr ? text.GetTextImage()->GetHeight() : 0;
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
  }
  ZorvikGL::Finalize();
}

void BM_Pango(benchmark::State& state) {
  const std::string text = Utf8(Text());
  PangoFontDescription* font = pango_font_description_from_string("IPAGothic 20px");
  int width = 0, height = 0;
  for (auto _ : state) {
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* probe = cairo_create(measure);
    PangoLayout* layout = pango_cairo_create_layout(probe);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, kLineWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_get_pixel_size(layout, &width, &height);
    const int w = width + 2 * kOutline + kShadow + 2, h = height + 2 * kOutline + kShadow + 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    pango_cairo_update_layout(cr, layout);
    cairo_set_line_width(cr, 2 * kOutline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The shadow of the outlined text.
    cairo_move_to(cr, kOutline + 1 + kShadow, kOutline + 1 + kShadow);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // The outline, then the text.
    cairo_move_to(cr, kOutline + 1, kOutline + 1);
    pango_cairo_layout_path(cr, layout);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(layout);
    cairo_destroy(probe);
    cairo_surface_destroy(measure);
  }
  pango_font_description_free(font);
  state.counters["width"] = width;
  state.counters["height"] = height;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
}

}  // namespace

BENCHMARK(BM_CanvasText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond)->UseRealTime();

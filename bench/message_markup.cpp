// Message markup against Pango: a 20,000-character text of Japanese and
// Latin whose font changes every 50 characters (IPA P Gothic and IPA
// Gothic, 20 and 24 pixels by turns) laid out in lines of 1,600 pixels and
// drawn into a 32-bit image. The message sprite parses its markup, lays it
// out into items, shows them all and is drawn through a paint context; Pango
// parses the same text as its own markup ("span" with a font description
// in pixels), lays it out with word and character wrapping and draws it
// with cairo on an image surface. Each run makes a new message and a new
// Pango layout.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"

// Parsing the system's font configuration leaves fontconfig's own blocks
// unreachable until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

namespace {

constexpr int kCharacters = 20000;
constexpr int kRun = 50;
constexpr int kLineWidth = 1600;
constexpr int kLinePitch = 32;
constexpr int kTargetWidth = 1600;
constexpr int kTargetHeight = 9600;

const char16_t* const kFaces[] = {u"IPAPGothic", u"IPAGothic"};
const int kSizes[] = {20, 24};

// The text: Japanese prose with a Latin sentence, 20,000 characters.
const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string piece =
        u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        u"ニャーニャー泣いていた事だけは記憶している。The cat has no name yet, and it does not know where "
        u"it was born. ";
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

// The runs of the text, each in its face and size, in the message markup.
const std::u16string& MessageMarkup() {
  static const std::u16string markup = [] {
    std::u16string all;
    for (int i = 0; i * kRun < kCharacters; ++i) {
      all += u"<font face=\"";
      all += kFaces[i % 2];
      all += u"\" size=\"";
      all += kSizes[(i / 2) % 2] == 20 ? u"20" : u"24";
      all += u"\">";
      all += Text().substr(static_cast<size_t>(i) * kRun, kRun);
      all += u"</font>";
    }
    return all;
  }();
  return markup;
}

// The same runs in Pango's markup.
const std::string& PangoMarkup() {
  static const std::string markup = [] {
    std::string all;
    for (int i = 0; i * kRun < kCharacters; ++i) {
      all += "<span font_desc=\"";
      all += Utf8(kFaces[i % 2]);
      all += kSizes[(i / 2) % 2] == 20 ? " 20px" : " 24px";
      all += "\">";
      all += Utf8(Text().substr(static_cast<size_t>(i) * kRun, kRun));
      all += "</span>";
    }
    return all;
  }();
  return markup;
}

struct EngineStage {
  ZorvikGL::ZGLMultiImage target;
  ZorvikGL::ZGLPaintContext painter;
  EngineStage() {
    ZorvikGL::Initialize();
    target.CreateBuffer(kTargetWidth, kTargetHeight, ZorvikGL::formatARGB, 32);
    painter.AttachTargetImage(&target, nullptr, nullptr);
  }
  ~EngineStage() {
    painter.DetachTargetImage();
    ZorvikGL::Finalize();
  }
};

void BM_MessageSprite(benchmark::State& state) {
  EngineStage stage;
  ZorvikGL::ZGLSpriteText::TextStyle style;
  style.font = {0, 20, kFaces[0]};
  style.context.rectWritable = {0, 0, kLineWidth - 1, kTargetHeight - 1};
  style.context.pitchLine = kLinePitch;
  unsigned items = 0;
  for (auto _ : state) {
    ZorvikGL::ZGLSpriteMessage message;
    message.SetTextStyle(style);
    message.AddMessageXML(MessageMarkup().c_str());
    message.FlushMessage();
    message.Draw(&stage.painter, nullptr, ZorvikGL::ZGLSprite::viewMono);
    stage.painter.Finish();
    items = message.GetMessageCharacterCount();
  }
  state.counters["items"] = items;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
}

void BM_Pango(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTargetWidth, kTargetHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  int lines = 0;
  for (auto _ : state) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_width(layout, kLineWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_markup(layout, PangoMarkup().data(), static_cast<int>(PangoMarkup().size()));
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

BENCHMARK(BM_MessageSprite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lays out and draws a Japanese and a Latin paragraph with the letterer into
// a PNG file to look at:
//   demo_lettering [out.png]   (lettering.png by default)
// From the top: a vertical gradient ground; a Japanese paragraph in the
// default face, justified, with a black border, a blue outer border and a
// drop shadow; a Latin paragraph in DejaVu Sans with a colour gradient body,
// hyphenated; a vertical column of Japanese text at the right.
#include <cstdio>

#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "demo_png.h"

// Parsing the system's font configuration leaves fontconfig's own blocks
// unreachable until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using namespace ZorvikGL;

constexpr int kPageWidth = 900;
constexpr int kPageHeight = 620;

void PaintGround(ZGLImageObject& target) {
  ZGLImageInfo info{};
  uint8_t* pixels = target.LockBuffer(&info, lockWrite, nullptr);
  for (int y = 0; y < info.height; ++y) {
    const uint32_t shade = static_cast<uint32_t>(200 - y * 120 / info.height);
    const uint32_t pixel = 0xFF000000 | shade << 16 | (shade + 20) << 8 | 255;
    auto* row = reinterpret_cast<uint32_t*>(pixels + int64_t{y} * info.pitchLine);
    for (int x = 0; x < info.width; ++x) {
      row[x] = pixel;
    }
  }
  target.UnlockBuffer(lockWrite);
}

void DrawParagraph(ZGLPaintContextInterface& painter, const char16_t* face, int size, const char16_t* text,
                   const ZGLRect& rect, uint16_t vertical, const ZGLLetterer::Decoration& decoration) {
  ZGLFont font;
  const ZGLFontStyle style = {0, size, face};
  font.SetStyle(&style);
  ZGLLetteringContext context;
  context.SetDefaults();
  context.rectWritable = rect;
  context.flagVertical = vertical;
  context.ptNext = {vertical != 0 ? rect.right - size : rect.left, rect.top};
  context.pitchLine = size + size / 3;
  context.widthIndent = vertical != 0 ? 0 : size;
  ZGLLetterer letterer;
  letterer.LayoutText(&font, &context, text);
  letterer.DecorateLetters(&decoration, 0, -1);
  letterer.DrawLetters(&painter, 0, 0);
}

void PaintPage(ZGLPaintContextInterface& painter) {
  ZGLLetterer::Decoration bordered = {};
  bordered.nFlags = ZGLLetterer::flagBorder | ZGLLetterer::flagBorder2 | ZGLLetterer::flagShadow;
  bordered.rgbaBody = 0xFFFFFFFF;
  bordered.widthBorder = 2;
  bordered.rgbaBorder = 0xFF101010;
  bordered.widthBorder2 = 2;
  bordered.rgbaBorder2 = 0xFF2050C0;
  bordered.rgbaShadow = 0x80000000;
  bordered.ptShadow = {4, 4};
  DrawParagraph(painter, u"Default", 30,
                u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
                u"ニャーニャー泣いていた事だけは記憶している。「吾輩はここで始めて人間というものを見た。」",
                {30, 30, 700, 300}, 0, bordered);

  static const uint32_t kBodyColors[] = {0xFFFFE040, 0xFFFF6020, 0xFFC02080};
  ZGLLetterer::Decoration gradient = {};
  gradient.nFlags = ZGLLetterer::flagBodyGradient | ZGLLetterer::flagBorder;
  gradient.widthBorder = 1;
  gradient.rgbaBorder = 0xFF000000;
  gradient.pBodyColors = kBodyColors;
  gradient.countBodyColors = 3;
  DrawParagraph(painter, u"DejaVu Sans", 26,
                u"Typesetting anthropomorphically characterised cats: a sufficiently extraordinary "
                u"experiment in internationalisation, where every line is justified and long words "
                u"are hyphenated without losing a single character.",
                {30, 330, 700, 600}, 0, gradient);

  ZGLLetterer::Decoration shadowed = bordered;
  shadowed.widthBorder2 = 0;
  shadowed.nFlags = ZGLLetterer::flagBorder | ZGLLetterer::flagShadow;
  DrawParagraph(painter, u"FixedDefault", 28, u"縦書きの文章は右から左へ流れます。", {730, 30, 880, 600}, 1,
                shadowed);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "lettering.png";
  ZorvikGL::Initialize();
  int status = 1;
  {
    ZGLMultiImage target;
    if (target.CreateBuffer(kPageWidth, kPageHeight, formatARGB, 32) == 0) {
      PaintGround(target);
      ZGLPaintContext painter;
      if (painter.AttachTargetImage(&target, nullptr, nullptr) == 0) {
        PaintPage(painter);
        painter.Finish();
        painter.DetachTargetImage();
        status = demo::WritePng(target, path) ? 0 : 1;
      }
    }
  }
  ZorvikGL::Finalize();
  if (status == 0) {
    std::printf("%s\n", path);
  } else {
    std::fprintf(stderr, "demo_lettering: could not draw or write %s\n", path);
  }
  return status;
}

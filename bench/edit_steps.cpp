// Edit steps in a laid-out edit sprite: what a step costs in a long text
// against what it costs in a short one. An edit of 480 x 320 pixels (DejaVu
// Sans at 16 pixels, lines wrapped at the width, 20 rows in view) holds
// prose in lines of 59 characters and a line end; 1,000 steps walk along
// the text, 7 characters on each time: the caret is put there and a letter
// typed, a letter deleted with Backspace, or (twice) three letters selected
// and replaced by three others, in turn, so the text keeps its length; the
// steps keep off line ends, so its lines stay as they are. The same steps
// run on a text of 10,000 characters and on one of 100, in the same
// process; each run of 1,000 steps starts from the text set and laid out
// anew outside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

// Parsing the system's font configuration leaves fontconfig's own blocks
// unreachable until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using ZorvikGL::ZGLSpriteEdit;

constexpr unsigned kSteps = 1000;
constexpr unsigned kStride = 7;
constexpr uint64_t kBackspace = 0x08;

std::u16string Prose(size_t length) {
  const std::u16string words = u"the quick brown fox jumps over the lazy dog while an edit lays its lines out ";
  std::u16string text;
  while (text.size() < length) {
    text += text.size() % 60 == 59 ? u'\n' : words[text.size() % words.size()];
  }
  return text;
}

unsigned Lines(const std::u16string& text) {
  return 1 + static_cast<unsigned>(std::count(text.begin(), text.end(), u'\n'));
}

// The next place kStride on (from the start again near the end) with no
// line end among the two units before it and the four after (the steps
// before may have moved the text by one unit): the steps never join lines.
unsigned NextPlace(const std::u16string& text, unsigned at) {
  const unsigned room = static_cast<unsigned>(text.size()) - 6;
  at = (at + kStride) % room + 2;
  while (text.find(u'\n', at - 2) < at + 4) {
    at = at % room + 2;
  }
  return at;
}

void BM_EditSteps(benchmark::State& state) {
  ZorvikGL::Initialize();
  const size_t length = static_cast<size_t>(state.range(0));
  {
    ZGLSpriteEdit edit;
    edit.CreateBuffer(480, 320, 0, 32, 0, false, false, 0);
    ZGLSpriteEdit::EditStyle style;
    style.text.font = {0, 16, u"DejaVu Sans"};
    edit.SetEditStyle(style);
    const std::u16string text = Prose(length);
    for (auto _ : state) {
      state.PauseTiming();
      edit.SetText(text.c_str());
      state.ResumeTiming();
      unsigned at = 0;
      for (unsigned step = 0; step < kSteps; ++step) {
        at = NextPlace(text, at);
        switch (step % 4) {
          case 0:
            edit.SetSelection(at, at);
            edit.OnChar(u'x');
            break;
          case 1:
            edit.SetSelection(at, at);
            edit.OnKeyDown(kBackspace, 0);
            break;
          default:
            edit.SetSelection(at, at + 3);
            edit.InsertText(step % 4 == 2 ? u"abc" : u"def");
        }
      }
    }
    if (edit.GetTextLength() != length || edit.GetLineCount() != Lines(text)) {
      state.SkipWithError("the steps changed the text's length or its lines");
    }
    state.counters["blocks"] = static_cast<double>(edit.GetLineCache().size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
  ZorvikGL::Finalize();
}

BENCHMARK(BM_EditSteps)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

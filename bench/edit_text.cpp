// Typing into the edit sprite against GTK 3's text buffer: a text of 1 MiB
// (1,048,576 ASCII units, prose with an LF every 72: GTK takes a CR and an
// LF inserted apart as two line ends, the edit as one) inserted one unit at
// a time at the caret, the typed run kept as one undo step, then undone.
// The edit takes each unit through InsertText (the path of a typed
// character, with its undo record merged into the run); the buffer takes
// it through gtk_text_buffer_insert_interactive_at_cursor inside one
// user action. GTK 3's buffer has no undo of its own: what an undo manager
// does with that user action, deleting the inserted range, is its undo.
// Each run starts from an empty edit and a new buffer.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

// GTK's type system and GLib's caches stay allocated until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libglib\nleak:libgobject\nleak:libgdk\n";
}

namespace {

constexpr size_t kUnits = size_t{1} << 20;
constexpr size_t kLineUnits = 72;

const std::string& Text() {
  static const std::string text = [] {
    const std::string words = "the quick brown fox jumps over the lazy dog while typing a long text ";
    std::string all;
    size_t column = 0;
    while (all.size() < kUnits) {
      if (column == kLineUnits - 1) {
        all += "\n";
        column = 0;
        continue;
      }
      all += words[all.size() % words.size()];
      ++column;
    }
    all.resize(kUnits);
    return all;
  }();
  return text;
}

void BM_EditSprite(benchmark::State& state) {
  SSystem::Initialize();
  const std::string& text = Text();
  unsigned lines = 0;
  for (auto _ : state) {
    ZorvikGL::ZGLSpriteEdit edit;
    char16_t unit[2] = {0, 0};
    for (const char c : text) {
      unit[0] = static_cast<char16_t>(c);
      edit.InsertText(unit);
    }
    lines = edit.GetLineCount();
    while (edit.CanUndo()) {
      edit.Undo();
    }
    if (edit.GetText().GetLength() != 0 || edit.GetRedoCount() != 1) {
      state.SkipWithError("the typed run was not one undo step");
    }
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUnits));
  SSystem::Finalize();
}

void BM_GtkTextBuffer(benchmark::State& state) {
  const std::string& text = Text();
  int lines = 0;
  for (auto _ : state) {
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    gtk_text_buffer_begin_user_action(buffer);
    for (const char& c : text) {
      gtk_text_buffer_insert_interactive_at_cursor(buffer, &c, 1, TRUE);
    }
    gtk_text_buffer_end_user_action(buffer);
    lines = gtk_text_buffer_get_line_count(buffer);
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &start, &end);
    gtk_text_buffer_end_user_action(buffer);
    if (gtk_text_buffer_get_char_count(buffer) != 0) {
      state.SkipWithError("the buffer kept text");
    }
    g_object_unref(buffer);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUnits));
}

BENCHMARK(BM_EditSprite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTextBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

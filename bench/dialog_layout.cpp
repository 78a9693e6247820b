// Laying out a custom dialog of 1000 controls: the engine's pure row layout
// over measured sizes, against a GtkGrid of the same controls laid out by GTK
// itself (its size request and allocation), once with the controls' sizes
// GTK keeps and once with every control measured again. The GTK side needs a
// display (scripts/desktop-session.sh); without one it is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/s_custom_dialog.h"
#include "common/system/s_custom_dialog_layout.h"

namespace {

using SSystem::SCustomDialog;
using SSystem::SCustomDialogLayout;

// Times the placing of a synthetic dialog's controls, once as plain arithmetic over fixed sizes
// and once with real GTK widgets. DialogLayoutCells prepares the input for LayoutItems, while
// MakeGtkLayoutGrid builds a widget tree that LayOutGtkGrid then lays out again on every pass.
// Building either input happens before the timed loop. Both benchmarks count this many items per
// pass, so their items per second can be compared.
constexpr int kDialogLayoutItems = 1000;
constexpr int kDialogLayoutColumns = 5;

// Rows of a label, an edit field, a button, a check box and a radio button;
// a group box around every tenth row.
std::vector<SCustomDialogLayout::Cell> DialogLayoutCells() {
  static const int32_t kTypes[kDialogLayoutColumns] = {SCustomDialog::itemText, SCustomDialog::itemEdit,
                                                       SCustomDialog::itemButton, SCustomDialog::itemCheck,
                                                       SCustomDialog::itemRadio};
  static const int32_t kSizes[kDialogLayoutColumns][2] = {{72, 18}, {64, 34}, {80, 34}, {90, 24}, {70, 24}};
  std::vector<SCustomDialogLayout::Cell> cells;
  // Here i counts controls without the group boxes, so a box shifts no column. Ten rows give 51
  // cells; the 1000 cells come to 19 boxes and 981 controls, ending with the label of row 196.
  for (int i = 0; static_cast<int>(cells.size()) < kDialogLayoutItems; ++i) {
    const int column = i % kDialogLayoutColumns;
    const int row = i / kDialogLayoutColumns;
    // The box goes in ahead of its row's label, first at i = 45 (row 9), and the radio button at i
    // = 49 closes it through flagEndOfGroupBox. Each box therefore holds exactly one row.
    if (column == 0 && row % 10 == 9) {
      cells.push_back({SCustomDialog::itemGroupBox, SCustomDialog::flagEndOfLine, 100, 20});
    }
    uint32_t flags = column == kDialogLayoutColumns - 1 ? uint32_t{SCustomDialog::flagEndOfLine} : 0u;
    if (column == kDialogLayoutColumns - 1 && row % 10 == 9) {
      flags |= SCustomDialog::flagEndOfGroupBox;
    }
    if (column == 1) {
      flags |= SCustomDialog::flagArrangeCol1;
    }
    cells.push_back({kTypes[column], flags, kSizes[column][0], kSizes[column][1]});
  }
  // A pass can add two cells, a box and a label, and so overshoot by one; this trims the surplus.
  // With the present constants the loop ends at exactly 1000.
  cells.resize(kDialogLayoutItems);
  return cells;
}

void BM_PureLayout(benchmark::State& state) {
  const std::vector<SCustomDialogLayout::Cell> cells = DialogLayoutCells();
  // One rectangle per cell, allocated ahead of the loop so that the timing leaves this allocation
  // out.
  std::vector<SCustomDialogLayout::Rect> rects(cells.size());
  int32_t client[2];
  for (auto _ : state) {
    SCustomDialogLayout::LayoutItems(cells.data(), static_cast<unsigned>(cells.size()), rects.data(), client);
    benchmark::DoNotOptimize(rects.data());
    benchmark::DoNotOptimize(client);
  }
  state.SetItemsProcessed(state.iterations() * kDialogLayoutItems);
}
BENCHMARK(BM_PureLayout);

// The same controls in a grid of an off-screen window.
struct GtkLayoutGrid {
  GtkWidget* window = nullptr;
  GtkWidget* grid = nullptr;
  // Borrowed pointers: the window holds the grid and the grid holds the controls, so they are good
  // only until the window is destroyed.
  std::vector<GtkWidget*> controls;
};

bool MakeGtkLayoutGrid(GtkLayoutGrid& made) {
  // The static makes GTK start at most once per process, and both registered runs share the
  // answer. Without DISPLAY, gtk_init_check is not called at all.
  static const bool started = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
  if (!started) {
    return false;
  }
  made.window = gtk_offscreen_window_new();
  made.grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(made.grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(made.grid), 6);
  gtk_container_add(GTK_CONTAINER(made.window), made.grid);
  GtkWidget* radio = nullptr;
  for (int i = 0; i < kDialogLayoutItems; ++i) {
    const std::string text = "Item " + std::to_string(i);
    GtkWidget* control = nullptr;
    switch (i % kDialogLayoutColumns) {
      case 0:
        control = gtk_label_new(text.c_str());
        break;
      case 1:
        control = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(control), 6);
        break;
      case 2:
        control = gtk_button_new_with_label(text.c_str());
        break;
      case 3:
        control = gtk_check_button_new_with_label(text.c_str());
        break;
      default:
        // The first radio button starts a group and each later one joins the group of the one
        // before it, so all 200 end up in a single group.
        control = radio == nullptr ? gtk_radio_button_new_with_label(nullptr, text.c_str())
                                   : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radio), text.c_str());
        radio = control;
        break;
    }
    gtk_grid_attach(GTK_GRID(made.grid), control, i % kDialogLayoutColumns, i / kDialogLayoutColumns, 1, 1);
    made.controls.push_back(control);
  }
  // GTK gives hidden widgets no space, so without this the grid would have nothing to lay out.
  gtk_widget_show_all(made.window);
  return true;
}

// Does one layout pass. GTK caches size requests, and queueing a resize drops the cache of that
// widget and its ancestors. Queueing it on the grid alone keeps the controls' cached sizes;
// queueing it on each control forces all of them to be measured again.
void LayOutGtkGrid(GtkLayoutGrid& made, bool remeasure) {
  if (remeasure) {
    for (GtkWidget* control : made.controls) {
      gtk_widget_queue_resize(control);
    }
  } else {
    gtk_widget_queue_resize(made.grid);
  }
  GtkRequisition size;
  // The request has to come before the allocation: GTK expects a widget to be measured first, and
  // the minimum size found here is the size the grid is then given.
  gtk_widget_get_preferred_size(made.grid, &size, nullptr);
  GtkAllocation allocation = {0, 0, size.width, size.height};
  gtk_widget_size_allocate(made.grid, &allocation);
}

void BM_GtkGridLayout(benchmark::State& state) {
  GtkLayoutGrid made;
  if (!MakeGtkLayoutGrid(made)) {
    state.SkipWithError("needs a display (scripts/desktop-session.sh)");
    return;
  }
  const bool remeasure = state.range(0) != 0;
  for (auto _ : state) {
    LayOutGtkGrid(made, remeasure);
  }
  state.SetItemsProcessed(state.iterations() * kDialogLayoutItems);
  gtk_widget_destroy(made.window);
}
// The argument becomes state.range(0): 0 keeps the controls' cached sizes, 1 measures every
// control again.
BENCHMARK(BM_GtkGridLayout)->ArgName("remeasure")->Arg(0)->Arg(1);

}  // namespace

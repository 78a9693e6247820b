// Reading and building a form of 500 items: the basic-form parser reading
// the document's text and building the form (images, image selectors,
// buttons, check boxes, gauges and track bars, their images from a parent
// producer), against GtkBuilder building the same 500 widgets (images,
// buttons, toggle buttons, check buttons, progress bars and scales in a
// GtkFixed) from its own description. The GTK side needs a display
// (scripts/desktop-session.sh); without one it is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"

namespace {

using namespace ZorvikGL;

constexpr int kBasicFormItems = 500;
// Both tables of kinds are indexed by i % kBasicFormKinds, so they must have this many entries.
// 500 items make 83 full rounds and two more, which gives the first two kinds 84 items and the
// other four 83.
constexpr int kBasicFormKinds = 6;

// Lays the items out ten to a row, 60 apart across and 24 down: item 123 gets x="180" y="288". The
// last row starts at 1176, within the form's height of 1200. The leading space lets the result
// follow another attribute directly.
std::string Place(int i) {
  return " x=\"" + std::to_string((i % 10) * 60) + "\" y=\"" + std::to_string((i / 10) * 24) + "\"";
}

// The resources give pic and knob by id alone; the images come from the parent producer, so the
// ids must match the names BM_BasicFormReadAndBuild registers there.
std::string BasicFormDocument() {
  std::string text =
      "<zkt4_basic_form><resources><image id=\"pic\"/><image id=\"knob\"/></resources><image_sets>"
      "<image_set id=\"states\"><image ref_id=\"pic\" frame_id=\"normal\"/><image ref_id=\"pic\" frame_id=\"focus\"/>"
      "<image ref_id=\"pic\" frame_id=\"pushing\"/></image_set><image_set id=\"knob\">"
      "<image ref_id=\"knob\" frame_id=\"normal\"/></image_set></image_sets><forms><form id=\"main\" width=\"600\" "
      "height=\"1200\">";
  // Elements are left open here so that the loop can add the id and the place before closing them.
  static const char* const kItems[kBasicFormKinds] = {
      "<image image=\"pic\"", "<imgsel imgset=\"states\"", "<button imgset=\"states\"",
      "<check imgset=\"states\"", "<gauge_bar image=\"pic\"", "<track_bar imgset=\"knob\" width=\"56\" height=\"8\""};
  for (int i = 0; i < kBasicFormItems; ++i) {
    text += std::string(kItems[i % kBasicFormKinds]) + " id=\"item" + std::to_string(i) + "\"" + Place(i) + "/>";
  }
  return text + "</form></forms></zkt4_basic_form>";
}

std::string GtkBuilderDescription() {
  std::string text = "<interface><object class=\"GtkOffscreenWindow\" id=\"window\"><child><object class=\"GtkFixed\">";
  static const char* const kWidgets[kBasicFormKinds] = {
      "<object class=\"GtkImage\" id=\"item%\"/>",
      "<object class=\"GtkImage\" id=\"item%\"/>",
      "<object class=\"GtkButton\" id=\"item%\"><property name=\"label\">ok</property></object>",
      "<object class=\"GtkCheckButton\" id=\"item%\"/>",
      "<object class=\"GtkProgressBar\" id=\"item%\"/>",
      "<object class=\"GtkScale\" id=\"item%\"><property name=\"orientation\">horizontal</property></object>"};
  for (int i = 0; i < kBasicFormItems; ++i) {
    std::string widget = kWidgets[i % kBasicFormKinds];
    // Each template needs a % for the item's number: without one, find gives npos and replace
    // throws.
    widget.replace(widget.find('%'), 1, std::to_string(i));
    // GtkFixed takes a child's position as packing properties; the arithmetic is that of Place, so
    // both forms share one grid.
    text += "<child>" + widget + "<packing><property name=\"x\">" + std::to_string((i % 10) * 60) +
            "</property><property name=\"y\">" + std::to_string((i / 10) * 24) + "</property></packing></child>";
  }
  return text + "</object></child></object></interface>";
}

struct EngineScope {
  EngineScope() { SSystem::Initialize(); }
  ~EngineScope() { SSystem::Finalize(); }
};

void BM_BasicFormReadAndBuild(benchmark::State& state) {
  // Declared first to be destroyed last: Finalize runs after the parent producer is gone, on the
  // early return as well.
  EngineScope engine;
  const std::string text = BasicFormDocument();
  ZGLResourceManager parent;
  auto image = std::make_unique<ZGLMultiImage>();
  image->CreateBuffer(56, 20, formatARGB, 32);
  // release() gives the pointer up, so the unique_ptr does not delete an image the parent still
  // refers to.
  parent.SetResource(u"pic", image.release());
  auto knob = std::make_unique<ZGLMultiImage>();
  knob->CreateBuffer(8, 8, formatARGB, 32);
  parent.SetResource(u"knob", knob.release());
  for (auto _ : state) {
    // Document, parser and form are local to the pass, so tearing them down is timed too, in
    // reverse order: the form first, the document last.
    SSystem::SXMLDocument document;
    document.ReadDocument(text.data(), text.size(), nullptr);
    ZGLBasicFormParser parser;
    parser.SetParentProducer(&parent);
    parser.ReadDocument(&document);
    std::unique_ptr<ZGLBasicForm> form(parser.CreateForm(u"main", nullptr));
    if (form == nullptr || form->GetItemCount() != kBasicFormItems) {
      state.SkipWithError("the form was not built whole");
      return;
    }
    benchmark::DoNotOptimize(form.get());
  }
  state.SetItemsProcessed(state.iterations() * kBasicFormItems);
}
BENCHMARK(BM_BasicFormReadAndBuild)->Unit(benchmark::kMillisecond);

void BM_GtkBuilderReadAndBuild(benchmark::State& state) {
  // The benchmark function can be entered several times while the library settles the iteration
  // count; the static keeps GTK's initialisation to one attempt. Without DISPLAY, GTK is not
  // called at all.
  static const bool started = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
  if (!started) {
    state.SkipWithError("no display for GTK");
    return;
  }
  const std::string text = GtkBuilderDescription();
  for (auto _ : state) {
    GtkBuilder* builder = gtk_builder_new_from_string(text.c_str(), static_cast<gssize>(text.size()));
    GtkWidget* window = GTK_WIDGET(gtk_builder_get_object(builder, "window"));
    benchmark::DoNotOptimize(window);
    // A toplevel window has to be destroyed explicitly; dropping the builder's reference alone
    // would leave one window behind per pass.
    gtk_widget_destroy(window);
    g_object_unref(builder);
  }
  state.SetItemsProcessed(state.iterations() * kBasicFormItems);
}
BENCHMARK(BM_GtkBuilderReadAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

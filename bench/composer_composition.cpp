// Reading a scene document's composition of 10,000 items and instantiating
// it (the XML parsed, the composition's attributes and space element taken,
// every item created by tag through the program's registry, named, placed in
// its space, its parameters read from their texts, its references resolved
// and its timeline reset; then the instance and the tree freed), against
// pugixml parsing the same text and walking every element and attribute of
// it. The items are models,
// lights, cameras and spaces of 99 items each, with five to seven parameter
// elements apiece, as documents carry them.
//
// Run it through scripts/bench_compare.sh composer_composition: the cases
// interleaved at random, medians of several runs, ratios of EngineHeap (the
// memory hooks on the engine heap, as the program runs) to each other.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "allocator_scope.h"
#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"

namespace {

using ZorvikGL::S3DSceneComposer;

constexpr int kSpaces = 100;
constexpr int kItemsPerSpace = 99;  // with the spaces, 10,000 items

const bool g_bStarted = [] {
  SSystem::Initialize();
  // Started and joined before any case runs, so glibc's single-thread
  // shortcuts do not come and go with the order of the cases.
  std::thread([] {}).join();
  return true;
}();

std::string ItemText(int index) {
  const std::string n = std::to_string(index);
  const std::string position = "<position value=\"" + std::to_string(index % 97) + " 1.5 " + n + "\"/>";
  switch (index % 10) {
    case 0:
      return "<light id=\"light" + n + "\">" + position +
             "<light_type value=\"point\"/><light_color value=\"255 200 100\"/><light_brightness value=\"0.8\"/>"
             "<light_attenuation value=\"2\"/></light>";
    case 1:
      return "<camera id=\"camera" + n + "\">" + position +
             "<camera_target value=\"0 0 0\"/><camera_top value=\"0 -1 0\"/><camera_hfov value=\"60\"/></camera>";
    default:
      return "<model id=\"model" + n + "\">" + position +
             "<rotation value=\"1 0 0 0 1 0 0 0 1\"/><zoom value=\"2 2 2\"/><model value=\"box\"/>"
             "<visible value=\"true\"/><item_class value=\"dynamic_item1\"/><controllers/></model>";
  }
}

const std::string& Document() {
  static const std::string text = [] {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<composition id=\"main\" frames_per_sec=\"60\" "
        "frame_scale=\"1\" total_frames=\"600\"><space><children>\r\n";
    int index = 0;
    for (int s = 0; s < kSpaces; ++s) {
      out += "<space id=\"group" + std::to_string(s) + "\"><position value=\"0 0 " + std::to_string(s) +
             "\"/><children>\r\n";
      for (int i = 0; i < kItemsPerSpace; ++i) {
        out += ItemText(index++) + "\r\n";
      }
      out += "</children></space>\r\n";
    }
    out += "</children></space></composition>\r\n";
    return out;
  }();
  return text;
}

// The document parsed, its composition described and instantiated, and
// everything freed again, with the memory hooks on the engine heap or on
// glibc's allocator. Items come from the program's own registry, a manager
// made once per case under the case's allocator (its registrations and
// policy are set up, not timed) and kept to the end of the process.
template <bool kEngineHeap>
struct Engine {
  static ZorvikGL::S3DCompositionManager& Manager() {
    static ZorvikGL::S3DCompositionManager* const manager = new ZorvikGL::S3DCompositionManager;
    return *manager;
  }
  static bool Read() {
    S3DSceneComposer composer(&Manager());
    SSystem::SXMLDocument document;
    if (document.ReadDocument(Document().data(), Document().size(), nullptr) != 0) {
      return false;
    }
    const int found = document.FindChild(SSystem::SXMLDocument::nodeElement, u"composition");
    if (found < 0) {
      return false;
    }
    auto info = std::make_unique<S3DSceneComposer::CompositionInfo>();
    info->TakeXML(*document.m_arrayChildren[unsigned(found)]);
    std::unique_ptr<S3DSceneComposer::Composition> composition(composer.CreateComposition(info.get(), nullptr, false));
    return composition != nullptr && composition->GetNamedItemCount() == kSpaces * (kItemsPerSpace + 1);
  }
};
using EngineHeap = Engine<true>;
using EngineGlibc = Engine<false>;

// Every element and attribute of the tree visited, the attribute values read.
size_t Walk(const pugi::xml_node& node) {
  size_t seen = 1;
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    seen += std::char_traits<char>::length(attribute.value()) > 0 ? 1 : 0;
  }
  for (const pugi::xml_node& child : node.children()) {
    seen += Walk(child);
  }
  return seen;
}

struct Pugixml {
  static bool Read() {
    pugi::xml_document document;
    if (!document.load_buffer(Document().data(), Document().size())) {
      return false;
    }
    benchmark::DoNotOptimize(Walk(document));
    return true;
  }
};

template <class Subject>
void BM_Composition(benchmark::State& state) {
  bool engineHeap = false;
  if constexpr (std::is_same_v<Subject, EngineHeap>) {
    engineHeap = true;
  }
  const BenchAllocatorScope scope(engineHeap);
  for (auto _ : state) {
    if (!Subject::Read()) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * Document().size()));
}

BENCHMARK_TEMPLATE(BM_Composition, EngineHeap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Composition, EngineGlibc)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Composition, Pugixml)->Unit(benchmark::kMillisecond);

}  // namespace

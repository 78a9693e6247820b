// Loading and saving a scene document of 2,000 items, 500 assets and 100
// styles (the file read, parsed and read into the document: its styles
// kept, its composition described, every asset file opened under the
// document's policy and loaded; then the document written back as XML to a
// file), against libxml2 reading the same file into its tree and writing the
// tree to a file. The assets are small binary files beside the document.
//
// Run it through scripts/bench_compare.sh composer_document: the cases
// interleaved at random, medians of several runs, ratios of EngineHeap (the
// memory hooks on the engine heap, as the program runs) to each other.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>

#include "allocator_scope.h"
#include "common/system/s_initialize.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"

namespace {

using ZorvikGL::S3DSceneComposer;

constexpr int kSpaces = 20;
constexpr int kItemsPerSpace = 99;  // with the spaces, 2,000 items
constexpr int kAssets = 500;
constexpr int kStyles = 100;

std::string ItemText(int index) {
  const std::string n = std::to_string(index);
  const std::string position = "<position value=\"" + std::to_string(index % 97) + " 1.5 " + n + "\"/>";
  switch (index % 10) {
    case 0:
      return "<light id=\"light" + n + "\" ref_style=\"style" + std::to_string(index % kStyles) + "\">" + position +
             "<light_type value=\"point\"/><light_color value=\"255 200 100\"/><light_brightness value=\"0.8\"/>"
             "</light>";
    case 1:
      return "<camera id=\"camera" + n + "\">" + position +
             "<camera_target value=\"0 0 0\"/><camera_top value=\"0 -1 0\"/><camera_hfov value=\"60\"/></camera>";
    default:
      return "<model id=\"model" + n + "\">" + position +
             "<rotation value=\"1 0 0 0 1 0 0 0 1\"/><zoom value=\"2 2 2\"/><model value=\"asset" +
             std::to_string(index % kAssets) + "\"/><visible value=\"true\"/><controllers/></model>";
  }
}

std::string DocumentText() {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<scene>\r\n<styles>\r\n";
  for (int i = 0; i < kStyles; ++i) {
    out += "<light style_id=\"style" + std::to_string(i) + "\"><light_brightness value=\"0." + std::to_string(i % 10) +
           "\"/></light>\r\n";
  }
  out += "</styles>\r\n<assets>\r\n";
  for (int i = 0; i < kAssets; ++i) {
    const std::string n = std::to_string(i);
    out += "<binary id=\"asset" + n + "\" src=\"data/a" + n + ".bin\" path=\"group" + std::to_string(i % 7) +
           "\"><options note=\"n" + n + "\"/></binary>\r\n";
  }
  out += "</assets>\r\n<compositions><composition id=\"main\" frames_per_sec=\"60\" frame_scale=\"1\" "
         "total_frames=\"600\"><space><children>\r\n";
  int index = 0;
  for (int s = 0; s < kSpaces; ++s) {
    out += "<space id=\"group" + std::to_string(s) + "\"><children>\r\n";
    for (int i = 0; i < kItemsPerSpace; ++i) {
      out += ItemText(index++) + "\r\n";
    }
    out += "</children></space>\r\n";
  }
  out += "</children></space></composition></compositions>\r\n</scene>\r\n";
  return out;
}

// The scratch folder with the document and its asset files.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/zorvik-bench-document-XXXXXX";
    std::string made = mkdtemp(pattern) != nullptr ? std::filesystem::canonical(pattern).string() : std::string();
    std::filesystem::create_directories(made + "/data");
    for (int i = 0; i < kAssets; ++i) {
      std::ofstream(made + "/data/a" + std::to_string(i) + ".bin", std::ios::binary) << "asset bytes " << i;
    }
    std::ofstream(made + "/scene.xml", std::ios::binary) << DocumentText();
    return made;
  }();
  return folder;
}

const bool g_bStarted = [] {
  SSystem::Initialize();
  xmlInitParser();
  // Started and joined before any case runs, so glibc's single-thread
  // shortcuts do not come and go with the order of the cases.
  std::thread([] {}).join();
  return true;
}();

template <bool kEngineHeap>
struct Engine {
  static bool Run() {
    const SSystem::SString input((Folder() + "/scene.xml").c_str());
    const SSystem::SString output((Folder() + "/engine-out.xml").c_str());
    ZorvikGL::S3DCompositionManager manager;
    S3DSceneComposer document(&manager);
    if (document.Load(input.GetString()) != 0 || document.GetAssets().GetCount() != kAssets) {
      return false;
    }
    return document.SaveXML(output.GetString()) == 0;
  }
};
using EngineHeap = Engine<true>;
using EngineGlibc = Engine<false>;

struct LibXML2 {
  static bool Run() {
    xmlDocPtr document = xmlReadFile((Folder() + "/scene.xml").c_str(), nullptr, 0);
    if (document == nullptr) {
      return false;
    }
    const int written = xmlSaveFile((Folder() + "/libxml2-out.xml").c_str(), document);
    xmlFreeDoc(document);
    return written > 0;
  }
};

template <class Subject>
void BM_Document(benchmark::State& state) {
  bool engineHeap = false;
  if constexpr (std::is_same_v<Subject, EngineHeap>) {
    engineHeap = true;
  }
  Folder();
  const BenchAllocatorScope scope(engineHeap);
  for (auto _ : state) {
    if (!Subject::Run()) {
      state.SkipWithError("load or save failed");
      return;
    }
  }
}

BENCHMARK_TEMPLATE(BM_Document, EngineHeap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Document, EngineGlibc)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Document, LibXML2)->Unit(benchmark::kMillisecond);

}  // namespace

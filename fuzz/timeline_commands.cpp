// Checks arbitrary text as the commands of a timeline controller: the input
// is a set of time labels ("frame label" lines up to a line holding "%%")
// and then command texts separated by 0x01 units, which arrive one by one
// between steps of a playing composition whose document belongs to a
// composition manager (so conditions and expressions compile and run in
// its machine, under the document policy and a time limit). Running them
// must end without overreads, leaks or undefined arithmetic; the pending
// text never passes its cap, the timeline stays a number, and a composition
// whose controller is gone is held by nobody.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/plugins/s3d_composition_player_controller.h"
#include "engine_fuzz_support.h"

namespace {

using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DCompositionPlayerController;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;

constexpr char kComposition[] =
    "<composition id='c' total_frames='500' frames_per_sec='60' frame_scale='1'><space><children>"
    "<space id='a'/><space id='b'/></children></space></composition>";

struct Harness {
  Harness() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorvik-fuzz-timeline";
    std::filesystem::create_directories(folder);
    manager.SetWritableFolder(SSystem::SString(folder.c_str()).GetString());
    manager.SetScriptTimeLimit(50);
    document.reset(manager.CreateComposer());
    SSystem::SXMLDocument xml;
    if (xml.ReadDocument(kComposition, sizeof(kComposition) - 1, nullptr) != 0 || xml.m_arrayChildren.GetLength() == 0) {
      abort();
    }
    info.ReadXML(*xml.m_arrayChildren[0]);
  }
  S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer> document;
  S3DSceneComposer::CompositionInfo info;
};

void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

// UTF-16 units from pairs of bytes (a last odd byte alone).
std::u16string Units(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; i += 2) {
    text.push_back(i + 1 < size ? char16_t(data[i] | data[i + 1] << 8) : char16_t(data[i]));
  }
  return text;
}

void AddLabels(S3DCompositionPlayerController& controller, const std::u16string& text) {
  S3DSceneComposer::Sequencer* labels = controller.CreateParameterSequencer(0);
  if (labels == nullptr) {
    return;
  }
  size_t start = 0;
  for (int count = 0; start < text.size() && count < 16; ++count) {
    size_t end = text.find(u'\n', start);
    end = end == std::u16string::npos ? text.size() : end;
    const std::u16string line = text.substr(start, end - start);
    const size_t space = line.find(u' ');
    const int32_t frame = static_cast<int32_t>(SSystem::SString(line.substr(0, space).c_str()).AsInteger());
    const uint32_t k = labels->OrderKeyFrameIndex(frame);
    labels->InsertKeyFrame(k, {frame, 0, 1.0f, 1.0f});
    labels->SetCommandParameter(k, space == std::u16string::npos ? u"" : line.substr(space + 1).c_str());
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  // The manager and its machine live to the process's exit (see StartEngine).
  static Harness* harness = [] {
    __lsan_disable();
    auto* made = new Harness;
    made->manager.GetScriptMachine();
    __lsan_enable();
    return made;
  }();
  if (size > 1 << 14) {
    return 0;
  }
  const std::u16string input = Units(data, size);
  const size_t split = input.find(u"%%");
  std::unique_ptr<Composition> composition(
      harness->document->CreateComposition(&harness->info, nullptr, false));
  Check(composition != nullptr);
  composition->m_flagPlaying = true;
  auto* controller = new S3DCompositionPlayerController;
  AddLabels(*controller, split == std::u16string::npos ? std::u16string() : input.substr(0, split));
  composition->FindItem(u"a")->AddController(controller);
  const std::u16string commands = split == std::u16string::npos ? input : input.substr(split + 2);
  size_t start = 0;
  for (int round = 0; round < 32 && start <= commands.size(); ++round) {
    size_t end = commands.find(u'\x01', start);
    end = end == std::u16string::npos ? commands.size() : end;
    controller->SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand,
                                    commands.substr(start, end - start).c_str());
    controller->RunCommands(composition.get());
    composition->Update(nullptr, 16 * (1 + round % 3));
    Check(controller->GetPendingText().GetLength() <= SSystem::kMaxTimelineCommandUnits);
    Check(!std::isnan(composition->m_dCurrentFrame));
    start = end + 1;
  }
  const bool held = controller->IsPaused();
  const int32_t counter = composition->m_nWaitCounter;
  composition->FindItem(u"a")->RemoveController(0);
  Check(!held || composition->m_nWaitCounter == counter - 1);
  return 0;
}

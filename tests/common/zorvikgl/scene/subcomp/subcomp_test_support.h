// Fixtures of the nested-composition tests: a document that also creates
// "sub_composition" items and two controllers for the nested side: "modes"
// records every frame and seek mode its item is brought to, "self_remover"
// removes its own dynamic instance from inside its update. Documents are
// "scene" texts written by the tests, read through the document reader.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../composer/composer_document_support.h"
#include "common/zorvikgl/scene/s3d_sub_comp_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"

namespace SubCompTest {

using namespace ComposerTest;
using ZorvikGL::S3DSubCompositionSerializer;
using ZorvikGL::S3DParticleInstanceEntry;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S4DMatrix;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLColorEffect;

// (frame, mode) pairs, in the order the nested items heard them.
using ModeLog = std::vector<std::pair<double, int32_t>>;

class ModeController : public Controller {
 public:
  explicit ModeController(ModeLog* log) : Controller(u"modes"), m_log(log) {}
  void OnUpdateFrame(ItemSerializer*, double frame, int32_t mode) override {
    if (m_log != nullptr) {
      m_log->emplace_back(frame, mode);
    }
  }

 private:
  ModeLog* m_log;
};

// Removes the instance that holds its item from the hosting item, once.
class SelfRemover : public Controller {
 public:
  SelfRemover() : Controller(u"self_remover") { SetFlags(0x20); }
  void OnUpdate(S3DScene*, ItemSerializer* item, uint32_t) override {
    Composition* instance = item != nullptr ? item->GetComposition() : nullptr;
    auto* host = instance != nullptr ? vkl_cast<S3DSubCompositionSerializer>(instance->GetHost()) : nullptr;
    if (host != nullptr && host->IsDynamicInstance(instance)) {
      host->RemoveInstance(instance);
      ++removals;
    }
  }
  static inline int removals = 0;
};

// Counts the live controllers of its kind: an instance's controllers go
// when the instance is deleted.
class CountedController : public Controller {
 public:
  CountedController() : Controller(u"counted") { ++alive; }
  ~CountedController() override { --alive; }
  static inline std::atomic<int> alive{0};
};

class SubCompComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"sub_composition") {
      return vkl_cast<ItemSerializer>(S3DSubCompositionSerializer::CreateObject());
    }
    if (name == u"subcomp_instance") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DSubCompInstanceSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"modes") {
      return new ModeController(&modes);
    }
    if (name == u"counted") {
      return new CountedController;
    }
    if (name == u"self_remover") {
      return new SelfRemover;
    }
    return TestComposer::CreateController(tag);
  }

  // Reads a "scene" text whose compositions are given as their elements.
  void ReadScene(const std::string& compositions) {
    std::unique_ptr<SSystem::SXMLDocument> parsed =
        ParseXML("<scene><compositions>" + compositions + "</compositions></scene>");
    ASSERT_EQ(ReadDocument(*FirstElement(*parsed), u"."), 0);
  }
  // A live instance of the document's composition id, owned by the caller.
  std::unique_ptr<Composition> Open(const char16_t* id) {
    return std::unique_ptr<Composition>(CreateComposition(Definition(id), nullptr, false));
  }
  CompositionInfo* Definition(const char16_t* id) const { return S3DSceneComposer::FindComposition(id, true); }

  ModeLog modes;
};

// A composition element of id with frames and rate around a space holding
// children.
inline std::string Comp(const std::string& id, const std::string& children, uint64_t frames = 100,
                        uint32_t fps = 60, uint32_t scale = 1) {
  return "<composition id='" + id + "' total_frames='" + std::to_string(frames) + "' frames_per_sec='" +
         std::to_string(fps) + "' frame_scale='" + std::to_string(scale) + "'><space><children>" + children +
         "</children></space></composition>";
}

// A sub-composition item of id showing ref, with further parameter
// elements.
inline std::string Sub(const std::string& id, const std::string& ref, const std::string& parameters = "") {
  return "<sub_composition id='" + id + "'><ref_composition value='" + ref + "'/>" + parameters +
         "</sub_composition>";
}

// The sub-composition item of that path in composition itself (the look-up
// falls back to the enclosing compositions; those are not wanted here).
inline S3DSubCompositionSerializer* SubItem(Composition* composition, const char16_t* path) {
  ItemSerializer* item = composition != nullptr ? composition->FindItem(path) : nullptr;
  if (item == nullptr || item->GetComposition() != composition) {
    return nullptr;
  }
  return vkl_cast<S3DSubCompositionSerializer>(item);
}

// How many log lines end in suffix.
inline int CountEnding(const HookLog& log, const std::string& suffix) {
  int count = 0;
  for (const std::string& line : log) {
    count += line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  return count;
}

}  // namespace SubCompTest

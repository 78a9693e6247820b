// The fixture of the effect item tests: a scene holding a composition read
// from a test document whose items the composition manager's tags create,
// with a camera at the origin looking along +z, and frames prepared one at
// a time.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_document_support.h"

namespace EffectItemFixture {

using namespace ComposerTest;
using ZorvikGL::S3DCommonEffectorItemSerializer;
using ZorvikGL::S3DCompositionManager;
using DrawLayerEffector = S3DScene::DrawLayerEffector;

// The test document, creating items through the manager's tag registry.
class EffectComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    ItemSerializer* item = manager.CreateItem(tag);
    return item != nullptr ? item : TestComposer::CreateItem(tag);
  }
  S3DCompositionManager manager;
};

// Counts the scene's change notices.
class CountingScene : public S3DScene {
 public:
  void NotifyChanged() override { ++notices; }
  int notices = 0;
};

// A camera at the origin looking along +z, then children.
inline std::string WithCamera(const std::string& children) {
  return CompositionWith("<camera id='cam'><camera_target value='0 0 100'/><camera_top value='0 -1 0'/></camera>" +
                         children);
}

class EffectItemTest : public ::testing::Test {
 protected:
  void Load(const std::string& children) {
    composition.reset(document.Instantiate(WithCamera(children)));
    ASSERT_NE(composition, nullptr);
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
  }
  void TearDown() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
  }
  template <class T>
  T* Find(const char16_t* id) {
    return vkl_cast<T>(composition->FindItem(id));
  }
  DrawLayerEffector* Effector(const char16_t* id) {
    auto* item = Find<S3DCommonEffectorItemSerializer>(id);
    return item != nullptr ? item->GetEffector() : nullptr;
  }
  void Frame(uint32_t elapsedMs = 20) {
    scene.UpdateScene(elapsedMs);
    ASSERT_EQ(scene.PrepareFrame(nullptr, 1, nullptr), 0);
  }
  std::vector<DrawLayerEffector*> Ids(std::initializer_list<const char16_t*> ids) {
    std::vector<DrawLayerEffector*> out;
    for (const char16_t* id : ids) {
      out.push_back(Effector(id));
    }
    return out;
  }
  S3DScene::Space& ParentOf(const char16_t* id) { return *Find<S3DScene::Item>(id)->GetParentSpace(); }

  EngineScope engine;
  EffectComposer document;
  CountingScene scene;
  std::unique_ptr<Composition> composition;
};

}  // namespace EffectItemFixture

// Fixtures of the bone and marker tests: a document that creates bone
// spaces, physics materials and markers beside the composer's own test
// items, and a composition of them read from XML the tests write.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_marker_item_serializer.h"

namespace BoneTest {

using namespace ComposerTest;
using ZorvikGL::S3DBonePhysicsParameter;
using ZorvikGL::S3DBonePhysMaterialSerializer;
using ZorvikGL::S3DBoneSerializer;
using ZorvikGL::S3DMarkerItemSerializer;

class BoneComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"bone_space") {
      return vkl_cast<ItemSerializer>(S3DBoneSerializer::CreateObject());
    }
    if (name == u"bone_phys_material") {
      return vkl_cast<ItemSerializer>(S3DBonePhysMaterialSerializer::CreateObject());
    }
    if (name == u"marker") {
      return vkl_cast<ItemSerializer>(S3DMarkerItemSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
};

struct BoneFixture : ::testing::Test {
  EngineScope engine;
  BoneComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  Composition* Load(const std::string& children) {
    compositions.emplace_back(document.Instantiate(CompositionWith(children)));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  template <class T>
  static T* Find(Composition* composition, const char16_t* path) {
    ItemSerializer* item = composition->FindItem(path);
    return item != nullptr ? vkl_cast<T>(item) : nullptr;
  }
  static S3DBoneSerializer* Bone(Composition* composition, const char16_t* path) {
    return Find<S3DBoneSerializer>(composition, path);
  }
};

// A bone element with its parameters and child elements.
inline std::string BoneElement(const std::string& id, const std::string& parameters,
                               const std::string& children = "") {
  return "<bone_space id='" + id + "'>" + parameters + "<children>" + children + "</children></bone_space>";
}

}  // namespace BoneTest

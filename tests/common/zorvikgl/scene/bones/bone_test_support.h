// Fixtures of the bone and marker tests: a document that creates bone
// spaces, physics materials and markers beside the composer's own test
// items, and a composition of them read from XML the tests write.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_edit_recorder.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_marker_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace BoneTest {

using namespace ComposerTest;
using ZorvikGL::S3DBonePhysicsParameter;
using ZorvikGL::S3DBonePhysMaterialSerializer;
using ZorvikGL::S3DBoneSerializer;
using ZorvikGL::S3DMarkerItemSerializer;

// Lets a test write bones as XML and work on the live items. BoneElement builds the text,
// BoneFixture::Load has the document instantiate it and keeps the composition, and Find or Bone
// fetches items by path. BoneComposer adds four element tags to those of the test composer.
// TestRecorder can be attached to a composition, where it logs each recorded change and also
// carries it out, so that tests can check both the order of the records and the resulting values.
class BoneComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    // A std::u16string must not be built from a null pointer, so a null tag is compared as empty
    // and matches none of the names below.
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
    if (name == u"mesh_editor") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DMeshEditorSerializer::CreateObject());
    }
    // The base gets the tag pointer as it came, null included.
    return TestComposer::CreateItem(tag);
  }
};

// An editing host's recorder: keeps what it is told, as "kind:item:index"
// for the records (the item by its name), sets the values as a host
// would, and answers questions with answer.
class TestRecorder : public S3DSceneComposer::EditRecorder {
 public:
  int32_t ShowMessage(const char16_t* text, const char16_t* caption, int32_t type) override {
    // One message reads "caption|text|type", for example "エラー|...|0".
    messages.push_back(Utf8(caption) + "|" + Utf8(text) + "|" + std::to_string(type));
    return answer;
  }
  void RecordMatrixParameter(Composition* c, ItemSerializer* item, uint32_t index, const S3DMatrix& value, int32_t a,
                             int32_t b) override {
    Note("matrix", c, item, index, a, b);
    // The value has to be set here: the tests read it back from the item after a recorded command.
    // The note holds the item and index but not the value.
    item->SetMatrixParameter(index, value);
  }
  void RecordVectorParameter(Composition* c, ItemSerializer* item, uint32_t index, const S3DVector& value, int32_t a,
                             int32_t b) override {
    Note("vector", c, item, index, a, b);
    item->SetVectorParameter(index, value);
  }
  void RecordScalarParameter(Composition* c, ItemSerializer* item, uint32_t index, double value, int32_t a,
                             int32_t b) override {
    Note("scalar", c, item, index, a, b);
    item->SetScalarParameter(index, value);
  }
  void RecordIntegerParameter(Composition* c, ItemSerializer* item, uint32_t index, int32_t value, int32_t a,
                              int32_t b) override {
    Note("integer", c, item, index, a, b);
    item->SetIntegerParameter(index, value);
  }
  void BeginCommand(Composition* c, ItemSerializer* item, const char16_t* name) override {
    // The form is "command@item", with the item the command was given to.
    commands.push_back(Utf8(name) + "@" + Name(c, item));
  }
  // The entry is kept as a bare pointer, so tests can compare it with the container the document
  // finds.
  void OnResourceEntryChanged(S3DSceneComposer::ResourceContainer* entry) override { notes.push_back({"changed", entry}); }
  void OnResourceEntryUpdated(S3DSceneComposer::ResourceContainer* entry) override { notes.push_back({"updated", entry}); }

  std::vector<std::string> log, messages, commands;
  std::vector<std::pair<std::string, S3DSceneComposer::ResourceContainer*>> notes;
  // 2 is the answer that confirms an overwrite; the pose tests show that 0, 1, 3 and 7 do not.
  int32_t answer = 2;

 private:
  static std::string Name(Composition* c, ItemSerializer* item) {
    // Without a composition, or for an item without a name, the log shows "?" instead.
    const char16_t* name = c != nullptr ? c->GetItemName(item) : nullptr;
    return name != nullptr ? Utf8(name) : "?";
  }
  void Note(const char* kind, Composition* c, ItemSerializer* item, uint32_t index, int32_t a, int32_t b) {
    // The rotation of b0 is logged as "matrix:b0:1". A trailing "!" marks a call with a or b not
    // zero, so an expected entry without it also checks that both were 0.
    log.push_back(std::string(kind) + ":" + Name(c, item) + ":" + std::to_string(index) +
                  (a != 0 || b != 0 ? "!" : ""));
  }
};

struct BoneFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the compositions go first, then the document that
  // made them, and the engine last. Keep this order.
  EngineScope engine;
  BoneComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  Composition* Load(const std::string& children) {
    // The vector owns the composition. The returned pointer stays valid until the fixture ends,
    // since a growing vector moves the unique_ptr and not the object.
    compositions.emplace_back(document.Instantiate(CompositionWith(children)));
    // This only reports the failure, and null is still returned, so a test has to check the result
    // before using it.
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  template <class T>
  static T* Find(Composition* composition, const char16_t* path) {
    ItemSerializer* item = composition->FindItem(path);
    // A path that finds nothing gives null and skips the cast.
    return item != nullptr ? vkl_cast<T>(item) : nullptr;
  }
  static S3DBoneSerializer* Bone(Composition* composition, const char16_t* path) {
    return Find<S3DBoneSerializer>(composition, path);
  }
};

// A bone element with its parameters and child elements.
inline std::string BoneElement(const std::string& id, const std::string& parameters,
                               const std::string& children = "") {
  // The strings are pasted in unescaped: the id must not hold a single quote, and parameters and
  // children must be well-formed XML.
  return "<bone_space id='" + id + "'>" + parameters + "<children>" + children + "</children></bone_space>";
}

}  // namespace BoneTest

// Fixtures of the composer's item and composition tests: a document whose
// tag tables know "space", "light", "camera", "model", "item" (a basic item
// with a read-only row) and the controllers "probe" (logs every hook it
// hears, its flag word set by its "flags" row), "failing" (its reader
// fails) and "collider_controller"; that keeps the messages it is sent and
// answers model assets from a table; and the reading of compositions from
// XML written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_collider_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "composer_test_support.h"

namespace ComposerTest {

using Composition = S3DSceneComposer::Composition;
using CompositionInfo = S3DSceneComposer::CompositionInfo;
using ItemSerializer = S3DSceneComposer::ItemSerializer;
using SpaceSerializer = S3DSceneComposer::SpaceSerializer;
using LightSerializer = S3DSceneComposer::LightSerializer;
using CameraSerializer = S3DSceneComposer::CameraSerializer;
using ModelSerializer = S3DSceneComposer::ModelSerializer;
using Controller = S3DSceneComposer::Controller;
using ZorvikGL::S3DScene;

// Every hook a probe hears, as "id:hook" (with the render class for the
// draw hooks: "id:render@9").
using HookLog = std::vector<std::string>;

// A controller that logs its hooks; its rows "flags" and "mask" are its
// flag word and extra class mask.
class ProbeController : public Controller {
 public:
  explicit ProbeController(HookLog* log) : Controller(u"probe"), m_log(log) {
    AddParameterDescriptor(u"flags", S3DSceneComposer::typeInteger, 0, nullptr);
    AddParameterDescriptor(u"mask", S3DSceneComposer::typeInteger, 0, nullptr);
  }
  int32_t GetIntegerParameter(uint32_t index) override {
    return static_cast<int32_t>(index == 0 ? GetFlags() : index == 1 ? GetExtraFlags() : 0);
  }
  void SetIntegerParameter(uint32_t index, int32_t value) override {
    if (index == 0) {
      SetFlags(static_cast<uint32_t>(value));
    } else if (index == 1) {
      SetExtraFlags(static_cast<uint32_t>(value));
    }
  }
  void OnUpdate(S3DScene*, ItemSerializer*, uint32_t) override { Log("update"); }
  void OnUpdateFrame(ItemSerializer*, double, int32_t) override { Log("frame"); }
  int OnSetRenderMode(int mode) override {
    Log("mode");
    return mode + 100;
  }
  void OnPrepareResources(S3DScene::ResourceTarget*, int) override { Log("resources"); }
  void OnPrepareClass(S3DScene*, int renderClass, ItemSerializer*) override {
    Log("class@" + std::to_string(renderClass));
  }
  void OnBuildCollision(S3DScene*, ItemSerializer*, ZorvikGL::S3DRenderBufferInterface*) override {
    Log("collision");
  }
  void OnRender(S3DScene*, int renderClass, ItemSerializer*, ZorvikGL::S3DRenderContextInterface*, int,
                int) override {
    Log("render@" + std::to_string(renderClass));
  }
  void OnBeforeDraw(S3DScene*, int renderClass, ItemSerializer*, ZorvikGL::S3DRenderContextInterface*, int,
                    int) override {
    Log("before@" + std::to_string(renderClass));
  }
  void OnAfterDraw(S3DScene*, int renderClass, ItemSerializer*, ZorvikGL::S3DRenderContextInterface*, int,
                   int) override {
    Log("after@" + std::to_string(renderClass));
  }
  void OnAttachItem(ItemSerializer*) override { Log("attach"); }
  void OnDetachItem(ItemSerializer*) override { Log("detach"); }
  void OnItemEvent(const char16_t* name, int, int, int) override { Log("event:" + Utf8(name)); }
  void OnItemNotify(S3DScene*, ItemSerializer*, uint64_t, ZorvikGL::ZGLSecondaryViewProducer*) override {
    Log("notify");
  }
  void OnItemDetach(S3DScene*, ItemSerializer*, int) override { Log("detached"); }
  uint32_t ResolveReferences(Composition*, ItemSerializer*, uint32_t flags) override {
    Log("resolve:" + std::to_string(flags));
    return 0;
  }

 private:
  void Log(const std::string& hook) {
    if (m_log != nullptr) {
      m_log->push_back(Utf8(GetItemIdentity()) + ":" + hook);
    }
  }
  HookLog* m_log;
};

// A controller whose element never reads.
class FailingController : public Controller {
 public:
  FailingController() : Controller(u"failing") {}
  int ReadXML(S3DSceneComposer*, Composition*, SSystem::SXMLDocument&) override { return 1; }
};

// A basic item with a read-only row and a text row beside the item rows.
class ProbeItem : public S3DSceneComposer::ItemBasicSerializer {
 public:
  ProbeItem() : ItemBasicSerializer(u"item", Table()) {}
  static const TABLE* Table() {
    static const DESCRIPTOR rows[] = {
        {u"locked", S3DSceneComposer::typeScalar, S3DSceneComposer::attrReadOnlyParam, nullptr, nullptr, 0, 0},
        {u"note", S3DSceneComposer::typeCommand, 0, nullptr, nullptr, 0, 0},
    };
    static const TABLE table = {&S3DSceneComposer::ItemCommonSerializer::kItemTable, 2, rows};
    return &table;
  }
  double GetScalarParameter(uint32_t index) override {
    return index == 19 ? locked : ItemBasicSerializer::GetScalarParameter(index);
  }
  void SetScalarParameter(uint32_t index, double value) override {
    if (index == 19) {
      locked = value;
    } else {
      ItemBasicSerializer::SetScalarParameter(index, value);
    }
  }
  const char16_t* GetCommandParameter(uint32_t index) override {
    return index == 20 ? note.c_str() : ItemBasicSerializer::GetCommandParameter(index);
  }
  void SetCommandParameter(uint32_t index, const char16_t* text) override {
    if (index == 20) {
      note = text != nullptr ? text : u"";
    } else {
      ItemBasicSerializer::SetCommandParameter(index, text);
    }
  }
  double locked = 7.0;
  std::u16string note;
};

class TestComposer : public S3DSceneComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    VKLObject* object = nullptr;
    if (name == u"space") {
      object = SpaceSerializer::CreateObject();
    } else if (name == u"light") {
      object = LightSerializer::CreateObject();
    } else if (name == u"camera") {
      object = CameraSerializer::CreateObject();
    } else if (name == u"model") {
      object = ModelSerializer::CreateObject();
    } else if (name == u"item") {
      return new ProbeItem;
    }
    return vkl_cast<ItemSerializer>(object);
  }
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"probe") {
      return new ProbeController(logging ? &log : nullptr);
    }
    if (name == u"failing") {
      return new FailingController;
    }
    if (name == u"collider_controller") {
      return vkl_cast<Controller>(S3DSceneComposer::ColliderController::CreateObject());
    }
    return nullptr;
  }
  void ReportError(const char16_t* message, const char16_t*, int, const char16_t*) override {
    errors.push_back(Utf8(message));
  }
  ZorvikGL::S3DModelBuffer* GetAssetModel(const char16_t* id) override {
    ++modelLookups;
    auto found = models.find(id != nullptr ? id : u"");
    return found != models.end() ? found->second : nullptr;
  }
  void ListAssetIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass*) override {
    for (const auto& entry : models) {
      ids.Add(new SSystem::SString(entry.first.c_str()));
    }
  }
  ZorvikGL::S3DModelPoseLibrary* GetPoseLibrary() override { return &poses; }

  // The composition of the document text's first "composition" element
  // (the text is a "composition" element or holds one), instantiated with
  // parent and instance; the info stays with the document.
  Composition* Instantiate(const std::string& text, Composition* parent = nullptr, bool instance = false) {
    std::unique_ptr<SSystem::SXMLDocument> document = ParseXML(text);
    SSystem::SXMLDocument* element = FindComposition(*document);
    EXPECT_NE(element, nullptr) << text;
    auto info = std::make_unique<CompositionInfo>();
    if (element != nullptr) {
      info->ReadXML(*element);
    }
    infos.push_back(std::move(info));
    return CreateComposition(infos.back().get(), parent, instance);
  }
  // A style element read from text, kept under its "style_id".
  void AddStyle(const std::string& text) {
    std::unique_ptr<SSystem::SXMLDocument> document = ParseXML(text);
    SSystem::SXMLDocument* element = FirstElement(*document);
    ASSERT_NE(element, nullptr);
    SetStyle(element->GetAttrString(u"style_id").GetString(), new SSystem::SXMLDocument(*element));
  }

  HookLog log;
  // Off where probes run on several threads at once.
  bool logging = true;
  std::vector<std::string> errors;
  std::map<std::u16string, ZorvikGL::S3DModelBuffer*> models;
  int modelLookups = 0;
  ZorvikGL::S3DModelPoseLibrary poses;
  std::vector<std::unique_ptr<CompositionInfo>> infos;

 private:
  static SSystem::SXMLDocument* FindComposition(SSystem::SXMLDocument& node) {
    if (node.m_nKind == SSystem::SXMLDocument::nodeElement && node.m_strTag == u"composition") {
      return &node;
    }
    for (SSystem::SXMLDocument* child : node.m_arrayChildren) {
      if (child != nullptr) {
        if (SSystem::SXMLDocument* found = FindComposition(*child)) {
          return found;
        }
      }
    }
    return nullptr;
  }
};

// A composition element around a space element holding children.
inline std::string CompositionWith(const std::string& children, const std::string& attributes = "",
                                   const std::string& ownParameters = "") {
  return "<composition " + attributes + "><space>" + ownParameters + "<children>" + children +
         "</children></space></composition>";
}

// The element an item writes, as text.
inline std::string Written(ItemSerializer& item, uint32_t options = 0) {
  SSystem::SXMLDocument element;
  EXPECT_EQ(item.WriteXML(nullptr, element, options), 0);
  return XMLText(element);
}

// The tags of the element children of the element an item writes.
inline std::vector<std::string> WrittenChildTags(ItemSerializer& item) {
  SSystem::SXMLDocument element;
  item.WriteXML(nullptr, element, 0);
  std::vector<std::string> tags;
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child != nullptr) {
      tags.push_back(child->m_nKind == SSystem::SXMLDocument::nodeElement ? Utf8(child->m_strTag.GetString())
                                                                          : "#" + std::to_string(child->m_nKind));
    }
  }
  return tags;
}

// The identities of an item's controllers, in order.
inline std::vector<std::string> ControllerIds(ItemSerializer& item) {
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < item.GetControllerCount(); ++i) {
    Controller* controller = item.GetController(i);
    ids.push_back(controller != nullptr ? Utf8(controller->GetItemIdentity()) : "(null)");
  }
  return ids;
}

}  // namespace ComposerTest

// Fixtures of the canvas tests: a document that creates items and
// controllers through the composition manager and knows a test-only drawer
// (a solid rectangle that records the input it is given) and a test-only
// effector (records its calls and fills its target); a scene sprite with a
// camera at the origin to show the compositions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/composer_test_support.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_image_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "scene_sprite_test_support.h"

namespace canvas_test {

using ZorvikGL::S3DCanvasBasicController;
using ZorvikGL::S3DCanvasImageController;
using ZorvikGL::S3DCanvasSerializer;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using CompositionInfo = S3DSceneComposer::CompositionInfo;
using Controller = S3DSceneComposer::Controller;

// A drawer that paints a w × h rectangle of one colour at its own (0, 0),
// is hit inside it and records every event it is given.
class TestDrawer : public S3DCanvasBasicController {
 public:
  TestDrawer() : S3DCanvasBasicController(u"test_drawer") {}
  void Draw(ZorvikGL::ZGLDrawImageParamList* list) override {
    if (image == nullptr) {
      image = paint_test::MakePaintImage(width, height, argb);
    }
    ZorvikGL::ZGLPaintParam param{};
    list->AppendImage(&param, image.get(), nullptr);
    ++draws;
  }
  bool HitTest(const ZorvikGL::ZGLDoublePoint& p) override {
    ++hitTests;
    return p.x >= hitLeft && p.y >= hitTop && p.x < hitLeft + width && p.y < hitTop + height;
  }
  bool OnMouseMove(float x, float y) override { return Record("move", x, y, 0); }
  void OnMouseLeave() override { events.push_back("leave"); }
  bool OnMouseWheel(float x, float y, float delta) override { return Record("wheel", x, y, delta); }
  bool OnButtonDown(float x, float y, int button) override { return Record("down", x, y, button); }
  bool OnButtonUp(float x, float y, int button) override { return Record("up", x, y, button); }
  bool Record(const char* what, float x, float y, float value) {
    events.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                     std::to_string(value));
    return consume;
  }

  int width = 8;
  int height = 8;
  uint32_t argb = 0xFFFF0000;
  // Where the hit rectangle starts in canvas pixels.
  double hitLeft = 0.0;
  double hitTop = 0.0;
  bool consume = true;
  int draws = 0;
  int hitTests = 0;
  std::vector<std::string> events;
  std::unique_ptr<ZorvikGL::ZGLMultiImage> image;
};

// An effector that records what it is given and returns its target (or,
// with inPlace, the source) after filling it with fill.
class TestEffector : public Controller, public S3DCanvasSerializer::ImageEffector {
 public:
  TestEffector() : Controller(u"test_effector") {}
  bool IsEffective() override { return effective; }
  ZorvikGL::ZGLImageObject* ApplyEffect(ZorvikGL::ZGLPaintContextInterface*, ZorvikGL::ZGLImageObject* target,
                                        ZorvikGL::ZGLImageObject* source) override {
    calls.push_back({target, source});
    ZorvikGL::ZGLImageObject* out = inPlace ? source : target;
    const ZorvikGL::ZGLSize size = out->GetSize();
    paint_test::WritePaintPixels(*out, std::vector<uint32_t>(size_t(size.w) * size.h, fill));
    return out;
  }
  bool IsKindOf(const VKLRuntimeClass* c) const override {
    return c == &S3DCanvasSerializer::ImageEffector::m_RuntimeClass || Controller::IsKindOf(c);
  }
  void* DynamicCast(const VKLRuntimeClass* c) override {
    if (c == &S3DCanvasSerializer::ImageEffector::m_RuntimeClass) {
      return static_cast<S3DCanvasSerializer::ImageEffector*>(this);
    }
    return Controller::DynamicCast(c);
  }
  struct Call {
    ZorvikGL::ZGLImageObject* target;
    ZorvikGL::ZGLImageObject* source;
  };
  bool effective = true;
  bool inPlace = false;
  uint32_t fill = 0xFF00FF00;
  std::vector<Call> calls;
};

// A controller that records the item events and the timeline seeks its
// item hears ("seek frame mode").
class EventRecorder : public Controller {
 public:
  EventRecorder() : Controller(u"test_recorder") {}
  void OnItemEvent(const char16_t* name, int, int, int) override {
    events.push_back(name != nullptr ? ComposerTest::Utf8(name) : "");
  }
  void OnUpdateFrame(S3DSceneComposer::ItemSerializer*, double frame, int32_t mode) override {
    char text[64];
    std::snprintf(text, sizeof text, "seek %g %d", frame, mode);
    events.push_back(text);
  }
  // The events since the last look.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
};

// The manager, made before the document that uses it.
struct ManagerHolder {
  ZorvikGL::S3DCompositionManager manager;
};

// A document over the composition manager's tags, with the two test-only
// controllers and solid images added as assets.
class CanvasDocument : private ManagerHolder, public S3DSceneComposer {
 public:
  CanvasDocument() : S3DSceneComposer(&manager) {}
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"test_drawer") {
      return new TestDrawer;
    }
    if (name == u"test_effector") {
      return new TestEffector;
    }
    if (name == u"test_recorder") {
      return new EventRecorder;
    }
    return S3DSceneComposer::CreateController(tag);
  }
  // A solid image asset; its origin at (ox, oy).
  void AddImage(const char16_t* id, int width, int height, uint32_t argb, int ox = 0, int oy = 0) {
    std::unique_ptr<ZorvikGL::ZGLMultiImage> image = paint_test::MakePaintImage(width, height, argb);
    image->SetImageOrigin(ox, oy);
    ASSERT_EQ(AddAsset(GetAssets(), id, image.release(), u"image", u"", u"", nullptr), 0);
  }
  // A basic-form asset read from text; its images come from the document's
  // textures.
  void AddBasicForm(const char16_t* id, const std::string& text) {
    auto parser = std::make_unique<ZorvikGL::ZGLBasicFormParser>();
    parser->SetParentProducer(&GetAssets().TextureLibrary());
    std::unique_ptr<SSystem::SXMLDocument> document = ComposerTest::ParseXML(text);
    ASSERT_NE(document, nullptr) << text;
    ASSERT_EQ(parser->ReadDocument(document.get()), 0) << text;
    parser->RelinkResources(&GetAssets().TextureLibrary());
    ASSERT_EQ(AddAsset(GetAssets(), id, parser.release(), u"basic_form", u"", u"", nullptr), 0);
  }
  // The composition of text's "composition" element.
  Composition* Instantiate(const std::string& text) {
    std::unique_ptr<SSystem::SXMLDocument> document = ComposerTest::ParseXML(text);
    SSystem::SXMLDocument* element = ComposerTest::FirstElement(*document);
    EXPECT_NE(element, nullptr) << text;
    auto info = std::make_unique<CompositionInfo>();
    if (element != nullptr) {
      info->ReadXML(*element);
    }
    infos.push_back(std::move(info));
    return CreateComposition(infos.back().get(), nullptr, false);
  }

  std::vector<std::unique_ptr<CompositionInfo>> infos;
};

// A composition holding canvas elements, shown by a scene sprite whose
// camera sits at the origin looking along +z.
struct CanvasScene {
  explicit CanvasScene(const std::string& canvases, const std::string& attributes = "") {
    composition.reset(document.Instantiate("<composition " + attributes + "><space><children>" + canvases +
                                           "</children></space></composition>"));
    if (composition != nullptr) {
      EXPECT_EQ(f.scene->GetRootSpace().AddChildSpace(composition.get()), 0);
    }
  }
  ~CanvasScene() {
    if (composition != nullptr) {
      f.scene->GetRootSpace().RemoveChildSpace(composition.get());
    }
  }
  S3DCanvasSerializer* Canvas(const char16_t* id) {
    return composition != nullptr ? vkl_cast<S3DCanvasSerializer>(composition->FindItem(id)) : nullptr;
  }
  template <class T>
  T* ControllerOf(const char16_t* canvas, const char16_t* id) {
    S3DCanvasSerializer* c = Canvas(canvas);
    return c != nullptr ? dynamic_cast<T*>(c->GetControllerByID(id)) : nullptr;
  }
  void Frame() { ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0); }

  scene_sprite_test::SceneSpriteFixture f;
  CanvasDocument document;
  std::unique_ptr<Composition> composition;
};

// A canvas element of the given parameters and controllers.
inline std::string CanvasElement(const std::string& id, const std::string& parameters,
                                 const std::string& controllers = "") {
  return "<canvas id='" + id + "'>" + parameters + "<controllers>" + controllers + "</controllers></canvas>";
}

// Two forms: "main" at (30, 20), 64 × 40, with a 20 × 10 button "ok" at
// (10, 10) drawn with the images "red", "blue" while hovered and "green"
// while pressed; "other" empty.
inline const char* const kButtonFormDocument =
    "<zkt4_basic_form><resources><image id='red'/><image id='green'/><image id='blue'/></resources>"
    "<image_sets><image_set id='btn'><image ref_id='red' frame_id='normal'/><image ref_id='blue' frame_id='focus'/>"
    "<image ref_id='green' frame_id='pushing'/></image_set></image_sets>"
    "<forms><form id='main' x='30' y='20' width='64' height='40'>"
    "<button id='ok' imgset='btn' x='10' y='10' width='20' height='10'/></form>"
    "<form id='other' x='1' y='2' width='3' height='4'/></forms></zkt4_basic_form>";

// Records a form item's handlers in order (any thread); it takes only
// wheel turns.
class FormItemRecorder : public ZorvikGL::ZGLBasicForm::ItemInteractive {
 public:
  using Item = ZorvikGL::ZGLBasicForm::Item;
  void OnMouseMove(Item*, const ZorvikGL::S2DVector&) override { Note("move"); }
  void OnMouseLeave(Item*) override { Note("leave"); }
  bool OnMouseWheel(Item*, const ZorvikGL::S2DVector&, float amount) override {
    return Note("wheel " + std::to_string(amount));
  }
  bool OnButtonDown(Item*, const ZorvikGL::S2DVector& p, int button) override {
    return Note("down " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(button));
  }
  bool OnButtonUp(Item*, const ZorvikGL::S2DVector&, int button) override {
    return Note("up " + std::to_string(button));
  }
  bool Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(what);
    return what.rfind("wheel", 0) == 0;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> events;
};

inline std::string Value(const std::string& name, const std::string& value) {
  return "<" + name + " value='" + value + "'/>";
}

// A parameter element of value keyed by a sequencer of the given
// interpolation.
inline std::string Keys(const std::string& name, const std::string& value, const std::string& keys,
                        const std::string& interpolation = "selector") {
  return "<" + name + " value='" + value + "'><sequencer interpolation='" + interpolation + "'>" + keys +
         "</sequencer></" + name + ">";
}

inline std::string Key(int frame, const std::string& value) {
  return "<keyframe frame='" + std::to_string(frame) + "' value='" + value + "'/>";
}

}  // namespace canvas_test

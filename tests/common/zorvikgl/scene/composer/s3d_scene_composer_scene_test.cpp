// Compositions in a scene: a light, a camera and a model read from a
// document, drawn through the software renderer, against the same scene
// built from scene items directly; the composition's update on the scene's
// job threads while another thread queues removals; spaces nested deeper
// than a scene allows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_box_model.h"
#include "composer_document_support.h"

namespace {

using namespace ComposerTest;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DVertexPosition;

// The values here must stay in step with DirectScene, which writes the same scene as numbers.
// Where the two differ in form, the document gives separate factors and the item holds their
// product: sky's colour 64 64 128 at brightness 0.5 is 32 32 64, or 0x202040.
const char kDocument[] =
    "<composition><space><children>"
    "<camera id='eye'><position value='-6 -8 10'/><camera_target value='0 0 40'/><camera_top value='0 -1 0'/>"
    "<camera_hfov value='60'/><force_camera_fov value='true'/></camera>"
    "<light id='sun'><light_type value='vector'/><light_color value='255 240 200'/>"
    "<light_brightness value='0.75'/><light_direction value='0.5 1 0.25'/><light_shadowmap value='true'/>"
    "<shadowmap_width value='64'/><shadowmap_height value='64'/></light>"
    "<light id='sky'><light_type value='ambient'/><light_color value='64 64 128'/><light_brightness value='0.5'/>"
    "</light>"
    "<model id='box'><model value='box'/><position value='2 1 40'/><rotation value='0 0 1 0 1 0 -1 0 0'/>"
    "<zoom value='3 2 4'/></model>"
    "</children></space></composition>";

// The same scene made of scene items, in a plain space as the composition
// is one.
struct DirectScene {
  // Declared first, so destroyed last of the members. The destructor body detaches the items
  // before that, so the space never holds a pointer to an item that is already gone.
  S3DScene::Space space;
  S3DScene::Camera camera;
  S3DScene::Light sun;
  S3DScene::Light sky;
  S3DScene::ModelItem box;

  explicit DirectScene(S3DModelBuffer* model) {
    camera.m_transform.vPosition = {-6, -8, 10};
    camera.m_vTarget = {0, 0, 40};
    camera.m_vUp = {0, -1, 0};
    camera.m_dViewAngle = 60;
    camera.m_flagsView = S3DScene::Camera::viewOwnAngle;
    sun.flagsMode = ZorvikGL::S3DSceneShadowMapSettings::modeSet;
    sun.m_entry.typeLight = ZorvikGL::lightTypeVector | ZorvikGL::lightShadowMapping;
    sun.m_entry.rgbColor = 0xFFF0C8;
    sun.m_entry.fpBrightness = 0.75f;
    sun.m_entry.vecDirection[0] = 0.5f;
    sun.m_entry.vecDirection[1] = 1.0f;
    sun.m_entry.vecDirection[2] = 0.25f;
    sun.nWidth = sun.nHeight = 64;
    sky.flagsMode = ZorvikGL::S3DSceneShadowMapSettings::modeSet;
    sky.m_entry.typeLight = ZorvikGL::lightTypeAmbient;
    // The ambient colour is stored already multiplied by the brightness, 64 * 0.5 = 0x20 and 128 *
    // 0.5 = 0x40, yet the brightness itself is kept beside it. Sun keeps its colour unscaled.
    sky.m_entry.rgbColor = 0x202040;
    sky.m_entry.fpBrightness = 0.5f;
    box.SetModel(model);
    box.m_transform.vPosition = {2, 1, 40};
    // The document's rotation with its columns scaled by the zoom 3 2 4: the 1 in the third column
    // becomes 4, the 1 in the second becomes 2 and the -1 in the first becomes -3.
    box.m_transform.matRotation = {0, 0, 4, 0, 2, 0, -3, 0, 0};
    for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&camera, &sun, &sky, &box}) {
      space.AddItem(item);
    }
  }
  ~DirectScene() { space.DetachAllItems(); }
};

// One frame of a scene whose root holds space, through the software
// renderer with that many workers.
std::vector<uint32_t> Picture(S3DScene::Space& space, unsigned workers) {
  // The renderer and the target image are declared before the scene that is given pointers to
  // them, so both are still there when the scene is destroyed.
  ZorvikGL::S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZorvikGL::ZGLMultiImage> target =
      paint_test::MakePaintImage(ZorvikTest::kBoxSceneWidth, ZorvikTest::kBoxSceneHeight, 0xFF000000);
  S3DScene scene;
  ZorvikTest::SetUpSmallScene(scene, &renderer, workers, target.get());
  // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
  // returns void.
  EXPECT_EQ(scene.GetRootSpace().AddChildSpace(&space), 0);
  ZorvikTest::DrawOneFrame(scene);
  std::vector<uint32_t> picture = paint_test::ReadPaintPixels(*target);
  // The space belongs to the caller, who draws it again with another number of workers, so it has
  // to leave this root before the local scene is destroyed.
  scene.GetRootSpace().RemoveChildSpace(&space);
  return picture;
}

TEST(ComposerSceneTest, ACompositionDrawsAsTheSameSceneBuiltFromItems) {
  ZorvikTest::SceneMapper started;
  // The model is declared ahead of the document, the composition and the direct scene, so it
  // outlives all that were given its address.
  S3DModelBuffer model;
  LoadSavedBox(model);
  TestComposer document;
  document.models[u"box"] = &model;
  std::unique_ptr<Composition> composition(document.Instantiate(kDocument));
  ASSERT_NE(composition, nullptr);
  ASSERT_TRUE(document.errors.empty());
  auto* sky = vkl_cast<S3DScene::Light>(composition->FindItem(u"sky"));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->m_entry.rgbColor, 0x202040u) << "the ambient colour at half brightness";
  DirectScene direct(&model);
  // The two pictures of a pair are drawn with the same number of workers, once with 0 and once
  // with 3, and must then match pixel for pixel.
  for (unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    const std::vector<uint32_t> expected = Picture(direct.space, workers);
    const std::vector<uint32_t> drawn = Picture(*composition, workers);
    size_t lit = 0;
    for (uint32_t pixel : expected) {
      // The cleared background is 0xFF000000, so the alpha byte is masked off and only pixels with
      // some colour count. Without this count two equally black pictures would pass as equal.
      lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 100u) << "the box fills part of the picture";
    EXPECT_LT(lit, expected.size() / 2);
    EXPECT_EQ(drawn, expected);
  }
}

// Removals and controllers are queued from a second thread while every
// frame updates the composition and its spaces as jobs of the scene's
// workers and collects the frame (which runs the removals and deletes what
// they took).
TEST(ComposerSceneTest, ACompositionUpdatesOnJobThreadsWhileAnotherThreadQueuesRemovals) {
  ZorvikTest::SceneMapper started;
  TestComposer document;
  document.logging = false;
  std::string children = "<camera id='eye'/>";
  for (int s = 0; s < 6; ++s) {
    children += "<space id='s" + std::to_string(s) + "'><controllers><probe id='p'><flags value='32'/></probe>"
                "</controllers><children>";
    for (int i = 0; i < 30; ++i) {
      children += "<item id='i'><controllers><probe id='p'><flags value='32'/></probe></controllers></item>";
    }
    children += "</children></space>";
  }
  std::unique_ptr<Composition> composition(
      document.Instantiate(CompositionWith(children, "frames_per_sec='100' frame_scale='1' total_frames='100000'")));
  ASSERT_NE(composition, nullptr);
  // Each of the 6 spaces counts as itself and its 30 items, and the camera adds one: 6 * 31 + 1 =
  // 187. The items all share the id 'i', so the count is of items and not of distinct names.
  ASSERT_EQ(composition->GetNamedItemCount(), 6u * 31u + 1u);
  composition->m_flagPlaying = true;
  struct Queued {
    SpaceSerializer* space;
    ItemSerializer* item;
  };
  std::vector<Queued> targets;
  for (int s = 0; s < 6; ++s) {
    auto* space = vkl_cast<SpaceSerializer>(composition->FindItem((u"s" + std::u16string(1, char16_t(u'0' + s))).c_str()));
    ASSERT_NE(space, nullptr);
    // The pointers are gathered before any frame runs, because removals shift the indices that
    // GetItem takes. Space s fills targets 30 * s to 30 * s + 29, which the i % 30 test in the
    // remover relies on.
    for (unsigned i = 0; i < space->GetItemCount(); ++i) {
      targets.push_back({space, vkl_cast<ItemSerializer>(space->GetItem(i))});
    }
  }
  S3DScene scene;
  scene.SetWorkerLimit(3);
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
  std::atomic<bool> finished{false};
  // The lambda refers to locals of this test, so the thread must be joined before they go. No
  // ASSERT may stand between here and the join: its early return would destroy a joinable thread,
  // which ends the process.
  std::thread remover([&] {
    for (size_t i = 0; i < targets.size(); ++i) {
      composition->QueueRemoval(Composition::removeItems, {targets[i].space, targets[i].item, 0});
      // The same removal is queued a second time on purpose. A frame may already have run the
      // first one by then, so the item pointer is only passed on here and never followed; the
      // spaces, which stay, are the only targets called on.
      composition->QueueRemoval(Composition::removeItems, {targets[i].space, targets[i].item, 0});
      // True for the first five items of each space, so each space is given five more controllers
      // while its items are being removed.
      if (i % 30 < 5) {
        targets[i].space->QueueAddController(new ProbeController(nullptr));
      }
      // 180 pauses of at least 200 microseconds spread the requests over 36 ms or more, so that
      // they fall in between and during many frames.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    finished = true;
  });
  // Runs for at least 60 frames and goes on until the remover has queued its last request,
  // whichever takes longer.
  for (int frame = 0; frame < 60 || !finished.load(); ++frame) {
    scene.UpdateScene(25);
    scene.PrepareFrame(nullptr, 1, nullptr);
    scene.EndFrame();
  }
  remover.join();
  // A request can arrive after the last frame of the loop has done its removals. With the thread
  // joined nothing more can be queued, so one further update and preparation takes in what is
  // left.
  scene.UpdateScene(25);
  scene.PrepareFrame(nullptr, 1, nullptr);
  EXPECT_GT(composition->m_dCurrentFrame, 100.0);
  EXPECT_EQ(composition->GetNamedItemCount(), 7u) << "every queued item went, the spaces and the camera stay";
  for (int s = 0; s < 6; ++s) {
    auto* space = vkl_cast<SpaceSerializer>(composition->GetChild(unsigned(s)));
    EXPECT_EQ(space->GetItemCount(), 0u);
    EXPECT_EQ(space->GetControllerCount(), 6u) << "its own and the five queued from the other thread";
  }
  // The unique_ptr owns the composition, not the scene, so it is taken out of the root before the
  // scene, which is declared later and destroyed first.
  scene.GetRootSpace().RemoveChildSpace(composition.get());
}

// Each level of spaces is one more step below the composition; the level
// the scene does not allow is refused with a message and the read fails.
TEST(ComposerSceneTest, SpacesNestedDeeperThanTheSceneAllowsAreRefused) {
  EngineScope engine;
  TestComposer document;
  const int levels = 300;
  std::string text;
  // The opening tags are all written before any closing one, so that each space lies inside the
  // previous one and s0 is the outermost.
  for (int level = 0; level < levels; ++level) {
    text += "<space id='s" + std::to_string(level) + "'><children>";
  }
  for (int level = 0; level < levels; ++level) {
    text += "</children></space>";
  }
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(text)));
  ASSERT_NE(composition, nullptr);
  EXPECT_NE(composition->FindItem(u"s254"), nullptr);
  EXPECT_EQ(composition->FindItem(u"s255"), nullptr);
  // There is a single message although 45 spaces, s255 to s299, are missing: nothing inside the
  // refused space is read. What was read before it stays, s0 to s254, hence the count of 255.
  EXPECT_EQ(document.errors, (std::vector<std::string>{"空間の入れ子が深すぎるか子アイテムが多すぎます：s255"}));
  EXPECT_EQ(composition->GetNamedItemCount(), 255u);
  auto* deepest = vkl_cast<SpaceSerializer>(composition->FindItem(u"s254"));
  // The same limit holds when children are read straight into the deepest accepted space: its one
  // new child would be at the refused level, and the read returns 1.
  auto children = ParseXML("<children><space id='again'/></children>");
  EXPECT_EQ(deepest->ReadOtherElement(&document, composition.get(), nullptr, *FirstElement(*children)), 1);
}

}  // namespace

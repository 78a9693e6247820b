// The canvas billboard controller: scene points projected onto the canvas
// with their sprites scaled by the perspective, the near distance, finished
// sources leaving in order, entries of missing images, and the scene's
// point projection it draws with.
#include "common/zorvikglx/render/zglx3d_canvas_billboard_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "canvas_test_support.h"

namespace {

using namespace canvas_test;
using Billboard = ZorvikGL::S3DCanvasBillboardController;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLDrawImageParamList;

// A source at a fixed point with fixed entries that finishes after a number
// of updates and logs what it is asked.
class TestSource : public Billboard::Source {
 public:
  // With a lifetime of 1 the first Update already reports the source as finished; the default of
  // 1000 outlasts the few updates a test makes.
  TestSource(std::vector<std::string>* log, const char* name, S3DVector point,
             std::vector<Billboard::SPRITE_ENTRY> entries, int lifetime = 1000)
      : m_log(log), m_name(name), m_point(point), m_entries(std::move(entries)), m_lifetime(lifetime) {}
  // Writes to the log while being destroyed, so the log has to outlive whatever owns the source.
  ~TestSource() override { m_log->push_back(m_name + " deleted"); }
  int32_t Update(Billboard*, uint32_t elapsedMs) override {
    m_log->push_back(m_name + " update " + std::to_string(elapsedMs));
    // Returning 1 asks the controller to delete this source; 0 keeps it in the list.
    return --m_lifetime <= 0 ? 1 : 0;
  }
  void GetBillboard(Billboard*, Billboard::BILLBOARD* out) override {
    m_log->push_back(m_name + " billboard");
    out->x = float(m_point.x);
    out->y = float(m_point.y);
    out->z = float(m_point.z);
    out->nCount = uint32_t(m_entries.size());
    // Lends the source's own array: the pointer holds only while the source lives, and nothing
    // changes m_entries after construction.
    out->pEntries = m_entries.data();
  }

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
  S3DVector m_point;
  std::vector<Billboard::SPRITE_ENTRY> m_entries;
  int m_lifetime;
};

// One scale serves both axes; note that the image index comes first and the offsets precede the
// scales in the entry.
Billboard::SPRITE_ENTRY Entry(uint32_t image, float scale = 1.0f, float ox = 0.0f, float oy = 0.0f,
                              int32_t transparency = 0) {
  return {image, ox, oy, scale, scale, transparency};
}

struct BillboardScene : ::testing::Test {
  BillboardScene() : s(CanvasElement("c", "", "<canvas_billboard id='b'/>")) {
    billboard = s.ControllerOf<Billboard>(u"c", u"b");
    EXPECT_NE(billboard, nullptr);
    red = paint_test::MakePaintImage(20, 10, 0xFFFF0000);
    // An EXPECT in a constructor does not stop the test, so each test repeats the null check with
    // an ASSERT before using billboard.
    if (billboard == nullptr) {
      return;
    }
    billboard->SetSpriteImage(0, red.get(), {0, 0, 20, 10});
  }
  // Calls the controller directly, without rendering the canvas, so tests can read the affines and
  // source rectangles it appended.
  std::unique_ptr<ZGLDrawImageParamList> Draw() {
    auto list = std::make_unique<ZGLDrawImageParamList>();
    billboard->AppendDrawing(list.get());
    return list;
  }
  // The sources log until the composition deletes them: declared first.
  std::vector<std::string> log;
  // Declared before the scene, and so destroyed after it, because the controller keeps using this
  // image through the raw pointer given to SetSpriteImage.
  std::unique_ptr<ZorvikGL::ZGLMultiImage> red;
  CanvasScene s;
  // Borrowed from the composition in s, which deletes it.
  Billboard* billboard = nullptr;
};

TEST(SceneProjectPoint, PerspectiveAndParallelProjection) {
  scene_sprite_test::SceneSpriteFixture f;
  ZorvikGL::S3DScene::ScreenParameter screen;
  screen.fpCenterX = 320;
  screen.fpCenterY = 240;
  screen.fpScreenZ = 1000;
  screen.fpZoom = 2;
  screen.fpPixelAspect = 0.5;
  f.scene->ZorvikGL::S3DScene::SetScreenParameter(&screen);
  double point[2], scale[2];
  // The depth factor is 1000 / 500 = 2. Times the zoom of 2 this gives 4 vertically, and divided
  // by the pixel aspect of 0.5 it gives 8 horizontally. So x = 10 × 8 = 80 right of the centre and
  // y = -5 × 4 = 20 above it.
  f.scene->ProjectPoint(point, scale, {10, -5, 500});
  EXPECT_DOUBLE_EQ(scale[1], 4.0);
  EXPECT_DOUBLE_EQ(scale[0], 8.0);
  EXPECT_DOUBLE_EQ(point[0], 320 + 80.0);
  EXPECT_DOUBLE_EQ(point[1], 240 - 20.0);
  // A screen z of 0 selects the parallel projection, where depth no longer matters: the horizontal
  // scale is 2 / 0.5 = 4, which puts x = 10 at 40 from the centre.
  screen.fpScreenZ = 0;
  f.scene->ZorvikGL::S3DScene::SetScreenParameter(&screen);
  f.scene->ProjectPoint(point, scale, {10, -5, 500});
  EXPECT_DOUBLE_EQ(scale[1], 2.0) << "parallel: the zoom alone";
  EXPECT_DOUBLE_EQ(point[0], 320 + 40.0);
}

TEST_F(BillboardScene, ASpriteIsCentredOnTheProjectedPointAndScaledByDepth) {
  ASSERT_NE(billboard, nullptr);
  EXPECT_EQ(billboard->GetParameterCount(), 6u) << "only the placement rows";
  billboard->AddSource(new TestSource(&log, "a", {0, 0, 1000}, {Entry(0)}));
  // At depth 2000 the factor is 1000 / 2000 = 0.5, so (100, 50) lands 50 and 25 pixels from the
  // centre (320, 240).
  billboard->AddSource(new TestSource(&log, "b", {100, 50, 2000}, {Entry(0, 2.0f, 0.5f, 0.0f, 64)}));
  auto list = Draw();
  ASSERT_EQ(list->GetCount(), 2u);
  // a: k = 1, the 20 × 10 sprite centred on (320, 240).
  const ZorvikGL::ZGLAffine* a = list->GetParams()[0].pAffine;
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->a11, 1.0f);
  EXPECT_FLOAT_EQ(a->a13, 310.0f);
  EXPECT_FLOAT_EQ(a->a23, 235.0f);
  // b: k = 0.5, scale 2 → w = h = 1 at (370, 265), offset half a width.
  const ZorvikGL::ZGLAffine* b = list->GetParams()[1].pAffine;
  EXPECT_FLOAT_EQ(b->a11, 1.0f);
  EXPECT_FLOAT_EQ(b->a22, 1.0f);
  EXPECT_FLOAT_EQ(b->a13, 370.0f + 0.5f - 10.0f);
  EXPECT_FLOAT_EQ(b->a23, 265.0f - 5.0f);
  EXPECT_EQ(list->GetParams()[1].nTransparency, 64u);
  EXPECT_EQ(list->GetSourceRects()[1].w, 20);
  // The sprite scale and the placement apply on top.
  billboard->SetSpriteScale(2.0f, 3.0f);
  // Vector parameter 0 moves the result in canvas pixels and is not multiplied by the sprite
  // scale: x = 320 - 20 × 2 / 2 + 7 = 307.
  billboard->SetVectorParameter(0, {7, 8, 0});
  // Assigning the new list destroys the first one, so the affines are fetched again rather than
  // read through a and b.
  list = Draw();
  EXPECT_FLOAT_EQ(list->GetParams()[0].pAffine->a11, 2.0f);
  EXPECT_FLOAT_EQ(list->GetParams()[0].pAffine->a22, 3.0f);
  EXPECT_FLOAT_EQ(list->GetParams()[0].pAffine->a13, 320.0f - 20.0f + 7.0f);
  EXPECT_FLOAT_EQ(list->GetParams()[0].pAffine->a23, 240.0f - 15.0f + 8.0f);
}

TEST_F(BillboardScene, APointAtTheNearDistanceIsNotDrawn) {
  ASSERT_NE(billboard, nullptr);
  // The screen's near value, held within 0.0001 to 0.1 (exact binary values
  // here, the points being floats).
  const struct {
    // A near of 10 is lowered to 0.1, so 0.09 is dropped and 0.11 drawn; 1e-6 is raised to 0.0001,
    // between 0.00005 and 0.0002. The middle row puts a point exactly on the limit, which shows
    // that a depth must exceed it.
    float screenNear, at, beyond;
  } cases[] = {{10.0f, 0.09f, 0.11f}, {0.0625f, 0.0625f, 0.0626f}, {1e-6f, 0.00005f, 0.0002f}};
  for (const auto& c : cases) {
    Billboard* b = billboard;
    b->SetSpriteScale(1.0f, 1.0f);
    ZorvikGL::S3DScene::ScreenParameter screen;
    screen.fpNear = c.screenNear;
    s.f.scene->ZorvikGL::S3DScene::SetScreenParameter(&screen);
    b->AddSource(new TestSource(&log, "at", {0, 0, c.at}, {Entry(0)}, 1));
    b->AddSource(new TestSource(&log, "beyond", {0, 0, c.beyond}, {Entry(0)}, 1));
    b->AddSource(new TestSource(&log, "behind", {0, 0, -5}, {Entry(0)}, 1));
    EXPECT_EQ(Draw()->GetCount(), 1u) << c.screenNear;
    // All three sources have a lifetime of 1, so one update, even with no time elapsed, empties
    // the list for the next case.
    b->OnUpdate(nullptr, nullptr, 0);
    EXPECT_EQ(b->GetSourceCount(), 0u);
  }
  // The view moves the points.
  billboard->AddSource(new TestSource(&log, "a", {0, 0, 10}, {Entry(0)}));
  // From z = 50 looking towards 100, the point at z = 10 has depth -40; turning the target to -100
  // makes that depth 40.
  s.f.camera.m_transform.vPosition = {0, 0, 50};
  s.f.camera.m_vTarget = {0, 0, 100};
  s.Frame();
  EXPECT_EQ(Draw()->GetCount(), 0u) << "behind the camera now";
  s.f.camera.m_vTarget = {0, 0, -100};
  s.Frame();
  EXPECT_EQ(Draw()->GetCount(), 1u) << "the camera turned round";
}

TEST_F(BillboardScene, FinishedSourcesAreDeletedAndTheRestKeepTheirOrder) {
  ASSERT_NE(billboard, nullptr);
  billboard->AddSource(new TestSource(&log, "a", {0, 0, 1000}, {Entry(0)}));
  billboard->AddSource(new TestSource(&log, "b", {10, 0, 1000}, {Entry(0)}, 1));
  billboard->AddSource(new TestSource(&log, "c", {20, 0, 1000}, {Entry(0)}));
  billboard->OnUpdate(nullptr, nullptr, 16);
  EXPECT_EQ(billboard->GetSourceCount(), 2u);
  // Discards the update and deletion entries, leaving only what drawing asks of the surviving
  // sources.
  log.clear();
  auto list = Draw();
  EXPECT_EQ(log, (std::vector<std::string>{"a billboard", "c billboard"}));
  ASSERT_EQ(list->GetCount(), 2u);
  // The second drawing is c at 320 + 20 - 10 = 330; b would have been at 320.
  EXPECT_FLOAT_EQ(list->GetParams()[1].pAffine->a13, 320.0f + 20.0f - 10.0f);
}

TEST_F(BillboardScene, EntriesOfMissingImagesAreSkipped) {
  ASSERT_NE(billboard, nullptr);
  // Filling slot 2 directly grows the table to three slots and leaves slot 1 without an image.
  billboard->SetSpriteImage(2, red.get(), {0, 0, 4, 4});
  ASSERT_EQ(billboard->GetSpriteImageCount(), 3u);
  billboard->AddSource(new TestSource(&log, "a", {0, 0, 1000}, {Entry(3), Entry(1), Entry(0), Entry(2)}));
  auto list = Draw();
  ASSERT_EQ(list->GetCount(), 2u) << "index 3 = the count, and the empty slot 1, are skipped";
  EXPECT_EQ(list->GetSourceRects()[0].w, 20);
  EXPECT_EQ(list->GetSourceRects()[1].w, 4);
}

// This controller belongs to no composition. Another thread holds its lock throughout the drawing
// call, so if AppendDrawing waited for that lock the test would hang rather than fail, since
// release is set only afterwards.
TEST(CanvasBillboard, WithoutASceneNothingIsDrawnAndTheLockIsNotTaken) {
  ComposerTest::EngineScope engine;
  std::vector<std::string> log;
  Billboard billboard;
  billboard.AddSource(new TestSource(&log, "a", {0, 0, 1000}, {Entry(0)}));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    SSystem::SCriticalSection::Scope lock(billboard.GetLock());
    held = true;
    while (!release.load()) {
      std::this_thread::yield();
    }
  });
  // Drawing must not start before the lock is really held, or the test would prove nothing.
  while (!held.load()) {
    std::this_thread::yield();
  }
  ZGLDrawImageParamList list;
  billboard.AppendDrawing(&list);
  release = true;
  holder.join();
  EXPECT_EQ(list.GetCount(), 0u);
  // The message is evaluated only when the check fails, so front() is not called on an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
}

// A source that adds another while it is updated and drops a third.
TEST_F(BillboardScene, SourcesMayChangeTheListWhileItIsWalked) {
  ASSERT_NE(billboard, nullptr);
  class Spawner : public TestSource {
   public:
    using TestSource::TestSource;
    int32_t Update(Billboard* controller, uint32_t elapsedMs) override {
      if (!spawned) {
        // Set before the nested OnUpdate, so that a walk reaching this source again does not spawn
        // another child and recurse without end.
        spawned = true;
        controller->AddSource(new TestSource(log, "child", {0, 0, 1000}, {Entry(0)}, 1));
        controller->OnUpdate(nullptr, nullptr, 0);
      }
      return TestSource::Update(controller, elapsedMs);
    }
    // The base class keeps its own log pointer private, so the spawner needs this one to hand to
    // its child.
    std::vector<std::string>* log = nullptr;
    bool spawned = false;
  };
  auto* spawner = new Spawner(&log, "s", {0, 0, 1000}, {Entry(0)});
  // Must be set before the first update, because the child writes through this pointer.
  spawner->log = &log;
  billboard->AddSource(new TestSource(&log, "x", {0, 0, 1000}, {Entry(0)}, 1));
  billboard->AddSource(spawner);
  billboard->OnUpdate(nullptr, nullptr, 5);
  EXPECT_EQ(billboard->GetSourceCount(), 1u) << "x and the child finished, the spawner stays";
  EXPECT_EQ(Draw()->GetCount(), 1u);
}

}  // namespace

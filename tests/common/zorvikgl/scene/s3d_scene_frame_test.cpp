// One frame of a scene: the jobs, the update, the collection of camera,
// lights and layered spaces, the light entries and shadow slices, the
// collision sets and physics time, the class order of a render and screen
// rays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "scene_test_support.h"

namespace s3d_scene_frame_test {

using namespace ZorvikGL;
using ZorvikTest::RecordingItem;

// A context that logs the calls a frame makes and offers a chosen number
// of shadow-map slices.
class LoggingContext : public ZorvikTest::RecordingContext {
 public:
  // Every other capacity is reported as zero, and shadowSlices starts at 0, so a test gets shadow
  // maps only after it sets a slice count.
  int GetRenderingCapacity(RenderingCapacity* capacity) override {
    *capacity = {};
    capacity->nMaxShadowMaps = shadowSlices;
    return 0;
  }
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override {
    log.push_back("attach");
    // The qualified call goes straight to the parameter context, which keeps the state that later
    // reads such as GetCamera rely on.
    return S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
  }
  int Begin3DRenderer(uint64_t flags) override {
    log.push_back("begin");
    return S3DRenderParameterContext::Begin3DRenderer(flags);
  }
  // Every call adds its count, zero included, but lights0 keeps the last non-empty set, so a later
  // call that clears the lights does not erase what a test wants to look at.
  int SetLightEntries(const Light* lights, unsigned count) override {
    lightCounts.push_back(count);
    if (count != 0) {
      lights0.assign(lights, lights + count);
    }
    return S3DRenderParameterContext::SetLightEntries(lights, count);
  }
  int SetShadowMap(int32_t id, ZGLImageObject* image, const ShadowMapInfo* info, ZGLImageObject* second) override {
    // A null image unbinds a slot, so only real bindings are recorded.
    if (image != nullptr) {
      shadowMaps.push_back(id);
    }
    return S3DRenderParameterContext::SetShadowMap(id, image, info, second);
  }
  // Nothing is copied. The flags become part of the log entry, so different kinds of copy can be
  // told apart.
  int CopyBuffer(S3DRenderContextInterface*, uint32_t flags, int32_t, int32_t, const ZGLImageRect*) override {
    log.push_back("copy" + std::to_string(flags));
    return 0;
  }
  int FillClearTarget(uint32_t, uint64_t) override {
    log.push_back("clear");
    return 0;
  }

  unsigned shadowSlices = 0;
  std::vector<std::string> log;
  std::vector<unsigned> lightCounts;
  std::vector<Light> lights0;
  std::vector<int32_t> shadowMaps;
};

// Member order matters here: the mapper is built first and destroyed last, so the engine is up for
// the whole life of the scene, the contexts and the camera.
struct Frame : ::testing::Test {
  ZorvikTest::SceneMapper mapper;  // initialises the engine (its global mutex) while it lives
  S3DScene scene;
  LoggingContext context;
  LoggingContext post;
  S3DScene::Camera camera;

  // The same post context fills both remaining slots, so its log shows any use of either one.
  Frame() { scene.SetRenderContexts(&context, &post, &post); }
  // This body runs before the members are destroyed, so the camera leaves the root space while
  // both still exist. Items local to a test are already gone by then, which is why tests that add
  // such items detach them at their own end.
  ~Frame() override { scene.GetRootSpace().DetachAllItems(); }

  // An item of a render class (not owned by the scene).
  RecordingItem& Add(std::vector<std::unique_ptr<RecordingItem>>& items, int renderClass,
                     S3DScene::Space* space = nullptr) {
    // The caller's vector owns the item. Because it holds pointers, the returned reference stays
    // valid when later calls make the vector grow.
    items.push_back(std::make_unique<RecordingItem>());
    items.back()->m_nRenderClass = renderClass;
    (space != nullptr ? space : &scene.GetRootSpace())->AddItem(items.back().get());
    return *items.back();
  }
};

// ---- jobs

void CountJob(S3DScene*, S3DScene::Space* space, int32_t, int32_t, int32_t) {
  // The space argument only carries a pointer to the counter and is cast back here. This works as
  // long as the scene passes the pointer through to the job without reading it as a space.
  auto* counter = reinterpret_cast<std::atomic<int>*>(space);
  counter->fetch_add(1);
}

// Jobs on several threads share this record: runs is atomic, and threads may be touched only under
// lock while jobs can still run.
struct NestedJobs {
  std::atomic<int> runs{0};
  std::vector<std::thread::id> threads;
  std::mutex lock;
};

// Each job queues three more with the depth reduced by one, until depth 0. A start at depth d
// therefore gives (3^(d+1) − 1) / 2 runs: 40 for depth 3 and 121 for depth 4.
void NestedJob(S3DScene* scene, S3DScene::Space* space, int32_t depth, int32_t, int32_t) {
  auto* nested = reinterpret_cast<NestedJobs*>(space);
  nested->runs.fetch_add(1);
  {
    // The guard's block ends before the nested jobs are queued. std::mutex is not recursive, so
    // holding it across QueueJob would deadlock if a queued job ran at once on this thread.
    std::lock_guard<std::mutex> guard(nested->lock);
    nested->threads.push_back(std::this_thread::get_id());
  }
  if (depth > 0) {
    for (int i = 0; i < 3; ++i) {
      scene->QueueJob(space, &NestedJob, depth - 1, 0, 0);
    }
  }
}

// With no workers allowed, the whole tree of 40 jobs has to be finished by the calling thread,
// including those queued while other jobs run. The recorded thread ids prove it.
TEST_F(Frame, WorkerLimitZeroRunsEveryJobOnTheCallerAndStartsNoThread) {
  scene.SetWorkerLimit(0);
  NestedJobs nested;
  scene.BeginUpdate();
  scene.QueueJob(reinterpret_cast<S3DScene::Space*>(&nested), &NestedJob, 3, 0, 0);
  scene.EndUpdate();
  EXPECT_EQ(nested.runs.load(), 1 + 3 + 9 + 27);
  EXPECT_EQ(scene.GetStartedWorkerCount(), 0u);
  for (std::thread::id id : nested.threads) {
    EXPECT_EQ(id, std::this_thread::get_id());
  }
}

// A job counts as outstanding even if it was queued by another job after EndUpdate began waiting.
// The record is local to each run, so a job that outlived EndUpdate would write to a dead object.
// Twenty repeats per limit give a lost wake-up or an early return a chance to show.
TEST_F(Frame, EndUpdateWaitsForJobsQueuedByJobs) {
  for (unsigned limit : {1u, 3u}) {
    scene.SetWorkerLimit(limit);
    for (int run = 0; run < 20; ++run) {
      NestedJobs nested;
      scene.BeginUpdate();
      scene.QueueJob(reinterpret_cast<S3DScene::Space*>(&nested), &NestedJob, 4, 0, 0);
      scene.EndUpdate();
      EXPECT_EQ(nested.runs.load(), 1 + 3 + 9 + 27 + 81) << limit;
    }
  }
}

// Ten groups in turn are waited for inside one open update, so a wait must end on its own five
// jobs and not need EndUpdate. The total is 10 · 5 = 50.
TEST_F(Frame, WaitGroupsEndWhenTheirOwnJobsHaveRun) {
  scene.SetWorkerLimit(3);
  std::atomic<int> counter{0};
  scene.BeginUpdate();
  for (int round = 0; round < 10; ++round) {
    S3DScene::WaitGroup* group = scene.AllocWaitGroup();
    for (int i = 0; i < 5; ++i) {
      scene.QueueJob(reinterpret_cast<S3DScene::Space*>(&counter), &CountJob, 0, 0, 0, group);
    }
    scene.WaitAndFreeGroup(group);
    EXPECT_EQ(group->m_nPending, 0);
  }
  scene.EndUpdate();
  EXPECT_EQ(counter.load(), 50);
}

// ---- settings, cameras, collision sets

class FilterScene : public S3DScene {
 public:
  int lookups = 0;

 protected:
  // Returning null stands for a filter that cannot be made, and the counter shows how often the
  // scene tries again.
  S3DCustomShader* FindShadowFilter(S3DRenderContextInterface*) override {
    ++lookups;
    return nullptr;
  }
};

// A failed lookup is remembered for as long as the render mode stays the same. Modes 0, 0, 2, 2, 0
// give 1, 1, 2, 2, 3 lookups: setting the same mode again keeps the result, and going back to an
// earlier mode looks again, since nothing is kept per mode.
TEST_F(Frame, DefaultsAndRenderModeKeepOrForgetTheShadowFilter) {
  S3DScene::ScreenParameter screen;
  scene.GetScreenParameter(&screen);
  EXPECT_EQ(screen.fpCenterX, 320.0f);
  EXPECT_EQ(screen.fpCenterY, 240.0f);
  EXPECT_EQ(screen.fpScreenZ, 1000.0f);
  EXPECT_EQ(screen.fpZoom, 1.0f);
  EXPECT_EQ(screen.fpPixelAspect, 1.0f);
  EXPECT_EQ(screen.fpNear, 10.0f);
  EXPECT_EQ(screen.fpFar, 10000.0f);
  // One logical processor is left for the calling thread, and an unknown count of 0 gives no
  // workers instead of −1.
  EXPECT_EQ(scene.GetWorkerLimit(), SSystem::g_cpuLogicalCount > 0 ? SSystem::g_cpuLogicalCount - 1 : 0);

  FilterScene filtered;
  filtered.SetRenderContexts(&context, nullptr, nullptr);
  // The filter is looked up only when there is shadow work to do, so the frame needs free slices
  // and a casting light with a real map size.
  context.shadowSlices = 4;
  S3DScene::Light light;
  light.SetKind(lightTypeVector);
  light.SetCastingShadows(true);
  light.nWidth = light.nHeight = 16;
  light.m_entry.vecDirection[2] = 1.0f;
  filtered.GetRootSpace().AddItem(&light);
  S3DScene::Camera eye;
  filtered.GetRootSpace().AddItem(&eye);
  struct Step {
    int mode;
    int lookups;
  } steps[] = {{0, 1}, {0, 1}, {2, 2}, {2, 2}, {0, 3}};
  for (const Step& step : steps) {
    filtered.SetRenderMode(step.mode);
    ASSERT_EQ(filtered.PrepareFrame(nullptr, 0, nullptr), 0);
    EXPECT_EQ(filtered.lookups, step.lookups) << step.mode;
    EXPECT_TRUE(filtered.IsShadowFilterUnavailable());
  }
  // The light and the camera were declared after this scene and are destroyed before it, so they
  // have to leave its root space first.
  filtered.GetRootSpace().DetachAllItems();
}

TEST_F(Frame, RemoveCameraForgetsOnlyThatCamera) {
  S3DScene::Camera other;
  struct Case {
    // The cases run in this order on one scene: removing the other camera must leave both roles
    // set, so that the second case has something to clear.
    S3DScene::Camera* removed;
    bool current, listener;
  } cases[] = {{&other, true, true}, {&camera, false, false}};
  scene.SetCurrentCamera(&camera);
  scene.SetListenerCamera(&camera);
  for (const Case& c : cases) {
    scene.RemoveCamera(c.removed);
    EXPECT_EQ(scene.GetCurrentCamera() == &camera, c.current);
    EXPECT_EQ(scene.GetListenerCamera() == &camera, c.listener);
  }
}

// Three sets are merged: static, dynamic and physics. With exact spheres the first two give centre
// 0 and radius 5, since the small one reaches only from 0 to 2. The far one ends at 31, so the
// union spans −5 to 31, with centre 13 and radius 18. The checks compare with each set's own
// sphere, so they hold even if a set's bounds are a little loose.
TEST_F(Frame, BoundingSphereMergesTheSets) {
  S3DVector centre, own;
  double radius, ownRadius;
  // With all sets empty there is no sphere, and the outputs must not be used.
  EXPECT_FALSE(scene.GetBoundingSphere(centre, radius));
  const float big[3] = {0, 0, 0}, small[3] = {1, 0, 0}, far[3] = {30, 0, 0};
  scene.GetStaticCollision().AddSphere(big, 5.0f, 1);
  scene.GetDynamicCollision().AddSphere(small, 1.0f, 2);
  ASSERT_TRUE(scene.GetStaticCollision().GetBoundingSphere(own, ownRadius));
  ASSERT_TRUE(scene.GetBoundingSphere(centre, radius));
  EXPECT_NEAR(centre.x, own.x, 1e-9) << "a sphere inside another changes nothing";
  EXPECT_NEAR(radius, ownRadius, 1e-9);
  scene.GetPhysicsScene().GetCollision().AddSphere(far, 1.0f, 3);
  S3DVector outer;
  double outerRadius;
  ASSERT_TRUE(scene.GetPhysicsScene().GetCollision().GetBoundingSphere(outer, outerRadius));
  ASSERT_TRUE(scene.GetBoundingSphere(centre, radius));
  EXPECT_NEAR(centre.x - radius, own.x - ownRadius, 1e-9) << "touches the near end of the first";
  EXPECT_NEAR(centre.x + radius, outer.x + outerRadius, 1e-9) << "and the far end of the last";
  EXPECT_NEAR(centre.y, 0.0, 1e-9);
}

// ---- preparation

TEST_F(Frame, CameraCollectionAndLightRegistration) {
  // The fixture's camera exists but is not in any space yet, and only cameras found by walking the
  // spaces count.
  EXPECT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 1) << "no camera at all";
  EXPECT_EQ(scene.UpdateAndRender(nullptr, &context), 1);
  EXPECT_TRUE(context.log.empty()) << "nothing drawn";
  scene.SetWorkerLimit(0);  // one thread: traversal order decides

  S3DScene::Space hidden;
  hidden.m_flags |= S3DScene::Space::flagHidden;
  scene.GetRootSpace().AddChildSpace(&hidden);
  S3DScene::Camera second;
  S3DScene::Light hiddenLight;
  S3DScene::Light shownLight;
  hiddenLight.SetKind(lightTypeVector);
  shownLight.SetKind(lightTypeVector);
  shownLight.m_entry.fpBrightness = 0.5f;
  hidden.AddItem(&second);
  hidden.AddItem(&hiddenLight);
  scene.GetRootSpace().AddItem(&shownLight);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0) << "a camera in a hidden space is still collected";
  EXPECT_EQ(scene.GetCollectedCamera(), &second);
  ASSERT_EQ(scene.GetLights().size(), 1u) << "a light in a hidden space is not";
  EXPECT_EQ(scene.GetLights()[0], &shownLight);
  // Only the shown light adds its brightness; the hidden one leaves the level alone.
  EXPECT_DOUBLE_EQ(scene.GetLightLevel(), 0.5);

  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  EXPECT_EQ(scene.GetCollectedCamera(), &second) << "the first in traversal order: child spaces first";
  // The local items leave their spaces before they are destroyed: first those in the hidden space,
  // then that space itself, then what the root still holds.
  hidden.DetachAllItems();
  scene.GetRootSpace().RemoveChildSpace(&hidden);
  scene.GetRootSpace().DetachAllItems();
}

// Slices are handed out in light order until the capacity is used up. A cascade count of 3 asks
// for 4 slices, and the first light gets min(4, 3) = 3. Nothing is left for the second, so it is
// missing from the shadow lights.
TEST_F(Frame, ShadowSlicesStayWithinTheRenderersCapacity) {
  context.shadowSlices = 3;
  S3DScene::Light first, second;
  for (S3DScene::Light* light : {&first, &second}) {
    light->SetKind(lightTypeVector);
    light->SetCastingShadows(true);
    light->nWidth = light->nHeight = 16;
    light->nCascadeCount = 3;
    light->m_entry.vecDirection[1] = 1.0f;
    scene.GetRootSpace().AddItem(light);
  }
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  EXPECT_EQ(first.nRenderedSlices, 3u) << "4 cascades asked, 3 allowed";
  EXPECT_EQ(second.nRenderedSlices, 0u);
  ASSERT_EQ(scene.GetShadowLights().size(), 1u);
  // The depth image holds one frame for each slice granted, not for each slice asked for.
  EXPECT_EQ(first.imageDepth.GetFrameCount(), 3u);
  EXPECT_EQ(first.imageDepth.GetWidth(), 16);

  // Cleared by hand, because the 3 from the previous frame would otherwise hide whether the next
  // call wrote to it.
  first.nRenderedSlices = 0;
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0x1, nullptr), 0) << "flag 0x1: no shadow maps";
  EXPECT_TRUE(scene.GetShadowLights().empty());
  EXPECT_EQ(first.nRenderedSlices, 0u);
  scene.GetRootSpace().DetachAllItems();
}

// Points are turned and moved, directions only turned: the point light at (1, 0, 0) becomes (0, 1,
// 0) and then (0, 1, 5). The scale applies to each colour channel with rounding and a limit of
// 255: at 2.0, 0x80 saturates to 0xFF and 0x10 becomes 0x20; at 0.5, 0xFF gives 127.5 and rounds
// to 0x80.
TEST_F(Frame, LightEntriesGoToWorldSpaceAndAmbientScaleSaturates) {
  S3DScene::Space turned;
  const S3DMatrix quarter{0, -1, 0, 1, 0, 0, 0, 0, 1};  // +x onto +y
  turned.SetLocalMatrix(quarter);
  turned.SetLocalPosition({0, 0, 5});
  scene.GetRootSpace().AddChildSpace(&turned);
  S3DScene::Light ambient, point, vector;
  ambient.SetKind(lightTypeAmbient);
  ambient.m_entry.rgbColor = 0x80FF10;
  point.SetKind(lightTypePoint);
  point.m_entry.vecPosition[0] = 1.0f;
  vector.SetKind(lightTypeVector);
  vector.m_entry.vecDirection[0] = 1.0f;
  // The checks below index the entries in this order of adding.
  for (S3DScene::Light* light : {&ambient, &point, &vector}) {
    turned.AddItem(light);
  }
  scene.GetRootSpace().AddItem(&camera);
  struct Case {
    double scale;
    uint32_t color;
  } cases[] = {{1.0005, 0x80FF10}, {1.0, 0x80FF10}, {2.0, 0xFFFF20}, {0.5, 0x408008}};
  for (const Case& c : cases) {
    scene.m_dAmbientScale = c.scale;
    ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
    ASSERT_EQ(scene.GetLightEntries().size(), 3u);
    EXPECT_EQ(scene.GetLightEntries()[0].rgbColor, c.color) << c.scale;
  }
  const S3DLightEntry& p = scene.GetLightEntries()[1];
  EXPECT_NEAR(p.vecPosition[0], 0.0, 1e-6);
  EXPECT_NEAR(p.vecPosition[1], 1.0, 1e-6);
  EXPECT_NEAR(p.vecPosition[2], 5.0, 1e-6);
  const S3DLightEntry& v = scene.GetLightEntries()[2];
  EXPECT_NEAR(v.vecDirection[1], 1.0, 1e-6);
  // If the space's translation were applied to it by mistake, this would read 5.
  EXPECT_NEAR(v.vecPosition[2], 0.0, 1e-6) << "a vector light has no position";
  turned.DetachAllItems();
  scene.GetRootSpace().RemoveChildSpace(&turned);
}

// Time adds up over calls and must exceed 1 ms, not just reach it. The first 1 leaves the sum at
// exactly 1 and no step is taken; the next 1 makes it 2 and triggers the first step. The final 5
// ms also cause one step, not five.
TEST_F(Frame, PhysicsStepsOnceAfterTheAccumulatedTimePassesAMillisecond) {
  struct Step {
    uint32_t elapsed;
    unsigned steps;
  } steps[] = {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 1}, {5, 2}};
  for (const Step& step : steps) {
    scene.UpdateScene(step.elapsed);
    scene.CollisionStep();
    // The counter is cumulative, so the table lists running totals.
    EXPECT_EQ(scene.GetPhysicsStepCount(), step.steps) << step.elapsed;
  }
  EXPECT_EQ(scene.GetPhysicsTime(), 0.0f) << "one step consumes it all";
}

// Comparing the whole list with a single 7 catches both an item that was skipped and one updated
// twice by competing workers.
TEST_F(Frame, UpdateRunsItemsAndSpacesOnAnyNumberOfWorkers) {
  for (unsigned limit : {0u, 1u, 3u}) {
    scene.SetWorkerLimit(limit);
    std::vector<std::unique_ptr<S3DScene::Space>> spaces;
    std::vector<std::unique_ptr<RecordingItem>> items;
    for (int i = 0; i < 12; ++i) {
      spaces.push_back(std::make_unique<S3DScene::Space>());
      scene.GetRootSpace().AddChildSpace(spaces.back().get());
      RecordingItem& item = Add(items, S3DScene::classStaticItem1, spaces.back().get());
      // Without this flag an item is not asked to update; it is added to the flags the item
      // already has.
      item.m_flags |= S3DScene::Item::flagUpdate;
    }
    scene.UpdateScene(7);
    for (auto& item : items) {
      EXPECT_EQ(item->updates, std::vector<uint32_t>{7}) << limit;
    }
    for (auto& space : spaces) {
      // The spaces and items live only for this pass of the loop, so the root has to forget them
      // before they are destroyed.
      space->DetachAllItems();
      scene.GetRootSpace().RemoveChildSpace(space.get());
    }
  }
}

// ---- rendering

TEST_F(Frame, WithoutLayeredClassesThePostContextIsNotTouched) {
  std::vector<std::unique_ptr<RecordingItem>> items;
  for (int renderClass : {20, 6, 14, 9, 18, 11, 19, 7, 8}) {
    Add(items, renderClass);
  }
  ZGLImage postImage, work;
  // The post images are supplied on purpose, so the empty post log is explained by the missing
  // layered classes and not by missing images.
  scene.SetPostProcessImages(&postImage, &work, nullptr);
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.UpdateAndRender(nullptr, &context), 0);
  for (auto& item : items) {
    // Each item is drawn exactly once, under its own class.
    EXPECT_EQ(item->drawnClasses, std::vector<int>{item->m_nRenderClass});
  }
  EXPECT_TRUE(post.log.empty()) << "no class 15-17 and no effectors";
  EXPECT_EQ(context.log.front(), "begin");
  // The view goes back to −1 after the frame, while the render class keeps the last value it had.
  EXPECT_EQ(scene.GetCurrentView(), -1);
  EXPECT_EQ(scene.GetCurrentRenderClass(), S3DScene::classEffect3);
  scene.GetRootSpace().DetachAllItems();
}

// Records the sequence of classes across items.
class OrderItem : public S3DScene::Item {
 public:
  explicit OrderItem(std::vector<int>* log) : m_log(log) {}
  int Render(S3DScene* scene, S3DRenderContextInterface*, int, int) override {
    // The class is read from the scene and not from the item, so the shared log shows where the
    // scene's own loop stood at each draw.
    m_log->push_back(scene->GetCurrentRenderClass());
    return 0;
  }
  std::vector<int>* m_log;
};

TEST_F(Frame, RenderClassOrderIsSixToTwenty) {
  std::vector<int> log;
  std::vector<std::unique_ptr<OrderItem>> items;
  // The mixed order of adding makes sure the sorted result comes from the class loop and not from
  // insertion.
  for (int renderClass : {20, 6, 14, 9, 18, 11, 19, 7, 8, 13, 10, 12}) {
    items.push_back(std::make_unique<OrderItem>(&log));
    items.back()->m_nRenderClass = renderClass;
    scene.GetRootSpace().AddItem(items.back().get());
  }
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.UpdateAndRender(nullptr, &context), 0);
  EXPECT_EQ(log, (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20}));
  scene.GetRootSpace().DetachAllItems();
}

class CountingEffector : public S3DScene::DrawLayerEffector {
 public:
  int GetLayerOrder() override { return order; }
  uint32_t GetLayerRequirements() override { return 0; }
  void ApplyLayer(S3DScene*, S3DRenderContextInterface*, ZGLImageObject* const* layers, unsigned count,
                  ZGLImageObject*) override {
    ++applied;
    layerCount = count;
    // Reading the first entry relies on the scene passing at least one layer.
    first = layers[0];
  }
  int order = 0;
  int applied = 0;
  unsigned layerCount = 0;
  ZGLImageObject* first = nullptr;
};

// One effector in each list is enough to bring the post context into use, even with no layered
// items. Since neither asks for a layer, they receive just one.
TEST_F(Frame, EffectorListsRunThroughThePostContext) {
  ZGLImage postImage, work;
  scene.SetPostProcessImages(&postImage, &work, nullptr);
  CountingEffector a, b;
  scene.AddEffectorA(&a);
  scene.AddEffectorB(&b);
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.UpdateAndRender(nullptr, &context), 0);
  EXPECT_EQ(a.applied, 1);
  EXPECT_EQ(b.applied, 1);
  EXPECT_EQ(a.layerCount, 1u);
  EXPECT_FALSE(post.log.empty());
}

// The screen centre defaults to (320, 240), so a ray through it follows target minus eye: (3, 4,
// 0) / 5 = (0.6, 0.8, 0). With no camera the ray points along +z. A point 1000 pixels to the right
// at the default screen distance of 1000 lies at 45 degrees, so x is √½.
TEST_F(Frame, ScreenRayAtTheCentreIsTheViewingDirection) {
  camera.m_transform.vPosition = {1, 2, 3};
  camera.m_vTarget = {4, 6, 3};  // along (3, 4, 0)
  camera.m_vUp = {0, 0, -1};
  const double centre[2] = {320, 240};
  S3DVector direction, origin;
  scene.GetScreenRay(&direction, &origin, centre, &camera);
  EXPECT_NEAR(direction.x, 0.6, 1e-9);
  EXPECT_NEAR(direction.y, 0.8, 1e-9);
  EXPECT_NEAR(direction.z, 0.0, 1e-9);
  EXPECT_NEAR(origin.x, 1.0, 1e-9) << "the ray starts at the eye";
  EXPECT_NEAR(origin.z, 3.0, 1e-9);
  scene.GetScreenRay(&direction, &origin, centre, nullptr);
  EXPECT_NEAR(direction.z, 1.0, 1e-12);
  const double right[2] = {320 + 1000, 240};
  scene.GetScreenRay(&direction, &origin, right, nullptr);
  EXPECT_NEAR(direction.x, std::sqrt(0.5), 1e-9);
}

}  // namespace s3d_scene_frame_test

namespace s3d_scene_frame_test {

// Only the producer's identity matters here, as the key of the camera's view records, so it can
// return no render context.
class Producer : public ZGLSecondaryViewProducer {
 public:
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow*) override { return nullptr; }
  void ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*) override {}
  bool IsStereo() override { return true; }
  bool IsExclusive() override { return false; }
  bool IsActive() override { return true; }
};

// The eye a stereo view is drawn from: the camera's pair for the producer
// being painted, else its own pair (view flag 0x2), else the scene's
// explicit records, else the stereo values; view −1 uses none of them.
TEST_F(Frame, StereoViewsTakeTheirEyeRecordInOrder) {
  Producer producer;
  scene.GetRootSpace().AddItem(&camera);
  // These values place eye 0 at x = +3 and eye 1 at −3, which the last two cases read back. Every
  // source uses a different x, so the eye position shows which one won.
  scene.SetStereoParameters(3.0, 1.0, 0.0);
  camera.m_eyes[1].vEyeOffset = {7, 0, 0};
  camera.m_views[&producer][1].Reset();
  camera.m_views[&producer][1].vEyeOffset = {11, 0, 0};
  S3DScene::ViewRecord explicitViews[2];
  explicitViews[0].Reset();
  explicitViews[1].Reset();
  explicitViews[1].vEyeOffset = {5, 0, 0};
  struct Case {
    int view;
    bool producerCurrent;
    uint32_t flagsView;
    bool explicitRecords;
    double eyeX;
  } cases[] = {
      {-1, true, S3DScene::Camera::viewOwnEyes, true, 0.0},  {1, true, S3DScene::Camera::viewOwnEyes, true, 11.0},
      {1, false, S3DScene::Camera::viewOwnEyes, true, 7.0},  {1, false, 0, true, 5.0},
      {1, false, 0, false, -3.0},                            {0, false, 0, false, 3.0},
  };
  for (const Case& c : cases) {
    // All three choices are set again for each case, so no case depends on the one before it. In
    // the first case every source is present and view −1 must still stay at 0.
    ZGLSecondaryViewProducer::SetCurrent(c.producerCurrent ? &producer : nullptr);
    camera.m_flagsView = c.flagsView;
    if (c.explicitRecords) {
      scene.SetViewRecords(&explicitViews[0], &explicitViews[1]);
    } else {
      // Setting the stereo values again takes the explicit records out of use, which is what lets
      // the last two cases fall through to them.
      scene.SetStereoParameters(3.0, 1.0, 0.0);
    }
    ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
    ASSERT_EQ(scene.Render(&context, c.view), 0);
    S3DMatrix view;
    S3DVector position;
    context.GetCamera(&view, &position);
    EXPECT_NEAR(position.x, c.eyeX, 1e-9) << c.view << " " << c.producerCurrent << " " << c.flagsView;
  }
  // The current producer is shared by the whole process, and a pointer to this local object must
  // not reach later tests.
  ZGLSecondaryViewProducer::SetCurrent(nullptr);
}

}  // namespace s3d_scene_frame_test

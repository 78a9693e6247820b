// The animated model item: its class and flags, the animators it advances
// and applies (finishing, chaining, looping, removal, priority order, the
// listener), its release, the bone physics it runs after its own motion
// (step length, warm-up, reset, ignored rotation, sway, scene and marker
// collision), the marker collision it registers and builds, and 600 frames
// that give the same bones on every run, also while another thread draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../render3d/bone_chain_support.h"
#include "../render3d/model_test_support.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_animator.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "scene_item_fakes.h"
#include "scene_test_support.h"

namespace s3d_dynamic_model_item_test {

using namespace ZorvikGL;
using ZorvikTest::RecordingContext;

// A model with a hanging chain of bones under its bone root, each a segment
// long (−y) and weighting one vertex; the first physicsCount are physics
// bones with a collision radius of 0.1.
struct ChainModel {
  S3DModelBuffer model;
  std::vector<S3DModelBoneSpace*> bones;

  // By default physicsCount is larger than any count, so every bone is a physics bone; 0 gives a
  // chain that is only animated. The row has two vertices more than there are bones, and no bone
  // weights those.
  explicit ChainModel(unsigned count, double segment = 0.5, unsigned physicsCount = ~0u) {
    EXPECT_EQ(model_test::AddRow(model, count + 2), 0);
    S3DScene::Space* parent = &model.GetBoneRoot();
    float identity[16];
    S3DModelBoneEntry::SetIdentity(identity);
    for (unsigned i = 0; i < count; ++i) {
      auto* bone = new S3DModelBoneSpace;
      const std::u16string name = u"b" + std::u16string(1, char16_t(u'A' + i));
      model.m_mapBone.Insert(name.c_str(), bone);
      parent->AddChildSpace(bone);
      bone->m_pModel = &model;
      bone->m_nFlags = i < physicsCount ? boneFlagPhysics : 0;
      // Each bone starts where its parent's rest vector ends. At rest, with a segment of 0.5, the
      // tips of three bones lie at y = −0.5, −1 and −1.5.
      bone->m_transform.vPosition = {0, i == 0 ? 0.0 : -segment, 0};
      bone->m_vRestVector = {0, -segment, 0};
      bone->m_physParameter.collision_radius = 0.1;
      // One weight per vertex of the row: bone i holds vertex i fully and all others not at all.
      std::vector<float> weights(count + 2, 0.0f);
      weights[i] = 1.0f;
      bone->SetWeights(&model, 0, 0, count + 2, weights.data());
      bone->SetMeshMatrices(0, identity, identity);
      bones.push_back(bone);
      parent = bone;
    }
    // Set by hand to agree with the bone flags. The item relies on it to decide whether a model
    // without animators still needs work every frame.
    model.m_fPhysicsBone = physicsCount != 0;
    model.ApplyBoneWeights();
    // Runs last, when every bone has its place and weights, so that the physics starts from the
    // finished chain at rest.
    model.GetBoneRoot().ResetPhysics();
  }

  // A bone-collider sphere at (x, y, z) of the model (its ref_bone names no
  // bone).
  S3DModelMarker* AddSphereMarker(const char16_t* id, uint32_t kind, float x, float y, float radius,
                                  int32_t colliderIndex = -1) {
    // The marker goes into the model's map and is not deleted here. The pointer is returned so
    // that a test can move the sphere between frames. The position is relative to the model, not
    // to the scene.
    auto* marker = new S3DModelMarker;
    marker->kind = kind;
    marker->collider_index = colliderIndex;
    marker->x = x;
    marker->y = y;
    marker->radius = radius;
    model.m_mapMarker.Insert(id, marker);
    return marker;
  }

  S3DVector TipOf(unsigned i) const { return bone_chain_support::TipOf(*bones[i]); }

  // The bones' local matrices, as bits.
  std::vector<uint64_t> Bits() {
    // The lock keeps the nine words of each bone from one state of the model while another thread
    // may be drawing it.
    SSystem::SCriticalSection::Scope lock(model.m_csLock);
    std::vector<uint64_t> bits;
    for (S3DModelBoneSpace* bone : bones) {
      for (int k = 0; k < 9; ++k) {
        uint64_t word;
        // Copies the nine doubles that follow one another from m11 on. Comparing words is stricter
        // than comparing doubles: 0.0 and −0.0 differ, and a NaN equals itself.
        std::memcpy(&word, &bone->m_transform.matRotation.m11 + k, sizeof word);
        bits.push_back(word);
      }
    }
    return bits;
  }
};

class CountingScene : public S3DScene {
 public:
  void NotifyChanged() override { ++changes; }
  int changes = 0;
};

// Counts pose updates and keeps animators in the order of the calls. The pointers are there to be
// compared as addresses, since a removed animator may be gone when a test looks at the log.
struct ListenerLog : S3DDynamicModelItem::PoseListener {
  void OnPoseUpdated(S3DDynamicModelItem*) override { ++poseUpdates; }
  void OnAnimatorAdded(S3DDynamicModelItem*, S3DPoseAnimator* animator) override { added.push_back(animator); }
  void OnAnimatorRemoved(S3DDynamicModelItem*, S3DPoseAnimator* animator, int32_t reason) override {
    removed.push_back(animator);
    reasons.push_back(reason);
  }
  int poseUpdates = 0;
  std::vector<S3DPoseAnimator*> added;
  std::vector<S3DPoseAnimator*> removed;
  std::vector<int32_t> reasons;
};

// An animator that logs its priority when applied and never finishes.
class LoggingAnimator : public S3DPoseAnimator {
 public:
  // Several animators share one log, so the log shows the order in which they were applied. The
  // log has to outlive the item that holds them.
  LoggingAnimator(int32_t p, std::vector<int32_t>* log) : m_log(log) { priority = p; }
  bool Advance(S3DPoseAnimatorSet*, uint32_t) override { return false; }
  void Apply(S3DModelBuffer*) override { m_log->push_back(priority); }

 private:
  std::vector<int32_t>* m_log;
};

// An item that logs the elapsed time of every physics step.
class StepLoggingItem : public S3DDynamicModelItem {
 public:
  void SimulatePhysics(S3DModelBuffer* model) override {
    // Logged before the base runs, so the entry is the time the step was given, whatever the step
    // does to the clock afterwards.
    steps.push_back(m_nElapsed);
    S3DDynamicModelItem::SimulatePhysics(model);
  }
  std::vector<uint32_t> steps;
};

// The caller's speed scales the elapsed time: at speed 2, an update of 500 ms moves the animator
// by 1.0. Looping needs loopStart and loopEnd to be set by the caller.
S3DModelPoseAnimator* PlayingAnimator(int32_t priority, double endTime, double speed, bool loop = false) {
  auto* animator = new S3DModelPoseAnimator;
  animator->priority = priority;
  animator->playing = 1;
  animator->loop = loop ? 1 : 0;
  animator->speed = speed;
  animator->endTime = endTime;
  return animator;
}

TEST(S3DDynamicModelItemTest, IsCreatedByNameAsAModelItemOfTheFirstDynamicClass) {
  NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DDynamicModelItem"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<VKLObject> object(create());
  auto* item = vkl_cast<S3DDynamicModelItem>(object.get());
  ASSERT_NE(item, nullptr);
  EXPECT_NE(vkl_cast<S3DScene::ModelItem>(object.get()), nullptr);
  EXPECT_STREQ(item->GetClassName(), "ZorvikGL::S3DDynamicModelItem");
  EXPECT_EQ(item->m_nRenderClass, S3DScene::classDynamicItem1);
  // flagUpdate is missing from a new item; it comes only with a model that has bones to update, as
  // the next test shows.
  EXPECT_EQ(item->m_flags, S3DScene::Item::flagDraw | S3DScene::Item::flagPrepareFrame);
  EXPECT_EQ(item->m_nPhysicsFlags, S3DDynamicModelItem::physicsSway);
  EXPECT_EQ(item->m_rWarmUpStep, 0.033);
  EXPECT_EQ(item->m_rSwayAmplitude[1], 1.5);
  EXPECT_EQ(item->m_rSwayPeriod[0], 5.0);
}

TEST(S3DDynamicModelItemTest, AModelBufferIsUpdatedEveryFrameAndReportsItsBonesThroughTheItem) {
  // Declared before the item, so the model outlives it and the link between the two is undone
  // while both exist.
  ChainModel chain(2, 0.5, 0);
  ZorvikTest::LoggingMeshes plain;
  S3DDynamicModelItem item;
  item.SetLocalPosition({10, 0, 0});
  item.SetModel(&chain.model);
  EXPECT_EQ(item.m_flags, S3DScene::Item::flagDraw | S3DScene::Item::flagUpdate | S3DScene::Item::flagPrepareFrame);
  S3DMatrix m;
  S3DVector p;
  chain.bones[1]->GetGlobalTransformation(&m, &p);
  EXPECT_DOUBLE_EQ(p.x, 10.0) << "the bone is placed under the item";
  EXPECT_DOUBLE_EQ(p.y, -0.5);

  // Replacing the model has to undo both sides: the item loses flagUpdate, and the old model must
  // stop taking its place from the item. Its bone then reads x = 0 again.
  item.SetModel(&plain);
  EXPECT_EQ(item.m_flags & S3DScene::Item::flagUpdate, 0u) << "no per-frame work for a plain buffer";
  EXPECT_EQ(item.GetModelBuffer(), nullptr);
  chain.bones[1]->GetGlobalTransformation(&m, &p);
  EXPECT_DOUBLE_EQ(p.x, 0.0) << "the model left the item";
}

TEST(S3DDynamicModelItemTest, AModelReadBackFromTheRecordReportsItsBonesThroughTheItem) {
  ChainModel chain(2, 0.5, 0);
  ZorvikTest::SceneMapper mapper;
  // The name is bound to the address of the model's S3DRenderBufferInterface base; with several
  // bases another one could have a different address and would not be found when writing.
  mapper.Name(static_cast<S3DRenderBufferInterface*>(&chain.model), u"model");
  S3DDynamicModelItem item;
  item.SetModel(&chain.model);
  item.m_transform.vPosition = {0, 0, 7};
  const std::vector<uint8_t> bytes = ZorvikTest::WrittenData(item);
  // Detaches the first item after writing, so that the place reported below can only come from the
  // item that was read back.
  item.SetModel(nullptr);
  S3DDynamicModelItem back;
  ASSERT_EQ(ZorvikTest::ReadData(back, bytes), 0);
  EXPECT_EQ(back.GetModelBuffer(), &chain.model);
  EXPECT_NE(back.m_flags & S3DScene::Item::flagUpdate, 0u);
  S3DMatrix m;
  S3DVector p;
  chain.bones[1]->GetGlobalTransformation(&m, &p);
  EXPECT_DOUBLE_EQ(p.z, 7.0);
  // One byte too few must fail the read without taking the model: the refused item has none, and
  // the model still refers to the item read before.
  const std::vector<uint8_t> shortRecord(bytes.begin(), bytes.end() - 1);
  S3DDynamicModelItem refused;
  EXPECT_EQ(ZorvikTest::ReadData(refused, shortRecord), 1);
  EXPECT_EQ(refused.GetModel(), nullptr);
  EXPECT_EQ(chain.model.m_refItem.GetTarget(), static_cast<SSystem::SObject*>(static_cast<S3DScene::Item*>(&back)));
}

TEST(S3DDynamicModelItemTest, APlainBufferIsDrawnWithoutAnimatorsOrPhysics) {
  ZorvikTest::LoggingMeshes plain;
  S3DDynamicModelItem item;
  item.SetModel(&plain);
  std::vector<int32_t> applied;
  S3DModelPoseAnimator* animator = PlayingAnimator(0, 1.0, 1.0);
  item.AddAnimator(animator);
  item.AddAnimator(new LoggingAnimator(1, &applied));
  item.Update(nullptr, 100);
  // The bone update is skipped for a buffer without bones, so neither the animators nor the
  // physics clock are touched, while the drawing below still goes through.
  item.PrepareFrame(nullptr);
  EXPECT_EQ(animator->time, 0.0) << "not advanced";
  EXPECT_TRUE(applied.empty()) << "not applied";
  EXPECT_EQ(item.m_nElapsed, 100u) << "the clock runs; no bone update started it again";
  RecordingContext context;
  item.Render(nullptr, &context, 0, 0);
  EXPECT_EQ(plain.draws.size(), 1u);
}

// The time is compared only when the animator stays. After a finish the item has let go of it, and
// the pointer must not be read.
struct AnimatorCase {
  const char* name;
  S3DModelPoseAnimator* (*make)();
  std::vector<uint32_t> frames;  // milliseconds of each update
  size_t remaining;
  double time;
  int finished;
};

TEST(S3DDynamicModelItemTest, AnimatorsFinishLoopAndAreRemoved) {
  // At speed 2 with the end at 1.0, 500 ms gives exactly 1.0 and the animator stays; one more
  // millisecond gives 1.002 and it finishes. The comparison with the end is therefore strict.
  const AnimatorCase cases[] = {
      {"reaching the end exactly does not finish", [] { return PlayingAnimator(0, 1.0, 2.0); }, {500}, 1, 1.0, 0},
      {"passing the end finishes", [] { return PlayingAnimator(0, 1.0, 2.0); }, {500, 1}, 0, 0, 1},
      {"a loop end jumps to the loop start",
       [] {
         S3DModelPoseAnimator* a = PlayingAnimator(0, 0, 1.0, true);
         // 0.9 + 0.2 = 1.1 passes the loop end, and the time becomes loopStart, 0.2; the 0.1
         // beyond the end is not carried over. The end time of 0 plays no part while looping.
         a->time = 0.9, a->loopStart = 0.2, a->loopEnd = 1.0;
         return a;
       },
       {200}, 1, 0.2, 0},
      {"a stopped auto-remove animator goes",
       [] {
         S3DModelPoseAnimator* a = PlayingAnimator(0, 1.0, 1.0);
         // The animator does not play, so it can never reach its end. The flag alone has it
         // removed at the next update, and the listener is told the same reason as for a finish.
         a->playing = 0, a->flags = 1;
         return a;
       },
       {16}, 0, 0, 1},
      {"a stopped animator without the flags stays",
       [] {
         S3DModelPoseAnimator* a = PlayingAnimator(0, 1.0, 1.0);
         a->playing = 0;
         return a;
       },
       {16, 16}, 1, 0, 0},
  };
  for (const AnimatorCase& c : cases) {
    ChainModel chain(1, 0.5, 0);
    CountingScene scene;
    ListenerLog log;
    // Declared after the model, the scene and the listener, so it is destroyed before them; its
    // destructor may still report animators to the listener.
    S3DDynamicModelItem item;
    item.m_pPoseListener = &log;
    item.SetModel(&chain.model);
    S3DModelPoseAnimator* animator = c.make();
    item.AddAnimator(animator);
    for (const uint32_t ms : c.frames) {
      item.Update(&scene, ms);
    }
    ASSERT_EQ(item.GetAnimatorCount(), c.remaining) << c.name;
    EXPECT_EQ(int(log.removed.size()), c.finished) << c.name;
    if (c.finished != 0) {
      EXPECT_EQ(log.reasons[0], poseAnimatorFinished) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(animator->time, c.time) << c.name;
    }
    EXPECT_EQ(log.poseUpdates, int(c.frames.size())) << c.name;
    // Each update notifies the scene twice, once for the animators and once for the physics clock,
    // so two frames give 4.
    EXPECT_EQ(scene.changes, int(2 * c.frames.size())) << c.name << ": the animators and the physics clock";
  }
}

TEST(S3DDynamicModelItemTest, AFinishedAnimatorHandsItsNextOneOverInFrontOfItsPriority) {
  ChainModel chain(1, 0.5, 0);
  ListenerLog log;
  S3DDynamicModelItem item;
  item.m_pPoseListener = &log;
  item.SetModel(&chain.model);
  std::vector<int32_t> applied;
  item.AddAnimator(new LoggingAnimator(1, &applied));
  S3DModelPoseAnimator* ending = PlayingAnimator(5, 1.0, 2.0);
  S3DModelPoseAnimator* next = PlayingAnimator(5, 1.0, 1.0);
  // Linked before the update that ends it. The successor has the same priority, 5, so its place
  // relative to the 5 already there is what gets tested.
  ending->SetNext(next);
  item.AddAnimator(ending);
  auto* five = new LoggingAnimator(5, &applied);
  item.AddAnimator(five);
  item.AddAnimator(new LoggingAnimator(9, &applied));
  // 501 ms at speed 2 is 1.002, just past the end. The array goes from 1, ending, five, 9 to 1,
  // next, five, 9, so the count stays at four.
  item.Update(nullptr, 501);
  ASSERT_EQ(item.GetAnimatorCount(), 4u);
  EXPECT_EQ(item.GetAnimator(1), next) << "before the existing 5";
  EXPECT_EQ(item.GetAnimator(2), five);
  // Only the handed-over animator is reported as added; the four calls of AddAnimator above
  // reached no listener.
  ASSERT_EQ(log.added.size(), 1u);
  EXPECT_EQ(log.added[0], next);
  ASSERT_EQ(log.removed.size(), 1u);
  EXPECT_EQ(log.removed[0], ending);
  EXPECT_DOUBLE_EQ(next->time, 0.0) << "the successor starts with the next update";
}

TEST(S3DDynamicModelItemTest, AnimatorsAreAppliedInAscendingPriorityWhenTheBonesAreUpdated) {
  ChainModel chain(1, 0.5, 0);
  S3DDynamicModelItem item;
  item.SetModel(&chain.model);
  std::vector<int32_t> applied;
  for (const int32_t p : {3, 1, 2}) {
    item.AddAnimator(new LoggingAnimator(p, &applied));
  }
  // No Update is needed before this: the preparation applies the animators, and Update only
  // advances them.
  item.PrepareFrame(nullptr);
  EXPECT_EQ(applied, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(item.GetAnimator(0)->priority, 1) << "the array is left in that order";
  EXPECT_EQ(item.GetAnimator(2)->priority, 3);
}

// poseUpdates is the number expected for each Update call; elapsed is the clock after all three
// calls, before the bones are updated.
struct UpdateCase {
  const char* name;
  bool animator;
  bool physics;
  bool animate;
  bool clock;
  int poseUpdates;
  uint32_t elapsed;
};

TEST(S3DDynamicModelItemTest, UpdateTellsOfPosesAndAccumulatesThePhysicsClock) {
  const UpdateCase cases[] = {
      {"animators", true, false, true, true, 1, 30},
      {"physics bones without animators", false, true, true, true, 1, 30},
      {"neither", false, false, true, true, 0, 30},
      {"not animating", true, true, false, true, 0, 30},
      {"no physics clock", true, false, true, false, 1, 0},
  };
  for (const UpdateCase& c : cases) {
    ChainModel chain(1, 0.5, c.physics ? 1 : 0);
    ListenerLog log;
    S3DDynamicModelItem item;
    item.m_pPoseListener = &log;
    item.m_bAnimate = c.animate ? 1 : 0;
    item.m_bPhysicsClock = c.clock ? 1 : 0;
    item.SetModel(&chain.model);
    std::vector<int32_t> applied;
    if (c.animator) {
      item.AddAnimator(new LoggingAnimator(0, &applied));
    }
    item.Update(nullptr, 10);
    // An update of 0 ms adds nothing to the clock but still tells the listener, which is why three
    // calls are counted below. The clock reaches 10 + 0 + 20 = 30.
    item.Update(nullptr, 0);
    item.Update(nullptr, 20);
    EXPECT_EQ(log.poseUpdates, 3 * c.poseUpdates) << c.name;
    EXPECT_EQ(item.m_nElapsed, c.elapsed) << c.name;
    item.PrepareFrame(nullptr);
    // This holds for every row, also for the one that has neither animators nor physics bones.
    EXPECT_EQ(item.m_nElapsed, 0u) << c.name << ": the bone update starts the clock again";
  }
}

TEST(S3DDynamicModelItemTest, ReleasingTheModelTellsOfEveryAnimatorAndDropsTheModel) {
  ChainModel chain(1, 0.5, 0);
  ListenerLog log;
  std::vector<int32_t> applied;
  // Kept outside the inner block, like the log, so that both can be examined after the item is
  // destroyed.
  S3DPoseAnimator* animators[2];
  {
    S3DDynamicModelItem item;
    item.m_pPoseListener = &log;
    item.SetModel(&chain.model);
    item.SetCollisionModel(&chain.model, false);
    for (int i = 0; i < 2; ++i) {
      animators[i] = new LoggingAnimator(i, &applied);
      item.AddAnimator(animators[i]);
    }
    // Releasing must also cut the model's link back to the item, or the bones would go on asking
    // an item that no longer holds them.
    item.ReleaseModel();
    EXPECT_EQ(item.GetAnimatorCount(), 0u);
    EXPECT_EQ(item.GetModel(), nullptr);
    EXPECT_EQ(item.GetCollisionModel(), nullptr);
    EXPECT_EQ(item.m_flags & (S3DScene::Item::flagDraw | S3DScene::Item::flagCollide), 0u);
    EXPECT_EQ(chain.model.m_refItem.GetTarget(), nullptr);
    ASSERT_EQ(log.removed.size(), 2u);
    EXPECT_EQ(log.removed[0], animators[0]);
    EXPECT_EQ(log.reasons, (std::vector<int32_t>{poseAnimatorReleased, poseAnimatorReleased}));
    // Added after the release, when the item has no model, so the destructor has exactly one
    // animator left to report.
    item.AddAnimator(new LoggingAnimator(7, &applied));
  }
  ASSERT_EQ(log.reasons.size(), 3u) << "the destructor releases the rest";
  EXPECT_EQ(log.reasons[2], poseAnimatorReleased);
}

// ---- physics

// One frame of the item's own work: the update, then the bone update.
void Frame(S3DDynamicModelItem& item, S3DScene* scene, uint32_t ms) {
  // The order matters: Update gathers the time and PrepareFrame spends it. The other way round,
  // the bones would step with the time of the frame before.
  item.Update(scene, ms);
  item.PrepareFrame(scene);
}

// The chain after a move of the item by dx in one step of ms milliseconds,
// sway off.
std::vector<uint64_t> BonesAfterMove(uint32_t ms, double dx, uint32_t flags = 0, const S3DMatrix* turn = nullptr) {
  ChainModel chain(3);
  S3DDynamicModelItem item;
  item.m_nPhysicsFlags = flags;
  item.SetModel(&chain.model);
  // The reset takes the present place as the starting point, so the move and the turn made after
  // it are what the next step measures. Resetting after the move would hide it.
  item.ResetPhysics();
  item.SetLocalPosition({dx, 0, 0});
  if (turn != nullptr) {
    item.SetLocalMatrix(*turn);
  }
  Frame(item, nullptr, ms);
  return chain.Bits();
}

TEST(S3DDynamicModelItemTest, TheStepLengthFollowsTheElapsedTime) {
  const std::vector<uint64_t> still = BonesAfterMove(16, 0.0);
  // With 0 ms the jump of 0.3 leaves the same bits as no jump at all, so a frame without time must
  // not swing the bones or divide by the time.
  EXPECT_EQ(BonesAfterMove(0, 0.3), still) << "no time: no tip moves";
  EXPECT_NE(BonesAfterMove(16, 0.3), still) << "a move swings the bones";
  // Steps are cut at 100 ms, so a long pause swings the bones no further than 0.1 s would. The 50
  // ms check below shows that shorter times are not affected by the cut.
  EXPECT_EQ(BonesAfterMove(250, 0.3), BonesAfterMove(100, 0.3)) << "250 ms count as 0.1 s";
  EXPECT_NE(BonesAfterMove(50, 0.3), BonesAfterMove(100, 0.3));
}

TEST(S3DDynamicModelItemTest, IgnoringRotationKeepsTurnsButNotMovesFromTheBones) {
  const S3DMatrix turn{0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
  const uint32_t ignore = S3DDynamicModelItem::physicsIgnoreRotation;
  // The chain at rest is taken with the same flag, so the comparison isolates the turn. The
  // quarter turn must not change a single bit, while a move of 0.3 must still come through.
  const std::vector<uint64_t> still = BonesAfterMove(16, 0.0, ignore);
  EXPECT_EQ(BonesAfterMove(16, 0.0, ignore, &turn), still) << "a turning item does not disturb the bones";
  EXPECT_NE(BonesAfterMove(16, 0.0, 0, &turn), still) << "unless its rotation is felt";
  EXPECT_NE(BonesAfterMove(16, 0.3, ignore, &turn), still) << "a moving item does";
}

TEST(S3DDynamicModelItemTest, SwayAddsSidewaysSwingToTheMotion) {
  const auto run = [](uint32_t flags, double a0, double a1) {
    ChainModel chain(3);
    S3DDynamicModelItem item;
    item.m_nPhysicsFlags = flags;
    item.m_rSwayAmplitude[0] = a0;
    item.m_rSwayAmplitude[1] = a1;
    item.SetModel(&chain.model);
    item.ResetPhysics();
    for (int frame = 1; frame <= 20; ++frame) {
      // The item moves on a straight line in the x-z plane by 0.05 a frame (0.03 and 0.04), so
      // there is a direction of motion for the sway to be sideways to.
      item.SetLocalPosition({0.03 * frame, 0, 0.04 * frame});
      Frame(item, nullptr, 16);
    }
    return chain.Bits();
  };
  const uint32_t sway = S3DDynamicModelItem::physicsSway;
  const std::vector<uint64_t> plain = run(0, 1.0, 1.5);
  const std::vector<uint64_t> zeroSway = run(sway, 0.0, 0.0);
  ASSERT_EQ(zeroSway.size(), plain.size());
  // The words are turned back into doubles to allow a tolerance: a sway of amplitude 0 is the same
  // motion in value, but not necessarily to the last bit.
  for (size_t i = 0; i < plain.size(); ++i) {
    double a, b;
    std::memcpy(&a, &plain[i], sizeof a);
    std::memcpy(&b, &zeroSway[i], sizeof b);
    EXPECT_NEAR(a, b, 1e-12) << "a sway of no amplitude is the motion itself, word " << i;
  }
  EXPECT_NE(run(sway, 1.0, 1.5), plain);
}

// elapsed lists the steps the physics must see: first the frame's own 40 ms, then one entry for
// each warm-up step.
struct WarmUpCase {
  const char* name;
  double stepLength;
  uint32_t steps;
  std::vector<uint32_t> elapsed;
};

// The last bone's tip after the same jump and the same steps in frames of
// their own, without a reset.
double SwingWithoutReset(uint32_t steps, uint32_t ms) {
  ChainModel chain(3);
  S3DDynamicModelItem item;
  item.SetModel(&chain.model);
  // Moved after the model is set and without a reset, so the first frame measures the whole jump
  // of 0.4. This is the swing that a reset has to prevent.
  item.SetLocalPosition({0.4, 0, 0});
  Frame(item, nullptr, 40);
  for (uint32_t i = 0; i < steps; ++i) {
    Frame(item, nullptr, ms);
  }
  return chain.TipOf(2).x;
}

TEST(S3DDynamicModelItemTest, AResetRequestResetsAndWarmsUpThePhysics) {
  // The step is given in seconds and used in whole milliseconds between 1 and 100: 12.6 becomes
  // 13, 0.5 becomes 1, 1e300 becomes 100 and a NaN becomes 1. The bounds have to be applied before
  // the conversion to an integer, which such values would not survive.
  const WarmUpCase cases[] = {
      {"no warm-up", 0.033, 0, {40}},
      {"three default steps", 0.033, 3, {40, 33, 33, 33}},
      {"0.0005 s counts as 1 ms", 0.0005, 2, {40, 1, 1}},
      {"rounded to the nearest", 0.0126, 1, {40, 13}},
      {"a step past 0.1 s counts as 0.1 s", 1e300, 1, {40, 100}},
      {"no length counts as 1 ms", std::nan(""), 1, {40, 1}},
  };
  for (const WarmUpCase& c : cases) {
    ChainModel chain(3);
    StepLoggingItem item;
    item.SetModel(&chain.model);
    item.m_rWarmUpStep = c.stepLength;
    item.m_nWarmUpSteps = c.steps;
    item.m_bResetRequest = 1;
    item.SetLocalPosition({0.4, 0, 0});
    Frame(item, nullptr, 40);
    EXPECT_EQ(item.steps, c.elapsed) << c.name;
    // The request is used up by the bone update; if it stayed set, the physics would start from
    // rest again in every frame.
    EXPECT_EQ(item.m_bResetRequest, 0) << c.name;
    EXPECT_EQ(item.m_nElapsed, 0u) << c.name;
    EXPECT_DOUBLE_EQ(item.m_vPrevious.x, 0.4) << c.name << ": the reset took the present place";
    // Without warm-up steps elapsed has no second entry, so the comparison must be skipped. The
    // entry holds the step as bounded, which lets the other chain run with the same times.
    if (c.steps != 0) {
      EXPECT_LT(std::fabs(chain.TipOf(2).x), 0.25 * std::fabs(SwingWithoutReset(c.steps, c.elapsed[1])))
          << c.name << ": the warm-up starts from rest";
    }
  }
}

TEST(S3DDynamicModelItemTest, TheMotionScaleScalesTheMeasuredMove) {
  const auto tipAfter = [](double scale, double dx) {
    ChainModel chain(2);
    S3DDynamicModelItem item;
    item.m_nPhysicsFlags = 0;
    item.m_rMotionScale = scale;
    // The item starts away from the origin on purpose: if the reset stored the place unscaled, a
    // scale of 2 would make a resting item seem to move from 1 to 2.
    item.SetLocalPosition({1.0, 0, 0});
    item.SetModel(&chain.model);
    item.ResetPhysics();
    item.SetLocalPosition({1.0 + dx, 0, 0});
    Frame(item, nullptr, 16);
    return chain.TipOf(1).x;
  };
  EXPECT_DOUBLE_EQ(tipAfter(2.0, 0.0), tipAfter(1.0, 0.0)) << "a reset measures the place as the steps do";
  // Twice the scale on half the move is the same measured move, 0.2. The last check makes sure
  // that the tip reacts to the length of a move at all, as this one would also pass with a tip
  // that never moves.
  EXPECT_NEAR(tipAfter(2.0, 0.1), tipAfter(1.0, 0.2), 1e-9);
  EXPECT_GT(std::fabs(tipAfter(1.0, 0.2) - tipAfter(1.0, 0.1)), 1e-3);
}

struct CollisionCase {
  const char* name;
  bool marker;
  bool sceneSphere;
  uint32_t flags;
  bool pushed;
};

TEST(S3DDynamicModelItemTest, BonesCollideWithTheirMarkersOrTheScene) {
  const CollisionCase cases[] = {
      {"no marker, no scene collision: nothing", false, true, 0, false},
      {"a bone-collider marker", true, false, 0, true},
      {"the scene's collision", false, true, S3DDynamicModelItem::physicsSceneCollision, true},
      {"scene collision on: markers count once registered there", true, false,
       S3DDynamicModelItem::physicsSceneCollision, false},
  };
  // In the last case scene collision is on, but the marker was never registered through
  // AddCollisionGeometry, so nothing is hit: the item asks either its markers or the scene, not
  // both.
  for (const CollisionCase& c : cases) {
    ChainModel chain(1);
    CountingScene scene;
    S3DDynamicModelItem item;
    item.m_nPhysicsFlags = c.flags;
    // The item stands at x = 5, so the marker is given at 0.3 relative to the model and the
    // scene's sphere at 5.3 for the same overlap.
    item.SetLocalPosition({5, 0, 0});
    scene.GetRootSpace().AddItem(&item);
    item.SetModel(&chain.model);
    if (c.marker) {
      // The tip hangs at (0, −0.5) with a radius of 0.1. The sphere's centre is 0.3 away, less
      // than the 0.1 + 0.3 at which they touch, so the tip starts 0.1 too deep and is pushed
      // toward −x.
      chain.AddSphereMarker(u"m", markerBoneCollider, 0.3f, -0.5f, 0.3f);
    }
    if (c.sceneSphere) {
      const float centre[3] = {5.3f, -0.5f, 0.0f};
      // The classes sit in the upper part of the mask, hence the shift. Class 5 is also the one
      // that bone colliders without an index are given.
      scene.GetDynamicCollision().m_nMask = uint64_t{1u << 5} << collisionClassShift;
      ASSERT_EQ(scene.GetDynamicCollision().AddSphere(centre, 0.3f, 0), 0);
    }
    item.ResetPhysics();
    Frame(item, &scene, 16);
    // The countdown stands at 4 directly after a frame with contact, so this shows a contact even
    // where the tip has hardly moved.
    EXPECT_EQ(chain.bones[0]->m_physState.contactCountdown == 4, c.pushed) << c.name;
    EXPECT_EQ(chain.TipOf(0).x < -1e-3, c.pushed) << c.name << ": pushed away from +x";
    // The space holds the item by address, and the item is destroyed before the scene, so it has
    // to be taken out first.
    scene.GetRootSpace().RemoveItem(&item);
  }
}

TEST(S3DDynamicModelItemTest, BoneCollidersEnterTheSceneCollisionInTheirClasses) {
  const struct {
    const char* name;
    uint32_t flags;
    int32_t colliderIndex;
    size_t entries;
    // An index is added to 16 to give the class, so 2 becomes class 18; a negative index falls
    // back to class 5.
    uint32_t classes;
  } cases[] = {
      {"scene collision off", 0, 2, 0, 0},
      {"collider index 2: class 18", S3DDynamicModelItem::physicsSceneCollision, 2, 1, 1u << 18},
      {"no index: the default class 5", S3DDynamicModelItem::physicsSceneCollision, -1, 1, 1u << 5},
  };
  for (const auto& c : cases) {
    ChainModel chain(1);
    chain.AddSphereMarker(u"m", markerBoneCollider, 0, 0, 0.2f, c.colliderIndex);
    // A marker of another kind, which must not be counted: one entry is expected although the
    // model has two markers.
    chain.AddSphereMarker(u"other", markerCollision, 0, 0, 0.2f, 0);
    S3DDynamicModelItem item;
    item.m_nPhysicsFlags = c.flags;
    item.SetModel(&chain.model);
    S3DCollision sceneCollision;
    item.AddCollisionGeometry(nullptr, &sceneCollision);
    EXPECT_EQ(sceneCollision.GetEntries().size(), c.entries) << c.name;
    if (c.entries != 0) {
      EXPECT_EQ(uint32_t(sceneCollision.m_nMask >> collisionClassShift), c.classes) << c.name;
      EXPECT_EQ(item.GetBoneCollision().GetEntries().size(), 1u) << c.name << ": the bone colliders only";
    }
  }
}

TEST(S3DDynamicModelItemTest, BuildingTheCollisionAddsTheMarkersOfTheSelectedKinds) {
  // Bit n of kinds selects the markers of kind n. 0x20 is bit 5, past the last kind, so it selects
  // nothing and leaves the collision unbuilt, just like 0.
  const struct {
    const char* name;
    uint32_t kinds;
    bool collisionModel;
    bool built;
    size_t entries;
  } cases[] = {
      {"no kinds, no collision model", 0, false, false, 0},
      {"kind 2", 1u << markerCollision, false, true, 1},
      {"kinds 1 and 3", (1u << markerBoneCollider) | (1u << markerCollider), false, true, 2},
      {"bits past kind 4 are no kinds", 0x20, false, false, 0},
  };
  for (const auto& c : cases) {
    ChainModel chain(1);
    chain.AddSphereMarker(u"a", markerBoneCollider, 0, 0, 0.2f);
    chain.AddSphereMarker(u"b", markerCollision, 0, 0, 0.2f);
    chain.AddSphereMarker(u"c", markerCollider, 0, 0, 0.2f);
    S3DDynamicModelItem item;
    item.SetModel(&chain.model);
    item.m_nMarkerKinds = c.kinds;
    item.BuildCollisionModel();
    EXPECT_EQ(item.IsCollisionBuilt(), c.built) << c.name;
    EXPECT_EQ(item.GetCollisionMesh().GetEntries().size(), c.entries) << c.name;
  }
}

TEST(S3DDynamicModelItemTest, DrawingRefreshesTheSkinningMatrices) {
  ChainModel chain(2);
  S3DDynamicModelItem item;
  item.SetModel(&chain.model);
  item.SetLocalPosition({0.3, 0, 0});
  Frame(item, nullptr, 16);
  EXPECT_TRUE(chain.model.m_fDirtyBoneMatrix) << "the physics step moved the bones";
  RecordingContext context;
  // Drawing brings the skinning matrices up to date and clears the flag, so a second draw without
  // a bone update has nothing left to compute.
  item.Render(nullptr, &context, 0, 0);
  EXPECT_FALSE(chain.model.m_fDirtyBoneMatrix);
}

// A sphere collider of radius 0.5 (a bone-collider marker placed relative to
// the model) sweeps sideways through the lower half of a hanging chain of
// twenty physics bones and leaves it again. In no frame does a tip's
// collision sphere (radius 0.1) end inside it, within 1e-4 of its radius,
// though the cone limit applied after the contact turns tips back in, and
// every bone matrix stays finite.
TEST(S3DDynamicModelItemTest, TwentyBonesAndAMovingSphereNeverHoldATipInside) {
  constexpr double kRadius = 0.5;
  // 0.5 for the sphere and 0.1 for the bone give 0.6, the distance at which the two spheres just
  // touch.
  constexpr double kReach = kRadius + 0.1;  // tip centres nearer than this are inside
  constexpr double kDepth = 4.0;
  // Twenty bones of 0.25 make a chain 5 long. The sphere at depth 4 is level with the tip of bone
  // 15, and there are bones on both sides of it to be pushed.
  ChainModel chain(20, 0.25);
  S3DModelMarker* sphere = chain.AddSphereMarker(u"sphere", markerBoneCollider, -2.0f, float(-kDepth), float(kRadius));
  S3DDynamicModelItem item;
  item.m_nPhysicsFlags = 0;
  item.SetModel(&chain.model);
  item.ResetPhysics();
  double pushed = 0;
  for (int frame = 0; frame < 600; ++frame) {
    // A whole cosine turn: the sphere starts at −2, passes the chain near frame 150, reaches +2 at
    // frame 300 and comes back. It is moved before the frame, so the step already sees the new
    // place.
    const double x = -2.0 * std::cos(frame * 2 * M_PI / 600);
    sphere->x = float(x);
    Frame(item, nullptr, 16);
    for (unsigned i = 0; i < chain.bones.size(); ++i) {
      const S3DVector tip = chain.TipOf(i);
      ASSERT_TRUE(std::isfinite(tip.x) && std::isfinite(tip.y) && std::isfinite(tip.z)) << frame << " " << i;
      for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(std::isfinite((&chain.bones[i]->m_transform.matRotation.m11)[k])) << frame << " " << i;
      }
      // The sphere's centre is at y = −kDepth, hence the plus sign. The item stays at the origin,
      // so places in the model and in the scene agree; the marker's float x is used, as that is
      // what the physics saw.
      const double distance = std::hypot(tip.x - double(sphere->x), tip.y + kDepth, tip.z);
      // The allowance is 1e-4 × 0.5, so a tip may come as near as 0.59995.
      EXPECT_GE(distance, kReach - 1e-4 * kRadius) << "tip " << i << " inside the sphere in frame " << frame;
      // Only the first half counts, while the sphere travels toward +x; on the way back it pushes
      // the chain to the other side.
      if (frame < 300) {
        pushed = std::max(pushed, tip.x);
      }
    }
  }
  EXPECT_GT(pushed, 0.3) << "the sphere coming from -x pushed the chain toward +x";
}

// ---- 600 frames

constexpr int kFrames = 600;

// Four of the six bones are physics bones and the last two just follow. The item is declared last
// and so destroyed first, after the destructor's body has taken it out of the scene.
struct AnimatedScene {
  CountingScene scene;
  ChainModel chain{6, 0.5, 4};
  S3DDynamicModelItem item;
  S3DModelMarker* sphere = nullptr;

  AnimatedScene() {
    scene.GetRootSpace().AddItem(&item);
    item.m_vAcceleration = {0, -2, 0};
    item.SetModel(&chain.model);
    sphere = chain.AddSphereMarker(u"sphere", markerBoneCollider, 0, -1.2f, 0.3f);
    chain.model.m_libPose.AddPose(u"still", new S3DModelPose);
    auto* play = new S3DModelPoseAnimator;
    play->pose = chain.model.m_libPose.FindPose(u"still", true);
    play->playing = play->loop = 1;
    play->loopEnd = 1.0;
    item.AddAnimator(play);
    // The request is carried out in the first frame, so the chain starts from rest at the item's
    // first place instead of swinging from the origin.
    item.m_bResetRequest = 1;
    item.m_nWarmUpSteps = 2;
  }
  ~AnimatedScene() { scene.GetRootSpace().RemoveItem(&item); }

  void Step(int frame) {
    // Everything that moves depends only on the frame number, and the step is always 16 ms. No
    // clock is read, which is what lets two runs agree bit for bit.
    item.SetLocalPosition({0.8 * std::sin(frame * 0.05), 0, 0.3 * std::cos(frame * 0.03)});
    sphere->x = float(-0.4 * std::sin(frame * 0.02));
    Frame(item, &scene, 16);
  }
};

std::vector<std::vector<uint64_t>> RunFrames(bool drawingThread) {
  AnimatedScene animated;
  RecordingContext context;
  return bone_chain_support::RunFramesBesideDrawing(
      kFrames, drawingThread,
      [&](int frame) {
        animated.Step(frame);
        // The bits are copied under the model's lock after each frame, so a drawing thread can
        // delay the copy but not mix two frames in it.
        return animated.chain.Bits();
      },
      [&] {
        animated.item.Render(nullptr, &context, 0, 0);
        // The draw is repeated for as long as the frames run, so the recorded uniforms are dropped
        // each time to keep them from piling up.
        context.uniforms.clear();
      });
}

TEST(S3DDynamicModelItemTest, SixHundredFramesAreBitIdenticalOnEveryRunAndWhileAnotherThreadDraws) {
  // RunFrames is passed as a function because it has to run several times, with and without the
  // drawing thread; each run builds its own scene, so no state carries over.
  bone_chain_support::ExpectSameFramesBesideDrawing(RunFrames, size_t(kFrames));
}

}  // namespace s3d_dynamic_model_item_test

// A hanging chain of physics bones built in code for the bone physics and
// inverse-kinematics tests: a plain root bone with n bones below it, each a
// segment long and hanging down (−y), stepped with a motion record of its
// own and an optional collider. Each step first sets the local matrices back
// to the identity, as the poses of an animated model do every frame. Also the
// model-space tip of a bone, and a run of frames beside a drawing thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"

namespace bone_chain_support {

using namespace ZorvikGL;

inline S3DMatrix Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// The bone's tip in model space.
inline S3DVector TipOf(S3DModelBoneSpace& bone) {
  S3DMatrix m;
  S3DVector p;
  bone.GetGlobalTransform(m, p);
  S3DVector tip;
  m.TransformVector(tip, bone.m_vRestVector);
  return {tip.x + p.x, tip.y + p.y, tip.z + p.z};
}

// The snapshots of frames steps (step(frame) answers one) run on a thread of
// their own. draw() runs after each step on that thread or, with
// drawingThread, over and over on a second thread until the steps end.
template <class Step, class Draw>
std::vector<std::vector<uint64_t>> RunFramesBesideDrawing(int frames, bool drawingThread, Step step, Draw draw) {
  std::vector<std::vector<uint64_t>> snapshots;
  std::atomic<bool> done{false};
  std::thread drawer;
  if (drawingThread) {
    drawer = std::thread([&] {
      while (!done.load()) {
        draw();
        std::this_thread::yield();
      }
    });
  }
  std::thread updater([&] {
    for (int frame = 0; frame < frames; ++frame) {
      snapshots.push_back(step(frame));
      if (!drawingThread) {
        draw();
      }
    }
  });
  updater.join();
  done = true;
  if (drawer.joinable()) {
    drawer.join();
  }
  return snapshots;
}

// run(drawingThread) answers the snapshots of a run of frames: the bones
// moved, stayed finite, and are bit-identical on a second run and on a run
// beside a drawing thread.
template <class Run>
void ExpectSameFramesBesideDrawing(Run run, size_t frames) {
  const std::vector<std::vector<uint64_t>> first = run(false);
  ASSERT_EQ(first.size(), frames);
  for (const uint64_t word : first.back()) {
    double value;
    std::memcpy(&value, &word, sizeof value);
    ASSERT_TRUE(std::isfinite(value));
  }
  EXPECT_NE(first.front(), first.back()) << "the bones did move";
  EXPECT_EQ(run(false), first);
  EXPECT_EQ(run(true), first) << "a drawing thread taking the model's lock changes nothing";
}

struct BoneChain {
  S3DModelBoneSpace root;
  std::vector<S3DModelBoneSpace*> bones;
  S3DModelBoneSpace::MotionRecord motion{Identity(), {0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  S3DModelBoneSpace::CollisionContext context{nullptr, 0, Identity(), Identity(), {0, 0, 0}};
  bool keepPose = true;

  explicit BoneChain(unsigned count, double segment = 1.0) {
    S3DScene::Space* parent = &root;
    for (unsigned i = 0; i < count; ++i) {
      auto* bone = new S3DModelBoneSpace;
      bone->m_nFlags = boneFlagPhysics;
      bone->m_transform.vPosition = {0, i == 0 ? 0.0 : -segment, 0};
      bone->m_vRestVector = {0, -segment, 0};
      parent->AddChildSpace(bone);
      bones.push_back(bone);
      parent = bone;
    }
    root.ResetPhysics();
  }
  ~BoneChain() {
    for (auto it = bones.rbegin(); it != bones.rend(); ++it) {
      (*it)->DetachAllChildSpaces();
    }
    root.DetachAllChildSpaces();
    for (S3DModelBoneSpace* bone : bones) {
      delete bone;
    }
  }
  BoneChain(const BoneChain&) = delete;
  BoneChain& operator=(const BoneChain&) = delete;

  void SetCollider(S3DCollider* collider, uint32_t groups) {
    context.collider = collider;
    context.groups = groups;
  }

  // The model's frame moves by delta before the next step.
  void MoveBy(const S3DVector& delta) {
    motion.currentPosition = {motion.currentPosition.x + delta.x, motion.currentPosition.y + delta.y,
                              motion.currentPosition.z + delta.z};
  }

  void Step(double dt) {
    if (keepPose) {
      for (S3DModelBoneSpace* bone : bones) {
        bone->m_transform.matRotation = Identity();
      }
    }
    const S3DVector zero{0, 0, 0};
    root.SimulatePhysics(motion, root.m_physParameter, Identity(), zero,
                         context.collider != nullptr ? &context : nullptr, dt);
    motion.previousMatrix = motion.currentMatrix;
    motion.previousPosition = motion.currentPosition;
  }

  // Bone i's tip in model space.
  S3DVector TipOf(unsigned i) const { return bone_chain_support::TipOf(*bones[i]); }
};

}  // namespace bone_chain_support

// A skinned model built in code, animated frame after frame as the animated
// model item does it under the model's lock (animators advanced and
// applied, physics weights reset, the bone physics against a moving sphere,
// an IK chain, the skinning matrices refreshed), must give bit-identical
// bone matrices on every run, also when the frames run on another thread
// while a drawing thread takes the model's lock to refresh and read the
// skinning matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_animator.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "bone_chain_support.h"
#include "model_test_support.h"

namespace s3d_model_bone_frames_test {

using namespace ZorvikGL;
using namespace model_test;

constexpr unsigned kBones = 6;
constexpr int kFrames = 600;

S3DMatrix Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

struct AnimatedModel {
  S3DModelBuffer model;
  std::vector<S3DModelBoneSpace*> bones;
  S3DModelBoneSpace* arm = nullptr;  // the IK chain's end
  S3DCollision sphere;
  S3DPoseAnimatorSet animators;
  S3DModelBoneSpace::MotionRecord motion{Identity(), {0, 0, 0}, Identity(), {0, 0, 0}, {0, -2, 0}, {0, 0, 0}};
  S3DModelBoneSpace::CollisionContext context{&sphere, 0x3FFFFF, Identity(), Identity(), {0, 0, 0}};

  AnimatedModel() {
    EXPECT_EQ(AddRow(model, 8), 0);
    S3DScene::Space* parent = &model.GetBoneRoot();
    float identity[16];
    S3DModelBoneEntry::SetIdentity(identity);
    const char16_t* names[kBones] = {u"b0", u"b1", u"b2", u"b3", u"b4", u"b5"};
    for (unsigned i = 0; i < kBones; ++i) {
      auto* bone = new S3DModelBoneSpace;
      model.m_mapBone.Insert(names[i], bone);
      parent->AddChildSpace(bone);
      bone->m_pModel = &model;
      bone->m_nFlags = i < 4 ? boneFlagPhysics : 0;
      bone->m_transform.vPosition = {0, i == 0 ? 0.0 : -0.5, 0};
      bone->m_vRestVector = {0, -0.5, 0};
      bone->m_physParameter.collision_radius = 0.1;
      std::vector<float> weights(8, 0.0f);
      weights[i] = 1.0f;
      bone->SetWeights(&model, 0, 0, 8, weights.data());
      bone->SetMeshMatrices(0, identity, identity);
      bones.push_back(bone);
      parent = bone;
    }
    arm = bones.back();
    model.m_fPhysicsBone = true;
    model.ApplyBoneWeights();
    model.GetBoneRoot().ResetPhysics();
    const float centre[3] = {0, 0, 0};
    sphere.AddSphere(centre, 0.3f, 0);
    model.m_libPose.AddPose(u"still", new S3DModelPose);
    auto* play = new S3DModelPoseAnimator;
    play->pose = model.m_libPose.FindPose(u"still", true);
    play->playing = play->loop = 1;
    play->loopEnd = 1.0;
    animators.AddAnimator(play);
  }

  // One frame, as the item's update and bone refresh run it.
  void Frame(int frame) {
    animators.AdvanceAnimators(16);
    SSystem::SCriticalSection::Scope lock(model.m_csLock);
    for (S3DModelBoneSpace* bone : bones) {
      bone->m_transform.matRotation = Identity();
    }
    model.GetBoneRoot().ResetPhysicsWeight();
    animators.ApplyAnimators(&model);
    motion.previousPosition = motion.currentPosition;
    motion.currentPosition = {0.8 * std::sin(frame * 0.05), 0, 0.3 * std::cos(frame * 0.03)};
    context.translation = {-0.4 * std::sin(frame * 0.02), 1.2, 0};
    model.GetBoneRoot().SimulatePhysics(motion, model.GetBoneRoot().m_physParameter, Identity(), {0, 0, 0},
                                        &context, 1.0 / 60);
    arm->SolveIK({0.6 * std::sin(frame * 0.04), -2.2, 0.4}, Identity(), {0, -0.5, 0}, 2, 1.0, 0.5, 0.25);
    model.m_fDirtyBoneMatrix = true;
  }

  // What drawing does: refresh the skinning matrices when dirty.
  void Draw() {
    SSystem::SCriticalSection::Scope lock(model.m_csLock);
    if (model.m_fDirtyBoneMatrix) {
      model.UpdateBoneMatrices();
    }
  }

  // The bones' local matrices and model-space transforms, as bits.
  std::vector<uint64_t> Snapshot() {
    SSystem::SCriticalSection::Scope lock(model.m_csLock);
    std::vector<uint64_t> bits;
    for (S3DModelBoneSpace* bone : bones) {
      S3DMatrix m;
      S3DVector t;
      bone->GetGlobalTransform(m, t);
      const double* values[3] = {&bone->m_transform.matRotation.m11, &m.m11, &t.x};
      const unsigned counts[3] = {9, 9, 3};
      for (int k = 0; k < 3; ++k) {
        for (unsigned i = 0; i < counts[k]; ++i) {
          uint64_t word;
          std::memcpy(&word, values[k] + i, sizeof word);
          bits.push_back(word);
        }
      }
    }
    return bits;
  }
};

std::vector<std::vector<uint64_t>> RunFrames(bool drawingThread) {
  AnimatedModel animated;
  return bone_chain_support::RunFramesBesideDrawing(
      kFrames, drawingThread,
      [&](int frame) {
        animated.Frame(frame);
        return animated.Snapshot();
      },
      [&] { animated.Draw(); });
}

TEST(S3DModelBoneFramesTest, SixHundredFramesAreBitIdenticalOnEveryRunAndThread) {
  bone_chain_support::ExpectSameFramesBesideDrawing(RunFrames, size_t(kFrames));
}

}  // namespace s3d_model_bone_frames_test

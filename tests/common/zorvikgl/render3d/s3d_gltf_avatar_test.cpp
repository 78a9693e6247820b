// The GLB importer on a skinned, morphing VRM avatar built in code: bones,
// rest vectors, skin weights, morph targets, blend-shape poses, spring
// bones, collider markers and animations sampled into poses (values
// checked against the closed forms written beside them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "gltf_test_support.h"
#include "support/one_processor.h"

namespace gltf_test {

struct AvatarOptions {
  std::string inverseBind = "default";  // "default", "none", "few", "vec4"
  std::string animations;               // JSON list, or empty for the default one
  std::string extraAccessors;           // filled by the builder for the animations
  int chain = 0;                        // nodes of a chain from node 6 on, a root of the scene
};

// Time and value accessors for the animations, by name.
struct AnimationData {
  int t01, t0_05, tStep, tSpline, tNaN, t1e9, tNegative, tInts, tLong, t03, t12;
  int rotation, translationStep, weights, splineValues, splineTooFew, rise, lateRise, longRotation, grow;
};

// Column-major translation matrix by (x, y, z).
std::vector<float> Translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

GlbBuilder Avatar(const AvatarOptions& options, AnimationData* data = nullptr) {
  GlbBuilder b;
  const int position = b.Floats({0, 1, 0, 1, 1, 0, 0, 3, 0, 1, 3, 0}, "VEC3", 3);
  const int indices = b.Indices({0, 1, 2, 2, 1, 3});
  const int joints = b.Accessor(std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 2, 2, 2, 2, 1, 7, 0, 0}, 5121, "VEC4", 4);
  const int weights = b.Floats({1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.25f, 0, 0}, "VEC4", 4);
  const int smile = b.Floats({0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0}, "VEC3", 3);
  const int blink = b.Floats({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3", 3);
  const int prop = b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  const int propIndices = b.Indices({0, 1, 2});
  std::vector<float> inverse;
  for (float y : {-1.0f, -2.0f, -3.0f}) {
    const std::vector<float> m = Translation(0, y, 0);
    inverse.insert(inverse.end(), m.begin(), m.end());
  }
  std::string skin = "{\"name\":\"armature\",\"joints\":[0,1,2]";
  if (options.inverseBind == "default") {
    skin += ",\"inverseBindMatrices\":" + std::to_string(b.Floats(inverse, "MAT4", 16));
  } else if (options.inverseBind == "few") {
    skin += ",\"inverseBindMatrices\":" +
            std::to_string(b.Floats(std::vector<float>(inverse.begin(), inverse.begin() + 32), "MAT4", 16));
  } else if (options.inverseBind == "vec4") {
    skin += ",\"inverseBindMatrices\":" + std::to_string(b.Floats(inverse, "VEC4", 4));
  }
  b.Set("skins", "[" + skin + "}]");
  b.Set("materials", "[{\"name\":\"body\"}]");
  b.Set("meshes", "[{\"name\":\"body\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      ",\"JOINTS_0\":" + std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) +
                      "},\"indices\":" + std::to_string(indices) + ",\"material\":0,\"targets\":[{\"POSITION\":" +
                      std::to_string(smile) + "},{\"POSITION\":" + std::to_string(blink) +
                      "},{\"TANGENT\":" + std::to_string(blink) + "}],\"extras\":{\"targetNames\":[\"smile\",\"blink\"]}}]},"
                      "{\"name\":\"prop\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(prop) +
                      "},\"indices\":" + std::to_string(propIndices) + ",\"material\":0}]}]");
  std::string chain;
  for (int i = 0; i < options.chain; ++i) {
    chain += ",{\"name\":\"link\",\"children\":[" + (i + 1 < options.chain ? std::to_string(7 + i) : "") + "]}";
  }
  b.Set("nodes",
        "[{\"name\":\"hips\",\"translation\":[0,1,0],\"children\":[1]},"
        "{\"name\":\"spine\",\"translation\":[0,1,0],\"children\":[2]},"
        "{\"name\":\"head\",\"translation\":[0,1,0]},"
        "{\"name\":\"skinned\",\"mesh\":0,\"skin\":0},"
        "{\"name\":\"prop\",\"mesh\":1},"
        "{\"name\":\"outside\"}" + chain + "]");
  b.Set("scenes", options.chain > 0 ? "[{\"nodes\":[0,3,4,6]}]" : "[{\"nodes\":[0,3,4]}]");
  b.Set("extensions",
        "{\"VRM\":{\"blendShapeMaster\":{\"blendShapeGroups\":["
        "{\"presetName\":\"joy\",\"binds\":[{\"mesh\":0,\"index\":0,\"weight\":100}]},"
        "{\"name\":\"custom\",\"binds\":[{\"mesh\":0,\"index\":1,\"weight\":50},{\"mesh\":9,\"index\":0,\"weight\":100},"
        "{\"mesh\":0,\"index\":5,\"weight\":100},{\"mesh\":\"0\",\"index\":0,\"weight\":100}]},"
        "{\"isBinary\":false,\"binds\":[{\"mesh\":0}]},"
        "{\"presetName\":\"unknown\",\"binds\":\"x\"},"
        "{\"presetName\":\"unknown\",\"name\":\"ignored\",\"binds\":[{\"mesh\":\"x\"}]},7]},"
        "\"secondaryAnimation\":{\"boneGroups\":[{\"bones\":[1,99,-1],\"colliderGroups\":[0,3,20],\"hitRadius\":0.02},"
        "\"x\"],"
        "\"colliderGroups\":[{\"node\":2,\"colliders\":[{\"offset\":{\"x\":0.1,\"y\":0.2,\"z\":0.3},\"radius\":0.1}]},"
        "{\"node\":99,\"colliders\":[{\"offset\":{\"x\":0,\"y\":0,\"z\":0},\"radius\":0.2},{\"radius\":1}]}]}},"
        "\"vrm\":{\"blendShapeMaster\":{\"blendShapeGroups\":[{\"presetName\":\"never\",\"binds\":[]}]}}}");
  AnimationData d{};
  d.t01 = b.Floats({0, 1}, "SCALAR", 1);
  d.t0_05 = b.Floats({0, 0.5f}, "SCALAR", 1);
  d.tStep = b.Floats({0, 0.25f, 0.75f}, "SCALAR", 1);
  d.tSpline = b.Floats({0, 0.5f, 1}, "SCALAR", 1);
  d.tNaN = b.Floats({0, NAN}, "SCALAR", 1);
  d.t1e9 = b.Floats({0, 1e9f}, "SCALAR", 1);
  d.tNegative = b.Floats({-1, 1}, "SCALAR", 1);
  d.tInts = b.Accessor(std::vector<uint16_t>{0, 1}, 5123, "SCALAR", 2);
  d.tLong = b.Floats({0, 17000}, "SCALAR", 1);
  d.t03 = b.Floats({0, 3}, "SCALAR", 1);
  d.t12 = b.Floats({1, 2}, "SCALAR", 1);
  d.rise = b.Floats({0, 1, 0, 0, 4, 0}, "VEC3", 3);
  d.lateRise = b.Floats({0, 2, 0, 0, 3, 0}, "VEC3", 3);
  d.rotation = b.Floats({0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f}, "VEC4", 4);
  d.translationStep = b.Floats({0, 1, 0, 0, 2, 0, 0, 3, 0}, "VEC3", 3);
  d.longRotation = b.Floats({0, 0, 0, 2, 0, 1.4142136f, 0, 1.4142136f}, "VEC4", 4);
  d.grow = b.Floats({1, 1, 1, 3, 3, 3}, "VEC3", 3);
  d.weights = b.Floats({0, 0, 1, 0.5f}, "SCALAR", 1);
  d.splineValues = b.Floats({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
                            "VEC3", 3);
  d.splineTooFew = b.Floats({0, 1, 0, 0, 2, 0, 0, 1, 0}, "VEC3", 3);
  if (data != nullptr) {
    *data = d;
  }
  auto sampler = [](int input, int output, const char* interpolation) {
    return "{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) +
           ",\"interpolation\":\"" + interpolation + "\"}";
  };
  b.Set("animations",
        "[{\"name\":\"wave\",\"samplers\":[" + sampler(d.t01, d.rotation, "LINEAR") + "," +
            sampler(d.tStep, d.translationStep, "STEP") + "," + sampler(d.t01, d.weights, "LINEAR") + "," +
            sampler(d.tSpline, d.splineValues, "CUBICSPLINE") +
            "],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"rotation\"}},"
            "{\"sampler\":1,\"target\":{\"node\":2,\"path\":\"translation\"}},"
            "{\"sampler\":2,\"target\":{\"node\":3,\"path\":\"weights\"}},"
            "{\"sampler\":3,\"target\":{\"node\":0,\"path\":\"translation\"}}]}" +
            options.animations + "]");
  return b;
}

float WeightOf(const S3DModelBoneSpace* bone, uint32_t vertex) { return bone->m_mapWeight.GetWeight(vertex); }

const S3DModelBoneSpace* Bone(S3DModelBuffer& model, const char16_t* name) {
  const int found = model.m_mapBone.Find(name);
  return found >= 0 ? model.m_mapBone.GetValueAt(unsigned(found)) : nullptr;
}

class GLTFAvatar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Import(importer, model, Avatar(AvatarOptions{}).Build()), 0);
  }
  RecordingImporter importer;
  S3DModelBuffer model;
};

TEST_F(GLTFAvatar, BonesParentsAndRestVectors) {
  const S3DModelBoneSpace* hips = Bone(model, u"hips");
  const S3DModelBoneSpace* spine = Bone(model, u"spine");
  const S3DModelBoneSpace* head = Bone(model, u"head");
  const S3DModelBoneSpace* skinned = Bone(model, u"armature");  // a skinned node takes its skin's name
  ASSERT_TRUE(hips && spine && head && skinned);
  EXPECT_EQ(Bone(model, u"outside"), nullptr);  // not in the scene
  EXPECT_EQ(spine->GetParentSpace(), hips);
  EXPECT_EQ(head->GetParentSpace(), spine);
  EXPECT_EQ(hips->GetParentSpace(), &model.m_spaceBoneRoot);
  EXPECT_DOUBLE_EQ(spine->m_transform.vPosition.y, -1.0);
  EXPECT_DOUBLE_EQ(hips->m_vRestVector.y, -1.0);
  EXPECT_DOUBLE_EQ(spine->m_vRestVector.y, -1.0);
  EXPECT_DOUBLE_EQ(head->m_vRestVector.y, -0.5);
  EXPECT_DOUBLE_EQ(skinned->m_vRestVector.y, 0.0);
  EXPECT_NE(hips->m_nFlags & boneFlagOriginalMatrix, 0u);
  EXPECT_FLOAT_EQ(head->m_matOriginal[7], 3.0f);  // global translation in file axes
}

// Slots naming the same joint add up; a joint past the skin's list is
// ignored; a joint without influence gets no mesh entry.
TEST_F(GLTFAvatar, SkinWeights) {
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(0);
  ASSERT_NE(mesh, nullptr);
  const uint32_t f = uint32_t(mesh->iFirstVertex);
  const S3DModelBoneSpace* hips = Bone(model, u"hips");
  const S3DModelBoneSpace* spine = Bone(model, u"spine");
  const S3DModelBoneSpace* head = Bone(model, u"head");
  EXPECT_FLOAT_EQ(WeightOf(hips, f + 0), 1.0f);
  EXPECT_FLOAT_EQ(WeightOf(hips, f + 1), 0.5f);
  EXPECT_FLOAT_EQ(WeightOf(spine, f + 1), 0.5f);
  EXPECT_FLOAT_EQ(WeightOf(spine, f + 3), 0.75f);
  EXPECT_FLOAT_EQ(WeightOf(head, f + 2), 1.0f);
  EXPECT_FLOAT_EQ(WeightOf(head, f + 3), 0.0f);
  ASSERT_EQ(hips->m_arrayMeshMatrix.GetLength(), 1u);
  // Inverse mesh matrix of the hips: T(-A·p) · C · G · IBM · C⁻¹ is the
  // identity (the bind pose is the rest pose) moved by -A·p = (0, 1, 0).
  const float* inverse = hips->m_arrayMeshMatrix[0].matInverse;
  EXPECT_NEAR(inverse[0], 1.0f, 1e-6);
  EXPECT_NEAR(inverse[5], 1.0f, 1e-6);
  EXPECT_NEAR(inverse[7], 1.0f, 1e-6);
  EXPECT_EQ(Bone(model, u"armature")->m_arrayMeshMatrix.GetLength(), 0u);
}

TEST_F(GLTFAvatar, MorphTargetsKeepAbsolutePositions) {
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(0);
  ASSERT_EQ(mesh->arrayMorphTarget.GetLength(), 2u);  // the tangent-only target is dropped
  EXPECT_EQ(std::u16string(mesh->arrayMorphTarget[0]->GetString()), u"smile");
  EXPECT_EQ(std::u16string(mesh->arrayMorphTarget[1]->GetString()), u"blink");
  const int found = model.m_mapMorphMesh.Find(u"smile");
  ASSERT_GE(found, 0);
  const S3DModelBuffer::MeshVertices* smile = model.m_mapMorphMesh.GetValueAt(unsigned(found));
  ASSERT_EQ(smile->arrayVertex.GetLength(), 4u);
  EXPECT_FLOAT_EQ(smile->arrayVertex[2].y, -3.5f);  // (0, 3, 0) + (0, 0.5, 0), y flipped
  EXPECT_FLOAT_EQ(smile->arrayVertex[0].y, -1.0f);
  EXPECT_FLOAT_EQ(smile->arrayWeight[0], 0.0f);
  EXPECT_FLOAT_EQ(smile->arrayWeight[3], 1.0f);
}

TEST_F(GLTFAvatar, BlendShapesBecomePoses) {
  EXPECT_EQ(importer.errors, (std::vector<std::u16string>{u"VRM ブレンドシェイプ名がありません",
                                                          u"VRM ブレンドシェイプのバインド指定が不正です"}));
  S3DModelPoseLibrary& poses = model.m_libPose;
  S3DModelPose* joy = poses.FindPose(u"vrm.blendshape.joy", true);
  ASSERT_NE(joy, nullptr);
  S3DModelPose::Morphing* morph = joy->FindMorphing(u"body");
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->targets.GetLength(), 2u);
  EXPECT_EQ(std::u16string(morph->targets[0]->GetString()), u"smile");
  EXPECT_EQ(std::u16string(morph->targets[1]->GetString()), u"");
  EXPECT_FLOAT_EQ(morph->weights[0], 1.0f);
  EXPECT_FLOAT_EQ(morph->weights[1], 0.0f);
  S3DModelPose* custom = poses.FindPose(u"vrm.blendshape.custom", true);
  ASSERT_NE(custom, nullptr);
  ASSERT_NE(custom->FindMorphing(u"body"), nullptr);
  EXPECT_EQ(custom->FindMorphing(u"body")->targets.GetLength(), 2u);  // bad binds passed over
  EXPECT_FLOAT_EQ(custom->FindMorphing(u"body")->weights[1], 0.5f);
  ASSERT_NE(poses.FindPose(u"vrm.blendshape.unknown", true), nullptr);
  EXPECT_EQ(poses.FindPose(u"vrm.blendshape.unknown", true)->GetMorphingCount(), 0u);
  EXPECT_NE(poses.FindPose(u"vrm.blendshape.unknown1", true), nullptr);
  EXPECT_EQ(poses.FindPose(u"vrm.blendshape.never", true), nullptr);  // only "VRM" is read
}

TEST_F(GLTFAvatar, SpringBonesAndColliders) {
  const S3DModelBoneSpace* hips = Bone(model, u"hips");
  const S3DModelBoneSpace* spine = Bone(model, u"spine");
  const S3DModelBoneSpace* head = Bone(model, u"head");
  EXPECT_EQ(hips->m_nFlags & boneFlagPhysics, 0u);
  for (const S3DModelBoneSpace* bone : {spine, head}) {
    EXPECT_NE(bone->m_nFlags & boneFlagPhysics, 0u);
    EXPECT_DOUBLE_EQ(bone->m_physParameter.shrinkable, 0.5);
    EXPECT_DOUBLE_EQ(bone->m_physParameter.hardness, 0.25);
    EXPECT_DOUBLE_EQ(bone->m_physParameter.collision_radius, 0.02);
    EXPECT_EQ(bone->m_physParameter.ex_flags1, 0x10009u);
  }
  ASSERT_EQ(model.m_mapMarker.GetLength(), 2u);
  const S3DModelMarker* first = model.m_mapMarker.GetValueAt(0);
  EXPECT_EQ(std::u16string(model.m_mapMarker.GetKeyAt(0).GetString()), u"vrm.bone_collider0");
  EXPECT_EQ(first->kind, markerBoneCollider);
  EXPECT_EQ(first->collider_index, 0);
  EXPECT_FLOAT_EQ(first->x, 0.1f);
  EXPECT_FLOAT_EQ(first->y, -0.2f);
  EXPECT_FLOAT_EQ(first->z, -0.3f);
  EXPECT_FLOAT_EQ(first->radius, 0.1f);
  EXPECT_EQ(std::u16string(first->ref_bone.GetString()), u"head");
  const S3DModelMarker* second = model.m_mapMarker.GetValueAt(1);
  EXPECT_EQ(second->collider_index, 1);
  EXPECT_TRUE(second->ref_bone.IsEmpty());
}

// 1 s of keys: 60 frames, 1000 ms, 60 frames a second in 16.16; the frame
// at t = 0.5 s holds the normalised mean of the rotations, the step key
// of 0.25 s, the linear weights and the natural spline through 1, 2, 1.
TEST_F(GLTFAvatar, AnimationSampledIntoPose) {
  S3DModelPose* pose = model.m_libPose.FindPose(u"wave", true);
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose->m_nDuration, 1000u);
  EXPECT_EQ(pose->m_nFrameRatio, 3932160u);
  S3DModelPose::Joint* spine = pose->FindJoint(u"spine");
  S3DModelPose::Joint* head = pose->FindJoint(u"head");
  S3DModelPose::Joint* hips = pose->FindJoint(u"hips");
  ASSERT_TRUE(spine && head && hips);
  ASSERT_EQ(spine->trackMatrix.GetLength(), 60u);
  const float* m = spine->trackMatrix[30].m;
  const float c = std::cos(float(M_PI / 4));
  // A rotation by 45° about y, seen in engine axes (y and z flipped).
  EXPECT_NEAR(m[0], c, 1e-5);
  EXPECT_NEAR(m[2], -c, 1e-5);
  EXPECT_NEAR(m[8], c, 1e-5);
  EXPECT_NEAR(m[5], 1.0f, 1e-5);
  EXPECT_NEAR(m[3], 0.0f, 1e-5);
  const float* first = spine->trackMatrix[0].m;
  EXPECT_NEAR(first[0], 1.0f, 1e-6);
  EXPECT_NEAR(head->trackMatrix[30].m[7], -1.0f, 1e-6);  // step key (0, 2, 0) against rest (0, 1, 0)
  EXPECT_NEAR(head->trackMatrix[10].m[7], 0.0f, 1e-6);
  EXPECT_NEAR(hips->trackMatrix[15].m[7], -0.6875f, 1e-5);  // natural spline at 0.25 s: 1.6875
  S3DModelPose::Morphing* morph = pose->FindMorphing(u"body");
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->targets.GetLength(), 3u);
  ASSERT_EQ(morph->weights.GetLength(), 180u);
  EXPECT_NEAR(morph->weights[90], 0.25f, 1e-6);
  EXPECT_NEAR(morph->weights[91], 0.5f, 1e-6);
  EXPECT_NEAR(morph->weights[92], 0.25f, 1e-6);
}

// Every message of the animation table, one channel each; each rejected
// channel leaves the pose's other channels alone. A node that the walk
// reached but could not make a bone (the last of a chain as deep as the
// walk goes, one level past the bone tree's depth) is not a bone.
TEST(GLTFAnimation, ChannelMessages) {
  struct Case {
    std::string channel;
    std::u16string message;
    bool warning;
    int chain = 0;
  };
  AnimationData d{};
  Avatar(AvatarOptions{}, &d);
  auto animation = [](const std::string& name, const std::string& samplers, const std::string& channel) {
    return ",{\"name\":\"" + name + "\",\"samplers\":[" + samplers + "],\"channels\":[" + channel + "]}";
  };
  auto sampler = [](int input, int output, const char* interpolation) {
    return "{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) +
           ",\"interpolation\":\"" + interpolation + "\"}";
  };
  const std::string rotation = sampler(d.t01, d.rotation, "LINEAR");
  auto target = [](int node, const char* path) {
    return "{\"sampler\":0,\"target\":{\"node\":" + std::to_string(node) + ",\"path\":\"" + path + "\"}}";
  };
  const std::vector<Case> cases = {
      {animation("a", rotation, "{\"sampler\":4,\"target\":{\"node\":1,\"path\":\"rotation\"}}"),
       u"a：サンプラー指標が不正です", false},
      {animation("a", rotation, target(42, "rotation")), u"a：ターゲット指標が不正です", false},
      {animation("a", rotation, target(5, "rotation")), u"a：ターゲット指標が不正です", false},
      {animation("a", rotation, target(0, "weights")), u"a：モーフィング対象がメッシュではありません", false},
      {animation("a", rotation, target(4, "weights")), u"a：メッシュにモーフィング対象がありません", false},
      {animation("a", rotation, target(1, "pointer")), u"a：未対応のターゲットパス pointer", false},
      {animation("a", rotation, target(6 + int(SSystem::kMaxGLTFNodeDepth) - 1, "rotation")),
       u"a：ターゲットがボーンではありません", false, int(SSystem::kMaxGLTFNodeDepth)},
      {animation("a", sampler(d.t01, d.rotation, "BOUNCE"), target(1, "rotation")), u"a：不明な補完法です BOUNCE",
       true},
      {animation("a", sampler(d.tInts, d.rotation, "LINEAR"), target(1, "rotation")),
       u"a：キーフレーム時間を取得できません", false},
      {animation("a", sampler(d.tNaN, d.rotation, "LINEAR"), target(1, "rotation")),
       u"a：キーフレーム時間を取得できません", false},
      {animation("a", sampler(d.t1e9, d.rotation, "LINEAR"), target(1, "rotation")),
       u"a：キーフレーム時間を取得できません", false},
      {animation("a", sampler(d.tNegative, d.rotation, "LINEAR"), target(1, "rotation")),
       u"a：キーフレーム時間を取得できません", false},
      {animation("a", sampler(d.t01, d.tInts, "LINEAR"), target(1, "rotation")), u"a：キーフレーム値を取得できません",
       false},
      {animation("a", sampler(d.tSpline, d.rotation, "LINEAR"), target(1, "rotation")),
       u"a：キーフレーム値の数がキーフレームと一致しません", false},
      {animation("a", sampler(d.tSpline, d.splineTooFew, "CUBICSPLINE"), target(0, "translation")),
       u"a：キーフレーム値の数がキーフレームと一致しません", false},
      {animation("wave", rotation, target(1, "rotation")), u"wave：アニメーション名が重複しています", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel.begin(), c.channel.begin() + std::min<size_t>(c.channel.size(), 120)));
    AvatarOptions options;
    options.animations = c.channel;
    options.chain = c.chain;
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, Avatar(options).Build()), 0);
    const std::vector<std::u16string>& list = c.warning ? importer.warnings : importer.errors;
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), c.message);
    EXPECT_NE(model.m_libPose.FindPose(u"wave", true), nullptr);
  }
}

// The frames of one pose are capped in floats (16 a joint, one a morph
// weight): four joints and three weights over 17,000 s (1,020,000 frames,
// within the frame cap of each channel) pass the cap, and the pose keeps
// no frames with the key-time message; the same channels over 1 s are
// sampled.
TEST(GLTFAnimation, PoseFloatCap) {
  AnimationData d{};
  Avatar(AvatarOptions{}, &d);
  struct Case {
    int times;
    uint32_t duration;
    unsigned frames;
  };
  const Case cases[] = {{d.t01, 1000, 60}, {d.tLong, 17000000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    auto sampler = [&](int output) {
      return "{\"input\":" + std::to_string(c.times) + ",\"output\":" + std::to_string(output) + "}";
    };
    std::string channels;
    for (int node = 0; node < 4; ++node) {
      channels += "{\"sampler\":0,\"target\":{\"node\":" + std::to_string(node) + ",\"path\":\"rotation\"}},";
    }
    AvatarOptions options;
    options.animations = ",{\"name\":\"long\",\"samplers\":[" + sampler(d.rotation) + "," + sampler(d.weights) +
                         "],\"channels\":[" + channels +
                         "{\"sampler\":1,\"target\":{\"node\":3,\"path\":\"weights\"}}]}";
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, Avatar(options).Build()), 0);
    const bool capped = c.frames == 0;
    EXPECT_EQ(std::count(importer.errors.begin(), importer.errors.end(), u"long：キーフレーム時間を取得できません"),
              capped ? 1 : 0);
    S3DModelPose* pose = model.m_libPose.FindPose(u"long", true);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->m_nDuration, c.duration);
    ASSERT_EQ(pose->GetJointCount(), 4u);
    for (unsigned i = 0; i < pose->GetJointCount(); ++i) {
      EXPECT_EQ(pose->GetJoint(i)->trackMatrix.GetLength(), c.frames);
    }
    ASSERT_EQ(pose->GetMorphingCount(), 1u);
    EXPECT_EQ(pose->GetMorphing(0)->weights.GetLength(), 3 * c.frames);
  }
}

// The named pose of the avatar with the options' animations, 3 s long,
// and its spine's and head's joints, each of 180 frames.
struct SampledJoints {
  S3DModelPose* pose = nullptr;
  S3DModelPose::Joint* spine = nullptr;
  S3DModelPose::Joint* head = nullptr;
};

::testing::AssertionResult ImportSampled(const AvatarOptions& options, const char16_t* name, S3DModelBuffer& model,
                                         SampledJoints& out) {
  RecordingImporter importer;
  if (Import(importer, model, Avatar(options).Build()) != 0) {
    return ::testing::AssertionFailure() << "the import failed";
  }
  out.pose = model.m_libPose.FindPose(name, true);
  if (out.pose == nullptr) {
    return ::testing::AssertionFailure() << "no pose";
  }
  out.spine = out.pose->FindJoint(u"spine");
  out.head = out.pose->FindJoint(u"head");
  if (out.spine == nullptr || out.head == nullptr) {
    return ::testing::AssertionFailure() << "no spine or head joint";
  }
  if (out.spine->trackMatrix.GetLength() != 180u || out.head->trackMatrix.GetLength() != 180u) {
    return ::testing::AssertionFailure() << "frames: " << out.spine->trackMatrix.GetLength() << ", "
                                         << out.head->trackMatrix.GetLength();
  }
  return ::testing::AssertionSuccess();
}

// Every frame of a 3 s animation (180 frames, sampled in blocks): the
// head rises linearly all along; the spine rests before its keys (1 s to
// 2 s), follows them, and keeps the last key's value after them. What the
// default animation before it left in the nodes (the spine turned, morph
// weights set) is not carried over: the spine keeps its rest rotation and
// the body its rest weights until their keys begin.
TEST(GLTFAnimation, EveryFrameOfALongAnimation) {
  AnimationData d{};
  Avatar(AvatarOptions{}, &d);
  auto sampler = [](int input, int output) {
    return "{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) + "}";
  };
  AvatarOptions options;
  options.animations = ",{\"name\":\"rise\",\"samplers\":[" + sampler(d.t03, d.rise) + "," +
                       sampler(d.t12, d.lateRise) + "," + sampler(d.t12, d.weights) +
                       "],\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}},"
                       "{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"translation\"}},"
                       "{\"sampler\":2,\"target\":{\"node\":3,\"path\":\"weights\"}}]}";
  S3DModelBuffer model;
  SampledJoints joints;
  ASSERT_TRUE(ImportSampled(options, u"rise", model, joints));
  S3DModelPose* pose = joints.pose;
  S3DModelPose::Joint* head = joints.head;
  S3DModelPose::Joint* spine = joints.spine;
  for (unsigned f = 0; f < 180; ++f) {
    SCOPED_TRACE(f);
    const double t = f / 60.0;
    // Moves against the rest translation (0, 1, 0), y flipped.
    EXPECT_NEAR(head->trackMatrix[f].m[7], -t, 1e-5);
    const double spineY = t < 1.0 ? 1.0 : t <= 2.0 ? 1.0 + t : 3.0;
    EXPECT_NEAR(spine->trackMatrix[f].m[7], -(spineY - 1.0), 1e-5);
    EXPECT_FLOAT_EQ(spine->trackMatrix[f].m[0], 1.0f);
  }
  S3DModelPose::Morphing* morph = pose->FindMorphing(u"body");
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->weights.GetLength(), 540u);
  const float* before = &morph->weights[3 * 30];
  EXPECT_FLOAT_EQ(before[0], 1.0f);
  EXPECT_FLOAT_EQ(before[1], 0.0f);
  EXPECT_FLOAT_EQ(before[2], 0.0f);
  const float* halfway = &morph->weights[3 * 90];  // 1.5 s: weights (0.5, 0.25)
  EXPECT_NEAR(halfway[0], 0.25f, 1e-6);
  EXPECT_NEAR(halfway[1], 0.5f, 1e-6);
  EXPECT_NEAR(halfway[2], 0.25f, 1e-6);
}

// Two channels on one node and path: the later one in channel order wins
// where both have keys, and the earlier one goes on where only it has
// them. A rotation whose keys are not of unit length is normalised, and a
// scale channel scales the joint's matrix.
TEST(GLTFAnimation, ChannelsSharingANode) {
  AnimationData d{};
  Avatar(AvatarOptions{}, &d);
  auto sampler = [](int input, int output) {
    return "{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) + "}";
  };
  auto channel = [](int sampler, int node, const char* path) {
    return "{\"sampler\":" + std::to_string(sampler) + ",\"target\":{\"node\":" + std::to_string(node) +
           ",\"path\":\"" + path + "\"}}";
  };
  for (bool shortLast : {true, false}) {
    SCOPED_TRACE(shortLast);
    // Sampler 0 raises the spine by t over 3 s, sampler 1 by 3 (t − 1) from 1 s to 2 s.
    const std::string translations = shortLast ? channel(0, 1, "translation") + "," + channel(1, 1, "translation")
                                               : channel(1, 1, "translation") + "," + channel(0, 1, "translation");
    AvatarOptions options;
    options.animations = ",{\"name\":\"overlap\",\"samplers\":[" + sampler(d.t03, d.rise) + "," +
                         sampler(d.t12, d.rise) + "," + sampler(d.t01, d.longRotation) + "," + sampler(d.t01, d.grow) +
                         "],\"channels\":[" + translations + "," + channel(2, 1, "rotation") + "," +
                         channel(3, 2, "scale") + "]}";
    S3DModelBuffer model;
    SampledJoints joints;
    ASSERT_TRUE(ImportSampled(options, u"overlap", model, joints));
    S3DModelPose::Joint* spine = joints.spine;
    S3DModelPose::Joint* head = joints.head;
    for (unsigned f = 0; f < 180; ++f) {
      SCOPED_TRACE(f);
      const double t = f / 60.0;
      const double y = shortLast && t >= 1.0 && t <= 2.0 ? 1.0 + 3.0 * (t - 1.0) : 1.0 + t;
      EXPECT_NEAR(spine->trackMatrix[f].m[7], -(y - 1.0), 1e-5);
    }
    // At 0.5 s the keys mix to (0, 0.707, 0, 1.707): 45° about y once of
    // unit length; from 1 s on the last key's 90° stays.
    const float c = std::cos(float(M_PI / 4));
    const float* half = spine->trackMatrix[30].m;
    EXPECT_NEAR(half[0], c, 1e-5);
    EXPECT_NEAR(half[2], -c, 1e-5);
    EXPECT_NEAR(half[5], 1.0f, 1e-5);
    EXPECT_NEAR(spine->trackMatrix[150].m[0], 0.0f, 1e-5);
    EXPECT_NEAR(spine->trackMatrix[150].m[2], -1.0f, 1e-5);
    for (int k : {0, 5, 10}) {
      EXPECT_NEAR(head->trackMatrix[30].m[k], 2.0f, 1e-5);
      EXPECT_NEAR(head->trackMatrix[179].m[k], 3.0f, 1e-5);
    }
  }
}

// The avatar with one 60 s animation of every kind of channel: linear
// rotations and translations keyed at 30 Hz, a step scale at 7 Hz, a
// cubic spline, two translation channels on one node that overlap, and
// the morph weights. Long enough that the sampler shares it out among
// threads where the process may use more than one processor.
std::vector<uint8_t> BusyAvatar() {
  GlbBuilder b = Avatar(AvatarOptions{});
  std::vector<float> times, stepTimes, rotation, translation, scale, weights, late, lateTimes;
  for (int k = 0; k <= 1800; ++k) {
    const float t = float(k) / 30.0f;
    times.push_back(t);
    const float angle = 0.7f * std::sin(t * 1.3f);
    rotation.insert(rotation.end(), {0.1f * std::cos(t), std::sin(angle / 2), 0.0f, std::cos(angle / 2)});
    translation.insert(translation.end(), {0.2f * std::sin(t), 1.0f + 0.1f * std::cos(t * 0.7f), 0.0f});
    weights.insert(weights.end(), {0.5f + 0.5f * std::sin(t), float(k % 45 < 9)});
  }
  for (int k = 0; k <= 420; ++k) {
    stepTimes.push_back(float(k) / 7.0f);
    const float s = 1.0f + 0.25f * float(k % 5);
    scale.insert(scale.end(), {s, 1.0f / s, s});
  }
  for (int k = 0; k <= 60; ++k) {
    lateTimes.push_back(20.0f + float(k) / 6.0f);
    late.insert(late.end(), {0.0f, 2.0f + 0.05f * float(k), 0.3f});
  }
  const int t = b.Floats(times, "SCALAR", 1);
  const int step = b.Floats(stepTimes, "SCALAR", 1);
  const int lateT = b.Floats(lateTimes, "SCALAR", 1);
  const int spline = b.Floats({0, 20, 60}, "SCALAR", 1);
  const int splineValues = b.Floats({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
                                    "VEC3", 3);
  auto sampler = [](int input, int output, const char* interpolation) {
    return "{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) +
           ",\"interpolation\":\"" + interpolation + "\"}";
  };
  auto channel = [](int sampler, int node, const char* path) {
    return "{\"sampler\":" + std::to_string(sampler) + ",\"target\":{\"node\":" + std::to_string(node) +
           ",\"path\":\"" + path + "\"}}";
  };
  b.Set("animations",
        "[{\"name\":\"busy\",\"samplers\":[" + sampler(t, b.Floats(rotation, "VEC4", 4), "LINEAR") + "," +
            sampler(t, b.Floats(translation, "VEC3", 3), "LINEAR") + "," +
            sampler(step, b.Floats(scale, "VEC3", 3), "STEP") + "," + sampler(spline, splineValues, "CUBICSPLINE") +
            "," + sampler(lateT, b.Floats(late, "VEC3", 3), "LINEAR") + "," +
            sampler(t, b.Floats(weights, "SCALAR", 1), "LINEAR") + "],\"channels\":[" + channel(0, 1, "rotation") +
            "," + channel(1, 2, "translation") + "," + channel(0, 2, "rotation") + "," + channel(2, 0, "scale") + "," +
            channel(3, 0, "translation") + "," + channel(4, 2, "translation") + "," + channel(5, 3, "weights") +
            "]}]");
  return b.Build();
}

// The pose sampled with the threads the process may use is the pose
// sampled on one processor, bit for bit: every joint's matrices and every
// morph weight of every frame.
TEST(GLTFAnimation, SampledAlikeOnOneProcessorAndOnMany) {
  const std::vector<uint8_t> file = BusyAvatar();
  // The parallel import goes first: the engine's worker pool takes its
  // size from the processors its first job may use.
  RecordingImporter manyImporter;
  S3DModelBuffer many;
  ASSERT_EQ(Import(manyImporter, many, file), 0);
  RecordingImporter oneImporter;
  S3DModelBuffer single;
  int result = -1;
  {
    ZorvikTest::OneProcessor one;
    ASSERT_TRUE(one.IsSet());
    result = Import(oneImporter, single, file);
  }
  ASSERT_EQ(result, 0);
  // The avatar's own faults are reported; none of the animation's.
  EXPECT_EQ(manyImporter.errors, oneImporter.errors);
  for (const std::u16string& error : manyImporter.errors) {
    EXPECT_EQ(error.find(u"busy"), std::u16string::npos);
  }
  S3DModelPose* a = many.m_libPose.FindPose(u"busy", true);
  S3DModelPose* b = single.m_libPose.FindPose(u"busy", true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->GetJointCount(), 3u);
  ASSERT_EQ(b->GetJointCount(), 3u);
  for (unsigned i = 0; i < a->GetJointCount(); ++i) {
    SCOPED_TRACE(i);
    const auto& left = a->GetJoint(i)->trackMatrix;
    const auto& right = b->GetJoint(i)->trackMatrix;
    ASSERT_EQ(left.GetLength(), 3600u);
    ASSERT_EQ(right.GetLength(), 3600u);
    EXPECT_EQ(std::memcmp(left.GetData(), right.GetData(), sizeof(S3DModelPose::Matrix44) * 3600), 0);
  }
  ASSERT_EQ(a->GetMorphingCount(), 1u);
  const auto& left = a->GetMorphing(0)->weights;
  const auto& right = b->GetMorphing(0)->weights;
  ASSERT_EQ(left.GetLength(), 3 * 3600u);
  ASSERT_EQ(right.GetLength(), left.GetLength());
  EXPECT_EQ(std::memcmp(left.GetData(), right.GetData(), sizeof(float) * left.GetLength()), 0);
  // The joints move: the frames are not all one matrix.
  const auto& spine = a->FindJoint(u"spine")->trackMatrix;
  EXPECT_NE(std::memcmp(&spine[0], &spine[1000], sizeof(S3DModelPose::Matrix44)), 0);
}

// One set of key values stored four ways: packed floats (read where they
// lie), floats one byte off the 4-byte grid, floats interleaved with a
// fourth number (a stride of 16 bytes) and doubles. A linear and a step
// translation channel over them sample to the same matrices, bit for bit,
// whatever the layout.
TEST(GLTFAnimation, KeyValueLayoutsSampleAlike) {
  const std::vector<float> values = {0, 1, 0, 0.5f, 2.25f, -0.125f, 0, 4, 0};
  const std::vector<float> times = {0, 1.5f, 3};
  const char* layouts[] = {"packed", "unaligned", "strided", "doubles"};
  std::vector<std::vector<S3DModelPose::Matrix44>> sampled;
  for (const char* layout : layouts) {
    SCOPED_TRACE(layout);
    GlbBuilder b = Avatar(AvatarOptions{});
    const int input = b.Floats(times, "SCALAR", 1);
    int output = -1;
    const std::string layoutName = layout;
    if (layoutName == "packed") {
      output = b.Floats(values, "VEC3", 3);
    } else if (layoutName == "unaligned") {
      std::vector<uint8_t> bytes(1 + sizeof(float) * values.size());
      std::memcpy(bytes.data() + 1, values.data(), sizeof(float) * values.size());
      const int view = b.View(bytes.data(), bytes.size());
      output = b.RawAccessor("{\"bufferView\":" + std::to_string(view) +
                             ",\"byteOffset\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
    } else if (layoutName == "strided") {
      std::vector<float> interleaved;
      for (size_t k = 0; k < 3; ++k) {
        interleaved.insert(interleaved.end(), {values[3 * k], values[3 * k + 1], values[3 * k + 2], 99.0f});
      }
      const int view = b.View(interleaved.data(), sizeof(float) * interleaved.size(), 16);
      output = b.RawAccessor("{\"bufferView\":" + std::to_string(view) +
                             ",\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
    } else {
      output = b.Accessor(std::vector<double>(values.begin(), values.end()), 5130, "VEC3", 3);
    }
    b.Set("animations", "[{\"name\":\"layout\",\"samplers\":[{\"input\":" + std::to_string(input) +
                            ",\"output\":" + std::to_string(output) + "},{\"input\":" + std::to_string(input) +
                            ",\"output\":" + std::to_string(output) +
                            ",\"interpolation\":\"STEP\"}],\"channels\":["
                            "{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}},"
                            "{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"translation\"}}]}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
    S3DModelPose* pose = model.m_libPose.FindPose(u"layout", true);
    ASSERT_NE(pose, nullptr);
    S3DModelPose::Joint* head = pose->FindJoint(u"head");
    S3DModelPose::Joint* spine = pose->FindJoint(u"spine");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(spine, nullptr);
    ASSERT_EQ(head->trackMatrix.GetLength(), 180u);
    ASSERT_EQ(spine->trackMatrix.GetLength(), 180u);
    // Halfway to the second key the head has risen by 0.625 from its rest
    // (y flipped); the stepped spine holds the first key, its rest.
    EXPECT_NEAR(head->trackMatrix[45].m[7], -0.625f, 1e-5);
    EXPECT_NEAR(head->trackMatrix[45].m[3], 0.25f, 1e-5);
    EXPECT_NEAR(spine->trackMatrix[45].m[7], 0.0f, 1e-6);
    EXPECT_NEAR(spine->trackMatrix[120].m[7], -1.25f, 1e-5);
    std::vector<S3DModelPose::Matrix44> frames(head->trackMatrix.GetData(), head->trackMatrix.GetData() + 180);
    frames.insert(frames.end(), spine->trackMatrix.GetData(), spine->trackMatrix.GetData() + 180);
    sampled.push_back(std::move(frames));
  }
  ASSERT_EQ(sampled.size(), 4u);
  for (size_t i = 1; i < sampled.size(); ++i) {
    SCOPED_TRACE(layouts[i]);
    EXPECT_EQ(std::memcmp(sampled[0].data(), sampled[i].data(), sizeof(S3DModelPose::Matrix44) * 360), 0);
  }
}

TEST(GLTFAnimation, DuplicateNamesGetANumber) {
  AnimationData d{};
  Avatar(AvatarOptions{}, &d);
  AvatarOptions options;
  options.animations = ",{\"name\":\"wave\",\"samplers\":[{\"input\":" + std::to_string(d.t01) +
                       ",\"output\":" + std::to_string(d.rotation) +
                       "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"rotation\"}}]}";
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, Avatar(options).Build()), 0);
  EXPECT_NE(model.m_libPose.FindPose(u"wave1", true), nullptr);
}

// Skins whose inverse bind matrices are missing bind with identities; too
// few or not float MAT4 bind nothing, silently.
TEST(GLTFSkin, InverseBindMatrixForms) {
  const std::pair<const char*, bool> cases[] = {{"none", true}, {"few", false}, {"vec4", false}};
  for (const auto& [form, bound] : cases) {
    SCOPED_TRACE(form);
    AvatarOptions options;
    options.inverseBind = form;
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, Avatar(options).Build()), 0);
    const uint32_t f = uint32_t(model.GetMeshEntry(0)->iFirstVertex);
    EXPECT_EQ(WeightOf(Bone(model, u"head"), f + 2), bound ? 1.0f : 0.0f);
  }
}

// A bone takes the weights of the vertices that name it, and nothing
// where none does: each joint's run of weights is stored alone. A node
// named twice in the joint list keeps the weights of its later listing
// over the whole mesh (the earlier listing's are cleared, not merged).
TEST(GLTFSkin, WeightsOfEachJointAndOfAJointNamedTwice) {
  GlbBuilder b;
  const int position = b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0}, "VEC3", 3);
  const int indices = b.Indices({0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5});
  // Vertex by vertex: hips; the first spine listing; the second; both
  // spine listings; the second and hips; hips alone again.
  const int joints =
      b.Accessor(std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 5121,
                 "VEC4", 6);
  const int weights =
      b.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.75f, 0.25f, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
  b.Set("meshes", "[{\"name\":\"body\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      ",\"JOINTS_0\":" + std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) +
                      "},\"indices\":" + std::to_string(indices) + ",\"material\":0}]}]");
  b.Set("materials", "[{\"name\":\"body\"}]");
  b.Set("nodes",
        "[{\"name\":\"hips\",\"children\":[1]},{\"name\":\"spine\",\"translation\":[0,1,0]},"
        "{\"name\":\"skinned\",\"mesh\":0,\"skin\":0}]");
  std::vector<float> identities;
  for (int k = 0; k < 3; ++k) {
    const std::vector<float> m = Translation(0, 0, 0);
    identities.insert(identities.end(), m.begin(), m.end());
  }
  b.Set("skins", "[{\"joints\":[0,1,1],\"inverseBindMatrices\":" + std::to_string(b.Floats(identities, "MAT4", 16)) +
                     "}]");
  b.Set("scenes", "[{\"nodes\":[0,2]}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, b.Build()), 0);
  EXPECT_TRUE(importer.errors.empty());
  ASSERT_GE(model.GetMeshEntryCount(), 1u);
  const uint32_t f = uint32_t(model.GetMeshEntry(0)->iFirstVertex);
  const S3DModelBoneSpace* hips = Bone(model, u"hips");
  const S3DModelBoneSpace* spine = Bone(model, u"spine");
  ASSERT_NE(hips, nullptr);
  ASSERT_NE(spine, nullptr);
  const float hipsWeights[] = {1, 0, 0, 0, 0.25f, 1};
  const float spineWeights[] = {0, 0, 1, 0.5f, 0.75f, 0};
  for (uint32_t v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(WeightOf(hips, f + v), hipsWeights[v]);
    EXPECT_EQ(WeightOf(spine, f + v), spineWeights[v]);
  }
}

// Every cut of the avatar and copies with flipped bytes load or fail
// cleanly.
TEST(GLTFImporterHostile, DamagedAvatars) {
  const std::vector<uint8_t> good = Avatar(AvatarOptions{}).Build();
  uint32_t state = 12345;
  for (size_t length = 0; length < good.size(); length += 13) {
    RecordingImporter importer;
    S3DModelBuffer model;
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
    const int result = Import(importer, model, cut);
    EXPECT_TRUE(result == 0 || result == 1);
  }
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> damaged = good;
    for (int k = 0; k < 4; ++k) {
      state = state * 1103515245 + 12345;
      damaged[(state >> 8) % damaged.size()] ^= uint8_t(1u << (state % 8));
    }
    RecordingImporter importer;
    S3DModelBuffer model;
    const int result = Import(importer, model, damaged);
    EXPECT_TRUE(result == 0 || result == 1);
  }
}

}  // namespace gltf_test

// The six edit commands of a bone, with and without an edit recorder: reset
// over nested bones, mirroring twice, applying and copying physics
// parameters, pose registration (the errors, the overwrite question, a
// simulated bone of pose weight 0 skipped) and a partial restore.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bone_test_support.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/mesh/mesh_bridge_test_support.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace {

using namespace BoneTest;
using ZorvikGL::S3DModelPose;
using ZorvikGL::S3DModelPoseLibrary;
using B = S3DBoneSerializer;

// A rotation of angle about a unit axis.
S3DMatrix Turn(double angle, double x, double y, double z) {
  // The angle is in radians, and SetAxisRotation takes the sine before the cosine. The axis has to
  // have length 1, as in (0.6, 0, 0.8).
  S3DMatrix m;
  m.SetAxisRotation(std::sin(angle), std::cos(angle), S3DVector{x, y, z});
  return m;
}

// The largest absolute difference of the nine elements. k runs row by row: k = 5 is row 1, column
// 2.
double Difference(const S3DMatrix& a, const S3DMatrix& b) {
  double d = 0;
  for (int k = 0; k < 9; ++k) {
    d = std::max(d, std::fabs(a.At(k / 3, k % 3) - b.At(k / 3, k % 3)));
  }
  return d;
}

struct BoneCommands : BoneFixture {
  // Not owned: BoneFixture::compositions holds it.
  Composition* c = nullptr;
  TestRecorder recorder;

  // b0 > b1 > b2 > b3, b0 also holding a plain space with a bone "loose"
  // and a marker "m".
  void SetUp() override {
    // The material follows the bone that refers to it, so the link of b0 has to be resolved for an
    // item further down the document. Its hardness of 0.6 differs from the 0.1 b0 has itself,
    // which tells a link from an applied value.
    c = Load(BoneElement("b0", "<phys_material_ref value='mat'/>",
                         BoneElement("b1", "", BoneElement("b2", "", BoneElement("b3", ""))) +
                             "<space id='s'><children>" + BoneElement("loose", "") + "</children></space>"
                             "<marker id='m'><position value='1 2 3'/></marker>") +
             "<bone_phys_material id='mat'><hardness value='0.6'/><phys_ex_flags1 value='9'/></bone_phys_material>");
    ASSERT_NE(c, nullptr);
    // With all five found here, the tests use the result of At without checking for null.
    for (const char16_t* name : {u"b0", u"b1", u"b2", u"b3", u"loose"}) {
      ASSERT_NE(Bone(c, name), nullptr);
    }
  }
  B* At(const char16_t* name) { return Bone(c, name); }
  // Tests attach the recorder after preparing their bones where the preparation should run without
  // it. Parameters set directly on an item do not show up in the log.
  void Attach() { c->SetEditRecorder(&recorder); }
  // The recorder belongs to this derived fixture and is destroyed before the compositions in the
  // base, so the composition has to let go of its pointer first.
  void TearDown() override { c->SetEditRecorder(nullptr); }
};

TEST_F(BoneCommands, ResetReachesEveryNestedBone) {
  // The same reset runs first without and then with a recorder, and has to end in the same values.
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded);
    for (const char16_t* name : {u"b0", u"b1", u"b2", u"b3", u"loose"}) {
      // Set again on each pass, since the pass before has reset these bones.
      At(name)->SetMatrixParameter(B::rowRotation, Turn(0.3, 0, 0, 1));
      At(name)->SetVectorParameter(B::rowZoom, S3DVector{2, 3, 4});
    }
    if (recorded) {
      Attach();
    }
    At(u"b0")->SetBooleanParameter(B::rowCmdResetMatrix, false);  // the value does not matter
    S3DMatrix identity;
    identity.SetIdentity();
    for (const char16_t* name : {u"b0", u"b1", u"b2", u"b3"}) {
      // Exactly 0: the reset writes the identity itself and does not compute its way back to it.
      EXPECT_EQ(Difference(At(name)->GetMatrixParameter(B::rowRotation), identity), 0.0);
      EXPECT_EQ(At(name)->GetVectorParameter(B::rowZoom).y, 1.0);
    }
    // Bones below another kind of space are not reached.
    EXPECT_EQ(At(u"loose")->GetVectorParameter(B::rowZoom).y, 3.0);
    // The row is a trigger and holds no state, so it reads false after the command.
    EXPECT_FALSE(At(u"b0")->GetBooleanParameter(B::rowCmdResetMatrix));
  }
  // Only the second pass had the recorder, so a single command covers the whole nested reset.
  EXPECT_EQ(recorder.commands, (std::vector<std::string>{"ボーン行列リセット@b0"}));
  // Index 1 is the rotation and 2 the zoom. Each bone comes before its child, and "loose" has no
  // entry.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"matrix:b0:1", "vector:b0:2", "matrix:b1:1", "vector:b1:2",
                                                    "matrix:b2:1", "vector:b2:2", "matrix:b3:1", "vector:b3:2"}));
}

TEST_F(BoneCommands, MirroringTwiceRestoresEverything) {
  struct Saved {
    S3DMatrix rotation;
    S3DVector position, handle, bend;
  };
  const char16_t* names[] = {u"b0", u"b1", u"b2", u"b3"};
  std::vector<Saved> before;
  for (size_t i = 0; i < 4; ++i) {
    B* b = At(names[i]);
    // The axis (0.6, 0, 0.8) has length 1 and lies along no coordinate axis, so elements that
    // change sign and elements that keep it are both present. Each bone gets its own angle: 0.2,
    // 1.2, 2.2 and 3.2.
    b->SetMatrixParameter(B::rowRotation, Turn(0.2 + i, 0.6, 0.0, 0.8));
    b->SetVectorParameter(B::rowPosition, S3DVector{1.0 + i, -2.0, 0.5});
    b->SetVectorParameter(B::rowBoneHandle, S3DVector{0.3, 0.4 * i, 1.0});
    b->SetVectorParameter(B::rowBendDir, S3DVector{1.0, 0.5, -0.25});
    // Read back from the bone, so the later comparison is with what it really stored.
    before.push_back({b->GetMatrixParameter(B::rowRotation), b->GetVectorParameter(B::rowPosition),
                      b->GetVectorParameter(B::rowBoneHandle), b->GetVectorParameter(B::rowBendDir)});
  }
  ItemSerializer* marker = c->FindItem(u"m");
  // A marker takes the bone's row constants because position and rotation have the same indices in
  // both, 0 and 1, as the log entries for "m" confirm.
  marker->SetMatrixParameter(B::rowRotation, Turn(0.7, 0, 1, 0));
  const S3DMatrix markerRotation = marker->GetMatrixParameter(B::rowRotation);
  Attach();
  At(u"b0")->SetBooleanParameter(B::rowCmdReverseBone, true);
  // Once: x negated, the rotation mirrored (X R X keeps m11, negates m12, m13, m21, m31).
  EXPECT_EQ(At(u"b1")->GetVectorParameter(B::rowPosition).x, -2.0);
  // Changing a sign loses nothing, so vector components are compared exactly; the rotation gets a
  // small tolerance.
  EXPECT_EQ(At(u"b1")->GetVectorParameter(B::rowBoneHandle).x, -0.3);
  EXPECT_EQ(At(u"b1")->GetVectorParameter(B::rowBendDir).x, -1.0);
  EXPECT_NEAR(At(u"b1")->GetMatrixParameter(B::rowRotation).m12, -before[1].rotation.m12, 1e-12);
  // m22 is not among the negated elements and keeps its sign.
  EXPECT_NEAR(At(u"b1")->GetMatrixParameter(B::rowRotation).m22, before[1].rotation.m22, 1e-12);
  // The marker started at x = 1, from the XML.
  EXPECT_EQ(marker->GetVectorParameter(B::rowPosition).x, -1.0);
  // Order: each bone's rotation, position, handle, bend direction, then its
  // child bones, then its items.
  ASSERT_EQ(recorder.log.size(), 4u * 4 + 2);
  // Four bones with four records each and two for the marker make 18. That leaves no room for the
  // space "s" or its bone "loose": neither is mirrored.
  EXPECT_EQ(recorder.log[0], "matrix:b0:1");
  EXPECT_EQ(recorder.log[1], "vector:b0:0");
  // Index 30 is the handle and 34 the bend direction.
  EXPECT_EQ(recorder.log[2], "vector:b0:30");
  EXPECT_EQ(recorder.log[3], "vector:b0:34");
  EXPECT_EQ(recorder.log[4], "matrix:b1:1");
  // Entry 16 follows the 4 × 4 bone records: b0 finishes the whole chain down to b3 before it
  // turns to its own marker.
  EXPECT_EQ(recorder.log[16], "matrix:m:1");
  EXPECT_EQ(recorder.log[17], "vector:m:0");
  EXPECT_EQ(recorder.commands, (std::vector<std::string>{"ボーン左右反転@b0"}));
  // Twice: as before.
  At(u"b0")->SetBooleanParameter(B::rowCmdReverseBone, true);
  // Two sign changes cancel exactly, so the x values must be equal to the last bit, while the
  // rotation may differ by rounding.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(Difference(At(names[i])->GetMatrixParameter(B::rowRotation), before[i].rotation), 1e-12);
    EXPECT_EQ(At(names[i])->GetVectorParameter(B::rowPosition).x, before[i].position.x);
    EXPECT_EQ(At(names[i])->GetVectorParameter(B::rowBoneHandle).x, before[i].handle.x);
    EXPECT_EQ(At(names[i])->GetVectorParameter(B::rowBendDir).x, before[i].bend.x);
  }
  EXPECT_LT(Difference(marker->GetMatrixParameter(B::rowRotation), markerRotation), 1e-12);
  EXPECT_EQ(marker->GetVectorParameter(B::rowPosition).x, 1.0);
}

// An edited mesh a bone holds is mirrored point by point, and each patch's
// lines are reversed so that its faces point out again: 5 lines swap 0 ↔ 4
// and 1 ↔ 3, a single line stays. Twice gives every point back.
TEST(BoneMirror, MirrorsTheEditedMeshItHolds) {
  EngineScope engine;
  BoneComposer document;
  std::unique_ptr<Composition> c(
      document.Instantiate(CompositionWith(BoneElement("b", "", "<mesh_editor id='me'/>"))));
  // No recorder is attached in this test, so the bone mirrors the mesh directly.
  ASSERT_NE(c, nullptr);
  auto* editor = vkl_cast<ZorvikGL::S3DMeshEditorSerializer>(c->FindItem(u"me"));
  ASSERT_NE(editor, nullptr);
  ZorvikGL::S3DMeshEditor& mesh = editor->GetMeshHolder();
  using ZorvikGL::S3DMeshEditor;
  // Three columns by five lines, stored line after line, so a point's index is line * 3 + column.
  S3DMeshEditor::Patch* five = MeshBridgeTest::AddGrid(mesh, 3, 5, 0.5f);
  S3DMeshEditor::Patch* one = MeshBridgeTest::AddGrid(mesh, 4, 1, 2.0f);
  // Copies the points out, because the mirroring changes the patch in place and the earlier state
  // would otherwise be lost.
  auto positions = [](S3DMeshEditor::Patch* patch) {
    std::vector<std::array<float, 3>> out;
    for (uint32_t i = 0; i < patch->GetVertexCount(); ++i) {
      out.push_back({patch->Positions()[i].x, patch->Positions()[i].y, patch->Positions()[i].z});
    }
    return out;
  };
  const auto fiveBefore = positions(five), oneBefore = positions(one);
  B* bone = BoneFixture::Bone(c.get(), u"b");
  bone->SetBooleanParameter(B::rowCmdReverseBone, true);
  const auto fiveOnce = positions(five), oneOnce = positions(one);
  for (uint32_t line = 0; line < 5; ++line) {
    for (uint32_t column = 0; column < 3; ++column) {
      const auto& was = fiveBefore[line * 3 + column];
      const auto& now = fiveOnce[(4 - line) * 3 + column];
      EXPECT_EQ(now[0], -was[0]) << line << " " << column;
      EXPECT_EQ(now[1], was[1]);
    }
  }
  // With one line there is nothing to swap, so each point keeps its index and only x changes sign.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(oneOnce[i][0], -oneBefore[i][0]);
    EXPECT_EQ(oneOnce[i][1], oneBefore[i][1]);
  }
  bone->SetBooleanParameter(B::rowCmdReverseBone, true);
  // Exact equality holds because both the swap of lines and the sign change undo themselves.
  EXPECT_EQ(positions(five), fiveBefore);
  EXPECT_EQ(positions(one), oneBefore);
}

TEST_F(BoneCommands, ApplyReachesLinkedBonesBelowAnUnlinkedOne) {
  // b0 is linked to "mat", b2 too; b1 and b3 are not.
  At(u"b2")->SetCommandParameter(B::rowPhysMaterialRef, u"mat");
  // The apply command works through this link, so without it the checks on b2 below would say
  // nothing about the command.
  ASSERT_NE(At(u"b2")->GetPhysMaterial(), nullptr);
  auto* material = Find<S3DBonePhysMaterialSerializer>(c, u"mat");
  material->SetScalarParameter(S3DBonePhysMaterialSerializer::rowPhysFirst + 5, 0.25);  // hardness
  // A copy of the record of b1, taken before any command; b3 is compared with it later as well.
  const S3DBonePhysicsParameter unlinked = At(u"b1")->GetPhysParams();
  // Without a recorder: the whole record copied.
  At(u"b1")->SetBooleanParameter(B::rowCmdApplyRefPhys, true);
  // The commanding bone has no material of its own and stays unchanged, but the command still goes
  // on to its children.
  EXPECT_EQ(At(u"b1")->GetPhysParams(), unlinked);
  EXPECT_EQ(At(u"b2")->GetPhysParams().hardness, 0.25);
  // The 9 written in the document is stored as 0x10009, with bit 16 set beside the value, and it
  // is the stored word that is copied.
  EXPECT_EQ(At(u"b2")->GetPhysParams().ex_flags1, 0x10009u);
  EXPECT_EQ(At(u"b0")->GetPhysParams().hardness, 0.1);  // above the commanding bone
  // With one: ten reals and the stored word, recorded.
  material->SetScalarParameter(S3DBonePhysMaterialSerializer::rowPhysFirst + 5, 0.35);
  Attach();
  At(u"b0")->SetBooleanParameter(B::rowCmdApplyRefPhys, true);
  // The material now has 0.35 instead of 0.25, so b2 can only pass if this second, recorded run
  // wrote to it.
  EXPECT_EQ(At(u"b0")->GetPhysParams().hardness, 0.35);
  EXPECT_EQ(At(u"b2")->GetPhysParams().hardness, 0.35);
  // b3 hangs below the linked b2 but has no link itself: a material is not inherited from the
  // parent.
  EXPECT_EQ(At(u"b3")->GetPhysParams(), unlinked);
  // Two linked bones with 11 records each: ten reals at 42 to 51, then the integer at 52.
  ASSERT_EQ(recorder.log.size(), 22u);
  EXPECT_EQ(recorder.log[0], "scalar:b0:42");
  EXPECT_EQ(recorder.log[9], "scalar:b0:51");
  EXPECT_EQ(recorder.log[10], "integer:b0:52");
  // b2 follows b0 directly, since the unlinked b1 in between adds no record.
  EXPECT_EQ(recorder.log[11], "scalar:b2:42");
  EXPECT_EQ(recorder.commands, (std::vector<std::string>{"ボーン物理演算パラメータ反映@b0"}));
}

TEST_F(BoneCommands, CopyGivesEveryDescendantTheRecordAndReference) {
  B* b1 = At(u"b1");
  // The reference here is the text of a preset, not the id of an item in the document.
  b1->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:ゴム膜（軟質）]");
  // Gives b1 a value of its own, so that a copy of its record can be told from other records.
  b1->SetScalarParameter(B::rowPhysFirst + 8, 0.125);  // collision radius
  const S3DBonePhysicsParameter source = b1->GetPhysParams();
  const S3DBonePhysicsParameter above = At(u"b0")->GetPhysParams();
  Attach();
  b1->SetBooleanParameter(B::rowCmdCopyPhys, true);
  // The commanding bone is the source and keeps its record.
  EXPECT_EQ(b1->GetPhysParams(), source);
  for (const char16_t* name : {u"b2", u"b3"}) {
    EXPECT_EQ(At(name)->GetPhysParams(), source);
    EXPECT_EQ(Utf8(At(name)->GetCommandParameter(B::rowPhysMaterialRef)), "[@preset:ゴム膜（軟質）]");
  }
  // The copy goes down only; the parent b0 is untouched.
  EXPECT_EQ(At(u"b0")->GetPhysParams(), above);
  // The command is announced to the recorder, but the copied values are not recorded one by one.
  EXPECT_TRUE(recorder.log.empty());  // plain copies
  EXPECT_EQ(recorder.commands, (std::vector<std::string>{"子ボーンへ物理マテリアル複製@b1"}));
  // A linked reference is linked in the children too; the values are the
  // commanding bone's, which its document gave (not the material's).
  ASSERT_NE(At(u"b0")->GetPhysMaterial(), nullptr);
  At(u"b0")->SetBooleanParameter(B::rowCmdCopyPhys, true);
  // The same object, not merely an equal one: the copied reference resolves to the one material in
  // the document.
  EXPECT_EQ(At(u"b3")->GetPhysMaterial(), At(u"b0")->GetPhysMaterial());
  EXPECT_EQ(At(u"b3")->GetPhysParams(), At(u"b0")->GetPhysParams());
}

struct PoseCommands : BoneCommands {
  S3DModelPoseLibrary* library = nullptr;
  void SetUp() override {
    BoneCommands::SetUp();
    // The test keeps this pointer, and the check below that the assets return the same library
    // means that poses a command registers can be read through it.
    library = new S3DModelPoseLibrary;
    ASSERT_EQ(document.AddAssetObject(u"poses", library, u"pose_lib", u"", u"", nullptr), 0);
    ASSERT_EQ(document.GetAssets().GetPoseLibrary(u"poses"), library);
    B* b0 = At(u"b0");
    // The library and the pose name are read from the bone that gets the command, so b0 alone
    // needs them.
    b0->SetCommandParameter(B::rowRefPoseLib, u"poses");
    b0->SetCommandParameter(B::rowPoseId, u"wave");
    for (const char16_t* name : {u"b0", u"b1", u"b2", u"b3"}) {
      // These values differ from what a bone has after a reset, so a joint that was not filled, or
      // a bone changed by mistake, shows up.
      At(name)->SetMatrixParameter(B::rowRotation, Turn(0.4, 0, 0, 1));
      At(name)->SetVectorParameter(B::rowZoom, S3DVector{1, 2, 1});
      At(name)->SetScalarParameter(B::rowPoseWeight, 0.75);
    }
  }
};

TEST_F(PoseCommands, NothingHappensWithoutARecorder) {
  // The library and pose name are both valid here, and the same call registers a pose once a
  // recorder is attached.
  At(u"b0")->SetBooleanParameter(B::rowCmdRegisterPose, true);
  EXPECT_EQ(library->GetPoseCount(), 0u);
}

TEST_F(PoseCommands, RegistrationErrorsChangeNothing) {
  Attach();
  B* b0 = At(u"b0");
  // Each of the three steps puts right what failed before and breaks one new thing, so each gives
  // a different message.
  b0->SetCommandParameter(B::rowRefPoseLib, u"none");
  b0->SetBooleanParameter(B::rowCmdRegisterPose, true);
  b0->SetCommandParameter(B::rowRefPoseLib, u"poses");
  b0->SetCommandParameter(B::rowPoseId, u"");
  b0->SetBooleanParameter(B::rowCmdRegisterPose, true);
  b0->SetCommandParameter(B::rowPoseId, u"absent");
  b0->SetBooleanParameter(B::rowCmdRestorePose, true);
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{"エラー|保存先のポーズライブラリ「none」がありません。|0",
                                      "エラー|保存先のポーズ名が指定されていません|0",
                                      "エラー|展開元のポーズ「absent」が見つかりません。|0"}));
  EXPECT_EQ(library->GetPoseCount(), 0u);
  EXPECT_TRUE(recorder.log.empty());
  // The errors are found before BeginCommand, so a failed command leaves no empty entry with the
  // host.
  EXPECT_TRUE(recorder.commands.empty());
  EXPECT_TRUE(recorder.notes.empty());
}

TEST_F(PoseCommands, RegistrationSkipsASimulatedBoneOfWeightZero) {
  B* b2 = At(u"b2");
  // Both are needed for the skip: physics on and a pose weight of 0. The other bones have physics
  // off and a weight of 0.75.
  b2->SetBooleanParameter(B::rowEnablePhysics, true);
  b2->SetScalarParameter(B::rowPoseWeight, 0.0);
  Attach();
  At(u"b0")->SetBooleanParameter(B::rowCmdRegisterPose, true);
  S3DModelPose* pose = library->FindPose(u"wave", true);
  ASSERT_NE(pose, nullptr);
  // b0, b1 and b3: skipping b2 does not cut off the bones below it.
  EXPECT_EQ(pose->GetJointCount(), 3u);
  EXPECT_EQ(pose->FindJoint(u"b2"), nullptr);
  S3DModelPose::Joint* joint = pose->FindJoint(u"b3");  // below the skipped bone
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->params.zoom.y, 2.0);
  // The joint's physicsBlend receives the bone's pose weight.
  EXPECT_EQ(joint->params.physicsBlend, 0.75);
  EXPECT_EQ(joint->params.boneHandle.z, 1.0);
  // A quaternion holds half the angle: the 0.4 rad about z becomes cos 0.2 in q0 and sin 0.2 in
  // q3.
  EXPECT_NEAR(joint->params.rotation.q0, std::cos(0.2), 1e-12);
  EXPECT_NEAR(joint->params.rotation.q3, std::sin(0.2), 1e-12);
  // The host is told twice about the same library entry, first that it changed and then that it
  // was updated.
  ASSERT_EQ(recorder.notes.size(), 2u);
  EXPECT_EQ(recorder.notes[0].first, "changed");
  EXPECT_EQ(recorder.notes[1].first, "updated");
  EXPECT_EQ(recorder.notes[0].second, document.GetAssets().FindContainer(u"poses"));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(PoseCommands, OverwriteOnlyWhenConfirmed) {
  Attach();
  At(u"b0")->SetBooleanParameter(B::rowCmdRegisterPose, true);
  S3DModelPose* pose = library->FindPose(u"wave", true);
  ASSERT_NE(pose, nullptr);
  // Zoom y goes from the registered 2 to 5, so the joint shows whether an overwrite took place.
  At(u"b1")->SetVectorParameter(B::rowZoom, S3DVector{1, 5, 1});
  // Any answer other than 2 has to leave the stored pose as it is.
  for (const int32_t answer : {0, 1, 3, 7}) {
    recorder.answer = answer;
    At(u"b0")->SetBooleanParameter(B::rowCmdRegisterPose, true);
    EXPECT_EQ(pose->FindJoint(u"b1")->params.zoom.y, 2.0) << answer;
  }
  // One question per refused attempt; the first registration found no pose and asked nothing.
  ASSERT_EQ(recorder.messages.size(), 4u);
  EXPECT_EQ(recorder.messages[0], "確認|保存先のポーズ「wave」は既に存在しています。\n上書きしますか？|2");
  recorder.answer = 2;
  At(u"b0")->SetBooleanParameter(B::rowCmdRegisterPose, true);
  // The overwrite refills the existing pose object, so pointers to it stay valid and the count
  // stays 1.
  EXPECT_EQ(library->FindPose(u"wave", true), pose);
  EXPECT_EQ(pose->FindJoint(u"b1")->params.zoom.y, 5.0);
  EXPECT_EQ(library->GetPoseCount(), 1u);
}

TEST_F(PoseCommands, PartialRestoreChangesOnlyBonesWithJoints) {
  // Filled by hand with a joint for b1 only; b0, b2 and b3 have none.
  auto* pose = new S3DModelPose;
  library->AddPose(u"half", pose);
  auto* joint = new S3DModelPose::Joint;
  joint->params.rotation = {std::cos(0.5), 0.0, std::sin(0.5), 0.0};  // 1 rad about y
  joint->params.zoom = {3, 3, 3};
  joint->params.physicsBlend = 0.25;
  pose->SetJoint(u"b1", joint);
  Attach();
  At(u"b0")->SetCommandParameter(B::rowPoseId, u"half");
  At(u"b0")->SetBooleanParameter(B::rowCmdRestorePose, true);
  EXPECT_EQ(recorder.commands, (std::vector<std::string>{"ポーズ展開@b0"}));
  // Rotation, zoom and the pose weight at index 40 come back. No record is made for the handle,
  // although a joint has one.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"matrix:b1:1", "vector:b1:2", "scalar:b1:40"}));
  // The quaternion with half angle 0.5 has to come back as a matrix that turns by 1 rad.
  EXPECT_LT(Difference(At(u"b1")->GetMatrixParameter(B::rowRotation), Turn(1.0, 0, 1, 0)), 1e-12);
  EXPECT_EQ(At(u"b1")->GetVectorParameter(B::rowZoom).x, 3.0);
  EXPECT_EQ(At(u"b1")->GetPoseWeight(), 0.25);
  // Bones without a joint keep their values; they are not reset to defaults.
  for (const char16_t* name : {u"b0", u"b2", u"b3"}) {
    EXPECT_EQ(At(name)->GetVectorParameter(B::rowZoom).y, 2.0);
    EXPECT_EQ(At(name)->GetPoseWeight(), 0.75);
  }
}

}  // namespace

// The "mesh_mirror" and "mesh_array" modifiers on meshes built here: their
// parameter rows, the mirror's seam welding by distance, its weight-map
// name rule, pairing and mirrored bone binding, and the array's copies,
// seams between consecutive copies and the closing seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_array_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_mirror_mesh_controller.h"
#include "mesh_bridge_test_support.h"

namespace MirrorArrayTest {

using MeshBridgeTest::AddGrid;
using ZorvikGL::S3DArrayMeshController;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using ZorvikGL::S3DMirrorMeshController;
using ZorvikGL::S3DVector;
using Patch = S3DMeshEditor::Patch;
using Mirror = S3DMirrorMeshController;
using Array = S3DArrayMeshController;

std::string Text(const std::u16string& s) { return MeshBridgeTest::Utf8(s.c_str()); }
std::string Name(const Patch* p) { return MeshBridgeTest::Utf8(p->GetName().GetString()); }

// The seam set both points lie in, or false when they lie in none together.
bool Welded(const S3DMeshEditor& mesh, Patch* a, uint32_t va, Patch* b, uint32_t vb) {
  const int set = mesh.FindSeamSet({a, va});
  return set >= 0 && set == mesh.FindSeamSet({b, vb});
}

// Compares within 1e-5 on each axis, so float rounding from mirroring, turning and normalizing
// does not fail a case. The text in what names the case and vertex, as most callers run inside
// loops.
void ExpectAt(const Patch::Vector3& p, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-5) << what;
  EXPECT_NEAR(p.y, y, 1e-5) << what;
  EXPECT_NEAR(p.z, z, 1e-5) << what;
}

// The engine scope is declared before the mesh, so it is constructed first and destroyed last;
// keep that order when adding members.
struct MeshModifiers : ::testing::Test {
  ComposerTest::EngineScope engine;
  S3DMeshEditor mesh;
};

// ---- parameter rows

struct Row {
  const char* id;
  int32_t type;
  uint32_t attributes;
  const char* friendly;
  double maximum;
};

// Checks rows by position, so the order of the list is part of what is tested: entry i must
// describe parameter i, the same index the row constants of the controllers stand for.
void ExpectRows(ZorvikGL::S3DSceneComposer::Controller& c, const std::vector<Row>& rows) {
  // A failed ASSERT returns from this helper, not from the calling test. That keeps the loop from
  // asking for parameters that do not exist, while the caller goes on with its own checks.
  ASSERT_EQ(c.GetParameterCount(), rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(MeshBridgeTest::Utf8(c.GetParameterID(i)), rows[i].id) << i;
    EXPECT_EQ(c.GetParameterType(i), rows[i].type) << rows[i].id;
    EXPECT_EQ(c.GetParameterAttributes(i), rows[i].attributes) << rows[i].id;
    EXPECT_EQ(MeshBridgeTest::Utf8(c.GetParameterFriendlyName(i)), rows[i].friendly) << rows[i].id;
    // Both bounds start at -1, a value no row expects, so a range call that writes nothing fails
    // instead of passing on leftover zeros.
    double low = -1, high = -1;
    c.GetParameterRange(i, low, high);
    EXPECT_EQ(low, 0.0) << rows[i].id;
    EXPECT_EQ(high, rows[i].maximum) << rows[i].id;
  }
}

std::vector<std::string> Enumeration(ZorvikGL::S3DSceneComposer::Controller& c, uint32_t index) {
  SSystem::SObjectArray<SSystem::SString> names;
  // EXPECT is needed here rather than ASSERT, since the ASSERT macros can only be used in
  // functions returning void. If the call fails, the list comparison in the caller reports a
  // second failure.
  EXPECT_TRUE(c.GetParameterEnumeration(index, names));
  std::vector<std::string> out;
  for (uint32_t i = 0; i < names.GetLength(); ++i) {
    out.push_back(MeshBridgeTest::Utf8(names[i]->GetString()));
  }
  return out;
}

TEST_F(MeshModifiers, MirrorRowsDefaultsSelectorsAndTheWeightRowsKeptOnlyWhileMirroringWeights) {
  Mirror m;
  ExpectRows(m, {{"base_position", 1, 0x1, "基準座標", 1},
                 {"mirror_axis", 9, 0xd, "反転軸", 1},
                 {"seam_flag", 8, 0x1, "近接頂点縮退", 1},
                 {"seam_gap", 6, 0x40, "縮退許容距離", 1},
                 {"mirror_weight", 8, 0x11, "ウェイトマップ自動反転", 1},
                 {"weight_name_rule", 9, 0xd, "反転名規則", 1},
                 {"weight_right_name", 10, 0x1, "ウェイト右側名", 1},
                 {"weight_left_name", 10, 0x1, "ウェイト左側名", 1}});
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCategoryName(0)), "鏡映反転");
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCommandParameter(Mirror::rowMirrorAxis)), "x");
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCommandParameter(Mirror::rowWeightNameRule)), "inclusive");
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCommandParameter(Mirror::rowWeightRightName)), "右");
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCommandParameter(Mirror::rowWeightLeftName)), "左");
  EXPECT_TRUE(m.GetBooleanParameter(Mirror::rowSeamFlag));
  EXPECT_TRUE(m.GetBooleanParameter(Mirror::rowMirrorWeight));
  EXPECT_EQ(m.GetScalarParameter(Mirror::rowSeamGap), 0.0);
  EXPECT_EQ(Enumeration(m, Mirror::rowMirrorAxis), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Enumeration(m, Mirror::rowWeightNameRule),
            (std::vector<std::string>{"inclusive", "match_lead", "match_end"}));
  // The value is moved off its default "x" first, then given the unknown "Z". Reading back "z"
  // shows two things at once: matching is case-sensitive, and a failed match neither changes the
  // value nor resets it to the default.
  m.SetCommandParameter(Mirror::rowMirrorAxis, u"z");
  m.SetCommandParameter(Mirror::rowMirrorAxis, u"Z");
  EXPECT_EQ(MeshBridgeTest::Utf8(m.GetCommandParameter(Mirror::rowMirrorAxis)), "z") << "no match keeps the value";
  // The loop relies on the name rule, the right name and the left name being consecutive rows, 5
  // to 7 in the table above. A row inserted between them would be drawn into both loops.
  for (uint32_t row = Mirror::rowWeightNameRule; row <= Mirror::rowWeightLeftName; ++row) {
    EXPECT_TRUE(m.IsParameterValidation(row));
  }
  m.SetBooleanParameter(Mirror::rowMirrorWeight, false);
  for (uint32_t row = Mirror::rowWeightNameRule; row <= Mirror::rowWeightLeftName; ++row) {
    EXPECT_FALSE(m.IsParameterValidation(row)) << row;
  }
  // Turning weight mirroring off must not reach beyond its own rows, so a seam row is probed as
  // well.
  EXPECT_TRUE(m.IsParameterValidation(Mirror::rowSeamGap));
}

TEST_F(MeshModifiers, ArrayRowsDefaultsAndTheCountHeldToTheCap) {
  Array a;
  ExpectRows(a, {{"position", 1, 0x3, "基準座標", 1},
                 {"rotation", 4, 0x1, "基準回転", 1},
                 {"zoom", 3, 0x1, "基準拡大率", 1},
                 {"array_count", 7, 0x1, "配列数", 1},
                 {"keep_original", 8, 0x1, "元メッシュを保持", 1},
                 {"move_delta", 1, 0x3, "移動量", 1},
                 {"rot_center", 1, 0x1, "回転中心", 1},
                 {"rot_axis", 9, 0xd, "回転軸", 1},
                 {"rot_angle", 6, 0x41, "回転角", 180},
                 {"zoom_delta", 3, 0x1, "拡大率差分", 1},
                 {"seam_flag", 8, 0x1, "近接頂点縮退", 1},
                 {"seam_gap", 6, 0x40, "縮退許容距離", 1}});
  EXPECT_EQ(MeshBridgeTest::Utf8(a.GetCategoryName(0)), "複製配列");
  EXPECT_EQ(MeshBridgeTest::Utf8(a.GetCommandParameter(Array::rowRotAxis)), "y");
  // A new array has count 0 and so makes no copies. Its other defaults are neutral: scale step 1
  // and a rotation matrix with 1 on the diagonal.
  EXPECT_EQ(a.GetIntegerParameter(Array::rowArrayCount), 0);
  EXPECT_TRUE(a.GetBooleanParameter(Array::rowKeepOriginal));
  EXPECT_EQ(a.GetVectorParameter(Array::rowZoomDelta).y, 1.0);
  EXPECT_EQ(a.GetMatrixParameter(Array::rowRotation).m22, 1.0);
  EXPECT_EQ(Enumeration(a, Array::rowRotAxis), (std::vector<std::string>{"x", "y", "z"}));
  // A count of 1 << 30 is cut down to the cap rather than refused. The 7 that follows shows that a
  // value below the cap is stored as given.
  a.SetIntegerParameter(Array::rowArrayCount, 1 << 30);
  EXPECT_EQ(a.GetIntegerParameter(Array::rowArrayCount), SSystem::kMaxMeshArrayCount);
  a.SetIntegerParameter(Array::rowArrayCount, 7);
  EXPECT_EQ(a.GetIntegerParameter(Array::rowArrayCount), 7);
}

TEST_F(MeshModifiers, TheManagerCreatesBothModifiersByTag) {
  ZorvikGL::S3DCompositionManager manager;
  for (const char16_t* tag : {u"mesh_mirror", u"mesh_array"}) {
    // CreateController hands back a raw pointer that the caller owns; the unique_ptr deletes it at
    // the end of each pass.
    std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> c(manager.CreateController(tag));
    ASSERT_NE(c, nullptr) << MeshBridgeTest::Utf8(tag);
    EXPECT_TRUE(c->IsKindOf(&S3DMeshEditorSerializer::MeshController::m_RuntimeClass));
    EXPECT_EQ(MeshBridgeTest::Utf8(c->GetTag()), MeshBridgeTest::Utf8(tag));
  }
}

// ---- mirror

// A 3 × 2 grid named "g" with columns at x = 0, 0.25 and 1, lines at y = 0
// and 1, every normal (0.6, 0, 0.8), faces 1, -1, 0, … and shifters 0, 1, ….
Patch* MirrorSource(S3DMeshEditor& mesh) {
  Patch* p = AddGrid(mesh, 3, 2);
  p->SetName(u"g");
  const float xs[3] = {0.0f, 0.25f, 1.0f};
  for (uint32_t i = 0; i < 6; ++i) {
    p->Positions()[i] = {xs[i % 3], float(i / 3), 0.0f};
    p->Normals()[i] = {0.6f, 0.0f, 0.8f};
  }
  const int8_t faces[3] = {1, -1, 0};
  for (uint32_t f = 0; f < p->GetFaceCount(); ++f) {
    p->SetFace(f, faces[f % 3], uint8_t(f % 2));
  }
  return p;
}

TEST_F(MeshModifiers, MirrorWeldsOnlyTheVerticesWithinTheGapOfTheirImage) {
  // One mirror setup. The expected welds are not listed here; the loop works them out from the
  // axis, base and gap.
  struct Case {
    const char* name;
    const char16_t* axis;
    S3DVector base;
    double gap;
    bool seam;
  };
  // Vertices expected to weld, in order: 2, 4, 2, 0, 2, 6, 0 and 6 of the 6. The pairs 0.5 and
  // 0.49, and 1 and 0.99, sit on both sides of the limit, so a distance equal to the gap must
  // still weld.
  const Case cases[] = {
      {"x, gap 0: only the plane", u"x", {0, 0, 0}, 0.0, true},
      {"x, gap 0.5: 0.25 from the plane too", u"x", {0, 0, 0}, 0.5, true},
      {"x, gap 0.49", u"x", {0, 0, 0}, 0.49, true},
      {"x, seams off", u"x", {0, 0, 0}, 0.5, false},
      {"x about 1", u"x", {1, 0, 0}, 0.0, true},
      {"y about 0.5, gap 1", u"y", {0, 0.5, 0}, 1.0, true},
      {"y about 0.5, gap 0.99", u"y", {0, 0.5, 0}, 0.99, true},
      {"z, all on the plane", u"z", {0, 0, 0}, 0.0, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a mesh of its own, because the modifier adds patches and moves welded
    // source vertices; a shared mesh would carry one case into the next.
    S3DMeshEditor m;
    Patch* source = MirrorSource(m);
    // Positions are saved before the call, as welding pulls source vertices onto the mirror plane
    // and the expected images must come from where they were.
    std::vector<Patch::Vector3> before(source->Positions().begin(), source->Positions().end());
    Mirror mirror;
    mirror.SetCommandParameter(Mirror::rowMirrorAxis, c.axis);
    mirror.SetVectorParameter(Mirror::rowBasePosition, c.base);
    mirror.SetScalarParameter(Mirror::rowSeamGap, c.gap);
    mirror.SetBooleanParameter(Mirror::rowSeamFlag, c.seam);
    ASSERT_EQ(mirror.ModifyMesh(&m, nullptr), &m) << c.name;
    ASSERT_EQ(m.GetPatchCount(), 2u) << c.name;
    Patch* copy = m.GetPatch(1);
    EXPECT_EQ(Name(copy), "g_mirror") << c.name;
    // The letters x, y and z have consecutive codes, so the difference gives 0, 1 or 2, an index
    // into the coordinate arrays below.
    const int axis = c.axis[0] - u'x';
    const double base[3] = {c.base.x, c.base.y, c.base.z};
    uint32_t welded = 0;
    for (uint32_t k = 0; k < 6; ++k) {
      double p[3] = {before[k].x, before[k].y, before[k].z};
      double q[3] = {p[0], p[1], p[2]};
      // Reflection about the plane at base. With the plane at x = 1, the vertex at 0.25 lands at 2
      // - 0.25 = 1.75.
      q[axis] = 2 * base[axis] - p[axis];
      // The gap is measured between a vertex and its image, which is twice the distance to the
      // plane. A vertex 0.25 away is 0.5 from its image: it welds at gap 0.5 and stays apart at
      // 0.49.
      const bool weld = c.seam && std::fabs(q[axis] - p[axis]) <= c.gap;
      const std::string what = std::string(c.name) + ", vertex " + std::to_string(k);
      EXPECT_EQ(Welded(m, source, k, copy, k), weld) << what;
      if (weld) {
        ++welded;
        // A welded pair meets on the plane, halfway between the two points: x = 0.25 and x = -0.25
        // both become 0. The other two coordinates stay as they were.
        p[axis] = q[axis] = base[axis];
        ExpectAt(source->Positions()[k], p[0], p[1], p[2], what);
        // A welded normal loses its part along the mirror axis and is scaled back to length 1, so
        // both sides shade alike across the seam. In x, (0.6, 0, 0.8) becomes (0, 0, 0.8) and then
        // (0, 0, 1); in y nothing is lost, as that part is already 0.
        const double n[3] = {axis == 0 ? 0.0 : 0.6, 0.0, axis == 2 ? 0.0 : 0.8};
        const double length = std::sqrt(n[0] * n[0] + n[2] * n[2]);
        ExpectAt(source->Normals()[k], n[0] / length, 0, n[2] / length, what + " normal");
        ExpectAt(copy->Normals()[k], n[0] / length, 0, n[2] / length, what + " copy normal");
      } else {
        ExpectAt(source->Positions()[k], p[0], p[1], p[2], what + " source kept");
        // Away from the seam the copy's normal just has its part along the axis negated: (0.6, 0,
        // 0.8) mirrored in x is (-0.6, 0, 0.8).
        const double n[3] = {axis == 0 ? -0.6 : 0.6, 0.0, axis == 2 ? -0.8 : 0.8};
        ExpectAt(copy->Normals()[k], n[0], n[1], n[2], what + " mirrored normal");
      }
      ExpectAt(copy->Positions()[k], q[0], q[1], q[2], what + " copy");
    }
    // Each welded pair makes one seam set of its own, so the number of sets equals the number of
    // welded vertices and no stray set is left behind.
    EXPECT_EQ(m.SeamSets().GetLength(), welded) << c.name;
    for (uint32_t f = 0; f < copy->GetFaceCount(); ++f) {
      // Mirroring reverses the orientation of a face, so 1 and -1 trade places while 0 stays 0.
      EXPECT_EQ(copy->FaceMap()[f], -source->FaceMap()[f]) << c.name << ", face " << f;
      // The lowest bit of the shifter flips, 0 to 1 and 1 to 0. Reflection swaps the sides of each
      // cell, and both face values have to change together.
      EXPECT_EQ(copy->FaceShifter()[f], source->FaceShifter()[f] ^ 1) << c.name << ", face " << f;
    }
  }
}

TEST_F(MeshModifiers, MirrorSkipsFlaggedPatchesAndCopiesEveryOtherOnce) {
  AddGrid(mesh, 2, 2)->SetName(u"a");
  AddGrid(mesh, 2, 2, 5)->SetName(u"b");
  // The flagged patch stands between two plain ones, so the test also shows that skipping it does
  // not end the walk over the patches: c is still mirrored.
  mesh.GetPatch(1)->SetFlags(0x10);
  AddGrid(mesh, 2, 2, 9)->SetName(u"c");
  Mirror mirror;
  mirror.ModifyMesh(&mesh, nullptr);
  // Three originals plus two copies. The copies are placed after the originals and are not
  // mirrored again in the same call, which would give more than five.
  ASSERT_EQ(mesh.GetPatchCount(), 5u);
  EXPECT_EQ(Name(mesh.GetPatch(3)), "a_mirror");
  EXPECT_EQ(Name(mesh.GetPatch(4)), "c_mirror");
  // Patch c begins at x = 9, so its vertex 1 is at 10 and its image about 0 is at -10.
  ExpectAt(mesh.GetPatch(4)->Positions()[1], -10, 0, 0, "c's vertex 1 mirrored");
}

TEST_F(MeshModifiers, TheNameRulesTurnRightIntoLeftAndBack) {
  // A rule and a name with its right and left words, and the name the copy's map should get.
  struct Case {
    int32_t rule;
    std::u16string name, right, left, expected;
  };
  // The right word is looked for before the left one and a single occurrence is replaced, so 右左
  // gives 左左 and is not turned back. Matching is case-sensitive. An empty right word matches at
  // once: the left word goes in front under the inclusive and lead rules and at the back under the
  // end rule. In the last case the word is longer than the name, which must count as no match.
  const Case cases[] = {
      {Mirror::ruleInclusive, u"arm右", u"右", u"左", u"arm左"},
      {Mirror::ruleInclusive, u"arm左", u"右", u"左", u"arm右"},
      {Mirror::ruleInclusive, u"arm", u"右", u"左", u"arm"},
      {Mirror::ruleInclusive, u"右左", u"右", u"左", u"左左"},
      {Mirror::ruleInclusive, u"右腕右", u"右", u"左", u"左腕右"},
      {Mirror::ruleInclusive, u"arm_R", u"_r", u"_l", u"arm_R"},
      {Mirror::ruleInclusive, u"arm", u"", u"左", u"左arm"},
      {Mirror::ruleMatchLead, u"右arm", u"右", u"左", u"左arm"},
      {Mirror::ruleMatchLead, u"左arm", u"右", u"左", u"右arm"},
      {Mirror::ruleMatchLead, u"arm右", u"右", u"左", u"arm右"},
      {Mirror::ruleMatchLead, u"arm", u"", u"L", u"Larm"},
      {Mirror::ruleMatchEnd, u"arm右", u"右", u"左", u"arm左"},
      {Mirror::ruleMatchEnd, u"arm左", u"右", u"左", u"arm右"},
      {Mirror::ruleMatchEnd, u"右arm", u"右", u"左", u"右arm"},
      {Mirror::ruleMatchEnd, u"arm", u"", u"左", u"arm左"},
      {Mirror::ruleMatchEnd, u"右", u"右右", u"左", u"右"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Mirror::MirrorName(c.name, c.rule, c.right, c.left)), Text(c.expected))
        << "rule " << c.rule << ", " << Text(c.name);
  }
}

// Maps "arm右", "arm左", "hand右" (a bone map bound at a quarter turn about
// z and (2, 1, 0)) and "body" on a 2 × 2 grid; weight k of vertex i is
// 10 k + i + 1.
void AddMappedGrid(S3DMeshEditor& mesh) {
  for (const char16_t* name : {u"arm右", u"arm左", u"hand右", u"body"}) {
    mesh.InsertWeightMap(mesh.GetWeightMapCount(), name);
  }
  S3DMeshEditor::WeightMapInfo& hand = mesh.GetWeightMapInfo(2);
  hand.flags = 1;
  // An arbitrary mark in a field that pairing does not compute, used later to show that a new map
  // takes over the record of its source.
  hand.reserved[3] = 7;
  // The matrix is stored row by row, so the translation (2, 1, 0) sits in elements 3, 7 and 11.
  const float binding[16] = {0, -1, 0, 2, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(hand.matrix, binding, sizeof(binding));
  AddGrid(mesh, 2, 2)->SetName(u"g");
}

TEST_F(MeshModifiers, MirrorPairsMapsByNameAndMakesTheMissingOneWithTheMirroredBinding) {
  AddMappedGrid(mesh);
  std::unique_ptr<S3DMeshEditorSerializer> item(
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
  // The item is moved off the origin so that its own transform takes part in the result. At the
  // origin, a binding mirrored without regard to the item would give the same numbers.
  item->SetLocalPosition({5, 0, 0});
  auto* mirror = new Mirror;
  // After this call the test leaves deletion of the mirror to the item, which is why the pointer
  // is kept raw.
  item->AddController(mirror);
  mirror->ModifyMesh(&mesh, nullptr);

  // Only one map is added to the four. The two arm maps find each other by name, body contains
  // neither word and pairs with itself, and hand右 has no partner until hand左 is made.
  ASSERT_EQ(mesh.GetWeightMapCount(), 5u);
  EXPECT_EQ(MeshBridgeTest::Utf8(mesh.GetWeightMapName(4).GetString()), "hand左");
  const S3DMeshEditor::WeightMapInfo& made = mesh.GetWeightMapInfo(4);
  EXPECT_EQ(made.flags, 1u);
  EXPECT_EQ(made.reserved[3], 7) << "the record's head is copied";
  // G = translation by (5, 0, 0); mirrored in x and brought back by G⁻¹.
  const float expected[16] = {0, 1, 0, -12, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(made.matrix[i], expected[i], 1e-5) << "element " << i;
  }
  ASSERT_EQ(mesh.GetPatchCount(), 2u);
  const Patch* source = mesh.GetPatch(0);
  const Patch* copy = mesh.GetPatch(1);
  for (uint32_t i = 0; i < 4; ++i) {
    // For vertex 0 the source holds 1 in arm右 and 11 in arm左, so the copy must hold 11 and 1.
    EXPECT_EQ(copy->GetWeight(0, i), source->GetWeight(1, i)) << "arm右 and arm左 swap, vertex " << i;
    EXPECT_EQ(copy->GetWeight(1, i), source->GetWeight(0, i)) << i;
    EXPECT_EQ(copy->GetWeight(4, i), source->GetWeight(2, i)) << "hand左 takes hand右, vertex " << i;
    // The source had no hand左, so nothing feeds hand右 on the copy and its weights are 0. The
    // reverse holds for the source in the new map.
    EXPECT_EQ(copy->GetWeight(2, i), 0.0f) << i;
    EXPECT_EQ(copy->GetWeight(3, i), source->GetWeight(3, i)) << "body stays, vertex " << i;
    EXPECT_EQ(source->GetWeight(4, i), 0.0f) << i;
  }
}

// Two separate reasons to leave the maps alone: first no owning item while the option is on by
// default, then an owner with the option off. The geometry is still mirrored in both, hence the
// two patches.
TEST_F(MeshModifiers, MirrorLeavesWeightMapsAloneWithoutAnOwnerOrWhenTurnedOff) {
  for (bool owned : {false, true}) {
    S3DMeshEditor m;
    AddMappedGrid(m);
    std::unique_ptr<S3DMeshEditorSerializer> item(
        vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
    auto* mirror = new Mirror;
    // Holds the mirror when no item takes it, so that it has exactly one owner in either pass.
    // Putting it in both would delete it twice.
    std::unique_ptr<Mirror> loose;
    if (owned) {
      item->AddController(mirror);
      mirror->SetBooleanParameter(Mirror::rowMirrorWeight, false);
    } else {
      loose.reset(mirror);
    }
    mirror->ModifyMesh(&m, nullptr);
    EXPECT_EQ(m.GetWeightMapCount(), 4u) << owned;
    ASSERT_EQ(m.GetPatchCount(), 2u);
    EXPECT_EQ(m.GetPatch(1)->GetWeight(0, 2), m.GetPatch(0)->GetWeight(0, 2)) << owned;
  }
}

// ---- array

// A 2 × 2 grid "g" at (c, l, 0).
Patch* Strip(S3DMeshEditor& mesh) {
  Patch* p = AddGrid(mesh, 2, 2);
  p->SetName(u"g");
  return p;
}

TEST_F(MeshModifiers, ArrayWithCountZeroChangesNothing) {
  Strip(mesh);
  Array array;
  array.SetVectorParameter(Array::rowMoveDelta, {1, 0, 0});
  // Building the grid may already have marked the mesh, so the flag is cleared here; after this it
  // can only come from ModifyMesh.
  mesh.SetModified(false);
  EXPECT_EQ(array.ModifyMesh(&mesh, nullptr), &mesh);
  EXPECT_EQ(mesh.GetPatchCount(), 1u);
  EXPECT_FALSE(mesh.IsModified());
  ExpectAt(mesh.GetPatch(0)->Positions()[3], 1, 1, 0, "unchanged");
}

TEST_F(MeshModifiers, ArrayWithoutTheOriginalHoldsOnlyCopiesOfTheItemsOwnMesh) {
  S3DMeshEditor own;
  Strip(own);
  // Patches x and y are there to be thrown away. Without the original, the incoming mesh is
  // emptied and the copies are built from the second argument.
  AddGrid(mesh, 3, 3)->SetName(u"x");
  AddGrid(mesh, 3, 3)->SetName(u"y");
  Array array;
  array.SetIntegerParameter(Array::rowArrayCount, 3);
  array.SetBooleanParameter(Array::rowKeepOriginal, false);
  array.SetVectorParameter(Array::rowMoveDelta, {1, 0, 0});
  array.SetVectorParameter(Array::rowPosition, {0, 0, 5});
  array.ModifyMesh(&mesh, &own);
  ASSERT_EQ(mesh.GetPatchCount(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    const Patch* copy = mesh.GetPatch(k);
    EXPECT_EQ(Name(copy), "g." + std::to_string(k + 1));
    for (uint32_t v = 0; v < 4; ++v) {
      // The first copy is not shifted by the move step: copy k + 1 is moved k times. Vertex 3 thus
      // lies at x = 1, 2 and 3 in the three copies, each with the base offset of 5 in z.
      ExpectAt(copy->Positions()[v], double(v % 2 + k), double(v / 2), 5, Name(copy) + " vertex " + std::to_string(v));
    }
  }
  // Copy k's left side is welded to copy k - 1's right side; the last
  // copy's right side is 3 away from the first copy's left side.
  EXPECT_EQ(mesh.SeamSets().GetLength(), 4u);
  for (uint32_t k = 1; k < 3; ++k) {
    for (uint32_t l = 0; l < 2; ++l) {
      EXPECT_TRUE(Welded(mesh, mesh.GetPatch(k - 1), l * 2 + 1, mesh.GetPatch(k), l * 2)) << k << ", " << l;
    }
  }
  EXPECT_FALSE(Welded(mesh, mesh.GetPatch(2), 1, mesh.GetPatch(0), 0));
  EXPECT_EQ(own.GetPatchCount(), 1u);
  ExpectAt(own.GetPatch(0)->Positions()[3], 1, 1, 0, "the item's own mesh is read only");
}

TEST_F(MeshModifiers, ARingOfFourAtRightAnglesClosesOnTheFirstCopy) {
  // Column 0 on the x axis, column 1 on the z axis: a quarter turn about y
  // takes column 1 of one copy onto column 0 of the copy before.
  Patch* p = Strip(mesh);
  // Line l lies at distance 1 + l from the y axis, which is the default turning axis, so the lines
  // form two rings of radius 1 and 2.
  for (uint32_t l = 0; l < 2; ++l) {
    p->Positions()[l * 2] = {1.0f + l, 0, 0};
    p->Positions()[l * 2 + 1] = {0, 0, 1.0f + l};
  }
  Array array;
  array.SetIntegerParameter(Array::rowArrayCount, 4);
  array.SetScalarParameter(Array::rowRotAngle, 90);
  // Turning by multiples of 90 degrees leaves small rounding errors, so vertices that should meet
  // may not be equal to the last bit; a small gap lets them weld.
  array.SetScalarParameter(Array::rowSeamGap, 0.01);
  array.ModifyMesh(&mesh, nullptr);
  ASSERT_EQ(mesh.GetPatchCount(), 5u);
  EXPECT_EQ(Name(mesh.GetPatch(0)), "g");
  // The original is kept as patch 0, so copy k is simply patch k.
  auto copy = [&](uint32_t k) { return mesh.GetPatch(k); };
  for (uint32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(Name(copy(k)), "g." + std::to_string(k));
  }
  // Turns add up from zero at copy 1: copy 2 is turned by 90 degrees, which takes (1, 0, 0) to (0,
  // 0, -1), and copy 3 by 180.
  ExpectAt(copy(2)->Positions()[0], 0, 0, -1, "copy 2 turned a quarter");
  ExpectAt(copy(3)->Positions()[2], -2, 0, 0, "copy 3 turned a half");
  // Three joints between neighbours and one closing joint, with two lines each, make 8 sets. The
  // closing one exists because copy 4, turned by 270 degrees, brings its column 0 onto column 1 of
  // copy 1.
  EXPECT_EQ(mesh.SeamSets().GetLength(), 8u);
  for (uint32_t l = 0; l < 2; ++l) {
    for (uint32_t k = 2; k <= 4; ++k) {
      EXPECT_TRUE(Welded(mesh, copy(k - 1), l * 2, copy(k), l * 2 + 1)) << k << ", " << l;
      const Patch::Vector3 a = copy(k - 1)->Positions()[l * 2];
      const Patch::Vector3 b = copy(k)->Positions()[l * 2 + 1];
      // Exact comparison is meant here: welding has to give both vertices the same coordinates,
      // not leave them merely within the gap.
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "pulled onto the anchor, " << k;
    }
    EXPECT_TRUE(Welded(mesh, copy(4), l * 2, copy(1), l * 2 + 1)) << "closing, line " << l;
    // Copy 1 is not turned, so it lies exactly on the original. Closeness alone would weld them;
    // the seams are sought among the copies only.
    EXPECT_FALSE(Welded(mesh, copy(0), l * 2 + 1, copy(1), l * 2 + 1)) << "the original takes no part";
  }
}

TEST_F(MeshModifiers, AFlaggedSourcePatchGivesAnEmptyPatchInEveryCopy) {
  Strip(mesh);
  AddGrid(mesh, 2, 2, 3)->SetName(u"f");
  mesh.GetPatch(1)->SetFlags(0x10);
  Array array;
  array.SetIntegerParameter(Array::rowArrayCount, 2);
  array.SetBooleanParameter(Array::rowKeepOriginal, false);
  array.SetVectorParameter(Array::rowMoveDelta, {0, 0, 1});
  S3DMeshEditor own;
  // The copies are taken from the second mesh when the original is not kept, so it must receive
  // the flagged patch too, and before ModifyMesh replaces the contents of the first.
  own.Copy(mesh);
  array.ModifyMesh(&mesh, &own);
  // Patches are grouped by copy, in source order. The flagged patch keeps its place with no
  // vertices, so source patch i of copy k is always at (k - 1) * 2 + i here.
  const char* names[] = {"g.1", "f.1", "g.2", "f.2"};
  ASSERT_EQ(mesh.GetPatchCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Name(mesh.GetPatch(i)), names[i]);
    EXPECT_EQ(mesh.GetPatch(i)->GetVertexCount(), i % 2 == 0 ? 4u : 0u) << names[i];
  }
}

TEST_F(MeshModifiers, GrowingCopiesStillPullTheirSeamVerticesOntoTheAnchorsOfTheFirstPair) {
  Strip(mesh);
  Array array;
  array.SetIntegerParameter(Array::rowArrayCount, 3);
  array.SetVectorParameter(Array::rowMoveDelta, {1, 0, 0});
  array.SetVectorParameter(Array::rowZoomDelta, {2, 2, 2});
  array.ModifyMesh(&mesh, nullptr);
  ASSERT_EQ(mesh.GetPatchCount(), 4u);
  const Patch* second = mesh.GetPatch(2);
  const Patch* third = mesh.GetPatch(3);
  // Copy 2 is doubled at (1, 0, 0), copy 3 four times at (2, 0, 0); only
  // the vertices of line 0 met between copies 1 and 2.
  ExpectAt(second->Positions()[3], 3, 2, 0, "copy 2's far corner");
  // Copy 3 by itself would put this vertex at x = 2, a distance of 1 from copy 2's corner at x = 3
  // and far beyond the gap of 0. It still moves to 3, because the pairs found between copies 1 and
  // 2 are used again at later joints without measuring anew.
  ExpectAt(third->Positions()[0], 3, 0, 0, "copy 3's seam vertex on its anchor");
  ExpectAt(third->Positions()[2], 2, 4, 0, "line 1 was not a seam");
  ExpectAt(third->Positions()[3], 6, 4, 0, "copy 3's far corner");
  // Welded takes non-const patches, though it uses them just to look up seam sets; the casts
  // change nothing in the mesh.
  EXPECT_TRUE(Welded(mesh, const_cast<Patch*>(second), 1, const_cast<Patch*>(third), 0));
  EXPECT_FALSE(Welded(mesh, const_cast<Patch*>(second), 3, const_cast<Patch*>(third), 2));
}

}  // namespace MirrorArrayTest

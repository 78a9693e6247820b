// The bone space and physics material items: their rows, the material
// reference (item path first, then the presets), write-through to the
// linked material, the exclusion word, org_matrix4 as binary, what the
// document keeps (physics rows only with physics on), the choices offered,
// and a skeleton nested past the space cap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bone_test_support.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"

namespace {

using namespace BoneTest;
using B = S3DBoneSerializer;
using PM = S3DBonePhysMaterialSerializer;

// Checks the bone and physics material items mainly through their parameter rows, which are
// addressed by index. Values go in through a setter or a document given to Load, and come out
// through the row getters, GetPhysParams or the written XML. Tests that link a bone to a material
// item load both into one composition, because the reference is an item path looked up there. Each
// test builds its own items, so the tests can run in any order.
struct BoneItems : BoneFixture {};

// Looks up each listed row by id and compares its index, type and attributes. A row inserted
// before a listed one shifts the index and fails here.
TEST_F(BoneItems, RowsOfTheBoneAndTheMaterial) {
  B bone;
  struct Row {
    const char16_t* id;
    uint32_t index;
    int32_t type;
    uint32_t attributes;
  };
  const Row boneRows[] = {
      {u"bone_handle", 30, 1, 0x2001},        {u"bend_dir", 34, 2, 0x2001},
      {u"bend_max_angle", 35, 6, 0x2040},     {u"org_matrix4", 37, 13, 0x2001},
      {u"enable_physics", 38, 8, 0x2011},     {u"pose_weight", 40, 6, 0x2040},
      {u"phys_material_ref", 41, 9, 0x2015},  {u"attenuation", 42, 6, 0x3041},
      {u"collision_radius", 50, 6, 0x3001},   {u"frictional_resistance", 51, 6, 0x3041},
      {u"phys_ex_flags1", 52, 7, 0x3021},     {u"param_ref_pose_lib", 53, 9, 0x4005},
      {u"param_cmd_pose_id", 54, 9, 0x4005},  {u"cmd_reset_matrix", 55, 8, 0x4101},
      {u"cmd_reverse_bone", 56, 8, 0x4111},   {u"cmd_copy_phys_params", 58, 8, 0x4111},
      {u"cmd_restore_pose", 60, 8, 0x4101},
  };
  // The last row listed is cmd_restore_pose at 60, so a count of 61 means nothing follows it.
  EXPECT_EQ(bone.GetParameterCount(), 61u);
  for (const Row& row : boneRows) {
    SCOPED_TRACE(Utf8(row.id));
    EXPECT_EQ(bone.FindParameterID(row.id), int32_t(row.index));
    EXPECT_EQ(bone.GetParameterType(row.index), row.type);
    EXPECT_EQ(bone.GetParameterAttributes(row.index), row.attributes);
  }
  PM material;
  // Both items keep the physics values in the same order, ending with the exclusion word ten rows
  // after attenuation: 19 to 29 here, 42 to 52 in the bone. An offset such as 8 for
  // collision_radius therefore fits both, giving 27 and 50.
  EXPECT_EQ(material.GetParameterCount(), 30u);
  const Row materialRows[] = {
      {u"attenuation", 19, 6, 0x1041}, {u"max_stretch", 23, 6, 0x1041},
      {u"collision_radius", 27, 6, 0x1001}, {u"phys_ex_flags1", 29, 7, 0x1021},
  };
  for (const Row& row : materialRows) {
    SCOPED_TRACE(Utf8(row.id));
    EXPECT_EQ(material.FindParameterID(row.id), int32_t(row.index));
    EXPECT_EQ(material.GetParameterType(row.index), row.type);
    EXPECT_EQ(material.GetParameterAttributes(row.index), row.attributes);
  }
  double lo = 0, hi = 0;
  EXPECT_TRUE(material.GetParameterRange(23, lo, hi));
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
  EXPECT_TRUE(bone.GetParameterRange(49, lo, hi));  // limited_angle
  EXPECT_EQ(hi, 180.0);
  // The two descriptions differ slightly: the bone's says の対象から where the material's says から. One
  // shared string would fail one of the two checks.
  EXPECT_EQ(Utf8(bone.GetParameterDescription(52)),
            "当たり判定の対象から除外するクラスのビットマスク\n０の時には全てに当たり判定有効");
  EXPECT_EQ(Utf8(material.GetParameterDescription(29)),
            "当たり判定から除外するクラスのビットマスク\n０の時には全てに当たり判定有効");
  EXPECT_EQ(Utf8(bone.GetCategoryName(4)), "編集コマンドパラメータ");
  // Category 4 is the last one, and the index after it gives null, not an empty name.
  EXPECT_EQ(bone.GetCategoryName(5), nullptr);
  EXPECT_EQ(Utf8(material.GetCategoryName(1)), "物理演算パラメータ");
  // Defaults of both records.
  EXPECT_EQ(bone.GetScalarParameter(42), 0.995);
  EXPECT_EQ(bone.GetScalarParameter(49), 120.0);
  EXPECT_EQ(material.GetScalarParameter(28), 0.001);
  EXPECT_EQ(bone.GetVectorParameter(30).z, 1.0);
  EXPECT_EQ(bone.GetVectorParameter(34).x, 1.0);
  EXPECT_EQ(bone.GetScalarParameter(40), 1.0);
}

TEST_F(BoneItems, TheManagerCreatesThemByTagAndClassName) {
  ZorvikGL::S3DCompositionManager manager;
  const struct {
    const char16_t* tag;
    const VKLRuntimeClass* runtimeClass;
    const char* className;
  } rows[] = {
      {u"bone_space", &B::m_RuntimeClass, "ZorvikGL::S3DBoneSerializer"},
      {u"bone_phys_material", &PM::m_RuntimeClass, "ZorvikGL::S3DBonePhysMaterialSerializer"},
      {u"marker", &S3DMarkerItemSerializer::m_RuntimeClass, "ZorvikGL::S3DMarkerItemSerializer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    // The caller owns what CreateItem returns. The item is released at the end of each pass, while
    // the manager still exists.
    std::unique_ptr<ItemSerializer> item(manager.CreateItem(row.tag));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsKindOf(row.runtimeClass));
    EXPECT_EQ(Utf8(item->GetTag()), Utf8(row.tag));
    EXPECT_EQ(std::string(row.runtimeClass->m_pszClassName), row.className);
  }
}

// The rows fit one rule: a non-zero value keeps its low 16 bits and gains bit 16, while 0 stays 0.
// So 3 is stored as 0x10003, and -1 as 0x1FFFF. Reading returns only the low 16 bits, which is why
// 0x10000 reads as 0 although the stored word is not 0.
TEST_F(BoneItems, ExclusionWordStoresBit16AndReadsTheMask) {
  struct Row {
    int32_t set;
    uint32_t stored;
    int32_t read;
  };
  const Row rows[] = {{3, 0x10003, 3}, {0, 0, 0}, {0x12345, 0x12345, 0x2345}, {0x10000, 0x10000, 0}, {-1, 0x1FFFF, 0xFFFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.set);
    // A new pair for each row, so that no stored word depends on the row before it.
    B bone;
    PM material;
    bone.SetIntegerParameter(B::rowPhysMask, row.set);
    material.SetIntegerParameter(PM::rowPhysMask, row.set);
    EXPECT_EQ(bone.GetPhysParams().ex_flags1, row.stored);
    EXPECT_EQ(material.GetPhysParams().ex_flags1, row.stored);
    EXPECT_EQ(bone.GetIntegerParameter(B::rowPhysMask), row.read);
    EXPECT_EQ(material.GetIntegerParameter(PM::rowPhysMask), row.read);
  }
}

TEST_F(BoneItems, ReferenceTakesTheItemFirstThenThePresets) {
  // The second material's id is the preset's full text, so a lookup by path can find it before the
  // presets are tried.
  Composition* c = Load("<bone_phys_material id='m'><hardness value='0.42'/><phys_ex_flags1 value='5'/>"
                        "</bone_phys_material>"
                        "<bone_phys_material id='[@preset:布（薄手）]'><hardness value='0.77'/></bone_phys_material>" +
                        BoneElement("b", "") + BoneElement("p", ""));
  B* bone = Bone(c, u"b");
  ASSERT_NE(bone, nullptr);
  // An item path: the whole record is copied and the link kept.
  bone->SetCommandParameter(B::rowPhysMaterialRef, u"m");
  EXPECT_EQ(bone->GetPhysParams().hardness, 0.42);
  EXPECT_EQ(bone->GetPhysParams().ex_flags1, 0x10005u);
  ASSERT_NE(bone->GetPhysMaterial(), nullptr);
  // Write-through to the material while linked.
  bone->SetScalarParameter(B::rowPhysFirst + 5, 0.5);
  bone->SetIntegerParameter(B::rowPhysMask, 2);
  PM* m = Find<PM>(c, u"m");
  // Offset 5 from the first physics row is hardness, so the 0.5 set on the bone must show up here
  // in place of the document's 0.42.
  EXPECT_EQ(m->GetPhysParams().hardness, 0.5);
  EXPECT_EQ(m->GetPhysParams().ex_flags1, 0x10002u);
  // Changing the material does not reach the bone.
  m->SetScalarParameter(PM::rowPhysFirst, 0.25);
  EXPECT_EQ(bone->GetPhysParams().attenuation, 0.995);
  // An item whose path is a preset's name wins over the preset.
  bone->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:布（薄手）]");
  // The preset's own hardness is 0.1, as the next test shows, so 0.77 can only have come from the
  // item.
  EXPECT_EQ(bone->GetPhysParams().hardness, 0.77);
  // A preset without such an item: its row's values, the words 0.
  B* other = Bone(c, u"p");
  // Puts 0x10003 in the word first. Without this, the check for 0 below could pass even if the
  // preset left the word alone.
  other->SetIntegerParameter(B::rowPhysMask, 3);
  other->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:フィルム]");
  EXPECT_EQ(other->GetPhysMaterial(), nullptr);
  const S3DBonePhysicsParameter& p = other->GetPhysParams();
  EXPECT_EQ(p.attenuation, 0.9999);
  EXPECT_EQ(p.shrinkable, 0.8);
  EXPECT_EQ(p.min_stretch, 0.99);
  EXPECT_EQ(p.max_stretch, 1.01);
  EXPECT_EQ(p.hardness, 0.03);
  EXPECT_EQ(p.effect, 0.5);
  EXPECT_EQ(p.limited_angle, 120.0);
  EXPECT_EQ(p.ex_flags1, 0u);
  // Nothing named: the values stay, no link.
  other->SetScalarParameter(B::rowPhysFirst, 0.1);
  // The space before the closing bracket makes this a different name, so names are compared
  // exactly. Had the preset matched, attenuation would be 0.9999 and not the 0.1 just set.
  other->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:フィルム ]");
  EXPECT_EQ(other->GetPhysParams().attenuation, 0.1);
  EXPECT_EQ(other->GetPhysMaterial(), nullptr);
  // The same text again changes nothing, not even values set since.
  other->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:フィルム]");
  other->SetScalarParameter(B::rowPhysFirst, 0.2);
  other->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:フィルム]");
  // Applying the preset a second time would have put attenuation back to 0.9999.
  EXPECT_EQ(other->GetPhysParams().attenuation, 0.2);
}

TEST_F(BoneItems, ThinClothPresetWhenNoItemHasThatPath) {
  Composition* c = Load(BoneElement("b", ""));
  B* bone = Bone(c, u"b");
  bone->SetCommandParameter(B::rowPhysMaterialRef, u"[@preset:布（薄手）]");
  const S3DBonePhysicsParameter& p = bone->GetPhysParams();
  // In row order from attenuation: index 4 is max_stretch, 5 hardness, 7 limited_angle, 8
  // collision_radius and 9 frictional_resistance. Reordering the rows means reordering this array.
  const double expected[10] = {0.999, 0.7, 0.7, 0.95, 1.05, 0.1, 0.5, 120, 0, 0.001};
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(bone->GetScalarParameter(B::rowPhysFirst + i), expected[i]) << i;
  }
  // The loop covers only the ten scalar rows, so this word is read from the record itself.
  EXPECT_EQ(p.ex_flags2, 0u);
}

TEST_F(BoneItems, ReadDocumentKeepsItsValuesAndLinksTheMaterial) {
  Composition* c = Load("<bone_phys_material id='m'><hardness value='0.42'/></bone_phys_material>" +
                        BoneElement("b", "<enable_physics value='true'/><phys_material_ref value='m'/>"
                                         "<hardness value='0.3'/>"));
  c->ResolveAllReferences(c);
  B* bone = Bone(c, u"b");
  ASSERT_NE(bone->GetPhysMaterial(), nullptr);
  // The material holds 0.42. Setting the reference by command copies the whole record, but
  // resolving a reference read from a document must only link, or the bone's saved 0.3 would be
  // lost.
  EXPECT_EQ(bone->GetPhysParams().hardness, 0.3);
}

TEST_F(BoneItems, DocumentWritesPhysicsRowsOnlyWithPhysicsOn) {
  Composition* c = Load(BoneElement("off", "<hardness value='0.3'/>") +
                        BoneElement("on", "<enable_physics value='true'/><hardness value='0.3'/>"));
  B* off = Bone(c, u"off");
  B* on = Bone(c, u"on");
  EXPECT_EQ(off->GetPhysParams().hardness, 0.1);  // read before physics was on: ignored
  EXPECT_EQ(on->GetPhysParams().hardness, 0.3);
  const std::string offText = Written(*off), onText = Written(*on);
  EXPECT_EQ(offText.find("<hardness"), std::string::npos);
  EXPECT_EQ(offText.find("<phys_ex_flags1"), std::string::npos);
  EXPECT_EQ(offText.find("<zoom"), std::string::npos);
  EXPECT_EQ(offText.find("<cmd_"), std::string::npos);
  EXPECT_NE(offText.find("<bone_handle"), std::string::npos);
  EXPECT_NE(offText.find("<pose_weight"), std::string::npos);
  EXPECT_NE(onText.find("<hardness value=\"0.3\""), std::string::npos) << onText;
  // The row is written although the document never set it: with physics on, the whole group is
  // written.
  EXPECT_NE(onText.find("<phys_ex_flags1"), std::string::npos);
  // The reader ignores physics rows met before physics is on, so this order is what lets the file
  // read back. A missing enable_physics fails too, since find then gives npos, the largest value.
  EXPECT_LT(onText.find("<enable_physics"), onText.find("<hardness"));
  // What the writer wrote reads back the same.
  SSystem::SXMLDocument element;
  ASSERT_EQ(on->WriteXML(nullptr, element, 0), 0);
  // A new bone starts with hardness 0.1 and physics off, so both results below must come from the
  // element.
  B again;
  EXPECT_EQ(again.ReadXML(&document, nullptr, nullptr, element), 0);
  EXPECT_TRUE(again.IsPhysicsEnabled());
  EXPECT_EQ(again.GetPhysParams().hardness, 0.3);
}

TEST_F(BoneItems, OrgMatrixIsExactly128Bytes) {
  B bone;
  // The matrix is 16 doubles of 8 bytes, 128 in all. The 17th element keeps the 136-byte calls
  // inside the array.
  double m[17] = {};
  for (int i = 0; i < 16; ++i) {
    m[i] = i + 0.5;
  }
  // One double too few or too many is refused with 0, not cut or padded.
  EXPECT_EQ(bone.SetBinaryParameter(B::rowOrgMatrix4, m, 120), 0u);
  EXPECT_EQ(bone.SetBinaryParameter(B::rowOrgMatrix4, m, 136), 0u);
  double out[17] = {};
  ASSERT_EQ(bone.GetBinaryParameter(out, 128, B::rowOrgMatrix4), 128u);
  // Elements 0 and 5 lie on the diagonal and 1 does not, so the matrix is still the identity. A
  // partial write would have left 0.5 in element 0.
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[5], 1.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(bone.SetBinaryParameter(B::rowOrgMatrix4, m, 128), 128u);
  // A marker value just past the 128 bytes; it must survive both reads below.
  out[16] = -7;
  EXPECT_EQ(bone.GetBinaryParameter(out, 136, B::rowOrgMatrix4), 0u);
  EXPECT_EQ(bone.GetBinaryParameter(out, 128, B::rowOrgMatrix4), 128u);
  EXPECT_EQ(std::memcmp(out, m, 128), 0);
  EXPECT_EQ(out[16], -7);
}

TEST_F(BoneItems, ChoicesOfTheReferenceRows) {
  Composition* c = Load("<bone_phys_material id='m1'/><space id='s'><children><bone_phys_material id='m2'/>"
                        "</children></space>" +
                        BoneElement("b", ""));
  B* bone = Bone(c, u"b");
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(bone->GetParameterEnumeration(B::rowPhysMaterialRef, names));
  // One empty choice, seven presets at 1 to 7, then the two material items.
  ASSERT_EQ(names.GetLength(), 10u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "");
  EXPECT_EQ(Utf8(names[1]->GetString()), "[@preset:板金]");
  EXPECT_EQ(Utf8(names[7]->GetString()), "[@preset:フィルム]");
  std::vector<std::string> paths = {Utf8(names[8]->GetString()), Utf8(names[9]->GetString())};
  // Sorted so that the test does not depend on the order in which items are found. The material
  // inside the space is listed as plain m2, without s in front.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"m1", "m2"}));
  SSystem::SObjectArray<SSystem::SString> other;
  EXPECT_TRUE(bone->GetParameterEnumeration(B::rowRefPoseLib, other));
  EXPECT_TRUE(bone->GetParameterEnumeration(B::rowPoseId, other));
  EXPECT_FALSE(bone->GetParameterEnumeration(B::rowBoneHandle, other));
}

TEST_F(BoneItems, SkeletonNestedPastTheSpaceCapIsRefused) {
  const unsigned depth = SSystem::kMaxSceneSpaceDepth + 20;
  std::string text;
  // Builds from the inside out, each pass wrapping the text so far, so b0 ends up outermost. The
  // test comes before the decrement, so the body sees depth - 1 down to 0 and the unsigned counter
  // stops in time.
  for (unsigned i = depth; i-- > 0;) {
    text = BoneElement("b" + std::to_string(i), "<enable_physics value='true'/><pose_weight value='0.5'/>", text);
  }
  Composition* c = Load(text);
  ASSERT_NE(c, nullptr);
  bool refused = false;
  for (const std::string& error : document.errors) {
    refused = refused || error.find("空間の入れ子が深すぎる") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_NE(Bone(c, u"b0"), nullptr);
  // The number is fixed while depth follows kMaxSceneSpaceDepth. A cap raised well past 300 would
  // let b300 be read, and this line would need a larger number.
  EXPECT_EQ(Bone(c, (u"b" + std::u16string(u"300")).c_str()), nullptr);
  // What was read updates and steps without trouble.
  c->Update(nullptr, 16);
  // b1 sits inside b0, so this also shows that the composition's update reaches nested bones, here
  // with a null scene.
  EXPECT_TRUE(Bone(c, u"b1")->GetPhysicsState().initialised);
}

}  // namespace

// The bone, marker, pose and document records of the standard model file:
// a skinned model built in code saved and loaded back record for record and
// byte for byte, the records' edge cases on files built by hand, weight
// records that do not fit their mesh, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"
#include "common/zorvikgl/render3d/s3d_std_model_bone_records.h"
#include "model_file_test_support.h"
#include "model_test_support.h"

namespace s3d_std_model_bones_test {

using namespace ZorvikGL;
using namespace model_file_test;

// Set on a bone before the save so that the loaded flags can show it gone while the bits beside it
// stay.
constexpr uint32_t kSuspended = boneFlagPhysicsSuspended;

// Registers the bone under its name in the model's map and links it below parent, so it can be
// reached both ways. Both steps are needed: the map is how the tests look a bone up by name, the
// parent link is what the saved hierarchy comes from. The parent must exist first, so callers
// build from the root downwards.
S3DModelBoneSpace* AddBone(S3DModelBuffer& model, const char16_t* name, S3DScene::Space* parent) {
  auto* bone = new S3DModelBoneSpace;
  bone->m_pModel = &model;
  model.m_mapBone.Insert(name, bone);
  parent->AddChildSpace(bone);
  return bone;
}

// Gives every cell a different whole number that a float holds exactly, so a shifted or swapped
// cell shows. With base 1 cell 15 is 16, with base 100 cell 3 is 103.
void Matrix(float (&m)[16], float base) {
  for (int k = 0; k < 16; ++k) {
    m[k] = base + float(k);
  }
}

// Two meshes of ten vertices; "hip" (dense weights over mesh 0) carries
// physics, IK and effective-bone data, "leg" under it sparse weights over
// mesh 1, "tail" under "leg" none; a palette, a marker, a pose and both
// documents.
void BuildSkinned(S3DModelBuffer& model) {
  // The function is void and fills a model handed in because ASSERT_EQ can only be used where
  // nothing is returned. A failed assertion leaves this helper, not the test that called it.
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"m", material);
  ASSERT_EQ(model_test::AddRow(model, 10, material), 0);
  ASSERT_EQ(model_test::AddRow(model, 10, material), 0);

  S3DModelBoneSpace* hip = AddBone(model, u"hip", &model.m_spaceBoneRoot);
  S3DModelBoneSpace* leg = AddBone(model, u"leg", hip);
  S3DModelBoneSpace* tail = AddBone(model, u"tail", leg);
  hip->SetLocalPosition({1.0, 2.0, 3.0});
  hip->m_vRestVector = {0.0, 1.5, 0.0};
  // Physics and original-matrix must survive the save; the suspended bit between them must not.
  hip->m_nFlags = boneFlagPhysics | kSuspended | boneFlagOriginalMatrix;
  Matrix(hip->m_matOriginal, 1.0f);
  hip->m_physParameter.attenuation = 0.5;
  hip->m_physParameter.ex_flags1 = 0x10003;
  hip->m_strPhysMaterial = u"soft";
  hip->m_ikParameter = {0x8005, 0.5f, 10.0f, 90.0f, 0.0f, 0.0f, 1.0f};
  // "ghost" is no bone of this model. Links are held by name, so the entry has to come back as it
  // is, without a bone to resolve to. Both weights are exact in binary and can be compared with
  // EXPECT_EQ.
  for (const auto& [name, weight] : {std::pair{u"leg", 0.25}, std::pair{u"ghost", 0.5}}) {
    auto* link = new S3DModelBoneSpace::EffectiveBone;
    link->bone = name;
    link->weight = weight;
    hip->m_arrayEffectiveBone.Add(link);
  }
  leg->SetLocalPosition({0.0, -4.0, 0.0});
  tail->m_nFlags = boneFlagNoCollision | boneFlagTrackPosition;

  std::vector<float> dense(10);
  // Vertex 0 gets weight 0 and the other nine do not, so nine of ten are weighted and the record
  // is written dense.
  for (unsigned i = 0; i < 10; ++i) {
    dense[i] = 0.1f * float(i);
  }
  ASSERT_EQ(hip->SetWeights(&model, 0, 0, 10, dense.data()), 0);
  float inverse[16], relative[16];
  Matrix(inverse, 100.0f);
  Matrix(relative, 200.0f);
  // Bases 100 and 200 keep the two matrices apart: a loader that exchanged them would bring back
  // 203 where 103 is expected.
  hip->SetMeshMatrices(0, inverse, relative);
  std::vector<float> sparse(10, 0.0f);
  // Three of ten vertices make this a sparse record. Mesh 1 starts at model vertex 10, so these
  // are model vertices 12, 15 and 19, the numbers the loaded weights are asked for.
  sparse[2] = 0.5f;
  sparse[5] = 0.25f;
  sparse[9] = 1.0f;
  ASSERT_EQ(leg->SetWeights(&model, 10, 10, 10, sparse.data()), 0);
  // Explicitly no weights, so "tail" shows a bone that comes back without mesh matrices.
  tail->SetWeights(&model, 0, 0, 0, nullptr);

  S3DBonePhysicsParameter soft;
  // "soft" differs from the defaults in this value and "hard" in nothing, so the loaded palette
  // must hold an entry even when it is all defaults.
  soft.hardness = 0.01;
  model.m_mapPhysMaterial.SetAt(u"soft", soft);
  model.m_mapPhysMaterial.SetAt(u"hard", S3DBonePhysicsParameter());
  model.UpdateBoneNames();
  model.ApplyBoneWeights();

  // The tests later look for what this adds: one collider marker at x 1.25, the pose "wave" with a
  // joint "hip", an author name "x" and a "scene" element.
  AddMarkerPoseAndDocuments(model);
}

// No state is shared; each test builds the models and files it needs.
class StdModelBonesTest : public ::testing::Test {};

TEST_F(StdModelBonesTest, BonesMarkersPosesAndDocumentsComeBackAndASecondSaveGivesTheSameBytes) {
  S3DModelBuffer model;
  BuildSkinned(model);
  const Bytes first = Save(model);
  WriteSeedWhenAsked("bones.mdfx", first);
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, first), 0);

  ASSERT_EQ(loaded.m_mapBone.GetLength(), 3u);
  S3DModelBoneSpace* hip = BoneOf(loaded, u"hip");
  S3DModelBoneSpace* leg = BoneOf(loaded, u"leg");
  S3DModelBoneSpace* tail = BoneOf(loaded, u"tail");
  // Asserted together before any of the three is dereferenced, so a lost bone ends the test
  // instead of crashing it.
  ASSERT_TRUE(hip != nullptr && leg != nullptr && tail != nullptr);
  // The chain root, hip, leg, tail must be rebuilt exactly; a flat list under the root would still
  // pass the count of three.
  EXPECT_EQ(hip->GetParentSpace(), &loaded.m_spaceBoneRoot);
  EXPECT_EQ(leg->GetParentSpace(), hip);
  EXPECT_EQ(tail->GetParentSpace(), leg);
  S3DVector position;
  hip->GetLocalPosition(position);
  EXPECT_EQ(position.z, 3.0);
  EXPECT_EQ(hip->m_vRestVector.y, 1.5);
  EXPECT_EQ(hip->m_nFlags, boneFlagPhysics | boneFlagOriginalMatrix) << "the suspended bit is never written";
  EXPECT_EQ(hip->m_matOriginal[15], 16.0f);
  EXPECT_EQ(hip->m_physParameter.attenuation, 0.5);
  EXPECT_EQ(hip->m_physParameter.ex_flags1, 0x10003u);
  EXPECT_EQ(hip->m_strPhysMaterial.Compare(u"soft"), 0);
  EXPECT_EQ(hip->m_ikParameter.flags, 0x8005u);
  EXPECT_EQ(hip->m_ikParameter.max_bent, 90.0f);
  EXPECT_EQ(hip->m_ikParameter.bend_dir_z, 1.0f);
  ASSERT_EQ(hip->m_arrayEffectiveBone.GetLength(), 2u);
  // Order is kept: "ghost" was added second and is found at index 1, though no bone has that name.
  EXPECT_EQ(hip->m_arrayEffectiveBone[1]->bone.Compare(u"ghost"), 0);
  EXPECT_EQ(hip->m_arrayEffectiveBone[1]->weight, 0.5);
  EXPECT_EQ(tail->m_nFlags, boneFlagNoCollision | boneFlagTrackPosition);

  for (unsigned i = 0; i < 10; ++i) {
    // The same float expression as in BuildSkinned, so exact equality holds as long as the stored
    // bits are unchanged.
    EXPECT_EQ(hip->m_mapWeight.GetWeight(i), 0.1f * float(i)) << i;
  }
  // GetWeight counts vertices over the whole model: vertex 2 of mesh 1 is 10 + 2 = 12. Vertex 13
  // was not listed in the sparse record and must read as 0.
  EXPECT_EQ(leg->m_mapWeight.GetWeight(12), 0.5f);
  EXPECT_EQ(leg->m_mapWeight.GetWeight(19), 1.0f);
  EXPECT_EQ(leg->m_mapWeight.GetWeight(13), 0.0f);
  EXPECT_EQ(tail->m_arrayMeshMatrix.GetLength(), 0u);
  ASSERT_EQ(hip->m_arrayMeshMatrix.GetLength(), 1u);
  // Cell 3 of the inverse matrix is 100 + 3 and cell 15 of the relative one is 200 + 15.
  EXPECT_EQ(hip->m_arrayMeshMatrix[0].matInverse[3], 103.0f);
  EXPECT_EQ(hip->m_arrayMeshMatrix[0].matRelative[15], 215.0f);

  ASSERT_EQ(loaded.m_mapPhysMaterial.GetLength(), 2u);
  EXPECT_EQ(loaded.m_mapPhysMaterial.GetAs(u"soft").hardness, 0.01);
  ASSERT_EQ(loaded.m_mapMarker.GetLength(), 1u);
  EXPECT_EQ(loaded.m_mapMarker.GetValueAt(0)->kind, markerCollider);
  EXPECT_EQ(loaded.m_mapMarker.GetValueAt(0)->x, 1.25f);
  ASSERT_EQ(loaded.m_libPose.GetPoseCount(), 1u);
  EXPECT_NE(loaded.m_libPose.FindPose(u"wave", true)->FindJoint(u"hip"), nullptr);
  SSystem::SString author;
  EXPECT_EQ(loaded.m_xmlMetaInfo.GetValueByPath(author, u"meta_info\\author\\name").Compare(u"x"), 0);
  // FindChild gives an index, so anything from 0 up means the element is there.
  EXPECT_GE(loaded.m_xmlScene.FindChild(SSystem::SXMLDocument::nodeElement, u"scene"), 0);

  // This also covers the fields not compared one by one above: a value lost or changed by the load
  // would alter the second file.
  EXPECT_EQ(Save(loaded), first) << "a second save writes the same bytes";
}

// The content of the first chunk named id in bytes (searched as bytes).
Bytes ContentOf(const Bytes& bytes, const char* id) {
  // An empty chunk is just its header: eight bytes of id, then eight of length. Only the id half
  // is searched for, since the real chunk has another length. Being a plain byte search, it finds
  // nested chunks without descending into their parents.
  const Bytes header = Chunk(id, {});
  const auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.begin() + 8);
  if (at == bytes.end()) {
    return {};
  }
  uint64_t length = 0;
  std::memcpy(&length, &*(at + 8), 8);
  return Bytes(at + 16, at + 16 + long(length));
}

// Copied with memcpy because a record may start at any address, aligned or not. The caller must
// make sure that four bytes exist at offset.
uint32_t WordAt(const Bytes& bytes, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

// Every weight that is not 0 is written, however small, so each comes back
// as it was and a second save gives the same bytes (a bone of tiny weights
// alone lost them, and its mesh matrices, at the first round).
TEST_F(StdModelBonesTest, WeightsAreWrittenSparseBelowHalfTheVerticesAndNotAtAllWhenZero) {
  // A sparse entry takes 8 bytes and a dense one 4, so for ten vertices four weights go sparse (32
  // bytes against 40) and five go dense (40 against 40 saves nothing). The tiny weight counts like
  // any other: three weights and a tiny one make 4, still sparse, while four and a tiny one make 5
  // and turn dense.
  const struct {
    unsigned weighted;
    bool tiny;  // vertex 0 weighs 1e-8
    bool record;
    uint32_t flags;
    // Entries in the record: the weighted vertices when sparse, all ten when dense.
    uint32_t count;
  } cases[] = {
      {3, false, true, kWeightSparse, 3}, {3, true, true, kWeightSparse, 4}, {4, true, true, 0, 10},
      {5, false, true, 0, 10},            {0, true, true, kWeightSparse, 1}, {0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    auto* material = new S3DMaterial;
    model.m_libMaterial.AddMaterial(u"m", material);
    ASSERT_EQ(model_test::AddRow(model, 10, material), 0);
    S3DModelBoneSpace* bone = AddBone(model, u"b", &model.m_spaceBoneRoot);
    std::vector<float> weights(10, 0.0f);
    for (unsigned i = 0; i < c.weighted; ++i) {
      // Fills vertices 9, 7, 5, 3 and 1 in turn, so up to five weights leave vertex 0 free for the
      // tiny one. A sixth would run below index 0.
      weights[9 - 2 * i] = 0.5f;
    }
    weights[0] = c.tiny ? 1e-8f : 0.0f;
    bone->SetWeights(&model, 0, 0, 10, weights.data());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Given to the bone in every case, also the one with no weight at all, so that case can show
    // the matrices leaving together with the record.
    bone->SetMeshMatrices(0, identity, identity);
    const Bytes bytes = Save(model);
    const Bytes record = ContentOf(bytes, "weightmp");
    SCOPED_TRACE(testing::Message() << c.weighted << (c.tiny ? " and a tiny one" : ""));
    // ContentOf returns nothing when the chunk is missing, and a written record has at least its
    // header, so empty means not written.
    ASSERT_EQ(!record.empty(), c.record);
    S3DModelBuffer loaded;
    ASSERT_EQ(Load(loaded, bytes), 0);
    EXPECT_EQ(Save(loaded), bytes);
    S3DModelBoneSpace* back = BoneOf(loaded, u"b");
    ASSERT_NE(back, nullptr);
    // The matrices are stored inside the weight record; without a record the bone returns with
    // neither.
    if (!c.record) {
      EXPECT_EQ(back->m_arrayMeshMatrix.GetLength(), 0u);
      continue;
    }
    EXPECT_EQ(back->m_arrayMeshMatrix.GetLength(), 1u);
    // The header's words are mesh, count, flags and a zero, so count lies at byte 4 and flags at
    // byte 8.
    EXPECT_EQ(WordAt(record, 4), c.count);
    EXPECT_EQ(WordAt(record, 8), c.flags);
    // Three sparse entries add 24 bytes to the header, a float and a vertex number each; ten dense
    // ones add 40.
    EXPECT_EQ(record.size(), kWeightHeaderBytes + c.count * (c.flags != 0 ? 8 : 4));
    for (unsigned i = 0; i < 10; ++i) {
      // Compared exactly, 1e-8 included, and over all ten vertices, so the ones a sparse record
      // leaves out must read as 0.
      EXPECT_EQ(back->m_mapWeight.GetWeight(i), weights[i]) << i;
    }
  }
}

// A model of the given mesh sizes (material-less triangle lists) for bone
// records built by hand.
void AddMeshes(S3DModelBuffer& model, std::initializer_list<unsigned> sizes) {
  // Vertices are numbered on from mesh to mesh: sizes 4 and 6 put mesh 1 at model vertex 4.
  for (unsigned size : sizes) {
    ASSERT_EQ(model_test::AddRow(model, size), 0);
  }
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Floats(std::initializer_list<float> values) {
  Bytes bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// Uses the engine's own record writer, so fields not set here carry their defaults. A parent of -1
// hangs the bone under the root. The bytes are copied out because the writer ends with this
// function.
Bytes BoneInfo(int32_t name, int32_t parent, uint32_t flags = 0) {
  S3DBoneInfo info;
  info.nameIndex = name;
  info.parentIndex = parent;
  info.flags = flags;
  S3DRecordWriter record;
  info.Write(record);
  return Bytes(record.GetData(), record.GetData() + record.GetSize());
}

// Four words, then two identity matrices stored as doubles: 16 + 2 * 128 = 272 bytes. The caller
// appends the weights and, for a sparse record, the vertex numbers after them.
Bytes WeightHeader(uint32_t mesh, uint32_t count, uint32_t flags) {
  Bytes header = Words({mesh, count, flags, 0});
  for (int m = 0; m < 2; ++m) {
    for (int k = 0; k < 16; ++k) {
      // Cells 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
      const double cell = k % 5 == 0 ? 1.0 : 0.0;
      Bytes bytes(8);
      std::memcpy(bytes.data(), &cell, 8);
      header = header + bytes;
    }
  }
  return header;
}

// The name and parent numbers in records count the zero-ended strings given here, from 0. Literals
// are passed with an explicit length so that their zero units are not cut off.
Bytes BonesFile(const std::u16string& strings, const Bytes& records) {
  return ChunkFileOf(kStdModelFileType, Chunk("bones", Chunk("strings", Units(strings)) + records));
}

TEST_F(StdModelBonesTest, HandBuiltBoneRecords) {
  // Cut after "hardness": the rest of the physics keeps the defaults.
  {
    Bytes info = BoneInfo(0, -1, boneFlagPhysics);
    const double values[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    // The physics values start at byte 40. The fifth double, 0.5, is read as effect and the sixth,
    // 0.6, as hardness; the record then ends at 40 + 6 * 8 = 88 bytes, and all later fields must
    // show their defaults.
    std::memcpy(info.data() + 40, values, sizeof(values));
    info.resize(40 + 48);
    S3DModelBuffer model;
    ASSERT_EQ(Load(model, BonesFile(std::u16string(u"b\0", 2), Chunk("bone", Chunk("boneinfo", info)))), 0);
    S3DModelBoneSpace* bone = BoneOf(model, u"b");
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->m_physParameter.hardness, 0.6);
    EXPECT_EQ(bone->m_physParameter.effect, 0.5);
    EXPECT_EQ(bone->m_physParameter.limited_angle, 120.0);
    EXPECT_EQ(bone->m_physParameter.collision_radius, 0.0);
    EXPECT_EQ(bone->m_physParameter.frictional_resistance, 0.001);
    EXPECT_EQ(bone->m_physParameter.ex_flags1, 0u);
    EXPECT_EQ(bone->m_physParameter.ex_flags2, 0u);
    EXPECT_EQ(bone->m_nFlags, boneFlagPhysics);
  }
  // A sparse record listing only vertex 0; a bone whose name index names
  // no string is dropped; a parent that names no bone leaves the bone
  // unlinked; a bone without "boneinfo" is skipped.
  {
    S3DModelBuffer model;
    AddMeshes(model, {4, 6});
    // Mesh 1 begins at model vertex 4, so its vertex 0 must turn up as weight 4 of the model, not
    // as weight 0.
    const Bytes sparse = Chunk("weightmp", WeightHeader(1, 1, kWeightSparse) + Floats({0.75f}) + Words({0}));
    // The strings are "a" 0, "b" 1 and "nobody" 2. Name 7 is past the table, and parent 2 is a
    // valid string that no bone bears. Of the four records only "a" and "b" become bones.
    const Bytes records = Chunk("bone", Chunk("boneinfo", BoneInfo(0, -1)) + sparse) +
                          Chunk("bone", Chunk("boneinfo", BoneInfo(7, -1))) +
                          Chunk("bone", Chunk("boneinfo", BoneInfo(1, 2))) + Chunk("bone", Chunk("ik_param", {}));
    ASSERT_EQ(Load(model, BonesFile(std::u16string(u"a\0b\0nobody\0", 11), records)), 0);
    EXPECT_EQ(model.m_mapBone.GetLength(), 2u);
    S3DModelBoneSpace* a = BoneOf(model, u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_mapWeight.GetWeight(4), 0.75f);
    EXPECT_EQ(a->m_mapWeight.GetWeight(5), 0.0f);
    ASSERT_EQ(a->m_arrayMeshMatrix.GetLength(), 1u);
    EXPECT_EQ(a->m_arrayMeshMatrix[0].mesh, 1);
    // Null and not the root: an unknown parent differs from the -1 that asks for the root.
    EXPECT_EQ(BoneOf(model, u"b")->GetParentSpace(), nullptr);
  }
  // The palette: an index naming no string is ignored, a repeated name
  // replaces the entry.
  {
    const double first = 0.25, second = 0.75;
    // Both "one" and "two" name string 0 while "lost" names string 9. It is placed between them,
    // so reading must go on past it for the second value, 0.75, to win.
    Bytes one = Words({0}) + Bytes(88, 0), two = Words({0}) + Bytes(88, 0), lost = Words({9}) + Bytes(88, 0);
    std::memcpy(one.data() + 4, &first, 8);
    std::memcpy(two.data() + 4, &second, 8);
    S3DModelBuffer model;
    ASSERT_EQ(Load(model, BonesFile(std::u16string(u"p\0", 2),
                                    Chunk("physpalt", Chunk("material", one) + Chunk("material", lost) +
                                                          Chunk("material", two)))),
              0);
    ASSERT_EQ(model.m_mapPhysMaterial.GetLength(), 1u);
    EXPECT_EQ(model.m_mapPhysMaterial.GetValueAt(0).attenuation, 0.75);
  }
  // An effective-bone entry that says it is longer skips its extra bytes.
  {
    // An entry is four words, its own size first and its name index last, then the weight as a
    // double: 24 bytes. This one claims 32 and has eight filler bytes; stepping on by 24 would
    // start the next entry inside the filler.
    Bytes entry = Words({32, 0, 0, 0}) + Bytes(8, 0) + Bytes(8, 0xEE);
    const double weight = 0.5;
    std::memcpy(entry.data() + 16, &weight, 8);
    Bytes second = Words({24, 0, 0, 1}) + Bytes(8, 0);
    S3DModelBuffer model;
    // The ten bytes after the second entry are too few for another and must not add a third.
    ASSERT_EQ(Load(model, BonesFile(std::u16string(u"a\0b\0", 4),
                                    Chunk("bone", Chunk("boneinfo", BoneInfo(0, -1)) +
                                                      Chunk("efphybon", entry + second + Bytes(10, 0))))),
              0);
    S3DModelBoneSpace* a = BoneOf(model, u"a");
    ASSERT_EQ(a->m_arrayEffectiveBone.GetLength(), 2u);
    EXPECT_EQ(a->m_arrayEffectiveBone[0]->weight, 0.5);
    EXPECT_EQ(a->m_arrayEffectiveBone[1]->bone.Compare(u"b"), 0);
  }
}

TEST_F(StdModelBonesTest, WeightRecordsThatDoNotFitTheirMeshLeaveTheBoneWithoutWeights) {
  // Mesh 0 has four vertices, so four dense weights are exactly right; cases below reuse this
  // record beside others.
  const Bytes fits = Chunk("weightmp", WeightHeader(0, 4, 0) + Floats({1, 1, 1, 1}));
  const struct {
    const char* what;
    Bytes record;
    // Whether the bone keeps weights and matrices. One bad record takes the good one beside it
    // along, whereas a record for a mesh the model lacks is passed over. The count 0x40000000
    // times four bytes is 2^32, which is 0 in 32 bits, so a size worked out that narrowly would
    // seem to fit.
    bool weighted;
  } cases[] = {
      {"dense that fits", fits, true},
      {"dense shorter than the mesh", Chunk("weightmp", WeightHeader(0, 3, 0) + Floats({1, 1, 1})), false},
      {"dense longer than the mesh", Chunk("weightmp", WeightHeader(0, 5, 0) + Floats({1, 1, 1, 1, 1})), false},
      {"sparse vertex at the mesh's count",
       Chunk("weightmp", WeightHeader(0, 2, kWeightSparse) + Floats({1, 1}) + Words({0, 4})), false},
      {"sparse vertex far past the mesh",
       Chunk("weightmp", WeightHeader(0, 1, kWeightSparse) + Floats({1}) + Words({0xFFFFFFFF})), false},
      {"sparse count past the record", Chunk("weightmp", WeightHeader(0, 0x40000000, kWeightSparse)), false},
      {"dense count past the record", Chunk("weightmp", WeightHeader(0, 0xFFFFFFFF, 0)), false},
      {"a good record beside a bad one",
       fits + Chunk("weightmp", WeightHeader(1, 1, kWeightSparse) + Floats({1}) + Words({9})), false},
      {"a mesh past the model is skipped", fits + Chunk("weightmp", WeightHeader(7, 0, 0)), true},
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    // The second mesh gives vertex 4 a real place, so a weight written one past mesh 0 would be
    // seen there.
    AddMeshes(model, {4, 4});
    ASSERT_EQ(Load(model, BonesFile(std::u16string(u"a\0", 2),
                                    Chunk("bone", Chunk("boneinfo", BoneInfo(0, -1)) + c.record))),
              0)
        << c.what;
    S3DModelBoneSpace* bone = BoneOf(model, u"a");
    ASSERT_NE(bone, nullptr) << c.what << ": the bone is kept";
    EXPECT_EQ(bone->GetParentSpace(), &model.m_spaceBoneRoot) << c.what;
    EXPECT_EQ(bone->m_arrayMeshMatrix.GetLength(), c.weighted ? 1u : 0u) << c.what;
    EXPECT_EQ(bone->m_mapWeight.GetWeight(0), c.weighted ? 1.0f : 0.0f) << c.what;
    EXPECT_EQ(bone->m_mapWeight.GetWeight(4), 0.0f) << c.what << ": nothing lands on the next mesh";
  }
}

TEST_F(StdModelBonesTest, RecordsMergeIntoOneRunFromTheLowestFirstVertex) {
  S3DModelBuffer model;
  AddMeshes(model, {40, 40, 20, 40});  // first vertices 0, 40, 80, 100
  std::vector<S3DBoneWeightEntry> entries(2);
  // Mesh 3 comes before mesh 1 on purpose: the run must start at the lowest first vertex, whatever
  // the order of the entries.
  entries[0].mesh = 3;
  entries[0].weights.SetLength(40);
  entries[1].mesh = 1;
  entries[1].weights.SetLength(40);
  for (unsigned i = 0; i < 40; ++i) {
    entries[0].weights[i] = 1.0f;
    entries[1].weights[i] = 0.5f;
  }
  S3DMergedBoneWeights merged;
  MergeBoneWeights(model, entries, merged);
  EXPECT_EQ(merged.firstVertex, 40u);
  // The run covers model vertices 40 to 139. Mesh 1 fills 0 to 39 of it, mesh 2 has no entry and
  // leaves 40 to 59 at 0, and mesh 3 starts at 100 - 40 = 60.
  ASSERT_EQ(merged.weights.GetLength(), 100u);
  EXPECT_EQ(merged.weights[0], 0.5f);
  EXPECT_EQ(merged.weights[39], 0.5f);
  EXPECT_EQ(merged.weights[40], 0.0f);
  EXPECT_EQ(merged.weights[59], 0.0f);
  EXPECT_EQ(merged.weights[60], 1.0f);
  EXPECT_EQ(merged.weights[99], 1.0f);
}

TEST_F(StdModelBonesTest, RecordFailuresStopTheLoadKeepingWhatCameBefore) {
  // Put in front of every tested record, so that the material shows whether what was read earlier
  // survives a failure.
  const Bytes material = Chunk("material", Chunk("surface", Chunk("strings", Units(std::u16string(u"m\0", 2))) +
                                                                Chunk("faceattr", Bytes(128, 0))));
  const struct {
    const char* what;
    Bytes record;
    // What Load must return: 1 when the record stops it, 0 when the record is read or passed over.
    int result;
  } cases[] = {
      {"bones without strings", Chunk("bones", Chunk("bone", {})), 1},
      {"markers that do not parse", Chunk("markinfo", Ascii("<markers")), 1},
      {"markers without the element", Chunk("markinfo", Ascii("<other/>")), 0},
      {"cloth document, read and dropped", Chunk("clothinf", Ascii("<cloth/>")), 0},
      {"cloth that does not parse", Chunk("clothinf", Ascii("<cloth></b>")), 1},
      {"poses without strings", Chunk("poses", {}), 1},
      {"meta information that does not parse", Chunk("metainfo", Words({0}) + Ascii("<a></b>")), 1},
      {"scene document", Chunk("scene", Words({0}) + Ascii("<scene/>")), 0},
      {"empty meta information", Chunk("metainfo", {}), 0},
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    EXPECT_EQ(Load(model, ChunkFileOf(kStdModelFileType, material + c.record)), c.result) << c.what;
    EXPECT_NE(model.m_libMaterial.FindMaterial(u"m"), nullptr) << c.what;
  }
}

TEST_F(StdModelBonesTest, AnInstanceReadsItsPosesIntoTheMaster) {
  S3DModelBuffer source;
  BuildSkinned(source);
  const Bytes bytes = Save(source);
  S3DModelBuffer master;
  // Declared after the master, so the instance is destroyed before the model it refers to.
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master), 0);
  ASSERT_EQ(Load(instance, bytes), 0);
  EXPECT_EQ(master.m_libPose.GetPoseCount(), 1u);
  // The instance's own library stays empty; its lookup by name still succeeds because it goes on
  // to the master's.
  EXPECT_EQ(instance.m_libPose.GetPoseCount(), 0u);
  EXPECT_NE(instance.m_libPose.FindPose(u"wave", false), nullptr) << "found through the parent";
  EXPECT_EQ(master.m_mapMarker.GetLength(), 1u);
  instance.ClearBuffer();
  master.ClearBuffer();
  EXPECT_EQ(master.m_libPose.GetPoseCount(), 0u) << "clearing empties the pose library";
}

TEST_F(StdModelBonesTest, DamagedBoneFilesLoadOrFailWithoutHarm) {
  S3DModelBuffer model;
  BuildSkinned(model);
  ExpectDamagedBytesLoadOrFail(
      Save(model),
      [](const Bytes& bytes) {
        // A new model for each damaged input, so nothing left by one load can affect the next.
        S3DModelBuffer target;
        return Load(target, bytes);
      },
      114, 2000, 512, 5);
}

}  // namespace s3d_std_model_bones_test

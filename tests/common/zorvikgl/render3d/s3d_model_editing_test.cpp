// Mesh editing of a model: merging, removal, group renaming and weight-map
// trimming, each checked whole on models built here: every triangle corner
// keeps its position, normal, texture coordinate, colour, bone weights and
// morph offsets, groups and poses keep naming the same meshes, and the
// model saved and loaded again is the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "model_file_test_support.h"
#include "model_test_support.h"

namespace s3d_model_editing_test {

using namespace ZorvikGL;
using model_file_test::Bytes;

// One mesh of count vertices whose attributes all tell the vertex apart:
// position (base + i, i % 3, base), normal up, texture coordinate
// (base + i, 2i), colour (base + i, i).
int AddMesh(S3DModelBuffer& model, S3DMaterial* material, unsigned count, float base, bool colours = true) {
  // Returns what AddIndexedTriangleList returns, which is 0 on success in every test here and not
  // an index. The caller has to know the new mesh's number from the order in which it adds meshes.
  std::vector<S3DVertexPosition> v, n;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> c;
  for (unsigned i = 0; i < count; ++i) {
    v.push_back({base + float(i), float(i % 3), base, 1.0f});
    n.push_back({0.0f, 0.0f, 1.0f, 0.0f});
    uv.push_back({base + float(i), 2.0f * float(i)});
    // For base 200 and i = 3 the pair is (203, 3). Bases lie further apart than the vertex counts,
    // so no two meshes of one model share an x position or an rgbMul value, and a corner taken
    // from the wrong mesh shows up.
    c.push_back({uint32_t(base) + i, i});
  }
  const auto indices = model_test::Fan(count);
  // Passing null for colours leaves the mesh without a colour array, which is how the colour tests
  // build their colourless meshes.
  return model.AddIndexedTriangleList(material, 0, unsigned(indices.size() / 3), count, v.data(), n.data(),
                                      uv.data(), colours ? c.data() : nullptr, indices.data());
}

// A strip of triangleCount triangles over new vertices.
int AddStrip(S3DModelBuffer& model, S3DMaterial* material, unsigned triangleCount, float base) {
  // Vertices zigzag between the rows y = 0 and y = 1. Four triangles need six vertices: (base, 0),
  // (base, 1), (base + 1, 0) and so on up to (base + 2, 1). The strip gets no texture coordinates,
  // colours or explicit indices.
  std::vector<S3DVertexPosition> v, n;
  for (unsigned i = 0; i < triangleCount + 2; ++i) {
    v.push_back({base + float(i / 2), float(i % 2), 0.0f, 1.0f});
    n.push_back({0.0f, 0.0f, 1.0f, 0.0f});
  }
  return model.AddTriangleStrip(material, 0, triangleCount, v.data(), n.data(), nullptr, nullptr);
}

// Adds one bone with weights for the model-wide vertices from first onwards and a single matrix
// record for mesh. Here first counts from the start of the shared vertex array, not from the start
// of the mesh, so a caller adds up the vertices of the meshes in front.
S3DModelBoneSpace* AddBone(S3DModelBuffer& model, const char16_t* name, const std::vector<float>& weights,
                           uint32_t first, int32_t mesh) {
  auto* bone = new S3DModelBoneSpace;
  // The bone is entered twice: by name in the map, where the tests and Corners look it up, and as
  // a child space of the bone root.
  model.m_mapBone.Insert(name, bone);
  model.GetBoneRoot().AddChildSpace(bone);
  bone->SetWeights(&model, first, first, uint32_t(weights.size()), weights.data());
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  bone->SetMeshMatrices(mesh, identity, identity);
  model.UpdateBoneNames();
  return bone;
}

// A morph target over the vertices of mesh: offsets (1, i, 0).
void AddMorph(S3DModelBuffer& model, unsigned mesh, const char16_t* name) {
  // The offsets are stored once in the model's map under name, while the mesh lists only the name.
  // Both halves are needed, because Corners goes from the mesh's names to the map and skips a name
  // that it doesn't find there.
  S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(mesh);
  auto* target = new S3DModelBuffer::MeshVertices;
  target->countVertex = e->countVertex;
  for (unsigned i = 0; i < e->countVertex; ++i) {
    // Entry i belongs to the mesh's own vertex i, not to a model-wide one. The x offset of 1 keeps
    // entry 0 apart from zero padding, and the y offset of i tells the entries from each other.
    target->arrayVertex.Add({1.0f, float(i), 0.0f, 0.0f});
  }
  model.AddMorphMesh(name, target);
  e->arrayMorphTarget.Add(new SSystem::SString(name));
}

// Narrows each UTF-16 unit to one char, which is enough for the ASCII names used in these tests.
std::string Text(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

// Every triangle corner of mesh with all it carries (zero weights and zero
// morph offsets left out: a merge pads with them; texture coordinates left
// out on request).
std::vector<std::string> Corners(S3DModelBuffer& model, unsigned mesh, bool textureCoordinates = true) {
  // Each corner becomes one line of text, so two meshes compare with a single EXPECT_EQ and a
  // failure prints the corners that differ. Vertex numbers are left out on purpose: a merge or a
  // remapping may renumber vertices as long as each corner still shows the same data.
  std::vector<std::string> out;
  const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(mesh);
  for (uint32_t index : e->arrayIndex) {
    char text[256];
    // Indices count from the mesh's first vertex. Positions, normals and bone weights live in
    // model-wide ranges and need the mesh's start added, whereas texture coordinates, colours and
    // morph offsets are per-mesh arrays read with the bare index.
    const S3DVertexPosition* p = model.GetVertexAt(int64_t(e->iFirstVertex) + index);
    const S3DVertexPosition* n = model.GetNormalAt(int64_t(e->iFirstNormal) + index);
    // A missing normal prints as -9, which no normal built here contains, so losing the normals
    // changes the text. The %g format keeps six significant digits, so smaller differences go
    // unnoticed.
    std::snprintf(text, sizeof text, "p %g %g %g n %g %g %g", p->x, p->y, p->z, n != nullptr ? n->z : -9.0f,
                  n != nullptr ? n->x : -9.0f, n != nullptr ? n->y : -9.0f);
    std::string corner = text;
    if (textureCoordinates && index < e->arrayUV.GetLength()) {
      std::snprintf(text, sizeof text, " uv %g %g", e->arrayUV[index].x, e->arrayUV[index].y);
      corner += text;
    }
    if (index < e->arrayColor.GetLength()) {
      std::snprintf(text, sizeof text, " c %x %x", e->arrayColor[index].rgbMul, e->arrayColor[index].rgbAdd);
      corner += text;
    }
    // Bones are written in map order, so texts taken before and after an edit match only while
    // that order stays the same.
    for (unsigned b = 0; b < model.m_mapBone.GetLength(); ++b) {
      const float w = model.m_mapBone.GetValueAt(b)->m_mapWeight.GetWeight(uint32_t(e->iFirstVertex) + index);
      if (w != 0.0f) {
        std::snprintf(text, sizeof text, " w %s %g", Text(model.m_mapBone.GetKeyAt(b).GetString()).c_str(), w);
        corner += text;
      }
    }
    for (const SSystem::SString* name : e->arrayMorphTarget) {
      const int found = model.m_mapMorphMesh.Find(name->GetString());
      const S3DModelBuffer::MeshVertices* t = found >= 0 ? model.m_mapMorphMesh.GetValueAt(unsigned(found)) : nullptr;
      // The length check lets a target shorter than its mesh count as having no offset for the
      // remaining vertices.
      if (t != nullptr && index < t->arrayVertex.GetLength() &&
          (t->arrayVertex[index].x != 0.0f || t->arrayVertex[index].y != 0.0f)) {
        std::snprintf(text, sizeof text, " m %s %g %g", Text(name->GetString()).c_str(), t->arrayVertex[index].x,
                      t->arrayVertex[index].y);
        corner += text;
      }
    }
    out.push_back(corner);
  }
  return out;
}

// Takes a by value so that the caller's list survives. The order of the arguments states the
// expected order of triangles in a merged mesh, with the receiving mesh first.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A copy, so that indices taken before an edit can still be compared once the mesh entry has
// changed or gone.
std::vector<uint32_t> Indices(const S3DModelBuffer::MeshEntry* e) {
  return std::vector<uint32_t>(e->arrayIndex.begin(), e->arrayIndex.end());
}

// Saved, loaded into a new model and saved again: the same bytes.
void ExpectSameAfterReload(S3DModelBuffer& model) {
  const Bytes saved = model_file_test::Save(model);
  S3DModelBuffer loaded;
  // A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
  ASSERT_EQ(model_file_test::Load(loaded, saved), 0);
  // Comparing the second save with the first covers everything the file format stores without
  // naming each field. Something that the saving itself leaves out would go unnoticed, which is
  // why the tests also check the live model.
  EXPECT_EQ(model_file_test::Save(loaded), saved);
}

// C (5 vertices, material 2) in front of A (20) and B (10) of material 1;
// bones weight C, A and B; B has a morph target; groups "c", "a", "b".
struct ThreeMeshes {
  // Vertex runs are C 0 to 4, A 5 to 24 and B 25 to 34. C stands in front so that neither merged
  // mesh starts at vertex 0 or mesh 0, where a forgotten offset would stay hidden.
  S3DModelBuffer model;
  S3DMaterial* one = new S3DMaterial;
  S3DMaterial* two = new S3DMaterial;

  ThreeMeshes() {
    model.m_libMaterial.AddMaterial(u"one", one);
    model.m_libMaterial.AddMaterial(u"two", two);
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and can't
    // be used in a constructor.
    EXPECT_EQ(AddMesh(model, two, 5, 100.0f), 0);
    EXPECT_EQ(AddMesh(model, one, 20, 200.0f), 0);
    EXPECT_EQ(AddMesh(model, one, 10, 300.0f), 0);
    AddBone(model, u"hip", std::vector<float>(5, 0.25f), 0, 0);
    std::vector<float> legA(20), legB(10);
    // legA runs from 0.01 to 0.20 and legB from 0.50 to 0.59, so each vertex of A and B has a
    // weight of its own and a shift by even one vertex changes the corner texts.
    for (unsigned i = 0; i < 20; ++i) legA[i] = 0.01f * float(i + 1);
    for (unsigned i = 0; i < 10; ++i) legB[i] = 0.5f + 0.01f * float(i);
    AddBone(model, u"legA", legA, 5, 1);
    // B's run starts at 25, after C's 5 and A's 20 vertices.
    AddBone(model, u"legB", legB, 25, 2);
    AddMorph(model, 2, u"bend");
    // A group is given as its first mesh and its mesh count, so {1, 1, {}} names mesh 1 alone.
    model.m_mapMeshGroup.Insert(u"c", {0, 1, {}});
    model.m_mapMeshGroup.Insert(u"a", {1, 1, {}});
    model.m_mapMeshGroup.Insert(u"b", {2, 1, {}});
    model.RebuildRenderBuffer();
  }
};

TEST(ModelEditing, MergeKeepsEveryCornerWeightAndMorphOffset) {
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  // All snapshots have to be taken before the merge, which rewrites the mesh entries and the
  // vertex numbers they are read from.
  const auto c = Corners(model, 0), a = Corners(model, 1), b = Corners(model, 2);
  const uint32_t trianglesA = model.GetMeshEntry(1)->countPrimitive, trianglesB = model.GetMeshEntry(2)->countPrimitive;
  const auto indicesB = Indices(model.GetMeshEntry(2));

  // The first listed mesh receives the others: B's triangles go into A, which keeps its number 1
  // and its start at vertex 5.
  const unsigned list[] = {1, 2};
  ASSERT_EQ(model.MergeMeshes(list, 2), 0);
  ASSERT_EQ(model.GetMeshEntryCount(), 2u);
  EXPECT_EQ(model_test::DeviceMeshCount(model), 2u) << "the device got the merged model";
  const S3DModelBuffer::MeshEntry* merged = model.GetMeshEntry(1);
  EXPECT_EQ(model.GetMeshEntry(0)->iFirstVertex, 0) << "C keeps its vertices";
  EXPECT_EQ(merged->iFirstVertex, 5);
  EXPECT_EQ(merged->countVertex, 30u);
  EXPECT_EQ(merged->countPrimitive, trianglesA + trianglesB);
  std::vector<uint32_t> shifted;
  for (uint32_t x : indicesB) shifted.push_back(x + 20);
  const auto all = Indices(merged);
  // Only the tail of the merged index list is compared here. An index 0 of B must now read 20,
  // since A's vertices take 0 to 19 of the merged run.
  EXPECT_EQ(std::vector<uint32_t>(all.end() - std::ptrdiff_t(shifted.size()), all.end()), shifted)
      << "B's indices follow A's 20 vertices";
  EXPECT_EQ(Corners(model, 0), c);
  EXPECT_EQ(Corners(model, 1), Join(a, b));

  const int bend = model.m_mapMorphMesh.Find(u"bend");
  ASSERT_GE(bend, 0);
  const S3DModelBuffer::MeshVertices* target = model.m_mapMorphMesh.GetValueAt(unsigned(bend));
  EXPECT_EQ(target->countVertex, 30u) << "padded to the merged run";
  // Entries 0 to 19 stand for A's vertices, which had no such target, so entry 19 is the last
  // padded one and entry 20 is B's old entry 0 with its x offset of 1.
  EXPECT_EQ(target->arrayVertex[19].x, 0.0f);
  EXPECT_EQ(target->arrayVertex[20].x, 1.0f) << "shifted by A's 20 vertices";
  EXPECT_EQ(merged->FindMorphTarget(u"bend"), 0);

  // legB had matrices for B only: it gets them for the merged mesh too.
  const S3DModelBoneSpace* legB = model.m_mapBone.GetAs(u"legB");
  // One record is expected, not two: the matrices for mesh 2 must not linger beside those for mesh
  // 1, as mesh 2 no longer exists.
  ASSERT_EQ(legB->m_arrayMeshMatrix.GetLength(), 1u);
  EXPECT_EQ(legB->m_arrayMeshMatrix[0].mesh, 1) << "B's record was renumbered away with B";
  EXPECT_EQ(model.m_mapMeshGroup.Find(u"b"), -1) << "B's single-mesh group went with B";
  ExpectSameAfterReload(model);
}

// The texel a texture shows at each texture coordinate of mesh (in texels,
// the texture repeated).
std::vector<uint32_t> Texels(S3DModelBuffer& model, unsigned mesh, ZGLImageObject* texture) {
  // Gives one texel for each vertex rather than for each corner, in the order of the mesh's
  // texture coordinates, so the lists before and after a material merge line up entry by entry.
  ZGLImageInfo info{};
  texture->GetImageInfo(&info);
  std::vector<uint32_t> texels;
  for (const S2DVector& uv : model.GetMeshEntry(mesh)->arrayUV) {
    const int x = int(uv.x) % info.width, y = int(uv.y) % info.height;
    // The remainder of a negative number is zero or negative in C++, so the size is added and the
    // remainder taken again: with width 16, -3 gives -3, then 13. A coordinate of 309 gives 5
    // directly.
    texels.push_back(model_test::TexelAt(texture, (x + info.width) % info.width, (y + info.height) % info.height));
  }
  return texels;
}

TEST(ModelEditing, MaterialMergeKeepsEveryCornerWeightMorphOffsetAndTexel) {
  // The meshes' texture coordinates reach from (100, 0) to (309, 38): both
  // textures repeat across them. The reload writes and reads the atlas.
  ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZGLImageEncoderManager::RegisterDefaultEncoders();
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  // The two textures differ in size and pattern, so a coordinate moved with the wrong texture's
  // size or placed in the wrong part of the atlas is likely to read another texel.
  model_test::GiveTexture(f.one, 0, model_test::PatternTexture(model, u"t1", 16, 16, 1), textureDiffusion);
  model_test::GiveTexture(f.two, 0, model_test::PatternTexture(model, u"t2", 8, 4, 2), textureDiffusion);
  std::vector<std::vector<std::string>> corners;
  std::vector<std::vector<uint32_t>> texels;
  for (unsigned mesh = 0; mesh < 3; ++mesh) {
    // Texture coordinates are left out of these texts because the merge has to rewrite them for
    // the atlas. The texels they point at are compared instead.
    corners.push_back(Corners(model, mesh, false));
    texels.push_back(Texels(model, mesh, model.GetMeshEntry(mesh)->material->frontTextures[0].pImage));
  }
  S3DMaterial* both[] = {f.one, f.two};
  ASSERT_EQ(model.MergeMaterials(both, 2, u"atlas_", nullptr), 0);
  // Read again from the first listed material, which is the one that all three meshes use after
  // the merge and whose texture slot now holds the atlas.
  ZGLImageObject* atlas = f.one->frontTextures[0].pImage;
  ASSERT_NE(atlas, nullptr);
  ZGLImageInfo info{};
  atlas->GetImageInfo(&info);
  for (unsigned mesh = 0; mesh < 3; ++mesh) {
    SCOPED_TRACE(mesh);
    EXPECT_EQ(model.GetMeshEntry(mesh)->material, f.one);
    EXPECT_EQ(Corners(model, mesh, false), corners[mesh]) << "positions, weights and morph offsets stay";
    for (const S2DVector& uv : model.GetMeshEntry(mesh)->arrayUV) {
      // This check has to stand beside the texel comparison, because Texels wraps coordinates
      // around the image and would hide one that lies outside the atlas.
      ASSERT_TRUE(uv.x >= 0 && uv.y >= 0 && uv.x < info.width && uv.y < info.height) << uv.x << "," << uv.y;
    }
    EXPECT_EQ(Texels(model, mesh, atlas), texels[mesh]) << "every corner samples the texel it sampled";
  }
  ExpectSameAfterReload(model);
}

TEST(ModelEditing, RefusedMergeChangesNothing) {
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  // The strip becomes mesh 3 and shares its material with A and B, so the only reason to refuse
  // the lists below is C's material.
  ASSERT_EQ(AddStrip(model, f.one, 4, 400.0f), 0);
  const Bytes before = model_file_test::Save(model);
  const struct {
    const char* what;
    std::vector<unsigned> list;
  } cases[] = {
      {"another material after a strip", {3, 1, 0}},
      {"another material first", {0, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model.MergeMeshes(c.list.data(), unsigned(c.list.size())), 1);
    EXPECT_EQ(model.GetMeshEntry(3)->typePrimitive, uint32_t(primitiveTriangleStrip)) << "the strip is no list yet";
    EXPECT_EQ(model_file_test::Save(model), before);
  }
  // Index 99 doesn't exist and the second 1 repeats the first, which leaves mesh 1 alone. That
  // counts as success with nothing done, unlike the material mismatch above, which returns 1.
  const unsigned skipped[] = {1, 99, 1};
  EXPECT_EQ(model.MergeMeshes(skipped, 3), 0) << "invalid and repeated indices leave one mesh: nothing to merge";
  EXPECT_EQ(model_file_test::Save(model), before);
}

TEST(ModelEditing, StripsBecomeListsInStripOrder) {
  S3DModelBuffer model;
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"m", material);
  ASSERT_EQ(AddMesh(model, material, 3, 0.0f, false), 0);
  ASSERT_EQ(AddStrip(model, material, 4, 10.0f), 0);
  // The lambda is called on the spot, so the strip's corners are read before the merge removes
  // mesh 1.
  const auto stripCorners = [&] {
    std::vector<std::string> out;
    const S3DVertexPosition* p = model.GetVertexAt(model.GetMeshEntry(1)->iFirstVertex);
    // The strip is written out as triangles, with the last two corners of every second one
    // swapped: strip vertices 1, 2, 3 are listed as 1, 3, 2. This keeps all triangles facing the
    // same way.
    for (uint32_t x : {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}) {
      char text[64];
      std::snprintf(text, sizeof text, "%g %g", p[x].x, p[x].y);
      out.push_back(text);
    }
    return out;
  }();
  ASSERT_EQ(model.MergeMeshesByMaterial(material), 0);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(0);
  EXPECT_EQ(e->typePrimitive, uint32_t(primitiveTriangle));
  // One triangle from the first mesh and four from the strip.
  EXPECT_EQ(e->countPrimitive, 5u);
  // The first three indices belong to the receiving mesh. The others are the strip's list from
  // above with 3 added to each, for the three vertices in front: 1, 3, 2 becomes 4, 6, 5.
  EXPECT_EQ(std::vector<uint32_t>(e->arrayIndex.begin() + 3, e->arrayIndex.end()),
            (std::vector<uint32_t>{3, 4, 5, 4, 6, 5, 5, 6, 7, 6, 8, 7}));
  std::vector<std::string> corners;
  for (unsigned k = 3; k < e->arrayIndex.GetLength(); ++k) {
    const S3DVertexPosition* p = model.GetVertexAt(e->iFirstVertex + int32_t(e->arrayIndex[k]));
    char text[64];
    std::snprintf(text, sizeof text, "%g %g", p->x, p->y);
    corners.push_back(text);
  }
  EXPECT_EQ(corners, stripCorners);
  ExpectSameAfterReload(model);
}

// Texture coordinates and colours are per-mesh arrays read with the vertex index. If one mesh
// lacks an array that the other has, the gap must be filled, or the second mesh's entries would
// slide onto the first mesh's vertices.
TEST(ModelEditing, MergedColoursAndTextureCoordinatesLineUp) {
  const struct {
    const char* what;
    bool firstColours, secondColours;
    bool expectColours;
  } cases[] = {
      {"colourless first", false, true, true},
      {"colourless second", true, false, true},
      {"both colourless", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelBuffer model;
    auto* material = new S3DMaterial;
    model.m_libMaterial.AddMaterial(u"m", material);
    ASSERT_EQ(AddMesh(model, material, 4, 0.0f, c.firstColours), 0);
    ASSERT_EQ(AddMesh(model, material, 3, 10.0f, c.secondColours), 0);
    ASSERT_EQ(model.MergeMeshesByMaterial(material), 0);
    const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(0);
    ASSERT_EQ(e->countVertex, 7u);
    EXPECT_EQ(e->arrayUV.GetLength(), 7u);
    EXPECT_EQ(e->arrayUV[4].x, 10.0) << "the second mesh's coordinates follow the first's";
    // The array covers all 4 + 3 vertices as soon as either mesh has colours, and stays empty when
    // neither has.
    EXPECT_EQ(e->arrayColor.GetLength(), c.expectColours ? 7u : 0u);
    if (c.expectColours) {
      // The first vertex of the colourless mesh: 4 when that is the second mesh, since the first
      // has vertices 0 to 3, and otherwise 0.
      const unsigned white = c.firstColours ? 4 : 0;
      EXPECT_EQ(e->arrayColor[white].rgbMul, 0xFFFFFFFFu);
      EXPECT_EQ(e->arrayColor[white].rgbAdd, 0u);
    }
  }
}

// Pose entries are keyed by group name. Group "b" disappears together with mesh B, so its entry
// has to move to the group of the receiving mesh or the pose would stop driving the morph target.
TEST(ModelEditing, MergeCarriesPoseEntriesOfTheMergedGroups) {
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  auto* pose = new S3DModelPose;
  auto* morph = new S3DModelPose::Morphing;
  morph->targets.Add(new SSystem::SString(u"bend"));
  morph->weights.Add(0.5f);
  // Only "b" gets an entry, so whatever is found under "a" after the merge can only have come from
  // there.
  pose->SetMorphing(u"b", morph);
  model.m_libPose.AddPose(u"walk", pose);
  const unsigned list[] = {1, 2};
  ASSERT_EQ(model.MergeMeshes(list, 2), 0);
  EXPECT_EQ(pose->FindMorphing(u"b"), nullptr);
  const S3DModelPose::Morphing* merged = pose->FindMorphing(u"a");
  ASSERT_NE(merged, nullptr) << "B's entry went to A's group";
  EXPECT_EQ(merged->targets.GetLength(), 1u);
}

TEST(ModelEditing, RemovalRenumbersBonesGroupsAndKeepsArrays) {
  S3DModelBuffer model;
  for (unsigned i = 0; i < 5; ++i) {
    ASSERT_EQ(AddMesh(model, nullptr, 3, float(10 * i)), 0);
  }
  S3DModelBoneSpace* bone = AddBone(model, u"b", std::vector<float>(3, 0.5f), 0, 0);
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  // Together with the record made by AddBone the bone now has matrices for meshes 0, 2, 3 and 4,
  // which are one before the removed mesh, the mesh itself and two behind it.
  for (int32_t mesh : {2, 3, 4}) {
    bone->SetMeshMatrices(mesh, identity, identity);
  }
  model.m_mapMeshGroup.Insert(u"two", {2, 1, {}});
  // The four groups cover the possible positions: "two" is exactly the removed mesh, "span" holds
  // meshes 1 to 3 around it, "four" lies behind it and "zero" holds meshes 0 and 1 before it.
  model.m_mapMeshGroup.Insert(u"span", {1, 3, {}});
  model.m_mapMeshGroup.Insert(u"four", {4, 1, {}});
  model.m_mapMeshGroup.Insert(u"zero", {0, 2, {}});
  const auto last = Corners(model, 4);
  const unsigned vertices = model.GetVertexArrayLength();

  model.RemoveMesh(2);
  ASSERT_EQ(model.GetMeshEntryCount(), 4u);
  std::vector<int32_t> records;
  for (const S3DModelBoneEntry& r : bone->m_arrayMeshMatrix) records.push_back(r.mesh);
  // The record for mesh 2 goes, while 3 and 4 become 2 and 3. The 2 seen here is therefore the old
  // mesh 3.
  EXPECT_EQ(records, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(model.m_mapMeshGroup.Find(u"two"), -1);
  const S3DModelBuffer::MeshGroup span = model.m_mapMeshGroup.GetAs(u"span");
  EXPECT_EQ(span.iFirstMesh, 1u);
  // Meshes 1 to 3 lose the middle one, so the group keeps its start and shrinks from three to two.
  EXPECT_EQ(span.countMesh, 2u);
  EXPECT_EQ(model.m_mapMeshGroup.GetAs(u"four").iFirstMesh, 3u);
  EXPECT_EQ(model.m_mapMeshGroup.GetAs(u"zero").countMesh, 2u) << "a group before the mesh is left alone";
  // Removing a mesh leaves its vertices in the shared array, so the other meshes keep their first
  // vertex and the bone weights need no shift.
  EXPECT_EQ(model.GetVertexArrayLength(), vertices);
  // The old mesh 4 is now mesh 3 and must read exactly as before.
  EXPECT_EQ(Corners(model, 3), last);

  model.RemoveMesh(99);
  EXPECT_EQ(model.GetMeshEntryCount(), 4u) << "an index past the meshes changes nothing";
}

TEST(ModelEditing, RenamingAGroupRenamesExactlyThePosesEntries) {
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  auto* withEntry = new S3DModelPose;
  // One pose has entries for "a" of both kinds plus one for another group; the second pose has
  // nothing for "a". Together they show that the rename moves both kinds, leaves other groups
  // alone and creates no entry where there was none.
  withEntry->SetMorphing(u"a", new S3DModelPose::Morphing);
  withEntry->SetMeshSelector(u"a", new S3DModelPose::MeshSelector);
  withEntry->SetMorphing(u"c", new S3DModelPose::Morphing);
  auto* without = new S3DModelPose;
  without->SetMorphing(u"c", new S3DModelPose::Morphing);
  model.m_libPose.AddPose(u"with", withEntry);
  model.m_libPose.AddPose(u"without", without);
  const Bytes before = model_file_test::Save(model);

  const struct {
    const char16_t* from;
    // In turn: the new name belongs to another group, the old name doesn't exist, and both names
    // are the same.
    const char16_t* to;
  } refused[] = {{u"a", u"b"}, {u"missing", u"x"}, {u"a", u"a"}};
  for (const auto& r : refused) {
    EXPECT_EQ(model.RenameMeshGroup(r.from, r.to), 1);
  }
  EXPECT_EQ(model_file_test::Save(model), before) << "a refused rename changes nothing";

  ASSERT_EQ(model.RenameMeshGroup(u"a", u"arm"), 0);
  EXPECT_EQ(model.m_mapMeshGroup.Find(u"a"), -1);
  EXPECT_EQ(model.m_mapMeshGroup.GetAs(u"arm").iFirstMesh, 1u);
  EXPECT_EQ(withEntry->FindMorphing(u"a"), nullptr);
  EXPECT_NE(withEntry->FindMorphing(u"arm"), nullptr);
  EXPECT_NE(withEntry->FindMeshSelector(u"arm"), nullptr);
  EXPECT_NE(withEntry->FindMorphing(u"c"), nullptr);
  EXPECT_EQ(without->FindMorphing(u"arm"), nullptr);
  EXPECT_NE(without->FindMorphing(u"c"), nullptr);
}

TEST(ModelEditing, TrimmingKeepsWholeMeshRunsAndDropsStaleRecords) {
  S3DModelBuffer model;
  ASSERT_EQ(AddMesh(model, nullptr, 6, 0.0f), 0);
  ASSERT_EQ(AddMesh(model, nullptr, 6, 10.0f), 0);
  std::vector<float> weights(12, 0.0f);
  // Mesh 1 owns vertices 6 to 11, so cutting the map down to its nonzero weights alone would leave
  // just vertex 8. The map must still cover the whole run of a mesh that it touches.
  weights[8] = 1.0f;  // only inside mesh 1
  S3DModelBoneSpace* bone = AddBone(model, u"b", weights, 0, 1);
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  // The model has only meshes 0 and 1, so a record for mesh 7 refers to nothing.
  bone->SetMeshMatrices(7, identity, identity);
  auto* empty = AddBone(model, u"empty", std::vector<float>(12, 0.0f), 0, 0);

  model.TrimBoneWeightMaps();
  EXPECT_EQ(bone->m_mapWeight.GetFirst(), 6u) << "widened to mesh 1's run";
  EXPECT_EQ(bone->m_mapWeight.GetCount(), 6u);
  EXPECT_EQ(bone->m_mapWeight.GetWeight(8), 1.0f);
  ASSERT_EQ(bone->m_arrayMeshMatrix.GetLength(), 1u) << "the record of a missing mesh goes";
  EXPECT_EQ(bone->m_arrayMeshMatrix[0].mesh, 1);
  EXPECT_EQ(empty->m_mapWeight.GetCount(), 0u) << "an emptied map stays empty";
}

// Each step starts from what the previous one left behind, so an offset, group or weight that an
// earlier edit got slightly wrong shows up in a later comparison.
TEST(ModelEditing, EditsInARowKeepTheModelWhole) {
  ThreeMeshes f;
  S3DModelBuffer& model = f.model;
  // The meshes are now C, A, B, D and E, with 5, 20, 10, 7 and 4 vertices. D shares the material
  // of A and B, and E that of C.
  ASSERT_EQ(AddMesh(model, f.one, 7, 500.0f), 0);
  ASSERT_EQ(AddMesh(model, f.two, 4, 600.0f), 0);
  model.m_mapMeshGroup.Insert(u"d", {3, 1, {}});
  const auto c = Corners(model, 0), a = Corners(model, 1), b = Corners(model, 2), d = Corners(model, 3),
             e = Corners(model, 4);

  ASSERT_EQ(model.MergeMeshesByMaterial(f.one), 0);  // A, B and D into A
  ASSERT_EQ(model.GetMeshEntryCount(), 3u);
  EXPECT_EQ(Corners(model, 0), c);
  EXPECT_EQ(Corners(model, 1), Join(Join(a, b), d));
  // E was mesh 4 and moves to 2, because B and D are gone from in front of it.
  EXPECT_EQ(Corners(model, 2), e);
  ExpectSameAfterReload(model);

  model.RemoveMesh(0);
  ASSERT_EQ(model.GetMeshEntryCount(), 2u);
  EXPECT_EQ(Corners(model, 0), Join(Join(a, b), d));
  // With C removed the merged mesh is mesh 0, and its group has to follow.
  EXPECT_EQ(model.m_mapMeshGroup.GetAs(u"a").iFirstMesh, 0u);
  ASSERT_EQ(model.RenameMeshGroup(u"a", u"legs"), 0);

  // List order decides who receives, not mesh order: E is mesh 1 but listed first, so its corners
  // lead the result.
  const unsigned list[] = {1, 0};
  EXPECT_EQ(model.MergeMeshes(list, 2), 1) << "E's material differs";
  model.GetMeshEntry(1)->material = f.one;
  ASSERT_EQ(model.MergeMeshes(list, 2), 0) << "E receives the legs";
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  EXPECT_EQ(Corners(model, 0), Join(e, Join(Join(a, b), d)));
  EXPECT_EQ(model.m_mapMeshGroup.Find(u"legs"), -1) << "the legs' group went with their mesh";
  // RemoveMesh left C's 5 vertices in the array; the merge that follows keeps only the 41 still in
  // use.
  EXPECT_EQ(model.GetVertexArrayLength(), 4u + 20 + 10 + 7) << "C's vertices went with nothing left to use them";
  ExpectSameAfterReload(model);
}

}  // namespace s3d_model_editing_test

namespace s3d_model_editing_test {

// Shift moves entry i to i + offset in a run of length entries, fills the gaps with zeros and
// drops what falls outside. With offset 2 and length 6 the values 1, 2, 3 land at 2, 3 and 4; with
// offset -2 and length 2 only the 3 stays, at 0.
TEST(ModelEditing, MorphTargetShiftMovesEveryArrayItHolds) {
  const struct {
    const char* what;
    int64_t offset;
    uint32_t length;
    std::vector<float> expected;  // x of the positions
  } cases[] = {
      {"padded behind", 0, 5, {1, 2, 3, 0, 0}},
      {"moved and padded", 2, 6, {0, 0, 1, 2, 3, 0}},
      {"front dropped", -2, 2, {3, 0}},
      {"everything dropped", -9, 2, {0, 0}},
      {"cut short", 1, 2, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelBuffer::MeshVertices target;
    target.countVertex = 3;
    for (float x : {1.0f, 2.0f, 3.0f}) {
      target.arrayVertex.Add({x, 0, 0, 0});
      // Positions and weights get the same numbers, so one expected list serves for both arrays.
      target.arrayWeight.Add(x);
    }
    target.Shift(c.offset, c.length);
    EXPECT_EQ(target.countVertex, c.length);
    std::vector<float> xs, weights;
    for (const S3DVertexPosition& p : target.arrayVertex) xs.push_back(p.x);
    for (float w : target.arrayWeight) weights.push_back(w);
    EXPECT_EQ(xs, c.expected);
    EXPECT_EQ(weights, c.expected);
    EXPECT_EQ(target.arrayNormal.GetLength(), 0u) << "an empty array stays empty";
  }
}

// The map gives each old vertex its new number, with -1 for a dropped one. The two counts after it
// are the number of old vertices, 7, and of new ones, 3.
TEST(ModelEditing, RemappingDropsVerticesAndTheirWeights) {
  S3DModelBuffer model;
  ASSERT_EQ(AddMesh(model, nullptr, 4, 0.0f), 0);
  ASSERT_EQ(AddMesh(model, nullptr, 3, 10.0f), 0);
  S3DModelBoneSpace* first = AddBone(model, u"first", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0);
  // This bone's map also spans the first mesh with zeros, so its nonzero part has to move from
  // vertices 4 to 6 down to 0 to 2.
  S3DModelBoneSpace* second = AddBone(model, u"second", {0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f}, 0, 1);
  const auto corners = Corners(model, 1);
  // The first mesh's vertices go; the second's move to the front.
  const int32_t map[] = {-1, -1, -1, -1, 0, 1, 2};
  model.RemapVertices(map, 7, 3);
  EXPECT_EQ(model.GetVertexArrayLength(), 3u);
  EXPECT_EQ(model.GetMeshEntry(0)->countVertex, 0u) << "a mesh without vertices is emptied";
  EXPECT_EQ(model.GetMeshEntry(0)->arrayIndex.GetLength(), 0u);
  EXPECT_EQ(model.GetMeshEntry(1)->iFirstVertex, 0);
  EXPECT_EQ(Corners(model, 1), corners);
  EXPECT_EQ(first->m_mapWeight.GetCount(), 0u) << "weights of dropped vertices land on no other vertex";
  EXPECT_EQ(second->m_mapWeight.GetFirst(), 0u);
  // Old vertex 6 became vertex 2 and brought its weight of 0.75 along.
  EXPECT_EQ(second->m_mapWeight.GetWeight(2), 0.75f);
}

// A model that records the position and weight streams its morph targets
// hand over (null ones as empty).
class MorphRecordingModel : public S3DModelBuffer {
 public:
  // Both overrides note what they are handed and then call the base class, so the model behaves as
  // usual while the test sees the data that ApplyMorphTargets passes on.
  int SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount, const S3DVertexPosition* positions,
                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                            const S3DVertexColorPair* colors) override {
    handedPositions.clear();
    // Only y is kept, since AddMorph gives each vertex its own y offset and the same x.
    for (uint32_t k = 0; positions != nullptr && k < vertexCount; ++k) handedPositions.push_back(positions[k].y);
    return S3DModelBuffer::SetMorphingTargetMesh(mesh, target, vertexCount, positions, normals, textureCoordinates,
                                                 colors);
  }
  int SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount, const float* weights) override {
    handedWeights.assign(weights, weights + vertexCount);
    return S3DModelBuffer::SetMorphingTargetWeight(mesh, target, vertexCount, weights);
  }
  // Each call replaces what was recorded, so these hold the streams of the latest call only. One
  // mesh with one target is all the test applies.
  std::vector<float> handedPositions, handedWeights;
};

TEST(ModelEditing, RemappingKeepsMorphTargetsWhole) {
  // A mesh of four vertices whose morph offsets are (1, i) with weight
  // 0.1 * (i + 1); one vertex goes.
  const struct {
    const char* what;
    int32_t map[4];
    std::vector<float> offsets, weights;  // y of the offsets, the weights
  } cases[] = {
      {"last dropped", {0, 1, 2, -1}, {0, 1, 2}, {0.1f, 0.2f, 0.3f}},
      {"middle dropped", {0, -1, 1, 2}, {0, 2, 3}, {0.1f, 0.3f, 0.4f}},
      {"reversed, first dropped", {-1, 2, 1, 0}, {3, 2, 1}, {0.4f, 0.3f, 0.2f}},
      {"mapped past the new count", {0, 1, 2, 7}, {0, 1, 2}, {0.1f, 0.2f, 0.3f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MorphRecordingModel model;
    // A mesh of the library's material: the model file holds no mesh without one.
    auto* material = new S3DMaterial;
    model.m_libMaterial.AddMaterial(u"m", material);
    ASSERT_EQ(AddMesh(model, material, 4, 0.0f), 0);
    AddMorph(model, 0, u"bend");
    S3DModelBuffer::MeshVertices* target = model.m_mapMorphMesh.GetAs(u"bend");
    // AddMorph fills only the offsets; the weights are added here, one for each of the four
    // vertices.
    for (float w : {0.1f, 0.2f, 0.3f, 0.4f}) target->arrayWeight.Add(w);

    model.RemapVertices(c.map, 4, 3);
    ASSERT_EQ(model.GetMeshEntry(0)->countVertex, 3u);
    // The pointer was fetched before the remapping, so these checks also rely on the target being
    // changed in place and not replaced by a new object.
    EXPECT_EQ(target->countVertex, 3u) << "the target's count follows its mesh";
    std::vector<float> offsets, weights;
    for (const S3DVertexPosition& p : target->arrayVertex) offsets.push_back(p.y);
    for (float w : target->arrayWeight) weights.push_back(w);
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(weights, c.weights) << "the weights move with their vertices";

    // Checked apart from the stored arrays, because the target's data must also reach the render
    // side with the new vertex count.
    model.ApplyMorphTargets();
    EXPECT_EQ(model.handedPositions, c.offsets) << "the morph still applies";
    EXPECT_EQ(model.handedWeights, c.weights);

    const Bytes saved = model_file_test::Save(model);
    S3DModelBuffer loaded;
    ASSERT_EQ(model_file_test::Load(loaded, saved), 0);
    const S3DModelBuffer::MeshVertices* kept = loaded.m_mapMorphMesh.GetAs(u"bend");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->countVertex, 3u);
    std::vector<float> keptOffsets, keptWeights;
    for (const S3DVertexPosition& p : kept->arrayVertex) keptOffsets.push_back(p.y);
    for (float w : kept->arrayWeight) keptWeights.push_back(w);
    EXPECT_EQ(keptOffsets, c.offsets) << "the morph survives saving";
    EXPECT_EQ(keptWeights, c.weights);
  }
}

// Divisions sit in a map of their own, keyed by group name just as the pose entries are, so a
// rename has to move this key as well or the group would lose its division.
TEST(ModelEditing, RenamingAGroupRenamesItsDivision) {
  ThreeMeshes f;
  f.model.m_mapMeshDivision.Insert(u"a", new S3DModelBuffer::MeshDivision);
  ASSERT_EQ(f.model.RenameMeshGroup(u"a", u"arm"), 0);
  EXPECT_EQ(f.model.m_mapMeshDivision.Find(u"a"), -1);
  EXPECT_GE(f.model.m_mapMeshDivision.Find(u"arm"), 0);
}

}  // namespace s3d_model_editing_test

// Storing the editable mesh in a mesh set: the blobs against an independent
// writer of their tables (mesh_patch_blob_writer.py), exact round trips,
// the exported triangulation, lazy rewriting, and sets that lie.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "support/python_script.h"

namespace mesh_storage_test {
namespace {

using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DMeshEditor;
using Patch = S3DMeshEditor::Patch;
using Mesh = S3DMeshBufferData::Mesh;
using Bytes = std::vector<uint8_t>;

// The writer's patch: 3 × 2 open grid at (c, l, 0), extra vertex 6 at
// (5, 5, 5) and triangle (0, 1, 6) of value -1, face 1 absent, face 0
// shifter 2, hard edges (0, 1), (1, 4), group {2, 6} of flags 1, weight
// i / 4 for vertex i in the editor's map "w0" (a bone map), layer 3.
Patch* SmallPatch(S3DMeshEditor& editor, const char16_t* name = u"small") {
  auto* p = new Patch(&editor.SeamSets());
  p->SetName(name);
  // Six grid vertices plus the extra one, but only the six grid faces: inserting the triangle
  // below adds face 6 itself.
  p->InsertVertices(0, 7);
  p->InsertFaces(0, 6);
  p->SetGridSize(3, 2);
  for (uint32_t i = 0; i < 6; ++i) {
    p->Positions()[i] = {float(i % 3), float(i / 3), 0};
  }
  p->Positions()[6] = {5, 5, 5};
  const uint32_t corners[3] = {0, 1, 6};
  EXPECT_TRUE(p->InsertTriangle(0, -1, corners));
  p->FaceMap()[1] = 0;
  p->FaceShifter()[0] = 2;
  p->EdgeSet().Add({0, 1});
  p->EdgeSet().Add({1, 4});
  const uint32_t group[2] = {2, 6};
  p->AddDegenerateGroup(1, group, 2);
  p->SetLayer(3);
  editor.InsertPatch(editor.GetPatchCount(), p);
  // Weight maps belong to the editor, so a second patch made in the same editor finds "w0" already
  // there and must not insert it again.
  if (editor.GetWeightMapCount() == 0) {
    editor.InsertWeightMap(0, u"w0");
    editor.GetWeightMapInfo(0).flags = 1;
  }
  for (uint32_t i = 0; i < 7; ++i) {
    // Has to follow both the insertion of the patch and the existence of a map, because a patch
    // has weights only for the maps of its editor. Vertex 3 gets 0.75 and vertex 6 gets 1.5.
    p->Weights()[i] = float(i) / 4;
  }
  return p;
}

// A missing blob and an empty one both give empty bytes, so a comparison with empty bytes cannot
// tell them apart.
Bytes BlobBytes(const Mesh& mesh, const char16_t* name) {
  const SSystem::SArray<uint8_t>* blob = mesh.FindBlob(name);
  return blob == nullptr ? Bytes{} : Bytes(blob->begin(), blob->end());
}

Bytes Written(S3DMeshBufferData& set) {
  uint32_t table = 0;
  // The size pass also fills in the table value that the write needs, so the two calls go together
  // and in this order.
  const uint64_t size = set.CalcBinarySize(table);
  Bytes bytes(size);
  EXPECT_EQ(set.WriteBinary(bytes.data(), size, table), 0);
  return bytes;
}

// A failed ASSERT in a helper leaves the helper, not the test that called it; the test goes on
// with whatever the set then holds.
void Reread(const Bytes& bytes, S3DMeshBufferData& into) { ASSERT_TRUE(into.ReadBinary(bytes.data(), bytes.size())); }

TEST(MeshEditorStorageTest, PatchBlobsMatchTheIndependentWriter) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/mesh_patch_blob_writer.py"), {}, output),
            0)
      << output;
  S3DMeshEditor editor;
  Patch* patch = SmallPatch(editor);
  S3DMeshBufferData set;
  Mesh& mesh = *set.AddMesh();
  // Exports the one patch directly instead of saving the editor; the map table has to be added by
  // a call of its own.
  patch->ExportMeshData(mesh);
  editor.WriteMeshInfo(mesh);

  std::istringstream lines(output);
  std::string line;
  unsigned blobs = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    // The script prints one item per line. "indices" is followed by decimal numbers; any other
    // name is a blob, followed by its bytes in hex.
    if (name == "indices") {
      std::vector<uint32_t> expected;
      for (uint32_t v; fields >> v;) {
        expected.push_back(v);
      }
      EXPECT_EQ(std::vector<uint32_t>(mesh.Indices().begin(), mesh.Indices().end()), expected);
      EXPECT_EQ(mesh.GetIndexCount(), expected.size());
      EXPECT_EQ(mesh.GetPrimitiveCount(), expected.size() / 3);
      continue;
    }
    std::string hex;
    fields >> hex;
    Bytes expected;
    // Two digits make a byte, so "10ff" gives 16 and 255. A lone "-" stands for an empty blob.
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
      expected.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    // Widens character by character, which is right only while blob names are plain ASCII.
    const std::u16string wide(name.begin(), name.end());
    EXPECT_EQ(BlobBytes(mesh, wide.c_str()), expected) << name;
    ++blobs;
  }
  // Without this count, a script that printed nothing would let the loop pass without a single
  // comparison.
  EXPECT_EQ(blobs, 8u);
  EXPECT_EQ(mesh.GetName(), u"small");
  EXPECT_EQ(mesh.GetPrimitiveType(), 4u);
  ASSERT_EQ(mesh.GetVertexCount(), 7u);
  EXPECT_EQ(mesh.Positions()[6].z, 5.0f);
  EXPECT_EQ(mesh.Colors()[3].rgbMul, 0xFFFFFFFFu);
}

// Two patches with every feature and a flagged seam across them.
void RichEditor(S3DMeshEditor& editor) {
  SmallPatch(editor, u"first");
  Patch* second = SmallPatch(editor, u"second");
  second->SetFlags(Patch::flagColumnsClosed | Patch::flagKeepNormals);
  second->Normals()[2] = {0, 0, 1};
  // With open lines no quad starts on the last line, so face 4 draws nothing here, yet its value
  // has to survive storage like that of a real quad.
  second->FaceMap()[4] = -1;
  second->FaceShifter()[5] = 1;
  second->TexCoords()[3] = {0.25f, 0.75f};
  second->Colors()[1] = {0x11223344u, 0x55667788u};
  editor.InsertWeightMap(1, u"colour");
  // Weights lie map after map, seven vertices each, so 7 + 5 is vertex 5 of map 1. The map must be
  // inserted before this slot exists.
  second->Weights()[7 + 5] = 0.5f;
  const S3DMeshEditor::PatchPoint seam[2] = {{editor.GetPatch(0), 5}, {second, 3}};
  ASSERT_EQ(editor.AddSeamSet(1, seam, 2), 0);
}

TEST(MeshEditorStorageTest, SaveLoadSaveGivesIdenticalBytesAndRestoresEverything) {
  S3DMeshEditor editor;
  RichEditor(editor);
  S3DMeshBufferData saved;
  editor.SaveMeshData(saved);
  EXPECT_FALSE(editor.IsModified());
  EXPECT_EQ(saved.GetVersion(), S3DMeshBufferData::versionEditable);
  ASSERT_EQ(saved.GetMeshCount(), 2u);
  const Bytes first = Written(saved);

  S3DMeshBufferData reread;
  Reread(first, reread);
  S3DMeshEditor loaded;
  loaded.LoadMeshData(reread);
  // A loaded editor has to be refreshed by whoever shows it, but holds nothing that still needs
  // saving.
  EXPECT_TRUE(loaded.IsUpdateNeeded());
  EXPECT_FALSE(loaded.IsModified());
  ASSERT_EQ(loaded.GetPatchCount(), 2u);
  const Patch& p = *loaded.GetPatch(1);
  EXPECT_EQ(p.GetName(), u"second");
  EXPECT_EQ(p.GetColumns(), 3u);
  EXPECT_EQ(p.GetLines(), 2u);
  EXPECT_EQ(p.GetFlags(), Patch::flagColumnsClosed | Patch::flagKeepNormals);
  EXPECT_EQ(p.GetLayer(), 3u);
  EXPECT_EQ(p.GetVertexCount(), 7u);
  EXPECT_EQ(p.GetTriangleCount(), 1u);
  EXPECT_EQ(p.Normals()[2].z, 1.0f);
  EXPECT_EQ(p.FaceMap()[4], -1);
  // Index 6 is the extra triangle, which follows the six grid faces in the map; its -1 is the
  // value given at insertion.
  EXPECT_EQ(p.FaceMap()[6], -1);
  EXPECT_EQ(p.FaceMap()[1], 0);
  EXPECT_EQ(p.FaceShifter()[5], 1);
  EXPECT_EQ(p.TexCoords()[3].v, 0.75f);
  EXPECT_EQ(p.Colors()[1].rgbAdd, 0x55667788u);
  EXPECT_EQ(p.GetWeight(1, 5), 0.5f);
  EXPECT_EQ(p.GetWeight(0, 3), 0.75f);
  EXPECT_EQ(p.EdgeSet().GetLength(), 2u);
  // Groups are numbered from 1 here, with 0 left for vertices in no group.
  EXPECT_EQ(p.GroupOf(6), 1u);
  EXPECT_EQ(p.GroupFlags(2), 1u);
  ASSERT_EQ(loaded.GetWeightMapCount(), 2u);
  EXPECT_EQ(loaded.GetWeightMapName(1), u"colour");
  EXPECT_EQ(loaded.GetWeightMapInfo(0).flags, 1u);
  ASSERT_EQ(loaded.SeamSets().GetLength(), 1u);
  EXPECT_EQ(loaded.SeamSets()[0]->flags, 1u);
  ASSERT_EQ(loaded.SeamSets()[0]->points.GetLength(), 2u);
  // Seam points must lead to the patches of the loaded editor, not to those of the editor that was
  // saved.
  EXPECT_EQ(loaded.SeamSets()[0]->points[0].patch, loaded.GetPatch(0));
  EXPECT_EQ(loaded.SeamSets()[0]->points[1].vertex, 3u);

  S3DMeshBufferData again;
  loaded.SaveMeshData(again);
  EXPECT_EQ(Written(again), first);
  // Saving into the set it was loaded from finds its records in place.
  loaded.SaveMeshData(reread);
  EXPECT_EQ(Written(reread), first);
}

TEST(MeshEditorStorageTest, ExportedTriangulationOfAThreeByTwoPatch) {
  struct Case {
    const char* name;
    uint32_t flags;
    int absentFace;
    uint32_t triangles;
  };
  // Each present quad gives two triangles. Open, the grid has 2 quads; closing the columns adds
  // one in the single row, making 3; closing the lines gives two rows of 2, making 4 quads and 8
  // triangles.
  for (const Case& c : {Case{"open, all faces", 0, -1, 4}, Case{"open, one face absent", 0, 0, 2},
                        Case{"closed columns", Patch::flagColumnsClosed, -1, 6},
                        Case{"closed lines", Patch::flagLinesClosed, -1, 8}}) {
    S3DMeshEditor editor;
    auto* p = new Patch(&editor.SeamSets());
    p->InsertVertices(0, 6);
    p->InsertFaces(0, 6);
    p->SetGridSize(3, 2);
    p->SetFlags(c.flags);
    if (c.absentFace >= 0) {
      p->FaceMap()[c.absentFace] = 0;
    }
    editor.InsertPatch(0, p);
    S3DMeshBufferData set;
    p->ExportMeshData(*set.AddMesh());
    const Mesh& mesh = *set.GetMesh(0);
    EXPECT_EQ(mesh.GetPrimitiveCount(), c.triangles) << c.name;
    EXPECT_EQ(mesh.GetIndexCount(), 3 * c.triangles) << c.name;
    for (uint32_t v : mesh.Indices()) {
      // A closed grid wraps back to its first vertices and adds none, so no index may reach 6.
      EXPECT_LT(v, 6u) << c.name;
    }
  }
}

TEST(MeshEditorStorageTest, EmptyEditorSavesOneRecordWithTheTableAndSeams) {
  S3DMeshEditor editor;
  S3DMeshBufferData set;
  editor.SaveMeshData(set);
  // Even without patches one record is needed, because the map table and the seams are kept in the
  // first record.
  ASSERT_EQ(set.GetMeshCount(), 1u);
  const Mesh& mesh = *set.GetMesh(0);
  EXPECT_EQ(mesh.GetBlobCount(), 2u);
  // The third word is the number of maps and the fourth is where their names begin: 16 with no
  // entries, 96 after one entry of 80 bytes.
  EXPECT_EQ(BlobBytes(mesh, u"mesh_info"), (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0}));
  EXPECT_EQ(BlobBytes(mesh, u"seams_set"), Bytes(8, 0));
  S3DMeshBufferData reread;
  Reread(Written(set), reread);
  S3DMeshEditor loaded;
  // Filled beforehand so that the load is seen to remove old patches and maps.
  SmallPatch(loaded);
  loaded.LoadMeshData(reread);
  EXPECT_EQ(loaded.GetPatchCount(), 0u);
  EXPECT_EQ(loaded.GetWeightMapCount(), 0u);
  // Fewer patches than records: the surplus records go.
  S3DMeshBufferData two;
  two.AddMesh();
  two.AddMesh();
  editor.SaveMeshData(two);
  EXPECT_EQ(two.GetMeshCount(), 1u);
}

TEST(MeshEditorStorageTest, SecondSaveRewritesOnlyTheTableSeamsAndModifiedPatches) {
  S3DMeshEditor editor;
  RichEditor(editor);
  S3DMeshBufferData set;
  editor.SaveMeshData(set);
  // Record addresses are kept to show that later saves reuse the records instead of making new
  // ones.
  const Mesh* records[2] = {set.GetMesh(0), set.GetMesh(1)};
  // Serves as a marker: a blob that still holds three nines after a save was not rewritten. It has
  // to be planted after the first save, which writes every patch.
  const uint8_t junk[3] = {9, 9, 9};
  for (unsigned i = 0; i < 2; ++i) {
    set.GetMesh(i)->AttachBlob(u"face_maps", junk, 3);
    set.GetMesh(i)->AttachBlob(u"seams_set", junk, 3);
  }
  editor.SwapWeightMaps(0, 1);  // the table changes; the patches are then left unmarked
  editor.GetPatch(0)->SetModified(false);
  editor.GetPatch(1)->SetModified(false);
  editor.SaveMeshData(set);
  ASSERT_EQ(set.GetMeshCount(), 2u);
  EXPECT_EQ(set.GetMesh(0), records[0]);
  EXPECT_EQ(set.GetMesh(1), records[1]);
  EXPECT_EQ(BlobBytes(*set.GetMesh(0), u"face_maps"), Bytes(3, 9));  // patch 0 untouched
  EXPECT_EQ(BlobBytes(*set.GetMesh(1), u"face_maps"), Bytes(3, 9));  // patch 1 untouched
  // Two counts take 8 bytes, the one set 12, and its two points 8 each: 36 in all, so the junk is
  // gone although neither patch was marked.
  EXPECT_EQ(BlobBytes(*set.GetMesh(0), u"seams_set").size(), 8u + 12 + 16);
  const Bytes info = BlobBytes(*set.GetMesh(0), u"mesh_info");
  // The names start after the 16-byte head and two entries of 80 bytes. This has to be an ASSERT,
  // because the next line reads at that offset.
  ASSERT_GE(info.size(), 16u + 160 + 2);
  EXPECT_EQ(info[16 + 160], 'c');  // "colour" is first now
  // A modified patch is rewritten in full.
  editor.GetPatch(1)->SetModified(true);
  editor.SaveMeshData(set);
  // Seven bytes, one for each of the six grid faces and one for the extra triangle, in place of
  // the three junk bytes.
  EXPECT_EQ(BlobBytes(*set.GetMesh(1), u"face_maps").size(), 7u);
  // Swapped patches swap their records.
  editor.SwapPatches(0, 1);
  editor.SaveMeshData(set);
  EXPECT_EQ(set.GetMesh(0), records[1]);
  EXPECT_EQ(set.GetMesh(1), records[0]);
}

TEST(MeshEditorStorageTest, PlainSetsLoadAsTrianglePatchesAndOtherVersionsEmpty) {
  S3DMeshBufferData set;
  set.SetVersion(S3DMeshBufferData::versionPlain);
  Mesh& mesh = *set.AddMesh();
  mesh.SetName(u"soup");
  mesh.SetCounts(4, 1, 3, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    // The points (0, 0), (1, 1) and (2, 4) are not on one line, so the triangle has an area.
    mesh.Positions().Add({float(i), float(i * i), 0, 1});
    mesh.Indices().Add(i);
  }
  S3DMeshEditor editor;
  // Raised before the load to show that loading a plain set does not clear it, unlike the editable
  // form, which leaves a fresh editor unmodified.
  editor.SetModified(true);
  editor.LoadMeshData(set);
  ASSERT_EQ(editor.GetPatchCount(), 1u);
  EXPECT_EQ(editor.GetPatch(0)->GetName(), u"soup");
  EXPECT_EQ(editor.GetPatch(0)->GetTriangleCount(), 1u);
  EXPECT_FALSE(editor.IsUpdateNeeded());
  EXPECT_TRUE(editor.IsModified());
  set.SetVersion(0x211);  // no reader of records takes it; the editor refuses it too
  // Loads into the editor that still holds "soup", so the zero below shows that a refused set
  // empties it and does not leave the old patches.
  editor.LoadMeshData(set);
  EXPECT_EQ(editor.GetPatchCount(), 0u);
}

// A plain set of one empty mesh keeps its empty patch, but the editable form
// of one empty patch is that of no patch: it loads back empty, and from
// there every save and load agrees.
TEST(MeshEditorStorageTest, LoneEmptyPlainPatchSavesAsAnEmptyEditor) {
  S3DMeshBufferData plain;
  plain.SetVersion(S3DMeshBufferData::versionPlain);
  plain.AddMesh()->SetName(u"nothing");
  S3DMeshEditor editor;
  editor.LoadMeshData(plain);
  ASSERT_EQ(editor.GetPatchCount(), 1u);
  EXPECT_EQ(editor.GetPatch(0)->GetVertexCount(), 0u);
  S3DMeshBufferData saved;
  editor.SaveMeshData(saved);
  ASSERT_EQ(saved.GetMeshCount(), 1u);
  EXPECT_EQ(saved.GetMesh(0)->GetName(), u"nothing");
  const Bytes first = Written(saved);
  S3DMeshBufferData reread;
  Reread(first, reread);
  S3DMeshEditor again;
  again.LoadMeshData(reread);
  EXPECT_EQ(again.GetPatchCount(), 0u);
  S3DMeshBufferData resaved;
  again.SaveMeshData(resaved);
  S3DMeshBufferData empty;
  S3DMeshEditor().SaveMeshData(empty);
  // The name "nothing" is lost with the patch, so the second save matches that of an editor that
  // never held one.
  EXPECT_EQ(Written(resaved), Written(empty));
}

// A saved rich editor whose set a case then falsifies.
struct LyingCase {
  const char* name;
  // Alters the saved records before they are written to bytes; the check then sees the editor that
  // was loaded from those bytes.
  std::function<void(S3DMeshBufferData&)> lie;
  std::function<void(const S3DMeshEditor&)> check;
};

// Writes each word lowest byte first, so 1 becomes 1, 0, 0, 0, and then adds the extra bytes as
// zeros. The result replaces the blob of that name.
void Words(Mesh& mesh, const char16_t* blob, std::initializer_list<uint32_t> words, uint32_t extraBytes = 0) {
  Bytes bytes;
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) {
      bytes.push_back(uint8_t(w >> (8 * b)));
    }
  }
  bytes.resize(bytes.size() + extraBytes);
  mesh.AttachBlob(blob, bytes.data(), uint32_t(bytes.size()));
}

// The six words take 24 bytes and zeros fill the rest, so the size must be at least 24 or the
// unsigned subtraction wraps.
void PatchHeader(Mesh& mesh, uint32_t columns, uint32_t lines, uint32_t maps, uint32_t extras, uint32_t size = 64) {
  Words(mesh, u"patch_header", {0, columns, lines, maps, extras, 0}, size - 24);
}

// The result for a record whose header is refused: the patch keeps its place and name but has no
// content, and its neighbour loads in full. Keeping the place matters because seams name patches
// by position.
void OnlyName(const S3DMeshEditor& e) {
  ASSERT_EQ(e.GetPatchCount(), 2u);
  EXPECT_EQ(e.GetPatch(1)->GetName(), u"second");
  EXPECT_EQ(e.GetPatch(1)->GetVertexCount(), 0u);
  EXPECT_EQ(e.GetPatch(1)->GetFaceCount(), 0u);
  EXPECT_EQ(e.GetPatch(1)->GetLines(), 0u);
  EXPECT_EQ(e.GetPatch(1)->GetColumns(), 0u);
  EXPECT_EQ(e.GetPatch(0)->GetVertexCount(), 7u);
}

TEST(MeshEditorStorageTest, LyingSetsLoadToTheStatedResult) {
  // The first rows hold 7 vertices against a false grid: 3 × 3 needs 9, and 0x10000 × 0x10001
  // comes to 65536 when cut to 32 bits. With no columns or no lines the product is 0 and would fit
  // any record, so a test of the product alone would let a billion lines through.
  const std::vector<LyingCase> cases = {
      {"grid larger than the record", [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 3, 3, 2, 1); },
       OnlyName},
      {"grid product past 32 bits",
       [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 0x10000, 0x10001, 2, 1); }, OnlyName},
      {"more extra triangles than indices",
       [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 3, 2, 2, 0x40000000); }, OnlyName},
      {"weight maps past the cap", [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 3, 2, 100000, 1); },
       OnlyName},
      {"no columns and a billion lines",
       [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 0, 1065353216, 2, 1); }, OnlyName},
      {"no lines and two billion columns",
       [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 0x80000000u, 0, 2, 1); }, OnlyName},
      {"short header", [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 3, 2, 2, 1, 63); }, OnlyName},
      {"long header read as far as its sizes",
       [](S3DMeshBufferData& s) { PatchHeader(*s.GetMesh(1), 3, 2, 2, 1, 200); },
       [](const S3DMeshEditor& e) {
         EXPECT_EQ(e.GetPatch(1)->GetVertexCount(), 7u);
         EXPECT_EQ(e.GetPatch(1)->GetTriangleCount(), 1u);
       }},
      {"extra triangle corner past the vertices", [](S3DMeshBufferData& s) { s.GetMesh(1)->Indices()[1] = 7; },
       [](const S3DMeshEditor& e) {
         // Extra triangles come first in the index list, so index 1 is a corner of theirs. Valid
         // vertices end at 6; the triangle goes and the six grid faces stay.
         EXPECT_EQ(e.GetPatch(1)->GetTriangleCount(), 0u);
         EXPECT_EQ(e.GetPatch(1)->GetFaceCount(), 6u);
       }},
      {"hard edges past the vertices, odd size",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(1), u"edge_set", {0, 7, 0xFFFFFFFF, 2, 3, 4, 5}); },
       [](const S3DMeshEditor& e) {
         // The words pair up as (0, 7), (0xFFFFFFFF, 2) and (3, 4), with the 5 left over. Only (3,
         // 4) names two of the seven vertices.
         ASSERT_EQ(e.GetPatch(1)->EdgeSet().GetLength(), 1u);
         EXPECT_EQ(e.GetPatch(1)->EdgeSet()[0].a, 3u);
       }},
      {"group member past the vertices",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(1), u"degenerate_set", {1, 3, 0, 3, 0, 2, 70000, 6}); },
       [](const S3DMeshEditor& e) {
         // The members are 2, 70000 and 6. Dropping 70000 leaves a group of two, still valid, and
         // the map keeps one entry per vertex.
         const Patch& p = *e.GetPatch(1);
         ASSERT_EQ(p.DegenerateGroups().GetLength(), 1u);
         EXPECT_EQ(p.DegenerateGroups()[0].count, 2u);
         EXPECT_EQ(p.GroupOf(6), 1u);
         EXPECT_EQ(p.DegenerateMap().GetLength(), 7u);
       }},
      {"group past the members",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(1), u"degenerate_set", {2, 2, 0, 2, 0, 0, 5, 1, 2, 6}); },
       [](const S3DMeshEditor& e) { EXPECT_EQ(e.GetPatch(1)->DegenerateGroups().GetLength(), 1u); }},
      {"group counts past the blob",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(1), u"degenerate_set", {0xFFFFFFFF, 0xFFFFFFFF, 0}); },
       [](const S3DMeshEditor& e) {
         EXPECT_EQ(e.GetPatch(1)->DegenerateGroups().GetLength(), 0u);  // ignored, and the map with it
         EXPECT_EQ(e.GetPatch(1)->GroupOf(6), 0u);
       }},
      {"a corrupt group map is not trusted",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(1), u"degenerate_map", {9, 9, 9, 9, 9, 9, 9}); },
       [](const S3DMeshEditor& e) {
         // Nine names no group here, since there is just one. The right answers for vertices 0 and
         // 2 show that membership comes from the groups themselves.
         EXPECT_EQ(e.GetPatch(1)->GroupOf(0), 0u);
         EXPECT_EQ(e.GetPatch(1)->GroupOf(2), 1u);
       }},
      {"short face map and shifter", [](S3DMeshBufferData& s) {
         Words(*s.GetMesh(1), u"face_maps", {0x000000FF});
         s.GetMesh(1)->RemoveBlob(u"face_shifter");
       },
       [](const S3DMeshEditor& e) {
         const Patch& p = *e.GetPatch(1);
         // The word 0x000000FF is stored as FF, 0, 0, 0, so face 0 reads as -1 and faces 1 to 3 as
         // absent. Faces 4 to 6 lie past the blob and count as present, with value 1.
         EXPECT_EQ(p.FaceMap()[0], -1);
         EXPECT_EQ(p.FaceMap()[1], 0);
         EXPECT_EQ(p.FaceMap()[4], 1);
         EXPECT_EQ(p.FaceMap()[6], 1);
         EXPECT_EQ(p.FaceShifter()[0], 0);
       }},
      {"no face map: every face present", [](S3DMeshBufferData& s) { s.GetMesh(1)->RemoveBlob(u"face_maps"); },
       [](const S3DMeshEditor& e) {
         for (int8_t v : e.GetPatch(1)->FaceMap()) {
           EXPECT_EQ(v, 1);
         }
       }},
      {"seam entries naming no patch or no vertex",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"seams_set", {1, 3, 1, 3, 0, 0, 5, 0xFFFFFFFF, 1, 1, 7}); },
       [](const S3DMeshEditor& e) {
         // The three entries are vertex 5 of patch 0, a patch that does not exist, and vertex 7 of
         // patch 1, whose last is 6. A set with a single remaining point is kept.
         ASSERT_EQ(e.SeamSets().GetLength(), 1u);
         ASSERT_EQ(e.SeamSets()[0]->points.GetLength(), 1u);
         EXPECT_EQ(e.SeamSets()[0]->points[0].vertex, 5u);
       }},
      {"seam counts past the blob",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"seams_set", {0x7FFFFFFF, 1, 0, 1, 0, 0, 0}); },
       [](const S3DMeshEditor& e) { EXPECT_EQ(e.SeamSets().GetLength(), 0u); }},
      {"seam set past the entries",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"seams_set", {1, 1, 0, 2, 0, 0, 5}); },
       [](const S3DMeshEditor& e) { EXPECT_EQ(e.SeamSets().GetLength(), 0u); }},
      {"map table counting past its blob",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"mesh_info", {16, 0, 0xFFFFFFFF, 96}, 80 + 2); },
       [](const S3DMeshEditor& e) {
         // The blob has room for one entry of 80 bytes and one zero unit, so one map with an empty
         // name remains. The patch's own header still says two maps and is brought down to the
         // editor's count.
         ASSERT_EQ(e.GetWeightMapCount(), 1u);
         EXPECT_EQ(e.GetWeightMapName(0), u"");
         EXPECT_EQ(e.GetPatch(1)->GetWeightMapCount(), 1u);
       }},
      {"map names outside the blob",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"mesh_info", {16, 0, 2, 0xFFFFFFF0}, 160); },
       [](const S3DMeshEditor& e) {
         // Without a usable name neither map is taken, and the patches lose the weights that
         // belonged to them.
         EXPECT_EQ(e.GetWeightMapCount(), 0u);
         EXPECT_EQ(e.GetPatch(0)->GetWeightMapCount(), 0u);
         EXPECT_EQ(e.GetPatch(0)->Weights().GetLength(), 0u);
       }},
      {"name without its zero unit",
       [](S3DMeshBufferData& s) { Words(*s.GetMesh(0), u"mesh_info", {16, 0, 1, 96}, 80 + 1); },
       [](const S3DMeshEditor& e) { EXPECT_EQ(e.GetWeightMapCount(), 0u); }},
      {"record of another primitive type", [](S3DMeshBufferData& s) { s.GetMesh(1)->SetCounts(2, 0, 7, 12); },
       [](const S3DMeshEditor& e) {
         // Here even the name is not read, unlike a refused header, but the patch still holds its
         // place in the order.
         ASSERT_EQ(e.GetPatchCount(), 2u);
         EXPECT_EQ(e.GetPatch(1)->GetName(), u"");
         EXPECT_EQ(e.GetPatch(1)->GetVertexCount(), 0u);
       }},
  };
  for (const LyingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because a lie changes the saved records in place.
    S3DMeshEditor editor;
    RichEditor(editor);
    S3DMeshBufferData saved;
    editor.SaveMeshData(saved);
    c.lie(saved);
    // Through the binary form, as a document would arrive.
    S3DMeshBufferData set;
    Reread(Written(saved), set);
    S3DMeshEditor loaded;
    loaded.LoadMeshData(set);
    c.check(loaded);
    // Whatever was loaded saves and loads again.
    S3DMeshBufferData again;
    loaded.SaveMeshData(again);
    S3DMeshEditor twice;
    twice.LoadMeshData(again);
    // Compares the number of patches, not their content: the point is that what was kept after a
    // lie is itself in a form that can be stored.
    EXPECT_EQ(twice.GetPatchCount(), loaded.GetPatchCount());
  }
}

}  // namespace
}  // namespace mesh_storage_test

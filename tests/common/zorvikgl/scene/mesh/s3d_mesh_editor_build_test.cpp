// Building an editable mesh into vertex buffers: the edge methods, hard
// sides, primitives, layers, selections, attributes and extra triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_build_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace {

using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DRenderBuffer;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexPosition;
using Patch = S3DMeshEditor::Patch;
using Vec = Patch::Vector3;
using BuildParam = S3DMeshEditor::BuildParam;

// One list read back from a render buffer.
struct List {
  int32_t type = -9;
  uint32_t primitives = 0;
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<uint32_t> indices;  // triangle lists only
  std::vector<float> attributes;
  uint32_t attributeCount = 0;
};

List Read(S3DRenderBuffer& buffer, unsigned mesh) {
  S3DVertexBufferInterface::MeshInfo info{};
  List list;
  if (buffer.GetMeshInfoAt(info, mesh, 0, 0, 0) != 0) {
    return list;
  }
  list.type = info.typeMesh;
  list.primitives = info.countPrimitive;
  list.attributeCount = info.nExtendAttrCount;
  const uint32_t n = info.countVertex;
  list.positions.resize(n);
  list.normals.resize(n);
  list.indices.resize(size_t{3} * info.countPrimitive);
  std::vector<uint32_t> words(size_t{n} * info.nExtendAttrCount + 1);
  S3DVertexBufferInterface::MeshInfo copy{};
  copy.pvVertex = list.positions.data();
  copy.pvNormal = list.normals.data();
  copy.pIndexedList = list.indices.data();
  copy.pExtendAttr = words.data();
  if (n > 0) {
    EXPECT_EQ(buffer.GetMeshInfoAt(copy, mesh, n, 0, 0), 0);
  }
  if (copy.pIndexedList == nullptr) {
    list.indices.clear();
  }
  for (size_t i = 0; copy.pExtendAttr != nullptr && i + 1 < words.size(); ++i) {
    float value;
    std::memcpy(&value, &words[i], sizeof value);
    list.attributes.push_back(value);
  }
  return list;
}

class MeshEditorBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override {
    editor.reset();
    for (auto& b : buffers) {
      b.reset();
    }
    SSystem::Finalize();
  }

  // Appends a grid patch with the positions given line after line.
  Patch* AddGrid(uint32_t columns, uint32_t lines, const std::vector<Vec>& positions, uint32_t flags = 0) {
    auto* patch = new Patch(&editor->SeamSets());
    patch->InsertVertices(0, columns * lines);
    patch->InsertFaces(0, columns * lines);
    patch->SetGridSize(columns, lines);
    patch->SetFlags(flags);
    for (uint32_t i = 0; i < positions.size(); ++i) {
      patch->Positions()[i] = positions[i];
    }
    editor->InsertPatch(editor->GetPatchCount(), patch);
    editor->SetUpdateNeeded();
    return patch;
  }
  // A flat grid in the plane y = 0, column c at x = c, line l at z = l.
  Patch* AddFlat(uint32_t columns, uint32_t lines) {
    std::vector<Vec> p;
    for (uint32_t l = 0; l < lines; ++l) {
      for (uint32_t c = 0; c < columns; ++c) {
        p.push_back({float(c), 0, float(l)});
      }
    }
    return AddGrid(columns, lines, p);
  }
  void Build(uint32_t flags, uint32_t selection = 0, float angle = 0, uint32_t primitive = 0) {
    BuildParam param;
    param.flags = flags;
    param.angle = angle;
    param.primitive = primitive;
    for (auto& b : buffers) {
      b = std::make_unique<S3DRenderBuffer>();
    }
    S3DVertexBufferInterface* const targets[4] = {buffers[0].get(), buffers[1].get(), buffers[2].get(),
                                                  buffers[3].get()};
    S3DMaterial* const materials[4] = {};
    editor->Build(targets, materials, counts, param, selection);
  }
  List Mesh(unsigned layer, unsigned mesh = 0) { return Read(*buffers[layer], mesh); }

  std::unique_ptr<S3DMeshEditor> editor = std::make_unique<S3DMeshEditor>();
  std::unique_ptr<S3DRenderBuffer> buffers[4];
  uint32_t counts[4] = {9, 9, 9, 9};
};

TEST_F(MeshEditorBuildTest, EdgeMethodsShareOrSplitTheVerticesOfAFlatGrid) {
  AddFlat(3, 3);
  struct Case {
    uint32_t method;
    size_t vertices;
  } cases[] = {
      {S3DMeshEditor::buildAllSmooth, 9},
      {S3DMeshEditor::buildAllFlat, 16},
      {S3DMeshEditor::buildAllDivPoints, 16},
      // The drawn 9 and, per quad, copies of its three corners on border
      // sides; the inner corner stays shared.
      {S3DMeshEditor::buildPartialEdge, 21},
  };
  for (const Case& c : cases) {
    Build(c.method);
    const List list = Mesh(0);
    EXPECT_EQ(counts[0], 1u) << c.method;
    EXPECT_EQ(list.type, ZorvikGL::primitiveTriangle) << c.method;
    EXPECT_EQ(list.positions.size(), c.vertices) << c.method;
    ASSERT_EQ(list.primitives, 8u) << c.method;
    // Every triangle is a real one in the plane, facing along the normals.
    for (size_t t = 0; t < 8; ++t) {
      const S3DVertexPosition& a = list.positions[list.indices[3 * t]];
      const S3DVertexPosition& b = list.positions[list.indices[3 * t + 1]];
      const S3DVertexPosition& d = list.positions[list.indices[3 * t + 2]];
      const float cross = (b.z - a.z) * (d.x - a.x) - (b.x - a.x) * (d.z - a.z);
      EXPECT_NEAR(std::fabs(cross), 1.0f, 1e-6f) << c.method << " triangle " << t;
    }
    for (const S3DVertexPosition& n : list.normals) {
      EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-6f) << c.method;
    }
  }
}

TEST_F(MeshEditorBuildTest, QuadCornerOrderFollowsTheFaceValueAndTheShifter) {
  Patch* patch = AddFlat(2, 2);
  struct Case {
    int8_t value;
    uint8_t shifter;
    std::vector<uint32_t> triangles;
  } cases[] = {
      {1, 0, {0, 2, 3, 0, 3, 1}},
      {1, 1, {1, 0, 2, 1, 2, 3}},
      {1, 2, {3, 1, 0, 3, 0, 2}},
      {-1, 0, {1, 3, 2, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    patch->FaceMap()[0] = c.value;
    patch->FaceShifter()[0] = c.shifter;
    patch->MarkGeometryDirty();
    editor->SetUpdateNeeded();
    Build(S3DMeshEditor::buildAllSmooth);
    const List list = Mesh(0);
    EXPECT_EQ(list.indices, c.triangles) << int(c.value) << " shifted " << int(c.shifter);
  }
}

TEST_F(MeshEditorBuildTest, ReversedFacesDrawTheirVerticesWithReversedNormals) {
  Patch* patch = AddFlat(2, 2);
  patch->FaceMap()[0] = -1;
  for (uint32_t method : {S3DMeshEditor::buildAllSmooth, S3DMeshEditor::buildAllFlat,
                          S3DMeshEditor::buildAllDivPoints, S3DMeshEditor::buildPartialEdge}) {
    Build(method);
    const float up = patch->FaceNormals()[0].y;
    ASSERT_NEAR(std::fabs(up), 1.0f, 1e-6f);
    const List list = Mesh(0);
    ASSERT_FALSE(list.normals.empty());
    for (const S3DVertexPosition& n : list.normals) {
      EXPECT_NEAR(n.y, -up, 1e-6f) << method;
    }
  }
}

// A ring of four columns round the y axis (a square tube), open, whose
// fifth column lies on the first or a little off it.
std::vector<Vec> Tube(float gap) {
  std::vector<Vec> p;
  for (uint32_t l = 0; l < 2; ++l) {
    for (uint32_t c = 0; c < 5; ++c) {
      const float angle = float(c) * 1.5707964f + (c == 4 ? gap : 0.0f);
      p.push_back({std::cos(angle), float(l), std::sin(angle)});
    }
  }
  return p;
}

TEST_F(MeshEditorBuildTest, AClosedUpOpenTubeIsSmoothAcrossItsSeam) {
  for (float gap : {0.0f, 0.01f}) {
    editor = std::make_unique<S3DMeshEditor>();
    AddGrid(5, 2, Tube(gap));
    Build(S3DMeshEditor::buildPartialEdge);
    const List list = Mesh(0);
    // The first and last lines are borders: every corner is a copy of its
    // own. Quad 0's first corner and quad 3's next corner sit on the seam.
    ASSERT_EQ(list.positions.size(), 10u + 16u);
    const S3DVertexPosition& first = list.normals[10 + 0];    // quad 0, P00
    const S3DVertexPosition& last = list.normals[10 + 3 * 4 + 1];  // quad 3, P01
    const bool same = std::fabs(first.x - last.x) < 1e-5f && std::fabs(first.z - last.z) < 1e-5f;
    EXPECT_EQ(same, gap == 0.0f) << gap;
    // Smooth: the normal points away from the axis at the seam (x = 1).
    if (gap == 0.0f) {
      EXPECT_NEAR(std::fabs(first.x), 1.0f, 1e-5f);
      EXPECT_NEAR(first.z, 0.0f, 1e-5f);
    }
  }
}

// Three quads in a strip: two flat in z = 0, the third folded up a right
// angle at x = 2.
std::vector<Vec> Fold() {
  return {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 1}};
}

TEST_F(MeshEditorBuildTest, AnAngleOrAnEdgePairSplitsNormalsAtAFold) {
  struct Case {
    const char* what;
    uint32_t flags;
    float angle;
    bool pair;
    bool split;
  } cases[] = {
      {"no split", S3DMeshEditor::buildPartialEdge, 0, false, false},
      {"angle 30", S3DMeshEditor::buildPartialEdge | S3DMeshEditor::buildSplitByAngle, 30, false, true},
      {"angle 100", S3DMeshEditor::buildPartialEdge | S3DMeshEditor::buildSplitByAngle, 100, false, false},
      {"edge pair", S3DMeshEditor::buildPartialEdge, 0, true, true},
  };
  for (const Case& c : cases) {
    editor = std::make_unique<S3DMeshEditor>();
    Patch* patch = AddGrid(4, 2, Fold());
    if (c.pair) {
      patch->EdgeSet().Add({2, 6});
    }
    Build(c.flags, 0, c.angle);
    const List list = Mesh(0);
    ASSERT_EQ(list.positions.size(), 8u + 12u) << c.what;
    // Quad 0's next corner joins two coplanar quads: its normal is theirs.
    const S3DVertexPosition& flat = list.normals[8 + 1];
    EXPECT_NEAR(std::fabs(flat.z), 1.0f, 1e-5f) << c.what;
    // Quad 1's next corner lies on the fold.
    const S3DVertexPosition& fold = list.normals[8 + 4 + 1];
    if (c.split) {
      EXPECT_NEAR(std::fabs(fold.z), 1.0f, 1e-5f) << c.what;
      EXPECT_NEAR(fold.x, 0.0f, 1e-5f) << c.what;
    } else {
      EXPECT_NEAR(std::fabs(fold.z), std::sqrt(0.5f), 1e-5f) << c.what;
      EXPECT_NEAR(std::fabs(fold.x), std::sqrt(0.5f), 1e-5f) << c.what;
    }
  }
}

TEST_F(MeshEditorBuildTest, AnEdgePairInsideAFlatGridGivesItsTwoQuadsCopies) {
  Patch* patch = AddFlat(4, 3);
  Build(S3DMeshEditor::buildPartialEdge);
  const size_t before = Mesh(0).positions.size();
  patch->EdgeSet().Add({5, 6});  // between quads (0, 1) and (1, 1)
  Build(S3DMeshEditor::buildPartialEdge);
  EXPECT_EQ(Mesh(0).positions.size(), before + 4);
}

TEST_F(MeshEditorBuildTest, ZeroWidthColumnsAreSkippedWhenNormalsAreMixed) {
  // Column 2 repeats column 1: quad 1 has no width. Quads 0 and 2 are
  // folded against each other, so quad 0's corner at the fold mixes quad
  // 2's normal, not the zero one of quad 1.
  const std::vector<Vec> p = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}};
  AddGrid(4, 2, p);
  Build(S3DMeshEditor::buildPartialEdge);
  const List list = Mesh(0);
  ASSERT_EQ(list.positions.size(), 8u + 12u);
  const S3DVertexPosition& fold = list.normals[8 + 1];  // quad 0, P01
  EXPECT_NEAR(std::fabs(fold.z), std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(std::fabs(fold.x), std::sqrt(0.5f), 1e-5f);
}

TEST_F(MeshEditorBuildTest, LinesDrawEachEdgeOnceOnlyWhenAsked) {
  AddFlat(3, 3);
  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive, 0, 0, 2);
  EXPECT_EQ(Mesh(0).type, ZorvikGL::primitiveLine);
  EXPECT_EQ(Mesh(0).primitives, 16u);
  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive | S3DMeshEditor::buildDistinctEdges, 0, 0, 2);
  EXPECT_EQ(Mesh(0).primitives, 12u);
  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive, 0, 0, 0);
  EXPECT_EQ(Mesh(0).type, ZorvikGL::primitivePoint);
  EXPECT_EQ(Mesh(0).primitives, 16u);
  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive, 0, 0, 7);
  EXPECT_EQ(Mesh(0).type, ZorvikGL::primitiveTriangle);
  Build(S3DMeshEditor::buildAllSmooth, 0, 0, 2);  // the primitive unused
  EXPECT_EQ(Mesh(0).type, ZorvikGL::primitiveTriangle);
}

TEST_F(MeshEditorBuildTest, PatchesGoToTheirLayersAndLayerFourNowhere) {
  AddFlat(2, 2)->SetLayer(2);
  AddFlat(2, 2)->SetLayer(4);
  AddFlat(3, 2)->SetLayer(2);
  AddFlat(2, 3)->SetLayer(0);
  Build(S3DMeshEditor::buildAllSmooth);
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 0u);
  EXPECT_EQ(counts[2], 2u);
  EXPECT_EQ(counts[3], 0u);
  EXPECT_EQ(buffers[0]->GetMeshCount(), 1u);
  EXPECT_EQ(buffers[1]->GetMeshCount(), 0u);
  EXPECT_EQ(buffers[3]->GetMeshCount(), 0u);
  ASSERT_EQ(buffers[2]->GetMeshCount(), 2u);
  EXPECT_EQ(Mesh(2, 0).positions.size(), 4u);
  EXPECT_EQ(Mesh(2, 1).positions.size(), 6u);
  EXPECT_EQ(Mesh(0).positions.size(), 6u);
  EXPECT_FALSE(editor->IsUpdateNeeded());
}

TEST_F(MeshEditorBuildTest, SelectionsAdmitPatchesByTheirFlags) {
  struct Case {
    uint32_t patchFlags, selection;
    bool admitted;
  } cases[] = {
      {0x0, 0, true},    {0x4, 0, false},   {0x4, 1, true},     {0x8, 2, true},    {0x0, 2, false},
      {0xC, 2, true},    {0x10, 0, true},   {0x10, 4, false},   {0x18, 6, false},  {0x8, 6, true},
      {0x14, 1, true},   {0x0, 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S3DMeshEditor::IsPatchSelected(c.patchFlags, c.selection), c.admitted)
        << std::hex << c.patchFlags << " " << c.selection;
  }
  AddFlat(2, 2)->SetFlags(0x4);
  AddFlat(2, 2)->SetFlags(0x8);
  Build(S3DMeshEditor::buildAllSmooth, 0);
  EXPECT_EQ(counts[0], 1u);
  Build(S3DMeshEditor::buildAllSmooth, 1);
  EXPECT_EQ(counts[0], 2u);
  Build(S3DMeshEditor::buildAllSmooth, 2);
  EXPECT_EQ(counts[0], 1u);
}

TEST_F(MeshEditorBuildTest, AttributeMapsTravelWithTheirVerticesAndBoneMapsDoNot) {
  Patch* patch = AddFlat(2, 2);
  editor->InsertWeightMap(0, u"bone");
  editor->InsertWeightMap(1, u"paint");
  editor->GetWeightMapInfo(0).flags = 0x1;
  for (uint32_t v = 0; v < 4; ++v) {
    patch->Weights()[v] = 9.0f;              // bone map
    patch->Weights()[4 + v] = 0.25f * float(v);  // paint map
  }
  Build(S3DMeshEditor::buildAllFlat);
  const List list = Mesh(0);
  ASSERT_EQ(list.attributeCount, 1u);
  EXPECT_EQ(list.attributes, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

// A patch of one quad (vertices 0 … 3) and two extra vertices, with
// triangles over both.
Patch* AddQuadWithTriangles(S3DMeshEditor& editor, Patch* patch) {
  patch->InsertVertices(4, 2);
  patch->Positions()[4] = {5, 0, 0};
  patch->Positions()[5] = {6, 0, 0};
  const uint32_t mixed[3] = {1, 4, 3};
  const uint32_t reversed[3] = {4, 5, 1};
  const uint32_t hidden[3] = {0, 5, 4};
  EXPECT_TRUE(patch->InsertTriangle(0, 1, mixed));
  EXPECT_TRUE(patch->InsertTriangle(1, -1, reversed));
  EXPECT_TRUE(patch->InsertTriangle(2, 0, hidden));
  editor.SetUpdateNeeded();
  return patch;
}

TEST_F(MeshEditorBuildTest, ExtraTrianglesNameVerticesOverTheWholeList) {
  AddQuadWithTriangles(*editor, AddFlat(2, 2));
  Build(S3DMeshEditor::buildAllSmooth);
  ASSERT_EQ(buffers[0]->GetMeshCount(), 2u);
  EXPECT_EQ(counts[0], 1u);
  const List grid = Mesh(0, 0);
  EXPECT_EQ(grid.positions.size(), 4u);
  const List extra = Mesh(0, 1);
  // Vertices 1, 3, 4 and 5, in that order; the hidden triangle is left out.
  ASSERT_EQ(extra.positions.size(), 4u);
  const float xs[4] = {1, 1, 5, 6};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(extra.positions[i].x, xs[i]) << i;
  }
  EXPECT_EQ(extra.positions[1].z, 1.0f);
  EXPECT_EQ(extra.indices, (std::vector<uint32_t>{0, 2, 1, 2, 0, 3}));

  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive, 0, 0, 2);
  const List lines = Mesh(0, 1);
  EXPECT_EQ(lines.type, ZorvikGL::primitiveLine);
  EXPECT_EQ(lines.positions.size(), 5u);  // with lines the hidden one counts
  EXPECT_EQ(lines.primitives, 9u);
  Build(S3DMeshEditor::buildAllSmooth | S3DMeshEditor::buildPrimitive | S3DMeshEditor::buildDistinctEdges, 0, 0,
        2);
  EXPECT_EQ(Mesh(0, 1).primitives, 7u);  // 4-5 and 1-4 are shared
}

TEST_F(MeshEditorBuildTest, TrianglesWithoutGridAndPatchesWithNothingToDraw) {
  auto* patch = new Patch(&editor->SeamSets());
  patch->InsertVertices(0, 3);
  patch->Positions()[1] = {1, 0, 0};
  patch->Positions()[2] = {0, 0, 1};
  const uint32_t hidden[3] = {0, 1, 2};
  ASSERT_TRUE(patch->InsertTriangle(0, 0, hidden));
  editor->InsertPatch(0, patch);
  editor->SetUpdateNeeded();
  Build(S3DMeshEditor::buildPartialEdge);
  EXPECT_EQ(counts[0], 1u);  // built, yet no list: its only triangle is hidden
  EXPECT_EQ(buffers[0]->GetMeshCount(), 0u);
  patch->FaceMap()[0] = 1;
  Build(S3DMeshEditor::buildPartialEdge);
  ASSERT_EQ(buffers[0]->GetMeshCount(), 1u);
  EXPECT_EQ(Mesh(0).indices, (std::vector<uint32_t>{0, 1, 2}));
  // A grid size the arrays do not hold draws no grid.
  patch->SetGridSize(4, 4);
  Build(S3DMeshEditor::buildAllFlat);
  EXPECT_EQ(buffers[0]->GetMeshCount(), 0u);
}

TEST_F(MeshEditorBuildTest, ClosedGridsDrawTheirWrappingQuads) {
  std::vector<Vec> p;
  for (uint32_t l = 0; l < 2; ++l) {
    for (uint32_t c = 0; c < 4; ++c) {
      const float angle = float(c) * 1.5707964f;
      p.push_back({std::cos(angle), float(l), std::sin(angle)});
    }
  }
  AddGrid(4, 2, p, Patch::flagColumnsClosed);
  Build(S3DMeshEditor::buildAllSmooth);
  EXPECT_EQ(Mesh(0).primitives, 8u);
  EXPECT_EQ(Mesh(0).positions.size(), 8u);
  Build(S3DMeshEditor::buildPartialEdge);
  // Around the ring every side is smooth; only the two border lines copy.
  EXPECT_EQ(Mesh(0).positions.size(), 8u + 16u);
}

}  // namespace

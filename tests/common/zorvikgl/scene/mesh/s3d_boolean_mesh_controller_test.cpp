// The "boolean_mesh" modifier on closed meshes built here (cubes from the
// polyhedron generator, spheres from the latitude and longitude generator):
// its rows, each operation's kept sides, closedness and volume of the
// results against the boxes' own arithmetic, and inputs that touch, share
// planes or carry triangles without area.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"
#include "mesh_bridge_test_support.h"
#include "support/trace_capture.h"

namespace BooleanMeshTest {

using MeshBridgeTest::AddGrid;
using MeshBridgeTest::Utf8;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;
using Boolean = ZorvikGL::S3DBooleanMeshController;
using Vec = std::array<double, 3>;

// Builds closed cubes and spheres, runs a boolean modifier on them and measures what comes out.
// Cases fill target and the operand, call Run, which rewrites target in place, then read the
// result patches back by name prefix as plain triangles. OpenEdges tells whether those close up,
// and VolumeOf gives a volume to hold against the boxes' arithmetic. Clearing target by copying an
// empty mesh into it lets one test run several operations against the same operand.
struct Box {
  Vec lo, hi;
  double Volume() const { return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

// The box starts inverted so that the first vertex sets both limits on each axis. A patch without
// vertices returns it still inverted.
Box BoundsOf(const Patch& p) {
  Box b{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
  for (const Patch::Vector3& v : p.Positions()) {
    const double c[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = std::min(b.lo[k], c[k]);
      b.hi[k] = std::max(b.hi[k], c[k]);
    }
  }
  return b;
}

// Multiplies the shared length of the three axes: 0 to 2 against 1 to 3 gives min(2, 3) - max(0,
// 1) = 1. The clamp to 0 matters because two separated axes would otherwise multiply two negative
// lengths into a positive volume.
double OverlapVolume(const Box& a, const Box& b) {
  double v = 1;
  for (int k = 0; k < 3; ++k) {
    v *= std::max(0.0, std::min(a.hi[k], b.hi[k]) - std::max(a.lo[k], b.lo[k]));
  }
  return v;
}

// The returned pointer refers to the patch now held by mesh, so it must not be used once an
// operation or a Copy has replaced the patches there.
Patch* AddRendered(S3DMeshEditor& mesh, ZorvikGL::S3DRenderBuffer& buffer, uint32_t layer) {
  auto* p = new Patch(&mesh.SeamSets());
  p->ImportRenderBuffer(buffer);
  p->SetLayer(layer);
  mesh.InsertPatch(mesh.GetPatchCount(), p);
  return p;
}

// A cube of the polyhedron generator moved to centre and scaled by zoom.
Patch* AddCube(S3DMeshEditor& mesh, Vec centre, Vec zoom, uint32_t layer = 0) {
  ZorvikGL::S3DPolyhedronMeshController poly;
  auto& solid = poly.GetSolid();
  solid.shape = ZorvikGL::S3DPolyhedronMeshController::shapeHexahedron;
  solid.position = {centre[0], centre[1], centre[2]};
  solid.zoom = {zoom[0], zoom[1], zoom[2]};
  ZorvikGL::S3DRenderBuffer buffer;
  EXPECT_EQ(poly.Build(&buffer), 0);
  return AddRendered(mesh, buffer, layer);
}

// A latitude and longitude sphere of divisions × divisions.
Patch* AddSphere(S3DMeshEditor& mesh, Vec centre, double radius, int32_t divisions, uint32_t layer = 0) {
  ZorvikGL::S3DStandardMeshController generator;
  auto& surface = generator.GetSurface();
  surface.shape = ZorvikGL::S3DStandardMeshController::shapeSphere;
  surface.position = {centre[0], centre[1], centre[2]};
  surface.radius = radius;
  generator.SetDivisions(divisions, divisions);
  ZorvikGL::S3DRenderBuffer buffer;
  EXPECT_EQ(generator.Build(&buffer), 0);
  return AddRendered(mesh, buffer, layer);
}

// Corners are held by value, so a list taken before a run can still be compared after the patches
// it came from are gone.
struct Triangle {
  Vec p[3];
};

// Reads ExtraTriangles only, so the faces of a grid patch add nothing. The prefix must match from
// the first character: "bool_" takes all result patches, "bool_dst" also takes "bool_dst20", and
// an empty prefix takes every patch, named or not.
std::vector<Triangle> TrianglesOf(const S3DMeshEditor& mesh, const std::string& prefix) {
  std::vector<Triangle> out;
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    const Patch& p = *mesh.GetPatch(i);
    if (Utf8(p.GetName().GetString()).rfind(prefix, 0) != 0) {
      continue;
    }
    const auto& t = p.ExtraTriangles();
    // The bound k + 2 keeps the three index reads inside the array and ignores an incomplete
    // triple at its end.
    for (uint32_t k = 0; k + 2 < t.GetLength(); k += 3) {
      Triangle tri;
      for (int c = 0; c < 3; ++c) {
        const Patch::Vector3& v = p.Positions()[t[k + c]];
        tri.p[c] = {v.x, v.y, v.z};
      }
      out.push_back(tri);
    }
  }
  return out;
}

// The signed volume the triangles enclose (positive when they face out).
double VolumeOf(const std::vector<Triangle>& triangles) {
  double v = 0;
  for (const Triangle& t : triangles) {
    const Vec& a = t.p[0];
    const Vec& b = t.p[1];
    const Vec& c = t.p[2];
    // This is the triple product a · (b × c), six times the signed volume of the tetrahedron from
    // the origin to the triangle. Corners (1,0,0), (0,1,0), (0,0,1) give 1, hence 1/6 after the
    // division. Over a closed surface the sum does not depend on where the origin lies; over an
    // open one it does.
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

// The undirected edges that do not have exactly two faces once points
// within 1e-4 are one point (triangles that collapse are left out).
size_t OpenEdges(const std::vector<Triangle>& triangles) {
  std::vector<Vec> points;
  // Returns the index of the first known point within the tolerance, or adds the point. Cut
  // vertices computed separately on the two sides of an edge may differ slightly, and without this
  // merging such an edge would count as open. Each lookup scans all points, which suits only small
  // meshes.
  auto id = [&points](const Vec& p) {
    for (size_t i = 0; i < points.size(); ++i) {
      const double d = std::hypot(points[i][0] - p[0], points[i][1] - p[1], points[i][2] - p[2]);
      if (d < 1e-4) {
        return i;
      }
    }
    points.push_back(p);
    return points.size() - 1;
  };
  std::vector<std::pair<size_t, size_t>> edges;
  for (const Triangle& t : triangles) {
    const size_t v[3] = {id(t.p[0]), id(t.p[1]), id(t.p[2])};
    // A triangle with ids 0, 1, 1 would add edge 0-1 twice and edge 1-1 once, spoiling the count
    // of a real edge 0-1.
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      // Ordering the two ids makes neighbours that run along an edge in opposite directions
      // produce the same pair. It also means that the facing of triangles is not checked here; the
      // sign of VolumeOf covers that.
      edges.push_back({std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])});
    }
  }
  std::sort(edges.begin(), edges.end());
  size_t open = 0;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) {
      ++j;
    }
    // Equal pairs are adjacent after the sort, so j - i is the number of faces on one edge. The
    // list 0-1, 0-1, 0-2 has runs of 2 and 1 and gives one open edge. An edge with three or four
    // faces counts once too, so solids meeting along an edge do not pass as closed.
    open += j - i != 2 ? 1 : 0;
    i = j;
  }
  return open;
}

// Names come in patch order, so comparisons with this list also fix the order in which results are
// written.
std::vector<std::string> NamesOf(const S3DMeshEditor& mesh) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    names.push_back(Utf8(mesh.GetPatch(i)->GetName().GetString()));
  }
  return names;
}

// Gives the first patch of that name, or null, which callers assert against before they read it.
// The pointer is good only until the mesh is rewritten.
const Patch* Named(const S3DMeshEditor& mesh, const std::string& name) {
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    if (Utf8(mesh.GetPatch(i)->GetName().GetString()) == name) {
      return mesh.GetPatch(i);
    }
  }
  return nullptr;
}

// The engine scope comes first so that it outlives the item and the meshes, as members are
// destroyed in reverse order.
struct BooleanModifier : ::testing::Test {
  ComposerTest::EngineScope engine;
  std::unique_ptr<S3DMeshEditorSerializer> item{
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject())};
  // Held as a plain pointer because SetUp hands the controller to the item. The attachment is
  // needed: a controller without an owner leaves the mesh alone, as a case below shows.
  Boolean* boolean = new Boolean;
  S3DMeshEditor target;
  void SetUp() override { item->AddController(boolean); }

  S3DMeshEditor& Operand() { return boolean->GetOperand(); }
  // Selects the operation by its text and reads it back, because an unknown text is ignored and a
  // misspelt name would otherwise rerun the previous operation unnoticed. The result replaces the
  // content of target; the operand stays for the next run.
  void Run(const char16_t* operation) {
    boolean->SetCommandParameter(Boolean::rowBooleanType, operation);
    EXPECT_EQ(Utf8(boolean->GetCommandParameter(Boolean::rowBooleanType)), Utf8(operation));
    EXPECT_EQ(boolean->ModifyMesh(&target, nullptr), &target);
  }
};

TEST_F(BooleanModifier, RowsDefaultsOptionsAndTag) {
  ASSERT_EQ(boolean->GetParameterCount(), 4u);
  // The position in these four arrays is the row number, so the loop fixes the order of the rows
  // as well as their content.
  const char* ids[4] = {"mesh_editor", "boolean_type", "each_operation", "replace_material"};
  const int32_t types[4] = {12, 9, 8, 7};
  const uint32_t attributes[4] = {0x1, 0xd, 0x1, 0x1};
  const char* names[4] = {"メッシュ", "ブーリアン", "当たり判定別処理", "置き換えマテリアル"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Utf8(boolean->GetParameterID(i)), ids[i]);
    EXPECT_EQ(boolean->GetParameterType(i), types[i]);
    EXPECT_EQ(boolean->GetParameterAttributes(i), attributes[i]);
    EXPECT_EQ(Utf8(boolean->GetParameterFriendlyName(i)), names[i]);
  }
  EXPECT_EQ(Utf8(boolean->GetCategoryName(0)), "ブーリアン");
  EXPECT_EQ(boolean->GetCategoryName(1), nullptr);
  EXPECT_EQ(Utf8(boolean->GetCommandParameter(Boolean::rowBooleanType)), "nothing");
  EXPECT_FALSE(boolean->GetBooleanParameter(Boolean::rowEachOperation));
  EXPECT_EQ(boolean->GetIntegerParameter(Boolean::rowReplaceMaterial), 1);
  SSystem::SObjectArray<SSystem::SString> options;
  EXPECT_TRUE(boolean->GetParameterEnumeration(Boolean::rowBooleanType, options));
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < options.GetLength(); ++i) {
    listed.push_back(Utf8(options[i]->GetString()));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"nothing", "cut", "cut_out", "and", "gouge_out", "or", "material"}));
  // A value other than the default is set first; starting from "nothing", an ignored text could
  // not be told from one that resets the row.
  boolean->SetCommandParameter(Boolean::rowBooleanType, u"or");
  boolean->SetCommandParameter(Boolean::rowBooleanType, u"xor");
  boolean->SetCommandParameter(Boolean::rowBooleanType, nullptr);
  EXPECT_EQ(boolean->GetOperation(), Boolean::operationOr) << "a text naming no option changes nothing";
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> made(manager.CreateController(u"boolean_mesh"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(&Boolean::m_RuntimeClass));
  EXPECT_NE(vkl_cast<ZorvikGL::S3DMeshEditorInterface>(made.get()), nullptr);
}

TEST_F(BooleanModifier, TheOperandTravelsAsAMeshSetAndIsEditedThroughItsInterface) {
  AddCube(Operand(), {0, 0, 0}, {1, 1, 1})->SetName(u"operand");
  const std::string text = Utf8(boolean->GetCommandParameter(Boolean::rowMeshEditor));
  EXPECT_FALSE(text.empty());
  // This controller never gets an owner, which the transformation check at the end relies on.
  Boolean copy;
  copy.SetCommandParameter(Boolean::rowMeshEditor, boolean->GetCommandParameter(Boolean::rowMeshEditor));
  ASSERT_EQ(copy.GetOperand().GetPatchCount(), 1u);
  EXPECT_EQ(Utf8(copy.GetOperand().GetPatch(0)->GetName().GetString()), "operand");
  EXPECT_EQ(copy.GetOperand().GetPatch(0)->GetTriangleCount(), Operand().GetPatch(0)->GetTriangleCount());
  const uint32_t bytes = boolean->GetBinaryParameter(nullptr, 0, Boolean::rowMeshEditor);
  ASSERT_GT(bytes, 16u);
  std::vector<uint8_t> binary(bytes);
  EXPECT_EQ(boolean->GetBinaryParameter(binary.data(), bytes, Boolean::rowMeshEditor), bytes);
  Boolean fromBinary;
  EXPECT_EQ(fromBinary.SetBinaryParameter(Boolean::rowMeshEditor, binary.data(), bytes), bytes);
  EXPECT_EQ(fromBinary.GetOperand().GetPatchCount(), 1u);
  EXPECT_EQ(boolean->GetMeshEditor(), &Operand());
  ZorvikGL::S3DMatrix m;
  // Starts away from zero so that the expected 0 must have been written by the call.
  ZorvikGL::S3DVector at{1, 2, 3};
  copy.GetTransformation(m, at);
  EXPECT_EQ(at.x, 0.0) << "no owner: the identity and no offset";
  EXPECT_EQ(m.At(0, 0), 1.0);
}

TEST_F(BooleanModifier, NothingAppendsCopiesOfTheOperandsPatchesAndTouchesNothingElse) {
  target.InsertWeightMap(0, u"w");
  AddGrid(target, 3, 3)->SetName(u"own");
  AddCube(Operand(), {5, 0, 0}, {1, 1, 1})->SetName(u"a");
  AddCube(Operand(), {9, 0, 0}, {1, 1, 1}, 2)->SetName(u"b");
  Run(u"nothing");
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"own", "a", "b"}));
  EXPECT_EQ(target.GetPatch(2)->GetLayer(), 2u);
  EXPECT_EQ(target.GetPatch(1)->GetTriangleCount(), Operand().GetPatch(0)->GetTriangleCount());
  // The weight map was added to the target alone, so a count of 1 here shows that the appended
  // copy was fitted to the maps of the mesh it joined.
  EXPECT_EQ(target.GetPatch(1)->GetWeightMapCount(), 1u);
  EXPECT_NE(target.GetPatch(1), Operand().GetPatch(0)) << "a copy";
  EXPECT_EQ(Operand().GetPatchCount(), 2u);
}

TEST_F(BooleanModifier, WithoutAnOwnerOrWithANonTriangleBuildTheMeshIsLeftAlone) {
  AddCube(target, {0, 0, 0}, {1, 1, 1})->SetName(u"kept");
  AddCube(Operand(), {0.3, 0.2, 0.1}, {1, 1, 1});
  // Never attached to an item, but given the same operand and a real operation, so the missing
  // owner is what stops it.
  Boolean loose;
  loose.GetOperand().Copy(Operand());
  loose.SetCommandParameter(Boolean::rowBooleanType, u"or");
  loose.ModifyMesh(&target, nullptr);
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"kept"}));
  auto& build = item->GetMeshHolder().GetBuildParam();
  // The setting belongs to the owning item, not to the target, so the modifier has to consult its
  // owner before it starts.
  build.flags = S3DMeshEditor::buildPrimitive;
  build.primitive = 2;
  Run(u"or");
  // An operation that went ahead would have replaced the patch by ones named "bool_...", so the
  // surviving name proves that nothing ran.
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"kept"}));
}

TEST_F(BooleanModifier, CutWithAnOperandApartRewritesTheTargetUnchangedIntoResultPatches) {
  AddCube(target, {0, 0, 0}, {1, 1, 1})->SetName(u"solid");
  Patch* marked = AddGrid(target, 2, 2);
  marked->SetName(u"marked");
  marked->SetFlags(0x10);
  Patch* collisionOnly = AddCube(target, {0, 3, 0}, {1, 1, 1});
  collisionOnly->SetName(u"collision");
  collisionOnly->SetFlags(0x4 | 0x8);
  AddCube(Operand(), {6, 0.5, 0.25}, {1, 1, 1});
  // Taken before the run, since the patch "solid" is replaced by a result patch.
  const std::vector<Triangle> before = TrianglesOf(target, "solid");
  Run(u"cut");
  // Patches left alone keep their place at the front and results are appended behind them.
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"marked", "bool_dst0"}))
      << "the collision-only patch goes, the flagged one stays";
  const Patch* result = Named(target, "bool_dst0");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetFlags(), 0x10000u);
  EXPECT_EQ(result->GetLayer(), 0u);
  const std::vector<Triangle> after = TrianglesOf(target, "bool_dst");
  // An equal count shows that no triangle was split when the operand touches nothing.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NEAR(VolumeOf(after), VolumeOf(before), 1e-9);
  EXPECT_EQ(OpenEdges(after), 0u);
  EXPECT_TRUE(target.IsUpdateNeeded());
  EXPECT_TRUE(target.IsModified());

  // With each_operation the collision-only patch is processed too.
  S3DMeshEditor again;
  // Copy takes its content from the argument, so an empty mesh clears the target. Pointers to the
  // earlier patches, collisionOnly among them, are not to be used after this and are set anew.
  target.Copy(again);
  AddCube(target, {0, 0, 0}, {1, 1, 1});
  collisionOnly = AddCube(target, {0, 3, 0}, {1, 1, 1});
  collisionOnly->SetFlags(0x4 | 0x8);
  boolean->SetBooleanParameter(Boolean::rowEachOperation, true);
  Run(u"cut");
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_col_dst0"}));
  // The result keeps the source flags 0x4 | 0x8 = 12 beside the bit that result patches carry,
  // where the ordinary result above had that bit alone.
  EXPECT_EQ(target.GetPatch(1)->GetFlags(), 0x10000u | 12u);
}

TEST_F(BooleanModifier, OrOfDisjointMeshesKeepsBothAndAndKeepsNothing) {
  AddSphere(target, {0, 0, 0}, 1.0, 12);
  AddCube(Operand(), {4, 0.5, 0.25}, {1, 1, 1});
  // The empty prefix is needed because the patches have no names of their own yet.
  const double sphere = VolumeOf(TrianglesOf(target, ""));
  const double cube = VolumeOf(TrianglesOf(Operand(), ""));
  Run(u"or");
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_src0"}));
  const std::vector<Triangle> all = TrianglesOf(target, "bool_");
  EXPECT_NEAR(VolumeOf(all), sphere + cube, 1e-6);
  EXPECT_EQ(OpenEdges(all), 0u);

  S3DMeshEditor empty;
  target.Copy(empty);
  // Only the target is rebuilt; the cube in the operand is still the one of the first run.
  AddSphere(target, {0, 0, 0}, 1.0, 12);
  Run(u"and");
  EXPECT_EQ(target.GetPatchCount(), 0u);
  // Clearing the patches is not enough: seam sets left behind would refer to a surface that no
  // longer exists.
  EXPECT_EQ(target.SeamSets().GetLength(), 0u);
}

// The cubes of the volume cases: the target around the origin, the operand
// over its +x, +y, +z corner with no plane in common.
struct Overlap {
  Box target, operand;
};

struct BooleanVolumes : BooleanModifier {
  Overlap Build() {
    Overlap o;
    o.target = BoundsOf(*AddCube(target, {0, 0, 0}, {1, 1, 1}));
    // Offsets are multiples of the measured half width h, so the layout does not depend on the
    // size of the generator's cube. With the target from -h to h, the operand spans -0.35h to
    // 1.25h, -0.6h to 1.2h and -0.1h to 1.3h, and the overlap is 1.35 · 1.6 · 1.1 = 2.376 h³ out
    // of 8 h³.
    const double h = (o.target.hi[0] - o.target.lo[0]) / 2;
    o.operand = BoundsOf(*AddCube(Operand(), {0.45 * h, 0.3 * h, 0.6 * h}, {0.8, 0.9, 0.7}));
    // Guards the cases themselves: without a real overlap the volume formulas would hold trivially
    // and no cutting would be tested.
    EXPECT_GT(OverlapVolume(o.target, o.operand), 0.1 * o.target.Volume());
    return o;
  }
};

TEST_F(BooleanVolumes, GougeOutOfOverlappingCubesIsClosedWithTheDifferenceVolume) {
  const Overlap o = Build();
  const ZorvikGL::ZGLPixelPair colour{0x80402010u, 0x01020304u};
  // With one colour on every vertex, each blend along a cut must give that colour back, whatever
  // its weights.
  for (ZorvikGL::ZGLPixelPair& c : target.GetPatch(0)->Colors()) {
    c = colour;
  }
  Run(u"gouge_out");
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_src0"}));
  const std::vector<Triangle> all = TrianglesOf(target, "bool_");
  EXPECT_EQ(OpenEdges(all), 0u);
  // The outer shell counts positive and the inward-facing cavity negative, so their sum is the
  // difference: 8 - 2.376 = 5.624 in units of h³.
  const double expected = o.target.Volume() - OverlapVolume(o.target, o.operand);
  EXPECT_NEAR(VolumeOf(all), expected, 1e-4);
  // The cavity's faces are the operand's, facing into the cavity: towards
  // the operand's centre, normals included.
  const Patch* cavity = Named(target, "bool_src0");
  ASSERT_NE(cavity, nullptr);
  const Vec centre = {(o.operand.lo[0] + o.operand.hi[0]) / 2, (o.operand.lo[1] + o.operand.hi[1]) / 2,
                      (o.operand.lo[2] + o.operand.hi[2]) / 2};
  ASSERT_GT(cavity->GetVertexCount(), 0u);
  for (uint32_t i = 0; i < cavity->GetVertexCount(); ++i) {
    const Patch::Vector3& p = cavity->Positions()[i];
    const Patch::Vector3& n = cavity->Normals()[i];
    // The dot product of the normal with the direction to the operand's centre is positive when
    // the normal points into the cavity. Normals left as the operand had them would give negative
    // values.
    EXPECT_GT(n.x * (centre[0] - p.x) + n.y * (centre[1] - p.y) + n.z * (centre[2] - p.z), 0) << "vertex " << i;
  }
  // This piece is open, so its value depends on the origin. The origin lies inside the operand,
  // whose low corner is at (-0.35h, -0.6h, -0.1h), which makes each triangle facing inwards add a
  // negative term.
  const double cavityVolume = VolumeOf(TrianglesOf(target, "bool_src"));
  EXPECT_LT(cavityVolume, 0) << "an inward-facing piece";
  // The cut vertices of the target's flat faces take their faces' normal,
  // and colour pairs blended by 256ths from equal corners stay within the
  // rounding of three weights.
  const Patch* outside = Named(target, "bool_dst0");
  ASSERT_NE(outside, nullptr);
  EXPECT_GT(outside->GetVertexCount(), TrianglesOf(target, "bool_dst").size() / 4) << "cut vertices were added";
  for (uint32_t i = 0; i < outside->GetVertexCount(); ++i) {
    const Patch::Vector3& n = outside->Normals()[i];
    const float big = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
    EXPECT_NEAR(big, 1.0f, 1e-5f) << "vertex " << i;
    // Together with the check before it this demands an axis-aligned normal: if the largest
    // component is 1 and the absolute values sum to 1, the other two are 0. A slanted (0.707,
    // 0.707, 0) would sum to 1.414.
    EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-5f) << "vertex " << i;
    const ZorvikGL::ZGLPixelPair& c = outside->Colors()[i];
    // Compares the four bytes of each word separately, so that an error carried from one channel
    // into the next cannot hide in the whole number.
    for (int shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(double((c.rgbMul >> shift) & 0xFF), double((colour.rgbMul >> shift) & 0xFF), 2.0);
      EXPECT_NEAR(double((c.rgbAdd >> shift) & 0xFF), double((colour.rgbAdd >> shift) & 0xFF), 2.0);
    }
  }
}

TEST_F(BooleanVolumes, AndAndOrOfOverlappingCubesGiveTheIntersectionAndTheUnion) {
  const Overlap o = Build();
  Run(u"and");
  std::vector<Triangle> all = TrianglesOf(target, "bool_");
  EXPECT_EQ(OpenEdges(all), 0u);
  EXPECT_NEAR(VolumeOf(all), OverlapVolume(o.target, o.operand), 1e-4);

  S3DMeshEditor empty;
  target.Copy(empty);
  // Built with the same centre and zoom as in Build, so the boxes in o still describe both inputs.
  AddCube(target, {0, 0, 0}, {1, 1, 1});
  Run(u"or");
  all = TrianglesOf(target, "bool_");
  EXPECT_EQ(OpenEdges(all), 0u);
  // The overlap is contained in both boxes and is taken off once: 8 + 4.032 - 2.376 = 9.656 in
  // units of h³.
  EXPECT_NEAR(VolumeOf(all), o.target.Volume() + o.operand.Volume() - OverlapVolume(o.target, o.operand), 1e-4);
}

TEST_F(BooleanVolumes, CutLeavesTheOpeningOpenAndCutOutKeepsTheInsidePart) {
  const Overlap o = Build();
  Run(u"cut");
  // The triangles are copied out because this half of the surface is needed again after the target
  // has been cleared and cut a second time.
  std::vector<Triangle> outside = TrianglesOf(target, "bool_dst");
  EXPECT_GT(OpenEdges(outside), 0u) << "the opening stays open";
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0"}));

  S3DMeshEditor empty;
  target.Copy(empty);
  AddCube(target, {0, 0, 0}, {1, 1, 1});
  Run(u"cut_out");
  std::vector<Triangle> inside = TrianglesOf(target, "bool_dst");
  EXPECT_GT(OpenEdges(inside), 0u);
  // Together the two pieces are the whole target surface.
  outside.insert(outside.end(), inside.begin(), inside.end());
  // Each edge along the cut has one face in either piece, so it counts as open in each alone and
  // reaches two faces once they are joined. The two rims come from separate runs and meet through
  // the point merging in OpenEdges.
  EXPECT_EQ(OpenEdges(outside), 0u);
  EXPECT_NEAR(VolumeOf(outside), o.target.Volume(), 1e-4);
}

TEST_F(BooleanVolumes, MaterialWritesTheInsidePartAgainOnTheReplacementLayer) {
  const Overlap o = Build();
  boolean->SetIntegerParameter(Boolean::rowReplaceMaterial, 3);
  Run(u"material");
  // The second name is the prefix "bool_dst2" followed by the source layer 0, not a layer twenty.
  // The number in the name stays that of the source although the patch itself moves to layer 3.
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_dst20"}));
  const Patch* second = Named(target, "bool_dst20");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetLayer(), 3u);
  EXPECT_EQ(Named(target, "bool_dst0")->GetLayer(), 0u);
  // The prefix "bool_dst" covers both pieces, which must close up together; the narrower
  // "bool_dst2" below picks the recoloured one alone.
  const std::vector<Triangle> all = TrianglesOf(target, "bool_dst");
  EXPECT_EQ(OpenEdges(all), 0u);
  EXPECT_NEAR(VolumeOf(all), o.target.Volume(), 1e-4) << "the target keeps its shape";
  EXPECT_GT(VolumeOf(TrianglesOf(target, "bool_dst2")), 0);

  // With the collision patches processed, the recoloured part is written
  // again as a collision piece under the operand's collision prefix.
  S3DMeshEditor empty;
  target.Copy(empty);
  AddCube(target, {0, 0, 0}, {1, 1, 1});
  // Lies exactly over the visible cube and differs only in its flags, so both are cut along the
  // same lines and yield separate results.
  AddCube(target, {0, 0, 0}, {1, 1, 1})->SetFlags(0x4 | 0x8);
  boolean->SetBooleanParameter(Boolean::rowEachOperation, true);
  Run(u"material");
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_col_dst0", "bool_dst20", "bool_col_src0"}));
  EXPECT_EQ(Named(target, "bool_col_src0")->GetFlags(), 0x10000u | 12u);
  // The replacement layer 3 applies to the visible piece only; the collision piece stays on its
  // source layer.
  EXPECT_EQ(Named(target, "bool_col_src0")->GetLayer(), 0u);
}

TEST_F(BooleanModifier, ResultPatchNamesCarryTheLayerNumber) {
  AddCube(target, {0, 0, 0}, {1, 1, 1}, 0);
  AddCube(target, {0, 4, 0}, {1, 1, 1}, 2);
  AddCube(Operand(), {9, 0.5, 0.25}, {1, 1, 1});
  Run(u"cut");
  // Patches of different layers are not merged: each layer yields a result patch of its own, with
  // its number at the end of the name.
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_dst2"}));
  EXPECT_EQ(target.GetPatch(1)->GetLayer(), 2u);
}

TEST_F(BooleanModifier, SpheresCutThroughEachOtherGiveClosedResults) {
  AddSphere(target, {0, 0, 0}, 1.0, 24);
  // The centres are about 0.87 apart, between the difference 0.3 and the sum 1.7 of the radii, so
  // the surfaces really cross.
  AddSphere(Operand(), {0.83, 0.21, 0.13}, 0.7, 18);
  const double whole = VolumeOf(TrianglesOf(target, ""));
  Run(u"gouge_out");
  ASSERT_EQ(NamesOf(target), (std::vector<std::string>{"bool_dst0", "bool_src0"}));
  const std::vector<Triangle> all = TrianglesOf(target, "bool_");
  EXPECT_EQ(OpenEdges(all), 0u);
  const double left = VolumeOf(all);
  EXPECT_LT(left, whole);
  // The operand has about 0.7³ = 0.343 of the target's volume, so even removing all of it would
  // leave over half. Loose bounds are used because the box arithmetic does not apply to spheres.
  EXPECT_GT(left, 0.5 * whole);
}

// Inputs that meet in planes, edges or points rather than crossing.
struct DegenerateCase {
  const char* name;
  const char16_t* operation;
  // In units of the target's half width h, by which the test multiplies it: 2.0 with a zoom of 1
  // puts the operand from h to 3h, just touching the target.
  Vec centre;
  Vec zoom;
  // Adds a triangle with a repeated corner to the operand.
  bool zeroAreaTriangle;
  // Whether a closed result must also have the volume the boxes give.
  bool exactVolume;
};

// Any text other than "gouge_out" and "or" gets the overlap, which is right for "and" only; a case
// with another operation and an exact volume needs a branch of its own.
double ExpectedVolume(const char16_t* operation, const Box& t, const Box& o) {
  const std::u16string op = operation;
  const double both = OverlapVolume(t, o);
  if (op == u"gouge_out") {
    return t.Volume() - both;
  }
  return op == u"or" ? t.Volume() + o.Volume() - both : both;
}

TEST_F(BooleanModifier, DegenerateInputsEndClosedOrLeaveTheTargetWithOneTraceLine) {
  // The second case shares planes without being identical: both cubes span -h to h in y, while x
  // runs from -0.5h to 1.5h and z from -0.1h to 0.7h. At a single shared vertex the overlap is 0,
  // so the union must keep both volumes and the intersection must be empty.
  const DegenerateCase cases[] = {
      {"coplanar faces", u"gouge_out", {1.0, 0.0, 0.0}, {1, 1, 1}, false, false},
      {"coplanar faces, union", u"or", {0.5, 0.0, 0.3}, {1, 1, 0.4}, false, false},
      {"a shared face", u"or", {2.0, 0.0, 0.0}, {1, 1, 1}, false, false},
      {"a shared face, difference", u"gouge_out", {2.0, 0.0, 0.0}, {1, 1, 1}, false, false},
      {"a zero-area triangle", u"gouge_out", {0.9, 0.7, 0.8}, {0.6, 0.6, 0.6}, true, true},
      {"touching at one vertex", u"or", {2.0, 2.0, 2.0}, {1, 1, 1}, false, true},
      {"touching at one vertex, intersection", u"and", {2.0, 2.0, 2.0}, {1, 1, 1}, false, true},
      {"the same cube", u"gouge_out", {0.0, 0.0, 0.0}, {1, 1, 1}, false, false},
  };
  for (const DegenerateCase& c : cases) {
    SCOPED_TRACE(c.name);
    S3DMeshEditor empty;
    // Both meshes are members that live through the whole loop, so each round clears them before
    // it builds its own inputs.
    target.Copy(empty);
    Operand().Copy(empty);
    const Box t = BoundsOf(*AddCube(target, {0, 0, 0}, {1, 1, 1}));
    const double h = (t.hi[0] - t.lo[0]) / 2;
    Patch* operand = AddCube(Operand(), {c.centre[0] * h, c.centre[1] * h, c.centre[2] * h}, c.zoom);
    const Box o = BoundsOf(*operand);
    if (c.zeroAreaTriangle) {
      // Vertex 1 is used twice, so the triangle has no area. It uses existing vertices and leaves
      // the box measured above valid.
      const uint32_t corners[3] = {0, 1, 1};
      ASSERT_TRUE(operand->InsertTriangle(operand->GetTriangleCount(), 1, corners));
    }
    // Tells an untouched target from a rewritten one, whose patches are named "bool_...".
    target.GetPatch(0)->SetName(u"before");
    const std::vector<Triangle> before = TrianglesOf(target, "before");
    // Created anew in each round, just before the run, so that the lines counted belong to this
    // case.
    ZorvikTest::TraceCapture trace;
    Run(c.operation);
    size_t lines = 0;
    for (const std::string& text : trace.Texts()) {
      lines += text.find("boolean_mesh") != std::string::npos ? 1 : 0;
    }
    // No trace line means that the operation claims success, so the result must be closed. An
    // empty result passes with no edges and volume 0, as the intersection of cubes touching at a
    // vertex should.
    if (lines == 0) {
      const std::vector<Triangle> all = TrianglesOf(target, "bool_");
      EXPECT_EQ(OpenEdges(all), 0u);
      if (c.exactVolume) {
        EXPECT_NEAR(VolumeOf(all), ExpectedVolume(c.operation, t, o), 1e-4);
      }
    } else {
      // Giving up is accepted only for cases that are not marked exactVolume; the marked ones have
      // to be cut.
      EXPECT_FALSE(c.exactVolume) << "an input in general position where it counts is cut";
      EXPECT_EQ(lines, 1u);
      // Giving up must be all or nothing: one line in the trace, the old patch still in place
      // under its name, and no partial result beside it.
      EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"before"}));
      EXPECT_EQ(TrianglesOf(target, "before").size(), before.size());
    }
  }
}

}  // namespace BooleanMeshTest

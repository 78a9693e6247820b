// The path mesh generator: its rows and the counts that grow them, and the
// units it lays along paths made here: a straight path cut into units with
// the last reaching past the end, scaled and twisted records, mesh slots
// the material lacks, and unit lengths that would never end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"
#include "generator_test_support.h"
#include "support/python_script.h"
#include "mesh_item_test_support.h"

namespace {

using namespace MeshItemTest;
using ZorvikGL::S3DFloatVector;
using ZorvikGL::S3DMeshBezierPathController;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DPathRecord;
using Path = S3DMeshBezierPathController;

// A straight record at z with handles a third of step before and after.
S3DPathRecord Straight(float z, float step, float twist = 0.0f, float scaleZ = 1.0f, int32_t slot = 0) {
  // With handles at a third of the step, the cubic Bezier between two such records is evenly
  // paced: from 0 to 10 the control points are 0, 3.33, 6.67 and 10, so z = 10t. Distances along
  // the path can then be worked out by hand. The record's last fields are its scale, twist in
  // degrees, colour and mesh slot.
  return {{0, 0, z}, {0, 0, z - step / 3}, {0, 0, z + step / 3}, {1, 1, scaleZ}, twist, 0xFFFFFFFFu, slot};
}

// A strip of two columns (x = ±0.5) at the given z, two triangles a step.
void AddStrip(S3DModelBuffer& model, const std::vector<float>& zs) {
  std::vector<ZorvikGL::S3DVertexPosition> positions, normals;
  for (float z : zs) {
    positions.push_back({-0.5f, 0.0f, z, 1.0f});
    positions.push_back({0.5f, 0.0f, z, 1.0f});
    normals.push_back({0, 1, 0, 0});
    normals.push_back({0, 1, 0, 0});
  }
  std::vector<uint32_t> indices;
  // Writing the bound as k + 1 < size avoids the unsigned wrap that size − 1 would give for an
  // empty list. Three rows of vertices give two steps, with the indices 0 1 2, 1 3 2, 2 3 4, 3 5 4
  // that later tests compare against.
  for (uint32_t k = 0; k + 1 < zs.size(); ++k) {
    const uint32_t a = 2 * k;
    indices.insert(indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
  ASSERT_EQ(model.AddIndexedTriangleList(nullptr, 0, unsigned(indices.size() / 3), unsigned(positions.size()),
                                         positions.data(), normals.data(), nullptr, nullptr, indices.data()),
            0);
}

// The controller is used directly, outside the item's controller list: SetUp gives it an owner and
// a two-mesh model, SetPath feeds it records in their binary form, and Build runs it into fresh
// buffers and cuts the result back into single units. Tests that need the unit count or the budget
// call BuildFrames and BuildMaterial themselves.
struct PathMesh : ::testing::Test {
  EngineScope engine;
  MeshComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;
  S3DModelBuffer model;
  S3DMeshBufferItemSerializer* item = nullptr;
  Path controller;

  void SetUp() override {
    AddStrip(model, {0.0f, 1.5f, 3.0f});     // list 0, "rail": z 0 … 3
    AddStrip(model, {-1.0f, 0.0f, 10.0f});  // list 1, "long": z −1 … 10
    // The first two numbers of a group are its first list and its number of lists, so each name
    // stands for exactly one reference list. Build relies on that when it expects one primitive
    // per buffer.
    model.m_mapMeshGroup.Insert(u"rail", S3DModelBuffer::MeshGroup{0, 1, {0, 0, 0}});
    model.m_mapMeshGroup.Insert(u"long", S3DModelBuffer::MeshGroup{1, 1, {0, 0, 0}});
    document.models[u"shape"] = &model;
    compositions.emplace_back(document.Instantiate(CompositionWith("<mesh_buffer id='m'/>")));
    ASSERT_NE(compositions.back(), nullptr);
    item = vkl_cast<S3DMeshBufferItemSerializer>(compositions.back()->FindItem(u"m"));
    ASSERT_NE(item, nullptr);
    controller.SetOwner(item);
    // The owner is set before the model name, and the name is expected to resolve as soon as the
    // row is set.
    controller.SetCommandParameter(Path::rowRefModel, u"shape");
    ASSERT_EQ(controller.GetResolvedModel(), &model);
  }
  // The model is declared after the document and the compositions, so it is destroyed before them.
  // Clearing the map here keeps the document from holding a pointer to a dead model, and the
  // controller lets go of its item while that item still exists.
  void TearDown() override {
    controller.SetOwner(nullptr);
    document.models.clear();
  }
  void SetPath(const std::vector<S3DPathRecord>& records) {
    ZorvikGL::S3DEncodedTransformArray value;
    value.SetRecords(uint32_t(records.size()), records.data());
    // GetBinary with a null pointer only returns the size; the second call fills the block.
    // SetBinaryParameter has to report the whole block as read, or the path under test would not
    // be the one passed in.
    std::vector<uint8_t> block(value.GetBinary(nullptr, 0));
    ASSERT_EQ(value.GetBinary(block.data(), uint32_t(block.size())), block.size());
    ASSERT_EQ(controller.SetBinaryParameter(Path::rowPath, block.data(), uint32_t(block.size())), block.size());
  }
  // The units built, in the order of the recorded primitives: each holds
  // the units of one reference list in path order, one after another with
  // their indices moved past the units before.
  std::vector<generator_test::Mesh> Build(uint32_t buffers = 1) {
    std::vector<std::unique_ptr<ZorvikGL::S3DRenderBuffer>> owned;
    std::vector<S3DVertexBufferInterface*> pointers;
    for (uint32_t i = 0; i < buffers; ++i) {
      owned.push_back(std::make_unique<ZorvikGL::S3DRenderBuffer>());
      pointers.push_back(owned.back().get());
    }
    // Each material writes to the buffer with its own index, so the number of buffers also limits
    // how many materials are built.
    controller.BuildMesh(nullptr, item, pointers.data(), buffers);
    std::vector<generator_test::Mesh> all;
    for (auto& buffer : owned) {
      EXPECT_LE(buffer->GetMeshCount(), 1u) << "one primitive for the one reference list";
      for (auto& mesh : generator_test::Recorded(*buffer)) {
        SplitUnits(mesh, all);
      }
    }
    return all;
  }
  // Both lists of the model have 6 vertices and 12 indices a unit.
  static void SplitUnits(const generator_test::Mesh& mesh, std::vector<generator_test::Mesh>& units) {
    ASSERT_EQ(mesh.vertices.size() % kUnitVertices, 0u);
    const size_t n = mesh.vertices.size() / kUnitVertices;
    ASSERT_EQ(mesh.indices.size(), n * kUnitIndices);
    for (size_t u = 0; u < n; ++u) {
      generator_test::Mesh unit;
      unit.vertices.assign(mesh.vertices.begin() + u * kUnitVertices, mesh.vertices.begin() + (u + 1) * kUnitVertices);
      for (size_t k = 0; k < kUnitIndices; ++k) {
        unit.indices.push_back(mesh.indices[u * kUnitIndices + k] - uint32_t(u * kUnitVertices));
      }
      units.push_back(std::move(unit));
    }
  }
  static constexpr size_t kUnitVertices = 6, kUnitIndices = 12;
};

TEST_F(PathMesh, RowsFollowTheCountsAndKeepEachMaterialsNames) {
  const char* fixed[] = {"ref_model", "path_curve", "unit_length", "material_count", "mesh_count", "ref_mesh0"};
  // Five fixed rows are followed by one mesh row for each material and mesh pair. Both counts
  // start at 1, hence the single ref_mesh0.
  ASSERT_EQ(controller.GetParameterCount(), std::size(fixed));
  for (uint32_t i = 0; i < std::size(fixed); ++i) {
    EXPECT_EQ(Utf8(controller.GetParameterID(i)), fixed[i]);
  }
  EXPECT_EQ(controller.GetParameterAttributes(Path::rowRefModel), 0x15u);
  EXPECT_EQ(controller.GetParameterAttributes(Path::rowMaterialCount), 0x11u);
  EXPECT_EQ(controller.GetParameterAttributes(Path::rowFirstMesh), 0x5u);
  EXPECT_EQ(controller.GetScalarParameter(Path::rowUnitLength), 1.0);

  controller.SetIntegerParameter(Path::rowMaterialCount, 7);
  // A count above the limit is cut to 4, while 0 and −3 are ignored and leave the 4 in place.
  EXPECT_EQ(controller.GetIntegerParameter(Path::rowMaterialCount), 4);
  controller.SetIntegerParameter(Path::rowMaterialCount, 0);
  controller.SetIntegerParameter(Path::rowMaterialCount, -3);
  EXPECT_EQ(controller.GetIntegerParameter(Path::rowMaterialCount), 4);
  controller.SetIntegerParameter(Path::rowMaterialCount, 2);
  controller.SetIntegerParameter(Path::rowMeshCount, 2);
  ASSERT_EQ(controller.GetParameterCount(), 5u + 4u);
  const char16_t* names[] = {u"rail", u"long", u"long", u"missing"};
  for (uint32_t i = 0; i < 4; ++i) {
    // Mesh rows are numbered material × mesh count + mesh. With two meshes, row 2 is the first
    // mesh of material 1 and row 3 its second.
    controller.SetCommandParameter(Path::rowFirstMesh + i, names[i]);
  }
  EXPECT_NE(controller.GetRefMesh(0, 0), nullptr);
  EXPECT_EQ(controller.GetRefMesh(1, 1), nullptr) << "a name the model lacks leaves its slot empty";

  controller.SetIntegerParameter(Path::rowMeshCount, 3);
  ASSERT_EQ(controller.GetParameterCount(), 5u + 6u);
  // Going from two to three meshes moves material 1's names from rows 2 and 3 to rows 3 and 4.
  // Each material gets its new empty slot at its own end; a plain resize of the flat list would
  // have handed "long" of material 1 to material 0.
  const char* expected[] = {"rail", "long", "", "long", "missing", ""};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const char16_t* name = controller.GetCommandParameter(Path::rowFirstMesh + i);
    // An unset name may come back as null or as an empty string, and either is accepted.
    EXPECT_EQ(name != nullptr ? Utf8(name) : "", expected[i]);
    EXPECT_EQ(Utf8(controller.GetParameterID(Path::rowFirstMesh + i)), "ref_mesh" + std::to_string(i));
  }
  // With three meshes per material, row 4 is 1 × 3 + 1, so material 1, mesh 1.
  EXPECT_EQ(Utf8(controller.GetParameterFriendlyName(Path::rowFirstMesh + 4)), "参照メッシュ[1][1]");
  EXPECT_EQ(controller.GetRefMesh(1, 0)->front().vertexCount, 6u);

  controller.SetIntegerParameter(Path::rowMeshCount, -1);
  EXPECT_EQ(controller.GetIntegerParameter(Path::rowMeshCount), 3);
  // 4 materials × 1023 meshes stay within the row cap, 4 × 1024 do not.
  controller.SetIntegerParameter(Path::rowMaterialCount, 4);
  controller.SetIntegerParameter(Path::rowMeshCount, 1022);
  // 4 × 1022 makes 4088 mesh rows on top of the five fixed ones.
  EXPECT_EQ(controller.GetParameterCount(), 5u + 4088u);
  controller.SetIntegerParameter(Path::rowMeshCount, 1024);
  // A mesh count past the row cap is refused outright and the old value stays, whereas the
  // material count is cut to its limit.
  EXPECT_EQ(controller.GetIntegerParameter(Path::rowMeshCount), 1022);
  EXPECT_LE(controller.GetParameterCount(), SSystem::kMaxDynamicParameterRows);
  // Zero is a valid mesh count, unlike a zero material count, and leaves just the fixed rows.
  controller.SetIntegerParameter(Path::rowMeshCount, 0);
  EXPECT_EQ(controller.GetParameterCount(), 5u);
}

TEST_F(PathMesh, AStraightPathTakesFourUnitsTheLastPastItsEnd) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 3.0);
  SetPath({Straight(0, 10), Straight(10, 10)});
  const auto meshes = Build();
  // Units of 3 start at 0, 3, 6 and 9 on a path of length 10. The last one starts before the end,
  // so it is placed whole and reaches 12.
  ASSERT_EQ(meshes.size(), 4u);
  const float zs[] = {0.0f, 1.5f, 3.0f};
  for (uint32_t u = 0; u < 4; ++u) {
    SCOPED_TRACE(u);
    ASSERT_EQ(meshes[u].vertices.size(), 6u);
    EXPECT_EQ(meshes[u].indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    for (uint32_t v = 0; v < 6; ++v) {
      const auto& p = meshes[u].vertices[v];
      EXPECT_NEAR(p.px, v % 2 == 0 ? -0.5 : 0.5, 1e-5);
      EXPECT_NEAR(p.py, 0.0, 1e-5);
      // Vertices come in pairs per row, so v / 2 picks the mesh z and u shifts it by whole units.
      // Vertex 5 of unit 2 is expected at 6 + 3 = 9.
      EXPECT_NEAR(p.pz, 3.0 * u + zs[v / 2], 1e-4);
      EXPECT_NEAR(p.ny, 1.0, 1e-5);
      EXPECT_EQ(p.add, 0u) << "a model without colours takes the frame's colour as the multiplier";
    }
  }
  EXPECT_NEAR(meshes[3].vertices[5].pz, 12.0, 1e-4) << "2 past the end, along the last direction";
  EXPECT_EQ(meshes[0].vertices[0].mul, 0xFFFFFFFFu);
  // Unit 1 starts at z 3, and the 64 steps of the segment are 10/64 apart, so the last frame not
  // past it is 19, at z 2.97. The two weighted parts, 255 × 45/64 and 255 × 19/64, are each cut to
  // a whole number, which loses 1 and gives 254.
  EXPECT_EQ(meshes[1].vertices[0].mul, 0xFEFEFEFEu) << "white blended at t = 19/64: 179 + 75 per channel";
}

TEST_F(PathMesh, RecordScaleZStretchesTheUnitsAndZeroIsTheSmallestScale) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 3.0);
  SetPath({Straight(0, 10, 0, 2), Straight(10, 10, 0, 2)});
  const auto meshes = Build();
  // Scale 2 stretches a unit of 3 to 6, so two units starting at 0 and 6 cover the path of 10.
  ASSERT_EQ(meshes.size(), 2u) << "each unit covers 6";
  EXPECT_NEAR(meshes[0].vertices[5].pz, 6.0, 1e-4);
  EXPECT_NEAR(meshes[1].vertices[0].pz, 6.0, 1e-4);
  EXPECT_NEAR(meshes[1].vertices[5].pz, 12.0, 1e-4);

  SetPath({Straight(0, 10, 0, 0), Straight(10, 10, 0, 0)});
  std::vector<Path::Frame> frames;
  Path::BuildFrames(controller.GetPath(), frames);
  ASSERT_EQ(frames.size(), 65u);
  // Frame 32 is the middle of the segment. A zero scale is raised to 1e-5, as a unit of no length
  // would keep the walk from moving forward.
  EXPECT_EQ(frames[32].scale[2], 1e-5f);
  controller.SetCommandParameter(Path::rowFirstMesh, u"");  // walk without placing
  ZorvikGL::S3DRenderBuffer buffer;
  const double units = controller.BuildMaterial(frames, 0, &buffer);
  // Each unit covers 3e-5, so a path of 10 takes about 333,333 of them. The tolerance of 2 absorbs
  // the rounding added up over that many steps.
  EXPECT_NEAR(units, 10.0 / (3.0 * double(1e-5f)), 2.0);
  EXPECT_EQ(buffer.GetMeshCount(), 0u);
}

// Tiny units once made a primitive each (2^20 of them from a short
// document): a build now writes one primitive per reference list and stops
// at the unit that would pass its vertex or index budget, which its
// materials share.
TEST_F(PathMesh, ABuildWritesOnePrimitivePerListWithinItsBudget) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 3.0);
  SetPath({Straight(0, 1, 0, 0), Straight(1, 1, 0, 0)});
  std::vector<Path::Frame> frames;
  Path::BuildFrames(controller.GetPath(), frames);
  {
    ZorvikGL::S3DRenderBuffer buffer;
    const uint32_t units = controller.BuildMaterial(frames, 0, &buffer);
    // A path of length 1 with units of 3e-5 takes about 33,333 units, close to 200,000 vertices,
    // and still ends up in one primitive.
    EXPECT_NEAR(units, 1.0 / (3.0 * double(1e-5f)), 2.0);
    EXPECT_EQ(buffer.GetMeshCount(), 1u);
    EXPECT_EQ(buffer.CountOfTotalVertices(), 6u * units);
  }

  SetPath({Straight(0, 10), Straight(10, 10)});
  // At 0.048 a path of 10 takes 209 units, since 10 / 0.048 is 208.3 and the unit begun last is
  // placed whole. This is the most that one material can use in the cases below.
  controller.SetScalarParameter(Path::rowUnitLength, 0.048);
  controller.SetIntegerParameter(Path::rowMaterialCount, 2);
  controller.SetCommandParameter(Path::rowFirstMesh + 1, u"rail");
  Path::BuildFrames(controller.GetPath(), frames);
  struct Case {
    uint64_t vertices, indices;
    uint32_t first, second;  // units each material walks
  } cases[] = {
      {600, 100000, 100, 0},  // the first uses up the vertices
      {100000, 120, 10, 0},   // the indices
      {1800, 100000, 209, 91},
      {6, 12, 1, 0},
      {5, 100000, 0, 0},  // not even one unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.indices << " indices");
    // Both calls draw down the same budget object, so what the first material uses is gone for the
    // second. The order of the calls therefore decides the expected numbers.
    Path::Budget budget{c.vertices, c.indices};
    ZorvikGL::S3DRenderBuffer first, second;
    EXPECT_EQ(controller.BuildMaterial(frames, 0, &first, budget), c.first);
    EXPECT_EQ(controller.BuildMaterial(frames, 1, &second, budget), c.second);
    EXPECT_EQ(first.CountOfTotalVertices(), 6u * c.first);
    EXPECT_EQ(second.CountOfTotalVertices(), 6u * c.second);
    // A material that places no unit leaves its buffer without a primitive, not with an empty one.
    EXPECT_EQ(first.GetMeshCount(), c.first > 0 ? 1u : 0u);
    EXPECT_EQ(budget.vertices, c.vertices - 6u * (c.first + c.second));
  }
  std::vector<generator_test::Mesh> units;
  {
    // 18 vertices allow three units, while 100 indices would allow eight, so the vertices are what
    // ends the walk.
    Path::Budget budget{18, 100};
    ZorvikGL::S3DRenderBuffer buffer;
    ASSERT_EQ(controller.BuildMaterial(frames, 0, &buffer, budget), 3u);
    for (auto& mesh : generator_test::Recorded(buffer)) {
      SplitUnits(mesh, units);
    }
  }
  ASSERT_EQ(units.size(), 3u);
  for (uint32_t u = 0; u < 3; ++u) {
    EXPECT_EQ(units[u].indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    EXPECT_NEAR(units[u].vertices[0].pz, 0.048 * u, 1e-5);
  }

  // A path past the segment cap is bent over its first segments.
  std::vector<S3DPathRecord> records;
  // Cap + 3 records make cap + 2 segments, two more than are used. Record i lies at z = i, so the
  // z of the last frame tells how many segments were bent.
  for (uint32_t i = 0; i < SSystem::kMaxPathMeshSegments + 3; ++i) {
    records.push_back(Straight(float(i), 1));
  }
  SetPath(records);
  Path::BuildFrames(controller.GetPath(), frames);
  ASSERT_EQ(frames.size(), size_t{SSystem::kMaxPathMeshSegments} * Path::kStepsPerSegment + 1);
  EXPECT_NEAR(frames.back().point.z, double(SSystem::kMaxPathMeshSegments), 1e-3);
}

// The whole build's cap: a unit so short that the walk would reach the unit
// cap stops at the last unit within kMaxGeneratedVertices.
TEST_F(PathMesh, TinyUnitsStopAtTheGeneratedVertexCap) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 1e-9);
  SetPath({Straight(0, 10), Straight(10, 10)});
  ZorvikGL::S3DRenderBuffer buffer;
  S3DVertexBufferInterface* buffers[] = {&buffer};
  controller.BuildMesh(nullptr, item, buffers, 1);
  EXPECT_EQ(buffer.GetMeshCount(), 1u);
  // The integer division drops a started unit: the total is the largest multiple of 6 vertices
  // within the cap.
  EXPECT_EQ(buffer.CountOfTotalVertices(), SSystem::kMaxGeneratedVertices / 6 * 6);
}

TEST_F(PathMesh, ATwistAtTheEndRecordTurnsTheCrossSectionThereOnly) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"long");
  controller.SetScalarParameter(Path::rowUnitLength, 11.0);
  SetPath({Straight(1, 10), Straight(11, 10, 90), Straight(21, 10)});
  const auto meshes = Build();
  // The path runs from z 1 to z 21, which is 20 long, so units of 11 start at 0 and 11 along it,
  // and the second reaches past the end.
  ASSERT_EQ(meshes.size(), 2u);
  // Vertices at mesh z −1, 0 and 10 lie at z 0, 1 and 11 (the twisted record).
  const auto& v = meshes[0].vertices;
  EXPECT_NEAR(v[0].px, -0.5, 1e-5);
  EXPECT_NEAR(v[0].pz, 0.0, 1e-4) << "z below 0 reaches back before the unit's start";
  EXPECT_NEAR(v[2].px, -0.5, 1e-5);
  EXPECT_NEAR(v[5].px, 0.0, 1e-5);
  EXPECT_NEAR(v[5].py, 0.5, 1e-5) << "x turned a quarter onto y";
  EXPECT_NEAR(v[5].pz, 11.0, 1e-4);
  EXPECT_NEAR(v[4].py, -0.5, 1e-5);

  std::vector<Path::Frame> frames;
  Path::BuildFrames(controller.GetPath(), frames);
  ASSERT_EQ(frames.size(), 129u);
  // The last record has no twist, so the final frame must be unrotated. A quaternion and its
  // negative are the same rotation, which is why q0 is compared without its sign.
  const auto& end = frames.back().orientation;
  EXPECT_NEAR(std::fabs(end.q0), 1.0, 1e-6) << "the following frames carry no twist";
}

TEST_F(PathMesh, SlotsTheMaterialLacksAndUnitLengthsThatNeverEndPlaceNothing) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 2.5);
  // Segment 0 asks for slot 1 of a one-mesh row, segment 1 for slot 0.
  SetPath({Straight(0, 9, 0, 1, 1), Straight(9, 9), Straight(18, 9)});
  auto meshes = Build();
  // Units start every 2.5 along a length of 18, eight in all. Those starting at 0, 2.5 and 5 end
  // on segment 0 and are skipped, but the walk still moves on by their length, so the first one
  // placed starts at 7.5. A segment takes its slot from the record it starts at, so the third
  // record's slot plays no part.
  ASSERT_EQ(meshes.size(), 5u) << "only the units ending on segment 1";
  EXPECT_NEAR(meshes[0].vertices[0].pz, 7.5, 1e-4);
  SetPath({Straight(0, 9, 0, 1, -1), Straight(9, 9, 0, 1, -1)});
  EXPECT_TRUE(Build().empty()) << "a negative slot";

  SetPath({Straight(0, 10), Straight(10, 10)});
  // NaN is in the list because each ordered comparison with it is false, so a plain test for
  // values of zero or less would let it through.
  for (double unit : {0.0, -2.0, std::nan("")}) {
    SCOPED_TRACE(unit);
    controller.SetScalarParameter(Path::rowUnitLength, unit);
    EXPECT_TRUE(Build().empty());
  }
  controller.SetScalarParameter(Path::rowUnitLength, 1e-9);
  // With an empty mesh name nothing is placed and the vertex budget is never touched, which leaves
  // the unit cap as the only thing that ends this walk.
  controller.SetCommandParameter(Path::rowFirstMesh, u"");
  std::vector<Path::Frame> frames;
  Path::BuildFrames(controller.GetPath(), frames);
  ZorvikGL::S3DRenderBuffer buffer;
  EXPECT_EQ(controller.BuildMaterial(frames, 0, &buffer), SSystem::kMaxPathMeshUnits);
}

TEST_F(PathMesh, NothingIsBuiltWithoutAModelATwoRecordPathOrABuffer) {
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 3.0);
  // A single record makes no segment, so there is nothing to lay units along.
  SetPath({Straight(0, 10)});
  EXPECT_TRUE(Build().empty());
  SetPath({Straight(0, 10), Straight(10, 10)});
  EXPECT_TRUE(Build(0).empty());
  EXPECT_EQ(Build(1).size(), 4u);
  controller.SetIntegerParameter(Path::rowMaterialCount, 2);
  controller.SetCommandParameter(Path::rowFirstMesh + 1, u"rail");
  EXPECT_EQ(Build(1).size(), 4u) << "the second material has no buffer";
  EXPECT_EQ(Build(2).size(), 8u);
  // A name that is not found drops the model held before, so the build after it stays empty
  // although a buffer is there for each material.
  controller.SetCommandParameter(Path::rowRefModel, u"absent");
  EXPECT_EQ(controller.GetResolvedModel(), nullptr);
  EXPECT_TRUE(Build(2).empty());
}

// A bent two-segment path with scales, a twist and colours against
// path_mesh_reference.py, which lays the same strip by the same formulas
// in double precision.
TEST_F(PathMesh, ABentPathMatchesTheReference) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/path_mesh_reference.py"), {}, output),
            0)
      << output;
  std::vector<std::vector<generator_test::Vertex>> expected;
  // Each "unit" line opens a new unit, and each "v" line adds a vertex to the one opened last, so
  // a vertex line can only come after a unit line. The colour is read as a decimal number.
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "unit") {
      expected.emplace_back();
    } else if (kind == "v") {
      generator_test::Vertex v{};
      words >> v.px >> v.py >> v.pz >> v.nx >> v.ny >> v.nz >> v.mul;
      expected.back().push_back(v);
    }
  }
  // Guards against a script that succeeds but prints too little, in which case the loops below
  // would have next to nothing to compare.
  ASSERT_GE(expected.size(), 5u);
  controller.SetCommandParameter(Path::rowFirstMesh, u"rail");
  controller.SetScalarParameter(Path::rowUnitLength, 1.5);
  // Each record differs from the next in scale and colour, and the middle one alone is twisted, so
  // blending between records is exercised on both segments.
  SetPath({{{0, 0, 0}, {0, 0, -1}, {0, 0, 2}, {1, 1, 1}, 0, 0xFF204080u, 0},
           {{4, 0, 4}, {2, 0, 4}, {6, 0, 4}, {2, 1, 1.5f}, 30, 0x80FFFFFFu, 0},
           {{8, 2, 4}, {7, 1, 4}, {9, 3, 4}, {1, 0.5f, 1}, 0, 0xFF000000u, 0}});
  const auto meshes = Build();
  ASSERT_EQ(meshes.size(), expected.size());
  for (size_t u = 0; u < meshes.size(); ++u) {
    ASSERT_EQ(meshes[u].vertices.size(), expected[u].size());
    for (size_t i = 0; i < expected[u].size(); ++i) {
      SCOPED_TRACE(testing::Message() << "unit " << u << " vertex " << i);
      const auto& e = expected[u][i];
      const auto& a = meshes[u].vertices[i];
      // Positions and normals are allowed 2e-4 because the controller works in floats and the
      // reference in doubles. The packed colours are integers and have to match exactly.
      EXPECT_NEAR(a.px, e.px, 2e-4);
      EXPECT_NEAR(a.py, e.py, 2e-4);
      EXPECT_NEAR(a.pz, e.pz, 2e-4);
      EXPECT_NEAR(a.nx, e.nx, 2e-4);
      EXPECT_NEAR(a.ny, e.ny, 2e-4);
      EXPECT_NEAR(a.nz, e.nz, 2e-4);
      EXPECT_EQ(a.mul, e.mul);
    }
  }
}

}  // namespace

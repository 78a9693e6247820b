// The mesh buffer item in compositions built here: slots and materials, the
// three update modes with a generator, the binary parameters, drawing per
// slot with and without instances, the collision mesh with instance
// colliders, and the instances pushed by other items.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "mesh_item_test_support.h"

namespace {

using namespace MeshItemTest;
using ZorvikGL::S3DCollision;
using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DParticleInstanceEntry;
using ZorvikGL::S3DParticleVector;

// A set of one quad mesh (4 vertices, 6 indices).
void AddQuad(S3DMeshBufferData& set, float x) {
  S3DMeshBufferData::Mesh* mesh = set.AddMesh();
  // The counts must agree with the array lengths set below, because positions that are too short
  // keep a mesh from being drawn.
  mesh->SetCounts(ZorvikGL::primitiveTriangle, 2, 4, 6);
  mesh->Positions().SetLength(4);
  for (uint32_t i = 0; i < 4; ++i) {
    // Bit 0 of i picks the x side and bit 1 the z side. With x = 10 the corners are (10,0),
    // (11,0), (10,1) and (11,1) in x and z, so the quad spans 10 to 11, which the bounds checks
    // rely on.
    mesh->Positions()[i] = {x + float(i & 1), 0, float(i >> 1), 0};
  }
  const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
  mesh->Indices().SetLength(6);
  std::memcpy(mesh->Indices().GetData(), indices, sizeof indices);
}

// Members are destroyed in reverse order, so the compositions go first, while the document and the
// engine still exist. The item pointers handed out by Make belong to these compositions and stay
// valid until the test ends.
struct MeshBufferItem : ::testing::Test {
  EngineScope engine;
  MeshComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  S3DMeshBufferItemSerializer* Make(const std::string& children, const char16_t* id = u"m") {
    // Each call adds another composition and keeps the earlier ones, so a test can hold items from
    // several calls at once.
    compositions.emplace_back(document.Instantiate(CompositionWith(children)));
    EXPECT_NE(compositions.back(), nullptr);
    return vkl_cast<S3DMeshBufferItemSerializer>(compositions.back()->FindItem(id));
  }
  static TriangleGenerator* Generator(S3DMeshBufferItemSerializer* m, uint32_t index = 0) {
    return vkl_cast<TriangleGenerator>(m->GetController(index));
  }
  // One frame as the scene runs it: refresh, then the pre-render passes.
  static void Frame(S3DMeshBufferItemSerializer* m) {
    // The refresh also drops the instances collected since the last one. A test that pushes
    // instances and wants to see them drawn or collided has to push after Frame.
    m->PrepareFrame(nullptr);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender2);
  }
  static std::vector<DrawCall> Draw(S3DMeshBufferItemSerializer* m, int low = 0, int high = 0) {
    // A new context for each call means the returned list holds the calls of this one draw. The
    // two masks exclude slots by the bits of their materials.
    RecordingContext context;
    m->OnRender(nullptr, &context, low, high);
    return context.calls;
  }
};

TEST_F(MeshBufferItem, ANewItemHasOneSlotTheDynamicModeAndDrawsNothing) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'/>");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(m->GetRuntimeClass()->m_pszClassName), "ZorvikGL::S3DMeshBufferItemSerializer");
  EXPECT_EQ(m->GetMaterialCount(), 1u);
  EXPECT_EQ(Utf8(m->GetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh)), "dynamic");
  EXPECT_FALSE(m->GetBooleanParameter(S3DMeshBufferItemSerializer::rowEnableCollider));
  EXPECT_FALSE(m->GetBooleanParameter(S3DMeshBufferItemSerializer::rowEnableInstancing));
  // 15 is 0b1111, one bit for each of the four possible slots, so every slot is visible by
  // default.
  EXPECT_EQ(m->GetIntegerParameter(S3DMeshBufferItemSerializer::rowVisibleMask), 15);
  EXPECT_EQ(m->GetIntegerParameter(S3DMeshBufferItemSerializer::rowCollisionAlpha), 255);
  EXPECT_EQ(m->GetModel(), m->GetSlotBuffer(0));
  EXPECT_EQ(m->GetSlotBuffer(0)->GetBufferControlFlags(), ZorvikGL::bufferAutoMerge | ZorvikGL::bufferKeepDeviceBuffer);
  // The casts start from the base pointer, the way another item would hold this one, and must
  // still find the particle and instancing interfaces.
  EXPECT_NE(vkl_cast<ZorvikGL::S3DParticleRenderTarget>(static_cast<ItemSerializer*>(m)), nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DInstancingItemInterface>(static_cast<ItemSerializer*>(m)), nullptr);
  EXPECT_NE(m->m_maskExtraClass & (0x4u | 0x8u), 0u);
  EXPECT_NE(m->m_flags & ZorvikGL::S3DScene::Item::flagPrepareFrame, 0u);
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 0u);
  EXPECT_TRUE(Draw(m).empty()) << "no material, nothing drawn";
}

TEST_F(MeshBufferItem, MaterialCountsAreHeldToOneToFour) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'/>");
  const struct {
    int32_t given;
    uint32_t slots;
  } rows[] = {{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {4, 4}, {9, 4}, {3, 3}, {1, 1}};
  // The rows run on the same item, so the count also goes down again after growing: 4, 4, 3, 1. At
  // each step the reported buffers must match the count and none may be null.
  for (const auto& row : rows) {
    m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, row.given);
    EXPECT_EQ(m->GetMaterialCount(), row.slots) << row.given;
    uint32_t count = 0;
    S3DVertexBufferInterface* const* buffers = m->GetVertexBuffers(count);
    ASSERT_EQ(count, row.slots);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_NE(buffers[i], nullptr);
    }
  }
  // Slots beyond the count are not written to documents.
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, 2);
  // Each further slot takes two rows, its material and then its mesh data: 23 and 24 for slot 1,
  // 25 and 26 for slot 2, 27 and 28 for slot 3. With two slots, the rows from 25 to 28 are
  // therefore not valid.
  EXPECT_TRUE(m->IsParameterValidation(23));   // material1
  EXPECT_TRUE(m->IsParameterValidation(24));   // mesh_data1
  EXPECT_FALSE(m->IsParameterValidation(25));  // material2
  EXPECT_FALSE(m->IsParameterValidation(28));  // mesh_data3
  EXPECT_FALSE(m->IsParameterValidation(7));
  EXPECT_FALSE(m->IsParameterValidation(10));
  EXPECT_TRUE(m->IsParameterValidation(0));
  EXPECT_TRUE(m->IsParameterValidation(43));
  EXPECT_EQ(Utf8(m->GetCategoryName(0)), "基本設定");
  EXPECT_EQ(Utf8(m->GetCategoryName(1)), "メッシュ");
  EXPECT_EQ(Utf8(m->GetCategoryName(2)), "複数描画");
}

TEST_F(MeshBufferItem, MaterialsResolveByNameAndDrawPerSlot) {
  S3DMeshBufferItemSerializer* m = Make(
      "<mesh_buffer id='m'><material_count value='4'/><material value='red'/><material1 value='nothing'/>"
      "<material2 value='blue'/><material3 value='hidden'/><dynamic_mesh value='static'/></mesh_buffer>");
  ASSERT_NE(m, nullptr);
  S3DMaterial* red = document.GetAssets().MaterialLibrary().FindMaterial(u"red");
  S3DMaterial* blue = document.GetAssets().MaterialLibrary().FindMaterial(u"blue");
  EXPECT_EQ(m->GetSlotMaterial(0), red);
  EXPECT_EQ(m->GetSlotMaterial(1), nullptr) << "an unknown name resolves to no material";
  EXPECT_EQ(m->GetSlotMaterial(2), blue);
  std::vector<DrawCall> calls = Draw(m);
  // Four slots minus the one with the unknown name leaves three calls. They come in slot order,
  // and each draws from the buffer of its own slot, so the gap at slot 1 does not shift the later
  // ones.
  ASSERT_EQ(calls.size(), 3u) << "a slot without a material is not drawn";
  EXPECT_EQ(calls[0].material, red);
  EXPECT_EQ(calls[0].source, m->GetSlotBuffer(0));
  EXPECT_EQ(calls[1].source, m->GetSlotBuffer(2));
  EXPECT_EQ(calls[2].source, m->GetSlotBuffer(3));
  EXPECT_EQ(calls[0].instances, 0u);
  // The exclusion mask leaves out slots whose material shares a bit.
  EXPECT_EQ(Draw(m, 0x100).size(), 2u);
  // Bit n of the mask stands for slot n, so 0b0100 leaves just slot 2, the blue one.
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowVisibleMask, 0b0100);
  calls = Draw(m);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].material, blue);
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowVisibleMask, 0);
  EXPECT_TRUE(Draw(m).empty()) << "visible_mask 0 hides every slot";
  SSystem::SObjectArray<SSystem::SString> names;
  // The choices offered for a material row come from the library, sorted by name. They include
  // "green", which no slot uses, and not "nothing", which a slot names but the library lacks.
  ASSERT_TRUE(m->GetParameterEnumeration(S3DMeshBufferItemSerializer::rowMaterial0 + 2, names));
  std::vector<std::string> listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed.push_back(Utf8(names[i]->GetString()));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"blue", "green", "hidden", "red"}));
  // Emptied first, so that the count of 3 below is that of the modes and not of leftover material
  // names.
  names.RemoveAll();
  ASSERT_TRUE(m->GetParameterEnumeration(S3DMeshBufferItemSerializer::rowDynamicMesh, names));
  ASSERT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "updatable");
}

TEST_F(MeshBufferItem, TheDynamicModeRebuildsEveryFrameAndFollowsTheGenerator) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'><controllers><triangle/></controllers></mesh_buffer>");
  S3DMeshBufferData& set = m->GetMeshData(0);
  AddQuad(set, 10);
  TriangleGenerator* g = Generator(m);
  ASSERT_NE(g, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    Frame(m);
    // The stored quad gives 4 vertices and the generator 3. If the buffer were not cleared before
    // each build, the second frame would show 14.
    EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 4u + 3u) << "cleared and refilled, frame " << frame;
  }
  EXPECT_EQ(g->builds, 3);
  EXPECT_EQ(g->updates, 0);
  EXPECT_EQ(g->items.back(), static_cast<ItemSerializer*>(m));
  // The triangle now starts at x = 5 while the stored quad still ends at 11, so the bounds of 5
  // and 11 show that both sources are in the buffer.
  g->x = 5;
  Frame(m);
  float lo[3], hi[3];
  ASSERT_TRUE(m->GetSlotBuffer(0)->GetCircumscribedParallelepiped(lo, hi));
  EXPECT_EQ(lo[0], 5.0f) << "the generator's change shows in the next frame";
  EXPECT_EQ(hi[0], 11.0f);
  // A disabled generator is skipped.
  g->SetFlags(g->GetFlags() | Controller::flagDisabled);
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 4u);
  // Three builds in the loop and one after the move make 4. The disabled frame adds none, and only
  // the 4 vertices of the stored quad remain.
  EXPECT_EQ(g->builds, 4);
}

TEST_F(MeshBufferItem, TheStaticModeBuildsOnlyWhenStaleAndMergesEachSlot) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><dynamic_mesh value='static'/><controllers><triangle/></controllers></mesh_buffer>");
  // The quad is added before the first frame, while the meshes are still stale, so the single
  // build takes it in along with the generator's triangle.
  AddQuad(m->GetMeshData(0), 10);
  TriangleGenerator* g = Generator(m);
  Frame(m);
  EXPECT_EQ(g->builds, 1);
  EXPECT_FALSE(m->IsMeshStale());
  // The quad and the triangle arrive as separate lists and are merged into one, which keeps all 4
  // + 3 vertices.
  EXPECT_EQ(m->GetSlotBuffer(0)->GetMeshCount(), 1u) << "one list after the merge";
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 7u);
  g->x = 5;
  Frame(m);
  Frame(m);
  EXPECT_EQ(g->builds, 1) << "a parameter change does not show while the meshes are fresh";
  // Switching to the mode the item has marks nothing stale.
  m->SetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh, u"static");
  // An unknown mode name is ignored: the mode stays static and nothing is rebuilt.
  m->SetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh, u"no such mode");
  EXPECT_FALSE(m->IsMeshStale());
  EXPECT_EQ(m->GetUpdateMode(), S3DMeshBufferItemSerializer::modeStatic);
  // Detaching and attaching a generator makes the meshes stale.
  m->AddController(new TriangleGenerator);
  // AddController only queues the controller. Applying the queue is what puts it to work, and the
  // meshes are stale afterwards.
  m->ApplyPendingControllers();
  EXPECT_TRUE(m->IsMeshStale());
  Frame(m);
  EXPECT_EQ(g->builds, 2);
  // The rebuild runs both generators and takes in the move to x = 5 that had been waiting since.
  // The new triangle starts at 0 and the quad ends at 11, hence the bounds.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 4u + 3u + 3u);
  float lo[3], hi[3];
  ASSERT_TRUE(m->GetSlotBuffer(0)->GetCircumscribedParallelepiped(lo, hi));
  EXPECT_EQ(lo[0], 0.0f);
  EXPECT_EQ(hi[0], 11.0f);
}

// A stored triangle list whose index count is not a multiple of three (a
// lying or hand-made set) is merged as its whole triangles.
TEST_F(MeshBufferItem, TheStaticMergeTakesTheWholeTrianglesOfAListWithAStrayIndexTail) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'><dynamic_mesh value='static'/></mesh_buffer>");
  // 7 and 8 indices both hold two whole triangles, with a tail of one or two. The second pass
  // reuses the item, which works because setting the binary data marks the static meshes stale
  // again.
  for (uint32_t count : {7u, 8u}) {
    S3DMeshBufferData set;
    AddQuad(set, 0);
    S3DMeshBufferData::Mesh* mesh = set.GetMesh(0);
    mesh->SetCounts(ZorvikGL::primitiveTriangle, 2, 4, count);
    mesh->Indices().SetLength(count);
    for (uint32_t i = 6; i < count; ++i) {
      // The tail points at vertex 3, which exists, so the stray indices can be dropped for their
      // number alone and not for being out of range.
      mesh->Indices()[i] = 3;
    }
    uint32_t table = 0;
    Bytes record(set.CalcBinarySize(table));
    ASSERT_EQ(set.WriteBinary(record.data(), record.size(), table), 0);
    ASSERT_NE(m->SetBinaryParameter(S3DMeshBufferItemSerializer::rowMeshData0, record.data(), uint32_t(record.size())),
              0u);
    Frame(m);
    S3DVertexBufferInterface* buffer = m->GetSlotBuffer(0);
    ASSERT_EQ(buffer->GetMeshCount(), 1u);
    S3DVertexBufferInterface::MeshInfo info{};
    // The first query passes no pointers and just learns the counts. The second one, after the
    // vectors are sized from them, fetches the data.
    ASSERT_EQ(buffer->GetMeshInfoAt(info, 0, 0, 0, 0), 0);
    EXPECT_EQ(info.countPrimitive, 2u) << count;
    // One element more than the 6 indices needed, filled with a marker. If a stray index were
    // copied out as well, it would overwrite the marker at index 6.
    std::vector<uint32_t> indices(3 * info.countPrimitive + 1, 0xEEEEEEEE);
    std::vector<S3DVertexPosition> positions(info.countVertex);
    info.pvVertex = positions.data();
    info.pIndexedList = indices.data();
    ASSERT_EQ(buffer->GetMeshInfoAt(info, 0, info.countVertex, 0, 0), 0);
    EXPECT_EQ(indices[5], 3u);
    EXPECT_EQ(indices[6], 0xEEEEEEEEu) << "only the whole triangles are handed out";
  }
}

TEST_F(MeshBufferItem, TheUpdatableModeBuildsWhenStaleAndUpdatesInEveryPass) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><dynamic_mesh value='updatable'/>"
           "<controllers><triangle/><triangle/></controllers></mesh_buffer>");
  // The first frame both builds and updates, the next two only update. That makes one build and
  // three updates per generator, so the two passes inside a frame together give one update.
  Frame(m);
  Frame(m);
  Frame(m);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Generator(m, i)->builds, 1) << i;
    EXPECT_EQ(Generator(m, i)->updates, 3) << i;
  }
  EXPECT_EQ(m->GetSlotBuffer(0)->GetMeshCount() >= 1u, true);
  // Two generators with 3 vertices each. The count stays at 6 over three frames because updates
  // work on the built meshes instead of adding to them.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 6u) << "kept from the one build";
  m->SetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh, u"dynamic");
  EXPECT_TRUE(m->IsMeshStale());
}

// Resource preparation builds generated geometry only after an actual
// upload: an item that is not stale is not given its triangles twice.
TEST_F(MeshBufferItem, ResourcePreparationDoesNotBuildIntoFreshBuffers) {
  // Stands in for the uploader and notes each buffer offered, in order. Its address is also what a
  // generator must receive as its context when the build is started from here.
  struct Target : ZorvikGL::S3DScene::ResourceTarget {
    int PrepareImage(ZorvikGL::ZGLImageObject*, int, int) override { return 0; }
    int PrepareBuffer(S3DVertexBufferInterface* buffer, int kind, int) override {
      buffers.push_back(buffer);
      kinds.push_back(kind);
      return 0;
    }
    std::vector<S3DVertexBufferInterface*> buffers;
    std::vector<int> kinds;
  };
  // The dynamic mode is left out because it rebuilds in every frame anyway. These two keep their
  // buffers, so a second build would show as 6 vertices instead of 3.
  for (const char16_t* mode : {u"static", u"updatable"}) {
    S3DMeshBufferItemSerializer* m =
        Make("<mesh_buffer id='m'><material_count value='2'/><controllers><triangle/></controllers></mesh_buffer>");
    m->SetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh, mode);
    Target target;
    m->OnPrepareResources(&target, 0);
    // A new item is stale, so the first preparation has to build. The second preparation and the
    // frame after it find the meshes fresh and must leave the count at 1.
    EXPECT_EQ(Generator(m)->builds, 1);
    EXPECT_EQ(Generator(m)->contexts.back(), static_cast<void*>(&target)) << "the context is the resource target";
    EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 3u);
    m->OnPrepareResources(&target, 0);
    Frame(m);
    EXPECT_EQ(Generator(m)->builds, 1) << Utf8(mode);
    EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 3u) << Utf8(mode);
    // Two slots offered in each of two preparations make 4, in slot order within each. Buffers are
    // offered again even when nothing was rebuilt.
    ASSERT_EQ(target.buffers.size(), 4u);
    EXPECT_EQ(target.buffers[1], m->GetSlotBuffer(1));
    EXPECT_EQ(target.kinds[0], 10);
  }
}

TEST_F(MeshBufferItem, MeshDataTravelsAsTextAndAsBinary) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'><dynamic_mesh value='static'/></mesh_buffer>");
  S3DMeshBufferData source;
  AddQuad(source, 1);
  AddQuad(source, 3);
  uint32_t table = 0;
  const uint64_t total = source.CalcBinarySize(table);
  Bytes record(total);
  ASSERT_EQ(source.WriteBinary(record.data(), total, table), 0);
  // The frame makes the meshes fresh first, so the stale flag seen after SetBinaryParameter can
  // come only from that call.
  Frame(m);
  EXPECT_FALSE(m->IsMeshStale());
  EXPECT_EQ(m->SetBinaryParameter(S3DMeshBufferItemSerializer::rowMeshData0, record.data(), uint32_t(total)),
            uint32_t(total));
  EXPECT_TRUE(m->IsMeshStale());
  EXPECT_TRUE(m->IsCollisionStale());
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 8u);
  // No buffer: the size; 16 bytes: the header; another size: 0; the size:
  // the record.
  const uint32_t row = S3DMeshBufferItemSerializer::rowMeshData0;
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, row), uint32_t(total));
  // Filled with 0xEE so that the zeros expected in the second and fourth word prove they were
  // written and not merely left alone.
  Bytes header(16, 0xEE);
  EXPECT_EQ(m->GetBinaryParameter(header.data(), 16, row), 16u);
  EXPECT_EQ(U32(&header[0]), 512u);
  EXPECT_EQ(U32(&header[4]), 0u);
  // The payload size leaves out the 16-byte header, hence total - 16.
  EXPECT_EQ(U32(&header[8]), uint32_t(total - 16));
  EXPECT_EQ(U32(&header[12]), 0u);
  // One byte larger than the record, so that the call with total + 1 is given a size it really has
  // room for. It is trimmed before the comparison.
  Bytes out(total + 1);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(total + 1), row), 0u);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(total - 1), row), 0u);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(total), row), uint32_t(total));
  out.resize(total);
  EXPECT_EQ(out, record);
  // The text form round-trips through a second item.
  const std::string text = Utf8(m->GetCommandParameter(row));
  EXPECT_EQ(text, Utf8(source.GetText().GetString()));
  S3DMeshBufferItemSerializer* copy =
      Make("<mesh_buffer id='c'><mesh_data value='" + text + "'/></mesh_buffer>", u"c");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetMeshData(0).GetMeshCount(), 2u);
  // A set of the edited-mesh version still answers 512 in the header.
  m->GetMeshData(0).SetVersion(S3DMeshBufferData::versionEditable);
  EXPECT_EQ(m->GetBinaryParameter(header.data(), 16, row), 16u);
  EXPECT_EQ(U32(&header[0]), 512u);
  // Slots beyond the count answer nothing.
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, row + 2), 0u);
  EXPECT_EQ(m->SetBinaryParameter(row + 2, record.data(), uint32_t(total)), 0u);
}

// For mesh data the return value tells only that the bytes were taken, not that they made sense:
// even a bad record answers its full size and leaves an empty set. Instance data behaves
// differently and answers 0 with nothing replaced.
TEST_F(MeshBufferItem, LyingMeshDataLeavesAnEmptyOrPartialSetAndNoCrash) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'/>");
  const uint32_t row = S3DMeshBufferItemSerializer::rowMeshData0;
  S3DMeshBufferData source;
  AddQuad(source, 0);
  uint32_t table = 0;
  const uint64_t total = source.CalcBinarySize(table);
  Bytes record(total);
  ASSERT_EQ(source.WriteBinary(record.data(), total, table), 0);
  Bytes huge = record;
  Put(huge, 8, 0xFFFFFFF0);  // payload wraps past 32 bits with the header
  // Just the first 40 bytes, while the header still states the payload of the whole record.
  Bytes cut(record.begin(), record.begin() + 40);
  for (const Bytes& bad : {huge, cut, Bytes(8, 0)}) {
    EXPECT_EQ(m->SetBinaryParameter(row, bad.data(), uint32_t(bad.size())), uint32_t(bad.size()));
    Frame(m);
    EXPECT_EQ(m->GetMeshData(0).GetMeshCount(), 0u);
    EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 0u);
  }
  m->SetCommandParameter(row, u"not base64 @@@");
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 0u);
}

TEST_F(MeshBufferItem, InstancingBinaryAnswersAndRefusals) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'/>");
  const uint32_t row = S3DMeshBufferItemSerializer::rowInstancing;
  // Even without instances the record has its 16-byte header and a 4-byte count, which makes 20.
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, row), 20u) << "no instances";
  const Bytes data = InstanceData({0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF});
  // Brings the collision up to date first, so the stale flag checked after the set is the work of
  // that call.
  m->UpdateCollision();
  EXPECT_FALSE(m->IsCollisionStale());
  // Each instance takes 72 bytes, so three make 216 and the whole record is 16 + 4 + 216 = 236.
  // The payload word checked below leaves out the header and is 220.
  EXPECT_EQ(m->SetBinaryParameter(row, data.data(), uint32_t(data.size())), 16u + 4u + 72u * 3u);
  EXPECT_TRUE(m->IsCollisionStale());
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 3u);
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, row), 20u + 216u);
  Bytes header(16);
  EXPECT_EQ(m->GetBinaryParameter(header.data(), 16, row), 16u);
  EXPECT_EQ(U32(&header[0]), 256u);
  EXPECT_EQ(U32(&header[8]), 4u + 216u);
  Bytes out(data.size());
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(out.size() - 4), row), 0u);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(out.size()), row), uint32_t(out.size()));
  EXPECT_EQ(out, data);
  EXPECT_FALSE(m->GetCommandParameter(row) == nullptr || *m->GetCommandParameter(row) == 0)
      << "the instance data text is rebuilt from the record";

  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes wrongTag = data;
  Put(wrongTag, 0, 255);
  Bytes payloadPastEnd = data;
  // One byte more than the 220 that follow the header, the smallest overrun possible.
  Put(payloadPastEnd, 8, 4 + 72 * 3 + 1);
  Bytes payloadWraps = data;
  // Added to the 16 header bytes in 32 bits this would give 8, which looks like it fits. The sum
  // has to be compared without wrapping.
  Put(payloadWraps, 8, 0xFFFFFFF8);
  Bytes countPastEnd = data;
  // Four instances need 4 + 288 bytes, but the payload holds 220, so a count that is off by just
  // one is already refused.
  Put(countPastEnd, 16, 4);
  Bytes overCap(20, 0);
  Put(overCap, 0, 256);
  Put(overCap, 8, 4);
  Put(overCap, 16, SSystem::kMaxComposerInstances + 1);
  const Case cases[] = {{"wrong tag", wrongTag},
                        {"payload past the end", payloadPastEnd},
                        {"payload wrapping", payloadWraps},
                        {"count past the end", countPastEnd},
                        {"count over the cap", overCap},
                        {"shorter than a header", Bytes(12, 0)}};
  for (const Case& c : cases) {
    EXPECT_EQ(m->SetBinaryParameter(row, c.bytes.data(), uint32_t(c.bytes.size())), 0u) << c.name;
    // The three instances from the good record must still be there after every case, so a record
    // has to be checked in full before the old instances are touched.
    EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 3u) << c.name << ": nothing replaced";
  }
  EXPECT_EQ(m->SetBinaryParameter(row, nullptr, 100), 0u);
}

TEST_F(MeshBufferItem, InstancesAreDrawnOwnThenCollected) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><material value='red'/><enable_instancing value='true'/></mesh_buffer>");
  const Bytes data = InstanceData({0xFFFFFFFF, 0x40FFFFFF});
  ASSERT_NE(m->SetBinaryParameter(S3DMeshBufferItemSerializer::rowInstancing, data.data(), uint32_t(data.size())), 0u);
  // The frame comes before the push below, as its refresh would discard pushed instances. The
  // item's own instances are a parameter and outlast it.
  Frame(m);
  std::vector<DrawCall> calls = Draw(m);
  ASSERT_EQ(calls.size(), 1u) << "no collected instances: one call";
  EXPECT_EQ(calls[0].instances, 2u);
  EXPECT_EQ(calls[0].translationsX, (std::vector<float>{0, 1}));
  EXPECT_EQ(calls[0].multipliers[1], 0x40FFFFFFu);
  const S4DMatrix pushed[2] = {Translation(7, 0, 0), Translation(8, 0, 0)};
  const ZGLColorEffect colours[2] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
  m->AppendInstances(pushed, colours, 2, nullptr);
  calls = Draw(m);
  // Own and collected instances are drawn in separate calls, own first. The second call exists
  // only while something has been collected.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].translationsX, (std::vector<float>{7, 8}));
  // The refresh collects again: pushes last one frame.
  Frame(m);
  EXPECT_EQ(Draw(m).size(), 1u);
  // Without instancing the buffer is drawn once.
  m->SetBooleanParameter(S3DMeshBufferItemSerializer::rowEnableInstancing, false);
  calls = Draw(m);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instances, 0u);
}

TEST_F(MeshBufferItem, InstancesBelowTheCollisionAlphaStayOutOfTheCollisionButAreDrawn) {
  S3DMeshBufferItemSerializer* m = Make(
      "<mesh_buffer id='m'><material value='red'/><enable_collider value='true'/><enable_instancing value='true'/>"
      "<collision_alpha value='128'/><collider_classes value='5'/>"
      "<controllers><triangle/></controllers></mesh_buffer>");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->m_flags & ZorvikGL::S3DScene::Item::flagCollide, 0u);
  // The alphas are 255, 127 and 128 against a limit of 128. The limit itself counts as solid, so
  // the middle instance alone is left out.
  const Bytes data = InstanceData({0xFFFFFFFF, 0x7FFFFFFF, 0x80FFFFFF});
  ASSERT_NE(m->SetBinaryParameter(S3DMeshBufferItemSerializer::rowInstancing, data.data(), uint32_t(data.size())), 0u);
  const S4DMatrix pushed[2] = {Translation(7, 0, 0), Translation(8, 0, 0)};
  const ZGLColorEffect colours[2] = {{0x10FFFFFF, 0}, {0xFFFFFFFF, 0}};
  Frame(m);
  m->AppendInstances(pushed, colours, 2, nullptr);
  S3DCollision scene;
  // Set to a value that differs from the item's classes of 5, so that the check at the end can
  // tell whether the word was restored after the entries were added.
  scene.m_nMask = 0x3;
  m->OnBuildCollision(nullptr, &scene);
  std::vector<int32_t> ids;
  for (const ZorvikGL::S3DCollisionEntry* e : scene.GetEntries()) {
    ids.push_back(e->id);
    EXPECT_EQ(e->mask >> ZorvikGL::collisionClassShift, 5u);
    // Every instance entry points at the one collision mesh of the item, so that mesh has to stay
    // in place for as long as the scene collision uses the entries.
    EXPECT_EQ(e->nestedCollider, static_cast<ZorvikGL::S3DCollider*>(&m->GetCollisionMesh()));
  }
  // Ids number all instances, own first: 0 to 2 are own, 3 and 4 collected. Skipped ones leave
  // gaps, so an id still leads back to its instance.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 4})) << "own 1 (alpha 127) and collected 0 (alpha 16) left out";
  // A depth of 0 means that every batch opened while adding the instances has been closed again.
  EXPECT_EQ(scene.GetBatchDepth(), 0);
  EXPECT_NE(scene.GetRoot(), nullptr) << "one tree over the batch";
  EXPECT_EQ(scene.m_nMask, 0x3u) << "the scene's class word is put back";
  EXPECT_EQ(Draw(m).at(0).instances, 3u) << "all drawn";
  EXPECT_EQ(Draw(m).at(1).instances, 2u);
  // The item's own collision mesh holds the slot's triangle with its classes.
  ASSERT_FALSE(m->GetCollisionMesh().GetEntries().empty());
  EXPECT_EQ(m->GetCollisionMesh().GetEntries()[0]->mask >> ZorvikGL::collisionClassShift, 5u);
  // The tag is compared as the address of the scene item base. With several base classes, that
  // address may differ from the one of the complete object.
  EXPECT_EQ(m->GetCollisionMesh().GetEntries()[0]->ownerTag, static_cast<ZorvikGL::S3DScene::Item*>(m));
}

TEST_F(MeshBufferItem, ColliderMaskZeroGivesAnEmptyCollisionMesh) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><enable_collider value='true'/><controllers><triangle/></controllers></mesh_buffer>");
  Frame(m);
  S3DCollision scene;
  m->OnBuildCollision(nullptr, &scene);
  ASSERT_EQ(scene.GetEntries().size(), 1u) << "without instancing: the mesh as one collider";
  EXPECT_EQ(scene.GetEntries()[0]->id, 0);
  // OnBuildCollision filled the item's own collision mesh on the way, as no UpdateCollision was
  // called before it.
  EXPECT_FALSE(m->GetCollisionMesh().GetEntries().empty());
  // With no slot bit set, no slot contributes triangles. The collider stays enabled, so the mesh
  // ends up empty rather than missing.
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowColliderMask, 0);
  Frame(m);  // dynamic: new buffers, collision stale again
  EXPECT_TRUE(m->IsCollisionStale());
  m->UpdateCollision();
  EXPECT_TRUE(m->GetCollisionMesh().GetEntries().empty());
  // Collisions off: nothing is added.
  m->SetBooleanParameter(S3DMeshBufferItemSerializer::rowEnableCollider, false);
  // A new scene, because the first one still holds the entry added while collisions were on.
  S3DCollision other;
  m->OnBuildCollision(nullptr, &other);
  EXPECT_TRUE(other.GetEntries().empty());
}

TEST_F(MeshBufferItem, ParticlesBecomeInstancesTurnedToTheirDirections) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'/>");
  const S3DParticleVector positions[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 0}};
  const float sizes[3] = {2, 1, 3};
  const float aspects[3] = {3, 1, 1};
  // Along +x without roll; along +y; along +z with a quarter roll.
  const S3DParticleVector directions[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, float(M_PI / 2)}};
  // Three particles with no colours given, so the collected instances fall back to the neutral
  // multiplier 0xFFFFFFFF, checked further down.
  m->AppendParticles(3, positions, nullptr, nullptr, sizes, directions, aspects);
  const S3DItemInstancingSerializer* h = m->GetInstancingSerializer();
  ASSERT_EQ(h->m_arrayCollectedMatrices.GetLength(), 3u);
  // Columns 0 to 2 are the images of the local axes, with size and stretch included, and column 3
  // is the position.
  auto column = [&](unsigned k, int c) {
    const S4DMatrix& x = h->m_arrayCollectedMatrices[k];
    return std::vector<float>{x.At(0, c), x.At(1, c), x.At(2, c)};
  };
  auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < 3; ++i) {
      if (std::fabs(a[i] - b[i]) > 1e-5f) {
        return false;
      }
    }
    return true;
  };
  // Particle 0: local z along +x (size 2), the stretch 2·3 across it.
  EXPECT_TRUE(near(column(0, 2), {2, 0, 0}));
  EXPECT_TRUE(near(column(0, 0), {0, 0, -6}));
  EXPECT_TRUE(near(column(0, 1), {0, 2, 0}));
  EXPECT_TRUE(near(column(0, 3), {1, 2, 3}));
  // Particle 1: local z along +y.
  EXPECT_TRUE(near(column(1, 2), {0, 1, 0}));
  EXPECT_TRUE(near(column(1, 1), {0, 0, -1}));
  // Particle 2: a quarter roll about +z turns x onto y.
  EXPECT_TRUE(near(column(2, 0), {0, 3, 0}));
  EXPECT_TRUE(near(column(2, 1), {-3, 0, 0}));
  EXPECT_EQ(h->m_arrayCollectedMatrices[2].m44, 1.0f);
  EXPECT_EQ(h->m_arrayCollectedColours[0].rgbMul, 0xFFFFFFFFu);
  // Without directions: diag(stretched, s, s).
  m->AppendParticles(1, positions, nullptr, nullptr, sizes, nullptr, aspects);
  EXPECT_TRUE(near(column(3, 0), {6, 0, 0}));
  EXPECT_TRUE(near(column(3, 1), {0, 2, 0}));
  // Instances from positions and bases: the entry's first position.
  ZorvikGL::S3DFloatMatrix basis;
  basis.SetIdentity();
  basis.m11 = 4;
  // The count passed below is that of the entries, not of the positions. This entry starts with 2
  // and so refers to positions[2], the origin, which is why the translation is expected to be
  // zero.
  const S3DParticleInstanceEntry entries[1] = {{2, 1, 0}};
  const ZGLColorEffect colour{0x80FFFFFF, 0};
  m->AppendParticleInstances(1, positions, entries, nullptr, &colour, &basis);
  ASSERT_EQ(h->m_arrayCollectedMatrices.GetLength(), 5u);
  EXPECT_TRUE(near(column(4, 0), {4, 0, 0}));
  EXPECT_TRUE(near(column(4, 3), {0, 0, 0}));
  EXPECT_EQ(h->m_arrayCollectedColours[4].rgbMul, 0x80FFFFFFu);
  EXPECT_TRUE(m->IsInstanceTarget());
  EXPECT_EQ(m->GetAnimationFrameCount(), 1);
  // Starts at 7 so that the final 0 shows the value is written even though the call answers false.
  double seconds = 7;
  EXPECT_FALSE(m->GetAnimationDuration(seconds));
  EXPECT_EQ(seconds, 0.0);
}

// The result is the inverse of the placement. A zoom of 2 becomes 0.5, and the position (1, 2, 3)
// becomes (-0.5, -1, -1.5), as it has to be scaled back as well as negated.
TEST_F(MeshBufferItem, TheTargetTransformationUndoesTheItemsPlacement) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><position value='1 2 3'/><zoom value='2 2 2'/></mesh_buffer>");
  S3DMatrix matrix;
  S3DVector position;
  m->GetTargetTransformation(matrix, position);
  EXPECT_NEAR(matrix.m11, 0.5, 1e-12);
  EXPECT_NEAR(position.x, -0.5, 1e-12);
  EXPECT_NEAR(position.z, -1.5, 1e-12);
}

TEST_F(MeshBufferItem, GroupTransformModesAndCullingGoToTheInstanceHolder) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'><sorting_method value='only_transparenct'/>"
                                        "<culling_method value='by_frustum'/><culling_far_z value='250'/>"
                                        "<culling_angle_gap value='10'/></mesh_buffer>");
  const Bytes data = InstanceData({0xFFFFFFFF});
  ASSERT_NE(m->SetBinaryParameter(S3DMeshBufferItemSerializer::rowInstancing, data.data(), uint32_t(data.size())), 0u);
  const S3DItemInstancingSerializer* h = m->GetInstancingSerializer();
  // The item reads these parameters, but the instance holder is the one that sorts and culls, so
  // each value must have arrived there.
  EXPECT_EQ(h->m_nSortingMode, S3DItemInstancingSerializer::sortTransparent);
  EXPECT_EQ(h->m_nCullingMode, S3DItemInstancingSerializer::cullByFrustum);
  EXPECT_EQ(h->m_fpFar, 250.0f);
  EXPECT_EQ(m->GetScalarParameter(S3DMeshBufferItemSerializer::rowCullingAngleGap), 10.0);
  // An unknown word leaves the mode as it was. The keyword is compared letter for letter with the
  // one in the document, so its spelling is part of the stored format.
  m->SetCommandParameter(S3DMeshBufferItemSerializer::rowSortingMethod, u"sideways");
  EXPECT_EQ(Utf8(m->GetCommandParameter(S3DMeshBufferItemSerializer::rowSortingMethod)), "only_transparenct");
  // A quarter turn about z and a zoom of 2 along x turn and scale the own
  // instance about its origin; its translation stays.
  S3DMatrix turn;
  turn.SetIdentity();
  // Maps x onto y and y onto -x. The remaining elements come from the identity set just before.
  turn.m11 = 0, turn.m12 = -1, turn.m21 = 1, turn.m22 = 0;
  m->SetMatrixParameter(S3DMeshBufferItemSerializer::rowInstanceRotate, turn);
  const S3DMatrix back = m->GetMatrixParameter(S3DMeshBufferItemSerializer::rowInstanceRotate);
  EXPECT_NEAR(back.m12, -1.0, 1e-9);
  EXPECT_NEAR(back.m21, 1.0, 1e-9);
  m->SetVectorParameter(S3DMeshBufferItemSerializer::rowInstanceZoom, {2, 1, 1});
  EXPECT_EQ(m->GetVectorParameter(S3DMeshBufferItemSerializer::rowInstanceZoom).x, 2.0);
  const S4DMatrix& own = h->m_arrayMatrices[0];
  // The turn leaves two non-zero elements of lengths 1 and 2 off the diagonal, so the absolute sum
  // is 3 whichever of turn and zoom is applied first. No frame runs in between: the stored
  // matrices change as the parameters are set.
  EXPECT_NEAR(std::fabs(own.m11) + std::fabs(own.m12) + std::fabs(own.m21) + std::fabs(own.m22), 3.0f, 1e-5f);
  EXPECT_NEAR(own.m11, 0.0f, 1e-6f);
  EXPECT_EQ(own.m14, 0.0f);
  // What a document keeps of it.
  const std::string written = ComposerTest::Written(*m);
  EXPECT_NE(written.find("by_frustum"), std::string::npos) << written;
  EXPECT_EQ(written.find("material1"), std::string::npos) << "one slot: the second slot's rows are not written";
}

TEST_F(MeshBufferItem, TheResetMarksTheMeshesStaleAndCollectsForPotentialControllers) {
  S3DMeshBufferItemSerializer* m =
      Make("<mesh_buffer id='m'><dynamic_mesh value='static'/><controllers><triangle/></controllers></mesh_buffer>");
  Frame(m);
  EXPECT_FALSE(m->IsMeshStale());
  // Both calls go to time 0, so the kind of seek decides and not the time: streaming keeps the
  // static meshes, a jump with reset has them built again.
  m->UpdateParameters(0.0, S3DSceneComposer::seekStream);
  EXPECT_FALSE(m->IsMeshStale());
  m->UpdateParameters(0.0, S3DSceneComposer::seekJumpReset);
  EXPECT_TRUE(m->IsMeshStale());
}

// Generators run under the item lock, which is recursive: a generator that
// pushes instances into its own item does not block; another thread that
// pushes waits for the build.
TEST_F(MeshBufferItem, TheItemLockIsRecursiveAndKeepsPushesOutOfABuild) {
  S3DMeshBufferItemSerializer* m = Make("<mesh_buffer id='m'><controllers><triangle/></controllers></mesh_buffer>");
  TriangleGenerator* g = Generator(m);
  const S4DMatrix one = Translation(1, 0, 0);
  const ZGLColorEffect white{};
  // Runs in the middle of a build, on the thread that already holds the lock. AppendInstances
  // takes it once more, which would block forever with a lock that is not recursive.
  g->onBuild = [&](ItemSerializer* item) {
    auto* mesh = vkl_cast<S3DMeshBufferItemSerializer>(item);
    EXPECT_TRUE(mesh->GetItemLock().IsOwnedByCurrentThread());
    mesh->AppendInstances(&one, &white, 1, nullptr);
  };
  std::atomic<bool> stop{false};
  // Pushes without pause while the main thread runs its frames. It captures the matrix, the colour
  // and the flag by reference, so it has to end before these locals do.
  std::thread pusher([&] {
    while (!stop) {
      m->AppendInstances(&one, &white, 1, nullptr);
    }
  });
  for (int frame = 0; frame < 200; ++frame) {
    Frame(m);
    // EXPECT instead of ASSERT matters here: returning early would destroy a thread that is still
    // joinable, which ends the whole process.
    EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 3u);
  }
  // The flag has to be set before the join, or the join would wait for a loop that never ends.
  stop = true;
  pusher.join();
  EXPECT_EQ(g->builds, 200);
}

TEST(MeshBufferTags, TheManagerCreatesTheMeshBufferByTag) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  // The caller owns the created item. Declared after the engine and the manager, it is released
  // before either of them.
  std::unique_ptr<ItemSerializer> item(manager.CreateItem(u"mesh_buffer"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsKindOf(&S3DMeshBufferItemSerializer::m_RuntimeClass));
  EXPECT_EQ(Utf8(item->GetTag()), "mesh_buffer");
  // A non-null creation function is what lets the class be instantiated from its run-time class
  // entry, without going through the tag.
  EXPECT_NE(S3DMeshBufferItemSerializer::m_RuntimeClass.m_pfnCreateObject, nullptr)
      << "created by class name as well";
  EXPECT_EQ(std::string(S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass.m_pszClassName),
            "ZorvikGL::S3DMeshBufferItemSerializer::MeshController");
}

}  // namespace

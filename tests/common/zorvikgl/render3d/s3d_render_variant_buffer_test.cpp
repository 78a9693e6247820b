// Variant buffers: a render buffer's per-mesh state copied out, changed and
// applied back; reference buffers that draw shared geometry through their
// own state and instances; meshes played out as references to a vertex
// buffer (ranges, runs, what ends a run, which buffer a run names).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_variant_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace render_variant_buffer_test {

using namespace ZorvikGL;

// Buffers are created inside the tests, between Initialize and Finalize, and are gone before the
// system is finalized.
class RenderVariantBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// The three points lie on the x axis, with x equal to the vertex index. The last vertex has x = 2,
// which is the undeformed value the later checks compare against.
const S3DVertexPosition kTriangle[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};

void AddTriangle(S3DRenderBuffer& buffer, S3DMaterial* material = nullptr) {
  // ASSERT_EQ leaves only the function it stands in, so a helper using it must return void, and
  // after a failure here the calling test still runs on.
  ASSERT_EQ(buffer.AddIndexedPrimitiveList(material, 0, primitiveTriangle, 3, 3, kTriangle, nullptr, nullptr, nullptr,
                                           nullptr),
            0);
}

// Mesh 0 plain, mesh 1 with two bones, mesh 2 with two morph targets.
void FillThree(S3DRenderBuffer& buffer) {
  for (int i = 0; i < 3; ++i) {
    AddTriangle(buffer);
  }
  // Bone 0 has weight 1 at every vertex and bone 1 weight 0, so a skinned position depends on bone
  // 0 alone.
  const float ones[3] = {1, 1, 1}, zeros[3] = {0, 0, 0};
  const float* maps[2] = {ones, zeros};
  ASSERT_EQ(buffer.SetBoneWeightMap(1, 2, maps), 0);
  // Two targets are allocated but only target 0 gets positions. Its last vertex is at x = 10
  // against 2 in the base, so a blend can be read from that one number.
  ASSERT_EQ(buffer.AllocateMorphing(2, 2), 0);
  const S3DVertexPosition far[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {10, 0, 0, 1}};
  ASSERT_EQ(buffer.SetMorphingTargetMesh(2, 0, 3, far, nullptr, nullptr, nullptr), 0);
}

// The 3 × 3 part is the identity; a bone's move is given separately, in the vector array of
// SetBoneMatrix.
S3DFloatMatrix Shift(float) {
  S3DFloatMatrix m{};
  m.m11 = m.m22 = m.m33 = 1;
  return m;
}

float LastX(S3DRenderBuffer& buffer, unsigned mesh, uint32_t flags) {
  S3DVertexBufferInterface::MeshInfo info{};
  S3DVertexPosition p[3];
  // The caller provides the storage: three vertices, as many as are asked for from vertex 0. The
  // flags choose whether morphing or skinning is applied to what is written there.
  info.pvVertex = p;
  // A check that does not leave the function is needed here, because the helper returns a value.
  EXPECT_EQ(buffer.GetMeshInfoAt(info, mesh, 3, 0, flags), 0);
  return p[2].x;
}

TEST_F(RenderVariantBufferTest, AVariantBufferCopiesTheListsAndAnswersForItsEntries) {
  S3DRenderBuffer buffer;
  FillThree(buffer);
  S3DMaterial material;
  buffer.SetMaterialToRenderMesh(0, &material);
  // The end of the range is exclusive: 1 to 2 disables mesh 1 and leaves mesh 2 enabled.
  buffer.EnableToRenderMesh(1, 2, false);
  const int32_t targets[1] = {0};
  const float weights[1] = {0.25f};
  // One slot of weight 0.25 is given and the buffer adds a second for the base shape, target -1,
  // with the remaining 1 - 0.25 = 0.75.
  ASSERT_EQ(buffer.SetMorphingApplication(2, targets, weights, 1), 0);
  std::unique_ptr<S3DVertexVariantBuffer> made(buffer.CreateVariantBuffer());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetRuntimeClass()->m_pszClassName, "ZorvikGL::S3DRenderBuffer::VariantBuffer");
  EXPECT_TRUE(made->IsKindOf(&S3DVertexVariantBuffer::m_RuntimeClass));
  S3DVertexVariantBuffer& v = *made;
  EXPECT_EQ(v.GetMaterialToRenderMesh(0), &material);
  EXPECT_FALSE(v.IsEnabledToRenderMesh(1));
  EXPECT_TRUE(v.IsEnabledToRenderMesh(2));
  EXPECT_FALSE(v.IsEnabledToRenderMesh(3)) << "a missing mesh";
  // With null arrays the call just answers the number of bones.
  EXPECT_EQ(v.GetBoneMatrix(1, 0, nullptr, nullptr), 2u);
  int32_t target = 9;
  float weight = 9;
  // The last argument is the index of the slot to read, so 1 is the added base slot.
  ASSERT_EQ(v.GetMorphingApplication(2, &target, &weight, 1), 0) << "the base slot came along";
  EXPECT_EQ(target, -1);
  EXPECT_FLOAT_EQ(weight, 0.75f);

  struct Case {
    const char* name;
    int result;
    // A plain function pointer is enough because the lambdas below capture nothing.
    int (*call)(S3DVertexVariantBuffer&);
  };
  static const Case cases[] = {
      {"bones of another count", 1,
       [](S3DVertexVariantBuffer& b) {
         const S3DFloatMatrix m[1] = {Shift(0)};
         const S3DFloatVector t[1] = {{0, 0, 0}};
         return b.SetBoneMatrix(1, 1, m, t);
       }},
      {"bones of a mesh without", 1,
       [](S3DVertexVariantBuffer& b) {
         const S3DFloatMatrix m[1] = {Shift(0)};
         const S3DFloatVector t[1] = {{0, 0, 0}};
         return b.SetBoneMatrix(0, 1, m, t);
       }},
      {"more slots than targets + 1", 1,
       [](S3DVertexVariantBuffer& b) {
         // Mesh 2 has two targets, so at most three slots fit: one for each target and one for the
         // base.
         const int32_t t[4] = {0, 1, -1, 0};
         const float w[4] = {};
         return b.SetMorphingApplication(2, t, w, 4);
       }},
      {"a target past the count", 1,
       [](S3DVertexVariantBuffer& b) {
         // Valid targets are 0, 1 and -1 for the base; 2 is the first one past the end.
         const int32_t t[2] = {1, 2};
         const float w[2] = {0.5f, 0.5f};
         return b.SetMorphingApplication(2, t, w, 2);
       }},
      {"material of a missing mesh", 1, [](S3DVertexVariantBuffer& b) { return b.SetMaterialToRenderMesh(3, nullptr); }},
      {"enabling past the end", 1, [](S3DVertexVariantBuffer& b) { return b.EnableToRenderMesh(2, 5, true); }},
      {"disabling all", 0, [](S3DVertexVariantBuffer& b) { return b.EnableToRenderMesh(0, -1, false); }},
  };
  for (const Case& c : cases) {
    // Every case gets a new copy, so a call that changed something before failing cannot influence
    // the next case.
    std::unique_ptr<S3DVertexVariantBuffer> fresh(buffer.CreateVariantBuffer());
    EXPECT_EQ(c.call(*fresh), c.result) << c.name;
  }
  // A bad target keeps the slots before it; the count stays.
  const int32_t bad[2] = {1, 2};
  const float half[2] = {0.5f, 0.5f};
  EXPECT_EQ(v.SetMorphingApplication(2, bad, half, 2), 1);
  ASSERT_EQ(v.GetMorphingApplication(2, &target, &weight, 0), 0);
  EXPECT_EQ(target, 1);
  EXPECT_EQ(v.GetMorphingApplication(2, nullptr, nullptr, 2), 1);
  // An end of -1 means up to the last mesh.
  EXPECT_EQ(v.EnableToRenderMesh(0, -1, false), 0);
  for (unsigned mesh = 0; mesh < 3; ++mesh) {
    EXPECT_FALSE(v.IsEnabledToRenderMesh(mesh));
  }
  EXPECT_TRUE(buffer.IsEnabledToRenderMesh(0)) << "the buffer's own lists are left alone";
}

TEST_F(RenderVariantBufferTest, UpdateVertexVariantAppliesWhatChanged) {
  S3DRenderBuffer buffer;
  FillThree(buffer);
  std::unique_ptr<S3DVertexVariantBuffer> v(buffer.CreateVariantBuffer());
  S3DMaterial material;
  v->SetMaterialToRenderMesh(0, &material);
  v->EnableToRenderMesh(1, 2, false);
  // Two explicit slots, one of them the base, each at one half: the last vertex is expected at 0.5
  // * 10 + 0.5 * 2 = 6.
  const int32_t targets[2] = {0, -1};
  const float weights[2] = {0.5f, 0.5f};
  ASSERT_EQ(v->SetMorphingApplication(2, targets, weights, 2), 0);
  S3DFloatMatrix bones[2] = {Shift(0), Shift(0)};
  bones[0].w1 = 0;
  const S3DFloatVector moves[2] = {{0, 5, 0}, {0, 0, 0}};
  ASSERT_EQ(v->SetBoneMatrix(1, 2, bones, moves), 0);
  // Up to here the buffer itself is unchanged; the variant buffer's entries reach it in this call,
  // for all meshes from 0 on.
  ASSERT_EQ(buffer.UpdateVertexVariant(v.get(), 0, -1), 0);
  EXPECT_EQ(buffer.GetMaterialToRenderMesh(0), &material);
  EXPECT_FALSE(buffer.IsEnabledToRenderMesh(1));
  EXPECT_FLOAT_EQ(LastX(buffer, 2, meshInfoApplyMorphing), 6.0f) << "half of the target and half of the base";
  S3DVertexBufferInterface::MeshInfo info{};
  S3DVertexPosition skinned[3];
  info.pvVertex = skinned;
  ASSERT_EQ(buffer.GetMeshInfoAt(info, 1, 3, 0, meshInfoApplySkinning), 0);
  // Bone 0 moves by 5 in y with weight 1: 0 + 5 = 5. Bone 1 adds nothing because its weight is 0.
  EXPECT_FLOAT_EQ(skinned[2].y, 5.0f) << "the first bone's translation";

  // Applied again to the buffer it was applied to last, an entry copies
  // only what its marks say changed (the marks stay set).
  std::unique_ptr<S3DVertexVariantBuffer> unmarked(buffer.CreateVariantBuffer());
  // The first application copies everything and makes this variant buffer the one applied last,
  // which the next steps rely on.
  ASSERT_EQ(buffer.UpdateVertexVariant(unmarked.get(), 0, -1), 0);
  buffer.SetMaterialToRenderMesh(0, nullptr);
  // A slot count of 0 takes the morphing away, so the last vertex falls back to x = 2.
  buffer.SetMorphingApplication(2, targets, weights, 0);
  ASSERT_EQ(buffer.UpdateVertexVariant(unmarked.get(), 0, -1), 0);
  EXPECT_EQ(buffer.GetMaterialToRenderMesh(0), &material) << "material and visibility always go back";
  EXPECT_FLOAT_EQ(LastX(buffer, 2, meshInfoApplyMorphing), 2.0f) << "no mark, same buffer: the list keeps its own";
  std::unique_ptr<S3DVertexVariantBuffer> other(buffer.CreateVariantBuffer());
  // Creating the other variant buffer changes nothing; applying it does, since the buffer no
  // longer counts the unmarked one as the last. The unmarked one is then copied in full and brings
  // the 6 back.
  ASSERT_EQ(buffer.UpdateVertexVariant(other.get(), 0, -1), 0);
  ASSERT_EQ(buffer.UpdateVertexVariant(unmarked.get(), 0, -1), 0);
  EXPECT_FLOAT_EQ(LastX(buffer, 2, meshInfoApplyMorphing), 6.0f) << "after another one everything is applied";

  // A variant buffer of another mesh count, or of another kind, is refused.
  AddTriangle(buffer);
  EXPECT_EQ(buffer.UpdateVertexVariant(v.get(), 0, -1), 1) << "made before the fourth list";
  S3DRenderBuffer another;
  AddTriangle(another);
  // A render buffer is not a variant buffer. It is turned down with 1, as null is.
  EXPECT_EQ(another.UpdateVertexVariant(&buffer, 0, -1), 1);
  EXPECT_EQ(another.UpdateVertexVariant(nullptr, 0, -1), 1);
}

TEST_F(RenderVariantBufferTest, AnUnsetEntryLeavesTheBonesAlone) {
  S3DRenderBuffer buffer;
  FillThree(buffer);
  std::unique_ptr<S3DVertexVariantBuffer> v(buffer.CreateVariantBuffer());
  // The entry knows its bone count although no matrices were set.
  EXPECT_EQ(v->GetBoneMatrix(1, 2, nullptr, nullptr), 2u);
  ASSERT_EQ(buffer.UpdateVertexVariant(v.get(), 0, -1), 0);
  // Applying unset matrices as zeros would pull all vertices to the origin, and x would be 0
  // instead of 2.
  EXPECT_FLOAT_EQ(LastX(buffer, 1, meshInfoApplySkinning), 2.0f) << "drawn unskinned, not collapsed";
}

TEST_F(RenderVariantBufferTest, AReferenceBufferDrawsSharedGeometryWithItsOwnState) {
  S3DVertexBuffer facade;
  auto* shared = static_cast<S3DRenderBuffer*>(facade.GetRenderBuffer());
  FillThree(*shared);
  // The reference draws geometry belonging to the facade. Being declared after it, it is destroyed
  // first.
  std::unique_ptr<S3DVertexBufferInterface> made(facade.NewReferenceVariantBuffer());
  // DynamicCast checks the type by its runtime class and gives null for another one, so the
  // assertion below guards all uses of the pointer.
  auto* reference = static_cast<S3DRenderVariantBuffer*>(made->DynamicCast(&S3DRenderVariantBuffer::m_RuntimeClass));
  ASSERT_NE(reference, nullptr);
  EXPECT_STREQ(reference->GetRuntimeClass()->m_pszClassName, "ZorvikGL::S3DRenderVariantBuffer");
  EXPECT_TRUE(reference->IsKindOf(&S3DVertexBuffer::m_RuntimeClass));
  EXPECT_EQ(reference->GetRenderBuffer(), reference) << "drawing goes through its state";
  EXPECT_EQ(reference->GetMeshCount(), 3u) << "the geometry is the shared one";
  reference->EnableToRenderMesh(0, 1, false);
  EXPECT_FALSE(reference->IsEnabledToRenderMesh(0));
  EXPECT_TRUE(shared->IsEnabledToRenderMesh(0));

  // Instances: appended, read back, refused past the end.
  EXPECT_EQ(reference->EnableMultiInstancingMode(true), 0);
  EXPECT_TRUE(reference->IsMultiInstancingMode());
  std::unique_ptr<S3DVertexVariantBuffer> own(shared->CreateVariantBuffer());
  S4DMatrix moved{};
  moved.m11 = moved.m22 = moved.m33 = moved.m44 = 1;
  // The offset stands in the fourth column of the first row, so it moves x by 7.
  moved.m14 = 7;
  const S3DVertexColorPair red{0xFFFF0000, 0};
  ASSERT_EQ(reference->AddInstanceVariant(own.get(), &moved, &red), 0);
  // Nulls stand for defaults: the identity matrix and the colour that multiplies by white, as read
  // back below.
  ASSERT_EQ(reference->AddInstanceVariant(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(reference->GetInstanceCount(), 2u);
  S3DVertexVariantBuffer* variants[2] = {};
  S4DMatrix matrices[2] = {};
  S3DVertexColorPair colors[2] = {{1, 1}, {1, 1}};
  // Two instances starting at index 1 would reach past the count of 2. The call copies nothing at
  // all, not even the one that exists, and the colours keep their first value.
  EXPECT_EQ(reference->GetInstances(variants, matrices, colors, 1, 2), 0u);
  EXPECT_EQ(colors[0].rgbMul, 1u) << "nothing copied";
  ASSERT_EQ(reference->GetInstances(variants, matrices, colors, 0, 2), 2u);
  EXPECT_EQ(variants[0], own.get());
  EXPECT_EQ(matrices[0].m14, 7.0f);
  EXPECT_EQ(colors[0].rgbMul, 0xFFFF0000u);
  EXPECT_EQ(matrices[1].m44, 1.0f);
  EXPECT_EQ(colors[1].rgbMul, 0xFFFFFFFFu);

  // Drawn: mesh 0 left out by the reference's state; with instances of its
  // own every primitive list goes out through the reference buffer.
  S3DRenderBuffer target;
  // The disabled mesh 0 falls out, so the run covers meshes 1 and 2 with an exclusive end of 3.
  ASSERT_EQ(reference->RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  ASSERT_EQ(target.GetMeshCount(), 1u);
  const S3DRenderMesh* run = target.GetMesh(0);
  EXPECT_EQ(run->source, reference);
  EXPECT_EQ(run->firstMesh, 1);
  EXPECT_EQ(run->endMesh, 3);
  EXPECT_EQ(reference->ClearAllInstance(), 0);
  EXPECT_EQ(reference->GetInstanceCount(), 0u);
}

// Meshes of a vertex buffer go out as references to it: one per run of
// lists of one material and one transformation, to the variant source
// where a list of the run is deformed.
TEST_F(RenderVariantBufferTest, MeshesGoOutAsRangedReferences) {
  S3DRenderVertexBuffer buffer;
  S3DMaterial other;
  AddTriangle(buffer);
  AddTriangle(buffer);
  AddTriangle(buffer, &other);  // another material: a run of its own
  // A transformation set on the buffer applies to the lists added after it; lists 0 to 2 keep
  // theirs.
  buffer.SetMatrixTransformation([] {
    S3DMatrix m;
    m.SetIdentity();
    return m;
  }(), {0, 3, 0}, nullptr, 0);
  AddTriangle(buffer, &other);  // another transformation
  AddTriangle(buffer, &other);
  AddTriangle(buffer, &other);  // disabled: ends the run
  AddTriangle(buffer, &other);
  buffer.EnableToRenderMesh(5, 6, false);
  S3DRenderBuffer source;
  AddTriangle(source);
  S4DMatrix own[2] = {};
  own[0].m44 = own[1].m44 = 1;
  // This entry refers to a whole buffer and carries two instances of its own. The end of -1 is
  // resolved to the source's mesh count, hence 0 to 1 in the table below.
  buffer.AddVertexBuffer(nullptr, 0, &source, 0, -1, 2, own, nullptr);

  S3DRenderBuffer target;
  ASSERT_EQ(buffer.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  struct Expected {
    const S3DVertexBufferInterface* source;
    int first, end;
    unsigned instances;
  };
  // Lists 0 and 1 share material and transformation. List 2 differs in material, 3 and 4 in
  // transformation as well. List 6 matches them but cannot join, because the disabled list 5 lies
  // between.
  const Expected expected[] = {{&buffer, 0, 2, 0}, {&buffer, 2, 3, 0}, {&buffer, 3, 5, 0}, {&buffer, 6, 7, 0},
                               {&source, 0, 1, 2}};
  ASSERT_EQ(target.GetMeshCount(), std::size(expected));
  for (unsigned i = 0; i < std::size(expected); ++i) {
    const S3DRenderMesh* reference = target.GetMesh(i);
    EXPECT_EQ(reference->source, expected[i].source) << i;
    EXPECT_EQ(reference->firstMesh, expected[i].first) << i;
    EXPECT_EQ(reference->endMesh, expected[i].end) << i;
    EXPECT_EQ(reference->instanceCount, expected[i].instances) << i;
  }
  // The third run carries the transformation its lists were added with, a move of 3 in y.
  EXPECT_EQ(target.GetMesh(2)->transform->translation[1], 3.0);

  // Given instances go with every run; a range from 2 to below it means
  // to the last mesh; nothing past the end.
  S3DRenderBuffer ranged;
  S4DMatrix given[3] = {};
  // Starting at list 2 leaves out the first run, so three runs and the reference to the other
  // buffer remain. Each run gets the three given instances.
  ASSERT_EQ(buffer.RenderBufferTo(&ranged, 0, 0, 2, 1, 3, given, nullptr), 0);
  ASSERT_EQ(ranged.GetMeshCount(), 4u);
  EXPECT_EQ(ranged.GetMesh(0)->instanceCount, 3u);
  EXPECT_EQ(ranged.GetMesh(3)->instanceCount, 2u) << "a reference keeps its own";
  S3DRenderBuffer none;
  // A first mesh past the end is no error: the call answers 0 and adds nothing. A null target is
  // refused with 3.
  EXPECT_EQ(buffer.RenderBufferTo(&none, 0, 0, 9, -1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(none.GetMeshCount(), 0u);
  EXPECT_EQ(buffer.RenderBufferTo(nullptr, 0, 0, 0, -1, 0, nullptr, nullptr), 3);

  // The lists themselves still play out through RenderListsTo.
  S3DRenderBuffer lists;
  // Here the end is exclusive as well, and each list arrives as a mesh of its own instead of being
  // joined into a run.
  ASSERT_EQ(buffer.RenderListsTo(&lists, 0, 0, 0, 2, 0, nullptr, nullptr), 0);
  ASSERT_EQ(lists.GetMeshCount(), 2u);
  EXPECT_EQ(lists.GetMesh(0)->kind, primitiveTriangle);
}

TEST_F(RenderVariantBufferTest, ADeformedListSendsItsRunThroughTheVariantSource) {
  S3DVertexBuffer facade;
  auto* shared = static_cast<S3DRenderBuffer*>(facade.GetRenderBuffer());
  FillThree(*shared);
  std::unique_ptr<S3DVertexBufferInterface> reference(facade.NewReferenceVariantBuffer());
  S3DRenderBuffer target;
  // Mesh 0 is plain but shares its run with the deformed meshes 1 and 2. A run has one source, so
  // all three go through the reference, which holds the bones and morphing weights.
  ASSERT_EQ(reference->RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  ASSERT_EQ(target.GetMeshCount(), 1u);
  EXPECT_EQ(target.GetMesh(0)->source, reference.get()) << "meshes 1 and 2 are deformed";
  S3DRenderBuffer plain;
  // Ending before mesh 1 leaves a run without any deformed list. Without instances on the
  // reference either, nothing of its own state is needed for drawing.
  ASSERT_EQ(reference->RenderBufferTo(&plain, 0, 0, 0, 1, 0, nullptr, nullptr), 0);
  ASSERT_EQ(plain.GetMeshCount(), 1u);
  EXPECT_EQ(plain.GetMesh(0)->source, shared) << "a plain run names the shared buffer";
}

}  // namespace render_variant_buffer_test

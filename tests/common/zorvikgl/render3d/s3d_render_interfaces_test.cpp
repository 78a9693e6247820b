// The render interfaces: what each operation answers where no
// implementation replaces it, the casts to the second bases, the
// operations computed from the others (primitive buffers, bounds, totals,
// the visibility test), and the projection and sphere tests of a render
// context.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "support/null_render_context.h"

namespace {

using namespace ZorvikGL;

// A context whose view port, projection, camera and transformation are
// set by the test, and which writes down what the helpers hand it.
class ProbeContext : public ZorvikTest::NullRenderContext {
 public:
  ZGLImageRect view = {0, 0, 640, 480};
  // The screen centre in x and y, then the eye distance. A distance of 0 selects the orthographic
  // projection.
  float screen[3] = {320, 240, 512};
  double zScale = 1.0;
  double aspect = 1.0;
  S3DMatrix camera{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector cameraPosition{0, 0, 0};
  S3DMatrix matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector translation{0, 0, 0};
  // Only the address is kept, to show that a helper passed the effect on; it is valid as long as
  // the caller's object lives.
  const ZGLColorEffect* lastEffect = nullptr;
  unsigned lastTransparency = 0;
  std::vector<double> radii;

  int GetViewPort(ZGLImageRect* out) override {
    *out = view;
    return 0;
  }
  int GetProjectionScreen(float out[3], double* z, double* a) override {
    std::copy(screen, screen + 3, out);
    *z = zScale;
    *a = aspect;
    return 0;
  }
  void SetCamera(const S3DMatrix& m, const S3DVector& p) override {
    camera = m;
    cameraPosition = p;
  }
  void GetCamera(S3DMatrix* m, S3DVector* p) override {
    *m = camera;
    *p = cameraPosition;
  }
  // Replaces the transformation instead of combining it with the previous one, so a test reads
  // back exactly what a helper computed.
  int SetMatrixTransformation(const S3DMatrix& m, const S3DVector& t, const ZGLColorEffect* e, unsigned a) override {
    matrix = m;
    translation = t;
    lastEffect = e;
    lastTransparency = a;
    return 0;
  }
  // The effect and transparency outputs are left untouched, so a caller must not read them after
  // this.
  int GetMatrixTransformation(S3DMatrix* m, S3DVector* t, ZGLColorEffect*, unsigned*) override {
    *m = matrix;
    *t = translation;
    return 0;
  }
  bool IsSphereIntoView(const S3DVector& centre, double radius) override {
    radii.push_back(radius);
    // The qualified name runs the interface's own plane test on the values above; an unqualified
    // call would come back here without end.
    return S3DRenderContextInterface::IsSphereIntoView(centre, radius);
  }
};

// A vertex buffer of fixed meshes described through GetMeshInfoAt alone.
class DescribedBuffer : public S3DVertexBufferInterface {
 public:
  struct Mesh {
    int32_t type;
    uint32_t primitives;
    std::vector<S3DVertexPosition> positions;
  };
  std::vector<Mesh> meshes;
  S3DVector centre{0, 0, 0};
  double radius = 0;

  unsigned GetMeshCount() override { return unsigned(meshes.size()); }
  // The counts are filled in on each success, but vertices are copied only when the caller asks
  // for some and provides room, so a count of 0 asks for the sizes alone. first + count must stay
  // within the mesh, as the copy takes both as given.
  int GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t) override {
    if (mesh >= meshes.size()) {
      return 1;
    }
    const Mesh& m = meshes[mesh];
    if (m.type < 0) {
      return 1;  // a reference describes nothing
    }
    info.typeMesh = m.type;
    info.countPrimitive = m.primitives;
    info.countVertex = uint32_t(m.positions.size());
    if (count != 0 && info.pvVertex != nullptr) {
      std::copy(m.positions.begin() + first, m.positions.begin() + first + count, info.pvVertex);
    }
    return 0;
  }
  double GetCircumscribedSphere(S3DVector* out) override {
    *out = centre;
    return radius;
  }
};

// Overrides nothing, so a call on it reaches the body that the interface itself provides.
class BareVertexBuffer : public S3DVertexBufferInterface {};

TEST(S3DRenderInterfaces, AVertexBufferIsItsTwoBasesAndCastsToTheSecond) {
  S3DRenderBuffer buffer;
  S3DVertexBufferInterface* vertexBuffer = &buffer;
  const struct {
    const VKLRuntimeClass* record;
    // Held as void pointers so that addresses are compared. static_cast moves the pointer to where
    // a base lies inside the object, and DynamicCast has to arrive at the same place.
    void* expected;
  } casts[] = {
      {&S3DRenderBuffer::m_RuntimeClass, vertexBuffer},
      {&S3DVertexBufferInterface::m_RuntimeClass, vertexBuffer},
      {&S3DRenderBufferInterface::m_RuntimeClass, static_cast<S3DRenderBufferInterface*>(vertexBuffer)},
      {&SSystem::SObject::m_RuntimeClass, static_cast<S3DRenderBufferInterface*>(vertexBuffer)},
      {&VKLObject::m_RuntimeClass, static_cast<S3DRenderBufferInterface*>(vertexBuffer)},
      {&S3DVertexVariantBuffer::m_RuntimeClass, static_cast<S3DVertexVariantBuffer*>(vertexBuffer)},
      {&S3DRenderContextInterface::m_RuntimeClass, nullptr},
  };
  for (const auto& c : casts) {
    EXPECT_EQ(vertexBuffer->DynamicCast(c.record), c.expected) << c.record->m_pszClassName;
    // IsKindOf must agree with DynamicCast: true exactly where a cast gives an address.
    EXPECT_EQ(vertexBuffer->IsKindOf(c.record), c.expected != nullptr) << c.record->m_pszClassName;
  }
  // Without the casts to void the compiler would convert one pointer to the other's type first,
  // and the two would compare equal.
  EXPECT_NE(static_cast<void*>(vkl_cast<S3DVertexVariantBuffer>(vertexBuffer)), static_cast<void*>(vertexBuffer))
      << "the second base, not the object's address";

  ProbeContext context;
  S3DRenderContextInterface* renderContext = &context;
  EXPECT_EQ(renderContext->DynamicCast(&S3DRenderBufferInterface::m_RuntimeClass),
            static_cast<S3DRenderBufferInterface*>(renderContext));
  EXPECT_NE(renderContext->DynamicCast(&S3DRenderBufferInterface::m_RuntimeClass),
            static_cast<void*>(renderContext));
  // The paint context shares the address of the whole interface, while the render buffer interface
  // above lies at another one.
  EXPECT_EQ(renderContext->DynamicCast(&ZGLPaintContextInterface::m_RuntimeClass), renderContext);
  EXPECT_TRUE(renderContext->IsKindOf(&S3DRenderBufferInterface::m_RuntimeClass));
  EXPECT_FALSE(renderContext->IsKindOf(&S3DVertexBufferInterface::m_RuntimeClass));
  // Asked through the second base, the object still answers with the context interface's name,
  // although it is a ProbeContext.
  EXPECT_STREQ(renderContext->S3DRenderBufferInterface::GetClassName(), "ZorvikGL::S3DRenderContextInterface");
}

TEST(S3DRenderInterfaces, OperationsNoImplementationReplacesAnswerTheirDefaults) {
  BareVertexBuffer buffer;
  S3DVertexBufferInterface& b = buffer;
  S3DMatrix m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector v{0, 0, 0};
  S3DVertexBufferInterface::MeshInfo info{};
  uint32_t word = 0;
  const struct {
    const char* what;
    int64_t result;
    int64_t expected;
  } results[] = {
      {"SetShadingFlag", int64_t(b.SetShadingFlag(0x402)), 0x402},
      {"GetShadingFlag", int64_t(b.GetShadingFlag()), 0},
      {"AttachCustomShader", b.AttachCustomShader(nullptr), 1},
      {"AddMatrixTransformation", b.AddMatrixTransformation(m, v, nullptr, 0), 1},
      {"PushTransformation", b.PushTransformation(), 1},
      {"SetOptionalFeature", b.SetOptionalFeature(featureFaceCulling, 1, nullptr, 0), -1},
      {"GetOptionalFeature", b.GetOptionalFeature(featureFaceCulling, 0, &word, 4), -1},
      {"AddIndexedPrimitiveList", b.AddIndexedPrimitiveList(nullptr, 0, 4, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr),
       1},
      {"Flush", b.Flush(), 1},
      {"GetBufferControlFlags", b.GetBufferControlFlags(), 0},
      {"GetMeshCount", b.GetMeshCount(), 0},
      {"GetMeshInfoAt", b.GetMeshInfoAt(info, 0, 0, 0, 0), 1},
      {"SetBufferUnitSize", b.SetBufferUnitSize(4096), 0},
      {"RenderBufferTo", b.RenderBufferTo(nullptr, 0, 0, 0, -1, 0, nullptr, nullptr), 1},
      {"EnableMultiInstancingMode", b.EnableMultiInstancingMode(true), -1},
      {"IsMultiInstancingMode", b.IsMultiInstancingMode(), 0},
      {"GetInstanceCount", b.GetInstanceCount(), 0},
      {"GetInstances", b.GetInstances(nullptr, nullptr, nullptr, 0, 4), 0},
      {"ClearAllInstance", b.ClearAllInstance(), -1},
      {"AddInstanceVariant", b.AddInstanceVariant(nullptr, nullptr, nullptr), -1},
      {"CountOfTotalPolygons", int64_t(b.CountOfTotalPolygons()), 0},
      {"CountOfTotalVertices", int64_t(b.CountOfTotalVertices()), 0},
      {"SetBoneMatrix", b.SetBoneMatrix(0, 1, nullptr, nullptr), 1},
      {"GetBoneMatrix", b.GetBoneMatrix(0, 4, nullptr, nullptr), 0},
      {"IsEnabledToRenderMesh", b.IsEnabledToRenderMesh(0), 0},
  };
  for (const auto& r : results) {
    EXPECT_EQ(r.result, r.expected) << r.what;
  }
  EXPECT_EQ(b.GetRenderBuffer(), &b);
  // The second buffer is a temporary. Equal pointers from two separate objects show that the
  // material belongs to neither of them.
  EXPECT_EQ(b.GetDefaultMaterial(), BareVertexBuffer().GetDefaultMaterial()) << "one material for the engine";
  EXPECT_EQ(b.GetDefaultMaterial()->front.flagsShading, 0u);
  EXPECT_EQ(b.CreateVariantBuffer(), nullptr);
  EXPECT_EQ(b.NewReferenceVariantBuffer(), nullptr);
  // The sevens are marks: they show whether a call that returns false has written to the outputs.
  float low[3] = {7, 7, 7}, high[3] = {7, 7, 7};
  EXPECT_FALSE(b.GetCircumscribedParallelepiped(low, high));
  EXPECT_EQ(low[0], 7.0f) << "no mesh: the outputs stay";
  b.AddTemporaryObject(new S3DMaterial);  // owned, so deleted (the leak check sees it otherwise)

  ProbeContext context;
  S3DRenderContextInterface& c = context;
  float perspective[16];
  // Qualified names bypass the overrides of the test context and reach the interface's own bodies.
  EXPECT_FALSE(c.S3DRenderContextInterface::GetPerspectiveMatrix(perspective));
  EXPECT_EQ(c.S3DRenderContextInterface::GetRenderDevice(0, 0), nullptr);
  EXPECT_EQ(c.S3DRenderContextInterface::SetRenderDevice(nullptr, 0, 0), 1);
  EXPECT_EQ(c.S3DRenderContextInterface::ReservedOperation(1, 2), 0);
  EXPECT_EQ(c.S3DRenderContextInterface::End3DRenderer(0), 1);
  // A lambda without captures converts to the plain function pointer wanted here. It receives the
  // address of the width, 640, and its doubled value comes back as the result.
  EXPECT_EQ(c.CallRenderProc([](void* p) -> int64_t { return *static_cast<int*>(p) * 2; }, &context.view.w), 1280);
  // Starts at 9 so that the 0 below must have been written by the call.
  unsigned count = 9;
  EXPECT_EQ(c.S3DRenderContextInterface::GetMultiTargetImages(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(S3DRenderInterfaces, PrimitiveBuffersAreFreedEvenWhenTheAddFails) {
  BareVertexBuffer buffer;
  S3DVertexBufferInterface::PrimitiveBuffer primitives;
  ASSERT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 6, 4), 0);
  ASSERT_NE(primitives.pIndexedList, nullptr);
  // The colours come last among the vertex arrays, so the distance from the first position to the
  // end of the fourth colour spans them all: 4 × 48 = 192 bytes.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(primitives.pColor + 4) - reinterpret_cast<uint8_t*>(primitives.pvVertex),
            4 * 48) << "one allocation of 48 bytes a vertex";
  // Writing the last element of an array touches its far end, where a block that is too small
  // would be overrun.
  primitives.pvVertex[3] = {1, 2, 3, 1};
  primitives.pColor[3] = {0xFFFFFFFF, 0};
  primitives.pIndexedList[5] = 3;
  // A bare buffer refuses the list and that 1 is passed on, yet the arrays are released and the
  // pointers cleared. After this call the caller must neither read nor free them, and the
  // structure can be used for a new allocation.
  EXPECT_EQ(buffer.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, primitives, 6, 4), 1);
  EXPECT_EQ(primitives.pvVertex, nullptr);
  EXPECT_EQ(primitives.pIndexedList, nullptr);
  ASSERT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 0, 3), 0);
  EXPECT_EQ(primitives.pIndexedList, nullptr) << "no indices asked";
  EXPECT_EQ(buffer.FreePrimitiveBuffer(primitives), 0);
  // One vertex above 2^24 = 16777216, the largest count accepted.
  EXPECT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 0, (1u << 24) + 1), 1);
  EXPECT_EQ(primitives.pvVertex, nullptr) << "past the cap nothing is allocated";
}

TEST(S3DRenderInterfaces, BoundsTotalsAndTheViewTestComeFromTheMeshes) {
  DescribedBuffer buffer;
  // The lowest x, the lowest y and the highest z come from this mesh, the other three bounds from
  // the line mesh. The reference between them answers 1 and must be skipped without ending the
  // walk, and the point mesh has no vertices to add.
  buffer.meshes.push_back({primitiveTriangle, 1, {{-1, 2, 3, 1}, {4, -5, 6, 1}, {0, 0, 0, 1}}});
  buffer.meshes.push_back({primitiveVertexBufferReference, 0, {}});
  buffer.meshes.push_back({primitiveLine, 2, {{7, 0, -9, 1}, {0, 8, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}}});
  buffer.meshes.push_back({primitivePoint, 0, {}});
  float low[3], high[3];
  ASSERT_TRUE(buffer.GetCircumscribedParallelepiped(low, high));
  const float wantLow[3] = {-1, -5, -9}, wantHigh[3] = {7, 8, 6};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(low[k], wantLow[k]) << k;
    EXPECT_EQ(high[k], wantHigh[k]) << k;
  }
  // Primitives of different types are added together, 1 triangle + 2 lines, and the vertices are 3
  // + 4.
  EXPECT_EQ(buffer.CountOfTotalPolygons(), 3u);
  EXPECT_EQ(buffer.CountOfTotalVertices(), 7u);
  ProbeContext context;
  buffer.centre = {0, 0, 1000};
  buffer.radius = 5;
  EXPECT_TRUE(buffer.IsIntoView(&context, 0, 0));
  EXPECT_TRUE(buffer.IsIntoView(&context, 1, 2));
  // For a = 1 and b = 2 the radius of 5 grows to 2 · 5 + 2 = 12. Both spheres lie in the middle of
  // the view, so only the recorded radii tell the calls apart.
  EXPECT_EQ(context.radii, (std::vector<double>{5, 12})) << "(a + 1)·r + b, the plain radius for (0, 0)";
}

TEST(S3DRenderInterfaces, ProjectedPositions) {
  ProbeContext context;
  double out[2] = {-1, -1};
  struct Case {
    S3DVector point;
    bool projected;
    double x, y;
  };
  // Screen (320, 240) at distance 512: (x, y, z) lands at (320 + 512x/z, 240 + 512y/z).
  const Case cases[] = {
      {{0, 0, 512}, true, 320, 240},
      {{100, -50, 1024}, true, 370, 215},
      {{1, 1, 0}, false, 0, 0},      // on the eye plane
      {{1, 1, -10}, false, 0, 0},    // behind it
  };
  for (const Case& c : cases) {
    // Reset for each case, so that the -1 found after a refusal cannot be left over from an
    // earlier point.
    out[0] = out[1] = -1;
    EXPECT_EQ(context.GetProjectedPosition(out, c.point, 100000), c.projected);
    if (c.projected) {
      EXPECT_DOUBLE_EQ(out[0], c.x);
      EXPECT_DOUBLE_EQ(out[1], c.y);
    } else {
      EXPECT_EQ(out[0], -1.0) << "untouched";
    }
  }
  // At depth 1 the limit allows |512·x| up to 100000.
  EXPECT_TRUE(context.GetProjectedPosition(out, {100000.0 / 512, 0, 1}, 100000));
  EXPECT_FALSE(context.GetProjectedPosition(out, {100001.0 / 512, 0, 1}, 100000));
  EXPECT_FALSE(context.GetProjectedPosition(out, {0, -100001.0 / 512, 1}, 100000));
  // The camera and the transformation place the point first; pixel aspect
  // and zoom scale the result.
  context.cameraPosition = {0, 0, -512};  // view = w + (0, 0, 512)
  context.translation = {10, 0, 0};
  context.aspect = 2.0;
  context.zScale = 0.5;
  // The point is placed at (10, 20, 0) and seen at depth 512, so the perspective factor is 1. Zoom
  // halves both offsets and the aspect divides x once more, giving 322.5 and 250.
  ASSERT_TRUE(context.GetProjectedPosition(out, {0, 20, 0}, 100000));
  EXPECT_DOUBLE_EQ(out[0], 320 + 10 * 0.5 / 2);
  EXPECT_DOUBLE_EQ(out[1], 240 + 20 * 0.5);
  context.screen[2] = 0;  // orthographic
  // Without an eye distance the depth plays no part: the point lies behind the eye and its offset
  // of 10 exceeds the limit of 1, yet it is projected to the same x.
  ASSERT_TRUE(context.GetProjectedPosition(out, {0, 20, -5000}, 1));
  EXPECT_DOUBLE_EQ(out[0], 320 + 10 * 0.5 / 2);
}

TEST(S3DRenderInterfaces, SpheresAgainstTheViewPlanes) {
  ProbeContext context;
  struct Case {
    const char* what;
    S3DVector centre;
    double radius;
    bool seen;
  };
  // View port 640 × 480 with the screen centre in its middle, distance
  // 512: the left plane leans x = −320 z / 512.
  const Case perspective[] = {
      {"in the middle", {0, 0, 1000}, 1, true},
      {"behind the eye", {0, 0, -50}, 10, false},
      {"behind, but large", {0, 0, -50}, 60, true},
      {"left of the view", {-1000, 0, 1000}, 10, false},
      {"reaching over the left plane", {-700, 0, 1000}, 100, true},
      {"below the view", {0, 2000, 1000}, 100, false},
      {"far right", {2000, 0, 1000}, 1000, false},
  };
  for (const Case& c : perspective) {
    EXPECT_EQ(context.IsSphereIntoView(c.centre, c.radius), c.seen) << c.what;
  }
  context.screen[2] = 0;  // orthographic: x = vx + 320, y = vy + 240
  // At vx = -330 the centre is at x = -10 on the screen and a radius of 10 just touches the edge,
  // which counts as seen; at -330.5 half a unit is missing.
  const Case orthographic[] = {
      {"inside", {0, 0, 5}, 1, true},
      {"touching the left edge from outside", {-330, 0, 5}, 10, true},
      {"just off the left edge", {-330.5, 0, 5}, 10, false},
      {"touching the bottom edge", {0, 250, 0}, 10, true},
      {"off the bottom", {0, 251, 0}, 10, false},
  };
  for (const Case& c : orthographic) {
    EXPECT_EQ(context.IsSphereIntoView(c.centre, c.radius), c.seen) << c.what;
  }
  // A transformation that shrinks what it places: the radius counts in
  // local units, so the same sphere reaches less far in view.
  context.screen[2] = 512;
  // The centre lands at (-700, 0, 1000), about 64 view units outside the left plane. Divided by
  // the scale of 0.1 that is the 636 a local radius has to exceed.
  context.matrix = {0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1};
  EXPECT_FALSE(context.IsSphereIntoView({-7000, 0, 10000}, 100)) << "the plane is about 636 local units away";
  EXPECT_TRUE(context.IsSphereIntoView({-7000, 0, 10000}, 2000));
}

TEST(S3DRenderInterfaces, CameraHelpersAndPackedUniforms) {
  ProbeContext context;
  // The target comes first, then the eye. Looking along +z with up at -y must give the identity,
  // because y grows downwards in view coordinates. Elements 0, 4 and 8 are the diagonal.
  context.SetCameraLookAt({0, 0, 10}, {0, 0, 0}, {0, -1, 0});
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(context.camera.At(k / 3, k % 3), k % 4 == 0 ? 1 : 0, 1e-15) << k;
  }
  context.SetCameraLookAt({5, 0, 0}, {1, 2, 3}, {0, 1, 0});
  S3DVector seen;
  // The point is turned first and the position subtracted afterwards, so the stored position is
  // already in turned coordinates and is not the eye (1, 2, 3) itself. The target then lies
  // straight ahead at √29, its distance from the eye.
  context.camera.TransformVector(seen, {5, 0, 0}).Subtract(seen, context.cameraPosition);
  EXPECT_NEAR(seen.x, 0, 1e-12);
  EXPECT_NEAR(seen.y, 0, 1e-12);
  EXPECT_NEAR(seen.z, std::sqrt(16.0 + 4 + 9), 1e-12);
  // The inverse camera brings view coordinates back to the world: a view
  // point through it lands where the camera sees it.
  const ZGLColorEffect effect{0x80FFFFFF, 0};
  context.SetInverseCameraTransformation(&effect, 64);
  EXPECT_EQ(context.lastEffect, &effect);
  EXPECT_EQ(context.lastTransparency, 64u);
  S3DVector world;
  // Here the translation is added after the matrix, the reverse of the camera's subtraction, and
  // the view point returns to the target (5, 0, 0).
  context.matrix.TransformVector(world, seen).Add(world, context.translation);
  EXPECT_NEAR(world.x, 5, 1e-12);
  EXPECT_NEAR(world.y, 0, 1e-12);
  EXPECT_NEAR(world.z, 0, 1e-12);

  class Uniforms : public S3DRenderBufferInterface {
   public:
    std::vector<float> values;
    uint32_t type = 0, count = 0;
    int SetCustomShaderUniform(const char16_t*, uint32_t t, const void* data, uint32_t n) override {
      type = t;
      count = n;
      // Copied during the call, since the packed array need not outlive it. n counts matrices,
      // hence nine floats for each.
      values.assign(static_cast<const float*>(data), static_cast<const float*>(data) + 9 * n);
      return 0;
    }
  } uniforms;
  S3DFloatMatrix matrices[2];
  matrices[0].SetIdentity();
  // The 99s sit in the fourth place of each row. None may turn up in the packed values, which keep
  // the rows in order.
  matrices[1] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
  EXPECT_EQ(uniforms.SetCustomShaderUniformMatrix3(u"u_m", matrices, 2), 0);
  EXPECT_EQ(uniforms.type, 6u);
  EXPECT_EQ(uniforms.count, 2u);
  EXPECT_EQ(uniforms.values, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The array holds only two matrices, so a count of 5000 has to be turned down before anything is
  // read from it.
  EXPECT_EQ(uniforms.SetCustomShaderUniformMatrix3(u"u_m", matrices, 5000), 3);
}

TEST(S3DRenderInterfaces, EquivalentContextSets) {
  using Set = S3DRenderBufferInterface::OptionalContextSet;
  const Set base{optionContextAll, shadingTextureSmoothing, nullptr, {0x10, 1.0f, 2.0f}, 0, 0, 0, 1.0f, 1.0f};
  struct Case {
    const char* what;
    // Each change is applied to a fresh copy of the base set, so a case differs from it in that
    // one respect alone.
    void (*change)(Set&);
    bool equivalent;
  };
  const Case cases[] = {
      {"the same", [](Set&) {}, true},
      {"another mask", [](Set& s) { s.nOptionMask = 1; }, true},
      // Without the offset-border flag the border takes no part.
      {"a border without its flag", [](Set& s) { s.opbBorder.rgbBorder = 0x20; }, true},
      {"other flags", [](Set& s) { s.nShadingFlags |= shadingNoZBuffer; }, false},
      {"culling", [](Set& s) { s.faceCulling = faceCullingFront; }, false},
      {"depth", [](Set& s) { s.depthMask = depthMaskNoWrite; }, false},
      {"blending", [](Set& s) { s.blendOp = blendAdd; }, false},
      {"point size", [](Set& s) { s.pointSize = 2.0f; }, false},
      {"line width", [](Set& s) { s.lineWidth = 3.0f; }, false},
  };
  for (const Case& c : cases) {
    Set other = base;
    c.change(other);
    EXPECT_EQ(S3DRenderBufferInterface::IsEquivalentContextSet(base, other), c.equivalent) << c.what;
  }
  Set bordered = base, other = base;
  bordered.nShadingFlags |= shadingDrawOffsetBorder;
  // The flags are copied over so that the border thickness is the only difference left. It counts
  // while the border is drawn and stops counting once the second flag suppresses the border, even
  // with the first flag still set.
  other.nShadingFlags = bordered.nShadingFlags;
  other.opbBorder.bThickness = 3.0f;
  EXPECT_FALSE(S3DRenderBufferInterface::IsEquivalentContextSet(bordered, other)) << "the border draws";
  bordered.nShadingFlags |= shadingNoDrawOffsetBorder;
  other.nShadingFlags = bordered.nShadingFlags;
  EXPECT_TRUE(S3DRenderBufferInterface::IsEquivalentContextSet(bordered, other)) << "switched off again";
}

}  // namespace

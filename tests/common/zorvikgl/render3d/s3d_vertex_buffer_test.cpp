// The vertex-buffer facade: what it passes to its inner buffer, the
// innermost buffer of a recorded source, its temporary objects and its
// class tests.
#include <gtest/gtest.h>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace {

using namespace ZorvikGL;

// Drives an S3DVertexBuffer with small hand-made triangles and reads the results back both from
// the facade and from the buffer that GetRenderBuffer returns, so a call that stops at the facade
// shows up. Each test body runs between SSystem::Initialize and SSystem::Finalize. The facades are
// locals of the bodies, so they are destroyed before Finalize runs.
class VertexBufferFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// Counts its living instances in an int of the test, which must outlive every object. The tests
// see a deletion only as a drop of that count.
class FacadeObject : public SSystem::SObject {
 public:
  explicit FacadeObject(int* alive) : m_alive(alive) { ++*m_alive; }
  ~FacadeObject() override { --*m_alive; }

 private:
  int* m_alive;
};

TEST_F(VertexBufferFacadeTest, ItPassesOperationsToItsOwnInnerBuffer) {
  EXPECT_EQ(g_typeDefaultRenderer, 3);
  S3DVertexBuffer facade;
  S3DVertexBufferInterface* inner = facade.GetRenderBuffer();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, static_cast<S3DVertexBufferInterface*>(&facade));
  EXPECT_TRUE(inner->IsKindOf(&S3DRenderVertexBuffer::m_RuntimeClass));
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}};
  const uint32_t idx[3] = {0, 1, 2};
  ASSERT_EQ(facade.AddIndexedTriangleList(nullptr, 0, 1, 3, p, nullptr, nullptr, nullptr, idx), 0);
  EXPECT_EQ(inner->GetMeshCount(), 1u);
  EXPECT_EQ(facade.GetMeshCount(), 1u);
  EXPECT_EQ(facade.CountOfTotalPolygons(), 1u);
  EXPECT_EQ(facade.CountOfTotalVertices(), 3u);
  float lo[3], hi[3];
  ASSERT_TRUE(facade.GetCircumscribedParallelepiped(lo, hi));
  // The third vertex has the largest y, 2, so the upper corner of the box must carry it.
  EXPECT_EQ(hi[1], 2.0f);
  // Nothing was pushed before, and the call answers 1 rather than 0.
  EXPECT_EQ(facade.PopTransformation(), 1);
  EXPECT_EQ(facade.EnableMultiInstancingMode(true), -1);
}

TEST_F(VertexBufferFacadeTest, ARecordedFacadeIsItsInnermostBuffer) {
  S3DVertexBuffer source, target;
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  source.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(target.AddVertexBuffer(nullptr, 0, &source, 0, -1, 0, nullptr, nullptr), 0);
  // The cast is unchecked and relies on the facade having made its own S3DRenderBuffer.
  auto* inner = static_cast<S3DRenderBuffer*>(target.GetRenderBuffer());
  EXPECT_EQ(inner->GetMesh(0)->source, source.GetRenderBuffer());
  // A facade over a facade passes the innermost buffer too.
  S3DVertexBuffer outer(&source);
  EXPECT_EQ(outer.GetRenderBuffer(), static_cast<S3DVertexBufferInterface*>(&source));
  ASSERT_EQ(target.AddVertexBuffer(nullptr, 0, &outer, 0, -1, 0, nullptr, nullptr), 0);
  // One level is unwrapped: the buffer of outer is source itself, so mesh 1 refers to the source
  // facade, while mesh 0 refers to the buffer inside source.
  EXPECT_EQ(inner->GetMesh(1)->source, static_cast<S3DVertexBufferInterface*>(&source));
  EXPECT_EQ(target.AddVertexBuffer(nullptr, 0, nullptr, 0, -1, 0, nullptr, nullptr), 1);
}

TEST_F(VertexBufferFacadeTest, TemporaryObjectsGoAtClearAndAtTheEnd) {
  int alive = 0;
  {
    S3DVertexBuffer facade;
    facade.AddTemporaryObject(new FacadeObject(&alive));
    facade.AddTemporaryObject(new FacadeObject(&alive));
    EXPECT_EQ(alive, 2);
    facade.ClearBuffer();
    EXPECT_EQ(alive, 0);
    // This third object is left in place so that the destructor, not ClearBuffer, has to delete
    // it.
    facade.AddTemporaryObject(new FacadeObject(&alive));
  }
  EXPECT_EQ(alive, 0);
  // A facade over a buffer it does not own leaves the buffer alive.
  S3DRenderBuffer kept;
  {
    // The buffer is a local of the enclosing scope, so a facade that deleted it would break the
    // count read below.
    S3DVertexBuffer borrowed(&kept);
    const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    borrowed.AddTriangleStrip(nullptr, 0, 1, p, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(kept.GetMeshCount(), 1u);
}

TEST_F(VertexBufferFacadeTest, ClassTestsAndTheCastToTheVariantBase) {
  S3DVertexBuffer facade;
  struct Case {
    const VKLRuntimeClass* record;
    bool kind;
  };
  // S3DRenderBuffer is the one false case: the facade holds such a buffer but does not derive from
  // it.
  const Case cases[] = {
      {&S3DVertexBuffer::m_RuntimeClass, true},          {&S3DVertexBufferInterface::m_RuntimeClass, true},
      {&S3DRenderBufferInterface::m_RuntimeClass, true}, {&SSystem::SObject::m_RuntimeClass, true},
      {&VKLObject::m_RuntimeClass, true},                {&S3DVertexVariantBuffer::m_RuntimeClass, true},
      {&S3DRenderBuffer::m_RuntimeClass, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(facade.IsKindOf(c.record), c.kind) << c.record->m_pszClassName;
  }
  EXPECT_EQ(facade.DynamicCast(&S3DVertexBuffer::m_RuntimeClass), static_cast<S3DRenderBufferInterface*>(&facade));
  // With several bases the variant part can lie at another address than the object's start, so
  // DynamicCast must return the adjusted pointer that static_cast gives.
  EXPECT_EQ(facade.DynamicCast(&S3DVertexVariantBuffer::m_RuntimeClass),
            static_cast<S3DVertexVariantBuffer*>(&facade));
  // The qualified call bypasses virtual dispatch of GetClassName itself, and the name of the
  // derived class must still come back.
  EXPECT_STREQ(facade.S3DRenderBufferInterface::GetClassName(), "ZorvikGL::S3DVertexBuffer");
}

}  // namespace

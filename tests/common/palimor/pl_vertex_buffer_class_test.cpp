// The classes "VertexBuffer" and "VertexVariantBuffer" through scripts over
// the engine's vertex buffer: meshes added and read back (the index copy
// stops at the script array's bytes), primitive buffers whose lock ends
// with the add, the free, the script object or the allocating thread,
// bones and morph targets, variant states and reference buffers the vertex
// buffer keeps, and the members' refusals of short arrays and huge counts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/classes/pl_primitive_buffer_hold.h"
#include "common/palimor/pl_function_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "pl_3d_render_test_support.h"

namespace VertexBufferClassTest {

using namespace ZorvikGL;

// A vertex buffer `vb` with one mesh: two triangles over four vertices
// (positions (i, i % 2, 0, 1), normals (0, 0, 1, 0)) of material `m`.
constexpr const char* kQuad =
    "var vb = new VertexBuffer(); var m = new Material();"
    "var pos = new Vector3D4(new ArrayBuffer(64)); var nor = new Vector3D4(new ArrayBuffer(64));"
    "var fp = new Float32Pointer(pos); var fn = new Float32Pointer(nor);"
    "for (var i = 0; i < 4; i++) { fp[i * 4] = i; fp[i * 4 + 1] = i % 2; fp[i * 4 + 3] = 1; fn[i * 4 + 2] = 1; }"
    "var ix = new Uint32Pointer(new ArrayBuffer(24)); ix[0] = 0; ix[1] = 1; ix[2] = 2; ix[3] = 1; ix[4] = 2; ix[5] = 3;"
    "vb.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, 6, 4, pos, nor, null, null, ix);";

class PLVertexBufferClassTest : public PalimorTest::Render3DScriptTest {
 protected:
  std::string RunHere(const std::string& source) { return Run(source, !m_bDeclared && (m_bDeclared = true)); }
  void TearDown() override {
    Render3DScriptTest::TearDown();
    EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 0u) << "every allocation ended";
  }
  bool m_bDeclared = false;
};

TEST_F(PLVertexBufferClassTest, MeshesAreAddedAndReadBack) {
  ASSERT_EQ(RunHere(std::string(kQuad) +
                    "result = '' + vb.getMeshCount() + vb.countOfTotalPolygons() + vb.countOfTotalVertices();"),
            "124");
  // The counts first, without vertex data.
  EXPECT_EQ(
      RunHere("var info = new VertexBuffer.MeshInfo(); info.vCenter = new Vector3D(9, 9, 9);"
              "info.pvVertex = new Vector3D4(new ArrayBuffer(64));"
              "result = '' + vb.getMeshInfoAt(info, 0, 0) + info.typeMesh + info.countPrimitive + info.countVertex +"
              "(info.pMaterial != null) + ',' + info.vCenter.x + ',' + info.vCenter.y + ',' + (info.fpRadius > 0) +"
              "new Float32Pointer(info.pvVertex)[4];"),
      "true424true,1.5,0.5,true0.");
  auto* buffer = EngineOf<S3DVertexBufferInterface>(u"vb");
  ASSERT_NE(buffer, nullptr);
  S3DVertexBufferInterface::MeshInfo engine{};
  ASSERT_EQ(buffer->GetMeshInfoAt(engine, 0, 0, 0, 0), 0);
  EXPECT_EQ(engine.pMaterial, EngineOf<S3DMaterial>(u"m"));
  // Then the vertices: as many as asked and held; the script's index list
  // holds both triangles.
  EXPECT_EQ(RunHere("info.pvNormal = new Vector3D4(new ArrayBuffer(32)); info.pIndexedList = new Uint32Pointer(new "
                    "ArrayBuffer(24));"
                    "result = '' + vb.getMeshInfoAt(info, 0, 4); var v = new Float32Pointer(info.pvVertex);"
                    "result += ',' + v[4] + v[5] + v[15] + ',' + new Float32Pointer(info.pvNormal)[2] + ',' +"
                    "info.pIndexedList[3] + info.pIndexedList[5];"),
            "true,1.1.1.,0.,13");
  EXPECT_EQ(RunHere("result = '' + vb.getMeshInfoAt(info, 1, 0) + vb.getMeshInfoAt(null, 0, 0);"), "falsefalse");
}

// The engine copies a triangle list's whole index list: a record whose
// counts understate it (one triangle of two) gets only what its array
// holds, and nothing is written past it.
TEST_F(PLVertexBufferClassTest, TheIndexCopyStopsAtTheArraysBytes) {
  ASSERT_EQ(RunHere(std::string(kQuad) +
                    "var info = new VertexBuffer.MeshInfo(); info.typeMesh = RenderBuffer.primitiveTriangle;"
                    "info.countPrimitive = 1; info.pIndexedList = new Uint32Pointer(new ArrayBuffer(12));"
                    "info.pIndexedList[0] = 7; result = '' + vb.getMeshInfoAt(info, 0, 1) + info.pIndexedList[0] +"
                    "info.pIndexedList[1] + info.pIndexedList[2] + ',' + info.countPrimitive;"),
            "true012,2");
  // A type outside 0 to 5, or a list shorter than the record says, passes none.
  EXPECT_EQ(RunHere("info.typeMesh = 9; info.pIndexedList[0] = 7; vb.getMeshInfoAt(info, 0, 1); var a = '' + "
                    "info.pIndexedList[0];"
                    "info.typeMesh = RenderBuffer.primitiveTriangle; info.countPrimitive = 2; info.pIndexedList[0] = 8;"
                    "vb.getMeshInfoAt(info, 0, 1); result = '' + a + info.pIndexedList[0];"),
            "78");
}

TEST_F(PLVertexBufferClassTest, PrimitiveBuffersAddOrFreeAndTheLockEndsWithThem) {
  ASSERT_EQ(
      RunHere("var vb = new VertexBuffer(); var pb = new VertexBuffer.PrimitiveBuffer();"
              "result = '' + vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3) +"
              "vb.allocatePrimitiveBuffer(new VertexBuffer.PrimitiveBuffer(), RenderBuffer.primitiveTriangle, 3, 3) +"
              "vb.freePrimitiveBuffer(pb) + vb.getMeshCount() + vb.freePrimitiveBuffer(pb);"),
      "truefalsetrue0false");
  EXPECT_EQ(RunHere("vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3); var p = new "
                    "Float32Pointer(pb.pvVertex);"
                    "for (var i = 0; i < 3; i++) { p[i * 4] = i; p[i * 4 + 1] = i * 2; pb.pIndexedList[i] = 2 - i; }"
                    "var kept = pb.pvVertex; result = '' + vb.addPrimitiveBuffer(null, 0, "
                    "RenderBuffer.primitiveTriangle, pb, 3, 3) +"
                    "vb.getMeshCount() + ',' + kept.length() + ',' + vb.addPrimitiveBuffer(null, 0, "
                    "RenderBuffer.primitiveTriangle, pb, 3, 3);"),
            "true1,0,false");
  auto* buffer = EngineOf<S3DVertexBufferInterface>(u"vb");
  std::vector<S3DVertexPosition> positions(3);
  std::vector<uint32_t> indices(3);
  S3DVertexBufferInterface::MeshInfo info{};
  info.pvVertex = positions.data();
  info.pIndexedList = indices.data();
  ASSERT_EQ(buffer->GetMeshInfoAt(info, 0, 3, 0, 0), 0);
  EXPECT_EQ(positions[2].y, 4.0f);
  EXPECT_EQ(indices, (std::vector<uint32_t>{2, 1, 0}));
  // Arrays the script put in place of the engine's are copied in; more than
  // was allocated adds nothing and frees the allocation.
  EXPECT_EQ(
      RunHere(
          "vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"
          "var own = new Vector3D4(new ArrayBuffer(48)); new Float32Pointer(own)[9] = 5; pb.pvVertex = own;"
          "result = '' + vb.addPrimitiveBuffer(null, 0, RenderBuffer.primitiveTriangle, pb, 3, 3);"
          "vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"
          "result += '' + vb.addPrimitiveBuffer(null, 0, RenderBuffer.primitiveTriangle, pb, 3, 4) + vb.getMeshCount();"
          "vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3); pb.pvVertex = null;"
          "result += '' + vb.addPrimitiveBuffer(null, 0, RenderBuffer.primitiveTriangle, pb, 3, 3) + "
          "vb.getMeshCount();"),
      "truefalse2false2");
  ASSERT_EQ(buffer->GetMeshInfoAt(info, 1, 3, 0, 0), 0);
  EXPECT_EQ(positions[2].y, 5.0f);
  EXPECT_EQ(
      RunHere("var other = new VertexBuffer(); vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"
              "result = '' + other.freePrimitiveBuffer(pb) + other.addPrimitiveBuffer(null, 0, 4, pb, 3, 3) +"
              "vb.freePrimitiveBuffer(pb) + vb.allocatePrimitiveBuffer(pb, 4, 0x7FFFFFFF, 3) +"
              "vb.allocatePrimitiveBuffer(null, 4, 3, 3) + vb.freePrimitiveBuffer(null);"),
      "falsefalsetruefalsefalsefalse");
}

// Another thread uses the buffer once the lock is given back: it would wait
// forever while an allocation holds it.
bool AnotherThreadCanAllocate(S3DVertexBufferInterface* buffer) {
  auto done = std::async(std::launch::async, [buffer] {
    S3DVertexBufferInterface::PrimitiveBuffer arrays{};
    if (buffer->AllocatePrimitiveBuffer(arrays, primitiveTriangle, 3, 3) != 0) {
      return false;
    }
    buffer->FreePrimitiveBuffer(arrays);
    return true;
  });
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready && done.get();
}

TEST_F(PLVertexBufferClassTest, AnAllocationEndsWithItsScriptObject) {
  ASSERT_EQ(RunHere("var vb = new VertexBuffer(); var pb = new VertexBuffer.PrimitiveBuffer();"
                    "result = vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"),
            "true");
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 1u);
  ASSERT_EQ(RunHere("var view = pb.pvVertex; pb = null; result = '' + view.length();"), "0");
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 0u);
  EXPECT_TRUE(AnotherThreadCanAllocate(EngineOf<S3DVertexBufferInterface>(u"vb")));
}

// A caller that goes past overload selection with a record that takes no
// members (an Integer) gets false, and the allocation is given back at once.
TEST_F(PLVertexBufferClassTest, ARecordThatCannotKeepTheHoldGivesTheAllocationBack) {
  ASSERT_EQ(RunHere("var vb = new VertexBuffer(); result = 'made';"), "made");
  Palimor::PLObject* vb = machine->GetMember(context, u"vb");
  Palimor::PLObject* self = vb->Dereference();
  Palimor::PLObject* entry = self->GetClass()->FindFunction(u"allocatePrimitiveBuffer");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetTypeCode(), Palimor::typeFunction);
  auto* function = static_cast<Palimor::PLFunctionObject*>(entry);
  ASSERT_GT(function->GetPrototypeCount(), 0);
  Palimor::PLObject* args[] = {
      context->NewInteger(5, Palimor::integerInt32), context->NewInteger(primitiveTriangle, Palimor::integerInt32),
      context->NewInteger(3, Palimor::integerInt32), context->NewInteger(3, Palimor::integerInt32)};
  EXPECT_EQ(TextOf(context->CallPrototype(function->GetPrototype(0), self, args, 4, true)), "false");
  for (Palimor::PLObject* arg : args) {
    context->ReleaseObject(arg);
  }
  context->ReleaseObject(vb);
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 0u);
  EXPECT_TRUE(AnotherThreadCanAllocate(EngineOf<S3DVertexBufferInterface>(u"vb")));
}

// The allocating thread ends first: its allocations go with it, and the
// script object's later add answers false.
TEST_F(PLVertexBufferClassTest, AnAllocationEndsWithItsThread) {
  ASSERT_EQ(RunHere("var vb = new VertexBuffer(); var pb = new VertexBuffer.PrimitiveBuffer(); result = 1;"), "1");
  std::thread([this] {
    Palimor::PLContext own(machine);
    machine->RunScriptText(&own, u"vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);",
                           u"thread.txt");
  }).join();
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 0u);
  EXPECT_TRUE(AnotherThreadCanAllocate(EngineOf<S3DVertexBufferInterface>(u"vb")));
  EXPECT_EQ(
      RunHere(
          "result = '' + vb.addPrimitiveBuffer(null, 0, RenderBuffer.primitiveTriangle, pb, 3, 3) + vb.getMeshCount() +"
          "vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3) + vb.freePrimitiveBuffer(pb);"),
      "false0truetrue");
}

// A script object let go of on another thread leaves its allocation to the
// allocating thread, which frees it at its next allocation.
TEST_F(PLVertexBufferClassTest, AnAllocationLetGoOfElsewhereEndsOnItsOwnThread) {
  ASSERT_EQ(RunHere("var vb = new VertexBuffer(); var pb = new VertexBuffer.PrimitiveBuffer();"
                    "result = vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"),
            "true");
  std::thread([this] {
    Palimor::PLContext own(machine);
    machine->RunScriptText(&own, u"pb = null;", u"thread.txt");
  }).join();
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 1u) << "another thread cannot give the lock back";
  EXPECT_EQ(
      RunHere(
          "var again = new VertexBuffer.PrimitiveBuffer(); result = '' +"
          "vb.allocatePrimitiveBuffer(again, RenderBuffer.primitiveTriangle, 3, 3) + vb.freePrimitiveBuffer(again);"),
      "truetrue");
  EXPECT_EQ(Palimor::PLPrimitiveBufferHold::GetLiveCount(), 0u);
  EXPECT_TRUE(AnotherThreadCanAllocate(EngineOf<S3DVertexBufferInterface>(u"vb")));
}

TEST_F(PLVertexBufferClassTest, BonesAndMorphTargets) {
  ASSERT_EQ(
      RunHere(
          std::string(kQuad) +
          "var w = new Float32Pointer(new ArrayBuffer(32)); for (var i = 0; i < 4; i++) { w[i] = 1; w[4 + i] = 0; }"
          "result = '' + vb.setBoneWeightMap(0, 2, w) + vb.setBoneWeightMap(0, 3, w) + vb.setBoneWeightMap(5, 2, w);"),
      "truefalsefalse");
  // One matrix for two bones is refused; two are set, and the read leaves
  // each matrix's fourth row as it was.
  EXPECT_EQ(
      RunHere(
          "var one = new Matrix4D(); var two = new Matrix4D(new ArrayBuffer(128)); var f = new Float32Pointer(two);"
          "for (var b = 0; b < 2; b++) { f[b * 16] = 1; f[b * 16 + 5] = 1; f[b * 16 + 10] = 1; f[b * 16 + 3] = b + 5; }"
          "result = '' + vb.setBoneMatrix(0, 2, one) + vb.setBoneMatrix(0, 2, two);"
          "var back = new Float32Pointer(new ArrayBuffer(128)); back[12] = 42; back[31] = 43;"
          "result += '' + vb.getBoneMatrix(0, 2, new Matrix4D(back)) + back[0] + back[3] + back[19] + back[12] + "
          "back[31] +"
          "vb.getBoneMatrix(0, 3, new Matrix4D(new ArrayBuffer(192))) + vb.getBoneMatrix(0, 2, one);"),
      "falsetruetrue1.5.6.42.43.falsefalse");
  EXPECT_EQ(
      RunHere(
          "var target = new Vector3D4(new ArrayBuffer(64)); new Float32Pointer(target)[1] = 3;"
          "var t = new Int32Pointer(new ArrayBuffer(4)); var a = new Float32Pointer(new ArrayBuffer(4)); a[0] = 0.5;"
          "result = '' + vb.allocateMorphing(0, 1) + vb.setMorphingTargetMesh(0, 0, 4, target, null, null, null) +"
          "vb.setMorphingApplication(0, t, a, 1) + vb.setMorphingApplication(0, t, a, 2);"
          "var gt = new Int32Pointer(new ArrayBuffer(4)); gt[0] = 9; var ga = new Float32Pointer(new ArrayBuffer(4));"
          "result += '' + vb.getMorphingApplication(0, gt, ga, 0) + gt[0] + ga[0] + vb.getMorphingApplication(0, gt, "
          "ga, 5) +"
          "vb.getMorphingApplication(0, gt, new Float32Pointer(new ArrayBuffer(3)), 0);"),
      "truetruetruefalsetrue00.5falsefalse");
}

TEST_F(PLVertexBufferClassTest, HugeCountsAndShortArraysAreRefusedBeforeAnythingIsRead) {
  const std::pair<std::string, std::string> rows[] = {
      {"var vb = new VertexBuffer(); var w = new Float32Pointer(new ArrayBuffer(16));"
       "result = '' + vb.setBoneWeightMap(0, 0x7FFFFFFF, w) + vb.setBoneWeightMap(0, -1, w) +"
       "vb.setBoneJointMap(0, 2, 0x7FFFFFFF, new Uint32Pointer(w)) + vb.setBoneJointMap(0, 0x7FFFFFFF, 2, new "
       "Uint32Pointer(w));",
       "falsefalsefalsefalse"},
      {std::string(kQuad).append(
           "var j = new Uint32Pointer(new ArrayBuffer(31));"
           "result = '' + vb.setBoneJointMap(0, 1, 2, j) + vb.setBoneWeightMap(0, 2, new Float32Pointer(j)) +"
           "vb.setBoneMatrix(0, 0x7FFFFFFF, new Matrix4D()) + vb.setBoneMatrix(0, -3, new Matrix4D()) +"
           "vb.setMorphingApplication(0, new Int32Pointer(j), new Float32Pointer(j), 0x40000000);"),
       "falsefalsefalsefalsefalse"},
      {std::string(kQuad).append("result = '' + vb.updatePrimitiveList(0, 0, 6, 4, pos, null, null, null, ix) +"
                                 "vb.updatePrimitiveList(0, 0, 6, 0x7FFFFFFF, pos, null, null, null, ix) +"
                                 "vb.setMorphingTargetWeight(0, 0, 0x7FFFFFFF, new Float32Pointer(pos));"),
       "truefalsefalse"},
  };
  for (const auto& [source, expected] : rows) {
    Restart();
    m_bDeclared = false;
    EXPECT_EQ(RunHere(source), expected) << source;
  }
}

// The states a vertex buffer makes stay its own: the script objects refer
// to them and read as empty once the vertex buffer has gone.
TEST_F(PLVertexBufferClassTest, VariantStatesAndReferenceBuffersGoWithTheirVertexBuffer) {
  ASSERT_EQ(RunHere(std::string(kQuad) +
                    "var state = vb.createVariantBuffer(); var ref = vb.newReferenceVariantBuffer();"
                    "result = '' + (state != null) + (ref != null) + state.enableToRenderMesh(0, -1, false) +"
                    "state.isEnabledToRenderMesh(0) + vb.isEnabledToRenderMesh(0) + vb.updateVertexVariant(state) +"
                    "vb.isEnabledToRenderMesh(0) + vb.updateVertexVariant(null) + ref.isEnabledToRenderMesh(0) +"
                    "(state.getMaterialToRenderMesh(0) != null) + state.setMaterialToRenderMesh(0, null);"),
            "truetruetruefalsetruetruefalsefalsetruetruetrue");
  EXPECT_EQ(
      RunHere(
          "var m4 = new Matrix4D(); var c = new Color3D(); result = '' + vb.enableMultiInstancingMode(true) +"
          "vb.addInstanceVariant(state, m4, null) + vb.addInstanceVariant(null, m4, c) + ref.enableToRenderMesh();"),
      "falsefalsefalsetrue");
  EXPECT_EQ(RunHere("vb.dispose(); vb = null; ref.isEnabledToRenderMesh(0);"),
            "!this が VertexVariantBuffer ではありません");
  EXPECT_EQ(RunHere("state.isEnabledToRenderMesh(0);"), "!this が VertexVariantBuffer ではありません");
}

TEST_F(PLVertexBufferClassTest, BufferMembersAndBounds) {
  ASSERT_EQ(
      RunHere(
          std::string(kQuad) +
          "var lo = new Vector3D(); var hi = new Vector3D(); vb.setBufferControlFlags(VertexBuffer.bufferAutoMerge);"
          "result = '' + vb.getCircumscribedParallelepiped(lo, hi) + lo.x + hi.x + hi.y + ',' + "
          "vb.getBufferControlFlags() +"
          "(vb.getDefaultMaterial() != null) + ',' + vb.isMultiInstancingMode();"
          "vb.attachDefaultMaterial(m); result += (vb.getDefaultMaterial() != null);"
          "vb.clearBuffer(); result += vb.getMeshCount() + '' + vb.getCircumscribedParallelepiped(null, null);"),
      "true0.3.1.,1false,falsetrue0false");
  EXPECT_EQ(RunHere("result = '' + VertexBuffer.bufferAutoMerge + VertexBuffer.bufferKeepDeviceBuffer + "
                    "VertexBuffer.primitiveTriangle;"),
            "124");
  EXPECT_EQ(RunHere("var x = new VertexBuffer(); x.dispose(); x.getMeshCount();"),
            "!this が VertexBuffer ではありません");
}

}  // namespace VertexBufferClassTest

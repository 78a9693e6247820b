// Vertex buffers of scripts: meshes recorded and read back through script
// memory, every array translated for exactly what the engine reads or
// writes, the edge cases of the calls, and skinning and morphing set from
// script equal to the engine called directly.
#include "common/script_vm/qys_vertex_buffer_object.h"

#include <cstring>
#include <vector>

#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "qys_host_fixture.h"
#include "qys_processor_fixture.h"

namespace {

using QYSZorvik2::MaterialObject;
using QYSZorvik2::VertexBufferObject;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;

// Size of the record GetMeshInfoAt fills: its last field is the 8-byte address at offset 144, so
// 144 + 8 = 152. A record of 151 bytes is refused in BadObjectsAndRecordsAreRefused.
constexpr uint32_t kMeshRecordBytes = 152;

// Not zero on purpose: a field the call sets to 0 can be told from one it skipped, which reads
// back as 0xA5A5A5A5 in a 32-bit field.
constexpr uint8_t kMeshFill = 0xA5;

// A quad of two triangles with every stream.
struct VertexQuad {
  // The unit square in the plane z = 0, so the middle of the mesh is (0.5, 0.5, 0), a value the
  // tests check. Each entry is 16 bytes, 64 in all.
  S3DVertexPosition positions[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
  S3DVertexPosition normals[4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Every pair is different, so a vertex that is skipped or copied to the wrong place shows up in
  // the byte comparison.
  S3DVertexColorPair colors[4] = {{0xFFFFFFFF, 0}, {0xFF808080, 1}, {0xFF000000, 2}, {0x80FFFFFF, 3}};
  // Both triangles share the diagonal from vertex 0 to vertex 2. Six 4-byte indices make 24 bytes,
  // the length a destination for the main list must have.
  uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
};

// Fixture with one script-registered vertex buffer and one material. Natives are called through
// Invoke and report in two ways: the returned text is null unless the call was refused, and the
// engine's own result or value is left in the accumulator, read with Acc(). A test has to look at
// both to know that a call worked.
class VertexBufferObjects : public ZorvikTest::HostTest {
 protected:
  // The engine is initialised before the host is set up and finalised after the host is torn down,
  // so whatever HostTest::TearDown releases is released while the engine is still up. Keep the two
  // orders mirrored.
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
    object = new VertexBufferObject(ZorvikGL::s3dRendererSoftware);
    buffer = Register(object);
    material = Register(new MaterialObject);
  }
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::Finalize();
  }

  // The bytes copied into a new script block (at an odd offset when
  // misaligned, to show arrays may lie anywhere).
  uint64_t Put(const void* data, uint32_t bytes, bool misaligned = false) {
    // The spare byte leaves room for the shift: 64 bytes of positions take a block of 65 and, when
    // misaligned, occupy bytes 1 to 64 of it.
    const uint64_t block = Block(bytes + 1) + (misaligned ? 1 : 0);
    std::memcpy(Host(block, bytes), data, bytes);
    return block;
  }
  // Records the quad into the buffer of the reference: the add's result.
  uint64_t AddQuad(uint64_t into, bool misaligned = false) {
    // Each stream gets its own block, so an address that is mixed up with another cannot read the
    // right data by accident.
    const uint64_t positions = Put(quad.positions, sizeof quad.positions, misaligned);
    const uint64_t normals = Put(quad.normals, sizeof quad.normals, misaligned);
    const uint64_t uv = Put(quad.uv, sizeof quad.uv, misaligned);
    const uint64_t colors = Put(quad.colors, sizeof quad.colors, misaligned);
    const uint64_t indices = Put(quad.indices, sizeof quad.indices, misaligned);
    // The 2 is the number of triangles and the 4 the number of vertices; together they fix how
    // many bytes of each array are read, for instance 2 * 3 indices of 4 bytes.
    EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedTriangleList,
                     {into, material, 0, 2, 4, positions, normals, uv, colors, indices}),
              nullptr);
    // 0 when the mesh was recorded; callers assert on it, because the check above only shows that
    // the call was not refused.
    return Acc();
  }
  // A record with every byte at kMeshFill, its address fields included. Tests that copy data
  // overwrite the addresses from offset 48 on with 0 or a real block before the call.
  uint64_t MeshRecord() {
    const uint64_t record = Block(kMeshRecordBytes);
    std::memset(Host(record, kMeshRecordBytes), kMeshFill, kMeshRecordBytes);
    return record;
  }
  template <class T>
  T At(uint64_t record, uint32_t offset) {
    // Copied out byte by byte, not read through a cast pointer, since script memory gives no
    // promise of alignment for T.
    T value;
    std::memcpy(&value, Host(record + offset, sizeof value), sizeof value);
    return value;
  }
  void SetAddress(uint64_t record, uint32_t offset, uint64_t address) {
    std::memcpy(Host(record + offset, 8), &address, 8);
  }

  // Kept as a member so that tests can compare what they read back with the very bytes that were
  // recorded.
  VertexQuad quad;
  // The same buffer as the reference below, for calling the engine side directly. Tests never
  // delete it; once the machine has deleted the object this pointer must not be used.
  VertexBufferObject* object = nullptr;
  // Script reference to the object. Its upper 32 bits select the object, which is why DeleteObject
  // is given the reference with the lower half masked off.
  uint64_t buffer = 0;
  uint64_t material = 0;
};

// A buffer without meshes still answers every query: a mesh index that does not exist is a result
// in the accumulator, not a refusal, and the transformation reads back as one that changes
// nothing.
TEST_F(VertexBufferObjects, EdgeCasesOfANewBuffer) {
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount, {buffer}), nullptr);
  EXPECT_EQ(Acc(), 0u);

  const uint64_t record = MeshRecord();
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u);
  // With result 1 not a single byte of the record may change, so a script never sees a half-filled
  // description.
  for (uint32_t i = 0; i < kMeshRecordBytes; ++i) {
    ASSERT_EQ(At<uint8_t>(record, i), kMeshFill) << "byte " << i;
  }

  const uint64_t matrix = Block(72);
  const uint64_t vector = Block(24);
  const uint64_t pair = Block(8);
  const uint64_t transparency = Block(4);
  // The vector and the transparency are expected to come back as 0, so they are filled first; a
  // call that skipped them would leave the fill bytes.
  std::memset(Host(vector, 24), kMeshFill, 24);
  std::memset(Host(transparency, 4), kMeshFill, 4);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMatrixTransformation,
                   {buffer, matrix, vector, pair, transparency}),
            nullptr);
  // Nine doubles, 72 bytes, compared byte for byte: even a negative zero in the matrix would fail.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(Host(matrix, 72), identity, 72), 0);
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(Host(vector, 24), zero, 24), 0);
  // The colour pair of a new buffer is full white in the first word and 0 in the second, with a
  // transparency of 0.
  EXPECT_EQ(At<uint32_t>(pair, 0), 0xFFFFFFu);
  EXPECT_EQ(At<uint32_t>(pair, 4), 0u);
  EXPECT_EQ(At<uint32_t>(transparency, 0), 0u);

  // All bits set is -1 as a signed index. No such mesh exists, and the answer is the same 0 a
  // hidden mesh gives.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh, {buffer, ~uint64_t{0}}), nullptr);
  EXPECT_EQ(Acc(), 0u);
}

// An image where a material is asked for, a "this" that is no vertex buffer
// and records that are missing or short are refused with the call's text.
TEST_F(VertexBufferObjects, BadObjectsAndRecordsAreRefused) {
  // A live, registered object of another class: the refusals below must come from the type of the
  // object, not from a reference that leads nowhere.
  const uint64_t image = Register(new QYSZorvik2::QYSImageObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedTriangleList,
                        {buffer, image, 0, 0, 0, 0, 0, 0, 0, 0})),
            "invalid object pointer at VertexBuffer::AddIndexedTriangleList");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer, {buffer, material, 0, image, 0, 0})),
            "invalid object pointer at VertexBuffer::AddVertexBuffer");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_RenderBufferTo, {buffer, buffer, 0, 0, 0, 0, 0, 0})),
            "invalid object pointer at VertexBuffer::RenderBufferTo");
  // A wrong first slot is reported as "this", a wrong later slot as "object", so the two texts
  // tell a script which argument was bad.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount, {material})),
            "invalid this pointer at VertexBuffer::GetMeshCount");
  // The text says AppendMatrixTransformation although the native is named AddMatrixTransformation;
  // the comparison is exact, so renaming either side breaks it.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddMatrixTransformation, {image, 0, 0, 0, 0})),
            "invalid this pointer at VertexBuffer::AppendMatrixTransformation");

  // One byte less than the nine doubles of a matrix. The other short blocks below follow the same
  // pattern: 151 of 152 bytes for the record, 11 of 12 for the centre.
  const uint64_t shortMatrix = BlockAtEnd(71);
  const uint64_t vector = Block(24);
  struct Case {
    Native native;
    uint64_t slots[5];
    const char* text;
  };
  // Each row has one bad argument and otherwise valid ones, so the text can only come from that
  // argument. The SetMatrixTransformation row pairs a full matrix with a null vector: null is
  // refused there just as a short block is.
  const Case cases[] = {
      {qys_nakedcall_ZorvikGL_VertexBuffer_AddMatrixTransformation, {buffer, shortMatrix, vector, 0, 0},
       "invalid pointer for VertexBuffer::AppendMatrixTransformation"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_SetMatrixTransformation, {buffer, Block(72), 0, 0, 0},
       "invalid pointer for VertexBuffer::SetMatrixTransformation"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_GetMatrixTransformation, {buffer, shortMatrix, vector, 0, 0},
       "invalid pointer for VertexBuffer::GetMatrixTransformation"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, BlockAtEnd(151), 0, 0, 0},
       "invalid pointer for VertexBuffer::GetMeshInfoAt"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, 0, 0, 0, 0},
       "invalid pointer for VertexBuffer::GetMeshInfoAt"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_GetCircumscribedSphere, {buffer, BlockAtEnd(11), 0, 0, 0},
       "invalid pointer for VertexBuffer::GetCircumscribedSphere"},
      {qys_nakedcall_ZorvikGL_VertexBuffer_RenderBufferTo, {buffer, 0, 0, 0, 0},
       "invalid object pointer at VertexBuffer::RenderBufferTo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t* v = c.slots;
    // The five slots are padded with zeros to eight, the number RenderBufferTo takes; the shorter
    // calls get the same padding.
    EXPECT_EQ(Utf8(Invoke(c.native, {v[0], v[1], v[2], v[3], v[4], 0, 0, 0})), c.text);
    // A refused call must not leave a result behind, or a script could take it for the engine's
    // answer.
    EXPECT_EQ(Acc(), kUntouched);
  }
  // None of the refused calls above may have recorded a mesh before it noticed the bad argument.
  EXPECT_EQ(object->GetMeshCount(), 0u);
}

TEST_F(VertexBufferObjects, MeshesReadBackWhatWasRecorded) {
  for (bool misaligned : {false, true}) {
    SCOPED_TRACE(misaligned ? "misaligned" : "aligned");
    // Each pass starts from an empty buffer, so the quad is mesh 0 again and the count is 1, not
    // 2, in the misaligned pass.
    Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_ClearBuffer, {buffer});
    ASSERT_EQ(AddQuad(buffer, misaligned), 0u);
    Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount, {buffer});
    ASSERT_EQ(Acc(), 1u);

    const uint64_t record = MeshRecord();
    const uint64_t positions = Block(4 * 16 + 1) + (misaligned ? 1 : 0);
    const uint64_t colors = Block(4 * 8);
    const uint64_t indices = Block(6 * 4);
    // From here on the record is input as well as output: the script stores the destination of
    // each array it wants, 0 for one it does not want, and the call copies to those addresses.
    SetAddress(record, 48, positions);
    SetAddress(record, 56, 0);
    SetAddress(record, 64, 0x7FFF000000000000ull);  // lies in no block
    SetAddress(record, 72, colors);
    SetAddress(record, 80, indices);
    // The four sub lists have their addresses at 88, 96, 104 and 112, one every 8 bytes.
    for (uint32_t k = 0; k < 4; ++k) {
      SetAddress(record, 88 + 8 * k, 0);
    }
    SetAddress(record, 144, Block(64));
    // The slots after the record are the mesh index, the number of vertices to copy, the first
    // vertex and the flags.
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 0, 4, 0, 0}), nullptr);
    ASSERT_EQ(Acc(), 0u);
    // The record held only fill bytes in these fields, so each 0 checked below was really written
    // by the call.
    EXPECT_EQ(At<uint64_t>(record, 0), 0u);
    EXPECT_EQ(At<int64_t>(record, 8), ZorvikGL::primitiveTriangle);
    EXPECT_EQ(At<uint32_t>(record, 16), 2u);
    EXPECT_EQ(At<uint32_t>(record, 20), 4u);
    EXPECT_EQ(At<uint32_t>(record, 24), 0xA5A5A5A5u);  // not written
    // 0.5 is the middle of the corner coordinates 0 and 1, in x and in y.
    EXPECT_FLOAT_EQ(At<float>(record, 28), 0.5f);
    EXPECT_FLOAT_EQ(At<float>(record, 32), 0.5f);
    for (uint32_t offset = 120; offset < 136; offset += 4) {
      EXPECT_EQ(At<uint32_t>(record, offset), 0u) << offset;
    }
    // The density of the mesh, here for one on which SetSubMeshDensity was not called;
    // CallEdgeCases reads a changed value at the same offset.
    EXPECT_FLOAT_EQ(At<float>(record, 136), 4.0f);
    EXPECT_EQ(At<uint32_t>(record, 140), 0u);
    EXPECT_EQ(std::memcmp(Host(positions, sizeof quad.positions), quad.positions, sizeof quad.positions), 0);
    EXPECT_EQ(std::memcmp(Host(colors, sizeof quad.colors), quad.colors, sizeof quad.colors), 0);
    EXPECT_EQ(std::memcmp(Host(indices, sizeof quad.indices), quad.indices, sizeof quad.indices), 0);
    // An address that was used comes back as the script address it was, never as the host address
    // it was translated to. One that could not be used comes back as 0, which is how the script
    // learns that this array was not filled.
    EXPECT_EQ(At<uint64_t>(record, 48), positions);
    EXPECT_EQ(At<uint64_t>(record, 56), 0u);
    EXPECT_EQ(At<uint64_t>(record, 64), 0u);  // did not translate
    EXPECT_EQ(At<uint64_t>(record, 72), colors);
    EXPECT_EQ(At<uint64_t>(record, 80), indices);
    EXPECT_EQ(At<uint64_t>(record, 144), 0u);  // the mesh has no extension words
  }
}

// Copying no vertex fills the description and keeps every address that
// lies in script memory; a first vertex past the end gives 3 and leaves
// the record as it was.
TEST_F(VertexBufferObjects, CopyCountZeroAndFirstPastTheEnd) {
  ASSERT_EQ(AddQuad(buffer), 0u);
  const uint64_t record = MeshRecord();
  const uint64_t positions = Block(64);
  SetAddress(record, 48, positions);
  SetAddress(record, 56, 0x7FFF000000000000ull);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  // The vertex count describes the whole mesh and does not follow the number of vertices asked
  // for.
  EXPECT_EQ(At<uint32_t>(record, 20), 4u);
  EXPECT_EQ(At<uint64_t>(record, 48), positions);
  EXPECT_EQ(At<uint64_t>(record, 56), 0u);
  EXPECT_EQ(At<uint32_t>(positions, 0), 0u);  // nothing copied

  const uint64_t untouched = MeshRecord();
  SetAddress(untouched, 48, positions);
  // This record holds a real address among the fill bytes, so it is compared with a snapshot
  // instead of with the fill.
  std::vector<uint8_t> before(Host(untouched, kMeshRecordBytes), Host(untouched, kMeshRecordBytes) + kMeshRecordBytes);
  // One vertex starting at index 4, while the quad has vertices 0 to 3. The result 3 differs from
  // the 1 given for a mesh that does not exist.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, untouched, 0, 1, 4, 0}), nullptr);
  EXPECT_EQ(Acc(), 3u);
  EXPECT_EQ(std::memcmp(Host(untouched, kMeshRecordBytes), before.data(), kMeshRecordBytes), 0);
}

// The record carries no length for the sub lists and the extension words:
// the mesh's own lengths decide, and a destination shorter than them is
// not written (its address reads back as 0).
TEST_F(VertexBufferObjects, SubListsAndExtensionWordsAreWrittenOnlyWhereTheyFit) {
  ASSERT_EQ(AddQuad(buffer), 0u);
  const uint32_t subList[3] = {2, 1, 0};
  // One triangle stored as sub list 1 of mesh 0: three indices, 12 bytes. They run backwards so
  // that they cannot be mistaken for the start of the main list, which is 0, 1, 2.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_UpdateSubIndexedTriangleList,
                   {buffer, 0, 1, 0, 1, 0, 0, 0, 0, Put(subList, sizeof subList)}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);
  const uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Two words for each of four vertices: 8 words, 32 bytes.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetExtendVertexAttribute,
                   {buffer, 0, 2, 4, Put(words, sizeof words)}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);

  const uint64_t record = MeshRecord();
  for (uint32_t offset = 48; offset < 144; offset += 8) {
    SetAddress(record, offset, 0);
  }
  const uint64_t fits = Block(12);
  // The main list needs 6 * 4 = 24 bytes, so 11 are too few, while the 12 of the other block are
  // exactly enough for list 1.
  const uint64_t tooShort = BlockAtEnd(11);
  const uint64_t words8 = Block(32);
  SetAddress(record, 88 + 8, fits);
  SetAddress(record, 88 + 16, tooShort);  // list 2 is the main list: 6 indices
  SetAddress(record, 144, words8);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 0, 4, 0, 0}), nullptr);
  ASSERT_EQ(Acc(), 0u);
  // Words per vertex, not the total. A script works out the size of its destination from it: 2
  // words * 4 vertices * 4 bytes = 32.
  EXPECT_EQ(At<uint32_t>(record, 140), 2u);
  EXPECT_EQ(At<uint64_t>(record, 96), fits);
  EXPECT_EQ(std::memcmp(Host(fits, 12), subList, 12), 0);
  // A destination that is too short does not fail the call: the result was 0 and the other arrays
  // were still written, so the address set to 0 is the only sign.
  EXPECT_EQ(At<uint64_t>(record, 104), 0u);
  EXPECT_EQ(At<uint8_t>(tooShort, 0), 0u);
  EXPECT_EQ(At<uint64_t>(record, 144), words8);
  EXPECT_EQ(std::memcmp(Host(words8, 32), words, 32), 0);
}

TEST_F(VertexBufferObjects, CallEdgeCases) {
  ASSERT_EQ(AddQuad(buffer), 0u);
  // With two meshes, the calls on index 1 can be told from calls on mesh 0, and the whole-buffer
  // range further down has an end other than 1.
  ASSERT_EQ(AddQuad(buffer), 0u);
  // Density as a 32-bit float.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetSubMeshDensity, {buffer, 1, ZorvikTest::DoubleBits(2.25), 7}), nullptr);
  // The script passes the density as the bits of a double and reads it back as a float; 2.25 is
  // exact in both, so the conversion loses nothing.
  EXPECT_EQ(Acc(), 0u);
  const uint64_t record = MeshRecord();
  // Clears every address so that nothing is copied. The loop also runs over the fields from 120 to
  // 143, the density at 136 among them, so the value checked next must come from the call.
  for (uint32_t offset = 48; offset < 152; offset += 8) {
    SetAddress(record, offset, 0);
  }
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 1, 0, 0, 0});
  EXPECT_FLOAT_EQ(At<float>(record, 136), 2.25f);
  // Visibility: all 64 bits for a visible mesh, 0 for a hidden one.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh, {buffer, 0});
  // Script truth is a full 64-bit mask here, so a result of plain 1 would fail.
  EXPECT_EQ(Acc(), ~uint64_t{0});
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_EnableToRenderMesh, {buffer, 1, ~uint64_t{0}, 0});
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh, {buffer, 1});
  EXPECT_EQ(Acc(), 0u);
  // The sphere: radius as a double, centre as three floats.
  const uint64_t centre = Block(12);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetCircumscribedSphere, {buffer, centre}), nullptr);
  ZorvikGL::S3DVector expectedCentre{0, 0, 0};
  // The engine works in doubles: the radius must match the direct call bit for bit, while the
  // centre is narrowed to floats on its way to the script.
  EXPECT_EQ(Acc(), ZorvikTest::DoubleBits(object->GetCircumscribedSphere(&expectedCentre)));
  EXPECT_NEAR(expectedCentre.x, 0.5, 1e-6);
  EXPECT_FLOAT_EQ(At<float>(centre, 0), static_cast<float>(expectedCentre.x));
  EXPECT_FLOAT_EQ(At<float>(centre, 4), static_cast<float>(expectedCentre.y));
  // A negative end adds every mesh of the source.
  auto* target = new VertexBufferObject(ZorvikGL::s3dRendererSoftware);
  const uint64_t targetRef = Register(target);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer,
                   {targetRef, material, 0, buffer, 0, ~uint64_t{0}}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  ZorvikGL::S3DRenderBuffer* recorded = ZorvikGL::S3DRenderBufferOf(target);
  ASSERT_NE(recorded, nullptr);
  ASSERT_NE(recorded->GetMesh(0), nullptr);
  // The added mesh points to the source's inner buffer and is no copy of its vertices, so the
  // source has to be tracked for as long as the list names it.
  EXPECT_EQ(recorded->GetMesh(0)->source, object->GetInnerBuffer());
  EXPECT_EQ(recorded->GetMesh(0)->firstMesh, 0);
  // Both ways of storing "to the end" are accepted: the negative value itself, or the end worked
  // out from the two meshes of the source.
  EXPECT_TRUE(recorded->GetMesh(0)->endMesh < 0 || recorded->GetMesh(0)->endMesh == 2);
}

// Weight maps hold one float per vertex of the mesh: a map shorter than
// that, or a table of maps that does not translate, gives 1 and the engine
// never reads it. A failed GetMorphingApplication leaves the script's values.
TEST_F(VertexBufferObjects, BoneAndMorphArraysAreCheckedWhole) {
  ASSERT_EQ(AddQuad(buffer), 0u);
  const float weights[4] = {1, 1, 1, 1};
  const uint64_t whole = Put(weights, 16);
  const uint64_t shortMap = BlockAtEnd(12);
  // The table holds script addresses, 8 bytes each. Its first map is whole and the second has 12
  // bytes where 4 vertices need 16, so one bad entry must fail the entire call.
  const uint64_t table[2] = {whole, shortMap};
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap, {buffer, 0, 2, Put(table, 16)});
  EXPECT_EQ(Acc(), 1u);
  // Here the table itself is one byte short of its two addresses, so it fails before a map is
  // looked at.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap, {buffer, 0, 2, BlockAtEnd(15)});
  EXPECT_EQ(Acc(), 1u);
  // A count above 0 with null arrays gives 1, for the bone matrices here and for the morph entries
  // below.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneMatrix, {buffer, 0, 2, 0, 0});
  EXPECT_EQ(Acc(), 1u);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingApplication, {buffer, 0, 0, 0, 3});
  EXPECT_EQ(Acc(), 1u);

  const uint64_t target = Block(4);
  const uint64_t weight = Block(4);
  std::memset(Host(target, 4), kMeshFill, 4);
  std::memset(Host(weight, 4), kMeshFill, 4);
  // Entry 5 does not exist, as nothing was applied to this mesh. Only a result other than 0 is
  // required; what matters is that both destinations keep their fill.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMorphingApplication, {buffer, 0, target, weight, 5});
  EXPECT_NE(Acc(), 0u);
  EXPECT_EQ(At<uint32_t>(target, 0), 0xA5A5A5A5u);
  EXPECT_EQ(At<uint32_t>(weight, 0), 0xA5A5A5A5u);
}

// Two bones and one morph target set through the calls give the vertices
// the engine gives when called directly.
TEST_F(VertexBufferObjects, SkinningAndMorphingMatchTheEngine) {
  // The reference result: an engine buffer that no script call touches. It gets no texture
  // coordinates or colours, which is enough because only positions are compared.
  ZorvikGL::S3DVertexBuffer direct;
  ZorvikGL::S3DMaterial directMaterial;
  ASSERT_EQ(direct.AddIndexedTriangleList(&directMaterial, 0, 2, 4, quad.positions, quad.normals, nullptr, nullptr,
                                          quad.indices),
            0);
  ASSERT_EQ(AddQuad(buffer), 0u);

  // One map per bone, one weight per vertex, and the two weights of a vertex add up to 1: vertex 3
  // has 0.25 and 0.75. Vertices 0 and 2 follow a single bone, 1 and 3 a mix of both.
  const float first[4] = {1, 0.5f, 0, 0.25f};
  const float second[4] = {0, 0.5f, 1, 0.75f};
  const float* maps[2] = {first, second};
  const uint64_t table[2] = {Put(first, 16), Put(second, 16)};
  // Cleared first, so only the elements that are not 0 need setting. Bone 0 is the identity; bone
  // 1 is a quarter turn about z, with m22 left at 0.
  ZorvikGL::S3DFloatMatrix bones[2] = {};
  bones[0].m11 = bones[0].m22 = bones[0].m33 = 1;
  bones[1].m11 = 0;
  bones[1].m12 = -1;
  bones[1].m21 = 1;
  bones[1].m33 = 1;
  const ZorvikGL::S3DFloatVector moves[2] = {{0, 0, 0}, {2, 3, 4}};
  // The quad with only z changed, by 1, 1, 2 and 3, so a target vertex used for the wrong
  // neighbour can show.
  const S3DVertexPosition morphed[4] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 2, 1}, {0, 1, 3, 1}};
  const int32_t targets[1] = {0};
  const float amounts[1] = {0.5f};

  ASSERT_EQ(direct.SetBoneWeightMap(0, 2, maps), 0);
  ASSERT_EQ(direct.SetBoneMatrix(0, 2, bones, moves), 0);
  // Room for one target is made before the target is filled, and it is filled before it is
  // applied. The script calls below keep the same order.
  ASSERT_EQ(direct.AllocateMorphing(0, 1), 0);
  ASSERT_EQ(direct.SetMorphingTargetMesh(0, 0, 4, morphed, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(direct.SetMorphingApplication(0, targets, amounts, 1), 0);

  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap, {buffer, 0, 2, Put(table, 16)});
  ASSERT_EQ(Acc(), 0u);
  // Both arrays lie at odd addresses, so the match with the engine also covers input that is not
  // aligned.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneMatrix,
         {buffer, 0, 2, Put(bones, sizeof bones, true), Put(moves, sizeof moves, true)});
  ASSERT_EQ(Acc(), 0u);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AllocateMorphing, {buffer, 0, 1});
  ASSERT_EQ(Acc(), 0u);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetMesh,
         {buffer, 0, 0, 4, Put(morphed, sizeof morphed), 0, 0, 0});
  ASSERT_EQ(Acc(), 0u);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingApplication,
         {buffer, 0, Put(targets, 4), Put(amounts, 4), 1});
  ASSERT_EQ(Acc(), 0u);
  const uint64_t entryTarget = Block(4);
  const uint64_t entryWeight = Block(4);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMorphingApplication, {buffer, 0, entryTarget, entryWeight, 0});
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(At<int32_t>(entryTarget, 0), 0);
  EXPECT_FLOAT_EQ(At<float>(entryWeight, 0), 0.5f);

  // The two flag bits one at a time and then together, so each effect is compared alone as well as
  // combined with the other.
  for (uint32_t flags : {1u, 2u, 3u}) {
    SCOPED_TRACE(flags);
    S3DVertexPosition expected[4] = {};
    S3DVertexBufferInterface::MeshInfo info{};
    info.pvVertex = expected;
    ASSERT_EQ(direct.GetMeshInfoAt(info, 0, 4, 0, flags), 0);
    const uint64_t record = MeshRecord();
    for (uint32_t offset = 48; offset < 152; offset += 8) {
      SetAddress(record, offset, 0);
    }
    const uint64_t positions = Block(64);
    SetAddress(record, 48, positions);
    Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt, {buffer, record, 0, 4, 0, flags});
    ASSERT_EQ(Acc(), 0u);
    // Compared bit for bit without a tolerance: both sides must run the same arithmetic on the
    // same input.
    EXPECT_EQ(std::memcmp(Host(positions, 64), expected, 64), 0);
  }
}

TEST_F(VertexBufferObjects, NewBufferRegistersABufferOfTheKind) {
  // There is no "this" here: the only slot is the kind of renderer, and the new reference is left
  // in the accumulator.
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_NewBuffer, {ZorvikGL::s3dRendererSoftware});
  const uint64_t made = Acc();
  ASSERT_NE(made, 0u);
  auto* madeObject = ObjectAt<VertexBufferObject>(made);
  ASSERT_NE(madeObject, nullptr);
  EXPECT_EQ(std::u16string(madeObject->GetScriptClassName()), u"ZorvikGL::VertexBuffer");
  // Recorded through the returned reference and counted through the object, which shows that both
  // lead to the same buffer.
  ASSERT_EQ(AddQuad(made), 0u);
  EXPECT_EQ(madeObject->GetMeshCount(), 1u);
}

}  // namespace

namespace {

// A script that deletes a material or a source buffer while lists still
// name it: the holders let go first, so drawing and reading the lists
// never reach freed memory (ASan).
TEST_F(VertexBufferObjects, DeletingANamedMaterialOrSourceLeavesNoDanglingList) {
  ASSERT_EQ(AddQuad(buffer), 0u);
  auto* holder = new VertexBufferObject(ZorvikGL::s3dRendererSoftware);
  const uint64_t holderRef = Register(holder);
  // Mesh 0 of the holder refers to the first buffer and mesh 1, added below, is a quad of its own.
  // Both name the same material, so each kind of list entry is tested when it goes.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer,
                   {holderRef, material, 0, buffer, 0, ~uint64_t{0}}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);
  ASSERT_EQ(AddQuad(holderRef), 0u);

  machine->DeleteObject(material & 0xFFFFFFFF00000000ull, machine->main_thread);
  // Entries that named the deleted material fall back to the default material of their own buffer,
  // in the source and in the holder alike.
  EXPECT_EQ(object->GetMaterialToRenderMesh(0), object->GetDefaultMaterial());
  EXPECT_EQ(holder->GetMaterialToRenderMesh(0), holder->GetDefaultMaterial());
  EXPECT_EQ(holder->GetMaterialToRenderMesh(1), holder->GetDefaultMaterial());

  machine->DeleteObject(buffer & 0xFFFFFFFF00000000ull, machine->main_thread);
  // The object was freed by the line above; clearing the pointer keeps later code in this test
  // from using it.
  object = nullptr;
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh, {holderRef, 0});
  EXPECT_EQ(Acc(), 0u);  // the reference to the deleted buffer is hidden
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh, {holderRef, 1});
  // Only the entry that named the deleted buffer is hidden; the holder's own quad stays visible at
  // the same index, so the list was not shortened.
  EXPECT_EQ(Acc(), ~uint64_t{0});

  // Drawing the holder reads its lists and the empty stand-in source.
  ZorvikGL::ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  // Declared after the image and therefore destroyed before it, so the context never outlives its
  // target.
  ZorvikGL::S3DRenderContext rc(ZorvikGL::S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true);
  rc.AttachTargetImage(&target, nullptr, nullptr);
  rc.Begin3DRenderer(0);
  // The end of -1 covers the whole list, so drawing has to pass the entry whose source is gone as
  // well as the quad.
  EXPECT_EQ(holder->RenderBufferTo(&rc, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  rc.End3DRenderer(0);
  // Finish comes before the image is detached, so no drawing is left that still needs the target.
  rc.Finish();
  rc.DetachTargetImage();
  ZorvikGL::S3DVector centre{0, 0, 0};
  // Just a bound: the point is that the walk over the entries gets through, not which radius comes
  // out.
  EXPECT_GE(holder->GetCircumscribedSphere(&centre), 0.0);
  Invoke(qys_nakedcall_ZorvikGL_VertexBuffer_ClearBuffer, {holderRef});
  EXPECT_EQ(holder->GetMeshCount(), 0u);
}

}  // namespace

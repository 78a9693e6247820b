// QYSZorvik2::VertexBufferObject: the script class "ZorvikGL::VertexBuffer",
// a script object that is itself an engine vertex buffer (the facade over a
// CPU render buffer made for a renderer kind, owned), so render contexts and
// other vertex buffers take it as their source. Its natives (33 calls and
// NewBuffer) accept any script object whose engine object is a vertex
// buffer.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_holder_list.h"
#include "common/script_vm/qys_object.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace QYSZorvik2 {

class ZORVIK_API VertexBufferObject : public Object, public ZorvikGL::S3DVertexBuffer {
  VKL_DECLARE_RUNTIME_CLASS(VertexBufferObject, Object, ZorvikGL::S3DVertexBuffer)

 public:
  using Object::operator new;
  using Object::operator delete;

  // Over a new CPU render buffer for the renderer kind (0: the default
  // kind); without one when memory ran out, answering every operation as
  // the bare interface does.
  explicit VertexBufferObject(int32_t kind);
  const char* GetClassName() const override;
  // "ZorvikGL::VertexBuffer".
  const char16_t* GetScriptClassName() override;

  // A script object whose recorded lists now refer to this buffer (another
  // vertex buffer or a render context).
  void NoteHolder(Object* holder) { m_holders.Note(holder); }
  // Every holder still alive lets go of the buffer first.
  void OnRelease(StandardVM* machine, Context* context) override;
  // Also lets go of the empty source buffer, a temporary object.
  void ClearBuffer() override;
  // Lists that name material take the default material instead.
  void ForgetMaterial(const ZorvikGL::S3DMaterial* material);
  // Lists that refer to source (the inner buffer of a vertex buffer being
  // deleted) refer to an empty buffer of this one's instead, and are hidden.
  void ForgetSource(const ZorvikGL::S3DVertexBufferInterface* source);

 private:
  HolderList m_holders;
  // The empty buffer that lists of deleted sources refer to (kept as a
  // temporary object, so until ClearBuffer).
  ZorvikGL::S3DVertexBufferInterface* m_pEmptySource = nullptr;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_VertexBuffer();
// (renderer kind) -> a new registered vertex buffer, or 0.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_NewBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// ---- the transformation stack: (this, 72-byte matrix, 24-byte vector,
// 8-byte colour pair or 0, transparency) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddMatrixTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMatrixTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, matrix out, vector out, colour pair out or 0, transparency out or 0).
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMatrixTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_PushTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_PopTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_ResetTransformation(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// ---- primitives
// (this, material, flags, triangles, vertices, positions, normals, texture
// coordinates, colour pairs, indices) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedTriangleList(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, material, flags, triangles, positions, normals, texture coordinates,
// colour pairs) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddTriangleStrip(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, material, flags, type, indices, vertices, positions, normals,
// texture coordinates, colour pairs, indices) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedPrimitiveList(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, material, flags, source vertex buffer, first, end) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_Flush(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_ClearBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBufferUnitSize(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, render context, int64 exclusion mask, first, end, instances,
// instance matrices or 0, instance colour pairs or 0) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_RenderBufferTo(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// ---- meshes
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 152-byte mesh record, mesh, vertices to copy, first vertex, copy
// flags) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedTriangleList(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateTriangleStrip(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedPrimitiveList(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateSubIndexedTriangleList(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetSubMeshDensity(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetExtendVertexAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AllocateMorphing(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetMesh(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetWeight(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 12-byte centre out) -> double radius.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetCircumscribedSphere(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// ---- variants
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneMatrix(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingApplication(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMorphingApplication(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_EnableToRenderMesh(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}

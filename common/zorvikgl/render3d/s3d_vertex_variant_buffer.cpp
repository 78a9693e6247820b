// ZorvikGL::S3DVertexVariantBuffer: the answers of a buffer without meshes.
#include "common/zorvikgl/render3d/s3d_vertex_variant_buffer.h"

namespace ZorvikGL {

// Fixed answers that look at no argument: the setters and GetMorphingApplication report failure
// with 1, the other queries give 0, false or null. Output pointers are never written, so callers
// must test the result before reading them.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexVariantBuffer, "ZorvikGL::S3DVertexVariantBuffer", SSystem::SObject)

int S3DVertexVariantBuffer::SetBoneMatrix(unsigned, uint32_t, const S3DFloatMatrix*, const S3DFloatVector*) {
  return 1;
}

// Here 0 is a bone count, not the success code 0 of the int methods.
uint32_t S3DVertexVariantBuffer::GetBoneMatrix(unsigned, uint32_t, S3DFloatMatrix*, S3DFloatVector*) { return 0; }

int S3DVertexVariantBuffer::SetMorphingApplication(unsigned, const int32_t*, const float*, uint32_t) { return 1; }

int S3DVertexVariantBuffer::GetMorphingApplication(unsigned, int32_t*, float*, uint32_t) { return 1; }

int S3DVertexVariantBuffer::EnableToRenderMesh(int, int, bool) { return 1; }

bool S3DVertexVariantBuffer::IsEnabledToRenderMesh(unsigned) { return false; }

int S3DVertexVariantBuffer::SetMaterialToRenderMesh(unsigned, S3DMaterial*) { return 1; }

S3DMaterial* S3DVertexVariantBuffer::GetMaterialToRenderMesh(unsigned) { return nullptr; }

}  // namespace ZorvikGL

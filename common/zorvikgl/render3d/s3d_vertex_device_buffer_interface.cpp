// ZorvikGL::S3DVertexDeviceBufferInterface: each notification passes on
// down the chain.
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

// Default bodies for a singly linked chain of device copies: a call enters at one copy and goes,
// arguments unchanged, to m_pNextDeviceBuffer until it meets a null link. The link owns what it
// points to, so deleting a copy deletes those behind it, one nested destructor after another. An
// override that does work of its own still has to call the body here, or the copies behind it miss
// the change. Nothing is locked or copied on the way, so array arguments must stay valid until the
// outermost call returns.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexDeviceBufferInterface, "ZorvikGL::S3DVertexDeviceBufferInterface", VKLObject)

S3DVertexDeviceBufferInterface::~S3DVertexDeviceBufferInterface() { delete m_pNextDeviceBuffer; }

// The forward is a virtual call, so the next copy's own override runs. In a chain A, B, C whose
// overrides all call this body, a flush told to A reaches B, then C, where the null link ends it.
void S3DVertexDeviceBufferInterface::NotifyFlush(S3DRenderBuffer* buffer) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyFlush(buffer);
  }
}

// Null arrays travel as null, so the next copy sees the same choice of streams as this one.
void S3DVertexDeviceBufferInterface::NotifyUpdatePrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, uint32_t flags,
                                                               uint32_t indexCount, uint32_t vertexCount,
                                                               const S3DVertexPosition* positions,
                                                               const S3DVertexPosition* normals,
                                                               const S2DVector* textureCoordinates,
                                                               const S3DVertexColorPair* colors,
                                                               const uint32_t* indices) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyUpdatePrimitiveList(buffer, mesh, flags, indexCount, vertexCount, positions, normals,
                                                   textureCoordinates, colors, indices);
  }
}

// mesh and list go on unchecked; a copy that indexes tables of its own with them depends on the
// caller's range or on its own test.
void S3DVertexDeviceBufferInterface::NotifyUpdateSubPrimitiveList(S3DRenderBuffer* buffer, unsigned mesh,
                                                                  unsigned list, uint32_t flags,
                                                                  uint32_t triangleCount, const uint32_t* triangles) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyUpdateSubPrimitiveList(buffer, mesh, list, flags, triangleCount, triangles);
  }
}

void S3DVertexDeviceBufferInterface::NotifyExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh,
                                                                 uint32_t wordsPerVertex, uint32_t vertexCount,
                                                                 const uint32_t* words) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyExtendVertexAttribute(buffer, mesh, wordsPerVertex, vertexCount, words);
  }
}

// Neither the table of pointers nor the arrays behind it are duplicated here.
void S3DVertexDeviceBufferInterface::NotifyBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t count,
                                                         const float* const* maps) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyBoneWeightMap(buffer, mesh, count, maps);
  }
}

void S3DVertexDeviceBufferInterface::NotifyAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyAllocateMorphing(buffer, mesh, targets);
  }
}

// No morph state is kept here, so the next copy gets this call and NotifyAllocateMorphing in the
// order the caller made them.
void S3DVertexDeviceBufferInterface::NotifyMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target,
                                                              uint32_t vertexCount, const S3DVertexPosition* positions,
                                                              const S3DVertexPosition* normals,
                                                              const S2DVector* textureCoordinates,
                                                              const S3DVertexColorPair* colors) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyMorphingTargetMesh(buffer, mesh, target, vertexCount, positions, normals,
                                                  textureCoordinates, colors);
  }
}

// A copy that keeps its own data must still pass this on, because the next one decides for itself.
void S3DVertexDeviceBufferInterface::NotifyClearBuffer(S3DRenderBuffer* buffer) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->NotifyClearBuffer(buffer);
  }
}

}  // namespace ZorvikGL

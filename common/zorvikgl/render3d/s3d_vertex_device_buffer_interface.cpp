// ZorvikGL::S3DVertexDeviceBufferInterface: each notification passes on
// down the chain.
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexDeviceBufferInterface, "ZorvikGL::S3DVertexDeviceBufferInterface",
                            SSystem::SObject)

S3DVertexDeviceBufferInterface::~S3DVertexDeviceBufferInterface() { delete m_pNextDeviceBuffer; }

void S3DVertexDeviceBufferInterface::OnFlush(S3DRenderBuffer* buffer) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnFlush(buffer);
  }
}

void S3DVertexDeviceBufferInterface::OnUpdateIndexedPrimitiveList(
    S3DRenderBuffer* buffer, unsigned mesh, uint32_t first, uint32_t count, uint32_t indexCount,
    const S3DVertexPosition* positions, const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
    const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnUpdateIndexedPrimitiveList(buffer, mesh, first, count, indexCount, positions, normals,
                                                      textureCoordinates, colors, indices);
  }
}

void S3DVertexDeviceBufferInterface::OnUpdateSubIndexedTriangleList(S3DRenderBuffer* buffer, unsigned mesh,
                                                                    unsigned list, uint32_t value,
                                                                    uint32_t triangleCount, const uint32_t* indices) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnUpdateSubIndexedTriangleList(buffer, mesh, list, value, triangleCount, indices);
  }
}

void S3DVertexDeviceBufferInterface::OnSetExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh,
                                                                uint32_t elements, uint32_t first, uint32_t count) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnSetExtendVertexAttribute(buffer, mesh, elements, first, count);
  }
}

void S3DVertexDeviceBufferInterface::OnSetBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t weightMaps,
                                                        uint32_t value) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnSetBoneWeightMap(buffer, mesh, weightMaps, value);
  }
}

void S3DVertexDeviceBufferInterface::OnAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnAllocateMorphing(buffer, mesh, targets);
  }
}

void S3DVertexDeviceBufferInterface::OnSetMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target,
                                                             uint32_t value, const S3DVertexPosition* positions,
                                                             const S3DVertexPosition* normals,
                                                             const S2DVector* textureCoordinates,
                                                             const S3DVertexColorPair* colors) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnSetMorphingTargetMesh(buffer, mesh, target, value, positions, normals, textureCoordinates,
                                                 colors);
  }
}

void S3DVertexDeviceBufferInterface::OnClearBuffer(S3DRenderBuffer* buffer) {
  if (m_pNextDeviceBuffer != nullptr) {
    m_pNextDeviceBuffer->OnClearBuffer(buffer);
  }
}

}  // namespace ZorvikGL

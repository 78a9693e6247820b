// ZorvikGL::S3DVertexDeviceBufferInterface: a device-resident copy of a
// render buffer's meshes (GL buffer objects of one device kind). Copies of
// several kinds chain one behind another, each owning the next; the render
// buffer tells the head of the chain of every change, and each copy passes
// the news on after it has taken them.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class S3DRenderBuffer;
struct S3DVertexPosition;
struct S3DVertexColorPair;
struct S2DVector;

class ZORVIK_API S3DVertexDeviceBufferInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexDeviceBufferInterface, SSystem::SObject)

 public:
  S3DVertexDeviceBufferInterface() = default;
  // Deletes the rest of the chain.
  ~S3DVertexDeviceBufferInterface() override;
  S3DVertexDeviceBufferInterface(const S3DVertexDeviceBufferInterface&) = delete;
  S3DVertexDeviceBufferInterface& operator=(const S3DVertexDeviceBufferInterface&) = delete;

  // Meshes were added after the ones already seen.
  virtual void OnFlush(S3DRenderBuffer* buffer);
  // Streams of a mesh changed (a null pointer: unchanged); first vertex,
  // vertex count and index count say what was written.
  virtual void OnUpdateIndexedPrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, uint32_t first, uint32_t count,
                                            uint32_t indexCount, const S3DVertexPosition* positions,
                                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                            const S3DVertexColorPair* colors, const uint32_t* indices);
  // Extra index list (0 to 3) of a mesh got triangleCount triangles.
  virtual void OnUpdateSubIndexedTriangleList(S3DRenderBuffer* buffer, unsigned mesh, unsigned list, uint32_t value,
                                              uint32_t triangleCount, const uint32_t* indices);
  virtual void OnSetExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh, uint32_t elements, uint32_t first,
                                          uint32_t count);
  virtual void OnSetBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t weightMaps, uint32_t value);
  virtual void OnAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets);
  // Streams of morph target `target` changed (null: unchanged).
  virtual void OnSetMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target, uint32_t value,
                                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors);
  virtual void OnClearBuffer(S3DRenderBuffer* buffer);

  S3DVertexDeviceBufferInterface* m_pNextDeviceBuffer = nullptr;
};

}  // namespace ZorvikGL

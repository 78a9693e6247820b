// ZorvikGL::S3DVertexDeviceBufferInterface: a device-resident copy of a
// render buffer's meshes (GL buffer objects of one device kind). Copies of
// several kinds chain one behind another, each owning the next; the render
// buffer tells the head of the chain of every change, under its lock and
// after the change, and each copy passes the news on after it has taken
// them (the interface's own bodies only pass them on).
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace ZorvikGL {

class S3DRenderBuffer;
struct S2DVector;
struct S3DVertexColorPair;
struct S3DVertexPosition;

class ZORVIK_API S3DVertexDeviceBufferInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexDeviceBufferInterface, VKLObject)

 public:
  S3DVertexDeviceBufferInterface() = default;
  // Deletes the rest of the chain.
  ~S3DVertexDeviceBufferInterface() override;
  S3DVertexDeviceBufferInterface(const S3DVertexDeviceBufferInterface&) = delete;
  S3DVertexDeviceBufferInterface& operator=(const S3DVertexDeviceBufferInterface&) = delete;

  // The buffer was flushed (meshes were added after the ones seen).
  virtual void NotifyFlush(S3DRenderBuffer* buffer);
  // A list's data was replaced; the arrays given (non-null) say what the
  // device uploads again.
  virtual void NotifyUpdatePrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, uint32_t flags, uint32_t indexCount,
                                         uint32_t vertexCount, const S3DVertexPosition* positions,
                                         const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                         const S3DVertexColorPair* colors, const uint32_t* indices);
  // Sub index list (0 to 3) of a mesh got triangleCount triangles.
  virtual void NotifyUpdateSubPrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, unsigned list, uint32_t flags,
                                            uint32_t triangleCount, const uint32_t* triangles);
  virtual void NotifyExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh, uint32_t wordsPerVertex,
                                           uint32_t vertexCount, const uint32_t* words);
  virtual void NotifyBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t count, const float* const* maps);
  virtual void NotifyAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets);
  virtual void NotifyMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target, uint32_t vertexCount,
                                        const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                        const S2DVector* textureCoordinates, const S3DVertexColorPair* colors);
  // The CPU data was cleared; a device copy keeps its data when the
  // buffer's control flags hold bufferKeepDeviceBuffer.
  virtual void NotifyClearBuffer(S3DRenderBuffer* buffer);

  S3DVertexDeviceBufferInterface* m_pNextDeviceBuffer = nullptr;  // owned
  uint32_t m_nKey = 0;  // what FindDeviceBuffer compares; set by the device kind
};

}  // namespace ZorvikGL

// ZorvikGL::S3DRenderBuffer::MergeBuffer: one growable primitive list that
// many small lists of one material and one primitive type are appended to,
// their vertices moved by a transformation on the way and their indices
// rebased, so that a render buffer receives one large list instead. The
// buffered render context batches its small lists in one. No lock: its
// owner guards it.
#pragma once

#include <cstdint>

#include "common/system/s_hook_allocator.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace ZorvikGL {

class ZORVIK_API S3DRenderBuffer::MergeBuffer {
 public:
  // 0, or 1 when the list does not fit: another material or type, another
  // extension word count when one is given, a strip after anything, or no
  // positions. Nothing
  // changes then. Without indices the list is taken in vertex order.
  int Append(S3DMaterial* material, int32_t type, uint32_t indexCount, uint32_t vertexCount,
             uint32_t extensionWords, const S3DVertexPosition* positions, const S3DVertexPosition* normals,
             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors, const uint32_t* extensions,
             const uint32_t* indices, const TransformationEntry* transformation);
  // Every mesh of source, copied out through GetMeshInfoAt: 0 or the first
  // failing Append's result.
  int AppendVertexBuffer(S3DVertexBufferInterface* source);
  // Empties it (the arrays keep their capacity).
  void Reset();
  bool IsEmpty() const { return m_nVertexCount == 0; }

  S3DMaterial* GetMaterial() const { return m_pMaterial; }
  int32_t GetType() const { return m_type; }
  uint32_t GetVertexCount() const { return m_nVertexCount; }
  uint32_t GetIndexCount() const { return m_nIndexCount; }
  uint32_t GetExtensionWords() const { return m_nExtensionWords; }
  const S3DVertexPosition* GetPositions() const { return Data(m_arrayPositions); }
  const S3DVertexPosition* GetNormals() const { return Data(m_arrayNormals); }
  const S2DVector* GetTextureCoordinates() const { return Data(m_arrayTextureCoordinates); }
  const S3DVertexColorPair* GetColors() const { return Data(m_arrayColors); }
  const uint32_t* GetExtensions() const { return Data(m_arrayExtensions); }
  const uint32_t* GetIndices() const { return Data(m_arrayIndices); }

 private:
  template <class T>
  static const T* Data(const SSystem::SHookVector<T>& v) {
    return v.empty() ? nullptr : v.data();
  }
  bool Fits(S3DMaterial* material, int32_t type, uint32_t extensionWords, const S3DVertexPosition* positions) const;
  void AppendColors(uint32_t vertexCount, const S3DVertexColorPair* colors, const TransformationEntry* t);

  S3DMaterial* m_pMaterial = nullptr;
  int32_t m_type = primitiveTriangle;
  uint32_t m_nVertexCount = 0;
  uint32_t m_nExtensionWords = 0;
  uint32_t m_nIndexCount = 0;
  SSystem::SHookVector<S3DVertexPosition> m_arrayPositions;
  SSystem::SHookVector<S3DVertexPosition> m_arrayNormals;
  SSystem::SHookVector<S2DVector> m_arrayTextureCoordinates;
  SSystem::SHookVector<S3DVertexColorPair> m_arrayColors;
  SSystem::SHookVector<uint32_t> m_arrayExtensions;
  SSystem::SHookVector<uint32_t> m_arrayIndices;
};

}  // namespace ZorvikGL

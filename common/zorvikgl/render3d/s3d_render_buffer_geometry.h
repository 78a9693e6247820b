// Generated vertex streams: smooth and flat vertex normals, and
// texture axes (tangents and binormals). The render buffer owns one
// generator of each kind (S3DRenderBuffer::NormalGenerator and
// TangentGenerator, used under its lock); the devices and the software
// renderer keep their own.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

// The normals of the last generation (fourth components 0).
class ZORVIK_API S3DRenderBufferNormalGenerator {
 public:
  // Indexed triangle lists, unindexed triangle lists (one face normal per
  // triangle) and unindexed strips; false for anything else, with the
  // array left alone. Each face adds its unit normal at its vertices.
  bool Generate(int32_t type, unsigned primitiveCount, unsigned vertexCount, const S3DVertexPosition* positions,
                const uint32_t* indices);
  // Every index must be below vertexCount (triangles that break it add
  // nothing).
  void GenerateIndexed(unsigned triangleCount, unsigned vertexCount, const S3DVertexPosition* positions,
                       const uint32_t* indices);
  void GenerateStrip(unsigned triangleCount, const S3DVertexPosition* positions);
  void GenerateFlat(unsigned triangleCount, unsigned vertexCount, const S3DVertexPosition* positions);

  const S3DVertexPosition* GetNormals() const { return m_arrayNormals.GetData(); }
  unsigned GetCount() const { return m_arrayNormals.GetLength(); }
  SSystem::SArray<S3DVertexPosition>& GetArray() { return m_arrayNormals; }

 private:
  void Resize(unsigned count);
  void AddFace(uint32_t i0, uint32_t i1, uint32_t i2, const S3DVertexPosition* positions);
  void NormalizeAll();

  SSystem::SArray<S3DVertexPosition> m_arrayNormals;
};

// Tangents and binormals of the last generation: per vertex the average of
// what its triangles give (not normalised; zero where the texture
// coordinates of a triangle are collinear).
class ZORVIK_API S3DRenderBufferTangentGenerator {
 public:
  // Indexed triangle lists and unindexed strips only.
  bool Generate(int32_t type, unsigned primitiveCount, unsigned vertexCount, const S3DVertexPosition* positions,
                const S2DVector* textureCoordinates, const uint32_t* indices);

  const S3DVertexPosition* GetTangents() const { return m_arrayTangents.GetData(); }
  const S3DVertexPosition* GetBinormals() const { return m_arrayBinormals.GetData(); }
  unsigned GetCount() const { return m_arrayTangents.GetLength(); }
  SSystem::SArray<S3DVertexPosition>& GetTangentArray() { return m_arrayTangents; }
  SSystem::SArray<S3DVertexPosition>& GetBinormalArray() { return m_arrayBinormals; }

 private:
  void AddTriangle(uint32_t i0, uint32_t i1, uint32_t i2, const S3DVertexPosition* positions,
                   const S2DVector* textureCoordinates);

  SSystem::SArray<S3DVertexPosition> m_arrayTangents;
  SSystem::SArray<S3DVertexPosition> m_arrayBinormals;
  SSystem::SArray<uint32_t> m_arrayReferences;
};

}  // namespace ZorvikGL

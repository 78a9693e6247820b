// What the mesh shaper tests read back from a render buffer: one recorded
// triangle list with its material and every stream.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace mesh_shaper_test {

// ReadMesh copies one mesh of a render buffer into a RecordedMesh through two GetMeshInfoAt calls.
// The first passes no stream pointers and yields the material and the counts. The vectors are
// sized from those counts, and the second call fills them. The material pointer is borrowed, while
// the streams belong to the record.
struct RecordedMesh {
  ZorvikGL::S3DMaterial* material = nullptr;
  unsigned triangles = 0;
  std::vector<ZorvikGL::S3DVertexPosition> positions, normals;
  std::vector<ZorvikGL::S2DVector> uv;
  std::vector<ZorvikGL::S3DVertexColorPair> colors;
  std::vector<uint32_t> indices;
};

inline RecordedMesh ReadMesh(ZorvikGL::S3DRenderBuffer& buffer, unsigned mesh) {
  RecordedMesh out;
  ZorvikGL::S3DVertexBufferInterface::MeshInfo info{};
  EXPECT_EQ(0, buffer.GetMeshInfoAt(info, mesh, 0, 0, 0));
  out.material = info.pMaterial;
  out.triangles = info.countPrimitive;
  const unsigned n = info.countVertex;
  out.positions.resize(n);
  out.normals.resize(n);
  out.uv.resize(n);
  out.colors.resize(n);
  out.indices.resize(size_t(info.countPrimitive) * 3);
  info.pvVertex = out.positions.data();
  info.pvNormal = out.normals.data();
  info.pvUVMap = out.uv.data();
  info.pColor = out.colors.data();
  info.pIndexedList = out.indices.data();
  // A mesh without vertices skips the second call, so its index list stays zeros.
  if (n > 0) {
    EXPECT_EQ(0, buffer.GetMeshInfoAt(info, mesh, n, 0, 0));
  }
  return out;
}

}  // namespace mesh_shaper_test

// ZorvikGL::S3DModelBuffer: turning triangles to face their vertex normals.
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

#include <algorithm>
#include <utility>

namespace ZorvikGL {

namespace {

// Swaps the triangle's last two indices when its face normal points away
// from the sum of its vertex normals; true when it did.
bool TurnTriangle(uint32_t* triangle, const S3DVertexPosition* v, const S3DVertexPosition* n) {
  const S3DVertexPosition& a = v[triangle[0]];
  const S3DVertexPosition& b = v[triangle[1]];
  const S3DVertexPosition& c = v[triangle[2]];
  const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
  const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
  const float fx = e1y * e2z - e1z * e2y;
  const float fy = e1z * e2x - e1x * e2z;
  const float fz = e1x * e2y - e1y * e2x;
  const float nx = n[triangle[0]].x + n[triangle[1]].x + n[triangle[2]].x;
  const float ny = n[triangle[0]].y + n[triangle[1]].y + n[triangle[2]].y;
  const float nz = n[triangle[0]].z + n[triangle[1]].z + n[triangle[2]].z;
  if (fx * nx + fy * ny + fz * nz >= 0.0f) {
    return false;
  }
  std::swap(triangle[1], triangle[2]);
  return true;
}

}  // namespace

void S3DModelBuffer::FixTriangleWinding(MeshEntry& entry) {
  // Only a list holds its triangles as triples: a strip's share indices.
  if (entry.typePrimitive != uint32_t(primitiveTriangle) || entry.iFirstVertex < 0 || entry.iFirstNormal < 0 ||
      uint64_t(entry.iFirstVertex) + entry.countVertex > m_arrayVertex.GetLength() ||
      uint64_t(entry.iFirstNormal) + entry.countVertex > m_arrayNormal.GetLength() ||
      uint64_t{entry.countPrimitive} * 3 > entry.arrayIndex.GetLength()) {
    return;
  }
  const S3DVertexPosition* v = m_arrayVertex.GetData() + entry.iFirstVertex;
  const S3DVertexPosition* n = m_arrayNormal.GetData() + entry.iFirstNormal;
  uint32_t* indices = entry.arrayIndex.GetData();
  for (uint32_t t = 0; t < entry.countPrimitive; ++t) {
    uint32_t* triangle = indices + 3 * t;
    if (triangle[0] < entry.countVertex && triangle[1] < entry.countVertex && triangle[2] < entry.countVertex) {
      TurnTriangle(triangle, v, n);
    }
  }
}

unsigned S3DModelBuffer::FixAllTriangleWindings() {
  unsigned changed = 0;
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    MeshEntry* entry = m_arrayMesh[i];
    if (entry == nullptr || entry->countPrimitive == 0) {
      continue;
    }
    SSystem::SArray<uint32_t> before = entry->arrayIndex;
    FixTriangleWinding(*entry);
    if (std::equal(before.begin(), before.end(), entry->arrayIndex.begin(), entry->arrayIndex.end())) {
      continue;
    }
    const SSystem::SArray<uint32_t> turned = entry->arrayIndex;  // the update copies from it into the record
    UpdateIndexedTriangleList(i, 0, entry->countPrimitive, entry->countVertex, nullptr, nullptr, nullptr, nullptr,
                              turned.GetData());
    ++changed;
  }
  return changed;
}

}  // namespace ZorvikGL

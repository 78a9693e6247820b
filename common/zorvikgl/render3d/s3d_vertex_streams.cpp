// Vertex normals and texture axes through the render buffer's generators,
// and the range check of a list's indices.
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"

namespace ZorvikGL {

bool S3DMakeVertexNormals(SSystem::SArray<S3DVertexPosition>& normals, int32_t kind, unsigned triangleCount,
                          unsigned vertexCount, const S3DVertexPosition* positions, const uint32_t* indices) {
  S3DRenderBufferNormalGenerator generator;
  if (!generator.Generate(kind, triangleCount, vertexCount, positions, indices)) {
    return false;
  }
  normals = generator.GetArray();
  return true;
}

bool S3DMakeTextureAxes(SSystem::SArray<S3DVertexPosition>& axisX, SSystem::SArray<S3DVertexPosition>& axisY,
                        int32_t kind, unsigned triangleCount, unsigned vertexCount,
                        const S3DVertexPosition* positions, const S2DVector* textureCoordinates,
                        const uint32_t* indices) {
  S3DRenderBufferTangentGenerator generator;
  if (!generator.Generate(kind, triangleCount, vertexCount, positions, textureCoordinates, indices)) {
    return false;
  }
  axisX = generator.GetTangentArray();
  axisY = generator.GetBinormalArray();
  return true;
}

bool S3DIndicesInRange(const uint32_t* indices, unsigned indexCount, unsigned vertexCount) {
  if (indices == nullptr) {
    return indexCount <= vertexCount;
  }
  return std::all_of(indices, indices + indexCount, [vertexCount](uint32_t index) { return index < vertexCount; });
}

}  // namespace ZorvikGL

// Vertex normals and texture axes through the render buffer's generators.
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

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

}  // namespace ZorvikGL

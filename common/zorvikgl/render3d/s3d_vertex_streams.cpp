// Vertex normals and texture axes through the render buffer's generators,
// and the range check of a list's indices.
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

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
  if (vertexCount == 0) {
    return indexCount == 0;
  }
  // Four at a time, every one tested (no early exit: every list a replay
  // draws is checked, and a branch a index costs more than the test):
  // signed compares of values moved down by 2^31 order them as unsigned.
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  const __m128i last = _mm_xor_si128(_mm_set1_epi32(int32_t(vertexCount - 1)), bias);
  __m128i past = _mm_setzero_si128();
  unsigned i = 0;
  for (; i + 4 <= indexCount; i += 4) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias);
    past = _mm_or_si128(past, _mm_cmpgt_epi32(v, last));
  }
  bool fits = _mm_movemask_epi8(past) == 0;
  for (; i < indexCount; ++i) {
    fits = fits && indices[i] < vertexCount;
  }
  return fits;
}

}  // namespace ZorvikGL

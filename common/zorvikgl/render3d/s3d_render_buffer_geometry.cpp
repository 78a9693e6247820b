// Vertex normals, texture axes and the bounds of vector arrays.
#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace ZorvikGL {

namespace {

// Builds per-vertex normals, tangents and binormals from triangles, and finds component-wise
// bounds of four-float vectors. Both generators work the same way: clear one accumulator per
// vertex, add each triangle's contribution at its three corners, then scale the sums. Normals are
// normalised at the end, while tangents and binormals are divided by the number of triangles
// counted at the vertex. Results stay in the generator's member arrays and are overwritten by its
// next successful generation, so they must be used before then. The bounds take an SSE or a scalar
// loop, chosen at run time, and can copy the source in the same pass.
S3DFloatVector GeometryDifference(const S3DVertexPosition& a, const S3DVertexPosition& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Leaves w alone, so an accumulator cleared to zero keeps w at 0 however many faces are added.
void GeometryAdd(S3DVertexPosition& sum, const S3DFloatVector& v) {
  sum.x += v.x;
  sum.y += v.y;
  sum.z += v.z;
}

void GeometryClear(SSystem::SArray<S3DVertexPosition>& vectors, unsigned count) {
  vectors.SetLength(count);
  // The fill covers every element, because the sums that follow must start from zero even when the
  // array still has the length of an earlier mesh.
  std::fill_n(vectors.GetData(), count, S3DVertexPosition{0, 0, 0, 0});
}

// Triangle k of a strip, every triangle turned to face one way.
void GeometryStripTriangle(unsigned k, uint32_t (&v)[3]) {
  v[0] = k;
  // Odd triangles swap their last two corners, since the winding of a strip alternates: k = 0
  // gives 0, 1, 2; k = 1 gives 1, 3, 2; k = 2 gives 2, 3, 4. The highest index is k + 2, so n
  // triangles need n + 2 vertices.
  v[1] = (k & 1) != 0 ? k + 2 : k + 1;
  v[2] = (k & 1) != 0 ? k + 1 : k + 2;
}

bool GeometryInside(const uint32_t* t, unsigned vertexCount) {
  return t[0] < vertexCount && t[1] < vertexCount && t[2] < vertexCount;
}

// The ordered-integer form of a float's bits: signed comparison of these
// equals float comparison, with -0 below +0. Its own inverse.
int32_t GeometryOrdered(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  // The shift gives all ones for a negative float, which flips every bit but the sign; positive
  // floats pass unchanged. So -1 (0xBF800000) becomes 0xC07FFFFF and -2 (0xC0000000) becomes
  // 0xBFFFFFFF, the smaller integer. The sign bit survives, which is why GeometryFloat can undo it
  // with the same mask.
  return b ^ ((b >> 31) & 0x7FFFFFFF);
}

float GeometryFloat(int32_t ordered) {
  const int32_t b = ordered ^ ((ordered >> 31) & 0x7FFFFFFF);
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

bool GeometryVectorPath() { return (SSystem::g_cpuFeatures & SSystem::CPU_FEATURE_SSE) != 0; }

// Bounds of components [0, n) over count vectors, optionally copied.
void GeometryScalarBounds(const S3DVertexPosition* source, S3DVertexPosition* destination, unsigned count, int n,
                          S3DVertexPosition& maximum, S3DVertexPosition& minimum) {
  int32_t hi[4], lo[4];
  const float* first = &source[0].x;
  for (int c = 0; c < n; ++c) {
    // Seeding from the first vector instead of zero keeps the range tight: x values 3 and 5 give a
    // minimum of 3, not 0.
    hi[c] = lo[c] = GeometryOrdered(first[c]);
  }
  for (unsigned i = 0; i < count; ++i) {
    const float* v = &source[i].x;
    for (int c = 0; c < n; ++c) {
      const int32_t o = GeometryOrdered(v[c]);
      hi[c] = std::max(hi[c], o);
      lo[c] = std::min(lo[c], o);
    }
    if (destination != nullptr) {
      destination[i] = source[i];
    }
  }
  float* out[2] = {&maximum.x, &minimum.x};
  for (int c = 0; c < 4; ++c) {
    // Components from n on were never written in hi and lo, so they are answered as 0 without
    // being read.
    out[0][c] = c < n ? GeometryFloat(hi[c]) : 0.0f;
    out[1][c] = c < n ? GeometryFloat(lo[c]) : 0.0f;
  }
}

void GeometryVectorBounds(const S3DVertexPosition* source, S3DVertexPosition* destination, unsigned count, int n,
                          S3DVertexPosition& maximum, S3DVertexPosition& minimum) {
  // Unaligned loads and stores, so neither array needs 16-byte alignment. Each one moves x, y, z
  // and w together, relying on the struct being four adjacent floats.
  __m128 hi = _mm_loadu_ps(&source[0].x);
  __m128 lo = hi;
  for (unsigned i = 0; i < count; ++i) {
    const __m128 v = _mm_loadu_ps(&source[i].x);
    hi = _mm_max_ps(hi, v);
    lo = _mm_min_ps(lo, v);
    if (destination != nullptr) {
      _mm_storeu_ps(&destination[i].x, v);
    }
  }
  _mm_storeu_ps(&maximum.x, hi);
  _mm_storeu_ps(&minimum.x, lo);
  // The loop bounds all four lanes whatever n is; for n = 3 the w result is dropped here, to match
  // the scalar path.
  if (n == 3) {
    maximum.w = minimum.w = 0.0f;
  }
}

void GeometryBounds(const S3DVertexPosition* source, S3DVertexPosition* destination, unsigned count, int n,
                    S3DVertexPosition& maximum, S3DVertexPosition& minimum) {
  // Both loops read source[0] before testing count, so an empty or null source has to stop here.
  // It yields zero bounds and copies nothing.
  if (count == 0 || source == nullptr) {
    maximum = minimum = {0, 0, 0, 0};
    return;
  }
  if (GeometryVectorPath()) {
    GeometryVectorBounds(source, destination, count, n, maximum, minimum);
  } else {
    GeometryScalarBounds(source, destination, count, n, maximum, minimum);
  }
}

}  // namespace

// ---- normals

bool S3DRenderBufferNormalGenerator::Generate(int32_t type, unsigned primitiveCount, unsigned vertexCount,
                                              const S3DVertexPosition* positions, const uint32_t* indices) {
  if (positions == nullptr) {
    return false;
  }
  if (type == primitiveTriangle && indices != nullptr) {
    GenerateIndexed(primitiveCount, vertexCount, positions, indices);
  } else if (type == primitiveTriangleStrip && indices == nullptr) {
    // The clamp keeps the last corner inside the vertices: 10 vertices allow at most 8 triangles.
    // Fewer than 2 vertices give 0, where a plain unsigned subtraction would wrap to a huge count.
    GenerateStrip(std::min(primitiveCount, vertexCount >= 2 ? vertexCount - 2 : 0u), positions);
  } else if (type == primitiveTriangle) {
    // Vertices beyond the last whole triangle belong to no face: with 8 vertices two triangles are
    // built, and entries 6 and 7 receive no normal.
    GenerateFlat(std::min(primitiveCount, vertexCount / 3), vertexCount, positions);
  } else {
    return false;
  }
  return true;
}

void S3DRenderBufferNormalGenerator::Resize(unsigned count) { GeometryClear(m_arrayNormals, count); }

void S3DRenderBufferNormalGenerator::AddFace(uint32_t i0, uint32_t i1, uint32_t i2,
                                             const S3DVertexPosition* positions) {
  S3DFloatVector n;
  GeometryDifference(positions[i1], positions[i0]).CrossProduct(n, GeometryDifference(positions[i2], positions[i0]));
  // Normalising before the sum gives each face equal weight at a shared vertex; without it the
  // length of the cross product would favour large triangles.
  n.Normalize();
  GeometryAdd(m_arrayNormals[i0], n);
  GeometryAdd(m_arrayNormals[i1], n);
  GeometryAdd(m_arrayNormals[i2], n);
}

void S3DRenderBufferNormalGenerator::NormalizeAll() {
  for (S3DVertexPosition& v : m_arrayNormals) {
    S3DFloatVector n{v.x, v.y, v.z};
    n.Normalize();
    v = {n.x, n.y, n.z, 0.0f};
  }
}

void S3DRenderBufferNormalGenerator::GenerateIndexed(unsigned triangleCount, unsigned vertexCount,
                                                     const S3DVertexPosition* positions, const uint32_t* indices) {
  Resize(vertexCount);
  for (unsigned t = 0; t < triangleCount; ++t) {
    // The offset is widened to size_t before multiplying, so a large triangle count does not wrap
    // in 32 bits. The index array must hold three entries per triangle, as only the index values
    // are checked.
    const uint32_t* v = indices + size_t(t) * 3;
    if (GeometryInside(v, vertexCount)) {
      AddFace(v[0], v[1], v[2], positions);
    }
  }
  NormalizeAll();
}

// Does no clamping of its own: positions must hold triangleCount + 2 vertices, which Generate
// ensures for its callers.
void S3DRenderBufferNormalGenerator::GenerateStrip(unsigned triangleCount, const S3DVertexPosition* positions) {
  Resize(triangleCount + 2);
  for (unsigned k = 0; k < triangleCount; ++k) {
    uint32_t v[3];
    GeometryStripTriangle(k, v);
    AddFace(v[0], v[1], v[2], positions);
  }
  NormalizeAll();
}

// Requires triangleCount * 3 to be no more than vertexCount, because AddFace writes to the array
// without checking its indices.
void S3DRenderBufferNormalGenerator::GenerateFlat(unsigned triangleCount, unsigned vertexCount,
                                                  const S3DVertexPosition* positions) {
  Resize(vertexCount);
  for (unsigned t = 0; t < triangleCount; ++t) {
    AddFace(t * 3, t * 3 + 1, t * 3 + 2, positions);
  }
  NormalizeAll();
}

// ---- texture axes

bool S3DRenderBufferTangentGenerator::Generate(int32_t type, unsigned primitiveCount, unsigned vertexCount,
                                               const S3DVertexPosition* positions,
                                               const S2DVector* textureCoordinates, const uint32_t* indices) {
  const bool indexed = type == primitiveTriangle && indices != nullptr;
  const bool strip = type == primitiveTriangleStrip && indices == nullptr;
  if (positions == nullptr || textureCoordinates == nullptr || (!indexed && !strip)) {
    return false;
  }
  const unsigned count = strip ? std::min(primitiveCount, vertexCount >= 2 ? vertexCount - 2 : 0u) : primitiveCount;
  // A strip sizes its arrays by the vertices it uses, not those supplied: 3 triangles over 10
  // vertices give 5 entries. With no triangle there are at most 2 entries, all zero.
  const unsigned vertices = strip ? (count > 0 ? count + 2 : std::min(vertexCount, 2u)) : vertexCount;
  GeometryClear(m_arrayTangents, vertices);
  GeometryClear(m_arrayBinormals, vertices);
  m_arrayReferences.SetLength(vertices);
  std::fill_n(m_arrayReferences.GetData(), vertices, 0u);
  for (unsigned t = 0; t < count; ++t) {
    uint32_t v[3];
    if (strip) {
      GeometryStripTriangle(t, v);
    } else {
      std::copy_n(indices + size_t(t) * 3, 3, v);
    }
    // A triangle with an index out of range is skipped whole and not counted in the references, so
    // it does not dilute the averages of its valid corners.
    if (GeometryInside(v, vertices)) {
      AddTriangle(v[0], v[1], v[2], positions, textureCoordinates);
    }
  }
  for (unsigned i = 0; i < vertices; ++i) {
    // A vertex in no triangle keeps its zero axes; going on would divide by zero.
    if (m_arrayReferences[i] == 0) {
      continue;
    }
    const auto r = float(1.0 / m_arrayReferences[i]);
    for (S3DVertexPosition* v : {&m_arrayTangents[i], &m_arrayBinormals[i]}) {
      v->x *= r;
      v->y *= r;
      v->z *= r;
    }
  }
  return true;
}

void S3DRenderBufferTangentGenerator::AddTriangle(uint32_t i0, uint32_t i1, uint32_t i2,
                                                  const S3DVertexPosition* positions,
                                                  const S2DVector* textureCoordinates) {
  const S2DVector& u0 = textureCoordinates[i0];
  const float du1 = textureCoordinates[i1].x - u0.x, dv1 = textureCoordinates[i1].y - u0.y;
  const float du2 = textureCoordinates[i2].x - u0.x, dv2 = textureCoordinates[i2].y - u0.y;
  const float det = du1 * dv2 - du2 * dv1;
  S3DFloatVector tangent{0, 0, 0}, binormal{0, 0, 0};
  // Solves the two edge equations for the directions in which u and v grow. Texture corners (0,0),
  // (1,0), (0,1) give det = 1, so the tangent is the first edge and the binormal the second. A
  // determinant near zero has no usable inverse, and the axes then stay zero.
  if (std::fabs(det) > 1e-8f) {
    const double r = 1.0 / double(det);
    const S3DFloatVector e1 = GeometryDifference(positions[i1], positions[i0]);
    const S3DFloatVector e2 = GeometryDifference(positions[i2], positions[i0]);
    const float* a = &e1.x;
    const float* b = &e2.x;
    float* t = &tangent.x;
    float* n = &binormal.x;
    for (int c = 0; c < 3; ++c) {
      t[c] = float(a[c] * (dv2 * r)) - float(b[c] * (dv1 * r));
      n[c] = float(b[c] * (du1 * r)) - float(a[c] * (du2 * r));
    }
  }
  for (const uint32_t i : {i0, i1, i2}) {
    GeometryAdd(m_arrayTangents[i], tangent);
    GeometryAdd(m_arrayBinormals[i], binormal);
    // Counted even when the axes are zero, so a vertex shared by one regular and one degenerate
    // triangle ends up with half the regular one's tangent.
    ++m_arrayReferences[i];
  }
}

// ---- bounds

void S3DRenderBuffer::CalcVertexArrayBounds(const S3DVertexPosition* vectors, unsigned count,
                                            S3DVertexPosition& maximum, S3DVertexPosition& minimum) {
  // All four components take part, so w is bounded too, unlike in CopyVectorsWithBounds.
  GeometryBounds(vectors, nullptr, count, 4, maximum, minimum);
}

void S3DRenderBuffer::CopyVectorsWithBounds(S3DVertexPosition& maximum, S3DVertexPosition& minimum,
                                            S3DVertexPosition* destination, const S3DVertexPosition* source,
                                            unsigned count) {
  // Only x, y and z are bounded and the w bounds come back as 0, yet the copy carries w over
  // unchanged.
  GeometryBounds(source, destination, count, 3, maximum, minimum);
}

}  // namespace ZorvikGL

// Vertex normals and texture axes of triangle lists and strips.
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_mesh.h"

namespace ZorvikGL {

namespace {

struct StreamVec {
  double x, y, z;
};

StreamVec StreamPoint(const S3DVertexPosition& p) { return {p.x, p.y, p.z}; }
StreamVec StreamSub(const StreamVec& a, const StreamVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
StreamVec StreamCross(const StreamVec& a, const StreamVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void StreamAccumulate(S3DVertexPosition& sum, const StreamVec& v) {
  sum.x += float(v.x);
  sum.y += float(v.y);
  sum.z += float(v.z);
}

void StreamNormalize(SSystem::SArray<S3DVertexPosition>& vectors) {
  for (S3DVertexPosition& v : vectors) {
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (length > 0.0) {
      v.x = float(v.x / length);
      v.y = float(v.y / length);
      v.z = float(v.z / length);
    }
    v.w = 0.0f;
  }
}

void StreamZero(SSystem::SArray<S3DVertexPosition>& vectors, unsigned count) {
  vectors.SetLength(count);
  for (S3DVertexPosition& v : vectors) {
    v = {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

// The vertices of triangle t: of an indexed list, an unindexed list or an
// unindexed strip (odd strip triangles turned so that all face one way).
// False when a vertex lies beyond the vertices.
bool StreamTriangle(int32_t kind, const uint32_t* indices, unsigned t, unsigned vertexCount, uint32_t (&v)[3]) {
  if (kind == primitiveTriangle) {
    for (unsigned k = 0; k < 3; ++k) {
      v[k] = indices != nullptr ? indices[t * 3 + k] : t * 3 + k;
    }
  } else {
    v[0] = t;
    v[1] = (t & 1) != 0 ? t + 2 : t + 1;
    v[2] = (t & 1) != 0 ? t + 1 : t + 2;
  }
  return v[0] < vertexCount && v[1] < vertexCount && v[2] < vertexCount;
}

bool StreamHandles(int32_t kind, const uint32_t* indices) {
  return kind == primitiveTriangle || (kind == primitiveTriangleStrip && indices == nullptr);
}

}  // namespace

bool S3DMakeVertexNormals(SSystem::SArray<S3DVertexPosition>& normals, int32_t kind, unsigned triangleCount,
                          unsigned vertexCount, const S3DVertexPosition* positions, const uint32_t* indices) {
  if (positions == nullptr || !StreamHandles(kind, indices)) {
    return false;
  }
  StreamZero(normals, vertexCount);
  for (unsigned t = 0; t < triangleCount; ++t) {
    uint32_t v[3];
    if (!StreamTriangle(kind, indices, t, vertexCount, v)) {
      continue;
    }
    const StreamVec a = StreamPoint(positions[v[0]]);
    const StreamVec face =
        StreamCross(StreamSub(StreamPoint(positions[v[1]]), a), StreamSub(StreamPoint(positions[v[2]]), a));
    for (const uint32_t i : v) {
      StreamAccumulate(normals[i], face);
    }
  }
  StreamNormalize(normals);
  return true;
}

bool S3DMakeTextureAxes(SSystem::SArray<S3DVertexPosition>& axisX, SSystem::SArray<S3DVertexPosition>& axisY,
                        int32_t kind, unsigned triangleCount, unsigned vertexCount,
                        const S3DVertexPosition* positions, const S2DVector* textureCoordinates,
                        const uint32_t* indices) {
  const bool handled = (kind == primitiveTriangle && indices != nullptr) ||
                       (kind == primitiveTriangleStrip && indices == nullptr);
  if (positions == nullptr || textureCoordinates == nullptr || !handled) {
    return false;
  }
  StreamZero(axisX, vertexCount);
  StreamZero(axisY, vertexCount);
  for (unsigned t = 0; t < triangleCount; ++t) {
    uint32_t v[3];
    if (!StreamTriangle(kind, indices, t, vertexCount, v)) {
      continue;
    }
    const StreamVec a = StreamPoint(positions[v[0]]);
    const StreamVec e1 = StreamSub(StreamPoint(positions[v[1]]), a);
    const StreamVec e2 = StreamSub(StreamPoint(positions[v[2]]), a);
    const double du1 = double(textureCoordinates[v[1]].x) - textureCoordinates[v[0]].x;
    const double dv1 = double(textureCoordinates[v[1]].y) - textureCoordinates[v[0]].y;
    const double du2 = double(textureCoordinates[v[2]].x) - textureCoordinates[v[0]].x;
    const double dv2 = double(textureCoordinates[v[2]].y) - textureCoordinates[v[0]].y;
    const double det = du1 * dv2 - du2 * dv1;
    if (det == 0.0) {
      continue;
    }
    const double r = 1.0 / det;
    const StreamVec u{(e1.x * dv2 - e2.x * dv1) * r, (e1.y * dv2 - e2.y * dv1) * r, (e1.z * dv2 - e2.z * dv1) * r};
    const StreamVec w{(e2.x * du1 - e1.x * du2) * r, (e2.y * du1 - e1.y * du2) * r, (e2.z * du1 - e1.z * du2) * r};
    for (const uint32_t i : v) {
      StreamAccumulate(axisX[i], u);
      StreamAccumulate(axisY[i], w);
    }
  }
  StreamNormalize(axisX);
  StreamNormalize(axisY);
  return true;
}

}  // namespace ZorvikGL

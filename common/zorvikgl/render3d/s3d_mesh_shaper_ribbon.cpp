// Ribbons facing the viewer along a path, and tubes swept along a path
// with parallel-transported rings and hemispherical caps.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace ZorvikGL {

namespace s3d_sweep_detail {

using namespace s3d_float_ops;

// Turns a path of points into rows of vertices, either flat strips that face along a view
// direction or rings around a tube. Both fillers walk the path once, carrying the previous
// segment's direction so that each row follows the bend between its two segments, and advance the
// v coordinate by the length covered. AddRibbon sizes the grid, allocates, fills the vertices and
// indices and submits them; the tube code here only fills vertex arrays that it is given.
S3DFloatVector Unit(const S3DFloatVector& v) {
  S3DFloatVector out;
  return v.NormalizeTo(out);
}

// Expects alpha in 0 to 255, since higher bits are shifted out and 256 would become 0. Both
// callers bound it first.
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace s3d_sweep_detail

using namespace s3d_sweep_detail;

void S3DMeshShaper::FillRibbonVertices(const PRIMITIVE_ARRAYS& arrays, const S3DFloatVector& view,
                                       const RIBBON_STYLE& style, uint32_t count, const S3DVertexPosition* points,
                                       const float* widths, const uint32_t* alphas) {
  const uint32_t n = style.halfCount;
  if (count < 2 || n < 2) {
    return;
  }
  // A row has its centre at n - 1 and n - 1 vertices on either side: for n = 3, five vertices with
  // the centre at 2.
  const uint32_t section = 2 * n - 1;
  const S3DFloatVector V = Unit(view);
  const S3DFloatVector normal = Times(V, -1);
  S3DFloatVector t = Unit(Minus(XYZ(points[1]), XYZ(points[0])));
  // On a closed path the first point also has a segment arriving from the last point, so its
  // direction is blended in.
  if (style.flags & ribbonClosed) {
    t = Times(Plus(t, Unit(Minus(XYZ(points[0]), XYZ(points[count - 1])))), 0.5f);
  }
  float v = style.vOrigin;
  for (uint32_t i = 0; i < count; ++i) {
    S3DFloatVector tangent = t;
    float L = 0;
    if (i + 1 < count) {
      S3DFloatVector s = Minus(XYZ(points[i + 1]), XYZ(points[i]));
      L = float(s.Length());
      // A nearly zero segment is left unscaled, so it hardly affects the tangent, which then
      // follows the previous direction.
      if (L > 1e-8f) s.Normalize();
      tangent = Unit(Plus(t, s));
      t = s;
    }
    const S3DFloatVector side = Unit(Cross(V, tangent));
    const S3DFloatVector centre = Plus(XYZ(points[i]), Times(V, style.depthBias));
    const uint32_t base = i * section, middle = base + n - 1;
    arrays.pvVertex[middle] = {centre.x, centre.y, centre.z, points[i].w};
    for (uint32_t j = 1; j < n; ++j) {
      // Entry 0 of the profile is not read, as the centre has no offset. Without a profile, n = 3
      // and width 6 place the columns at 2 and 4 on each side.
      const float offset = style.profile ? style.profile[j] * widths[i] : float(j) * widths[i] / float(n);
      const S3DFloatVector a = Plus(centre, Times(side, offset)), b = Minus(centre, Times(side, offset));
      arrays.pvVertex[middle + j] = {a.x, a.y, a.z, 0};
      arrays.pvVertex[middle - j] = {b.x, b.y, b.z, 0};
    }
    for (uint32_t k = 0; k < section; ++k) {
      arrays.pvNormal[base + k] = {normal.x, normal.y, normal.z, 0};
      arrays.pvUVMap[base + k] = {float(k) * style.uRange / float(2 * n - 2), v};
      // Colours mirror about the centre: for n = 3, k = 0 to 4 reads entries 2, 1, 0, 1, 2. A
      // per-point alpha replaces the style's alpha instead of scaling it.
      const uint32_t j = k >= n - 1 ? k - (n - 1) : n - 1 - k;
      S3DVertexColorPair color = style.colors[j];
      if (alphas) color.rgbMul = WithAlpha(color.rgbMul, std::min(alphas[i], 255u));
      arrays.pColor[base + k] = color;
    }
    v += style.vScale * L;
  }
}

int S3DMeshShaper::AddRibbon(S3DVertexBufferInterface* buffer, const S3DFloatVector& view, const RIBBON_STYLE& style,
                             uint32_t count, const S3DVertexPosition* points, const float* widths,
                             const uint32_t* alphas) {
  const uint32_t n = style.halfCount;
  if (count < 2 || n < 2 || n > SSystem::kMaxPrimitiveVertices) {
    return 1;
  }
  const uint32_t flags = (style.flags & ribbonClosed) ? gridWrapV : 0;
  // The grid counts cells, one fewer than the vertices in each direction: n = 3 and 10 points give
  // 4 by 9.
  const uint32_t columns = 2 * n - 2;
  GRID_LAYOUT layout;
  if (CalcGridLayout(layout, flags, columns, count - 1) == 0) {
    return 1;
  }
  const uint32_t indexCount = layout.triangleCount * 3;
  PRIMITIVE_ARRAYS arrays;
  if (const int result = buffer->AllocatePrimitiveBuffer(arrays, primitiveTriangle, indexCount, layout.vertexCount)) {
    return result;
  }
  FillRibbonVertices(arrays, view, style, count, points, widths, alphas);
  FillGridIndices(flags, columns, layout, arrays.pIndexedList);
  return buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, arrays, indexCount, layout.vertexCount);
}

// Gives a unit vector in the xz plane square to the first segment: (3, 5, 4) gives (0.8, 0, -0.6),
// whose dot product with it is 0. A vertical or zero segment keeps (1, 0, 0).
S3DFloatVector& S3DMeshShaper::GetTubeStartVector(S3DFloatVector& out, uint32_t count,
                                                  const S3DVertexPosition* points) {
  out = {1, 0, 0};
  if (count < 2) {
    return out;
  }
  const S3DFloatVector d = Minus(XYZ(points[1]), XYZ(points[0]));
  const float h = float(std::sqrt(double(d.x * d.x + d.z * d.z)));
  if (h > 1e-10f) {
    out = {d.z / h, 0, -d.x / h};
  }
  return out;
}

namespace s3d_sweep_detail {

// Writes one ring of the tube at vertex index *next.
struct TubeRingWriter {
  const S3DMeshShaper::PRIMITIVE_ARRAYS& arrays;
  const S3DMeshShaper::TUBE_STYLE& style;
  const int32_t* alphas;
  const float* radiusFactors;
  // Runs on across calls, so rings lie one after another with style.segments vertices each.
  uint32_t next = 0;
  float v = 0;

  // The start vector is turned step by step about the axis and serves as both offset and normal,
  // so it must have unit length. Any part of it along the axis stays the same during the turn,
  // which lets cap rings sit off the centre point.
  void Ring(const S3DVertexPosition& centre, uint32_t point, const S3DFloatVector& axis,
            const S3DFloatVector& start) {
    const double step = 2 * M_PI / style.segments;
    S3DFloatMatrix turn;
    turn.SetAxisRotation(std::sin(step), std::cos(step), axis);
    const float radius = radiusFactors ? style.radius * radiusFactors[point] : style.radius;
    uint32_t mul = style.rgbMul;
    if (alphas) {
      // Here 256 means unchanged: a style alpha of 128 stays 128 with 256 and becomes 64 with 128.
      const uint32_t a = uint32_t(std::clamp(alphas[point], 0, 256));
      mul = WithAlpha(mul, (a * (style.rgbMul >> 24)) >> 8);
    }
    S3DFloatVector vector = start;
    for (uint32_t k = 0; k < style.segments; ++k, ++next) {
      arrays.pvVertex[next] = {centre.x + vector.x * radius, centre.y + vector.y * radius,
                                centre.z + vector.z * radius, centre.w};
      arrays.pvNormal[next] = {vector.x, vector.y, vector.z, 0};
      arrays.pvUVMap[next] = {style.uOrigin + float(k) * style.uRange / float(style.segments), v};
      arrays.pColor[next] = {mul, style.rgbAdd};
      turn.TransformVector(vector, vector);
    }
  }
};

// up turned by angle about axis.
S3DFloatVector Turned(const S3DFloatVector& up, const S3DFloatVector& axis, double angle) {
  S3DFloatMatrix turn;
  turn.SetAxisRotation(std::sin(angle), std::cos(angle), Unit(axis));
  S3DFloatVector out;
  return turn.TransformVector(out, up);
}

}  // namespace s3d_sweep_detail

void S3DMeshShaper::FillTubeVertices(const PRIMITIVE_ARRAYS& arrays, const TUBE_STYLE& style,
                                     const S3DFloatVector& startVector, uint32_t count,
                                     const S3DVertexPosition* points, const float* radiusFactors,
                                     const int32_t* alphas) {
  if (count < 2 || style.segments < 2) {
    return;
  }
  // Rings go out as start cap, path, end cap, and the arrays must hold them all: 10 points, two
  // caps of 3 rings and 8 segments make 128 vertices.
  TubeRingWriter writer{arrays, style, alphas, radiusFactors};
  writer.v = style.vOrigin;
  const float capStep = style.capRings ? style.capVLength / float(style.capRings) : 0;
  S3DFloatVector direction = Unit(Minus(XYZ(points[1]), XYZ(points[0])));
  S3DFloatVector up = Unit(startVector);
  if ((style.flags & tubeStartCap) && style.capRings) {
    const S3DFloatVector E = Cross(direction, up);
    for (uint32_t k = 0; k < style.capRings; ++k) {
      // With three cap rings the angles are 90, 60 and 30 degrees; the path's first ring supplies
      // 0. At 90 degrees the vector lies on the axis if up is square to the direction, so that
      // ring shrinks to the pole.
      writer.Ring(points[0], 0, direction, Turned(up, E, (1 - double(k) / style.capRings) * M_PI / 2));
      writer.v += capStep;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    S3DFloatVector nextDirection = direction, nextUp = up;
    float length = 0;
    if (i + 1 < count) {
      const S3DFloatVector d = Minus(XYZ(points[i + 1]), XYZ(points[i]));
      length = float(d.Length());
      nextDirection = Unit(d);
      S3DFloatMatrix between;
      // The rotation that takes one segment's direction to the next also carries up along, so the
      // rings do not twist about the path. Normalising keeps rounding from building up over many
      // points.
      between.SetRotationBetween(direction, nextDirection);
      between.TransformVector(nextUp, up);
      nextUp.Normalize();
    }
    writer.Ring(points[i], i, Unit(Plus(direction, nextDirection)), Unit(Plus(up, nextUp)));
    writer.v += style.vScale * length;
    direction = nextDirection;
    up = nextUp;
  }
  if ((style.flags & tubeEndCap) && style.capRings) {
    const S3DFloatVector E = Cross(direction, up);
    for (uint32_t k = 0; k < style.capRings; ++k) {
      // direction and up still hold the last segment's values. The negative angles, -30, -60 and
      // -90 degrees for three rings, bulge this cap the opposite way from the start cap and end at
      // the pole.
      writer.Ring(points[count - 1], count - 1, direction, Turned(up, E, -double(k + 1) * M_PI / (2 * style.capRings)));
      writer.v += capStep;
    }
  }
}

}  // namespace ZorvikGL

// ZorvikGL::S3DBooleanMeshMath: the double-precision vector arithmetic of
// the boolean cut (crossings, projections, outline normals).
#pragma once

#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

struct S3DBooleanMeshMath {
  struct V {
    double x, y, z;
    V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const V& o) const { return (x * o.x + y * o.y) + z * o.z; }
    V Cross(const V& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length2() const { return Dot(*this); }
  };
  static V Of(const S3DVertexPosition& p) { return {p.x, p.y, p.z}; }
  static V Of(const float* p) { return {p[0], p[1], p[2]}; }
  static V Of(const double* p) { return {p[0], p[1], p[2]}; }
  static void Store(const V& v, double* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
  }
  // (s, t) of p in the triangle a, b, c: p projected on its plane along the
  // normal divided by its squared length. The division is skipped only for
  // a triangle without area (against the product of its sides' squared
  // lengths), so small meshes interpolate as large ones do.
  static void Project(const V& a, const V& b, const V& c, const V& p, double& s, double& t) {
    const V e1 = b - a;
    const V e2 = c - a;
    V n = e1.Cross(e2);
    const double n2 = n.Length2();
    if (n2 > 1e-14 * e1.Length2() * e2.Length2()) {
      n = n * (1.0 / n2);
    }
    const V d = p - a;
    s = d.Cross(e2).Dot(n);
    t = e1.Cross(d).Dot(n);
  }
};

}  // namespace ZorvikGL

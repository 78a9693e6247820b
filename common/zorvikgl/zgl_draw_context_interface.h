// ZorvikGL::ZGLDrawContextInterface: the second interface of every painter.
// It draws points, thin lines, ellipses, arcs and Bezier curves, and fills
// rectangles, polygons, ellipses and pies, by turning every curve into a
// polyline or a polygon; the concrete painter supplies the three primitives
// (points, polylines, polygon fill) and the gradient fills. Script classes
// reach it by casting a paint context.
//
// Angles are radians; z and the flags go unchanged to the primitive that
// finally draws. Curves take a bounded number of points: outlines of
// ellipses 32 to 90 segments, arcs 12 to 90, filled ellipses 12 to 4096
// points, pie pieces 6 to 180 steps, Bezier segments at least 8 steps and a
// whole chain at most 4096 points unless 8 steps a segment need more. A
// centre, radius, angle or control point that is not finite answers 3 and
// draws nothing.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"
#include "common/zorvikgl/s2d_vector.h"

namespace ZorvikGL {

// The operations are virtual in this order, after those of VKLObject.
class ZORVIK_API ZGLDrawContextInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDrawContextInterface, VKLObject)

 public:
  virtual int DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) = 0;
  virtual int DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb, double z,
                           unsigned flags);
  // nLines connected segments through nLines + 1 points.
  virtual int DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z, unsigned flags) = 0;
  virtual int DrawEllipse(float xCenter, float yCenter, float rWidth, float rHeight, uint32_t argb, double z,
                          unsigned flags);
  // The closed outline of the pie between the two angles, in either order.
  virtual int DrawArc(float xCenter, float yCenter, float rWidth, float rHeight, float radFirst, float radEnd,
                      uint32_t argb, double z, unsigned flags);
  // A chain of cubic segments sharing end points: points 3s to 3s + 3 make
  // segment s; points past the last whole segment are ignored. 1 below four
  // points.
  virtual int DrawBezier(const S2DVector* points, unsigned nPoints, uint32_t argb, double z, unsigned flags);
  virtual int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                            unsigned flags);
  virtual int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) = 0;
  virtual int FillEllipse(float xCenter, float yCenter, float rWidth, float rHeight, uint32_t argb, double z,
                          unsigned flags);
  // Fills the pie (at most a full turn) in pieces of at most half a turn;
  // 0 whatever the pieces answered.
  virtual int FillArc(float xCenter, float yCenter, float rWidth, float rHeight, float radFirst, float radEnd,
                      uint32_t argb, double z, unsigned flags);
  // Switches gradient filling off.
  virtual int ResetGradient() = 0;
  // Colours vary along the line from (x0, y0) to (x1, y1) over the table.
  virtual int SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors, unsigned count) = 0;
  // Colours vary with the angle around (x, y), starting at angle.
  virtual int SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) = 0;
};

}  // namespace ZorvikGL

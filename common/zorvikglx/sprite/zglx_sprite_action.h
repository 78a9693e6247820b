// ZorvikGL::ZGLSpriteAction: an action that drives groups of a sprite's
// parameters along piecewise cubic Bezier curves over the normalised time
// of its pass (3n + 1 control points for n segments): the move (x, y, z),
// the centre and the zoom (x, y), the angle, the transparency and the two
// filter parameters (one value each).
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteAction : public ZGLSprite::Action {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteAction, ZGLSprite::Action)

 public:
  ZGLObject* Duplicate() override;
  // The action's 28 bytes, then the move, centre, zoom, angle, transparency
  // and filter curves, each a u32 point count and the points (24, 16 or 8
  // bytes each). The second filter's curve is not stored.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Each group named in the add flags is offset from the block's value by
  // its curve's value at t, else each named in the set flags replaced by
  // it (moves, centres and zooms rounded to single precision, the
  // transparency and the filter parameters to whole numbers, ties to even).
  void Apply(ZGLSprite::Parameter& block, double t) override;

  // One cubic from the sprite's current value to the target; the ease
  // factors a and b shape the inner control points (1 and 1: a straight
  // line at even speed, 0 and 0: in and out slowly).
  void SetMoveTo(ZGLSprite* sprite, double a, double b, double x, double y);
  void SetZoomTo(ZGLSprite* sprite, double a, double b, double x, double y);
  // A straight line from the current transparency.
  void SetTransparencyTo(ZGLSprite* sprite, double transparency);

  SSystem::SArray<S3DVector> m_curveMove;
  SSystem::SArray<ZGLDoublePoint> m_curveCenter;
  SSystem::SArray<ZGLDoublePoint> m_curveZoom;
  SSystem::SArray<double> m_curveAngle;
  SSystem::SArray<double> m_curveTransparency;
  SSystem::SArray<double> m_curveFilter;
  SSystem::SArray<double> m_curveFilter2;
};

}  // namespace ZorvikGL

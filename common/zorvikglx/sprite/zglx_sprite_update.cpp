// ZorvikGL::ZGLSprite: the frame update, actions, redraw requests and the
// sprite's transformation.
#include <cmath>
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_geometry.h"
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

using SpriteGeometry::ClampToInt32;
using SpriteGeometry::UnionRect;

namespace {

// Advances a sprite tree by one frame and works out which part of the picture has to be redrawn.
// FrameUpdate runs down the tree, and on a sprite with actions it rebuilds m_param from
// m_paramBase. Redraw requests climb the other way: PostUpdateRect records the area in the sprite
// and passes it on in its parent's coordinates. GetTransform supplies the affine for that mapping
// from m_param, so a moving sprite has to be measured both before and after m_param changes.
// Rectangles are inclusive: right and bottom name the last pixel.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Below this a transform's linear part counts as the identity.
constexpr double kIdentityTolerance = 1e-5;

}  // namespace

// --- Frame update.

void ZGLSprite::FrameUpdate(uint32_t msecElapsed) {
  // The sprite's own imager, filters, timers and actions run before its children, so a child is
  // updated against its parent's new parameters.
  if (m_pImager != nullptr) {
    m_pImager->FrameUpdate(this, msecElapsed);
  }
  // The loop is bounded by the starting count and by the current length: entries appended past
  // that count wait for the next frame, and a list that shrinks during a callback is not read past
  // its end. The timer loop follows the same rule.
  const unsigned filters = m_listFilters.GetLength();
  for (unsigned i = 0; i < filters && i < m_listFilters.GetLength(); ++i) {
    if (ZGLSpriteFilter* filter = m_listFilters.GetAs<ZGLSpriteFilter>(i)) {
      filter->FrameUpdate(this, msecElapsed);
    }
  }
  const unsigned timers = m_listTimers.GetLength();
  for (unsigned i = 0; i < timers && i < m_listTimers.GetLength(); ++i) {
    ZGLSpriteTimer* timer = m_listTimers.GetAs<ZGLSpriteTimer>(i);
    if (timer == nullptr || !timer->OnTimer(this, static_cast<int>(msecElapsed))) {
      continue;
    }
    // The tick may have changed the list: the timer's entry is looked up.
    const int index = m_listTimers.Find(timer);
    // Detaching leaves the entry in place, so the timers still to be ticked keep their indexes;
    // RemoveDeadEntries closes the gaps after the loop. A negative index means the tick itself
    // already took the timer off.
    if (index >= 0) {
      m_listTimers.GetAt(static_cast<unsigned>(index))->Detach();
    }
  }
  m_listTimers.RemoveDeadEntries();
  if (m_arrayActions.GetLength() != 0) {
    ApplyActions(msecElapsed);
  }
  SSystem::SLockableObjectArray::Enumerator walk(&m_listChildren, true);
  while (walk.MoveNext()) {
    if (ZGLSprite* child = vkl_cast<ZGLSprite>(walk.GetObject())) {
      child->FrameUpdate(msecElapsed);
    }
  }
}

// --- Actions.

void ZGLSprite::ApplyActions(uint32_t msecElapsed) {
  // Work starts from m_paramBase, not m_param, so the previous frame's result is not fed into this
  // one. The actions then change the same copy in list order, each seeing what the earlier ones
  // did.
  Parameter work = m_paramBase;
  for (unsigned i = 0; i < m_arrayActions.GetLength(); ++i) {
    Action* action = m_arrayActions[i];
    if (action != nullptr && action->Advance(work, msecElapsed)) {
      delete action;
      // The slot is only nulled here; removing it would shift the next action into index i and the
      // loop would skip it.
      m_arrayActions[i] = nullptr;
    }
  }
  // Walking backwards keeps the slots still to be visited in place when slot i is removed.
  for (unsigned i = m_arrayActions.GetLength(); i-- > 0;) {
    if (m_arrayActions[i] == nullptr) {
      m_arrayActions.RemoveBetween(i, 1);
    }
  }
  ZGLRect before;
  // This has to be measured while m_param still holds the old values, because GetUpdateRect maps
  // through them.
  const bool hadRect = GetUpdateRect(&before);
  const bool filterChanged =
      work.paramFilter != m_param.paramFilter || work.paramFilter2 != m_param.paramFilter2;
  m_param = work;
  if (filterChanged) {
    // A filter change alters the sprite's own pixels, so the whole sprite is marked; a mere move
    // only concerns the parent.
    PostUpdateRect(nullptr);
    return;
  }
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return;
  }
  ZGLRect after;
  if (hadRect && GetUpdateRect(&after)) {
    // The union covers both the place the sprite left and the one it now takes: moving from
    // (0,0,9,9) to (5,0,14,9) posts (0,0,14,9).
    const ZGLRect both = UnionRect(before, after);
    parent->PostUpdateRect(&both);
  } else {
    parent->PostUpdateRect(nullptr);
  }
}

// Ownership passes to the sprite. The action is advanced by 0 ms at once, so its starting state
// shows before the next frame; one that ends at 0 ms is already deleted on return, so the caller
// must not use the pointer afterwards. Null is ignored.
void ZGLSprite::AddAction(Action* action) {
  if (action == nullptr) {
    return;
  }
  AutoLock lock(this, __LINE__);
  if (m_arrayActions.GetLength() == 0) {
    // Only the first action takes the snapshot. Taking it again while others run would bake their
    // half-finished values into the base.
    m_paramBase = m_param;
  }
  m_arrayActions.Add(action);
  ApplyActions(0);
}

// Jumps to the end state: every action's Finish is applied in list order to a copy of the base,
// then the list is emptied. With no actions m_param is left alone.
void ZGLSprite::FlushAction() {
  AutoLock lock(this, __LINE__);
  if (m_arrayActions.GetLength() == 0) {
    return;
  }
  Parameter work = m_paramBase;
  for (Action* action : m_arrayActions) {
    if (action != nullptr) {
      action->Finish(work);
    }
  }
  m_arrayActions.RemoveAll();
  TakeFlushedParameters(work);
}

// PostUpdate is called on both sides of the assignment: the first call reports the area under the
// old parameters, the second the area under the new ones.
void ZGLSprite::TakeFlushedParameters(const Parameter& work) {
  PostUpdate();
  const bool filterChanged = work.paramFilter != m_param.paramFilter;
  m_param = work;
  if (filterChanged) {
    PostUpdateRect(nullptr);
  } else {
    PostUpdate();
  }
}

void ZGLSprite::FlushOneShotActions() {
  AutoLock lock(this, __LINE__);
  Parameter work = m_paramBase;
  bool flushed = false;
  // The index advances only past actions that stay, since a removal moves the next action into
  // slot i.
  for (unsigned i = 0; i < m_arrayActions.GetLength();) {
    Action* action = m_arrayActions[i];
    if (action == nullptr || action->m_type != Action::typeOnce) {
      ++i;
      continue;
    }
    action->Finish(work);
    m_arrayActions.RemoveBetween(i, 1);
    flushed = true;
  }
  if (flushed) {
    TakeFlushedParameters(work);
  }
}

bool ZGLSprite::HasOneShotAction() {
  AutoLock lock(this, __LINE__);
  for (Action* action : m_arrayActions) {
    if (action != nullptr && action->m_type == Action::typeOnce) {
      return true;
    }
  }
  return false;
}

// Marks only the actions in the list at this moment; one added later is not affected by the call.
void ZGLSprite::PauseAllActions(bool pause) {
  AutoLock lock(this, __LINE__);
  for (Action* action : m_arrayActions) {
    if (action != nullptr) {
      action->m_bDelay = pause;
    }
  }
}

// --- Redraw requests.

int ZGLSprite::PostUpdate() {
  // Asks the parent to redraw the area this sprite covers and leaves the sprite's own update state
  // alone. A hidden sprite or one without a parent asks for nothing, and the result is 0 in every
  // case.
  AutoLock lock(this, __LINE__);
  if (!m_bVisible) {
    return 0;
  }
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 0;
  }
  ZGLRect rect = {0, 0, -1, -1};
  // Null stands for the parent's whole area, the fallback when the sprite's own extent cannot be
  // determined.
  parent->PostUpdateRect(GetUpdateRect(&rect) ? &rect : nullptr);
  return 0;
}

// A rectangle that a sprite off the screen (flagZScale behind the eye)
// cannot map into its parent is not passed on: nothing of it is drawn there.
void ZGLSprite::PostUpdateRect(const ZGLRect* rect) {
  AutoLock lock(this, __LINE__);
  // A full redraw of the buffer is already pending, so a smaller request adds nothing. Without a
  // buffer the request still has to travel on to the parent.
  if (m_nUpdateState == updateAll && GetBuffer() != nullptr) {
    return;
  }
  ZGLSprite* parent = GetParent();
  // On a sprite with filters even a partial request becomes a full one.
  if (rect == nullptr || m_listFilters.GetLength() != 0) {
    m_nUpdateState = updateAll;
    if (parent != nullptr) {
      ZGLRect own;
      parent->PostUpdateRect(GetUpdateRect(&own) ? &own : nullptr);
    }
    return;
  }
  if (m_nUpdateState == updateRect) {
    m_rectUpdate = UnionRect(m_rectUpdate, *rect);
  } else {
    m_nUpdateState = updateRect;
    m_rectUpdate = *rect;
  }
  ZGLImageInfo info{};
  Buffer* buffer = GetBuffer();
  // A rectangle that covers the whole buffer is promoted to updateAll, which lets later requests
  // return early. For a 100 by 50 buffer (0,0,99,49) qualifies, as 99 + 1 >= 100 and 49 + 1 >= 50.
  // The sums are 64-bit because a clamped edge may be the largest int32 value.
  if (buffer != nullptr && buffer->GetMainImage()->GetImageInfo(&info) == 0 && m_rectUpdate.left <= 0 &&
      m_rectUpdate.top <= 0 && int64_t{m_rectUpdate.right} + 1 >= info.width &&
      int64_t{m_rectUpdate.bottom} + 1 >= info.height) {
    m_nUpdateState = updateAll;
  }
  if (parent != nullptr) {
    // The accumulated rectangle is passed on, not just the new one, and as a copy because the
    // transform overwrites its argument.
    ZGLRect inParent = m_rectUpdate;
    if (TransformRectToParent(&inParent)) {
      parent->PostUpdateRect(&inParent);
    }
  }
}

// Yields the sprite's extent in its parent's coordinates. A drawer's bounds take precedence over
// the image, and children count only when there is neither. On false the output is untouched.
bool ZGLSprite::GetUpdateRect(ZGLRect* rect) {
  ZGLImageObject* image = GetImage();
  ZGLRect local;
  if (m_pDrawer != nullptr) {
    ZGLImageRect bounds;
    if (!m_pDrawer->GetDrawRect(&bounds, image)) {
      return false;
    }
    // Position and size become inclusive edges: x 10 with w 5 ends at 14. The sum is done in
    // double and clamped, so it cannot overflow.
    local = {bounds.x, bounds.y, ClampToInt32(static_cast<double>(bounds.x) + bounds.w - 1),
             ClampToInt32(static_cast<double>(bounds.y) + bounds.h - 1)};
  } else if (image == nullptr) {
    bool found = false;
    for (unsigned i = m_listChildren.GetLength(); i-- > 0;) {
      ZGLSprite* child = GetChildAt(i);
      ZGLRect childRect;
      if (child == nullptr || !child->m_bVisible || !child->GetUpdateRect(&childRect)) {
        continue;
      }
      // A child's rectangle already comes in this sprite's coordinates, so it can be merged
      // directly.
      local = found ? UnionRect(local, childRect) : childRect;
      found = true;
    }
    if (!found) {
      return false;
    }
  } else {
    ZGLImageInfo info;
    if (image->GetImageInfo(&info) != 0) {
      return false;
    }
    local = {0, 0, info.width - 1, info.height - 1};
  }
  if (!TransformRectToParent(&local)) {
    return false;
  }
  *rect = local;
  return true;
}

// --- Transformation.

bool ZGLSprite::GetTransform(ZGLPaintParam* param, ZGLAffine* affine, const Projection* projection, int view) {
  // Builds the affine that takes the sprite's local points to its parent. On false neither output
  // has been written. On success param points at the caller's affine and at the sprite's vertices,
  // so both must outlive its use.
  const Parameter& p = m_param;
  double x = p.vDst.x;
  double y = p.vDst.y;
  double depth = p.vDst.z;
  double d = 1.0;
  if (projection != nullptr && (p.nSpriteFlags & flagZScale) != 0 && projection->vScreen[2] != 0.0f) {
    const S3DVector direction = {projection->vTarget.x - projection->vEye.x,
                                 projection->vTarget.y - projection->vEye.y,
                                 projection->vTarget.z - projection->vEye.z};
    S3DMatrix m;
    m.SetIdentity().RotateToDirection(direction);
    const double rx = p.vDst.x - projection->vEye.x;
    const double ry = p.vDst.y - projection->vEye.y;
    const double rz = p.vDst.z - projection->vEye.z;
    // The position relative to the eye is turned into view axes; the third component is the
    // distance along the line of sight.
    const double cx3 = m.m11 * rx + m.m12 * ry + m.m13 * rz;
    const double cy3 = m.m21 * rx + m.m22 * ry + m.m23 * rz;
    const double distance = m.m31 * rx + m.m32 * ry + m.m33 * rz;
    const double eye = view == viewRight ? projection->parallax : view == viewLeft ? -projection->parallax : 0.0;
    // Closer than 1 or behind the eye there is no usable image, and the divisions by distance
    // below depend on this check.
    if (distance < 1.0) {
      return false;
    }
    const float screen = projection->zScale * projection->vScreen[2];
    // Size falls with distance: with zScale 1 and the screen at 1000, a sprite at 2000 gets d =
    // 0.5 and one at 1000 keeps its size.
    d = static_cast<double>(screen) / distance;
    x = (cx3 - projection->vScreen[0]) * d + projection->vScreen[0] +
        (distance - projection->vScreen[2]) * eye * projection->zScale / distance;
    y = (cy3 - projection->vScreen[1]) * d + projection->vScreen[1];
    depth = distance;
  } else if (projection != nullptr && p.vDst.z >= 1.0) {
    // The shift vanishes on the screen plane and has opposite signs for the two views. With
    // parallax 10, zScale 1, screen 1000 and z 2000 it is 1000 * 10 / 2000 = 5. Requiring z >= 1
    // keeps the divisor away from zero.
    const double shift = (p.vDst.z - projection->vScreen[2]) * projection->parallax * projection->zScale / p.vDst.z;
    if (view == viewRight) {
      x += shift;
    } else if (view == viewLeft) {
      x -= shift;
    }
  }
  const double px = p.vCenter.x + m_ptImageOrigin.x;
  const double py = p.vCenter.y + m_ptImageOrigin.y;
  const double theta = p.zAngle * kRadiansPerDegree;
  // The y axis has its own angle, so xyCross 90 gives a right angle and other values skew the
  // image.
  const double phi = (p.zAngle + p.xyCross) * kRadiansPerDegree;
  affine->a11 = static_cast<float>(p.vZoom.x * d * std::cos(theta));
  affine->a21 = static_cast<float>(p.vZoom.x * d * std::sin(theta));
  affine->a12 = static_cast<float>(p.vZoom.y * d * std::cos(phi));
  affine->a22 = static_cast<float>(p.vZoom.y * d * std::sin(phi));
  // The translation is chosen so that the centre lands on (x, y). With zoom 2, no rotation,
  // xyCross 90, centre (10,10), no image origin and destination (100,50), a13 is 80 and a23 is 30,
  // and (10,10) maps back to (100,50).
  affine->a13 = static_cast<float>(x - affine->a11 * px - affine->a12 * py);
  affine->a23 = static_cast<float>(y - affine->a21 * px - affine->a22 * py);
  param->nFlags = p.nFlags | 0x100;
  param->nTransparency = static_cast<uint32_t>(p.nTransparency);
  param->zOrder = static_cast<float>(depth);
  param->rgbColorParam = p.rgbColorParam;
  param->pAffine = affine;
  param->pVertices = p.pVertices;
  param->countVertex = static_cast<uint32_t>(p.countVertex);
  return true;
}

bool ZGLSprite::TransformToParent(ZGLDoublePoint* point) {
  ZGLPaintParam param{};
  ZGLAffine a;
  if (!GetTransform(&param, &a, GetOwnProjectionArgument(), viewMono)) {
    return false;
  }
  // Both inputs are copied first, since writing point->x would spoil the value needed for y.
  const double x = point->x;
  const double y = point->y;
  point->x = a.a11 * x + a.a12 * y + a.a13;
  point->y = a.a21 * x + a.a22 * y + a.a23;
  return true;
}

bool ZGLSprite::TransformRectToParent(ZGLRect* rect) {
  ZGLPaintParam param{};
  ZGLAffine a;
  if (!GetTransform(&param, &a, GetOwnProjectionArgument(), viewMono)) {
    return false;
  }
  const bool linear = std::fabs(a.a22 - 1.0) > kIdentityTolerance || std::fabs(a.a11 - 1.0) > kIdentityTolerance ||
                      std::fabs(a.a12) > kIdentityTolerance || std::fabs(a.a21) > kIdentityTolerance;
  if (!linear) {
    rect->left = ClampToInt32(std::floor(a.a13) + rect->left);
    rect->top = ClampToInt32(std::floor(a.a23) + rect->top);
    rect->right = ClampToInt32(std::trunc(a.a13) + rect->right);
    rect->bottom = ClampToInt32(std::trunc(a.a23) + rect->bottom);
    return true;
  }
  // Adding 1 turns the inclusive last pixel into the outer edge. All four corners are mapped
  // because under rotation any of them may be the extreme one.
  const double xs[2] = {static_cast<double>(rect->left), rect->right + 1.0};
  const double ys[2] = {static_cast<double>(rect->top), rect->bottom + 1.0};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (double cornerX : xs) {
    for (double cornerY : ys) {
      const double x = a.a11 * cornerX + a.a12 * cornerY + a.a13;
      const double y = a.a21 * cornerX + a.a22 * cornerY + a.a23;
      minX = std::fmin(minX, x);
      maxX = std::fmax(maxX, x);
      minY = std::fmin(minY, y);
      maxY = std::fmax(maxY, y);
    }
  }
  rect->left = ClampToInt32(std::floor(minX));
  rect->top = ClampToInt32(std::floor(minY));
  // The extra 1 errs on the large side: columns 0 to 9 at zoom 2 map to 0 to 20, and right becomes
  // 21 although the last pixel drawn is 19.
  rect->right = ClampToInt32(maxX + 1.0);
  rect->bottom = ClampToInt32(maxY + 1.0);
  return true;
}

// Moves the centre to an edge or the middle of the image and shifts the destination to match. Bits
// 0x1 and 0x2 pick left and right, 0x10 and 0x20 top and bottom; the larger bit wins if both are
// set, and neither means the middle. For width 100 and offset 0 this gives 0, 99 or 50.
bool ZGLSprite::RegulateCenter(uint32_t flags, double xOffset, double yOffset) {
  ZGLPaintParam param{};
  ZGLAffine a;
  if (!GetTransform(&param, &a, GetOwnProjectionArgument(), viewMono)) {
    return false;
  }
  const ZGLSize size = GetImageSize();
  double cx = size.w * 0.5 + xOffset;
  if (flags & 0x2) {
    cx = size.w - 1 + xOffset;
  } else if (flags & 0x1) {
    cx = xOffset;
  }
  double cy = size.h * 0.5 + yOffset;
  if (flags & 0x20) {
    cy = size.h - 1 + yOffset;
  } else if (flags & 0x10) {
    cy = yOffset;
  }
  // GetTransform adds the image origin to vCenter, so it is taken off before storing.
  cx -= m_ptImageOrigin.x;
  cy -= m_ptImageOrigin.y;
  AutoLock lock(this, __LINE__);
  const double dx = cx - m_param.vCenter.x;
  const double dy = cy - m_param.vCenter.y;
  // With zoom 2 and no perspective, moving the centre from 0 to 50 adds 100 to vDst.x; a13 is then
  // lowered by the same 100 and the picture stays put.
  m_param.vDst.x += a.a11 * dx + a.a12 * dy;
  m_param.vDst.y += a.a21 * dx + a.a22 * dy;
  m_param.vCenter = {cx, cy};
  return true;
}

}  // namespace ZorvikGL

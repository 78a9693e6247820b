// ZorvikGL::ZGLSprite: drawing into a paint context or a draw-image list,
// and the buffer passes before a paint.
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

namespace {

// Walks the children in drawing order (last entry first), calling draw on
// each visible child and AfterDraw while its entry stays in the list. A run
// of flagZScale children of one priority forms a z group, drawn farthest
// (greatest z) first: a selection sort that swaps the first greatest member
// forward, so members of equal z may change places.
template <class Draw>
void DrawInOrder(SSystem::SLockableObjectArray& children, int view, Draw draw) {
  SSystem::SLockableObjectArray::Enumerator walk(&children, false);
  while (walk.MoveNext()) {
    ZGLSprite* child = vkl_cast<ZGLSprite>(walk.GetObject());
    if (child == nullptr || !child->IsVisible()) {
      continue;
    }
    if ((child->GetParameter().nSpriteFlags & ZGLSprite::flagZScale) == 0) {
      draw(child);
      // Drawing may take the child out of the list, so the entry is checked again before the child
      // is touched.
      if (walk.IsCurrentValid()) {
        child->AfterDraw(view);
      }
      continue;
    }
    SSystem::SLockableObjectArray group;
    group.Add(child);
    // Gathers the rest of the z group by looking ahead. A dead entry does not end the group; it is
    // stepped over. A live child of another priority, or without the flag, does end it and stays
    // for the outer loop.
    for (int next = walk.PeekNextIndex(); next >= 0; next = walk.PeekNextIndex()) {
      ZGLSprite* member = children.GetAs<ZGLSprite>(static_cast<unsigned>(next));
      if (member != nullptr && (member->GetPriority() != child->GetPriority() ||
                                (member->GetParameter().nSpriteFlags & ZGLSprite::flagZScale) == 0)) {
        break;
      }
      // Consumes the entry just looked at, so the outer loop does not draw this member a second
      // time.
      walk.MoveNext();
      if (member != nullptr) {
        group.Add(member);
      }
    }
    // Members with z 1, 5, 3 become 5, 1, 3 after the first round and 5, 3, 1 after the second, so
    // the nearest is drawn last and lies on top.
    for (unsigned k = 0; k + 1 < group.GetLength(); ++k) {
      unsigned farthest = k;
      for (unsigned j = k + 1; j < group.GetLength(); ++j) {
        ZGLSprite* candidate = group.GetAs<ZGLSprite>(j);
        ZGLSprite* best = group.GetAs<ZGLSprite>(farthest);
        if (candidate != nullptr && (best == nullptr || candidate->GetParameter().vDst.z > best->GetParameter().vDst.z)) {
          farthest = j;
        }
      }
      group.Swap(k, farthest);
    }
    for (unsigned i = 0; i < group.GetLength(); ++i) {
      if (ZGLSprite* member = group.GetAs<ZGLSprite>(i)) {
        draw(member);
        // Looked up again instead of reusing member, because the draw may have ended that sprite's
        // life.
        if (ZGLSprite* alive = group.GetAs<ZGLSprite>(i)) {
          alive->AfterDraw(view);
        }
      }
    }
  }
}

// Calls visit on every visible child, last entry first, removing the
// entries that read as dead.
template <class Visit>
void ForEachVisibleBackward(SSystem::SLockableObjectArray& children, Visit visit) {
  SSystem::SLockableObjectArray::Enumerator walk(&children, false);
  while (walk.MoveNext()) {
    ZGLSprite* child = vkl_cast<ZGLSprite>(walk.GetObject());
    if (child == nullptr) {
      // Walking from the end means that a removal shifts just the entries already visited.
      children.RemoveAt(static_cast<unsigned>(walk.GetIndex()));
    } else if (child->IsVisible()) {
      visit(child);
    }
  }
}

}  // namespace

void ZGLSprite::PrepareRender() {
  ForEachVisibleBackward(m_listChildren, [](ZGLSprite* child) { child->PrepareRender(); });
}

void ZGLSprite::ReleaseRender() {
  ForEachVisibleBackward(m_listChildren, [](ZGLSprite* child) { child->ReleaseRender(); });
}

// Brings the sprite's buffer up to date before a paint. A sprite with its own buffer renders it
// here unless frozen; one without passes the call to its visible children, which decide the same
// way.
void ZGLSprite::UpdateBuffer(int view) {
  if (!m_bVisible) {
    return;
  }
  if (GetBuffer() != nullptr) {
    if (GetFreezeCount() <= 0) {
      RenderBuffer(view);
    }
  } else {
    UpdateChildBuffers(view);
  }
  ZGLImageObject* image;
  if (view == viewLeft) {
    image = GetLeftImage();
    m_nUpdateState = updateNone;
  } else {
    image = GetImage();
    // A right-view pass leaves m_nUpdateState as it is, so a left-view pass after it still finds
    // the state; the left view and other views clear it.
    if (view != viewRight) {
      m_nUpdateState = updateNone;
    }
  }
  if (image != nullptr) {
    image->FlushImageObject();
  }
}

void ZGLSprite::UpdateChildBuffers(int view) {
  ForEachVisibleBackward(m_listChildren, [view](ZGLSprite* child) { child->UpdateBuffer(view); });
}

ZGLImageObject* ZGLSprite::ApplyFilters(ZGLPaintContextInterface* context, ZGLImageObject* target,
                                        ZGLImageObject* source) {
  // The base applies nothing and hands the source back, leaving target unused.
  return source;
}

void ZGLSprite::DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                ZGLImageObject* image) {
  if (image != nullptr) {
    context->DrawImage(param, image, nullptr);
  }
}

void ZGLSprite::AfterDraw(int view) {}

void ZGLSprite::Draw(ZGLPaintContextInterface* context, const Projection* projection, int view) {
  if (!m_bVisible) {
    return;
  }
  ZGLPaintParam param{};
  ZGLAffine affine = kIdentityAffine;
  // GetTransform fills both param, for the sprite's own image, and affine, for its children. When
  // it fails, the children are skipped as well.
  if (!GetTransform(&param, &affine, projection, view)) {
    return;
  }
  ZGLImageObject* image = GetImageForView(view);
  // Just the last filter in the list can take over the drawing, and a drawer attached to the
  // sprite goes before it.
  ZGLSpriteFilter* last =
      m_listFilters.GetLength() != 0 ? m_listFilters.GetAs<ZGLSpriteFilter>(m_listFilters.GetLength() - 1) : nullptr;
  if (m_pDrawer != nullptr) {
    m_pDrawer->Draw(context, &param, image);
  } else if (last != nullptr && last->IsDrawingFilter()) {
    last->Draw(context, &param, image);
  } else {
    DrawSpriteImage(context, &param, image);
  }
  // With a buffer, the children are not drawn one by one here; the image drawn above stands for
  // the whole sprite.
  if (GetBuffer() != nullptr) {
    return;
  }
  // The children are drawn in this sprite's coordinates and under its transparency. The pop must
  // match the push, or siblings drawn later would inherit both.
  context->PushTransformation();
  context->AppendTransformation(&affine, param.nTransparency);
  DrawChildren(context, view);
  context->PopTransformation();
}

void ZGLSprite::DrawChildren(ZGLPaintContextInterface* context, int view) {
  if (m_listChildren.GetLength() == 0) {
    return;
  }
  // The children get this sprite's own projection, not the one its parent passed to Draw.
  const Projection* projection = m_pProjection;
  DrawInOrder(m_listChildren, view, [&](ZGLSprite* child) { child->Draw(context, projection, view); });
}

void ZGLSprite::DrawToImageList(ZGLDrawImageParamList* list, const Projection* projection, int view) {
  if (!m_bVisible) {
    return;
  }
  ZGLPaintParam param{};
  ZGLAffine s = kIdentityAffine;
  if (!GetTransform(&param, &s, projection, view)) {
    return;
  }
  list->AppendImage(&param, GetImageForView(view), nullptr);
  if (GetBuffer() != nullptr) {
    return;
  }
  // The list carries the current transformation and transparency as shared state, so both are set
  // for the children and put back after them.
  const ZGLAffine saved = list->m_affine;
  const uint32_t savedTransparency = list->m_nTransparency;
  const uint32_t outer = savedTransparency < 256 ? savedTransparency : 256;
  const ZGLAffine& l = saved;
  // Product of the outer and the own matrix, written column by column: a point goes through the
  // sprite's transformation first. With an outer scale of 2 and shift of 10, an own shift of 5
  // gives 2 * 5 + 10 = 20.
  list->m_affine = {l.a11 * s.a11 + l.a12 * s.a21,        l.a21 * s.a11 + l.a22 * s.a21,
                    l.a11 * s.a12 + l.a12 * s.a22,        l.a21 * s.a12 + l.a22 * s.a22,
                    l.a11 * s.a13 + l.a12 * s.a23 + l.a13, l.a21 * s.a13 + l.a22 * s.a23 + l.a23};
  const uint32_t own = static_cast<uint32_t>(m_param.nTransparency);
  // Multiplies the opacities, where 256 is fully transparent. Outer 128 and own 128 give 256 - 128
  // * 128 / 256 = 192. A negative own value turns into a huge unsigned one and counts as 256.
  list->m_nTransparency = own >= 256 ? 256 : 256 - ((256 - outer) * (256 - own)) / 256;
  DrawChildrenToImageList(list, view);
  list->m_affine = saved;
  list->m_nTransparency = outer;
}

void ZGLSprite::DrawChildrenToImageList(ZGLDrawImageParamList* list, int view) {
  if (m_listChildren.GetLength() == 0) {
    return;
  }
  const Projection* projection = m_pProjection;
  DrawInOrder(m_listChildren, view, [&](ZGLSprite* child) { child->DrawToImageList(list, projection, view); });
}

}  // namespace ZorvikGL

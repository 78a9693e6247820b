// ZorvikGL::ZGLPaintParameterContext: the transformation stack, the
// viewport and the drawing operations built on DrawImage.
#include "common/zorvikgl/zgl_paint_parameter_context.h"

#include <algorithm>
#include <new>

#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Keeps the state a painter needs between draws and forwards meshes, triangles and lists to the
// base class helpers, which end in DrawImage. The transformation stack is a linked list whose top
// entry is edited in place by AppendTransformation and SetTransformation, so a caller pushes first
// to be able to pop back to the earlier state. Attaching a target works out the viewport but
// leaves stack and flags alone.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPaintParameterContext, "ZorvikGL::ZGLPaintParameterContext", ZGLPaintContextInterface)

namespace {

// Keeps stored values within 0 to 256, so that 256 minus the value cannot wrap below zero; 300 is
// stored as 256.
uint32_t ClampStackTransparency(unsigned transparency) {
  return transparency < kTransparencyInvisible ? transparency : kTransparencyInvisible;
}

// Paint flags of the triangles of a mesh: shaped, and free to be deferred
// and reordered until the last one.

}  // namespace

// Stack entries are owned here and must be released. Inside a destructor the call resolves to this
// class's version, even if a derived painter overrides it.
ZGLPaintParameterContext::~ZGLPaintParameterContext() { ResetTransformation(); }

int ZGLPaintParameterContext::GetViewPort(ZGLImageRect* out) {
  if (out == nullptr) {
    return 3;
  }
  *out = m_rcViewPort;
  return 0;
}

int ZGLPaintParameterContext::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                const ZGLImageRect* view) {
  m_pTarget = target;
  m_pZBuffer = zBuffer;
  if (target == nullptr) {
    return 3;
  }
  ZGLImageInfo info{};
  // When the size cannot be read it counts as 0 x 0, so the viewport is empty and any given view
  // answers 1.
  if (target->GetImageInfo(&info) != 0) {
    info = ZGLImageInfo{};
  }
  m_rcViewPort = {0, 0, info.width, info.height};
  if (view == nullptr) {
    return 0;
  }
  // The inclusive edges, in 64 bits so that views near the int limits clip.
  const int64_t left = std::max<int64_t>(0, view->x);
  const int64_t top = std::max<int64_t>(0, view->y);
  // For a target 100 wide and a view with x -10 and w 50, left is 0 and right is min(99, 39) = 39,
  // a viewport 40 wide. A view of zero width ends one before it starts and counts as empty.
  const int64_t right = std::min<int64_t>(int64_t{info.width} - 1, int64_t{view->x} + view->w - 1);
  const int64_t bottom = std::min<int64_t>(int64_t{info.height} - 1, int64_t{view->y} + view->h - 1);
  if (left > right || top > bottom) {
    m_rcViewPort = {0, 0, 0, 0};
    return 1;
  }
  m_rcViewPort = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left + 1),
                  static_cast<int32_t>(bottom - top + 1)};
  return 0;
}

int ZGLPaintParameterContext::DetachTargetImage() {
  m_pTarget = nullptr;
  m_pZBuffer = nullptr;
  return 0;
}

void ZGLPaintParameterContext::PushEntry(const ZGLAffine& affine, uint32_t transparency) {
  void* block = SSystem::AllocateMemory(sizeof(TransformEntry));
  // The old top is read into pNext before m_pTransform is overwritten. The affine may refer to the
  // old top's own field, as in PushTransformation, since that entry stays alive.
  m_pTransform = new (block) TransformEntry{m_pTransform, affine, transparency};
}

int ZGLPaintParameterContext::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (affine == nullptr) {
    return 3;
  }
  const ZGLAffine& b = *affine;
  if (m_pTransform == nullptr) {
    // This leaves a real entry behind, so a following PopTransformation succeeds and answers 0.
    PushEntry(b, ClampStackTransparency(transparency));
    return 0;
  }
  // The product is returned by value, so overwriting one of its operands is harmless.
  // ComposeTransparency limits its inputs itself, hence no clamp here.
  m_pTransform->affine = MultiplyAffine(m_pTransform->affine, b);
  m_pTransform->nTransparency = ComposeTransparency(m_pTransform->nTransparency, transparency);
  return 0;
}

int ZGLPaintParameterContext::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (affine == nullptr) {
    return 3;
  }
  const ZGLAffine& value = *affine;
  if (m_pTransform == nullptr) {
    PushEntry(value, ClampStackTransparency(transparency));
    return 0;
  }
  m_pTransform->affine = value;
  m_pTransform->nTransparency = ClampStackTransparency(transparency);
  return 0;
}

int ZGLPaintParameterContext::CurrentAffine(ZGLAffine* out) {
  if (out == nullptr) {
    return 3;
  }
  if (m_pTransform == nullptr) {
    *out = kIdentityAffine;
    return 1;
  }
  *out = m_pTransform->affine;
  return 0;
}

int ZGLPaintParameterContext::CurrentTransparency() {
  return m_pTransform != nullptr ? static_cast<int>(m_pTransform->nTransparency) : 0;
}

int ZGLPaintParameterContext::PushTransformation() {
  if (m_pTransform == nullptr) {
    PushEntry(kIdentityAffine, 0);
  } else {
    PushEntry(m_pTransform->affine, m_pTransform->nTransparency);
  }
  return 0;
}

int ZGLPaintParameterContext::PopTransformation() {
  TransformEntry* top = m_pTransform;
  if (top == nullptr) {
    return 1;
  }
  // The entry is unlinked before it is freed, because pNext lives inside the block.
  m_pTransform = top->pNext;
  vkl_stub_free(top);
  return 0;
}

int ZGLPaintParameterContext::ResetTransformation() {
  while (PopTransformation() == 0) {
  }
  return 0;
}

uint64_t ZGLPaintParameterContext::SetPaintFlags(uint64_t flags) {
  m_nPaintFlags = flags;
  return flags;
}

// DrawMesh does not come through here, so overriding this method changes single triangles but not
// meshes.
int ZGLPaintParameterContext::DrawImageTriangle(const S2DVector destination[3], const S2DVector source[3],
                                                const ZGLPaintParam* param, ZGLImageObject* image) {
  return DrawTriangleOfImage(destination, source, param, image);
}

int ZGLPaintParameterContext::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                       unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                       ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  return DrawMeshAsTriangles(destinationMesh, sourceMesh, widthMesh, heightMesh, param, image, sourceClip);
}

int ZGLPaintParameterContext::DrawImageList(unsigned count, const ZGLPaintParam* params,
                                            ZGLImageObject* const* images, const ZGLImageRect* sourceRects) {
  return DrawEachImage(count, params, images, sourceRects);
}

}  // namespace ZorvikGL

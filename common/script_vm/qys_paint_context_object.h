// QYSZorvik2::PaintContextObject: the script class "ZorvikGL::PaintContext",
// a volatile wrapper of an engine 2D painter (ZGLPaintContextInterface);
// PaintContextOwnerObject owns its painter, a new software ZGLPaintBuffer.
//
// The wrapper answers class questions for its painter, so the paint
// context natives, which cast "this" to ZGLPaintContextInterface, work on
// every script object whose engine object is a painter. An image script
// object attached as a painter's target hears of it: when the script
// deletes the image, the image detaches every painter that still paints
// into it, so no painter keeps a pointer to a deleted image.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_string.h"

namespace ZorvikGL {
class ZGLPaintContextInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API PaintContextObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(PaintContextObject, QYSVolatileObject)

 public:
  // Borrows painter (which outlives the wrapper).
  PaintContextObject(ZorvikGL::ZGLPaintContextInterface* painter, const char16_t* scriptClassName);
  PaintContextObject(const PaintContextObject&) = delete;
  PaintContextObject& operator=(const PaintContextObject&) = delete;
  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;
  ZorvikGL::ZGLPaintContextInterface* GetPainter() const { return m_pPainter; }

 protected:
  VKLObject* ForwardTarget() const;

  ZorvikGL::ZGLPaintContextInterface* m_pPainter;

 private:
  SSystem::SString m_scriptClassName;
};

class ZORVIK_API PaintContextOwnerObject : public PaintContextObject {
  VKL_DECLARE_RUNTIME_CLASS(PaintContextOwnerObject, PaintContextObject)

 public:
  // "ZorvikGL::PaintContext" over a new software painter.
  PaintContextOwnerObject();
  // Deletes the painter (which detaches its target first).
  ~PaintContextOwnerObject() override;
  const char* GetClassName() const override;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_PaintContext();
#define QYS_PAINT_CONTEXT_NATIVE(Name)                                   \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_PaintContext_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// () -> a new paint context over a new software painter.
QYS_PAINT_CONTEXT_NATIVE(NewContext);
// (this) -> the target image or z-buffer when it is a script object, else 0.
QYS_PAINT_CONTEXT_NATIVE(GetTargetImage);
QYS_PAINT_CONTEXT_NATIVE(GetTargetZBuffer);
// (this, 16-byte rectangle out) -> int.
QYS_PAINT_CONTEXT_NATIVE(GetViewPort);
// (this, image, z-buffer image, view rectangle) -> int.
QYS_PAINT_CONTEXT_NATIVE(AttachTargetImage);
QYS_PAINT_CONTEXT_NATIVE(DetachTargetImage);
// (this, 24-byte affine, transparency) -> int.
QYS_PAINT_CONTEXT_NATIVE(AppendTransformation);
QYS_PAINT_CONTEXT_NATIVE(SetTransformation);
// (this, 24-byte affine out) -> int.
QYS_PAINT_CONTEXT_NATIVE(CurrentAffine);
QYS_PAINT_CONTEXT_NATIVE(CurrentTransparency);
QYS_PAINT_CONTEXT_NATIVE(PushTransformation);
QYS_PAINT_CONTEXT_NATIVE(PopTransformation);
QYS_PAINT_CONTEXT_NATIVE(ResetTransformation);
// (this, int64 flags) -> acc unchanged.
QYS_PAINT_CONTEXT_NATIVE(SetPaintFlags);
QYS_PAINT_CONTEXT_NATIVE(GetPaintFlags);
// (this, argb, int64 flags) -> int.
QYS_PAINT_CONTEXT_NATIVE(FillClearTarget);
// (this, x, y, width, height, argb, double z, flags) -> int.
QYS_PAINT_CONTEXT_NATIVE(FillRectangle);
// (this, points, count, argb, double z, flags) -> int.
QYS_PAINT_CONTEXT_NATIVE(FillPolygon);
// (this, 56-byte paint parameters, image, source clip) -> int.
QYS_PAINT_CONTEXT_NATIVE(DrawImage);
// (this, destination mesh, source mesh, width, height, paint parameters,
// image, source clip) -> int; each mesh (width + 1) x (height + 1) points.
QYS_PAINT_CONTEXT_NATIVE(DrawMesh);
QYS_PAINT_CONTEXT_NATIVE(Flush);
QYS_PAINT_CONTEXT_NATIVE(Finish);
#undef QYS_PAINT_CONTEXT_NATIVE
}

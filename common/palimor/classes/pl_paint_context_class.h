// Palimor::PLPaintContextClass: the script class "PaintContext", a native
// object over any engine 2D painter (ZorvikGL::ZGLPaintContextInterface;
// "<init>" makes a ZGLPaintContext over a software paint buffer): target
// images, the transformation stack, paint flags, fills, thin lines, curves,
// image and mesh drawing. "PaintContext.PaintParam" is the plain script
// record that carries one image drawing's parameters.
//
// The images a script attaches as target and z-buffer are kept by the
// PaintContext object until it detaches them, attaches others or goes: the
// painter holds their pixels locked, so an image the script lets go of (or
// disposes) while it is attached must not die under the painter.
#pragma once

#include <vector>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_class.h"

namespace ZorvikGL {
class ZGLPaintContextInterface;
struct ZGLAffine;
struct ZGLPaintParam;
struct S2DVector;
}

namespace Palimor {

class ZORVIK_API PLPaintContextClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLPaintContextClass, RGenericNativeObjectClass)

 public:
  PLPaintContextClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, the nested "PaintParam", the constants, "<init>" and the
  // methods.
  void DefineMembers(PLContext* context) override;
  // Engine painters may stand for a PaintContext.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The this-check: the painter, or null after raising
  // "this が PaintContext ではありません".
  static ZorvikGL::ZGLPaintContextInterface* GetPaintContext(PLContext* context, PLObject* self);
  // Fills param (zeroed first) from a PaintParam object read by member
  // name; the affine and the vertices it names are copied into affine and
  // vertices, which param then points at. False, with param unusable, when
  // "countVertex" asks for more vertices than "pVertices" views.
  static bool ReadPaintParam(PLContext* context, ZorvikGL::ZGLPaintParam& param, ZorvikGL::ZGLAffine& affine,
                             std::vector<ZorvikGL::S2DVector>& vertices, PLObject* paintParam);

  class ZORVIK_API PaintParamClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(PaintParamClass, PLClass)

   public:
    PaintParamClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    // The instance template with the eight members in their order.
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakePaintContextClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

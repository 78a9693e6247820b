// Palimor::PLRenderContextClass: the script class "RenderContext", through
// which a script drives a 3D renderer (S3DRenderContextInterface): a 2D
// "PaintContext" (its base class) that is also a "RenderBuffer" (which it
// implements), with the 3D state of a frame: projection screen,
// perspective matrix, camera, parallax views, z clipping, lights, shadow
// maps, fog, several targets, the begin and end brackets of a 3D frame,
// the render device behind it and objects handed over for the frame. Its
// nested structures "RenderContext.Light" (64 bytes) and
// "RenderContext.ShadowMapInfo" (120 bytes) are the engine's records byte
// for byte.
//
// "<init>" makes a render context of the default renderer kind, which the
// script object owns; render contexts that a render device or a renderable
// sprite hands out are only referred to.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace ZorvikGL {
class S3DRenderContextInterface;
class ZGLPaintContextInterface;
}  // namespace ZorvikGL

namespace Palimor {

class ZORVIK_API PLRenderContextClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRenderContextClass, RGenericNativeObjectClass)

 public:
  class PLLightClass;
  class PLShadowMapInfoClass;

  static constexpr uint32_t kLightBytes = 64;
  static constexpr uint32_t kShadowMapInfoBytes = 120;

  PLRenderContextClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "PaintContext" as base class and "RenderBuffer" as interface, then the
  // class's own members.
  void Initialize(PLContext* context) override;
  // The template, the nested structures, the constants, "<init>" and the
  // members.
  void DefineMembers(PLContext* context) override;
  // Engine render contexts may stand for a RenderContext.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new RenderContext of the context's class referring to render (it
  // reads as empty once the render context goes), or null.
  static PLObject* NewBorrowedRenderContext(PLContext* context, ZorvikGL::ZGLPaintContextInterface* render);
};

class ZORVIK_API PLRenderContextClass::PLLightClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLLightClass, PLStructuredPointerClass)

 public:
  PLLightClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLRenderContextClass::PLShadowMapInfoClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLShadowMapInfoClass, PLStructuredPointerClass)

 public:
  PLShadowMapInfoClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeRenderContextClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

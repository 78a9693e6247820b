// Palimor::PLImageCompositionClass: the script classes "ImageComposition"
// (a native object owning a ZorvikGL::ZGLImageComposition: layered
// documents read, built and written by scripts) and
// "ImageComposition.Layer" (a native object over one layer, based on
// "Image", so every image method works on a layer's pixels). Layers that
// the methods hand out are borrowed: they fail the this-check once their
// composition is gone or has read a new document.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class ZGLImageComposition;
}

namespace Palimor {

class ZORVIK_API PLImageCompositionClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLImageCompositionClass, RGenericNativeObjectClass)

 public:
  PLImageCompositionClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, the nested "Layer", the constants, "<init>" and the
  // methods.
  void DefineMembers(PLContext* context) override;
  bool AcceptsEngineObject(VKLObject* object) override;

  // The this-check: the composition, or null after raising
  // "this が ImageComposition ではありません".
  static ZorvikGL::ZGLImageComposition* GetComposition(PLContext* context, PLObject* self);

  class ZORVIK_API LayerClass : public RGenericNativeObjectClass {
    VKL_DECLARE_RUNTIME_CLASS(LayerClass, RGenericNativeObjectClass)

   public:
    LayerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

    // "Image" as base class, then the members.
    void Initialize(PLContext* context) override;
    void DefineMembers(PLContext* context) override;
    bool AcceptsEngineObject(VKLObject* object) override;
  };
};

PLClass* MakeImageCompositionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

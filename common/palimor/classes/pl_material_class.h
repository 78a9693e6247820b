// Palimor::PLMaterialClass: the script class "Material", a native object
// over an engine S3DMaterial: its front and back surface attributes (copied
// to and from "SurfaceAttribute" bytes), the back-surface switch and five
// texture slots per side. It carries the texture-kind, shading and
// extended-shading constants of the flag words.
//
// A texture slot keeps its image without owning it: the script keeps the
// image alive while the material uses it.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class S3DMaterial;
}

namespace Palimor {

class ZORVIK_API PLMaterialClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMaterialClass, RGenericNativeObjectClass)

 public:
  PLMaterialClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, the constants, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine materials may stand for a Material.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new Material referring to material without owning it, or null.
  static PLObject* NewBorrowedMaterial(PLContext* context, ZorvikGL::S3DMaterial* material);
};

PLClass* MakeMaterialClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

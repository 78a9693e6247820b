// Palimor::PLTextureLibraryClass: the script class "TextureLibrary", a
// native object over an engine S3DTextureLibrary: images by id, with the
// library's parent and linked libraries behind its own entries. The library
// owns what it stores: "addTextureAs" stores a new reference image of the
// script's image (sharing its pixels), so the script's image may go.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLTextureLibraryClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLTextureLibraryClass, RGenericNativeObjectClass)

 public:
  PLTextureLibraryClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine texture libraries may stand for a TextureLibrary.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeTextureLibraryClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// Palimor::PLMaterialLibraryClass: the script class "MaterialLibrary", a
// native object over an engine S3DMaterialLibrary: materials by id, with
// the library's parent and linked libraries behind its own entries.
//
// "addMaterialAs" hands ownership over: a Material its script object owns
// moves into the library (the script object then refers to it weakly and
// reads as empty once the library drops it); a Material the script only
// refers to (one handed out by another library) is stored as a borrowed
// entry, which the library never deletes.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLMaterialLibraryClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMaterialLibraryClass, RGenericNativeObjectClass)

 public:
  PLMaterialLibraryClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine material libraries may stand for a MaterialLibrary.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeMaterialLibraryClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

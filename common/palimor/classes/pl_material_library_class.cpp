// The class "MaterialLibrary".
#include "common/palimor/classes/pl_material_library_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_material_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_smart_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"

namespace Palimor {

// Gives scripts a store of materials by id, backed by an engine S3DMaterialLibrary. Look-ups hand
// out borrowed materials that the library keeps. Adding either moves ownership into the library or
// stores a borrowed entry, as OwnsThroughHolder decides. Removal works by index on the library's
// own entries. DefineMembers connects the natives to the class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMaterialLibraryClass, "Palimor::PLMaterialLibraryClass", RGenericNativeObjectClass)

namespace MaterialLibraryNatives {

using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMaterialLibrary;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"MaterialLibrary";

S3DMaterialLibrary* ThisLibrary(PLContext* context, PLObject* self) {
  return CheckNativeThis<S3DMaterialLibrary>(context, self, kClassName);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    // The new library belongs to the script object, and with it the materials that are later moved
    // in.
    native->AttachNativeObject(new S3DMaterialLibrary);
  }
  return nullptr;
}

PLObject* GetMaterialAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterialLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  // Held in a local so that the characters passed to FindMaterial stay valid during the call.
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // The wrapper does not own the material, so adding it to a second library takes the borrowed
  // path in AddMaterialAs.
  return PLMaterialClass::NewBorrowedMaterial(context, library->FindMaterial(id.GetString()));
}

// A script object owns its engine object when its reference goes through an SSmartObject holder. A
// direct reference, or none at all, counts as not owning.
bool OwnsThroughHolder(PLNativeObject* native) {
  SSystem::SObject* target = native->GetEngineReferenceTarget();
  return target != nullptr && target->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass) != nullptr;
}

PLObject* AddMaterialAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterialLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  S3DMaterial* material = Class3D::MaterialArgument(arguments, 1);
  if (material == nullptr) {
    // Without a material the library is left as it was, and the script gets false rather than an
    // exception from here.
    return context->NewBoolean(false);
  }
  const SSystem::SString id = arguments.GetString(0);
  auto* native = vkl_cast<PLNativeObject>(arguments.GetObject(1));
  if (!OwnsThroughHolder(native)) {
    // Ownership stays where it is, so the material must outlive its entry in this library.
    return NewStatusResult(context, library->AddBorrowedMaterial(id.GetString(), material));
  }
  // Every copy of the script object shares the holder: taking the material
  // out leaves them empty, and the object given keeps a weak link to it.
  SSystem::SObject* taken = native->DetachNativeObject();
  // The link is restored before the library takes the material, so the script object can go on
  // using it after the call.
  native->ReferenceNativeObject(taken);
  return NewStatusResult(context, library->AddMaterial(id.GetString(), material));
}

PLObject* RemoveMaterialAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterialLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // Searches this library's own entries, so a material found through a parent or linked library is
  // not removed from there.
  const int index = library->FindOwnIndex(id.GetString());
  if (index >= 0) {
    library->RemoveMaterialAt(static_cast<unsigned>(index));
  }
  // An unknown id gives true as well: either way the library has no entry of its own to remove.
  return context->NewBoolean(true);
}

PLObject* RemoveAllMaterial(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  S3DMaterialLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  // Goes from the back, so no remaining entry changes its index: three entries go as 2, 1, 0. The
  // test also keeps count - 1 from being formed for an empty library.
  while (library->GetMaterialCount() > 0) {
    library->RemoveMaterialAt(library->GetMaterialCount() - 1);
  }
  return context->NewBoolean(true);
}

// The material defaults to null, and "addMaterialAs" called with an id alone therefore returns
// false.
const PLNativeMethod kMethods[] = {
    {u"getMaterialAs", u"Material", u"String id", &GetMaterialAs, Kind::constMethod, nullptr},
    {u"addMaterialAs", u"boolean", u"String id, Material material = null", &AddMaterialAs, Kind::method, nullptr},
    {u"removeMaterialAs", u"boolean", u"String id", &RemoveMaterialAs, Kind::method, nullptr},
    {u"removeAllMaterial", u"boolean", u"", &RemoveAllMaterial, Kind::method, nullptr},
};

}  // namespace MaterialLibraryNatives

void PLMaterialLibraryClass::DefineMembers(PLContext* context) {
  using namespace MaterialLibraryNatives;
  // No library is attached to the template; Construct gives each new instance its own.
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLMaterialLibraryClass::AcceptsEngineObject(VKLObject* object) {
  // Same rule as for materials: null and objects of other engine classes are refused.
  return object != nullptr && vkl_cast<ZorvikGL::S3DMaterialLibrary>(object) != nullptr;
}

PLClass* MakeMaterialLibraryClass(PLClass* classClass, const char16_t* name) {
  return new PLMaterialLibraryClass(classClass, name);
}

}  // namespace Palimor

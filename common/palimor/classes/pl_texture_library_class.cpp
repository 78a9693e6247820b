// The class "TextureLibrary".
#include "common/palimor/classes/pl_texture_library_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLTextureLibraryClass, "Palimor::PLTextureLibraryClass", RGenericNativeObjectClass)

namespace TextureLibraryNatives {

using ZorvikGL::S3DTextureLibrary;
using ZorvikGL::ZGLImageObject;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"TextureLibrary";

S3DTextureLibrary* ThisLibrary(PLContext* context, PLObject* self) {
  return CheckNativeThis<S3DTextureLibrary>(context, self, kClassName);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    native->AttachNativeObject(new S3DTextureLibrary);
  }
  return nullptr;
}

PLObject* GetTextureAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DTextureLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return Class3D::NewBorrowedObject(context, u"Image", library->GetTexture(id.GetString(), false));
}

PLObject* AddTextureAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DTextureLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  ZGLImageObject* image = Class3D::ImageArgument(arguments, 1);
  ZGLImageObject* reference = image != nullptr ? image->NewReference(nullptr, -1, ZorvikGL::stereoRight) : nullptr;
  if (reference == nullptr) {
    return context->NewBoolean(false);
  }
  const SSystem::SString id = arguments.GetString(0);
  return NewStatusResult(context, library->AddTexture(id.GetString(), reference));
}

PLObject* RemoveTextureAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DTextureLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  const int index = library->FindOwnIndex(id.GetString());
  if (index >= 0) {
    library->RemoveTextureAt(static_cast<unsigned>(index));
  }
  return context->NewBoolean(true);
}

PLObject* RemoveAllTexture(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  S3DTextureLibrary* library = ThisLibrary(context, self);
  if (library == nullptr) {
    return nullptr;
  }
  while (library->GetOwnTextureCount() > 0) {
    library->RemoveTextureAt(library->GetOwnTextureCount() - 1);
  }
  return context->NewBoolean(true);
}

const PLNativeMethod kMethods[] = {
    {u"getTextureAs", u"Image", u"String id", &GetTextureAs, Kind::constMethod, nullptr},
    {u"addTextureAs", u"boolean", u"String id, Image texture = null", &AddTextureAs, Kind::method, nullptr},
    {u"removeTextureAs", u"boolean", u"String id", &RemoveTextureAs, Kind::method, nullptr},
    {u"removeAllTexture", u"boolean", u"", &RemoveAllTexture, Kind::method, nullptr},
};

}  // namespace TextureLibraryNatives

void PLTextureLibraryClass::DefineMembers(PLContext* context) {
  using namespace TextureLibraryNatives;
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLTextureLibraryClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DTextureLibrary>(object) != nullptr;
}

PLClass* MakeTextureLibraryClass(PLClass* classClass, const char16_t* name) {
  return new PLTextureLibraryClass(classClass, name);
}

}  // namespace Palimor

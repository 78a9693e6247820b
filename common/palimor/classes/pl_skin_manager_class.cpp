// The class "SkinManager".
#include "common/palimor/classes/pl_skin_manager_class.h"

#include <iterator>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_text_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"

namespace Palimor {

// Backs the script class with natives that unwrap the engine skin manager from the script object,
// call it, and turn the outcome into a boolean, a wrapper object or null. DefineMembers ties this
// together by installing the template, the constructor that creates the engine object, and the
// method table. Both loading methods end in ReadResult, which clears the manager when the engine
// reports a nonzero status. The getters differ in ownership: an image stays with the manager, a
// formed page passes to its new script object, and a text style is written into a fresh script
// object.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSkinManagerClass, "Palimor::PLSkinManagerClass", RGenericNativeObjectClass)

namespace SkinManagerNatives {

using ZorvikGL::ZGLSkinManager;

constexpr const char16_t* kClassName = u"SkinManager";

#define SKIN_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// Null means self yields no engine manager, so the natives below test the result before they touch
// the skin and then return null themselves.
ZGLSkinManager* GetSkin(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSkinManager>(context, self, kClassName);
}

// A skin that could not be read leaves nothing of itself: what was stored
// before the fault goes too.
PLObject* ReadResult(PLContext* context, ZGLSkinManager* skin, int status) {
  // Zero is success. RemoveSkinResource is told nothing that separates this load from an earlier
  // one, so do not count on a previously loaded skin outliving a failed load.
  if (status != 0) {
    skin->RemoveSkinResource();
  }
  return NewStatusResult(context, status);
}

SKIN_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(static_cast<ZorvikGL::ZGLObject*>(new ZGLSkinManager));
  }
  return nullptr;
}

SKIN_NATIVE(LoadSkinFile) {
  ZGLSkinManager* skin = GetSkin(context, self);
  if (skin == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const SSystem::SString path = arguments.GetString(0);
  // An empty path or a policy refusal ends here, before the engine is called. It bypasses
  // ReadResult, so the script gets false but whatever the manager already held stays.
  if (path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), false, "SkinManager.loadSkinFile")) {
    return context->NewBoolean(false);
  }
  return ReadResult(context, skin, skin->ReadSkinFile(path.GetString(), arguments.GetTruth(1)));
}

SKIN_NATIVE(ReadSkinFile) {
  ZGLSkinManager* skin = GetSkin(context, self);
  if (skin == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  // One native serves both the InputStream and the RandomAccessFile overload, so the test is
  // whether the argument yields a file interface. If it does not, an error is raised instead of
  // returning false.
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(arguments.Get(0));
  if (file == nullptr) {
    return RaiseNative(context, u"SkinManager.readSkinFile の引数が InputStream ではありません");
  }
  return ReadResult(context, skin, skin->ReadSkinFile(file, arguments.GetCount() >= 2 && arguments.GetTruth(1)));
}

SKIN_NATIVE(CleanupResource) {
  if (ZGLSkinManager* skin = GetSkin(context, self)) {
    skin->CleanupResource();
  }
  return nullptr;
}

SKIN_NATIVE(RemoveSkinResource) {
  if (ZGLSkinManager* skin = GetSkin(context, self)) {
    skin->RemoveSkinResource();
  }
  return nullptr;
}

// The manager keeps owning the image: the script object only refers to it.
SKIN_NATIVE(GetImageAs) {
  ZGLSkinManager* skin = GetSkin(context, self);
  if (skin == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return PLSkinManagerClass::NewReferencedImage(context, skin->GetImage(id.GetString()));
}

SKIN_NATIVE(GetTextStyleAs) {
  ZGLSkinManager* skin = GetSkin(context, self);
  if (skin == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // An id without a declared style gives null, not a style filled with defaults. A declared one is
  // parsed into a local record first and then written member by member to the script object.
  SSystem::SXMLDocument* element = skin->GetDeclaredStyle(id.GetString());
  if (element == nullptr) {
    return nullptr;
  }
  ZorvikGL::ZGLSpriteText::TextStyle style;
  SSystem::SString face;
  style.ReadXML(face, element);
  PLObject* object = context->NewInstanceByName(u"TextSprite.TextStyle");
  PLTextSpriteClass::WriteTextStyle(context, object, style);
  return object;
}

SKIN_NATIVE(CreateFormedPage) {
  ZGLSkinManager* skin = GetSkin(context, self);
  if (skin == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return PLSkinManagerClass::NewOwnedSprite(context, skin->CreateFormedPage(id.GetString()));
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// A null return type marks a method without a result. The two readSkinFile rows differ only in the
// declared type of the first parameter and share one native.
const PLNativeMethod kMethods[] = {
    {u"loadSkinFile", u"boolean", u"String file, boolean fStaticRsrc = false", &LoadSkinFile, kMethod, nullptr},
    {u"readSkinFile", u"boolean", u"InputStream is, boolean fStaticRsrc = false", &ReadSkinFile, kMethod, nullptr},
    {u"readSkinFile", u"boolean", u"RandomAccessFile raf, boolean fStaticRsrc = false", &ReadSkinFile, kMethod,
     nullptr},
    {u"cleanupResource", nullptr, u"", &CleanupResource, kMethod, nullptr},
    {u"removeSkinResource", nullptr, u"", &RemoveSkinResource, kMethod, nullptr},
    {u"getImageAs", u"Image", u"String id", &GetImageAs, kConst, nullptr},
    {u"getTextStyleAs", u"TextSprite.TextStyle", u"String id", &GetTextStyleAs, kConst, nullptr},
    {u"createFormedPage", u"Sprite", u"String id", &CreateFormedPage, kMethod, nullptr},
};

}  // namespace SkinManagerNatives

PLObject* PLSkinManagerClass::NewOwnedSprite(PLContext* context, ZorvikGL::ZGLSprite* sprite) {
  if (sprite == nullptr) {
    return nullptr;
  }
  PLClass* type = PLSpriteClass::FindBorrowedClass(context, sprite);
  if (type == nullptr) {
    // The sprite belongs to this function from entry on. With no script class to wrap it, no one
    // else would free it, so callers must not touch the pointer after the call.
    delete sprite;
    return nullptr;
  }
  auto* native = new PLNativeObject(type);
  native->AttachNativeObject(sprite);
  return native;
}

// Giving the image to the constructor makes a mere reference, where NewOwnedSprite uses
// AttachNativeObject to hand over ownership. On a null result there is nothing to free.
PLObject* PLSkinManagerClass::NewReferencedImage(PLContext* context, ZorvikGL::ZGLImageObject* image) {
  PLClass* type = image != nullptr ? context->FindClass(u"Image") : nullptr;
  return type != nullptr ? new PLNativeObject(type, image) : nullptr;
}

void PLSkinManagerClass::DefineMembers(PLContext* context) {
  using namespace SkinManagerNatives;
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLSkinManagerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSkinManager::m_RuntimeClass) != nullptr;
}

PLClass* MakeSkinManagerClass(PLClass* classClass, const char16_t* name) {
  return new PLSkinManagerClass(classClass, name);
}

}  // namespace Palimor

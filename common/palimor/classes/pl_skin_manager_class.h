// Palimor::PLSkinManagerClass: the script class "SkinManager", a native
// object that owns an engine ZGLSkinManager: a skin archive read from a path
// the machine's policy lets scripts read, or from a script stream, and the
// formed pages, images and text styles built from it. Skins are outside
// input: a damaged one reads as false and leaves no part of itself behind.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class ZGLImageObject;
class ZGLSprite;
}

namespace Palimor {

class ZORVIK_API PLSkinManagerClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSkinManagerClass, RGenericNativeObjectClass)

 public:
  PLSkinManagerClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Engine skin managers (and derived kinds) may stand for a SkinManager.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new owning wrapper of a sprite the script gets to own, of the class
  // its engine kind names; null for a null sprite.
  static PLObject* NewOwnedSprite(PLContext* context, ZorvikGL::ZGLSprite* sprite);
  // A new "Image" that refers to an image its manager or parser keeps
  // owning (it fails its checks once they drop it); null for none.
  static PLObject* NewReferencedImage(PLContext* context, ZorvikGL::ZGLImageObject* image);
};

PLClass* MakeSkinManagerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

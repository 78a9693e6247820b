// Palimor::PLSpriteClass: the script class "Sprite", a native object over an
// engine ZGLSprite. "new Sprite()" owns a new engine sprite (deleted with the
// script object's last holder); sprites found in the tree (parent, children,
// hit tests, ID paths) come back as weak wrappers of the class their engine
// sprite names, which fail their this-check once the engine sprite is gone.
// The tree holds children weakly: a child lives as long as its script object.
//
// Its nested class "Sprite.Parameter" mirrors the engine's parameter block
// member by member.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_class.h"

namespace ZorvikGL {
class ZGLSprite;
struct ZGLRect;
}

namespace Palimor {

class ZORVIK_API PLSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteClass, RGenericNativeObjectClass)

 public:
  PLSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite.Parameter", the constants, "<init>", then the methods in order.
  void DefineMembers(PLContext* context) override;
  // Engine sprites (and sprites of derived kinds) may stand for a Sprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The check of `this`: its sprite, or null after raising the null-pointer
  // text (NullPointerException) for a null `this` and
  // "this が Sprite ではありません" otherwise.
  static ZorvikGL::ZGLSprite* GetSprite(PLContext* context, PLObject* self);
  // The sprite a script value stands for (dereferenced, an owning holder
  // unwrapped), or null; nothing is raised.
  static ZorvikGL::ZGLSprite* GetSpriteArg(PLObject* value);
  // A new weak wrapper of sprite of the class its type name names ("Sprite"
  // when the context has no class of that name); null for a null sprite.
  static PLObject* NewBorrowedSprite(PLContext* context, ZorvikGL::ZGLSprite* sprite);
  // The class of that wrapper (borrowed), or null.
  static PLClass* FindBorrowedClass(PLContext* context, ZorvikGL::ZGLSprite* sprite);

  // A new Rect of an inclusive engine rectangle (w and h one more than the
  // spans).
  static PLObject* NewRectangleResult(PLContext* context, const ZorvikGL::ZGLRect& rect);

  class ZORVIK_API ParameterClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ParameterClass, PLClass)

   public:
    ParameterClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

// The image, buffer, widget, ID-path, capture and focus methods, in their
// order (pl_sprite_widget_methods.cpp).
void DefineSpriteWidgetMethods(PLContext* context, PLClass* type);

PLClass* MakeSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

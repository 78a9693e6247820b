// Palimor::PLRectangleSpriteClass: the script class "RectangleSprite", a
// Sprite that owns an engine ZGLSpriteRectangle and shows a filled
// rectangle of one size and colour. Its nested structure class
// "RectangleSprite.RectStyle" holds size (Size) and color (int), laid out as
// the engine's 12-byte rectangle style.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLRectangleSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRectangleSpriteClass, RGenericNativeObjectClass)

 public:
  PLRectangleSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // "RectangleSprite.RectStyle", "<init>", then the methods in order.
  void DefineMembers(PLContext* context) override;
  // Only engine rectangle sprites may stand for a RectangleSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  class ZORVIK_API RectStyleClass : public PLStructuredPointerClass {
    VKL_DECLARE_RUNTIME_CLASS(RectStyleClass, PLStructuredPointerClass)

   public:
    RectStyleClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeRectangleSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

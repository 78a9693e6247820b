// Palimor::PLTextSpriteClass: the script class "TextSprite", a Sprite that
// owns an engine ZGLSpriteText and shows one text in one text style. Its
// nested class "TextSprite.TextStyle" is a plain object (boxAlign, font,
// context, decoration) converted member by member to and from the engine's
// text-style record; the conversions serve every class that takes a text
// style.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace Palimor {

class ZORVIK_API PLTextSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLTextSpriteClass, RGenericNativeObjectClass)

 public:
  PLTextSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // "TextSprite.TextStyle", the constants, "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Only engine text sprites may stand for a TextSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  class ZORVIK_API TextStyleClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(TextStyleClass, PLClass)

   public:
    TextStyleClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  // The texts a read text style points into; they must outlive its use.
  struct TextStorage {
    SSystem::SString face;
    SSystem::SString prohibition;
  };
  // style's fields into a TextStyle object's members (absent members are
  // skipped, what a setter raises is dropped).
  static void WriteTextStyle(PLContext* context, PLObject* object, const ZorvikGL::ZGLSpriteText::TextStyle& style);
  // A TextStyle object's members over style; an absent or null member
  // keeps its part. The texts go to storage.
  static void ReadTextStyle(PLContext* context, PLObject* object, ZorvikGL::ZGLSpriteText::TextStyle& style,
                            TextStorage& storage);
};

PLClass* MakeTextSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

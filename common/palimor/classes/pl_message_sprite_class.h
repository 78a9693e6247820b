// Palimor::PLMessageSpriteClass: the script class "MessageSprite", a Sprite
// that owns an engine ZGLSpriteMessage, which lays out plain text and
// message markup and reveals it character by character. Its nested plain
// class "MessageSprite.ViewActionStyle" carries the animation each revealed
// character starts with (time per character, fade, move, zoom, rotation).
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_class.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"

namespace Palimor {

class ZORVIK_API PLMessageSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMessageSpriteClass, RGenericNativeObjectClass)

 public:
  PLMessageSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // "ViewActionStyle", "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Only engine message sprites may stand for a MessageSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new ViewActionStyle filled from style; null after raising when none
  // can be made.
  static PLObject* ExportViewActionStyle(PLContext* context, const ZorvikGL::ZGLSpriteMessage::ViewActionStyle& style);
  // The record an object describes: every member it lacks takes the record's
  // default, not what a sprite held before.
  static ZorvikGL::ZGLSpriteMessage::ViewActionStyle ImportViewActionStyle(PLContext* context, PLObject* object);

  class ZORVIK_API ViewActionStyleClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ViewActionStyleClass, PLClass)

   public:
    ViewActionStyleClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeMessageSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// Palimor::PLButtonSpriteClass: the script class "ButtonSprite", a Sprite
// that owns an engine ZGLSpriteButton: buttons built from images, a text
// style or a plain size, their whole style read and replaced through the
// plain object "ButtonSprite.ButtonStyle", and their events heard by a
// script subclass of "ButtonSprite.Listener".
//
// The engine button owns the listener it is given, while a script Listener
// lives as long as the script holds it. So the button is handed a small
// link of its own that refers to the Listener weakly: a Listener the script
// lets go of hears no more, and nothing the button deletes is a script
// object. Handlers run without the sprite lock, as every sprite listener's.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/classes/pl_text_sprite_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLButtonSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLButtonSpriteClass, RGenericNativeObjectClass)

 public:
  PLButtonSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // "ButtonStyle", "Listener", the constants, "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Only engine buttons may stand for a ButtonSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new ButtonStyle object filled from style; null when none can be made.
  static PLObject* ExportButtonStyle(PLContext* context, const ZorvikGL::ZGLSpriteButton::ButtonStyle& style);
  // A ButtonStyle object's members over a default style; what is missing
  // keeps the default. The texts of the text styles go to storage (one per
  // status slot), which must outlive the style's use.
  static void ImportButtonStyle(PLContext* context, PLObject* object, ZorvikGL::ZGLSpriteButton::ButtonStyle& style,
                                PLTextSpriteClass::TextStorage* storage);

  class ZORVIK_API ButtonStyleClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ButtonStyleClass, PLClass)

   public:
    ButtonStyleClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  // A script object and an engine button listener at once; its handlers
  // are the script class's "onButtonPushed", "onChangedButtonStatus" and
  // "onBeginDrag".
  class ZORVIK_API Listener : public PLGenericObject, public ZorvikGL::ZGLSpriteButtonListener {
    VKL_DECLARE_RUNTIME_CLASS(Listener, PLGenericObject, ZorvikGL::ZGLSpriteButtonListener)

   public:
    using PLGenericObject::operator new;
    using PLGenericObject::operator delete;

    Listener(PLClass* owner, PLVirtualMachine* machine)
        : PLGenericObject(owner, typeGenericObject), m_pMachine(machine) {}

    bool OnButtonPushed(ZorvikGL::ZGLSpriteButton* button, bool repeat) override;
    void OnChangedButtonStatus(ZorvikGL::ZGLSpriteButton* button) override;
    void OnBeginDrag(ZorvikGL::ZGLSpriteButton* button, double x, double y) override;

    // The listener a script value stands for (dereferenced), or null.
    static Listener* FromValue(PLObject* value);

   protected:
    PLGenericObject* NewEmptyCopy(PLContext* context) override;

   private:
    PLVirtualMachine* m_pMachine;  // not referenced: the machine outlives its objects
  };

  class ZORVIK_API ListenerClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ListenerClass, PLClass)

   public:
    ListenerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeButtonSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

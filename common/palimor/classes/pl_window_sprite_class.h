// Palimor::PLWindowSpriteClass: the script class "WindowSprite", a Sprite
// that owns an engine ZGLWindowSprite and so is at once the root of a
// sprite tree and the window (or display) that shows it. It implements
// "Window"; its nested classes are the frame-update record
// "WindowSprite.UpdateParameter" (32 bytes, the engine's own layout) and
// "WindowSprite.Stereo3D", the names of the stereo display methods.
//
// Script Runnables posted to the window's UI thread or rendering loop run in
// a fresh context of the poster's machine with no current thread. One that a
// close flushes out of the window's queues is released there without
// running: its window is gone or going.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace ZorvikGL {
class ZGLWindowSprite;
}

namespace Palimor {

class ZORVIK_API PLWindowSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLWindowSpriteClass, RGenericNativeObjectClass)

 public:
  PLWindowSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, "Window" as interface, then the members.
  void Initialize(PLContext* context) override;
  // The nested classes, the constants, "<init>", then the methods in order.
  void DefineMembers(PLContext* context) override;
  // Engine window sprites (and derived kinds) may stand for a WindowSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The engine window sprite a script value stands for, or null; nothing
  // is raised.
  static ZorvikGL::ZGLWindowSprite* GetWindowSpriteArg(PLObject* value);

  class ZORVIK_API UpdateParameterClass : public PLStructuredPointerClass {
    VKL_DECLARE_RUNTIME_CLASS(UpdateParameterClass, PLStructuredPointerClass)

   public:
    UpdateParameterClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  class ZORVIK_API Stereo3DClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(Stereo3DClass, PLClass)

   public:
    Stereo3DClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeWindowSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

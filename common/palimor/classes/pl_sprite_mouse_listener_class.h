// Palimor::PLSpriteMouseListenerClass: the script class
// "SpriteMouseListener". Its objects (PLSpriteMouseListener) are script
// objects and engine mouse-state listeners at once: a sprite they are
// attached to (Sprite.attachMouseListener) hands them its mouse events,
// which keep the state of each pointer and run the script handler of the
// event ("onMouseMove", "onLButtonDown", "afterRButtonUp", ...) by name.
// Sprites hold listeners weakly: one the script lets go of hears no more.
#pragma once

#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLSpriteMouseListener : public PLGenericObject, public ZorvikGL::ZGLSpriteMouseStateListener {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteMouseListener, PLGenericObject, ZorvikGL::ZGLSpriteMouseStateListener)

 public:
  // Both bases bring the engine heap's operators; the script object's are
  // the ones that make and free it.
  using PLGenericObject::operator new;
  using PLGenericObject::operator delete;
  // Run-time class questions answer for the engine listener too.

  using ZGLSprite = ZorvikGL::ZGLSprite;

  PLSpriteMouseListener(PLClass* owner, PLVirtualMachine* machine)
      : PLGenericObject(owner, typeGenericObject), m_pMachine(machine) {}

  // The pointer state is kept first, then the handler runs.
  bool OnMouseMove(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  void OnMouseLeave(ZGLSprite* sprite, uint64_t nFlags, uint64_t nExtra) override;
  bool OnMouseWheel(ZGLSprite* sprite, int zDelta, double xPos, double yPos, uint64_t nFlags,
                    uint64_t nExtra) override;
  bool OnLButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnLButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnLButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnRButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnRButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnRButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnMButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnMButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnMButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterLButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterLButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterLButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterRButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterRButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterRButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterMButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterMButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool AfterMButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;

  // The listener a script value stands for (dereferenced), or null.
  static PLSpriteMouseListener* FromValue(PLObject* value);

 protected:
  PLGenericObject* NewEmptyCopy(PLContext* context) override;

 private:
  // The handler name with the sprite, x, y and the flags.
  bool CallPointHandler(const char16_t* name, ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags);

  PLVirtualMachine* m_pMachine;  // not referenced: the machine outlives its objects
  PLKeptHandlerArguments m_arguments;  // x, y, the flags (a wheel's delta first)
};

class ZORVIK_API PLSpriteMouseListenerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteMouseListenerClass, PLClass)

 public:
  PLSpriteMouseListenerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeSpriteMouseListenerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

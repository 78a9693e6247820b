// Palimor::PLSpriteTimerClass: the script class "SpriteTimer". Its objects
// (PLSpriteTimer) are script objects and engine sprite timers at once: a
// sprite that lists one (Sprite.addTimer) ticks it each frame, which runs
// the script's "onTimer" with the sprite and the elapsed milliseconds; a
// true answer takes the timer off that sprite. Sprites list timers weakly:
// a timer the script lets go of stops.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLSpriteTimer : public PLGenericObject, public ZorvikGL::ZGLSpriteTimer {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteTimer, PLGenericObject, ZorvikGL::ZGLSpriteTimer)

 public:
  // Both bases bring the engine heap's operators; the script object's are
  // the ones that make and free it.
  using PLGenericObject::operator new;
  using PLGenericObject::operator delete;
  // Run-time class questions answer for the engine listener too.

  PLSpriteTimer(PLClass* owner, PLVirtualMachine* machine)
      : PLGenericObject(owner, typeGenericObject), m_pMachine(machine) {}

  bool OnTimer(ZorvikGL::ZGLSprite* sprite, int msecPast) override;

  // The timer a script value stands for (dereferenced), or null.
  static PLSpriteTimer* FromValue(PLObject* value);

 protected:
  PLGenericObject* NewEmptyCopy(PLContext* context) override;

 private:
  PLVirtualMachine* m_pMachine;  // not referenced: the machine outlives its objects
};

class ZORVIK_API PLSpriteTimerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteTimerClass, PLClass)

 public:
  PLSpriteTimerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeSpriteTimerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// The class "SpriteTimer" and its objects.
#include "common/palimor/classes/pl_sprite_timer_class.h"

#include <iterator>

#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Makes engine timer ticks on a sprite run the script method onTimer and hands its truth value
// back to the engine, which takes the timer off the sprite on true. A timer without a script
// onTimer answers false and so stays listed.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteTimer, "Palimor::PLSpriteTimer", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteTimerClass, "Palimor::PLSpriteTimerClass", PLClass)

bool PLSpriteTimer::OnTimer(ZorvikGL::ZGLSprite* sprite, int msecPast) {
  return CallSpriteHandler({m_pMachine, this, sprite, u"onTimer", [msecPast](PLContext* context, PLObject** args) {
                              // No kept arguments are passed, so each tick makes a new Integer and
                              // a handler may hold on to it.
                              args[0] = context->NewInteger(msecPast, integerInt32);
                              return 1;
                            }, nullptr});
}

PLSpriteTimer* PLSpriteTimer::FromValue(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return target != nullptr ? static_cast<PLSpriteTimer*>(target->DynamicCast(&m_RuntimeClass)) : nullptr;
}

PLGenericObject* PLSpriteTimer::NewEmptyCopy(PLContext* context) {
  // Only class and machine carry over; without a context the copy uses this timer's machine.
  return new PLSpriteTimer(m_pClass, context != nullptr ? context->GetMachine() : m_pMachine);
}

void PLSpriteTimerClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLSpriteTimer(this, context->GetMachine()));
  // Declared for scripts to override: a timer without its own onTimer is
  // ticked and stays.
  static const PLNativeMethod kMethods[] = {
      {u"onTimer", u"boolean", u"Sprite sprite, int msecPast", nullptr, PLNativeMethodKind::method, nullptr},
  };
  // The table is static, so the rows outlive this call.
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

PLClass* MakeSpriteTimerClass(PLClass* classClass, const char16_t* name) {
  return new PLSpriteTimerClass(classClass, name);
}

}  // namespace Palimor

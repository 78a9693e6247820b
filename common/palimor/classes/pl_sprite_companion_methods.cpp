// The methods of "Sprite" that give the engine sprite its companions: the
// animated image, the off-screen buffer, actions, timers and the mouse and
// key listeners. Timers and listeners stay the script's (the sprite refers
// to them weakly); an action added becomes the sprite's.
#include "common/palimor/classes/pl_sprite_companion_methods.h"

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_sprite_action_class.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_sprite_key_listener_class.h"
#include "common/palimor/classes/pl_sprite_mouse_listener_class.h"
#include "common/palimor/classes/pl_sprite_timer_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"

namespace Palimor::SpriteCompanionNatives {

using ZorvikGL::ZGLSprite;

// --- image and animation

SPRITE_COMPANION_NATIVE(LoadImage) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  if (!IsNativePathAllowed(context, path.GetString(), false, "Sprite.loadImage")) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, sprite->LoadImage(path.GetString()));
}

SPRITE_COMPANION_NATIVE(AttachAnimation) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->AttachAnimation(PLImageClass::GetImageObjectArg(PLArguments(args, count).Get(0)), nullptr);
  }
  return nullptr;
}

// beginAnimation (restart true) and setLoopAnimation: the loop settings,
// and for a restart the start frame and pass duration; nothing without an
// animated image.
template <bool restart>
SPRITE_COMPANION_NATIVE(SetAnimation) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  auto* animator = sprite != nullptr ? vkl_cast<ZorvikGL::ZGLSpriteAnimator>(sprite->GetImager()) : nullptr;
  if (animator == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  animator->m_nLoopCount = arguments.GetInt(0, -1);
  animator->m_nLoopStart = static_cast<uint32_t>(arguments.GetInt(1));
  animator->m_nLoopEnd = static_cast<uint32_t>(arguments.GetInt(2));
  if (restart) {
    animator->m_nPosition = static_cast<uint32_t>(arguments.GetInt(3));
    animator->m_msecPass = static_cast<uint32_t>(arguments.GetInt(4));
    animator->m_msecAccumulated = 0;
  }
  return nullptr;
}

// --- buffer and images by ID path

SPRITE_COMPANION_NATIVE(CreateBuffer) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const PLArguments a(args, count);
  return NewStatusResult(context, sprite->CreateBuffer(a.GetInt(0), a.GetInt(1), static_cast<uint32_t>(a.GetInt(2)),
                                                       static_cast<uint32_t>(a.GetInt(3, 32)),
                                                       static_cast<uint64_t>(a.GetLong(4)), a.GetTruth(5),
                                                       a.GetTruth(6), 1));
}

SPRITE_COMPANION_NATIVE(SetSpriteImage) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  auto* formed = sprite != nullptr ? vkl_cast<ZorvikGL::ZGLSpriteFormed>(sprite) : nullptr;
  if (formed != nullptr) {
    const PLArguments arguments(args, count);
    formed->SetSpriteImage(arguments.GetString(0).GetString(), arguments.GetString(1).GetString());
  }
  return nullptr;
}

// --- actions

// The x and y members of a vector argument, or false for an absent one.
bool ReadVectorArgument(PLContext* context, PLObject* argument, ZorvikGL::ZGLDoublePoint& point) {
  PLObject* vector = argument != nullptr ? argument->Dereference() : nullptr;
  if (vector == nullptr) {
    return false;
  }
  point = {Structure2D::GetRealMember(context, vector, u"x"), Structure2D::GetRealMember(context, vector, u"y")};
  return true;
}

SPRITE_COMPANION_NATIVE(SetActionLinearTo) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const PLArguments a(args, count);
  ZorvikGL::ZGLDoublePoint position = {0.0, 0.0};
  ZorvikGL::ZGLDoublePoint zoom = {0.0, 0.0};
  const bool hasPosition = ReadVectorArgument(context, a.Get(2), position);
  const bool hasZoom = ReadVectorArgument(context, a.Get(3), zoom);
  // Held until the wrapper refers to the action: the frame update may end
  // and delete it as soon as the lock is free.
  if (sprite->Lock(SSystem::WAIT_INFINITE) != 0) {
    return nullptr;
  }
  ZGLSprite::Action* action =
      sprite->SetActionLinearTo(static_cast<uint32_t>(a.GetInt(0)), a.GetInt(1), hasPosition ? &position : nullptr,
                                hasZoom ? &zoom : nullptr, a.GetReal(4), a.GetReal(5));
  PLClass* type = action != nullptr ? context->FindClass(u"SpriteAction") : nullptr;
  PLObject* result = type != nullptr ? new PLSpriteActionClass::ActionObject(type, action) : nullptr;
  if (result != nullptr) {
    PLSpriteActionClass::SetOwner(context, result, sprite);
  }
  sprite->Unlock();
  return result;
}

// The native object of a SpriteAction argument that owns its action, or
// null: an object that only refers to an action (one a sprite already owns)
// cannot hand it on.
PLNativeObject* OwningActionObject(PLObject* argument) {
  PLObject* target = argument != nullptr ? argument->Dereference() : nullptr;
  auto* native = target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLNativeObject>(target) : nullptr;
  if (native == nullptr) {
    return nullptr;
  }
  SSystem::SObject* engine = native->GetEngineObject();
  const bool owned = engine != nullptr && native->GetEngineReferenceTarget() != engine;
  return owned && vkl_cast<ZGLSprite::Action>(engine) != nullptr ? native : nullptr;
}

SPRITE_COMPANION_NATIVE(AddAction) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  PLNativeObject* native = sprite != nullptr ? OwningActionObject(PLArguments(args, count).Get(0)) : nullptr;
  if (native == nullptr) {
    return nullptr;
  }
  // Taken out of the holder the script objects share: none of them owns it
  // from now on, and this one refers to it where the sprite keeps it.
  SSystem::SObject* taken = native->DetachNativeObject();
  auto* action = taken != nullptr ? vkl_cast<ZGLSprite::Action>(taken) : nullptr;
  if (action == nullptr) {
    delete taken;
    return nullptr;
  }
  native->ReferenceNativeObject(action);
  PLSpriteActionClass::SetOwner(context, native, sprite);
  sprite->AddAction(action);
  return nullptr;
}

// --- timers and listeners

template <bool add>
SPRITE_COMPANION_NATIVE(ChangeTimer) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  PLSpriteTimer* timer = sprite != nullptr ? PLSpriteTimer::FromValue(PLArguments(args, count).Get(0)) : nullptr;
  if (timer != nullptr) {
    add ? sprite->AddTimer(timer) : sprite->RemoveTimer(timer);
  }
  return nullptr;
}

// attach (true) and detach of the mouse (Listener = PLSpriteMouseListener)
// or key listener, under the sprite lock; a detach only takes the current
// listener off.
template <typename Listener, typename Engine, Engine* (ZGLSprite::*get)() const, void (ZGLSprite::*set)(Engine*),
          bool attach>
SPRITE_COMPANION_NATIVE(ChangeListener) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  Listener* listener = sprite != nullptr ? Listener::FromValue(PLArguments(args, count).Get(0)) : nullptr;
  if (listener == nullptr || sprite->Lock(SSystem::WAIT_INFINITE) != 0) {
    return nullptr;
  }
  if (attach) {
    (sprite->*set)(listener);
  } else if ((sprite->*get)() == static_cast<Engine*>(listener)) {
    (sprite->*set)(nullptr);
  }
  sprite->Unlock();
  return nullptr;
}

using ZorvikGL::ZGLSpriteKeyListener;
using ZorvikGL::ZGLSpriteMouseListener;
template <bool attach>
constexpr auto kMouseListenerChange = &ChangeListener<PLSpriteMouseListener, ZGLSpriteMouseListener,
                                                      &ZGLSprite::GetMouseListener, &ZGLSprite::SetMouseListener, attach>;
template <bool attach>
constexpr auto kKeyListenerChange = &ChangeListener<PLSpriteKeyListener, ZGLSpriteKeyListener,
                                                    &ZGLSprite::GetKeyListener, &ZGLSprite::SetKeyListener, attach>;

#define SPRITE_COMPANION_FORWARD(name, callback) \
  SPRITE_COMPANION_NATIVE(name) { return callback(context, 0, self, args, count); }
SPRITE_COMPANION_FORWARD(BeginAnimation, SetAnimation<true>)
SPRITE_COMPANION_FORWARD(SetLoopAnimation, SetAnimation<false>)
SPRITE_COMPANION_FORWARD(AddTimer, ChangeTimer<true>)
SPRITE_COMPANION_FORWARD(RemoveTimer, ChangeTimer<false>)
SPRITE_COMPANION_FORWARD(AttachMouseListener, kMouseListenerChange<true>)
SPRITE_COMPANION_FORWARD(DetachMouseListener, kMouseListenerChange<false>)
SPRITE_COMPANION_FORWARD(AttachKeyListener, kKeyListenerChange<true>)
SPRITE_COMPANION_FORWARD(DetachKeyListener, kKeyListenerChange<false>)
#undef SPRITE_COMPANION_FORWARD

}  // namespace Palimor::SpriteCompanionNatives

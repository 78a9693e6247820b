// The callbacks of the "Sprite" methods that give the engine sprite its
// companions (pl_sprite_companion_methods.cpp), for the method table of
// pl_sprite_widget_methods.cpp, which lists every method of that part of
// the class in its order.
#pragma once

#include <cstdint>

#include "common/palimor/pl_types.h"

namespace Palimor::SpriteCompanionNatives {

#define SPRITE_COMPANION_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

SPRITE_COMPANION_NATIVE(LoadImage);
SPRITE_COMPANION_NATIVE(AttachAnimation);
SPRITE_COMPANION_NATIVE(CreateBuffer);
SPRITE_COMPANION_NATIVE(SetSpriteImage);
SPRITE_COMPANION_NATIVE(SetActionLinearTo);
SPRITE_COMPANION_NATIVE(AddAction);

SPRITE_COMPANION_NATIVE(BeginAnimation);
SPRITE_COMPANION_NATIVE(SetLoopAnimation);
SPRITE_COMPANION_NATIVE(AddTimer);
SPRITE_COMPANION_NATIVE(RemoveTimer);
SPRITE_COMPANION_NATIVE(AttachMouseListener);
SPRITE_COMPANION_NATIVE(DetachMouseListener);
SPRITE_COMPANION_NATIVE(AttachKeyListener);
SPRITE_COMPANION_NATIVE(DetachKeyListener);

}  // namespace Palimor::SpriteCompanionNatives

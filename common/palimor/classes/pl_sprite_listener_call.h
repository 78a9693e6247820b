// The handler call the sprite listener objects ("SpriteTimer",
// "SpriteMouseListener", "SpriteKeyListener") share: an engine event on a
// sprite runs the script handler of the listener's class by name, in a
// context of its own on the listener's machine, with a borrowed wrapper of
// the sprite as first argument.
//
// The thread that delivers events holds the sprite lock (and the window's).
// The call releases every level of both the thread holds and takes them
// back afterwards (the window's first): a handler that waits for a script
// thread which is itself waiting for the sprite lock would otherwise never
// return. The listener is kept alive for the call, so a handler may let go
// of its own listener.
#pragma once

#include <functional>

#include "common/palimor/pl_types.h"

namespace ZorvikGL {
class ZGLSprite;
}

namespace Palimor {

class PLVirtualMachine;

// Runs the handler on the calling thread's handler context of the machine
// (PLSpriteHandlerContext, reset after each call); moreArguments (may be
// empty) adds the arguments after the sprite and answers their count. The
// handler's truth value, false when the listener's class has no script body
// for the name (nothing is called then), the call yields no value or raises
// (the exception is dropped with the call's state). afterValue (may be
// empty) runs in the handler's context after a call that yielded a value,
// with that context and the arguments made.
struct PLSpriteHandlerCall {
  PLVirtualMachine* machine;
  PLObject* listener;
  ZorvikGL::ZGLSprite* sprite;
  const char16_t* name;
  std::function<int(PLContext* context, PLObject** args)> moreArguments;
  std::function<void(PLContext* context, PLObject* const* args)> afterValue;
};
bool CallSpriteHandler(const PLSpriteHandlerCall& call);

// The native default of every handler: false.
PLObject* SpriteHandlerDefault(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int);

}  // namespace Palimor

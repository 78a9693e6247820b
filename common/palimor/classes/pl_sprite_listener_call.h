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

// The value arguments one listener hands its handlers (x, y, flags, ...),
// kept across events: each is written in place for the next event while
// nothing but the listener holds it and it is still a plain Number or
// Integer of the library's class, else a new one takes its place. A handler
// that keeps an argument (a global, a member) thus keeps a value that never
// changes under it. One event at a time uses the kept values: an event of
// another thread, or one a handler brings about, makes values of its own.
class PLKeptHandlerArguments {
 public:
  static constexpr int kValues = 4;

  PLKeptHandlerArguments() = default;
  ~PLKeptHandlerArguments();
  PLKeptHandlerArguments(const PLKeptHandlerArguments&) = delete;
  PLKeptHandlerArguments& operator=(const PLKeptHandlerArguments&) = delete;

  // The kept values for one event, from Enter to Leave (CallSpriteHandler
  // calls both while it holds the listener, which a handler may let go
  // of), when no other event has them; values made anew otherwise.
  class Use {
   public:
    explicit Use(PLKeptHandlerArguments& kept) : m_kept(kept) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    void Enter() { m_bOwn = !__atomic_exchange_n(&m_kept.m_bBusy, true, __ATOMIC_ACQUIRE); }
    void Leave() {
      if (m_bOwn) {
        m_bOwn = false;
        __atomic_store_n(&m_kept.m_bBusy, false, __ATOMIC_RELEASE);
      }
    }

    // A Real of value for the argument at index: the kept value, borrowed
    // (the listener's reference stands for the call's), while the event has
    // them, else a new reference.
    PLObject* Real(PLContext* context, int index, double value);
    // An Integer of value and integerType for the argument at index, as Real.
    PLObject* Integer(PLContext* context, int index, int64_t value, int32_t integerType);
    // Whether argument is a kept value this event borrowed (not to be
    // released by the caller).
    bool Lent(const PLObject* argument) const {
      if (!m_bOwn) {
        return false;
      }
      for (const PLObject* value : m_kept.m_values) {
        if (value == argument) {
          return true;
        }
      }
      return false;
    }

   private:
    // made (a new value), kept at index in place of what was there.
    PLObject* Keep(int index, PLObject* made);

    PLKeptHandlerArguments& m_kept;
    bool m_bOwn = false;  // the kept values are this event's
  };

 private:
  PLObject* m_values[kValues] = {};  // one reference each, or null
  bool m_bBusy = false;              // an event uses the values
};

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
  PLKeptHandlerArguments::Use* pArguments = nullptr;  // entered and left while the listener is held (may be null)
};
bool CallSpriteHandler(const PLSpriteHandlerCall& call);

// The native default of every handler: false.
PLObject* SpriteHandlerDefault(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int);

}  // namespace Palimor

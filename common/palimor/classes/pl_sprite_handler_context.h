// Palimor::PLSpriteHandlerContext: the context a sprite listener's handler
// runs on ("SpriteTimer", "SpriteMouseListener", "SpriteKeyListener"). One
// is kept per thread in the machine's callback pool and reset between
// calls, so each handler starts as on a new context. Between calls it also
// keeps what only saves look-ups:
// - the script handler of each listener class and event name, and the
//   Sprite class each engine sprite kind names, both valid while the
//   machine's class stamp has not moved (any change of classes, their
//   function tables or the globals moves it), and with each handler the
//   overload its last call chose for arguments of the same kinds;
// - one borrowed sprite wrapper that nothing held on to after its call and
//   that is still as made (no members, modifiers or kept references), handed
//   out again for the same sprite. A wrapper a handler keeps is never reused.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"

namespace ZorvikGL {
class ZGLSprite;
}

namespace Palimor {

class PLFunctionObject;
class PLNativeObject;

class ZORVIK_API PLSpriteHandlerContext : public PLContext {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteHandlerContext, PLContext)

 public:
  explicit PLSpriteHandlerContext(PLVirtualMachine* machine) : PLContext(machine) {}
  ~PLSpriteHandlerContext() override;

  // The calling thread's pooled handler context of machine, or a new one.
  static PLSpriteHandlerContext* Take(PLVirtualMachine* machine);
  // Hands the context back to its machine's pool (which resets it).
  void GiveBack();

  // The function of name in listener's class when it has a script body (or
  // a native other than the handlers' default), borrowed; null otherwise.
  PLFunctionObject* FindHandler(PLObject* listener, const char16_t* name);
  // A borrowed wrapper of sprite (one reference for the caller), null for a
  // null sprite or when no class stands for it.
  PLObject* BorrowSprite(ZorvikGL::ZGLSprite* sprite);
  // Ends the caller's reference on a wrapper from BorrowSprite (may be null).
  void ReturnSprite(PLObject* wrapper);
  // Calls function, the one FindHandler last answered (held by the caller),
  // with listener as `this`, as CallOverloadedFunction would (casting, and
  // raising when no overload takes args). Arguments whose overload is fixed
  // by their kinds (see the source) of the kinds of the handler's last call
  // go to the overload that call chose without the test of each.
  PLObject* CallHandler(PLFunctionObject* function, PLObject* listener, PLObject* const* args, int count);

 private:
  static constexpr unsigned kHandlerEntries = 16;
  static constexpr int kChoiceArguments = 8;
  // An argument's class and type code.
  struct ArgumentKind {
    const PLClass* pClass;
    int32_t nCode;
  };
  struct HandlerEntry {
    const PLClass* pClass = nullptr;
    const char16_t* pszName = nullptr;
    uint64_t nStamp = 0;
    PLFunctionObject* pFunction = nullptr;  // borrowed from the class's table
    // The overload chosen for nChoiceArgs arguments of choiceKinds (none: -1).
    int32_t nChoice = -1;
    int32_t nChoiceArgs = 0;
    ArgumentKind choiceKinds[kChoiceArguments] = {};
  };

  // Whether entry keeps the choice of an overload of function for args.
  static bool IsKeptChoice(const HandlerEntry& entry, PLFunctionObject* function, PLObject* const* args, int count);
  // Keeps chosen as entry's choice for args of their kinds when these fix it.
  static void KeepChoice(HandlerEntry& entry, PLFunctionObject* function, int32_t chosen, PLObject* const* args,
                         int count);
  PLClass* FindSpriteClass(ZorvikGL::ZGLSprite* sprite);
  // Lets go of the kept wrapper and the reference on its class.
  void DropKeptSprite();

  HandlerEntry m_handlers[kHandlerEntries];
  unsigned m_nFoundSlot = 0;  // the entry FindHandler last answered from
  const char16_t* m_pszSpriteKind = nullptr;
  uint64_t m_nSpriteKindStamp = 0;
  PLClass* m_pSpriteKindClass = nullptr;  // borrowed
  // The kept wrapper (the context's reference unless lent) and the
  // reference on its class, kept while it is lent too.
  PLNativeObject* m_pKeptSprite = nullptr;
  PLClass* m_pKeptSpriteClass = nullptr;
  bool m_bKeptSpriteLent = false;  // BorrowSprite handed it out, not yet returned
};

}  // namespace Palimor

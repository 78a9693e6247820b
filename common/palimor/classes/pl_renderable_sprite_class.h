// Palimor::PLRenderableSpriteClass: the script class "RenderableSprite", a
// sprite whose frame update, drawing, update rectangle and hit test a
// script subclass writes ("onTimer", "onRender", "getRenderRect",
// "isHitTest"). Its engine object, PLRenderableSpriteClass::Sprite, calls
// those methods by name in a private context of its own.
//
// The engine sprite refers back to its script object without keeping it
// alive. The hooks run on the thread that updates and draws the tree, while
// the script that owns the object may let go of it on another:
// - a hook call takes a hold on the object (a reference of its own, and a
//   mark the sprite's end waits for) before it lets go of its caller's
//   locks, and the hooks' gate (they share the private context) without
//   waiting when no other thread is inside; a call that finds another
//   thread inside waits for the gate only once it let go of its locks (see
//   PLRenderableHookGate). No hook starts on a released object, and a
//   release waits until the holds of other threads are gone;
// - when the script let go of the object meanwhile, the hook's reference is
//   the last: it is not dropped inside the traversal that called the hook
//   (it would delete the sprite being drawn) but by the window's procedure
//   queue; a release made inside a hook on its thread (a "dispose") holds
//   the engine object as a native call does, and so leaves the sprite's end
//   to the hook's call, which hands it to the queue the same way. A script object whose single reference the script drops just as
//   a hook takes its own is ending on the script's thread: the end raises a
//   flag before it waits for the hold, and the hook leaves the end to it;
// - the sprite lock and the window's are let go of while script code runs
//   (a hook that waits for a script thread which waits for the lock would
//   otherwise never return) and taken back afterwards; a release that
//   waits for another thread's hold lets go of them too while it waits;
// - a release notice of another script object standing for the same sprite
//   (a child list's answer, a copy) leaves the hooks as they are;
// - an exception a hook raises is dropped (or printed, with "errorStdOut")
//   after its call; the frame goes on.
#pragma once

#include <atomic>
#include <optional>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/classes/pl_renderable_hook_gate.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLRenderableSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRenderableSpriteClass, RGenericNativeObjectClass)

 public:
  static constexpr int32_t errorIgnore = 0;
  static constexpr int32_t errorStdOut = 1;

  PLRenderableSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The constants, "<init>", "setErrorMode", then the default hooks.
  void DefineMembers(PLContext* context) override;
  // Only the script-side sprites may stand for a RenderableSprite.
  bool AcceptsEngineObject(VKLObject* object) override;

  class ZORVIK_API Sprite final : public ZorvikGL::ZGLSprite, public PLNativeObject::ObjectListener {
    VKL_DECLARE_RUNTIME_CLASS(Sprite, ZorvikGL::ZGLSprite, PLNativeObject::ObjectListener)

   public:
    Sprite(PLVirtualMachine* machine, PLObject* script);
    ~Sprite() override;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void FrameUpdate(uint32_t msecElapsed) override;
    void DrawChildren(ZorvikGL::ZGLPaintContextInterface* context, int view) override;
    bool GetUpdateRect(ZorvikGL::ZGLRect* rect) override;
    bool IsHitSprite(double x, double y) override;
    const char16_t* GetTypeName() override;

    void OnNativeObjectDetached(PLNativeObject* object) override;
    void OnNativeObjectReleased(PLNativeObject* object) override;

    void SetErrorMode(int32_t mode) { m_nErrorMode.store(mode); }
    int32_t GetErrorMode() const { return m_nErrorMode.load(); }

   private:
    class HookCall;

    // The error step after a hook: the private context's exception dropped,
    // or printed first with errorStdOut.
    void HandleScriptError();
    // True once the script object's end has begun (waiting a short while
    // for it); false when it has not.
    bool WaitForEnding();
    // Clears the back reference when it is script (null: whatever it is),
    // then waits for the other threads' holds with this thread's locks let
    // go of; false when script was not the back reference.
    bool ClearScript(PLObject* script);

    static constexpr int kHookArguments = 2;
    // A hook's method as last found: the class it was found for and the
    // class stamp read before the look-up (which any change of a class's
    // functions or bases, or a class's end, moves on); and the overload its
    // last call chose, for arguments of the classes and kinds noted (each
    // hook passes the same number of them at every call), kept while the
    // method's overload stamp holds. Guarded by the gate. One cache line.
    struct KeptMethod {
      PLClass* pClass = nullptr;
      uint64_t nStamp = 0;
      PLFunctionObject* pMethod = nullptr;  // borrowed from the class; null: none
      PLFunctionPrototype* pChosen = nullptr;  // borrowed from pMethod; null: no choice kept
      uint64_t nOverloadStamp = 0;
      PLClass* argumentClasses[kHookArguments] = {};  // compared only; null: a null argument
      int32_t argumentKinds[kHookArguments] = {};
    };
    static_assert(sizeof(KeptMethod) == 64);
    static constexpr int kHooks = 4;

    // The method the hook calls on self (borrowed), or null; type is
    // self's class and stamp the class stamp read before the look-up.
    PLFunctionObject* FindHookMethod(PLObject* self, int hook);
    PLFunctionObject* FindHookMethodAnew(PLClass* type, uint64_t stamp, int hook);
    // The overload of the hook's method (just found) that accepts args, or
    // null when none does (the general call raises its error).
    PLFunctionPrototype* ChooseHookOverload(int hook, PLObject* const* args, int count);
    PLFunctionPrototype* ChooseHookOverloadAnew(int hook, PLObject* const* args, int count);
    // The timer hook's argument (a new reference): the Integer of the last
    // frame given the new value when nothing else holds it, else a new one.
    PLObject* TimerArgument(uint32_t msec);

    // What every hook call reads comes first, side by side, then each
    // hook's kept method on a line of its own: between two frames of one
    // sprite a frame of every other sprite runs, so each line a call reads
    // is a miss of the cache.
    // The back reference and the hooks' gate, which its holder may take
    // again: a hook may call into its own sprite, whose hooks take it too.
    PLRenderableHookGate m_gate;
    PLContext* m_pContext;          // owned
    PLObject* m_pRect = nullptr;    // one "Rect" in the private context
    uint8_t* m_pRectBytes = nullptr;  // its 16 bytes, or null
    PLObject* m_pTimerArgument = nullptr;  // one reference, or null; guarded by the gate
    std::atomic<int32_t> m_nErrorMode{errorIgnore};
    std::atomic<bool> m_bEnding{false};
    KeptMethod m_methods[kHooks];
    // The engine object held for a release made inside one of the sprite's
    // hooks on the gate holder's thread, until that hook's call hands the
    // sprite's end on; guarded by the gate.
    std::optional<PLNativeObject::CallHold> m_releaseHold;
  };
};

PLClass* MakeRenderableSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

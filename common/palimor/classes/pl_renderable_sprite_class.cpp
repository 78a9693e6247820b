// The class "RenderableSprite" and its script-side engine sprite.
#include "common/palimor/classes/pl_renderable_sprite_class.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <iterator>
#include <optional>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_render_context_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_number_class.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_console.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_procedure.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderableSpriteClass, "Palimor::PLRenderableSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderableSpriteClass::Sprite, "Palimor::PLRenderableSpriteClass::Sprite",
                            ZorvikGL::ZGLSprite)

namespace RenderableSpriteNatives {

using RenderSprite = PLRenderableSpriteClass::Sprite;

constexpr const char16_t* kClassName = u"RenderableSprite";
constexpr uint64_t kRectBytes = 16;
// How long the release notice waits for the sprite lock to take the
// sprite out of its parent; the destructor's own wait.
constexpr int64_t kReleaseDetachMsec = 200;
constexpr int64_t kDestroyDetachMsec = 100;
// How long a hook whose reference was the last waits to learn whether the
// object is ending on its script's thread.
constexpr int64_t kEndingWaitMsec = 50;

// What a hook call leaves behind when its object was let go of under it:
// the last reference, or a reference and a hold on the engine object that
// a release made inside the hook left to the call (the sprite ends when it
// goes). Dropped on the window's procedure queue, away from the traversal
// that ran the hook; a held sprite waits for that traversal to let go of
// its lock first, as a release notice does.
class HookLeftovers : public SSystem::SProcedure {
 public:
  // object: one reference, given; sprite: the engine object to hold, or null.
  HookLeftovers(PLObject* object, ZorvikGL::ZGLSprite* sprite) : m_pObject(object), m_pSprite(sprite) {
    if (sprite != nullptr) {
      m_hold.emplace(object);
    }
  }
  ~HookLeftovers() override { Drop(); }
  void Run() override {
    if (m_pSprite != nullptr && m_pSprite->Lock(kReleaseDetachMsec) == 0) {
      m_pSprite->Unlock();
    }
    Drop();
  }

 private:
  void Drop() {
    m_hold.reset();
    PLObject::ReleaseShared(m_pObject);
    m_pObject = nullptr;
  }

  PLObject* m_pObject;
  ZorvikGL::ZGLSprite* m_pSprite;
  std::optional<PLNativeObject::CallHold> m_hold;
};

// The sprite's lock and its window's, let go of by a thread that is to run
// script code or to wait for another thread that may need them, and taken
// back afterwards to the depths they had.
class LocksLetGo {
 public:
  // The look-up starts at the parent: a renderable sprite's class is final
  // and neither a window nor a form's stub, so its own tests would fail
  // every time, and without a parent there is no window.
  void LetGo(ZorvikGL::ZGLSprite* sprite) {
    ZorvikGL::ZGLSprite* parent = sprite->GetParent();
    m_pWindow = parent != nullptr ? ZorvikGL::ZGLWindowSprite::FindWindowSprite(parent, nullptr) : nullptr;
    m_nSpriteDepth = sprite->UnlockAll();
    m_nWindowDepth = m_pWindow != nullptr ? m_pWindow->UnlockAll() : 0;
  }
  // The window first: the sprite's lock is the inner one.
  void TakeBack(ZorvikGL::ZGLSprite* sprite) {
    if (m_nWindowDepth > 0) {
      m_pWindow->Relock(m_nWindowDepth);
    }
    if (m_nSpriteDepth > 0) {
      sprite->Relock(m_nSpriteDepth);
    }
  }
  ZorvikGL::ZGLWindowSprite* Window() const { return m_pWindow; }

 private:
  ZorvikGL::ZGLWindowSprite* m_pWindow = nullptr;
  int m_nSpriteDepth = 0;
  int m_nWindowDepth = 0;
};

// Int32 saturation of a 64-bit coordinate.
int32_t Clip32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A hook's method name with its length and hash, so that a call finds the
// method without measuring and hashing the name each frame.
struct HookName {
  explicit HookName(const char16_t* name)
      : text(name), length(SSystem::StringLength(name)), hash(PLMemberTable::HashName(name, length)) {}
  const char16_t* text;
  unsigned length;
  uint32_t hash;
};

enum Hook { hookTimer, hookRender, hookRenderRect, hookHitTest };

const HookName& NameOf(Hook hook) {
  static const HookName kNames[] = {HookName(u"onTimer"), HookName(u"onRender"), HookName(u"getRenderRect"),
                                    HookName(u"isHitTest")};
  return kNames[hook];
}

// A hook argument's class and type code, as a kept choice of overload
// notes them; a null argument's kind is none of the type codes.
PLClass* ClassOf(PLObject* argument) { return argument != nullptr ? argument->GetClass() : nullptr; }
int32_t KindOf(PLObject* argument) { return argument != nullptr ? argument->GetTypeCode() : -1; }

// Whether type's instance test of value answers alike for every value of
// value's class and kind, so that a choice of overload made by it holds for
// all of them: a null value's answer is the class's own; a script class
// and a structure class test the class alone; the numeric classes ask
// whether the value is an integer, which an Integer is whatever its value.
bool TestsByKind(PLClass* type, PLObject* value) {
  if (type == nullptr || value == nullptr) {
    return true;
  }
  const VKLRuntimeClass* kind = type->GetRuntimeClass();
  if (kind == &PLClass::m_RuntimeClass || AsStructureClass(type) != nullptr) {
    return true;
  }
  return (kind == &PLIntegerClass::m_RuntimeClass || kind == &PLNumberClass::m_RuntimeClass) &&
         value->GetTypeCode() == typeInteger;
}

// Whether the choice of overload index for args tested them only by their
// classes and kinds: every typed parameter of that overload and of those
// before it (which refused them) tests so, and no argument stands for
// another object (a reference's answer is its target's).
bool ChoiceTestsByKind(const PLFunctionObject* function, int32_t index, PLObject* const* args, int count) {
  for (int i = 0; i < count; ++i) {
    if (args[i] != nullptr && args[i]->Dereference() != args[i]) {
      return false;
    }
  }
  return function->EveryTestedParameter(index, count, [&](PLClass* type, int k) { return TestsByKind(type, args[k]); });
}

}  // namespace RenderableSpriteNatives

// The hook's method in the class of self, as a call by its name finds it:
// kept from the last call while self's class and the class stamp are the
// same, since nothing else changes what a class's functions answer.
// Inline in the hooks' calls; the look-up out of line.
[[gnu::always_inline]] inline PLFunctionObject* PLRenderableSpriteClass::Sprite::FindHookMethod(PLObject* self,
                                                                                              int hook) {
  PLClass* type = self->GetClass();
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  const KeptMethod& kept = m_methods[hook];
  if (type != nullptr && kept.pClass == type && kept.nStamp == stamp) {
    return kept.pMethod;
  }
  return FindHookMethodAnew(type, stamp, hook);
}

PLFunctionObject* PLRenderableSpriteClass::Sprite::FindHookMethodAnew(PLClass* type, uint64_t stamp, int hook) {
  KeptMethod& kept = m_methods[hook];
  using RenderableSpriteNatives::Hook;
  const RenderableSpriteNatives::HookName& name = RenderableSpriteNatives::NameOf(static_cast<Hook>(hook));
  PLObject* entry = type != nullptr ? type->FindFunctionKeyed(name.text, name.length, name.hash) : nullptr;
  PLFunctionObject* method =
      entry != nullptr && entry->GetTypeCode() == typeFunction ? static_cast<PLFunctionObject*>(entry) : nullptr;
  kept = {type, stamp, method};
  return method;
}

// The kept choice while the method's overloads and the arguments' classes
// and kinds are those it was made for (the class stamp, which moves on
// with any base's change, is the method's own); else the choice made anew.
// Inline in the hooks' calls, which pass their argument count as a constant.
[[gnu::always_inline]] inline PLFunctionPrototype* PLRenderableSpriteClass::Sprite::ChooseHookOverload(
    int hook, PLObject* const* args, int count) {
  const KeptMethod& kept = m_methods[hook];
  bool same = kept.pChosen != nullptr && kept.nOverloadStamp == kept.pMethod->GetOverloadStamp();
  for (int i = 0; i < count && same; ++i) {
    same = RenderableSpriteNatives::ClassOf(args[i]) == kept.argumentClasses[i] &&
           RenderableSpriteNatives::KindOf(args[i]) == kept.argumentKinds[i];
  }
  return same ? kept.pChosen : ChooseHookOverloadAnew(hook, args, count);
}

// The choice as a call by name makes it, kept when nothing but the
// arguments' classes and kinds decided it.
PLFunctionPrototype* PLRenderableSpriteClass::Sprite::ChooseHookOverloadAnew(int hook, PLObject* const* args,
                                                                             int count) {
  KeptMethod& kept = m_methods[hook];
  PLFunctionObject* method = kept.pMethod;
  kept.pChosen = nullptr;
  const uint64_t overloads = method->GetOverloadStamp();
  const int32_t index = PLContext::ChooseOverload(method, args, count);
  if (index < 0) {
    return nullptr;
  }
  PLFunctionPrototype* chosen = method->GetPrototype(index);
  if (count > kHookArguments || !RenderableSpriteNatives::ChoiceTestsByKind(method, index, args, count)) {
    return chosen;
  }
  kept.pChosen = chosen;
  kept.nOverloadStamp = overloads;
  for (int i = 0; i < count; ++i) {
    kept.argumentClasses[i] = RenderableSpriteNatives::ClassOf(args[i]);
    kept.argumentKinds[i] = RenderableSpriteNatives::KindOf(args[i]);
  }
  return chosen;
}

PLObject* PLRenderableSpriteClass::Sprite::TimerArgument(uint32_t msec) {
  PLObject* kept = m_pTimerArgument;
  if (kept != nullptr && kept->GetTypeCode() == typeInteger && kept->IsSoleReference() && !kept->IsConst() &&
      kept->GetAccess() == 0) {
    static_cast<PLInteger*>(kept)->SetValue(msec, integerInt64);
    return PLObject::Retain(kept);
  }
  m_pContext->ReleaseObject(kept);
  m_pTimerArgument = m_pContext->NewInteger(msec, integerInt64);
  return PLObject::Retain(m_pTimerArgument);
}

// One hook call: a hold on the script object (a reference of the call's
// own) for its length, the gate while it calls, and the sprite's and
// window's locks let go of while script code runs. Valid() is false (and
// nothing is called) once the back reference is clear.
class PLRenderableSpriteClass::Sprite::HookCall {
 public:
  explicit HookCall(Sprite* sprite) : m_pSprite(sprite) {
    bool entered = false;
    m_pScript = sprite->m_gate.Begin(&entered);
    if (m_pScript == nullptr) {
      return;
    }
    m_locks.LetGo(sprite);
    m_bEntered = entered || sprite->m_gate.Enter();
  }
  // The locks are taken back before the gate is let go of: no thread waits
  // for the gate holding them, and a release waits for this hold, so the
  // caller holds them again before anything can end the sprite. A release
  // made inside the hook on this thread left the sprite's end to the
  // thread's outermost call, which hands it on with its reference.
  ~HookCall() {
    if (m_pScript == nullptr) {
      return;
    }
    m_locks.TakeBack(m_pSprite);
    if (m_bEntered && m_pSprite->m_gate.IsClearedByThisThread() && m_pSprite->m_gate.EntriesHere() == 1) {
      auto* leftovers = new RenderableSpriteNatives::HookLeftovers(m_pScript, m_pSprite);
      m_pSprite->m_releaseHold.reset();
      m_pSprite->m_gate.End(m_bEntered);
      HandOver(leftovers);
      return;
    }
    const bool last = m_pScript->DropRef() == 0;
    const bool ending = last && m_pSprite->WaitForEnding();
    m_pSprite->m_gate.End(m_bEntered);
    if (last && !ending) {
      // The last reference: the hold is gone, and the end of the object
      // waits for no hold of this thread.
      m_pScript->AddRef();
      HandOver(new RenderableSpriteNatives::HookLeftovers(m_pScript, nullptr));
    }
  }
  HookCall(const HookCall&) = delete;
  HookCall& operator=(const HookCall&) = delete;

  bool Valid() const { return m_bEntered; }
  // Calls the method with the arguments (borrowed: the caller keeps them
  // alive for the call and lets go of its own), then the error step; the
  // result (a new reference or null) for the caller to release. A script
  // class without the method is no error.
  PLObject* Call(RenderableSpriteNatives::Hook hook, PLObject* const* args, int count) {
    PLContext* context = m_pSprite->m_pContext;
    PLObject* result = nullptr;
    PLObject* self = m_pScript->Dereference();
    if (self == nullptr) {
      // The look-up by name raises its error of a call on null.
      int found = 0;
      result = context->CallMethod(m_pScript, RenderableSpriteNatives::NameOf(hook).text, args, count, true, &found);
    } else if (PLFunctionObject* method = m_pSprite->FindHookMethod(self, hook)) {
      PLObject::Retain(method);
      PLFunctionPrototype* chosen = m_pSprite->ChooseHookOverload(hook, args, count);
      result = chosen != nullptr ? context->CallPrototype(chosen, self, args, count, true)
                                 : context->CallOverloadedFunction(method, self, args, count, true, nullptr);
      context->ReleaseObject(method);
    }
    m_pSprite->HandleScriptError();
    return result;
  }
  // The truth value of a call's result (false without one), released.
  // The arguments are borrowed, as Call's.
  bool CallForTruth(RenderableSpriteNatives::Hook hook, PLObject* const* args, int count) {
    PLObject* result = Call(hook, args, count);
    const bool truth = result != nullptr && result->IsTrue();
    m_pSprite->m_pContext->ReleaseObject(result);
    return truth;
  }
  PLContext* Context() const { return m_pSprite->m_pContext; }

 private:
  // What the call leaves when the object was let go of under it: dropping
  // it here, inside the traversal that ran the hook, would delete the
  // sprite being updated or drawn. The window's procedure queue drops it;
  // without a window the caller called the sprite itself, and nothing
  // touches the sprite after this.
  void HandOver(RenderableSpriteNatives::HookLeftovers* leftovers) {
    if (ZorvikGL::ZGLWindowSprite* window = m_locks.Window()) {
      window->PostProcedure(leftovers, nullptr, true, false);
      return;
    }
    leftovers->Run();
    delete leftovers;
  }

  Sprite* m_pSprite;
  PLObject* m_pScript = nullptr;  // one reference while the hold lasts
  RenderableSpriteNatives::LocksLetGo m_locks;
  bool m_bEntered = false;
};

PLRenderableSpriteClass::Sprite::Sprite(PLVirtualMachine* machine, PLObject* script)
    : m_gate(script), m_pContext(new PLContext(machine)) {
  m_pRect = m_pContext->NewStructure(u"Rect", 1);
  m_pRectBytes = GetStructureArgumentBytes(m_pRect, RenderableSpriteNatives::kRectBytes);
  m_pContext->ClearException();
}

PLRenderableSpriteClass::Sprite::~Sprite() {
  DetachSyncTimeout(RenderableSpriteNatives::kDestroyDetachMsec);
  ClearScript(nullptr);
  m_pContext->ReleaseObject(m_pRect);
  m_pContext->ReleaseObject(m_pTimerArgument);
  delete m_pContext;
}

void PLRenderableSpriteClass::Sprite::HandleScriptError() {
  if (!m_pContext->HasException()) {
    return;
  }
  if (m_nErrorMode.load() != errorStdOut) {
    m_pContext->ClearException();
    return;
  }
  SSystem::SParserErrorLogger logger;
  m_pContext->ReportException(&logger);
  m_pContext->ClearException();
  for (unsigned i = 0; i < logger.m_arrayErrors.GetLength(); ++i) {
    const SSystem::SParserErrorLogger::ErrorRecord* record = logger.m_arrayErrors[i];
    SSystem::SString line(u"exception:");
    line += record->m_strMessage;
    line += u"\r\n";
    line += record->m_strSource;
    line += u"(";
    SSystem::SString number;
    line += number.Format(u"%d", record->m_nLine);
    line += u"):";
    line += record->m_strLineText;
    line += u"\r\n";
    ZorvikGL::cout.WriteText(line.GetString(), static_cast<int>(line.GetLength()));
  }
}

void PLRenderableSpriteClass::Sprite::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  HookCall call(this);
  if (call.Valid()) {
    // A reference of the call's own: a hook that runs this sprite's frame
    // again finds the Integer held, and gives the inner call a new one.
    PLObject* args[] = {TimerArgument(msecElapsed)};
    call.Context()->ReleaseObject(call.Call(RenderableSpriteNatives::hookTimer, args, 1));
    call.Context()->ReleaseObject(args[0]);
  }
}

// The hook draws through a new "RenderContext" referring to the sprite's
// render context (weakly: the engine owns it). A painter that is no 3D
// render context, or a machine without the 3D classes, gives null (a null
// argument, which the hook's parameter accepts).
void PLRenderableSpriteClass::Sprite::DrawChildren(ZorvikGL::ZGLPaintContextInterface* context, int view) {
  ZGLSprite::DrawChildren(context, view);
  HookCall call(this);
  if (call.Valid()) {
    PLObject* render = context != nullptr && vkl_cast<ZorvikGL::S3DRenderContextInterface>(context) != nullptr
                           ? PLRenderContextClass::NewBorrowedRenderContext(call.Context(), context)
                           : nullptr;
    PLObject* args[] = {render, call.Context()->NewInteger(view, integerInt64)};
    call.Context()->ReleaseObject(call.Call(RenderableSpriteNatives::hookRender, args, 2));
    call.Context()->ReleaseObject(args[1]);
    call.Context()->ReleaseObject(render);
  }
}

bool PLRenderableSpriteClass::Sprite::GetUpdateRect(ZorvikGL::ZGLRect* rect) {
  bool result = ZGLSprite::GetUpdateRect(rect);
  if (m_pRectBytes == nullptr) {
    return result;
  }
  int64_t x = 0, y = 0, w = 0, h = 0;
  {
    HookCall call(this);
    if (!call.Valid()) {
      return result;
    }
    // The sprite's own Rect, borrowed: it is held until the sprite's end,
    // which no hook reaches while it runs (the call holds the script
    // object, and with it this sprite), and it is never replaced.
    PLObject* args[] = {m_pRect};
    if (!call.CallForTruth(RenderableSpriteNatives::hookRenderRect, args, 1)) {
      return result;
    }
    x = Structure2D::LoadInt32(m_pRectBytes);
    y = Structure2D::LoadInt32(m_pRectBytes + 4);
    w = Structure2D::LoadInt32(m_pRectBytes + 8);
    h = Structure2D::LoadInt32(m_pRectBytes + 12);
  }
  // Right and bottom in 64 bits, then saturated: a script's extreme Rect
  // never wraps into a rectangle elsewhere.
  const auto right = RenderableSpriteNatives::Clip32(x + w - 1);
  const auto bottom = RenderableSpriteNatives::Clip32(y + h - 1);
  if (result) {
    rect->left = std::min(rect->left, static_cast<int32_t>(x));
    rect->top = std::min(rect->top, static_cast<int32_t>(y));
    rect->right = std::max(rect->right, right);
    rect->bottom = std::max(rect->bottom, bottom);
  } else {
    *rect = {static_cast<int32_t>(x), static_cast<int32_t>(y), right, bottom};
  }
  return true;
}

bool PLRenderableSpriteClass::Sprite::IsHitSprite(double x, double y) {
  if (ZGLSprite::IsHitSprite(x, y)) {
    return true;
  }
  HookCall call(this);
  if (!call.Valid()) {
    return false;
  }
  PLObject* args[] = {call.Context()->NewReal(x), call.Context()->NewReal(y)};
  const bool hit = call.CallForTruth(RenderableSpriteNatives::hookHitTest, args, 2);
  call.Context()->ReleaseObject(args[0]);
  call.Context()->ReleaseObject(args[1]);
  return hit;
}

const char16_t* PLRenderableSpriteClass::Sprite::GetTypeName() { return RenderableSpriteNatives::kClassName; }

// The script object's end sets the flag before it waits for a running hook:
// a hook whose reference turned out to be the last tells from it whether
// the object is already ending on its script's thread (the count that hook
// read was the ending's own) or whether the hook is to drop it.
bool PLRenderableSpriteClass::Sprite::WaitForEnding() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RenderableSpriteNatives::kEndingWaitMsec);
  while (!m_bEnding.load()) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The flag goes up before the wait: a hook whose reference turned out to be
// the last reads it while its hold lasts.
bool PLRenderableSpriteClass::Sprite::ClearScript(PLObject* script) {
  if (!m_gate.Clear(script)) {
    return false;
  }
  m_bEnding.store(true);
  // Inside one of this sprite's hooks on this thread: the engine object is
  // held as a native call holds it, so that the release leaves the sprite's
  // end to the hook's call instead of ending it under the running hook.
  if (script != nullptr && m_gate.EntriesHere() > 0) {
    m_releaseHold.emplace(script);
  }
  if (m_gate.IsHeldByOthers()) {
    RenderableSpriteNatives::LocksLetGo locks;
    locks.LetGo(this);
    m_gate.WaitForOthers();
    locks.TakeBack(this);
  }
  return true;
}

void PLRenderableSpriteClass::Sprite::OnNativeObjectDetached(PLNativeObject* object) { ClearScript(object); }

// The sprite leaves its parent when its lock comes within the wait; else it
// stays where it is (and its hooks no longer call script code).
void PLRenderableSpriteClass::Sprite::OnNativeObjectReleased(PLNativeObject* object) {
  if (ClearScript(object)) {
    DetachSyncTimeout(RenderableSpriteNatives::kReleaseDetachMsec);
  }
}

namespace RenderableSpriteNatives {

#define RENDERABLE_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

RENDERABLE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(static_cast<ZorvikGL::ZGLSprite*>(new RenderSprite(context->GetMachine(), native)));
  }
  return nullptr;
}

// A wrong `this` changes nothing and raises nothing.
RENDERABLE_NATIVE(SetErrorMode) {
  SSystem::SObject* engine = GetNativeEngineObject(self);
  if (auto* sprite = vkl_cast<RenderSprite>(engine)) {
    PLObject* mode = PLArguments(args, count).GetObject(0);
    const bool numeric = mode != nullptr && (mode->IsInteger() || mode->IsNumber());
    sprite->SetErrorMode(numeric ? PLArguments(args, count).GetInt(0) : 0);
  }
  (void)context;
  return nullptr;
}

PLObject* NoResult(PLContext*, uintptr_t, PLObject*, PLObject* const*, int) { return nullptr; }
PLObject* FalseResult(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewBoolean(false);
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;

const PLNativeMethod kMethods[] = {
    {u"setErrorMode", nullptr, u"int error = 0", &SetErrorMode, kMethod, nullptr},
    {u"onTimer", nullptr, u"int msecPast", &NoResult, kMethod, nullptr},
    {u"getRenderRect", u"boolean", u"Rect rect", &FalseResult, kMethod, nullptr},
    {u"isHitTest", u"boolean", u"double xLocal, double yLocal", &FalseResult, kMethod, nullptr},
    {u"onRender", nullptr, u"RenderContext render, int s3dView", &NoResult, kMethod, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

const Constant kConstants[] = {
    {u"s3dMonoview", -1}, {u"s3dRightView", 0}, {u"s3dLeftView", 1},
    {u"errorIgnore", PLRenderableSpriteClass::errorIgnore}, {u"errorStdOut", PLRenderableSpriteClass::errorStdOut},
};

}  // namespace RenderableSpriteNatives

void PLRenderableSpriteClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"Sprite"));
}

void PLRenderableSpriteClass::DefineMembers(PLContext* context) {
  using namespace RenderableSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLRenderableSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&Sprite::m_RuntimeClass) != nullptr;
}

PLClass* MakeRenderableSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLRenderableSpriteClass(classClass, name);
}

}  // namespace Palimor

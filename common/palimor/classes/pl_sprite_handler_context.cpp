// Palimor::PLSpriteHandlerContext: the pooled context of the sprite
// listeners' handler calls and what it keeps between them.
#include "common/palimor/classes/pl_sprite_handler_context.h"

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteHandlerContext, "Palimor::PLSpriteHandlerContext", PLContext)

namespace {

// The function of name in type's table when one of its prototypes is more
// than the handlers' native default, else null.
PLFunctionObject* FindScriptHandler(PLClass* type, const char16_t* name) {
  PLObject* entry = type->FindFunction(name);
  if (entry == nullptr || entry->GetTypeCode() != typeFunction) {
    return nullptr;
  }
  auto* function = static_cast<PLFunctionObject*>(entry);
  for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
    const PLFunctionPrototype* prototype = function->GetPrototype(i);
    const bool native = prototype->m_pfnNative != nullptr && prototype->m_pfnNative != &SpriteHandlerDefault;
    if (native || prototype->m_pCode != nullptr || prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry) {
      return function;
    }
  }
  return nullptr;
}

// Whether wrapper is as BorrowSprite made it: nothing but the caller holds
// it and no script gave it members, modifiers or kept references.
bool IsUntouchedWrapper(PLNativeObject* wrapper) {
  return wrapper->IsSoleReference() && wrapper->GetModifiers() == 0 && wrapper->GetDescription() == nullptr &&
         wrapper->GetMemberCount() == 0 && wrapper->GetReferencedObjectCount() == 0;
}

}  // namespace

PLSpriteHandlerContext::~PLSpriteHandlerContext() { DropKeptSprite(); }

PLSpriteHandlerContext* PLSpriteHandlerContext::Take(PLVirtualMachine* machine) {
  PLContext* pooled = machine->GetCallbackContexts().Take();
  if (auto* own = vkl_cast<PLSpriteHandlerContext>(pooled)) {
    return own;
  }
  delete pooled;
  return new PLSpriteHandlerContext(machine);
}

void PLSpriteHandlerContext::GiveBack() { GetMachine()->GetCallbackContexts().GiveBack(this); }

PLFunctionObject* PLSpriteHandlerContext::FindHandler(PLObject* listener, const char16_t* name) {
  PLClass* type = listener != nullptr ? listener->GetClass() : nullptr;
  if (type == nullptr) {
    return nullptr;
  }
  // Read before the look-up: a change meanwhile leaves the entry stale.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  const auto slot = static_cast<unsigned>((reinterpret_cast<uintptr_t>(name) >> 3) ^
                                          (reinterpret_cast<uintptr_t>(type) >> 4));
  m_nFoundSlot = slot % kHandlerEntries;
  HandlerEntry& entry = m_handlers[m_nFoundSlot];
  if (entry.pClass != type || entry.pszName != name || entry.nStamp != stamp) {
    entry = {type, name, stamp, FindScriptHandler(type, name)};
  }
  return entry.pFunction;
}

namespace {

// Whether arg is a Number, an Integer or a native object (the kinds the
// listeners hand; the first two known by their type codes, which are theirs
// alone): whether a class takes such an argument reads only its class and
// what its runtime class answers, so the overload a function's prototypes
// choose for such arguments is fixed by their classes and codes while the
// prototypes are the same.
bool IsFixedKind(PLObject* arg, int32_t code) {
  return code == typeNumber || code == typeInteger ||
         (code == typeOther && arg->GetRuntimeClass() == &PLNativeObject::m_RuntimeClass);
}

}  // namespace

bool PLSpriteHandlerContext::IsKeptChoice(const HandlerEntry& entry, PLFunctionObject* function, PLObject* const* args,
                                          int count) {
  if (entry.pFunction != function || entry.nChoice < 0 || entry.nChoiceArgs != count ||
      entry.nChoice >= function->GetPrototypeCount()) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    PLObject* arg = args[i];
    // A kept kind is a fixed one: an argument of its class and code is a
    // Number, an Integer or (tested) a native object.
    if (arg == nullptr || arg->GetClass() != entry.choiceKinds[i].pClass ||
        arg->GetTypeCode() != entry.choiceKinds[i].nCode ||
        (entry.choiceKinds[i].nCode == typeOther && !IsFixedKind(arg, typeOther))) {
      return false;
    }
  }
  return true;
}

void PLSpriteHandlerContext::KeepChoice(HandlerEntry& entry, PLFunctionObject* function, int32_t chosen,
                                        PLObject* const* args, int count) {
  if (entry.pFunction != function || count > kChoiceArguments) {
    return;
  }
  entry.nChoice = -1;
  for (int i = 0; i < count; ++i) {
    PLObject* arg = args[i];
    const int32_t code = arg != nullptr ? arg->GetTypeCode() : -1;
    if (arg == nullptr || !IsFixedKind(arg, code)) {
      return;
    }
    entry.choiceKinds[i] = {arg->GetClass(), code};
  }
  entry.nChoice = chosen;
  entry.nChoiceArgs = count;
}

PLObject* PLSpriteHandlerContext::CallHandler(PLFunctionObject* function, PLObject* listener, PLObject* const* args,
                                              int count) {
  HandlerEntry& entry = m_handlers[m_nFoundSlot];
  if (IsKeptChoice(entry, function, args, count)) {
    return CallPrototype(function->GetPrototype(entry.nChoice), listener, args, count, true);
  }
  const int32_t chosen = ChooseOverload(function, args, count);
  if (chosen < 0) {
    return CallOverloadedFunction(function, listener, args, count, true, nullptr);
  }
  KeepChoice(entry, function, chosen, args, count);
  return CallPrototype(function->GetPrototype(chosen), listener, args, count, true);
}

PLClass* PLSpriteHandlerContext::FindSpriteClass(ZorvikGL::ZGLSprite* sprite) {
  const char16_t* kind = sprite->GetTypeName();
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  if (kind != m_pszSpriteKind || stamp != m_nSpriteKindStamp) {
    m_pSpriteKindClass = PLSpriteClass::FindBorrowedClass(this, sprite);
    m_pszSpriteKind = kind;
    m_nSpriteKindStamp = stamp;
  }
  return m_pSpriteKindClass;
}

PLObject* PLSpriteHandlerContext::BorrowSprite(ZorvikGL::ZGLSprite* sprite) {
  if (sprite == nullptr) {
    return nullptr;
  }
  PLClass* type = FindSpriteClass(sprite);
  if (type == nullptr) {
    return nullptr;
  }
  if (m_pKeptSprite != nullptr && !m_bKeptSpriteLent) {
    if (m_pKeptSprite->GetClass() == type && m_pKeptSprite->GetEngineObject() == sprite) {
      m_bKeptSpriteLent = true;
      return m_pKeptSprite;
    }
    DropKeptSprite();
  }
  return new PLNativeObject(type, sprite);
}

void PLSpriteHandlerContext::ReturnSprite(PLObject* wrapper) {
  if (wrapper != nullptr && wrapper == m_pKeptSprite && m_bKeptSpriteLent) {
    m_bKeptSpriteLent = false;
    // Its reference is the context's again while nothing else took it.
    if (!IsUntouchedWrapper(m_pKeptSprite)) {
      m_pKeptSprite = nullptr;
      ReleaseObject(m_pKeptSpriteClass);
      m_pKeptSpriteClass = nullptr;
      ReleaseObject(wrapper);
    }
    return;
  }
  auto* native = wrapper != nullptr && wrapper->GetTypeCode() == typeOther ? vkl_cast<PLNativeObject>(wrapper)
                                                                              : nullptr;
  if (native == nullptr || m_bKeptSpriteLent || native->GetEngineObject() == nullptr || !IsUntouchedWrapper(native)) {
    ReleaseObject(wrapper);
    return;
  }
  DropKeptSprite();
  m_pKeptSprite = native;
  // The kept wrapper's class may not go while it waits here.
  m_pKeptSpriteClass = static_cast<PLClass*>(PLObject::Retain(native->GetClass()));
}

void PLSpriteHandlerContext::DropKeptSprite() {
  if (m_bKeptSpriteLent) {
    // The borrower's reference: the wrapper is its alone now.
    m_pKeptSprite = nullptr;
    m_bKeptSpriteLent = false;
  }
  ReleaseObject(m_pKeptSprite);
  m_pKeptSprite = nullptr;
  ReleaseObject(m_pKeptSpriteClass);
  m_pKeptSpriteClass = nullptr;
}

}  // namespace Palimor

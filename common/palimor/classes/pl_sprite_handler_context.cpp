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
  HandlerEntry& entry = m_handlers[slot % kHandlerEntries];
  if (entry.pClass != type || entry.pszName != name || entry.nStamp != stamp) {
    entry = {type, name, stamp, FindScriptHandler(type, name)};
  }
  return entry.pFunction;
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
  if (m_pKeptSprite != nullptr && m_pKeptSprite->GetClass() == type && m_pKeptSprite->GetEngineObject() == sprite) {
    PLObject* wrapper = m_pKeptSprite;
    m_pKeptSprite = nullptr;
    ReleaseObject(m_pKeptSpriteClass);
    m_pKeptSpriteClass = nullptr;
    return wrapper;
  }
  return new PLNativeObject(type, sprite);
}

void PLSpriteHandlerContext::ReturnSprite(PLObject* wrapper) {
  auto* native = wrapper != nullptr && wrapper->GetTypeCode() == typeOther ? vkl_cast<PLNativeObject>(wrapper)
                                                                              : nullptr;
  if (native == nullptr || native->GetEngineObject() == nullptr || !IsUntouchedWrapper(native)) {
    ReleaseObject(wrapper);
    return;
  }
  DropKeptSprite();
  m_pKeptSprite = native;
  // The kept wrapper's class may not go while it waits here.
  m_pKeptSpriteClass = static_cast<PLClass*>(PLObject::Retain(native->GetClass()));
}

void PLSpriteHandlerContext::DropKeptSprite() {
  ReleaseObject(m_pKeptSprite);
  m_pKeptSprite = nullptr;
  ReleaseObject(m_pKeptSpriteClass);
  m_pKeptSpriteClass = nullptr;
}

}  // namespace Palimor

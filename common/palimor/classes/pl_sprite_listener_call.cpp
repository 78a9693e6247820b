// The sprite listeners' handler call, with the sprite lock let go of for
// its length.
#include "common/palimor/classes/pl_sprite_listener_call.h"

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_class.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace Palimor {

namespace {

// Lets go of every level of the window's lock and of the sprite's own lock
// that this thread holds, and takes them back (the window's first, the
// order the engine takes them in) when it goes.
class SpriteLockRelease {
 public:
  explicit SpriteLockRelease(ZorvikGL::ZGLSprite* sprite) : m_pSprite(sprite) {
    if (sprite == nullptr) {
      return;
    }
    m_pWindow = ZorvikGL::ZGLWindowSprite::FindWindowSprite(sprite, nullptr);
    if (m_pWindow == sprite) {
      m_pWindow = nullptr;
    }
    m_nSpriteDepth = sprite->UnlockAll();
    m_nWindowDepth = m_pWindow != nullptr ? m_pWindow->UnlockAll() : 0;
  }
  ~SpriteLockRelease() {
    if (m_nWindowDepth > 0) {
      m_pWindow->Relock(m_nWindowDepth);
    }
    if (m_nSpriteDepth > 0) {
      m_pSprite->Relock(m_nSpriteDepth);
    }
  }
  SpriteLockRelease(const SpriteLockRelease&) = delete;
  SpriteLockRelease& operator=(const SpriteLockRelease&) = delete;

 private:
  ZorvikGL::ZGLSprite* m_pSprite;
  ZorvikGL::ZGLSprite* m_pWindow = nullptr;
  int m_nSpriteDepth = 0;
  int m_nWindowDepth = 0;
};

PLFunctionObject* FindHandler(PLObject* listener, const char16_t* name) {
  PLClass* type = listener != nullptr ? listener->GetClass() : nullptr;
  PLObject* entry = type != nullptr ? type->FindFunction(name) : nullptr;
  return entry != nullptr && entry->GetTypeCode() == typeFunction ? static_cast<PLFunctionObject*>(entry) : nullptr;
}

}  // namespace

bool HasScriptSpriteHandler(PLObject* listener, const char16_t* name) {
  PLFunctionObject* function = FindHandler(listener, name);
  if (function == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
    const PLFunctionPrototype* prototype = function->GetPrototype(i);
    const bool native = prototype->m_pfnNative != nullptr && prototype->m_pfnNative != &SpriteHandlerDefault;
    if (native || prototype->m_pCode != nullptr || prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry) {
      return true;
    }
  }
  return false;
}

bool CallSpriteHandler(const PLSpriteHandlerCall& call) {
  if (call.machine == nullptr || !HasScriptSpriteHandler(call.listener, call.name)) {
    return false;
  }
  PLObject::Retain(call.listener);
  bool handled = false;
  {
    SpriteLockRelease unlocked(call.sprite);
    PLContext context(call.machine);
    // Looked up again: the class is the script's, which another thread may
    // not change, but the entry is only borrowed until it is retained.
    auto* function = static_cast<PLFunctionObject*>(PLObject::Retain(FindHandler(call.listener, call.name)));
    PLObject* args[kMaxListenerArguments] = {};
    args[0] = PLSpriteClass::NewBorrowedSprite(&context, call.sprite);
    int count = 1;
    if (call.moreArguments) {
      count += call.moreArguments(&context, args + 1);
    }
    PLObject* result = function != nullptr
                           ? context.CallOverloadedFunction(function, call.listener, args, count, true, nullptr)
                           : nullptr;
    handled = result != nullptr && result->IsTrue();
    if (result != nullptr && call.afterValue) {
      call.afterValue(&context, args);
    }
    context.ReleaseObject(result);
    for (int i = 0; i < count; ++i) {
      context.ReleaseObject(args[i]);
    }
    context.ReleaseObject(function);
  }
  PLObject::Release(call.listener);
  return handled;
}

PLObject* SpriteHandlerDefault(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewBoolean(false);
}

}  // namespace Palimor

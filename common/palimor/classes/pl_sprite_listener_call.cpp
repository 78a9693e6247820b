// The sprite listeners' handler call, on the thread's pooled handler
// context, with the sprite lock let go of for its length.
#include "common/palimor/classes/pl_sprite_listener_call.h"

#include "common/palimor/classes/pl_sprite_handler_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_number.h"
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

// The call itself, on context with the sprite lock let go of.
bool RunSpriteHandler(PLSpriteHandlerContext* context, PLFunctionObject* function, const PLSpriteHandlerCall& call) {
  PLObject* args[kMaxListenerArguments] = {};
  args[0] = context->BorrowSprite(call.sprite);
  int count = 1;
  if (call.moreArguments) {
    count += call.moreArguments(context, args + 1);
  }
  PLObject* result = context->CallHandler(function, call.listener, args, count);
  const bool handled = result != nullptr && result->IsTrue();
  if (result != nullptr && call.afterValue) {
    call.afterValue(context, args);
  }
  context->ReleaseObject(result);
  context->ReturnSprite(args[0]);
  for (int i = 1; i < count; ++i) {
    if (call.pArguments == nullptr || !call.pArguments->Lent(args[i])) {
      context->ReleaseObject(args[i]);
    }
  }
  return handled;
}

}  // namespace

bool CallSpriteHandler(const PLSpriteHandlerCall& call) {
  if (call.machine == nullptr || call.listener == nullptr) {
    return false;
  }
  PLSpriteHandlerContext* context = PLSpriteHandlerContext::Take(call.machine);
  PLFunctionObject* function = context->FindHandler(call.listener, call.name);
  if (function == nullptr) {
    context->GiveBack();
    return false;
  }
  PLObject::Retain(call.listener);
  // The entry is only borrowed from the class until it is retained.
  PLObject::Retain(function);
  bool handled = false;
  if (call.pArguments != nullptr) {
    call.pArguments->Enter();
  }
  {
    SpriteLockRelease unlocked(call.sprite);
    handled = RunSpriteHandler(context, function, call);
    context->ReleaseObject(function);
    // Whatever the handler left goes with the call's state, unlocked too.
    context->GiveBack();
  }
  if (call.pArguments != nullptr) {
    call.pArguments->Leave();
  }
  PLObject::Release(call.listener);
  return handled;
}

PLKeptHandlerArguments::~PLKeptHandlerArguments() {
  for (PLObject*& value : m_values) {
    PLObject::Release(value);
    value = nullptr;
  }
}

namespace {

// Whether kept may be written as a new argument of type code (a Number's
// or an Integer's, theirs alone) and the library's class type: only the
// listener holds it, and it is still as such a value is made.
bool IsReusableArgument(const PLObject* kept, int32_t code, const PLClass* type) {
  return kept != nullptr && kept->IsSoleReference() && kept->GetTypeCode() == code && kept->GetClass() == type &&
         kept->GetModifiers() == 0;
}

}  // namespace

PLObject* PLKeptHandlerArguments::Use::Keep(int index, PLObject* made) {
  PLObject* old = m_kept.m_values[index];
  m_kept.m_values[index] = made;
  PLObject::Release(old);
  return made;
}

PLObject* PLKeptHandlerArguments::Use::Real(PLContext* context, int index, double value) {
  if (!m_bOwn) {
    return context->NewReal(value);
  }
  PLObject* kept = m_kept.m_values[index];
  if (IsReusableArgument(kept, typeNumber, context->GetBuiltins().pNumber)) {
    static_cast<PLNumber*>(kept)->SetRealMode(value);
    return kept;
  }
  return Keep(index, context->NewReal(value));
}

PLObject* PLKeptHandlerArguments::Use::Integer(PLContext* context, int index, int64_t value, int32_t integerType) {
  if (!m_bOwn) {
    return context->NewInteger(value, integerType);
  }
  PLObject* kept = m_kept.m_values[index];
  if (IsReusableArgument(kept, typeInteger, context->GetBuiltins().pInteger)) {
    static_cast<PLInteger*>(kept)->SetValue(value, integerType);
    return kept;
  }
  return Keep(index, context->NewInteger(value, integerType));
}

PLObject* SpriteHandlerDefault(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewBoolean(false);
}

}  // namespace Palimor

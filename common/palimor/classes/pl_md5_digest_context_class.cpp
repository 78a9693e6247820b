// The class "MD5DigestContext".
#include "common/palimor/classes/pl_md5_digest_context_class.h"

#include <iterator>

#include "common/palimor/classes/pl_byte_view.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Exposes a running MD5 computation to scripts. DefineMembers installs a template object and the
// native tables; each native first resolves its receiver through AsDigestContext and then works on
// the engine context held inside that object. Bytes enter through Stream, Flush closes the
// computation, and GetDigest or GetDigestHex reads the result. Neither reader calls Final itself,
// so a script has to flush before it asks for the digest.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMD5DigestContext, "Palimor::PLMD5DigestContext", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLMD5DigestContextClass, "Palimor::PLMD5DigestContextClass", PLClass)

PLObject* PLMD5DigestContext::Clone(PLContext*) { return new PLMD5DigestContext(m_pClass); }

void PLMD5DigestContext::Reset(PLContext* context) {
  m_context.Initialize();
  PLObject::Reset(context);
}

namespace md5_digest_natives {

constexpr const char16_t* kClassName = u"MD5DigestContext";
constexpr unsigned kDigestBytes = 16;

// Null means the thisIsNot error has already been raised, for a null receiver or one of another
// class. Callers test the result and return at once without raising a second error.
PLMD5DigestContext* AsDigestContext(PLContext* context, PLObject* self) {
  void* digest = self != nullptr ? self->DynamicCast(&PLMD5DigestContext::m_RuntimeClass) : nullptr;
  if (digest == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, kClassName);
  }
  return static_cast<PLMD5DigestContext*>(digest);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLMD5DigestContext* digest = AsDigestContext(context, self)) {
    // Running the constructor on an object that has already taken data discards that data and
    // starts over.
    digest->GetContext().Initialize();
  }
  return nullptr;
}

PLObject* Stream(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLMD5DigestContext* digest = AsDigestContext(context, self);
  if (digest == nullptr) {
    return nullptr;
  }
  // The lambda appends to this object's own context, so successive stream calls continue one
  // message until Initialize runs again.
  return FeedStreamArguments(context, args, count,
                             [digest](const uint8_t* address, unsigned bytes) { digest->GetContext().Update(address, bytes); });
}

PLObject* Flush(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLMD5DigestContext* digest = AsDigestContext(context, self)) {
    digest->GetContext().Final();
  }
  return nullptr;
}

PLObject* GetDigest(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLMD5DigestContext* digest = AsDigestContext(context, self);
  if (digest == nullptr) {
    return nullptr;
  }
  // GetDigest below receives an address but no length, so the view has to establish beforehand
  // that all 16 bytes are there.
  PLByteView view(PLArguments(args, count).Get(0), kDigestBytes);
  if (!view.IsUsable()) {
    // An exception that is already pending is kept, since it is more specific; the general message
    // is raised only when there is none.
    return context->HasException() ? nullptr : RaiseNative(context, u"getDigest 引数が無効なポインタ、又は範囲です");
  }
  digest->GetContext().GetDigest(view.GetAddress());
  return nullptr;
}

PLObject* GetDigestHex(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLMD5DigestContext* digest = AsDigestContext(context, self);
  if (digest == nullptr) {
    return nullptr;
  }
  SSystem::SString hex;
  return context->NewString(digest->GetContext().GetDigestString(hex));
}

using Kind = PLNativeMethodKind;

const PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

const PLNativeMethod kMethods[] = {
    {u"stream", nullptr, u"Uint8Pointer ptrData, int nBytes = 0", &Stream, Kind::method, nullptr},
    {u"flush", nullptr, nullptr, &Flush, Kind::method, nullptr},
    {u"getDigest", nullptr, u"Uint8Pointer digest", &GetDigest, Kind::constMethod, nullptr},
    {u"getDigestHex", u"String", nullptr, &GetDigestHex, Kind::constMethod, nullptr},
};

}  // namespace md5_digest_natives

void PLMD5DigestContextClass::DefineMembers(PLContext* context) {
  // The template carries this class as its owner, and Clone passes the same owner on to copies.
  SetTemplate(new PLMD5DigestContext(this));
  DefineNativeConstructors(context, this, md5_digest_natives::kConstructors, std::size(md5_digest_natives::kConstructors), false);
  DefineNativeMethods(context, this, md5_digest_natives::kMethods, std::size(md5_digest_natives::kMethods));
}

PLClass* MakeMD5DigestContextClass(PLClass* classClass, const char16_t* name) {
  return new PLMD5DigestContextClass(classClass, name);
}

}  // namespace Palimor

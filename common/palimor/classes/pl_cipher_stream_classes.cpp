// The cipher stream classes: their filters, constructors and key members.
#include "common/palimor/classes/pl_cipher_stream_classes.h"

#include <iterator>

#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmir_rsa96.h"
#include "common/palimor/classes/pl_stream_natives.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_reference.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLCipherStreamClass, "Palimor::PLCipherStreamClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLEncrypt32OutputStreamClass, "Palimor::PLEncrypt32OutputStreamClass",
                            PLCipherStreamClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLDecrypt32InputStreamClass, "Palimor::PLDecrypt32InputStreamClass", PLCipherStreamClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLEncryptRSA96OutputStreamClass, "Palimor::PLEncryptRSA96OutputStreamClass",
                            PLCipherStreamClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLDecryptRSA96InputStreamClass, "Palimor::PLDecryptRSA96InputStreamClass",
                            PLCipherStreamClass)

namespace {

using OXMIR::ZGLDecrypt32InputStream;
using OXMIR::ZGLDecryptRSA96InputStream;
using OXMIR::ZGLEncrypt32OutputStream;
using OXMIR::ZGLEncryptRSA96OutputStream;
using Kind = PLNativeMethodKind;

// A filter that also holds the engine reference of the script stream it
// wraps, so that stream's engine object lives while the filter does. It
// answers class questions as the filter it extends.
template <class Filter, class Stream>
class HeldFilter : public Filter {
 public:
  HeldFilter(Stream* inner, SSystem::SObject* innerTarget) : Filter(inner) { m_inner.Attach(innerTarget); }

 private:
  SSystem::SSyncReference m_inner;
};

// `this`'s filter when its engine object is exactly of the filter's class;
// null after raising "this が " className " ではありません".
template <class Filter>
Filter* ThisFilter(PLContext* context, PLObject* self, const char16_t* className) {
  VKLObject* engine = StreamNatives::ScriptEngineObject(self);
  if (engine == nullptr || engine->GetRuntimeClass() != &Filter::m_RuntimeClass) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
    return nullptr;
  }
  return static_cast<Filter*>(engine->DynamicCast(&Filter::m_RuntimeClass));
}

// "<init>": a new filter over the engine stream of argument 0 (none when
// it is no stream of that direction), which the new object keeps.
template <class Filter, class Stream>
PLObject* Construct(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* className,
                    Stream* (*streamOf)(PLObject*)) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, className);
  if (native == nullptr) {
    return nullptr;
  }
  PLObject* wrapped = PLArguments(args, count).GetObject(0);
  Stream* inner = streamOf(wrapped);
  auto* wrappedNative = inner != nullptr ? vkl_cast<PLNativeObject>(wrapped) : nullptr;
  SSystem::SObject* innerTarget = wrappedNative != nullptr ? wrappedNative->GetEngineReferenceTarget() : nullptr;
  Stream* filter = new HeldFilter<Filter, Stream>(inner, innerTarget);
  native->AttachNativeObject(filter);
  if (wrappedNative != nullptr) {
    native->AddReferencedObject(wrappedNative);
  }
  return nullptr;
}

// "initialize" of either context kind: the key from the password text.
template <class Filter>
PLObject* Initialize(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* className) {
  if (Filter* filter = ThisFilter<Filter>(context, self, className)) {
    SSystem::SString password = PLArguments(args, count).GetString(0);
    filter->SetKey(password.GetString());
  }
  return nullptr;
}

constexpr const char16_t kEncrypt32[] = u"Encrypt32OutputStream";
constexpr const char16_t kDecrypt32[] = u"Decrypt32InputStream";
constexpr const char16_t kEncryptRSA96[] = u"EncryptRSA96OutputStream";
constexpr const char16_t kDecryptRSA96[] = u"DecryptRSA96InputStream";

// --- Encrypt32OutputStream

PLObject* ConstructEncrypt32(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Construct<ZGLEncrypt32OutputStream, SSystem::SOutputStream>(context, self, args, count, kEncrypt32,
                                                                     &StreamNatives::ScriptOutputStream);
}
PLObject* InitializeEncrypt32(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Initialize<ZGLEncrypt32OutputStream>(context, self, args, count, kEncrypt32);
}
// The per-stream word for the reading side: the random multiplier's
// counterpart masked with the password's check value.
PLObject* GenerateKey32(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  auto* filter = ThisFilter<ZGLEncrypt32OutputStream>(context, self, kEncrypt32);
  return filter != nullptr ? context->NewInteger(filter->PrepareEncryption(), integerInt64) : nullptr;
}
PLObject* FlushEncrypt32(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (auto* filter = ThisFilter<ZGLEncrypt32OutputStream>(context, self, kEncrypt32)) {
    filter->Flush();
  }
  return nullptr;
}

// --- Decrypt32InputStream

PLObject* ConstructDecrypt32(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Construct<ZGLDecrypt32InputStream, SSystem::SInputStream>(context, self, args, count, kDecrypt32,
                                                                   &StreamNatives::ScriptInputStream);
}
PLObject* InitializeDecrypt32(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Initialize<ZGLDecrypt32InputStream>(context, self, args, count, kDecrypt32);
}
PLObject* SetDecryptKey(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (auto* filter = ThisFilter<ZGLDecrypt32InputStream>(context, self, kDecrypt32)) {
    filter->PrepareDecryption(static_cast<uint32_t>(PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

// --- EncryptRSA96OutputStream

PLObject* ConstructEncryptRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Construct<ZGLEncryptRSA96OutputStream, SSystem::SOutputStream>(context, self, args, count, kEncryptRSA96,
                                                                        &StreamNatives::ScriptOutputStream);
}
PLObject* InitializeEncryptRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Initialize<ZGLEncryptRSA96OutputStream>(context, self, args, count, kEncryptRSA96);
}
PLObject* SetPublicKey(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  auto* filter = ThisFilter<ZGLEncryptRSA96OutputStream>(context, self, kEncryptRSA96);
  if (filter == nullptr) {
    return nullptr;
  }
  const uint8_t* key =
      GetStructureArgumentBytes(PLArguments(args, count).Get(0), OXMIR::RSA96CryptContext::kPublicKeyBytes);
  if (key == nullptr) {
    return RaiseNative(context, u"EncryptRSA96OutputStream.setPublicKey の引数が不正です");
  }
  filter->SetPublicKey(key);
  return nullptr;
}
PLObject* FlushEncryptRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (auto* filter = ThisFilter<ZGLEncryptRSA96OutputStream>(context, self, kEncryptRSA96)) {
    filter->Flush();
  }
  return nullptr;
}

// --- DecryptRSA96InputStream

// Its constructor's `this` failure raises the default text of the class.
PLObject* ConstructDecryptRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Construct<ZGLDecryptRSA96InputStream, SSystem::SInputStream>(context, self, args, count, kDecryptRSA96,
                                                                      &StreamNatives::ScriptInputStream);
}
PLObject* InitializeDecryptRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Initialize<ZGLDecryptRSA96InputStream>(context, self, args, count, kDecryptRSA96);
}
// A new key pair; the 12-byte public key as a new Uint8Pointer.
PLObject* GenerateKeyRSA96(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  auto* filter = ThisFilter<ZGLDecryptRSA96InputStream>(context, self, kDecryptRSA96);
  if (filter == nullptr) {
    return nullptr;
  }
  uint8_t blob[OXMIR::RSA96CryptContext::kPublicKeyBytes];
  filter->CreateKey(blob);
  PLArrayBuffer* buffer = NewArrayBuffer(context, blob, sizeof(blob));
  return buffer != nullptr ? context->NewTypedArrayPointer(buffer, elementUint8, 0, -1) : nullptr;
}

struct Members {
  const char16_t* constructorArguments;
  PLObject* (*construct)(PLContext*, uintptr_t, PLObject*, PLObject* const*, int);
  const PLNativeMethod* methods;
  size_t count;
};

const PLNativeMethod kEncrypt32Methods[] = {
    {u"initialize", nullptr, u"String password = \"\"", &InitializeEncrypt32, Kind::method, nullptr},
    {u"generateKey", u"int", u"", &GenerateKey32, Kind::method, nullptr},
    {u"flushData", nullptr, u"", &FlushEncrypt32, Kind::method, nullptr},
};
const PLNativeMethod kDecrypt32Methods[] = {
    {u"initialize", nullptr, u"String password = \"\"", &InitializeDecrypt32, Kind::method, nullptr},
    {u"setDecryptKey", nullptr, u"int key = 0", &SetDecryptKey, Kind::method, nullptr},
};
const PLNativeMethod kEncryptRSA96Methods[] = {
    {u"initialize", nullptr, u"String password = \"\"", &InitializeEncryptRSA96, Kind::method, nullptr},
    {u"setPublicKey", nullptr, u"Uint8Pointer key", &SetPublicKey, Kind::method, nullptr},
    {u"flushData", nullptr, u"", &FlushEncryptRSA96, Kind::method, nullptr},
};
const PLNativeMethod kDecryptRSA96Methods[] = {
    {u"initialize", nullptr, u"String password = \"\"", &InitializeDecryptRSA96, Kind::method, nullptr},
    {u"generateKey", u"Uint8Pointer", u"", &GenerateKeyRSA96, Kind::method, nullptr},
};

// Indexed by PLCipherStreamClass::Kind.
const Members kMembers[] = {
    {u"OutputStream stream", &ConstructEncrypt32, kEncrypt32Methods, std::size(kEncrypt32Methods)},
    {u"InputStream stream", &ConstructDecrypt32, kDecrypt32Methods, std::size(kDecrypt32Methods)},
    {u"OutputStream stream", &ConstructEncryptRSA96, kEncryptRSA96Methods, std::size(kEncryptRSA96Methods)},
    {u"InputStream stream", &ConstructDecryptRSA96, kDecryptRSA96Methods, std::size(kDecryptRSA96Methods)},
};

bool Enciphers(PLCipherStreamClass::Kind kind) {
  return kind == PLCipherStreamClass::encrypt32 || kind == PLCipherStreamClass::encryptRSA96;
}

}  // namespace

void PLCipherStreamClass::Initialize(PLContext* context) {
  PLClass* base = context->FindClass(Enciphers(m_kind) ? u"OutputStream" : u"InputStream");
  InitializeWithBase(context, base != nullptr ? base : context->GetBuiltins().pNativeObject);
}

void PLCipherStreamClass::DefineMembers(PLContext* context) {
  if (GetTemplate() == nullptr || vkl_cast<PLNativeObject>(GetTemplate()) == nullptr) {
    SetTemplate(new PLNativeObject(this));
  }
  const Members& members = kMembers[m_kind];
  const PLNativeConstructor constructor[] = {{members.constructorArguments, members.construct}};
  DefineNativeConstructors(context, this, constructor, 1, true);
  DefineNativeMethods(context, this, members.methods, members.count);
}

PLClass* MakeEncrypt32OutputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLEncrypt32OutputStreamClass(classClass, name);
}
PLClass* MakeDecrypt32InputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLDecrypt32InputStreamClass(classClass, name);
}
PLClass* MakeEncryptRSA96OutputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLEncryptRSA96OutputStreamClass(classClass, name);
}
PLClass* MakeDecryptRSA96InputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLDecryptRSA96InputStreamClass(classClass, name);
}

}  // namespace Palimor

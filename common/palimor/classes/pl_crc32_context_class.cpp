// The class "CRC32Context".
#include "common/palimor/classes/pl_crc32_context_class.h"

#include <iterator>

#include "common/palimor/classes/pl_byte_view.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Computes a CRC-32 over data that may arrive in pieces, with the running register held in the
// script object itself. Constructing restarts the register, stream feeds bytes into it, and
// getCRC32 reads the checksum of what has been fed so far. Each native first turns its receiver
// into a PLCRC32Context through AsCRC32Context, which raises the error when that fails. Cloning
// copies the register, so original and copy can go on separately from the same point.
VKL_IMPLEMENT_RUNTIME_CLASS(PLCRC32Context, "Palimor::PLCRC32Context", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCRC32ContextClass, "Palimor::PLCRC32ContextClass", PLClass)

PLObject* PLCRC32Context::Clone(PLContext*) { return new PLCRC32Context(m_pClass, m_context.m_nCRC32); }

void PLCRC32Context::Reset(PLContext* context) {
  // The register belongs to this class, so it is restarted here; the base class then resets its
  // own part.
  m_context.InitializeCRC32();
  PLObject::Reset(context);
}

namespace crc32_context_natives {

constexpr const char16_t* kClassName = u"CRC32Context";

// Gives null after raising the error, for a null self as well as for an object of another class.
// Callers just return null and must not raise again.
PLCRC32Context* AsCRC32Context(PLContext* context, PLObject* self) {
  void* crc = self != nullptr ? self->DynamicCast(&PLCRC32Context::m_RuntimeClass) : nullptr;
  if (crc == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, kClassName);
  }
  return static_cast<PLCRC32Context*>(crc);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLCRC32Context* crc = AsCRC32Context(context, self)) {
    // Running the constructor on an object that has already taken data discards that data and
    // begins a new checksum.
    crc->GetContext().InitializeCRC32();
  }
  return nullptr;
}

PLObject* Stream(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLCRC32Context* crc = AsCRC32Context(context, self);
  if (crc == nullptr) {
    return nullptr;
  }
  // The lambda updates the object's own register and does not restart it, so feeding "ab" and then
  // "c" gives the checksum of "abc".
  return FeedStreamArguments(context, args, count,
                             [crc](const uint8_t* address, unsigned bytes) { crc->GetContext().UpdateCRC32(address, bytes); });
}

PLObject* GetCRC32(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLCRC32Context* crc = AsCRC32Context(context, self);
  // A checksum with its top bit set does not fit a signed 32-bit integer, hence the 64-bit kind.
  // The bytes "123456789", for example, give 0xCBF43926, which is 3421780262.
  return crc != nullptr ? context->NewInteger(crc->GetContext().GetCRC32(), integerInt64) : nullptr;
}

using Kind = PLNativeMethodKind;

const PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

const PLNativeMethod kMethods[] = {
    {u"stream", nullptr, u"Uint8Pointer ptrData, int nBytes = 0", &Stream, Kind::method, nullptr},
    {u"getCRC32", u"int", nullptr, &GetCRC32, Kind::constMethod, nullptr},
};

}  // namespace crc32_context_natives

void PLCRC32ContextClass::DefineMembers(PLContext* context) {
  // The default register value 0xFFFFFFFF is the standard start of a CRC-32, so a clone of the
  // template stands for a checksum over no data.
  SetTemplate(new PLCRC32Context(this));
  DefineNativeConstructors(context, this, crc32_context_natives::kConstructors, std::size(crc32_context_natives::kConstructors), false);
  DefineNativeMethods(context, this, crc32_context_natives::kMethods, std::size(crc32_context_natives::kMethods));
}

PLClass* MakeCRC32ContextClass(PLClass* classClass, const char16_t* name) {
  return new PLCRC32ContextClass(classClass, name);
}

}  // namespace Palimor

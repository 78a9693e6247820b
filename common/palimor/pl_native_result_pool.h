// Palimor::PLNativeResultPool: the structure results a context's native
// methods hand out (a Vector3D4 from Matrix4D.mul, a Vector3D from
// Matrix3D.mul, a clone, ...), the last one of each class kept, and the
// last Integer of a count they answer (an Array's length after a push). A kept
// result is written in place for the next call only while nothing but the
// pool holds it or its buffer and it still looks exactly as it was made
// (class, view, buffer size, modifiers, description): while a script keeps
// the last result, a view of its bytes or its buffer, the next call makes a
// new structure instead, so no value another holder can see ever changes.
//
// A pool belongs to one context and is used by that context's thread only;
// the holders it checks for may live on any thread (the counts are atomic).
#pragma once

#include <cstdint>

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLInteger;
class PLStructuredPointer;
class PLStructuredPointerClass;

class PLNativeResultPool {
 public:
  PLNativeResultPool() = default;
  PLNativeResultPool(const PLNativeResultPool&) = delete;
  PLNativeResultPool& operator=(const PLNativeResultPool&) = delete;

  // A structure of the machine's class className (size bytes, set from
  // bytes), or null when that class is no structure class of that size
  // (nothing raised: the caller makes its result the general way).
  // className is compared by address: each caller passes its own constant.
  PLObject* NewStructure(PLContext* context, const char16_t* className, const void* bytes, uint32_t size);
  // An Integer of value (a 64-bit "Integer"): the kept one, written in
  // place, while nothing but the pool holds it and it is still a plain
  // Integer of the class "Integer"; else a new one, kept for the next call.
  PLObject* NewInteger(PLContext* context, int64_t value);
  // Lets go of every kept result.
  void ReleaseAll(PLContext* context);

 private:
  struct Slot {
    const char16_t* pName = nullptr;
    uint64_t nStamp = 0;
    PLStructuredPointerClass* pClass = nullptr;  // borrowed, valid under nStamp
    PLStructuredPointer* pKept = nullptr;         // one reference, or null
    uint32_t nModifiers = 0;
  };
  static constexpr int kSlots = 8;

  Slot& SlotFor(PLContext* context, const char16_t* className);
  // Whether kept may be written as a new result of size bytes.
  static bool IsReusable(const Slot& slot, uint32_t size);
  void Keep(PLContext* context, Slot& slot, PLStructuredPointer* made);

  Slot m_slots[kSlots];
  int32_t m_nNextSlot = 0;
  PLInteger* m_pInteger = nullptr;  // one reference, or null
};

}  // namespace Palimor

// Palimor::PLNativeResultPool: the structure results a context's native
// methods hand out (a Vector3D4 from Matrix4D.mul, a Vector3D from
// Matrix3D.mul, a clone, ...), the last two of each class kept, and the
// last Integer of a count they answer (an Array's length after a push). A kept
// result is written in place for the next call only while nothing but the
// pool holds it or its buffer and it still looks exactly as it was made
// (class, view, buffer size, modifiers, description): while a script keeps
// a result, a view of its bytes or its buffer, the next call takes the
// other kept one or makes a new structure, so no value another holder can
// see ever changes. Two are kept for a variable assigned each call's result
// (`w = m.mul(v);`): it holds the last one while the next call is made, and
// lets go of the one before.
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

class PLNativeResultPool;

// Where PLNativeResultPool::WriteHeldResult wrote: the result, its bytes,
// the class stamp it was tested under, the pool and its count of changes
// then (pHeld null: nothing written). While that count holds, the pool
// still keeps the result, so it is alive.
struct PLHeldPlace {
  const PLObject* pHeld = nullptr;
  uint8_t* pBytes = nullptr;
  uint64_t nStamp = 0;
  const PLNativeResultPool* pPool = nullptr;
  uint64_t nChanges = 0;
};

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
  // Writes bytes (size) into held when it is a structure this pool keeps
  // for className, still as NewStructure made it, that one holder besides
  // the pool holds (a variable given a new result of the class, whose
  // cell's lock the caller holds): what a new result would hold, and no
  // other holder can see the change. False with nothing written otherwise.
  // place (when given) is told where the bytes went.
  bool WriteHeldResult(const PLObject* held, const char16_t* className, const void* bytes, uint32_t size,
                       PLHeldPlace* place = nullptr) const;
  // An Integer of value (a 64-bit "Integer"): the kept one, written in
  // place, while nothing but the pool holds it and it is still a plain
  // Integer of the class "Integer"; else a new one, kept for the next call.
  PLObject* NewInteger(PLContext* context, int64_t value);
  // Lets go of every kept result.
  void ReleaseAll(PLContext* context);
  // How many times a kept result was taken or let go of so far.
  uint64_t GetChanges() const { return m_nChanges; }

 private:
  struct Slot {
    const char16_t* pName = nullptr;
    uint64_t nStamp = 0;
    PLStructuredPointerClass* pClass = nullptr;  // borrowed, valid under nStamp
    PLStructuredPointer* kept[2] = {};            // one reference each, or null; the later made first
    uint32_t modifiers[2] = {};
  };
  static constexpr int kSlots = 8;

  Slot& SlotFor(PLContext* context, const char16_t* className);
  // Whether slot's kept result at index may be written as a new result of
  // size bytes while holders references hold it (the pool's among them).
  static bool IsReusable(const Slot& slot, int index, uint32_t size, int32_t holders = 1);
  // Keeps made first, letting go of the earlier of the two kept.
  void Keep(PLContext* context, Slot& slot, PLStructuredPointer* made);
  // Lets go of both kept results of slot.
  void ReleaseKept(PLContext* context, Slot& slot);

  Slot m_slots[kSlots];
  int32_t m_nNextSlot = 0;
  uint64_t m_nChanges = 0;
  PLInteger* m_pInteger = nullptr;  // one reference, or null
};

}  // namespace Palimor

// Palimor::PLNativeResultPool: structure results written in place while
// nothing else holds them.
#include "common/palimor/pl_native_result_pool.h"

#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Finds a slot by class name, tests its two kept structures, and either overwrites one or makes a
// new one and keeps it. NewStructure and WriteHeldResult share the test in IsReusable and differ
// in the holders they allow: the pool alone, or the pool and one variable. Keeping or releasing
// structures moves m_nChanges, which a PLHeldPlace records to tell later whether its bytes are
// still kept. The closing PLContext functions create the pool and tear it down.
PLNativeResultPool::Slot& PLNativeResultPool::SlotFor(PLContext* context, const char16_t* className) {
  Slot* slot = nullptr;
  for (Slot& candidate : m_slots) {
    if (candidate.pName == className) {
      slot = &candidate;
      break;
    }
  }
  // Slots are replaced in turn, whatever their use: eight names fill slots 0 to 7, and a ninth
  // takes slot 0 again.
  if (slot == nullptr) {
    slot = &m_slots[m_nNextSlot];
    m_nNextSlot = (m_nNextSlot + 1) % kSlots;
    // The slot holds plain pointers, so the references must be released before the assignment
    // below overwrites them.
    ReleaseKept(context, *slot);
    *slot = Slot();
    slot->pName = className;
  }
  // Read before the look-up: a change meanwhile moves it on again.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  // A class that was not found is looked up again on each call, even under an unchanged stamp.
  // When a new stamp still gives the same class, the kept results stay.
  if (slot->nStamp != stamp || slot->pClass == nullptr) {
    PLStructuredPointerClass* type = AsStructureClass(context->FindMachineClass(className));
    if (type != slot->pClass) {
      ReleaseKept(context, *slot);
    }
    slot->pClass = type;
    slot->nStamp = stamp;
  }
  return *slot;
}

bool PLNativeResultPool::IsReusable(const Slot& slot, int index, uint32_t size, int32_t holders) {
  PLStructuredPointer* kept = slot.kept[index];
  if (kept == nullptr || (holders == 1 ? !kept->IsSoleReference() : kept->GetRefCount() != holders)) {
    return false;
  }
  // Orders the buffer checks here and the caller's write after the count read above, since the
  // last other holder may have let go on another thread.
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  PLArrayBuffer* buffer = kept->GetBuffer();
  // The buffer only this result views, unpinned, of its own storage and
  // still of the result's size; the view still the whole structure (from
  // offset 0, its length as GetByteLength clips it to the storage read
  // here).
  return buffer != nullptr && buffer->IsSoleReference() && !buffer->IsExternal() && !buffer->IsPinned() &&
         buffer->GetOwnSize() == size && kept->GetClass() == slot.pClass &&
         kept->GetModifiers() == slot.modifiers[index] && kept->GetDescription() == nullptr &&
         kept->GetElementKind() == elementStructure && kept->GetElementSize() == size && kept->GetByteOffset() == 0 &&
         (size == 0 || (buffer->GetOwnData() != nullptr && kept->GetViewLength() >= size));
}

void PLNativeResultPool::Keep(PLContext* context, Slot& slot, PLStructuredPointer* made) {
  ++m_nChanges;
  // The older result goes and the newer moves down without a count change. After A, B and C are
  // made, kept holds C and B.
  context->ReleaseObject(slot.kept[1]);
  slot.kept[1] = slot.kept[0];
  slot.modifiers[1] = slot.modifiers[0];
  slot.kept[0] = static_cast<PLStructuredPointer*>(PLObject::Retain(made));
  slot.modifiers[0] = made->GetModifiers();
}

void PLNativeResultPool::ReleaseKept(PLContext* context, Slot& slot) {
  ++m_nChanges;
  for (PLStructuredPointer*& kept : slot.kept) {
    context->ReleaseObject(kept);
    kept = nullptr;
  }
}

PLObject* PLNativeResultPool::NewStructure(PLContext* context, const char16_t* className, const void* bytes,
                                           uint32_t size) {
  Slot& slot = SlotFor(context, className);
  if (slot.pClass == nullptr || slot.pClass->GetSize() != size) {
    return nullptr;
  }
  // Traced for `w = m.mul(v);`: call one makes A, call two finds A held by w and makes B, call
  // three finds B held and rewrites A. From then on the two alternate with no allocation.
  for (int index = 0; index < 2; ++index) {
    if (IsReusable(slot, index, size)) {
      std::memcpy(slot.kept[index]->GetBuffer()->GetData(), bytes, size);
      return PLObject::Retain(slot.kept[index]);
    }
  }
  PLArrayBuffer* buffer = NewArrayBuffer(context, bytes, size);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLObject* made = context->NewStructuredPointer(slot.pClass, buffer, 0, -1);
  // Anything else NewStructuredPointer answers goes back to the caller without being kept.
  if (made != nullptr && made->GetTypeCode() == typeStructuredPointer && !context->HasException()) {
    Keep(context, slot, static_cast<PLStructuredPointer*>(made));
  }
  return made;
}

bool PLNativeResultPool::WriteHeldResult(const PLObject* held, const char16_t* className, const void* bytes,
                                         uint32_t size, PLHeldPlace* place) const {
  for (const Slot& slot : m_slots) {
    if (slot.pName != className) {
      continue;
    }
    // This const method cannot refresh a slot, so an outdated stamp answers false instead of
    // looking the class up.
    if (slot.pClass == nullptr || slot.nStamp != PLVirtualMachine::GetClassStamp() || slot.pClass->GetSize() != size) {
      return false;
    }
    for (int index = 0; index < 2; ++index) {
      if (slot.kept[index] == held && IsReusable(slot, index, size, 2)) {
        uint8_t* data = slot.kept[index]->GetBuffer()->GetData();
        std::memcpy(data, bytes, size);
        if (place != nullptr) {
          *place = PLHeldPlace{held, data, slot.nStamp, this, m_nChanges};
        }
        return true;
      }
    }
    // SlotFor adds a name only when no slot has it, so no later slot can match.
    return false;
  }
  return false;
}

PLObject* PLNativeResultPool::NewInteger(PLContext* context, int64_t value) {
  PLInteger* kept = m_pInteger;
  if (kept != nullptr && PLIntegerOperation::IsPrivateInteger(kept) &&
      kept->GetClass() == context->GetBuiltins().pInteger) {
    kept->SetValue(value, integerInt64);
    return PLObject::Retain(kept);
  }
  PLObject* made = context->NewInteger(value, integerInt64);
  if (made != nullptr && made->GetTypeCode() == typeInteger) {
    // Replacing the Integer leaves m_nChanges alone; a PLHeldPlace refers only to structures.
    context->ReleaseObject(m_pInteger);
    m_pInteger = static_cast<PLInteger*>(PLObject::Retain(made));
  }
  return made;
}

void PLNativeResultPool::ReleaseAll(PLContext* context) {
  for (Slot& slot : m_slots) {
    ReleaseKept(context, slot);
    slot = Slot();
  }
  context->ReleaseObject(m_pInteger);
  m_pInteger = nullptr;
}

PLNativeResultPool& PLContext::MakeNativeResults() {
  // Call only while m_pNativeResults is null: the pointer is replaced without releasing an earlier
  // pool.
  m_pNativeResults = new PLNativeResultPool;
  return *m_pNativeResults;
}

void PLContext::ReleaseNativeResults() {
  // Comes before the null test, so call sites are released even in a context without a pool.
  ReleaseNativeCallSites();
  if (m_pNativeResults == nullptr) {
    return;
  }
  // Must precede the delete: the pool has no destructor that would release its references.
  m_pNativeResults->ReleaseAll(this);
  delete m_pNativeResults;
  m_pNativeResults = nullptr;
}

}  // namespace Palimor

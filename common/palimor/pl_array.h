// Palimor::PLArray: the Array value: elements (each one reference or null),
// a length limit and an element class to which stored values are converted.
//
// A slot may hold an Integer by its value instead (packed): one that only
// the array held, of the plain kind (64-bit, the machine's Integer class,
// nothing beyond its value), which no one could tell from its value. Such a
// slot is made when an untyped array grows past it, and every reading that
// hands an element on makes an Integer of it again: GetElement puts that
// Integer in the slot (so it is then read as the same object), a reading
// that only looks (text, records, copies) uses a temporary one. Readers on
// several threads may meet at one packed slot: the first Integer put there
// is the one they all answer. GetElements answers no packed slot.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/palimor/pl_target_lock.h"
#include "common/system/s_array.h"

namespace Palimor {

class ZORVIK_API PLArray : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLArray, PLObject)

 public:
  // Arrays without a fixed size.
  static constexpr uint32_t kUnlimited = 0x7FFFFFFF;
  // "配列長を拡張できません" (ArrayIndexOutOfBoundsException).
  static void RaiseLengthCap(PLContext* context);

  PLArray(PLClass* owner, uint32_t limit, PLClass* elementClass)
      : PLObject(owner, typeArray), m_nLimit(limit), m_pElementClass(elementClass) {}
  ~PLArray() override;

  uint32_t GetLimit() const { return m_nLimit; }
  PLClass* GetElementClass() const { return m_pElementClass; }
  void Configure(PLClass* owner, uint32_t limit, PLClass* elementClass) {
    m_pClass = owner;
    m_nLimit = limit;
    m_pElementClass = elementClass;
  }
  // The elements (borrowed), for code that walks them: packed slots are
  // made Integers first.
  SSystem::SArray<PLObject*>& GetElements();

  // A slot's packed form: the value shifted up one bit with the low bit set
  // (objects are aligned, so their addresses never have it).
  static bool IsPackedSlot(const PLObject* slot) { return (reinterpret_cast<uintptr_t>(slot) & 1) != 0; }
  static int64_t PackedValue(const PLObject* slot) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(slot)) >> 1;
  }
  static bool FitsPacked(int64_t value) { return value >= kSmallestPacked && value <= kLargestPacked; }
  // The count of slots held (GetElementCount without the call).
  uint32_t GetHeldCount() const { return m_elements.GetLength(); }
  // The slot at index < count as it is held (an object, null or a packed
  // value), for readings that only look at an Integer's value.
  const PLObject* PeekSlot(uint32_t index) const {
    return __atomic_load_n(&m_elements.GetData()[index], __ATOMIC_ACQUIRE);
  }
  // look's answer on the slot at index < count, under the lock a store
  // into the slot takes: for a short look (an Integer's value) that takes
  // no other lock.
  template <class Look>
  auto LookAtSlot(uint32_t index, Look look) const {
    PLObject* const* slot = &m_elements.GetData()[index];
    PLTargetLock lock(slot);
    return look(static_cast<const PLObject*>(*slot));
  }

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool ToString(SSystem::SString& text) override;
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  PLObject* SetElement(PLContext* context, int32_t index, PLObject* value) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  PLObject* Duplicate(PLContext* context) override;
  // Class name, limit, count and element records; 1 when an element failed.
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  // Elements replaced by plain copies of source's (an array's); 1 for any
  // other source.
  int AssignFrom(PLContext* context, PLObject* source) override;
  // A stated count beyond what the record can hold or the cap fails before
  // anything is stored.
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  // Only the child elements present are read.
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

  // The value converted for storage: what an untyped place keeps of it
  // (PLContext::KeptValue: a plain value as the element's own), or its cast
  // to the element class (null and the conversion message when that fails),
  // a plain value another holds copied. The value stays borrowed; held says
  // whether the caller holds a reference of its own on it (else a plain
  // value is always copied).
  PLObject* ConvertForStorage(PLContext* context, PLObject* value, bool held = true);
  // Whether the count may grow by one: below the limit and below the cap on
  // stored elements (which raises "配列長を拡張できません").
  bool IsBelowLimit() const { return m_elements.GetLength() < m_nLimit; }
  bool CheckGrowth(PLContext* context);
  // Inserts value (borrowed, converted for storage) at index <= count.
  void InsertElement(PLContext* context, uint32_t index, PLObject* value, bool held = true);
  // Appends a call's argument (reference taken over) to arguments, an array
  // of a call's arguments that the call reads and binds as it binds every
  // argument: the value as it was given (a variable's cell stays the cell,
  // so the binding copies a plain value once), a placeholder as a missing
  // argument, as SetElement leaves one. Another kind of object stores it
  // through its SetElement.
  static void AppendArgument(PLContext* context, PLObject* arguments, PLObject* value);
  // Takes the element at index < count out; its reference passes over.
  PLObject* TakeElement(uint32_t index);
  // Releases every element; the count becomes 0.
  void ClearElements(PLContext* context);

 protected:
  static constexpr int64_t kLargestPacked = INT64_MAX >> 1;
  static constexpr int64_t kSmallestPacked = INT64_MIN >> 1;

  PLObject* CopyArray(PLContext* context, bool deep);
  // The element at index < count as an object: a packed slot's Integer is
  // made and put in the slot (the one another thread put there first wins).
  PLObject* HeldObject(uint32_t index);
  // The element at index < count with a reference of its own: a packed
  // slot's is a new Integer, the slot left packed.
  PLObject* LentObject(uint32_t index) const;
  PLObject* NewPackedInteger(int64_t value) const;
  // The element before index, when it is a plain Integer only the array
  // holds, the array is untyped and it is not kept (the value about to be
  // stored, which a caller may hold borrowed), is packed (its Integer ended).
  void PackBefore(PLContext* context, uint32_t index, const PLObject* kept);
  // The element class found by name (none for an empty or unknown name),
  // with the array class that goes with it; false when that class would
  // have to be made and saved values made as many as they may.
  bool SetElementClassByName(PLContext* context, const SSystem::SString& name);

  SSystem::SArray<PLObject*> m_elements;
  uint32_t m_nLimit;
  PLClass* m_pElementClass;  // borrowed (the array's class holds it)
  // The class of the Integers packed slots stand for, borrowed as the
  // Integers held it; set by the first packing.
  PLClass* m_pPackedClass = nullptr;
};

}  // namespace Palimor

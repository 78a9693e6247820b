// Palimor::PLArray: the Array value: elements (each one reference or null),
// a length limit and an element class to which stored values are converted.
//
// A slot may hold an Integer by its value instead (packed): one that only
// the array held, of the plain kind (64-bit, the machine's Integer class,
// nothing beyond its value), which no one could tell from its value. Such a
// slot is made when an untyped array grows past it or such an Integer is
// appended (AppendPacked), and every reading that
// hands an element on makes an Integer of it again: GetElement puts that
// Integer in the slot (so it is then read as the same object), a reading
// that only looks (text, records, copies) uses a temporary one. Readers on
// several threads may meet at one packed slot: the first Integer put there
// is the one they all answer. GetElements answers no packed slot.
#pragma once

#include <cstdint>

#include "common/palimor/pl_integer.h"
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
  // The elements (borrowed) of an array only the caller's thread reaches
  // (one it is making): packed slots are made Integers first.
  SSystem::SArray<PLObject*>& GetElements();

  // The elements at one moment, each with a reference of its own (a packed
  // slot as an Integer of its own), let go of through context at the end:
  // for code that walks an array other threads may store into, grow or
  // shrink meanwhile.
  class ZORVIK_API Lent {
   public:
    Lent(const PLArray& array, PLContext* context);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    uint32_t GetLength() const { return m_elements.GetLength(); }
    PLObject* operator[](uint32_t index) const { return m_elements.GetData()[index]; }

   private:
    SSystem::SArray<PLObject*> m_elements;
    PLContext* m_pContext;
  };

  // A slot's packed form: the value shifted up one bit with the low bit set
  // (objects are aligned, so their addresses never have it).
  static bool IsPackedSlot(const PLObject* slot) { return (reinterpret_cast<uintptr_t>(slot) & 1) != 0; }
  static int64_t PackedValue(const PLObject* slot) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(slot)) >> 1;
  }
  static bool FitsPacked(int64_t value) { return value >= kSmallestPacked && value <= kLargestPacked; }
  // The packed slot of value (FitsPacked).
  static PLObject* PackedSlot(int64_t value) {
    return reinterpret_cast<PLObject*>((static_cast<uint64_t>(value) << 1) | 1);
  }
  // The count of slots held (GetElementCount without the call).
  uint32_t GetHeldCount() const {
    PLTargetLock lock(this);
    return m_elements.GetLength();
  }
  // The slot at index as it is held (an object, null or a packed value;
  // null past the count), for a look at what it is that follows no object
  // in it: another thread may release that object at once.
  const PLObject* PeekSlot(uint32_t index) const {
    PLTargetLock lock(this);
    return index < m_elements.GetLength() ? m_elements.GetData()[index] : nullptr;
  }
  // look's answer (a bool) on the slot at index as it is held (an object,
  // null or a packed value), false past the count: under the array's lock,
  // for a short look (an Integer's value) that takes no other lock.
  template <class Look>
  bool LookAtSlot(uint32_t index, Look look) const {
    PLTargetLock lock(this);
    return index < m_elements.GetLength() && look(static_cast<const PLObject*>(m_elements.GetData()[index]));
  }

  // The element at index as a copy of it is made from it, read under the
  // lock (a store on another thread may replace it): an object with a
  // reference of the caller's own, or, object null, a packed slot's value
  // with the class its Integer would be made of (nothing is unpacked).
  // False past the count held or for an empty slot.
  bool ReadSlot(uint32_t index, PLObject*& object, int64_t& packed, PLClass*& packedClass) const;
  // The same without the lock, for a caller that knows the process has one
  // thread and that nothing it calls meanwhile can start one.
  [[gnu::always_inline]] bool ReadSlotAlone(uint32_t index, PLObject*& object, int64_t& packed,
                                            PLClass*& packedClass) const {
    return ReadHeldSlot(index, object, packed, packedClass);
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
  // The element at index as the left side of an assignment: GetElement's,
  // but a String there is never assigned into in place, since another thread
  // may be reading its text; its place answers instead, which stores a new
  // String in its stead (PLReferenceElement).
  PLObject* GetElementToAssign(PLContext* context, int32_t index);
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
  // What InsertElement did.
  enum class Insertion : uint8_t { inserted, atLimit, atCap };
  // The index that stands for the end (InsertElement) or the last element
  // (TakeElement).
  static constexpr uint32_t kAtEnd = UINT32_MAX;
  // Inserts value (borrowed, converted for storage) at index, at the end
  // when index is past it (another thread may have shortened the array since
  // the caller looked). Nothing is converted or stored when the count is at
  // the limit or at the cap on stored elements (atLimit, atCap: the caller
  // raises what it must).
  Insertion InsertElement(PLContext* context, uint32_t index, PLObject* value, bool held = true);
  // An append of an Integer of value, of the plain kind (64-bit, the
  // context's Integer class), that only the array would hold: its packed
  // slot at the end at once, which no one can tell from that Integer's (the
  // slot before it packed as InsertElement packs it). False with nothing
  // done where such an Integer would stay an object (a typed array, packed
  // slots of another class, a value too wide) or the count may not grow.
  bool AppendPacked(PLContext* context, int64_t value);
  // Whether an array of a call's arguments may grow by one: below the cap
  // on stored elements (which raises "配列長を拡張できません").
  bool CheckGrowth(PLContext* context);
  // Appends a call's argument (reference taken over) to arguments, an array
  // of a call's arguments that the call reads and binds as it binds every
  // argument: the value as it was given (a variable's cell stays the cell,
  // so the binding copies a plain value once), a placeholder as a missing
  // argument, as SetElement leaves one. Another kind of object stores it
  // through its SetElement.
  static void AppendArgument(PLContext* context, PLObject* arguments, PLObject* value);
  // What assigning an Integer of value to the element at index does when
  // that element is an Integer (or a packed slot) that carries nothing
  // beyond its value: the value written into it, reduced to its type, or
  // into the packed slot, under the array's lock. False with nothing done
  // for anything else (an index past the elements, an empty element,
  // another kind of value, a packed slot the value does not fit).
  bool AssignIntegerElement(uint32_t index, int64_t value);
  // The same for a caller that knows the process has one thread and that
  // nothing it calls meanwhile can start one: nothing else can reach the
  // slots, so no lock is taken, and a packed slot (the usual element of an
  // untyped array of Integers) is written inline.
  [[gnu::always_inline]] bool AssignIntegerElementAlone(uint32_t index, int64_t value) {
    if (index < m_elements.GetLength()) [[likely]] {
      PLObject*& slot = m_elements.GetData()[index];
      if (IsPackedSlot(slot) && FitsPacked(value)) [[likely]] {
        slot = PackedSlot(value);
        return true;
      }
    }
    return AssignIntegerElement(index, value);
  }
  // The value of the Integer the slot at index holds (packed, or an Integer
  // object of its own), under the same rule as AssignIntegerElementAlone:
  // one thread, no lock. False past the count, for an empty slot or any
  // other kind of value.
  [[gnu::always_inline]] bool ReadIntegerElementAlone(uint32_t index, int64_t& value) const {
    if (index >= m_elements.GetLength()) {
      return false;
    }
    return IntegerOfSlot(m_elements.GetData()[index], value);
  }
  // The Integer a slot as it is held stands for: a packed slot's value or
  // an Integer object's own (false for null, a cell or any other value).
  [[gnu::always_inline]] static bool IntegerOfSlot(const PLObject* slot, int64_t& value) {
    if (IsPackedSlot(slot)) {
      value = PackedValue(slot);
      return true;
    }
    if (slot == nullptr || slot->GetTypeCode() != typeInteger) {
      return false;
    }
    value = static_cast<const PLInteger*>(slot)->GetValue();
    return true;
  }
  // Takes the element at index out (the last at kAtEnd); its reference
  // passes over. Null when there is no such element.
  PLObject* TakeElement(uint32_t index);
  // Releases every element; the count becomes 0.
  void ClearElements(PLContext* context);

 protected:
  static constexpr int64_t kLargestPacked = INT64_MAX >> 1;
  static constexpr int64_t kSmallestPacked = INT64_MIN >> 1;

  PLObject* CopyArray(PLContext* context, bool deep);
  // ReadSlot's reading, made where no other thread can store meanwhile
  // (under the lock, or on the one thread).
  [[gnu::always_inline]] bool ReadHeldSlot(uint32_t index, PLObject*& object, int64_t& packed,
                                           PLClass*& packedClass) const {
    PLObject* slot = index < m_elements.GetLength() ? m_elements.GetData()[index] : nullptr;
    if (slot == nullptr) {
      return false;
    }
    if (IsPackedSlot(slot)) {
      object = nullptr;
      packed = PackedValue(slot);
      packedClass = m_pPackedClass;
      return true;
    }
    object = Retain(slot);
    return true;
  }
  // Whether the count may grow by one (inserted), under the lock.
  Insertion RoomLocked() const;
  // The element at index < count as an object, under the lock: a packed
  // slot's Integer is made and put in the slot.
  PLObject* HeldObjectLocked(uint32_t index);
  PLObject* NewPackedInteger(int64_t value) const;
  // value (reference taken over) stored at index, the count grown to reach
  // it; answers the slot's old content (its reference, or a packed value).
  PLObject* StoreSlot(uint32_t index, PLObject* value);
  // The elements replaced by elements (references taken over, left empty);
  // the old ones are released through context.
  void ReplaceElements(PLContext* context, SSystem::SArray<PLObject*>& elements);
  // Under the lock, before an append: the last element, when it is a plain
  // Integer only the array holds, the array is untyped and it is neither
  // kept nor stored (the values about to be stored, which a caller may hold
  // borrowed), is packed; answers its Integer, which the caller releases
  // after the lock.
  PLObject* PackLastLocked(PLContext* context, const PLObject* kept, const PLObject* stored);
  // The element class found by name (none for an empty or unknown name),
  // with the array class that goes with it; false when that class would
  // have to be made and saved values made as many as they may.
  bool SetElementClassByName(PLContext* context, const SSystem::SString& name);

  // Every slot, and the buffer that growth moves, is read and written under
  // the array's own lock (PLTargetLock of the array's address), except by
  // the array's last holder and by the thread making it.
  SSystem::SArray<PLObject*> m_elements;
  uint32_t m_nLimit;
  PLClass* m_pElementClass;  // borrowed (the array's class holds it)
  // The class of the Integers packed slots stand for, borrowed as the
  // Integers held it; set by the first packing.
  PLClass* m_pPackedClass = nullptr;
};

}  // namespace Palimor

// Palimor::PLStructuredPointer: a structure value: a typed pointer of element
// kind 9 whose class is a structure class and whose element is one whole
// structure. Members read as reference numbers, typed pointers or nested
// structure pointers over the member's bytes; assignment re-points the
// value, Clone copies the bytes.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

class ZORVIK_API PLStructuredPointer : public PLTypedArrayPointer {
  VKL_DECLARE_RUNTIME_CLASS(PLStructuredPointer, PLTypedArrayPointer)

 public:
  // Takes over the buffer reference; the element size is the class's size.
  PLStructuredPointer(PLClass* structure, PLArrayBuffer* buffer, uint32_t byteOffset, int64_t byteLength);

  // The owner class as a structure class, or null. The answer for the
  // class this pointer was made with is kept: no cast per member.
  PLStructuredPointerClass* GetStructureClass() const {
    PLStructuredPointerClass* known = __atomic_load_n(&m_pKnownStructure, __ATOMIC_RELAXED);
    return known != nullptr && static_cast<PLClass*>(known) == m_pClass ? known : FindStructureClass();
  }
  // Makes structure the owner class (a structure class or not).
  void SetStructure(PLClass* structure);
  // GetMember of the member a parsed name stands for (kept per token in
  // the class).
  PLObject* GetMemberOfToken(PLContext* context, const PLCodeSymbol* name);

  bool Equals(PLObject* other) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  PLObject* SetElement(PLContext* context, int32_t index, PLObject* value) override;
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;

  // Whether a parameter's variable kept for the next call may keep this
  // view meanwhile: none, or a buffer of its own storage of at most
  // kKeptViewBytes, so that no large or engine memory is held past a call.
  static constexpr uint32_t kKeptViewBytes = 1024;
  bool MayKeepView() const {
    return m_pBuffer == nullptr || (!m_pBuffer->IsExternal() && m_pBuffer->GetSize() <= kKeptViewBytes);
  }

 protected:
  const char16_t* GetElementText() override;
  PLObject* NewMovedView(PLContext* context, uint32_t byteOffset, uint32_t byteLength) override;

 private:
  PLStructuredPointerClass* FindStructureClass() const;
  // The member's value of GetMember (a new reference), or null after
  // raising.
  PLObject* NewMemberValue(PLContext* context, const PLStructuredPointerClass* type,
                           const PLStructuredPointerClass::Member& member);

  // The owner class as a structure class when it was made so; any other
  // class is cast (and the answer kept) on the way.
  mutable PLStructuredPointerClass* m_pKnownStructure = nullptr;
};

// Where the statement `value.name = operand` writes when value (through
// references none of which is const) is a structure pointer whose class has
// no function of the name and a public, non-const scalar member of it that
// the view holds: the member's bytes, with its element kind in kind. Null
// when the general reading is to run (which may then raise).
ZORVIK_API uint8_t* ScalarMemberTarget(PLObject* value, const PLCodeSymbol* name, int32_t& kind);
// One store site's member, kept from its last run: the structure class and
// the class stamp it was found under, with the member's place and kind.
// Any thread running the site may read or replace it at once: a sequence
// count, odd while a write is under way, tells a read that met a write,
// which then takes the search instead.
class PLKeptScalarMember {
 public:
  struct Place {
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t kind = 0;
  };

  // The place kept for type under stamp; false when none is.
  bool Read(const PLStructuredPointerClass* type, uint64_t stamp, Place& place) const {
    const uint32_t before = m_nSequence.load(std::memory_order_acquire);
    const bool same =
        m_pClass.load(std::memory_order_relaxed) == type && m_nStamp.load(std::memory_order_relaxed) == stamp;
    place = {m_nOffset.load(std::memory_order_relaxed), m_nSize.load(std::memory_order_relaxed),
             m_nKind.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    return (before & 1) == 0 && same && m_nSequence.load(std::memory_order_relaxed) == before;
  }
  // Keeps place for type under stamp, unless another thread is writing.
  void Write(const PLStructuredPointerClass* type, uint64_t stamp, const Place& place) {
    uint32_t before = m_nSequence.load(std::memory_order_relaxed);
    if ((before & 1) != 0 || !m_nSequence.compare_exchange_strong(before, before + 1, std::memory_order_relaxed)) {
      return;
    }
    std::atomic_thread_fence(std::memory_order_release);
    m_pClass.store(type, std::memory_order_relaxed);
    m_nStamp.store(stamp, std::memory_order_relaxed);
    m_nOffset.store(place.offset, std::memory_order_relaxed);
    m_nSize.store(place.size, std::memory_order_relaxed);
    m_nKind.store(place.kind, std::memory_order_relaxed);
    m_nSequence.store(before + 2, std::memory_order_release);
  }

 private:
  std::atomic<uint32_t> m_nSequence{0};
  std::atomic<const PLStructuredPointerClass*> m_pClass{nullptr};
  std::atomic<uint64_t> m_nStamp{0};
  std::atomic<uint32_t> m_nOffset{0};
  std::atomic<uint32_t> m_nSize{0};
  std::atomic<int32_t> m_nKind{0};
};

// The structure that member stores of one variable write into, read once
// for a run of them: the structure pointer the value leads to (through
// references none of which is const), its structure class, the class stamp
// read before any member of it is searched, and the view's bytes. Valid
// only while nothing runs between the stores that could re-point the view
// or change the class (no script code, no call).
class ZORVIK_API PLStructureStoreView {
 public:
  // False when value does not lead to a structure pointer of a structure
  // class (the general reading is to run).
  bool View(PLObject* value);
  // Where the statement `value.name = operand` writes (ScalarMemberTarget),
  // the member kept in kept: while the view's class and stamp are the ones
  // kept, the member is not searched.
  uint8_t* Target(const PLCodeSymbol* name, int32_t& kind, PLKeptScalarMember& kept) const {
    PLKeptScalarMember::Place place;
    if (!kept.Read(m_pType, m_nStamp, place)) {
      return Search(name, kind, kept);
    }
    kind = place.kind;
    // As the view's GetRangeAddress answers.
    const bool inside = m_bWhole && place.offset <= m_nLength && place.size <= m_nLength - place.offset;
    return inside ? m_pBytes + place.offset : nullptr;
  }

 private:
  // Target of a member not kept for the view's class and stamp.
  uint8_t* Search(const PLCodeSymbol* name, int32_t& kind, PLKeptScalarMember& kept) const;

  PLStructuredPointer* m_pPointer = nullptr;
  const PLStructuredPointerClass* m_pType = nullptr;
  uint64_t m_nStamp = 0;
  uint8_t* m_pBytes = nullptr;  // the view's first byte
  uint32_t m_nLength = 0;       // the view's length
  bool m_bWhole = false;        // the view holds the whole structure
};

// True when value's GetMember of name surely answers a number reference
// and raises nothing: value, through its references, is a structure pointer
// whose view holds the structure and whose class has a scalar member of
// that name.
ZORVIK_API bool HasScalarMemberOfToken(PLObject* value, const PLCodeSymbol* name);
// value->GetMember(context, name's text), the member found once per token
// when value (through references none of which is const) is a structure
// pointer.
ZORVIK_API PLObject* GetMemberOfToken(PLContext* context, PLObject* value, const PLCodeSymbol* name);

// True when value's GetMember of a name of nameHash (PLMemberTable::HashName)
// surely answers null and has no effect: value (through its references) is
// null, an array, or a structure none of whose members has a name of that
// hash. False when that is not known.
ZORVIK_API bool HasNoMemberOfHash(PLObject* value, uint32_t nameHash);

}  // namespace Palimor

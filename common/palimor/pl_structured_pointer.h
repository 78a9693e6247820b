// Palimor::PLStructuredPointer: a structure value: a typed pointer of element
// kind 9 whose class is a structure class and whose element is one whole
// structure. Members read as reference numbers, typed pointers or nested
// structure pointers over the member's bytes; assignment re-points the
// value, Clone copies the bytes.
#pragma once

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

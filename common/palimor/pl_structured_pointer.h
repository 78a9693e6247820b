// Palimor::PLStructuredPointer: a structure value: a typed pointer of element
// kind 9 whose class is a structure class and whose element is one whole
// structure. Members read as reference numbers, typed pointers or nested
// structure pointers over the member's bytes; assignment re-points the
// value, Clone copies the bytes.
#pragma once

#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

class PLStructuredPointerClass;

class ZORVIK_API PLStructuredPointer : public PLTypedArrayPointer {
  VKL_DECLARE_RUNTIME_CLASS(PLStructuredPointer, PLTypedArrayPointer)

 public:
  // Takes over the buffer reference; the element size is the class's size.
  PLStructuredPointer(PLClass* structure, PLArrayBuffer* buffer, uint32_t byteOffset, int64_t byteLength);

  // The owner class as a structure class, or null.
  PLStructuredPointerClass* GetStructureClass() const;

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
};

// True when value's GetMember of a name of nameHash (PLMemberTable::HashName)
// surely answers null and has no effect: value (through its references) is
// null, an array, or a structure none of whose members has a name of that
// hash. False when that is not known.
ZORVIK_API bool HasNoMemberOfHash(PLObject* value, uint32_t nameHash);

}  // namespace Palimor

// Palimor::PLTypedArrayPointerClass: the nine typed pointer classes
// "Uint8Pointer" (element kind 0) to "Float64Pointer" (8), every one but the
// first derived from "Uint8Pointer": their constructors (a new buffer of n
// elements, a view of another pointer's bytes, a view of a buffer) and the
// methods "getBuffer", "getOffset", "getBytes" and "length".
#pragma once

#include <cstdint>

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLTypedArrayPointerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLTypedArrayPointerClass, PLClass)

 public:
  PLTypedArrayPointerClass(PLClass* classClass, const char16_t* name, int32_t kind)
      : PLClass(classClass, name), m_nKind(kind) {}

  int32_t GetElementKind() const { return m_nKind; }

  // Base "Uint8Pointer" ("Object" for "Uint8Pointer" itself).
  void Initialize(PLContext* context) override;
  // A null pointer of the kind as the instance template, the constructors
  // and methods.
  void DefineMembers(PLContext* context) override;
  // A null pointer of the kind.
  PLObject* NewDefaultInstance(PLContext* context) override;

  // --- after the class operations
  virtual uint32_t GetElementSize();
  virtual uint32_t GetElementAlignment();
  // The script type of an element ("uint8", "byte", ... "double").
  virtual const char16_t* GetElementTypeName();

 protected:
  int32_t m_nKind;
};

// The pointer classes by name ("Uint8Pointer" ... "Float64Pointer").
PLClass* MakeTypedArrayPointerClass(PLClass* classClass, const char16_t* name);
// The constructors and methods every pointer class shares (structure
// classes included).
void DefineTypedPointerMembers(PLContext* context, PLClass* type);

}  // namespace Palimor

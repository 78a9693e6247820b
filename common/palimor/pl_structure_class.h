// Palimor::PLStructureClass: the class "Structure", base of every structure
// class: its constructors (n new structures, a view of another pointer's
// bytes, a view of a buffer), "equals" (byte comparison across embedded
// structures) and the two "sizeof" functions.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLStructureClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLStructureClass, PLStructuredPointerClass)

 public:
  PLStructureClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  // Base "Uint8Pointer".
  void Initialize(PLContext* context) override;
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeStructureClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// Palimor::PLFunctionClass: the class "Function" of function values. It
// derives from "HashMap", so a function can also hold named members.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLFunctionClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLFunctionClass, PLClass)

 public:
  PLFunctionClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "HashMap" as base class, then the members.
  void Initialize(PLContext* context) override;
};

PLClass* MakeFunctionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

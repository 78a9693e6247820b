// Palimor::PLColor3DClass: the structure class "Color3D", the engine's
// colour effect as two ARGB words: a per-channel multiplier rgbMul (byte b
// scales by (b + 1)/256) and an adder rgbAdd. An element no constructor
// touched holds {0xFFFFFF, 0}, which leaves colours unchanged.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLColor3DClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLColor3DClass, PLStructuredPointerClass)

 public:
  PLColor3DClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeColor3DClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

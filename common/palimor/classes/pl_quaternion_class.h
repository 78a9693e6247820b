// Palimor::PLQuaternionClass: the structure class "Quaternion", a rotation
// as four floats q0 (scalar part), q1, q2, q3, with the Hamilton product,
// rotation matrices, axis and angle, and linear and spherical
// interpolation.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLQuaternionClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLQuaternionClass, PLStructuredPointerClass)

 public:
  PLQuaternionClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeQuaternionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

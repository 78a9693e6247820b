// Palimor::PLVector3D4Class: the structure class "Vector3D4", a Vector3D
// with a fourth float w. Copy, sums and scalings take all four floats; the
// lengths, products and "equals" of Vector3D act on x, y, z only.
#pragma once

#include "common/palimor/classes/pl_vector3d_class.h"

namespace Palimor {

class ZORVIK_API PLVector3D4Class : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVector3D4Class, PLStructuredPointerClass)

 public:
  PLVector3D4Class(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  // Base "Vector3D".
  void Initialize(PLContext* context) override;
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeVector3D4Class(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

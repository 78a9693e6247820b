// Palimor::PLMatrix3DClass: the structure class "Matrix3D", nine floats in
// row order acting on column vectors: products, inverse, elementary and
// direction rotations, scalings along a direction, the camera rotation and
// the transformation of vector arrays.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLMatrix3DClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMatrix3DClass, PLStructuredPointerClass)

 public:
  PLMatrix3DClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeMatrix3DClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// Palimor::PLVector3DClass: the structure class "Vector3D", a point or
// direction of three floats x, y, z, with vector arithmetic in single
// precision (lengths rooted in double precision).
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLVector3DClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVector3DClass, PLStructuredPointerClass)

 public:
  PLVector3DClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeVector3DClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

// Palimor::PLMatrix4DClass: the structure class "Matrix4D", sixteen floats
// in row order acting on column vectors: a 3 × 3 part with a translation in
// the fourth column. Products and the inverse go through the engine's
// ZorvikGL::S4DMatrix.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLMatrix4DClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMatrix4DClass, PLStructuredPointerClass)

 public:
  PLMatrix4DClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeMatrix4DClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

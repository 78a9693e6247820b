// Palimor::PLClassClass: the class "Class", the class of class objects.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLClassClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLClassClass, PLClass)

 public:
  PLClassClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeClassClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

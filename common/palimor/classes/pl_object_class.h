// Palimor::PLGenricObjectClass: the class "Object", the root of every script
// class: equality, the text form, the class of a value and the monitor
// methods (wait, notify, notifyAll).
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLGenricObjectClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLGenricObjectClass, PLClass)

 public:
  PLGenricObjectClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeObjectClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

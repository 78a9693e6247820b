// Palimor::PLExceptionClass: the class "Exception" and every exception class
// the machine makes by name. Creating an instance of any of them gives an
// exception of class "Exception" with the one argument's text as message.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLExceptionClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLExceptionClass, PLClass)

 public:
  PLExceptionClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
  // No argument: an empty message; one: its text form; more: raised.
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
};

PLClass* MakeExceptionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

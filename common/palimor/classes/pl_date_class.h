// Palimor::PLDateClass: the script class "Date": a local date and time with
// the accessors of a script date object, setters that renormalise through
// the day number, comparison and a text form. Its instances are
// Palimor::PLDate values; the template holds the local time at
// registration.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLDateClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLDateClass, PLClass)

 public:
  PLDateClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeDateClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

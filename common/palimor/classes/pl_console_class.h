// Palimor::PLConsoleClass: the class "Console": the machine's standard
// input and output files (the engine's console files, shared with every
// other user of them), written with printf and read by lines, in a charset
// that scripts may change for both. Its instances are native objects
// without engine object.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLConsoleClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLConsoleClass, PLClass)

 public:
  PLConsoleClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

PLClass* MakeConsoleClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

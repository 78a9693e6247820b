// Palimor::PLArrayBufferClass: the class "ArrayBuffer": its constructor
// (sizing a buffer), "length", and the byte functions "memset" and
// "memmove" over typed pointers.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLArrayBufferClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLArrayBufferClass, PLClass)

 public:
  PLArrayBufferClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // An empty buffer as the instance template, the constructor and functions.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeArrayBufferClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

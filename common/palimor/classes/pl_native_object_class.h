// Palimor::RNativeObjectClass: the class "NativeObject" of script objects
// that hold an engine object: dispose, getNativePointer and queryObject.
// Its instances are made from a native object without engine object.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API RNativeObjectClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(RNativeObjectClass, PLClass)

 public:
  RNativeObjectClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A new empty native object of this class as the instance template, then
  // the methods.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeNativeObjectClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

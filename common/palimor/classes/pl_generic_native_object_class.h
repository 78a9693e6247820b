// Palimor::RGenericNativeObjectClass: the base of the standard library's
// native classes that wrap engine objects; it makes "NativeObject" their
// script base class.
#pragma once

#include "common/palimor/classes/pl_native_object_class.h"

namespace Palimor {

class ZORVIK_API RGenericNativeObjectClass : public RNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(RGenericNativeObjectClass, RNativeObjectClass)

 public:
  RGenericNativeObjectClass(PLClass* classClass, const char16_t* name) : RNativeObjectClass(classClass, name) {}

  // "NativeObject" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
};

}  // namespace Palimor

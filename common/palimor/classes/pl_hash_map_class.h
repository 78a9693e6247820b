// Palimor::PLDynamicObjectClass: the class "HashMap" of string-keyed
// objects (object literals, dictionaries, and the base of "Function"). Its
// methods work on the member table of the dynamic object they get.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class PLDynamicObject;

class ZORVIK_API PLDynamicObjectClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLDynamicObjectClass, PLClass)

 public:
  PLDynamicObjectClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // The callbacks the specialised map classes register again with typed
  // texts.
  static PLObject* Remove(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count);
  static PLObject* Get(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count);
  static PLObject* Put(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count);
};

// self as a dynamic object, or null after raising method's this-text.
PLDynamicObject* ThisHashMap(PLContext* context, PLObject* self, const char16_t* method);

PLClass* MakeHashMapClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

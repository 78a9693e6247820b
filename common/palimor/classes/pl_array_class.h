// Palimor::PLArrayClass: the class "Array" and its methods (length, clear,
// indexOf, add, remove, push, pop, shift, unshift), which the element-typed
// array classes inherit.
#pragma once

#include "common/palimor/classes/pl_generic_array_class.h"

namespace Palimor {

class PLArray;
class PLFunctionPrototype;

class ZORVIK_API PLArrayClass : public PLGenericArrayClass {
  VKL_DECLARE_RUNTIME_CLASS(PLArrayClass, PLGenericArrayClass)

 public:
  PLArrayClass(PLClass* classClass, const char16_t* name) : PLGenericArrayClass(classClass, name, nullptr) {}

  // length and clear, then the element-typed methods.
  void DefineMembers(PLContext* context) override;
  // The methods whose texts name the element type ("Object" without an
  // element class); with one, inherited forms are removed first.
  virtual void DefineElementMethods(PLContext* context);

  // Whether prototype is push's own native (its callback, not a script's
  // method of that name).
  static bool IsPush(const PLFunctionPrototype* prototype);
  // What push does to array with value (borrowed, as the argument is given:
  // a variable's cell or value), for a caller that drops the length it
  // answers: false after it raised (a full array). held: whether the caller
  // holds a reference of its own on value.
  static bool Push(PLContext* context, PLArray* array, PLObject* value, bool held);
};

PLClass* MakeArrayClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

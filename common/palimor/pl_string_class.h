// Palimor::PLStringClass: the class "String": its charset constants, its
// constructors, the text methods (search, comparison, replacement, case,
// trimming, numbers, formatting, map substitution) and the encoding, escape
// and path methods. Every String result is a new String that ends at its
// first 0 unit.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLStringClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLStringClass, PLClass)

 public:
  PLStringClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
  // An empty String given to the constructors with the arguments.
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  // Explicit tests and null pass; otherwise the value's class must be
  // String or derived from it (a reference to nothing passes).
  bool IsInstance(PLObject* object, int explicitTest = 0) override;
  // Explicit: the text form ("null" for null). Implicit: a String as it is,
  // a typed null String for null.
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;

 private:
  // The encoding, escape and path methods.
  void DefineEncodingMembers(PLContext* context);
};

PLClass* MakeStringClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

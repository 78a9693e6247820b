// Palimor::PLThreadClass and Palimor::PLRunnableClass: the classes "Thread"
// and "Runnable". A Thread's instances are Palimor::PLThread objects (one
// system thread and one context each); "Runnable" only declares the "run"
// that a script class provides.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLRunnableClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRunnableClass, PLClass)

 public:
  PLRunnableClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "run" without body.
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLThreadClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLThreadClass, PLClass)

 public:
  PLThreadClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A thread without target as the instance template; "<init>", "start",
  // "run", both "join"s, and the class functions "currentThread", "sleep"
  // and "dumpStack".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeRunnableClass(PLClass* classClass, const char16_t* name);
PLClass* MakeThreadClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

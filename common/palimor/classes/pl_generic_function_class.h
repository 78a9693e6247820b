// Palimor::PLGenericFunctionClass: a function type, named
// "Function<return,this,arguments...>", the class of function values of one
// prototype. It owns a copy of that prototype.
#pragma once

#include "common/palimor/classes/pl_function_class.h"

namespace Palimor {

class ZORVIK_API PLGenericFunctionClass : public PLFunctionClass {
  VKL_DECLARE_RUNTIME_CLASS(PLGenericFunctionClass, PLFunctionClass)

 public:
  // Takes prototype over.
  PLGenericFunctionClass(PLClass* classClass, const char16_t* name, PLFunctionPrototype* prototype)
      : PLFunctionClass(classClass, name), m_pPrototype(prototype) {}
  ~PLGenericFunctionClass() override;

  const PLFunctionPrototype* GetPrototype() const { return m_pPrototype; }

  // The context's "Function" as base class, then the members.
  void Initialize(PLContext* context) override;
  // The default clean-up, then the script objects the prototype holds.
  void ReleaseMembers() override;

 private:
  PLFunctionPrototype* m_pPrototype;  // owned
};

}  // namespace Palimor

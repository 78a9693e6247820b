// Palimor::PLAbstractPointerClass: the class "var", the type of untyped
// variables: its instances start as the null value and every value casts to
// it unchanged.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLAbstractPointerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLAbstractPointerClass, PLClass)

 public:
  PLAbstractPointerClass(PLClass* classOfClasses, const char16_t* name) : PLClass(classOfClasses, name) {}

  // The null value, whatever the arguments.
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  PLObject* NewDefaultInstance(PLContext* context) override;
  // Every value, itself (null stays null).
  bool IsInstance(PLObject* object, int explicitTest) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;
};

}  // namespace Palimor

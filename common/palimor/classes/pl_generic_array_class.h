// Palimor::PLGenericArrayClass: the class of array classes: "Array" and
// every element-typed array class ("int[]", "String[][]"). It makes, tests
// and casts arrays; explicit casts convert every element.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLGenericArrayClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLGenericArrayClass, PLClass)

 public:
  // Holds one reference on elementClass (may be null).
  PLGenericArrayClass(PLClass* classClass, const char16_t* name, PLClass* elementClass);
  ~PLGenericArrayClass() override;

  PLClass* GetElementClass() const { return m_pElementClass; }

  // An unlimited array of the element class; the arguments are ignored.
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  bool IsInstance(PLObject* object, int explicitTest = 0) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;
  void ReleaseMembers() override;

 private:
  // A new array of the element class with each element cast explicitly;
  // null (no exception left pending) when one does not convert.
  PLObject* ConvertElements(PLContext* context, PLArray* source);

  PLClass* m_pElementClass;
};

}  // namespace Palimor

// Palimor::PLGenericHashMapClass: "HashMap<T>", maps whose values are of one
// class T: member assignment converts to T, and get, put and remove are
// typed with T.
#pragma once

#include "common/palimor/classes/pl_hash_map_class.h"

namespace Palimor {

class ZORVIK_API PLGenericHashMapClass : public PLDynamicObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLGenericHashMapClass, PLDynamicObjectClass)

 public:
  // Holds one reference on valueClass.
  PLGenericHashMapClass(PLClass* classClass, const char16_t* name, PLClass* valueClass);
  ~PLGenericHashMapClass() override;

  PLClass* GetElementValueClass() const { return m_pValueClass; }

  void DefineMembers(PLContext* context) override;
  void ReleaseMembers() override;

 private:
  PLClass* m_pValueClass;
};

}  // namespace Palimor

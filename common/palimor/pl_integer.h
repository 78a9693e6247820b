// Palimor::PLInteger: the Integer value, 64 bits kept reduced to its integer
// type (int8 ... int64, or the boolean type holding 0 or -1).
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/palimor/pl_value_operators.h"

namespace Palimor {

class ZORVIK_API PLInteger : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLInteger, PLObject)

 public:
  PLInteger(PLClass* owner, int64_t value, int32_t integerType)
      : PLObject(owner, typeInteger), m_nValue(ReduceInteger(value, integerType)), m_nIntegerType(integerType) {}

  // An Integer is written in place (`++`, a store into the Integer only its
  // variable's cell holds), the cell keeping it alive, while another thread
  // that holds that cell (a global's) may read it: value and type are
  // relaxed atomics, plain moves here, so such a read sees the old value or
  // the new one.
  int64_t GetValue() const { return __atomic_load_n(&m_nValue, __ATOMIC_RELAXED); }
  int32_t GetIntegerType() const { return __atomic_load_n(&m_nIntegerType, __ATOMIC_RELAXED); }
  // Stores value reduced to type (an int64 is its own reduction: most
  // results are of it).
  void SetValue(int64_t value, int32_t integerType) {
    __atomic_store_n(&m_nIntegerType, integerType, __ATOMIC_RELAXED);
    StoreValue(integerType == integerInt64 ? value : ReduceInteger(value, integerType));
  }

  PL_VALUE_OVERRIDES

 protected:
  // value, already reduced to the Integer's type.
  void StoreValue(int64_t value) { __atomic_store_n(&m_nValue, value, __ATOMIC_RELAXED); }

  int64_t m_nValue;
  int32_t m_nIntegerType;
};

}  // namespace Palimor

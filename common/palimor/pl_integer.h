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

  int64_t GetValue() const { return m_nValue; }
  int32_t GetIntegerType() const { return m_nIntegerType; }
  // Stores value reduced to type (an int64 is its own reduction: most
  // results are of it).
  void SetValue(int64_t value, int32_t integerType) {
    m_nIntegerType = integerType;
    m_nValue = integerType == integerInt64 ? value : ReduceInteger(value, integerType);
  }

  PL_VALUE_OVERRIDES

 protected:
  int64_t m_nValue;
  int32_t m_nIntegerType;
};

}  // namespace Palimor

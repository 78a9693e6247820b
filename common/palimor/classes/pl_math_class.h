// Palimor::PLMathClass: the static class "Math": the constants "E" and "PI"
// and the double-precision functions of the platform's math library, with
// rint and round rounding ties to the even neighbour.
#pragma once

#include <cstdint>

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLMathClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMathClass, PLClass)

 public:
  PLMathClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // The processor's conversion to a signed 64-bit integer: nearest, ties to
  // even; NaN, infinities and values outside the range give INT64_MIN.
  static int64_t RoundToInteger(double value);
};

PLClass* MakeMathClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor

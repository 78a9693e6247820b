// The class "Math".
#include "common/palimor/classes/pl_math_class.h"

#include <cmath>
#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Offers double-precision maths to scripts as class functions without any state. Two templates
// read the arguments, call a plain double function and wrap its result as a real, and the table
// maps script names to their instances. Rounding goes through RoundToInteger for both "rint" and
// "round", so the two agree on ties and on values out of range.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMathClass, "Palimor::PLMathClass", PLClass)

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// Missing arguments and those without a real value count as 0.0.
double Argument(PLObject* const* args, int count, int index) { return PLArguments(args, count).GetReal(index, 0.0); }

// F is a template argument, so every function in the table gets its own native with the common
// signature and needs no look-up at run time.
template <Unary F>
PLObject* UnaryFunction(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return context->NewReal(F(Argument(args, count, 0)));
}

// Arguments keep their script order, which matters for atan2 (y before x) and pow (base before
// exponent).
template <Binary F>
PLObject* BinaryFunction(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return context->NewReal(F(Argument(args, count, 0), Argument(args, count, 1)));
}

// These thin wrappers give each function one exact double signature; the overloaded std names
// could not be told apart as easily when passed to the templates.
double Absolute(double a) { return std::fabs(a); }
double Acos(double a) { return std::acos(a); }
double Asin(double a) { return std::asin(a); }
double Atan(double a) { return std::atan(a); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Cos(double a) { return std::cos(a); }
double Sin(double a) { return std::sin(a); }
double Tan(double a) { return std::tan(a); }
// 0 gives minus infinity and a negative number NaN; neither raises a script exception here.
double Log(double a) { return std::log(a); }
double Log10(double a) { return std::log10(a); }
// One ordered comparison: a NaN first gives the second argument, a NaN
// second gives NaN.
double Max(double a, double b) { return a > b ? a : b; }
// Treats NaN as Max does: Min(NaN, 2) is 2, while Min(2, NaN) is NaN.
double Min(double a, double b) { return a < b ? a : b; }
double Pow(double a, double b) { return std::pow(a, b); }
double Sqrt(double a) { return std::sqrt(a); }
double Floor(double a) { return std::floor(a); }
// Ties go to the even neighbour: 2.5 gives 2.0 and 3.5 gives 4.0. Because of the detour through an
// integer, NaN, infinities and values beyond 64 bits come out as -2^63, and -0.4 gives 0.0 rather
// than -0.0.
double Rint(double a) { return static_cast<double>(PLMathClass::RoundToInteger(a)); }

// Shares its rounding with Rint but returns a 64-bit integer, so large results keep all their
// digits.
PLObject* Round(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return context->NewInteger(PLMathClass::RoundToInteger(Argument(args, count, 0)), integerInt64);
}

using Kind = PLNativeMethodKind;

// All rows are class functions, which is why the natives leave their self parameter unnamed.
const PLNativeMethod kMathFunctions[] = {
    {u"abs", u"double", u"double a", &UnaryFunction<Absolute>, Kind::classFunction, nullptr},
    {u"acos", u"double", u"double a", &UnaryFunction<Acos>, Kind::classFunction, nullptr},
    {u"asin", u"double", u"double a", &UnaryFunction<Asin>, Kind::classFunction, nullptr},
    {u"atan", u"double", u"double a", &UnaryFunction<Atan>, Kind::classFunction, nullptr},
    {u"atan2", u"double", u"double y, double x", &BinaryFunction<Atan2>, Kind::classFunction, nullptr},
    {u"cos", u"double", u"double a", &UnaryFunction<Cos>, Kind::classFunction, nullptr},
    {u"sin", u"double", u"double a", &UnaryFunction<Sin>, Kind::classFunction, nullptr},
    {u"tan", u"double", u"double a", &UnaryFunction<Tan>, Kind::classFunction, nullptr},
    {u"log", u"double", u"double a", &UnaryFunction<Log>, Kind::classFunction, nullptr},
    {u"log10", u"double", u"double a", &UnaryFunction<Log10>, Kind::classFunction, nullptr},
    {u"max", u"double", u"double a, double b", &BinaryFunction<Max>, Kind::classFunction, nullptr},
    {u"min", u"double", u"double a, double b", &BinaryFunction<Min>, Kind::classFunction, nullptr},
    {u"pow", u"double", u"double a, double b", &BinaryFunction<Pow>, Kind::classFunction, nullptr},
    {u"sqrt", u"double", u"double a", &UnaryFunction<Sqrt>, Kind::classFunction, nullptr},
    {u"floor", u"double", u"double a", &UnaryFunction<Floor>, Kind::classFunction, nullptr},
    {u"rint", u"double", u"double a", &UnaryFunction<Rint>, Kind::classFunction, nullptr},
    {u"round", u"long", u"double a", &Round, Kind::classFunction, nullptr},
};

}  // namespace

int64_t PLMathClass::RoundToInteger(double value) {
  // 2^63 is exact in a double; the range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  // Written as a negated range test so that NaN, which fails both comparisons, lands here too. The
  // upper bound is exclusive because 2^63 itself does not fit int64_t.
  if (!(value >= -kLimit && value < kLimit)) {
    return INT64_MIN;
  }
  // nearbyint follows the current rounding mode, which is ties to even by default. The cast then
  // drops nothing, and rounding cannot leave the range, since doubles near its ends are already
  // whole.
  return static_cast<int64_t>(std::nearbyint(value));
}

void PLMathClass::DefineMembers(PLContext* context) {
  // Both constants are defined as const members, so scripts read them from the class.
  DefineRealMember(context, u"E", modifierConst, std::exp(1.0));
  DefineRealMember(context, u"PI", modifierConst, 3.141592653589793);
  DefineNativeMethods(context, this, kMathFunctions, std::size(kMathFunctions));
}

PLClass* MakeMathClass(PLClass* classClass, const char16_t* name) { return new PLMathClass(classClass, name); }

}  // namespace Palimor

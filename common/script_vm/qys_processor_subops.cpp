// The routines of the extended opcodes: double functions, packed integers,
// packed shifts, 32-bit float scalars and vectors, and vector moves.
#include "common/script_vm/qys_processor_subops.h"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_semantics.h"

namespace QYSZorvik2Processor {
// A namespace of this file's own, so that a unity batch can join it with
// others.
namespace SubOperationRoutines {
namespace {

using namespace Semantics;

// ---- double functions (0xE1) ----

double SourceDouble(const uint64_t* s) { return AsDouble(*s); }

// The wrappers below give each function one plain address to pass as Function, since the
// overloaded std:: names do not work as template arguments. Domain errors follow <cmath>: the
// square root of -1 stores a NaN and the logarithm of 0 stores minus infinity.
template <double (*Function)(double)>
void MathUnary(uint64_t* d, const uint64_t* s) {
  *d = FromDouble(Function(SourceDouble(s)));
}
double Log(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }

// Works on the bit pattern, without floating-point arithmetic.
void MathAbs(uint64_t* d, const uint64_t* s) { *d = *s & ~kIntegerIndefinite; }
// d is the base and s the exponent: d = 2, s = 10 leaves 1024 in d.
void MathPow(uint64_t* d, const uint64_t* s) {
  *d = FromDouble(std::pow(AsDouble(*d), SourceDouble(s)));
}
// d is y and s is x, so the signs of both pick the quadrant: d = 1, s = -1 gives 3/4 pi, where the
// arctangent of d / s would give -pi/4.
void MathAtan2(uint64_t* d, const uint64_t* s) {
  *d = FromDouble(std::atan2(AsDouble(*d), SourceDouble(s)));
}
// The register then holds an integer, not the bits of a double, so there is no FromDouble here or
// in MathFloor.
void MathRound(uint64_t* d, const uint64_t* s) { *d = ConvertToInteger(SourceDouble(s)); }
void MathFloor(uint64_t* d, const uint64_t* s) { *d = FloorToInteger(SourceDouble(s)); }

// ---- lanes of one 64-bit register ----

template <class Lane>
constexpr unsigned kLaneBits = sizeof(Lane) * 8;
template <class Lane>
constexpr unsigned kLaneCount = 8 / sizeof(Lane);

// Lane 0 is the lowest. Lane 2 of 0x0004000300020001, read as uint16_t, is 3.
template <class Lane>
Lane GetLane(uint64_t value, unsigned i) {
  // The cast drops the lanes above, and for a signed Lane it makes the lane's top bit the sign.
  return static_cast<Lane>(value >> (i * kLaneBits<Lane>));
}
// Returns value with lane i replaced and the other lanes kept. PutLane<uint16_t>(0, 1, 0xABCD)
// gives 0xABCD0000.
template <class Lane>
uint64_t PutLane(uint64_t value, unsigned i, Lane lane) {
  using Unsigned = std::make_unsigned_t<Lane>;
  const unsigned shift = i * kLaneBits<Lane>;
  // ~ promotes narrow types to int, so its result is cast back to Unsigned before widening.
  // Otherwise the mask would cover the lanes above as well.
  const uint64_t mask = uint64_t{static_cast<Unsigned>(~Unsigned{0})} << shift;
  // Going through Unsigned prevents sign extension: an int8_t lane of -1 must add 0xFF, not 64 one
  // bits that would overwrite its neighbours.
  return (value & ~mask) | (uint64_t{static_cast<Unsigned>(lane)} << shift);
}

// Each lane of the result = op(lane of a, lane of b).
template <class Lane, class Op>
uint64_t MapLanes(uint64_t a, uint64_t b, Op op) {
  uint64_t result = 0;
  for (unsigned i = 0; i < kLaneCount<Lane>; ++i) {
    // op may return a wider type; the cast keeps the low bits that fit the lane.
    result = PutLane<Lane>(result, i, static_cast<Lane>(op(GetLane<Lane>(a, i), GetLane<Lane>(b, i))));
  }
  return result;
}

// Clamps to the range of T. T must be narrower than 64 bits, as int64_t has to hold both of its
// limits: with uint64_t the comparisons would turn unsigned and a negative value would look huge.
template <class T>
T Saturate(int64_t value) {
  if (value < std::numeric_limits<T>::min()) {
    return std::numeric_limits<T>::min();
  }
  if (value > std::numeric_limits<T>::max()) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

// ---- packed integers (0xE2), d op= s ----

template <class Lane, bool Saturating, bool Subtract>
void PackedAddSub(uint64_t* d, const uint64_t* s) {
  *d = MapLanes<Lane>(*d, *s, [](Lane a, Lane b) {
    // 64 bits hold the exact sum or difference of lanes up to 32 bits, so the overflow is still
    // visible to Saturate. For uint8_t, 200 + 100 = 300 becomes 255 saturated and 44 wrapped; 5 -
    // 10 = -5 becomes 0 saturated and 251 wrapped.
    const int64_t wide = Subtract ? int64_t{a} - int64_t{b} : int64_t{a} + int64_t{b};
    return Saturating ? Saturate<Lane>(wide) : static_cast<Lane>(wide);
  });
}

// Lane types passed with these kinds are unsigned, so that >> fills with zeros; only the
// arithmetic kind goes through the signed type. The word 0x8000 shifted right by 4 is 0x0800
// logically and 0xF800 arithmetically.
enum ShiftKind { kShiftRightLogical, kShiftRightArith, kShiftLeft };

// Each lane of value shifted by count (already reduced below the lane width).
template <class Lane, ShiftKind Kind>
uint64_t ShiftLanes(uint64_t value, unsigned count) {
  using Signed = std::make_signed_t<Lane>;
  // MapLanes wants two operands; the second is a dummy 0 that the lambda ignores.
  return MapLanes<Lane>(value, 0, [count](Lane a, Lane) {
    if (Kind == kShiftRightArith) {
      return static_cast<Lane>(static_cast<Signed>(a) >> count);
    }
    return static_cast<Lane>(Kind == kShiftLeft ? a << count : a >> count);
  });
}

// Words shift by (low 16 bits of s) & 15, doublewords by (low 32 bits) & 31.
template <class Lane, ShiftKind Kind>
void PackedShift(uint64_t* d, const uint64_t* s) {
  // One count, from the lowest lane of s, serves every lane of d. The mask keeps it below the lane
  // width, which C++ requires of a 32-bit shift. A count of 17 therefore shifts words by 1 instead
  // of clearing them.
  const unsigned count = static_cast<unsigned>(static_cast<Lane>(*s)) & (kLaneBits<Lane> - 1);
  *d = ShiftLanes<Lane, Kind>(*d, count);
}

enum CompareKind { kNotEqual, kEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

// Lanes are compared as signed numbers: the byte 0x80 is -128 and so less than 1. A true lane
// becomes all ones and a false one zero, which makes the result usable as a bit mask.
template <class Signed, CompareKind Kind>
void PackedCompare(uint64_t* d, const uint64_t* s) {
  *d = MapLanes<Signed>(*d, *s, [](Signed a, Signed b) {
    bool result = false;
    switch (Kind) {
      case kNotEqual: result = a != b; break;
      case kEqual: result = a == b; break;
      case kLess: result = a < b; break;
      case kLessEqual: result = a <= b; break;
      case kGreater: result = a > b; break;
      case kGreaterEqual: result = a >= b; break;
    }
    return static_cast<Signed>(result ? -1 : 0);
  });
}

void PackedMulLow(uint64_t* d, const uint64_t* s) {
  *d = MapLanes<uint16_t>(*d, *s, [](uint16_t a, uint16_t b) {
    // Widened to uint32_t because two uint16_t operands would be promoted to int, and 65535 *
    // 65535 overflows that.
    return static_cast<uint16_t>(uint32_t{a} * b);
  });
}
void PackedMulHighSigned(uint64_t* d, const uint64_t* s) {
  *d = MapLanes<int16_t>(*d, *s, [](int16_t a, int16_t b) {
    // The product of two words fits in int32_t, the largest being -32768 * -32768 = 2^30. Its high
    // half is 0x4000.
    return static_cast<int16_t>((int32_t{a} * b) >> 16);
  });
}
void PackedMulHighUnsigned(uint64_t* d, const uint64_t* s) {
  *d = MapLanes<uint16_t>(*d, *s, [](uint16_t a, uint16_t b) {
    // Needs its own routine because the high half depends on the sign: 0xFFFF * 0xFFFF gives
    // 0xFFFE here, but 0 when both words mean -1.
    return static_cast<uint16_t>((uint32_t{a} * b) >> 16);
  });
}
// Multiplies the signed words pairwise and adds neighbouring products into two doublewords. Words
// 1, 2, 3, 4 times 5, 6, 7, 8 give 1*5 + 2*6 = 17 and 3*7 + 4*8 = 53.
void PackedMultiplyAdd(uint64_t* d, const uint64_t* s) {
  const uint64_t a = *d;
  const uint64_t b = *s;
  uint64_t result = 0;
  for (unsigned i = 0; i < 2; ++i) {
    // Summed in 64 bits because four words of -32768 give 2^31, one more than int32_t holds. The
    // cast below then stores 0x80000000.
    const int64_t sum = int64_t{GetLane<int16_t>(a, 2 * i)} * GetLane<int16_t>(b, 2 * i) +
                        int64_t{GetLane<int16_t>(a, 2 * i + 1)} * GetLane<int16_t>(b, 2 * i + 1);
    result = PutLane<uint32_t>(result, i, static_cast<uint32_t>(sum));
  }
  *d = result;
}

// Lanes of d and s interleaved from the low end: d0, s0, d1, s1, ...
template <class Lane>
void PackedUnpackLow(uint64_t* d, const uint64_t* s) {
  const uint64_t a = *d;
  const uint64_t b = *s;
  uint64_t result = 0;
  // Only the low half of each operand is used, as the interleaved lanes already fill the register.
  // With bytes, lanes 0 to 3 of d land in the even places and those of s in the odd ones.
  for (unsigned i = 0; i < kLaneCount<Lane> / 2; ++i) {
    result = PutLane<Lane>(result, 2 * i, GetLane<Lane>(a, i));
    result = PutLane<Lane>(result, 2 * i + 1, GetLane<Lane>(b, i));
  }
  *d = result;
}

// The signed lanes of d, then those of s, narrowed with saturation into
// lanes half as wide (d's in the low half).
template <class Wide, class Narrow>
void PackedNarrow(uint64_t* d, const uint64_t* s) {
  // Both operands are copied first, since d is also a source and may be the same slot as s.
  const uint64_t parts[2] = {*d, *s};
  uint64_t result = 0;
  for (unsigned part = 0; part < 2; ++part) {
    for (unsigned i = 0; i < kLaneCount<Wide>; ++i) {
      // The input is signed even when Narrow is unsigned: for uint8_t a word of -5 becomes 0 and
      // 300 becomes 255.
      const Narrow lane = Saturate<Narrow>(GetLane<Wide>(parts[part], i));
      // For words to bytes kLaneCount<Wide> is 4, so lane 2 of s goes to byte 1 * 4 + 2 = 6.
      result = PutLane<Narrow>(result, part * kLaneCount<Wide> + i, lane);
    }
  }
  *d = result;
}

// ---- packed shifts by an immediate (0xE3), d = s shifted ----

template <class Lane, ShiftKind Kind>
void PackedShiftImmediate(uint64_t* d, const uint64_t* s, int32_t count) {
  *d = ShiftLanes<Lane, Kind>(*s, static_cast<unsigned>(count) & (kLaneBits<Lane> - 1));
}

// Bits 2i and 2i + 1 of count choose the source word for word i. 0x1B (binary 00 01 10 11) picks
// words 3, 2, 1, 0 and so reverses the order; 0 copies word 0 everywhere.
void PackedShuffleWords(uint64_t* d, const uint64_t* s, int32_t count) {
  // Copied so that d and s may be the same slot, though any source word can be picked for any
  // place.
  const uint64_t source = *s;
  uint64_t result = 0;
  for (unsigned i = 0; i < 4; ++i) {
    result = PutLane<uint16_t>(result, i, GetLane<uint16_t>(source, (count >> (2 * i)) & 3));
  }
  *d = result;
}

// ---- 32-bit floats (0xE4) ----

// Lane i of the register pair starting at r.
float PairLane(const uint64_t* r, unsigned i) { return AsFloat(GetLane<uint32_t>(r[i >> 1], i & 1)); }
// Rewrites one half of one register and keeps the other half. Lane 3 is the high half of r[1].
void SetPairLane(uint64_t* r, unsigned i, float value) {
  r[i >> 1] = PutLane<uint32_t>(r[i >> 1], i & 1, FromFloat(value));
}

// The order is part of the encoding: SetFloat32 adds the kind to F32_ADD and V32_ADD to find the
// sub-operation. kMul is 2, so it fills F32_ADD + 2 and V32_ADD + 2. A kind inserted in the middle
// would shift the ones after it.
enum Float32Kind { kAdd, kSub, kMul, kDiv, kSqrt, kRcp, kRsqrt, kAbs, kMax, kMin };

// a + b and a * b with a first, so that of two NaNs a's comes out, as addss
// and mulss give it and translated code runs them (a compiler may exchange
// the operands of a plain + or *).
float AddFloatsInOrder(float a, float b) {
  // The operands are in AT&T order: b is the source, and a is both the first operand and the
  // destination.
  asm("addss %1, %0" : "+x"(a) : "xm"(b));
  return a;
}
float MultiplyFloatsInOrder(float a, float b) {
  asm("mulss %1, %0" : "+x"(a) : "xm"(b));
  return a;
}

// The roots, the reciprocal and the absolute value use b alone, so d = op(s) for them and the old
// d has no influence. The others compute d op s.
template <Float32Kind Kind>
float Float32Apply(float a, float b) {
  switch (Kind) {
    case kAdd: return AddFloatsInOrder(a, b);
    case kSub: return a - b;
    case kMul: return MultiplyFloatsInOrder(a, b);
    case kDiv: return a / b;
    // The roots and the reciprocal in double precision, then narrowed.
    case kSqrt: return static_cast<float>(std::sqrt(static_cast<double>(b)));
    case kRcp: return static_cast<float>(1.0 / static_cast<double>(b));
    case kRsqrt: return static_cast<float>(1.0 / std::sqrt(static_cast<double>(b)));
    // Clears the sign bit in the pattern, which leaves the payload of a NaN as it was.
    case kAbs: return AsFloat(FromFloat(b) & 0x7FFFFFFFu);
    // Equal operands also give b, which shows for zeros of opposite sign: the maximum of +0 and -0
    // is whichever stands in s.
    case kMax: return a > b ? a : b;  // the second operand on NaN
    case kMin: return a < b ? a : b;
  }
  return 0;
}

// Touches only the low half of the first register: the high half of d keeps its bits, and neither
// operand is treated as a pair.
template <Float32Kind Kind>
void Float32Scalar(uint64_t* d, const uint64_t* s) {
  const float result = Float32Apply<Kind>(PairLane(d, 0), PairLane(s, 0));
  SetPairLane(d, 0, result);
}

template <Float32Kind Kind>
void Float32Vector(uint64_t* d, const uint64_t* s) {
  // Results wait here until all lanes are read. The pairs may overlap by one register: if d starts
  // at the second register of s, writing lanes 0 and 1 of d would change lanes 2 and 3 of s.
  float result[4];
  for (unsigned i = 0; i < 4; ++i) {
    result[i] = Float32Apply<Kind>(PairLane(d, i), PairLane(s, i));
  }
  for (unsigned i = 0; i < 4; ++i) {
    SetPairLane(d, i, result[i]);
  }
}

template <CompareKind Kind>
void Float32Compare(uint64_t* d, const uint64_t* s) {
  // The masks are kept as integers, because all ones is the pattern of a NaN and should not pass
  // through a float.
  uint32_t result[4];
  for (unsigned i = 0; i < 4; ++i) {
    const float a = PairLane(d, i);
    const float b = PairLane(s, i);
    bool truth = false;
    switch (Kind) {
      // With a NaN on either side this is true, while the other five comparisons are false.
      case kNotEqual: truth = !(a == b); break;
      case kEqual: truth = a == b; break;
      case kLess: truth = a < b; break;
      case kLessEqual: truth = a <= b; break;
      case kGreater: truth = a > b; break;
      case kGreaterEqual: truth = a >= b; break;
    }
    result[i] = truth ? 0xFFFFFFFFu : 0;
  }
  d[0] = uint64_t{result[1]} << 32 | result[0];
  d[1] = uint64_t{result[3]} << 32 | result[2];
}

enum BitwiseKind { kMove, kAnd, kOr, kXor };

template <BitwiseKind Kind>
void VectorBitwise(uint64_t* d, const uint64_t* s) {
  // Both halves are read before the first write, as d[0] may be the same register as s[1].
  const uint64_t low = s[0];
  const uint64_t high = s[1];
  switch (Kind) {
    case kMove: d[0] = low; d[1] = high; break;
    case kAnd: d[0] &= low; d[1] &= high; break;
    case kOr: d[0] |= low; d[1] |= high; break;
    case kXor: d[0] ^= low; d[1] ^= high; break;
  }
}

// s is a single register holding two floats, while d is a pair whose second register is cleared.
// Both lanes are converted before d is written, so either register of d may be s.
void ConvertFloatPairToInt(uint64_t* d, const uint64_t* s) {
  const uint32_t lane0 = ConvertToInteger32(PairLane(s, 0));
  const uint32_t lane1 = ConvertToInteger32(PairLane(s, 1));
  d[0] = uint64_t{lane1} << 32 | lane0;
  d[1] = 0;
}
void ConvertIntPairToFloat(uint64_t* d, const uint64_t* s) {
  // The copy must come before the clearing below, which would wipe the source when d and s share a
  // register.
  const uint64_t source = *s;
  d[0] = 0;
  d[1] = 0;
  // A float has 24 significant bits, so larger integers are rounded: 16777217 becomes 16777216 in
  // the default rounding mode.
  SetPairLane(d, 0, static_cast<float>(GetLane<int32_t>(source, 0)));
  SetPairLane(d, 1, static_cast<float>(GetLane<int32_t>(source, 1)));
}
// Here s is a full pair, one double per register. The two floats end up in d[0], and d[1] is
// cleared.
void ConvertDoublePairToFloat(uint64_t* d, const uint64_t* s) {
  const float lane0 = static_cast<float>(AsDouble(s[0]));
  const float lane1 = static_cast<float>(AsDouble(s[1]));
  d[0] = uint64_t{FromFloat(lane1)} << 32 | FromFloat(lane0);
  d[1] = 0;
}
// The reverse direction widens exactly, but one source register grows to two, so both lanes are
// read before d[0] is replaced.
void ConvertFloatPairToDouble(uint64_t* d, const uint64_t* s) {
  const double lane0 = PairLane(s, 0);
  const double lane1 = PairLane(s, 1);
  d[0] = FromDouble(lane0);
  d[1] = FromDouble(lane1);
}

// Rounded to nearest even and saturated to a signed word; NaN gives the
// indefinite word 0x8000.
int16_t FloatToWordSaturated(float value) {
  // Must come first: a NaN fails both range checks below and would reach the integer cast, which
  // is undefined for it.
  if (std::isnan(value)) {
    return std::numeric_limits<int16_t>::min();
  }
  // nearbyint follows the current rounding mode, so ties go to even only while the default mode is
  // set: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(static_cast<double>(value));
  // The limits are tested after rounding, since 32767.5 rounds to 32768 and no longer fits.
  // Infinities are caught here too.
  if (rounded >= 32767.0) {
    return 32767;
  }
  if (rounded <= -32768.0) {
    return -32768;
  }
  return static_cast<int16_t>(rounded);
}
// Packs the four floats of the pair s into the four words of d[0], lane 0 lowest, and clears d[1].
void ConvertVectorToWords(uint64_t* d, const uint64_t* s) {
  uint64_t result = 0;
  for (unsigned i = 0; i < 4; ++i) {
    result = PutLane<int16_t>(result, i, FloatToWordSaturated(PairLane(s, i)));
  }
  d[0] = result;
  d[1] = 0;
}
void ConvertWordsToVector(uint64_t* d, const uint64_t* s) {
  // When d and s are the same slot, the first two floats overwrite words 2 and 3, so the words are
  // taken from a copy. Each word is exact as a float.
  const uint64_t source = *s;
  for (unsigned i = 0; i < 4; ++i) {
    SetPairLane(d, i, static_cast<float>(GetLane<int16_t>(source, i)));
  }
}
void ConvertVectorToInts(uint64_t* d, const uint64_t* s) {
  uint32_t lanes[4];
  for (unsigned i = 0; i < 4; ++i) {
    lanes[i] = ConvertToInteger32(PairLane(s, i));
  }
  d[0] = uint64_t{lanes[1]} << 32 | lanes[0];
  d[1] = uint64_t{lanes[3]} << 32 | lanes[2];
}
// Reads the four doublewords as signed, and finishes reading before it writes, because the pairs
// may overlap.
void ConvertIntsToVector(uint64_t* d, const uint64_t* s) {
  float lanes[4];
  for (unsigned i = 0; i < 4; ++i) {
    lanes[i] = static_cast<float>(static_cast<int32_t>(GetLane<uint32_t>(s[i >> 1], i & 1)));
  }
  for (unsigned i = 0; i < 4; ++i) {
    SetPairLane(d, i, lanes[i]);
  }
}

// ---- vector moves (0xE5) ----

void VectorMaskMove(Context* context, uint64_t* d, const uint64_t* s, int32_t maskRegister) {
  // Clearing the low bit makes the mask register even, so mask[1] is still inside the register
  // file: both 7 and 6 name registers 6 and 7.
  const uint64_t* mask = &context->regs[maskRegister & 0xFE];
  const uint64_t low = s[0];
  const uint64_t high = s[1];
  // The mask is copied too, since its pair may overlap d and the write to d[0] could change it.
  const uint64_t maskLow = mask[0];
  const uint64_t maskHigh = mask[1];
  // Merges bit by bit, not by lane: set mask bits take s, clear ones keep d. With d = 0x1111, s =
  // 0x2222 and mask 0x00FF the result is 0x1122.
  d[0] = (d[0] & ~maskLow) | (low & maskLow);
  d[1] = (d[1] & ~maskHigh) | (high & maskHigh);
}

// Selects lanes as PackedShuffleWords does, but floats across a register pair. The context is
// unused and present only to match SubOperationContextRRI.
void VectorShuffle(Context*, uint64_t* d, const uint64_t* s, int32_t count) {
  float lanes[4];
  for (unsigned i = 0; i < 4; ++i) {
    lanes[i] = PairLane(s, i);
  }
  for (unsigned i = 0; i < 4; ++i) {
    SetPairLane(d, i, lanes[(count >> (2 * i)) & 3]);
  }
}

// ---- the tables ----

template <class Routine>
using SubOperationTable = std::array<Routine, 256>;

constexpr SubOperationTable<SubOperationRR> MakeMathTable() {
  // The empty braces set all entries to null, and entries not assigned below stay null, which
  // marks undefined sub-operations.
  SubOperationTable<SubOperationRR> table{};
  table[MATH_FABS] = MathAbs;
  table[MATH_FLOG] = MathUnary<Log>;
  table[MATH_FPOW] = MathPow;
  table[MATH_FSQRT] = MathUnary<Sqrt>;
  table[MATH_FSIN] = MathUnary<Sin>;
  table[MATH_FCOS] = MathUnary<Cos>;
  table[MATH_FTAN] = MathUnary<Tan>;
  table[MATH_FASIN] = MathUnary<Asin>;
  table[MATH_FACOS] = MathUnary<Acos>;
  table[MATH_FATAN] = MathAtan2;
  table[MATH_FROUND] = MathRound;
  table[MATH_FFLOOR] = MathFloor;
  return table;
}

// Relies on the byte, word and doubleword forms of a comparison having consecutive numbers,
// starting at first.
template <CompareKind Kind>
constexpr void SetPackedCompares(SubOperationTable<SubOperationRR>& table, uint8_t first) {
  table[first] = PackedCompare<int8_t, Kind>;
  table[first + 1] = PackedCompare<int16_t, Kind>;
  table[first + 2] = PackedCompare<int32_t, Kind>;
}

constexpr SubOperationTable<SubOperationRR> MakePackedTable() {
  SubOperationTable<SubOperationRR> table{};
  auto& e = table;
  // Saturating forms need the lane type with the right sign, as it sets the limits. Wrapping forms
  // give the same bits for either sign, so one unsigned entry per width is enough.
  e[PACKED_ADD_UB] = PackedAddSub<uint8_t, true, false>;
  e[PACKED_ADD_SB] = PackedAddSub<int8_t, true, false>;
  e[PACKED_ADD_B] = PackedAddSub<uint8_t, false, false>;
  e[PACKED_ADD_UW] = PackedAddSub<uint16_t, true, false>;
  e[PACKED_ADD_SW] = PackedAddSub<int16_t, true, false>;
  e[PACKED_ADD_W] = PackedAddSub<uint16_t, false, false>;
  e[PACKED_ADD_D] = PackedAddSub<uint32_t, false, false>;
  e[PACKED_SUB_UB] = PackedAddSub<uint8_t, true, true>;
  e[PACKED_SUB_SB] = PackedAddSub<int8_t, true, true>;
  e[PACKED_SUB_B] = PackedAddSub<uint8_t, false, true>;
  e[PACKED_SUB_UW] = PackedAddSub<uint16_t, true, true>;
  e[PACKED_SUB_SW] = PackedAddSub<int16_t, true, true>;
  e[PACKED_SUB_W] = PackedAddSub<uint16_t, false, true>;
  e[PACKED_SUB_D] = PackedAddSub<uint32_t, false, true>;
  e[PACKED_SRL_W] = PackedShift<uint16_t, kShiftRightLogical>;
  e[PACKED_SRL_D] = PackedShift<uint32_t, kShiftRightLogical>;
  e[PACKED_SRA_W] = PackedShift<uint16_t, kShiftRightArith>;
  e[PACKED_SRA_D] = PackedShift<uint32_t, kShiftRightArith>;
  e[PACKED_SLL_W] = PackedShift<uint16_t, kShiftLeft>;
  e[PACKED_SLL_D] = PackedShift<uint32_t, kShiftLeft>;
  SetPackedCompares<kNotEqual>(table, PACKED_CMP_NE_SB);
  SetPackedCompares<kEqual>(table, PACKED_CMP_EQ_SB);
  SetPackedCompares<kLess>(table, PACKED_CMP_LT_SB);
  SetPackedCompares<kLessEqual>(table, PACKED_CMP_LE_SB);
  SetPackedCompares<kGreater>(table, PACKED_CMP_GT_SB);
  SetPackedCompares<kGreaterEqual>(table, PACKED_CMP_GE_SB);
  e[PACKED_MUL_LW] = PackedMulLow;
  e[PACKED_MUL_HSW] = PackedMulHighSigned;
  e[PACKED_MUL_HUSW] = PackedMulHighUnsigned;
  e[PACKED_MADD_WD] = PackedMultiplyAdd;
  e[PACKED_UNPACK_LBW] = PackedUnpackLow<uint8_t>;
  e[PACKED_UNPACK_LWD] = PackedUnpackLow<uint16_t>;
  e[PACKED_UNPACK_LDQ] = PackedUnpackLow<uint32_t>;
  e[PACKED_CVT_SWB] = PackedNarrow<int16_t, int8_t>;
  e[PACKED_CVT_USWB] = PackedNarrow<int16_t, uint8_t>;
  e[PACKED_CVT_SDW] = PackedNarrow<int32_t, int16_t>;
  return table;
}

constexpr SubOperationTable<SubOperationRRI> MakePackedShiftTable() {
  SubOperationTable<SubOperationRRI> table{};
  auto& e = table;
  e[PSHIFT_SRL_W] = PackedShiftImmediate<uint16_t, kShiftRightLogical>;
  e[PSHIFT_SRL_D] = PackedShiftImmediate<uint32_t, kShiftRightLogical>;
  e[PSHIFT_SRA_W] = PackedShiftImmediate<uint16_t, kShiftRightArith>;
  e[PSHIFT_SRA_D] = PackedShiftImmediate<uint32_t, kShiftRightArith>;
  e[PSHIFT_SLL_W] = PackedShiftImmediate<uint16_t, kShiftLeft>;
  e[PSHIFT_SLL_D] = PackedShiftImmediate<uint32_t, kShiftLeft>;
  e[PSHIFT_SHUF_W] = PackedShuffleWords;
  return table;
}

template <Float32Kind Kind>
constexpr void SetFloat32(SubOperationTable<SubOperationRR>& table) {
  table[F32_ADD + unsigned{Kind}] = Float32Scalar<Kind>;
  table[V32_ADD + unsigned{Kind}] = Float32Vector<Kind>;
}

constexpr SubOperationTable<SubOperationRR> MakeFloat32Table() {
  SubOperationTable<SubOperationRR> table{};
  SetFloat32<kAdd>(table);
  SetFloat32<kSub>(table);
  SetFloat32<kMul>(table);
  SetFloat32<kDiv>(table);
  SetFloat32<kSqrt>(table);
  SetFloat32<kRcp>(table);
  SetFloat32<kRsqrt>(table);
  SetFloat32<kAbs>(table);
  SetFloat32<kMax>(table);
  SetFloat32<kMin>(table);
  auto& e = table;
  e[V32_CMP_NE] = Float32Compare<kNotEqual>;
  e[V32_CMP_EQ] = Float32Compare<kEqual>;
  e[V32_CMP_LT] = Float32Compare<kLess>;
  e[V32_CMP_LE] = Float32Compare<kLessEqual>;
  e[V32_CMP_GT] = Float32Compare<kGreater>;
  e[V32_CMP_GE] = Float32Compare<kGreaterEqual>;
  e[V32_MOVE] = VectorBitwise<kMove>;
  e[V32_AND] = VectorBitwise<kAnd>;
  e[V32_OR] = VectorBitwise<kOr>;
  e[V32_XOR] = VectorBitwise<kXor>;
  e[DCVT_F2I] = ConvertFloatPairToInt;
  e[DCVT_I2F] = ConvertIntPairToFloat;
  e[DCVT_D2F] = ConvertDoublePairToFloat;
  e[DCVT_F2D] = ConvertFloatPairToDouble;
  e[VCVT_F2W] = ConvertVectorToWords;
  e[VCVT_W2F] = ConvertWordsToVector;
  e[VCVT_F2I] = ConvertVectorToInts;
  e[VCVT_I2F] = ConvertIntsToVector;
  return table;
}

constexpr SubOperationTable<SubOperationContextRRI> MakeVectorTable() {
  SubOperationTable<SubOperationContextRRI> table{};
  table[VECTOR_MASKMOVE] = VectorMaskMove;
  table[VECTOR_SHUF_32] = VectorShuffle;
  return table;
}

}  // namespace
}  // namespace SubOperationRoutines

// The tables are built by constexpr functions, so they are filled before any dynamic initialiser
// runs. The extern declarations in the header give these const arrays external linkage.
const std::array<SubOperationRR, 256> entryMath = SubOperationRoutines::MakeMathTable();
const std::array<SubOperationRR, 256> entryPacked = SubOperationRoutines::MakePackedTable();
const std::array<SubOperationRRI, 256> entryPackedShift =
    SubOperationRoutines::MakePackedShiftTable();
const std::array<SubOperationRR, 256> entryFloat32 = SubOperationRoutines::MakeFloat32Table();
const std::array<SubOperationContextRRI, 256> entryVector =
    SubOperationRoutines::MakeVectorTable();

// Must agree with how many registers each routine really touches: a new routine that uses d[1] or
// s[1] has to be reflected here, or its operand could be 255 and reach past the register file.
uint32_t PairOperands(uint8_t opcode, uint8_t subOperation) {
  if (opcode == OP_VECTOR) {
    return subOperation <= VECTOR_SHUF_32 ? PAIR_DEST | PAIR_SOURCE : 0;
  }
  // The scalar forms are numbered below V32_ADD and use single registers. Undefined sub-operations
  // also give 0.
  if (opcode != OP_FLOAT32 || subOperation < V32_ADD || entryFloat32[subOperation] == nullptr) {
    return 0;
  }
  switch (subOperation) {
    case DCVT_F2I:
    case DCVT_I2F:
    case DCVT_F2D:
    case VCVT_W2F:
      // These conversions read two floats, two integers or four words, which fit in one source
      // register, but they write both registers of d.
      return PAIR_DEST;
    default:
      return PAIR_DEST | PAIR_SOURCE;
  }
}

}  // namespace QYSZorvik2Processor

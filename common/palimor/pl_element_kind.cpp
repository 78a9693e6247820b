// Element kinds of script memory views and their reads and stores.
#include "common/palimor/pl_element_kind.h"

#include <cmath>
#include <cstring>

#include "common/palimor/pl_number.h"
#include "common/palimor/pl_string.h"

namespace Palimor {

namespace {

// Gives typed access to raw memory by element kind, with kKinds holding the names and sizes. The
// rows stand in the order of PLElementKind, since the kind is the index. Load and Put move the
// bytes, the integer and real functions choose the C++ type and convert, and StoreScalarElement
// takes the number out of a script object before passing it to them.
constexpr PLElementKindInfo kKinds[kElementKindCount] = {
    {u"uint8", u"uint8", 1},  {u"int8", u"byte", 1},     {u"uint16", u"char", 2},  {u"int16", u"short", 2},
    {u"uint32", u"uint", 4},  {u"int32", u"int", 4},     {u"int64", u"long", 8},   {u"float32", u"float", 4},
    {u"float64", u"double", 8}, {u"<object>", u"Object", 4},
};

template <class T>
T Load(const void* address) {
  T value;
  // Copying bytes avoids a misaligned or wrongly typed access through the pointer.
  std::memcpy(&value, address, sizeof(T));
  return value;
}

template <class T>
void Put(void* address, T value) {
  // T alone sets how many bytes are written, so callers cast to the exact width of the element.
  std::memcpy(address, &value, sizeof(T));
}

int64_t RoundSingleToInteger(float value) {
  float rounded = std::nearbyint(value);
  // The upper bound is exclusive because the largest int32 has no exact float and would round up
  // to 2147483648. NaN fails both comparisons and so gives INT32_MIN as well.
  if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace

const PLElementKindInfo& GetElementKindInfo(int32_t kind) {
  // Kinds such as -1 or 10 fall back to row 9.
  return kKinds[IsValidElementKind(kind) ? kind : elementStructure];
}

int64_t ReadIntegerElement(const void* address, int32_t kind) {
  switch (kind) {
    case elementUint8: return Load<uint8_t>(address);
    case elementInt8: return Load<int8_t>(address);
    case elementUint16: return Load<uint16_t>(address);
    case elementInt16: return Load<int16_t>(address);
    case elementUint32: return Load<uint32_t>(address);
    case elementInt32: return Load<int32_t>(address);
    case elementInt64: return Load<int64_t>(address);
    case elementFloat32: return RoundSingleToInteger(Load<float>(address));
    case elementFloat64: return RoundRealToInteger(Load<double>(address));
    default: return 0;
  }
}

double ReadRealElement(const void* address, int32_t kind) {
  switch (kind) {
    case elementFloat32: return Load<float>(address);
    case elementFloat64: return Load<double>(address);
    // Integers beyond 2^53 may lose their low digits in the double.
    default: return static_cast<double>(ReadIntegerElement(address, kind));
  }
}

void StoreIntegerElement(void* address, int32_t kind, int64_t value) {
  // Unsigned narrowing keeps the low bits, so signed and unsigned kinds of one width share a case:
  // 300 stored as uint8 becomes 44, and -1 becomes 255.
  auto bits = static_cast<uint64_t>(value);
  switch (kind) {
    case elementUint8:
    case elementInt8: Put(address, static_cast<uint8_t>(bits)); break;
    case elementUint16:
    case elementInt16: Put(address, static_cast<uint16_t>(bits)); break;
    case elementUint32:
    case elementInt32: Put(address, static_cast<uint32_t>(bits)); break;
    case elementInt64: Put(address, bits); break;
    case elementFloat32: Put(address, static_cast<float>(static_cast<double>(value))); break;
    case elementFloat64: Put(address, static_cast<double>(value)); break;
    default: break;
  }
}

void StoreRealElement(void* address, int32_t kind, double value) {
  switch (kind) {
    case elementFloat32: Put(address, static_cast<float>(value)); break;
    case elementFloat64: Put(address, value); break;
    // Rounds first and cuts to width afterwards: 300.4 for a uint8 becomes 300 and is stored as
    // 44.
    default: StoreIntegerElement(address, kind, RoundRealToInteger(value)); break;
  }
}

bool StoreScalarElement(void* address, int32_t kind, PLObject* value) {
  if (value == nullptr) {
    return false;
  }
  if (IsRealElement(kind)) {
    double real = 0.0;
    // Zero may be a true number or what a text without one yields, so only then is HoldsNoNumber
    // asked. The integer branch does the same with INT64_MIN.
    if (!value->GetReal(real) || (real == 0.0 && HoldsNoNumber(value, true))) {
      return false;
    }
    StoreRealElement(address, kind, real);
    return true;
  }
  int64_t integer = 0;
  if (!value->GetInteger(integer) || (integer == INT64_MIN && HoldsNoNumber(value, false))) {
    return false;
  }
  StoreIntegerElement(address, kind, integer);
  return true;
}

}  // namespace Palimor

// The element kinds of script memory views (typed pointers, structure
// pointers, reference numbers): their sizes and names, and how an element is
// read and written at its address (little-endian, IEEE formats, any
// alignment).
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace Palimor {

class PLObject;

enum PLElementKind : int32_t {
  elementUint8 = 0,
  elementInt8 = 1,
  elementUint16 = 2,
  elementInt16 = 3,
  elementUint32 = 4,
  elementInt32 = 5,
  elementInt64 = 6,
  elementFloat32 = 7,
  elementFloat64 = 8,
  elementStructure = 9,
};
inline constexpr int32_t kElementKindCount = 10;
// The kinds a typed pointer class stands for (all but structures).
inline constexpr int32_t kScalarElementKindCount = 9;

struct PLElementKindInfo {
  const char16_t* textName;  // in pointer texts: "uint8", "int8", ...
  const char16_t* typeName;  // the script type: "uint8", "byte", "char", ...
  uint32_t size;             // bytes (4 for a structure without class)
};

// The row of kind; a kind outside the table reads as a structure.
ZORVIK_API const PLElementKindInfo& GetElementKindInfo(int32_t kind);
inline bool IsValidElementKind(int32_t kind) { return kind >= 0 && kind < kElementKindCount; }
inline bool IsIntegerElement(int32_t kind) { return kind >= elementUint8 && kind <= elementInt64; }
inline bool IsRealElement(int32_t kind) { return kind == elementFloat32 || kind == elementFloat64; }
inline bool IsScalarElement(int32_t kind) { return kind >= 0 && kind < kScalarElementKindCount; }

// Integer kinds extend to 64 bits by their sign; float32 rounds to the
// nearest 32-bit integer (ties to even; INT32_MIN out of range), float64 to
// the nearest 64-bit one (INT64_MIN out of range).
ZORVIK_API int64_t ReadIntegerElement(const void* address, int32_t kind);
ZORVIK_API double ReadRealElement(const void* address, int32_t kind);
// The low bits of value that fit the kind; a real kind takes it as a double.
ZORVIK_API void StoreIntegerElement(void* address, int32_t kind, int64_t value);
// A real kind takes value (float32 rounded to single precision); an integer
// kind takes its rounded integer.
ZORVIK_API void StoreRealElement(void* address, int32_t kind, double value);
// Writes value's number into a scalar element of kind (its real for a real
// kind, its integer otherwise); false, with nothing written, when value is
// null, has no number of that kind or is a String that holds no number.
ZORVIK_API bool StoreScalarElement(void* address, int32_t kind, PLObject* value);

}  // namespace Palimor

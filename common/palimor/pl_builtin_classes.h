// Palimor::PLBuiltinClasses: the machine's cache of its built-in classes,
// which every context copies when it is made (no references: the registry
// holds them).
#pragma once

#include "common/palimor/pl_types.h"

namespace Palimor {

struct PLBuiltinClasses {
  // The primitive type classes in keyword order.
  enum Primitive { primitiveBoolean, primitiveByte, primitiveShort, primitiveChar, primitiveInt,
                   primitiveLong, primitiveFloat, primitiveDouble, primitiveCount };
  // Typed pointers by element type, "Uint8Pointer" (0) to "Float64Pointer" (8).
  static constexpr int kTypedPointerCount = 9;

  PLClass* pClass = nullptr;
  PLClass* pVar = nullptr;
  PLClass* pFunction = nullptr;
  PLClass* pBoolean = nullptr;
  PLClass* pInteger = nullptr;
  PLClass* pNumber = nullptr;
  PLClass* pString = nullptr;
  PLClass* pArray = nullptr;
  PLClass* pArrayBuffer = nullptr;
  PLClass* pException = nullptr;
  PLClass* pObject = nullptr;
  PLClass* pNativeObject = nullptr;
  PLClass* pHashMap = nullptr;
  PLClass* pStructure = nullptr;
  PLClass* primitives[primitiveCount] = {};
  PLClass* typedPointers[kTypedPointerCount] = {};
};

}  // namespace Palimor

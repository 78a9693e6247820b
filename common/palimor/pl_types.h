// Palimor: the codes every part of the language shares (value type codes,
// member modifier flags, integer types) and the forward declarations of its
// classes.
#pragma once

#include <cstdint>

namespace SSystem {
class SString;
class SOutputStream;
class SFileInterface;
class SXMLDocument;
class SParserErrorInterface;
class SSynchronismInterface;
}  // namespace SSystem

namespace Palimor {

class PLObject;
class PLGenericObject;
class PLDynamicObject;
class PLMemberTable;
class PLNamespace;
class PLClass;
class PLContext;
class PLVirtualMachine;
class PLDescription;
class PLCode;
class PLCodeSymbol;
class PLCodeStream;
class PLParenthesis;
class PLScript;
class PLFunctionPrototype;
class PLFunctionObject;
class PLException;
class PLNumber;
class PLBoolean;
class PLInteger;
class PLString;
class PLArray;
class PLExternalMemory;
class PLReference;
class PLPointer;
class PLReferenceNumber;
class PLArrayBuffer;
class PLTypedArrayPointer;

// Type codes of values. Kinds 0 to 10 are pooled per context and go back to
// the pool of the context that releases them; the others are finalized and
// deleted.
enum PLTypeCode : int32_t {
  typeNumber = 0,
  typeInteger = 1,
  typeBoolean = 2,
  typeString = 3,
  typeArray = 4,
  typeReference = 5,
  typePointer = 6,
  typeReferenceNumber = 7,
  typeTypedArrayPointer = 8,
  typeStructuredPointer = 9,
  typeNamespace = 10,
  typeFunction = 11,
  typeClass = 12,
  typeDynamicObject = 13,
  typeGenericObject = 14,
  typeOther = 15,
};
inline constexpr int kPooledTypeCount = 11;
inline bool IsPooledType(int32_t typeCode) { return typeCode >= 0 && typeCode < kPooledTypeCount; }
// Numbers, integers and booleans: values that hold no other object, whose
// reset is the base object's.
inline bool IsLeafValueType(int32_t typeCode) { return typeCode >= typeNumber && typeCode <= typeBoolean; }

// Member modifier flags (one 32-bit word). The access level sits in the two
// low bits; a namespace of level L shows a member whose access bits are at
// most L, so hidden members (3) are never shown.
enum PLModifier : uint32_t {
  modifierAccessMask = 0x3,
  accessPublic = 0,
  accessProtected = 1,
  accessPrivate = 2,
  accessHidden = 3,
  modifierStatic = 0x100,
  modifierAbstract = 0x200,
  modifierConst = 0x400,
  modifierNative = 0x800,
  modifierSynchronized = 0x1000,
  modifierExtern = 0x2000,
};

// Integer types of an Integer value.
enum PLIntegerType : int32_t {
  integerBoolean = 0,
  integerInt8 = 1,
  integerUint8 = 2,
  integerInt16 = 3,
  integerUint16 = 4,
  integerInt32 = 5,
  integerUint32 = 6,
  integerInt64 = 7,
};
inline constexpr int kIntegerTypeCount = 8;

// {mask, sign bit, bit width} of each integer type, in type order.
inline constexpr uint64_t g_integerTypeTable[kIntegerTypeCount][3] = {
    {0, 1, 1},
    {0x7F, 0x80, 8},
    {0xFF, 0, 8},
    {0x7FFF, 0x8000, 16},
    {0xFFFF, 0, 16},
    {0x7FFFFFFF, 0x80000000, 32},
    {0xFFFFFFFF, 0, 32},
    {0xFFFFFFFFFFFFFFFF, 0, 64},
};

// v reduced to an integer type: (v AND mask) OR -(v AND sign bit), so signed
// types sign-extend, unsigned types zero-extend and a true boolean is -1. A
// type outside 0..7 counts as int64.
inline int64_t ReduceInteger(int64_t value, int32_t type) {
  if (type < 0 || type >= kIntegerTypeCount) {
    return value;
  }
  uint64_t v = static_cast<uint64_t>(value);
  uint64_t mask = g_integerTypeTable[type][0];
  uint64_t sign = g_integerTypeTable[type][1];
  return static_cast<int64_t>((v & mask) | (0 - (v & sign)));
}

// Control states of a context.
enum PLControlState : int32_t {
  controlNone = 0,
  controlStop = 1,
  controlReturn = 2,
  controlBreak = 3,
  controlContinue = 4,
};

}  // namespace Palimor

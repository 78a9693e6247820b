// What the 2D structure classes ("Point", "Size", "Rect", "RGBColor",
// "Vector2D", "Affine") share: their member lists, the constructor that gives
// `this` bytes of its own, and member access by name that reads a missing
// member as 0 and drops what a setter raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLStructuredPointer;
class PLStructuredPointerClass;
class PLTypedArrayPointer;

namespace Structure2D {

// One member of a 2D structure: its name, the primitive type ("int",
// "float", "byte" as a PLBuiltinClasses::Primitive) and a default value
// (used when defaultReal is not 0, or always for byte members, which take
// the Integer 0).
struct MemberRow {
  const char16_t* name;
  int primitive;
  double defaultReal;
};
void DefineMembers(PLContext* context, PLStructuredPointerClass* type, const MemberRow* rows, size_t count);

// ConstructStructureThis, then the first members 32-bit integers of the arguments
// in order (an absent one or one without a value stores 0). No value.
PLObject* ConstructIntegers(PLContext* context, PLObject* self, PLObject* const* args, int count,
                            const char16_t* className, uint32_t members);

// The first size bytes of a structure pointer, or null when the object is
// not one or its view is shorter (nothing raised).
uint8_t* StructureBytes(PLObject* object, uint32_t size);

int32_t LoadInt32(const uint8_t* at);
void StoreInt32(uint8_t* at, int32_t value);
float LoadFloat(const uint8_t* at);
void StoreFloat(uint8_t* at, float value);

// Members by name: a member that is missing, dereferences to nothing or has
// no value reads as 0; what a setter raises is discarded.
int64_t GetIntegerMember(PLContext* context, PLObject* object, const char16_t* name);
double GetRealMember(PLContext* context, PLObject* object, const char16_t* name);
void SetIntegerMember(PLContext* context, PLObject* object, const char16_t* name, int64_t value);
void SetRealMember(PLContext* context, PLObject* object, const char16_t* name, double value);

// A new instance of the class named (its no-argument constructor run), or
// null.
PLObject* NewByName(PLContext* context, const char16_t* className);

}  // namespace Structure2D
}  // namespace Palimor

// What the 3D structure classes ("Vector3D", "Vector3D4", "Color3D",
// "Quaternion", "Matrix3D", "Matrix4D") share: the `this` check, structure
// arguments read by byte length from any typed pointer, the constructor
// that gives `this` bytes of its own, new result structures, and the
// methods every float structure has (equals, clone, copy, add, sub and the
// scalings) as templates over a class description.
//
// Floats are loaded into local arrays and stored back, so a view at any
// byte offset works and a result may overwrite its own operands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_types.h"

namespace Palimor::Structure3D {

template <size_t N>
using Floats = std::array<float, N>;

template <size_t N>
Floats<N> Load(const uint8_t* bytes) {
  Floats<N> values;
  std::memcpy(values.data(), bytes, sizeof(float) * N);
  return values;
}

template <size_t N>
void Store(uint8_t* bytes, const Floats<N>& values) {
  std::memcpy(bytes, values.data(), sizeof(float) * N);
}

// The first size bytes `this` views, or null after raising the class's
// not-this text (no structure pointer) or invalid-pointer text (too short,
// no buffer).
uint8_t* ThisBytes(PLContext* context, PLObject* self, const char16_t* className, uint32_t size);
// The first size bytes the argument at index views (dereferenced; any typed
// pointer), or null when it is absent, no typed pointer or too short.
uint8_t* ArgumentBytes(PLObject* const* args, int count, int index, uint64_t size);
// Constructor steps: `this` gets a new one-element buffer of its own class
// holding the class's default bytes; its first size bytes, or null after
// raising.
uint8_t* ConstructThis(PLContext* context, PLObject* self, const char16_t* className, uint32_t size);
// A new structure of className with the first bytes set; null after
// raising.
PLObject* NewStructure(PLContext* context, const char16_t* className, const void* bytes, uint32_t size);
// The argument's real value rounded to float (absent or no number: 0).
float FloatArgument(PLObject* const* args, int count, int index);
// Raises C "." m " 関数の引数が不正です"; null.
PLObject* RaiseBadArgument(PLContext* context, const char16_t* className, const char16_t* method);
// Appends float members named by names (null-terminated list), each with
// arrayCount elements (0: a scalar).
void DefineFloatMembers(PLContext* context, PLClass* type, const char16_t* const* names, uint32_t arrayCount);

// --- methods over a class description: struct { static constexpr const
// char16_t* kName; static constexpr size_t kFloats; }

template <class C>
constexpr uint32_t kBytes = static_cast<uint32_t>(sizeof(float) * C::kFloats);

// Every float compares equal (a bad argument, or a failed `this` check:
// false).
template <class C, size_t N = C::kFloats>
PLObject* Equals(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, C::kName, kBytes<C>);
  uint8_t* theirs = ArgumentBytes(args, count, 0, sizeof(float) * N);
  if (mine == nullptr || theirs == nullptr) {
    return context->NewBoolean(false);
  }
  Floats<N> a = Load<N>(mine);
  Floats<N> b = Load<N>(theirs);
  for (size_t i = 0; i < N; ++i) {
    if (!(a[i] == b[i])) {
      return context->NewBoolean(false);
    }
  }
  return context->NewBoolean(true);
}

template <class C>
PLObject* Clone(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, C::kName, kBytes<C>);
  return mine != nullptr ? NewStructure(context, C::kName, mine, kBytes<C>) : nullptr;
}

// this = the argument's bytes, unchanged; returns this.
template <class C>
PLObject* Copy(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, C::kName, kBytes<C>);
  if (mine == nullptr) {
    return nullptr;
  }
  uint8_t* theirs = ArgumentBytes(args, count, 0, kBytes<C>);
  if (theirs == nullptr) {
    return RaiseBadArgument(context, C::kName, u"copy");
  }
  std::memmove(mine, theirs, kBytes<C>);
  return ChainResult(self);
}

// this = this ± argument, float by float; returns this.
template <class C, bool Subtract>
PLObject* AddOrSubtract(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, C::kName, kBytes<C>);
  if (mine == nullptr) {
    return nullptr;
  }
  uint8_t* theirs = ArgumentBytes(args, count, 0, kBytes<C>);
  if (theirs == nullptr) {
    return RaiseBadArgument(context, C::kName, Subtract ? u"sub" : u"add");
  }
  Floats<C::kFloats> a = Load<C::kFloats>(mine);
  Floats<C::kFloats> b = Load<C::kFloats>(theirs);
  for (size_t i = 0; i < C::kFloats; ++i) {
    a[i] = Subtract ? a[i] - b[i] : a[i] + b[i];
  }
  Store(mine, a);
  return ChainResult(self);
}

// The ways a float structure is scaled by a number s.
enum class Scaling { multiply, divide, multiplyByReciprocal };

template <class C, Scaling How>
PLObject* Scale(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, C::kName, kBytes<C>);
  if (mine == nullptr) {
    return nullptr;
  }
  float s = FloatArgument(args, count, 0);
  if (How == Scaling::multiplyByReciprocal) {
    s = 1.0f / s;
  }
  Floats<C::kFloats> a = Load<C::kFloats>(mine);
  for (float& value : a) {
    value = How == Scaling::divide ? value / s : value * s;
  }
  Store(mine, a);
  return ChainResult(self);
}

// Structure constructor storing the arguments as floats in order (absent
// ones 0).
template <class C, size_t N = C::kFloats>
PLObject* ConstructFloats(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, C::kName, sizeof(float) * N);
  if (mine == nullptr) {
    return nullptr;
  }
  Floats<N> values;
  for (size_t i = 0; i < N; ++i) {
    values[i] = FloatArgument(args, count, static_cast<int>(i));
  }
  Store(mine, values);
  return nullptr;
}

}  // namespace Palimor::Structure3D

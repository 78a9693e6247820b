// The structure class "Vector2D".
//
// Each operation keeps the precision of its steps exactly (single-precision
// products and sums, double-precision scaling and square roots rounded to
// float), so that scripts get the same bits as the engine's own 2D vectors.
#include "common/palimor/classes/pl_vector2d_class.h"

#include <cmath>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

// Gives scripts a two-float vector whose arithmetic meets storage in one pair of helpers.
// ReadVector turns an operand into two floats, a native computes on those locals, and WriteVector
// puts the outcome back, so the same natives serve raw typed memory and objects that merely have
// members x and y. Operations that change the receiver return it for chaining; the others return a
// new value. An absent operand makes a native answer null, or false in the case of equals.
// DefineMembers hands the member, constructor and method tables to the runtime.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVector2DClass, "Palimor::PLVector2DClass", PLStructuredPointerClass)

const char16_t* const kVector2DDescription =
    u"<summary>　Vector2D は座標情報を格納する構造体です。<br/>\n"
    u"　KeltoZKT4 の S2DVector と同等です。<br/>\n"
    u"　add, sub, mul, div, normalize は const 関数ではないことに注意してください。<br/>"
    u"　副作用なく、(a + b - c) の結果を d に受け取る場合には clone 関数を使い以下のように記述します。<br/>\n"
    u"<div class=\"code_quote\">\n"
    u"Vector2D d = a.clone().add(b).sub(c) ;\n"
    u"</div></summary>";

namespace Vector2DNatives {

using Vector = PLVector2DClass::Vector;

// Two 4-byte floats, x at byte 0 and y at byte 4. The range is requested as a whole, so a view of
// 7 bytes is refused rather than half read.
constexpr uint32_t kVectorBytes = 8;

// Typed memory is addressed by fixed offsets in ReadVector and WriteVector, so the order and the
// float type of these rows must agree with them.
constexpr Structure2D::MemberRow kMembers[] = {
    {u"x", PLBuiltinClasses::primitiveFloat, 0.0},
    {u"y", PLBuiltinClasses::primitiveFloat, 0.0},
};

// The result is the filled self. Null is returned on success as well as on failure, so the return
// value tells nothing about either.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointer* pointer = ConstructStructureThis(context, self, u"Vector2D");
  if (pointer == nullptr) {
    return nullptr;
  }
  // Arguments arrive as doubles and are rounded to float here, before they are stored.
  PLArguments arguments(args, count);
  PLVector2DClass::WriteVector(context, pointer,
                               {static_cast<float>(arguments.GetReal(0)), static_cast<float>(arguments.GetReal(1))});
  return nullptr;
}

// The length as a float: x·x + y·y in single precision, its square root in
// double rounded to float.
float Length(const Vector& v) {
  // Each product has its own float variable, so it is rounded before the sum. For (3, 4) the steps
  // are 9, 16, 25 and the root 5. Because the squares are single precision, a component of 1e20
  // already gives an infinite length.
  float xx = v.x * v.x;
  float yy = v.y * v.y;
  float sum = xx + yy;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

PLObject* Equals(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  Vector a, b;
  // An absent operand on either side compares as unequal, which also covers the declared default
  // argument null.
  if (!PLVector2DClass::ReadVector(context, self, a) ||
      !PLVector2DClass::ReadVector(context, PLArguments(args, count).Get(0), b)) {
    return context->NewBoolean(false);
  }
  float dy = a.y - b.y;
  float dx = a.x - b.x;
  // The tolerance is absolute and taken per axis, not relative to size. 1.0 and the next float
  // above it, about 1.2e-7 away, differ, while two values both below 1e-8 in magnitude are equal.
  // A NaN in either vector fails the comparison.
  return context->NewBoolean(std::fabs(static_cast<double>(dy)) <= 1e-7 && std::fabs(static_cast<double>(dx)) <= 1e-7);
}

PLObject* Clone(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  Vector v;
  // Reading comes before creating, so an absent source allocates nothing. The copy is a Vector2D
  // even when self is some other object with x and y.
  if (!PLVector2DClass::ReadVector(context, self, v)) {
    return nullptr;
  }
  PLObject* result = context->NewStructure(u"Vector2D", 1);
  PLVector2DClass::WriteVector(context, result, v);
  return result;
}

// this = combine(this, operand); this, or null (nothing written) when
// either is absent.
template <class Combine>
PLObject* Update(PLContext* context, PLObject* self, PLObject* operand, Combine combine) {
  // Both operands are copied into locals before anything is written, so an object may be its own
  // operand: adding (1, 2) to itself gives (2, 4).
  Vector a, b;
  if (!PLVector2DClass::ReadVector(context, self, a) || !PLVector2DClass::ReadVector(context, operand, b)) {
    return nullptr;
  }
  PLVector2DClass::WriteVector(context, self, combine(a, b));
  return ChainResult(self);
}

PLObject* Copy(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The old value of self is ignored, yet self must still be readable, since Update refuses the
  // write otherwise.
  return Update(context, self, PLArguments(args, count).Get(0), [](const Vector&, const Vector& b) { return b; });
}

PLObject* Add(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Update(context, self, PLArguments(args, count).Get(0),
                [](const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y}; });
}

PLObject* Sub(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Update(context, self, PLArguments(args, count).Get(0),
                [](const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y}; });
}

// this = each component widened, scaled in double, rounded to float.
template <bool Divide>
PLObject* Scale(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  Vector v;
  if (!PLVector2DClass::ReadVector(context, self, v)) {
    return nullptr;
  }
  double s = PLArguments(args, count).GetReal(0);
  auto apply = [s](float c) {
    // Zero gets no special treatment: multiplying by it clears a finite vector, and dividing by it
    // follows IEEE rules, giving infinity for a nonzero component and NaN for a zero one.
    return static_cast<float>(Divide ? static_cast<double>(c) / s : static_cast<double>(c) * s);
  };
  PLVector2DClass::WriteVector(context, self, {apply(v.x), apply(v.y)});
  return ChainResult(self);
}

PLObject* InnerProduct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  Vector a, b;
  if (!PLVector2DClass::ReadVector(context, self, a) ||
      !PLVector2DClass::ReadVector(context, PLArguments(args, count).Get(0), b)) {
    return nullptr;
  }
  // The products are rounded to float one by one before they are added: (1, 2) and (3, 4) give 3,
  // 8 and 11. Only the finished sum is widened.
  float p = a.x * b.x;
  float q = a.y * b.y;
  float sum = q + p;
  return context->NewReal(static_cast<double>(sum));
}

PLObject* Absolute(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  Vector v;
  if (!PLVector2DClass::ReadVector(context, self, v)) {
    return nullptr;
  }
  return context->NewReal(static_cast<double>(Length(v)));
}

PLObject* Normalize(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  Vector v;
  if (!PLVector2DClass::ReadVector(context, self, v)) {
    return nullptr;
  }
  float length = Length(v);
  // A zero or NaN length fails this test, so the vector stays unchanged and is still returned for
  // chaining.
  if (length > 0.0f) {
    // One reciprocal, rounded to float, multiplies both components. Dividing each by the length
    // instead could change the last bit. For (3, 4) the factor is about 0.2 and the result about
    // (0.6, 0.8).
    float inverse = static_cast<float>(1.0 / static_cast<double>(length));
    PLVector2DClass::WriteVector(context, self, {v.x * inverse, v.y * inverse});
  }
  return ChainResult(self);
}

constexpr PLNativeConstructor kConstructors[] = {{u"double x, double y", &Construct}};

using Kind = PLNativeMethodKind;

// Natives that write into self are entered as method, those that only read it as constMethod; keep
// the two in step when a native changes.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Vector2D v = null", &Equals, Kind::constMethod, nullptr},
    {u"clone", u"Vector2D", u"", &Clone, Kind::constMethod, nullptr},
    {u"copy", u"Vector2D", u"Vector2D src", &Copy, Kind::method, nullptr},
    {u"add", u"Vector2D", u"Vector2D v", &Add, Kind::method, nullptr},
    {u"sub", u"Vector2D", u"Vector2D v", &Sub, Kind::method, nullptr},
    {u"mul", u"Vector2D", u"double s = 0.0", &Scale<false>, Kind::method, nullptr},
    {u"div", u"Vector2D", u"double s = 0.0", &Scale<true>, Kind::method, nullptr},
    {u"innerProduct", u"double", u"Vector2D v", &InnerProduct, Kind::constMethod, nullptr},
    {u"absolute", u"double", u"", &Absolute, Kind::constMethod, nullptr},
    {u"normalize", u"Vector2D", u"", &Normalize, Kind::method, nullptr},
};

}  // namespace Vector2DNatives

bool PLVector2DClass::ReadVector(PLContext* context, PLObject* object, Vector& vector) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return false;
  }
  // Typed memory is tried first and read directly; any other object goes through its named
  // members.
  if (PLTypedArrayPointer* pointer = AsTypedArrayPointer(target)) {
    uint8_t* bytes = pointer->GetRangeAddress(0, Vector2DNatives::kVectorBytes);
    if (bytes == nullptr) {
      return false;
    }
    vector = {Structure2D::LoadFloat(bytes), Structure2D::LoadFloat(bytes + 4)};
    return true;
  }
  // This path reports success whatever the members hold; only the conversion to float happens
  // here.
  vector = {static_cast<float>(Structure2D::GetRealMember(context, target, u"x")),
            static_cast<float>(Structure2D::GetRealMember(context, target, u"y"))};
  return true;
}

// Failure is silent. Update, Scale and Normalize read the same object beforehand, so they have
// already found out whether it can be used.
void PLVector2DClass::WriteVector(PLContext* context, PLObject* object, const Vector& vector) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return;
  }
  if (PLTypedArrayPointer* pointer = AsTypedArrayPointer(target)) {
    if (uint8_t* bytes = pointer->GetRangeAddress(0, Vector2DNatives::kVectorBytes)) {
      Structure2D::StoreFloat(bytes, vector.x);
      Structure2D::StoreFloat(bytes + 4, vector.y);
    }
    return;
  }
  Structure2D::SetRealMember(context, target, u"x", vector.x);
  Structure2D::SetRealMember(context, target, u"y", vector.y);
}

void PLVector2DClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, Vector2DNatives::kMembers, std::size(Vector2DNatives::kMembers));
  DefineNativeConstructors(context, this, Vector2DNatives::kConstructors, std::size(Vector2DNatives::kConstructors), false);
  DefineNativeMethods(context, this, Vector2DNatives::kMethods, std::size(Vector2DNatives::kMethods));
}

PLClass* MakeVector2DClass(PLClass* classClass, const char16_t* name) { return new PLVector2DClass(classClass, name); }

}  // namespace Palimor

// The class "Quaternion".
#include "common/palimor/classes/pl_quaternion_class.h"

#include <cmath>
#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/classes/pl_matrix3_math.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"

namespace Palimor {

// Backs the script class Quaternion with four packed floats, the scalar part first, and natives
// that work directly on those bytes. The natives defined here resolve this and their arguments to
// byte pointers, load the values into local arrays, compute in float or double and store the
// result. Those that change the quaternion write into this and return it for chaining, so a script
// that still needs the old value must clone first. When an argument cannot be resolved they raise
// on the context and return null. Two tables tie script signatures to functions, and DefineMembers
// registers them last.
VKL_IMPLEMENT_RUNTIME_CLASS(PLQuaternionClass, "Palimor::PLQuaternionClass", PLStructuredPointerClass)

namespace QuaternionNatives {

using namespace Structure3D;
using Kind = PLNativeMethodKind;
using Quat = Floats<4>;

// Template argument for the shared structure natives named in the two tables, such as Clone and
// Scale. kFloats has to agree with kQuaternionBytes: 4 floats of 4 bytes make 16.
struct Quaternion {
  static constexpr const char16_t* kName = u"Quaternion";
  static constexpr size_t kFloats = 4;
};
constexpr uint32_t kQuaternionBytes = 16;
// Nine packed floats, 9 * 4 bytes: the script's matrix has no padding column, unlike the engine
// matrix filled in FromMatrix.
constexpr uint32_t kMatrixBytes = 36;
constexpr uint32_t kVectorBytes = 12;

// Summed in float in a fixed order. Regrouping the terms can change the last bits of the result,
// and with them what Norm, Lerp and Slerp derive from it.
float Dot(const Quat& a, const Quat& b) { return ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3]; }

float Norm(const Quat& q) { return static_cast<float>(std::sqrt(static_cast<double>(Dot(q, q)))); }

// Multiplied by (float)(1/length) when the length is at least 1e-10.
Quat Normalized(const Quat& q) {
  const float length = Norm(q);
  // The negated comparison also catches a NaN length. Such input, or one that is too short, comes
  // back unchanged instead of being scaled by a huge reciprocal, so a zero quaternion stays zero.
  // For (0, 3, 0, 4) the length is 5, k is 0.2 and the result is (0, 0.6, 0, 0.8).
  if (!(length >= 1e-10f)) {
    return q;
  }
  const float k = static_cast<float>(1.0 / static_cast<double>(length));
  return {q[0] * k, q[1] * k, q[2] * k, q[3] * k};
}


Quat FromMatrix(const uint8_t* bytes) {
  const Floats<9> m = Load<9>(bytes);
  // The engine matrix takes rows of four, so each group of three source floats gets a zero after
  // it: source element 3 lands at position 4 and element 6 at position 8.
  ZorvikGL::S3DFloatMatrix matrix = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0};
  ZorvikGL::S3DFloatQuaternion q;
  q.FromMatrix(matrix);
  return {q.q0, q.q1, q.q2, q.q3};
}

// The constructors from another structure: its bytes, or null after
// raising the constructor's argument text.
uint8_t* ConstructorSource(PLContext* context, PLObject* const* args, int count, uint32_t size) {
  uint8_t* bytes = ArgumentBytes(args, count, 0, size);
  if (bytes == nullptr) {
    RaiseNative(context, u"Quaternion 構築関数の引数が null です");
  }
  return bytes;
}

PLObject* ConstructCopy(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Quaternion::kName, kQuaternionBytes);
  // The source is looked up only once this has been obtained, so a failed ConstructThis is not
  // followed by a second error about the argument.
  uint8_t* source = mine != nullptr ? ConstructorSource(context, args, count, kQuaternionBytes) : nullptr;
  if (source != nullptr) {
    // memmove, because both structures may view the same or overlapping memory.
    std::memmove(mine, source, kQuaternionBytes);
  }
  // Null is returned on success as well; a failure shows only in the error raised on the context.
  return nullptr;
}

PLObject* ConstructFromMatrix(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Quaternion::kName, kQuaternionBytes);
  uint8_t* source = mine != nullptr ? ConstructorSource(context, args, count, kMatrixBytes) : nullptr;
  if (source != nullptr) {
    Store(mine, FromMatrix(source));
  }
  return nullptr;
}

// `this` and the argument's bytes of size, or false after raising.
bool ReadThisAndArgument(PLContext* context, PLObject* self, PLObject* const* args, int count, int index,
                         uint32_t size, const char16_t* method, uint8_t*& mine, uint8_t*& theirs) {
  // this is resolved before the argument, so a bad this is the error reported when both are bad.
  // theirs is set only after that, and callers must use neither pointer when the result is false.
  mine = ThisBytes(context, self, Quaternion::kName, kQuaternionBytes);
  if (mine == nullptr) {
    return false;
  }
  theirs = ArgumentBytes(args, count, index, size);
  if (theirs == nullptr) {
    RaiseBadArgument(context, Quaternion::kName, method);
    return false;
  }
  return true;
}

PLObject* Multiply(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *theirs;
  if (!ReadThisAndArgument(context, self, args, count, 0, kQuaternionBytes, u"mul", mine, theirs)) {
    return nullptr;
  }
  // Both operands are copied out before the store, so multiplying a quaternion by itself does not
  // read half-written components.
  const Quat p = Load<4>(mine);
  const Quat b = Load<4>(theirs);
  // Hamilton product with this on the left, so the order matters: (0, 1, 0, 0) times (0, 0, 1, 0)
  // gives (0, 0, 0, 1), while the swapped order gives (0, 0, 0, -1).
  Store<4>(mine, {((p[0] * b[0] - p[1] * b[1]) - p[2] * b[2]) - p[3] * b[3],
                  ((p[0] * b[1] + p[1] * b[0]) + p[2] * b[3]) - p[3] * b[2],
                  ((p[0] * b[2] - p[1] * b[3]) + p[2] * b[0]) + p[3] * b[1],
                  ((p[0] * b[3] + p[1] * b[2]) - p[2] * b[1]) + p[3] * b[0]});
  return ChainResult(self);
}

PLObject* NormValue(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, Quaternion::kName, kQuaternionBytes);
  return mine != nullptr ? context->NewReal(Norm(Load<4>(mine))) : nullptr;
}

PLObject* Normalize(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, Quaternion::kName, kQuaternionBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  Store(mine, Normalized(Load<4>(mine)));
  return ChainResult(self);
}

PLObject* InnerProduct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *theirs;
  if (!ReadThisAndArgument(context, self, args, count, 0, kQuaternionBytes, u"innerProduct", mine, theirs)) {
    return nullptr;
  }
  // The sum is computed in float and widened only for the script's number, so it carries float
  // precision.
  return context->NewReal(Dot(Load<4>(mine), Load<4>(theirs)));
}

// The conjugate divided by the length (not its square): the inverse of a
// unit quaternion, which is what scripts keep.
PLObject* Inverse(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, Quaternion::kName, kQuaternionBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  const Quat q = Load<4>(mine);
  // With (0, 0, 0, 2) the length is 2 and k is 0.5, which gives (0, 0, 0, -1); dividing by the
  // squared length would give -0.5 in the last place.
  const float k = static_cast<float>(1.0 / static_cast<double>(Norm(q)));
  Store<4>(mine, {q[0] * k, -q[1] * k, -q[2] * k, -q[3] * k});
  return ChainResult(self);
}

PLObject* ToMatrixInto(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *theirs;
  if (!ReadThisAndArgument(context, self, args, count, 0, kMatrixBytes, u"toMatrix", mine, theirs)) {
    return nullptr;
  }
  Store(theirs, Matrix3Math::FromQuaternion(Load<4>(mine)));
  // Returns the matrix argument, not this, with a reference added for the caller; a chained call
  // therefore continues on the matrix.
  return PLObject::Retain(PLArguments(args, count).GetObject(0));
}

PLObject* FromMatrixOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *theirs;
  if (!ReadThisAndArgument(context, self, args, count, 0, kMatrixBytes, u"fromMatrix", mine, theirs)) {
    return nullptr;
  }
  Store(mine, FromMatrix(theirs));
  return ChainResult(self);
}

PLObject* GetRodrigues(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *axis;
  if (!ReadThisAndArgument(context, self, args, count, 0, kVectorBytes, u"getRodriguesRotaion", mine, axis)) {
    return nullptr;
  }
  const Quat q = Load<4>(mine);
  // For a unit quaternion q0 is the cosine of half the angle, so s is its sine, taken from q0
  // alone. The test keeps the root's argument from going negative when rounding leaves q0 slightly
  // above 1.
  const float s = q[0] < 1.0f ? static_cast<float>(std::sqrt(static_cast<double>(1.0f - q[0] * q[0]))) : 0.0f;
  // Without rotation the axis is undefined and 1 / s would blow up, so a fixed x axis and angle 0
  // are reported.
  if (s < 1e-8f) {
    Store<3>(axis, {1.0f, 0.0f, 0.0f});
    return context->NewReal(0.0);
  }
  const float k = static_cast<float>(1.0 / static_cast<double>(s));
  Store<3>(axis, {k * q[1], k * q[2], k * q[3]});
  // s is not negative, so the angle lies between 0 and 2 pi. For (0.5, 0.866, 0, 0) s is about
  // 0.866, the axis is (1, 0, 0) and the angle is 2 * 1.047 = 2.094, or 120 degrees.
  return context->NewReal(2.0 * std::atan2(static_cast<double>(s), static_cast<double>(q[0])));
}

PLObject* SetRodrigues(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t *mine, *axis;
  if (!ReadThisAndArgument(context, self, args, count, 0, kVectorBytes, u"setRodriguesRotaion", mine, axis)) {
    return nullptr;
  }
  // A quaternion stores half the rotation angle: pi about the z axis gives h = pi / 2 and the
  // result (0, 0, 0, 1), up to rounding.
  const float h = FloatArgument(args, count, 1) * 0.5f;
  // The axis is normalized in a local copy; the script's vector is left as it was.
  const Matrix3Math::Vector n = Matrix3Math::Normalized(Load<3>(axis));
  const float s = static_cast<float>(std::sin(static_cast<double>(h)));
  Store<4>(mine, {static_cast<float>(std::cos(static_cast<double>(h))), s * n[0], s * n[1], s * n[2]});
  return ChainResult(self);
}

// `this` and both quaternion arguments, or false after raising.
bool ReadInterpolation(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method,
                       uint8_t*& mine, Quat& a, Quat& b) {
  uint8_t* first;
  if (!ReadThisAndArgument(context, self, args, count, 0, kQuaternionBytes, method, mine, first)) {
    return false;
  }
  uint8_t* second = ArgumentBytes(args, count, 1, kQuaternionBytes);
  if (second == nullptr) {
    RaiseBadArgument(context, Quaternion::kName, method);
    return false;
  }
  // Copies, not pointers: this may also be one of the two arguments, and storing the result cannot
  // disturb the inputs.
  a = Load<4>(first);
  b = Load<4>(second);
  return true;
}

PLObject* Lerp(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine;
  Quat a, b;
  if (!ReadInterpolation(context, self, args, count, u"lerp", mine, a, b)) {
    return nullptr;
  }
  const float t = FloatArgument(args, count, 2);
  // q and -q stand for the same rotation, so a negative product flips the weight of a to take the
  // shorter way. With t = 0.25 the weights are then -0.75 and 0.25, and t = 0 yields -a.
  const float w0 = Dot(a, b) < 0.0f ? -(1.0f - t) : 1.0f - t;
  Quat q;
  for (size_t i = 0; i < 4; ++i) {
    q[i] = w0 * a[i] + t * b[i];
  }
  // A straight blend of two unit quaternions is shorter than 1 between its ends, hence the
  // rescaling.
  Store(mine, Normalized(q));
  return ChainResult(self);
}

PLObject* Slerp(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine;
  Quat a, b;
  if (!ReadInterpolation(context, self, args, count, u"slerp", mine, a, b)) {
    return nullptr;
  }
  const double t = FloatArgument(args, count, 2);
  double d = Dot(a, b);
  // Catches nearly equal and nearly opposite inputs, where sin(theta) approaches 0 and the weights
  // below would divide by it. It also keeps acos within its domain. The result is then a as given,
  // whatever t is.
  if (d * d >= 0.9999999999) {
    Store(mine, a);
    return ChainResult(self);
  }
  double sign = 1.0;
  if (d < 0.0) {
    // The sign goes into the weight of a and d becomes positive, so theta stays at or below pi / 2
    // and the shorter arc is followed.
    sign = -1.0;
    d = -d;
  }
  const double theta = std::acos(d);
  // Perpendicular inputs give d = 0 and theta = pi / 2; at t = 0.5 both weights are sin(pi / 4),
  // about 0.707.
  const double w0 = sign * std::sin((1.0 - t) * theta) / std::sin(theta);
  const double w1 = std::sin(t * theta) / std::sin(theta);
  Quat q;
  for (size_t i = 0; i < 4; ++i) {
    q[i] = static_cast<float>(a[i] * w0 + b[i] * w1);
  }
  Store(mine, Normalized(q));
  return ChainResult(self);
}

constexpr PLNativeConstructor kConstructors[] = {
    {u"double q0, double q1, double a2, double q3", &ConstructFloats<Quaternion>},
    {u"Quaternion q", &ConstructCopy},
    {u"Matrix3D mat3", &ConstructFromMatrix},
};

// mul appears twice and is told apart by its parameter text. toMatrix and getRodriguesRotaion are
// constMethod although they write to their argument, since this stays unchanged. lerp and slerp
// overwrite this and do not use its earlier value.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Quaternion q", &Equals<Quaternion>, Kind::constMethod, nullptr},
    {u"clone", u"Quaternion", nullptr, &Clone<Quaternion>, Kind::constMethod, nullptr},
    {u"copy", u"Quaternion", u"Quaternion q", &Copy<Quaternion>, Kind::method, nullptr},
    {u"add", u"Quaternion", u"Quaternion q", &AddOrSubtract<Quaternion, false>, Kind::method, nullptr},
    {u"sub", u"Quaternion", u"Quaternion q", &AddOrSubtract<Quaternion, true>, Kind::method, nullptr},
    {u"mul", u"Quaternion", u"Quaternion q", &Multiply, Kind::method, nullptr},
    {u"mul", u"Quaternion", u"double s", &Scale<Quaternion, Scaling::multiply>, Kind::method, nullptr},
    {u"div", u"Quaternion", u"double s", &Scale<Quaternion, Scaling::multiplyByReciprocal>, Kind::method, nullptr},
    {u"norm", u"double", nullptr, &NormValue, Kind::constMethod, nullptr},
    {u"normalize", u"Quaternion", nullptr, &Normalize, Kind::method, nullptr},
    {u"innerProduct", u"double", u"Quaternion q", &InnerProduct, Kind::constMethod, nullptr},
    {u"inverse", u"Quaternion", nullptr, &Inverse, Kind::method, nullptr},
    {u"toMatrix", u"Matrix3D", u"Matrix3D mat3", &ToMatrixInto, Kind::constMethod, nullptr},
    {u"fromMatrix", u"Quaternion", u"Matrix3D mat3", &FromMatrixOf, Kind::method, nullptr},
    {u"getRodriguesRotaion", u"double", u"Vector3D v", &GetRodrigues, Kind::constMethod, nullptr},
    {u"setRodriguesRotaion", u"Quaternion", u"Vector3D v, double rad", &SetRodrigues, Kind::method, nullptr},
    {u"lerp", u"Quaternion", u"Quaternion q0, Quaternion q1, double t", &Lerp, Kind::method, nullptr},
    {u"slerp", u"Quaternion", u"Quaternion q0, Quaternion q1, double t", &Slerp, Kind::method, nullptr},
};

}  // namespace QuaternionNatives

void PLQuaternionClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  // The list ends with a null entry because no count is passed along. The names follow the
  // component order used by the natives, so reordering them would make scripts read the wrong
  // floats.
  static constexpr const char16_t* kMembers[] = {u"q0", u"q1", u"q2", u"q3", nullptr};
  Structure3D::DefineFloatMembers(context, this, kMembers, 0);
  DefineNativeConstructors(context, this, QuaternionNatives::kConstructors, std::size(QuaternionNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, QuaternionNatives::kMethods, std::size(QuaternionNatives::kMethods));
}

PLClass* MakeQuaternionClass(PLClass* classClass, const char16_t* name) {
  return new PLQuaternionClass(classClass, name);
}

}  // namespace Palimor

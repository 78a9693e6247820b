// The class "Matrix3D".
#include "common/palimor/classes/pl_matrix3d_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/classes/pl_matrix3_math.h"

namespace Palimor {

// Gives scripts a 3 × 3 float matrix class by binding the native functions below to script names.
// A typical call fetches the receiver's bytes, then the argument's bytes, loads both into float
// arrays, lets Matrix3Math compute, stores the result over the receiver and returns the receiver
// so calls can be chained. Functions that produce a vector or a number return a new value instead.
// A failed lookup ends the call before anything is stored. The tables near the end tie signatures
// to functions, and DefineMembers hands them to the class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMatrix3DClass, "Palimor::PLMatrix3DClass", PLStructuredPointerClass)

namespace Matrix3DNatives {

using namespace Structure3D;
using namespace Matrix3Math;
using Kind = PLNativeMethodKind;

// Template argument for the shared structure functions (ConstructFloats, Equals, Clone, Copy,
// AddOrSubtract, Scale), which take the class name and float count from here.
struct Matrix3D {
  static constexpr const char16_t* kName = u"Matrix3D";
  static constexpr size_t kFloats = 9;
};
// Nine floats of four bytes. The size must stay in step with kFloats and with the Load<9> calls,
// since the byte lookups ask for exactly this much.
constexpr uint32_t kMatrixBytes = 36;
constexpr uint32_t kVectorBytes = 12;
constexpr uint32_t kQuaternionBytes = 16;
constexpr uint32_t kVector4Bytes = 16;

// Constructors return null on success too, so the raised error, not the return value, is what
// marks a failure.
PLObject* RaiseConstructorArgument(PLContext* context) {
  return RaiseNative(context, u"Matrix3D 構造体情報の引数が不正です");
}

// The three vectors become columns, not rows. All of them are gathered in a local matrix first, so
// a bad third vector leaves the receiver's elements unwritten by this function.
PLObject* ConstructFromColumns(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Matrix3D::kName, kMatrixBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  Matrix m;
  for (int column = 0; column < 3; ++column) {
    uint8_t* bytes = ArgumentBytes(args, count, column, kVectorBytes);
    if (bytes == nullptr) {
      return RaiseConstructorArgument(context);
    }
    const Vector v = Load<3>(bytes);
    for (int row = 0; row < 3; ++row) {
      // Row storage puts a column's elements three apart: (1,2,3), (4,5,6), (7,8,9) are stored as
      // 1,4,7,2,5,8,3,6,9.
      m[row * 3 + column] = v[row];
    }
  }
  Store(mine, m);
  return nullptr;
}


PLObject* ConstructFromQuaternion(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Matrix3D::kName, kMatrixBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  uint8_t* bytes = ArgumentBytes(args, count, 0, kQuaternionBytes);
  if (bytes == nullptr) {
    return RaiseConstructorArgument(context);
  }
  // The four floats go to the conversion as they are, so a script that wants a pure rotation has
  // to pass a unit quaternion.
  Store(mine, Matrix3Math::FromQuaternion(Load<4>(bytes)));
  return nullptr;
}

// `this`, or null after raising.
uint8_t* This(PLContext* context, PLObject* self) { return ThisBytes(context, self, Matrix3D::kName, kMatrixBytes); }

// The argument at index viewing size bytes, or null after raising the
// method's argument text.
uint8_t* Argument(PLContext* context, PLObject* const* args, int count, int index, uint32_t size,
                  const char16_t* method) {
  uint8_t* bytes = ArgumentBytes(args, count, index, size);
  if (bytes == nullptr) {
    RaiseBadArgument(context, Matrix3D::kName, method);
  }
  return bytes;
}

// A method that replaces this with change(this, vector argument).
template <Matrix (*Change)(const Matrix& m, const Vector& v), const char16_t* const* Method>
PLObject* WithVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  // The argument is looked up only when the receiver was found, so a call raises one error at most
  // and the single null test below covers both failures.
  uint8_t* v = mine != nullptr ? Argument(context, args, count, 0, kVectorBytes, *Method) : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  Store(mine, Change(Load<9>(mine), Load<3>(v)));
  return ChainResult(self);
}

// The receiver is the left factor. With column vectors this means the argument's transformation
// acts first and the receiver's old one second.
PLObject* MultiplyMatrix(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* m = mine != nullptr ? Argument(context, args, count, 0, kMatrixBytes, u"mul") : nullptr;
  if (m == nullptr) {
    return nullptr;
  }
  // Multiply returns a complete matrix before Store writes, so a matrix multiplied by itself is
  // computed from its old elements throughout.
  Store(mine, Multiply(Load<9>(mine), Load<9>(m)));
  return ChainResult(self);
}

// Shares the script name "mul" with MultiplyMatrix but leaves the receiver as it was and returns a
// new Vector3D, so its result does not chain on the matrix.
PLObject* MultiplyVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v = mine != nullptr ? Argument(context, args, count, 0, kVectorBytes, u"mul") : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  const Vector out = Transform(Load<9>(mine), Load<3>(v));
  return NewStructure(context, u"Vector3D", out.data(), kVectorBytes);
}

// Wraps operations that need nothing but the receiver. A singular matrix raises no error on
// inversion: by the contract of Inverse the receiver then holds zeros.
template <Matrix (*Change)(const Matrix& m)>
PLObject* InPlace(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  Store(mine, Change(Load<9>(mine)));
  return ChainResult(self);
}

PLObject* DeterminantValue(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = This(context, self);
  // The determinant is computed as a float and only then widened, so the script's real carries
  // single precision.
  return mine != nullptr ? context->NewReal(Determinant(Load<9>(mine))) : nullptr;
}

// Adapts ScaleColumns, which takes three floats, to the signature WithVector expects. A vector
// (2,3,4) multiplies the first column by 2, the second by 3 and the third by 4.
Matrix MagnifyByVector(const Matrix& m, const Vector& v) { return ScaleColumns(m, v[0], v[1], v[2]); }

PLObject* MagnifyOnVectorOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v = mine != nullptr ? Argument(context, args, count, 0, kVectorBytes, u"magnifyOnVectorOf") : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  // The factor is the second script argument, index 1. This extra scalar is why the method has its
  // own function instead of using WithVector.
  Store(mine, MagnifyOnVector(Load<9>(mine), Load<3>(v), FloatArgument(args, count, 1)));
  return ChainResult(self);
}

// The elementary rotations: this = this × R(sin, cos).
template <Matrix (*Rotate)(const Matrix& m, double s, double c)>
PLObject* RotateOn(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Arguments are the sine and cosine, not an angle, and are used as given. A quarter turn is (1,
  // 0) and no turn is (0, 1). They stay double because the rotation steps work in double
  // precision.
  Store(mine, Rotate(Load<9>(mine), arguments.GetReal(0), arguments.GetReal(1)));
  return ChainResult(self);
}

PLObject* RotateOnVectorOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v = mine != nullptr ? Argument(context, args, count, 0, kVectorBytes, u"rotateOnVectorOf") : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Unlike the elementary rotations, this replaces the receiver: its old elements are not read,
  // and the new matrix depends on the arguments alone.
  Store(mine, RotateOnVector(Load<3>(v), arguments.GetReal(1), arguments.GetReal(2)));
  return ChainResult(self);
}

PLObject* VectorRotationOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v0 = mine != nullptr ? Argument(context, args, count, 0, kVectorBytes, u"vectorRotationOf") : nullptr;
  // Each lookup depends on the one before, so v1 is null if the receiver or either vector failed,
  // and one test is enough before the store.
  uint8_t* v1 = v0 != nullptr ? Argument(context, args, count, 1, kVectorBytes, u"vectorRotationOf") : nullptr;
  if (v1 == nullptr) {
    return nullptr;
  }
  Store(mine, RotationBetween(Load<3>(v0), Load<3>(v1)));
  return ChainResult(self);
}

PLObject* CameraAngleOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* vectors[3] = {};
  // A missing receiver skips the loop altogether and is caught by the test after it, so no
  // argument error is added to the receiver's.
  for (int i = 0; mine != nullptr && i < 3; ++i) {
    vectors[i] = Argument(context, args, count, i, kVectorBytes, u"cameraAngleOf");
    if (vectors[i] == nullptr) {
      return nullptr;
    }
  }
  if (mine == nullptr) {
    return nullptr;
  }
  Vector eye;
  // CameraAngle fills eye through its last parameter while returning the rotation, so this line
  // must run before eye is read for the result. The call returns the eye point, not the receiver.
  Store(mine, CameraAngle(Load<3>(vectors[0]), Load<3>(vectors[1]), Load<3>(vectors[2]), eye));
  return NewStructure(context, u"Vector3D", eye.data(), kVectorBytes);
}

// Array elements are four floats, 16 bytes apart. The first three are transformed and the fourth
// is carried over. The receiver is only read.
PLObject* TransformVectors(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int64_t total = arguments.GetInt(2);
  uint8_t* destination = GetStructureArrayBytes(arguments.Get(0), total, kVector4Bytes);
  uint8_t* source = GetStructureArrayBytes(arguments.Get(1), total, kVector4Bytes);
  // A null offset is allowed and means no shift, while an offset that is given but has no usable
  // bytes is an error. The flag keeps the two cases apart.
  const bool offsetGiven = arguments.GetObject(3) != nullptr;
  uint8_t* offset = offsetGiven ? ArgumentBytes(args, count, 3, kVectorBytes) : nullptr;
  if (destination == nullptr || source == nullptr || (offsetGiven && offset == nullptr)) {
    return RaiseBadArgument(context, Matrix3D::kName, u"transformVectors");
  }
  // Matrix and shift are copied once before the loop, so writes to the destination cannot alter
  // them halfway.
  const Matrix m = Load<9>(mine);
  const Vector shift = offsetGiven ? Load<3>(offset) : Vector{};
  for (int64_t i = 0; i < total; ++i) {
    // The whole element is read before its slot is written, so source and destination may be the
    // same array.
    const Floats<4> v = Load<4>(source + i * kVector4Bytes);
    Vector out = Transform(m, {v[0], v[1], v[2]});
    if (offsetGiven) {
      out = {out[0] + shift[0], out[1] + shift[1], out[2] + shift[2]};
    }
    // With the identity matrix and shift (10,0,0), the element (1,2,3,7) becomes (11,2,3,7).
    Store<4>(destination + i * kVector4Bytes, {out[0], out[1], out[2], v[3]});
  }
  return nullptr;
}

// A string literal cannot be a template argument, so WithVector takes the address of one of these
// pointers, which therefore need static storage.
constexpr const char16_t* kMagnifyByVector = u"magnifyByVector";
constexpr const char16_t* kRotateByAngleOn = u"rotateByAngleOn";
constexpr const char16_t* kRotateForAngle = u"rotateForAngle";

constexpr PLNativeConstructor kConstructors[] = {
    {u"double m11, double m12, double m13, double m21, double m22, double m23, double m31, double m32, double m33",
     &ConstructFloats<Matrix3D>},
    {u"Vector3D v0, Vector3D v1, Vector3D v2", &ConstructFromColumns},
    {u"Quaternion q", &ConstructFromQuaternion},
};

// Functions that store into the receiver must be listed as Kind::method. The two "mul" entries
// differ by parameter type. A null parameter text means no parameters, and a null return type
// marks a method without a result.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Matrix3D m", &Equals<Matrix3D>, Kind::constMethod, nullptr},
    {u"clone", u"Matrix3D", nullptr, &Clone<Matrix3D>, Kind::constMethod, nullptr},
    {u"copy", u"Matrix3D", u"Matrix3D m", &Copy<Matrix3D>, Kind::method, nullptr},
    {u"add", u"Matrix3D", u"Matrix3D m", &AddOrSubtract<Matrix3D, false>, Kind::method, nullptr},
    {u"sub", u"Matrix3D", u"Matrix3D m", &AddOrSubtract<Matrix3D, true>, Kind::method, nullptr},
    {u"mul", u"Matrix3D", u"Matrix3D m", &MultiplyMatrix, Kind::method, nullptr},
    {u"mul", u"Vector3D", u"Vector3D v", &MultiplyVector, Kind::constMethod, nullptr},
    {u"div", u"Matrix3D", u"double s", &Scale<Matrix3D, Scaling::divide>, Kind::method, nullptr},
    {u"transpose", u"Matrix3D", nullptr, &InPlace<Transpose>, Kind::method, nullptr},
    {u"inverse", u"Matrix3D", nullptr, &InPlace<Inverse>, Kind::method, nullptr},
    {u"determinant", u"double", nullptr, &DeterminantValue, Kind::constMethod, nullptr},
    {u"magnifyByVector", u"Matrix3D", u"Vector3D v", &WithVector<MagnifyByVector, &kMagnifyByVector>, Kind::method,
     nullptr},
    {u"magnifyOnVectorOf", u"Matrix3D", u"Vector3D v, double s", &MagnifyOnVectorOf, Kind::method, nullptr},
    {u"rotateOnX", u"Matrix3D", u"double sin = 0.0, double cos = 0.0", &RotateOn<RotateX>, Kind::method, nullptr},
    {u"rotateOnY", u"Matrix3D", u"double sin = 0.0, double cos = 0.0", &RotateOn<RotateY>, Kind::method, nullptr},
    {u"rotateOnZ", u"Matrix3D", u"double sin = 0.0, double cos = 0.0", &RotateOn<RotateZ>, Kind::method, nullptr},
    {u"rotateOnVectorOf", u"Matrix3D", u"Vector3D v, double sin = 0.0, double cos = 0.0", &RotateOnVectorOf, Kind::method,
     nullptr},
    {u"vectorRotationOf", u"Matrix3D", u"Vector3D v0, Vector3D v1", &VectorRotationOf, Kind::method, nullptr},
    {u"rotateByAngleOn", u"Matrix3D", u"Vector3D v", &WithVector<RotateOntoZ, &kRotateByAngleOn>, Kind::method,
     nullptr},
    {u"rotateForAngle", u"Matrix3D", u"Vector3D v", &WithVector<RotateFromZ, &kRotateForAngle>, Kind::method,
     nullptr},
    {u"cameraAngleOf", u"Vector3D", u"Vector3D vTarget, Vector3D vView, Vector3D vTop", &CameraAngleOf, Kind::method,
     nullptr},
    {u"transformVectors", nullptr, u"Vector3D vDst, Vector3D vSrc, int count = 0, Vector3D vOffset = null",
     &TransformVectors, Kind::method, nullptr},
};

}  // namespace Matrix3DNatives

void PLMatrix3DClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  static constexpr const char16_t* kMembers[] = {u"m", nullptr};
  // The nine floats are exposed under the single name "m"; the list of names ends with a null.
  Structure3D::DefineFloatMembers(context, this, kMembers, 9);
  DefineNativeConstructors(context, this, Matrix3DNatives::kConstructors, std::size(Matrix3DNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, Matrix3DNatives::kMethods, std::size(Matrix3DNatives::kMethods));
}

PLClass* MakeMatrix3DClass(PLClass* classClass, const char16_t* name) { return new PLMatrix3DClass(classClass, name); }

}  // namespace Palimor

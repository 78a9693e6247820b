// The class "Matrix4D".
#include "common/palimor/classes/pl_matrix4d_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/classes/pl_matrix3_math.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace Palimor {

// Gives scripts a 4 × 4 float matrix class in row order, with the translation in the last column.
// Each native function resolves the receiver's bytes and then its arguments, works on a local copy
// and stores the result back, or builds a new structure for results that are not the receiver.
// Matrix products and inverses go through the engine's S4DMatrix, the determinant through
// Matrix3Math, and the rest is computed here. The matrix-vector product also has a form that works
// on bare bytes, which DefineMembers registers as a kernel after binding the constructor and
// method tables.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMatrix4DClass, "Palimor::PLMatrix4DClass", PLStructuredPointerClass)

namespace Matrix4DNatives {

using namespace Structure3D;
using Kind = PLNativeMethodKind;
using Matrix = Floats<16>;
using ZorvikGL::S4DMatrix;

// Name and float count for the shared structure templates, as used in the two tables below.
struct Matrix4D {
  static constexpr const char16_t* kName = u"Matrix4D";
  static constexpr size_t kFloats = 16;
};
// Sixteen floats of four bytes. The other sizes are those of the argument structures: nine, three
// and four floats.
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kMatrix3Bytes = 36;
constexpr uint32_t kVectorBytes = 12;
constexpr uint32_t kVector4Bytes = 16;

// Copies bytes without reordering, so S4DMatrix has to be plain data of 64 bytes with its elements
// in the same row order. The same holds for FromEngine.
S4DMatrix ToEngine(const Matrix& m) {
  S4DMatrix out;
  std::memcpy(&out, m.data(), sizeof out);
  return out;
}

Matrix FromEngine(const S4DMatrix& m) {
  Matrix out;
  std::memcpy(out.data(), &m, sizeof m);
  return out;
}

PLObject* RaiseConstructorArgument(PLContext* context) {
  return RaiseNative(context, u"Matrix4D 構造体情報の引数が不正です");
}

// The 3 × 3 part of m set from a Matrix3D's nine floats.
void SetPart3(Matrix& m, const Floats<9>& part) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The target stride is 4, so part elements 3, 4, 5 land in m[4], m[5], m[6]. The last column
      // and last row are left untouched.
      m[row * 4 + column] = part[row * 3 + column];
    }
  }
}

// Inverse of SetPart3: picks indices 0-2, 4-6 and 8-10 and closes the gaps, giving nine
// consecutive floats as Matrix3D stores them.
Floats<9> GetPart3(const Matrix& m) {
  Floats<9> part;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      part[row * 3 + column] = m[row * 4 + column];
    }
  }
  return part;
}

// The arguments' bytes of size each, all of count present, or false after
// raising the constructor's argument text.
bool ConstructorArguments(PLContext* context, PLObject* const* args, int count, const uint32_t* sizes, int total,
                          uint8_t** bytes) {
  // Stops at the first bad argument, so one error is raised. On false the later entries of bytes
  // are not set and must not be read.
  for (int i = 0; i < total; ++i) {
    bytes[i] = ArgumentBytes(args, count, i, sizes[i]);
    if (bytes[i] == nullptr) {
      RaiseConstructorArgument(context);
      return false;
    }
  }
  return true;
}

PLObject* ConstructFromParts(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Matrix4D::kName, kMatrixBytes);
  static constexpr uint32_t kSizes[] = {kMatrix3Bytes, kVectorBytes};
  uint8_t* parts[2];
  if (mine == nullptr || !ConstructorArguments(context, args, count, kSizes, 2, parts)) {
    return nullptr;
  }
  // Zeroing matters because only indices 0 to 11 are filled below; the last row stays 0, 0, 0, 0.
  Matrix m{};
  SetPart3(m, Load<9>(parts[0]));
  const Floats<3> v = Load<3>(parts[1]);
  // Column vectors put the translation in the last column, so its elements sit four apart at
  // indices 3, 7 and 11.
  m[3] = v[0];
  m[7] = v[1];
  m[11] = v[2];
  Store(mine, m);
  return nullptr;
}

// Here the vectors are rows, whereas the Matrix3D constructor takes columns. All four are checked
// before the first row is written.
PLObject* ConstructFromRows(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Matrix4D::kName, kMatrixBytes);
  static constexpr uint32_t kSizes[] = {kVector4Bytes, kVector4Bytes, kVector4Bytes, kVector4Bytes};
  uint8_t* rows[4];
  if (mine == nullptr || !ConstructorArguments(context, args, count, kSizes, 4, rows)) {
    return nullptr;
  }
  for (int row = 0; row < 4; ++row) {
    std::memmove(mine + row * kVector4Bytes, rows[row], kVector4Bytes);
  }
  return nullptr;
}

PLObject* ConstructDiagonal(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ConstructThis(context, self, Matrix4D::kName, kMatrixBytes);
  static constexpr uint32_t kSizes[] = {kVector4Bytes};
  uint8_t* diagonal[1];
  if (mine == nullptr || !ConstructorArguments(context, args, count, kSizes, 1, diagonal)) {
    return nullptr;
  }
  const Floats<4> v = Load<4>(diagonal[0]);
  Matrix m{};
  for (int i = 0; i < 4; ++i) {
    // A step of 5 moves one row down and one column right, reaching indices 0, 5, 10 and 15.
    m[i * 5] = v[i];
  }
  Store(mine, m);
  return nullptr;
}

uint8_t* This(PLContext* context, PLObject* self) { return ThisBytes(context, self, Matrix4D::kName, kMatrixBytes); }

// Looks at argument 0 only, which suits the methods here that take a single structure.
uint8_t* Argument(PLContext* context, PLObject* const* args, int count, uint32_t size, const char16_t* method) {
  uint8_t* bytes = ArgumentBytes(args, count, 0, size);
  if (bytes == nullptr) {
    RaiseBadArgument(context, Matrix4D::kName, method);
  }
  return bytes;
}

// The 3 × 3 part or the translation, into a valid argument (returned) or a
// new structure.
PLObject* GetInto(PLContext* context, PLObject* const* args, int count, const char16_t* className, const float* values,
                  uint32_t size) {
  // A failed lookup is no error here. The getters' argument is optional, so whatever yields no
  // bytes leads to a new structure.
  uint8_t* target = ArgumentBytes(args, count, 0, size);
  if (target == nullptr) {
    return NewStructure(context, className, values, size);
  }
  std::memmove(target, values, size);
  // The caller gets its own argument back as the result, which needs a reference of its own, hence
  // the retain.
  return PLObject::Retain(PLArguments(args, count).GetObject(0));
}

PLObject* GetMatrix3D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  // The part is copied out before GetInto writes, so the target may even share memory with this
  // matrix.
  const Floats<9> part = GetPart3(Load<16>(mine));
  return GetInto(context, args, count, u"Matrix3D", part.data(), kMatrix3Bytes);
}

PLObject* SetMatrix3D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* part = mine != nullptr ? Argument(context, args, count, kMatrix3Bytes, u"setMatrix3D") : nullptr;
  if (part == nullptr) {
    return nullptr;
  }
  // Loading all sixteen floats first keeps the translation and the last row, since SetPart3
  // replaces only nine of them.
  Matrix m = Load<16>(mine);
  SetPart3(m, Load<9>(part));
  Store(mine, m);
  return ChainResult(self);
}

PLObject* GetTranslation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  const Matrix m = Load<16>(mine);
  // Same indices as SetTranslation and ConstructFromParts use; the three must change together.
  const Floats<3> t = {m[3], m[7], m[11]};
  return GetInto(context, args, count, u"Vector3D", t.data(), kVectorBytes);
}

PLObject* SetTranslation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v = mine != nullptr ? Argument(context, args, count, kVectorBytes, u"setTranslation") : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  Matrix m = Load<16>(mine);
  const Floats<3> t = Load<3>(v);
  m[3] = t[0];
  m[7] = t[1];
  m[11] = t[2];
  Store(mine, m);
  return ChainResult(self);
}

PLObject* MultiplyMatrix(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* other = mine != nullptr ? Argument(context, args, count, kMatrixBytes, u"mul") : nullptr;
  if (other == nullptr) {
    return nullptr;
  }
  // Both operands are turned into engine values before multiplying, so passing the receiver as its
  // own argument works on its old elements. Order and rounding of the product are those of
  // S4DMatrix::Multiply.
  S4DMatrix product = ToEngine(Load<16>(mine));
  product.Multiply(ToEngine(Load<16>(other)));
  Store(mine, FromEngine(product));
  return ChainResult(self);
}

// result = m · v, each row dotted with v in single precision.
void MultiplyVectorBytes(const uint8_t* matrix, const uint8_t* const* args, uint8_t* result) {
  // Matrix and vector are copied before the result is stored, so result may overlap either input.
  const Matrix m = Load<16>(matrix);
  const Floats<4> x = Load<4>(args[0]);
  Floats<4> out;
  for (int row = 0; row < 4; ++row) {
    const float* r = &m[row * 4];
    // The grouping fixes the rounding, because float addition is not associative; regrouping can
    // change the last bits. A row (1,0,0,5) times (2,3,4,1) gives 2 + 0 + 0 + 5 = 7.
    out[row] = ((r[0] * x[0] + r[1] * x[1]) + r[2] * x[2]) + r[3] * x[3];
  }
  Store(result, out);
}

PLObject* MultiplyVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  uint8_t* v = mine != nullptr ? Argument(context, args, count, kVector4Bytes, u"mul") : nullptr;
  if (v == nullptr) {
    return nullptr;
  }
  uint8_t out[kVector4Bytes];
  const uint8_t* const inputs[] = {v};
  // The ordinary call uses the same byte routine as the kernel, so both routes give the same
  // result. The one-element array matches the kernel's argument list.
  MultiplyVectorBytes(mine, inputs, out);
  return NewStructure(context, u"Vector3D4", out, kVector4Bytes);
}

// A call site that keeps the product as its choice runs it on the bytes.
constexpr PLStructureKernel kMultiplyVectorKernel = {
    &MultiplyVector, kMatrixBytes, 1, {kVector4Bytes, 0}, u"Vector3D4", kVector4Bytes, &MultiplyVectorBytes};

// Equals this × diag(x, y, z, 1): the first three columns are scaled in all four rows and the
// translation column stays. A row (1,2,3,4) scaled by (2,3,4) becomes (2,6,12,4).
PLObject* ScaleColumns(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  const float s[3] = {FloatArgument(args, count, 0), FloatArgument(args, count, 1), FloatArgument(args, count, 2)};
  Matrix m = Load<16>(mine);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      m[row * 4 + column] *= s[column];
    }
  }
  Store(mine, m);
  return ChainResult(self);
}

// Multiplies by a translation on the right, so the offset is taken in the matrix's own axes, not
// simply added to the last column. A row (2,0,0,5) moved by x = 3 ends in 5 + 2·3 = 11.
PLObject* Translate(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const double x = arguments.GetReal(0), y = arguments.GetReal(1), z = arguments.GetReal(2);
  Matrix m = Load<16>(mine);
  for (int row = 0; row < 4; ++row) {
    float* r = &m[row * 4];
    // The sum is formed in double, rounded once to float and then added. Only r[3] changes, so the
    // three factors read here are still the old ones.
    r[3] += static_cast<float>(r[0] * x + r[1] * y + r[2] * z);
  }
  Store(mine, m);
  return ChainResult(self);
}

// Writes to a separate matrix, since swapping by plain assignment in place would overwrite
// elements not yet read.
Matrix Transposed(const Matrix& m) {
  Matrix out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      out[column * 4 + row] = m[row * 4 + column];
    }
  }
  return out;
}

Matrix Inverted(const Matrix& m) {
  S4DMatrix inverse;
  // The engine's Inverse takes the source as its argument and leaves the result in the object it
  // is called on.
  inverse.Inverse(ToEngine(m));
  return FromEngine(inverse);
}

template <Matrix (*Change)(const Matrix& m)>
PLObject* InPlace(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = This(context, self);
  if (mine == nullptr) {
    return nullptr;
  }
  // Change returns a finished matrix by value, so the receiver is overwritten only after the
  // computation is complete.
  Store(mine, Change(Load<16>(mine)));
  return ChainResult(self);
}

// Expansion along the first row, each minor as a Matrix3D determinant,
// in single precision.
float Determinant(const Matrix& m) {
  float total = 0.0f;
  for (int column = 0; column < 4; ++column) {
    Matrix3Math::Matrix minor;
    int at = 0;
    for (int row = 1; row < 4; ++row) {
      for (int c = 0; c < 4; ++c) {
        if (c != column) {
          // Rows 1 to 3 without the current column give exactly nine elements, in the row order
          // that Matrix3Math expects.
          minor[at++] = m[row * 4 + c];
        }
      }
    }
    const float term = m[column] * Matrix3Math::Determinant(minor);
    // Cofactor signs along the first row run +, -, +, -. For diag(2,3,4,5) only column 0 counts: 2
    // · 60 = 120, the other factors being 0.
    total = column % 2 == 0 ? total + term : total - term;
  }
  return total;
}

PLObject* DeterminantValue(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = This(context, self);
  return mine != nullptr ? context->NewReal(Determinant(Load<16>(mine))) : nullptr;
}

constexpr PLNativeConstructor kConstructors[] = {
    // The argument text ends with a comma, as scripts have always seen it.
    {u"double m11, double m12, double m13, double m14,double m21, double m22, double m23, double m24,"
     u"double m31, double m32, double m33, double m34,double m41, double m42, double m43, double m44,",
     &ConstructFloats<Matrix4D>},
    {u"Matrix3D m, Vector3D v", &ConstructFromParts},
    {u"Vector3D4 v0, Vector3D4 v1, Vector3D4 v2, Vector3D4 v3", &ConstructFromRows},
    {u"Vector3D4 v", &ConstructDiagonal},
};

// "mul" appears three times and is told apart by its parameter: matrix and scalar change the
// receiver, the vector form returns a new Vector3D4 and is therefore a constMethod.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Matrix4D m", &Equals<Matrix4D>, Kind::constMethod, nullptr},
    {u"clone", u"Matrix4D", nullptr, &Clone<Matrix4D>, Kind::constMethod, nullptr},
    {u"copy", u"Matrix4D", u"Matrix4D m", &Copy<Matrix4D>, Kind::method, nullptr},
    {u"getMatrix3D", u"Matrix3D", u"Matrix3D m = null", &GetMatrix3D, Kind::constMethod, nullptr},
    {u"setMatrix3D", u"Matrix4D", u"Matrix3D m", &SetMatrix3D, Kind::method, nullptr},
    {u"getTranslation", u"Vector3D", u"Vector3D v = null", &GetTranslation, Kind::constMethod, nullptr},
    {u"setTranslation", u"Matrix4D", u"Vector3D v", &SetTranslation, Kind::method, nullptr},
    {u"add", u"Matrix4D", u"Matrix4D m", &AddOrSubtract<Matrix4D, false>, Kind::method, nullptr},
    {u"sub", u"Matrix4D", u"Matrix4D m", &AddOrSubtract<Matrix4D, true>, Kind::method, nullptr},
    {u"mul", u"Matrix4D", u"Matrix4D m", &MultiplyMatrix, Kind::method, nullptr},
    {u"mul", u"Vector3D4", u"Vector3D4 v", &MultiplyVector, Kind::constMethod, nullptr},
    {u"mul", u"Matrix4D", u"double s", &Scale<Matrix4D, Scaling::multiply>, Kind::method, nullptr},
    {u"scale", u"Matrix4D", u"double x, double y, double z", &ScaleColumns, Kind::method, nullptr},
    {u"translate", u"Matrix4D", u"double x, double y, double z", &Translate, Kind::method, nullptr},
    {u"transpose", u"Matrix4D", nullptr, &InPlace<Transposed>, Kind::method, nullptr},
    {u"inverse", u"Matrix4D", nullptr, &InPlace<Inverted>, Kind::method, nullptr},
    {u"determinant", u"double", nullptr, &DeterminantValue, Kind::constMethod, nullptr},
};

}  // namespace Matrix4DNatives

void PLMatrix4DClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  static constexpr const char16_t* kMembers[] = {u"m", nullptr};
  Structure3D::DefineFloatMembers(context, this, kMembers, 16);
  DefineNativeConstructors(context, this, Matrix4DNatives::kConstructors, std::size(Matrix4DNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, Matrix4DNatives::kMethods, std::size(Matrix4DNatives::kMethods));
  // The kernel names the same function that the method table binds to the vector "mul". It is
  // passed by address and has static storage, so the pointer stays valid after this call.
  RegisterStructureKernel(&Matrix4DNatives::kMultiplyVectorKernel);
}

PLClass* MakeMatrix4DClass(PLClass* classClass, const char16_t* name) { return new PLMatrix4DClass(classClass, name); }

}  // namespace Palimor

// The structure class "Affine".
//
// Matrices are read and written by member name, point arrays as raw float
// pairs of typed pointers. Every step keeps the precision the engine's own
// affine code has (single precision except where noted).
#include "common/palimor/classes/pl_affine_class.h"

#include <cmath>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_vector2d_class.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace Palimor {

// Backs the script structure "Affine" with native methods that copy the six matrix members into a
// local ZGLAffine, compute on that copy and, in the methods that change the matrix, write all six
// back. ReadAffine and WriteAffine are the only path between script object and engine struct, and
// both go through the shared name table and Field, whose orders have to agree. A point (x, y) maps
// to (a11·x + a12·y + a13, a21·x + a22·y + a23). Point arrays bypass members: PointArray checks
// their length once, and raw floats are then read at 8 bytes a point. DefineMembers registers the
// members with their identity defaults and the method table.
VKL_IMPLEMENT_RUNTIME_CLASS(PLAffineClass, "Palimor::PLAffineClass", PLStructuredPointerClass)

namespace AffineNatives {

using ZorvikGL::ZGLAffine;
using Vector = PLVector2DClass::Vector;

// Column by column, the translation last. Field returns its pointers in this same order, so a
// change here needs the same change there, or members would be swapped without any error.
constexpr const char16_t* kNames[] = {u"a11", u"a21", u"a12", u"a22", u"a13", u"a23"};

// The identity {1, 0, 0, 1, 0, 0} as the default instance.
constexpr Structure2D::MemberRow kMembers[] = {
    {u"a11", PLBuiltinClasses::primitiveFloat, 1.0}, {u"a21", PLBuiltinClasses::primitiveFloat, 0.0},
    {u"a12", PLBuiltinClasses::primitiveFloat, 0.0}, {u"a22", PLBuiltinClasses::primitiveFloat, 1.0},
    {u"a13", PLBuiltinClasses::primitiveFloat, 0.0}, {u"a23", PLBuiltinClasses::primitiveFloat, 0.0},
};

// Takes a non-const matrix because it hands out writable pointers, and index must lie in 0 to 5,
// since nothing checks it.
float* Field(ZGLAffine& affine, int index) {
  float* fields[] = {&affine.a11, &affine.a21, &affine.a12, &affine.a22, &affine.a13, &affine.a23};
  return fields[index];
}

// 1 / det in single precision, or det itself when it is within 1e-8 of 0.
float InverseFactor(float det) {
  // Compared as double, so the float determinant is tested against 1e-8 itself and not against its
  // nearest float. A determinant of 8 gives 0.125. One of exactly 0 gives 0, so callers that
  // multiply by the factor get zeros instead of infinities.
  double wide = det;
  return wide > 1e-8 || wide < -1e-8 ? 1.0f / det : det;
}

// Whether object (dereferenced once) is a typed pointer with a buffer that
// views at least bytes bytes; *address is then its first byte (null for
// an empty view).
bool PointArray(PLObject* object, uint64_t bytes, uint8_t** address) {
  // The length test covers the whole array up front, which is what lets the callers read and write
  // points without a check for each one.
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(object != nullptr ? object->Dereference() : nullptr);
  if (pointer == nullptr || pointer->GetBuffer() == nullptr || pointer->GetByteLength() < bytes) {
    return false;
  }
  *address = pointer->GetAddress();
  return true;
}

// A point is two packed floats, x at byte 8·i and y four bytes later: point 2 has x at byte 16 and
// y at byte 20.
Vector LoadPoint(const uint8_t* points, int64_t i) {
  return {Structure2D::LoadFloat(points + 8 * i), Structure2D::LoadFloat(points + 8 * i + 4)};
}

// The result is made through the class name, so scripts receive an ordinary Vector2D instance
// whose members are then filled in.
PLObject* NewVector(PLContext* context, const Vector& v) {
  PLObject* result = Structure2D::NewByName(context, u"Vector2D");
  PLVector2DClass::WriteVector(context, result, v);
  return result;
}

// Maps one point and answers a new Vector2D; neither the matrix nor the argument is changed. An
// argument that ReadVector can't read as a vector raises instead.
PLObject* TransformVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  Vector v;
  if (!PLVector2DClass::ReadVector(context, PLArguments(args, count).Get(0), v)) {
    return RaiseNative(context, u"Affine.transformVector 引数が null です", u"NullPointerException");
  }
  // Widening x and y makes the products and sums below run in double, rounded once at the end.
  // TransformVectors works in float throughout, so the two can differ in the last digits for the
  // same point.
  double x = v.x;
  double y = v.y;
  return NewVector(context, {static_cast<float>((m.a12 * y + m.a11 * x) + m.a13),
                             static_cast<float>((m.a21 * x + m.a22 * y) + m.a23)});
}

// Maps count points from the second array into the first. Both arrays need at least 8·count bytes,
// and a count or array that fails the checks raises before anything is written.
PLObject* TransformVectors(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  PLArguments arguments(args, count);
  int64_t points = arguments.GetInt(2);
  uint64_t bytes = 0;
  uint8_t* to = nullptr;
  uint8_t* from = nullptr;
  // The byte count has to be computed first, because both PointArray calls compare against it; the
  // || chain stops at the first failure.
  if (!RequiredByteLength(points, 8, bytes) || !PointArray(arguments.Get(0), bytes, &to) ||
      !PointArray(arguments.Get(1), bytes, &from)) {
    return RaiseNative(context, u"Affine.transformVectors 引数が不正です");
  }
  for (int64_t i = 0; i < points; ++i) {
    // The source point is copied before its destination is stored, so the same array may serve as
    // source and destination.
    Vector p = LoadPoint(from, i);
    float x1 = m.a12 * p.y;
    float x2 = m.a11 * p.x;
    float y1 = m.a22 * p.y;
    float y2 = m.a21 * p.x;
    Structure2D::StoreFloat(to + 8 * i, (x1 + x2) + m.a13);
    Structure2D::StoreFloat(to + 8 * i + 4, (y1 + y2) + m.a23);
  }
  return nullptr;
}

// Sets this to the inverse of the argument. The source is read completely before this is written,
// so a matrix may be inverted into itself.
PLObject* InverseOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLObject* source = PLArguments(args, count).GetObject(0);
  if (source == nullptr) {
    return RaiseNative(context, u"Affine.inverseOf 引数が null です", u"NullPointerException");
  }
  ZGLAffine a;
  PLAffineClass::ReadAffine(context, source, a);
  float p = a.a11 * a.a22;
  float q = a.a12 * a.a21;
  // With a11 = 2, a22 = 4 and no shear the determinant is 8 and r is 0.125, so the inverse has a11
  // = 4·0.125 = 0.5 and a22 = 2·0.125 = 0.25.
  float r = InverseFactor(p - q);
  ZGLAffine b;
  b.a11 = a.a22 * r;
  b.a21 = -a.a21 * r;
  b.a12 = -a.a12 * r;
  b.a22 = a.a11 * r;
  // The new translation is the old one sent through the inverted 2×2 part and negated, so b's
  // first four fields must be set by now. Continuing the example, a translation of (6, 8) becomes
  // (-(0.5·6), -(0.25·8)) = (-3, -2).
  float tx1 = b.a11 * a.a13;
  float tx2 = b.a12 * a.a23;
  b.a13 = -(tx1 + tx2);
  float ty1 = b.a21 * a.a13;
  float ty2 = b.a22 * a.a23;
  b.a23 = -(ty1 + ty2);
  PLAffineClass::WriteAffine(context, self, b);
  return nullptr;
}

// Solves for the matrix that takes source points s0, s1, s2 to d0, d1, d2. The 2×2 part comes from
// the edges leaving point 0, and the translation then pins s0 onto d0.
PLObject* MappingOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  uint8_t* d = nullptr;
  uint8_t* s = nullptr;
  // Three points of 8 bytes each make the 24 bytes required of either array.
  if (!PointArray(arguments.Get(0), 24, &d) || !PointArray(arguments.Get(1), 24, &s)) {
    return RaiseNative(context, u"Affine.mappingOf 引数が不正です", u"NullPointerException");
  }
  Vector s0 = LoadPoint(s, 0), s1 = LoadPoint(s, 1), s2 = LoadPoint(s, 2);
  Vector d0 = LoadPoint(d, 0), d1 = LoadPoint(d, 1), d2 = LoadPoint(d, 2);
  Vector p{s1.x - s0.x, s1.y - s0.y};
  Vector q{s2.x - s0.x, s2.y - s0.y};
  Vector mv{d1.x - d0.x, d1.y - d0.y};
  Vector n{d2.x - d0.x, d2.y - d0.y};
  float det1 = p.x * q.y;
  float det2 = q.x * p.y;
  // Source points on one line with a determinant of exactly 0 give r = 0. The 2×2 part is then
  // zero, and the matrix sends each point to d0.
  float r = InverseFactor(det1 - det2);
  auto cross = [r](float a, float b, float c, float e) {
    float first = a * b;
    float second = c * e;
    float difference = first - second;
    return difference * r;
  };
  ZGLAffine m;
  // Example: (0,0), (1,0), (0,1) onto (5,5), (7,5), (5,8) gives p = (1,0), q = (0,1), mv = (2,0),
  // n = (0,3) and r = 1. That makes a11 = 2, a22 = 3, a21 = a12 = 0, and the translation below (5,
  // 5).
  m.a11 = cross(q.y, mv.x, p.y, n.x);
  m.a21 = cross(q.y, mv.y, p.y, n.y);
  m.a12 = cross(p.x, n.x, q.x, mv.x);
  m.a22 = cross(p.x, n.y, q.x, mv.y);
  auto offset = [](float d0c, float a, float sx, float b, float sy) {
    float first = a * sx;
    float second = b * sy;
    float sum = first + second;
    return d0c - sum;
  };
  // Uses the 2×2 entries just computed, so it has to follow them.
  m.a13 = offset(d0.x, m.a11, s0.x, m.a12, s0.y);
  m.a23 = offset(d0.y, m.a21, s0.x, m.a22, s0.y);
  PLAffineClass::WriteAffine(context, self, m);
  return nullptr;
}

PLObject* GetPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  return NewVector(context, {m.a13, m.a23});
}

PLObject* SetPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  PLArguments arguments(args, count);
  m.a13 = static_cast<float>(arguments.GetReal(0));
  m.a23 = static_cast<float>(arguments.GetReal(1));
  PLAffineClass::WriteAffine(context, self, m);
  return nullptr;
}

// True when the 2×2 part differs from the identity by more than 1e-5 in some entry. A pure scaling
// therefore answers true as well, and the translation plays no part.
PLObject* IsRotation(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  auto off = [](float value) { return std::fabs(static_cast<double>(value)) > 1e-5; };
  float d22 = m.a22 - 1.0f;
  float d11 = m.a11 - 1.0f;
  return context->NewBoolean(off(d22) || off(d11) || off(m.a21) || off(m.a12));
}

// Replaces the whole 2×2 part, so earlier scale or shear is lost while the position stays. The
// angle is in radians: a quarter turn sets a21 to 1 and a12 to -1, which sends (1, 0) to about (0,
// 1).
PLObject* SetRotation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAffine m;
  PLAffineClass::ReadAffine(context, self, m);
  double angle = PLArguments(args, count).GetReal(0);
  float c = static_cast<float>(std::cos(angle));
  float s = static_cast<float>(std::sin(angle));
  m.a11 = c;
  m.a21 = s;
  m.a12 = -s;
  m.a22 = c;
  PLAffineClass::WriteAffine(context, self, m);
  return nullptr;
}

using Kind = PLNativeMethodKind;

const PLNativeMethod kMethods[] = {
    {u"transformVector", u"Vector2D", u"Vector2D v", &TransformVector, Kind::constMethod, nullptr},
    {u"transformVectors", nullptr, u"Vector2D vDst, Vector2D vSrc, int count = 0", &TransformVectors, Kind::constMethod,
     nullptr},
    {u"inverseOf", nullptr, u"Affine af", &InverseOf, Kind::method, nullptr},
    {u"mappingOf", nullptr, u"Vector2D vDst, Vector2D vSrc", &MappingOf, Kind::method, nullptr},
    {u"getPosition", u"Vector2D", u"", &GetPosition, Kind::constMethod, nullptr},
    {u"setPosition", nullptr, u"double x, double y", &SetPosition, Kind::method, nullptr},
    {u"isRotation", u"boolean", u"", &IsRotation, Kind::constMethod, nullptr},
    {u"setRotation", nullptr, u"double rad", &SetRotation, Kind::method, nullptr},
};

}  // namespace AffineNatives

void PLAffineClass::ReadAffine(PLContext* context, PLObject* object, ZorvikGL::ZGLAffine& affine) {
  for (int i = 0; i < 6; ++i) {
    *AffineNatives::Field(affine, i) = static_cast<float>(Structure2D::GetRealMember(context, object, AffineNatives::kNames[i]));
  }
}

void PLAffineClass::WriteAffine(PLContext* context, PLObject* object, const ZorvikGL::ZGLAffine& affine) {
  // Field needs a matrix it may hand out writable pointers to, and the parameter is const, hence
  // the copy.
  ZorvikGL::ZGLAffine copy = affine;
  for (int i = 0; i < 6; ++i) {
    Structure2D::SetRealMember(context, object, AffineNatives::kNames[i], *AffineNatives::Field(copy, i));
  }
}

// The base class's members come first, then the six floats, then the methods that look those
// floats up by name.
void PLAffineClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, AffineNatives::kMembers, std::size(AffineNatives::kMembers));
  DefineNativeMethods(context, this, AffineNatives::kMethods, std::size(AffineNatives::kMethods));
}

PLClass* MakeAffineClass(PLClass* classClass, const char16_t* name) { return new PLAffineClass(classClass, name); }

}  // namespace Palimor

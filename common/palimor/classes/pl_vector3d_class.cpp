// The class "Vector3D".
#include "common/palimor/classes/pl_vector3d_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace Palimor {

// Gives scripts a three-float vector that is worked on in place in the object's own bytes. Shared
// templates cover construction, copying, comparison, sums and scaling, while length, normalization
// and the two products load the bytes into the engine's vector type and let it calculate. Results
// go back into the same bytes, or into a new structure or number when self must stay as it is.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVector3DClass, "Palimor::PLVector3DClass", PLStructuredPointerClass)

namespace Vector3DNatives {

using namespace Structure3D;
using Kind = PLNativeMethodKind;
using ZorvikGL::S3DFloatVector;

// Traits read by the Structure3D templates: the name used for new objects and errors, and the
// count that sets how many floats are handled.
struct Vector3D {
  static constexpr const char16_t* kName = u"Vector3D";
  static constexpr size_t kFloats = 3;
};
constexpr uint32_t kVectorBytes = kBytes<Vector3D>;

// Bridges the float array of the shared helpers and the engine's vector type; StoreVector is its
// inverse, with the same x, y, z order.
S3DFloatVector LoadVector(const uint8_t* bytes) {
  Floats<3> v = Load<3>(bytes);
  return {v[0], v[1], v[2]};
}

void StoreVector(uint8_t* bytes, const S3DFloatVector& v) { Store<3>(bytes, {v.x, v.y, v.z}); }

PLObject* Absolute(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, Vector3D::kName, kVectorBytes);
  // ThisBytes gives null when self has no usable bytes, and then no number is made.
  return mine != nullptr ? context->NewReal(LoadVector(mine).Length()) : nullptr;
}

PLObject* Normalize(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* mine = ThisBytes(context, self, Vector3D::kName, kVectorBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  // Works on a copy and then overwrites the bytes of self, so the original length is lost unless
  // the script cloned the vector first.
  S3DFloatVector v = LoadVector(mine);
  StoreVector(mine, v.Normalize());
  return ChainResult(self);
}

// this and the argument as vectors, or false after raising.
bool ReadPair(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method,
              S3DFloatVector& a, S3DFloatVector& b) {
  // self is checked before the argument, so with both unusable the argument error is not raised.
  uint8_t* mine = ThisBytes(context, self, Vector3D::kName, kVectorBytes);
  if (mine == nullptr) {
    return false;
  }
  uint8_t* theirs = ArgumentBytes(args, count, 0, kVectorBytes);
  if (theirs == nullptr) {
    RaiseBadArgument(context, Vector3D::kName, method);
    return false;
  }
  // The outputs are assigned only once both operands are known to exist; after false the caller
  // must not use them. Being copies, they may come from the same object.
  a = LoadVector(mine);
  b = LoadVector(theirs);
  return true;
}

PLObject* InnerProduct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DFloatVector a, b;
  if (!ReadPair(context, self, args, count, u"innerProduct", a, b)) {
    return nullptr;
  }
  return context->NewReal(a.DotProduct(b));
}

PLObject* ExteriorProduct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DFloatVector a, b;
  if (!ReadPair(context, self, args, count, u"exteriorProduct", a, b)) {
    return nullptr;
  }
  // The first parameter receives the result and b is the second operand. A cross product changes
  // sign when its operands are swapped, so a must stay the receiver.
  S3DFloatVector product;
  a.CrossProduct(product, b);
  // NewStructure is given raw bytes, so the components are packed into three consecutive floats,
  // 12 bytes, rather than passing the engine's vector type and relying on its layout.
  Floats<3> bytes = {product.x, product.y, product.z};
  return NewStructure(context, Vector3D::kName, bytes.data(), kVectorBytes);
}

// The order matches LoadVector, which takes x, y and z as floats 0, 1 and 2. The null entry ends
// the list.
constexpr const char16_t* kMembers[] = {u"x", u"y", u"z", nullptr};

constexpr PLNativeConstructor kConstructors[] = {{u"double x, double y, double z", &ConstructFloats<Vector3D>}};

// The template flags choose the operation: false adds and true subtracts in AddOrSubtract. Entries
// marked constMethod leave self unchanged.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Vector3D v = null", &Equals<Vector3D>, Kind::constMethod, nullptr},
    {u"clone", u"Vector3D", nullptr, &Clone<Vector3D>, Kind::constMethod, nullptr},
    {u"copy", u"Vector3D", u"Vector3D src", &Copy<Vector3D>, Kind::method, nullptr},
    {u"add", u"Vector3D", u"Vector3D v", &AddOrSubtract<Vector3D, false>, Kind::method, nullptr},
    {u"sub", u"Vector3D", u"Vector3D v", &AddOrSubtract<Vector3D, true>, Kind::method, nullptr},
    {u"mul", u"Vector3D", u"double s", &Scale<Vector3D, Scaling::multiply>, Kind::method, nullptr},
    {u"div", u"Vector3D", u"double s", &Scale<Vector3D, Scaling::divide>, Kind::method, nullptr},
    {u"absolute", u"double", nullptr, &Absolute, Kind::constMethod, nullptr},
    {u"normalize", u"Vector3D", nullptr, &Normalize, Kind::method, nullptr},
    {u"innerProduct", u"double", u"Vector3D v", &InnerProduct, Kind::constMethod, nullptr},
    {u"exteriorProduct", u"Vector3D", u"Vector3D v", &ExteriorProduct, Kind::constMethod, nullptr},
};

}  // namespace Vector3DNatives

void PLVector3DClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure3D::DefineFloatMembers(context, this, Vector3DNatives::kMembers, 0);
  DefineNativeConstructors(context, this, Vector3DNatives::kConstructors, std::size(Vector3DNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, Vector3DNatives::kMethods, std::size(Vector3DNatives::kMethods));
}

PLClass* MakeVector3DClass(PLClass* classClass, const char16_t* name) { return new PLVector3DClass(classClass, name); }

}  // namespace Palimor

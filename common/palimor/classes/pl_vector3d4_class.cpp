// The class "Vector3D4".
#include "common/palimor/classes/pl_vector3d4_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/pl_member_table.h"

namespace Palimor {

// Builds the four-float vector on top of the three-float one. Initialize looks up Vector3D by name
// and makes it the base, which supplies x, y and z; DefineMembers then drops the inherited
// arithmetic, adds w and registers four-float instances of the shared templates. Methods that are
// not replaced stay those of the base.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVector3D4Class, "Palimor::PLVector3D4Class", PLStructuredPointerClass)

namespace Vector3D4Natives {

using namespace Structure3D;
using Kind = PLNativeMethodKind;

// Traits for the Structure3D templates, which take the class name and the number of floats from
// here.
struct Vector3D4 {
  static constexpr const char16_t* kName = u"Vector3D4";
  static constexpr size_t kFloats = 4;
};

// Inherited methods whose four-float forms take their place, so that a
// Vector3D argument never falls through to the three-float form.
constexpr const char16_t* kReplaced[] = {u"copy", u"add", u"sub", u"clone", u"mul", u"div"};

// Only w is listed, as the other three floats come from the base. The null entry ends the list,
// for no count is passed along with it.
constexpr const char16_t* kMembers[] = {u"w", nullptr};

constexpr PLNativeConstructor kConstructors[] = {
    {u"double x, double y, double z, double w", &ConstructFloats<Vector3D4>}};

const PLNativeMethod kMethods[] = {
    {u"clone", u"Vector3D4", nullptr, &Clone<Vector3D4>, Kind::constMethod, nullptr},
    {u"copy", u"Vector3D4", u"Vector3D4 src", &Copy<Vector3D4>, Kind::method, nullptr},
    {u"add", u"Vector3D4", u"Vector3D4 v", &AddOrSubtract<Vector3D4, false>, Kind::method, nullptr},
    {u"sub", u"Vector3D4", u"Vector3D4 v", &AddOrSubtract<Vector3D4, true>, Kind::method, nullptr},
    {u"mul", u"Vector3D4", u"double s", &Scale<Vector3D4, Scaling::multiply>, Kind::method, nullptr},
    {u"div", u"Vector3D4", u"double s", &Scale<Vector3D4, Scaling::divide>, Kind::method, nullptr},
};

}  // namespace Vector3D4Natives

void PLVector3D4Class::Initialize(PLContext* context) {
  // The structure form of SetBaseClass takes the base's members and size.
  PLClass* base = context->FindClass(u"Vector3D");
  // A base that is already set is kept, and a failed lookup leaves the base unset without stopping
  // the initialization.
  if (GetBaseClass() == nullptr && base != nullptr) {
    SetBaseClass(context, base);
  }
  InitializeWithBase(context, context->GetBuiltins().pStructure);
}

void PLVector3D4Class::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  // Removal has to come before DefineNativeMethods, which registers the same six names again; in
  // the reverse order the new forms would be the ones removed.
  for (const char16_t* name : Vector3D4Natives::kReplaced) {
    RemoveFunction(context, name);
  }
  Structure3D::DefineFloatMembers(context, this, Vector3D4Natives::kMembers, 0);
  DefineNativeConstructors(context, this, Vector3D4Natives::kConstructors, std::size(Vector3D4Natives::kConstructors),
                           false);
  DefineNativeMethods(context, this, Vector3D4Natives::kMethods, std::size(Vector3D4Natives::kMethods));
}

PLClass* MakeVector3D4Class(PLClass* classClass, const char16_t* name) {
  return new PLVector3D4Class(classClass, name);
}

}  // namespace Palimor

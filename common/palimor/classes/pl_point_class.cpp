// The structure class "Point".
#include "common/palimor/classes/pl_point_class.h"

#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

// Builds the script structure Point from two tables, one of int members and one of constructors;
// DefineMembers registers both on the class, after the base class has defined its own members.
VKL_IMPLEMENT_RUNTIME_CLASS(PLPointClass, "Palimor::PLPointClass", PLStructuredPointerClass)

namespace PointNatives {

constexpr Structure2D::MemberRow kMembers[] = {
    {u"x", PLBuiltinClasses::primitiveInt, 0.0},
    {u"y", PLBuiltinClasses::primitiveInt, 0.0},
};

// The 2 is the number of integers taken from the arguments. It has to agree with the rows of
// kMembers and the parameter text in kConstructors, so a change to one needs the other two
// changed.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Structure2D::ConstructIntegers(context, self, args, count, u"Point", 2);
}

constexpr PLNativeConstructor kConstructors[] = {{u"int x, int y", &Construct}};

}  // namespace PointNatives

void PLPointClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, PointNatives::kMembers, std::size(PointNatives::kMembers));
  DefineNativeConstructors(context, this, PointNatives::kConstructors, std::size(PointNatives::kConstructors), false);
}

PLClass* MakePointClass(PLClass* classClass, const char16_t* name) { return new PLPointClass(classClass, name); }

}  // namespace Palimor

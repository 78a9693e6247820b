// The structure class "Size".
#include "common/palimor/classes/pl_size_class.h"

#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

// Defines a two-integer structure for scripts, with a two-argument constructor and an emptiness
// test. The member table fixes names and order, and the natives reach the values through the
// shared 2D structure helpers.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSizeClass, "Palimor::PLSizeClass", PLStructuredPointerClass)

namespace SizeNatives {

// Keep w before h: the order gives the layout that has to match the engine's structure.
constexpr Structure2D::MemberRow kMembers[] = {
    {u"w", PLBuiltinClasses::primitiveInt, 0.0},
    {u"h", PLBuiltinClasses::primitiveInt, 0.0},
};

// The first argument goes to w, the second to h.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Structure2D::ConstructIntegers(context, self, args, count, u"Size", 2);
}

constexpr PLNativeConstructor kConstructors[] = {{u"int x, int y", &Construct}};

const PLNativeMethod kMethods[] = {
    {u"isEmpty", u"boolean", u"", &PLSizeClass::IsEmpty, PLNativeMethodKind::constMethod, nullptr},
};

}  // namespace SizeNatives

PLObject* PLSizeClass::IsEmpty(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // Any nonzero w settles the answer, so (3, 0) and (-1, 0) are not empty. With w at 0, h decides:
  // (0, 5) gives false and (0, 0) gives true.
  if (Structure2D::GetIntegerMember(context, self, u"w") != 0) {
    return context->NewBoolean(false);
  }
  return context->NewBoolean(Structure2D::GetIntegerMember(context, self, u"h") == 0);
}

void PLSizeClass::DefineMembers(PLContext* context) {
  // The base class members go in first, before this structure's own.
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, SizeNatives::kMembers, std::size(SizeNatives::kMembers));
  DefineNativeConstructors(context, this, SizeNatives::kConstructors, std::size(SizeNatives::kConstructors), false);
  DefineNativeMethods(context, this, SizeNatives::kMethods, std::size(SizeNatives::kMethods));
}

PLClass* MakeSizeClass(PLClass* classClass, const char16_t* name) { return new PLSizeClass(classClass, name); }

}  // namespace Palimor

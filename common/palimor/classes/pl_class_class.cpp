// The class "Class".
#include "common/palimor/classes/pl_class_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Gives class objects the script method getName, a native function that reads the name from the
// class object it is called on.
VKL_IMPLEMENT_RUNTIME_CLASS(PLClassClass, "Palimor::PLClassClass", PLClass)

namespace {

PLObject* ClassGetName(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // self may be a reference to a class, so the check and the cast both work on the dereferenced
  // target. The typeClass code is what makes the static_cast below valid; a null or any other
  // object raises an error instead.
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != typeClass) {
    return RaiseNative(context, u"Class.getName 関数の this が Class ではありません");
  }
  const SSystem::SString& name = static_cast<PLClass*>(target)->GetNameString();
  return context->NewString(name.GetString(), static_cast<int>(name.GetLength()));
}

const PLNativeMethod kClassMethods[] = {
    {u"getName", u"String", nullptr, &ClassGetName, PLNativeMethodKind::method, nullptr},
};

}  // namespace

void PLClassClass::DefineMembers(PLContext* context) {
  // The array size is taken from kClassMethods itself, so a new row is registered without a change
  // here.
  DefineNativeMethods(context, this, kClassMethods, std::size(kClassMethods));
}

PLClass* MakeClassClass(PLClass* classClass, const char16_t* name) { return new PLClassClass(classClass, name); }

}  // namespace Palimor

// The class "NativeObject".
#include "common/palimor/classes/pl_native_object_class.h"

#include <iterator>

#include "common/palimor/classes/pl_handed_out_addresses.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"

namespace Palimor {

// Supplies what script objects over engine objects have in common: giving up the engine object,
// telling its address and testing the object against a class. Each callback first follows `this`
// to the real native object. When there is none, dispose does nothing and the others answer 0 or
// null, so none of the three raises here.
VKL_IMPLEMENT_RUNTIME_CLASS(RNativeObjectClass, "Palimor::RNativeObjectClass", PLClass)

namespace {

// References are followed before the type test, because the cast must see the object itself and
// not a reference to it.
PLNativeObject* AsNativeObject(PLObject* self) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  return target != nullptr ? static_cast<PLNativeObject*>(target->DynamicCast(&PLNativeObject::m_RuntimeClass))
                           : nullptr;
}

PLObject* NativeDispose(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = AsNativeObject(self)) {
    // The engine object is released first, while the script objects it may be tied to are still
    // referenced.
    native->ReleaseNativeObject();
    native->ReleaseReferencedObjects(context);
  }
  return nullptr;
}

PLObject* NativePointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLNativeObject* native = AsNativeObject(self);
  SSystem::SObject* engineObject = native != nullptr ? native->GetEngineObject() : nullptr;
  // The address is noted before the script receives it as a number; without an engine object that
  // number is 0.
  NoteHandedOutAddress(context, engineObject);
  return context->NewInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(engineObject)), integerInt64);
}

// This object when it is an instance of the class, else null.
PLObject* NativeQuery(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLNativeObject* native = AsNativeObject(self);
  PLObject* type = PLArguments(args, count).GetObject(0);
  // The type code must be checked before the static_cast below, which itself checks nothing.
  if (native == nullptr || type == nullptr || type->GetTypeCode() != typeClass) {
    return nullptr;
  }
  // The result carries a reference of its own, as the caller releases it separately from `this`.
  return PLObject::Retain(native->IsInstanceOf(static_cast<PLClass*>(type)));
}

using Kind = PLNativeMethodKind;

const PLNativeMethod kNativeObjectMethods[] = {
    {u"dispose", nullptr, nullptr, &NativeDispose, Kind::method, nullptr},
    {u"getNativePointer", u"long", nullptr, &NativePointer, Kind::constMethod, nullptr},
    {u"queryObject", u"NativeObject", u"Class cls", &NativeQuery, Kind::constMethod, nullptr},
};

}  // namespace

void RNativeObjectClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLNativeObject(this));
  DefineNativeMethods(context, this, kNativeObjectMethods, std::size(kNativeObjectMethods));
}

PLClass* MakeNativeObjectClass(PLClass* classClass, const char16_t* name) {
  return new RNativeObjectClass(classClass, name);
}

}  // namespace Palimor

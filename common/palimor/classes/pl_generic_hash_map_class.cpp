// "HashMap<T>" classes.
#include "common/palimor/classes/pl_generic_hash_map_class.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include <iterator>

#include "common/palimor/pl_native_class.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLGenericHashMapClass, "Palimor::PLGenericHashMapClass", PLDynamicObjectClass)

namespace {

// The value class comes from the class of `this`.
PLObject* ConstructTyped(PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  void* map = target != nullptr ? target->DynamicCast(&PLDynamicObject::m_RuntimeClass) : nullptr;
  void* type = map != nullptr && target->GetClass() != nullptr
                   ? target->GetClass()->DynamicCast(&PLGenericHashMapClass::m_RuntimeClass)
                   : nullptr;
  if (type != nullptr) {
    static_cast<PLDynamicObject*>(map)->SetValueClassSetting(static_cast<PLGenericHashMapClass*>(type)->GetElementValueClass());
  }
  return nullptr;
}

}  // namespace

PLGenericHashMapClass::PLGenericHashMapClass(PLClass* classClass, const char16_t* name, PLClass* valueClass)
    : PLDynamicObjectClass(classClass, name), m_pValueClass(static_cast<PLClass*>(Retain(valueClass))) {}

PLGenericHashMapClass::~PLGenericHashMapClass() { PLObject::Release(m_pValueClass); }

void PLGenericHashMapClass::DefineMembers(PLContext* context) {
  for (const char16_t* name : {u"remove", u"get", u"put"}) {
    RemoveFunction(context, name);
  }
  SSystem::SString type = m_pValueClass != nullptr ? m_pValueClass->GetQualifiedName() : SSystem::SString(u"Object");
  SSystem::SString putArguments = SSystem::SString(u"String key, ") + type + u" obj";
  const PLNativeMethod rows[] = {
      {u"<init>", nullptr, u"", &ConstructTyped, PLNativeMethodKind::method, nullptr},
      {u"remove", type.GetString(), u"String key", &PLDynamicObjectClass::Remove, PLNativeMethodKind::method, nullptr},
      {u"get", type.GetString(), u"String key", &PLDynamicObjectClass::Get, PLNativeMethodKind::constMethod, nullptr},
      {u"put", type.GetString(), putArguments.GetString(), &PLDynamicObjectClass::Put, PLNativeMethodKind::method,
       nullptr},
  };
  DefineNativeMethods(context, this, rows, std::size(rows));
}

void PLGenericHashMapClass::ReleaseMembers() {
  PLDynamicObjectClass::ReleaseMembers();
  PLClass* valueClass = m_pValueClass;
  m_pValueClass = nullptr;
  PLObject::Release(valueClass);
}

}  // namespace Palimor

// Array classes.
#include "common/palimor/classes/pl_generic_array_class.h"

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLGenericArrayClass, "Palimor::PLGenericArrayClass", PLClass)

namespace {

PLArray* AsArray(PLObject* object) {
  return object != nullptr && object->GetTypeCode() == typeArray ? static_cast<PLArray*>(object) : nullptr;
}

bool HoldsElementsOf(const PLArray* array, const PLClass* elementClass) {
  return elementClass == nullptr ||
         (array->GetElementClass() != nullptr && array->GetElementClass()->IsDerivedFrom(elementClass));
}

}  // namespace

PLGenericArrayClass::PLGenericArrayClass(PLClass* classClass, const char16_t* name, PLClass* elementClass)
    : PLClass(classClass, name), m_pElementClass(static_cast<PLClass*>(Retain(elementClass))) {}

PLGenericArrayClass::~PLGenericArrayClass() { PLObject::Release(m_pElementClass); }

PLObject* PLGenericArrayClass::NewInstance(PLContext* context, PLObject*) {
  return context->NewArray(PLArray::kUnlimited, m_pElementClass);
}

bool PLGenericArrayClass::IsInstance(PLObject* object, int) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return true;
  }
  PLArray* array = AsArray(target);
  return array != nullptr && HoldsElementsOf(array, m_pElementClass);
}

PLObject* PLGenericArrayClass::CastObject(PLContext* context, PLObject* object, int flag) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return context->NewPointer(nullptr, this);
  }
  PLArray* array = AsArray(target);
  if (array == nullptr) {
    return nullptr;
  }
  if (HoldsElementsOf(array, m_pElementClass)) {
    return Retain(array);
  }
  return flag == 1 ? ConvertElements(context, array) : nullptr;
}

PLObject* PLGenericArrayClass::ConvertElements(PLContext* context, PLArray* source) {
  auto* converted = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, m_pElementClass));
  const PLArray::Lent elements(*source, context);
  bool failed = false;
  for (uint32_t i = 0; i < elements.GetLength() && !failed; ++i) {
    PLObject* cast = m_pElementClass->CastObject(context, elements[i], 1);
    failed = cast == nullptr || context->HasException();
    if (cast != nullptr) {
      context->ReleaseObject(converted->SetElement(context, static_cast<int32_t>(i), cast));
    }
  }
  if (failed) {
    context->ClearException();
    context->ReleaseObject(converted);
    return nullptr;
  }
  return converted;
}

void PLGenericArrayClass::ReleaseMembers() {
  PLClass::ReleaseMembers();
  PLClass* elementClass = m_pElementClass;
  m_pElementClass = nullptr;
  PLObject::Release(elementClass);
}

}  // namespace Palimor

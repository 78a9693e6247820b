// Palimor::PLClass: classes as namespaces and types.
#include "common/palimor/pl_class.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLClass, "Palimor::PLClass", PLNamespace)

namespace {

template <class T>
void ReleaseField(PLContext* context, T*& field) {
  T* old = field;
  field = nullptr;
  ReleaseValue(context, old);
}

}  // namespace

PLClass::PLClass(PLClass* classOfClasses, const char16_t* name, uint32_t flags)
    : PLNamespace(classOfClasses, flags), m_strName(name) {
  m_nTypeCode = typeClass;
  m_nAccess = static_cast<int32_t>(flags);
}

PLClass::~PLClass() {
  if (m_listing.pMachine != nullptr) {
    PLVirtualMachine::UnlistDeclaredClass(this);
  }
  ReleaseHeld(nullptr);
  // A look-up cached for this class must not answer for a class made at
  // the same address later.
  PLVirtualMachine::NoteClassChange();
}

void PLClass::ReleaseHeld(PLContext* context) {
  ReleaseField(context, m_pTemplate);
  ReleaseField(context, m_pConstructor);
  ReleaseField(context, m_pFinalizer);
  SSystem::SPointerArray<PLClass> interfaces;
  interfaces.Swap(m_interfaces);
  for (PLClass* interface : interfaces) {
    ReleaseValue(context, interface);
  }
  ReleaseField(context, m_pBaseClass);
  ReleaseField(context, m_pArrayClass);
  ReleaseField(context, m_pHashMapClass);
}

SSystem::SString PLClass::GetQualifiedName() const {
  if (m_pOuterClass == nullptr) {
    return m_strName;
  }
  SSystem::SString name = m_pOuterClass->GetQualifiedName();
  name += u'.';
  name += m_strName;
  return name;
}

void PLClass::SetHeldByObjects(PLVirtualMachine* machine) {
  m_bHeldByObjects = 1;
  machine->NoteDeclaredClass(this);
}

void PLClass::SetTemplate(PLObject* instanceTemplate) {
  if (instanceTemplate != nullptr && instanceTemplate->HoldsClass() && instanceTemplate->GetClass() == this) {
    instanceTemplate->ForgetHeldClass();
  }
  PLObject* old = m_pTemplate;
  m_pTemplate = instanceTemplate;
  PLObject::Release(old);
}

void PLClass::SetArrayClassCache(PLClass* arrayClass) {
  PLClass* old = m_pArrayClass;
  m_pArrayClass = arrayClass;
  PLObject::Release(old);
}

void PLClass::SetHashMapClassCache(PLClass* hashMapClass) {
  PLClass* old = m_pHashMapClass;
  m_pHashMapClass = hashMapClass;
  PLObject::Release(old);
}

PLDescription* PLClass::AddDescription(PLDescription* description) {
  m_descriptions.Add(description);
  return description;
}

bool PLClass::IsDerivedFrom(const PLClass* other) const {
  if (other == this) {
    return true;
  }
  if (m_pBaseClass != nullptr && m_pBaseClass->IsDerivedFrom(other)) {
    return true;
  }
  for (const PLClass* interface : m_interfaces) {
    if (interface->IsDerivedFrom(other)) {
      return true;
    }
  }
  return false;
}

bool PLClass::IsDerivedFromName(const char16_t* name) const {
  if (name == nullptr) {
    return false;
  }
  if (SSystem::SString::Compare(m_strName.GetString(), name) == 0) {
    return true;
  }
  if (m_pBaseClass != nullptr && m_pBaseClass->IsDerivedFromName(name)) {
    return true;
  }
  for (const PLClass* interface : m_interfaces) {
    if (interface->IsDerivedFromName(name)) {
      return true;
    }
  }
  return false;
}

const char16_t* PLClass::GetTypeName() { return m_strName.GetString(); }

PLObject* PLClass::IsInstanceOfName(const char16_t* name) {
  if (name != nullptr && SSystem::SString::Compare(name, u"Class") == 0) {
    return this;
  }
  return PLObject::IsInstanceOfName(name);
}

void PLClass::Reset(PLContext* context) {
  PLNamespace::Reset(context);
  m_functions.ResetValues(context);
  ReleaseHeld(context);
  PLVirtualMachine::NoteClassChange();
}

PLObject* PLClass::GetMember(PLContext* context, const char16_t* name) {
  if (PLObject* member = PLNamespace::GetMember(context, name)) {
    return member;
  }
  if (m_pBaseClass != nullptr) {
    if (PLObject* member = m_pBaseClass->GetMember(context, name)) {
      return member;
    }
  }
  for (PLClass* interface : m_interfaces) {
    if (PLObject* member = interface->GetMember(context, name)) {
      return member;
    }
  }
  return nullptr;
}

PLObject* PLClass::GetMemberKeyed(PLContext* context, const char16_t* name, unsigned length, uint32_t hash) {
  if (PLObject* member = PLNamespace::GetMemberKeyed(context, name, length, hash)) {
    return member;
  }
  if (m_pBaseClass != nullptr) {
    if (PLObject* member = m_pBaseClass->GetMemberKeyed(context, name, length, hash)) {
      return member;
    }
  }
  for (PLClass* interface : m_interfaces) {
    if (PLObject* member = interface->GetMemberKeyed(context, name, length, hash)) {
      return member;
    }
  }
  return nullptr;
}

PLObject* PLClass::CreateMember(PLContext* context, const char16_t* name, PLObject* value) {
  if (value != nullptr && value->GetTypeCode() == typeClass && m_members.FindEntry(name) == nullptr) {
    static_cast<PLClass*>(value)->m_pOuterClass = this;
  }
  return PLGenericObject::CreateMember(context, name, value);
}

void PLClass::SetBaseClass(PLContext* context, PLClass* base) {
  if (m_pBaseClass != nullptr) {
    Raise(context, u"クラスの多重派生は出来ません");
    return;
  }
  if (base == nullptr || base->IsDerivedFrom(this) || IsDerivedFrom(base)) {
    Raise(context, u"派生元クラスが循環しています");
    return;
  }
  if (!base->IsDefined()) {
    Raise(context, u"派生元クラスが未定義です");
    return;
  }
  m_pBaseClass = static_cast<PLClass*>(Retain(base));
  PLVirtualMachine::NoteClassChange();
  SetTemplate(nullptr);
  if (PLObject* baseTemplate = base->m_pTemplate) {
    PLObject* copy = baseTemplate->Clone(context);
    if (copy != nullptr) {
      copy->SetClass(this);
      // Private fields of the base are carried but never shown here.
      for (int32_t i = 0; i < copy->GetElementCount(); ++i) {
        PLObject* element = copy->GetElement(context, i);
        if (element != nullptr && element->GetAccess() == accessPrivate) {
          element->SetModifiers((element->GetModifiers() & ~modifierAccessMask) | accessHidden);
        }
        ReleaseValue(context, element);
      }
    }
    SetTemplate(copy);
  }
  m_functions.CopyDeep(context, base->m_functions);
  for (int32_t i = 0; i < m_functions.GetCount(); ++i) {
    PLObject* function = m_functions.GetAt(i)->m_pValue;
    if (function != nullptr && function->GetTypeCode() == typeFunction) {
      static_cast<PLFunctionObject*>(function)->SetOwnerClass(this);
    }
  }
  ReleaseField(context, m_pConstructor);
  ReleaseField(context, m_pFinalizer);
  m_pConstructor = static_cast<PLFunctionObject*>(Retain(m_functions.FindValue(u"<init>")));
  m_pFinalizer = static_cast<PLFunctionObject*>(Retain(m_functions.FindValue(u"finalize")));
  PLVirtualMachine::NoteClassChange();
}

namespace {

bool IsSpecialFunction(const char16_t* name, const char16_t* special) {
  return SSystem::SString::Compare(name, special) == 0;
}

}  // namespace

void PLClass::SetFunction(PLContext* context, const char16_t* name, PLFunctionObject* function) {
  function->SetName(name);
  function->SetOwnerClass(this);
  if (IsSpecialFunction(name, u"<init>")) {
    ReleaseField(context, m_pConstructor);
    m_pConstructor = static_cast<PLFunctionObject*>(Retain(function));
  } else if (IsSpecialFunction(name, u"finalize")) {
    ReleaseField(context, m_pFinalizer);
    m_pFinalizer = static_cast<PLFunctionObject*>(Retain(function));
  }
  ReleaseValue(context, m_functions.Set(context, name, function));
  PLVirtualMachine::NoteClassChange();
}

void PLClass::RemoveFunction(PLContext* context, const char16_t* name) {
  int32_t index = m_functions.Find(name);
  if (index < 0) {
    return;
  }
  ReleaseValue(context, m_functions.RemoveAt(index));
  PLVirtualMachine::NoteClassChange();
}

int32_t PLClass::AddFunction(PLContext* context, const char16_t* name, PLFunctionPrototype* prototype, bool replace) {
  PLObject* entry = m_functions.FindValue(name);
  PLFunctionObject* function;
  if (entry != nullptr && entry->GetTypeCode() == typeFunction) {
    function = static_cast<PLFunctionObject*>(Retain(entry));
  } else {
    function = new PLFunctionObject(context->GetBuiltins().pFunction);
    function->SetName(name);
    function->SetOwnerClass(this);
    ReleaseValue(context, m_functions.Set(context, name, Retain(function)));
  }
  int32_t index = function->AddPrototype(prototype, replace);
  PLVirtualMachine::NoteClassChange();
  if (IsSpecialFunction(name, u"<init>") && m_pConstructor != function) {
    ReleaseField(context, m_pConstructor);
    m_pConstructor = static_cast<PLFunctionObject*>(Retain(function));
  } else if (IsSpecialFunction(name, u"finalize") && m_pFinalizer != function) {
    ReleaseField(context, m_pFinalizer);
    m_pFinalizer = static_cast<PLFunctionObject*>(Retain(function));
  }
  ReleaseValue(context, function);
  return index;
}

void PLClass::Initialize(PLContext* context) { InitializeWithBase(context, context->GetBuiltins().pObject); }

void PLClass::InitializeWithBase(PLContext* context, PLClass* base) {
  if (m_pBaseClass == nullptr && base != nullptr && base != this) {
    SetBaseClass(context, base);
  }
  DefineMembers(context);
  m_bDefined = 1;
}

void PLClass::DefineMembers(PLContext*) {}
void PLClass::CompleteDefinition(PLContext*) {}
bool PLClass::AcceptsEngineObject(VKLObject*) { return false; }

PLObject* PLClass::NewInstance(PLContext* context, PLObject* arguments) {
  PLObject* instance = m_pTemplate != nullptr ? m_pTemplate->Clone(context) : new PLDynamicObject(this, typeDynamicObject);
  if (instance == nullptr || m_pConstructor == nullptr) {
    return instance;
  }
  int matched = 0;
  PLObject* result = context->CallFunctionWithArray(m_pConstructor, instance, arguments, true, &matched);
  if (!matched && arguments != nullptr && arguments->GetElementCount() > 0 && !context->HasException()) {
    context->RaiseException(u"構築関数の呼び出しで引数がプロトタイプに一致しません");
  }
  if (result != nullptr) {
    context->ReleaseObject(instance);
    return result;
  }
  return instance;
}

PLObject* PLClass::NewDefaultInstance(PLContext* context) { return context->NewPointer(nullptr, this); }

bool PLClass::IsInstance(PLObject* object, int) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return true;
  }
  PLClass* type = target->GetClass();
  return type != nullptr && type->IsDerivedFrom(this);
}

PLObject* PLClass::CastObject(PLContext* context, PLObject* object, int) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return NewDefaultInstance(context);
  }
  PLClass* type = target->GetClass();
  return type != nullptr && type->IsDerivedFrom(this) ? Retain(target) : nullptr;
}

void PLClass::ReleaseMembers() {
  for (PLMemberTable* table : {&m_members, &m_functions}) {
    for (int32_t i = 0; i < table->GetCount(); ++i) {
      PLObject* value = table->GetAt(i)->m_pValue;
      if (value != nullptr && value->GetTypeCode() == typeFunction) {
        static_cast<PLFunctionObject*>(value)->ReleaseCapturedScopes();
      }
    }
  }
  m_functions.Clear();
  PLVirtualMachine::NoteClassChange();
  ReleaseHeld(nullptr);
  ReleaseLinks(nullptr);
}

void PLClass::ReleaseDeclaration() {
  ReleaseMembers();
  m_members.Clear();
}

}  // namespace Palimor

// Palimor::PLClass: classes as namespaces and types.
#include "common/palimor/pl_class.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Builds script classes and makes their instances. Initialisation first copies the base's template
// and functions into the class, then lets the class's own definitions override them; members are
// instead looked up through the base and interfaces at each call. NewInstance clones the template
// and runs the constructor on the clone. One lock guards the function table and the list of
// replaced functions, where a replaced function stays alive until the class releases its
// functions. Changes of base or functions end with NoteClassChange, so that cached look-ups stop
// answering.
VKL_IMPLEMENT_RUNTIME_CLASS(PLClass, "Palimor::PLClass", PLNamespace)

namespace {

// Fields read by other threads (the constructor, the finalizer) change in
// one exchange.
template <class T>
void ReleaseField(PLContext* context, T*& field) {
  // The field reads null before the value is released, so a second caller finds nothing left to
  // release.
  ReleaseValue(context, __atomic_exchange_n(&field, nullptr, __ATOMIC_ACQ_REL));
}

// The field gets a reference of its own, beside the table's. The new function is retained before
// the old one is released, so storing the function already held cannot end it.
void HoldFunction(PLContext* context, PLFunctionObject*& field, PLFunctionObject* function) {
  PLObject::Retain(function);
  ReleaseValue(context, __atomic_exchange_n(&field, function, __ATOMIC_ACQ_REL));
}

}  // namespace

PLClass::PLClass(PLClass* classOfClasses, const char16_t* name, uint32_t flags)
    : PLNamespace(classOfClasses, flags), m_strName(name) {
  // CreateMember tests this code before it casts a value to PLClass.
  m_nTypeCode = typeClass;
  m_nAccess = static_cast<int32_t>(flags);
}

PLClass::~PLClass() {
  if (m_listing.pMachine != nullptr) {
    PLVirtualMachine::UnlistDeclaredClass(this);
  }
  ReleaseHeld(nullptr);
  for (PLObject* value : m_replacedFunctions) {
    PLObject::Release(value);
  }
  // A look-up cached for this class must not answer for a class made at
  // the same address later.
  PLVirtualMachine::NoteClassChange();
}

// Each field is emptied before its value is released, and the interfaces move to a local array
// first, so code run by a release never meets a half-released entry. A repeated call releases
// nothing twice.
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

// Walks outwards through the enclosing classes: C created in B, itself created in A, gives
// "A.B.C".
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

// Takes over the caller's reference to the template.
void PLClass::SetTemplate(PLObject* instanceTemplate) {
  // The class owns its template; a template that also held the class would make a cycle, and
  // neither would end.
  if (instanceTemplate != nullptr && instanceTemplate->HoldsClass() && instanceTemplate->GetClass() == this) {
    instanceTemplate->ForgetHeldClass();
  }
  // The new template is in place before the old one is released, so the field never points at an
  // object that is going away.
  PLObject* old = m_pTemplate;
  m_pTemplate = instanceTemplate;
  PLObject::Release(old);
}

// Takes over the caller's reference, as SetTemplate does.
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

// A class counts as derived from itself. The search goes up the base chain first, then through the
// interfaces and their own bases.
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

// Compares the plain name, not the qualified one: A.Item and B.Item both answer to "Item".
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
  ReleaseFunctions(context, true);
  ReleaseHeld(context);
  PLVirtualMachine::NoteClassChange();
}

// Both containers are emptied under the lock but released after it, so a release that comes back
// into this class does not find the lock held.
void PLClass::ReleaseFunctions(PLContext* context, bool reset) {
  PLMemberTable functions;
  SSystem::SPointerArray<PLObject> replaced;
  {
    PLShortLock::Scope lock(m_functionsLock);
    functions.Swap(m_functions);
    replaced.Swap(m_replacedFunctions);
  }
  if (reset) {
    functions.ResetValues(context);
  } else {
    for (int32_t i = 0; i < functions.GetCount(); ++i) {
      PLObject* value = functions.GetAt(i)->m_pValue;
      if (value != nullptr && value->GetTypeCode() == typeFunction) {
        // A function can be kept alive by a scope it captured that refers back to it. Letting go
        // of the scopes breaks that cycle, so that clearing the table can end the function.
        static_cast<PLFunctionObject*>(value)->ReleaseCapturedScopes();
      }
    }
    functions.Clear();
  }
  for (PLObject* value : replaced) {
    if (!reset && value->GetTypeCode() == typeFunction) {
      static_cast<PLFunctionObject*>(value)->ReleaseCapturedScopes();
    }
    ReleaseValue(context, value);
  }
}

// The values are handed out without references. They outlive the lock because a function replaced
// or removed later moves to m_replacedFunctions instead of being released.
void PLClass::ListFunctions(SSystem::SObjectArray<SSystem::SString>& names, SSystem::SPointerArray<PLObject>& values) {
  PLShortLock::Scope lock(m_functionsLock);
  m_functions.SortForOwner();
  PLMemberTable::Entry* const* entries = m_functions.GetOrderedEntries();
  for (int32_t i = 0; i < m_functions.GetCount(); ++i) {
    names.Add(new SSystem::SString(entries[i]->m_strName));
    values.Add(entries[i]->m_pValue);
  }
}

// Takes over the caller's reference to function. A former function of that name is kept, not
// released, since a caller may still hold its bare pointer from ListFunctions.
void PLClass::StoreFunction(const char16_t* name, PLObject* function) {
  PLShortLock::Scope lock(m_functionsLock);
  PLMemberTable::Entry* entry = m_functions.FindEntry(name);
  if (entry == nullptr) {
    m_functions.Insert(name, function);
    return;
  }
  if (entry->m_pValue != nullptr) {
    m_replacedFunctions.Add(entry->m_pValue);
  }
  entry->m_pValue = function;
  // The value was written straight into the entry, past Insert, so the table has to be told.
  m_functions.NoteChange();
}

// The lock is for m_replacedFunctions; the table belongs to the caller.
void PLClass::KeepReplaced(PLMemberTable& table) {
  PLShortLock::Scope lock(m_functionsLock);
  table.MoveValuesTo(m_replacedFunctions);
}

// The first hit wins in the order own members, base, interfaces, so a member here hides one of the
// same name in the base.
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

// Same order as GetMember, with the name's length and hash handed on unchanged, so the chain does
// not work them out again.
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
  // Tested before the insert, as the name would be found afterwards in any case. A name already
  // taken leaves the value's outer class as it was.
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
  // Both directions are tested: a base derived from this class would close a loop, and a base this
  // class already reaches through an interface is refused too.
  if (base == nullptr || base->IsDerivedFrom(this) || IsDerivedFrom(base)) {
    Raise(context, u"派生元クラスが循環しています");
    return;
  }
  // Template and functions are copied once, here. A base still being defined would pass on an
  // incomplete set, and what it gains later does not reach this class.
  if (!base->IsDefined()) {
    Raise(context, u"派生元クラスが未定義です");
    return;
  }
  m_pBaseClass = static_cast<PLClass*>(Retain(base));
  PLVirtualMachine::NoteClassChange();
  // Cleared first, so a base without a template, or a clone that fails, leaves none; NewInstance
  // then starts from a plain PLDynamicObject.
  SetTemplate(nullptr);
  if (PLObject* baseTemplate = base->m_pTemplate) {
    PLObject* copy = baseTemplate->Clone(context);
    if (copy != nullptr) {
      copy->SetClass(this);
      // Private fields of the base are carried but never shown here.
      for (int32_t i = 0; i < copy->GetElementCount(); ++i) {
        PLObject* element = copy->GetElement(context, i);
        if (element != nullptr && element->GetAccess() == accessPrivate) {
          // Clearing the access bits first leaves the other modifiers as they were and sets hidden
          // as the sole access value.
          element->SetModifiers((element->GetModifiers() & ~modifierAccessMask) | accessHidden);
        }
        ReleaseValue(context, element);
      }
    }
    SetTemplate(copy);
  }
  // The copies are made outside the locks (a copy may call into values),
  // then take the table's place at once.
  SSystem::SObjectArray<SSystem::SString> names;
  SSystem::SPointerArray<PLObject> values;
  base->ListFunctions(names, values);
  PLMemberTable copied;
  for (unsigned i = 0; i < values.GetLength(); ++i) {
    PLObject* copy = values[i] != nullptr ? values[i]->CloneDeep(context) : nullptr;
    if (copy != nullptr) {
      copy->SetModifiers(values[i]->GetModifiers());
      if (copy->GetTypeCode() == typeFunction) {
        static_cast<PLFunctionObject*>(copy)->SetOwnerClass(this);
      }
    }
    copied.Insert(names[i]->GetString(), copy, static_cast<int>(names[i]->GetLength()));
  }
  {
    PLShortLock::Scope lock(m_functionsLock);
    m_functions.Swap(copied);
  }
  // After the swap this table holds the functions the class had before; they join the replaced
  // ones because callers may still be using them.
  KeepReplaced(copied);
  // Looked up in the new table, so an inherited constructor is this class's own copy, not the
  // base's function.
  HoldFunction(context, m_pConstructor, static_cast<PLFunctionObject*>(FindFunction(u"<init>")));
  HoldFunction(context, m_pFinalizer, static_cast<PLFunctionObject*>(FindFunction(u"finalize")));
  PLVirtualMachine::NoteClassChange();
}

namespace {

bool IsSpecialFunction(const char16_t* name, const char16_t* special) {
  return SSystem::SString::Compare(name, special) == 0;
}

}  // namespace

// The table takes over the caller's reference; for "<init>" and "finalize" HoldFunction adds
// another for the field.
void PLClass::SetFunction(PLContext* context, const char16_t* name, PLFunctionObject* function) {
  function->SetName(name);
  function->SetOwnerClass(this);
  if (IsSpecialFunction(name, u"<init>")) {
    HoldFunction(context, m_pConstructor, function);
  } else if (IsSpecialFunction(name, u"finalize")) {
    HoldFunction(context, m_pFinalizer, function);
  }
  StoreFunction(name, function);
  PLVirtualMachine::NoteClassChange();
}

void PLClass::RemoveFunction(PLContext*, const char16_t* name) {
  {
    PLShortLock::Scope lock(m_functionsLock);
    PLMemberTable::Entry* entry = m_functions.FindEntry(name);
    if (entry == nullptr) {
      return;
    }
    if (PLObject* value = m_functions.RemoveEntry(entry)) {
      m_replacedFunctions.Add(value);
    }
  }
  PLVirtualMachine::NoteClassChange();
}

// Adds one overload. A name already in the table gets the prototype on its existing function
// object, so overloads share one object; otherwise a new function is made.
int32_t PLClass::AddFunction(PLContext* context, const char16_t* name, PLFunctionPrototype* prototype, bool replace) {
  PLFunctionObject* function = nullptr;
  {
    PLShortLock::Scope lock(m_functionsLock);
    PLObject* entry = m_functions.FindValue(name);
    if (entry != nullptr && entry->GetTypeCode() == typeFunction) {
      // Retained under the lock, so the function stays alive once other threads can change the
      // table again.
      function = static_cast<PLFunctionObject*>(Retain(entry));
    }
  }
  const bool fresh = function == nullptr;
  if (fresh) {
    function = new PLFunctionObject(context->GetBuiltins().pFunction);
    function->SetName(name);
    function->SetOwnerClass(this);
  }
  int32_t index = function->AddPrototype(prototype, replace);
  // A new function enters the table with its overload, so no call finds it
  // empty.
  if (fresh) {
    StoreFunction(name, Retain(function));
  }
  // A further overload of the same constructor finds its function already in the field and leaves
  // it alone.
  if (IsSpecialFunction(name, u"<init>") && GetConstructor() != function) {
    HoldFunction(context, m_pConstructor, function);
  } else if (IsSpecialFunction(name, u"finalize") && GetFinalizer() != function) {
    HoldFunction(context, m_pFinalizer, function);
  }
  PLVirtualMachine::NoteClassChange();
  // Drops the local reference, taken from the table or by new; the table and the field keep their
  // own.
  ReleaseValue(context, function);
  return index;
}

void PLClass::Initialize(PLContext* context) { InitializeWithBase(context, context->GetBuiltins().pObject); }

void PLClass::InitializeWithBase(PLContext* context, PLClass* base) {
  // The root class arrives here with itself as base, since Initialize passes the built-in Object,
  // and so stays without one.
  if (m_pBaseClass == nullptr && base != nullptr && base != this) {
    SetBaseClass(context, base);
  }
  // Runs after the base is set, because SetBaseClass replaces the whole function table and the
  // template; definitions made earlier would be lost.
  DefineMembers(context);
  // Set last: SetBaseClass refuses a base until this is set.
  m_bDefined = 1;
}

// Hook for built-in classes such as PLArrayBufferClass; a class without native members needs none.
void PLClass::DefineMembers(PLContext*) {}
void PLClass::CompleteDefinition(PLContext*) {}
bool PLClass::AcceptsEngineObject(VKLObject*) { return false; }

PLObject* PLClass::NewInstance(PLContext* context, PLObject* arguments) {
  PLObject* instance = m_pTemplate != nullptr ? m_pTemplate->Clone(context) : new PLDynamicObject(this, typeDynamicObject);
  PLFunctionObject* constructor = GetConstructor();
  // Without a constructor the arguments are ignored and the bare instance is returned.
  if (instance == nullptr || constructor == nullptr) {
    return instance;
  }
  int matched = 0;
  PLObject* result = context->CallFunctionWithArray(constructor, instance, arguments, true, &matched);
  // Raised just for arguments that no overload accepts. With no arguments an unmatched constructor
  // is passed over, and an exception already pending is not covered by this one.
  if (!matched && arguments != nullptr && arguments->GetElementCount() > 0 && !context->HasException()) {
    context->RaiseException(u"構築関数の呼び出しで引数がプロトタイプに一致しません");
  }
  // A constructor that returns an object replaces the instance; null, the usual answer, keeps it.
  if (result != nullptr) {
    context->ReleaseObject(instance);
    return result;
  }
  return instance;
}

PLObject* PLClass::NewDefaultInstance(PLContext* context) { return context->NewPointer(nullptr, this); }

// Null, or a reference to nothing, counts as an instance of every class, in line with CastObject,
// which turns it into a null pointer of this class.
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
  // The caller gets a reference of its own to the dereferenced object, or null when the class does
  // not fit; nothing is raised here.
  return type != nullptr && type->IsDerivedFrom(this) ? Retain(target) : nullptr;
}

// Breaks the cycles that run through a class: scopes captured by its functions, then the
// functions, then template, base and interfaces. The member entries themselves stay in the table.
void PLClass::ReleaseMembers() {
  for (int32_t i = 0; i < m_members.GetCount(); ++i) {
    PLObject* value = m_members.GetAt(i)->m_pValue;
    if (value != nullptr && value->GetTypeCode() == typeFunction) {
      static_cast<PLFunctionObject*>(value)->ReleaseCapturedScopes();
    }
  }
  ReleaseFunctions(nullptr, false);
  PLVirtualMachine::NoteClassChange();
  ReleaseHeld(nullptr);
  ReleaseLinks(nullptr);
}

void PLClass::ReleaseDeclaration() {
  ReleaseMembers();
  // Cleared after ReleaseMembers, which has to reach the member functions through this table to
  // free their scopes.
  m_members.Clear();
}

}  // namespace Palimor

// Palimor::PLObject: the base behaviour of every script value.
#include "common/palimor/pl_object.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_release.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"

namespace Palimor {

// Gives every script value its default behaviour, so that a derived class overrides only what it
// supports: conversions fail, elements and members are absent, and unsupported operators or member
// changes raise an exception and answer null. It also handles the end of objects: the last
// reference dropped leads to EndUnreferencedObject, and an object whose class is marked as held by
// its objects keeps a reference to that class until it is destroyed or given another. Compound
// assignments are built from the virtual operator and the virtual Assign, so they follow a class's
// overrides of those two.
VKL_IMPLEMENT_RUNTIME_CLASS(PLObject, "Palimor::PLObject", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLObject::Monitor, "Palimor::PLObject::Monitor", SSystem::SSignalEvent)

PLObject::~PLObject() {
  // No context is at hand in a destructor, so a class that loses its last reference here is ended
  // without one.
  if (m_bHoldsClass != 0) {
    DropHeldClass(nullptr);
  }
}

// m_pClass must be set and no class held yet; the constructor and SetClass see to both.
// m_bHoldsClass records that a reference was really taken, so that exactly one is dropped later,
// and none for classes that are not counted.
void PLObject::HoldScriptClass() {
  PLObject* owner = m_pClass;
  // A class's own template names it without holding it, or the two would
  // hold each other (PLClass::SetTemplate lets go of that reference).
  if (owner->m_bHeldByObjects != 0) {
    owner->AddRef();
    m_bHoldsClass = 1;
  }
}

// The count left is ignored, so nothing is ended here even at zero: use it only where another
// reference keeps the class. It is defined here because the cast needs the full PLClass, which
// pl_object.h cannot include.
void PLObject::DropRefOfClass() { static_cast<PLObject*>(m_pClass)->DropRef(); }

void PLObject::DropHeldClass(PLContext* context) {
  PLObject* owner = m_pClass;
  // Cleared before the release, so that nothing run while the class ends can drop the same
  // reference twice.
  m_bHoldsClass = 0;
  if (context != nullptr) {
    context->ReleaseObject(owner);
  } else {
    Release(owner);
  }
}

void PLObject::Release(PLObject* object) {
  // A sole reference skips the atomic decrement, so the object may reach EndUnreferencedObject
  // with its count still 1; by the other path it arrives at zero or below.
  if (object != nullptr && (object->IsSoleReference() || object->DropRef() <= 0)) {
    EndUnreferencedObject(object, nullptr);
  }
}

void PLObject::ReleaseShared(PLObject* object) {
  // Going to zero makes a later TryAddRef fail, which a count left at 1 would not.
  if (object != nullptr && object->DropRef() <= 0) {
    EndUnreferencedObject(object, nullptr);
  }
}

void PLObject::Raise(PLContext* context, const char16_t* message) {
  // Without a context there is nowhere to raise, and the message is dropped.
  if (context != nullptr) {
    context->RaiseException(message);
  }
}

void PLObject::RaiseConversion(PLContext* context, const char16_t* fallback) const {
  SSystem::SString message(m_pClass != nullptr ? m_pClass->GetName() : fallback);
  message += u" へ型変換できません";
  Raise(context, message.GetString());
}

const char16_t* PLObject::GetTypeName() { return m_pClass != nullptr ? m_pClass->GetName() : nullptr; }

PLObject* PLObject::IsInstanceOf(PLClass* type) {
  if (m_pClass == nullptr || type == nullptr) {
    return nullptr;
  }
  return m_pClass == type || m_pClass->IsDerivedFrom(type) ? this : nullptr;
}

PLObject* PLObject::IsInstanceOfName(const char16_t* name) {
  return m_pClass != nullptr && m_pClass->IsDerivedFromName(name) ? this : nullptr;
}

bool PLObject::IsInteger() { return false; }
bool PLObject::IsNumber() { return false; }
bool PLObject::IsString() { return false; }
bool PLObject::IsObject() { return true; }

bool PLObject::GetInteger(int64_t& value) {
  // The output is written on failure too, so a caller that ignores the answer reads 0, not an
  // unset variable.
  value = 0;
  return false;
}

bool PLObject::GetReal(double& value) {
  value = 0.0;
  return false;
}

bool PLObject::IsTrue() { return true; }

bool PLObject::ToString(SSystem::SString& text) {
  // The text is filled in although the answer is false; Dump goes by the answer and so writes
  // nothing for such an object.
  text = u"<abstract object>";
  return false;
}

// Equality is identity by default. Only the other side is dereferenced, so a reference that ends
// at this object equals it.
bool PLObject::Equals(PLObject* other) { return other != nullptr && other->Dereference() == this; }

void PLObject::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  SSystem::SString text;
  if (ToString(text)) {
    out.WriteText(text.GetString(), static_cast<int>(text.GetLength()), SSystem::SString::CHARSET_UTF8);
  }
}

int PLObject::SetInteger(int64_t) { return 1; }
int PLObject::SetReal(double) { return 1; }
int PLObject::SetString(const char16_t*) { return 1; }

void PLObject::Finalize(PLContext* context) {
  PLFunctionObject* finalizer = m_pClass != nullptr ? m_pClass->GetFinalizer() : nullptr;
  PLFunctionPrototype* first = finalizer != nullptr ? finalizer->GetFirstPrototype() : nullptr;
  if (first != nullptr && first->m_pfnNative != &PlaceholderNativeCallback) {
    // The finalizer runs on a live object: the reference keeps it so for the
    // call even if the script lets go of what it was given.
    AddRef();
    // The script's return value is of no use and is released at once.
    context->ReleaseObject(context->CallOverloadedFunction(finalizer, this, nullptr, 0, false, nullptr));
    // A bare DropRef, not a release: the object is already on its way out, and a count reaching
    // zero here must not end it a second time.
    DropRef();
  }
  // Reset comes last because the finalizer may still read what the object holds.
  Reset(context);
}

PLObject* PLObject::CloneDeep(PLContext* context) { return Clone(context); }

PLObject* PLObject::Dereference() { return this; }

PLClass* PLObject::GetValueClass() {
  PLObject* target = Dereference();
  // A reference that ends at nothing answers with its own class.
  return target != nullptr ? target->m_pClass : m_pClass;
}

PLObject* PLObject::GetElement(PLContext*, int32_t) { return nullptr; }
const char16_t* PLObject::GetMemberName(int32_t) { return nullptr; }

PLObject* PLObject::SetElement(PLContext* context, int32_t, PLObject* value) {
  // The callee owns the value, so it is released even though nothing is stored. No exception is
  // raised here, unlike in SetMember and CreateMember.
  context->ReleaseObject(value);
  return nullptr;
}

int32_t PLObject::GetElementCount() { return 0; }
int32_t PLObject::GetMemberCount() { return 0; }
PLObject* PLObject::GetMember(PLContext*, const char16_t*) { return nullptr; }

PLObject* PLObject::SetMember(PLContext* context, const char16_t*, PLObject* value) {
  context->ReleaseObject(value);
  Raise(context, u"メンバの変更は禁止されています");
  return nullptr;
}

PLObject* PLObject::CreateMember(PLContext* context, const char16_t*, PLObject* value) {
  context->ReleaseObject(value);
  Raise(context, u"メンバの作成は禁止されています");
  return nullptr;
}

PLObject* PLObject::DeleteMember(PLContext* context, const char16_t*) {
  Raise(context, u"メンバの削除は禁止されています");
  return nullptr;
}

namespace {

PLObject* InvokeBoundMethod(PLContext* context, PLFunctionObject* function, PLObject* self,
                            PLObject* const* args, int count) {
  return context->CallOverloadedFunction(function, self, args, count, false, nullptr);
}

}  // namespace

PLObject::MethodBinding* PLObject::GetMethod(PLContext*, const char16_t* name, MethodBinding& binding) {
  if (m_pClass == nullptr) {
    return nullptr;
  }
  PLObject* entry = m_pClass->FindFunction(name);
  // The type code makes the cast below valid; an entry of another kind is treated as no method.
  // Binding is left untouched whenever null is returned.
  if (entry == nullptr || entry->GetTypeCode() != typeFunction) {
    return nullptr;
  }
  // The table's entry is borrowed, so the reference promised to the caller is taken here.
  entry->AddRef();
  binding.pfnInvoke = &InvokeBoundMethod;
  binding.pFunction = static_cast<PLFunctionObject*>(entry);
  return &binding;
}

// Each use defines one operator that raises Text and answers null. The operand is borrowed, so it
// is not released.
#define PL_UNDEFINED_UNARY(Name, Text)            \
  PLObject* PLObject::Name(PLContext* context) {  \
    Raise(context, Text);                         \
    return nullptr;                               \
  }
#define PL_UNDEFINED_BINARY(Name, Text)                            \
  PLObject* PLObject::Name(PLContext* context, PLObject*) {         \
    Raise(context, Text);                                          \
    return nullptr;                                                \
  }

PL_UNDEFINED_UNARY(UnaryPlus, u"未定義の前置 + 演算子です")
PL_UNDEFINED_UNARY(UnaryMinus, u"未定義の前置 - 演算子です")
PL_UNDEFINED_UNARY(BitNot, u"未定義の前置 ~ 演算子です")
PL_UNDEFINED_UNARY(Increment, u"未定義のインクリメント演算子です")
PL_UNDEFINED_UNARY(Decrement, u"未定義のデクリメント演算子です")
PL_UNDEFINED_BINARY(Multiply, u"未定義の * 演算子です")
PL_UNDEFINED_BINARY(Divide, u"未定義の / 演算子です")
PL_UNDEFINED_BINARY(Modulo, u"未定義の % 演算子です")
PL_UNDEFINED_BINARY(Add, u"未定義の + 演算子です")
PL_UNDEFINED_BINARY(Subtract, u"未定義の - 演算子です")
PL_UNDEFINED_BINARY(ShiftLeft, u"未定義の << 演算子です")
PL_UNDEFINED_BINARY(ShiftRight, u"未定義の >> 演算子です")
PL_UNDEFINED_BINARY(ShiftRightUnsigned, u"未定義の >>> 演算子です")
PL_UNDEFINED_BINARY(BitAnd, u"未定義の & 演算子です")
PL_UNDEFINED_BINARY(BitOr, u"未定義の | 演算子です")
PL_UNDEFINED_BINARY(BitXor, u"未定義の ^ 演算子です")
PL_UNDEFINED_BINARY(IsGreaterOrEqual, u"未定義の >= 演算子です")
PL_UNDEFINED_BINARY(IsGreater, u"未定義の > 演算子です")
PL_UNDEFINED_BINARY(IsLessOrEqual, u"未定義の <= 演算子です")
PL_UNDEFINED_BINARY(IsLess, u"未定義の < 演算子です")
PL_UNDEFINED_BINARY(Assign, u"未定義の代入演算子です")

#undef PL_UNDEFINED_UNARY
#undef PL_UNDEFINED_BINARY

PLObject* PLObject::IsEqual(PLContext* context, PLObject* operand) {
  // This does not call Equals: a class that overrides Equals with a comparison by value must
  // override this operator too for both to agree.
  return context->NewBoolean(operand != nullptr && operand->Dereference() == this);
}

PLObject* PLObject::IsNotEqual(PLContext* context, PLObject* operand) {
  // Computed on its own rather than from IsEqual, so overriding one operator does not change the
  // other.
  return context->NewBoolean(!(operand != nullptr && operand->Dereference() == this));
}

PLObject* PLObject::AssignResult(PLContext* context, PLObject* result) {
  // Null means that the operator failed, normally with an exception raised; Assign is skipped and
  // this object keeps its value.
  if (result == nullptr) {
    return nullptr;
  }
  PLObject* assigned = Assign(context, result);
  // Assign only borrowed the result, so the temporary is released here. For `n += 2` with n at 3,
  // Add makes a 5, Assign stores it in n, and the 5 made by Add is let go.
  context->ReleaseObject(result);
  return assigned;
}

PLObject* PLObject::AssignMultiply(PLContext* c, PLObject* o) { return AssignResult(c, Multiply(c, o)); }
PLObject* PLObject::AssignDivide(PLContext* c, PLObject* o) { return AssignResult(c, Divide(c, o)); }
PLObject* PLObject::AssignModulo(PLContext* c, PLObject* o) { return AssignResult(c, Modulo(c, o)); }
PLObject* PLObject::AssignAdd(PLContext* c, PLObject* o) { return AssignResult(c, Add(c, o)); }
PLObject* PLObject::AssignSubtract(PLContext* c, PLObject* o) { return AssignResult(c, Subtract(c, o)); }
PLObject* PLObject::AssignShiftLeft(PLContext* c, PLObject* o) { return AssignResult(c, ShiftLeft(c, o)); }
PLObject* PLObject::AssignShiftRight(PLContext* c, PLObject* o) { return AssignResult(c, ShiftRight(c, o)); }
PLObject* PLObject::AssignShiftRightUnsigned(PLContext* c, PLObject* o) {
  return AssignResult(c, ShiftRightUnsigned(c, o));
}
PLObject* PLObject::AssignBitAnd(PLContext* c, PLObject* o) { return AssignResult(c, BitAnd(c, o)); }
PLObject* PLObject::AssignBitOr(PLContext* c, PLObject* o) { return AssignResult(c, BitOr(c, o)); }
PLObject* PLObject::AssignBitXor(PLContext* c, PLObject* o) { return AssignResult(c, BitXor(c, o)); }

PLObject* PLObject::Duplicate(PLContext*) { return nullptr; }
PLObject* PLObject::CopyForAssign(PLContext*) { return nullptr; }

PLObject* PLObject::WithOwnClass(PLObject* copy) const {
  // A copy of another kind, such as a Number made in place of an Integer, keeps its own class,
  // since this one would not fit it. When the classes already match, SetClass is skipped and no
  // class reference is dropped and taken again. The same copy is returned in every case, null
  // included.
  if (copy != nullptr && copy->m_nTypeCode == m_nTypeCode && copy->m_pClass != m_pClass) {
    copy->SetClass(m_pClass);
  }
  return copy;
}
int PLObject::WriteBinary(PLContext*, SSystem::SFileInterface*) { return -1; }
int PLObject::WriteXml(PLContext*, SSystem::SXMLDocument*) { return -1; }
int PLObject::AssignFrom(PLContext*, PLObject*) { return 0; }
int PLObject::ReadBinary(PLContext*, SSystem::SFileInterface*) { return -1; }
int PLObject::ReadXml(PLContext*, SSystem::SXMLDocument*) { return -1; }

}  // namespace Palimor

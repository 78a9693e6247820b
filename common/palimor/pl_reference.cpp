// Palimor::PLReference and Palimor::PLPointer: values that stand for another.
#include "common/palimor/pl_reference.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

// Passes operations on a cell to the object it holds, and manages which object that is. Most calls
// acquire the target for their duration; a replacement exchanges the pointer first and releases
// the old target after. Dereference and AcquireEnd follow chains of cells to the final object,
// borrowed or with a reference. Assigning to a PLReference assigns to its target, while assigning
// to a PLPointer changes what it points at, after a type test when it has a declared class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLReference, "Palimor::PLReference", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLPointer, "Palimor::PLPointer", PLReference)

namespace {

// True for both cell kinds, which is what permits the casts to PLReference below. The object must
// not be null.
bool IsReferenceKind(const PLObject* object) {
  return object->GetTypeCode() == typeReference || object->GetTypeCode() == typePointer;
}

}  // namespace

PLReference::~PLReference() { PLObject::Release(m_pTarget); }

// Operations without a special rule go to the target, held for the call
// (another thread may replace it meanwhile); without one they give null,
// false or 1 and raise nothing. Those without a context let go of a target
// replaced meanwhile at once.
#define PL_FORWARD_THROUGH(Context, Result, Name, Params, Args, Empty) \
  Result PLReference::Name Params {                                     \
    PLObjectHolder target(AcquireTarget(), Context);                    \
    return target.Get() != nullptr ? target.Get()->Name Args : Empty;   \
  }
// The holder is given the method's own parameter, so a Params list used here must name it exactly
// `context`.
#define PL_FORWARD(Result, Name, Params, Args, Empty) PL_FORWARD_THROUGH(context, Result, Name, Params, Args, Empty)
#define PL_FORWARD_BARE(Result, Name, Params, Args, Empty) \
  PL_FORWARD_THROUGH(nullptr, Result, Name, Params, Args, Empty)
// The instance tests, a type's and a member's name answer what the target
// holds, borrowed: the caller holds the cell for as long as it uses it.
#define PL_FORWARD_BORROWED(Result, Name, Params, Args, Empty)   \
  Result PLReference::Name Params {                              \
    return m_pTarget != nullptr ? m_pTarget->Name Args : Empty;  \
  }

// No reference is added to what these return, which is why AssignTyped keeps a differing
// IsInstanceOf result through KeptValueOfBorrowed.
PL_FORWARD_BORROWED(const char16_t*, GetTypeName, (), (), nullptr)
PL_FORWARD_BORROWED(PLObject*, IsInstanceOf, (PLClass * type), (type), nullptr)
PL_FORWARD_BORROWED(PLObject*, IsInstanceOfName, (const char16_t* name), (name), nullptr)
PL_FORWARD_BARE(bool, IsInteger, (), (), false)
PL_FORWARD_BARE(bool, IsNumber, (), (), false)
PL_FORWARD_BARE(bool, IsString, (), (), false)
PL_FORWARD_BARE(bool, IsObject, (), (), false)
PL_FORWARD_BARE(bool, GetInteger, (int64_t & value), (value), false)
PL_FORWARD_BARE(bool, GetReal, (double& value), (value), false)
PL_FORWARD_BARE(bool, IsTrue, (), (), false)
PL_FORWARD_BARE(int, SetInteger, (int64_t value), (value), 1)
PL_FORWARD_BARE(int, SetReal, (double value), (value), 1)
PL_FORWARD_BARE(int, SetString, (const char16_t* text), (text), 1)
PL_FORWARD(PLObject*, CloneDeep, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, Clone, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, GetElement, (PLContext * context, int32_t index), (context, index), nullptr)
PL_FORWARD_BORROWED(const char16_t*, GetMemberName, (int32_t index), (index), nullptr)
PL_FORWARD_BARE(int32_t, GetElementCount, (), (), 0)
PL_FORWARD_BARE(int32_t, GetMemberCount, (), (), 0)
PL_FORWARD(PLObject::MethodBinding*, GetMethod, (PLContext * context, const char16_t* name, MethodBinding& binding),
           (context, name, binding), nullptr)
PL_FORWARD(PLObject*, UnaryPlus, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, UnaryMinus, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, BitNot, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, Increment, (PLContext * context), (context), nullptr)
PL_FORWARD(PLObject*, Decrement, (PLContext * context), (context), nullptr)
#define PL_FORWARD_BINARY(Name) \
  PL_FORWARD(PLObject*, Name, (PLContext * context, PLObject * operand), (context, operand), nullptr)
PL_FORWARD_BINARY(Multiply)
PL_FORWARD_BINARY(Divide)
PL_FORWARD_BINARY(Modulo)
PL_FORWARD_BINARY(Add)
PL_FORWARD_BINARY(Subtract)
PL_FORWARD_BINARY(ShiftLeft)
PL_FORWARD_BINARY(ShiftRight)
PL_FORWARD_BINARY(ShiftRightUnsigned)
PL_FORWARD_BINARY(BitAnd)
PL_FORWARD_BINARY(BitOr)
PL_FORWARD_BINARY(BitXor)
PL_FORWARD_BINARY(IsEqual)
PL_FORWARD_BINARY(IsNotEqual)
PL_FORWARD_BINARY(IsGreaterOrEqual)
PL_FORWARD_BINARY(IsGreater)
PL_FORWARD_BINARY(IsLessOrEqual)
PL_FORWARD_BINARY(IsLess)
PL_FORWARD_BINARY(Assign)
#undef PL_FORWARD_BINARY
#undef PL_FORWARD
#undef PL_FORWARD_BARE
#undef PL_FORWARD_BORROWED
#undef PL_FORWARD_THROUGH

bool PLReference::ToString(SSystem::SString& text) {
  PLObjectHolder target(AcquireTarget(), nullptr);
  if (target.Get() != nullptr) {
    return target.Get()->ToString(text);
  }
  // An empty cell still succeeds with a text. PLPointer's own version gives "null" instead.
  text = u"undefined";
  return true;
}

bool PLReference::Equals(PLObject* other) {
  if (other == this) {
    return true;
  }
  // Comparison is by what the other side finally stands for, so a cell and a plain object can be
  // equal.
  PLObject* otherTarget = other != nullptr ? other->Dereference() : nullptr;
  if (otherTarget != nullptr) {
    PLObjectHolder target(AcquireTarget(), nullptr);
    return target.Get() != nullptr && target.Get()->Equals(otherTarget);
  }
  // The other side stands for nothing, so this is equal only if its own chain ends in nothing too:
  // an empty cell equals null, a cell holding 5 does not.
  return Dereference() == nullptr;
}

void PLReference::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  SSystem::SString line(u"--> ");
  PLObjectHolder held(AcquireTarget(), nullptr);
  PLObject* target = held.Get();
  if (target == nullptr) {
    line += u"null";
    out.WriteText(line.GetString(), static_cast<int>(line.GetLength()), SSystem::SString::CHARSET_UTF8);
    return;
  }
  if (const char16_t* type = target->GetTypeName()) {
    line += type;
  }
  SSystem::SString address;
  address.FromInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(target)), 8, 16);
  line += u" (#";
  line += address;
  line += u") : ";
  out.WriteText(line.GetString(), static_cast<int>(line.GetLength()), SSystem::SString::CHARSET_UTF8);
  // The type and address are written at any depth, the target's content only while depth remains.
  // As each level passes depth - 1, cells that refer to each other in a circle still end.
  if (depth > 0) {
    target->Dump(out, depth - 1, indent);
  }
}

void PLReference::Reset(PLContext* context) {
  // The target is let go before the base class resets the rest.
  ReleaseValue(context, ExchangeTarget(nullptr));
  PLObject::Reset(context);
}

// Chains of references are followed in a loop, so a long chain needs no
// native stack.
PLObject* PLReference::Dereference() {
  // Loaded atomically because another thread may exchange the target. No reference is taken here
  // or in the loop, so the result is borrowed; AcquireEnd is the form that holds it.
  PLObject* object = __atomic_load_n(&m_pTarget, __ATOMIC_RELAXED);
  while (object != nullptr && IsReferenceKind(object)) {
    object = static_cast<PLReference*>(object)->GetTarget();
  }
  // The last object answers for itself: a placeholder gives null here. For a cell to a cell to 5,
  // the loop stops at 5.
  return object != nullptr ? object->Dereference() : nullptr;
}

PLObject* PLReference::AcquireEnd(PLContext* context) const {
  PLObject* object = AcquireTarget();
  while (object != nullptr && IsReferenceKind(object)) {
    // The next object is acquired before the current cell is released, since that release may
    // destroy the cell and with it the only other reference to the next one.
    PLObject* next = static_cast<PLReference*>(object)->AcquireTarget();
    ReleaseValue(context, object);
    object = next;
  }
  // An object that dereferences to itself is a real value, and the reference held on it passes to
  // the caller.
  if (object == nullptr || object->Dereference() == object) {
    return object;
  }
  // A placeholder stands for nothing.
  ReleaseValue(context, object);
  return nullptr;
}

// The value must not be null. When held is true the caller's reference on it is consumed; either
// way the caller owns the reference on the result, if there is one.
PLObject* AcquireDereferencedFrom(PLContext* context, PLObject* value, bool held) {
  PLObject* end = nullptr;
  if (IsReferenceKind(value)) {
    end = static_cast<PLReference*>(value)->AcquireEnd(context);
  } else {
    // The object itself, or null for a placeholder.
    end = PLObject::Retain(value->Dereference());
  }
  // Released only now that the end has its own reference, since value may have been what kept it
  // alive.
  if (held) {
    ReleaseValue(context, value);
  }
  return end;
}

PLObject* PLReference::SetElement(PLContext* context, int32_t index, PLObject* value) {
  PLObjectHolder target(AcquireTarget(), context);
  if (target.Get() == nullptr) {
    // The caller has handed over its reference on value, so with no target to pass it on to, it
    // must be released here. SetMember and CreateMember follow the same rule.
    ReleaseValue(context, value);
    return nullptr;
  }
  return target.Get()->SetElement(context, index, value);
}

PLObject* PLReference::ConstWrap(PLContext* context, PLObject* result) {
  // A cell that is not const adds nothing, and a null result stays null.
  if (result == nullptr || !IsConst()) {
    return result;
  }
  // The result's access is carried over to a new reference that adds const. The member itself is
  // left unmarked, since it can also be reached through cells that are not const.
  uint32_t access = result->GetAccess();
  PLObject* wrapped = context->NewReference(result);
  wrapped->SetModifiers(access | modifierConst);
  return wrapped;
}

PLObject* PLReference::GetMember(PLContext* context, const char16_t* name) {
  PLObjectHolder target(AcquireTarget(), context);
  return target.Get() != nullptr ? ConstWrap(context, target.Get()->GetMember(context, name)) : nullptr;
}

PLObject* PLReference::SetMember(PLContext* context, const char16_t* name, PLObject* value) {
  PLObjectHolder target(AcquireTarget(), context);
  if (target.Get() == nullptr) {
    ReleaseValue(context, value);
    return nullptr;
  }
  return ConstWrap(context, target.Get()->SetMember(context, name, value));
}

PLObject* PLReference::CreateMember(PLContext* context, const char16_t* name, PLObject* value) {
  PLObjectHolder target(AcquireTarget(), context);
  if (target.Get() == nullptr) {
    ReleaseValue(context, value);
    return nullptr;
  }
  // Unlike SetMember's, this result is returned without the const wrap.
  return target.Get()->CreateMember(context, name, value);
}

// Clone is virtual: a plain reference yields its target's clone, with no cell around it, while a
// PLPointer yields a new pointer to a copy.
PLObject* PLReference::Duplicate(PLContext* context) { return Clone(context); }

int PLReference::AssignFrom(PLContext* context, PLObject* source) {
  // The clone is made before the old target is released, so a source that lives only through that
  // target can still be read. A null source empties the cell.
  ReplaceTarget(context, source != nullptr ? source->Clone(context) : nullptr);
  return 0;
}

void PLReference::ReplaceTarget(PLContext* context, PLObject* target) {
  // Takes over the caller's reference on target. Exchanging before releasing means the cell never
  // points at an object it has already let go.
  ReleaseValue(context, ExchangeTarget(target));
}

int PLReference::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  PLObjectHolder target(AcquireTarget(), context);
  return WriteValueRecord(target.Get(), context, file);
}

int PLReference::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  PLObjectHolder target(AcquireTarget(), context);
  return WriteValueElement(target.Get(), context, element);
}

int PLReference::ReadBinary(PLContext* context, SSystem::SFileInterface* file) {
  // Whatever the record gives replaces the target; a null result empties the cell, and the return
  // is still 0.
  ReplaceTarget(context, ReadValueRecord(context, file));
  return 0;
}

int PLReference::ReadXml(PLContext* context, SSystem::SXMLDocument* element) {
  // Only the first child element is read as the value; an element without one empties the cell.
  SSystem::SXMLDocument* child = FirstChildElement(element);
  ReplaceTarget(context, child != nullptr ? ReadValueElement(context, child) : nullptr);
  return 0;
}

int PLPointer::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  if (m_pDeclaredClass != nullptr) {
    // Kept as an attribute beside the value's child element, so that ReadXml can restore the
    // declared class even for a null pointer.
    element->SetAttrString(u"type", m_pDeclaredClass->GetName());
  }
  return PLReference::WriteXml(context, element);
}

int PLPointer::ReadXml(PLContext* context, SSystem::SXMLDocument* element) {
  SSystem::SString type = element->GetAttrString(u"type");
  // No type attribute means an undeclared pointer, which takes values without a type test.
  m_pDeclaredClass = type.IsEmpty() ? nullptr : context->FindClass(type.GetString());
  return PLReference::ReadXml(context, element);
}

bool PLPointer::ToString(SSystem::SString& text) {
  PLObjectHolder target(AcquireTarget(), nullptr);
  if (target.Get() != nullptr) {
    // A target that is itself an empty reference prints "undefined" here, so a pointer assigned
    // from a placeholder reads differently from one set to null.
    return target.Get()->ToString(text);
  }
  text = u"null";
  return true;
}

PLObject* PLPointer::CloneDeep(PLContext* context) {
  // The new pointer shares the target, and the acquired reference passes to it. It is Clone,
  // below, that copies the object.
  return context->NewPointer(AcquireTarget(), m_pDeclaredClass);
}

PLObject* PLPointer::Clone(PLContext* context) {
  PLObjectHolder target(AcquireTarget(), context);
  // An empty pointer clones to an empty pointer, with the declared class kept.
  PLObject* copy = target.Get() != nullptr ? target.Get()->Clone(context) : nullptr;
  return context->NewPointer(copy, m_pDeclaredClass);
}

PLClass* PLPointer::GetValueClass() {
  // The class of the object at the end of the chain comes first, then the cell's own class, then
  // the declared one, so an empty typed pointer still has a class to report.
  PLObject* target = Dereference();
  if (target != nullptr && target->GetClass() != nullptr) {
    return target->GetClass();
  }
  return m_pClass != nullptr ? m_pClass : m_pDeclaredClass;
}

PLObject* PLPointer::IsEqual(PLContext* context, PLObject* operand) {
  PLObjectHolder target(AcquireTarget(), context);
  if (target.Get() != nullptr) {
    // When the target is an empty reference and operand is null, Equals goes to
    // PLReference::Equals, finds both sides standing for nothing and gives true.
    return context->NewBoolean(target.Get()->Equals(operand));
  }
  return context->NewBoolean(operand == nullptr || operand->Dereference() == nullptr);
}

PLObject* PLPointer::IsNotEqual(PLContext* context, PLObject* operand) {
  PLObjectHolder target(AcquireTarget(), context);
  if (target.Get() != nullptr) {
    return context->NewBoolean(!target.Get()->Equals(operand));
  }
  return context->NewBoolean(!(operand == nullptr || operand->Dereference() == nullptr));
}

PLObject* PLPointer::Assign(PLContext* context, PLObject* value) {
  PLObject* stored = nullptr;
  // Tested before the general case below, which would otherwise hand the placeholder itself to
  // KeptValue.
  if (m_pDeclaredClass == nullptr && IsPlaceholder(value)) {
    // The cell stands for nothing as the placeholder does (it reads
    // "undefined" still) without holding the placeholder's container.
    ReleaseValue(context, ExchangeTarget(context->NewReference(nullptr)));
    return Retain(this);
  }
  if (value != nullptr && m_pDeclaredClass == nullptr) {
    // What the value stands for, a plain value as the cell's own: a cell
    // never comes to follow another variable's.
    stored = context->KeptValue(value);
  } else if (value != nullptr && IsReferenceKind(value)) {
    // What the cell given refers to is held for the test and the store:
    // another thread may replace it and let it go meanwhile.
    const PLObjectHolder held(AcquireDereferenced(context, value), context);
    // Both arguments are the object at the end of the chain. A chain that ends in nothing passes
    // null, which AssignTyped stores with no type test.
    return AssignTyped(context, held.Get(), held.Get());
  } else if (value != nullptr) {
    // The value and what it stands for differ for a placeholder: its target is null, so a failed
    // instance test raises nothing.
    return AssignTyped(context, value, value->Dereference());
  }
  // Reached by an undeclared cell, or by a null value with or without a declared class; null
  // empties the cell.
  ReleaseValue(context, ExchangeTarget(stored));
  return Retain(this);
}

// Needs a declared class, which Assign has tested before calling. The caller keeps its references
// on value and target.
PLObject* PLPointer::AssignTyped(PLContext* context, PLObject* value, PLObject* target) {
  PLObject* stored = nullptr;
  if (value != nullptr) {
    PLObject* instance = value->IsInstanceOf(m_pDeclaredClass);
    // Only a value that stands for something can be of the wrong class. The return comes before
    // the exchange, so the pointer keeps its old target.
    if (instance == nullptr && target != nullptr) {
      SSystem::SString message;
      // For classes A and B the message is "A から B へ型変換できません"; a target without a class leaves out
      // the first part.
      if (target->GetClass() != nullptr) {
        message = target->GetClass()->GetName();
        message += u" から ";
      }
      message += m_pDeclaredClass->GetName();
      message += u" へ型変換できません";
      Raise(context, message);
      return nullptr;
    }
    // The instance test hands back a reference's object, which the
    // reference holds.
    stored = instance == value ? context->KeptValue(instance) : context->KeptValueOfBorrowed(instance);
  }
  ReleaseValue(context, ExchangeTarget(stored));
  // The result is the cell itself with a new reference, which the caller must release.
  return Retain(this);
}

}  // namespace Palimor

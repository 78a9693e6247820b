// Palimor::PLReference and Palimor::PLPointer: values that stand for another
// object. A reference forwards every operation to its target; a pointer is a
// reference with a declared class, the cell of a variable, a hash-map member
// or a parameter. A pointer without target is the language's null value.
#pragma once

#include "common/palimor/pl_object.h"
#include "common/palimor/pl_target_lock.h"

namespace Palimor {

// A place that holds one reference (a cell's target, an array's element, a
// member's value) read with a reference of the caller's own in one step,
// under the place's lock.
[[gnu::always_inline]] inline PLObject* AcquireSlot(PLObject* const* slot) {
  PLTargetLock lock(slot);
  return PLObject::Retain(*slot);
}
// Stores value in a place (reference taken over) under the lock
// AcquireSlot takes, handing the old value's reference to the caller: it may
// release it at once, since a reader took its own reference first.
[[gnu::always_inline]] inline PLObject* ExchangeSlot(PLObject** slot, PLObject* value) {
  PLTargetLock lock(slot);
  PLObject* old = *slot;
  __atomic_store_n(slot, value, __ATOMIC_RELAXED);
  return old;
}

class ZORVIK_API PLReference : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLReference, PLObject)

 public:
  // Takes over the caller's reference on target.
  PLReference(PLObject* target, int32_t typeCode = typeReference) : PLObject(nullptr, typeCode), m_pTarget(target) {}
  ~PLReference() override;

  // The target, borrowed: only for a cell no other thread can store into,
  // or to compare it with an object the caller holds.
  PLObject* GetTarget() const { return m_pTarget; }
  // The same read as a store on another thread writes it, to compare with
  // an object the caller holds.
  PLObject* PeekTarget() const { return __atomic_load_n(&m_pTarget, __ATOMIC_RELAXED); }
  // The target with one reference of the caller's own, read and referenced
  // in one step under the cell's lock: a store from another thread cannot
  // end it in between.
  PLObject* AcquireTarget() const { return AcquireSlot(&m_pTarget); }
  // look's answer on the target (borrowed, maybe null), called under the
  // lock AcquireTarget takes: for a short look or write (an Integer's value)
  // that calls nothing which could take another cell's lock.
  template <class Look>
  [[gnu::always_inline]] auto LookAtTarget(Look look) const {
    PLTargetLock lock(&m_pTarget);
    return look(m_pTarget);
  }
  // What the chain of references from this one ends at (as Dereference),
  // with one reference of the caller's own; each link is read as
  // AcquireTarget reads it. A link let go of on the way ends through
  // context (at once without one).
  PLObject* AcquireEnd(PLContext* context) const;
  // Stores target (taking over its reference) and hands the old target's
  // reference to the caller, under the lock AcquireTarget takes: two
  // threads storing into one cell at once each get a different old target,
  // so none is released twice, and a reader holds its reference before the
  // storer can release the target it read.
  PLObject* ExchangeTarget(PLObject* target) { return ExchangeSlot(&m_pTarget, target); }
  // The same without the lock, for a cell that only the caller's thread
  // can reach: a call's own parameter cell, which no closure or table of
  // another holds.
  PLObject* ExchangeOwnTarget(PLObject* target) {
    PLObject* old = __atomic_load_n(&m_pTarget, __ATOMIC_RELAXED);
    __atomic_store_n(&m_pTarget, target, __ATOMIC_RELAXED);
    return old;
  }

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOf(PLClass* type) override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool IsInteger() override;
  bool IsNumber() override;
  bool IsString() override;
  bool IsObject() override;
  bool GetInteger(int64_t& value) override;
  bool GetReal(double& value) override;
  bool IsTrue() override;
  // The target's text; "undefined" without target.
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  // "--> ", then the target's type name, " (#", its address and ") : " and,
  // above depth 0, its dump; "null" without target.
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  int SetInteger(int64_t value) override;
  int SetReal(double value) override;
  int SetString(const char16_t* text) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  // The object a chain of references ends at (followed without recursion).
  PLObject* Dereference() override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  const char16_t* GetMemberName(int32_t index) override;
  PLObject* SetElement(PLContext* context, int32_t index, PLObject* value) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  // Forwarded; through a const reference the result is wrapped in a const
  // reference.
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value) override;
  MethodBinding* GetMethod(PLContext* context, const char16_t* name, MethodBinding& binding) override;
  PLObject* UnaryPlus(PLContext* context) override;
  PLObject* UnaryMinus(PLContext* context) override;
  PLObject* BitNot(PLContext* context) override;
  PLObject* Increment(PLContext* context) override;
  PLObject* Decrement(PLContext* context) override;
  PLObject* Multiply(PLContext* context, PLObject* operand) override;
  PLObject* Divide(PLContext* context, PLObject* operand) override;
  PLObject* Modulo(PLContext* context, PLObject* operand) override;
  PLObject* Add(PLContext* context, PLObject* operand) override;
  PLObject* Subtract(PLContext* context, PLObject* operand) override;
  PLObject* ShiftLeft(PLContext* context, PLObject* operand) override;
  PLObject* ShiftRight(PLContext* context, PLObject* operand) override;
  PLObject* ShiftRightUnsigned(PLContext* context, PLObject* operand) override;
  PLObject* BitAnd(PLContext* context, PLObject* operand) override;
  PLObject* BitOr(PLContext* context, PLObject* operand) override;
  PLObject* BitXor(PLContext* context, PLObject* operand) override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreater(PLContext* context, PLObject* operand) override;
  PLObject* IsLessOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsLess(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;
  PLObject* Duplicate(PLContext* context) override;
  // Records: the target's value record (binary) or value element (XML, the
  // one child; "null" without target).
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int AssignFrom(PLContext* context, PLObject* source) override;
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

 protected:
  // Stores target (reference taken over), releasing the old one.
  void ReplaceTarget(PLContext* context, PLObject* target);
  // The result of a member read or write, made const when this reference is.
  PLObject* ConstWrap(PLContext* context, PLObject* result);

  PLObject* m_pTarget;  // one reference, or null
};

class ZORVIK_API PLPointer : public PLReference {
  VKL_DECLARE_RUNTIME_CLASS(PLPointer, PLReference)

 public:
  PLPointer(PLObject* target, PLClass* declared) : PLReference(target, typePointer), m_pDeclaredClass(declared) {}

  PLClass* GetDeclaredClass() const { return m_pDeclaredClass; }
  void SetDeclaredClass(PLClass* declared) { m_pDeclaredClass = declared; }

  // The target's text; "null" without target.
  bool ToString(SSystem::SString& text) override;
  // A new pointer sharing the target.
  PLObject* CloneDeep(PLContext* context) override;
  // A new pointer to a clone of the target.
  PLObject* Clone(PLContext* context) override;
  PLClass* GetValueClass() override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  // Untyped: stores the value itself; typed: the value's instance of the
  // declared class, refusing others with the conversion message.
  PLObject* Assign(PLContext* context, PLObject* value) override;
  // The XML form adds the declared class's simple name as "type"; reading
  // declares the pointer with that class when it exists.
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

 private:
  // The typed store of value, which stands for target; the caller holds
  // both for the call.
  PLObject* AssignTyped(PLContext* context, PLObject* value, PLObject* target);

  PLClass* m_pDeclaredClass;  // borrowed
};

// What value stands for (its Dereference) with one reference of the
// caller's own: a cell's target taken as AcquireTarget takes it, so that a
// store into a shared cell on another thread cannot end it while it is used.
// Null for null and for what stands for nothing.
// Its cases past the inline ones; held: the caller's reference on value is
// taken over.
ZORVIK_API PLObject* AcquireDereferencedFrom(PLContext* context, PLObject* value, bool held = false);
// Whether an object of type code is its own Dereference: only references,
// cells and placeholders (typeOther, with the native objects) stand for
// another object.
// (One test of a mask: the Integer steps read values through it; a code
// past the known ones is taken as standing for another.)
[[gnu::always_inline]] inline bool IsOwnTargetType(int32_t code) {
  constexpr uint32_t kStandsForAnother =
      (1u << typeReference) | (1u << typePointer) | (1u << typeReferenceNumber) | (1u << typeOther);
  constexpr uint32_t kOwnTargets = ((1u << (typeOther + 1)) - 1) & ~kStandsForAnother;
  return ((kOwnTargets >> (static_cast<uint32_t>(code) & 31u)) & 1u) != 0;
}
// Inline for its usual cases (a value or an object that is its own target,
// a cell of one).
[[gnu::always_inline]] inline PLObject* AcquireDereferenced(PLContext* context, PLObject* value) {
  if (value == nullptr) {
    return nullptr;
  }
  const int32_t code = value->GetTypeCode();
  if (IsOwnTargetType(code)) {
    return PLObject::Retain(value);
  }
  if (code != typeReference && code != typePointer) {
    return AcquireDereferencedFrom(context, value);
  }
  PLObject* target = static_cast<PLReference*>(value)->AcquireTarget();
  if (target == nullptr || IsOwnTargetType(target->GetTypeCode())) {
    return target;
  }
  // Past the first link: the rest of the chain, the reference on target
  // handed on.
  return AcquireDereferencedFrom(context, target, true);
}

}  // namespace Palimor

// Palimor::PLObject: the base of every script value (reference count, type
// code, member flags, owner class, monitor) and the behaviour of a value that
// supports nothing.
//
// Reference counts: a new object starts at 1, owned by its creator. Every
// operation that returns an object returns a new reference (or null) unless it
// says "borrowed". The value given to SetElement, SetMember and CreateMember is
// consumed by the callee; the value given to Assign, the operators and Equals
// is borrowed. Runtime errors raise a script exception in the context (the
// first one raised stays pending) and answer null; nothing throws.
//
// The virtual operations below are declared in their slot order; no code
// depends on where the compiler puts them.
#pragma once

#include <cstdint>

#include "common/palimor/pl_types.h"
#include "common/system/s_object.h"
#include "common/system/s_signal_event.h"

namespace SSystem {
class SString;
}

namespace Palimor {

class ZORVIK_API PLObject : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(PLObject, SSystem::SObject)

 public:
  // The code that holds an object's monitor: a local record of the call or
  // statement that entered it; the object only points at it.
  struct MonitorOwner {
    PLContext* m_pContext = nullptr;
    int32_t m_nCount = 0;
  };

  // One thread waiting on a monitor: kind 0 waits to enter, kind 1 waits in
  // WaitMonitor to be notified. Records live in the frame of the waiting call
  // and are linked into the object's list under the engine-wide lock; the
  // signalling side unlinks a record before it signals it.
  class ZORVIK_API Monitor : public SSystem::SSignalEvent {
    VKL_DECLARE_RUNTIME_CLASS(Monitor, SSystem::SSignalEvent)

   public:
    enum { kindEnter = 0, kindNotify = 1 };
    explicit Monitor(int32_t kind) : m_nKind(kind) {}
    int32_t m_nKind;
    Monitor* m_pNext = nullptr;
  };

  // What GetMethod hands out: a routine that calls the function on a context
  // (CallOverloadedFunction with no cast and no matched flag) and the function
  // object, one reference held for the caller.
  struct MethodBinding {
    PLObject* (*pfnInvoke)(PLContext* context, PLFunctionObject* function, PLObject* self,
                           PLObject* const* args, int count) = nullptr;
    PLFunctionObject* pFunction = nullptr;
  };

  PLObject(PLClass* owner, int32_t typeCode, uint32_t modifiers = 0)
      : m_pClass(owner), m_nTypeCode(typeCode), m_nModifiers(modifiers) {
    if (owner != nullptr) {
      HoldScriptClass();
    }
  }
  PLObject(const PLObject&) = delete;
  PLObject& operator=(const PLObject&) = delete;
  ~PLObject() override;

  // --- reference counting (atomic: values are shared between threads)
  void AddRef() { __atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_RELAXED); }
  // One more reference unless the count is zero (an end under way), for a
  // holder that points at the object without a reference of its own. Such
  // an object's last holder may find it sole and end it while this runs:
  // its end keeps the count a taker raised (see PLContext::EndObject).
  bool TryAddRef() {
    int32_t count = __atomic_load_n(&m_nRefCount, __ATOMIC_RELAXED);
    while (count > 0) {
      if (__atomic_compare_exchange_n(&m_nRefCount, &count, count + 1, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        return true;
      }
    }
    return false;
  }
  // Drops one reference and returns the count left.
  int32_t DropRef() { return __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL); }
  // Two references taken or dropped in one step (a call's frame and its
  // current `this`), the count left returned by the drop.
  void AddTwoRefs() { __atomic_add_fetch(&m_nRefCount, 2, __ATOMIC_RELAXED); }
  int32_t DropTwoRefs() { return __atomic_sub_fetch(&m_nRefCount, 2, __ATOMIC_ACQ_REL); }
  int32_t GetRefCount() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_RELAXED); }
  // The one reference of an object being ended or taken back into a pool;
  // atomic, since a thread that still looks at the object may read it.
  void ResetRefCount() { __atomic_store_n(&m_nRefCount, 1, __ATOMIC_RELAXED); }
  // True when the caller's reference is the only one: no other thread holds
  // one to change the count with, so the caller may end the object without
  // an atomic decrement (acquire: what the last other holder wrote is seen).
  bool IsSoleReference() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE) == 1; }
  // Drops a reference without a context: at zero the object is deleted at
  // once, without finalizing. Null is ignored.
  static void Release(PLObject* object);
  // The same with an atomic decrement even when the reference looks sole:
  // for an object that a holder without a reference may take one from at
  // any time (TryAddRef), whose count a sole-reference test cannot trust.
  static void ReleaseShared(PLObject* object);
  // object with one more reference (null stays null).
  static PLObject* Retain(PLObject* object) {
    if (object != nullptr) {
      object->AddRef();
    }
    return object;
  }

  int32_t GetTypeCode() const { return m_nTypeCode; }
  PLClass* GetClass() const { return m_pClass; }
  // A class a script declared ends with the last object that names it: such
  // an object holds a reference to its class (see HoldScriptClass).
  void SetClass(PLClass* owner) {
    if (m_bHoldsClass != 0) {
      DropHeldClass(nullptr);
    }
    m_pClass = owner;
    if (owner != nullptr) {
      HoldScriptClass();
    }
  }
  // For the classes the machine makes itself, which outlive every value:
  // names owner without the test.
  void SetBuiltinClass(PLClass* owner) { m_pClass = owner; }
  bool HoldsClass() const { return m_bHoldsClass != 0; }
  // Lets go of the class this object holds (it stays named), ending the
  // class through context (or at once without one) when that was its last
  // reference.
  void DropHeldClass(PLContext* context);
  // Lets go of the held class's reference where the class is known to stay
  // (a class's own template, which the class holds).
  void ForgetHeldClass() {
    m_bHoldsClass = 0;
    DropRefOfClass();
  }
  uint32_t GetModifiers() const { return m_nModifiers; }
  void SetModifiers(uint32_t modifiers) { m_nModifiers = modifiers; }
  uint32_t GetAccess() const { return m_nModifiers & modifierAccessMask; }
  bool IsConst() const { return (m_nModifiers & modifierConst) != 0; }
  PLDescription* GetDescription() const { return m_pDescription; }
  void SetDescription(PLDescription* description) { m_pDescription = description; }

  // --- virtual operations, slot 6 on (0 to 5 are VKLObject's and SObject's)
  // The owner class's name; null without class (borrowed text).
  virtual const char16_t* GetTypeName();
  // This object when its class is or derives from the class; else null. The
  // result is borrowed.
  virtual PLObject* IsInstanceOf(PLClass* type);
  virtual PLObject* IsInstanceOfName(const char16_t* name);
  virtual bool IsInteger();
  virtual bool IsNumber();
  virtual bool IsString();
  virtual bool IsObject();
  // Conversions: false (with 0 stored) when not supported.
  virtual bool GetInteger(int64_t& value);
  virtual bool GetReal(double& value);
  virtual bool IsTrue();
  virtual bool ToString(SSystem::SString& text);
  virtual bool Equals(PLObject* other);
  // Writes the object's text to out as UTF-8 (nothing when it has none).
  virtual void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent);
  // Setters: 0 done, 1 not supported or not exact.
  virtual int SetInteger(int64_t value);
  virtual int SetReal(double value);
  virtual int SetString(const char16_t* text);
  // Runs the class's script "finalize" function (unless it is a placeholder),
  // then Reset.
  virtual void Finalize(PLContext* context);
  // Back to the constructor's state, releasing what the object holds (member
  // flags 0, no description); class and type code stay.
  virtual void Reset(PLContext* context);
  virtual PLObject* CloneDeep(PLContext* context);
  virtual PLObject* Clone(PLContext* context) = 0;
  // The object a reference chain ends at (borrowed); the object itself here.
  virtual PLObject* Dereference();
  // The class of what this value stands for (borrowed).
  virtual PLClass* GetValueClass();
  virtual PLObject* GetElement(PLContext* context, int32_t index);
  virtual const char16_t* GetMemberName(int32_t index);
  virtual PLObject* SetElement(PLContext* context, int32_t index, PLObject* value);
  virtual int32_t GetElementCount();
  virtual int32_t GetMemberCount();
  virtual PLObject* GetMember(PLContext* context, const char16_t* name);
  virtual PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value);
  virtual PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value);
  virtual PLObject* DeleteMember(PLContext* context, const char16_t* name);
  // Looks name up in the owner class's function table; fills binding and
  // returns it, or null.
  virtual MethodBinding* GetMethod(PLContext* context, const char16_t* name, MethodBinding& binding);

  // Operators: a new value or null; the operand is borrowed.
  virtual PLObject* UnaryPlus(PLContext* context);
  virtual PLObject* UnaryMinus(PLContext* context);
  virtual PLObject* BitNot(PLContext* context);
  virtual PLObject* Increment(PLContext* context);
  virtual PLObject* Decrement(PLContext* context);
  virtual PLObject* Multiply(PLContext* context, PLObject* operand);
  virtual PLObject* Divide(PLContext* context, PLObject* operand);
  virtual PLObject* Modulo(PLContext* context, PLObject* operand);
  virtual PLObject* Add(PLContext* context, PLObject* operand);
  virtual PLObject* Subtract(PLContext* context, PLObject* operand);
  virtual PLObject* ShiftLeft(PLContext* context, PLObject* operand);
  virtual PLObject* ShiftRight(PLContext* context, PLObject* operand);
  virtual PLObject* ShiftRightUnsigned(PLContext* context, PLObject* operand);
  virtual PLObject* BitAnd(PLContext* context, PLObject* operand);
  virtual PLObject* BitOr(PLContext* context, PLObject* operand);
  virtual PLObject* BitXor(PLContext* context, PLObject* operand);
  virtual PLObject* IsEqual(PLContext* context, PLObject* operand);
  virtual PLObject* IsNotEqual(PLContext* context, PLObject* operand);
  virtual PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand);
  virtual PLObject* IsGreater(PLContext* context, PLObject* operand);
  virtual PLObject* IsLessOrEqual(PLContext* context, PLObject* operand);
  virtual PLObject* IsLess(PLContext* context, PLObject* operand);
  virtual PLObject* Assign(PLContext* context, PLObject* value);
  // Compound assignments: the operator, then Assign of its result to this
  // object; no class changes them.
  virtual PLObject* AssignMultiply(PLContext* context, PLObject* operand);
  virtual PLObject* AssignDivide(PLContext* context, PLObject* operand);
  virtual PLObject* AssignModulo(PLContext* context, PLObject* operand);
  virtual PLObject* AssignAdd(PLContext* context, PLObject* operand);
  virtual PLObject* AssignSubtract(PLContext* context, PLObject* operand);
  virtual PLObject* AssignShiftLeft(PLContext* context, PLObject* operand);
  virtual PLObject* AssignShiftRight(PLContext* context, PLObject* operand);
  virtual PLObject* AssignShiftRightUnsigned(PLContext* context, PLObject* operand);
  virtual PLObject* AssignBitAnd(PLContext* context, PLObject* operand);
  virtual PLObject* AssignBitOr(PLContext* context, PLObject* operand);
  virtual PLObject* AssignBitXor(PLContext* context, PLObject* operand);
  virtual PLObject* Duplicate(PLContext* context);
  // The copy a place that keeps values of its own takes of a plain value
  // (number, truth, String): the same kind, integer type, mode, class and
  // text, without member flags or description. Null for other objects,
  // which places share.
  virtual PLObject* CopyForAssign(PLContext* context);
  // Value records: -1 when the object has no such form.
  virtual int WriteBinary(PLContext* context, SSystem::SFileInterface* file);
  virtual int WriteXml(PLContext* context, SSystem::SXMLDocument* element);
  virtual int AssignFrom(PLContext* context, PLObject* source);
  virtual int ReadBinary(PLContext* context, SSystem::SFileInterface* file);
  virtual int ReadXml(PLContext* context, SSystem::SXMLDocument* element);

  // --- value records (binary) and value elements (XML) around one value;
  // each class writes and reads its own contents. Kinds without a record
  // form here read as null (the record's length skips them).
  // 0, or the nonzero code of a failure (the record keeps a zero length).
  static int WriteValueRecord(PLObject* object, PLContext* context, SSystem::SFileInterface* file);
  // A new object or null; the file moves to the record's end.
  static PLObject* ReadValueRecord(PLContext* context, SSystem::SFileInterface* file);
  // Kind, class name and contents, leaving the file where the contents end.
  static PLObject* ReadValueBody(PLContext* context, SSystem::SFileInterface* file);
  // Appends object's value element (tag "null" for none) to parent: 0 or the
  // failure's code.
  static int WriteValueElement(PLObject* object, PLContext* context, SSystem::SXMLDocument* parent);
  static PLObject* ReadValueElement(PLContext* context, SSystem::SXMLDocument* element);

  // --- setters for native code (pl_native_setters.cpp): the operation with
  // a new value, its result released; an exception it raised is released
  // and cleared and the answer is 1, else 0. Native code that builds script
  // objects never leaves an exception pending through them.
  int SetIntegerElement(PLContext* context, int32_t index, int64_t value);
  int SetIntegerMember(PLContext* context, const char16_t* name, int64_t value);
  int SetRealMember(PLContext* context, const char16_t* name, double value);
  // The member name becomes a structure of class structure (null: a
  // Uint8Pointer) over the owner's memory record, which the owner detaches
  // before it frees or moves the memory: every view made here then reads as
  // empty. The member takes its own reference on the record.
  int SetExternalBufferMember(PLContext* context, const char16_t* name, PLExternalMemory* memory,
                              PLClass* structure);
  // The same over size bytes at address: the record made for them is handed
  // to the caller through record (one reference, to detach and release when
  // the memory goes).
  int SetExternalBufferMember(PLContext* context, const char16_t* name, void* address, uint32_t size,
                              PLClass* structure, PLExternalMemory** record);
  // The address of the first byte that member name (dereferenced) views when
  // it is a typed or structure pointer whose buffer has data and whose view
  // holds at least bytes bytes; otherwise null.
  void* GetMemberBufferPointer(PLContext* context, const char16_t* name, uint32_t bytes);
  // The end every setter shares: result released, a pending exception
  // cleared into the answer 1.
  static int FinishNativeSet(PLContext* context, PLObject* result);

  // Whether a thread holds or waits for the monitor (read by the one holder
  // of the object: no other thread can enter it meanwhile).
  bool HasMonitorState() const { return m_pMonitorOwner != nullptr || m_pMonitorWaiters != nullptr; }
  // --- monitor (not virtual). All list and owner changes run under
  // SSystem::g_csmutexGlobal; waits never hold it.
  // 0 once the monitor is entered, else the failed wait's code.
  int EnterMonitor(MonitorOwner& owner, PLContext* context);
  // True when this call freed the monitor.
  bool ExitMonitor(PLContext* context);
  // 0 notified, 4 timed out, 2 ended by the context's stop request, 1 failure
  // (an exception raised: not the owner, negative time-out). timeout 0 waits
  // without limit. The caller owns the monitor again on return, with its
  // recursion count.
  int WaitMonitor(PLContext* context, int64_t timeout);
  // Signals and unlinks every waiter of the kind.
  void SignalMonitorWaiters(int32_t kind);
  // Signals and unlinks the first waiter of the kind; false when none.
  bool SignalFirstMonitorWaiter(int32_t kind);
  void RemoveMonitorWaiter(Monitor* waiter);
  // The context that holds the monitor, or null (under the engine-wide lock).
  PLContext* GetMonitorOwnerContext();

 protected:
  // Raises message in context unless an exception is pending there.
  static void Raise(PLContext* context, const char16_t* message);
  // Raises the refusal of a value this one cannot take: this value's class
  // name (fallback without a class) and " へ型変換できません", as an array
  // with an element class refuses what it cannot convert.
  void RaiseConversion(PLContext* context, const char16_t* fallback) const;
  // The operator result r applied by Assign to this object (compound forms).
  PLObject* AssignResult(PLContext* context, PLObject* result);
  // copy, a new value made as this one's CopyForAssign, given this value's
  // class when it is of the same kind (a context may make integers as
  // Numbers) and its class is another.
  PLObject* WithOwnClass(PLObject* copy) const;
  // Takes a reference to m_pClass when it is a class a script declared.
  void HoldScriptClass();
  void DropRefOfClass();

  MonitorOwner* m_pMonitorOwner = nullptr;
  Monitor* m_pMonitorWaiters = nullptr;
  PLClass* m_pClass;  // borrowed, or held (m_bHoldsClass)
  int32_t m_nTypeCode;
  uint32_t m_nModifiers;
  int32_t m_nRefCount = 1;
  // This object holds one reference to m_pClass.
  uint8_t m_bHoldsClass = 0;
  // This object is a class a script declared: the objects naming it hold it.
  uint8_t m_bHeldByObjects = 0;
  PLDescription* m_pDescription = nullptr;  // borrowed

  friend class PLContext;
};

// Inline: the value classes' own Resets (a pooled value's end) and a kept
// call scope's end (its parameter cells) run it without a call.
inline void PLObject::Reset(PLContext*) {
  m_nModifiers = 0;
  m_pDescription = nullptr;
}

}  // namespace Palimor

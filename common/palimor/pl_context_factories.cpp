// Palimor::PLContext: the value factories. Each takes the object returned
// last to its pool and sets it up in place; only an empty pool allocates.
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_exception.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_reference_number.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Builds the script values the engine hands out: booleans, numbers, strings, references, arrays,
// exceptions, class instances and scope links. A pooled object still carries its last use, so the
// factories overwrite its value and set its class again before returning it. The factories that
// need other values call the simpler ones: an instance gets its argument array from NewArray, an
// object pointer wraps a new instance, and a scope link starts as a namespace. Look-ups by class
// name raise a script exception and return null when the class is not found.
PLObject* PLContext::NewBoolean(bool value) {
  if (auto* pooled = static_cast<PLBoolean*>(TakePooled(typeBoolean))) {
    pooled->SetTruth(value);
    pooled->SetBuiltinClass(m_builtins.pBoolean);
    return pooled;
  }
  return new PLBoolean(m_builtins.pBoolean, value);
}

namespace {

// NewInteger's ways other than its pool: out of line, so that taking a
// pooled Integer (an operator's `n - 1`, every result that is not written
// in place) keeps no registers and no frame of its own.
[[gnu::noinline]] PLObject* NewIntegerElsewhere(PLContext* context, int64_t value, int32_t integerType) {
  // With this option set, integerType is dropped and the value becomes a Number. The range is
  // symmetric, so 2147483647 stays in integer mode, while 2147483648 and also -2147483648 become
  // reals. A real is a double, so magnitudes above 2^53 may be rounded.
  if ((context->GetOptions() & PLContext::optionIntegerAsNumber) != 0) {
    if (value >= -2147483647 && value <= 2147483647) {
      return context->NewNumber(static_cast<int32_t>(value));
    }
    return context->NewReal(static_cast<double>(value));
  }
  return new PLInteger(context->GetBuiltins().pInteger, value, integerType);
}

}  // namespace

PLObject* PLContext::NewInteger(int64_t value, int32_t integerType) {
  // The pool is tried before optionIntegerAsNumber is looked at, so here the option decides only
  // when TakePooledInteger returns null.
  if (PLInteger* pooled = TakePooledInteger()) {
    pooled->SetValue(value, integerType);
    return pooled;
  }
  return NewIntegerElsewhere(this, value, integerType);
}

PLObject* PLContext::NewNumber(int32_t value) {
  if (auto* pooled = static_cast<PLNumber*>(TakePooled(typeNumber))) {
    pooled->SetIntegerMode(value);
    pooled->SetBuiltinClass(m_builtins.pNumber);
    return pooled;
  }
  return new PLNumber(m_builtins.pNumber, value);
}

PLObject* PLContext::NewReal(double value) {
  auto* number = static_cast<PLNumber*>(TakePooled(typeNumber));
  if (number == nullptr) {
    // The 0 is only a starting value: SetRealMode below switches new and pooled objects alike to
    // the real value.
    number = new PLNumber(m_builtins.pNumber, 0);
  }
  number->SetRealMode(value);
  number->SetBuiltinClass(m_builtins.pNumber);
  return number;
}

PLObject* PLContext::NewString(const char16_t* text, int length) {
  if (auto* pooled = static_cast<PLString*>(TakePooled(typeString))) {
    pooled->GetText().Assign(text, length);
    pooled->SetBuiltinClass(m_builtins.pString);
    return pooled;
  }
  return new PLString(m_builtins.pString, text, length);
}

// The reference takes over the caller's count on target; KeptValueThroughCells, for one, passes an
// object it acquired and does not release it afterwards.
PLObject* PLContext::NewReference(PLObject* target) {
  if (auto* pooled = static_cast<PLReference*>(TakePooled(typeReference))) {
    // ExchangeTarget hands back the target left from the cell's last use, whose count must be
    // dropped here or it would leak.
    ReleaseObject(pooled->ExchangeTarget(target));
    pooled->SetClass(nullptr);
    return pooled;
  }
  return new PLReference(target);
}

PLObject* PLContext::NewPointer(PLObject* target, PLClass* declared) {
  if (auto* pooled = static_cast<PLPointer*>(TakePooled(typePointer))) {
    ReleaseObject(pooled->ExchangeTarget(target));
    pooled->SetDeclaredClass(declared);
    pooled->SetClass(nullptr);
    return pooled;
  }
  return new PLPointer(target, declared);
}

PLObject* PLContext::NewReferenceNumber(void* address, int32_t integerType, PLObject* owner) {
  if (auto* pooled = static_cast<PLReferenceNumber*>(TakePooled(typeReferenceNumber))) {
    pooled->Retarget(address, integerType, owner);
    // The class is the built-in Number whatever integerType says; integerType goes to Retarget
    // with the address and owner.
    pooled->SetBuiltinClass(m_builtins.pNumber);
    return pooled;
  }
  return new PLReferenceNumber(m_builtins.pNumber, address, integerType, owner);
}

PLObject* PLContext::NewArray(uint32_t limit, PLClass* elementClass) {
  // A typed array class needs both an element class and a machine to ask for it. Without either,
  // the array gets the general Array class, though elementClass is still passed on to Configure.
  PLClass* arrayClass = elementClass != nullptr && m_pMachine != nullptr ? m_pMachine->GetArrayClass(elementClass, 1)
                                                                         : m_builtins.pArray;
  auto* array = static_cast<PLArray*>(TakePooled(typeArray));
  if (array == nullptr) {
    array = new PLArray(arrayClass, limit, elementClass);
  }
  // Runs for new and pooled arrays alike, so both leave with the same class, limit and element
  // class.
  array->Configure(arrayClass, limit, elementClass);
  return array;
}

// Exceptions have no pool, so each call allocates. The position is the context's current one at
// this moment, so create the exception while that still points at the failing code.
PLObject* PLContext::NewException(const char16_t* message, PLClass* exceptionClass) {
  return new PLException(exceptionClass, message, m_currentPosition);
}

PLObject* PLContext::NewExceptionOfClass(const char16_t* message, PLClass* exceptionClass) {
  // A null class falls back to the built-in Exception; the overload called here passes its class
  // on untested.
  return NewException(message, exceptionClass != nullptr ? exceptionClass : m_builtins.pException);
}

PLObject* PLContext::NewExceptionByName(const char16_t* message, const char16_t* className) {
  PLClass* exceptionClass = m_builtins.pException;
  if (className != nullptr && m_pMachine != nullptr) {
    // A null result keeps the built-in Exception chosen above, so the message still reaches the
    // script under a general class.
    if (PLClass* defined = m_pMachine->DefineExceptionClass(className)) {
      exceptionClass = defined;
    }
  }
  return NewException(message, exceptionClass);
}

PLObject* PLContext::NewException(const char16_t* message) { return NewException(message, m_builtins.pException); }

PLObject* PLContext::NewInstance(PLClass* type) {
  if (type == nullptr) {
    return nullptr;
  }
  // The constructor gets an empty argument list. This method owns the array and releases it once
  // the instance is made.
  PLObject* arguments = NewArray(PLArray::kUnlimited, nullptr);
  PLObject* instance = type->NewInstance(this, arguments);
  ReleaseObject(arguments);
  return instance;
}

namespace {

// For the name Foo the message reads "Foo クラスは未定義です", that is, the class Foo is undefined.
void RaiseUndefinedClass(PLContext* context, const char16_t* name) {
  SSystem::SString message(name);
  message += u" クラスは未定義です";
  context->RaiseException(message);
}

}  // namespace

PLObject* PLContext::NewInstanceByName(const char16_t* name) {
  PLClass* type = FindClass(name);
  if (type == nullptr) {
    RaiseUndefinedClass(this, name);
    return nullptr;
  }
  return NewInstance(type);
}

PLObject* PLContext::NewObjectPointer(const char16_t* className) {
  PLClass* type = FindClass(className);
  if (type == nullptr) {
    RaiseUndefinedClass(this, className);
    return nullptr;
  }
  // The new instance is not released here because the pointer takes over its count; type is also
  // recorded as the declared class.
  return NewPointer(NewInstance(type), type);
}

PLObject* PLContext::NewScopeLink(PLObject* object, int32_t access, PLObject* parent) {
  auto* link = static_cast<PLNamespace*>(NewNamespace());
  // NewNamespace returns an object whose class is null, pooled or new; SetLink then turns it into
  // a link to object under parent.
  link->SetLink(this, object, access, parent);
  return link;
}

PLObject* PLContext::NewNamespace() {
  if (auto* pooled = static_cast<PLNamespace*>(TakePooled(typeNamespace))) {
    pooled->SetClass(nullptr);
    return pooled;
  }
  return new PLNamespace(nullptr);
}

}  // namespace Palimor

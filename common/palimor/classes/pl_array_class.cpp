// The class "Array".
#include "common/palimor/classes/pl_array_class.h"

#include <algorithm>
#include <iterator>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_result_pool.h"

namespace Palimor {

// Implements the script methods of "Array" on top of PLArray, which does the actual inserting and
// taking of elements. The methods that change the array first resolve `this` through ThisArray,
// while length and indexOf accept whatever object `this` refers to. An insertion has three
// outcomes (inserted, at limit, at cap), and each calling method turns them into its own mix of
// results and exceptions. DefineMembers registers the methods independent of the element type and
// then calls the virtual DefineElementMethods, which builds the remaining signatures from the
// element class's name.
VKL_IMPLEMENT_RUNTIME_CLASS(PLArrayClass, "Palimor::PLArrayClass", PLGenericArrayClass)

namespace {

constexpr const char16_t* kIndexException = u"ArrayIndexOutOfBoundsException";

// Looks through a reference to the object behind it and relies on the type code for the cast. It
// has already raised when it returns null, so callers just return; method only supplies the name
// for the message.
PLArray* ThisArray(PLContext* context, PLObject* self, const char16_t* method) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (target != nullptr && target->GetTypeCode() == typeArray) {
    return static_cast<PLArray*>(target);
  }
  RaiseNativeText(context, PLNativeText::methodThisIsNot, u"Array", method);
  return nullptr;
}

// Asks the object for its element count without requiring an Array, and answers 0 for a null
// `this` instead of raising.
PLObject* ArrayLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  return context->NewInteger(target != nullptr ? target->GetElementCount() : 0, integerInt64);
}

PLObject* ArrayClear(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLArray* array = ThisArray(context, self, u"clear")) {
    array->ClearElements(context);
  }
  return nullptr;
}

// A null value matches an empty slot as well as an element that refers to null. A null element
// never equals a value that is not null, and the test before Equals also keeps the call off a null
// pointer.
bool ArrayMatches(PLObject* element, PLObject* value) {
  PLObject* target = element != nullptr ? element->Dereference() : nullptr;
  if (value == nullptr) {
    return target == nullptr;
  }
  return element != nullptr && element->Equals(value);
}

// A negative start searches from 0.
PLObject* ArrayIndexOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  PLObject* value = arguments.GetObject(0);
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  int64_t found = -1;
  int32_t elements = target != nullptr ? target->GetElementCount() : 0;
  // The loop ends with the first match, because found then stops being negative. In [5, 7, 5],
  // indexOf(5, 1) passes over the 7 and answers 2; a start at or past the end runs no turn and
  // answers -1.
  for (int32_t i = std::max(arguments.GetInt(1, 0), 0); i < elements && found < 0; ++i) {
    PLObject* element = target->GetElement(context, i);
    if (ArrayMatches(element, value)) {
      found = i;
    }
    // GetElement's reference is given back on each turn, the matching one included, so only the
    // index leaves the loop.
    context->ReleaseObject(element);
  }
  return context->NewInteger(found, integerInt64);
}

PLObject* ArrayAdd(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArray* array = ThisArray(context, self, u"add");
  if (array == nullptr) {
    return nullptr;
  }
  // The argument as given: a variable's cell is read, not kept.
  switch (array->InsertElement(context, PLArray::kAtEnd, PLArguments(args, count).Get(0))) {
    case PLArray::Insertion::inserted:
      return context->NewBoolean(true);
    // Reaching the array's limit is an ordinary answer for add, whereas push and unshift raise in
    // the same situation. Only the cap raises here.
    case PLArray::Insertion::atLimit:
      return context->NewBoolean(false);
    case PLArray::Insertion::atCap:
      break;
  }
  PLArray::RaiseLengthCap(context);
  return nullptr;
}

PLObject* ArrayAddAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArray* array = ThisArray(context, self, u"add");
  if (array == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The unsigned cast folds the negative check into the upper bound: -1 becomes 4294967295, which
  // is above any element count and raises.
  auto index = static_cast<uint32_t>(arguments.GetInt(0, 0));
  const char16_t* const outside = u"指標が範囲内でないか配列長を拡張できません";
  // An index equal to the count is accepted and appends: with three elements, 3 is valid and 4
  // raises.
  if (index > static_cast<uint32_t>(array->GetElementCount())) {
    return RaiseNative(context, outside, kIndexException);
  }
  switch (array->InsertElement(context, index, arguments.Get(1))) {
    case PLArray::Insertion::inserted:
      return nullptr;
    // There is no boolean to report the limit with in this overload, so it raises the same index
    // exception as a position out of range.
    case PLArray::Insertion::atLimit:
      return RaiseNative(context, outside, kIndexException);
    case PLArray::Insertion::atCap:
      break;
  }
  PLArray::RaiseLengthCap(context);
  return nullptr;
}

PLObject* ArrayRemove(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArray* array = ThisArray(context, self, u"remove");
  if (array == nullptr) {
    return nullptr;
  }
  // Unsigned for the same reason as in ArrayAddAt, so negative indexes raise.
  auto index = static_cast<uint32_t>(PLArguments(args, count).GetInt(0, 0));
  auto elements = static_cast<uint32_t>(array->GetElementCount());
  if (index > elements) {
    return RaiseNative(context, u"指標が範囲内ではありません", kIndexException);
  }
  // The index one past the end is no error but answers null: with three elements, remove(3) gives
  // null, while remove(4) raises. Without this test TakeElement would be asked for an element that
  // isn't there.
  return index == elements ? nullptr : array->TakeElement(index);
}

// value inserted first or last in array: false after raising (a full array).
// held: whether the caller holds a reference of its own on value.
bool InsertAt(PLContext* context, PLArray* array, bool atStart, PLObject* value, bool held = true) {
  // Limit and cap are not told apart here; either one raises the length cap error.
  if (array->InsertElement(context, atStart ? 0 : PLArray::kAtEnd, value, held) != PLArray::Insertion::inserted) {
    PLArray::RaiseLengthCap(context);
    return false;
  }
  return true;
}

// push and unshift: a full array raises.
PLObject* ArrayInsert(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method,
                 bool atStart) {
  PLArray* array = ThisArray(context, self, method);
  // The order of the two tests matters, since InsertAt uses the array without a check. By the time
  // either fails, an exception has been raised.
  if (array == nullptr || !InsertAt(context, array, atStart, PLArguments(args, count).Get(0))) {
    return nullptr;
  }
  // The length a push answers is most often dropped at once: the kept
  // Integer of the context's results takes it.
  return atStart ? nullptr : context->GetNativeResults().NewInteger(context, array->GetElementCount());
}

PLObject* ArrayPush(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return ArrayInsert(context, self, args, count, u"push", false);
}

PLObject* ArrayUnshift(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return ArrayInsert(context, self, args, count, u"unshift", true);
}

PLObject* ArrayPop(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLArray* array = ThisArray(context, self, u"pop");
  return array != nullptr ? array->TakeElement(PLArray::kAtEnd) : nullptr;
}

PLObject* ArrayShift(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLArray* array = ThisArray(context, self, u"shift");
  return array != nullptr ? array->TakeElement(0) : nullptr;
}

using Kind = PLNativeMethodKind;

// Only the methods whose signatures mention no element type. They are registered once in
// DefineMembers and are not among the names DefineElementMethods removes.
const PLNativeMethod kArrayMethods[] = {
    {u"length", u"int", nullptr, &ArrayLength, Kind::constMethod, nullptr},
    {u"clear", nullptr, nullptr, &ArrayClear, Kind::method, nullptr},
};

}  // namespace

// The second call is virtual, so a derived class can supply its own set of element methods while
// keeping length and clear.
void PLArrayClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, kArrayMethods, std::size(kArrayMethods));
  DefineElementMethods(context);
}

void PLArrayClass::DefineElementMethods(PLContext* context) {
  PLClass* element = GetElementClass();
  if (element != nullptr) {
    // Each name appears once, although "add" has two rows below. A method added to those rows
    // needs its name here too, or the inherited Object form stays beside the typed one.
    for (const char16_t* name : {u"indexOf", u"add", u"remove", u"push", u"pop", u"shift", u"unshift"}) {
      RemoveFunction(context, name);
    }
  }
  // The rows below point into these local strings, so the strings have to live until
  // DefineNativeMethods returns. Without an element class the texts come out as "Object obj",
  // "Object obj, int from = 0" and "int index, Object obj".
  SSystem::SString type = element != nullptr ? element->GetQualifiedName() : SSystem::SString(u"Object");
  SSystem::SString object = type + u" obj";
  SSystem::SString indexOfArguments = object + u", int from = 0";
  SSystem::SString addAtArguments = SSystem::SString(u"int index, ") + object;
  const PLNativeMethod rows[] = {
      {u"indexOf", u"int", indexOfArguments.GetString(), &ArrayIndexOf, Kind::constMethod, nullptr},
      {u"add", u"boolean", object.GetString(), &ArrayAdd, Kind::method, nullptr},
      {u"add", nullptr, addAtArguments.GetString(), &ArrayAddAt, Kind::method, nullptr},
      {u"remove", type.GetString(), u"int index", &ArrayRemove, Kind::method, nullptr},
      {u"push", u"int", object.GetString(), &ArrayPush, Kind::method, nullptr},
      {u"pop", type.GetString(), nullptr, &ArrayPop, Kind::method, nullptr},
      {u"shift", type.GetString(), nullptr, &ArrayShift, Kind::method, nullptr},
      {u"unshift", nullptr, object.GetString(), &ArrayUnshift, Kind::method, nullptr},
  };
  DefineNativeMethods(context, this, rows, std::size(rows));
}

// Compares the native callback and not the name. Element-typed arrays register the same ArrayPush,
// so their push is recognised as well.
bool PLArrayClass::IsPush(const PLFunctionPrototype* prototype) { return prototype->m_pfnNative == &ArrayPush; }

// Shares InsertAt with the script's push but skips the `this` check and the length result, so
// array must not be null.
bool PLArrayClass::Push(PLContext* context, PLArray* array, PLObject* value, bool held) {
  return InsertAt(context, array, false, value, held);
}

PLClass* MakeArrayClass(PLClass* classClass, const char16_t* name) { return new PLArrayClass(classClass, name); }

}  // namespace Palimor

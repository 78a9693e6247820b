// The shared parts of the 2D structure classes.
#include "common/palimor/classes/pl_2d_structure_support.h"

#include <cstring>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor::Structure2D {

// Lets native code reach 2D structures both as raw bytes and by member name. Table rows become
// typed members, and a constructor takes the bytes of `this` and stores its integers there through
// the memcpy helpers. Access by name goes through the object's own member look-up instead, so it
// also works on objects that are not structure pointers. Both getters share ReadMember, which
// keeps apart an exception that was already pending and one its own look-up raised.
void DefineMembers(PLContext* context, PLStructuredPointerClass* type, const MemberRow* rows, size_t count) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  for (size_t i = 0; i < count; ++i) {
    const MemberRow& row = rows[i];
    PLObject* defaultValue = nullptr;
    // The byte test comes first, so defaultReal is not looked at for a byte row: one with 5.0
    // still gets the Integer 0. A float row with 1.0 gets the Real 1.0, and one with 0.0 passes no
    // default at all.
    if (row.primitive == PLBuiltinClasses::primitiveByte) {
      defaultValue = context->NewInteger(0, integerInt64);
    } else if (row.defaultReal != 0.0) {
      defaultValue = context->NewReal(row.defaultReal);
    }
    type->DefineMember(context, row.name, builtins.primitives[row.primitive], 0, 0, defaultValue, nullptr);
  }
}

PLObject* ConstructIntegers(PLContext* context, PLObject* self, PLObject* const* args, int count,
                            const char16_t* className, uint32_t members) {
  PLStructuredPointer* pointer = ConstructStructureThis(context, self, className);
  // The whole range is asked for before the first store, so a view that is too short is left
  // untouched, not half written. Four members need 16 bytes.
  uint8_t* bytes = pointer != nullptr ? pointer->GetRangeAddress(0, 4 * members) : nullptr;
  if (bytes == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  for (uint32_t i = 0; i < members; ++i) {
    // Member i lies at byte 4 * i, so the third argument fills bytes 8 to 11.
    StoreInt32(bytes + 4 * i, arguments.GetInt(static_cast<int>(i)));
  }
  // Success and failure both return null, so a caller cannot tell them apart by the result.
  return nullptr;
}

uint8_t* StructureBytes(PLObject* object, uint32_t size) {
  // The type code has to be tested before the static_cast, which checks nothing itself. The object
  // is taken as it is, so a reference must be dereferenced by the caller.
  if (object == nullptr || object->GetTypeCode() != typeStructuredPointer) {
    return nullptr;
  }
  return static_cast<PLStructuredPointer*>(object)->GetRangeAddress(0, size);
}

int32_t LoadInt32(const uint8_t* at) {
  int32_t value;
  // Copying the bytes works at any alignment, where a cast to int32_t* would not.
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

float LoadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreFloat(uint8_t* at, float value) { std::memcpy(at, &value, sizeof value); }

namespace {

// The member's dereferenced value handed to read (borrowed), or null; an
// exception the look-up raises is dropped unless one was pending before.
template <class Read>
void ReadMember(PLContext* context, PLObject* object, const char16_t* name, Read read) {
  // A typed variable not yet given an object is a pointer to nothing.
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    // read runs on this path too, so the getter's callback still settles its value.
    read(nullptr);
    return;
  }
  // Noted before the look-up, because afterwards an older exception could not be told from a new
  // one, and clearing the older one would lose a script's error.
  bool pending = context->HasException();
  PLObject* member = target->GetMember(context, name);
  if (!pending && context->HasException()) {
    context->ClearException();
  }
  // The value is only borrowed through member, so read must take what it needs before the release
  // below.
  read(member != nullptr ? member->Dereference() : nullptr);
  context->ReleaseObject(member);
}

}  // namespace

int64_t GetIntegerMember(PLContext* context, PLObject* object, const char16_t* name) {
  int64_t value = 0;
  ReadMember(context, object, name, [&](PLObject* member) {
    // Whatever a failed GetInteger left in value is replaced by 0.
    if (member == nullptr || !member->GetInteger(value)) {
      value = 0;
    }
  });
  return value;
}

double GetRealMember(PLContext* context, PLObject* object, const char16_t* name) {
  double value = 0.0;
  ReadMember(context, object, name, [&](PLObject* member) {
    if (member == nullptr || !member->GetReal(value)) {
      value = 0.0;
    }
  });
  return value;
}

void SetIntegerMember(PLContext* context, PLObject* object, const char16_t* name, int64_t value) {
  // With an exception pending nothing is stored, while the getters above still look their member
  // up.
  if (object != nullptr && !context->HasException()) {
    object->Dereference()->SetIntegerMember(context, name, value);
  }
}

void SetRealMember(PLContext* context, PLObject* object, const char16_t* name, double value) {
  if (object != nullptr && !context->HasException()) {
    object->Dereference()->SetRealMember(context, name, value);
  }
}

PLObject* NewByName(PLContext* context, const char16_t* className) {
  return context->NewInstanceByName(className);
}

}  // namespace Palimor::Structure2D

// Palimor::PLObject and Palimor::PLGenericObject: the setters and definers
// native classes fill script objects and class objects with.
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

namespace {

// The created member gets flags, unless the definition was refused.
int FinishDefinition(PLContext* context, PLObject* created, uint32_t flags) {
  // The exception has to be tested here, because FinishNativeSet clears it.
  if (created != nullptr && !context->HasException()) {
    created->SetModifiers(flags);
  }
  return PLObject::FinishNativeSet(context, created);
}

}  // namespace

// Turns a script exception into a return code: 0 for none, 1 for one that was pending and is now
// cleared. The result is released either way. A null result without an exception still counts as
// success.
int PLObject::FinishNativeSet(PLContext* context, PLObject* result) {
  context->ReleaseObject(result);
  if (!context->HasException()) {
    return 0;
  }
  context->ClearException();
  return 1;
}

int PLObject::SetIntegerElement(PLContext* context, int32_t index, int64_t value) {
  return FinishNativeSet(context, SetElement(context, index, context->NewInteger(value, integerInt64)));
}

int PLObject::SetIntegerMember(PLContext* context, const char16_t* name, int64_t value) {
  return FinishNativeSet(context, SetMember(context, name, context->NewInteger(value, integerInt64)));
}

int PLObject::SetRealMember(PLContext* context, const char16_t* name, double value) {
  return FinishNativeSet(context, SetMember(context, name, context->NewReal(value)));
}

int PLObject::SetExternalBufferMember(PLContext* context, const char16_t* name, PLExternalMemory* memory,
                                      PLClass* structure) {
  if (memory == nullptr) {
    return 1;
  }
  PLArrayBuffer* buffer = NewExternalArrayBuffer(context, memory);
  // A structure class gives one structured view from offset 0; any other class, or null, gives a
  // view of unsigned bytes.
  PLObject* view = AsStructureClass(structure) != nullptr
                       ? context->NewStructuredPointer(structure, buffer, 0, -1)
                       : context->NewTypedArrayPointer(buffer, elementUint8, 0, -1);
  // This exit bypasses FinishNativeSet, so it clears the exception itself.
  if (view == nullptr) {
    context->ClearException();
    return 1;
  }
  return FinishNativeSet(context, SetMember(context, name, view));
}

int PLObject::SetExternalBufferMember(PLContext* context, const char16_t* name, void* address, uint32_t size,
                                      PLClass* structure, PLExternalMemory** record) {
  auto* memory = new PLExternalMemory(address, size);
  int result = SetExternalBufferMember(context, name, memory, structure);
  // With record given, the caller receives the creating reference even when the result is 1, and
  // has to release it. Without it, that reference is dropped here.
  if (record != nullptr) {
    *record = memory;
  } else {
    memory->Release();
  }
  return result;
}

void* PLObject::GetMemberBufferPointer(PLContext* context, const char16_t* name, uint32_t bytes) {
  PLObject* member = GetMember(context, name);
  // A failed look-up is not reported to the script; the caller just gets null.
  context->ClearException();
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(member != nullptr ? member->Dereference() : nullptr);
  void* address = pointer != nullptr ? pointer->GetRangeAddress(0, bytes) : nullptr;
  // The address is returned after this reference is gone, so it is borrowed: it stays valid only
  // while something else, such as the object's own member, keeps the storage.
  context->ReleaseObject(member);
  return address;
}

int PLGenericObject::DefineIntegerMember(PLContext* context, const char16_t* name, int64_t value, uint32_t flags) {
  return FinishDefinition(context, CreateMember(context, name, context->NewInteger(value, integerInt64)), flags);
}

// flags come before the value here, but last in the integer and string definers. Swapped arguments
// would still compile through implicit conversion.
int PLGenericObject::DefineRealMember(PLContext* context, const char16_t* name, uint32_t flags, double value) {
  return FinishDefinition(context, CreateMember(context, name, context->NewReal(value)), flags);
}

int PLGenericObject::DefineStringMember(PLContext* context, const char16_t* name, const char16_t* text,
                                        uint32_t flags) {
  // The text goes in through a pointer cell of the String class, where the numeric definers pass
  // their value directly.
  PLObject* cell = context->NewPointer(context->NewString(text), context->GetBuiltins().pString);
  return FinishDefinition(context, CreateMember(context, name, cell), flags);
}

}  // namespace Palimor

// The shared parts of the 3D structure classes.
#include "common/palimor/classes/pl_3d_structure_support.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_native_result_pool.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor::Structure3D {

// Gives methods of 3D structures their inputs as raw bytes and turns computed bytes back into
// script objects. A method takes the bytes of `this` and of its arguments, works on them and hands
// its result to NewStructure. The byte getters can return null, so each pointer must be tested
// before use.
uint8_t* ThisBytes(PLContext* context, PLObject* self, const char16_t* className, uint32_t size) {
  return CheckStructureThis(context, self != nullptr ? self->Dereference() : nullptr, size, className);
}

uint8_t* ArgumentBytes(PLObject* const* args, int count, int index, uint64_t size) {
  return GetStructureArgumentBytes(PLArguments(args, count).Get(index), size);
}

uint8_t* ConstructThis(PLContext* context, PLObject* self, const char16_t* className, uint32_t size) {
  PLStructuredPointer* pointer =
      ConstructStructureThis(context, self != nullptr ? self->Dereference() : nullptr, className);
  // Null means that construction failed or that the view is shorter than size; the caller must not
  // store in either case.
  return pointer != nullptr ? pointer->GetRangeAddress(0, size) : nullptr;
}

PLObject* NewStructure(PLContext* context, const char16_t* className, const void* bytes, uint32_t size) {
  // A result that fills its structure whole comes from the context's kept
  // results, or gets a buffer made from its bytes at once.
  if (PLObject* result = context->GetNativeResults().NewStructure(context, className, bytes, size)) {
    return result;
  }
  // Reached when the kept results supply nothing: a single structure is made and filled by hand.
  PLObject* made = context->NewStructure(className, 1);
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(made);
  uint8_t* target = pointer != nullptr ? pointer->GetRangeAddress(0, size) : nullptr;
  // One test covers an object that was not made, one that is no typed array pointer and a view
  // under size bytes. made is released because the caller receives the raised result instead.
  if (target == nullptr) {
    context->ReleaseObject(made);
    return RaiseNativeText(context, PLNativeText::instanceNotMade, className);
  }
  // Exactly size bytes are read, so the source must hold that many.
  std::memcpy(target, bytes, size);
  return made;
}

float FloatArgument(PLObject* const* args, int count, int index) {
  // An absent argument falls back to 0.0, and the value is narrowed from double, so 0.1 arrives as
  // the nearest float.
  return static_cast<float>(PLArguments(args, count).GetReal(index, 0.0));
}

PLObject* RaiseBadArgument(PLContext* context, const char16_t* className, const char16_t* method) {
  return RaiseNativeText(context, PLNativeText::argumentInvalid, className, method);
}

void DefineFloatMembers(PLContext* context, PLClass* type, const char16_t* const* names, uint32_t arrayCount) {
  // The cast is unchecked, so type must really be a structured pointer class.
  auto* structure = static_cast<PLStructuredPointerClass*>(type);
  PLClass* floatClass = context->GetBuiltins().primitives[PLBuiltinClasses::primitiveFloat];
  // No count is passed: the list must end with a null entry, or the loop runs past it.
  for (; *names != nullptr; ++names) {
    // The same arrayCount goes to each name, so members with different counts need separate calls.
    structure->DefineMember(context, *names, floatClass, 0, arrayCount, nullptr, nullptr);
  }
}

}  // namespace Palimor::Structure3D

// Palimor::PLObject and Palimor::PLGenericObject: the setters and definers
// native classes fill script objects and class objects with.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_object.h"

namespace Palimor {

namespace {

// The created member gets flags, unless the definition was refused.
int FinishDefinition(PLContext* context, PLObject* created, uint32_t flags) {
  if (created != nullptr && !context->HasException()) {
    created->SetModifiers(flags);
  }
  return PLObject::FinishNativeSet(context, created);
}

}  // namespace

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

int PLGenericObject::DefineIntegerMember(PLContext* context, const char16_t* name, int64_t value, uint32_t flags) {
  return FinishDefinition(context, CreateMember(context, name, context->NewInteger(value, integerInt64)), flags);
}

int PLGenericObject::DefineRealMember(PLContext* context, const char16_t* name, uint32_t flags, double value) {
  return FinishDefinition(context, CreateMember(context, name, context->NewReal(value)), flags);
}

int PLGenericObject::DefineStringMember(PLContext* context, const char16_t* name, const char16_t* text,
                                        uint32_t flags) {
  PLObject* cell = context->NewPointer(context->NewString(text), context->GetBuiltins().pString);
  return FinishDefinition(context, CreateMember(context, name, cell), flags);
}

}  // namespace Palimor

// What the 3D native classes share.
#include "common/palimor/classes/pl_3d_class_support.h"

#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace Palimor::Class3D {

// Carries definitions and data between scripts and the 3D engine. Tables become class constants
// and structure fields, and script arguments become engine pointers or byte ranges. Matrices and
// vectors are 32-bit floats on the script side and are converted element by element. Those
// conversions check no length, so the caller must first have obtained 36 bytes for a matrix or 12
// for a vector.
void DefineConstants(PLContext* context, PLClass* type, const Constant* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    type->DefineIntegerMember(context, rows[i].name, rows[i].value, modifierConst);
  }
}

void DefineFields(PLContext* context, PLStructuredPointerClass* type, const Field* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The type is looked up by name right here, so a structure class named in a row must already
    // be known to the context.
    type->DefineMember(context, rows[i].name, context->FindClass(rows[i].type), 0, rows[i].arrayCount, nullptr,
                       nullptr);
  }
}

void AddNestedClass(PLContext* context, PLClass* outer, PLClass* nested) {
  // nested is completed before it becomes a member, so outer does not expose a half-defined class.
  // The reference CreateMember returns is dropped at once, as nothing here uses it.
  nested->SetOuterClass(outer);
  nested->Initialize(context);
  nested->CompleteDefinition(context);
  context->ReleaseObject(outer->CreateMember(context, nested->GetName(), nested));
}

PLObject* NewBorrowedObject(PLContext* context, const char16_t* className, SSystem::SObject* engine) {
  PLClass* type = engine != nullptr ? context->FindClass(className) : nullptr;
  return type != nullptr ? new PLNativeObject(type, engine) : nullptr;
}

ZorvikGL::S3DMaterial* MaterialArgument(const PLArguments& arguments, int index) {
  return EngineArgument<ZorvikGL::S3DMaterial>(arguments, index);
}

ZorvikGL::ZGLImageObject* ImageArgument(const PLArguments& arguments, int index) {
  return PLImageClass::GetImageObjectArg(arguments.Get(index));
}

uint8_t* ArrayBytes(const PLArguments& arguments, int index, int64_t count, int64_t elementSize) {
  return GetStructureArrayBytes(arguments.Get(index), count, elementSize);
}

void LoadMatrix(const uint8_t* bytes, ZorvikGL::S3DMatrix& matrix) {
  // The elements are reached by stepping on from m11, so S3DMatrix must keep all nine adjacent and
  // in script order: i = 4 pairs bytes 16 to 19 with the fifth.
  for (int i = 0; i < 9; ++i) {
    (&matrix.m11)[i] = LoadValue<float>(bytes + 4 * i);
  }
}

void StoreMatrix(uint8_t* bytes, const ZorvikGL::S3DMatrix& matrix) {
  for (int i = 0; i < 9; ++i) {
    // StoreValue writes as many bytes as its argument's type has, so the cast to float is
    // essential: a double at i = 8 would fill bytes 32 to 39 of a 36-byte matrix.
    StoreValue(bytes + 4 * i, static_cast<float>((&matrix.m11)[i]));
  }
}

void LoadVector(const uint8_t* bytes, ZorvikGL::S3DVector& vector) {
  vector = {LoadValue<float>(bytes), LoadValue<float>(bytes + 4), LoadValue<float>(bytes + 8)};
}

void StoreVector(uint8_t* bytes, const ZorvikGL::S3DVector& vector) {
  // Only bytes 0 to 11 are written, so a fourth float in a 16-byte vector keeps its value.
  StoreValue(bytes, static_cast<float>(vector.x));
  StoreValue(bytes + 4, static_cast<float>(vector.y));
  StoreValue(bytes + 8, static_cast<float>(vector.z));
}

}  // namespace Palimor::Class3D

// The class "VertexVariantBuffer".
#include "common/palimor/classes/pl_vertex_variant_buffer_class.h"

#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_material_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_vertex_variant_buffer.h"

namespace Palimor {

// Lets scripts set and query per-mesh bones, morph weights, visibility and materials on an engine
// variant buffer. Each native resolves `this` to the engine object first, then reads its arguments
// by position, converts script arrays where it takes them and forwards the call, so no state is
// kept here between calls. The method table ties these functions to their script signatures, and
// DefineMembers installs it on the class. The class members at the end convert between script
// values and engine variants for other native code.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVertexVariantBufferClass, "Palimor::PLVertexVariantBufferClass",
                            RGenericNativeObjectClass)

namespace VertexVariantBufferNatives {

using namespace Class3D;
using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DFloatVector;
using ZorvikGL::S3DVertexVariantBuffer;
using Kind = PLNativeMethodKind;

// Gives every native the one signature that the kMethods table takes the address of, and puts the
// names context, self, args and count in scope for the bodies below.
#define VARIANT_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// A null result makes the calling native return nullptr at once, before any argument is read. That
// differs from a rejected array, which gives the script a boolean false.
S3DVertexVariantBuffer* ThisVariant(PLContext* context, PLObject* self) {
  return CheckNativeThis<S3DVertexVariantBuffer>(context, self, u"VertexVariantBuffer");
}

// A script Matrix4D (16 floats, row after row) as a bone: its 3 × 3 part and
// the translation column.
void LoadBone(const uint8_t* bytes, S3DFloatMatrix& matrix, S3DFloatVector& translation) {
  // Copying into a local array avoids reading floats through a byte pointer, so the script storage
  // needs no particular alignment.
  float m[16];
  std::memcpy(m, bytes, sizeof m);
  // The engine matrix has rows of four floats, so the fourth of each is filled with 0. The
  // translation sits at the end of each script row: with m[3] = 5, m[7] = 6 and m[11] = 7 it
  // becomes {5, 6, 7}. m[12] to m[15] are not passed on.
  matrix = {m[0], m[1], m[2], 0.0f, m[4], m[5], m[6], 0.0f, m[8], m[9], m[10], 0.0f};
  translation = {m[3], m[7], m[11]};
}

// The bone back into a Matrix4D; its fourth row stays as it was.
void StoreBone(uint8_t* bytes, const S3DFloatMatrix& matrix, const S3DFloatVector& translation) {
  float m[16];
  // The old contents must be read first, because all 16 floats are written back at the end;
  // without this, m[12] to m[15] would be indeterminate.
  std::memcpy(m, bytes, sizeof m);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The stride is 4 even though only three columns are copied: row 2, column 1 lands in m[9],
      // and m[11] is left for the translation.
      m[row * 4 + column] = matrix.At(row, column);
    }
  }
  m[3] = translation.x;
  m[7] = translation.y;
  m[11] = translation.z;
  std::memcpy(bytes, m, sizeof m);
}

VARIANT_NATIVE(SetBoneMatrix) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int32_t bones = arguments.GetInt(1);
  // The requested count is handed over along with the element size, and a null result ends the
  // call before the vectors are sized from that count.
  const uint8_t* bytes = ArrayBytes(arguments, 2, bones, kMatrix4DBytes);
  if (bytes == nullptr) {
    return context->NewBoolean(false);
  }
  std::vector<S3DFloatMatrix> matrices(static_cast<size_t>(bones));
  std::vector<S3DFloatVector> translations(static_cast<size_t>(bones));
  for (int32_t i = 0; i < bones; ++i) {
    // Bones lie back to back in the script array, so bone 2 starts at 2 * kMatrix4DBytes. One
    // script matrix is split over two parallel vectors that share the index i.
    LoadBone(bytes + size_t(i) * kMatrix4DBytes, matrices[size_t(i)], translations[size_t(i)]);
  }
  // With a count of zero the engine is given null pointers rather than whatever data() returns for
  // an empty vector.
  return NewStatusResult(
      context,
      variant->SetBoneMatrix(static_cast<unsigned>(arguments.GetInt(0)), static_cast<uint32_t>(bones),
                             bones > 0 ? matrices.data() : nullptr, bones > 0 ? translations.data() : nullptr));
}

// True when the mesh has at least nCount bones: the script matrices then
// receive what the engine holds (the engine copies nothing for bones never
// set, so they keep their values).
VARIANT_NATIVE(GetBoneMatrix) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int32_t bones = arguments.GetInt(1);
  uint8_t* bytes = ArrayBytes(arguments, 2, bones, kMatrix4DBytes);
  if (bytes == nullptr) {
    return context->NewBoolean(false);
  }
  std::vector<S3DFloatMatrix> matrices(static_cast<size_t>(bones));
  std::vector<S3DFloatVector> translations(static_cast<size_t>(bones));
  for (int32_t i = 0; i < bones; ++i) {
    // Both vectors start out with the script's current values, so that a bone the engine skips is
    // written back below unchanged.
    LoadBone(bytes + size_t(i) * kMatrix4DBytes, matrices[size_t(i)], translations[size_t(i)]);
  }
  const uint32_t held = variant->GetBoneMatrix(static_cast<unsigned>(arguments.GetInt(0)), static_cast<uint32_t>(bones),
                                               matrices.data(), translations.data());
  // The engine's return value is taken as the number of bones the mesh holds. Asking for 6 when it
  // holds 4 gives false, asking for 2 gives true and fills two matrices, and a mesh with no bones
  // gives false whatever the count.
  if (held == 0 || held < static_cast<uint32_t>(bones)) {
    return context->NewBoolean(false);
  }
  // Writing back only after the count check means a false result leaves the script's matrices
  // untouched.
  for (int32_t i = 0; i < bones; ++i) {
    StoreBone(bytes + size_t(i) * kMatrix4DBytes, matrices[size_t(i)], translations[size_t(i)]);
  }
  return context->NewBoolean(true);
}

VARIANT_NATIVE(SetMorphingApplication) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The count is the last script argument but is read first, since both arrays are fetched against
  // it.
  const int32_t slots = arguments.GetInt(3);
  const ArrayIn<int32_t> targets(arguments, 1, slots, true);
  const ArrayIn<float> weights(arguments, 2, slots);
  // Both arrays have to be usable; if either is null the engine is not called and its current
  // morph setting stays.
  if (targets.Get() == nullptr || weights.Get() == nullptr) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(
      context, variant->SetMorphingApplication(static_cast<unsigned>(arguments.GetInt(0)), targets.Get(), weights.Get(),
                                               static_cast<uint32_t>(slots)));
}

VARIANT_NATIVE(GetMorphingApplication) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Each output array needs room for a single element of four bytes, the size of the int32_t and
  // the float stored below.
  uint8_t* target = ArrayBytes(arguments, 1, 1, 4);
  uint8_t* weight = ArrayBytes(arguments, 2, 1, 4);
  if (target == nullptr || weight == nullptr) {
    return context->NewBoolean(false);
  }
  // The engine fills locals, so the script's arrays change only on success, which here is a return
  // of 0.
  int32_t index = 0;
  float application = 0.0f;
  if (variant->GetMorphingApplication(static_cast<unsigned>(arguments.GetInt(0)), &index, &application,
                                      static_cast<uint32_t>(arguments.GetInt(3))) != 0) {
    return context->NewBoolean(false);
  }
  StoreValue(target, index);
  StoreValue(weight, application);
  return context->NewBoolean(true);
}

VARIANT_NATIVE(EnableToRenderMesh) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The fallbacks repeat the defaults declared in kMethods: a call without arguments becomes
  // EnableToRenderMesh(0, -1, true). Change both places together.
  return NewStatusResult(context, variant->EnableToRenderMesh(arguments.GetInt(0, 0), arguments.GetInt(1, -1),
                                                              arguments.GetTruth(2, true)));
}

VARIANT_NATIVE(IsEnabledToRenderMesh) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  return context->NewBoolean(variant->IsEnabledToRenderMesh(static_cast<unsigned>(PLArguments(args, count).GetInt(0))));
}

VARIANT_NATIVE(SetMaterialToRenderMesh) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The material is taken from script argument 1 by the shared helper, and the engine's status
  // becomes the boolean result.
  return NewStatusResult(context, variant->SetMaterialToRenderMesh(static_cast<unsigned>(arguments.GetInt(0)),
                                                                   MaterialArgument(arguments, 1)));
}

VARIANT_NATIVE(GetMaterialToRenderMesh) {
  S3DVertexVariantBuffer* variant = ThisVariant(context, self);
  if (variant == nullptr) {
    return nullptr;
  }
  return PLMaterialClass::NewBorrowedMaterial(
      context, variant->GetMaterialToRenderMesh(static_cast<unsigned>(PLArguments(args, count).GetInt(0))));
}

// The parameter order in each signature string must match the indexes its native passes to
// PLArguments: nTargetCount is fourth, hence GetInt(3). Natives that only read the variant are
// registered as constMethod, those that change it as method.
const PLNativeMethod kMethods[] = {
    {u"setBoneMatrix", u"boolean", u"int iMesh, int nCount, Matrix4D pMatrix", &SetBoneMatrix, Kind::method, nullptr},
    {u"getBoneMatrix", u"boolean", u"int iMesh, int nCount, Matrix4D pMatrix", &GetBoneMatrix, Kind::constMethod,
     nullptr},
    {u"setMorphingApplication", u"boolean",
     u"int iMesh, Int32Pointer pTarget, Float32Pointer pApplication, int nTargetCount", &SetMorphingApplication,
     Kind::method, nullptr},
    {u"getMorphingApplication", u"boolean",
     u"int iMesh, Int32Pointer pTarget, Float32Pointer pApplication, int iTargetIndex = 0", &GetMorphingApplication,
     Kind::constMethod, nullptr},
    {u"enableToRenderMesh", u"boolean", u"int iFirst = 0, int iEnd = -1, boolean fEnable = true", &EnableToRenderMesh,
     Kind::method, nullptr},
    {u"isEnabledToRenderMesh", u"boolean", u"int iMesh", &IsEnabledToRenderMesh, Kind::constMethod, nullptr},
    {u"setMaterialToRenderMesh", u"boolean", u"int iMesh, Material material", &SetMaterialToRenderMesh, Kind::method,
     nullptr},
    {u"getMaterialToRenderMesh", u"Material", u"int iMesh", &GetMaterialToRenderMesh, Kind::constMethod, nullptr},
};

}  // namespace VertexVariantBufferNatives

void PLVertexVariantBufferClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLNativeObject(this));
  // std::size keeps the count in step with the table, so adding a row to kMethods is enough to
  // register it.
  DefineNativeMethods(context, this, VertexVariantBufferNatives::kMethods,
                      std::size(VertexVariantBufferNatives::kMethods));
}

bool PLVertexVariantBufferClass::AcceptsEngineObject(VKLObject* object) {
  // Null is turned away before the cast; after that the engine object's runtime type alone
  // decides.
  return object != nullptr && vkl_cast<ZorvikGL::S3DVertexVariantBuffer>(object) != nullptr;
}

// Takes no context, unlike ThisVariant, and reports a value without an engine object, or with one
// of another type, as null, which callers have to handle.
ZorvikGL::S3DVertexVariantBuffer* PLVertexVariantBufferClass::GetVariantArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::S3DVertexVariantBuffer>(engine) : nullptr;
}

PLObject* PLVertexVariantBufferClass::NewBorrowedVariant(PLContext* context,
                                                         ZorvikGL::S3DVertexVariantBuffer* variant) {
  // The literal is the script class name and has to stay the same as the one ThisVariant checks
  // against.
  return Class3D::NewBorrowedObject(context, u"VertexVariantBuffer", variant);
}

PLClass* MakeVertexVariantBufferClass(PLClass* classClass, const char16_t* name) {
  return new PLVertexVariantBufferClass(classClass, name);
}

}  // namespace Palimor

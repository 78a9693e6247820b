// The class "RenderBuffer" and its nested structures.
#include "common/palimor/classes/pl_render_buffer_class.h"

#include <cstddef>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_custom_shader_class.h"
#include "common/palimor/classes/pl_handed_out_addresses.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderBufferClass, "Palimor::PLRenderBufferClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderBufferClass::EnvMappingParamClass,
                            "Palimor::PLRenderBufferClass::EnvMappingParamClass", PLStructuredPointerClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderBufferClass::OffsetBorderParamClass,
                            "Palimor::PLRenderBufferClass::OffsetBorderParamClass", PLStructuredPointerClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderBufferClass::OptionalContextSetClass,
                            "Palimor::PLRenderBufferClass::OptionalContextSetClass", PLStructuredPointerClass)

namespace RenderBufferNatives {

using namespace Class3D;
using ZorvikGL::S2DVector;
using ZorvikGL::S3DCustomShader;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DRenderBufferInterface;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;
using ZorvikGL::ZGLImageObject;
using Kind = PLNativeMethodKind;
using ContextSet = S3DRenderBufferInterface::OptionalContextSet;
using EnvMappingParam = S3DRenderBufferInterface::EnvMappingParam;

// The script's OptionalContextSet is the engine record as it stands (its
// pShader a 64-bit field where the engine keeps the pointer).
static_assert(sizeof(ContextSet) == PLRenderBufferClass::kOptionalContextSetBytes);
static_assert(offsetof(ContextSet, pShader) == 16 && offsetof(ContextSet, opbBorder) == 24 &&
              offsetof(ContextSet, faceCulling) == 36 && offsetof(ContextSet, lineWidth) == 52);
static_assert(sizeof(S3DRenderBufferInterface::OffsetBorderParam) == PLRenderBufferClass::kOffsetBorderParamBytes);
constexpr size_t kShaderField = offsetof(ContextSet, pShader);
// Where EnvMappingParam's fields lie in script memory.
constexpr size_t kEnvImageField = 0;
constexpr size_t kEnvTypeField = 8;
constexpr size_t kEnvMatrixField = 12;

const Field kEnvMappingFields[] = {{u"pImage", u"long", 0}, {u"typeMap", u"int", 0}, {u"matMap", u"Matrix3D", 0}};
const Field kOffsetBorderFields[] = {
    {u"rgbBorder", u"int", 0}, {u"aThickness", u"float", 0}, {u"bThickness", u"float", 0}};
const Field kContextSetHead[] = {
    {u"nOptionMask", u"long", 0}, {u"nShadingFlags", u"long", 0}, {u"pShader", u"long", 0}};
const Field kContextSetTail[] = {{u"faceCulling", u"int", 0},
                                 {u"depthMask", u"int", 0},
                                 {u"blendOp", u"int", 0},
                                 {u"pointSize", u"float", 0},
                                 {u"lineWidth", u"float", 0}};

const Constant kConstants[] = {
    {u"featureSRGB", ZorvikGL::featureSRGB},
    {u"featureEnvMap", ZorvikGL::featureEnvMap},
    {u"featureOffsetBorder", ZorvikGL::featureOffsetBorder},
    {u"featureFaceCulling", ZorvikGL::featureFaceCulling},
    {u"featureDepthMask", ZorvikGL::featureDepthMask},
    {u"featureContextSet", ZorvikGL::featureContextSet},
    {u"featureOrderPriority", ZorvikGL::featureOrderPriority},
    {u"faceCullingDefault", ZorvikGL::faceCullingDefault},
    {u"faceCullingBack", ZorvikGL::faceCullingBack},
    {u"faceCullingFront", ZorvikGL::faceCullingFront},
    {u"faceCullingNo", ZorvikGL::faceCullingNo},
    {u"depthMaskDefault", ZorvikGL::depthMaskDefault},
    {u"depthMaskEnable", ZorvikGL::depthMaskEnable},
    {u"depthMaskNoWrite", ZorvikGL::depthMaskNoWrite},
    {u"depthMaskNoWriteGT", ZorvikGL::depthMaskNoWriteGT},
    {u"depthMaskNoTest", ZorvikGL::depthMaskNoTest},
    {u"blendDefault", ZorvikGL::blendDefault},
    {u"blendProductedSrc", ZorvikGL::blendProductedSrc},
    {u"blendAdd", ZorvikGL::blendAdd},
    {u"blendUnproductedSrc", ZorvikGL::blendUnproductedSrc},
    {u"blendCopy", ZorvikGL::blendCopy},
    {u"blendDstMasked", ZorvikGL::blendDstMasked},
    {u"blendMulColor", ZorvikGL::blendMulColor},
    {u"envMappingHemisphere", ZorvikGL::envMappingHemisphere},
    {u"envMappingSphere", ZorvikGL::envMappingSphere},
    {u"envMappingCube", ZorvikGL::envMappingCube},
    {u"envMappingViewport", ZorvikGL::envMappingViewport},
    {u"envMappingTypeMask", ZorvikGL::envMappingTypeMask},
    {u"envMappingRefraction", ZorvikGL::envMappingRefraction},
    {u"optionShadingFlag", int64_t(ZorvikGL::optionShadingFlag)},
    {u"optionCustomShader", int64_t(ZorvikGL::optionCustomShader)},
    {u"optionBorderParam", int64_t(ZorvikGL::optionBorderParam)},
    {u"optionFaceCulling", int64_t(ZorvikGL::optionFaceCulling)},
    {u"optionDepthMask", int64_t(ZorvikGL::optionDepthMask)},
    {u"optionContextAll", int64_t(ZorvikGL::optionContextAll)},
    {u"primitivePoint", ZorvikGL::primitivePoint},
    {u"primitiveLine", ZorvikGL::primitiveLine},
    {u"primitiveLineStrip", ZorvikGL::primitiveLineStrip},
    {u"primitiveTriangle", ZorvikGL::primitiveTriangle},
    {u"primitiveTriangleStrip", ZorvikGL::primitiveTriangleStrip},
    {u"renderFenceOrder", ZorvikGL::renderFenceOrder},
    {u"renderAutoNormal", ZorvikGL::renderAutoNormal},
    {u"renderAutoColor", ZorvikGL::renderAutoColor},
    {u"renderAutoTexAxis", ZorvikGL::renderAutoTexAxis},
};

#define BUFFER_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

BUFFER_NATIVE(Construct) {
  (void)args;
  (void)count;
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, u"RenderBuffer")) {
    native->AttachNativeObject(static_cast<S3DRenderBufferInterface*>(new ZorvikGL::S3DVertexBuffer));
  }
  return nullptr;
}

S3DRenderBufferInterface* ThisBuffer(PLContext* context, PLObject* self) {
  return PLRenderBufferClass::GetRenderBuffer(context, self);
}

// ---- shading and the transformation stack

BUFFER_NATIVE(SetShadingFlag) {
  if (S3DRenderBufferInterface* buffer = ThisBuffer(context, self)) {
    buffer->SetShadingFlag(static_cast<uint64_t>(PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

BUFFER_NATIVE(GetShadingFlag) {
  (void)args;
  (void)count;
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? context->NewInteger(static_cast<int64_t>(buffer->GetShadingFlag()), integerInt64)
                           : nullptr;
}

// The arguments of the two transformation setters: the identity and zero
// unless the matrix (36 bytes) and the position (12 bytes) are there.
struct Transformation {
  S3DMatrix matrix;
  S3DVector position{0.0, 0.0, 0.0};
  ZGLColorEffect effect;
  const ZGLColorEffect* pEffect = nullptr;
  unsigned transparency = 0;

  explicit Transformation(const PLArguments& arguments) {
    matrix.SetIdentity();
    if (const uint8_t* bytes = ArrayBytes(arguments, 0, 1, kMatrix3DBytes)) {
      LoadMatrix(bytes, matrix);
    }
    if (const uint8_t* bytes = ArrayBytes(arguments, 1, 1, kVector3DBytes)) {
      LoadVector(bytes, position);
    }
    if (const uint8_t* bytes = ArrayBytes(arguments, 2, 1, kColor3DBytes)) {
      effect.rgbMul = LoadValue<uint32_t>(bytes);
      effect.rgbAdd = LoadValue<uint32_t>(bytes + 4);
      pEffect = &effect;
    }
    transparency = static_cast<unsigned>(arguments.GetInt(3));
  }
};

template <bool Append>
BUFFER_NATIVE(MatrixTransformation) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  const Transformation t{PLArguments(args, count)};
  if (Append) {
    buffer->AddMatrixTransformation(t.matrix, t.position, t.pEffect, t.transparency);
  } else {
    buffer->SetMatrixTransformation(t.matrix, t.position, t.pEffect, t.transparency);
  }
  return nullptr;
}

BUFFER_NATIVE(GetMatrixTransformation) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  S3DMatrix matrix;
  matrix.SetIdentity();
  S3DVector position{0.0, 0.0, 0.0};
  unsigned transparency = 0;
  ZGLColorEffect effect;
  uint8_t* colorBytes = ArrayBytes(arguments, 2, 1, kColor3DBytes);
  if (buffer->GetMatrixTransformation(&matrix, &position, colorBytes != nullptr ? &effect : nullptr, &transparency) !=
      0) {
    return nullptr;
  }
  if (uint8_t* bytes = ArrayBytes(arguments, 0, 1, kMatrix3DBytes)) {
    StoreMatrix(bytes, matrix);
  }
  if (uint8_t* bytes = ArrayBytes(arguments, 1, 1, kVector3DBytes)) {
    StoreVector(bytes, position);
  }
  if (colorBytes != nullptr) {
    StoreValue(colorBytes, effect.rgbMul);
    StoreValue(colorBytes + 4, effect.rgbAdd);
  }
  if (uint8_t* bytes = ArrayBytes(arguments, 3, 1, 4)) {
    StoreValue(bytes, static_cast<uint32_t>(transparency));
  }
  return nullptr;
}

enum class StackOperation { push, pop, reset };

template <StackOperation Operation>
BUFFER_NATIVE(StackMember) {
  (void)args;
  (void)count;
  if (S3DRenderBufferInterface* buffer = ThisBuffer(context, self)) {
    switch (Operation) {
      case StackOperation::push:
        buffer->PushTransformation();
        break;
      case StackOperation::pop:
        buffer->PopTransformation();
        break;
      case StackOperation::reset:
        buffer->ResetTransformation();
        break;
    }
  }
  return nullptr;
}

// ---- custom shaders

BUFFER_NATIVE(AttachCustomShader) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  return NewStatusResult(
      context, buffer->AttachCustomShader(PLCustomShaderClass::GetShaderArg(PLArguments(args, count).Get(0))));
}

BUFFER_NATIVE(GetCustomShader) {
  (void)args;
  (void)count;
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? PLCustomShaderClass::NewBorrowedShader(context, buffer->GetCustomShader()) : nullptr;
}

// A resource uniform (a texture or image) takes one value: the first 64-bit
// integer of the data, the address of an image handed to the scripts, or no
// image.
int SetResourceUniform(PLContext* context, S3DRenderBufferInterface* buffer, const char16_t* id, uint32_t type,
                       const PLArguments& arguments) {
  const uint8_t* bytes = ArrayBytes(arguments, 2, 1, sizeof(uint64_t));
  ZGLImageObject* image = bytes != nullptr ? FindHandedOutImage(context, LoadValue<uint64_t>(bytes)) : nullptr;
  return buffer->SetCustomShaderUniform(id, type, &image, 1);
}

BUFFER_NATIVE(SetCustomShaderUniform) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const SSystem::SString id = arguments.GetString(0);
  const auto type = static_cast<uint32_t>(arguments.GetInt(1));
  const unsigned size = ZorvikGL::S3DCustomShader::UniformValue::ElementSize(type);
  if (size == 0) {
    return context->NewBoolean(false);
  }
  if (ZorvikGL::S3DCustomShader::UniformValue::IsResourceType(type)) {
    return NewStatusResult(context, SetResourceUniform(context, buffer, id.GetString(), type, arguments));
  }
  // The engine reads count values of the type's size: the view must hold
  // them all, else nothing is passed and the uniform stays.
  const auto elements = static_cast<uint32_t>(arguments.GetInt(3));
  const ArrayIn<uint32_t> data(arguments, 2, int64_t{elements} * size / sizeof(uint32_t));
  if (data.Get() == nullptr) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, buffer->SetCustomShaderUniform(id.GetString(), type, data.Get(), elements));
}

BUFFER_NATIVE(ResetCustomShaderUniform) {
  (void)args;
  (void)count;
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? NewStatusResult(context, buffer->ResetCustomShaderUniform()) : nullptr;
}

// ---- optional features

// The script's environment-map record (any object with the members pImage,
// typeMap and matMap) as the engine's: the image only when its address was
// handed out.
EnvMappingParam ReadEnvMapping(PLContext* context, PLObject* object) {
  EnvMappingParam param{};
  param.pImage =
      FindHandedOutImage(context, static_cast<uint64_t>(Structure2D::GetIntegerMember(context, object, u"pImage")));
  param.typeMap = static_cast<uint32_t>(Structure2D::GetIntegerMember(context, object, u"typeMap"));
  const auto* matrix = static_cast<const uint8_t*>(object->GetMemberBufferPointer(context, u"matMap", kMatrix3DBytes));
  for (int row = 0; matrix != nullptr && row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      param.matMap.At(row, column) = LoadValue<float>(matrix + 4 * (row * 3 + column));
    }
  }
  return param;
}

void WriteEnvMapping(PLContext* context, PLObject* object, const EnvMappingParam& param) {
  Structure2D::SetIntegerMember(context, object, u"pImage",
                                static_cast<int64_t>(reinterpret_cast<uintptr_t>(param.pImage)));
  Structure2D::SetIntegerMember(context, object, u"typeMap", param.typeMap);
  auto* matrix = static_cast<uint8_t*>(object->GetMemberBufferPointer(context, u"matMap", kMatrix3DBytes));
  for (int row = 0; matrix != nullptr && row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      StoreValue(matrix + 4 * (row * 3 + column), param.matMap.At(row, column));
    }
  }
}

// A feature's parameter bytes: a copy of the script's (the engine may keep
// a pointer-free record only), with a context set's shader integer made the
// shader it names.
struct FeatureBytes {
  std::vector<uint64_t> storage;  // 8-aligned
  void* data = nullptr;
  uint32_t size = 0;

  FeatureBytes(PLContext* context, const PLArguments& arguments, int32_t feature, bool reading) {
    size = arguments.GetCount() >= 4 ? static_cast<uint32_t>(arguments.GetInt(3)) : 0;
    const uint8_t* bytes = arguments.GetCount() >= 3 ? ArrayBytes(arguments, 2, size, 1) : nullptr;
    if (bytes == nullptr) {
      return;
    }
    storage.resize(size_t{size} / 8 + 1);  // never empty: a view of no bytes still gives an address
    data = storage.data();
    if (!reading) {
      std::memcpy(data, bytes, size);
    }
    if (!reading && feature == ZorvikGL::featureContextSet && size >= sizeof(ContextSet)) {
      auto* raw = static_cast<uint8_t*>(data);
      S3DCustomShader* shader = FindHandedOutShader(context, LoadValue<uint64_t>(raw + kShaderField));
      StoreValue(raw + kShaderField, shader);
    }
  }
};

BUFFER_NATIVE(SetOptionalFeature) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int32_t feature = arguments.GetInt(0);
  const int32_t param1 = arguments.GetInt(1);
  if (feature == ZorvikGL::featureEnvMap) {
    PLObject* object = arguments.GetObject(2);
    if (object == nullptr) {
      return NewStatusResult(context, buffer->SetOptionalFeature(feature, param1, nullptr, 0));
    }
    const EnvMappingParam param = ReadEnvMapping(context, object);
    return NewStatusResult(context, buffer->SetOptionalFeature(feature, param1, &param, sizeof param));
  }
  const FeatureBytes bytes(context, arguments, feature, false);
  return NewStatusResult(context, buffer->SetOptionalFeature(feature, param1, bytes.data, bytes.size));
}

BUFFER_NATIVE(GetOptionalFeature) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int32_t feature = arguments.GetInt(0);
  const int32_t param1 = arguments.GetInt(1);
  if (feature == ZorvikGL::featureEnvMap) {
    PLObject* object = arguments.GetObject(2);
    EnvMappingParam param{};
    if (object == nullptr || buffer->GetOptionalFeature(feature, param1, &param, sizeof param) != 0) {
      return context->NewBoolean(false);
    }
    WriteEnvMapping(context, object, param);
    return context->NewBoolean(true);
  }
  FeatureBytes bytes(context, arguments, feature, true);
  if (buffer->GetOptionalFeature(feature, param1, bytes.data, bytes.size) != 0) {
    return context->NewBoolean(false);
  }
  if (bytes.data != nullptr) {
    std::memcpy(ArrayBytes(arguments, 2, bytes.size, 1), bytes.data, bytes.size);
  }
  return context->NewBoolean(true);
}

// ---- primitives

BUFFER_NATIVE(AddPrimitiveList) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const auto flags = static_cast<uint32_t>(arguments.GetInt(1));
  const int32_t type = arguments.GetInt(2);
  const auto indices = static_cast<uint32_t>(arguments.GetInt(3));
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(4));
  const ArrayIn<S3DVertexPosition> positions(arguments, 5, vertices);
  const ArrayIn<S3DVertexPosition> normals(arguments, 6, vertices);
  const ArrayIn<S2DVector> coordinates(arguments, 7, vertices);
  const ArrayIn<S3DVertexColorPair> colors(arguments, 8, vertices);
  const ArrayIn<uint32_t> list(arguments, 9, indices, true);
  return NewStatusResult(context, buffer->AddIndexedPrimitiveList(MaterialArgument(arguments, 0), flags, type, indices,
                                                                  vertices, positions.Get(), normals.Get(),
                                                                  coordinates.Get(), colors.Get(), list.Get()));
}

BUFFER_NATIVE(AddVertexBuffer) {
  S3DRenderBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const auto flags = static_cast<uint32_t>(arguments.GetInt(0));
  auto* source = EngineArgument<S3DVertexBufferInterface>(arguments, 1);
  const int32_t first = arguments.GetInt(2, 0);
  const int32_t end = arguments.GetInt(3, -1);
  const auto instances = static_cast<uint32_t>(arguments.GetInt(4, 0));
  const ArrayIn<S4DMatrix> matrices(arguments, 5, instances);
  const ArrayIn<S3DVertexColorPair> colors(arguments, 6, instances);
  return NewStatusResult(context, buffer->AddVertexBuffer(S3DVertexBufferInterface::GetEngineDefaultMaterial(), flags,
                                                          source, first, end, instances, matrices.Get(), colors.Get()));
}

BUFFER_NATIVE(Flush) {
  (void)args;
  (void)count;
  if (S3DRenderBufferInterface* buffer = ThisBuffer(context, self)) {
    buffer->Flush();
  }
  return nullptr;
}

constexpr const char16_t* kTransformationArguments =
    u"Matrix3D mat = null, Vector3D pos = null, Color3D color = null, int transparency = 0";
constexpr const char16_t* kFeatureArguments =
    u"int feature = 0, int param1 = 0, Uint8Pointer pParam2 = null, int sizeOfParam2 = 0";

const PLNativeMethod kMethods[] = {
    {u"setShadingFlag", nullptr, u"long nShadingMethod = 0", &SetShadingFlag, Kind::method, nullptr},
    {u"getShadingFlag", u"long", u"", &GetShadingFlag, Kind::constMethod, nullptr},
    {u"appendMatrixTransformation", nullptr, kTransformationArguments, &MatrixTransformation<true>, Kind::method,
     nullptr},
    {u"setMatrixTransformation", nullptr, kTransformationArguments, &MatrixTransformation<false>, Kind::method,
     nullptr},
    {u"getMatrixTransformation", nullptr,
     u"Matrix3D mat = null, Vector3D pos = null, Color3D color = null, Uint32Pointer transparency = null",
     &GetMatrixTransformation, Kind::constMethod, nullptr},
    {u"pushTransformation", nullptr, u"", &StackMember<StackOperation::push>, Kind::method, nullptr},
    {u"popTransformation", nullptr, u"", &StackMember<StackOperation::pop>, Kind::method, nullptr},
    {u"resetTransformation", nullptr, u"", &StackMember<StackOperation::reset>, Kind::method, nullptr},
    {u"attachCustomShader", u"boolean", u"CustomShader shader", &AttachCustomShader, Kind::method, nullptr},
    {u"getCustomShader", u"CustomShader", u"", &GetCustomShader, Kind::constMethod, nullptr},
    {u"setCustomShaderUniform", u"boolean", u"String idUniform, int type, Uint8Pointer pData, int count",
     &SetCustomShaderUniform, Kind::method, nullptr},
    {u"resetCustomShaderUniform", u"boolean", u"", &ResetCustomShaderUniform, Kind::method, nullptr},
    {u"setOptionalFeature", u"boolean", kFeatureArguments, &SetOptionalFeature, Kind::method, nullptr},
    {u"getOptionalFeature", u"boolean", kFeatureArguments, &GetOptionalFeature, Kind::constMethod, nullptr},
    {u"addPrimitiveList", u"boolean",
     u"Material material, int nFlags, int typePrimitive, int countIndex, int countVertex, Vector3D4 vVertex, "
     u"Vector3D4 vNormal, Vector2D vUV, Color3D color, Uint32Pointer pIndex",
     &AddPrimitiveList, Kind::method, nullptr},
    {u"addVertexBuffer", u"boolean",
     u"int nFlags, VertexBuffer vb, int iFirst = 0, int iEnd = -1, int nInstancing = 0, "
     u"Matrix4D pMatrixInstance = null, Color3D pColorInstance = null",
     &AddVertexBuffer, Kind::method, nullptr},
    {u"flush", nullptr, u"", &Flush, Kind::method, nullptr},
};

}  // namespace RenderBufferNatives

void PLRenderBufferClass::EnvMappingParamClass::DefineMembers(PLContext* context) {
  using namespace RenderBufferNatives;
  PLStructuredPointerClass::DefineMembers(context);
  DefineFields(context, this, kEnvMappingFields, std::size(kEnvMappingFields));
}

void PLRenderBufferClass::OffsetBorderParamClass::DefineMembers(PLContext* context) {
  using namespace RenderBufferNatives;
  PLStructuredPointerClass::DefineMembers(context);
  DefineFields(context, this, kOffsetBorderFields, std::size(kOffsetBorderFields));
}

void PLRenderBufferClass::OptionalContextSetClass::DefineMembers(PLContext* context) {
  using namespace RenderBufferNatives;
  PLStructuredPointerClass::DefineMembers(context);
  DefineFields(context, this, kContextSetHead, std::size(kContextSetHead));
  DefineMember(context, u"opbBorder", m_pBorder, 0, 0, nullptr, nullptr);
  DefineFields(context, this, kContextSetTail, std::size(kContextSetTail));
}

void PLRenderBufferClass::DefineMembers(PLContext* context) {
  using namespace RenderBufferNatives;
  SetTemplate(new PLNativeObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  AddNestedClass(context, this, new EnvMappingParamClass(classClass, u"EnvMappingParam"));
  auto* border = new OffsetBorderParamClass(classClass, u"OffsetBorderParam");
  AddNestedClass(context, this, border);
  AddNestedClass(context, this, new OptionalContextSetClass(classClass, u"OptionalContextSet", border));
  DefineConstants(context, this, kConstants, std::size(kConstants));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLRenderBufferClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DRenderBufferInterface>(object) != nullptr;
}

ZorvikGL::S3DRenderBufferInterface* PLRenderBufferClass::GetRenderBuffer(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZorvikGL::S3DRenderBufferInterface>(context, self, u"RenderBuffer");
}

PLClass* MakeRenderBufferClass(PLClass* classClass, const char16_t* name) {
  return new PLRenderBufferClass(classClass, name);
}

}  // namespace Palimor

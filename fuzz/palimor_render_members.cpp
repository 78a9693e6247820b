// Calls the members of the 3D script classes ("RenderContext" on the
// software buffered renderer, "VertexBuffer" and a variant state of it,
// "Material", "TextureLibrary", "MaterialLibrary", "ModelBuffer") with
// arguments of the kinds, sizes and counts the input chooses: nulls, small,
// huge and negative integers, reals, texts, typed views of any length at any
// byte offset (so misaligned ones too), structures with fewer elements than
// a count asks for, mesh and primitive records whose members point anywhere,
// handed-out and forged engine addresses, and the objects themselves in
// every argument slot. Half the calls go through overload selection, half
// straight to an overload's callback with whatever the input gave, as a
// caller that passes other kinds would. Every call ends in a value or an
// exception (cleared); the sanitizers see any byte touched outside the
// script's views.
//
//   scripts/fuzz.sh palimor_render_members -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
//
// Input: operations of a target byte, a member byte, a mode-and-count byte,
// then per argument a kind byte followed by the bytes that kind reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/palimor/classes/pl_handed_out_addresses.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/system/s_script_policy.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "palimor_fuzz_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

// The members the input picks from, per target.
const char16_t* const kContextMembers[] = {u"attachMultiTargetImages",
                                           u"getMultiTargetImages",
                                           u"setProjectionScreen",
                                           u"getProjectionScreen",
                                           u"getPerspectiveMatrix",
                                           u"setPerspectiveMatrix",
                                           u"enablePerspectiveMatrix",
                                           u"setCamera",
                                           u"getCamera",
                                           u"setInverseCameraTransformation",
                                           u"isSphereIntoView",
                                           u"getProjectedPosition",
                                           u"setParallax",
                                           u"getParallax",
                                           u"setZClipRange",
                                           u"setLightEntries",
                                           u"setShadowMap",
                                           u"setFog",
                                           u"enableFog",
                                           u"currentParallaxView",
                                           u"selectParallaxView",
                                           u"begin3DRenderer",
                                           u"end3DRenderer",
                                           u"getRenderDevice",
                                           u"addTemporaryObject",
                                           u"fillClearTarget",
                                           u"fillRectangle",
                                           u"finish"};
const char16_t* const kBufferMembers[] = {u"setShadingFlag",
                                          u"getShadingFlag",
                                          u"appendMatrixTransformation",
                                          u"setMatrixTransformation",
                                          u"getMatrixTransformation",
                                          u"pushTransformation",
                                          u"popTransformation",
                                          u"resetTransformation",
                                          u"attachCustomShader",
                                          u"getCustomShader",
                                          u"setCustomShaderUniform",
                                          u"resetCustomShaderUniform",
                                          u"setOptionalFeature",
                                          u"getOptionalFeature",
                                          u"addPrimitiveList",
                                          u"addVertexBuffer",
                                          u"flush"};
const char16_t* const kVertexMembers[] = {u"getBufferControlFlags",
                                          u"setBufferControlFlags",
                                          u"getDefaultMaterial",
                                          u"attachDefaultMaterial",
                                          u"allocatePrimitiveBuffer",
                                          u"addPrimitiveBuffer",
                                          u"freePrimitiveBuffer",
                                          u"getMeshCount",
                                          u"getMeshInfoAt",
                                          u"updatePrimitiveList",
                                          u"setBoneWeightMap",
                                          u"setBoneJointMap",
                                          u"allocateMorphing",
                                          u"setMorphingTargetMesh",
                                          u"setMorphingTargetWeight",
                                          u"createVariantBuffer",
                                          u"newReferenceVariantBuffer",
                                          u"updateVertexVariant",
                                          u"clearBuffer",
                                          u"getCircumscribedParallelepiped",
                                          u"countOfTotalPolygons",
                                          u"countOfTotalVertices",
                                          u"enableMultiInstancingMode",
                                          u"isMultiInstancingMode",
                                          u"clearAllInstance",
                                          u"addInstanceVariant",
                                          u"setBoneMatrix",
                                          u"getBoneMatrix",
                                          u"setMorphingApplication",
                                          u"getMorphingApplication",
                                          u"enableToRenderMesh",
                                          u"isEnabledToRenderMesh",
                                          u"setMaterialToRenderMesh",
                                          u"getMaterialToRenderMesh"};
const char16_t* const kMaterialMembers[] = {u"getSurfaceAttribute",
                                            u"getBackSurfaceAttribute",
                                            u"setSurfaceAttribute",
                                            u"setBackSurfaceAttribute",
                                            u"enableBackSurfaceAttribute",
                                            u"getTexture",
                                            u"getTextureFlags",
                                            u"getTextureApplication",
                                            u"findTextureTypeOf",
                                            u"setTexture",
                                            u"setBackTexture"};
const char16_t* const kLibraryMembers[] = {u"getTextureAs",       u"addTextureAs",      u"removeTextureAs",
                                           u"removeAllTexture",   u"getMaterialAs",     u"addMaterialAs",
                                           u"removeMaterialAs",   u"removeAllMaterial", u"getTextureLibrary",
                                           u"getMaterialLibrary", u"getPoseLibrary"};

const char16_t* const kStructures[] = {u"Vector2D",
                                       u"Vector3D",
                                       u"Vector3D4",
                                       u"Color3D",
                                       u"Matrix3D",
                                       u"Matrix4D",
                                       u"SurfaceAttribute",
                                       u"RenderContext.Light",
                                       u"RenderContext.ShadowMapInfo",
                                       u"RenderBuffer.OptionalContextSet",
                                       u"RenderBuffer.EnvMappingParam",
                                       u"RenderBuffer.OffsetBorderParam"};
const char16_t* const kTexts[] = {u"", u"u", u"DEFAULT_PHONG", u"a#b", u"wall", u"skin#tone"};
const int32_t kElementKinds[] = {Palimor::elementUint8, Palimor::elementUint32, Palimor::elementInt32,
                                 Palimor::elementFloat32, Palimor::elementInt64};

using PalimorFuzz::Bytes;

// The run's objects and the values made for arguments (released at the end).
struct Scene {
  PLContext* context;
  PLObject* objects[7] = {};  // render context, vertex buffer, variant,
                              // material, image, libraries, model
  std::vector<PLObject*> made;

  PLObject* Keep(PLObject* value) {
    if (value != nullptr) {
      made.push_back(value);
    }
    return value;
  }
  PLObject* New(const char16_t* className) { return Keep(context->NewInstanceByName(className)); }
  void Release() {
    for (PLObject* value : made) {
      context->ReleaseObject(value);
    }
    for (PLObject* object : objects) {
      context->ReleaseObject(object);
    }
  }
};

Palimor::PLArrayBuffer* BufferOf(PLContext* context, Bytes& in, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  const uint8_t fill = in.Next();
  for (uint32_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(fill + i * 37);
  }
  return Palimor::NewArrayBuffer(context, bytes.data(), size);
}

// A typed view of the input's size at its byte offset (any alignment).
PLObject* NewView(Scene& scene, Bytes& in) {
  const int32_t kind = kElementKinds[in.Next() % std::size(kElementKinds)];
  const uint32_t size = in.Next() * 4u;
  const uint32_t offset = in.Next() % 8;
  Palimor::PLArrayBuffer* buffer = BufferOf(scene.context, in, size + offset);
  return scene.Keep(scene.context->NewTypedArrayPointer(buffer, kind, offset, size));
}

PLObject* NewStructure(Scene& scene, Bytes& in) {
  const char16_t* name = kStructures[in.Next() % std::size(kStructures)];
  Palimor::PLClass* type = scene.context->FindClass(name);
  auto* structure = Palimor::AsStructureClass(type);
  if (structure == nullptr) {
    return nullptr;
  }
  // Elements, or a view a few bytes short of one.
  const uint32_t elements = in.Next() % 4;
  const uint32_t cut = in.Next() % 3 == 0 ? in.Next() % 8 : 0;
  const uint64_t full = uint64_t{structure->GetSize()} * (elements == 0 ? 1 : elements);
  const uint32_t size = static_cast<uint32_t>(full > cut ? full - cut : 0);
  Palimor::PLArrayBuffer* buffer = BufferOf(scene.context, in, size);
  return scene.Keep(scene.context->NewStructuredPointer(type, buffer, 0, size));
}

PLObject* NewArgument(Scene& scene, Bytes& in, int depth);

// A mesh or primitive record whose array members the input chooses.
PLObject* NewRecord(Scene& scene, Bytes& in, int depth) {
  PLObject* record = scene.New(in.Next() % 2 == 0 ? u"VertexBuffer.MeshInfo" : u"VertexBuffer.PrimitiveBuffer");
  if (record == nullptr) {
    return nullptr;
  }
  const char16_t* const members[] = {u"pvVertex", u"pvNormal",       u"pvUVMap", u"pColor",   u"pIndexedList",
                                     u"typeMesh", u"countPrimitive", u"vCenter", u"pMaterial"};
  for (int n = in.Next() % 5; n > 0; --n) {
    PLObject* value = NewArgument(scene, in, depth + 1);
    PLObject* stored = value != nullptr ? PLObject::Retain(value) : scene.context->NewInteger(0, 7);
    PLObject::FinishNativeSet(scene.context,
                              record->SetMember(scene.context, members[in.Next() % std::size(members)], stored));
  }
  scene.context->ClearException();
  return record;
}

PLObject* NewArgument(Scene& scene, Bytes& in, int depth) {
  PLContext* context = scene.context;
  switch (in.Next() % 13) {
    case 0:
      return nullptr;
    case 1:
      return scene.Keep(context->NewInteger(int64_t(in.Next()) - 128, 7));
    case 2:
      return scene.Keep(context->NewInteger(int32_t(in.Next32()), 7));
    case 3: {
      const int64_t huge[] = {0x7FFFFFFF, 0x40000001, -1, INT64_MIN, 0x100000001, 0x7FFFFFFFFFFFFFFF};
      return scene.Keep(context->NewInteger(huge[in.Next() % std::size(huge)], 7));
    }
    case 4:
      return scene.Keep(context->NewReal((int32_t(in.Next32())) / 256.0));
    case 5:
      return scene.Keep(context->NewString(kTexts[in.Next() % std::size(kTexts)]));
    case 6:
      return NewView(scene, in);
    case 7:
      return NewStructure(scene, in);
    case 8:
      return scene.objects[in.Next() % std::size(scene.objects)];
    case 9: {
      // An address: the image's (handed out) or a forged one, in a view.
      const uint8_t zeros[16] = {};
      Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, zeros, 16);
      uint64_t values[2] = {
          in.Next() % 2 == 0 ? uint64_t(reinterpret_cast<uintptr_t>(Palimor::GetNativeEngineObject(scene.objects[4])))
                             : uint64_t(in.Next32()) << 12,
          in.Next32()};
      std::memcpy(buffer->GetData(), values, sizeof values);
      return scene.Keep(context->NewTypedArrayPointer(buffer, Palimor::elementInt64, 0, 16));
    }
    case 10:
      return depth < 2 ? NewRecord(scene, in, depth) : nullptr;
    case 11: {
      PLObject* images = scene.Keep(context->NewArray(8, context->FindClass(u"Image")));
      for (int n = in.Next() % 4; n > 0; --n) {
        PLObject* element =
            in.Next() % 2 == 0 ? PLObject::Retain(scene.objects[4]) : context->NewPointer(nullptr, nullptr);
        context->ReleaseObject(images->SetElement(context, n, element));
      }
      context->ClearException();
      return images;
    }
    default:
      return scene.Keep(context->NewBoolean(in.Next() % 2 != 0));
  }
}

// The target object and its members for a target byte.
struct Target {
  int object;
  const char16_t* const* members;
  size_t count;
};

Target TargetOf(uint8_t choice) {
  switch (choice % 6) {
    case 0:
      return {0, kContextMembers, std::size(kContextMembers)};
    case 1:
      return {0, kBufferMembers, std::size(kBufferMembers)};
    case 2:
      return {1, kVertexMembers, std::size(kVertexMembers)};
    case 3:
      return {2, kVertexMembers + 26, std::size(kVertexMembers) - 26};
    case 4:
      return {3, kMaterialMembers, std::size(kMaterialMembers)};
    default:
      return {5 + choice / 6 % 2, kLibraryMembers, std::size(kLibraryMembers)};
  }
}

void Call(Scene& scene, Bytes& in) {
  const Target target = TargetOf(in.Next());
  const char16_t* name = target.members[in.Next() % target.count];
  const uint8_t mode = in.Next();
  const int count = mode % 11;
  PLObject* args[10] = {};
  for (int i = 0; i < count; ++i) {
    args[i] = NewArgument(scene, in, 0);
  }
  PLObject* self = scene.objects[target.object];
  PLContext* context = scene.context;
  if (self == nullptr) {
    return;
  }
  PLObject* result = nullptr;
  if ((mode & 0x80) == 0) {
    result = context->CallMethod(self, name, args, count, true, nullptr);
  } else if (PLObject* entry = self->GetClass()->FindFunction(name)) {
    auto* function =
        entry->GetTypeCode() == Palimor::typeFunction ? static_cast<Palimor::PLFunctionObject*>(entry) : nullptr;
    if (function != nullptr && function->GetPrototypeCount() > 0) {
      Palimor::PLFunctionPrototype* prototype = function->GetPrototype(in.Next() % function->GetPrototypeCount());
      result = context->CallPrototype(prototype, self, args, count, true);
    }
  }
  context->ReleaseObject(result);
  context->ClearException();
}

// A machine of its own for each input (one kept across inputs would keep
// engine-heap memory that the leak checker cannot see into).
Palimor::PLVirtualMachine* NewMachine() {
  static const bool started =
      (PalimorFuzz::Start(), ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererSoftware, true);
  (void)started;
  auto* made = new Palimor::PLVirtualMachine;
  made->RegisterBuiltinClasses(0x3F);
  made->SetPolicy(SSystem::SScriptPolicy::Nothing());
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) {
    return 0;
  }
  Palimor::PLVirtualMachine* machine = NewMachine();
  {
    PLContext context(machine);
    Scene scene{&context, {}, {}};
    scene.objects[0] = context.NewInstanceByName(u"RenderContext");
    scene.objects[1] = context.NewInstanceByName(u"VertexBuffer");
    scene.objects[3] = context.NewInstanceByName(u"Material");
    scene.objects[4] = context.NewInstanceByName(u"Image");
    scene.objects[5] = context.NewInstanceByName(u"TextureLibrary");
    scene.objects[6] = context.NewInstanceByName(u"ModelBuffer");
    PLObject* size16[] = {scene.Keep(context.NewInteger(16, 7)), scene.Keep(context.NewInteger(16, 7))};
    context.ReleaseObject(context.CallMethod(scene.objects[4], u"createImage", size16, 2, true, nullptr));
    Palimor::NoteHandedOutAddress(&context, Palimor::GetNativeEngineObject(scene.objects[4]));
    PLObject* target[] = {scene.objects[4], nullptr};
    context.ReleaseObject(context.CallMethod(scene.objects[0], u"attachTargetImage", target, 2, true, nullptr));
    scene.objects[2] = context.CallMethod(scene.objects[1], u"createVariantBuffer", nullptr, 0, true, nullptr);
    context.ClearException();
    Bytes in(data, size);
    for (int calls = 0; in.More() && calls < 64; ++calls) {
      Call(scene, in);
    }
    context.ReleaseObject(context.CallMethod(scene.objects[0], u"finish", nullptr, 0, true, nullptr));
    context.ClearException();
    scene.Release();
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}

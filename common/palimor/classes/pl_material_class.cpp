// The class "Material".
#include "common/palimor/classes/pl_material_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_surface_attribute_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace Palimor {

// Lets scripts read and change an engine S3DMaterial through static native functions. A native
// gets its material from the script object with ThisMaterial and returns null when there is none.
// Front and back sides mostly share one template, with Back picking the side through Side or
// Textures. Setters write into the material itself and then call NotifyModified, while getters
// return new script values, borrowed wrappers or copied bytes. DefineMembers ties the tables to
// the class, and AcceptsEngineObject and NewBorrowedMaterial serve materials that the engine
// already holds.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMaterialClass, "Palimor::PLMaterialClass", RGenericNativeObjectClass)

namespace MaterialNatives {

using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DSurfaceAttribute;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"Material";

// Each script name repeats the engine name whose value it carries, so a value changed in the
// engine reaches scripts with the next build and no number is kept twice.
const Class3D::Constant kConstants[] = {
    {u"textureMain", ZorvikGL::textureMain},
    {u"textureSub", ZorvikGL::textureSub},
    {u"textureDiffusion", ZorvikGL::textureDiffusion},
    {u"textureNormal", ZorvikGL::textureNormal},
    {u"textureHeight", ZorvikGL::textureHeight},
    {u"textureLuminous", ZorvikGL::textureLuminous},
    {u"textureEnvironment", ZorvikGL::textureEnvironment},
    {u"textureAlpha", ZorvikGL::textureAlpha},
    {u"textureSpecular", ZorvikGL::textureSpecular},
    {u"textureTypeMask", ZorvikGL::textureTypeMask},
    {u"textureMaxCount", ZorvikGL::textureMaxCount},
    {u"shadingMethodNothing", int64_t(ZorvikGL::shadingMethodNothing)},
    {u"shadingMethodGouraud", int64_t(ZorvikGL::shadingMethodGouraud)},
    {u"shadingMethodPhong", int64_t(ZorvikGL::shadingMethodPhong)},
    {u"shadingMethodToon", int64_t(ZorvikGL::shadingMethodToon)},
    {u"shadingTextureTiling", int64_t(ZorvikGL::shadingTextureTiling)},
    {u"shadingTextureTriming", int64_t(ZorvikGL::shadingTextureTriming)},
    {u"shadingTextureSmoothing", int64_t(ZorvikGL::shadingTextureSmoothing)},
    {u"shadingTextureMapping", int64_t(ZorvikGL::shadingTextureMapping)},
    {u"shadingEnvironmentMapping", int64_t(ZorvikGL::shadingEnvironmentMapping)},
    {u"shadingGEnvironmentMapping", int64_t(ZorvikGL::shadingGEnvironmentMapping)},
    {u"shadingNormalTexture", int64_t(ZorvikGL::shadingNormalTexture)},
    {u"shadingLuminousTexture", int64_t(ZorvikGL::shadingLuminousTexture)},
    {u"shadingAlphaTexture", int64_t(ZorvikGL::shadingAlphaTexture)},
    {u"shadingHeightTexture", int64_t(ZorvikGL::shadingHeightTexture)},
    {u"shadingRefractEnvMapping", int64_t(ZorvikGL::shadingRefractEnvMapping)},
    {u"shadingSpecularMapping", int64_t(ZorvikGL::shadingSpecularMapping)},
    {u"shadingNormalizedUVScale", int64_t(ZorvikGL::shadingNormalizedUVScale)},
    {u"shadingAllLocalTextureMask", int64_t(ZorvikGL::shadingAllLocalTextureMask)},
    {u"shadingSingleSidePlane", int64_t(ZorvikGL::shadingSingleSidePlane)},
    {u"shadingNoZBuffer", int64_t(ZorvikGL::shadingNoZBuffer)},
    {u"shadingZBufferNoWrite", int64_t(ZorvikGL::shadingZBufferNoWrite)},
    {u"shadingDrawOffsetBorder", int64_t(ZorvikGL::shadingDrawOffsetBorder)},
    {u"shadingMeshSurfaceOffset", int64_t(ZorvikGL::shadingMeshSurfaceOffset)},
    {u"shadingHintPriority0", int64_t(ZorvikGL::shadingHintPriority0)},
    {u"shadingHintPriority1", int64_t(ZorvikGL::shadingHintPriority1)},
    {u"shadingHintPriority2", int64_t(ZorvikGL::shadingHintPriority2)},
    {u"shadingHintPriority3", int64_t(ZorvikGL::shadingHintPriority3)},
    {u"shadingHintMask", int64_t(ZorvikGL::shadingHintMask)},
    {u"shadingHintShifter", ZorvikGL::shadingHintShifter},
    {u"shadingHintNoZSort", int64_t(ZorvikGL::shadingHintNoZSort)},
    {u"shadingNoShadowObject", int64_t(ZorvikGL::shadingNoShadowObject)},
    {u"shadingNoDropShadow", int64_t(ZorvikGL::shadingNoDropShadow)},
    {u"shadingNoReflectObject", int64_t(ZorvikGL::shadingNoReflectObject)},
    {u"shadingGlobalReflectObject", int64_t(ZorvikGL::shadingGlobalReflectObject)},
    {u"shadingNoFogEffect", int64_t(ZorvikGL::shadingNoFogEffect)},
    {u"shadingVertexAlpha", int64_t(ZorvikGL::shadingVertexAlpha)},
    {u"shadingMakeBlendAdd", int64_t(ZorvikGL::shadingMakeBlendAdd)},
    {u"shadingEmisiveTarget", int64_t(ZorvikGL::shadingEmisiveTarget)},
    {u"shadingNoDrawOffsetBorder", int64_t(ZorvikGL::shadingNoDrawOffsetBorder)},
    {u"shadingAppExtension1", int64_t(ZorvikGL::shadingAppExtension1)},
    {u"shadingAppExtension2", int64_t(ZorvikGL::shadingAppExtension2)},
    {u"shadingAppExtension3", int64_t(ZorvikGL::shadingAppExtension3)},
    {u"shadingAppExtension4", int64_t(ZorvikGL::shadingAppExtension4)},
    {u"shadingExVarietyShade", ZorvikGL::shadingExVarietyShade},
    {u"shadingExBackDiffusion", ZorvikGL::shadingExBackDiffusion},
    {u"shadingExSpecularColor", ZorvikGL::shadingExSpecularColor},
    {u"shadingExBorderParam", ZorvikGL::shadingExBorderParam},
    {u"shadingExBackLight", ZorvikGL::shadingExBackLight},
    {u"shadingExRimLight", ZorvikGL::shadingExRimLight},
};
// Adding or dropping a row stops the build until this count is changed too, which catches a
// constant lost by accident.
static_assert(std::size(kConstants) == 60);

// Callers must test the result before they touch their arguments or the material.
S3DMaterial* ThisMaterial(PLContext* context, PLObject* self) {
  return CheckNativeThis<S3DMaterial>(context, self, kClassName);
}

// The bytes of a surface-attribute argument (128 valid bytes), or null
// after raising the length text.
uint8_t* AttributeBytes(PLContext* context, PLObject* const* args, int count) {
  // The length is checked here once for both directions of copying. The callers then copy
  // sizeof(S3DSurfaceAttribute) bytes, so that size must not exceed kStructureBytes.
  uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), PLSurfaceAttributeClass::kStructureBytes);
  if (bytes == nullptr) {
    // The exception is raised here, so callers just skip the copy when they see null.
    RaiseNative(context, u"SurfaceAttribute 引数の有効長が不足しています");
  }
  return bytes;
}

// A reference rather than a copy, because SetAttribute writes through it into the material.
S3DSurfaceAttribute& Side(S3DMaterial& material, bool back) { return back ? material.back : material.front; }

// The attribute comes back through the script's own SurfaceAttribute argument, whose bytes are
// overwritten; the call itself yields null.
template <bool Back>
PLObject* GetAttribute(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  // The argument is looked at only once there is a material, so a wrong self does not raise the
  // length text as well.
  uint8_t* bytes = material != nullptr ? AttributeBytes(context, args, count) : nullptr;
  if (bytes != nullptr) {
    std::memcpy(bytes, &Side(*material, Back), sizeof(S3DSurfaceAttribute));
  }
  return nullptr;
}

// The mirror of GetAttribute: the same checks, with the copy going from the script's bytes into
// the chosen side.
template <bool Back>
PLObject* SetAttribute(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  uint8_t* bytes = material != nullptr ? AttributeBytes(context, args, count) : nullptr;
  if (bytes != nullptr) {
    std::memcpy(&Side(*material, Back), bytes, sizeof(S3DSurfaceAttribute));
    // Sent after the copy, so whoever reacts to it finds the new attribute; a refused argument
    // changes nothing and sends nothing.
    material->NotifyModified();
  }
  return nullptr;
}

PLObject* IsEnabledBack(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  S3DMaterial* material = ThisMaterial(context, self);
  // The flag is stored as a number, and anything but 0 reads as true.
  return material != nullptr ? context->NewBoolean(material->m_flagBackSurface != 0) : nullptr;
}

// Changes the switch alone; the back attribute and back texture slots keep their contents while it
// is off.
PLObject* EnableBack(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (S3DMaterial* material = ThisMaterial(context, self)) {
    material->m_flagBackSurface = PLArguments(args, count).GetTruth(0) ? 1 : 0;
    material->NotifyModified();
  }
  return nullptr;
}

// The slot the first argument names (0 when missing), or null outside 0-4.
const S3DMaterial::Texture* SlotOf(S3DMaterial& material, bool back, PLObject* const* args, int count) {
  // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is not
  // below textureMaxCount.
  const auto index = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  return index < uint32_t(ZorvikGL::textureMaxCount) ? &material.Textures(back)[index] : nullptr;
}

// An index out of range gives null straight away. For a valid slot its image pointer is wrapped as
// a borrowed "Image", in keeping with the slot not owning it.
template <bool Back>
PLObject* GetTexture(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  if (material == nullptr) {
    return nullptr;
  }
  const S3DMaterial::Texture* slot = SlotOf(*material, Back, args, count);
  return slot != nullptr ? Class3D::NewBorrowedObject(context, u"Image", slot->pImage) : nullptr;
}

// Picks at compile time which part of a slot GetSlotValue returns, so one template serves eight
// rows of the method table.
enum class SlotValue { flags, type, application, parameter };

// An index out of range is no error here: the script gets 0 or 0.0, unlike GetTexture, which gives
// null.
template <bool Back, SlotValue Value>
PLObject* GetSlotValue(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  if (material == nullptr) {
    return nullptr;
  }
  const S3DMaterial::Texture* slot = SlotOf(*material, Back, args, count);
  switch (Value) {
    case SlotValue::flags:
      return context->NewInteger(slot != nullptr ? slot->flagsTexture : 0, integerInt64);
    case SlotValue::type:
      // The type is a part of the flag word, cut out with the mask. The mask applies to the slot's
      // branch of the conditional, and the other branch is plain 0.
      return context->NewInteger(slot != nullptr ? slot->flagsTexture & ZorvikGL::textureTypeMask : 0, integerInt64);
    case SlotValue::application:
      return context->NewReal(slot != nullptr ? slot->fpApply : 0.0);
    case SlotValue::parameter:
      return context->NewReal(slot != nullptr ? slot->fpParam1 : 0.0);
  }
  // Not reached for the four values of SlotValue, since each of their cases returns.
  return nullptr;
}

// Searches upwards from slot 0, so when two slots hold the same type the lower index is returned.
template <bool Back>
PLObject* FindTextureType(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  if (material == nullptr) {
    return nullptr;
  }
  // Compared as given, without masking: an argument with bits outside textureTypeMask matches no
  // slot.
  const int64_t type = PLArguments(args, count).GetInt(0);
  const S3DMaterial::Texture* slots = material->Textures(Back);
  for (int i = 0; i < ZorvikGL::textureMaxCount; ++i) {
    // Slots without an image are passed over, so flags left in an empty slot do not count as a
    // texture of that type.
    if (slots[i].pImage != nullptr && int64_t(slots[i].flagsTexture & ZorvikGL::textureTypeMask) == type) {
      return context->NewInteger(i, integerInt64);
    }
  }
  // No slot matched. 0 could not say this, being a valid slot index.
  return context->NewInteger(-1, integerInt64);
}

// Replaces the whole slot, not just its image: flags, application, parameter and name are
// overwritten too.
template <bool Back>
PLObject* SetTexture(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DMaterial* material = ThisMaterial(context, self);
  if (material == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The image comes first in the script call and the slot index second, so SlotOf, which reads
  // argument 0, cannot be used here.
  const auto index = static_cast<uint32_t>(arguments.GetInt(1));
  if (index >= uint32_t(ZorvikGL::textureMaxCount)) {
    // Left before anything is written, so an index out of range neither changes the material nor
    // notifies.
    return nullptr;
  }
  S3DMaterial::Texture& slot = material->Textures(Back)[index];
  // Just the pointer is stored. The image has to outlive its use in this slot, and a null one
  // makes FindTextureType skip the slot.
  slot.pImage = Class3D::ImageArgument(arguments, 0);
  // Read as a long and cut to its low 32 bits, so a flag word with the top bit set survives
  // whether the script passes it as positive or negative.
  slot.flagsTexture = static_cast<uint32_t>(arguments.GetLong(2));
  // The fallbacks 1.0 and 0.0 repeat the defaults in kSetTextureArguments; change both places
  // together.
  slot.fpApply = static_cast<float>(arguments.GetReal(3, 1.0));
  slot.fpParam1 = static_cast<float>(arguments.GetReal(4, 0.0));
  // The name belonged to the slot's former content and must not stay beside the new image.
  slot.strName = SSystem::SString();
  // One notice after all five fields are set, so no half-filled slot is announced.
  material->NotifyModified();
  return nullptr;
}

// The arguments are ignored, and the material is created only after the check on self has passed,
// so a refused call allocates nothing.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    // Attached rather than referenced: the script object owns this material until something like
    // "addMaterialAs" detaches it.
    native->AttachNativeObject(new S3DMaterial);
  }
  return nullptr;
}

constexpr const char16_t* kIndex = u"int iTexture = 0";
// The order here must match the argument numbers in SetTexture: image 0, slot 1, flags 2,
// application 3, parameter 4.
constexpr const char16_t* kSetTextureArguments =
    u"Image image = null, int iTexture = 0, int nFlags = Material.textureDiffusion, float nApply = 1.0, "
    u"float nParam1 = 0.0";

// Natives that read the material are marked constMethod and those that change it method. Rows with
// a null second field name natives that return null on every path.
const PLNativeMethod kMethods[] = {
    {u"getSurfaceAttribute", nullptr, u"SurfaceAttribute attr", &GetAttribute<false>, Kind::constMethod, nullptr},
    {u"getBackSurfaceAttribute", nullptr, u"SurfaceAttribute attr", &GetAttribute<true>, Kind::constMethod, nullptr},
    {u"isEnabledBackSurfaceAttribute", u"boolean", u"", &IsEnabledBack, Kind::constMethod, nullptr},
    {u"setSurfaceAttribute", nullptr, u"SurfaceAttribute attr", &SetAttribute<false>, Kind::method, nullptr},
    {u"setBackSurfaceAttribute", nullptr, u"SurfaceAttribute attr", &SetAttribute<true>, Kind::method, nullptr},
    {u"enableBackSurfaceAttribute", nullptr, u"boolean flagBack = false", &EnableBack, Kind::method, nullptr},
    {u"getTexture", u"Image", kIndex, &GetTexture<false>, Kind::constMethod, nullptr},
    {u"getBackTexture", u"Image", kIndex, &GetTexture<true>, Kind::constMethod, nullptr},
    {u"getTextureFlags", u"int", kIndex, &GetSlotValue<false, SlotValue::flags>, Kind::constMethod, nullptr},
    {u"getBackTextureFlags", u"int", kIndex, &GetSlotValue<true, SlotValue::flags>, Kind::constMethod, nullptr},
    {u"getTextureType", u"int", kIndex, &GetSlotValue<false, SlotValue::type>, Kind::constMethod, nullptr},
    {u"getBackTextureType", u"int", kIndex, &GetSlotValue<true, SlotValue::type>, Kind::constMethod, nullptr},
    {u"getTextureApplication", u"float", kIndex, &GetSlotValue<false, SlotValue::application>, Kind::constMethod,
     nullptr},
    {u"getBackTextureApplication", u"float", kIndex, &GetSlotValue<true, SlotValue::application>, Kind::constMethod,
     nullptr},
    {u"getTextureParameter", u"float", kIndex, &GetSlotValue<false, SlotValue::parameter>, Kind::constMethod, nullptr},
    {u"getBackTextureParameter", u"float", kIndex, &GetSlotValue<true, SlotValue::parameter>, Kind::constMethod,
     nullptr},
    {u"findTextureTypeOf", u"int", u"int type", &FindTextureType<false>, Kind::constMethod, nullptr},
    {u"findBackTextureTypeOf", u"int", u"int type", &FindTextureType<true>, Kind::constMethod, nullptr},
    {u"setTexture", nullptr, kSetTextureArguments, &SetTexture<false>, Kind::method, nullptr},
    {u"setBackTexture", nullptr, kSetTextureArguments, &SetTexture<true>, Kind::method, nullptr},
};

}  // namespace MaterialNatives

void PLMaterialClass::DefineMembers(PLContext* context) {
  using namespace MaterialNatives;
  // The template is a native object with no engine object attached; a material arrives when
  // Construct runs for an instance.
  SetTemplate(new PLNativeObject(this));
  // The default for nFlags in kSetTextureArguments names Material.textureDiffusion, which is one
  // of the constants defined here.
  Class3D::DefineConstants(context, this, kConstants, std::size(kConstants));
  // Static, so the table outlives this call. Its single row has an empty argument list.
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLMaterialClass::AcceptsEngineObject(VKLObject* object) {
  // Null is refused before the cast, and an object of another engine class fails the cast.
  return object != nullptr && vkl_cast<ZorvikGL::S3DMaterial>(object) != nullptr;
}

PLObject* PLMaterialClass::NewBorrowedMaterial(PLContext* context, ZorvikGL::S3DMaterial* material) {
  // The class is looked up by its script name, which must stay the same as kClassName.
  return Class3D::NewBorrowedObject(context, u"Material", material);
}

PLClass* MakeMaterialClass(PLClass* classClass, const char16_t* name) { return new PLMaterialClass(classClass, name); }

}  // namespace Palimor

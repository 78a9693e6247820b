// The class "SurfaceAttribute".
#include "common/palimor/classes/pl_surface_attribute_class.h"

#include <cstddef>
#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace Palimor {

// Defines the script structure "SurfaceAttribute" so that its bytes match the engine's
// S3DSurfaceAttribute and can be copied as one block. A table lists the fields in memory order,
// static assertions tie the engine record to that layout at compile time, and DefineMembers
// declares the fields in the same order. One field, colorShade, is defined separately because it
// needs its own starting value.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSurfaceAttributeClass, "Palimor::PLSurfaceAttributeClass", PLStructuredPointerClass)

namespace SurfaceAttributeNatives {

using ZorvikGL::S3DSurfaceAttribute;

// The order of rows is the memory layout, so a row must not be moved or inserted without the same
// change in the engine record. DefineMembers also relies on colorShade being row 2.
const Class3D::Field kFields[] = {
    {u"flagsShading", u"long", 0},
    {u"colorBase", u"Color3D", 0},
    {u"colorShade", u"Color3D", 0},
    {u"nAmbient", u"int", 0},
    {u"nDiffusion", u"int", 0},
    {u"nSpecular", u"int", 0},
    {u"nSpecularSize", u"int", 0},
    {u"nTransparency", u"int", 0},
    {u"nDeepness", u"int", 0},
    {u"nDeepnessPower", u"int", 0},
    {u"nReflection", u"int", 0},
    {u"fpRefraction", u"float", 0},
    {u"nEmission", u"int", 0},
    {u"nExFlags", u"int", 0},
    {u"cosShadeThreshold", u"float", 0},
    {u"fpToonShadeThreshold", u"float", 0},
    {u"fpToonShadeBrightness", u"float", 0},
    {u"rgbSpecularColor", u"int", 0},
    {u"rgbBorderColor", u"int", 0},
    {u"fpBorderThicknessA", u"float", 0},
    {u"fpBorderThicknessB", u"float", 0},
    {u"fpBackLight", u"float", 0},
    {u"colorBackLight", u"Color3D", 0},
    {u"fpRimLight", u"float", 0},
    {u"fpRimLightDeepness", u"float", 0},
    {u"rgbRimLightColor", u"int", 0},
    {u"nBackDiffusion", u"int", 0},
};
static_assert(std::size(kFields) == 27);

// The structure's fields lie where the engine record's do: the 64-bit word
// at 0, then every four-byte value and colour pair packed behind it.
static_assert(offsetof(S3DSurfaceAttribute, flagsShading) == 0);
// A Color3D takes eight bytes, so the colours fill 8 to 15 and 16 to 23, and nAmbient follows at
// 24. From there seven four-byte fields lead to nReflection: 24 + 7 * 4 = 52.
static_assert(offsetof(S3DSurfaceAttribute, colorBase) == 8);
static_assert(offsetof(S3DSurfaceAttribute, colorShade) == 16);
static_assert(offsetof(S3DSurfaceAttribute, nAmbient) == 24);
static_assert(offsetof(S3DSurfaceAttribute, nReflection) == 52);
static_assert(offsetof(S3DSurfaceAttribute, fpRefraction) == 56);
static_assert(offsetof(S3DSurfaceAttribute, nExFlags) == 64);
static_assert(offsetof(S3DSurfaceAttribute, rgbSpecularColor) == 80);
static_assert(offsetof(S3DSurfaceAttribute, fpBackLight) == 96);
static_assert(offsetof(S3DSurfaceAttribute, colorBackLight) == 100);
static_assert(offsetof(S3DSurfaceAttribute, fpRimLight) == 108);
static_assert(offsetof(S3DSurfaceAttribute, nBackDiffusion) == 120);
// 124 is not a multiple of 8, so the engine record has no tail padding. The script structure
// occupies 128, hence copies must use kRecordBytes.
static_assert(sizeof(S3DSurfaceAttribute) == PLSurfaceAttributeClass::kRecordBytes);

}  // namespace SurfaceAttributeNatives

void PLSurfaceAttributeClass::DefineMembers(PLContext* context) {
  using namespace SurfaceAttributeNatives;
  PLStructuredPointerClass::DefineMembers(context);
  // Only rows 0 and 1 are defined here; the rest wait so that colorShade keeps its place.
  Class3D::DefineFields(context, this, kFields, 2);
  // The shade colour starts at {0, 0}, not at Color3D's own default.
  auto* zeros = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, nullptr));
  zeros->SetIntegerElement(context, 0, 0);
  zeros->SetIntegerElement(context, 1, 0);
  // Must stay between the two DefineFields calls, since definition order gives the fields their
  // places.
  DefineMember(context, kFields[2].name, context->FindClass(kFields[2].type), 0, 0, zeros, nullptr);
  // Continues at row 3 with the remaining 27 - 3 = 24 fields.
  Class3D::DefineFields(context, this, kFields + 3, std::size(kFields) - 3);
}

PLClass* MakeSurfaceAttributeClass(PLClass* classClass, const char16_t* name) {
  return new PLSurfaceAttributeClass(classClass, name);
}

}  // namespace Palimor

// The class "SceneProperty".
#include "common/palimor/classes/pl_scene_property_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace Palimor {

// Exposes an engine parameter property to scripts through static natives, each called with the
// script object and its raw arguments. A native declares a frame lock, resolves the engine object
// through LockedProperty, and does its work only if that gave a pointer. The lock lives until the
// native returns, so the engine call and the making of the script result both happen under it. The
// class object adds no state of its own: it finds its base class by name, then registers a
// template, the constants and the method table.
VKL_IMPLEMENT_RUNTIME_CLASS(PLScenePropertyClass, "Palimor::PLScenePropertyClass", PLClass)

namespace ScenePropertyNatives {

using Property = ZorvikGL::S3DSceneComposer::ParameterProperty;
using Kind = PLNativeMethodKind;
using SceneClasses::FrameLock;
using SceneClasses::IndexArgument;

constexpr const char16_t* kClassName = u"SceneProperty";

// Attribute words combine flag bits with a category number in bits 12 to 15. A script gets that
// number as (attributes & attrCategoryMask) >> attrCategoryShift: 0x3001 gives 0x3000 >> 12 = 3,
// and the bit left over is attrConstant, which is why attrConstant3 is 0x3001.
// attrNoSerializeFlags is a union too, 0x100 | 0x400 = 0x500, so an & test against it is nonzero
// when either bit is set. The type codes are plain numbers to compare for equality, not bits, and
// they skip 4.
const Class3D::Constant kConstants[] = {
    {u"typeInvalid", -1},
    {u"typeMatrix", 0},
    {u"typePosition", 1},
    {u"typeDirection", 2},
    {u"typeZoom", 3},
    {u"typeColor", 5},
    {u"typeScalar", 6},
    {u"typeInteger", 7},
    {u"typeBoolean", 8},
    {u"typeSelector", 9},
    {u"typeCommand", 10},
    {u"typePose", 11},
    {u"typeBinary", 12},
    {u"typeMatrix4", 13},
    {u"typeVector4", 14},
    {u"typeVector2", 15},
    {u"attrConstant", 0x1},
    {u"attrNoLocalTransform", 0x2},
    {u"attrStringEnumeration", 0x4},
    {u"attrUIOnlyEnumeration", 0x8},
    {u"attrDynamicValidation", 0x10},
    {u"attrFlagSetInteger", 0x20},
    {u"attrUIScalarSlider", 0x40},
    {u"attrEditUpdateFrame", 0x80},
    {u"attrEditorCommand", 0x100},
    {u"attrGlobalTransform", 0x200},
    {u"attrReadOnlyParam", 0x400},
    {u"attrNoSerializeFlags", 0x500},
    {u"attrCategory1", 0x1000},
    {u"attrCategory2", 0x2000},
    {u"attrCategory3", 0x3000},
    {u"attrCategory4", 0x4000},
    {u"attrCategory5", 0x5000},
    {u"attrCategory6", 0x6000},
    {u"attrCategory7", 0x7000},
    {u"attrCategoryMask", 0xF000},
    {u"attrCategoryShift", 12},
    {u"attrConstant1", 0x1001},
    {u"attrConstant2", 0x2001},
    {u"attrConstant3", 0x3001},
    {u"attrConstant4", 0x4001},
    {u"attrConstant5", 0x5001},
    {u"attrConstant6", 0x6001},
    {u"attrConstant7", 0x7001},
    {u"attrAppExtension1", 0x1000000},
    {u"attrAppExtension2", 0x2000000},
    {u"attrAppExtension3", 0x4000000},
    {u"attrAppExtension4", 0x8000000},
    {u"attrAppExtension5", 0x10000000},
    {u"attrAppExtension6", 0x20000000},
    {u"attrAppExtension7", 0x40000000},
    // The top bit of the 32-bit word, sign-extended.
    {u"attrAppExtension8", static_cast<int32_t>(0x80000000u)},
};
// Stops the build when a row is added or lost: 16 type codes and 36 attribute rows. A changed
// value still gets through.
static_assert(std::size(kConstants) == 52);

// The caller declares the lock and passes it in so that it outlives this call. A lock declared
// here would be released on return, before the caller had used the pointer. Use the result only
// within the scope of that lock, and test it for null first, as the natives below do.
Property* LockedProperty(PLContext* context, PLObject* self, FrameLock& lock) {
  return SceneClasses::LockedThis<Property>(context, self, kClassName, lock);
}

PLObject* GetItemIdentity(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  // The result is built inside the return expression, before the lock's destructor runs, so the
  // engine's text is read while the frame lock is still held.
  return property != nullptr ? SceneClasses::NewTextResult(context, property->GetItemIdentity()) : nullptr;
}

PLObject* SetItemIdentity(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Property* property = LockedProperty(context, self, lock)) {
    // The local string keeps the characters alive for the whole engine call. It belongs to the
    // inner block, so it is destroyed before the lock is released.
    const SSystem::SString id = PLArguments(args, count).GetString(0);
    property->SetItemIdentity(id.GetString());
  }
  return nullptr;
}

PLObject* GetParameterCount(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  return property != nullptr ? SceneClasses::NewCountResult(context, property->GetParameterCount()) : nullptr;
}

// The descriptor texts of a parameter by index.
template <const char16_t* (Property::*Text)(uint32_t)>
PLObject* GetParameterText(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The engine getter is a template argument rather than a runtime one, so each instantiation is
  // an ordinary function with the signature the method table needs. The id, friendly name and
  // description rows share this body and differ only in the getter.
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  return property != nullptr
             ? SceneClasses::NewTextResult(context, (property->*Text)(IndexArgument(PLArguments(args, count), 0)))
             : nullptr;
}

PLObject* FindParameterID(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  if (property == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // Passed on as a plain integer, not through the count helper, so the engine's number reaches the
  // script as it is.
  return context->NewInteger(property->FindParameterID(id.GetString()), integerInt64);
}

PLObject* GetParameterType(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  // The code goes out unchanged, so a script can compare it with the type constants: a result of 5
  // equals typeColor.
  return property != nullptr
             ? context->NewInteger(property->GetParameterType(IndexArgument(PLArguments(args, count), 0)), integerInt64)
             : nullptr;
}

PLObject* GetParameterAttributes(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  return property != nullptr ? SceneClasses::NewCountResult(
                                   context, property->GetParameterAttributes(IndexArgument(PLArguments(args, count), 0)))
                             : nullptr;
}

PLObject* IsParameterValidation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  return property != nullptr
             ? context->NewBoolean(property->IsParameterValidation(IndexArgument(PLArguments(args, count), 0)))
             : nullptr;
}

// One body serves both lookup and creation; Create settles the engine call at compile time. The
// table marks the lookup as a const method and the creation as a plain one, so keep the two rows
// apart when changing either.
template <bool Create>
PLObject* ParameterSequencer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Property* property = LockedProperty(context, self, lock);
  if (property == nullptr) {
    return nullptr;
  }
  const uint32_t index = IndexArgument(PLArguments(args, count), 0);
  ZorvikGL::S3DSceneComposer::Sequencer* sequencer =
      Create ? property->CreateParameterSequencer(index) : property->GetParameterSequencer(index);
  // Both variants wrap the engine's sequencer as a borrowed object under the script class name
  // "SceneSequencer", the same name the method signatures give as return type.
  return SceneClasses::NewBorrowed(context, u"SceneSequencer", sequencer);
}

PLObject* RemoveParameterSequencer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Property* property = LockedProperty(context, self, lock)) {
    property->RemoveParameterSequencer(IndexArgument(PLArguments(args, count), 0));
  }
  // Null is the return on both paths, removal done or no engine object, so the return value does
  // not tell them apart.
  return nullptr;
}

// A null return type marks a method that yields no value, and the natives of those rows return
// null. The parameter text carries the script defaults, so an omitted index means parameter 0.
// Readers are constMethod; the rows that change the engine object are method.
const PLNativeMethod kMethods[] = {
    {u"getItemIdentity", u"String", u"", &GetItemIdentity, Kind::constMethod, nullptr},
    {u"setItemIdentity", nullptr, u"String id = \"\"", &SetItemIdentity, Kind::method, nullptr},
    {u"getParameterCount", u"int", u"", &GetParameterCount, Kind::constMethod, nullptr},
    {u"getParameterID", u"String", u"int i = 0", &GetParameterText<&Property::GetParameterID>, Kind::constMethod,
     nullptr},
    {u"getParameterFriendlyName", u"String", u"int i = 0", &GetParameterText<&Property::GetParameterFriendlyName>,
     Kind::constMethod, nullptr},
    {u"getParameterDescription", u"String", u"int i = 0", &GetParameterText<&Property::GetParameterDescription>,
     Kind::constMethod, nullptr},
    {u"findParameterID", u"int", u"String id = \"\"", &FindParameterID, Kind::constMethod, nullptr},
    {u"getParameterType", u"int", u"int i = 0", &GetParameterType, Kind::constMethod, nullptr},
    {u"getParameterAttributes", u"int", u"int i = 0", &GetParameterAttributes, Kind::constMethod, nullptr},
    {u"isParameterValidation", u"boolean", u"int i = 0", &IsParameterValidation, Kind::constMethod, nullptr},
    {u"getParameterSequencer", u"SceneSequencer", u"int i = 0", &ParameterSequencer<false>, Kind::constMethod, nullptr},
    {u"createParameterSequencer", u"SceneSequencer", u"int i = 0", &ParameterSequencer<true>, Kind::method, nullptr},
    {u"removeParameterSequencer", nullptr, u"int i = 0", &RemoveParameterSequencer, Kind::method, nullptr},
};

}  // namespace ScenePropertyNatives

// The base is looked up by name, so "SceneParameter" must already be known to the context when
// this class is initialized.
void PLScenePropertyClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"SceneParameter"));
}

void PLScenePropertyClass::DefineMembers(PLContext* context) {
  using namespace ScenePropertyNatives;
  // The template is built on this class object and set before the constants and methods are
  // defined.
  SetTemplate(new SceneClasses::SceneObject(this));
  Class3D::DefineConstants(context, this, kConstants, std::size(kConstants));
  // These natives ignore their uintptr_t argument, so the plain registration is enough here; the
  // sequencer class needs the named one.
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// The test is a runtime cast, so objects of engine classes derived from ParameterProperty pass as
// well. Null is refused before the cast.
bool PLScenePropertyClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::ParameterProperty>(object) != nullptr;
}

PLClass* MakeScenePropertyClass(PLClass* classClass, const char16_t* name) {
  return new PLScenePropertyClass(classClass, name);
}

}  // namespace Palimor

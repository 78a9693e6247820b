// The class "SceneItem".
#include "common/palimor/classes/pl_scene_item_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace Palimor {

// Puts an engine scene item within reach of scripts, which can walk from it to related objects,
// handle its controllers and read or set its transform. A call goes through the method table to a
// native function, which takes the frame lock, resolves this to the engine item and wraps the
// answer. Engine objects come back as borrowed references, while matrices and vectors are packed
// into script structures. The transform and visibility functions narrow the item once more, to the
// common serializer, and change nothing on an item without one.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneItemClass, "Palimor::PLSceneItemClass", PLClass)

namespace SceneItemNatives {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;
using ItemSerializer = S3DSceneComposer::ItemSerializer;
using CommonSerializer = S3DSceneComposer::CommonSerializer;
using Kind = PLNativeMethodKind;
using SceneClasses::FrameLock;

constexpr const char16_t* kClassName = u"SceneItem";

struct TextConstant {
  const char16_t* value;
  const char16_t* name;
};

// The ids of the common item parameters ("paramSetLayerSace" is the
// constant's name as scripts know it).
const TextConstant kParameterIds[] = {
    {u"position", u"paramPosition"},
    {u"rotation", u"paramRotation"},
    {u"zoom", u"paramZoom"},
    {u"transparency", u"paramTransparency"},
    {u"color_mul", u"paramColorMul"},
    {u"color_add", u"paramColorAdd"},
    {u"visible", u"paramVisible"},
    {u"force_toon", u"paramForceToon"},
    {u"force_border", u"paramForceBorder"},
    {u"free_toon", u"paramFreeToon"},
    {u"free_border", u"paramFreeBorder"},
    {u"use_collision", u"paramUseCollision"},
    {u"global_space", u"paramGlobalSpace"},
    {u"camera_shift", u"paramCameraShift"},
    {u"camera_space", u"paramCameraSpace"},
    {u"hide_near", u"paramHideNear"},
    {u"hide_far", u"paramHideFar"},
    {u"item_class", u"paramItemClass"},
    {u"render_priority", u"paramItemPriority"},
    {u"space_ignore", u"paramIgnore"},
    {u"layered_space", u"paramSetLayerSace"},
    {u"layered_priority", u"paramLayeredPriority"},
    {u"layered_param", u"paramLayeredParam"},
    {u"layered_refl_map", u"paramLayeredReflMap"},
    {u"layered_refr_map", u"paramLayeredRefrMap"},
    {u"layered_field", u"paramLayeredField"},
    {u"layered_static_item1", u"paramLayeredStaticItem1"},
    {u"layered_static_item2", u"paramLayeredStaticItem2"},
    {u"layered_dynamic_item1", u"paramLayeredDynamicItem1"},
    {u"layered_dynamic_item2", u"paramLayeredDynamicItem2"},
    {u"layered_dynamic_item3", u"paramLayeredDynamicItem3"},
    {u"layered_effect_item", u"paramLayeredEffectItem"},
};
static_assert(std::size(kParameterIds) == 32);

// Entry step of the item functions. The caller owns the lock object and passes it in, so the lock
// outlives this call and lasts until the caller's scope ends; the returned pointer is meant for
// use within that scope.
ItemSerializer* LockedItem(PLContext* context, PLObject* self, FrameLock& lock) {
  return SceneClasses::LockedThis<ItemSerializer>(context, self, kClassName, lock);
}

// The item as the script class that shows it, or null (items are passed
// as their parameter part: a space is also a scene object).
PLObject* NewItemResult(PLContext* context, const char16_t* className, S3DSceneComposer::Parameter* item) {
  return SceneClasses::NewBorrowed(context, className, item);
}

// ---- the walk

PLObject* GetParentSpace(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // Declared before the item is fetched and destroyed on return, after the result object has been
  // built, so the engine object is still under the lock while it is wrapped. The functions below
  // keep the same order.
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? NewItemResult(context, kClassName, item->GetParentSpaceSerializer()) : nullptr;
}

PLObject* GetComposition(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  // The class name decides what the script sees: the composition is shown as a SceneComposition
  // here, whereas getSceneItemAs and getChildItemAt show what they find as a plain SceneItem.
  return item != nullptr ? NewItemResult(context, u"SceneComposition", item->GetComposition()) : nullptr;
}

PLObject* GetComposer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? SceneClasses::NewBorrowed(context, u"SceneComposer", item->GetComposer()) : nullptr;
}

PLObject* GetManager(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? SceneClasses::NewBorrowed(context, u"SceneManager", item->GetCompositionManager())
                         : nullptr;
}

PLObject* GetScene(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? SceneClasses::NewBorrowed(context, u"Scene", item->GetScene()) : nullptr;
}

PLObject* GetSceneItemAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  S3DSceneComposer::Composition* composition = item != nullptr ? item->GetComposition() : nullptr;
  if (composition == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // The search starts at the composition, not at this item, so a path gives the same result
  // whichever item of that composition the call is made on.
  return NewItemResult(context, kClassName, composition->FindItem(path.GetString()));
}

PLObject* GetChildItemCount(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? SceneClasses::NewCountResult(context, item->GetChildCount()) : nullptr;
}

PLObject* GetChildItemAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? NewItemResult(context, kClassName,
                                         item->GetChild(SceneClasses::IndexArgument(PLArguments(args, count), 0)))
                         : nullptr;
}

// ---- controllers

PLObject* GetControllerCount(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? SceneClasses::NewCountResult(context, item->GetControllerCount()) : nullptr;
}

PLObject* GetControllerAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr
             ? SceneClasses::NewBorrowed(context, u"SceneController",
                                         item->GetController(SceneClasses::IndexArgument(PLArguments(args, count), 0)))
             : nullptr;
}

PLObject* GetControllerAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  if (item == nullptr) {
    return nullptr;
  }
  // The lookup goes by the controller's id, the third argument of createController, and not by the
  // type tag it was made from.
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return SceneClasses::NewBorrowed(context, u"SceneController", item->GetControllerByID(id.GetString()));
}

PLObject* CreateController(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  // Controllers are made by the document, not by the item, so an item that belongs to no document
  // cannot get one and the call returns null.
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  if (document == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The script order is position, type tag, id, so the tag is argument 1 although it is used
  // first. createController(0, tag, id) makes a controller from tag, names it id and inserts it at
  // position 0.
  const SSystem::SString tag = arguments.GetString(1);
  S3DSceneComposer::Controller* controller = document->CreateController(tag.GetString());
  // A tag from which the document makes no controller ends the call here, before the item has been
  // touched.
  if (controller == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = arguments.GetString(2);
  // The id is set before the insertion, so the item does not list this controller without its
  // identity.
  controller->SetItemIdentity(id.GetString());
  item->InsertController(SceneClasses::IndexArgument(arguments, 0), controller);
  // The controller is now in the item's list and the script gets only a borrowed reference, so the
  // script object does not own it.
  return SceneClasses::NewBorrowed(context, u"SceneController", controller);
}

// ---- the transform

PLObject* GetGlobalTransformation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  ItemSerializer* item = LockedItem(context, self, lock);
  if (item == nullptr) {
    return nullptr;
  }
  S3DMatrix matrix;
  S3DVector position;
  item->GetItemTransformation(matrix, position);
  PLArguments arguments(args, count);
  // The results leave through the arguments, as the method itself returns nothing. Each is tested
  // on its own: a script that wants only the position passes null for the matrix and still gets
  // vGlobalPos filled.
  if (uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(0), Class3D::kMatrix3DBytes)) {
    Class3D::StoreMatrix(bytes, matrix);
  }
  if (uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(1), Class3D::kVector3DBytes)) {
    Class3D::StoreVector(bytes, position);
  }
  return nullptr;
}

// The common serializer of `this` (the transform members), or null: after
// raising for something that is no item, silently for a bare one.
CommonSerializer* LockedCommon(PLContext* context, PLObject* self, FrameLock& lock) {
  ItemSerializer* item = LockedItem(context, self, lock);
  return item != nullptr ? vkl_cast<CommonSerializer>(item) : nullptr;
}

PLObject* GetItemRotation(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  if (item == nullptr) {
    return nullptr;
  }
  // The matrix is packed into a local buffer, so the structure handed out is detached from the
  // item: editing it changes nothing until it is given to setItemRotation.
  uint8_t bytes[Class3D::kMatrix3DBytes];
  Class3D::StoreMatrix(bytes, item->GetRotation());
  return Structure3D::NewStructure(context, u"Matrix3D", bytes, sizeof bytes);
}

PLObject* SetItemRotation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  const uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), Class3D::kMatrix3DBytes);
  // A missing, null or too small matrix leaves the current rotation as it is instead of resetting
  // it. The item is resolved before this test, so a wrong this is still reported when the argument
  // is unusable too.
  if (item != nullptr && bytes != nullptr) {
    S3DMatrix rotation;
    Class3D::LoadMatrix(bytes, rotation);
    item->SetRotation(rotation);
  }
  return nullptr;
}

PLObject* NewVectorResult(PLContext* context, const S3DVector& vector) {
  uint8_t bytes[Class3D::kVector3DBytes];
  Class3D::StoreVector(bytes, vector);
  return Structure3D::NewStructure(context, u"Vector3D", bytes, sizeof bytes);
}

PLObject* GetItemZoom(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  return item != nullptr ? NewVectorResult(context, item->GetZoom()) : nullptr;
}

// The vector argument widened, or false when it is unusable.
bool VectorArgument(PLObject* const* args, int count, S3DVector& vector) {
  // Only argument 0 is looked at, since the setters that share this helper take a single vector.
  // On failure the output is left untouched.
  const uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), Class3D::kVector3DBytes);
  if (bytes == nullptr) {
    return false;
  }
  Class3D::LoadVector(bytes, vector);
  return true;
}

PLObject* SetItemZoom(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  S3DVector zoom;
  // The item is tested first and the vector converted second. The zoom is used only when both
  // succeed, so a call without a usable vector changes nothing.
  if (item != nullptr && VectorArgument(args, count, zoom)) {
    item->SetZoom(zoom);
  }
  return nullptr;
}

PLObject* GetItemPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  // Taken from the item's own transform record, so this is the local position; the global one
  // comes from getGlobalTransformation.
  return item != nullptr ? NewVectorResult(context, item->GetTransformRecord().vPosition) : nullptr;
}

PLObject* SetItemPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  S3DVector position;
  if (item != nullptr && VectorArgument(args, count, position)) {
    item->SetLocalPosition(position);
  }
  return nullptr;
}

PLObject* IsItemVisible(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  FrameLock lock;
  CommonSerializer* item = LockedCommon(context, self, lock);
  // Unlike the getters above, this one has no null answer: an item that could not be resolved, or
  // that has no common serializer, counts as not visible.
  return context->NewBoolean(item != nullptr && item->IsVisible());
}

PLObject* SetItemVisible(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (CommonSerializer* item = LockedCommon(context, self, lock)) {
    // The default is false, so setItemVisible() without an argument hides the item.
    item->SetVisible(PLArguments(args, count).GetTruth(0, false));
  }
  return nullptr;
}

// Each row gives the script name, the result type (null for none), the parameter list with its
// defaults, the native function and its kind. The functions read arguments by number, so the order
// in the parameter text must match them: for createController, i is 0, typeId is 1 and ctrlId is
// 2.
const PLNativeMethod kMethods[] = {
    {u"getParentSpace", u"SceneItem", u"", &GetParentSpace, Kind::constMethod, nullptr},
    {u"getComposition", u"SceneComposition", u"", &GetComposition, Kind::constMethod, nullptr},
    {u"getComposer", u"SceneComposer", u"", &GetComposer, Kind::constMethod, nullptr},
    {u"getManager", u"SceneManager", u"", &GetManager, Kind::constMethod, nullptr},
    {u"getScene", u"Scene", u"", &GetScene, Kind::constMethod, nullptr},
    {u"getSceneItemAs", u"SceneItem", u"String id = \"\"", &GetSceneItemAs, Kind::constMethod, nullptr},
    {u"getChildItemCount", u"int", u"", &GetChildItemCount, Kind::constMethod, nullptr},
    {u"getChildItemAt", u"SceneItem", u"int i = 0", &GetChildItemAt, Kind::constMethod, nullptr},
    {u"getControllerCount", u"int", u"", &GetControllerCount, Kind::constMethod, nullptr},
    {u"getControllerAt", u"SceneController", u"int i = 0", &GetControllerAt, Kind::constMethod, nullptr},
    {u"createController", u"SceneController", u"int i = 0, String typeId = \"\", String ctrlId = \"\"", &CreateController,
     Kind::method, nullptr},
    {u"getControllerAs", u"SceneController", u"String id = \"\"", &GetControllerAs, Kind::constMethod, nullptr},
    {u"getGlobalTransformation", nullptr, u"Matrix3D matGlobal = null, Vector3D vGlobalPos = null", &GetGlobalTransformation,
     Kind::constMethod, nullptr},
    {u"getItemRotation", u"Matrix3D", u"", &GetItemRotation, Kind::constMethod, nullptr},
    {u"setItemRotation", nullptr, u"Matrix3D matRotation = null", &SetItemRotation, Kind::method, nullptr},
    {u"getItemZoom", u"Vector3D", u"", &GetItemZoom, Kind::constMethod, nullptr},
    {u"setItemZoom", nullptr, u"Vector3D vZoom = null", &SetItemZoom, Kind::method, nullptr},
    {u"getItemPosition", u"Vector3D", u"", &GetItemPosition, Kind::constMethod, nullptr},
    {u"setItemPosition", nullptr, u"Vector3D vPos = null", &SetItemPosition, Kind::method, nullptr},
    {u"isItemVisible", u"boolean", u"", &IsItemVisible, Kind::constMethod, nullptr},
    {u"setItemVisible", nullptr, u"boolean flagVisible = false", &SetItemVisible, Kind::method, nullptr},
};
static_assert(std::size(kMethods) == 21);

}  // namespace SceneItemNatives

void PLSceneItemClass::Initialize(PLContext* context) {
  // The base is found by name through the context. Items inherit what SceneProperty defines, so
  // the method table here holds no access to parameters.
  InitializeWithBase(context, context->FindClass(u"SceneProperty"));
}

void PLSceneItemClass::DefineMembers(PLContext* context) {
  using namespace SceneItemNatives;
  SetTemplate(new SceneClasses::SceneObject(this));
  // The table lists the value first and the name second, while DefineStringMember takes the name
  // first. The row with zoom and paramZoom thus becomes the constant paramZoom with the value
  // zoom.
  for (const TextConstant& row : kParameterIds) {
    DefineStringMember(context, row.name, row.value, modifierConst);
  }
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Takes any item serializer, including one that is no common serializer. Such an item can be
// walked and given controllers, but the rotation, zoom and position getters return null for it and
// the setters have no effect.
bool PLSceneItemClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::ItemSerializer>(object) != nullptr;
}

PLClass* MakeSceneItemClass(PLClass* classClass, const char16_t* name) { return new PLSceneItemClass(classClass, name); }

}  // namespace Palimor

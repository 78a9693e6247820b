// The class "SceneComposition".
#include "common/palimor/classes/pl_scene_composition_class.h"

#include <cmath>
#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"

namespace Palimor {

// Lets scripts drive a composition: post a timeline frame, add an item under a space, and remove
// items at once or through a queue. The members resolve `this` under a FrameLock and look at their
// engine arguments only while it is held. Adding is limited to spaces of the same composition, and
// immediate removal works out for itself where the item is held instead of relying on the space
// passed in. The script class derives from "SceneItem", which must be findable when Initialize
// runs.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneCompositionClass, "Palimor::PLSceneCompositionClass", PLClass)

namespace SceneCompositionNatives {

using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;
using SpaceSerializer = S3DSceneComposer::SpaceSerializer;
using Kind = PLNativeMethodKind;
using SceneClasses::FrameLock;

constexpr const char16_t* kClassName = u"SceneComposition";

const Class3D::Constant kConstants[] = {
    {u"seekStream", S3DSceneComposer::seekStream},
    {u"seekJump", S3DSceneComposer::seekJump},
    {u"seekJumpReset", S3DSceneComposer::seekJumpReset},
};

// The caller supplies the lock because the returned pointer is good only as long as that scope; a
// lock local to this helper would end before the pointer is used.
Composition* LockedComposition(PLContext* context, PLObject* self, FrameLock& lock) {
  return SceneClasses::LockedThis<Composition>(context, self, kClassName, lock);
}

PLObject* PostTimelineFrame(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Composition* composition = LockedComposition(context, self, lock)) {
    const double frame = PLArguments(args, count).GetReal(0, 0.0);
    // NaN is replaced by 0.0 before it reaches the timeline; other values pass unchanged, so 12.5
    // stays 12.5 and an infinity stays infinite.
    composition->PostTimelineFrame(std::isnan(frame) ? 0.0 : frame);
  }
  return nullptr;
}

// An item of tag typeId added under a space of this composition's own tree
// (a space of another composition would leave the item owned by one
// composition and drawn in the other's tree).
PLObject* CreateSpaceChild(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Composition* composition = LockedComposition(context, self, lock);
  S3DSceneComposer* document = composition != nullptr ? composition->GetComposer() : nullptr;
  PLArguments arguments(args, count);
  auto* space = Class3D::EngineArgument<SpaceSerializer>(arguments, 0);
  // Everything that can be refused without an item is checked before CreateItem, so this return
  // has nothing to delete.
  if (document == nullptr || space == nullptr || space->GetComposition() != composition) {
    return nullptr;
  }
  const SSystem::SString tag = arguments.GetString(1);
  ItemSerializer* item = document->CreateItem(tag.GetString());
  if (item == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = arguments.GetString(2);
  // Until AddItem returns 0 the new item belongs to this function, hence the delete on failure.
  // After success it must not be deleted here: the composition holds it and the script gets only a
  // borrowed object.
  if (composition->AddItem(space, item, id.GetString()) != 0) {
    delete item;
    return nullptr;
  }
  return SceneClasses::NewBorrowed(context, u"SceneItem", static_cast<S3DSceneComposer::Parameter*>(item));
}

// The space of the composition's tree that holds item in its lists, or
// null when the composition does not hold it (no named entry, and no
// space of the tree keeps it among its unnamed children).
SpaceSerializer* HoldingSpace(Composition* composition, ItemSerializer* item) {
  // A composition is itself an item, so a script can pass it as its own child; it is never
  // reported as held by itself.
  if (item == composition) {
    return nullptr;
  }
  SpaceSerializer* holder = item->GetParentSpaceSerializer();
  // A named item is known to the composition whatever its parent is, so the holder is returned
  // unchecked and may be null. Callers therefore cannot read null alone as "not held".
  if (composition->GetItemName(item) != nullptr) {
    return holder;
  }
  // An unnamed item has no entry to look up, so its parent must belong to this composition and
  // also list the item.
  return holder != nullptr && holder->GetComposition() == composition && holder->HasUnnamedChild(item) ? holder
                                                                                                      : nullptr;
}

// The space and item arguments of the removals; false when either is
// missing or of another kind.
bool SpaceAndItem(PLObject* const* args, int count, SpaceSerializer*& space, ItemSerializer*& item) {
  PLArguments arguments(args, count);
  space = Class3D::EngineArgument<SpaceSerializer>(arguments, 0);
  item = Class3D::EngineArgument<ItemSerializer>(arguments, 1);
  return space != nullptr && item != nullptr;
}

PLObject* RemoveSpaceChild(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // Must be asked before the FrameLock below is built: once that holds the lock, the count is
  // above 0 and the answer would be true for each caller.
  const bool insideFrame = FrameLock::IsInsideFrame();
  FrameLock lock;
  Composition* composition = LockedComposition(context, self, lock);
  if (composition == nullptr) {
    return nullptr;
  }
  SpaceSerializer* space = nullptr;
  ItemSerializer* item = nullptr;
  if (!SpaceAndItem(args, count, space, item)) {
    return context->NewBoolean(false);
  }
  SpaceSerializer* holder = HoldingSpace(composition, item);
  // The holder wins over the argument: if the item sits in space B and the script passes A, it is
  // removed from B. The passed space serves only a named item without a parent space. An item that
  // is neither named nor held gives false without a call to RemoveItem.
  const bool removed = (holder != nullptr || composition->GetItemName(item) != nullptr) &&
                       composition->RemoveItem(holder != nullptr ? holder : space, item) == 0;
  // Outside the frame the removed item is released now, under the lock still held. Inside the
  // frame this is left for later, as the running frame may still be using the item.
  if (removed && !insideFrame) {
    composition->ReleaseDelayedRemovals();
  }
  return context->NewBoolean(removed);
}

PLObject* DelayRemoveItem(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Composition* composition = LockedComposition(context, self, lock);
  SpaceSerializer* space = nullptr;
  ItemSerializer* item = nullptr;
  if (composition == nullptr || !SpaceAndItem(args, count, space, item)) {
    return nullptr;
  }
  const bool isSpace = vkl_cast<SpaceSerializer>(item) != nullptr;
  // Only queues the request, so the script gets no result. A space goes to the removeSpaces queue
  // with 1 as its last value, any other item to removeItems with 0.
  composition->QueueRemoval(isSpace ? Composition::removeSpaces : Composition::removeItems,
                            {space, item, isSpace ? 1 : 0});
  return nullptr;
}

const PLNativeMethod kMethods[] = {
    {u"postTimelineFrame", nullptr, u"double frame = 0.0", &PostTimelineFrame, Kind::method, nullptr},
    {u"createSpaceChild", u"SceneItem", u"SceneItem space = null, String typeId = \"\", String itemId = \"\"", &CreateSpaceChild,
     Kind::method, nullptr},
    {u"removeSpaceChild", u"boolean", u"SceneItem space = null, SceneItem item = null", &RemoveSpaceChild, Kind::method, nullptr},
    {u"delayRemoveItem", nullptr, u"SceneItem space = null, SceneItem item = null", &DelayRemoveItem, Kind::method, nullptr},
};

}  // namespace SceneCompositionNatives

void PLSceneCompositionClass::Initialize(PLContext* context) {
  // The base is looked up by name here, so "SceneItem" has to be registered before this class is
  // initialized for its members to be inherited.
  InitializeWithBase(context, context->FindClass(u"SceneItem"));
}

void PLSceneCompositionClass::DefineMembers(PLContext* context) {
  using namespace SceneCompositionNatives;
  // Sets a template of its own, so instances of this class are SceneObjects, which is what
  // LockedThis requires of `this`.
  SetTemplate(new SceneClasses::SceneObject(this));
  Class3D::DefineConstants(context, this, kConstants, std::size(kConstants));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLSceneCompositionClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::Composition>(object) != nullptr;
}

PLClass* MakeSceneCompositionClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneCompositionClass(classClass, name);
}

}  // namespace Palimor

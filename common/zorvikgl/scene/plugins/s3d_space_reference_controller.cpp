// ZorvikGL::S3DSpaceReferenceController: re-parenting an item, a space or a
// bone node under another space.
#include "common/zorvikgl/scene/plugins/s3d_space_reference_controller.h"

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSpaceReferenceController, "ZorvikGL::S3DSpaceReferenceController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DSpaceReferenceController::CreateObject)

namespace {

using C = S3DSceneComposer;

// A bit tested in the flags of ResolveReferences; other bits may be set beside it.
constexpr uint32_t kBindFlag = 2;
// Bone chains and nested spaces each stay within the space depth; a chain
// through several models and hosts may pass a few such depths.
constexpr unsigned kChainLimit = 4 * SSystem::kMaxSceneSpaceDepth;

// The object whose global transformation node's global transformation is
// taken under: a bone's parent bone, else the item that shows its model; a
// hosted composition's host; any other space's or item's parent space.
SSystem::SObject* TransformParentOf(SSystem::SObject* node) {
  // Bones are tested before plain spaces because a root bone must lead on to the item showing its
  // model, not to its parent space. A chain can thus run from a hand bone to an arm bone, to the
  // model's item and on to that item's parent space.
  if (auto* bone = vkl_cast<S3DModelBoneSpace>(node)) {
    S3DScene::Space* parent = bone->GetParentSpace();
    if (parent != nullptr && vkl_cast<S3DModelBoneSpace>(parent) != nullptr) {
      return parent;
    }
    return bone->m_pModel != nullptr ? bone->m_pModel->m_refItem.GetTarget() : nullptr;
  }
  if (auto* composition = vkl_cast<S3DSceneComposer::Composition>(node)) {
    // A composition without host falls through to the plain space test below.
    if (S3DScene::Item* host = composition->GetHost()) {
      return host;
    }
  }
  if (auto* space = vkl_cast<S3DScene::Space>(node)) {
    return space->GetParentSpace();
  }
  if (auto* item = vkl_cast<S3DScene::Item>(node)) {
    return item->GetParentSpace();
  }
  return nullptr;
}

// Whether reference is target or lies below it; a chain too long to follow
// counts as one that does.
bool LiesBelow(S3DScene::Space* reference, SSystem::SObject* target) {
  SSystem::SObject* node = reference;
  for (unsigned step = 0; node != nullptr; ++step) {
    // The limit also ends the walk on a chain that is already circular, which would otherwise
    // never reach null. The first pass compares the reference itself, so a target cannot be hung
    // under itself.
    if (node == target || step > kChainLimit) {
      return true;
    }
    node = TransformParentOf(node);
  }
  return false;
}

void ReparentKeepingGlobal(SSystem::SObject* target, S3DScene::Space* parent) {
  if (auto* space = vkl_cast<S3DScene::Space>(target)) {
    space->SetParentSpaceKeepGlobal(parent);
  } else if (auto* item = vkl_cast<S3DScene::Item>(target)) {
    item->SetParentSpaceKeepGlobal(parent);
  }
}

// The space a reset attaches to: the one the parent reference holds, else
// the owner.
S3DScene::Space* ResetParentOf(SSystem::SReference& parent, SSystem::SReference& owner) {
  SSystem::SObject* held = parent.GetTarget();
  // A held object that is not a space counts as none, and the owner is tried instead.
  if (auto* space = held != nullptr ? vkl_cast<S3DScene::Space>(held) : nullptr) {
    return space;
  }
  SSystem::SObject* holder = owner.GetTarget();
  return holder != nullptr ? vkl_cast<S3DScene::Space>(holder) : nullptr;
}

// Takes the members by reference so that items and spaces share one reset. Attaching the parent
// directly, instead of through SetParentSpaceKeepGlobal, lets the object's global transformation
// change, which is the purpose of the reset.
void ResetAttachment(SSystem::SSyncReference& parent, SSystem::SSyncReference& owner, S3DMatrix& matrix,
                     S3DVector& position) {
  if (S3DScene::Space* space = ResetParentOf(parent, owner)) {
    parent.Attach(space);
  } else {
    parent.Detach();
  }
  matrix.SetIdentity();
  position = {0.0, 0.0, 0.0};
}

}  // namespace

S3DSpaceReferenceController::S3DSpaceReferenceController() : Controller(u"space_referencer") {
  AddParameterDescriptor(u"ref_space", C::typeSelector, C::attrStringEnumeration, u"参照空間");
  AddParameterDescriptor(u"target_bone", C::typeSelector, C::attrConstant | C::attrStringEnumeration, u"対象ボーン");
}

S3DSpaceReferenceController::~S3DSpaceReferenceController() = default;

VKLObject* S3DSpaceReferenceController::CreateObject() { return new S3DSpaceReferenceController; }

S3DSceneComposer::Composition* S3DSpaceReferenceController::GetOwnerComposition() const {
  auto* owner = vkl_cast<ItemSerializer>(GetOwner());
  return owner != nullptr ? owner->GetComposition() : nullptr;
}

// ---- parameters

const char16_t* S3DSpaceReferenceController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowReferenceSpace: return m_strReferencePath.GetString();
    case rowTargetBone: return m_strBoneName.GetString();
    default: return nullptr;
  }
}

void S3DSpaceReferenceController::SetCommandParameter(uint32_t index, const char16_t* text) {
  const char16_t* value = text != nullptr ? text : u"";
  if (index == rowReferenceSpace) {
    // An unchanged path returns before binding, so setting it again does not re-parent the object
    // or build a new compensating attachment.
    if (m_strReferencePath == value) {
      return;
    }
    m_strReferencePath = value;
  } else if (index == rowTargetBone) {
    if (m_strBoneName == value) {
      return;
    }
    // Must precede the binding below: BindReference looks for a target only when none is held, so
    // after a change from one bone to another the old bone would remain the target.
    ReleaseTarget();
    m_strBoneName = value;
  } else {
    return;
  }
  // Without a composition the text is just stored; a later ResolveReferences with the bind bit
  // uses it.
  if (Composition* composition = GetOwnerComposition()) {
    BindReference(composition);
  }
}

bool S3DSpaceReferenceController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  Composition* composition = GetOwnerComposition();
  if (index != rowReferenceSpace || composition == nullptr) {
    return false;
  }
  composition->ListItemPaths(names, &S3DSceneComposer::SpaceSerializer::m_RuntimeClass, nullptr);
  return true;
}

uint32_t S3DSpaceReferenceController::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                        uint32_t flags) {
  // The base resolves first, and its result is returned whatever the binding does. The binding
  // uses the owner's composition, not the argument.
  const uint32_t result = Controller::ResolveReferences(composition, item, flags);
  if ((flags & kBindFlag) != 0) {
    if (Composition* own = GetOwnerComposition()) {
      BindReference(own);
    }
  }
  return result;
}

// ---- binding

void S3DSpaceReferenceController::ReleaseTarget() {
  // The move back comes before Detach, which gives up the only reference this class keeps to the
  // object.
  ReparentKeepingGlobal(m_refTarget.GetTarget(), nullptr);
  m_refTarget.Detach();
}

void S3DSpaceReferenceController::FindTarget() {
  SSystem::SObject* owner = GetOwner();
  // With a bone name set, the target is that bone or nothing. Falling through when the bone is not
  // found would move the whole item instead; as it is, the reference stays empty and the next
  // binding searches again.
  if (!m_strBoneName.IsEmpty()) {
    auto* common = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(owner);
    auto* model = common != nullptr ? vkl_cast<S3DScene::ModelItem>(common->GetItem()) : nullptr;
    auto* buffer = model != nullptr ? vkl_cast<S3DModelBuffer>(model->GetModel()) : nullptr;
    if (S3DModelBoneSpace* bone = buffer != nullptr ? buffer->FindBone(m_strBoneName.GetString()) : nullptr) {
      m_refTarget.Attach(bone);
    }
    return;
  }
  // A space serializer is itself the space to move, while an item serializer holds its item
  // separately and may have none yet.
  if (auto* space = vkl_cast<S3DSceneComposer::SpaceSerializer>(owner)) {
    m_refTarget.Attach(static_cast<S3DScene::Space*>(space));
  } else if (auto* common = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(owner)) {
    if (common->GetItem() != nullptr) {
      m_refTarget.Attach(common->GetItem());
    }
  }
}

void S3DSpaceReferenceController::BindReference(Composition* composition) {
  if (m_refTarget.GetTarget() == nullptr && GetOwner() != nullptr) {
    FindTarget();
  }
  SSystem::SObject* target = m_refTarget.GetTarget();
  if (target == nullptr || composition == nullptr) {
    return;
  }
  // A path that matches nothing gives null, which skips the circularity test and sends the target
  // back under its owner space.
  S3DScene::Space* reference = composition->FindItemPath(m_strReferencePath.GetString());
  // Has to run before the re-parenting. If the target is the item "car" and the path is
  // "car@wheel", the walk goes from the wheel bone to the model's item, which is the target, so
  // the binding is refused and the earlier parent stays.
  if (reference != nullptr && LiesBelow(reference, target)) {
    auto* owner = vkl_cast<ItemSerializer>(GetOwner());
    const char16_t* name = owner != nullptr ? composition->GetItemName(owner) : nullptr;
    SSystem::SString path(name != nullptr ? name : u"");
    // The trace names a bone target in the same "item@bone" form that reference paths use.
    if (!m_strBoneName.IsEmpty()) {
      path.Append(u'@');
      path.Append(m_strBoneName);
    }
    SSystem::Trace("space_referencer: '%s' lies below its target '%s', which stays where it is",
                   m_strReferencePath.GetMultiByte(), path.GetMultiByte());
    return;
  }
  // From here until a reset, the attachment makes up for the new parent. With translations alone:
  // an object at local 1 and global 5, moved under a space at 3, gets an attachment of 1 and stays
  // at 5; after the reset it sits at 3 + 1 = 4.
  ReparentKeepingGlobal(target, reference);
}

void S3DSpaceReferenceController::OnUpdateFrame(ItemSerializer*, double, int32_t mode) {
  SSystem::SObject* target = m_refTarget.GetTarget();
  if (mode != C::seekJumpReset || target == nullptr) {
    return;
  }
  // The held target is reset, not the item passed in, since it may be a bone; a bone takes the
  // space branch.
  if (auto* item = vkl_cast<S3DScene::Item>(target)) {
    ResetAttachment(item->m_refParent, item->m_refOwner, item->m_matAttachment, item->m_vAttachment);
  } else if (auto* space = vkl_cast<S3DScene::Space>(target)) {
    ResetAttachment(space->m_refParent, space->m_refOwner, space->m_matAttachment, space->m_vAttachment);
  }
}

}  // namespace ZorvikGL

// The scene space: transformations and colour, lists, the per-frame update
// and the traversals by render class.
#include "common/zorvikgl/scene/s3d_scene_space.h"

#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_animation.h"
#include "common/zorvikgl/scene/s3d_scene_depth.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

// Keeps one node of the scene tree: its transformation, its child spaces, items and animations,
// and the walks over them. Two upward links matter: the owner is the space whose list holds an
// entry, the parent is the space it is placed in, and the two can differ. UpdateClassMasks gathers
// flags and render classes from below into the combined fields, which the drawing, preparing and
// collision walks then use to pass over whole branches, so it has to run after a change to them
// and before those walks. Recursive walks carry a depth guard that cuts them off.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::Space, "ZorvikGL::S3DScene::Space", ZGLObject, zglNewSceneSpace)

namespace {

constexpr uint32_t kSuspended = S3DScene::Space::flagSuspended;
constexpr uint32_t kHidden = S3DScene::Space::flagHidden;

// A job carries plain int32_t arguments, so Update casts the elapsed time to signed and this casts
// it back, which keeps its value.
void UpdateSpaceJob(S3DScene* scene, S3DScene::Space* space, int32_t elapsedMs, int32_t, int32_t) {
  space->Update(scene, static_cast<uint32_t>(elapsedMs));
}

void PrepareClassJob(S3DScene* scene, S3DScene::Space* space, int32_t renderClass, int32_t, int32_t) {
  space->PrepareClass(scene, renderClass);
}

// Runs job on space directly, or through the scene's jobs while it runs a
// parallel update.
void RunOrQueue(S3DScene* scene, S3DScene::Space* space, S3DScene::JobProc job, int32_t argument) {
  // Without a scene there is no queue, so the job runs at once.
  if (scene != nullptr && scene->IsParallelUpdate()) {
    scene->QueueJob(space, job, argument, 0, 0);
  } else {
    job(scene, space, argument, 0, 0);
  }
}

// Removes the first occurrence of entry; false when there is none.
template <class T>
bool RemoveFirst(SSystem::SArray<T*>& array, T* entry) {
  for (unsigned i = 0; i < array.GetLength(); ++i) {
    if (array[i] == entry) {
      array.RemoveBetween(i, 1);
      return true;
    }
  }
  return false;
}

// Links an entry to space: the owner and the parent reference under one
// hold of the reference lock (a composition's read adds thousands).
void AttachTo(SSystem::SSyncReference& owner, SSystem::SSyncReference& parent, S3DScene::Space* space) {
  S3DScene::NoteAttachmentChange();
  SSystem::SSyncReference::Batch batch;
  batch.Attach(owner, space);
  batch.Attach(parent, space);
}

// Detaches an entry from space within batch: the owner reference, and the
// parent reference when it is space. A batch of many entries holds the lock
// once, and the space hears of its last reference only when the list is
// empty.
void DetachFrom(SSystem::SSyncReference::Batch& batch, SSystem::SSyncReference& owner,
                SSystem::SSyncReference& parent, S3DScene::Space* space) {
  S3DScene::NoteAttachmentChange();
  batch.Detach(owner);
  // SetParentSpaceKeepGlobal may have placed the entry in another space; that link has to outlast
  // the removal from this list.
  if (parent.GetTarget() == space) {
    batch.Detach(parent);
  }
}

void DetachFrom(SSystem::SSyncReference& owner, SSystem::SSyncReference& parent, S3DScene::Space* space) {
  SSystem::SSyncReference::Batch batch;
  DetachFrom(batch, owner, parent, space);
}

}  // namespace

S3DScene::Space::Space() {
  m_transform.Reset();
  m_matAttachment.SetIdentity();
  m_vAttachment = {0.0, 0.0, 0.0};
}

// The entries' owner references clear as the space ends.
S3DScene::Space::~Space() {
  S3DScene::NoteAttachmentChange();
  // Deletes the owned animations. Items and child spaces are not deleted here.
  RemoveAllAnimations();
  ReleaseDelayedRemovals();
}

void S3DScene::Space::ReleaseDelayedRemovals() {
  SSystem::SArray<ZGLObject*> removals;
  // The list is emptied before the first delete, so a destructor that adds a further removal
  // doesn't change the array being walked.
  removals.Swap(m_arrayDelayedRemovals);
  for (ZGLObject* object : removals) {
    delete object;
  }
}

// Null for a root and also when the owner is no space, as with a scene linked by hand; GetScene
// tells these cases apart.
S3DScene::Space* S3DScene::Space::GetOwnerSpace() const {
  SSystem::SObject* target = m_refOwner.GetTarget();
  return target != nullptr ? vkl_cast<Space>(target) : nullptr;
}

S3DScene::Space* S3DScene::Space::GetParentSpace() const {
  SSystem::SObject* target = m_refParent.GetTarget();
  return target != nullptr ? vkl_cast<Space>(target) : nullptr;
}

// A scene's root names its scene; every other owner on the way up is a
// space, but for a space linked to a scene by hand.
S3DScene* S3DScene::Space::GetScene() {
  Space* space = this;
  // The bound ends the climb even when the owner links form a ring; the result is then null.
  for (unsigned level = 0; space != nullptr && level <= SSystem::kMaxSceneSpaceDepth + 1; ++level) {
    if (space->m_pRootOf != nullptr) {
      return space->m_pRootOf;
    }
    SSystem::SObject* owner = space->m_refOwner.GetTarget();
    if (owner == nullptr) {
      return nullptr;
    }
    space = vkl_cast<Space>(owner);
    if (space == nullptr) {
      return vkl_cast<S3DScene>(owner);
    }
  }
  return nullptr;
}

// ---- transformations and colour

S3DSceneTransform S3DScene::Space::ParentTransform() {
  // Gives the frame in which the space's own matrix and position count: the parent's global
  // transformation with the attachment applied, or the identity for a space without a parent or
  // with the absolute flag.
  Space* parent = GetParentSpace();
  if (parent == nullptr || (m_flagsCombined & Item::flagAbsolute) != 0) {
    return S3DSceneTransform::Identity();
  }
  S3DSceneTransform global;
  parent->GetGlobalTransformation(&global.matrix, &global.position);
  return global.Attach(m_matAttachment, m_vAttachment);
}

S3DSceneTransform S3DScene::Space::GlobalTransform() {
  // A space with a view mode isn't composed with its parent; its stored matrix and position are
  // returned as they stand.
  if (GetParentSpace() == nullptr || (m_flagsCombined & Item::flagViewModes) != 0) {
    return {m_transform.matRotation, m_transform.vPosition};
  }
  return ParentTransform().Compose(m_transform.matRotation, m_transform.vPosition);
}

void S3DScene::Space::GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  const S3DSceneDepthGuard guard;
  // This function and ParentTransform call each other up the parent chain. Past the depth limit
  // the local transformation is the answer, which ends the recursion.
  if (guard.IsTooDeep()) {
    S3DSceneTransform{m_transform.matRotation, m_transform.vPosition}.Store(outMatrix, outPosition);
    return;
  }
  GlobalTransform().Store(outMatrix, outPosition);
}

void S3DScene::Space::GetParentTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  ParentTransform().Store(outMatrix, outPosition);
}

S3DVector& S3DScene::Space::GetGlobalPosition(S3DVector& out) {
  out = m_transform.vPosition;
  const Space* current = this;
  for (unsigned level = 0; level <= SSystem::kMaxSceneSpaceDepth; ++level) {
    Space* parent = current->GetParentSpace();
    if (parent == nullptr || (current->m_flagsCombined & Item::flagAbsolute) != 0) {
      break;
    }
    // Rotation comes before the shift. A position (1, 0, 0) under a parent at (5, 0, 0) turned by
    // 180 degrees about z becomes (-1, 0, 0) and then (4, 0, 0); the other order would give (-6,
    // 0, 0).
    parent->m_transform.matRotation.MultiplyVector(out);
    out.Add(out, parent->m_transform.vPosition);
    current = parent;
  }
  return out;
}

// Past the depth limit the parent is given as null, so the colour comes from this space's own
// transformation.
void S3DScene::Space::GetColorEffect(ZGLColorEffect* out) {
  const S3DSceneDepthGuard guard;
  *out = zglSceneColorEffect(m_transform, guard.IsTooDeep() ? nullptr : GetParentSpace());
}

void S3DScene::Space::GetTransformationToAncestor(S3DMatrix* outMatrix, S3DVector* outPosition, Space* ancestor) {
  S3DSceneTransform accumulated{m_transform.matRotation, m_transform.vPosition};
  const Space* current = this;
  // A null ancestor matches no space, so the climb then goes on until there is no parent left or
  // the bound is reached.
  for (unsigned level = 0; current != ancestor && level <= SSystem::kMaxSceneSpaceDepth; ++level) {
    Space* parent = current->GetParentSpace();
    if (parent == nullptr) {
      break;
    }
    const S3DSceneTransform local{parent->m_transform.matRotation, parent->m_transform.vPosition};
    accumulated = local.Compose(accumulated.matrix, accumulated.position);
    current = parent;
  }
  if (ancestor != nullptr && current != ancestor) {
    S3DSceneTransform frame;
    ancestor->GetGlobalTransformation(&frame.matrix, &frame.position);
    accumulated = accumulated.RelativeTo(frame.matrix, frame.position);
  }
  accumulated.Store(outMatrix, outPosition);
}

S3DMatrix& S3DScene::Space::GetLocalMatrix(S3DMatrix& out) {
  out = m_transform.matRotation;
  return out;
}

void S3DScene::Space::SetLocalMatrix(const S3DMatrix& matrix) {
  m_transform.matRotation = matrix;
  m_transform.flagsChanged |= Item::setMatrix;
}

S3DVector& S3DScene::Space::GetLocalPosition(S3DVector& out) {
  out = m_transform.vPosition;
  return out;
}

void S3DScene::Space::SetLocalPosition(const S3DVector& position) {
  m_transform.vPosition = position;
  m_transform.flagsChanged |= Item::setPosition;
}

// Moves the space under another parent without moving it in the world, by putting the difference
// between the old and new frames into the attachment. The owner and its list stay unchanged.
// Returns 1 when the move is refused.
int S3DScene::Space::SetParentSpaceKeepGlobal(Space* newParent) {
  if (newParent == GetParentSpace()) {
    return 0;
  }
  // A null parent means going back to the owner space, if there is one.
  Space* target = newParent != nullptr ? newParent : GetOwnerSpace();
  // Refuses a target that is this space or lies below it, since the parent chain would close into
  // a ring, and one that would make the tree too deep.
  if (target != nullptr && (target->IsOnChainAbove(this) || target->GetOwnerDepth(SSystem::kMaxSceneSpaceDepth) +
                                                                    GetSubtreeDepth(SSystem::kMaxSceneSpaceDepth) >
                                                                SSystem::kMaxSceneSpaceDepth)) {
    return 1;
  }
  // Must be read before m_refParent changes, because it is computed through the old parent.
  const S3DSceneTransform current = ParentTransform();
  S3DSceneTransform attachment = current;
  if (target != nullptr) {
    S3DSceneTransform frame;
    target->GetGlobalTransformation(&frame.matrix, &frame.position);
    // Without rotations, an old frame at (10, 0, 0) and a target at (4, 0, 0) give an attachment
    // of (6, 0, 0), and the target's frame plus the attachment is the old frame again.
    attachment = current.RelativeTo(frame.matrix, frame.position);
  }
  m_matAttachment = attachment.matrix;
  m_vAttachment = attachment.position;
  if (target != nullptr) {
    m_refParent.Attach(target);
  } else {
    m_refParent.Detach();
  }
  return 0;
}

// Changes the buffer's current transformation, so the caller pushes before and pops after. With
// effect false, as for collision, neither colour nor transparency is handed over.
void S3DScene::Space::ApplyTransformation(S3DScene* scene, S3DRenderBufferInterface* buffer, bool effect) {
  const ZGLColorEffect colour = zglSceneDrawEffect(m_transform);
  const ZGLColorEffect* applied = effect ? &colour : nullptr;
  const unsigned transparency = effect ? zglSceneBufferTransparency(m_transform.nTransparency) : 0;
  // A view mode replaces the current matrix with one computed for the view; otherwise the local
  // one is added to what the spaces above have set.
  if ((m_flags & Item::flagViewModes) != 0) {
    const S3DSceneTransform view = zglSceneViewTransform(m_transform, m_flags, scene);
    buffer->SetMatrixTransformation(view.matrix, view.position, applied, transparency);
  } else {
    buffer->AddMatrixTransformation(m_transform.matRotation, m_transform.vPosition, applied, transparency);
  }
}

// ---- lists

unsigned S3DScene::Space::GetOwnerDepth(unsigned limit) const {
  unsigned depth = 0;
  // Counts to limit + 1 at most, so a chain that is too long or closed still gives a number that
  // fails a comparison with limit.
  for (const Space* owner = GetOwnerSpace(); owner != nullptr && depth <= limit; owner = owner->GetOwnerSpace()) {
    ++depth;
  }
  return depth;
}

// Counts levels including this one: 1 for a space without children, 3 with a child and a
// grandchild. The result is at most limit + 1, enough to show that the limit is passed.
unsigned S3DScene::Space::GetSubtreeDepth(unsigned limit) const {
  if (limit == 0) {
    return 1;
  }
  unsigned deepest = 0;
  for (const Space* child : m_arrayChildren) {
    const unsigned depth = child->GetSubtreeDepth(limit - 1);
    deepest = depth > deepest ? depth : deepest;
  }
  return deepest + 1;
}

// Climbs the owner and parent chains side by side, starting with this space itself, so a space
// counts as on its own chain. The argument must not be null, since a chain that has ended would
// match it.
bool S3DScene::Space::IsOnChainAbove(const Space* space) const {
  const Space* owner = this;
  const Space* parent = this;
  for (unsigned level = 0; level <= SSystem::kMaxSceneSpaceDepth + 1; ++level) {
    if (owner == space || parent == space) {
      return true;
    }
    owner = owner != nullptr ? owner->GetOwnerSpace() : nullptr;
    parent = parent != nullptr ? parent->GetParentSpace() : nullptr;
    if (owner == nullptr && parent == nullptr) {
      return false;
    }
  }
  // Neither chain ended within the bound. Answering true makes AddChildSpace and
  // SetParentSpaceKeepGlobal refuse the link.
  return true;
}

int S3DScene::Space::AddItem(Item* item) {
  if (item == nullptr || m_arrayItems.GetLength() >= SSystem::kMaxSceneSpaceEntries) {
    return 1;
  }
  m_arrayItems.Add(item);
  AttachTo(item->m_refOwner, item->m_refParent, this);
  return 0;
}

void S3DScene::Space::RemoveItem(Item* item) {
  // An item that isn't in this list keeps its links, which may belong to another space.
  if (RemoveFirst(m_arrayItems, item)) {
    DetachFrom(item->m_refOwner, item->m_refParent, this);
  }
}

void S3DScene::Space::DetachAllItems() {
  SSystem::SSyncReference::Batch batch;
  for (Item* item : m_arrayItems) {
    DetachFrom(batch, item->m_refOwner, item->m_refParent, this);
  }
  // Has to come before the batch goes out of scope, since that may be the moment the last
  // reference to this space is reported.
  m_arrayItems.RemoveAll();
}

// Returns 1 and changes nothing when the space is null, already has an owner, would close a ring,
// or the list or the tree would pass its limit. With 3 owners above this space and a new subtree
// of 2 levels the depth is 3 + 1 + 2 = 6.
int S3DScene::Space::AddChildSpace(Space* space) {
  constexpr unsigned kLimit = SSystem::kMaxSceneSpaceDepth;
  // A space sits in one list at most, so the lists form a tree that every
  // traversal walks once per space.
  if (space == nullptr || space->m_refOwner.GetTarget() != nullptr ||
      m_arrayChildren.GetLength() >= SSystem::kMaxSceneSpaceEntries || IsOnChainAbove(space) ||
      GetOwnerDepth(kLimit) + 1 + space->GetSubtreeDepth(kLimit) > kLimit) {
    return 1;
  }
  m_arrayChildren.Add(space);
  AttachTo(space->m_refOwner, space->m_refParent, this);
  return 0;
}

void S3DScene::Space::RemoveChildSpace(Space* space) {
  if (RemoveFirst(m_arrayChildren, space)) {
    DetachFrom(space->m_refOwner, space->m_refParent, this);
  }
}

void S3DScene::Space::DetachAllChildSpaces() {
  SSystem::SSyncReference::Batch batch;
  for (Space* space : m_arrayChildren) {
    DetachFrom(batch, space->m_refOwner, space->m_refParent, this);
  }
  m_arrayChildren.RemoveAll();
}

// Sets no link back to this space. Whether the space deletes the animation later depends on its
// m_bOwned.
int S3DScene::Space::AddAnimation(Timer* animation) {
  if (animation == nullptr || m_arrayAnimations.GetLength() >= SSystem::kMaxSceneSpaceEntries) {
    return 1;
  }
  m_arrayAnimations.Add(animation);
  return 0;
}

void S3DScene::Space::RemoveAllAnimations() {
  SSystem::SArray<Timer*> animations;
  // Empties the member first, so a destructor that looks at this space finds no animation that is
  // already deleted. Animations that aren't owned are dropped and left to their holder.
  animations.Swap(m_arrayAnimations);
  for (Timer* animation : animations) {
    if (animation->m_bOwned != 0) {
      delete animation;
    }
  }
}

// ---- per frame

void S3DScene::Space::RunAnimations(S3DScene* scene, uint32_t elapsedMs, bool finish) {
  // Packs the running animations to the front in place, keeping their order: if the second of
  // three ends, the third moves to index 1 and the length becomes 2. The length is read anew each
  // round, so an animation added by a running one is handled in the same pass.
  unsigned kept = 0;
  for (unsigned i = 0; i < m_arrayAnimations.GetLength(); ++i) {
    Timer* animation = m_arrayAnimations[i];
    const bool ended = finish ? animation->Finish(scene, this) : animation->Progress(scene, this, elapsedMs);
    if (!ended) {
      m_arrayAnimations[kept++] = animation;
    } else if (animation->m_bOwned != 0) {
      delete animation;
    }
  }
  m_arrayAnimations.SetLength(kept);
}

// Animations go first, so the child spaces and items already see this frame's transformations.
void S3DScene::Space::Update(S3DScene* scene, uint32_t elapsedMs) {
  const S3DSceneDepthGuard guard;
  if (guard.IsTooDeep()) {
    return;
  }
  if (m_arrayAnimations.GetLength() != 0) {
    RunAnimations(scene, elapsedMs, false);
    if (scene != nullptr) {
      scene->NotifyChanged();
    }
  }
  for (Space* child : m_arrayChildren) {
    // A suspended child stands still with everything below it; a hidden one goes on being updated.
    if ((child->m_flags & kSuspended) == 0) {
      RunOrQueue(scene, child, &UpdateSpaceJob, static_cast<int32_t>(elapsedMs));
    }
  }
  for (Item* item : m_arrayItems) {
    if ((item->m_flags & Item::flagUpdate) != 0) {
      item->Update(scene, elapsedMs);
    }
  }
}

// Ends the animations of this space alone; child spaces are not visited. The elapsed time of 0
// isn't used on this path.
void S3DScene::Space::FinishAnimations(S3DScene* scene) { RunAnimations(scene, 0, true); }

void S3DScene::Space::PrepareFrame(S3DScene*) {}

// Hands the mode to the whole subtree. The result is the listener's answer, without a listener
// that of the last item, and 0 without items; what the children return is dropped.
int S3DScene::Space::SetRenderMode(int mode) {
  const S3DSceneDepthGuard guard;
  if (guard.IsTooDeep()) {
    return 0;
  }
  for (Space* child : m_arrayChildren) {
    child->SetRenderMode(mode);
  }
  int result = 0;
  for (Item* item : m_arrayItems) {
    result = item->SetRenderMode(mode);
  }
  return m_pListener != nullptr ? m_pListener->OnSetRenderMode(mode) : result;
}

int S3DScene::Space::PrepareResources(ResourceTarget* target, int param) {
  const S3DSceneDepthGuard guard;
  if (guard.IsTooDeep()) {
    return 0;
  }
  for (Space* child : m_arrayChildren) {
    child->PrepareResources(target, param);
  }
  for (Item* item : m_arrayItems) {
    item->PrepareResources(target, param);
  }
  // Results of children and items are not passed on; without a listener the answer is 0.
  return m_pListener != nullptr ? m_pListener->OnPrepareResources(target, param) : 0;
}

void S3DScene::Space::PrepareClass(S3DScene* scene, int renderClass) {
  const S3DSceneDepthGuard guard;
  if ((m_flags & (kHidden | kSuspended)) != 0 || guard.IsTooDeep()) {
    return;
  }
  const uint32_t bit = zglSceneClassBit(renderClass);
  for (Space* child : m_arrayChildren) {
    // The combined mask covers the child's whole branch, so a branch without this class costs one
    // test. A mask that is out of date would leave its items unprepared.
    if ((child->m_maskCombinedClass & bit) != 0) {
      RunOrQueue(scene, child, &PrepareClassJob, renderClass);
    }
  }
  for (Item* item : m_arrayItems) {
    if (item->m_nRenderClass == renderClass || (item->m_maskExtraClass & bit) != 0) {
      item->PrepareClass(scene, renderClass);
    }
  }
  if (m_pListener != nullptr) {
    m_pListener->OnPrepareClass(scene, renderClass);
  }
}

void S3DScene::Space::BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision, uint32_t classMask) {
  const S3DSceneDepthGuard guard;
  // Tests for suspension alone, unlike Draw, which also turns back for a hidden space.
  if ((m_flags & kSuspended) != 0 || guard.IsTooDeep()) {
    return;
  }
  collision->PushTransformation();
  ApplyTransformation(scene, collision, false);
  for (Space* child : m_arrayChildren) {
    // Both combined fields must match: something in the branch collides, and one of its classes is
    // wanted.
    if ((child->m_flagsCombined & Item::flagCollide) != 0 && (child->m_maskCombinedClass & classMask) != 0) {
      child->BuildCollision(scene, collision, classMask);
    }
  }
  // Null when the buffer is another kind than a collision mesh; the items then build without an
  // owner tag.
  auto* mesh = vkl_cast<S3DCollision>(collision);
  for (Item* item : m_arrayItems) {
    const uint32_t classes = zglSceneClassBit(item->m_nRenderClass) | item->m_maskExtraClass;
    if ((classes & classMask) == 0 || (item->m_flags & Item::flagCollide) == 0) {
      continue;
    }
    if (mesh != nullptr) {
      // Set before each item builds, so during its BuildCollision the mesh names this item as the
      // owner.
      mesh->m_pOwnerTag = static_cast<S3DPhysicsScene::Object*>(item);
    }
    item->BuildCollision(scene, collision);
  }
  if (m_pListener != nullptr) {
    m_pListener->OnBuildCollision(scene, collision);
  }
  collision->PopTransformation();
}

void S3DScene::Space::Draw(S3DScene* scene, S3DRenderContextInterface* context, uint32_t stateOverrides,
                           int renderClass, int a, int b) {
  const S3DSceneDepthGuard guard;
  if ((m_flags & (kHidden | kSuspended)) != 0 || guard.IsTooDeep()) {
    return;
  }
  context->PushTransformation();
  // Comes before the near and far tests, because they read the context and have to find this
  // space's transformation in it.
  ApplyTransformation(scene, context, true);
  const bool hidden = scene != nullptr &&
                      (((m_flags & Item::flagHideNear) != 0 && scene->IsNearHidden(context)) ||
                       ((m_flags & Item::flagHideFar) != 0 && scene->IsFarHidden(context)));
  // Leaves out the contents without returning, so the pop below still matches the push.
  if (!hidden) {
    DrawContents(scene, context, stateOverrides, renderClass, a, b);
  }
  context->PopTransformation();
}

void S3DScene::Space::DrawContents(S3DScene* scene, S3DRenderContextInterface* context, uint32_t stateOverrides,
                                   int renderClass, int a, int b) {
  const uint32_t own = m_transform.optionsRender;
  const uint64_t flags = context->GetShadingFlag();
  const uint64_t newFlags = m_transform.MakeShadingFlags(flags, stateOverrides);
  // The low half of the options holds what this space turns on, the high half which inherited
  // overrides it blocks. Own options 0x00020001 and inherited 0x0006 give (0x0001 | (0x0006 &
  // ~0x0002)) = 0x0005 for the children.
  const uint32_t childOverrides = (own | (stateOverrides & ~(own >> 16))) & 0xFFFF;
  S3DCustomShader* previousShader = context->GetCustomShader();
  // A space without a shader of its own draws with the one already attached, and an equal one is
  // not attached again.
  const bool shaderChanged = m_pCustomShader != nullptr && m_pCustomShader != previousShader;
  if (shaderChanged) {
    context->AttachCustomShader(m_pCustomShader);
  }
  if (newFlags != flags) {
    context->SetShadingFlag(newFlags);
  }
  // Follows the attaching above, so the parameters are set with this space's shader in place.
  SetShaderParametersOn(context);
  if (m_pListener != nullptr) {
    m_pListener->OnBeforeDraw(scene, context, a, b);
  }
  const uint32_t bit = zglSceneClassBit(renderClass);
  for (Space* child : m_arrayChildren) {
    // One comparison checks three things: the draw flag is set, and the hidden and suspended flags
    // are both clear.
    if ((child->m_flagsCombined & (kHidden | kSuspended | Item::flagDraw)) == Item::flagDraw &&
        (child->m_maskCombinedClass & bit) != 0) {
      child->Draw(scene, context, childOverrides, renderClass, a, b);
    }
  }
  for (Item* item : m_arrayItems) {
    if ((item->m_flags & (Item::flagSuspended | Item::flagDraw)) == Item::flagDraw &&
        (item->m_nRenderClass == renderClass || (item->m_maskExtraClass & bit) != 0)) {
      item->Draw(scene, context, a, b);
    }
  }
  // A hook for derived classes, empty in this class. It runs after children and items, while this
  // space's shader and flags still hold.
  RenderContents(scene, context, renderClass, a, b);
  if (m_pListener != nullptr) {
    m_pListener->OnRender(scene, context, a, b);
    m_pListener->OnAfterDraw(scene, context, a, b);
  }
  // Undone under the same conditions as set above, so the spaces drawn next start from the state
  // this one found.
  if (shaderChanged) {
    context->AttachCustomShader(previousShader);
  }
  if (newFlags != flags) {
    context->SetShadingFlag(flags);
  }
}

void S3DScene::Space::RenderContents(S3DScene*, S3DRenderContextInterface*, int, int, int) {}

// Works from the bottom up: each child refreshes its combined fields before they are merged here.
// Once visible is false it stays false for the whole branch below.
void S3DScene::Space::UpdateClassMasks(bool visible) {
  const S3DSceneDepthGuard guard;
  if (guard.IsTooDeep()) {
    return;
  }
  uint32_t flags = m_flags;
  uint32_t mask = m_maskClass;
  for (Space* child : m_arrayChildren) {
    // A suspended child is neither refreshed nor merged, so its combined fields keep the values of
    // an earlier pass.
    if ((child->m_flags & kSuspended) != 0) {
      continue;
    }
    // A hidden child is still walked; its items add nothing, while the flags and classes set on
    // the spaces themselves still count.
    child->UpdateClassMasks(visible && (child->m_flags & kHidden) == 0);
    flags |= child->m_flagsCombined & ~0x1E00u;
    mask |= child->m_maskCombinedClass;
  }
  if (visible) {
    for (const Item* item : m_arrayItems) {
      // An item that neither draws nor collides, or is suspended, adds no class, so it can't keep
      // a branch in the walks.
      if ((item->m_flags & (Item::flagDraw | Item::flagCollide)) != 0 && (item->m_flags & Item::flagSuspended) == 0) {
        flags |= item->m_flags & (Item::flagDraw | Item::flagCollide);
        mask |= zglSceneClassBit(item->m_nRenderClass) | item->m_maskExtraClass;
      }
    }
  }
  m_flagsCombined = flags;
  // Layered classes are taken out, so the parent's walks for them pass this space by: classes 0x6
  // with layered 0x4 leave 0x2. The spaces above merge this reduced mask as well.
  m_maskCombinedClass = mask & ~m_maskLayeredClass;
}

// Computes the global transformation once for the start and hands it down, so a plain child needs
// one step from its parent instead of a climb to the root.
void S3DScene::Space::VisitGlobalTransformations(ItemVisitor visit, void* context) {
  S3DSceneTransform global;
  GetGlobalTransformation(&global.matrix, &global.position);
  VisitGlobalTransformations(global, visit, context);
}

void S3DScene::Space::VisitGlobalTransformations(const S3DSceneTransform& global, ItemVisitor visit, void* context) {
  const S3DSceneDepthGuard guard;
  if (guard.IsTooDeep()) {
    return;
  }
  for (Space* child : m_arrayChildren) {
    if ((child->m_flags & kSuspended) != 0) {
      continue;
    }
    // The shortcut holds for a plain space placed in this one; any other
    // answers for itself.
    S3DSceneTransform childGlobal;
    // The class is compared exactly, since a derived space may compute its global transformation
    // differently.
    if (child->m_refParent.GetTarget() == this && (child->m_flagsCombined & Item::flagViewModes) == 0 &&
        child->GetRuntimeClass() == &Space::m_RuntimeClass) {
      childGlobal = global.Attach(child->m_matAttachment, child->m_vAttachment)
                        .Compose(child->m_transform.matRotation, child->m_transform.vPosition);
    } else {
      // Also the way for a child that is in this list but placed under another parent, where this
      // space's global transformation would be the wrong start.
      child->GetGlobalTransformation(&childGlobal.matrix, &childGlobal.position);
    }
    child->VisitGlobalTransformations(childGlobal, visit, context);
  }
  for (Item* item : m_arrayItems) {
    if (item->m_refParent.GetTarget() == this && (item->m_flags & Item::flagViewModes) == 0) {
      visit(context, item,
            global.Attach(item->m_matAttachment, item->m_vAttachment)
                .Compose(item->m_transform.matRotation, item->m_transform.vPosition));
    } else {
      S3DSceneTransform itemGlobal;
      item->GetGlobalTransformation(&itemGlobal.matrix, &itemGlobal.position);
      visit(context, item, itemGlobal);
    }
  }
}

// ---- layer operations and lock

int S3DScene::Space::GetLayerOrder() {
  return m_pLayerOverride != nullptr ? m_pLayerOverride->GetLayerOrder() : m_nLayerOrder;
}

// Joins the bits of the space, its override and its effectors. Unlike in GetLayerOrder, the
// override adds to the space's own value and doesn't replace it.
uint32_t S3DScene::Space::GetLayerRequirements() {
  uint32_t requirements = m_nLayerRequirements;
  if (m_pLayerOverride != nullptr) {
    requirements |= m_pLayerOverride->GetLayerRequirements();
  }
  for (DrawLayerEffector* effector : m_arrayEffectors) {
    requirements |= effector->GetLayerRequirements();
  }
  return requirements;
}

void S3DScene::Space::ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                                 unsigned layerCount, ZGLImageObject* depth) {
  // An override takes over the drawing completely; the space's own layer transparency then plays
  // no part.
  if (m_pLayerOverride != nullptr) {
    m_pLayerOverride->ApplyLayer(scene, context, layers, layerCount, depth);
    return;
  }
  if (layerCount == 0 || layers[0] == nullptr) {
    return;
  }
  ZGLPaintParam param{};
  // Turns the fraction into steps of 1/256, rounded to the nearest: 0.5 becomes 128, and 0.3
  // becomes 77 where cutting off would give 76.
  param.nTransparency = static_cast<unsigned>(std::lround(m_fLayerTransparency * 256.0));
  context->DrawImage(&param, layers[0], nullptr);
}

// The lock belongs to the scene and not to the space, so all spaces of one scene share it. A space
// in no scene passes null.
int S3DScene::Space::LockScene(int64_t milliseconds) { return S3DScene::WaitFrameLock(GetScene(), milliseconds); }

int S3DScene::Space::UnlockScene() { return S3DScene::ReleaseFrameLock(GetScene()); }

int S3DScene::Space::GetSceneLockCount() { return S3DScene::GetFrameLockCount(GetScene()); }

}  // namespace ZorvikGL

// ZorvikGL::S3DSceneComposer::Composition: the named items, the queued
// removals, the timeline and the hosted transformation. The path look-ups
// live in s3d_scene_composer_composition_paths.cpp.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"

#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Drives one live tree of composer items through time and frames. Update first runs the queued
// removals, then turns elapsed milliseconds into ticks or a continuous step; while playing, either
// way leads through AdvanceTo and AdvanceTimeline to Seek, which writes parameters, sends the seek
// notifications and only then moves the current frame. The name index owns the named items, so
// adding and removing keep it in step with the scene lists. Transformations and colour effects
// take a different route when a host is set, because the host then stands in for the parent space.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::Composition, "ZorvikGL::S3DSceneComposer::Composition",
                            S3DSceneComposer::SpaceSerializer)

namespace {

// The last number MakeUniqueName tries; it is used even when taken.
constexpr uint32_t kLastNameSuffix = 65535;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Rounds to the nearest millisecond and saturates. The negated comparison also sends not-a-number
// to 0, and the upper test comes before the cast because converting an out-of-range double to an
// integer is undefined.
uint32_t ClampMilliseconds(double ms) {
  if (!(ms > 0.0)) {
    return 0;
  }
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::nearbyint(ms));
}

// The host's item transformation: its serializer's, or the item's global
// one when it has none.
S3DSceneTransform HostTransform(S3DScene::Item* host) {
  S3DSceneTransform out;
  if (auto* serializer = vkl_cast<S3DSceneComposer::ItemSerializer>(host)) {
    serializer->GetItemTransformation(out.matrix, out.position);
  } else {
    host->GetGlobalTransformation(&out.matrix, &out.position);
  }
  return out;
}

// Adds the four bytes separately, so a full channel stops at 0xFF and does not carry into the next
// one: 0xF0 + 0x20 = 0x110 becomes 0xFF.
uint32_t SaturatedSum(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (sum > 0xFF ? 0xFFu : sum) << shift;
  }
  return out;
}

// Multiplies byte by byte with 255 as one. The + 1 makes an outer 255 return the inner byte
// unchanged, and an outer 0 gives 0 since inner / 256 is below 1. For example, outer 127 and inner
// 200 give 128 × 200 >> 8 = 100.
uint32_t ScaledProduct(uint32_t outer, uint32_t inner) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t product = ((((outer >> shift) & 0xFF) + 1) * ((inner >> shift) & 0xFF)) >> 8;
    out |= product << shift;
  }
  return out;
}

}  // namespace

S3DSceneComposer::Composition::Composition(S3DSceneComposer* composer, CompositionInfo* info, Composition* parent,
                                           bool instance)
    : SpaceSerializer(u"composition", &kSpaceTable),
      m_pComposer(composer),
      m_pParent(parent),
      m_flagInstance(instance) {
  m_refInfo.Attach(info);
  // Without an info the interval falls back to 16 ms, so the tick clock still runs.
  m_nTickInterval = info != nullptr ? info->GetTickInterval() : 16;
  // With this flag frame collection calls PrepareFrame, so queued removals are also run in a frame
  // that had no Update.
  m_flags |= S3DScene::Item::flagPrepareFrame;
}

// What waits for deletion may still refer to the tree, so it goes first;
// then no list of the tree may hold an item that the names delete.
S3DSceneComposer::Composition::~Composition() {
  ReleaseDelayedRemovals();
  DetachTree(this, 0);
  m_mapNames.RemoveAll();
}

S3DSceneComposer::CompositionInfo* S3DSceneComposer::Composition::GetInfo() const { return m_refInfo.Get(); }

void S3DSceneComposer::Composition::SetHost(S3DScene::Item* host) {
  if (host != nullptr) {
    m_refHost.Attach(host);
  } else {
    m_refHost.Detach();
  }
}

S3DScene::Item* S3DSceneComposer::Composition::GetHost() const { return m_refHost.Get(); }

// Works from the leaves up: the child list is needed for the descent, so a space's own lists are
// emptied only after its children were visited. Beyond the depth limit a space still drops its own
// lists but is not descended into, which bounds the recursion.
void S3DSceneComposer::Composition::DetachTree(S3DScene::Space* space, unsigned depth) {
  if (depth <= SSystem::kMaxSceneSpaceDepth) {
    for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
      if (auto* child = vkl_cast<SpaceSerializer>(space->GetChildSpace(i))) {
        DetachTree(child, depth + 1);
      }
    }
  }
  space->DetachAllItems();
  space->DetachAllChildSpaces();
}

// ---- the space

S3DScene* S3DSceneComposer::Composition::GetScene() {
  if (m_pScene != nullptr) {
    return m_pScene;
  }
  if (m_pParent != nullptr) {
    return m_pParent->GetScene();
  }
  return S3DScene::Space::GetScene();
}

void S3DSceneComposer::Composition::GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  S3DScene::Item* host = GetHost();
  if (host == nullptr) {
    S3DScene::Space::GetGlobalTransformation(outMatrix, outPosition);
    return;
  }
  S3DSceneTransform global;
  host->GetGlobalTransformation(&global.matrix, &global.position);
  // The order matters: the attachment is applied inside the host's frame and the local
  // transformation inside the attachment. Swapping the two would move a composition whose
  // attachment is rotated.
  global.Compose(m_matAttachment, m_vAttachment)
      .Compose(m_transform.matRotation, m_transform.vPosition)
      .Store(outMatrix, outPosition);
}

S3DVector& S3DSceneComposer::Composition::GetGlobalPosition(S3DVector& out) {
  S3DMatrix scratch;
  GetGlobalTransformation(&scratch, &out);
  return out;
}

void S3DSceneComposer::Composition::GetTransformationToAncestor(S3DMatrix* outMatrix, S3DVector* outPosition,
                                                                Space* ancestor) {
  // Goes through global space instead of walking up the owners, because a hosted composition gets
  // its place from the host and not from the owner chain. A null ancestor leaves the global
  // transformation as the answer.
  S3DSceneTransform global;
  GetGlobalTransformation(&global.matrix, &global.position);
  if (ancestor != nullptr) {
    S3DSceneTransform frame;
    ancestor->GetGlobalTransformation(&frame.matrix, &frame.position);
    global = global.RelativeTo(frame.matrix, frame.position);
  }
  global.Store(outMatrix, outPosition);
}

void S3DSceneComposer::Composition::PrepareFrame(S3DScene*) { FlushDelayedRemovals(); }

bool S3DSceneComposer::Composition::IsSubComposition() { return m_pParent != nullptr || m_flagInstance; }

// ---- the item serializer

int S3DSceneComposer::Composition::ReadXML(S3DSceneComposer* document, Composition* composition,
                                           SpaceSerializer* parent, SSystem::SXMLDocument& element) {
  m_mapNames.DeferOrder();
  const int result = SpaceSerializer::ReadXML(document, composition, parent, element);
  // Runs before the result is returned, so a read that reports an error leaves the names ordered
  // as well.
  m_mapNames.RestoreOrder();
  return result;
}

void S3DSceneComposer::Composition::ResetTimeline() {
  UpdateParameters(0.0, seekJumpReset);
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    m_mapNames.FetchAhead(i);
    if (ItemSerializer* item = m_mapNames.GetValueAt(i)) {
      item->ResetTimeline();
    }
  }
  // Set before the notification below, so items that ask for the current frame while handling it
  // already see 0.
  m_dCurrentFrame = 0.0;
  OnTimelineSeek(0.0, seekJumpReset);
}

S3DSceneComposer::Composition* S3DSceneComposer::Composition::GetComposition() { return this; }

void* S3DSceneComposer::Composition::GetHostValue() { return m_pHostValue; }

void S3DSceneComposer::Composition::GetParentTransformation(S3DMatrix& matrix, S3DVector& position) {
  if (S3DScene::Item* host = GetHost()) {
    // The host is asked first, then the owning space; a composition with neither sits at the
    // identity.
    HostTransform(host).Store(&matrix, &position);
    return;
  }
  if (S3DScene::Space* parent = GetParentSpace()) {
    parent->GetGlobalTransformation(&matrix, &position);
    return;
  }
  S3DSceneTransform::Identity().Store(&matrix, &position);
}

void S3DSceneComposer::Composition::GetItemTransformation(S3DMatrix& matrix, S3DVector& position) {
  if (S3DScene::Item* host = GetHost()) {
    // The host's frame here is the one its serializer reports, and only the local transformation
    // is composed onto it; the attachment that GetGlobalTransformation applies is not part of this
    // result.
    HostTransform(host).Compose(m_transform.matRotation, m_transform.vPosition).Store(&matrix, &position);
    return;
  }
  GetGlobalTransformation(&matrix, &position);
}

void S3DSceneComposer::Composition::GetColorEffect(ZGLColorEffect* out) {
  if (out == nullptr) {
    return;
  }
  S3DScene::Item* host = GetHost();
  if (host == nullptr) {
    S3DScene::Space::GetColorEffect(out);
    return;
  }
  ZGLColorEffect outer;
  if (auto* serializer = vkl_cast<ItemSerializer>(host)) {
    serializer->GetColorEffect(&outer);
  } else {
    host->GetColorEffect(&outer);
  }
  ZGLColorEffect own;
  S3DScene::Space::GetColorEffect(&own);
  // The own multiplier is scaled by the host's, while the two adders are simply summed: the host's
  // multiplier does not dim the own adder.
  out->rgbMul = ScaledProduct(outer.rgbMul, own.rgbMul);
  out->rgbAdd = SaturatedSum(outer.rgbAdd, own.rgbAdd);
}

void S3DSceneComposer::Composition::OnTimelineSeek(double frame, int32_t mode) {
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    m_mapNames.FetchAhead(i);
    if (ItemSerializer* item = m_mapNames.GetValueAt(i)) {
      item->OnTimelineSeek(frame, mode);
    }
  }
  SpaceSerializer::OnTimelineSeek(frame, mode);
}

int S3DSceneComposer::Composition::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  // Lets a composition nested as an item run its own clock and timeline when the enclosing tree
  // updates its controllers.
  Update(scene, elapsedMs);
  return 0;
}

// ---- the timeline

void S3DSceneComposer::Composition::Update(S3DScene* scene, uint32_t elapsedMs) {
  FlushDelayedRemovals();
  // An interval of 0 takes the continuous path, since TakeTicks divides by it.
  if (m_flagTickMode && m_nTickInterval > 0) {
    RunTicks(scene, TakeTicks(elapsedMs));
  } else {
    RunContinuous(scene, elapsedMs);
  }
}

uint64_t S3DSceneComposer::Composition::TakeTicks(uint32_t elapsedMs) {
  const int64_t total = m_nTickRemainder + static_cast<int64_t>(elapsedMs);
  const int64_t whole = total / m_nTickInterval;
  // When more than one tick is due, one is held back in the remainder. With an interval of 16 and
  // no remainder, 50 ms hold 3 whole ticks: 2 run and 18 ms stay. A following 16 ms makes 34, so 1
  // runs and 18 stay again. A single due tick runs at once, and a negative total yields none.
  const int64_t ticks = whole < 0 ? 0 : whole > 1 ? whole - 1 : whole;
  m_nTickRemainder = total - ticks * static_cast<int64_t>(m_nTickInterval);
  return static_cast<uint64_t>(ticks);
}

void S3DSceneComposer::Composition::AdvanceTo(S3DScene* scene, double target) {
  bool jump = false;
  if (m_flagPosted) {
    // A posted frame replaces the step: at frame 10 with 40 posted, the timeline goes to 40, not
    // 11. The flag is cleared before the seek, so a post made during that seek survives for the
    // loop in AdvanceTimeline.
    target = m_dPostedFrame;
    m_flagPosted = false;
    jump = true;
  }
  AdvanceTimeline(scene, GetInfo(), jump, target);
}

void S3DSceneComposer::Composition::RunTicks(S3DScene* scene, uint64_t ticks) {
  for (uint64_t tick = 0; tick < ticks; ++tick) {
    // Read again for each tick, because the updates of the previous one may have changed the
    // playback state.
    CompositionInfo* info = GetInfo();
    if (info != nullptr && m_flagPlaying && !m_flagPaused) {
      if (m_flagApplySequencers) {
        // The whole-frame step lands on integers even from a fractional position: 10.4 goes to 11.
        // The fractional step adds m_dFrameStep and keeps the fraction.
        AdvanceTo(scene, m_flagFractionalStep ? m_dCurrentFrame + m_dFrameStep : std::floor(m_dCurrentFrame) + 1.0);
      }
    } else if (m_flagApplySequencers) {
      // A timeline that stands still is refreshed at its present frame, so items still receive a
      // notification per tick.
      OnTimelineSeek(m_dCurrentFrame, seekRefresh);
    }
    // When items follow the timeline, their time comes from Seek instead; updating them here too
    // would advance them twice.
    if (!m_flagItemsFollowTimeline) {
      UpdateTree(scene, m_nTickInterval);
    }
  }
}

void S3DSceneComposer::Composition::RunContinuous(S3DScene* scene, uint32_t elapsedMs) {
  CompositionInfo* info = GetInfo();
  if (m_flagPlaying && !m_flagPaused) {
    if (m_flagApplySequencers && info != nullptr) {
      double target = m_dCurrentFrame;
      if (info->m_nFrameScale != 0) {
        // Frames per second are the rate divided by the scale: at rate 30 and scale 1, 50 ms move
        // frame 10 to 11.5. A scale of 0 skips the step, so the target stays at the current frame
        // and only a posted jump moves the timeline.
        target += elapsedMs / 1000.0 * info->m_nFramesPerSecond / info->m_nFrameScale;
      }
      AdvanceTo(scene, target);
    }
  } else if (m_flagApplySequencers) {
    OnTimelineSeek(m_dCurrentFrame, seekRefresh);
  }
  if (!m_flagItemsFollowTimeline) {
    UpdateTree(scene, elapsedMs);
  }
}

// Jobs that the space's update queues (its child spaces, and theirs) belong
// to the context, so the next tick cannot update a space that the last
// one's jobs still work on.
void S3DSceneComposer::Composition::UpdateTree(S3DScene* scene, uint32_t elapsedMs) {
  S3DScene::WaitGroup* context = scene != nullptr ? scene->BeginUpdateContext() : nullptr;
  // The base versions are named explicitly here and in the next call. This class's Update leads
  // back to UpdateTree, and its UpdateControllers calls that Update, so a virtual call would
  // recurse without end.
  S3DScene::Space::Update(scene, elapsedMs);
  ItemSerializer::UpdateControllers(scene, elapsedMs);
  if (scene != nullptr) {
    scene->EndUpdateContext(context);
  }
  AddControllerClasses();
}

void S3DSceneComposer::Composition::AdvanceTimeline(S3DScene* scene, CompositionInfo* info, bool jump,
                                                    double target) {
  if (info == nullptr) {
    return;
  }
  const auto total = static_cast<double>(info->m_nTotalFrames);
  if (target > total) {
    target = total;
    m_flagPlaying = false;
  }
  // Comes after the clamp, so a timeline already at its last frame stops playing without seeking
  // again.
  if (target == m_dCurrentFrame) {
    return;
  }
  Seek(target, jump ? seekJump : seekStream);
  // Handlers run by a seek may post another frame. Those jumps are followed here, within the same
  // advance, until none is pending; a handler that posts on every seek would keep this loop
  // running.
  while (m_flagPosted) {
    m_flagPosted = false;
    Seek(m_dPostedFrame, seekJump);
  }
  if (scene != nullptr) {
    scene->NotifyChanged();
  }
}

void S3DSceneComposer::Composition::Seek(double frame, int32_t mode) {
  // The test covers the composition's own parameters and its unnamed children only; named items
  // below are updated in either case.
  if (!StaysIgnored(frame, mode)) {
    for (unsigned i = 0; i < GetUnnamedChildCount(); ++i) {
      if (ItemSerializer* child = GetUnnamedChild(i)) {
        child->UpdateParameters(frame, mode);
      }
    }
    UpdateParameters(frame, mode);
  }
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    m_mapNames.FetchAhead(i);
    if (ItemSerializer* item = m_mapNames.GetValueAt(i)) {
      item->UpdateParameters(frame, mode);
    }
  }
  // Notifications go out after the parameter passes, so a handler sees the values of the new frame
  // on items other than its own.
  OnTimelineSeek(frame, mode);
  CompositionInfo* info = GetInfo();
  S3DScene* scene = GetScene();
  if (m_flagItemsFollowTimeline && m_flagAdvanceItemsOnSeek && (mode == seekStream || mode == seekRefresh) &&
      info != nullptr && scene != nullptr) {
    // Converts the distance moved into item time: 3 frames at rate 30 and scale 1 are 0.1 s, hence
    // 100 ms. Backward moves, and those of 1 ms or less, give the items no update.
    const double seconds = info->m_nFramesPerSecond != 0
                               ? info->m_nFrameScale * (frame - m_dCurrentFrame) / info->m_nFramesPerSecond
                               : 0.0;
    if (seconds > 0.001) {
      UpdateTree(scene, ClampMilliseconds(seconds * 1000.0));
    }
  }
  // Written last, because the time calculation above needs the frame being left.
  m_dCurrentFrame = frame;
}

void S3DSceneComposer::Composition::PostTimelineFrame(double frame) {
  m_dPostedFrame = frame;
  m_flagPosted = true;
  if (m_flagPlaying) {
    // Update consumes a post only on its playing, unpaused path, so the pause has to be lifted for
    // the jump to be taken. When playback is stopped, the post stays pending there.
    m_flagPaused = false;
    m_nWaitCounter = 0;
  }
}

// ---- named items and removals

int S3DSceneComposer::Composition::AddItem(SpaceSerializer* space, ItemSerializer* item, const char16_t* name) {
  if (space == nullptr || item == nullptr) {
    return 1;
  }
  const bool named = name != nullptr && name[0] != 0;
  if (named && m_mapNames.GetLength() >= SSystem::kMaxCompositionNamedItems) {
    return 1;
  }
  // Attached before any name is registered, so a refusal by the space leaves no entry behind in
  // the names.
  if (space->AttachChild(item) != 0) {
    return 1;
  }
  if (named && m_mapNames.InsertNew(name, item)) {
    item->SetItemIdentity(name);
  } else if (named) {
    SSystem::SString unique(name);
    MakeUniqueName(unique);
    item->SetItemIdentity(unique.GetString());
    m_mapNames.Insert(unique.GetString(), item);
  } else {
    space->AddUnnamedChild(item);
  }
  // Follows the registration, so look-ups by name during the resolving can already find this item.
  item->ResolveReferences(this, 15);
  return 0;
}

void S3DSceneComposer::Composition::MakeUniqueName(SSystem::SString& name) {
  if (!m_mapNames.Contains(name.GetString(), name.GetLength())) {
    return;
  }
  unsigned length = name.GetLength();
  // The first character is kept even if it is a digit, so the base is never empty. A taken
  // "lamp12" tries "lamp1", "lamp2" and so on; a taken "123" tries "11", "12".
  while (length > 1 && IsDigit(name.GetString()[length - 1])) {
    --length;
  }
  const SSystem::SString base = name.Left(length);
  SSystem::SString candidate;
  for (uint32_t suffix = 1;; ++suffix) {
    candidate.Format(u"%s%d", base, suffix);
    if (suffix == kLastNameSuffix || !m_mapNames.Contains(candidate.GetString(), candidate.GetLength())) {
      name = candidate;
      return;
    }
  }
}

// A linear search that compares addresses only, so a stale pointer can be passed in without being
// followed.
int32_t S3DSceneComposer::Composition::FindNamedEntry(const ItemSerializer* item) const {
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    if (m_mapNames.GetValueAt(i) == item) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Membership is settled by pointer before the item is touched: a queued
// record may name an item that went earlier.
int S3DSceneComposer::Composition::RemoveItem(SpaceSerializer* space, ItemSerializer* item) {
  if (item == nullptr) {
    return 1;
  }
  const int32_t entry = FindNamedEntry(item);
  if (entry < 0 && (space == nullptr || !space->HasUnnamedChild(item))) {
    return 1;
  }
  if (auto* child = vkl_cast<S3DScene::Space>(item)) {
    // Uses the owner the child itself reports, which need not be the space passed in.
    if (S3DScene::Space* owner = child->GetOwnerSpace()) {
      owner->RemoveChildSpace(child);
    }
  } else if (auto* sceneItem = vkl_cast<S3DScene::Item>(item)) {
    if (S3DScene::Space* owner = sceneItem->GetOwnerSpace()) {
      owner->RemoveItem(sceneItem);
    }
  }
  if (entry >= 0) {
    // The names own their items, so the slot is emptied first; otherwise dropping the entry would
    // take along the item that is still needed below.
    m_mapNames.GetValueAt(static_cast<unsigned>(entry)) = nullptr;
    m_mapNames.RemoveAt(static_cast<unsigned>(entry));
  } else {
    // space cannot be null here: without an entry in the names, the test above returns unless
    // space holds the item.
    space->RemoveUnnamedChild(item);
  }
  if (auto* object = vkl_cast<ZGLObject>(item)) {
    // Deletion is put off because the frame in progress may still refer to the object. An item
    // that is no ZGLObject cannot wait in that list and is deleted at once.
    AddDelayedRemoval(object);
  } else {
    delete item;
  }
  return 0;
}

void S3DSceneComposer::Composition::QueueInto(RemovalQueue& queue, const RemovalRecord& record) {
  // Compared by address, never through the targets: a queued item may be
  // going on the thread that prepares the frame, whose destructors run
  // before its references let go of it.
  const SSystem::SObject* space = static_cast<S3DScene::Space*>(record.space);
  const SSystem::SObject* item = static_cast<Parameter*>(record.item);
  for (const QueuedRemoval& queued : queue) {
    if (queued.refSpace.GetTarget() == space && queued.refItem.GetTarget() == item) {
      return;
    }
  }
  QueuedRemoval& queued = queue.emplace_back();
  // Each through an SObject part it has once: a space is a scene space
  // and a parameter.
  queued.refSpace.Attach(static_cast<S3DScene::Space*>(record.space));
  queued.refItem.Attach(static_cast<Parameter*>(record.item));
  queued.isSpace = record.isSpace;
  // A weak reference reads null both when no space was given and when the space has died. This
  // flag keeps the two apart for RemoveQueued, which runs the first kind and drops the second.
  queued.bHasSpace = record.space != nullptr;
}

void S3DSceneComposer::Composition::QueueRemoval(RemovalList list, const RemovalRecord& record) {
  SSystem::SCriticalSection::Scope lock(m_csRemovals);
  QueueInto(list == removeSpaces ? m_arraySpaceRemovals : m_arrayItemRemovals, record);
}

void S3DSceneComposer::Composition::RemoveQueued(const RemovalQueue& queue) {
  for (const QueuedRemoval& queued : queue) {
    ItemSerializer* item = queued.refItem.Get();
    // A record queued without a space leaves it to the names; one whose
    // space died is void with it.
    SpaceSerializer* space = queued.refSpace.Get();
    if (item != nullptr && (space != nullptr || !queued.bHasSpace)) {
      RemoveItem(space, item);
    }
  }
}

void S3DSceneComposer::Composition::FlushDelayedRemovals() {
  SSystem::SCriticalSection::Scope lock(m_csRemovals);
  RemovalQueue items;
  RemovalQueue spaces;
  // Swapped out before anything runs, so the loops below walk vectors that QueueInto does not
  // append to. Items go before spaces, so an item's record is handled while a space queued
  // alongside it is still in the tree.
  items.swap(m_arrayItemRemovals);
  spaces.swap(m_arraySpaceRemovals);
  // Removed items are deleted at the next frame collection, not here: every
  // record still names a live object or none.
  RemoveQueued(items);
  RemoveQueued(spaces);
}

int S3DSceneComposer::Composition::AttachScene(S3DScene::ResourceTarget* target, S3DScene* scene, int param) {
  if (m_pScene != scene) {
    // Stored before the resources are prepared, so children that ask for the scene through
    // GetScene during that call get the new one. The attachment change is noted only when the
    // scene really differs.
    m_pScene = scene;
    S3DScene::NoteAttachmentChange();
  }
  return S3DScene::Space::PrepareResources(target, param);
}

}  // namespace ZorvikGL

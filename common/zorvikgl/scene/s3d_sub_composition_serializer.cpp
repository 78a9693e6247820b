// ZorvikGL::S3DSubCompositionSerializer: instances, their timelines, their
// placement and their retirement.
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"

#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Plays copies of a referenced composition inside this item: a main instance that follows the
// item's timeline, dynamic instances that run on elapsed time, and placed instances, one for each
// matrix queued for a frame. CreateInstance takes them from the pool or builds them, and they
// leave through RetireInstance or ReleaseAll; compositions due for deletion wait in
// m_arrayReleased until ProcessRemovals. Update advances time, and PrepareFrame turns queued
// entries into placed instances and hands the instances to the scene. m_lock guards the lists and
// is taken again by methods called while it is held, so it must allow re-entry by the same thread.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSubCompositionSerializer, "ZorvikGL::S3DSubCompositionSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DSubCompositionSerializer::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSubCompositionSerializer::DelayRemoveInstanceProc,
                               "ZorvikGL::S3DSubCompositionSerializer::DelayRemoveInstanceProc",
                               &ZGLObject::m_RuntimeClass, nullptr)

namespace {

using C = S3DSceneComposer;

// These rows follow the base item's rows, so the first one has the index kItemRowCount. Their
// order has to match the row constants used by the parameter getters and setters below.
const C::PARAMETER_DESCRIPTOR kSubCompositionRows[] = {
    {u"ref_composition", C::typeSelector, 0x1005, u"参照コンポジション", nullptr, 0.0, 0.0},
    {u"comp_visible", C::typeBoolean, 0x1010, u"コンポジション表示", nullptr, 0.0, 0.0},
    {u"pool_instance", C::typeBoolean, 0x1000, u"インスタンスを再利用", nullptr, 0.0, 0.0},
    {u"timemap_method", C::typeSelector, 0x1015, u"時間の与え方", nullptr, 0.0, 0.0},
    {u"auto_stop", C::typeBoolean, 0x1001, u"終端で停止", nullptr, 0.0, 0.0},
    {u"auto_release", C::typeBoolean, 0x1001, u"終端で解放", nullptr, 0.0, 0.0},
    {u"timemap_loop", C::typeBoolean, 0x1001, u"ループ", nullptr, 0.0, 0.0},
    {u"timemap_offset", C::typeScalar, 0x1001, u"フレームオフセット", nullptr, 0.0, 0.0},
    {u"timemap_frame", C::typeScalar, 0x1000, u"表示フレーム", nullptr, 0.0, 0.0},
};

// The index in this array is the value stored in m_nMethod: SetCommandParameter searches it and
// GetCommandParameter indexes it. The order must therefore stay in step with methodFrame,
// methodTimer and methodTimemap.
const char16_t* const kMethodNames[] = {u"frame", u"timer", u"timemap"};

// Gives the index of the first equal element, or -1 when there is none.
template <class T>
int FindIn(const SSystem::SArray<T>& list, const T& value) {
  for (unsigned i = 0; i < list.GetLength(); ++i) {
    if (list[i] == value) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// The row count comes from the constants and not from the array, so a new row needs both a new
// entry above and a larger kSubCompositionRowCount.
const C::PARAMETER_DESCRIPTOR_TABLE S3DSubCompositionSerializer::kSubCompositionTable = {
    &ItemCommonSerializer::kItemTable, kSubCompositionRowCount - kItemRowCount, kSubCompositionRows};

// ---- the deletion procedure

S3DSubCompositionSerializer::DelayRemoveInstanceProc::DelayRemoveInstanceProc(
    SSystem::SArray<Composition*>& instances) {
  // The swap takes over the whole list without deleting anything, which matters because
  // ProcessRemovals constructs this object while it holds the item's lock.
  m_arrayInstances.Swap(instances);
  instances.RemoveAll();
}

S3DSubCompositionSerializer::DelayRemoveInstanceProc::~DelayRemoveInstanceProc() { Run(); }

// Emptying the list after the deletions makes a second call harmless: the destructor calls Run
// again even if the procedure has already run.
void S3DSubCompositionSerializer::DelayRemoveInstanceProc::Run() {
  for (Composition* instance : m_arrayInstances) {
    delete instance;
  }
  m_arrayInstances.RemoveAll();
}

// ---- construction

S3DSubCompositionSerializer::S3DSubCompositionSerializer()
    : ItemBasicSerializer(u"sub_composition", &kSubCompositionTable) {
  m_nRenderClass = S3DScene::classDynamicItem1;
  m_flags = 0x0F;
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerender);
}

// Frees the instances without sending them StopItem or FinishItem. A released composition has lost
// its state already, so it is deleted by itself. m_arrayRemovalRequests is not walked, because its
// pointers are taken from m_arrayDynamic and deleting them too would free an instance twice.
S3DSubCompositionSerializer::~S3DSubCompositionSerializer() {
  auto drop = [](InstanceState* state) {
    if (state != nullptr) {
      delete state->composition;
      delete state;
    }
  };
  drop(m_pMain);
  for (InstanceState* state : m_arrayDynamic) drop(state);
  for (InstanceState* state : m_arrayPlaced) drop(state);
  for (InstanceState* state : m_arrayPool) drop(state);
  for (Composition* instance : m_arrayReleased) delete instance;
}

VKLObject* S3DSubCompositionSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DSubCompositionSerializer);
}

// ---- instance states

void S3DSubCompositionSerializer::StartInstance(InstanceState* state) {
  state->finished = false;
  state->playing = true;
  state->startHeld = false;
  // The counter is cleared before StartItem goes out and the start hold is added after it. The
  // creator lifts that hold with ReleaseHold once the instance has been moved to its first frame.
  state->holdCounter.store(0);
  state->composition->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  state->holdCounter.fetch_add(1);
  state->startHeld = true;
}

void S3DSubCompositionSerializer::ReleaseHold(InstanceState* state) {
  // fetch_sub returns the value before the subtraction, hence the extra -1. After StartInstance
  // the counter goes from 1 to 0 and the instance plays; had something raised it to 2, one hold
  // would remain and nothing would change here.
  if (state->holdCounter.fetch_sub(1) - 1 <= 0) {
    state->playing = true;
    state->startHeld = false;
  }
}

// Leaves "finished" alone, since a stopped instance can go to the pool and be started again by
// StartInstance.
void S3DSubCompositionSerializer::StopInstance(InstanceState* state) {
  state->playing = false;
  state->startHeld = false;
  state->holdCounter.store(0);
  state->composition->BroadcastItemEvent(u"StopItem", 0, 0, 0);
}

void S3DSubCompositionSerializer::FinishInstance(InstanceState* state) {
  state->finished = true;
  state->playing = false;
  state->startHeld = false;
  state->holdCounter.store(0);
  state->composition->BroadcastItemEvent(u"FinishItem", 0, 0, 0);
}

// Compares pointers only, so an instance that is already gone can be looked up and simply yields
// null. The lock ends with the call: the returned state stays valid only until the instance is
// retired, since QueueDeletion and ReleaseAll delete it.
S3DSubCompositionSerializer::InstanceState* S3DSubCompositionSerializer::FindState(Composition* instance) {
  if (instance == nullptr) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (m_pMain != nullptr && m_pMain->composition == instance) {
    return m_pMain;
  }
  for (const StateList* list : {&m_arrayDynamic, &m_arrayPlaced, &m_arrayPool}) {
    for (InstanceState* state : *list) {
      if (state != nullptr && state->composition == instance) {
        return state;
      }
    }
  }
  return nullptr;
}

// The caller holds the lock. Pooled instances count towards the limit as well, while empty slots
// in the lists and compositions waiting in m_arrayReleased do not.
unsigned S3DSubCompositionSerializer::CountInstancesLocked() const {
  unsigned count = m_pMain != nullptr ? 1 : 0;
  for (const StateList* list : {&m_arrayDynamic, &m_arrayPlaced, &m_arrayPool}) {
    for (InstanceState* state : *list) {
      count += state != nullptr ? 1 : 0;
    }
  }
  return count;
}

// ---- creation

bool S3DSubCompositionSerializer::IsTooDeep() {
  unsigned depth = 0;
  // Walks outwards and counts the enclosing compositions that are themselves sub-compositions.
  // With a limit of 3, an item inside two of them may still create, and one inside three may not.
  // This bounds the nesting even when a composition leads back to itself.
  for (Composition* outer = GetComposition(); outer != nullptr; outer = outer->GetParentComposition()) {
    if (outer->IsSubComposition() && ++depth >= SSystem::kMaxSubCompositionDepth) {
      // Creation can be tried again on later frames, so the flag keeps the error to one report for
      // this item.
      if (!m_bDepthReported) {
        m_bDepthReported = true;
        if (S3DSceneComposer* document = GetComposer()) {
          document->ReportError(u"sub-compositions nest too deep: no instance made", GetItemIdentity(), 0,
                                m_strRefId.GetString());
        }
      }
      return true;
    }
  }
  return false;
}

S3DSubCompositionSerializer::InstanceState* S3DSubCompositionSerializer::InstantiateNew() {
  Composition* composition = GetComposition();
  S3DSceneComposer* document = composition != nullptr ? composition->GetComposer() : nullptr;
  if (m_pRefComposition == nullptr || document == nullptr || IsTooDeep()) {
    return nullptr;
  }
  Composition* instance = document->CreateComposition(m_pRefComposition, composition, true);
  if (instance == nullptr) {
    return nullptr;
  }
  // The copy starts at this item's own origin and without rotation, whatever transform came with
  // the definition.
  instance->m_transform.matRotation.SetIdentity();
  instance->m_transform.vPosition = S3DVector{0.0, 0.0, 0.0};
  instance->SetHost(this);
  auto* state = new InstanceState;
  state->composition = instance;
  instance->ResetTimeline();
  // A copy made late has missed the events already sent to this item, so they are replayed in
  // their usual order: InitializeItem, then the known views, then StartItem. Each is sent only if
  // this item has reached that state.
  if (m_bInitialized) {
    instance->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  }
  // The records are copied under the lock and used outside it, because notifying controllers can
  // call back into this item.
  SSystem::SArray<ViewRecord> views;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    views = m_arrayViews;
  }
  for (const ViewRecord& record : views) {
    if (record.scene != nullptr) {
      instance->NotifyControllers(record.scene, record.view, record.producer);
    }
  }
  if (m_bStarted) {
    StartInstance(state);
  }
  return state;
}

S3DSubCompositionSerializer::InstanceState* S3DSubCompositionSerializer::CreateInstance() {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // A pooled instance is counted already, so it is reused even when the limit is reached. The
    // last one added is taken first. It keeps the frame and transform of its former use, so the
    // callers seek it and set its placement; only a pending placement is cleared here.
    if (m_arrayPool.GetLength() > 0) {
      InstanceState* state = m_arrayPool[m_arrayPool.GetLength() - 1];
      m_arrayPool.SetLength(m_arrayPool.GetLength() - 1);
      state->placed = false;
      if (m_bStarted) {
        StartInstance(state);
      }
      return state;
    }
    // The limit is checked only for a new build; at the limit the caller gets null and has to cope
    // with having no instance.
    if (CountInstancesLocked() >= SSystem::kMaxSubCompositionInstances) {
      return nullptr;
    }
  }
  return InstantiateNew();
}

S3DSceneComposer::Composition* S3DSubCompositionSerializer::CreateDynamicInstance() {
  InstanceState* state = CreateInstance();
  if (state == nullptr) {
    return nullptr;
  }
  // The instance is reset to frame 0, which matters for one from the pool that stopped elsewhere,
  // and released from its start hold before it joins m_arrayDynamic. Update therefore does not
  // meet it half prepared.
  state->composition->Seek(0.0, C::seekJumpReset);
  ReleaseHold(state);
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_arrayDynamic.Add(state);
  return state->composition;
}

// ---- retirement

void S3DSubCompositionSerializer::ReleaseInstance(InstanceState* state) {
  // Events go out in the order stop, finish, detach, and only for states this item has reached,
  // which mirrors the order in InstantiateNew.
  if (m_bStarted) {
    StopInstance(state);
  }
  if (m_bInitialized) {
    FinishInstance(state);
  }
  SSystem::SArray<ViewRecord> views;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    views = m_arrayViews;
  }
  for (const ViewRecord& record : views) {
    if (record.scene != nullptr) {
      state->composition->NotifyControllersDetached(record.scene, 0);
    }
  }
}

void S3DSubCompositionSerializer::QueueDeletion(InstanceState* state) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Only the bookkeeping is deleted now. The composition itself waits in m_arrayReleased, because
  // this can be reached from inside one of its own callbacks.
  m_arrayReleased.Add(state->composition);
  delete state;
}

// The caller must have taken the state out of its list first; otherwise it would be counted twice
// and could end up in two lists. With pooling on and room below the limit it is kept for reuse,
// else it is finished and queued for deletion. With stop false a pooled instance gets no StopItem.
void S3DSubCompositionSerializer::RetireInstance(InstanceState* state, bool stop) {
  bool pooled = false;
  if (m_bPoolInstance) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    if (CountInstancesLocked() < SSystem::kMaxSubCompositionInstances) {
      if (stop) {
        StopInstance(state);
      }
      m_arrayPool.Add(state);
      pooled = true;
    }
  }
  if (!pooled) {
    ReleaseInstance(state);
    QueueDeletion(state);
  }
}

// Searches only the dynamic list, so a main, placed or unknown instance is ignored. The state is
// unlinked under the lock and retired after the search.
void S3DSubCompositionSerializer::RemoveInstance(Composition* instance) {
  InstanceState* state = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    for (unsigned i = 0; i < m_arrayDynamic.GetLength(); ++i) {
      if (m_arrayDynamic[i] != nullptr && m_arrayDynamic[i]->composition == instance) {
        state = m_arrayDynamic[i];
        m_arrayDynamic.RemoveBetween(i, 1);
        break;
      }
    }
  }
  if (state != nullptr) {
    RetireInstance(state, true);
  }
}

void S3DSubCompositionSerializer::ProcessRemovals(S3DScene* scene) {
  DelayRemoveInstanceProc* procedure = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // Requests are taken from the end, one at a time, with the lock released around each removal,
    // since RemoveInstance sends events to the instance. The length is read again on each round
    // because those events can add requests. A request for an instance no longer in the dynamic
    // list has no effect.
    while (m_arrayRemovalRequests.GetLength() > 0) {
      Composition* instance = m_arrayRemovalRequests[m_arrayRemovalRequests.GetLength() - 1];
      m_arrayRemovalRequests.SetLength(m_arrayRemovalRequests.GetLength() - 1);
      m_lock.Unlock();
      RemoveInstance(instance);
      m_lock.Lock();
    }
    if (m_arrayReleased.GetLength() == 0) {
      return;
    }
    procedure = new DelayRemoveInstanceProc(m_arrayReleased);
  }
  // Deleting instances runs their controllers, which call back into this
  // item: never under its lock.
  S3DScene::Space* space = scene != nullptr ? GetOwnerSpace() : nullptr;
  // With a scene and an owner space the deletion is put off by handing the procedure to the space;
  // without them the delete runs it at once through its destructor.
  if (space != nullptr) {
    space->AddDelayedRemoval(procedure);
  } else {
    delete procedure;
  }
}

void S3DSubCompositionSerializer::ReleaseAll() {
  StateList states;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // The states are moved to a local list and unlinked first, so callbacks made while they are
    // stopped and finished no longer find them here. The pool is emptied as well, because its
    // instances were built from the same definition.
    if (m_pMain != nullptr) {
      states.Add(m_pMain);
    }
    m_pMain = nullptr;
    for (StateList* list : {&m_arrayDynamic, &m_arrayPlaced, &m_arrayPool}) {
      for (InstanceState* state : *list) {
        if (state != nullptr) {
          states.Add(state);
        }
      }
      list->RemoveAll();
    }
  }
  // Stopping and finishing an instance runs its controllers: outside the lock.
  for (InstanceState* state : states) {
    ReleaseInstance(state);
    SSystem::SCriticalSection::Scope lock(m_lock);
    m_arrayReleased.Add(state->composition);
    delete state;
  }
}

// ---- reference and visibility

void S3DSubCompositionSerializer::MakeMainInstance() {
  InstanceState* state = CreateInstance();
  if (state == nullptr) {
    return;
  }
  // A pooled instance may stand at an old frame and a new one at its reset frame; the jump brings
  // either to the main frame before it is published as m_pMain.
  if (state->composition->m_dCurrentFrame != m_dMainFrame) {
    state->composition->Seek(m_dMainFrame, C::seekJump);
  }
  ReleaseHold(state);
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_pMain = state;
}

void S3DSubCompositionSerializer::SetRefComposition(CompositionInfo* definition, const char16_t* id) {
  const SSystem::SString text(id != nullptr ? id : u"");
  // The id is stored even if the definition is unchanged or null, so a name that could not be
  // found is kept and can be looked up again by ResolveReferences.
  m_strRefId = text;
  if (definition == m_pRefComposition) {
    return;
  }
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // The new definition has to be in place before the main instance is made, because
    // InstantiateNew reads it.
    m_pRefComposition = definition;
  }
  // Building the new main instance takes its items' locks, which their
  // controllers hold while they call back into this item: not under ours.
  ReleaseAll();
  if (m_bCompVisible) {
    MakeMainInstance();
  }
}

void S3DSubCompositionSerializer::SetCompositionVisible(bool on) {
  m_bCompVisible = on;
  if (on) {
    // Turning visibility on twice must not make a second main instance, which would replace the
    // first in m_pMain and leave it in no list.
    if (GetMainInstance() == nullptr) {
      MakeMainInstance();
    }
    return;
  }
  InstanceState* state = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    state = m_pMain;
    m_pMain = nullptr;
  }
  if (state != nullptr) {
    // The instance is retired without a stop, so if it goes to the pool it receives no StopItem;
    // CreateInstance sends StartItem when it is taken out again while this item is started.
    RetireInstance(state, false);
  }
}

// ---- queries

S3DSceneComposer::Composition* S3DSubCompositionSerializer::GetMainInstance() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_pMain != nullptr ? m_pMain->composition : nullptr;
}

unsigned S3DSubCompositionSerializer::GetDynamicCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayDynamic.GetLength();
}

S3DSceneComposer::Composition* S3DSubCompositionSerializer::GetDynamicInstance(unsigned index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return index < m_arrayDynamic.GetLength() ? m_arrayDynamic[index]->composition : nullptr;
}

unsigned S3DSubCompositionSerializer::GetPlacedCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayPlaced.GetLength();
}

S3DSceneComposer::Composition* S3DSubCompositionSerializer::GetPlacedInstance(unsigned index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // A slot can be null when PlaceEntries failed to create its instance, so GetPlacedCount can be
  // larger than the number of instances present.
  InstanceState* state = index < m_arrayPlaced.GetLength() ? m_arrayPlaced[index] : nullptr;
  return state != nullptr ? state->composition : nullptr;
}

unsigned S3DSubCompositionSerializer::GetPooledCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayPool.GetLength();
}

unsigned S3DSubCompositionSerializer::GetRemovalRequestCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayRemovalRequests.GetLength();
}

unsigned S3DSubCompositionSerializer::GetInstanceCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return CountInstancesLocked();
}

unsigned S3DSubCompositionSerializer::GetEntryCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayEntryMatrices.GetLength();
}

// Only addresses are compared and the argument is not dereferenced, so a holder can ask about a
// pointer it is no longer sure of.
bool S3DSubCompositionSerializer::IsDynamicInstance(Composition* instance) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (InstanceState* state : m_arrayDynamic) {
    if (state != nullptr && state->composition == instance) {
      return true;
    }
  }
  return false;
}

bool S3DSubCompositionSerializer::IsInstancePlaying(Composition* instance) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  InstanceState* state = FindState(instance);
  // An instance that is in none of the lists counts as not playing.
  return state != nullptr && state->playing;
}

// ---- timelines

double S3DSubCompositionSerializer::FrameRate() const {
  if (m_pRefComposition == nullptr || m_pRefComposition->m_nFrameScale == 0) {
    return 0.0;
  }
  // The rate is a fraction: 30000 frames per second with a scale of 1001 gives about 29.97. A
  // missing definition or a zero scale gives 0, which makes Update advance by nothing.
  return static_cast<double>(m_pRefComposition->m_nFramesPerSecond) /
         static_cast<double>(m_pRefComposition->m_nFrameScale);
}

double S3DSubCompositionSerializer::TotalFrames() const {
  return m_pRefComposition != nullptr ? static_cast<double>(m_pRefComposition->m_nTotalFrames) : 0.0;
}

bool S3DSubCompositionSerializer::ApplyInstanceFrame(Composition* instance, double& f, int32_t mode) {
  if (m_pRefComposition == nullptr || instance == nullptr) {
    return false;
  }
  const double total = TotalFrames();
  double g = f;
  bool ended = false;
  // Looping wraps f in both directions and does not report an end: with 100 frames, 250 becomes 50
  // and -30 becomes 70. Without looping f is clamped to 0..total, and reaching total is the end.
  // An empty composition takes the clamped path even with looping on, so it ends at once.
  if (m_bLoop && total > 0.0) {
    if (f < 0.0 || f >= total) {
      g = f - std::floor(f / total) * total;
    }
  } else {
    g = std::fmin(total, std::fmax(0.0, f));
    ended = g >= total;
  }
  if (g == instance->m_dCurrentFrame) {
    instance->OnTimelineSeek(g, mode);
  } else {
    // Streaming only runs forwards. When a loop wraps from 98 to 3, for example, the step
    // backwards has to be a jump.
    if ((mode == C::seekStream || mode == C::seekRefresh) && instance->m_dCurrentFrame > g) {
      mode = C::seekJump;
    }
    instance->Seek(g, mode);
    // An item inside the instance may post another frame during the seek. Each posted frame is
    // applied as a jump, which may post again. Writing it to f makes the caller go on from there:
    // if a main frame of 60 is sent to 20, m_dMainFrame becomes 20. A posted jump also cancels the
    // end.
    while (instance->m_flagPosted) {
      instance->m_flagPosted = false;
      instance->Seek(instance->m_dPostedFrame, C::seekJump);
      f = instance->m_dPostedFrame;
      ended = false;
    }
  }
  if (ended && m_bAutoStop) {
    // The state is looked up only now, because the seek may have removed the instance; in that
    // case there is nothing to stop.
    if (InstanceState* state = FindState(instance)) {
      StopInstance(state);
    }
  }
  return ended;
}

void S3DSubCompositionSerializer::ApplyMainFrame(double x, int32_t mode) {
  InstanceState* main = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    main = m_pMain;
  }
  if (main == nullptr || !main->playing) {
    return;
  }
  if (m_nMethod == methodFrame) {
    // While streaming, the host's movement is added, so a jump posted inside the instance is kept.
    // Other modes set the frame outright. With an offset of 10, a jump to host frame 50 gives 40,
    // and streaming on to 52 gives 42.
    if (mode == C::seekStream || mode == C::seekRefresh) {
      m_dMainFrame += x - m_dLastHostFrame;
    } else {
      m_dMainFrame = x - m_dFrameOffset;
    }
    ApplyInstanceFrame(main->composition, m_dMainFrame, mode);
  } else if (m_nMethod == methodTimemap) {
    // Here m_dMainFrame is the value of the timemap_frame parameter. The timer method has no
    // branch, since Update advances it.
    ApplyInstanceFrame(main->composition, m_dMainFrame, C::seekStream);
  }
}

void S3DSubCompositionSerializer::UpdateParameters(double frame, int32_t mode) {
  ItemBasicSerializer::UpdateParameters(frame, mode);
  ApplyMainFrame(frame, mode);
  // Stored after ApplyMainFrame, which needs the former value for its difference. It is stored
  // even when the main instance is not playing, so paused time is not caught up later.
  m_dLastHostFrame = frame;
}

// ---- instance walks

template <class Visit>
void S3DSubCompositionSerializer::ForEachInstance(bool pooled, Visit visit) {
  if (Composition* main = GetMainInstance()) {
    visit(main);
  }
  const StateList* lists[] = {&m_arrayDynamic, &m_arrayPlaced, &m_arrayPool};
  const unsigned listCount = pooled ? 3 : 2;
  for (unsigned l = 0; l < listCount; ++l) {
    // The lock is held only to read one slot and is free during visit, which may call back into
    // this item. The length is read anew for each index because such a call can change the list.
    for (unsigned i = 0;; ++i) {
      Composition* instance = nullptr;
      {
        SSystem::SCriticalSection::Scope lock(m_lock);
        if (i >= lists[l]->GetLength()) {
          break;
        }
        InstanceState* state = (*lists[l])[i];
        instance = state != nullptr ? state->composition : nullptr;
      }
      if (instance != nullptr) {
        visit(instance);
      }
    }
  }
}

void S3DSubCompositionSerializer::MergeControllerClasses() {
  if ((GetControllerFlags() & 0xD) != 0) {
    m_maskExtraClass |= GetControllerClassMask();
  }
}

// Only records the placement; ApplyPlacements carries it out at the next Update or PrepareFrame.
// If several arrive before that, the last one wins. Returns false for an instance that is not
// dynamic.
bool S3DSubCompositionSerializer::PlaceInstance(Composition* instance, const S3DMatrix& matrix,
                                                const S3DVector& position) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (InstanceState* state : m_arrayDynamic) {
    if (state != nullptr && state->composition == instance) {
      state->placed = true;
      state->placedMatrix = matrix;
      state->placedPosition = position;
      return true;
    }
  }
  return false;
}

void S3DSubCompositionSerializer::ApplyPlacements() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (InstanceState* state : m_arrayDynamic) {
    if (state != nullptr && state->placed) {
      state->placed = false;
      state->composition->SetLocalPosition(state->placedPosition);
      state->composition->SetLocalMatrix(state->placedMatrix);
    }
  }
}

void S3DSubCompositionSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  ApplyPlacements();
  UpdateControllers(scene, elapsedMs);
  MergeControllerClasses();
  // A call with no elapsed time still applies placements and updates the controllers, but moves no
  // timeline and removes nothing.
  if (elapsedMs == 0) {
    return;
  }
  ProcessRemovals(scene);
  // Milliseconds become frames of the referenced composition: 33 ms at 30 frames per second is
  // 0.99 of a frame. Main and dynamic instances use the same step.
  const double delta = elapsedMs / 1000.0 * FrameRate();
  InstanceState* main = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    main = m_pMain;
  }
  if (main != nullptr) {
    if (m_nMethod == methodTimer && main->playing) {
      m_dMainFrame += delta;
      ApplyInstanceFrame(main->composition, m_dMainFrame, C::seekStream);
    }
    main->composition->Update(scene, elapsedMs);
  }
  for (unsigned i = 0;; ++i) {
    InstanceState* state = nullptr;
    {
      SSystem::SCriticalSection::Scope lock(m_lock);
      if (i >= m_arrayDynamic.GetLength()) {
        break;
      }
      state = m_arrayDynamic[i];
    }
    if (state == nullptr) {
      continue;
    }
    Composition* instance = state->composition;
    if (state->playing) {
      double f = instance->m_dCurrentFrame + delta;
      // An ended instance is only noted for removal; retiring it here would change the list during
      // the walk. Until ProcessRemovals handles the request it can report its end again, so the
      // search keeps a second entry out.
      if (ApplyInstanceFrame(instance, f, C::seekStream) && m_bAutoRelease) {
        SSystem::SCriticalSection::Scope lock(m_lock);
        if (FindIn(m_arrayRemovalRequests, instance) < 0) {
          m_arrayRemovalRequests.Add(instance);
        }
      }
    }
    // The instance may have removed itself from inside the seek.
    if (IsDynamicInstance(instance)) {
      instance->Update(scene, elapsedMs);
    }
  }
}

// ---- placement

void S3DSubCompositionSerializer::PushEntry(const S4DMatrix& matrix, const ZGLColorEffect& colour, uint32_t frame) {
  // The caller holds the lock. Entries over the limit are dropped without notice. The three arrays
  // grow together, so one index names the matrix, colour and frame of the same entry.
  if (m_arrayEntryMatrices.GetLength() >= SSystem::kMaxSubCompositionInstances) {
    return;
  }
  m_arrayEntryMatrices.Add(matrix);
  m_arrayEntryColours.Add(colour);
  m_arrayEntryFrames.Add(frame);
}

void S3DSubCompositionSerializer::PlaceEntry(S3DScene* scene, InstanceState* state, unsigned index,
                                             const S3DMatrix& inverse, const S3DVector& shift, bool visible) {
  Composition* instance = state->composition;
  const S4DMatrix& entry = m_arrayEntryMatrices[index];
  S3DMatrix rotation;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      rotation.At(r, c) = entry.At(r, c);
    }
  }
  // The entry's rotation and scale do not include this item's own transform, so the inverse global
  // matrix cancels what the item will add when its instance is drawn.
  inverse.Multiply(instance->m_transform.matRotation, rotation);
  const S3DVector t{entry.m14, entry.m24, entry.m34};
  S3DVector local;
  inverse.TransformVector(local, t);
  instance->m_transform.vPosition = S3DVector{local.x + shift.x, local.y + shift.y, local.z + shift.z};
  const ZGLColorEffect& colour = m_arrayEntryColours[index];
  instance->m_transform.nTransparency = 255 - static_cast<int32_t>(colour.rgbMul >> 24);
  instance->m_transform.rgbColorMul = colour.rgbMul & 0xFFFFFFu;
  instance->m_transform.rgbColorAdd = colour.rgbAdd & 0xFFFFFFu;
  const double target = m_arrayEntryFrames[index];
  // A placed instance is driven by the frame of its entry and not by time: it streams forwards,
  // jumps backwards, and is left alone when the frame is the same.
  if (target > instance->m_dCurrentFrame) {
    instance->Seek(target, C::seekStream);
  } else if (target < instance->m_dCurrentFrame) {
    instance->Seek(target, C::seekJump);
  }
  if (scene != nullptr) {
    scene->CollectSpace(instance, visible);
  }
  // This item has to take part in the render classes that its instances use, since PrepareClass
  // and Render reach them through it.
  m_maskExtraClass |= instance->m_maskCombinedClass;
}

void S3DSubCompositionSerializer::PlaceEntries(S3DScene* scene, bool visible) {
  const unsigned count = m_arrayEntryMatrices.GetLength();
  S3DMatrix global;
  S3DVector position;
  GetGlobalTransformation(&global, &position);
  // When this item is hidden the queued entries are thrown away below, while the placed instances
  // stay in their list for later.
  if (visible) {
    S3DMatrix inverse;
    inverse.Inverse(global);
    S3DVector shift;
    // Entries are relative to the previous position, as GetTargetTransformation reports it, so the
    // item's movement since then is added. Without rotation: previous 10, now 11, entry 2 (world
    // 12) gives 2 + (10 - 11) = 1, which is 12 seen from 11.
    const S3DVector moved{m_vPreviousPosition.x - position.x, m_vPreviousPosition.y - position.y,
                          m_vPreviousPosition.z - position.z};
    inverse.TransformVector(shift, moved);
    for (unsigned i = 0; i < count; ++i) {
      if (i >= m_arrayPlaced.GetLength()) {
        m_arrayPlaced.Add(nullptr);
      }
      // Slot i serves entry i, so instances are reused from frame to frame. A slot whose creation
      // failed stays null and is tried again next time.
      if (m_arrayPlaced[i] == nullptr) {
        m_arrayPlaced[i] = CreateInstance();
      }
      if (m_arrayPlaced[i] != nullptr) {
        PlaceEntry(scene, m_arrayPlaced[i], i, inverse, shift, visible);
      }
    }
    // Surplus instances are taken from the end: with 2 entries and 5 slots, slots 4, 3 and 2 are
    // retired. Each is unlinked before RetireInstance counts the instances.
    while (m_arrayPlaced.GetLength() > count) {
      InstanceState* state = m_arrayPlaced[m_arrayPlaced.GetLength() - 1];
      m_arrayPlaced.SetLength(m_arrayPlaced.GetLength() - 1);
      if (state != nullptr) {
        RetireInstance(state, true);
      }
    }
  }
  m_arrayEntryMatrices.SetLength(0);
  m_arrayEntryColours.SetLength(0);
  m_arrayEntryFrames.SetLength(0);
  // Kept for the next frame, whose entries will be relative to this position.
  m_vPreviousPosition = position;
}

void S3DSubCompositionSerializer::PrepareFrame(S3DScene* scene) {
  ProcessRemovals(scene);
  ApplyPlacements();
  // Visible means that bit 0x1 is set and bit 0x1000 is clear: 0x000F is visible, 0x100F is not.
  const bool visible = (m_flags & 0x1001) == 0x0001;
  // The mask is rebuilt from here on every call, so the classes of instances that have gone do not
  // linger. The prerender class stays in, because PrepareClass collects the controllers' entries
  // in that pass.
  m_maskExtraClass = zglSceneClassBit(S3DScene::classPrerender);
  InstanceState* main = nullptr;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    main = m_pMain;
  }
  if (main != nullptr && scene != nullptr) {
    scene->CollectSpace(main->composition, visible && m_bCompVisible);
    m_maskExtraClass |= main->composition->m_maskCombinedClass;
  }
  for (unsigned i = 0;; ++i) {
    Composition* instance = nullptr;
    {
      SSystem::SCriticalSection::Scope lock(m_lock);
      if (i >= m_arrayDynamic.GetLength()) {
        break;
      }
      instance = m_arrayDynamic[i] != nullptr ? m_arrayDynamic[i]->composition : nullptr;
    }
    // Hidden instances are passed to the scene too, with visible false, and their classes are
    // still merged.
    if (instance != nullptr && scene != nullptr) {
      scene->CollectSpace(instance, visible);
      m_maskExtraClass |= instance->m_maskCombinedClass;
    }
  }
  // Held over the whole placement, because the Append methods fill the same entry arrays under
  // this lock and PlaceEntries reads and then empties them.
  SSystem::SCriticalSection::Scope lock(m_lock);
  PlaceEntries(scene, visible);
}

void S3DSubCompositionSerializer::CollectControllerEntries() {
  for (uint32_t i = 0; i < GetControllerCount(); ++i) {
    C::Controller* controller = GetController(i);
    if (controller == nullptr || (controller->GetFlags() & 0x100) != 0) {
      continue;
    }
    // Only controllers that offer the instancing interface give entries. The arrays they point to
    // are copied into the queue at once, before the next controller is asked.
    auto* entries = vkl_cast<S3DInstancingEntryInterface>(controller);
    if (entries == nullptr) {
      continue;
    }
    const S4DMatrix* matrices = nullptr;
    const ZGLColorEffect* colours = nullptr;
    const uint32_t count = entries->GetInstanceEntries(&matrices, &colours);
    AppendInstances(matrices, colours, count, this);
  }
}

// ---- hooks

int S3DSubCompositionSerializer::SetRenderMode(int mode) {
  const int result = ItemBasicSerializer::SetRenderMode(mode);
  ForEachInstance(false, [mode](Composition* instance) { instance->SetRenderMode(mode); });
  return result;
}

void S3DSubCompositionSerializer::PrepareClass(S3DScene* scene, int renderClass) {
  ItemBasicSerializer::PrepareClass(scene, renderClass);
  if (renderClass == S3DScene::classPrerender) {
    CollectControllerEntries();
  }
  const uint32_t bit = zglSceneClassBit(renderClass);
  ForEachInstance(false, [&](Composition* instance) {
    // An instance without items in this class is skipped, as it is in Render.
    if ((instance->m_maskCombinedClass & bit) != 0) {
      instance->PrepareClass(scene, renderClass);
    }
  });
}

void S3DSubCompositionSerializer::BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ItemBasicSerializer::BuildCollision(scene, collision);
  ForEachInstance(false, [&](Composition* instance) {
    instance->BuildCollision(scene, collision, instance->m_maskCombinedClass);
  });
}

int S3DSubCompositionSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  const int result = ItemBasicSerializer::Render(scene, context, a, b);
  if (scene == nullptr) {
    return result;
  }
  const int renderClass = scene->GetCurrentRenderClass();
  const uint32_t bit = zglSceneClassBit(renderClass);
  ForEachInstance(false, [&](Composition* instance) {
    if ((instance->m_maskCombinedClass & bit) != 0) {
      instance->Draw(scene, context, 0, renderClass, a, b);
    }
  });
  return result;
}

// ---- the item serializer

uint32_t S3DSubCompositionSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  if ((flags & 0x4) != 0) {
    // The id is copied because clearing the reference empties m_strRefId. The clearing itself is
    // needed: SetRefComposition returns early when the definition is unchanged, so a plain lookup
    // of the same composition would not rebuild the instances.
    const SSystem::SString id(m_strRefId);
    SetRefComposition(nullptr, nullptr);
    S3DSceneComposer* document = GetComposer();
    if (id.GetLength() > 0 && document != nullptr) {
      SetRefComposition(document->FindComposition(id.GetString(), true), id.GetString());
    }
  }
  SSystem::SArray<Composition*> instances;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    if (m_pMain != nullptr) {
      instances.Add(m_pMain->composition);
    }
    for (const StateList* list : {&m_arrayPlaced, &m_arrayPool}) {
      for (InstanceState* state : *list) {
        if (state != nullptr) {
          instances.Add(state->composition);
        }
      }
    }
  }
  for (Composition* instance : instances) {
    // Each instance is passed as its own composition, so its references are resolved among its own
    // items; the result bits are merged into this item's.
    result |= instance->ResolveReferences(instance, flags);
  }
  return result;
}

void S3DSubCompositionSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  ItemBasicSerializer::BroadcastItemEvent(name, a, b, c);
  const bool initialize = SSystem::SString::Compare(name, u"InitializeItem") == 0;
  const bool finish = SSystem::SString::Compare(name, u"FinishItem") == 0;
  if (initialize) {
    m_bInitialized = true;
  } else if (finish) {
    m_bInitialized = false;
  } else if (SSystem::SString::Compare(name, u"StartItem") == 0) {
    m_bStarted = true;
  } else if (SSystem::SString::Compare(name, u"StopItem") == 0) {
    m_bStarted = false;
  }
  // Pooled instances receive only the initialize and finish events. StartItem reaches them when
  // CreateInstance takes them out again, so they must not be started while they lie in the pool.
  ForEachInstance(initialize || finish, [&](Composition* instance) { instance->BroadcastItemEvent(name, a, b, c); });
}

void S3DSubCompositionSerializer::NotifyControllers(S3DScene* scene, uint64_t view,
                                                    ZGLSecondaryViewProducer* producer) {
  ItemBasicSerializer::NotifyControllers(scene, view, producer);
  ForEachInstance(true, [&](Composition* instance) { instance->NotifyControllers(scene, view, producer); });
  // The view is recorded after the present instances were told, so that InstantiateNew can repeat
  // the call for later ones. There is one record for each producer: a repeated call replaces the
  // view and scene instead of adding a second entry.
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (ViewRecord& record : m_arrayViews) {
    if (record.producer == producer) {
      record = ViewRecord{view, producer, scene};
      return;
    }
  }
  m_arrayViews.Add(ViewRecord{view, producer, scene});
}

void S3DSubCompositionSerializer::NotifyControllersDetached(S3DScene* scene, int value) {
  ItemBasicSerializer::NotifyControllersDetached(scene, value);
  ForEachInstance(true, [&](Composition* instance) { instance->NotifyControllersDetached(scene, value); });
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Walking backwards keeps the remaining indices valid after a removal, and it goes on because
  // one scene can have several records.
  for (unsigned i = m_arrayViews.GetLength(); i-- > 0;) {
    if (m_arrayViews[i].scene == scene) {
      m_arrayViews.RemoveBetween(i, 1);
    }
  }
}

// ---- parameters

double S3DSubCompositionSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowTimemapOffset: return m_dFrameOffset;
    case rowTimemapFrame: return m_dMainFrame;
    default: return ItemBasicSerializer::GetScalarParameter(index);
  }
}

bool S3DSubCompositionSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowCompVisible: return m_bCompVisible;
    case rowPoolInstance: return m_bPoolInstance;
    case rowAutoStop: return m_bAutoStop;
    case rowAutoRelease: return m_bAutoRelease;
    case rowTimemapLoop: return m_bLoop;
    default: return ItemBasicSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DSubCompositionSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowRefComposition: return m_strRefId.GetString();
    case rowTimemapMethod: return kMethodNames[m_nMethod];
    default: return ItemBasicSerializer::GetCommandParameter(index);
  }
}

void S3DSubCompositionSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowTimemapOffset: m_dFrameOffset = value; break;
    case rowTimemapFrame: m_dMainFrame = value; break;
    default: ItemBasicSerializer::SetScalarParameter(index, value); break;
  }
}

void S3DSubCompositionSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowCompVisible: SetCompositionVisible(value); break;
    case rowPoolInstance: m_bPoolInstance = value; break;
    case rowAutoStop: m_bAutoStop = value; break;
    case rowAutoRelease: m_bAutoRelease = value; break;
    case rowTimemapLoop: m_bLoop = value; break;
    default: ItemBasicSerializer::SetBooleanParameter(index, value); break;
  }
}

void S3DSubCompositionSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowRefComposition) {
    S3DSceneComposer* document = GetComposer();
    CompositionInfo* found = nullptr;
    if (document != nullptr && text != nullptr && text[0] != 0) {
      found = document->FindComposition(text, true);
    }
    // An unknown id clears the definition but is stored as text, so a later ResolveReferences can
    // still find it. A null or empty text is not looked up and simply unbinds.
    SetRefComposition(found, text);
    return;
  }
  if (index == rowTimemapMethod) {
    // A name that matches none of the three leaves the method as it was, so m_nMethod remains a
    // valid index into kMethodNames.
    for (uint32_t m = 0; m < 3; ++m) {
      if (SSystem::SString::Compare(text, kMethodNames[m]) == 0) {
        m_nMethod = m;
      }
    }
    return;
  }
  ItemBasicSerializer::SetCommandParameter(index, text);
}

bool S3DSubCompositionSerializer::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowRefComposition) {
    if (S3DSceneComposer* document = GetComposer()) {
      document->ListCompositionIds(names, true);
    }
    return true;
  }
  if (index == rowTimemapMethod) {
    for (const char16_t* name : kMethodNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  return ItemBasicSerializer::GetParameterEnumeration(index, names);
}

bool S3DSubCompositionSerializer::IsParameterValidation(uint32_t index) {
  if ((index >= rowVisible && index <= rowUseCollision) || index == rowItemClass) {
    return false;
  }
  // The offset is read only by the frame method. The frame is an input only for the timemap
  // method, since the other two compute m_dMainFrame themselves and would overwrite it.
  switch (index) {
    case rowTimemapMethod: return m_bCompVisible;
    case rowTimemapLoop: return m_bCompVisible && m_nMethod != methodTimemap;
    case rowTimemapOffset: return m_bCompVisible && m_nMethod == methodFrame;
    case rowTimemapFrame: return m_bCompVisible && m_nMethod == methodTimemap;
    default: return ItemBasicSerializer::IsParameterValidation(index);
  }
}

const char16_t* S3DSubCompositionSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"サブコンポジション" : ItemBasicSerializer::GetCategoryName(category);
}

// ---- the particle render target

bool S3DSubCompositionSerializer::GetAnimationDuration(double& seconds) {
  if (m_pRefComposition == nullptr) {
    return false;
  }
  const double rate = m_pRefComposition->m_nFramesPerSecond;
  // The inverse of FrameRate times the length: 300 frames at 30000 per 1001 last 300 * 1001 /
  // 30000 = 10.01 seconds. A zero rate gives 0 seconds and still counts as a known duration.
  seconds = rate != 0.0 ? TotalFrames() * m_pRefComposition->m_nFrameScale / rate : 0.0;
  return true;
}

int32_t S3DSubCompositionSerializer::GetAnimationFrameCount() {
  return m_pRefComposition != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(m_pRefComposition->m_nTotalFrames))
                                      : 0;
}

void S3DSubCompositionSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  matrix.SetIdentity();
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Gives the offset that turns world positions into ones relative to the position of the last
  // PrepareFrame, which PlaceEntries expects and corrects for later movement.
  position = S3DVector{-m_vPreviousPosition.x, -m_vPreviousPosition.y, -m_vPreviousPosition.z};
}

void S3DSubCompositionSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions,
                                                  const int32_t* frames, const ZGLColorEffect* colours,
                                                  const float* sizes, const S3DParticleVector* orientations,
                                                  const float* aspects) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (uint32_t i = 0; i < count; ++i) {
    const S3DParticleVector& p = positions[i];
    const float s = sizes != nullptr ? sizes[i] : 1.0f;
    // The aspect changes only the x axis: size 2 with aspect 0.5 gives scales of 1, 2 and 2.
    // Missing sizes count as 1 and missing aspects leave all axes equal.
    const float sx = aspects != nullptr ? s * aspects[i] : s;
    S4DMatrix entry{};
    entry.m44 = 1.0f;
    entry.m14 = p.x;
    entry.m24 = p.y;
    entry.m34 = p.z;
    if (orientations == nullptr) {
      entry.m11 = sx;
      entry.m22 = s;
      entry.m33 = s;
    } else {
      const S3DParticleVector& o = orientations[i];
      S3DFloatMatrix m;
      m.SetIdentity();
      m.RotateToDirection(S3DFloatVector{o.x, o.y, o.z});
      const float cw = std::cos(o.w);
      const float sw = std::sin(o.w);
      for (int r = 0; r < 3; ++r) {
        const float m0 = m.At(r, 0), m1 = m.At(r, 1), m2 = m.At(r, 2);
        // o.w turns the x and y columns about the third one before scaling. At 0 they stay as they
        // are; at a quarter turn x takes the old y column and y the negated old x column. The
        // third column, the direction, only gets its size.
        entry.At(r, 0) = (m0 * cw + m1 * sw) * sx;
        entry.At(r, 1) = (m1 * cw - m0 * sw) * s;
        entry.At(r, 2) = m2 * s;
      }
    }
    // Without colours the entry is fully opaque, multiplied by white and has nothing added;
    // PlaceEntry turns this into transparency 0.
    const ZGLColorEffect colour = colours != nullptr ? colours[i] : ZGLColorEffect{0xFFFFFFFFu, 0};
    PushEntry(entry, colour, frames != nullptr ? static_cast<uint32_t>(frames[i]) : 0);
  }
}

void S3DSubCompositionSerializer::AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                                          const S3DParticleInstanceEntry* entries,
                                                          const int32_t* frames, const ZGLColorEffect* colours,
                                                          const S3DFloatMatrix* matrices) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (uint32_t i = 0; i < count; ++i) {
    // Only the position goes through nFirst; matrices, colours and frames are indexed by i. Two
    // entries with nFirst 4 therefore share the position of particle 4 but keep their own
    // orientation and colour.
    const S3DParticleVector& p = positions[entries[i].nFirst];
    S4DMatrix entry{};
    entry.m11 = entry.m22 = entry.m33 = entry.m44 = 1.0f;
    if (matrices != nullptr) {
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          entry.At(r, c) = matrices[i].At(r, c);
        }
      }
    }
    // Written after the matrix copy, which fills only the 3x3 part, so the position comes from the
    // particle whether or not matrices are given.
    entry.m14 = p.x;
    entry.m24 = p.y;
    entry.m34 = p.z;
    const ZGLColorEffect colour = colours != nullptr ? colours[i] : ZGLColorEffect{0xFFFFFFFFu, 0};
    PushEntry(entry, colour, frames != nullptr ? static_cast<uint32_t>(frames[i]) : 0);
  }
}

void S3DSubCompositionSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                  uint32_t count, void*) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // All entries of the call show the main timeline's frame. Negative frames are raised to 0 first,
  // since the value is stored unsigned, and the fraction is cut off: 12.7 becomes 12.
  const auto frame = static_cast<uint32_t>(std::fmax(0.0, m_dMainFrame));
  for (uint32_t i = 0; i < count; ++i) {
    PushEntry(matrices[i], colours != nullptr ? colours[i] : ZGLColorEffect{0xFFFFFFFFu, 0}, frame);
  }
}

}  // namespace ZorvikGL

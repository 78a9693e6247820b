// ZorvikGL::S3DSceneSprite: the frame (update, preparation, render, end),
// the scene's lock and camera operations, and the item sprites'
// registrations and picking. The views and their targets live in
// zglx3d_scene_sprite_views.cpp.
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikglx/render/zglx3d_scene_item_sprite.h"

namespace ZorvikGL {

// Runs a 3D scene through the frame steps of a 2D sprite and picks among the item sprites placed
// in it. FrameUpdate advances the item sprites registered by the last preparation; PrepareFrame
// empties that list and has it filled again while the scene prepares on the render thread.
// UpdateBuffer, DrawChildren and AfterDraw then select a view, render the scene and end the frame.
// The list is guarded by m_csRegistrations, and its order matters, since picking lets a later
// record win at equal distance.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneSprite, "ZorvikGL::S3DSceneSprite", ZGLSpriteMultiView)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneSprite::InternalBuffer, "ZorvikGL::S3DSceneSprite::InternalBuffer", ZGLObject)

namespace {

constexpr const char* kSceneSpriteSource = "common\\zorvikglx\\render\\zglx3d_scene_sprite";
// In milliseconds: the longest the destructor waits for the sprite lock.
constexpr int64_t kSceneSpriteDetachTimeout = 100;
// Only a starting value: OfferPlaneHit compares with nearest once there is a winner, so the first
// hit counts at whatever distance it lies.
constexpr double kNoHitYet = 1e99;

// Carries the arguments of PrepareJob through its single pointer. It lives on the stack of
// PrepareFrame, so the render-thread call must not return before the job has ended; RenderWork in
// DrawChildren depends on the same.
struct PrepareWork {
  S3DSceneSprite* sprite;
  S3DScene::Camera* camera;
  int flags;
  void* reserved;
};

struct RenderWork {
  S3DScene* scene;
  S3DRenderContextInterface* context;
  int eye;
};

// Holds the scene's mutex as a sharer for one job.
class SharedHold {
 public:
  explicit SharedHold(SSystem::SSharableMutex* mutex) : m_pMutex(mutex) {
    // LockShared gives 0 on success. Without a mutex, or when the lock fails, the job still runs,
    // and m_bHeld keeps the destructor from releasing a share that was not taken.
    m_bHeld = m_pMutex != nullptr && m_pMutex->LockShared() == 0;
  }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;
  ~SharedHold() {
    if (m_bHeld) {
      m_pMutex->UnlockShared();
    }
  }

 private:
  SSystem::SSharableMutex* m_pMutex;
  bool m_bHeld = false;
};

// Runs job on the render thread of context (here, without one).
int64_t RunOnRenderThread(S3DRenderContextInterface* context, int64_t (*job)(void*), void* parameter) {
  return context != nullptr ? context->CallRenderProc(job, parameter) : job(parameter);
}

}  // namespace

// --- InternalBuffer.

ZGLImageObject* S3DSceneSprite::InternalBuffer::GetLayer(int eye, unsigned layer) {
  // The range checks stand before made[eye][layer], so a bad index ends the test before it is
  // used.
  return eye >= 0 && eye < 2 && layer < kLayerCount && made[eye][layer] ? &layers[eye][layer] : nullptr;
}

ZGLImageObject* S3DSceneSprite::InternalBuffer::GetDepth(int eye) {
  return eye >= 0 && eye < 2 && depthMade[eye] ? &depth[eye] : nullptr;
}

// eye goes straight into the array without the range check GetLayer has, so it must be 0 or 1.
unsigned S3DSceneSprite::InternalBuffer::CountLayers(int eye) const {
  unsigned count = 0;
  for (unsigned layer = 0; layer < kLayerCount; ++layer) {
    count += made[eye][layer] ? 1u : 0u;
  }
  return count;
}

// --- Construction.

S3DSceneSprite::S3DSceneSprite() {
  m_flagClearWithBackground = true;
  m_rgbBackground = 0;
}

S3DSceneSprite::~S3DSceneSprite() {
  if (ZGLSprite::GetParent() != nullptr) {
    if (Lock(kSceneSpriteSource, 699, kSceneSpriteDetachTimeout) == 0) {
      ZGLSprite::GetParent()->DetachChild(this);
      Unlock();
    }
  }
  {
    SSystem::SCriticalSection::Scope lock(m_csRegistrations);
    m_registrations.clear();
  }
  // Points at an entry owned by m_entries, so it is reset before the entries are destroyed.
  m_pCurrentEntry = nullptr;
  m_entries.clear();
}

// --- The frame.

void S3DSceneSprite::FrameUpdate(uint32_t msecElapsed) {
  m_csRegistrations.Lock();
  // The lock is given up around the update, so an update may itself reach code that takes it. The
  // list can change meanwhile, hence an index and a fresh size() on each pass instead of
  // iterators.
  for (size_t i = 0; i < m_registrations.size(); ++i) {
    ZGLSprite* sprite = m_registrations[i]->sprite.Get();
    if (sprite == nullptr) {
      continue;
    }
    m_csRegistrations.Unlock();
    sprite->FrameUpdate(msecElapsed);
    m_csRegistrations.Lock();
  }
  m_csRegistrations.Unlock();
  UpdateScene(msecElapsed);
  ZGLSpriteMultiView::FrameUpdate(msecElapsed);
  // Reading and clearing are one atomic step: a NotifyChanged arriving after it sets the flag
  // again and is served by the next update, not lost.
  if (m_bRedrawPending.exchange(false)) {
    PostUpdateRect(nullptr);
  }
}

void S3DSceneSprite::PrepareRender() {
  ZGLSpriteMultiView::PrepareRender();
  PrepareFrame(GetCurrentCamera(), 0, nullptr);
}

int64_t S3DSceneSprite::PrepareJob(void* parameter) {
  auto* work = static_cast<PrepareWork*>(parameter);
  SharedHold hold(work->sprite->GetSharedMutex());
  // The qualified name is essential: a virtual call would land in the PrepareFrame override below,
  // which would submit this job again without end.
  return work->sprite->S3DScene::PrepareFrame(work->camera, work->flags, work->reserved);
}

int S3DSceneSprite::PrepareFrame(Camera* camera, int flags, void* reserved) {
  {
    // The lock covers the clearing only. Item sprites register from inside the job, possibly on
    // another thread, and AddRegistration would wait forever if this thread held the lock across
    // the call.
    SSystem::SCriticalSection::Scope lock(m_csRegistrations);
    m_registrations.clear();
  }
  PrepareWork work = {this, camera, flags, reserved};
  const int result = static_cast<int>(RunOnRenderThread(GetRenderContext(), &PrepareJob, &work));
  // Must follow the job: until then the records carry a sprite but no transformation from this
  // frame, and picking reads the transformation from the record.
  TakeRegisteredTransformations();
  return result;
}

void S3DSceneSprite::TakeRegisteredTransformations() {
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  // Surviving records move over in their old order, which decides ties in picking. Those skipped
  // stay in the old vector and go with it after the swap.
  std::vector<std::unique_ptr<Registration>> kept;
  for (std::unique_ptr<Registration>& record : m_registrations) {
    auto* item = vkl_cast<S3DSceneItemSprite>(record->sprite.Get());
    if (item == nullptr) {
      continue;
    }
    item->GetGlobalTransformation(&record->matrix, &record->position);
    kept.push_back(std::move(record));
  }
  m_registrations.swap(kept);
}

void S3DSceneSprite::PostUpdateRect(const ZGLRect*) { ZGLSpriteMultiView::PostUpdateRect(nullptr); }

void S3DSceneSprite::UpdateBuffer(int view) {
  // Comes first because the next statement reads m_pCurrentEntry, the entry of the selected view.
  // An entry without a camera falls back to the scene's current one.
  SelectView(ZGLSecondaryViewProducer::Current());
  S3DScene::SetViewCamera(m_pCurrentEntry != nullptr && m_pCurrentEntry->camera != nullptr ? m_pCurrentEntry->camera
                                                                                           : GetCurrentCamera());
  ZGLSpriteMultiView::UpdateBuffer(view);
}

void S3DSceneSprite::AfterDraw(int view) {
  SelectView(nullptr);
  EndFrame();
}

int64_t S3DSceneSprite::RenderJob(void* parameter) {
  auto* work = static_cast<RenderWork*>(parameter);
  SharedHold hold(work->scene->GetSharedMutex());
  // The pair keeps transformations set while rendering the scene from reaching the 2D children
  // drawn afterwards.
  work->context->PushTransformation();
  const int result = work->scene->Render(work->context, work->eye);
  work->context->PopTransformation();
  return result;
}

void S3DSceneSprite::DrawChildren(ZGLPaintContextInterface* context, int view) {
  // With a context that cannot render 3D the scene is left out and only the 2D children are drawn.
  // Rendering the scene first puts the children on top of it.
  if (auto* renderer = vkl_cast<S3DRenderContextInterface>(context)) {
    RenderWork work = {this, renderer, view == viewRight || view == viewLeft ? view : viewMono};
    renderer->CallRenderProc(&RenderJob, &work);
  }
  ZGLSpriteMultiView::DrawChildren(context, view);
}

// --- Locks, cameras and the screen.

int S3DSceneSprite::WaitFrameLock(int64_t milliseconds) { return Lock(kSceneSpriteSource, __LINE__, milliseconds); }

int S3DSceneSprite::ReleaseFrameLock() { return Unlock(); }

int S3DSceneSprite::GetFrameLockCount() { return GetLockCount(); }

SSystem::SSharableMutex* S3DSceneSprite::GetSharedMutex() { return m_pLock; }

// Takes no lock and only leaves a mark, so several changes between two frame updates end in a
// single redraw.
void S3DSceneSprite::NotifyChanged() { m_bRedrawPending.store(true); }

void S3DSceneSprite::SetCurrentCamera(Camera* camera) {
  AutoLock lock(this, __LINE__);
  S3DScene::SetCurrentCamera(camera);
  // UpdateBuffer prefers the entry's camera to the scene's, so without this the sprite's own view
  // would go on showing the old camera.
  if (ViewEntry* own = FindViewEntry(nullptr)) {
    own->camera = camera;
  }
}

S3DSceneSprite::ViewEntry* S3DSceneSprite::SetViewCamera(Camera* camera, ZGLSecondaryViewProducer* producer) {
  AutoLock lock(this, __LINE__);
  if (producer == nullptr) {
    S3DScene::SetCurrentCamera(camera);
  }
  ViewEntry* entry = FindViewEntry(producer);
  // Entries are not made here: for a producer without one nothing is set and null is returned.
  if (entry != nullptr) {
    entry->camera = camera;
  }
  return entry;
}

int S3DSceneSprite::RemoveCamera(Camera* camera) {
  AutoLock lock(this, __LINE__);
  const int result = S3DScene::RemoveCamera(camera);
  // Entries do not own their cameras. Clearing the pointer in all of them keeps UpdateBuffer from
  // using a removed camera and sends those views back to the current one.
  for (auto& [key, entry] : m_entries) {
    if (entry->camera == camera) {
      entry->camera = nullptr;
    }
  }
  return result;
}

// Follows the same rule as S3DSceneItemSprite::GetViewingCamera, so the picking ray starts from
// the camera the item sprites project with.
S3DScene::Camera* S3DSceneSprite::GetViewingCamera() {
  if (auto* render = GetRenderCamera() != nullptr ? vkl_cast<Camera>(GetRenderCamera()) : nullptr) {
    return render;
  }
  return GetCurrentCamera();
}

// The colour is written even when the result is false and no fill is wanted.
bool S3DSceneSprite::GetFillBackColor(uint32_t* color) {
  *color = m_rgbBackground;
  return m_flagClearWithBackground;
}

int S3DSceneSprite::SetFillBackColor(uint32_t color, bool fill) {
  AutoLock lock(this, __LINE__);
  m_rgbBackground = color;
  m_flagClearWithBackground = fill;
  return 0;
}

// --- Item sprites.

void S3DSceneSprite::AddRegistration(S3DSceneItemSprite* sprite) {
  // The record is built before the lock is taken, so only the append runs under it.
  auto record = std::make_unique<Registration>();
  record->sprite.Attach(static_cast<ZGLSprite*>(sprite));
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  m_registrations.push_back(std::move(record));
}

void S3DSceneSprite::ClearRegistration(S3DSceneItemSprite* sprite) {
  ZGLSprite* own = sprite;
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  for (std::unique_ptr<Registration>& record : m_registrations) {
    if (record->sprite.Get() == own) {
      // The record is detached but not erased, so positions do not shift under the index loop of
      // FrameUpdate while it has the lock released. The loops over the list skip records whose
      // sprite is null.
      record->sprite.Detach();
    }
  }
}

unsigned S3DSceneSprite::GetRegistrationCount() {
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  return static_cast<unsigned>(m_registrations.size());
}

ZGLSprite* S3DSceneSprite::GetHitSpriteAt(ZGLDoublePoint* point) {
  if (ZGLSprite* child = ZGLSpriteMultiView::GetHitSpriteAt(point)) {
    return child;
  }
  double distance = 0.0;
  return PickItemSprite(point, false, &distance);
}

ZGLSprite* S3DSceneSprite::PickItemSprite(ZGLDoublePoint* point, bool children, double* distance) {
  S3DVector direction;
  S3DVector origin;
  const double xy[2] = {point->x, point->y};
  GetScreenRay(&direction, &origin, xy, GetViewingCamera());
  ZGLSprite* winner = nullptr;
  ZGLDoublePoint winnerPoint = *point;
  double nearest = kNoHitYet;
  // Held over the whole loop, since a preparation could otherwise empty the list while its records
  // are being read.
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  for (const std::unique_ptr<Registration>& record : m_registrations) {
    auto* item = vkl_cast<S3DSceneItemSprite>(record->sprite.Get());
    if (item == nullptr) {
      continue;
    }
    if (item->m_nMode == S3DSceneItemSprite::modeScreen) {
      ZGLDoublePoint local = *point;
      if (!item->TransformToLocal(&local)) {
        continue;
      }
      // GetHitSpriteAt may rewrite the point it is given, so it gets a copy and local stays in the
      // item's coordinates for the case where the item itself wins.
      ZGLDoublePoint inner = local;
      ZGLSprite* found = item->GetHitSpriteAt(&inner);
      if (children && found != nullptr) {
        winner = found;
        winnerPoint = inner;
      } else if (!children && (found != nullptr || item->IsHitSprite(local.x, local.y))) {
        winner = item;
        winnerPoint = local;
      } else {
        continue;
      }
      // 0 puts a screen-mode sprite before plane hits farther along the ray. Example: planes at 5
      // and then 3 leave the one at 3 winning, a screen-mode hit replaces it, and a later plane at
      // 1 is refused because 1 > 0.
      nearest = 0.0;
      continue;
    }
    OfferPlaneHit(*record, item, origin, direction, children, winner, winnerPoint, nearest);
  }
  // point served as input for the whole loop, so it is overwritten only now; without a winner
  // point and distance stay unchanged.
  if (winner != nullptr) {
    *point = winnerPoint;
    *distance = nearest;
  }
  return winner;
}

ZGLSprite* S3DSceneSprite::HitTestRay(const S3DVector& origin, const S3DVector& direction, bool children,
                                      ZGLDoublePoint* point, double* distance) {
  ZGLSprite* winner = nullptr;
  ZGLDoublePoint winnerPoint{};
  double nearest = kNoHitYet;
  SSystem::SCriticalSection::Scope lock(m_csRegistrations);
  for (const std::unique_ptr<Registration>& record : m_registrations) {
    auto* item = vkl_cast<S3DSceneItemSprite>(record->sprite.Get());
    // A screen-mode sprite has a place on the screen only, which a ray in scene coordinates cannot
    // be compared with.
    if (item == nullptr || item->m_nMode == S3DSceneItemSprite::modeScreen) {
      continue;
    }
    OfferPlaneHit(*record, item, origin, direction, children, winner, winnerPoint, nearest);
  }
  if (winner != nullptr) {
    *point = winnerPoint;
    *distance = nearest;
  }
  return winner;
}

// Shared by PickItemSprite and HitTestRay. The plane comes from the record, so hits match the
// transformation kept at the last preparation even if the item has moved since.
void S3DSceneSprite::OfferPlaneHit(const Registration& record, S3DSceneItemSprite* item, const S3DVector& origin,
                                   const S3DVector& direction, bool children, ZGLSprite*& winner,
                                   ZGLDoublePoint& winnerPoint, double& nearest) {
  double t = 0.0;
  ZGLDoublePoint local{};
  // HitPlane must be evaluated first, as it fills t and local for the other tests. Only a larger t
  // loses: with nearest at 10, a hit at 12 is dropped, while one at 10 replaces the earlier
  // winner. The qualified TransformToLocal applies just the sprite's own placement; the override
  // expects a screen point and would project it again.
  if (!S3DSceneItemSprite::HitPlane(origin, direction, record.matrix, record.position, &t, &local) || t < 0.0 ||
      (winner != nullptr && t > nearest) || !item->ZGLSprite::TransformToLocal(&local)) {
    return;
  }
  ZGLDoublePoint inner = local;
  ZGLSprite* found = nullptr;
  // Without children the item's own area is tried first, and a hit on a sprite inside it still
  // reports the item, with the point in the item's coordinates. With children the inner sprite and
  // its own point are reported.
  if (!children && item->IsHitSprite(local.x, local.y)) {
    found = item;
  } else if (ZGLSprite* hit = item->GetHitSpriteAt(&inner)) {
    found = children ? hit : item;
    local = children ? inner : local;
  }
  if (found != nullptr) {
    winner = found;
    winnerPoint = local;
    nearest = t;
  }
}

}  // namespace ZorvikGL

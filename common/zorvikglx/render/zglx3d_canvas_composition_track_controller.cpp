// ZorvikGL::S3DCanvasCompositionTrackController: a nested composition
// played on the canvas in step with the host's timeline.
#include "common/zorvikglx/render/zglx3d_canvas_composition_track_controller.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"

namespace ZorvikGL {

// Plays an instance of another composition inside a private scene and hands the rendered picture
// to the canvas's draw list. OpenMedia drops the old instance, checks the source against the
// compositions around the canvas, then builds the new instance, its targets and its camera. Play
// and Sync turn host seconds into a sub-frame, seek there and mark the picture dirty; Draw renders
// only while it is dirty and otherwise reuses the last image. A shared host table and a per-thread
// stack let nested tracks find what encloses them, after and during creation respectively. m_pInfo
// and m_pInstance are set and cleared together, so a live instance implies a valid info.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasCompositionTrackController, "ZorvikGL::S3DCanvasCompositionTrackController",
                               &S3DCanvasBasicMediaController::m_RuntimeClass,
                               &S3DCanvasCompositionTrackController::CreateObject)

namespace {

using Composition = S3DSceneComposer::Composition;

constexpr uint32_t kColourFormat = 0x4000001;
constexpr uint64_t kColourFlags = 64;
constexpr uint32_t kDepthFormat = 0x12005;
constexpr uint64_t kDepthFlags = 320;

// The composition that holds the track of each instance a track made: the
// way out of an instance, which has no enclosing composition of its own.
class TrackHosts {
 public:
  // The function-local static is built once, at first use, so all tracks share one table; its
  // mutex guards the map because tracks may open on different threads.
  static TrackHosts& Get() {
    static TrackHosts hosts;
    return hosts;
  }
  // Neither pointer is owned. The entry has to go, through Forget, before the instance is deleted:
  // a later composition at the same address would otherwise inherit a stale host.
  void Set(const Composition* instance, Composition* host) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hosts[instance] = host;
  }
  void Forget(const Composition* instance) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hosts.erase(instance);
  }
  // The composition around c: its enclosing one, else the one holding the
  // track that made it.
  Composition* Outside(Composition* c) {
    if (Composition* parent = c->GetParentComposition()) {
      return parent;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_hosts.find(c);
    return found != m_hosts.end() ? found->second : nullptr;
  }

 private:
  std::mutex m_mutex;
  std::map<const Composition*, Composition*> m_hosts;
};

// The instantiations in progress on this thread, outermost first: an
// instance is read (and the tracks in it open) before it is known, so what
// it is an instance of, and where, is noted for the tracks inside.
struct PendingInstance {
  const S3DSceneComposer::CompositionInfo* info;
  Composition* host;
};
// Kept per thread, so an instantiation on one thread does not count as enclosing a track that
// opens on another.
thread_local std::vector<PendingInstance> t_pending;

// Ties each push to a pop, so the stack stays balanced however the block is left. A copy would pop
// twice, hence the deleted copy operations.
class PendingScope {
 public:
  PendingScope(const S3DSceneComposer::CompositionInfo* info, Composition* host) { t_pending.push_back({info, host}); }
  ~PendingScope() { t_pending.pop_back(); }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;
};

Composition* CompositionOf(S3DSceneComposer::ParameterProperty* owner) {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(owner);
  return item != nullptr ? item->GetComposition() : nullptr;
}

}  // namespace

S3DCanvasCompositionTrackController::S3DCanvasCompositionTrackController()
    : S3DCanvasBasicMediaController(u"comp_track") {
  using C = S3DSceneComposer;
  // These two rows follow the base class's, and the enum in the header expects play_speed at 13
  // and keep_visible at 14. Reordering the calls, or adding a row before them, would make the
  // getters answer for the wrong parameter.
  AddParameterDescriptor(u"play_speed", C::typeScalar, C::attrCategory1 | C::attrUIScalarSlider, u"再生速度",
                         u"再生速度比", 0.125, 8.0);
  AddParameterDescriptor(u"keep_visible", C::typeBoolean, C::attrCategory1, u"終了後も表示");
  m_scene.GetRootSpace().AddItem(&m_cameraFallback);
}

S3DCanvasCompositionTrackController::~S3DCanvasCompositionTrackController() {
  CloseComposition();
  // m_cameraFallback is declared after m_scene and is therefore destroyed before it. The scene has
  // to let go of the camera here, even when no instance was open and CloseComposition had nothing
  // to do.
  m_scene.SetCurrentCamera(nullptr);
  m_scene.GetRootSpace().DetachAllItems();
}

VKLObject* S3DCanvasCompositionTrackController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasCompositionTrackController);
}

double S3DCanvasCompositionTrackController::GetScalarParameter(uint32_t index) {
  return index == rowPlaySpeed ? m_dSpeed : S3DCanvasBasicMediaController::GetScalarParameter(index);
}

void S3DCanvasCompositionTrackController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowPlaySpeed) {
    // Kept as given, without clamping to the slider's 0.125 to 8. SubFrameOf does not apply it
    // either: it converts the seconds exactly as they arrive.
    m_dSpeed = value;
    return;
  }
  S3DCanvasBasicMediaController::SetScalarParameter(index, value);
}

bool S3DCanvasCompositionTrackController::GetBooleanParameter(uint32_t index) {
  return index == rowKeepVisible ? m_flagKeepVisible : S3DCanvasBasicMediaController::GetBooleanParameter(index);
}

void S3DCanvasCompositionTrackController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowKeepVisible) {
    m_flagKeepVisible = value;
    return;
  }
  S3DCanvasBasicMediaController::SetBooleanParameter(index, value);
}

bool S3DCanvasCompositionTrackController::GetParameterEnumeration(uint32_t index,
                                                                  SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowMediaSource) {
    return false;
  }
  if (S3DSceneComposer* document = GetDocument()) {
    document->ListCompositionIds(names, true);
  }
  return true;
}

// ---- the instance

bool S3DCanvasCompositionTrackController::RefusesSource(S3DSceneComposer::CompositionInfo* info) const {
  // One counter runs through all the walks below, so the limit applies to the whole chain of
  // enclosing compositions and pending instances, not to each walk alone.
  unsigned depth = 0;
  const auto reaches = [&](Composition* from) {
    for (Composition* c = from; c != nullptr; c = TrackHosts::Get().Outside(c)) {
      if (c->GetInfo() == info || ++depth > SSystem::kMaxSubCompositionDepth) {
        return true;
      }
    }
    return false;
  };
  if (reaches(CompositionOf(GetOwner()))) {
    return true;
  }
  // Inside instances still being read: each of them, and where it goes.
  for (const PendingInstance& pending : t_pending) {
    // Example: A holds a track playing B, and B holds a track naming A. While B is being read it
    // is not in the host table yet, so the first walk ends inside B. The pending entry is {B, A's
    // composition}; B is not A, but walking from its host meets A at once and the source is
    // refused.
    if (pending.info == info || ++depth > SSystem::kMaxSubCompositionDepth || reaches(pending.host)) {
      return true;
    }
  }
  return false;
}

void S3DCanvasCompositionTrackController::Tell(const char16_t* event) {
  if (m_pInstance != nullptr) {
    m_pInstance->BroadcastItemEvent(event, 0, 0, 0);
  }
}

void S3DCanvasCompositionTrackController::OpenMedia() {
  // Closing comes first, so an empty, unknown or refused source leaves no instance of the previous
  // one behind.
  CloseComposition();
  m_flagDirty = true;
  m_flagSubStarted = m_flagSubPaused = m_flagEnded = false;
  m_dSubFrame = 0.0;
  // Only once the canvas stands in a composition: the source is checked
  // against the compositions around it (a track read with its item opens
  // at the reference pass after).
  S3DSceneComposer* document = GetDocument();
  if (m_strMediaSource.GetLength() == 0 || document == nullptr || CompositionOf(GetOwner()) == nullptr) {
    return;
  }
  S3DSceneComposer::CompositionInfo* info = document->FindComposition(m_strMediaSource.GetString(), true);
  if (info == nullptr) {
    return;
  }
  if (RefusesSource(info)) {
    // The flag is not reset, so a controller traces its first refusal only, however often the
    // source is reopened.
    if (!m_flagRefusalTraced) {
      m_flagRefusalTraced = true;
      SSystem::Trace("S3DCanvasCompositionTrackController: a composition track may not play a composition that "
                     "holds it\n");
    }
    return;
  }
  {
    // The entry must exist while CreateComposition runs, since tracks inside the new instance may
    // open during that call. Once the scope ends, the host table entry made below takes over.
    const PendingScope pending(info, CompositionOf(GetOwner()));
    m_pInstance.reset(document->CreateComposition(info, nullptr, true));
  }
  if (m_pInstance == nullptr) {
    return;
  }
  m_pInfo = info;
  TrackHosts::Get().Set(m_pInstance.get(), CompositionOf(GetOwner()));
  // Needs m_pInfo, and must come before NotifyControllers, which is given the size recorded here.
  PrepareTargets();
  // A missing item, or one that is not a camera, gives null and the fallback camera is used
  // instead.
  auto* camera = info->m_strDefaultCamera.GetLength() != 0
                     ? vkl_cast<S3DScene::Camera>(m_pInstance->FindItem(info->m_strDefaultCamera.GetString()))
                     : nullptr;
  m_scene.GetRootSpace().AddChildSpace(m_pInstance.get());
  m_scene.SetCurrentCamera(camera != nullptr ? camera : &m_cameraFallback);
  // Driven by this track, not by players of its own.
  m_pInstance->m_flagHostMark = true;
  m_pInstance->m_flagAuxiliaryMark = true;
  m_pInstance->ResetTimeline();
  Tell(u"InitializeItem");
  // Width goes in the low 32 bits and height in the high ones: 1920 x 1080 becomes 0x43800000780.
  // Casting to uint32_t first keeps a negative width from sign-extending over the height.
  const uint64_t view = static_cast<uint32_t>(m_size[0]) | uint64_t{static_cast<uint32_t>(m_size[1])} << 32;
  m_pInstance->NotifyControllers(&m_scene, view, nullptr);
  m_pInstance->Seek(0.0, S3DSceneComposer::seekJumpReset);
}

// The order matters: the instance hears FinishItem and the detach notice while it is still in the
// scene, then leaves the scene, and is deleted last. The current camera is cleared because it may
// be one of the instance's own items, and the table entry is removed while the pointer is still a
// live key.
void S3DCanvasCompositionTrackController::CloseComposition() {
  if (m_pInstance != nullptr) {
    m_pInstance->m_flagPlaying = false;
    m_pInstance->m_flagPaused = false;
    m_pInstance->m_flagPosted = false;
    Tell(u"FinishItem");
    m_pInstance->NotifyControllersDetached(&m_scene, 0);
    m_scene.GetRootSpace().RemoveChildSpace(m_pInstance.get());
    m_scene.SetCurrentCamera(nullptr);
    TrackHosts::Get().Forget(m_pInstance.get());
    m_pInstance.reset();
  }
  m_pInfo = nullptr;
}

// The rate is a fraction, frames per second over frame scale, and the result is not rounded. At
// 30000 over 1001, 2.002 seconds gives 30000 * 2.002 / 1001 = frame 60. Without an info, or with a
// zero scale, the answer is frame 0.
double S3DCanvasCompositionTrackController::SubFrameOf(double seconds) const {
  if (m_pInfo == nullptr || m_pInfo->m_nFrameScale == 0) {
    return 0.0;
  }
  return static_cast<double>(m_pInfo->m_nFramesPerSecond) * seconds / static_cast<double>(m_pInfo->m_nFrameScale);
}

double S3DCanvasCompositionTrackController::GetDuration() {
  if (m_pInfo == nullptr || m_pInfo->m_nFramesPerSecond == 0) {
    return 0.0;
  }
  // The inverse of SubFrameOf: 300 frames at 30000 over 1001 last 300 * 1001 / 30000 = 10.01
  // seconds. The cast on the first factor makes the whole expression floating point, so no
  // fraction is lost.
  return static_cast<double>(m_pInfo->m_nTotalFrames) * m_pInfo->m_nFrameScale / m_pInfo->m_nFramesPerSecond;
}

// ---- playback

void S3DCanvasCompositionTrackController::Play(double seconds) {
  if (m_pInstance == nullptr) {
    return;
  }
  const double f = SubFrameOf(seconds);
  // The valid range is half open: with 300 frames, 299.9 still plays and 300 has ended. The
  // negated form also counts a NaN as ended. Unlike Sync, Play seeks even when the position is out
  // of range.
  m_flagEnded = !(f >= 0.0 && f < static_cast<double>(m_pInfo->m_nTotalFrames));
  m_pInstance->Seek(f, S3DSceneComposer::seekJumpReset);
  Tell(u"StartItem");
  m_flagDirty = m_flagSubStarted = true;
  m_flagSubPaused = false;
  m_dSubFrame = f;
}

void S3DCanvasCompositionTrackController::Sync(double seconds) {
  if (m_pInstance == nullptr) {
    return;
  }
  const double f = SubFrameOf(seconds);
  // Returning before the seek leaves m_dSubFrame and the dirty flag alone, so Draw can go on
  // showing the last rendered image if keep_visible is set.
  if (!(f >= 0.0 && f < static_cast<double>(m_pInfo->m_nTotalFrames))) {
    // The picture keeps its last frame.
    m_flagEnded = true;
    return;
  }
  m_flagEnded = false;
  // Until Play has run, each Sync is a jump with reset; while paused it only refreshes the frame;
  // in running playback it streams on from the previous one.
  const int32_t mode = !m_flagSubStarted  ? S3DSceneComposer::seekJumpReset
                       : m_flagSubPaused ? S3DSceneComposer::seekRefresh
                                         : S3DSceneComposer::seekStream;
  m_pInstance->Seek(f, mode);
  m_flagDirty = true;
  m_dSubFrame = f;
}

void S3DCanvasCompositionTrackController::Pause() {
  if (m_pInstance == nullptr) {
    return;
  }
  m_pInstance->Seek(m_dSubFrame, S3DSceneComposer::seekJumpReset);
  Tell(u"StopItem");
  // Pausing something that was not started leaves both flags false, so the next Sync still takes
  // the jump and not the refresh.
  m_flagSubPaused = m_flagSubStarted;
}

void S3DCanvasCompositionTrackController::Resume() {
  // After Stop or a fresh OpenMedia the started flag is false, so a stray Resume sends no
  // StartItem.
  if (m_flagSubStarted) {
    Tell(u"StartItem");
    m_flagSubPaused = false;
  }
}

void S3DCanvasCompositionTrackController::Stop() {
  if (m_pInstance != nullptr) {
    m_pInstance->m_flagPlaying = false;
    m_pInstance->m_flagPaused = false;
    m_pInstance->m_flagPosted = false;
    Tell(u"StopItem");
  }
  m_flagSubStarted = m_flagSubPaused = false;
}

// ---- the picture

void S3DCanvasCompositionTrackController::PrepareTargets() {
  if (m_pInfo == nullptr || (m_size[0] == m_pInfo->m_nScreenWidth && m_size[1] == m_pInfo->m_nScreenHeight)) {
    return;
  }
  // The size is recorded before anything is allocated, so a size that is refused or fails is not
  // tried again on every Draw; m_flagTargets stays false and nothing is drawn until the size
  // changes.
  m_size[0] = m_pInfo->m_nScreenWidth;
  m_size[1] = m_pInfo->m_nScreenHeight;
  m_flagDirty = true;
  m_flagTargets = false;
  for (auto& image : m_colours) {
    image.reset();
  }
  for (auto& image : m_depths) {
    image.reset();
  }
  // Eleven images of the document's size: none past the caps.
  if (!S3DCanvasSerializer::IsImageSizeAllowed(m_size[0], m_size[1])) {
    SSystem::Trace("S3DCanvasCompositionTrackController: a %d x %d sub-composition gets no targets\n", m_size[0],
                   m_size[1]);
    return;
  }
  for (auto& image : m_colours) {
    image = std::make_unique<ZGLImage>();
    if (image->CreateBuffer(m_size[0], m_size[1], kColourFormat, 32, kColourFlags) != 0) {
      // Leaves m_flagTargets false, so a partly built set of images is never rendered into.
      return;
    }
  }
  for (auto& image : m_depths) {
    image = std::make_unique<ZGLImage>();
    if (image->CreateBuffer(m_size[0], m_size[1], kDepthFormat, 32, kDepthFlags) != 0) {
      return;
    }
  }
  m_pInfo->ApplyToScene(&m_scene, m_size);
  // How the nine colour images are shared out: 0 is the picture that Draw hands on, 1 to 5 are the
  // effect targets, 6 and 7 the further targets, and 8 pairs with the second depth image.
  ZGLImageObject* effects[5];
  for (unsigned i = 0; i < 5; ++i) {
    effects[i] = m_colours[1 + i].get();
  }
  ZGLImageObject* further[2] = {m_colours[6].get(), m_colours[7].get()};
  m_scene.SetRenderTargets(effects, 5, nullptr);
  m_scene.SetTargetValues(further, 2);
  m_scene.SetRenderTarget(m_colours[0].get(), m_depths[0].get(), nullptr, m_colours[8].get(), m_depths[1].get());
  m_flagTargets = true;
}

void S3DCanvasCompositionTrackController::Draw(ZGLDrawImageParamList* list) {
  if (m_pInstance == nullptr || (!m_flagKeepVisible && m_flagEnded)) {
    return;
  }
  PrepareTargets();
  if (!m_flagTargets) {
    return;
  }
  if (m_flagDirty) {
    if (m_pContext == nullptr) {
      m_pContext = std::make_unique<S3DRenderContext>();
    }
    // The images must be attached before the clear and detached after the render. The dirty flag
    // falls only then, so later Draws reuse the picture until something marks it dirty again.
    m_pContext->AttachTargetImage(m_colours[0].get(), m_depths[0].get(), nullptr);
    m_pContext->FillClearTarget(m_pInfo->m_rgbBackground, 0);
    m_scene.UpdateAndRender(m_scene.GetCurrentCamera(), m_pContext.get());
    m_pContext->DetachTargetImage();
    m_flagDirty = false;
  }
  ZGLPaintParam param{};
  param.nFlags = paintDelayable | paintSmoothStretch;
  list->AppendImage(&param, m_colours[0].get(), nullptr);
}

}  // namespace ZorvikGL

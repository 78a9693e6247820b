// ZorvikGL::S3DScene: the 3D scene. It owns the root space of the scene
// graph, the static and dynamic collision sets and a physics scene, picks a
// camera and collects the lights of every frame, renders their shadow maps,
// and draws the render classes in order through a render context, with
// layered spaces drawn into images of their own and post-effects applied to
// the picture. A job system lets the spaces of an update or a collection
// run on several threads, all of which share the scene's mutex. Its nested
// classes live in their own pairs: S3DScene::Item (s3d_scene_item.h),
// S3DScene::Space (s3d_scene_space.h), S3DScene::Light
// (s3d_scene_light.h), S3DScene::Camera (s3d_scene_camera.h),
// S3DScene::LocalShader (s3d_scene_local_shader.h), the timers and
// animations (s3d_scene_animation.h, s3d_scene_bezier.h) and the small
// interfaces (s3d_scene_interfaces.h). Frame preparation lives in
// s3d_scene_prepare.cpp, drawing in s3d_scene_render.cpp and the jobs in
// s3d_scene_jobs.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_reference.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_physics_scene.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace SSystem {
class SSharableMutex;
}

namespace ZorvikGL {

class S3DRenderBufferInterface;
class S3DRenderContextInterface;
class S3DCustomShader;
class ZGLImageObject;
struct S3DSceneShadowMapBuffer;
struct S3DSceneViewRecord;

class ZORVIK_API S3DScene : public S3DCollider {
  VKL_DECLARE_RUNTIME_CLASS(S3DScene, S3DCollider)

 public:
  class Item;
  class Space;
  class Light;
  class Camera;
  class LayeredEffector;
  class ItemEventListener;
  class DrawLayerEffector;
  class ResourceTarget;
  class LocalShader;
  class ModelItem;
  class BillboardItem;
  class SoundItem;
  class PhysicsSceneItem;
  class Effector;
  class DepthOfFieldEffector;
  class EmissiveGlowEffector;
  class CurtainEffector;
  struct SpaceInfo;
  class Timer;
  class Animation;
  class RotationBezier;
  class AngleBezier;
  class ZoomBezier;
  class MoveBezier;
  class TransparencyBezier;
  class ColorBezier;
  class LayeredParamBezier;
  // The local transformation, colour and render-state overrides of items
  // and spaces, and the target of the animations.
  using TransformRecord = S3DSceneItemParameter;
  using ViewRecord = S3DSceneViewRecord;

  // Render classes of items (the drawn ones are 6 to 20 in this order).
  enum : int32_t {
    classCamera = 0,
    classLight = 1,
    classPrerender = 2,
    classPrerender2 = 3,
    classPrerenderFrame = 4,
    classBeginFrame = 5,
    classBackscape = 6,
    classScape = 7,
    classField = 8,
    classStaticItem1 = 9,
    classStaticItem2 = 10,
    classDynamicItem1 = 11,
    classDynamicItem2 = 12,
    classDynamicItem3 = 13,
    classEffectItem = 14,
    classLayeredSpace = 15,
    classLayered1 = 16,
    classLayered2 = 17,
    classEffect1 = 18,
    classEffect2 = 19,
    classEffect3 = 20,
    classEndFrame = 21,
    classCount = 22,
  };
  // Render pass kinds.
  enum : int32_t { passNormal = 0, passShadowMap = 1, passCubeCapture = 2 };
  // Class masks of the collision sets.
  static constexpr uint32_t kStaticClasses = 0x700;
  static constexpr uint32_t kDynamicClasses = 0x1FF800;

  // The projection screen: centre, screen distance, zoom, pixel aspect and
  // the z range.
  struct ScreenParameter {
    float fpCenterX = 320.0f;
    float fpCenterY = 240.0f;
    float fpScreenZ = 1000.0f;
    float fpZoom = 1.0f;
    float fpPixelAspect = 1.0f;
    float fpNear = 10.0f;
    float fpFar = 10000.0f;
  };

  // Work on a space that the scene's jobs may run on another thread.
  using JobProc = void (*)(S3DScene* scene, Space* space, int32_t a, int32_t b, int32_t c);
  // A count of jobs with an event set while it is 0.
  using WaitGroup = S3DScenePendingCounter;

  S3DScene();
  ~S3DScene() override;
  S3DScene(const S3DScene&) = delete;
  S3DScene& operator=(const S3DScene&) = delete;

  // ---- the scene as one collider: static, dynamic and physics sets
  bool GetBoundingSphere(S3DVector& centre, double& radius) override;
  bool IsColliding(const S3DVector& point, float radius, S3DCollisionQuery& query) override;
  bool FindContact(const S3DVector& point, float radius, S3DCollisionQuery& query) override;
  bool SweepSphere(const S3DVector& start, const S3DVector& end, float radius, S3DCollisionQuery& query) override;

  // A new mode forgets the shadow filter; the mode goes to the contexts and
  // the graph. The first non-zero result of the three contexts.
  virtual int SetRenderMode(int mode);
  int GetRenderMode() const { return m_nRenderMode; }

  virtual void GetScreenParameter(ScreenParameter* out) { *out = m_screen; }
  virtual void GetCurrentScreenParameter(ScreenParameter* out) { *out = m_screenCurrent; }
  // 0, or 3 for a view key (the base keeps no per-view screens).
  virtual int GetViewScreenParameter(ScreenParameter* out, const void* viewKey);
  virtual void SetScreenParameter(const ScreenParameter* screen);
  virtual void SetStereoParameters(double parallax, double focusRate, double screenDelta);
  virtual void SetViewRecords(const ViewRecord* first, const ViewRecord* second);
  // The eye record (view 0 or 1) that the stereo values give for a screen
  // at distance screenZ.
  static void BuildStereoViewRecord(int view, double parallax, double focusRate, double screenDelta, double screenZ,
                                    ViewRecord& out);

  // PrepareFrame, then (when it gives 0) Render and EndFrame; PrepareFrame's
  // result.
  virtual int UpdateAndRender(Camera* camera, S3DRenderContextInterface* context);
  // Flags: 0x1 no shadow maps. 1 without any camera.
  virtual int PrepareFrame(Camera* camera, int flags, void* reserved);
  virtual int EndFrame();
  // view −1 plain, 0 and 1 the stereo eyes; a null context: the scene's
  // own context and targets.
  virtual int Render(S3DRenderContextInterface* context, int view);

  // Under the frame lock: forgets camera as current and listener camera.
  virtual int RemoveCamera(Camera* camera);
  virtual void SetCurrentCamera(Camera* camera);
  void SetListenerCamera(Camera* camera);
  Camera* GetCurrentCamera() const;
  Camera* GetListenerCamera() const;

  // Called once after a space's animations ran. Nothing here.
  virtual void NotifyChanged();
  // The frame lock: here the engine-wide mutex (wait result, 0, the calling
  // thread's lock count).
  virtual int WaitFrameLock(int64_t milliseconds);
  virtual int ReleaseFrameLock();
  virtual int GetFrameLockCount();
  // The mutex the frame holds (here the engine-wide one).
  virtual SSystem::SSharableMutex* GetSharedMutex();
  // The frame lock of scene, or the engine-wide mutex without one: the
  // lock operations of items and spaces.
  static int WaitFrameLock(S3DScene* scene, int64_t milliseconds);
  static int ReleaseFrameLock(S3DScene* scene);
  static int GetFrameLockCount(S3DScene* scene);
  // A count that moves on whenever an item or a space joins or leaves a
  // space, a space ends, or a composition is handed its scene: the scene
  // an item or a space is found in holds while the count stays.
  static uint64_t GetAttachmentStamp();
  static void NoteAttachmentChange();

  // ---- owner's settings
  // The contexts the scene draws through when Render gets none, post-
  // processes in and copies with (not owned).
  void SetRenderContexts(S3DRenderContextInterface* own, S3DRenderContextInterface* post,
                         S3DRenderContextInterface* copy);
  // Null post-process source or z-buffer: the target's.
  void SetRenderTarget(ZGLImageObject* target, ZGLImageObject* zBuffer, void* reserved, ZGLImageObject* postSource,
                       ZGLImageObject* postZBuffer);
  void SetRenderTargets(ZGLImageObject* const* images, unsigned count, ZGLImageObject* const* alternatives);
  // Images of further targets that the post-process stage may read.
  void SetTargetValues(ZGLImageObject* const* images, unsigned count);
  // The second eye's target and post-process image (null: none).
  void SetSecondEyeTarget(ZGLImageObject* target, ZGLImageObject* postImage);
  S3DRenderContextInterface* GetRenderContext() const { return m_pContext; }
  ZGLImageObject* GetTarget() const { return m_pTarget; }
  ZGLImageObject* GetZBuffer() const { return m_pZBuffer; }
  ZGLImageObject* GetSecondEyeTarget() const { return m_pSecondTarget; }
  const std::vector<ZGLImageObject*>& GetExtraTargets() const { return m_extraTargets; }
  const std::vector<ZGLImageObject*>& GetRenderTargetList() const { return m_renderTargets; }
  const std::vector<ZGLImageObject*>& GetTargetValues() const { return m_targetValues; }
  // The images of the post-process stage.
  void SetPostProcessImages(ZGLImageObject* image, ZGLImageObject* workBuffer, ZGLImageObject* depth);
  // Effectors applied after the layered spaces (A) and after class 19 (B).
  void AddEffectorA(DrawLayerEffector* effector) { m_registryA.push_back(effector); }
  void AddEffectorB(DrawLayerEffector* effector) { m_registryB.push_back(effector); }
  // This frame's post-process effectors (A) and those after class 19 (B),
  // sorted by layer order: effector goes after every entry of an equal
  // order. Frame preparation refills both from the registries; items add
  // theirs during the preparation passes, from any collection thread.
  void InsertFrameEffectorA(DrawLayerEffector* effector);
  void InsertFrameEffectorB(DrawLayerEffector* effector);
  const std::vector<DrawLayerEffector*>& GetFrameEffectorsA() const { return m_sortedA; }
  const std::vector<DrawLayerEffector*>& GetFrameEffectorsB() const { return m_sortedB; }
  void SetLayeredEffector(int renderClass, LayeredEffector* effector);

  // ---- per-frame entry points
  void UpdateScene(uint32_t elapsedMs);
  void CollectSpace(Space* space, bool visible);
  void PrepareClassPass(int renderClass);
  void PrepareClassIfPresent(Space* space, int renderClass);
  void CollisionStep();
  void SetViewCamera(Camera* camera);
  void DrawClass(S3DRenderContextInterface* context, Space* space, int renderClass, int a, int b,
                 uint32_t stateOverrides);
  void DrawLayeredSpace(S3DRenderContextInterface* context, Space* space, int a, int b, uint32_t stateOverrides);
  void DrawLayeredSpaces(S3DRenderContextInterface* context, int a, int b, uint32_t stateOverrides);
  void RenderPasses(S3DRenderContextInterface* context, Camera* camera, bool clear, int a, int b, uint64_t mask);
  void SetContextLights(S3DRenderContextInterface* context);
  void ApplyFogAndEnvironment(S3DRenderContextInterface* context, bool noEnvironment);
  void CaptureEnvironment(ZGLImageObject* cube, ZGLImageObject* depth, const S3DVector& position, int a, int b,
                          uint32_t maskLow, uint32_t maskHigh);
  // A unit ray through the screen point (x, y) of the current screen, seen
  // from camera (or from the origin along +z without one).
  void GetScreenRay(S3DVector* outDirection, S3DVector* outOrigin, const double* screenXY, Camera* camera);
  // A view-space point on the current screen: k = zoom × screen z / depth
  // (the zoom alone for a parallel projection, screen z 0); the scale (k /
  // aspect, k) and the point (x k / aspect + centre x, y k + centre y).
  void ProjectPoint(double outScreen[2], double outScale[2], const S3DVector& viewPoint) const;

  // ---- jobs
  // Takes the shared mutex and counts a parallel update.
  void BeginUpdate();
  // Runs what is queued, waits for every job (also jobs queued by jobs),
  // then releases the mutex.
  void EndUpdate();
  // Runs procedure on space with the three arguments as a job, counted in
  // group when given; at once on this thread when the queue already holds
  // as many jobs as there may be workers.
  void QueueJob(Space* space, JobProc procedure, int32_t a, int32_t b, int32_t c, WaitGroup* group = nullptr);
  void RunQueuedJobs();
  WaitGroup* AllocWaitGroup();
  // Helps with the group's jobs until none is left, then frees it.
  void WaitAndFreeGroup(WaitGroup* group);
  // A scene update context: until EndUpdateContext, the jobs that the
  // calling thread queues, and the jobs that those queue in turn, count in
  // the group returned. EndUpdateContext helps with them until none is
  // left and frees the group. Contexts nest; the innermost ends first.
  WaitGroup* BeginUpdateContext();
  void EndUpdateContext(WaitGroup* group);
  // Whether an update runs with jobs (a nesting count above 0).
  bool IsParallelUpdate() const { return m_nParallelUpdate.load(std::memory_order_relaxed) > 0; }
  unsigned GetWorkerLimit() const { return m_nWorkerLimit; }
  void SetWorkerLimit(unsigned limit) { m_nWorkerLimit = limit; }
  // How many worker threads have been started since construction.
  unsigned GetStartedWorkerCount() const { return m_nStartedWorkers.load(std::memory_order_relaxed); }

  // The distance tests of items and spaces hidden near or far: the
  // translation of the buffer's current transformation, seen from the view,
  // at or nearer than the near visibility distance, or at or farther than
  // the far one. Both false when the buffer gives no transformation.
  bool IsNearHidden(S3DRenderBufferInterface* buffer) const;
  bool IsFarHidden(S3DRenderBufferInterface* buffer) const;

  // The render class being prepared or drawn (21 between frames).
  int32_t GetCurrentRenderClass() const { return m_nCurrentClass; }
  void SetCurrentRenderClass(int32_t renderClass) { m_nCurrentClass = renderClass; }
  int32_t GetPassKind() const { return m_nPassKind; }
  // For code that draws the scene's items in a pass of its own making.
  void SetPassKind(int32_t kind) { m_nPassKind = kind; }
  // The 4 × 4 perspective matrix (row after row) of the view being drawn.
  const float* GetCurrentPerspective() const { return m_perspective; }
  int32_t GetCurrentView() const { return m_nCurrentView; }

  Space& GetRootSpace() { return *m_pRoot; }
  S3DCollision& GetStaticCollision() { return m_collisionStatic; }
  S3DCollision& GetDynamicCollision() { return m_collisionDynamic; }
  S3DPhysicsScene& GetPhysicsScene() { return m_physics; }
  Camera* GetCollectedCamera() const { return m_pCollectedCamera; }
  // The camera of the view set last (SetViewCamera), or null.
  Item* GetRenderCamera() const { return m_pRenderCamera; }
  const std::vector<Light*>& GetLights() const { return m_lights; }
  const std::vector<S3DLightEntry>& GetLightEntries() const { return m_lightEntries; }
  const std::vector<int>& GetShadowLights() const { return m_shadowLights; }
  const std::vector<Space*>& GetLayeredSpaces() const { return m_layeredSpaces; }
  double GetLightLevel() const { return m_dLightLevel; }
  unsigned GetPhysicsStepCount() const { return m_nPhysicsSteps; }
  float GetPhysicsTime() const { return m_fpPhysicsTime; }
  S3DCustomShader* GetShadowFilter() const { return m_pShadowFilter; }
  bool IsShadowFilterUnavailable() const { return m_flagFilterUnavailable; }

  // The view of the frame: world-to-view rotation, the eye seen from the
  // view, the camera's orientation (the inverse view rotation), the eye in
  // the world, and the offset of the view's origin that every view-relative
  // item and space is moved by.
  S3DMatrix m_matView;
  S3DVector m_vViewEye;
  S3DMatrix m_matCameraOrientation;
  S3DVector m_vEyePoint;
  S3DVector m_vViewOrigin;
  S3DVector m_vTargetPoint;
  S3DVector m_vUpVector;
  bool m_flagCameraRelative = false;
  double m_dNearVisibility = 300.0;
  double m_dFarVisibility = 5000.0;
  std::atomic<int32_t> m_nParallelUpdate{0};

  // Render defaults.
  int32_t m_nDefaultShading = 4;
  bool m_flagClearWithBackground = false;
  uint32_t m_rgbBackground = 0;
  bool m_flagFog = false;
  uint32_t m_rgbFog = 0;
  double m_dFogNear = 0.0;
  double m_dFogFar = 10000.0;
  ZGLImageObject* m_pEnvironmentImage = nullptr;
  uint32_t m_flagsEnvironment = 0;
  S3DFloatMatrix m_matEnvironment;
  bool m_flagCubeCapture = false;
  bool m_flagCaptureRequested = false;
  bool m_flagCaptureOnRequest = false;
  S3DVector m_vCapturePosition{0.0, 0.0, 0.0};
  int32_t m_nCaptureA = 0x4000000;
  int32_t m_nCaptureB = 0;
  uint32_t m_maskCaptureLow = 0x7C0;
  uint32_t m_maskCaptureHigh = 0;
  ZGLImageObject* m_pCubeImage = nullptr;
  ZGLImageObject* m_pCubeDepth = nullptr;
  int32_t m_frontEnvironment[classCount] = {};
  int32_t m_backEnvironment[classCount] = {};
  uint32_t m_rgbOffsetBorder = 0;
  float m_fpOffsetBorder[2] = {0.0f, 0.0f};
  double m_dLightScale = 1.0;
  double m_dAmbientScale = 1.0;
  uint32_t m_nBufferSizeFlags = 0x10000;
  uint32_t m_requirementBits = 0;
  bool m_flagPhysicsPaused = false;
  bool m_flagStaticDirty = true;

 protected:
  // The 5 × 5 shadow filter of the device behind context: the device's
  // built-in one where the device runs compute programs, else null.
  virtual S3DCustomShader* FindShadowFilter(S3DRenderContextInterface* context);

 private:
  struct Job;
  struct PostState;

  bool GetViewDistance(S3DRenderBufferInterface* buffer, double& distance) const;
  // Jobs.
  void StartWorker();
  static void WorkerProc(void* scene);
  bool TakeJob(WaitGroup* preferred, Job*& job);
  void RunJob(Job* job);
  static void AddToGroup(WaitGroup* group);
  static void LeaveGroup(WaitGroup* group);
  // Frame preparation.
  void SortEffectors();
  void CollectItems(Space* space, bool visible, uint32_t& flags, uint32_t& classes);
  void UpdateLightLevel(Light* light, const S3DMatrix& matrix, const S3DVector& position,
                        const S3DLightEntry& entry);
  void PrepareLightEntries(int flags);
  unsigned BuildShadowMaps(Light* light, const S3DLightEntry& entry, unsigned slicesLeft);
  // The light's layered colour and depth images (and the filtered maps
  // while the filter is not known to be missing) of layers layers.
  void MakeShadowImages(S3DSceneShadowMapBuffer& buffer, unsigned layers, bool onDevice);
  // Runs the device's 5 × 5 filter over the depth layers into the filtered maps.
  void FilterShadowMaps(S3DRenderContextInterface* context, S3DSceneShadowMapBuffer& buffer);
  int SetupShadowSlice(S3DRenderContextInterface* context, S3DShadowMapInfo& projection,
                       S3DSceneShadowMapBuffer& buffer, const S3DLightEntry& entry, unsigned slice,
                       const int size[2], const S3DVector& target, const S3DVector& eye);
  void StepPhysics();
  // Rendering.
  S3DRenderContextInterface* BeginRenderContext(S3DRenderContextInterface* context, int& view);
  void SelectViewRecord(int view, ViewRecord& record);
  void SetupProjection(S3DRenderContextInterface* context, const ViewRecord& record);
  void SetupCamera(S3DRenderContextInterface* context, int view, const ViewRecord& record);
  uint32_t CollectRequirements();
  void SetEnvironmentSources(S3DRenderContextInterface* context, ZGLImageObject* frame, ZGLImageObject* depth,
                             int front, int back);
  S3DRenderContextInterface* SelectPostContext(PostState& state, S3DRenderContextInterface* context);
  void ApplyEffectors(S3DRenderContextInterface* context, S3DRenderContextInterface* post,
                      const std::vector<DrawLayerEffector*>& list, PostState& state, uint32_t requirements);
  void PostProcess(S3DRenderContextInterface* context, PostState& state);
  void DrawLayeredClass(S3DRenderContextInterface* context, S3DRenderContextInterface* post, PostState& state,
                        int renderClass);
  void BringIntoPostImage(S3DRenderContextInterface* post, PostState& state);
  void ClearContextEnvironment(S3DRenderContextInterface* context);

  // Update timing.
  SSystem::SStopwatch m_swUpdate;
  double m_dLastUpdateMs = 0.0;
  bool m_flagUpdating = false;
  // Jobs.
  SSystem::SCriticalSection m_csJobs;
  std::vector<std::unique_ptr<WaitGroup>> m_groupStore;
  std::vector<WaitGroup*> m_freeGroups;
  std::vector<std::unique_ptr<Job>> m_jobStore;
  std::vector<Job*> m_freeJobs;
  std::vector<Job*> m_queue;
  WaitGroup m_pending;
  int32_t m_nRunningWorkers = 0;
  SSystem::SSignalEvent m_evWorkersIdle;
  unsigned m_nWorkerLimit = 0;
  std::atomic<unsigned> m_nStartedWorkers{0};
  // Collision and physics.
  bool m_flagCollisionDone = false;
  S3DCollision m_collisionStatic;
  S3DCollision m_collisionDynamic;
  S3DPhysicsScene m_physics;
  float m_fpPhysicsParams[2] = {0.0001f, 0.001f};
  float m_fpPhysicsTime = 0.0f;
  SSystem::SStopwatch m_swPhysics;
  double m_dLongestStepMs = 0.0;
  double m_dTotalStepMs = 0.0;
  unsigned m_nPhysicsSteps = 0;
  // Rendering.
  S3DRenderContextInterface* m_pContext = nullptr;
  S3DRenderContextInterface* m_pPostContext = nullptr;
  S3DRenderContextInterface* m_pCopyContext = nullptr;
  int32_t m_nRenderMode = 0;
  SSystem::SCriticalSection m_csRender;
  ZGLImageObject* m_pTarget = nullptr;
  ZGLImageObject* m_pPostSource = nullptr;
  ZGLImageObject* m_pZBuffer = nullptr;
  ZGLImageObject* m_pPostZBuffer = nullptr;
  ZGLImageRect m_rectTarget{};
  ZGLImageRect m_rectLastView{};
  std::vector<ZGLImageObject*> m_renderTargets;
  std::vector<ZGLImageObject*> m_extraTargets;
  std::vector<ZGLImageObject*> m_targetValues;
  ZGLImageObject* m_pPostImage = nullptr;
  ZGLImageObject* m_pWorkBuffer2 = nullptr;
  ZGLImageObject* m_pPostDepth = nullptr;
  uint32_t m_maskRequirements = 0;
  ZGLImageObject* m_pSecondTarget = nullptr;
  ZGLImageObject* m_pSecondPostImage = nullptr;
  // Stereo.
  double m_dParallax = 0.0;
  double m_dFocusRate = 1.0;
  double m_dScreenDelta = 0.0;
  bool m_flagExplicitViews = false;
  std::unique_ptr<ViewRecord[]> m_viewRecords;
  // Effectors.
  std::vector<DrawLayerEffector*> m_registryA;
  std::vector<DrawLayerEffector*> m_registryB;
  std::vector<DrawLayerEffector*> m_sortedA;
  std::vector<DrawLayerEffector*> m_sortedB;
  SSystem::SSmartReference<LayeredEffector> m_layered[2];
  SSystem::SCriticalSection m_csLightCamera;
  // Screen.
  ScreenParameter m_screen;
  ScreenParameter m_screenCurrent;
  // The graph.
  std::unique_ptr<Space> m_pRoot;
  // Frame results.
  Camera* m_pCollectedCamera = nullptr;
  std::vector<S3DLightEntry> m_lightEntries;
  std::vector<Light*> m_lights;
  std::vector<int> m_shadowLights;
  double m_dLightLevel = 0.0;
  double m_dPreviousLightLevel = 0.0;
  S3DCustomShader* m_pShadowFilter = nullptr;
  bool m_flagFilterUnavailable = false;
  // Cameras.
  SSystem::SSmartReference<Camera> m_refCurrentCamera;
  SSystem::SSmartReference<Camera> m_refListenerCamera;
  Item* m_pRenderCamera = nullptr;
  S3DMatrix m_matParent;
  float m_perspective[16] = {};
  std::vector<Space*> m_layeredSpaces;
  int32_t m_nPassKind = passNormal;
  int32_t m_nCurrentView = -1;
  int32_t m_nCurrentClass = classEndFrame;
  uint32_t m_maskCollisionClass = 0;
};

// The layer effect of classes 16 and 17: advanced every update and applied
// to the picture of its class.
class ZORVIK_API S3DScene::LayeredEffector : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(LayeredEffector, SSystem::SObject)

 public:
  virtual void Update(S3DScene* scene, uint32_t elapsedMs) = 0;
  virtual void Apply(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                     unsigned layerCount, ZGLImageObject* depth) = 0;
};

}  // namespace ZorvikGL

// ZorvikGL::S3DScene: the 3D scene, as far as the items and spaces of its
// graph reach it: the frame lock that code outside the frame takes around
// changes, the change notification of animated spaces, the camera and
// visibility data that view-relative and distance-hidden items draw with,
// the render class being drawn, and the hand-over of child-space work to
// the scene's jobs. Its nested classes live in their own pairs:
// S3DScene::Item (s3d_scene_item.h), S3DScene::Space (s3d_scene_space.h),
// S3DScene::LocalShader (s3d_scene_local_shader.h), the timers and
// animations (s3d_scene_animation.h, s3d_scene_bezier.h) and the small
// interfaces (s3d_scene_interfaces.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class S3DRenderBufferInterface;

class ZORVIK_API S3DScene : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DScene, SSystem::SObject)

 public:
  class Item;
  class Space;
  class ItemEventListener;
  class DrawLayerEffector;
  class ResourceTarget;
  class LocalShader;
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

  // Work on a space that the scene's jobs may run on another thread.
  using JobProc = void (*)(S3DScene* scene, Space* space, int32_t a, int32_t b, int32_t c);

  S3DScene();
  ~S3DScene() override;
  S3DScene(const S3DScene&) = delete;
  S3DScene& operator=(const S3DScene&) = delete;

  // Called once after a space's animations ran. Nothing here.
  virtual void NotifyChanged();
  // The frame lock: here the engine-wide mutex (wait result, 0, the calling
  // thread's lock count).
  virtual int WaitFrameLock(int64_t milliseconds);
  virtual int ReleaseFrameLock();
  virtual int GetFrameLockCount();
  // The frame lock of scene, or the engine-wide mutex without one: the
  // lock operations of items and spaces.
  static int WaitFrameLock(S3DScene* scene, int64_t milliseconds);
  static int ReleaseFrameLock(S3DScene* scene);
  static int GetFrameLockCount(S3DScene* scene);

  // Whether an update runs with jobs (a nesting count above 0).
  bool IsParallelUpdate() const { return m_nParallelUpdate.load(std::memory_order_relaxed) > 0; }
  // Runs procedure on space with the three arguments as a job of the
  // update. Without workers (this base has none) the job runs at once on
  // the calling thread, as it does whenever the queue is full.
  void QueueJob(Space* space, JobProc procedure, int32_t a, int32_t b, int32_t c);

  // The distance tests of items and spaces hidden near or far: the
  // translation of the buffer's current transformation, seen from the view,
  // at or nearer than the near visibility distance, or at or farther than
  // the far one. Both false when the buffer gives no transformation.
  bool IsNearHidden(S3DRenderBufferInterface* buffer) const;
  bool IsFarHidden(S3DRenderBufferInterface* buffer) const;

  // The render class being prepared or drawn (21 between frames).
  int32_t GetCurrentRenderClass() const { return m_nCurrentClass; }
  void SetCurrentRenderClass(int32_t renderClass) { m_nCurrentClass = renderClass; }

  // The view of the frame: world-to-view rotation, the eye seen from the
  // view, the camera's orientation (the inverse view rotation), the eye in
  // the world, and the offset of the view's origin that every view-relative
  // item and space is moved by.
  S3DMatrix m_matView;
  S3DVector m_vViewEye;
  S3DMatrix m_matCameraOrientation;
  S3DVector m_vEyePoint;
  S3DVector m_vViewOrigin;
  double m_dNearVisibility = 300.0;
  double m_dFarVisibility = 5000.0;
  std::atomic<int32_t> m_nParallelUpdate{0};

 private:
  bool GetViewDistance(S3DRenderBufferInterface* buffer, double& distance) const;

  int32_t m_nCurrentClass = classEndFrame;
};

}  // namespace ZorvikGL

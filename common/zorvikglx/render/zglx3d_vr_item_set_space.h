// ZorvikGL::S3DVRItemSetSpace: the space carrying a VR user's hand-held
// items. A camera-relative space (it keeps the tag "rel_camera_space" and
// is made by class name only) that sits at the tracking origin: where the
// camera stood before a head-mounted display's pose was applied, as its
// "camera_hmd_position" controller authored it, with that controller's
// floor and level modes. It owns two controller model items (the hands),
// each with a hand controller attached.
//
// Bound to a dynamic camera it adds a "camera_passive_relation" controller
// to the camera's list, which places the space right after the controllers
// before it (the head-mounted display's) in the same frame; binding another
// camera takes it off the first one. The host binds the producers (of the
// space, the hands' models and controllers) and the hands' device indices
// and role slots.
#pragma once

#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relation_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_space.h"
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"
#include "common/zorvikglx/render/zglx3d_vr_hand_controller.h"

namespace ZorvikGL {

class ZGLVRViewProducer;

class ZORVIK_API S3DVRItemSetSpace : public S3DCameraRelativeSpace {
  VKL_DECLARE_RUNTIME_CLASS(S3DVRItemSetSpace, S3DCameraRelativeSpace)

 public:
  static constexpr unsigned kHands = 2;

  S3DVRItemSetSpace();
  ~S3DVRItemSetSpace() override;
  static VKLObject* CreateObject();

  ZGLVRViewProducer* GetProducer() const { return m_pProducer; }
  // The producer whose origin tells the floor height (null: standing).
  void SetProducer(ZGLVRViewProducer* producer) { m_pProducer = producer; }
  S3DVRControllerModelSerializer& GetControllerModel(unsigned hand) { return m_models[hand % kHands]; }
  S3DVRHandController& GetHandController(unsigned hand) { return *m_pHands[hand % kHands]; }
  S3DCameraRelationController* GetRelationController() const { return m_refRelation.Get(); }

  // As the base, then the relation controller moves to camera when it is a
  // dynamic camera (none stays on the camera before).
  void SetReferenceCamera(S3DScene::Camera* camera, const char16_t* name, bool modifiedCameraSpace) override;
  // For a dynamic camera with a head-mounted display controller: the view
  // from the controller's authored pose (the camera's current pose before
  // its first frame), lowered to the floor and levelled by its modes, in
  // the camera's parent space. Otherwise as the base.
  void ComputeCameraView(S3DMatrix& view, S3DVector& position, S3DScene::Camera* camera) override;

 private:
  void DropRelationController();

  ZGLVRViewProducer* m_pProducer = nullptr;
  SSystem::SSmartReference<S3DCameraRelationController> m_refRelation;
  S3DVRControllerModelSerializer m_models[kHands];
  S3DVRHandController* m_pHands[kHands];
};

}  // namespace ZorvikGL

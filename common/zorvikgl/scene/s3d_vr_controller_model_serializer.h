// ZorvikGL::S3DVRControllerModelSerializer: the item of tag
// "vr_controller_model", the visible form of one tracked hand controller.
// Every frame it reads the device's pose from its VR view producer; while
// the device is tracked (rotation and position) and its role slot reports
// it connected and shown, it draws the item's own model (the model
// parameter) or else the render model the producer gives for the device,
// scaled by the producer's model scale, and then a pointer ray: one thin
// triangle from the controller's pointer tip along its direction, whose
// length the hand controller sets to the first sprite it hits.
//
// It is a model item (the model parameters apply) that takes part in the
// per-frame update, drawn in render class 19 at priority 12. The producer,
// the device index, the role slot and the ray switch are the owner's to set
// (the VR item-set space, a host); the render model belongs to the
// producer and is never deleted here.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class ZORVIK_API S3DVRControllerModelSerializer : public S3DSceneComposer::ModelSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DVRControllerModelSerializer, S3DSceneComposer::ModelSerializer)

 public:
  // Shape and colour of the ray: width, maximum length, minimum length,
  // start offset, colour (0xAARRGGBB), direction and width axis.
  using PointerParameters = S3DVRPointerParameters;
  using POINTER_RAY = S3DVRPointerParameters;
  // The material flags of the ray's surface.
  static constexpr uint64_t kRaySurfaceFlags = 0x240000;

  S3DVRControllerModelSerializer();
  ~S3DVRControllerModelSerializer() override;
  // The creation function of the "vr_controller_model" tag.
  static VKLObject* CreateObject();

  ZGLVRViewProducer* GetProducer() const { return m_pProducer; }
  void SetProducer(ZGLVRViewProducer* producer) { m_pProducer = producer; }
  int32_t GetDeviceIndex() const { return m_nDeviceIndex; }
  void SetDeviceIndex(int32_t index) { m_nDeviceIndex = index; }
  int32_t GetRoleSlot() const { return m_nRoleSlot; }
  void SetRoleSlot(int32_t slot) { m_nRoleSlot = slot; }
  bool IsDrawRay() const { return m_bDrawRay; }
  void SetDrawRay(bool draw) { m_bDrawRay = draw; }
  bool IsShown() const { return m_bShown; }
  ZGLVRViewProducer::RenderModel* GetRenderModel() const { return m_pRenderModel; }
  float GetRayLength() const { return m_fpRayLength; }
  void SetRayLength(float length) { m_fpRayLength = length; }
  const POINTER_RAY& GetRay() const { return m_ray; }
  void SetRay(const POINTER_RAY& ray) { m_ray = ray; }
  const S3DFloatMatrix& GetTipRotation() const { return m_matTipRotation; }
  const float* GetTipPosition() const { return m_tipPosition; }

  // The controllers' update, then the device's pose, state and components.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // The controller (own model, else the producer's render model) and its
  // ray while shown; the controllers' draw hook in every case.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

 private:
  void ReadDevice();
  void RenderProducerModel(S3DScene* scene, S3DRenderContextInterface* context, int a, int b);
  void DrawRay(S3DRenderContextInterface* context);

  ZGLVRViewProducer* m_pProducer = nullptr;
  int32_t m_nDeviceIndex = 0;
  int32_t m_nRoleSlot = 0;
  bool m_bShown = false;
  ZGLVRViewProducer::RenderModel* m_pRenderModel = nullptr;
  bool m_bDrawRay = false;
  float m_fpRayLength = 5.0f;
  POINTER_RAY m_ray = S3DVRPointerParameters::DefaultParameters();
  S3DFloatMatrix m_matTipRotation;
  float m_tipPosition[3] = {0.0f, 0.0f, 0.0f};
  S3DMaterial m_rayMaterial;
};

}  // namespace ZorvikGL

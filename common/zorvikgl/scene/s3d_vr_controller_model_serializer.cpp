// ZorvikGL::S3DVRControllerModelSerializer: a tracked hand controller and
// its pointer ray.
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace ZorvikGL {

namespace {

// Used for positions and normals alike; the fourth component is always zero.
S3DVertexPosition Vertex(const S3DFloatVector& v) { return {v.x, v.y, v.z, 0.0f}; }

// The result lies exactly length units away only if direction has unit length. A negative length
// steps the opposite way, which DrawRay uses for the second base corner.
S3DFloatVector Along(const S3DFloatVector& from, const S3DFloatVector& direction, float length) {
  return {from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length};
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DVRControllerModelSerializer, "ZorvikGL::S3DVRControllerModelSerializer",
                               &S3DSceneComposer::ModelSerializer::m_RuntimeClass,
                               &S3DVRControllerModelSerializer::CreateObject)

S3DVRControllerModelSerializer::S3DVRControllerModelSerializer()
    : ModelSerializer(u"vr_controller_model", &kModelTable) {
  m_flags |= flagUpdate;
  m_nRenderClass = S3DScene::classEffect2;
  m_nRenderPriority = 12;
  // Gives the ray a defined orientation until ReadDevice receives a tip pose with a valid
  // rotation.
  m_matTipRotation.SetIdentity();
}

S3DVRControllerModelSerializer::~S3DVRControllerModelSerializer() = default;

VKLObject* S3DVRControllerModelSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DVRControllerModelSerializer);
}

// Device state is polled here, after the base update, and kept in members; Render and DrawRay then
// work from that stored visibility and tip pose.
void S3DVRControllerModelSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  ModelSerializer::Update(scene, elapsedMs);
  ReadDevice();
}

// Starts from hidden and shows the controller only once every tracking test has passed. The render
// model and tip pose are not reset, so they keep their last values whenever a read stops early.
void S3DVRControllerModelSerializer::ReadDevice() {
  m_bShown = false;
  if (m_pProducer == nullptr) {
    return;
  }
  constexpr uint32_t tracked = S3DVRPose::rotationValid | S3DVRPose::positionValid;
  S3DVRPose pose;
  const bool deviceIndexKnown = m_nDeviceIndex >= 0;
  // The order matters: the index test short-circuits, so a negative index is never cast to
  // unsigned. Both pose bits must be set; rotation alone gives a masked value different from
  // tracked and leaves the item hidden. The pose is looked up by device index, the connection
  // state by role slot.
  if (!deviceIndexKnown ||
      (m_pProducer->GetDevicePose(pose, static_cast<unsigned>(m_nDeviceIndex)).flagsStatus & tracked) != tracked ||
      (m_pProducer->GetDeviceState(m_nRoleSlot).flags & ZGLVRViewProducer::DeviceState::connected) == 0) {
    return;
  }
  m_bShown = true;
  ZGLVRViewProducer::DEVICE_COMPONENTS components;
  // A nonzero result leaves the controller shown with the model and tip pose of an earlier read.
  if (m_pProducer->GetDeviceComponents(components, m_nRoleSlot) != 0) {
    return;
  }
  if (components.modelAvailable == 1) {
    m_pRenderModel = components.renderModel;
    if ((components.modelFlags & ZGLVRViewProducer::DEVICE_COMPONENTS::modelShow) == 0) {
      m_bShown = false;
    }
  }
  const S3DVRPose& tip = components.tipPose;
  // Rotation and position are taken over independently, so a pose with just one valid part updates
  // that part and keeps the other.
  if ((tip.flagsStatus & S3DVRPose::rotationValid) != 0) {
    m_matTipRotation = tip.GetRotation();
  }
  if ((tip.flagsStatus & S3DVRPose::positionValid) != 0) {
    std::copy(tip.position, tip.position + 3, m_tipPosition);
  }
}

// An own model takes precedence over the producer's. While hidden, neither model nor ray is drawn,
// but the plain item rendering still runs.
int S3DVRControllerModelSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  if (!m_bShown) {
    return S3DScene::Item::Render(scene, context, a, b);
  }
  int result = 0;
  if (m_pModel != nullptr) {
    result = ModelSerializer::Render(scene, context, a, b);
  } else {
    RenderProducerModel(scene, context, a, b);
    result = S3DScene::Item::Render(scene, context, a, b);
  }
  if (m_bDrawRay && context != nullptr) {
    DrawRay(context);
  }
  return result;
}

void S3DVRControllerModelSerializer::RenderProducerModel(S3DScene* scene, S3DRenderContextInterface* context, int a,
                                                         int b) {
  // Tested before any render state or transformation is touched, so returning here leaves the
  // context's transformation stack as it was.
  if (m_pRenderModel == nullptr || context == nullptr || !m_pRenderModel->IsReady(context, 0.5, 1.0)) {
    return;
  }
  const double scale = m_pProducer != nullptr ? m_pProducer->GetModelScale() : 1.0;
  SetRenderState(scene, context);
  context->PushTransformation();
  // A diagonal matrix with no translation scales evenly about the model's origin: at scale 2, a
  // point at x = 3 lands at x = 6.
  context->AddMatrixTransformation(S3DMatrix{scale, 0, 0, 0, scale, 0, 0, 0, scale}, S3DVector{0, 0, 0}, nullptr, 0);
  m_pRenderModel->Render(context, static_cast<uint32_t>(a) | m_flagsExtraRender[0],
                         static_cast<uint32_t>(b) | m_flagsExtraRender[1], 0, -1, 0, 0, 0);
  context->PopTransformation();
  context->PopTransformation();
}

// One triangle: its point at the end of the ray, its base across the start.
void S3DVRControllerModelSerializer::DrawRay(S3DRenderContextInterface* context) {
  S3DSurfaceAttribute surface;
  surface.flagsShading = kRaySurfaceFlags;
  // Inverts the colour's top byte into a grey: 0xFF gives 0, while 0x40 gives 255 - 64 = 191, or
  // 0xBFBFBF.
  const uint32_t shade = 255 - (m_ray.color >> 24);
  surface.colorBase = {(shade << 16) | (shade << 8) | shade, m_ray.color};
  m_rayMaterial.front = surface;
  m_rayMaterial.NotifyModified();

  S3DFloatVector direction, side, d, s;
  S3DFloatVector{m_ray.direction[0], m_ray.direction[1], m_ray.direction[2]}.NormalizeTo(direction);
  S3DFloatVector{m_ray.sideAxis[0], m_ray.sideAxis[1], m_ray.sideAxis[2]}.NormalizeTo(side);
  // Directions are only rotated; the tip position enters separately, through the start point.
  m_matTipRotation.TransformVector(d, direction);
  m_matTipRotation.TransformVector(s, side);
  const S3DFloatVector tip{m_tipPosition[0], m_tipPosition[1], m_tipPosition[2]};
  const S3DFloatVector start = Along(tip, d, m_ray.startOffset);
  // The ray length counts from the tip, so the start offset is taken off: length 5 with offset 1
  // draws 4 units. The minimum keeps a short ray from shrinking away or turning backwards.
  const float length = std::max(m_fpRayLength - m_ray.startOffset, m_ray.minimumLength);
  const float half = m_ray.width * 0.5f;
  S3DFloatVector normal;
  d.CrossProduct(normal, s);
  const S3DVertexPosition positions[3] = {Vertex(Along(start, d, length)), Vertex(Along(start, s, half)),
                                          Vertex(Along(start, s, -half))};
  const S3DVertexPosition normals[3] = {Vertex(normal), Vertex(normal), Vertex(normal)};
  const uint32_t indices[3] = {0, 1, 2};
  context->AddIndexedTriangleList(&m_rayMaterial, 0, 1, 3, positions, normals, nullptr, nullptr, indices);
}

}  // namespace ZorvikGL

// The camera item: defaults, its global view and its stored record.
#include "common/zorvikgl/scene/s3d_scene_camera.h"

#include <array>

#include "common/system/s_published_block.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Builds a camera's global view from its local target, eye and up vector and the parent's
// transformation, and stores the camera behind the Item record. The eye is the item's own
// position, so it travels in the Item part and not among the camera's values. The two eye records
// read as a shared reset pair while the camera has no block of its own; writers must go through
// ProvideData.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::Camera, "ZorvikGL::S3DScene::Camera", S3DScene::Item, zglNewSceneCamera)

namespace {

// What follows the item record: target, up, view flags, view angle, two eye
// records, two ears, ear threshold and back volume.
constexpr unsigned kCameraBytes = 24 + 24 + 4 + 8 + 2 * S3DSceneViewRecord::kRecordBytes + 24 + 24 + 8 + 8;

void WriteVector(ZGLRecordWriter& writer, const S3DVector& v) { writer.F64(v.x).F64(v.y).F64(v.z); }

S3DVector ReadVector(ZGLRecordReader& reader) {
  S3DVector v;
  v.x = reader.F64();
  v.y = reader.F64();
  v.z = reader.F64();
  return v;
}

void LookAt(S3DMatrix* out, S3DVector* outPosition, const S3DSceneTransform& parent, const S3DVector& target,
            const S3DVector& eye, const S3DVector& up) {
  S3DVector globalTarget;
  S3DVector globalEye;
  S3DVector globalUp;
  parent.matrix.TransformVector(globalTarget, target).Add(globalTarget, parent.position);
  parent.matrix.TransformVector(globalEye, eye).Add(globalEye, parent.position);
  // The up vector is a direction, so it is turned but not moved, unlike target and eye. With an
  // unrotated parent at (0, 0, 5) the target (0, 0, 1) becomes (0, 0, 6), while up stays (0, -1,
  // 0).
  parent.matrix.TransformVector(globalUp, up);
  S3DMatrix view;
  S3DVector position;
  view.SetLookAt(position, globalTarget, globalEye, globalUp);
  // Either output may be null when the caller wants only the other one.
  if (out != nullptr) {
    *out = view;
  }
  if (outPosition != nullptr) {
    *outPosition = position;
  }
}

S3DSceneTransform ParentOf(S3DScene::Camera* camera) {
  S3DSceneTransform parent;
  camera->GetParentTransformation(&parent.matrix, &parent.position);
  return parent;
}

}  // namespace

S3DSceneViewRecord& S3DSceneViewRecord::Reset() {
  matEye.SetIdentity();
  vEyeOffset = {0.0, 0.0, 0.0};
  fpCenterX = fpCenterY = fpScreenZ = fpZoom = 0.0f;
  return *this;
}

namespace {

// Made at the first call, so that a camera of a static constructor reads it.
const std::array<S3DSceneViewRecord, 2>& ResetEyes() {
  // The language runs this initialiser once, even when several threads arrive together; afterwards
  // the pair is only read.
  static const std::array<S3DSceneViewRecord, 2> eyes = [] {
    std::array<S3DSceneViewRecord, 2> made;
    made[0].Reset();
    made[1].Reset();
    return made;
  }();
  return eyes;
}

}  // namespace

S3DSceneEyePair::~S3DSceneEyePair() { vkl_stub_free(m_pEyes.load(std::memory_order_acquire)); }

const S3DSceneViewRecord* S3DSceneEyePair::GetData() const {
  // Loaded once into a local, so the test and the returned pointer agree even if another thread
  // publishes a block in between.
  const S3DSceneViewRecord* eyes = m_pEyes.load(std::memory_order_acquire);
  return eyes != nullptr ? eyes : ResetEyes().data();
}

S3DSceneViewRecord* S3DSceneEyePair::ProvideData() {
  return SSystem::ProvidePublishedBlock(m_pEyes, ResetEyes().data(), 2);
}

// By default the camera looks along +z with -y as up, and the ears lie one unit to either side at
// the target's depth.
S3DScene::Camera::Camera() : m_vTarget{0.0, 0.0, 1.0}, m_vUp{0.0, -1.0, 0.0}, m_vLeftEar{-1.0, 0.0, 1.0},
                             m_vRightEar{1.0, 0.0, 1.0} {
  m_nRenderClass = classCamera;
}

S3DScene::Camera::~Camera() = default;

void S3DScene::Camera::GetGlobalLookAt(S3DVector& target, S3DVector& eye, S3DVector& up) {
  const S3DSceneTransform parent = ParentOf(this);
  parent.matrix.TransformVector(target, m_vTarget).Add(target, parent.position);
  // The eye is the item's position as seen from the parent. The camera's own rotation takes no
  // part, since the direction comes from the target.
  parent.matrix.TransformVector(eye, m_transform.vPosition).Add(eye, parent.position);
  parent.matrix.TransformVector(up, m_vUp);
}

void S3DScene::Camera::GetGlobalViewMatrix(S3DMatrix* out, S3DVector* outPosition, Camera* camera) {
  LookAt(out, outPosition, ParentOf(camera), camera->m_vTarget, camera->m_transform.vPosition, camera->m_vUp);
}

// Takes the three vectors from the accessors instead of the fields, so whatever those return
// decides the view.
void S3DScene::Camera::GetGlobalViewMatrixByAccessors(S3DMatrix* out, S3DVector* outPosition, Camera* camera) {
  LookAt(out, outPosition, ParentOf(camera), *camera->GetTargetPoint(), *camera->GetEyePosition(),
         *camera->GetUpVector());
}

int S3DScene::Camera::WriteObject(SSystem::SFileInterface* file) {
  if (Item::WriteObject(file) != 0) {
    return 1;
  }
  ZGLRecordWriter writer;
  WriteVector(writer, m_vTarget);
  WriteVector(writer, m_vUp);
  writer.U32(m_flagsView).F64(m_dViewAngle);
  // Both eye records go out as one run of raw bytes, which makes their memory layout part of the
  // format. A camera without its own block stores the reset values.
  writer.Bytes(m_eyes.GetData(), 2 * S3DSceneViewRecord::kRecordBytes);
  WriteVector(writer, m_vLeftEar);
  WriteVector(writer, m_vRightEar);
  writer.F64(m_dEarThreshold).F64(m_dBackVolume);
  return writer.WriteTo(file) ? 0 : 1;
}

int S3DScene::Camera::ReadObject(SSystem::SFileInterface* file) {
  // Item::ReadObject changes the item before the length of the camera part is known, so its state
  // is saved to undo that. The camera's fields are assigned only after the load and need no copy.
  const RecordPart saved = SaveRecordPart();
  ZGLRecordReader reader;
  if (Item::ReadObject(file) != 0 || !reader.Load(file, kCameraBytes)) {
    RestoreRecordPart(saved);
    return 1;
  }
  m_vTarget = ReadVector(reader);
  m_vUp = ReadVector(reader);
  m_flagsView = reader.U32();
  m_dViewAngle = reader.F64();
  // Needs the writable block; the pair GetData may return is shared by other cameras.
  reader.Bytes(m_eyes.ProvideData(), 2 * S3DSceneViewRecord::kRecordBytes);
  m_vLeftEar = ReadVector(reader);
  m_vRightEar = ReadVector(reader);
  m_dEarThreshold = reader.F64();
  m_dBackVolume = reader.F64();
  // Reached only after a complete read; a failed one returns earlier and keeps the views.
  m_views.clear();
  return 0;
}

}  // namespace ZorvikGL

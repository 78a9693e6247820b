// ZorvikGL::S3DModelBuffer: marker shapes as collision geometry, and the
// placement of one marker in a caller's frame.
#include <cmath>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

namespace {

// Mask bits below the collision classes: the owner's own categories.
constexpr uint64_t kMarkerOwnerBits = (uint64_t{1} << collisionClassShift) - 1;
// Highest collider_index that selects a class.
constexpr uint32_t kMarkerMaxColliderIndex = 15;
// A class base that turns class selection off.
constexpr int32_t kMarkerNoClassBase = -32;

// The marker's rotation from its quaternion as it stands (not normalised).
S3DMatrix MarkerRotation(const S3DModelMarker& m) { return S3DSceneTransform::QuaternionMatrix(m.q0, m.q1, m.q2, m.q3); }

S3DMatrix Diagonal(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

// Reads the class bits above collisionClassShift and drops the owner's bits below it.
uint32_t ClassMaskOf(const S3DCollision& collision) {
  return uint32_t(collision.m_nMask >> collisionClassShift);
}

// Replaces the class bits and keeps the owner's. The value is widened to 64 bits before the shift,
// so high classes are not lost.
void SetClassMask(S3DCollision& collision, uint32_t classes) {
  collision.m_nMask = (collision.m_nMask & kMarkerOwnerBits) | uint64_t{classes} << collisionClassShift;
}

// Adds the shape under the current transformation, which the caller must push before and pop
// after. An unknown shape adds nothing.
void AddMarkerShape(S3DCollision& collision, const S3DModelMarker& marker, const S3DMatrix& rotation) {
  const S3DVector origin{marker.x, marker.y, marker.z};
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  switch (marker.shape) {
    case markerShapeSphere: {
      S3DMatrix frame = rotation;
      // The scale is multiplied on the right, so it acts along the marker's own axes before the
      // rotation. The radius is passed unscaled because the frame already carries the scale.
      frame.MultiplyMatrix(Diagonal(marker.sx, marker.sy, marker.sz));
      collision.AddMatrixTransformation(frame, origin, nullptr, 0);
      collision.AddSphere(centre, marker.radius, 0);
      return;
    }
    case markerShapeCube: {
      // For a box the three scales serve as half sizes, so they must not go into the frame as
      // well.
      const float halfSizes[3] = {marker.sx, marker.sy, marker.sz};
      collision.AddMatrixTransformation(rotation, origin, nullptr, 0);
      collision.AddBox(centre, halfSizes, 0);
      return;
    }
    case markerShapeTube: {
      // Normalised so that length alone sets the extent: direction (0, 3, 0) with length 2 ends at
      // (0, 2, 0). The tube starts at the marker's origin and isn't centred on it.
      S3DFloatVector direction{marker.dx, marker.dy, marker.dz};
      direction.Normalize();
      const S3DFloatVector points[2] = {
          {0.0f, 0.0f, 0.0f},
          {direction.x * marker.length, direction.y * marker.length, direction.z * marker.length}};
      collision.AddMatrixTransformation(rotation, origin, nullptr, 0);
      collision.AddPolyline(points, 2, marker.radius);
      return;
    }
    default:
      return;
  }
}

// A text shorter than the prefix fails at its terminating zero, so the loop never reads beyond it.
// An empty prefix matches every text.
bool StartsWith(const SSystem::SString& text, const char16_t* prefix) {
  const char16_t* s = text.GetString();
  for (; *prefix != 0; ++prefix, ++s) {
    if (*s != *prefix) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Searches this model's own map and not the root's, so marker placement on an instance follows the
// instance's bones. An empty or unknown name gives null, which callers take as no bone.
S3DModelBoneSpace* S3DModelBuffer::FindBone(const char16_t* name) const {
  if (name == nullptr || *name == 0) {
    return nullptr;
  }
  const int found = m_mapBone.Find(name);
  return found >= 0 ? m_mapBone.GetValueAt(unsigned(found)) : nullptr;
}

// Adds one marker and leaves the collision's transformation and class bits as they were. Returns
// the class bits the shape was added with: the selected one, or the existing bits if no class was
// selected.
uint32_t S3DModelBuffer::AddMarkerCollider(S3DCollision* collision, const S3DModelMarker& marker, int32_t base) {
  const uint32_t saved = ClassMaskOf(*collision);
  uint32_t result = saved;
  collision->PushTransformation();
  // Without a bone the marker is placed directly in the frame the caller has set.
  if (S3DModelBoneSpace* bone = FindBone(marker.ref_bone.GetString())) {
    S3DMatrix matrix;
    S3DVector position;
    bone->GetGlobalTransform(matrix, position);
    collision->AddMatrixTransformation(matrix, position, nullptr, 0);
  }
  const int64_t index = marker.collider_index;
  // The unsigned cast turns a negative collider_index into a large number, so one comparison
  // rejects both ends of the range. The sum is formed in 64 bits and wraps at 32 classes: base 30
  // with index 5 gives bit 3, mask 8.
  if (uint32_t(marker.collider_index) <= kMarkerMaxColliderIndex && base != kMarkerNoClassBase && base + index >= 0) {
    result = uint32_t{1} << ((base + index) % 32);
    SetClassMask(*collision, result);
  }
  AddMarkerShape(*collision, marker, MarkerRotation(marker));
  collision->PopTransformation();
  SetClassMask(*collision, saved);
  return result;
}

// Takes markers from the root model but places them with this model's bones. A kind of -1 accepts
// every kind and a null prefix every name. Returns the number of markers accepted.
unsigned S3DModelBuffer::AddMarkerColliders(S3DCollision* collision, int32_t kind, const char16_t* prefix,
                                            int32_t base, uint32_t* bits) {
  const S3DModelBuffer* master = GetRootModel();
  unsigned count = 0;
  uint32_t classes = 0;
  for (unsigned i = 0; i < master->m_mapMarker.GetLength(); ++i) {
    const S3DModelMarker* marker = master->m_mapMarker.GetValueAt(i);
    if (marker == nullptr || (prefix != nullptr && !StartsWith(master->m_mapMarker.GetKeyAt(i), prefix))) {
      continue;
    }
    if (kind == -1 || uint32_t(kind) == marker->kind) {
      // Gathers the union over accepted markers. A marker that selects no class contributes the
      // bits the collision already had.
      classes |= AddMarkerCollider(collision, *marker, base);
      ++count;
    }
  }
  if (bits != nullptr) {
    *bits = classes;
  }
  return count;
}

// On entry matrix and position hold the caller's frame; on return they hold the marker's frame
// within it, scale included. The radius is output only.
void S3DModelBuffer::GetMarkerTransform(S3DMatrix& matrix, S3DVector& position, const S3DModelMarker& marker,
                                        float& radius) {
  S3DMatrix boneMatrix;
  boneMatrix.SetIdentity();
  S3DVector bonePosition{0.0, 0.0, 0.0};
  if (S3DModelBoneSpace* bone = FindBone(marker.ref_bone.GetString())) {
    bone->GetGlobalTransform(boneMatrix, bonePosition);
  }
  S3DVector moved;
  // Each offset is transformed by the matrix before that matrix takes in the next rotation,
  // because the offset is expressed in the outer frame. Swapping the steps would turn the bone's
  // position by its own rotation.
  position.Add(position, matrix.TransformVector(moved, bonePosition));
  matrix.MultiplyMatrix(boneMatrix);
  position.Add(position, matrix.TransformVector(moved, {marker.x, marker.y, marker.z}));
  matrix.MultiplyMatrix(MarkerRotation(marker));
  matrix.MultiplyMatrix(Diagonal(marker.sx, marker.sy, marker.sz));
  const double det = matrix.m11 * (matrix.m22 * matrix.m33 - matrix.m23 * matrix.m32) -
                     matrix.m12 * (matrix.m21 * matrix.m33 - matrix.m23 * matrix.m31) +
                     matrix.m13 * (matrix.m21 * matrix.m32 - matrix.m22 * matrix.m31);
  // The cube root of the volume factor gives one average scale: in an identity frame, scales 2, 4
  // and 1 give 8, hence 2, and a radius of 0.5 becomes 1. The absolute value keeps mirrored frames
  // from making it negative.
  radius = float(std::cbrt(std::fabs(det))) * marker.radius;
}

}  // namespace ZorvikGL

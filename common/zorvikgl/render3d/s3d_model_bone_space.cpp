// ZorvikGL::S3DModelBoneSpace: transform chain, binding to the model's
// meshes, simulation reset and the orientation record.
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Composes a bone's transform up its chain of parent bones, binds the bone to the meshes its
// weights touch, and keeps a matrix alongside its split into rotation and zoom. The transform
// methods build on LocalOf and Under, so the position offset counts at each bone, and the physics
// reset takes its parent frame from the same chain. SetWeights drops the former weight map and
// mesh entries before it builds new ones, so matrices set through SetMeshMatrices or
// CloneMeshMatrixEntry have to follow it. Orientation stands apart from the bone state: SetMatrix
// decides whether rotation and zoom suffice, and GetMatrix and Interpolate go by that decision.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelBoneSpace, "ZorvikGL::S3DModelBoneSpace", S3DScene::Space)

namespace {

// A weight above this makes a mesh one the bone deforms.
constexpr float kBoneMeshWeight = 1e-5f;
// Zooms of smaller magnitude divide by 1.
constexpr double kOrientationMinZoom = 1e-8;

S3DSceneTransform LocalOf(const S3DModelBoneSpace& bone) {
  S3DSceneTransform local{bone.m_transform.matRotation, bone.m_transform.vPosition};
  local.position.Add(local.position, bone.m_vPositionOffset);
  return local;
}

// The child (M, t) put under parent.
S3DSceneTransform Under(const S3DSceneTransform& parent, const S3DSceneTransform& child) {
  return parent.Compose(child.matrix, child.position);
}

S3DMatrix QuaternionMatrix(const S3DQuaternion& q) {
  return S3DSceneTransform::QuaternionMatrix(q.q0, q.q1, q.q2, q.q3);
}

// Only the divisor is replaced; the stored zoom keeps its tiny or zero value, so a collapsed
// column stays collapsed when it is multiplied back.
double ZoomDivisor(double zoom) { return std::fabs(zoom) < kOrientationMinZoom ? 1.0 : zoom; }

}  // namespace

void S3DModelBoneEntry::SetIdentity(float (&matrix)[16]) {
  std::fill(matrix, matrix + 16, 0.0f);
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

S3DModelBoneSpace::S3DModelBoneSpace() {
  // m_matOriginal has no initialiser, so it is filled here before anything can read it.
  S3DModelBoneEntry::SetIdentity(m_matOriginal);
  ResetPhysics();
}

S3DModelBoneSpace::~S3DModelBoneSpace() = default;

void S3DModelBoneSpace::GetGlobalTransform(S3DMatrix& outMatrix, S3DVector& outPosition) {
  S3DSceneTransform global = LocalOf(*this);
  for (S3DScene::Space* parent = GetParentSpace(); parent != nullptr;) {
    auto* bone = vkl_cast<S3DModelBoneSpace>(parent);
    if (bone == nullptr) {
      break;
    }
    // Each ancestor goes on the outside of what has been gathered so far; composing the other way
    // round would apply the parent's rotation inside the child's frame.
    global = Under(LocalOf(*bone), global);
    parent = bone->GetParentSpace();
  }
  global.Store(&outMatrix, &outPosition);
}

void S3DModelBoneSpace::GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  S3DSceneTransform global;
  GetGlobalTransform(global.matrix, global.position);
  if (m_pModel != nullptr) {
    const S3DModelBoneSpace& root = m_pModel->GetRootTransform();
    // The root contributes its bare local transform: unlike the bones in the chain, its
    // m_vPositionOffset is not added. The item's frame goes outermost, and without an item the
    // result stays in the model's frame.
    global = Under({root.m_transform.matRotation, root.m_transform.vPosition}, global);
    if (auto* item = vkl_cast<S3DScene::Item>(m_pModel->m_refItem.GetTarget())) {
      S3DSceneTransform frame;
      item->GetGlobalTransformation(&frame.matrix, &frame.position);
      global = Under(frame, global);
    }
  }
  global.Store(outMatrix, outPosition);
}

void S3DModelBoneSpace::GetTransformUnder(S3DScene::Space* ancestor, S3DMatrix& outMatrix, S3DVector& outPosition,
                                          const S3DMatrix& baseMatrix, const S3DVector& basePosition) {
  S3DSceneTransform chain = LocalOf(*this);
  for (S3DScene::Space* parent = GetParentSpace(); parent != ancestor;) {
    auto* bone = vkl_cast<S3DModelBoneSpace>(parent);
    if (bone == nullptr) {
      // The walk ran out of bones before meeting the requested ancestor. With a null ancestor that
      // is the normal end, and the base is applied below; otherwise the base matrix is left out.
      if (ancestor != nullptr) {
        outMatrix = chain.matrix;
        outPosition = basePosition;
        return;
      }
      break;
    }
    chain = Under(LocalOf(*bone), chain);
    parent = bone->GetParentSpace();
  }
  // The product is complete before it is stored, so the outputs may be the same objects as the
  // base arguments.
  Under({baseMatrix, basePosition}, chain).Store(&outMatrix, &outPosition);
}

void S3DModelBoneSpace::ClearMeshBinding() {
  m_mapWeight.Clear();
  m_arrayMeshMatrix.RemoveAll();
}

int S3DModelBoneSpace::SetWeights(S3DModelBuffer* model, uint32_t a, uint32_t b, uint32_t c, const float* weights) {
  m_pModel = model;
  ClearMeshBinding();
  if (model == nullptr) {
    return 0;
  }
  const int64_t a0 = a;
  // The ranges are half-open and held in 64 bits, so that a + c cannot wrap and the front can move
  // below zero while widening.
  int64_t ra = a, rb = b, raEnd = int64_t{a} + c, rbEnd = int64_t{b} + c;
  int64_t lead = 0, tail = 0;
  // True when the run [s, e) meets the mesh range [r0, r1). An empty run strictly inside a mesh
  // also counts: s = e = 5 against [3, 9) passes the third test.
  auto overlaps = [](int64_t s, int64_t e, int64_t r0, int64_t r1) {
    return (s <= r0 && r0 < e) || (s <= r1 - 1 && r1 - 1 < e) || (r0 <= s && s < r1 - 1) ||
           (r0 <= e - 1 && e - 1 < r1 - 1);
  };
  // Meshes are taken in index order, and each is tested against the run as widened by those before
  // it.
  for (unsigned i = 0; i < model->GetMeshEntryCount(); ++i) {
    const S3DModelBuffer::MeshEntry* entry = model->GetMeshEntry(i);
    if (entry == nullptr || entry->countVertex == 0) {
      continue;
    }
    const bool hasP = entry->iFirstVertex >= 0;
    const bool hasN = entry->iFirstNormal >= 0;
    const int64_t p0 = entry->iFirstVertex, p1 = p0 + entry->countVertex;
    const int64_t n0 = entry->iFirstNormal, n1 = n0 + entry->countVertex;
    if (!(hasP && overlaps(ra, raEnd, p0, p1)) && !(hasN && overlaps(rb, rbEnd, n0, n1))) {
      continue;
    }
    // Positions and normals move by the same distance because the weight at a + i also belongs to
    // the normal at b + i. With a = 10, c = 5 and a mesh at positions 8 to 17, the front moves by
    // 2 and the back by 3, giving the run 8 to 17.
    auto widenFront = [&](int64_t d) { lead += d, ra -= d, rb -= d; };
    auto widenBack = [&](int64_t d) { tail += d, raEnd += d, rbEnd += d; };
    if (hasP && ra > p0) {
      widenFront(ra - p0);
    }
    if (hasN && rb > n0) {
      widenFront(rb - n0);
    }
    if (hasP && raEnd < p1) {
      widenBack(p1 - raEnd);
    }
    if (hasN && rbEnd < n1) {
      widenBack(n1 - rbEnd);
    }
    // Mesh bounds become indices into weights, clipped to the c values passed in; the widened part
    // has no input. In the example above, from is 0 and to is min(8, 5) = 5.
    const int64_t from = std::max<int64_t>(0, p0 - a0);
    const int64_t to = std::min<int64_t>(p1 - a0, c);
    const bool weighted = weights != nullptr && hasP && from < to &&
                          std::any_of(weights + from, weights + to, [](float w) { return w > kBoneMeshWeight; });
    if (weighted) {
      S3DModelBoneEntry bound;
      bound.mesh = int32_t(i);
      S3DModelBoneEntry::SetIdentity(bound.matInverse);
      S3DModelBoneEntry::SetIdentity(bound.matRelative);
      m_arrayMeshMatrix.Add(bound);
    }
  }
  // Widening for normals can push the position run below zero, so it is cut at index 0. The end
  // does not depend on that cut: 10 + 5 + 3 - 8 gives 10 vertices in the example.
  const int64_t first = std::max<int64_t>(ra, 0);
  const int64_t count = a0 + c + tail - first;
  if (count > 0 && count <= int64_t{UINT32_MAX} && m_mapWeight.SetRange(uint32_t(first), uint32_t(count)) == 0 &&
      weights != nullptr) {
    // The range must be set first; the weights then go in at the absolute index a, not relative to
    // the widened start.
    m_mapWeight.Write(a, weights, c);
  }
  return 0;
}

void S3DModelBoneSpace::SetMeshMatrices(int32_t mesh, const float (&inverse)[16], const float (&relative)[16]) {
  for (S3DModelBoneEntry& entry : m_arrayMeshMatrix) {
    if (entry.mesh == mesh) {
      std::copy_n(inverse, 16, entry.matInverse);
      std::copy_n(relative, 16, entry.matRelative);
      return;
    }
  }
  S3DModelBoneEntry entry;
  entry.mesh = mesh;
  std::copy_n(inverse, 16, entry.matInverse);
  std::copy_n(relative, 16, entry.matRelative);
  m_arrayMeshMatrix.Add(entry);
}

// An existing entry for mesh wins over copying, even when source stands earlier in the list, so
// the whole list is searched before anything is added. Repeated calls therefore add no duplicates.
unsigned S3DModelBoneSpace::CloneMeshMatrixEntry(int32_t mesh, int32_t source) {
  int found = -1;
  for (unsigned i = 0; i < m_arrayMeshMatrix.GetLength(); ++i) {
    if (m_arrayMeshMatrix[i].mesh == mesh) {
      return i;
    }
    if (found < 0 && m_arrayMeshMatrix[i].mesh == source) {
      found = int(i);
    }
  }
  if (found < 0) {
    return m_arrayMeshMatrix.GetLength();
  }
  S3DModelBoneEntry copy = m_arrayMeshMatrix[unsigned(found)];
  copy.mesh = mesh;
  return m_arrayMeshMatrix.Add(copy);
}

S3DModelBoneSpace::EffectiveBone* S3DModelBoneSpace::GetEffectiveBone(unsigned index) const {
  return index < m_arrayEffectiveBone.GetLength() ? m_arrayEffectiveBone[index] : nullptr;
}

void S3DModelBoneSpace::ResetPhysics() {
  S3DSceneTransform base;
  auto* parent = vkl_cast<S3DModelBoneSpace>(GetParentSpace());
  (parent != nullptr ? parent : this)->GetGlobalTransform(base.matrix, base.position);
  ResetPhysicsState(base.matrix, base.position);
}

// Puts the tip on the rest vector, clears motion and contact, and records the given parent frame.
// Each child bone receives this bone's composed frame, so the parents' local transforms must be
// final before the call. A child that is no bone ends the descent on its branch.
void S3DModelBoneSpace::ResetPhysicsState(const S3DMatrix& parentMatrix, const S3DVector& parentPosition) {
  m_physState.tip = m_vRestVector;
  m_physState.velocity = {0.0, 0.0, 0.0};
  m_physState.prevSmoothedMotion = {0.0, 0.0, 0.0};
  m_physState.smoothedMotion = {0.0, 0.0, 0.0};
  m_physState.parentMatrix = parentMatrix;
  m_physState.parentPosition = parentPosition;
  m_physState.contactCountdown = 0;
  m_physState.contactNormal = {0.0, 0.0, 0.0};
  const S3DSceneTransform own = Under({parentMatrix, parentPosition}, LocalOf(*this));
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(GetChildSpace(i))) {
      child->ResetPhysicsState(own.matrix, own.position);
    }
  }
}

void S3DModelBoneSpace::ResetPhysicsWeight() {
  // The old weight is saved before it is overwritten; a second call in a row would leave both at
  // 1.
  m_rPrevPhysicsWeight = m_rPhysicsWeight;
  m_rPhysicsWeight = 1.0;
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(GetChildSpace(i))) {
      child->ResetPhysicsWeight();
    }
  }
}

// The model binding, weight map, mesh entries, effective bones, m_matOriginal and name are not
// copied. The simulation state is not either, so the tip matches the new rest vector only after
// ResetPhysics.
void S3DModelBoneSpace::CopyBoneSettingsFrom(const S3DModelBoneSpace& source) {
  m_transform.matRotation = source.m_transform.matRotation;
  m_transform.vPosition = source.m_transform.vPosition;
  m_flags = source.m_flags;
  m_maskClass = source.m_maskClass;
  m_maskLayeredClass = source.m_maskLayeredClass;
  m_nFlags = source.m_nFlags;
  m_vPositionOffset = source.m_vPositionOffset;
  m_vRestVector = source.m_vRestVector;
  m_ikParameter = source.m_ikParameter;
  m_physParameter = source.m_physParameter;
  m_strPhysMaterial = source.m_strPhysMaterial;
}

// ---- the orientation record

S3DModelBoneSpace::Orientation::Orientation() { matrix.SetIdentity(); }

// Takes each column's length as its zoom, divides it out and fits a quaternion to the rest. The
// diagonal matrix (2, 3, 1) gives those zooms and the identity rotation, so it is exact. Shear or
// mirroring leaves a residual that rotation and zoom cannot express.
void S3DModelBoneSpace::Orientation::SetMatrix(const S3DMatrix& m) {
  matrix = m;
  double* zooms[3] = {&zoom.x, &zoom.y, &zoom.z};
  S3DMatrix normalised = m;
  for (int j = 0; j < 3; ++j) {
    *zooms[j] = std::sqrt(m.At(0, j) * m.At(0, j) + m.At(1, j) * m.At(1, j) + m.At(2, j) * m.At(2, j));
    const double divisor = ZoomDivisor(*zooms[j]);
    for (int i = 0; i < 3; ++i) {
      normalised.At(i, j) = m.At(i, j) / divisor;
    }
  }
  rotation.FromMatrix(normalised);
  const S3DMatrix r = QuaternionMatrix(rotation);
  double residual = 0.0;
  for (int k = 0; k < 9; ++k) {
    // Indexing from m11 relies on the nine elements lying one after another in S3DMatrix.
    residual += std::fabs((&r.m11)[k] - (&normalised.m11)[k]);
  }
  exact = residual < 0.01 ? 1 : 0;
}

S3DMatrix S3DModelBoneSpace::Orientation::GetMatrix() const {
  // An inexact record returns the stored matrix, since rebuilding it from rotation and zoom would
  // lose the residual.
  if (exact == 0) {
    return matrix;
  }
  S3DMatrix out = QuaternionMatrix(rotation);
  const double zooms[3] = {zoom.x, zoom.y, zoom.z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.At(i, j) *= zooms[j];
    }
  }
  return out;
}

// Zoom is blended linearly and rotation by slerp: zooms 1 and 3 at t = 0.25 give 1.5. Unless both
// inputs are exact, this record must be neither a nor b, because rotation is overwritten before
// theirs are read again for the residuals.
void S3DModelBoneSpace::Orientation::Interpolate(const Orientation& a, double t, const Orientation& b) {
  const S3DVector za = a.zoom, zb = b.zoom;
  zoom = {(1.0 - t) * za.x + t * zb.x, (1.0 - t) * za.y + t * zb.y, (1.0 - t) * za.z + t * zb.z};
  rotation = S3DQuaternion::Slerp(a.rotation, b.rotation, t);
  const S3DMatrix r = QuaternionMatrix(rotation);
  const double zooms[3] = {zoom.x, zoom.y, zoom.z};
  const double zoomsA[3] = {za.x, za.y, za.z};
  const double zoomsB[3] = {zb.x, zb.y, zb.z};
  if (a.exact != 0 && b.exact != 0) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        matrix.At(i, j) = r.At(i, j) * zooms[j];
      }
    }
    exact = 1;
    return;
  }
  const S3DMatrix ra = QuaternionMatrix(a.rotation);
  const S3DMatrix rb = QuaternionMatrix(b.rotation);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The residual is what remains of an input's matrix once zoom and rotation are taken out.
      // Blending it linearly on top of the slerped rotation lets t = 0 give back a's matrix, as
      // long as its zooms are not near zero.
      const double residualB = b.matrix.At(i, j) / ZoomDivisor(zoomsB[j]) - rb.At(i, j);
      const double residualA = a.matrix.At(i, j) / ZoomDivisor(zoomsA[j]) - ra.At(i, j);
      matrix.At(i, j) = (t * residualB + (1.0 - t) * residualA + r.At(i, j)) * zooms[j];
    }
  }
  // Close to either end the record takes over that input's flag. With an exact a and t = 0.005,
  // GetMatrix rebuilds from rotation and zoom and drops b's small share of the residual; in
  // between, the blended matrix is used.
  exact = t < 0.01 ? a.exact : (t > 0.99 ? b.exact : 0);
}

}  // namespace ZorvikGL

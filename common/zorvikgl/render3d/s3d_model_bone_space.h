// ZorvikGL::S3DModelBoneSpace: one bone of a model as a scene space, so
// that items can hang on a bone and move with it. Besides the space's local
// transform a bone carries a position offset (added to the local position
// in every transform), its rest tip vector, flags, IK and physics
// parameters, the simulation state, the model that owns it, its vertex
// weight map and one mesh-matrix entry per mesh it deforms.
//
// The bone has no lock: poses, physics and skinning run under the model's
// lock.
//
// ZorvikGL::S3DModelBoneSpace::Orientation: a transform kept as a matrix and
// as a rotation quaternion with per-column zoom, in which bone rotations are
// blended.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_bone_weight_map.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_bone_records.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace ZorvikGL {

class S3DModelBuffer;

// A bone's matrices for one mesh. In a mesh entry's bone list the bone is
// set; in a bone's own list the mesh index is. Both 4 × 4 matrices are
// stored row after row.
struct S3DModelBoneEntry {
  class S3DModelBoneSpace* bone = nullptr;
  int32_t mesh = -1;
  float matInverse[16];
  float matRelative[16];

  static void SetIdentity(float (&matrix)[16]);
};

class ZORVIK_API S3DModelBoneSpace : public S3DScene::Space {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelBoneSpace, S3DScene::Space)

 public:
  using IKParameter = S3DModelBoneIKParameter;
  using EffectiveBone = S3DModelBoneEffectiveBone;

  struct PhysicsState {
    S3DVector tip;
    S3DVector velocity;
    S3DVector prevSmoothedMotion;
    S3DVector smoothedMotion;
    S3DMatrix parentMatrix;
    S3DVector parentPosition;
    uint32_t contactCountdown;
    S3DVector contactNormal;
    S3DVector contactPush;
  };

  struct ZORVIK_API Orientation {
    uint8_t exact = 1;
    S3DMatrix matrix;
    S3DQuaternion rotation{1.0, 0.0, 0.0, 0.0};
    S3DVector zoom{1.0, 1.0, 1.0};

    Orientation();
    void SetMatrix(const S3DMatrix& m);
    S3DMatrix GetMatrix() const;
    // This record from a and b at weight t.
    void Interpolate(const Orientation& a, double t, const Orientation& b);
  };

  S3DModelBoneSpace();
  ~S3DModelBoneSpace() override;

  // Model-space transform: the chain of bone spaces above this one, each
  // local position with its offset; stops at the first parent that is no
  // bone space.
  void GetGlobalTransform(S3DMatrix& outMatrix, S3DVector& outPosition);
  // The model-space transform under the model's root transform and under
  // the global transformation of the item that shows the model.
  void GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) override;
  // The chain from this bone up to (not including) ancestor under the base
  // transform. When the chain ends below a non-null ancestor that it never
  // met, the chain's matrix and the base position.
  void GetTransformUnder(S3DScene::Space* ancestor, S3DMatrix& outMatrix, S3DVector& outPosition,
                         const S3DMatrix& baseMatrix, const S3DVector& basePosition);

  // Binds the bone to model with c weights for the vertices from position
  // index a (normal index b): the weight map is widened to whole meshes and
  // every mesh with a weight above 1e-5 gets an identity mesh-matrix entry.
  // Without a model only the binding, the map and the entries are reset. 0.
  int SetWeights(S3DModelBuffer* model, uint32_t a, uint32_t b, uint32_t c, const float* weights);
  // Overwrites the entry of mesh or appends one.
  void SetMeshMatrices(int32_t mesh, const float (&inverse)[16], const float (&relative)[16]);
  // The position of the entry of mesh; else a copy of the entry of source
  // under mesh (its new position); else the entry count.
  unsigned CloneMeshMatrixEntry(int32_t mesh, int32_t source);
  // Null past the end.
  EffectiveBone* GetEffectiveBone(unsigned index) const;
  // Frees the mesh-matrix entries and clears the weight map.
  void ClearMeshBinding();

  // The simulation state back to rest from the parent bone's model-space
  // transform (or this bone's own when the parent is no bone), then the
  // subtree.
  void ResetPhysics();
  void ResetPhysicsState(const S3DMatrix& parentMatrix, const S3DVector& parentPosition);
  void ResetPhysicsWeight();

  // What is copied when a model's bone tree is instanced: the local
  // transform, three words of the space's layer data, flags, offset, rest
  // vector, IK and physics parameters and the physics material id.
  void CopyBoneSettingsFrom(const S3DModelBoneSpace& source);

  const char16_t* GetName() const { return m_pszName != nullptr ? m_pszName : u""; }
  void SetName(const char16_t* name) { m_pszName = name; }

  uint32_t m_nFlags = 0;
  float m_matOriginal[16];
  S3DVector m_vPositionOffset{0.0, 0.0, 0.0};
  S3DVector m_vRestVector{0.0, 0.0, 0.0};
  IKParameter m_ikParameter;
  S3DBonePhysicsParameter m_physParameter;
  double m_rPhysicsWeight = 1.0;
  double m_rPrevPhysicsWeight = 1.0;
  SSystem::SString m_strPhysMaterial;
  SSystem::SObjectArray<EffectiveBone> m_arrayEffectiveBone;
  PhysicsState m_physState{};
  S3DModelBuffer* m_pModel = nullptr;
  S3DBoneWeightMap m_mapWeight;
  SSystem::SArray<S3DModelBoneEntry> m_arrayMeshMatrix;

 private:
  // The key text of the bone in its model's bone map (set by the model).
  const char16_t* m_pszName = nullptr;
};

}  // namespace ZorvikGL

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

class S3DCollider;
class S3DModelBuffer;
struct S3DCollisionEntry;
struct S3DCollisionQuery;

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

  // The model's frame in the world this frame and the last, and what every
  // tip's velocity is pushed by (acceleration) and relaxes toward (drift),
  // shared by all bones of one physics walk.
  struct MotionRecord {
    S3DMatrix currentMatrix;
    S3DVector currentPosition;
    S3DMatrix previousMatrix;
    S3DVector previousPosition;
    S3DVector acceleration;
    S3DVector drift;
  };

  // What the tips collide with: a model-space point x is at
  // toCollider·x + translation in the collider, and back at
  // fromCollider·(y − translation). groups: the collision classes the tips
  // may hit (class g is bit g).
  struct CollisionContext {
    S3DCollider* collider;
    uint32_t groups;
    S3DMatrix toCollider;
    S3DMatrix fromCollider;
    S3DVector translation;
  };

  // The sum of every contact the collider offers one tip: each contact point
  // pushed out along its normal by the tip's radius, and the normals.
  struct ContactAccumulator {
    uint32_t count = 0;
    float pointSum[3] = {0.0f, 0.0f, 0.0f};
    float normalSum[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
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

  // ---- bone physics (s3d_model_bone_physics.cpp)
  // One step of dt seconds for this bone and its subtree: each running
  // physics bone's tip springs after the motion, keeps its length and cone
  // and is pushed out of the context's collider; then its local matrix is
  // turned (and stretched) so that its rest vector points at the tip. The
  // root is called with its own parameters, the identity and zero. A step
  // of 1e-7 s or less only rebuilds the matrices from the stored tips. A
  // bone whose rest vector has no length is not simulated: its matrix stays
  // as the pose left it.
  void SimulatePhysics(const MotionRecord& motion, const S3DBonePhysicsParameter& parameters,
                       const S3DMatrix& parentMatrix, const S3DVector& parentPosition,
                       const CollisionContext* context, double dt);
  // Advances the tip in state; false when flags make no running physics
  // bone. restTarget is the rest vector, possibly steered by the effective
  // bones; bone (may be null) gives the previous physics weight.
  static bool StepSpring(PhysicsState& state, const MotionRecord& motion, const S3DBonePhysicsParameter& parameters,
                         const S3DMatrix& parentMatrix, const S3DVector& parentPosition,
                         const S3DMatrix& localMatrix, const S3DVector& localPosition, uint32_t flags,
                         const S3DVector& restTarget, const CollisionContext* context, S3DModelBoneSpace* bone,
                         double dt);
  // The collision query's filter: adds the candidate (its point and normal
  // in entry's frame) to the query's ContactAccumulator and rejects it, so
  // that the query goes on to the next one.
  static int32_t AccumulateContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                   S3DCollisionEntry* entry, int32_t element);
  // localMatrix ← the rotation turning rest into tip, then the stretch by
  // |tip| / |rest| along the tip, so that the rebuilt bone ends at its tip;
  // below weight 1 the rotation is blended with the former one (and the tip
  // follows the blend).
  static void ApplyTipToMatrix(S3DMatrix& localMatrix, const S3DVector& rest, double weight, S3DVector& tip);
  // The physics bones of the subtree rebuilt from their stored tips.
  void ApplyPhysicsTree(const S3DMatrix& parentMatrix);

  // ---- inverse kinematics (s3d_model_bone_ik.cpp); all in model space,
  // on the chain's end bone; only local matrices change
  // Moves the point at offset in this bone's frame toward target through
  // up to chainLength ancestors (two passes of two-bone steps), then turns
  // this bone toward orientation by orientationWeight. A chain longer than
  // the ancestors stops at the root.
  void SolveIK(const S3DVector& target, const S3DMatrix& orientation, const S3DVector& offset, unsigned chainLength,
               double weight, double twistWeight, double orientationWeight);
  // The two-bone step of chain bone q and its parent for the effector at
  // effector: true when the step is finished (target reached within the
  // limits, or q is this bone or has no parent bone).
  bool SolveIKStep(const S3DVector& target, const S3DMatrix& orientation, const S3DVector& effector,
                   S3DModelBoneSpace* q, double weight, double twistWeight);
  // Turns this bone about its root so that point moves toward target,
  // twisted toward orientation by twistWeight, within the cosine limit.
  bool RotateToward(const S3DVector& point, const S3DVector& target, const S3DMatrix& orientation, double cosineLimit,
                    double twistWeight);
  // matrix twisted about direction toward the twist of orientation.
  static S3DMatrix TwistToward(const S3DMatrix& orientation, const S3DMatrix& matrix, const S3DVector& direction,
                               double weight);
  // The local rotation slerped toward the model-space orientation.
  void OrientToward(double weight, const S3DMatrix& orientation);
  // Sets the local matrix so that the model-space matrix becomes wanted,
  // then pulls the rotation back to the cosine limit of the bend of the
  // rest vector: false when it had to.
  bool SetGlobalRotationLimited(double cosineLimit, const S3DMatrix& wanted);
  // cos(max_bent) with the max_bent flag, else −1.
  double GetIKCosineLimit() const;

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

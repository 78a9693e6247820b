// ZorvikGL::S3DModelPose: one pose of a model, or one animation of it:
// joints keyed by bone name that rotate, move and zoom bones (static, or
// driven by per-frame tracks), morphing entries keyed by mesh name that set
// morph-target weights, mesh selectors that show or hide meshes and
// material selectors that switch materials, all spread over one duration.
//
// The four maps are sorted by name and own their records; setting a name
// that is already there adds a second entry in front of the first. Every
// change through the pose's operations forgets the bound model.
//
// The binary form (s3d_model_pose_file.cpp) is a chunk file of type
// 0x3001300, or the same records nested inside a pose library; the XML form
// (s3d_model_pose_xml.cpp) is the children of an element. Readers weigh
// every count against the bytes or numbers really present and against
// kMaxPoseJoints and kMaxPoseTrackKeys before they allocate; an entry that
// does not fit is skipped as a malformed one.
//
// Applying a pose to a model (s3d_model_pose_apply.cpp) resolves its names
// once into a binding cache for that model: bones, meshes and mesh groups
// are kept by index and checked against the model's current counts at each
// application, so a model that has since lost bones or meshes has those
// entries skipped; the owner still calls ResetBinding after changing the
// model, and before a bound model dies.
//
// Locks: the accessors and Clear take the pose's recursive lock; the two
// evaluations take none (their callers hold it). A record an accessor
// returns is used after the lock is released: the lock guards the maps,
// not the records. Applying and binding hold the lock throughout.
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace SSystem {
class SChunkFile;
class SFileInterface;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class S3DMaterial;
class S3DModelBuffer;

// File type and description of the stand-alone pose file.
inline constexpr uint32_t kModelPoseFileType = 0x3001300;
inline constexpr const char* kModelPoseFileDescription = "KeltoZKT4 pose binary file";

class ZORVIK_API S3DModelPose : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelPose, SSystem::SObject)

 public:
  using ChunkFile = SSystem::SChunkFile;
  using Element = SSystem::SXMLDocument;

  // A 4 × 4 float matrix row after row (rotation in the first three
  // columns of rows 0 to 2, translation in their fourth).
  struct Matrix44 {
    float m[16];
  };
  static constexpr uint32_t jointOriginalMatrix = 0x1;  // JointParameters::flags

  struct JointParameters {
    S3DQuaternion rotation{1.0, 0.0, 0.0, 0.0};  // w, x, y, z, kept as given
    S3DVector zoom{1.0, 1.0, 1.0};
    S3DVector offset{0.0, 0.0, 0.0};
    S3DVector boneHandle{0.0, 0.0, 0.0};  // carried, never applied
    double zRotation = 0.0;                // carried, never applied
    double physicsBlend = 1.0;
    uint32_t flags = 0;
    Matrix44 originalMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};  // carried
  };

  // Tracks of fewer than two keys count as absent.
  struct ZORVIK_API Joint {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    JointParameters params;
    bool disabled = false;
    SSystem::SArray<Matrix44> trackMatrix;
    SSystem::SArray<S3DQuaternion> trackRotation;
    SSystem::SArray<S3DVector> trackOffset;
    SSystem::SArray<S3DVector> trackZoom;
    SSystem::SArray<float> trackPhysicsBlend;
  };

  struct ZORVIK_API Morphing {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    Morphing() = default;
    Morphing(const Morphing& other);
    Morphing& operator=(const Morphing&) = delete;
    bool disabled = false;
    SSystem::SString target;                        // selected without weight animation
    SSystem::SObjectArray<SSystem::SString> targets;  // n names
    SSystem::SArray<float> weights;                 // frames × n, frame after frame
  };

  struct ZORVIK_API MeshSelector {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    bool disabled = false;
    bool visible = false;
    SSystem::SArray<uint8_t> sequence;  // one a frame, nonzero visible
  };

  struct ZORVIK_API MaterialSelector {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    MaterialSelector() = default;
    MaterialSelector(const MaterialSelector& other);
    MaterialSelector& operator=(const MaterialSelector&) = delete;
    bool disabled = false;
    SSystem::SObjectArray<SSystem::SString> materialIds;
    SSystem::SArray<S3DMaterial*> resolved;  // borrowed, filled while bound
    SSystem::SArray<uint32_t> sequence;      // indices into materialIds
  };

  struct FramePosition {
    int32_t first;
    int32_t second;
    double fraction;
  };

  // A morphing entry resolved against one mesh: the mesh's morph-target
  // index of the entry's target (own) and of each of its n target names
  // (-1 where the mesh has none), and the weights of the last sampling.
  struct ZORVIK_API MorphBinding {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    uint32_t countTarget = 0;
    int32_t ownTarget = -1;
    SSystem::SArray<int32_t> targets;
    SSystem::SArray<float> weights;
    bool active = false;     // a mesh group and its first mesh were found
    uint32_t firstMesh = 0;  // the group's first mesh, which takes the weights
  };

  struct Binding;

  S3DModelPose();
  // Deep copy of the four maps; the copy starts unbound.
  S3DModelPose(const S3DModelPose& other);
  S3DModelPose& operator=(const S3DModelPose&) = delete;
  ~S3DModelPose() override;

  void Clear();
  // Replaces this pose's data by deep copies of other's (as the copy
  // constructor makes them) and forgets the bound model; this pose stays
  // the same object, so what refers to it keeps seeing it. Nothing for
  // other = this.
  void CopyFrom(const S3DModelPose& other);

  // ---- accessors (names and records null past the end)
  unsigned GetJointCount();
  const char16_t* GetJointName(unsigned index);
  Joint* GetJoint(unsigned index);
  Joint* FindJoint(const char16_t* name);
  Joint* SetJoint(const char16_t* name, Joint* joint);
  unsigned GetMorphingCount();
  const char16_t* GetMorphingName(unsigned index);
  Morphing* GetMorphing(unsigned index);
  Morphing* FindMorphing(const char16_t* name);
  Morphing* SetMorphing(const char16_t* name, Morphing* morphing);
  unsigned GetMeshSelectorCount();
  const char16_t* GetMeshSelectorName(unsigned index);
  MeshSelector* GetMeshSelector(unsigned index);
  MeshSelector* FindMeshSelector(const char16_t* name);
  MeshSelector* SetMeshSelector(const char16_t* name, MeshSelector* selector);
  void RemoveMeshSelector(const char16_t* name);
  unsigned GetMaterialSelectorCount();
  const char16_t* GetMaterialSelectorName(unsigned index);
  MaterialSelector* GetMaterialSelector(unsigned index);
  MaterialSelector* FindMaterialSelector(const char16_t* name);
  MaterialSelector* SetMaterialSelector(const char16_t* name, MaterialSelector* selector);

  // ---- sampling (no lock)
  // The frames around time (seconds) on a track of count keys spread over
  // the duration: no wrap-around, times past the end hold the last frame.
  FramePosition GetFramePosition(double time, unsigned count) const;
  // The joint's rotation, offset and physics blend at time. The caller
  // resets rotation to the identity and offset to zero first. A matrix key
  // whose [3][3] element is 0 is taken as 1.
  void EvaluateJoint(S3DModelBoneSpace::Orientation& rotation, S3DVector& offset, double& physicsBlend,
                     const Joint& joint, double time) const;

  // ---- applying to a model (s3d_model_pose_apply.cpp)
  // Moves model towards the pose at time (seconds) with weight: below 1e-8
  // nothing; joints and morph weights blended below 0.99999999 and set from
  // it; mesh and material selectors only from 0.99999.
  void ApplyTo(S3DModelBuffer* model, double weight, double time);
  // Composes the pose onto the model's current bones and adds its morph
  // weights, with the same thresholds.
  void ApplyRelativeTo(S3DModelBuffer* model, double weight, double time);
  // Resolves the names against model unless it is the bound model.
  void BindToModel(S3DModelBuffer* model);
  void ResetBinding();
  void ApplyJoints(double weight, double time, S3DModelBuffer* model);
  void ApplyJointsRelative(double weight, double time, S3DModelBuffer* model);
  void ApplyMorphing(S3DModelBuffer* model, bool additive, double time, double weight);
  void ApplyMeshSelectors(double time, S3DModelBuffer* model);
  void ApplyMaterialSelectors(double time, S3DModelBuffer* model);
  // binding's target indices of entry among a mesh's morph-target names;
  // with a division's names and a split mesh's names parallel to them, a
  // name is first translated to the split mesh's name of the same target.
  using Names = SSystem::SObjectArray<SSystem::SString>;
  // Position of name among names (exact match), or -1; a null name is found nowhere.
  static int32_t PositionOfName(const Names& names, const char16_t* name);
  static void ResolveMorphTargets(MorphBinding& binding, const Morphing& entry, const Names& meshTargets,
                                  const Names* divisionTargets, const Names* splitTargets);
  // binding's weights of entry at time: without animation the own target
  // (and, when it is missing, every missing name) fully.
  void SampleMorphWeights(MorphBinding& binding, const Morphing& entry, double time) const;
  // binding laid out in slots: slot index + 1 of each target index holds
  // its weight (slots outside 0 … slotCount − 1 are left out).
  static void ExpandMorphWeights(const MorphBinding& binding, uint32_t slotCount, int32_t* indices, float* weights);
  bool IsMeshVisibleAt(double time, const MeshSelector& selector) const;
  // The bound model, or null.
  S3DModelBuffer* GetBoundModel() const { return m_pBoundModel; }

  // ---- editing (s3d_model_pose_edit.cpp)
  // Adds neutral entries for what other touches and this pose lacks: its
  // joints' static rotation, zoom, offset, bone handle and z rotation; a
  // morphing entry selecting the empty name, extended by other's target
  // names; visible mesh selectors; empty material selectors. 0.
  int AddRestEntriesFrom(S3DModelPose& other);
  // Merges the entries of count names into the entry of name, then removes
  // them: morph target names and weight rows side by side, mesh selector
  // sequences OR-ed, material selectors kept. A name equal to name is
  // passed over.
  void MergeEntries(const char16_t* name, const char16_t* const* names, unsigned count);
  // Writes source at sourceTime, blended with weight into this pose's state
  // at time, into the frame of time: existing track elements and, at time
  // 0, the static values (tracks never grow); selectors only from 0.99999.
  // Both poses are sampled with this pose's duration. 0.
  int BlendFrom(double time, S3DModelPose& source, double weight, double sourceTime);
  // (duration × frame ratio + 65,535) / 65,536,000.
  uint32_t GetFrameCount() const;
  void RemoveMorphing(const char16_t* name);
  void RemoveMaterialSelector(const char16_t* name);

  // The rotation matrix of a quaternion (w, x, y, z) kept as given, not
  // normalised, row after row, as the files write it beside each joint.
  static void RotationMatrixOf(const S3DQuaternion& q, double (&cells)[9]);

  // ---- binary form (s3d_model_pose_file.cpp); 0 on success
  virtual int LoadFile(const char16_t* path);
  virtual int LoadStream(SSystem::SFileInterface* stream);
  virtual int ReadRecords(ChunkFile& file);
  virtual int ReadMetaInfo(ChunkFile& file);
  virtual int ReadJoints(ChunkFile& file);
  virtual int ReadMorphing(ChunkFile& file);
  virtual int ReadMeshSelectors(ChunkFile& file);
  virtual int ReadMaterialSelectors(ChunkFile& file);
  virtual int ReadUnknownRecord(ChunkFile& file);
  virtual int SaveFile(const char16_t* path);
  virtual int SaveStream(SSystem::SFileInterface* stream);
  virtual int WriteRecords(ChunkFile& file);
  virtual int WriteMetaInfo(ChunkFile& file);
  virtual int WriteJoints(ChunkFile& file);
  virtual int WriteMorphing(ChunkFile& file);
  virtual int WriteMeshSelectors(ChunkFile& file);
  virtual int WriteMaterialSelectors(ChunkFile& file);

  // ---- XML form (s3d_model_pose_xml.cpp)
  // Replaces the pose with the children of element. 0.
  int ReadXML(const Element& element);
  // 0 when the entry was added, 1 when it was skipped.
  int ReadJointXML(const Element& element);
  int ReadMorphingXML(const Element& element);
  int ReadMeshSelectorXML(const Element& element);
  int ReadMaterialSelectorXML(const Element& element);
  // Appends the pose's children to element. 0.
  int WriteXML(Element& element);

  uint32_t m_nReserved = 0;
  uint32_t m_nDuration = 0;    // milliseconds
  uint32_t m_nFrameRatio = 0;  // frames per second, 16.16
  SSystem::SStrSortObjectArray<Joint> m_mapJoint;
  SSystem::SStrSortObjectArray<Morphing> m_mapMorphing;
  SSystem::SStrSortObjectArray<MeshSelector> m_mapMeshSelector;
  SSystem::SStrSortObjectArray<MaterialSelector> m_mapMaterialSelector;
  S3DModelBuffer* m_pBoundModel = nullptr;
  SSystem::SCriticalSection m_csLock;

 private:
  void ApplyJointsWith(double weight, double time, S3DModelBuffer* model, bool relative);
  std::unique_ptr<Binding> m_pBinding;
};

}  // namespace ZorvikGL

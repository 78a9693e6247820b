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
// Locks: the accessors and Clear take the pose's recursive lock; the two
// evaluations take none (their callers hold it). A record an accessor
// returns is used after the lock is released: the lock guards the maps,
// not the records.
#pragma once

#include <cstdint>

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

  S3DModelPose() = default;
  // Deep copy of the four maps; the copy starts unbound.
  S3DModelPose(const S3DModelPose& other);
  S3DModelPose& operator=(const S3DModelPose&) = delete;
  ~S3DModelPose() override = default;

  void Clear();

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
};

}  // namespace ZorvikGL

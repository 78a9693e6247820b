// ZorvikGL::S3DItemInstancingSerializer: the instance holder of every item
// that draws one piece of geometry many times, or hands its instances on to
// such an item, and of the physics instancing controller. It is a member
// object of its owner (no virtual operations, no run-time class) and holds:
//
// - the own instances, read from and written to the instance data text;
// - a group rotation and zoom (the group matrix G) that turn and scale every
//   own instance about its own origin: an own matrix's 3 × 3 is always its
//   local part × G, and translations are never touched;
// - the instances collected every frame from the owner's controllers and
//   from other items that push instances into it;
// - the per-frame draw list with its sorting and culling state;
// - the recursive lock under which owners and contributors touch all this.
//
// An instance is a 4 × 4 float matrix (rows; 3 × 3 rotation and scale,
// elements 3, 7, 11 the translation, the fourth row carried unchanged) and
// a ZGLColorEffect whose multiplier's top byte is the opacity (254 and 255
// count as opaque).
//
// The instance data text is standard Base64 of a 16-byte header {256, 0,
// record size, 0} followed by the record {u32 n; n × (16 f32 matrix, u32
// multiplier, u32 adder)}, every field little-endian. The matrices of the
// record carry the local parts (before the group transform).
//
// Counts: the own instances and the collected ones are each held to
// kMaxComposerInstances; a text or record over it is refused like a short
// one, and pushes past it are cut.
//
// None of the operations takes the lock: the owner holds it around
// collecting, the draw-order preparation and drawing, pushes from other
// items, and its parameter operations that replace instances, the group
// transform or the modes.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

class S3DCollider;
class S3DCollision;
class S3DMaterial;
class S3DRenderContextInterface;
class S3DVertexBufferInterface;

class ZORVIK_API S3DItemInstancingSerializer {
 public:
  class MultiRenderer;

  // A lasting reference to an own instance, kept valid across removals.
  class ZORVIK_API RefIndex : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(RefIndex, SSystem::SObject)

   public:
    explicit RefIndex(uint32_t index = 0) : m_nIndex(index) {}
    ~RefIndex() override;
    uint32_t m_nIndex;
  };

  // The camera-space depth of a draw entry and its position in the draw
  // list as built before ordering.
  struct DepthKey {
    float depth;
    uint32_t position;
  };

  // The view of one draw-order preparation: the screen rectangle, the
  // projection and the four side planes (top, bottom, left, right; unit
  // normals through the camera origin, pointing outwards).
  struct ViewVolume {
    int32_t left, top, width, height;
    float centerX, centerY;
    float screenDistance;  // 0: parallel projection
    double zoom;
    double pixelAspect;
    float planes[4][3];
  };

  enum : uint32_t { sortNone = 0, sortTransparent = 1, sortAll = 2 };
  enum : uint32_t { cullNone = 0, cullByZ = 1, cullByFrustum = 2 };
  static const char16_t* const kSortingModeNames[3];
  static const char16_t* const kCullingModeNames[3];

  static constexpr uint32_t kDataTag = 256;
  static constexpr uint32_t kHeaderBytes = 16;
  static constexpr uint32_t kInstanceBytes = 72;
  // Header and count: the bytes of an instance data text without instances.
  static constexpr uint32_t kEmptyDataBytes = kHeaderBytes + 4;
  static constexpr uint32_t kRemovedIndex = 0xFFFFFFFF;

  // How SetInstanceData and ReadInstanceRecord end.
  enum LoadResult : int { loadAccepted = 0, loadRefused = 1, loadOverCap = 2 };

  S3DItemInstancingSerializer();
  ~S3DItemInstancingSerializer();
  S3DItemInstancingSerializer(const S3DItemInstancingSerializer&) = delete;
  S3DItemInstancingSerializer& operator=(const S3DItemInstancingSerializer&) = delete;

  // ---- the group transform
  // Stores the quaternion (w, x, y, z) and runs UpdateTransform when any
  // component differs; otherwise nothing.
  void SetRotation(const double quaternion[4]);
  // The same for the zoom (the owner's setter).
  void SetZoom(const double zoom[3]);
  // Rebuilds G and the 3 × 3 of every own instance.
  void UpdateTransform();
  // The rotation matrix of a quaternion (w, x, y, z), not normalised,
  // each column j scaled by zoom[j] (null: 1).
  static S3DMatrix GroupMatrix(const double quaternion[4], const double* zoom);

  // ---- modes, by exact name; other texts leave the mode as it is
  void SetSortingMode(const char16_t* text);
  void SetCullingMode(const char16_t* text);

  // ---- the instance data
  // Stores the text and replaces the own instances by its content: none
  // unless it is accepted (the text is kept either way).
  LoadResult SetInstanceData(const char16_t* text);
  // Replaces the own instances by those of a record of bytes bytes (the
  // count and the instances), applying G. A record shorter than its count
  // needs, or over the cap, leaves the own instances as they are.
  LoadResult ReadInstanceRecord(const void* record, uint64_t bytes);
  // The record size of the own instances: 4 + 72·n.
  uint64_t GetInstanceRecordSize() const;
  // Writes the record of the own instances (GetInstanceRecordSize bytes)
  // with their local parts; returns its size.
  uint64_t WriteInstanceRecord(void* buffer) const;
  // out = Base64 of a fresh header followed by the record of bytes bytes.
  static void EncodeInstanceData(SSystem::SString& out, const void* record, uint64_t bytes);
  // Writes the 16-byte header of a record of recordBytes bytes.
  static void WriteHeader(void* buffer, uint64_t recordBytes);
  // The binary form of the instance data (header and record), as owners'
  // binary parameters give it: no buffer, the size needed (20 + 72·n);
  // 16 bytes, the header; exactly the size needed, header and record;
  // other sizes 0.
  uint32_t GetInstanceDataBytes(void* buffer, uint32_t bytes) const;
  // Takes the binary form: refused (0, nothing changed) unless tagged 256,
  // at least 20 bytes and as long as its count needs (counted in 64 bits),
  // and within the cap (result loadOverCap). Accepted: the text is encoded
  // again from the record, the own instances loaded, and the answer is 16
  // plus the header's size field.
  uint32_t SetInstanceDataBytes(const void* data, uint32_t bytes, LoadResult& result);
  // The one trace line of instance data refused for the cap, naming the
  // owner by its tag and identity.
  static void TraceOverCap(const char16_t* tag, const char16_t* identity);
  // The "instancing" parameter of an owner item, set as text or in the
  // binary form under the lock (the only operations here that take it),
  // with the trace line when refused for the cap. The binary form is also
  // refused (0) when its header's size field reaches past the bytes given.
  LoadResult SetInstanceTextParameter(const char16_t* text, S3DSceneComposer::ItemSerializer* owner);
  uint32_t SetInstanceBytesParameter(const void* data, uint32_t bytes, S3DSceneComposer::ItemSerializer* owner);
  // Retakes the local parts from the current matrices and re-encodes the
  // text (after edits made with the group transform at identity).
  void UpdateInstanceData();

  // ---- instances
  // The collected instance (collected-only) or the own one at index.
  bool GetInstance(uint32_t index, S4DMatrix* matrix, ZGLColorEffect* colour) const;
  // Inserts an own instance at position 0 and moves the index map up; with
  // an owner, tells its potential-instancing controllers. False at the cap.
  bool InsertInstance(const S4DMatrix& matrix, const ZGLColorEffect& colour, S3DSceneComposer::ItemSerializer* owner);
  // Keeps the index map and the reference list in step with the removal
  // of own instance index (the caller shortens the own arrays). Whether
  // an index-map entry named it.
  bool RemoveInstanceIndex(uint32_t index);
  void NotifyInstanceInserted(uint32_t index, const S4DMatrix& matrix, const ZGLColorEffect& colour,
                              S3DSceneComposer::ItemSerializer* owner);
  void NotifyInstanceRemoved(uint32_t index, S3DSceneComposer::ItemSerializer* owner);
  // Sets the collected arrays (matrices, colours, sources, indices) to
  // length 0.
  void ClearCollected();
  // Gathers the contributions of the owner's enabled controllers.
  void CollectInstances(S3DSceneComposer::ItemSerializer* owner);
  // Appends count instances, each 3 × 3 turned by G, from source.
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count, void* source);
  void ReplaceCollectedInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count);
  // Particles pushed by another item, appended as collected instances from
  // source (at most the instance cap; neutral colours when none are
  // given): each turned to its orientation and scaled by its size and
  // aspect; or, for entries, at the entry's first position with its basis
  // (the identity without bases). The caller holds the lock.
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const ZGLColorEffect* colours,
                       const float* sizes, const S3DParticleVector* orientations, const float* aspects, void* source);
  void AppendParticleEntries(uint32_t count, const S3DParticleVector* positions, const S3DParticleInstanceEntry* entries,
                             const ZGLColorEffect* colours, const S3DFloatMatrix* bases, void* source);
  // With the collected-only flag: the collected set to every potential-
  // instancing controller of the owner.
  void NotifyPotentialInstancing(S3DSceneComposer::ItemSerializer* owner);
  // The index map 0 … n − 1 over the own (unless collected-only) and the
  // collected instances.
  void ResetDrawOrder();

  // ---- the draw list
  // Whether drawing goes through the draw list (sorting, culling or facing
  // on) rather than the own and collected instances.
  bool UsesDrawList() const {
    return m_nSortingMode != sortNone || m_nCullingMode != cullNone || m_flagFacing;
  }
  // Draws buffer with material once per instance list: the draw list, or
  // the own instances (unless collected-only) and then the collected ones;
  // empty lists are left out. The caller holds the lock.
  void DrawInstances(S3DRenderContextInterface* context, S3DMaterial* material,
                     S3DVertexBufferInterface* buffer) const;
  // Registers collider with collision once per instance whose alpha (top
  // byte of the multiplier) reaches threshold: the own instances (unless
  // collected-only) numbered from 0, the collected ones after them. The
  // caller holds the lock and opens the batch.
  void AddInstanceColliders(S3DCollision& collision, S3DCollider* collider, uint32_t threshold) const;
  // Culls the instances against the scene's current view (the item at
  // global (matrix, position), every instance of bounding radius radius,
  // the view widened by marginAngle radians), turns them to face the
  // camera when asked, and orders them back to front as the sorting mode
  // says.
  void SortAndCullInstances(S3DScene* scene, const S3DMatrix& matrix, const S3DVector& position, float radius,
                            float marginAngle);
  // The four side planes for the culling mode "by_frustum"; s the sine of
  // the margin angle.
  void SetupFrustumPlanes(ViewVolume& volume, float s) const;
  // Whether a sphere of radius r at the camera-space point q is out of view.
  bool IsCulled(float r, const ViewVolume& volume, const float q[3]) const;
  // Orders keys by depth, largest first; equal depths keep their order,
  // depths that are not numbers go last.
  void SortDepthKeys(DepthKey* keys, uint32_t count);

  // ---- state (members in their documented order)
  SSystem::SString m_strInstanceData;
  double m_rotation[4] = {1.0, 0.0, 0.0, 0.0};
  double m_zoom[3] = {1.0, 1.0, 1.0};
  S3DFloatMatrix m_matGroup;
  S3DFloatMatrix m_matFacing;
  bool m_flagFacing = false;
  bool m_flagCollectedOnly = false;
  SSystem::SArray<S3DFloatMatrix> m_arrayLocal;
  SSystem::SArray<S4DMatrix> m_arrayMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayColours;
  SSystem::SArray<S4DMatrix> m_arrayCollectedMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayCollectedColours;
  SSystem::SArray<void*> m_arrayCollectedSources;
  SSystem::SArray<uint32_t> m_arrayCollectedIndices;
  uint32_t m_nSortingMode = sortNone;
  uint32_t m_nCullingMode = cullNone;
  float m_fpNear = 0.0f;
  float m_fpFar = 10000.0f;
  SSystem::SArray<S4DMatrix> m_arrayDrawMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayDrawColours;
  SSystem::SArray<S4DMatrix> m_arrayPushMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayPushColours;
  SSystem::SArray<S4DMatrix> m_arrayScratchMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayScratchColours;
  uint32_t m_nOpaqueCount = 0;
  SSystem::SArray<DepthKey> m_arrayDepthKeys;
  SSystem::SArray<uint32_t> m_arrayIndexMap;
  SSystem::SObjectArray<RefIndex> m_arrayReferences;
  SSystem::SCriticalSection m_lock;

 private:
  // Sets an array's length without clearing what it grows by: for arrays
  // whose new elements are all written before they are read.
  template <class T>
  static void SetLengthForWriting(SSystem::SArray<T>& array, unsigned length) {
    array.Reserve(length);
    const unsigned limit = array.GetLimit();
    array.AttachBuffer(array.DetachBuffer(), length, limit);
  }
  // The own instances from a checked record of n instances.
  void LoadRecord(const uint8_t* record, uint32_t n);
  // Room left in the collected arrays.
  uint32_t CollectedRoom() const;
  // Moves the own instances to the front of the collected arrays.
  void PrependOwnInstances(S3DSceneComposer::ItemSerializer* owner);
  // The opaque/transparent split of the keys of k draw entries whose
  // colours in walk order are colours; the number of opaque ones.
  uint32_t SplitOpaqueKeys(const ZGLColorEffect* colours, uint32_t k);
  // The draw list gathered from the scratch arrays (the walk order) after
  // the depth keys.
  void ReorderDrawList(uint32_t k);
  SSystem::SArray<DepthKey> m_arraySortScratch;
};

}  // namespace ZorvikGL

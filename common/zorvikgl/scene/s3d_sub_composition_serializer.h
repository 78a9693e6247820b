// ZorvikGL::S3DSubCompositionSerializer: the item of tag "sub_composition".
// It shows live instances of another composition of the same document
// (imports included), each with its own timeline, items and scripts:
//
// - the main instance, while "comp_visible" is on, whose frame follows the
//   host composition's frame, a timer, or the keyframed "timemap_frame";
// - dynamic instances, made on request by other items, each on its own
//   clock at its composition's frame rate;
// - placed instances, one per instance entry handed to the item during a
//   frame (its instance-entry controllers, a particle emitter using it as
//   render target), placed, coloured and set to the entry's frame.
//
// Instances hear "InitializeItem", "StartItem", "StopItem" and
// "FinishItem" as the item does. Released instances go to a pool for reuse
// or, when the pool is off or full, to the item's space, which deletes
// them when the next frame collects it: nothing the scene may still reach
// during its frame work is deleted inside it. An item keeps at most
// kMaxSubCompositionInstances instances, and no instance is made deeper
// than kMaxSubCompositionDepth enclosing sub-composition instances.
//
// Threads: the recursive lock guards every list and the entry arrays. The
// walks that call instances (update, preparation, hook forwarding) fetch
// one instance at a time under the lock and call it outside, so that an
// instance may call back into the item (a nested controller removing its
// own dynamic instance); the placement of entries holds the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class ZORVIK_API S3DSubCompositionSerializer : public S3DSceneComposer::ItemBasicSerializer,
                                               public S3DParticleRenderTarget,
                                               public S3DInstancingItemInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DSubCompositionSerializer, S3DSceneComposer::ItemBasicSerializer,
                            S3DParticleRenderTarget, S3DInstancingItemInterface)

 public:
  using Composition = S3DSceneComposer::Composition;
  using CompositionInfo = S3DSceneComposer::CompositionInfo;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowRefComposition = 19,
    rowCompVisible = 20,
    rowPoolInstance = 21,
    rowTimemapMethod = 22,
    rowAutoStop = 23,
    rowAutoRelease = 24,
    rowTimemapLoop = 25,
    rowTimemapOffset = 26,
    rowTimemapFrame = 27,
  };
  static constexpr uint32_t kSubCompositionRowCount = 28;
  static const PARAMETER_DESCRIPTOR_TABLE kSubCompositionTable;
  enum : uint32_t { methodFrame = 0, methodTimer = 1, methodTimemap = 2 };

  // Deletes the instances it holds when it runs or is deleted; it keeps no
  // link to the item, so it may outlive it. Handed to the item's space.
  class ZORVIK_API DelayRemoveInstanceProc : public ZGLObject {
    VKL_DECLARE_RUNTIME_CLASS(DelayRemoveInstanceProc, ZGLObject)

   public:
    // Takes every pointer of instances and empties it.
    explicit DelayRemoveInstanceProc(SSystem::SArray<Composition*>& instances);
    ~DelayRemoveInstanceProc() override;
    void Run();
    unsigned GetCount() const { return m_arrayInstances.GetLength(); }

   private:
    SSystem::SArray<Composition*> m_arrayInstances;
  };

  S3DSubCompositionSerializer();
  // Deletes every instance without an event.
  ~S3DSubCompositionSerializer() override;
  // The creation function of the "sub_composition" tag.
  static VKLObject* CreateObject();

  // ---- for other items
  // A new dynamic instance at frame 0 (reset), its start hold released;
  // null without a referenced composition, past the instance cap or the
  // depth cap. Borrowed: the item owns it.
  Composition* CreateDynamicInstance();
  // Releases a dynamic instance (pooled or handed on for deletion); other
  // pointers are ignored.
  void RemoveInstance(Composition* instance);
  bool IsDynamicInstance(Composition* instance);
  // Whether a dynamic (or the main) instance is playing; false when the
  // pointer is not one of the item's.
  bool IsInstancePlaying(Composition* instance);
  // Places a dynamic instance from any thread. The item applies the latest
  // placement under its lock before it next steps or collects its instances,
  // so a placement never races with the walk that seeks them.
  bool PlaceInstance(Composition* instance, const S3DMatrix& matrix, const S3DVector& position);
  void ApplyPlacements();
  void SetRefComposition(CompositionInfo* definition, const char16_t* id);
  void SetCompositionVisible(bool on);

  // ---- state, for tests and tools
  CompositionInfo* GetRefComposition() const { return m_pRefComposition; }
  Composition* GetMainInstance();
  unsigned GetDynamicCount();
  Composition* GetDynamicInstance(unsigned index);
  unsigned GetPlacedCount();
  Composition* GetPlacedInstance(unsigned index);
  unsigned GetPooledCount();
  unsigned GetRemovalRequestCount();
  // Main, dynamic, placed and pooled instances together.
  unsigned GetInstanceCount();
  double GetMainFrame() const { return m_dMainFrame; }
  bool IsInitialized() const { return m_bInitialized.load(); }
  bool IsStarted() const { return m_bStarted.load(); }

  // Maps f into the timeline (wrap or clamp) and brings instance there,
  // following the jumps its timeline posts (f takes the last jump). The
  // end of the timeline, which stops the instance with "auto_stop".
  bool ApplyInstanceFrame(Composition* instance, double& f, int32_t mode);

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the item serializer
  void UpdateParameters(double frame, int32_t mode) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  void BroadcastItemEvent(const char16_t* name, int a, int b, int c) override;
  void NotifyControllers(S3DScene* scene, uint64_t view, ZGLSecondaryViewProducer* producer) override;
  void NotifyControllersDetached(S3DScene* scene, int value) override;

  // ---- the scene item
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  void PrepareFrame(S3DScene* scene) override;
  int SetRenderMode(int mode) override;
  // The base's fan-out and the instances'; in the pre-render pass the
  // entries of the instance-entry controllers are collected first.
  void PrepareClass(S3DScene* scene, int renderClass) override;
  void BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // ---- S3DParticleRenderTarget
  bool GetAnimationDuration(double& seconds) override;
  int32_t GetAnimationFrameCount() override;
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override;
  bool IsInstanceTarget() override { return true; }
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t* frames,
                               const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) override;

  // ---- S3DInstancingItemInterface
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override;
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return nullptr; }

  // The collected entries waiting for the next preparation.
  unsigned GetEntryCount();
  const S4DMatrix& GetEntryMatrix(unsigned index) const { return m_arrayEntryMatrices[index]; }

 private:
  // The run state of one instance, beside the composition it drives. The
  // flags are atomic: other items stop and start instances from their own
  // threads while the frame thread reads them.
  struct InstanceState {
    Composition* composition = nullptr;
    std::atomic<bool> finished{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> startHeld{false};
    std::atomic<int32_t> holdCounter{0};
    // A placement waiting for the item's walk; guarded by the item's lock.
    bool placed = false;
    S3DMatrix placedMatrix;
    S3DVector placedPosition;
  };
  struct ViewRecord {
    uint64_t view;
    ZGLSecondaryViewProducer* producer;
    S3DScene* scene;
  };
  using StateList = SSystem::SArray<InstanceState*>;

  // ---- instance states
  void StartInstance(InstanceState* state);
  void ReleaseHold(InstanceState* state);
  void StopInstance(InstanceState* state);
  void FinishInstance(InstanceState* state);
  // The state of a pointer on any list, or null.
  InstanceState* FindState(Composition* instance);

  // From the pool or the document; null past the caps.
  InstanceState* CreateInstance();
  InstanceState* InstantiateNew();
  // Whether the item's composition sits inside kMaxSubCompositionDepth or
  // more enclosing sub-composition instances (reported once).
  bool IsTooDeep();
  // Stops and finishes as the item's state asks and tells the views.
  void ReleaseInstance(InstanceState* state);
  // Into the pool, or, when it is off or full, released and queued for
  // deletion.
  void RetireInstance(InstanceState* state, bool stop);
  void QueueDeletion(InstanceState* state);
  void ProcessRemovals(S3DScene* scene);
  void ReleaseAll();
  void MakeMainInstance();
  void ApplyMainFrame(double x, int32_t mode);
  // The frames per second of the referenced composition (0 without one or
  // with a zero scale).
  double FrameRate() const;
  double TotalFrames() const;
  void PlaceEntries(S3DScene* scene, bool visible);
  void PlaceEntry(S3DScene* scene, InstanceState* state, unsigned index, const S3DMatrix& inverse,
                  const S3DVector& shift, bool visible);
  void CollectControllerEntries();
  void PushEntry(const S4DMatrix& matrix, const ZGLColorEffect& colour, uint32_t frame);
  // Calls visit for the main, dynamic and placed instances (pooled too
  // when pooled), each fetched under the lock and called outside it.
  template <class Visit>
  void ForEachInstance(bool pooled, Visit visit);
  unsigned CountInstancesLocked() const;
  void MergeControllerClasses();

  SSystem::SString m_strRefId;
  CompositionInfo* m_pRefComposition = nullptr;
  double m_dMainFrame = 0.0;
  double m_dFrameOffset = 0.0;
  double m_dLastHostFrame = 0.0;
  uint32_t m_nMethod = methodFrame;
  bool m_bCompVisible = true;
  bool m_bPoolInstance = true;
  bool m_bAutoStop = true;
  bool m_bAutoRelease = false;
  bool m_bLoop = false;
  std::atomic<bool> m_bInitialized{false};
  std::atomic<bool> m_bStarted{false};
  bool m_bDepthReported = false;
  InstanceState* m_pMain = nullptr;
  StateList m_arrayDynamic;
  SSystem::SArray<Composition*> m_arrayRemovalRequests;
  SSystem::SArray<Composition*> m_arrayReleased;
  StateList m_arrayPlaced;
  StateList m_arrayPool;
  SSystem::SArray<S4DMatrix> m_arrayEntryMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayEntryColours;
  SSystem::SArray<uint32_t> m_arrayEntryFrames;
  S3DVector m_vPreviousPosition;
  SSystem::SCriticalSection m_lock;
  SSystem::SArray<ViewRecord> m_arrayViews;
};

}  // namespace ZorvikGL

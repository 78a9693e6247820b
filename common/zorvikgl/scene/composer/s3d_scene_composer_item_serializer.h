// ZorvikGL::S3DSceneComposer::ItemSerializer: the composer half of every
// item of a scene document. It gives a scene object (an item, light,
// camera, model or space, joined with it by the classes derived from it)
// its identity and style reference, its parameters over a chained static
// descriptor table with one optional keyframe sequencer each, its list of
// controllers, and the reading and writing of its element, keeping the
// child elements it does not recognise and writing them back unchanged.
// It is the scene object's event listener and hands the seven hooks on to
// the controllers whose flag words ask for them.
//
// The item element: tag = the item's tag, "id" (read by the enclosing
// "children" reader, written here), "ref_style" (read, never written); its
// children are written in the order parameters (index order, each with an
// optional "sequencer"), "controllers" (always, empty or not), the kept
// elements, and for spaces "children". The reader accepts any order; the
// item's own values override those of its style, and the controllers of
// style and item are both added, the style's first.
//
// Threads: the recursive lock guards the controller list and the pending
// additions and removals; the list operations, each half of
// ApplyPendingControllers and the controller loop of UpdateControllers take
// it. The hook fan-outs, the masked update, the parameter update, the
// reference pass, the notifications and the XML reading and writing walk
// the list without it, on the thread that updates and draws the scene; a
// change asked for from inside a hook or from another thread goes through
// the pending lists (QueueAddController, QueueRemoveController) and takes
// effect at the next fan-out or update.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer_slots.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace SSystem {
class SXMLDocument;
}

namespace Palimor {
class PLObject;
}

namespace ZorvikGL {

class S3DCollider;
class S3DRenderBufferInterface;
class S3DRenderContextInterface;
class S3DVertexBufferInterface;
class ZGLSecondaryViewProducer;

class ZORVIK_API S3DSceneComposer::ItemSerializer : public S3DSceneComposer::ParameterProperty,
                                                    public S3DScene::ItemEventListener {
  VKL_DECLARE_RUNTIME_CLASS(ItemSerializer, S3DSceneComposer::ParameterProperty)

 public:
  // tag and table are not owned: they live as long as the class.
  ItemSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  // Deletes the pending lists, the kept elements, the controllers (without
  // telling them), the sequencers and the texts.
  ~ItemSerializer() override;
  ItemSerializer(const ItemSerializer&) = delete;
  ItemSerializer& operator=(const ItemSerializer&) = delete;

  // ---- ParameterProperty over the chained table
  const char16_t* GetItemIdentity() override;
  void SetItemIdentity(const char16_t* identity) override;
  uint32_t GetParameterCount() override;
  const char16_t* GetParameterID(uint32_t index) override;
  const char16_t* GetParameterFriendlyName(uint32_t index) override;
  const char16_t* GetParameterDescription(uint32_t index) override;
  // Counts id and asks the form below, the one a class widening the
  // look-up overrides.
  int32_t FindParameterID(const char16_t* id) final;
  int32_t FindParameterID(const char16_t* id, size_t length) override;
  // The row's own (final: the reading of parameter elements takes them
  // from the row).
  int32_t GetParameterType(uint32_t index) final;
  uint32_t GetParameterAttributes(uint32_t index) final;
  bool GetParameterRange(uint32_t index, double& minimum, double& maximum) override;
  bool IsParameterValidation(uint32_t index) override;
  Sequencer* GetParameterSequencer(uint32_t index) override;
  Sequencer* CreateParameterSequencer(uint32_t index) override;
  void RemoveParameterSequencer(uint32_t index) override;
  void SetParameterSequencer(uint32_t index, Sequencer* sequencer) override;
  // The document's library (through the composition), or null.
  S3DModelPoseLibrary* GetPoseLibrary() override;
  // The pose stocks of the pose sequencers in index order, then the
  // document's library.
  uint32_t FindPose(const char16_t* name) override;
  bool GetPoseName(SSystem::SString& out, uint32_t pose) override;

  // ---- the item element
  // Reads the style named by "ref_style" (1, nothing read, and a report to
  // the document when there is none), then the element itself.
  virtual int ReadXML(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
                      SSystem::SXMLDocument& element);
  // Drops the kept elements, then reads each child node: "controllers",
  // parameters (unless excluded from documents or not valid now), and the
  // rest through ReadOtherElement. The first non-zero result, else 0.
  virtual int ReadElementContents(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
                                  SSystem::SXMLDocument& element);
  // Keeps a deep copy of node; 0.
  virtual int ReadOtherElement(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
                               SSystem::SXMLDocument& node);
  // Creates a controller by tag for each child (unknown tags are skipped)
  // and reads it; one whose reader fails is removed again. 0.
  virtual int ReadControllers(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
                              SSystem::SXMLDocument& element);
  // Fills element (which becomes the item's element); context and options
  // go on unchanged to the controllers' and sequencers' writers. 0.
  virtual int WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t options);

  // ---- the timeline
  // UpdateParameters (0.0, seekJumpReset).
  virtual void ResetTimeline();
  // Applies the sequencers at frame, then the pending controller changes,
  // then the enabled controllers' sequencers.
  virtual void UpdateParameters(double frame, int32_t mode);

  virtual const char16_t* GetStyleID();
  virtual const char16_t* GetTag();
  virtual const PARAMETER_DESCRIPTOR* GetParameterDescriptor(uint32_t index);
  // The sequencer class of type code, or null.
  virtual Sequencer* NewSequencer(int32_t type);

  // ---- controllers
  virtual uint32_t GetControllerCount();
  // The first controller whose identity equals id, or −1.
  virtual int32_t FindController(const char16_t* id);
  virtual int32_t GetControllerIndex(Controller* controller);
  // The first controller at or after start of class runtimeClass, or −1.
  virtual int32_t FindControllerByClass(const VKLRuntimeClass* runtimeClass, uint32_t start);
  virtual Controller* GetController(uint32_t index);
  virtual Controller* GetControllerByID(const char16_t* id);
  // Takes the controller: appended, owner set, told, OR words updated. Its
  // index.
  virtual uint32_t AddController(Controller* controller);
  // The same at min(index, count); the position used.
  virtual uint32_t InsertController(uint32_t index, Controller* controller);
  // Tells the controller and deletes it: 0, or 1 for no such index.
  virtual int RemoveController(uint32_t index);
  virtual int RemoveControllerByID(const char16_t* id);
  // Takes it out of the list without deleting it (told, owner cleared); the
  // controller, or null for no such index.
  virtual Controller* DetachController(uint32_t index);
  virtual Controller* DetachControllerByID(const char16_t* id);
  virtual void OnControllerAdded(Controller* controller);
  virtual void OnControllerRemoved(Controller* controller);
  // The instance of the first script-instance controller bound to
  // className, with a reference added (the caller releases it); the search
  // stops at that controller even when it has no instance. Null when none.
  virtual Palimor::PLObject* GetScriptInstance(const char16_t* className);

  // ---- where the item stands
  virtual SpaceSerializer* GetParentSpaceSerializer();
  virtual Composition* GetComposition();
  // The edit recorder attached to the item's composition, or null.
  EditRecorder* GetEditRecorder();
  // The document of the composition, or null.
  virtual S3DSceneComposer* GetComposer();
  virtual S3DCompositionManager* GetCompositionManager();
  virtual S3DScene* GetScene();
  virtual void* GetHostValue();
  // Identity and zero here.
  virtual void GetParentTransformation(S3DMatrix& matrix, S3DVector& position);
  virtual void GetItemTransformation(S3DMatrix& matrix, S3DVector& position);
  // (M⁻¹ × A, M⁻¹·(q − p)) with (M, p) the item transformation.
  virtual void ToItemSpace(S3DMatrix& outMatrix, S3DVector& outPosition, const S3DMatrix& matrix,
                           const S3DVector& position);
  // The other item's transformation seen from this item (null: the world).
  virtual void GetRelativeTransformation(S3DMatrix& matrix, S3DVector& position, ItemSerializer* other);
  // Multiplier 0xFFFFFFFF and adder 0 here.
  virtual void GetColorEffect(ZGLColorEffect* out);
  virtual uint32_t GetChildCount();
  virtual ItemSerializer* GetChild(uint32_t index);
  virtual int32_t GetChildIndex(ItemSerializer* child);
  virtual S3DVertexBufferInterface* GetModel();
  virtual S3DCollider* GetCollider();
  // ResolveReferences (composition, 15).
  virtual uint32_t ResolveAllReferences(Composition* composition);
  // The OR of the controllers' and the sequencers' reference passes (bit 1
  // reloads model assets, bit 8 re-binds script classes).
  virtual uint32_t ResolveReferences(Composition* composition, uint32_t flags);
  virtual void NotifyControllers(S3DScene* scene, uint64_t view, ZGLSecondaryViewProducer* producer);
  virtual void NotifyControllersDetached(S3DScene* scene, int value);
  virtual void BroadcastItemEvent(const char16_t* name, int a, int b, int c);
  // The per-frame update: pending changes, then OnUpdate of every enabled
  // controller, the OR words rebuilt from them. 0.
  virtual int UpdateControllers(S3DScene* scene, uint32_t elapsedMs);
  // UpdateControllersMasked (mode, all bits, all bits, frame).
  virtual void OnTimelineSeek(double frame, int32_t mode);

  // ---- the item's hooks, fanned out to the controllers
  // The last called controller's result (0 when none is called).
  int OnSetRenderMode(int mode) override;
  // The last called controller's result is not kept: 0.
  int OnPrepareResources(S3DScene::ResourceTarget* target, int param) override;
  void OnPrepareClass(S3DScene* scene, int renderClass) override;
  void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  // 0.
  int OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  void OnBeforeDraw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  void OnAfterDraw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // OnUpdateFrame (this, frame, mode) of each enabled controller whose flags
  // share a bit with allMask or miss one of anyMask; the OR words are
  // rebuilt from every controller, called or not. No lock, no pending
  // change.
  void UpdateControllersMasked(int32_t mode, uint32_t allMask, uint32_t anyMask, double frame);
  // Applies the queued removals (each named index removed once, whatever
  // the order they were queued in), then the queued additions.
  void ApplyPendingControllers();
  // Queues a controller to be added (taken; null is ignored) or the
  // controller at index to be removed, from any thread.
  void QueueAddController(Controller* controller);
  void QueueRemoveController(uint32_t index);

  // The OR of the controllers' flag words and extra class masks as the last
  // update left them.
  uint32_t GetControllerFlags() const { return m_nControllerFlags; }
  uint32_t GetControllerClassMask() const { return m_nControllerClassMask; }
  // The kept child elements, in document order.
  const SSystem::SObjectArray<SSystem::SXMLDocument>& GetOtherElements() const { return m_arrayOtherElements; }

 protected:
  // The memory of the item classes that ask for it (their operator new and
  // delete): made while a composition is read, an item is carved beside the
  // texts and items read before it, as a read tree's nodes are, and costs no
  // heap block of its own; otherwise, or when it is large, it is a block of
  // its own. It goes back with its delete, on any thread; a carved block
  // goes with the last of its records.
  static void* NewItemMemory(size_t size);
  static void DeleteItemMemory(void* block);

  // The kept elements are deleted (each read starts with none).
  void DropOtherElements();
  // The parameter element of index read from child.
  void ReadParameterElement(SSystem::SXMLDocument& child, uint32_t index);
  void WriteParameterElements(SSystem::SXMLDocument& element, uint32_t options);
  void WriteControllers(void* context, SSystem::SXMLDocument& element, uint32_t options);

  const char16_t* m_pwszTag;
  const PARAMETER_DESCRIPTOR_TABLE* m_pTable;
  SSystem::SString m_strIdentity;
  SSystem::SString m_strStyle;
  S3DComposerSequencerSlots m_arraySequencers;
  SSystem::SObjectArray<Controller> m_arrayControllers;
  SSystem::SObjectArray<SSystem::SXMLDocument> m_arrayOtherElements;
  uint32_t m_nControllerFlags = 0;
  uint32_t m_nControllerClassMask = 0;
  SSystem::SCriticalSection m_csControllers;
  SSystem::SObjectArray<Controller> m_arrayPendingAdditions;
  SSystem::SArray<int32_t> m_arrayPendingRemovals;

 private:
  // Whether a hook with condition bit may call anyone: tests the OR word,
  // then applies the pending changes.
  bool BeginConditionedHook(uint32_t bit);
  void ApplyPendingRemovals();
  void ApplyPendingAdditions();
  // The number of queued changes, so that the fan-outs look at the lists
  // only when there are some.
  std::atomic<uint32_t> m_nPendingChanges{0};
};

}  // namespace ZorvikGL

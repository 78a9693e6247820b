// ZorvikGL::S3DSceneComposer::Controller: the base of the plug-in objects
// attached to a composer item (camera behaviours, mesh generators, shader
// settings, instancing rules, script instances).
//
// A controller has an XML tag (its element name, by which the composition
// manager creates it) and an identity (its "id"); descriptor rows that the
// concrete constructor appends; one optional keyframe sequencer per
// parameter; the child elements of its element that it does not recognise,
// kept and written back after its parameters; a flag word that selects the
// hooks its item calls, and a second word its item ORs over its controllers.
//
// The base keeps each parameter's value as the default value of that
// parameter's sequencer: without a sequencer a parameter reads as the
// parameter default and ignores sets. Concrete controllers override the
// typed operations for their own storage; animated values reach them
// through their own setters.
//
// A controller has no lock of its own: OnUpdate runs under the owning
// item's lock, the other hooks on the thread that updates or draws the
// scene.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer_slots.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class S3DRenderBufferInterface;
class S3DRenderContextInterface;
class ZGLSecondaryViewProducer;

class ZORVIK_API S3DSceneComposer::Controller : public S3DSceneComposer::ParameterProperty {
  VKL_DECLARE_RUNTIME_CLASS(Controller, S3DSceneComposer::ParameterProperty)

 public:
  // Flag word bits the owning item tests.
  static constexpr uint32_t flagPrepareClass = 0x1;    // OnPrepareClass
  static constexpr uint32_t flagBuildCollision = 0x2;  // OnBuildCollision
  static constexpr uint32_t flagRender = 0x4;          // OnRender
  static constexpr uint32_t flagDraw = 0x8;            // OnBeforeDraw, OnAfterDraw
  static constexpr uint32_t flagSeekIgnored = 0x10;    // told of seeks while the space is ignored
  static constexpr uint32_t flagFrameUpdate = 0x20;    // needs per-frame updates
  static constexpr uint32_t flagDisabled = 0x100;      // no sequencers applied, no hooks called

  // tag: the element name, not owned (a text that lives as long as the class).
  explicit Controller(const char16_t* tag);
  ~Controller() override;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  ParameterProperty* GetOwner() const { return m_pOwner; }
  // Set by the item serializer when it adds the controller; the sequencers
  // are told again, so pose stocks follow the owner's pose library.
  void SetOwner(ParameterProperty* owner);
  uint32_t GetFlags() const { return m_nFlags; }
  void SetFlags(uint32_t flags) { m_nFlags = flags; }
  uint32_t GetExtraFlags() const { return m_nExtraFlags; }
  void SetExtraFlags(uint32_t flags) { m_nExtraFlags = flags; }
  bool IsEnabled() const { return (m_nFlags & flagDisabled) == 0; }

  // Appends a descriptor row (the texts are not copied: they must live as
  // long as the row). Its index, or −1 once kMaxDynamicParameterRows rows
  // are held.
  int32_t AddParameterDescriptor(const char16_t* id, int32_t type, uint32_t attributes,
                                 const char16_t* friendlyName, const char16_t* description = nullptr,
                                 double minimum = 0.0, double maximum = 1.0);
  // Cuts the rows and their sequencers back to count (the sequencers cut off
  // are deleted).
  void TruncateParameterDescriptors(uint32_t count);
  const PARAMETER_DESCRIPTOR* GetParameterDescriptor(uint32_t index) const;
  // The kept elements that are no parameters, in document order.
  const SSystem::SObjectArray<SSystem::SXMLDocument>& GetUnrecognisedElements() const {
    return m_arrayUnrecognised;
  }

  // ---- Parameter: the sequencer's default value, else the base default
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  POSE_PARAMETER GetPoseParameter(uint32_t index) override;
  // The binary types go to the sequencer's default; the others by type code.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  void SetPoseParameter(uint32_t index, const POSE_PARAMETER& value) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  // ---- ParameterProperty over the built rows
  const char16_t* GetItemIdentity() override;
  void SetItemIdentity(const char16_t* identity) override;
  uint32_t GetParameterCount() override;
  const char16_t* GetParameterID(uint32_t index) override;
  const char16_t* GetParameterFriendlyName(uint32_t index) override;
  const char16_t* GetParameterDescription(uint32_t index) override;
  // Counts id and asks the form below.
  int32_t FindParameterID(const char16_t* id) final;
  int32_t FindParameterID(const char16_t* id, size_t length) override;
  int32_t GetParameterType(uint32_t index) override;
  uint32_t GetParameterAttributes(uint32_t index) override;
  bool GetParameterRange(uint32_t index, double& minimum, double& maximum) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  Sequencer* GetParameterSequencer(uint32_t index) override;
  Sequencer* CreateParameterSequencer(uint32_t index) override;
  void RemoveParameterSequencer(uint32_t index) override;
  void SetParameterSequencer(uint32_t index, Sequencer* sequencer) override;
  S3DModelPoseLibrary* GetPoseLibrary() override;
  // The pose stocks of the pose sequencers in index order, then the owner.
  uint32_t FindPose(const char16_t* name) override;
  bool GetPoseName(SSystem::SString& out, uint32_t pose) override;

  // ---- the controller element
  // Identity, parameter values and sequencers; other children are kept.
  // The first non-zero result of a sequencer's reader, else 0; a non-zero
  // result makes the item discard the controller.
  virtual int ReadXML(S3DSceneComposer* document, Composition* composition, SSystem::SXMLDocument& element);
  // context and flags are passed on unchanged from the item's writer. 0.
  virtual int WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t flags);
  // Sets every parameter that has a sequencer to the sequencer's value at
  // frame (in modes 0 and 1 one without keyframes is passed over).
  virtual void ApplySequencers(double frame, int32_t mode);
  virtual const char16_t* GetTag();
  virtual Sequencer* CreateControllerSequencer(int32_t type);
  // The OR of every sequencer's result.
  virtual uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags);

  // ---- hooks the owning item calls; all do nothing here
  virtual void OnItemNotify(S3DScene* scene, ItemSerializer* item, uint64_t view, ZGLSecondaryViewProducer* producer);
  virtual void OnItemDetach(S3DScene* scene, ItemSerializer* item, int value);
  virtual void OnItemEvent(const char16_t* name, int a, int b, int c);
  // context: the scene, or the scene sprite showing it.
  virtual void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs);
  virtual void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode);
  // The item returns the last called controller's result. 0 here.
  virtual int OnSetRenderMode(int mode);
  virtual void OnPrepareResources(S3DScene::ResourceTarget* target, int param);
  virtual void OnPrepareClass(S3DScene* scene, int renderClass, ItemSerializer* item);
  virtual void OnBuildCollision(S3DScene* scene, ItemSerializer* item, S3DRenderBufferInterface* collision);
  virtual void OnRender(S3DScene* scene, int renderClass, ItemSerializer* item, S3DRenderContextInterface* context,
                        int a, int b);
  virtual void OnBeforeDraw(S3DScene* scene, int renderClass, ItemSerializer* item,
                            S3DRenderContextInterface* context, int a, int b);
  virtual void OnAfterDraw(S3DScene* scene, int renderClass, ItemSerializer* item,
                           S3DRenderContextInterface* context, int a, int b);
  virtual void OnAttachItem(ItemSerializer* item);
  virtual void OnDetachItem(ItemSerializer* item);

 protected:
  // The sequencer of a parameter, or null.
  Sequencer* SequencerAt(uint32_t index) const;

 private:
  void ReadParameterElement(SSystem::SXMLDocument& child, uint32_t index, int& result);
  void WriteParameterElement(SSystem::SXMLDocument& element, uint32_t index, void* context, uint32_t flags);

  const char16_t* m_pwszTag;
  ParameterProperty* m_pOwner = nullptr;
  SSystem::SString m_strIdentity;
  uint32_t m_nFlags = 0;
  uint32_t m_nExtraFlags = 0;
  SSystem::SArray<PARAMETER_DESCRIPTOR> m_arrayDescriptors;
  S3DComposerSequencerSlots m_arraySequencers;
  SSystem::SObjectArray<SSystem::SXMLDocument> m_arrayUnrecognised;
};

}  // namespace ZorvikGL

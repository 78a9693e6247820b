// ZorvikGL::S3DDynamicModelSerializer: the "dynamic_model" item, an animated
// model item joined with an ItemCommonSerializer. It shows its own instance
// of a model asset of the document (its pose library links detached), takes
// collision from a second asset and from the markers of one kind, follows
// the bones with that collision every frame when asked, poses the model
// with a base pose value and with its pose controllers, and may hand its
// model to a "multi_model" item to be drawn inside each instance of it (a
// variant) rather than drawing it itself.
//
// Each frame the pose goes, in order: the pose value (pose A at weight 1,
// then pose B at its weight), every enabled pose controller in list order,
// then the model's pose animators in ascending priority (an in-place
// selection sort, so equal priorities may trade places). Every step blends
// from the bones as the earlier ones left them.
//
// Locks: poses and bone matrices change under the model's lock, inside the
// item's scene lock (the dynamic model item's order). With dynamic
// collision the displayed model's lock is released before the collision
// model's is taken; no code holds both. The reset of timeline mode 3 runs
// under the item's scene lock.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_parameter.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_item.h"

namespace ZorvikGL {

class ZORVIK_API S3DDynamicModelSerializer : public S3DSceneComposerItemJoin<S3DDynamicModelItem> {
  VKL_DECLARE_RUNTIME_CLASS(S3DDynamicModelSerializer, S3DDynamicModelItem, S3DSceneComposer::ItemCommonSerializer)

 public:
  class PoseConntoller;
  class PoseTrack;
  class IKBoneTrack;

  enum : uint32_t {
    rowModel = 19,
    rowCollision = 20,
    rowColliderFlag = 21,
    rowMarkerCollision = 22,
    rowDynamicCollision = 23,
    rowPose = 24,
    rowVariantTarget = 25,
    rowBorderSettings = 26,
    rowBorderColor = 27,
    rowBorderThicknessA = 28,
    rowBorderThicknessB = 29,
  };
  static constexpr uint32_t kDynamicModelRowCount = 30;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kDynamicModelTable;
  // The marker kinds by index; "nothing" names none.
  static constexpr uint32_t kMarkerKindCount = 5;
  static const char16_t* const kMarkerKindNames[kMarkerKindCount];

  S3DDynamicModelSerializer();
  // An item of a derived class ("multi_model").
  S3DDynamicModelSerializer(const char16_t* tag, const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE* table);
  ~S3DDynamicModelSerializer() override;
  static VKLObject* CreateObject();

  const char* GetClassName() const override;

  // ---- the item
  // The animated item's update, then the controllers'.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // The listener's hook, then in class 2 the variant drawn into the target.
  void PrepareClass(S3DScene* scene, int renderClass) override;
  // With a variant target only the controllers draw; otherwise stale bone
  // matrices are refreshed under the model's lock and the model is drawn.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  // Store the model only (the flags stay as "visible" left them).
  void SetModel(S3DVertexBufferInterface* model) override;
  // Builds collision when asked and there is a model or marker collision.
  void SetCollisionModel(S3DVertexBufferInterface* model, bool build) override;
  // The animated item's bone update, then the dynamic collision step.
  void UpdateBones(S3DModelBuffer* model) override;
  // The pose value, the enabled pose controllers, then the animators.
  void ApplyAnimators(S3DModelBuffer* model) override;
  // Every controller hears that the model changed (model may be null): a
  // pose controller through its own notice, any other by a reference pass
  // with bit 1.
  virtual void OnModelChanged(S3DModelBuffer* model);

  // ---- the serializer
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  S3DSceneComposer::POSE_PARAMETER GetPoseParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  void SetPoseParameter(uint32_t index, const S3DSceneComposer::POSE_PARAMETER& value) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // The displayed model's library (its master's for an instance), else the
  // document's.
  S3DModelPoseLibrary* GetPoseLibrary() override;
  uint32_t FindPose(const char16_t* name) override;
  bool GetPoseName(SSystem::SString& out, uint32_t pose) override;
  S3DVertexBufferInterface* GetModel() override;
  S3DCollider* GetCollider() override;
  // Bit 1: both models loaded again and the pose text parsed again; bit 2:
  // the variant target found again (2 in the result when it is not).
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, uint32_t flags) override;
  // The masked controller update; mode 3 also starts the bone physics
  // afresh.
  void OnTimelineSeek(double frame, int32_t mode) override;

  // ---- what the pose controllers and the multi model use
  // The embedded buffer while it shows a model asset, else null.
  S3DModelBuffer* GetOwnModel();
  const S3DSceneComposer::POSE_PARAMETER& GetPoseValue() const { return m_pose; }
  int32_t GetMarkerCollisionIndex() const { return m_nMarkerCollision; }
  bool IsDynamicCollision() const { return m_bDynamicCollision; }
  const SSystem::SString& GetVariantTargetID() const { return m_strVariantTarget; }
  // The resolved variant target, or null.
  S3DSceneComposer::ItemSerializer* GetVariantTarget() const;
  // The asset ids, looked up through the document (an empty id: none).
  void LoadModel();
  void LoadCollisionModel();
  // false when the target is missing (the pass bit stays set).
  bool ResolveVariantTarget();

  // Applies a pose value to model: A at weightA, B at weightA × its weight.
  static void ApplyPoseValue(const S3DSceneComposer::POSE_PARAMETER& value, S3DModelBuffer* model, double weightA);

 protected:
  // Draws this model as a variant into the target's model (class 2).
  void DrawVariant(S3DScene* scene);

  S3DModelBuffer m_model;
  SSystem::SString m_strModel;
  SSystem::SString m_strCollision;
  int32_t m_nMarkerCollision = -1;
  bool m_bDynamicCollision = false;
  S3DSceneComposer::POSE_PARAMETER m_pose{};
  SSystem::SString m_strPose;
  SSystem::SString m_strVariantTarget;
  SSystem::SSmartReference<S3DSceneComposer::ItemSerializer> m_refVariantTarget;
  bool m_bVisible = true;

 private:
  // The flag word's draw bit: visible (a variant too, see Render).
  void ApplyVisibility();
  void SetMarkerCollision(const char16_t* name);
  // The collision model follows the displayed model's bones by name.
  void UpdateDynamicCollision(S3DModelBuffer* model);
  // The pose text parsed again so that names resolve in the current model.
  void ReparsePose();
};

}  // namespace ZorvikGL

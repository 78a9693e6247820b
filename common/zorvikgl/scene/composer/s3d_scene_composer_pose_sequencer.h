// ZorvikGL::S3DSceneComposer::PoseSequencer: a track of pose values (type
// code typePose). Each keyframe keeps a pose text and the pose value parsed
// from it; blends of poses that no library holds live in the sequencer's
// own pose stock under names "$<XXXXXXXX>" (eight upper-case hexadecimal
// digits), which the document stores in the "pose_stock" element.
//
// Names resolve in the stock first and then in its parent library, which
// SetOwner links to the owner's pose library. A value whose pose has a name
// in the owner's library keeps that name (and its time) as its text; any
// other pose is copied into the stock and the keyframe refers to the copy.
// A keyframe set to a pose of its own stock refers to it as it stands. A
// stock pose goes when no keyframe's text names it and no keyframe's value
// refers to it (after reading and before writing), and a keyframe's stock
// pose is removed with the keyframe or replaced only when no other keyframe
// has the same text.
#pragma once

#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::PoseSequencer : public S3DSceneComposer::Sequencer {
  VKL_DECLARE_RUNTIME_CLASS(PoseSequencer, S3DSceneComposer::Sequencer)

 public:
  PoseSequencer();
  ~PoseSequencer() override;

  S3DModelPoseLibrary& GetStock() { return m_stock; }
  ParameterProperty* GetOwner() const { return m_pOwner; }

  // Keyframe k's text, or null (never the default's).
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  POSE_PARAMETER GetPoseParameter(uint32_t index) override;
  void SetPoseParameter(uint32_t index, const POSE_PARAMETER& value) override;
  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override;
  void RemoveKeyFrame(uint32_t index) override;
  void SwapKeyFrames(uint32_t i, uint32_t j) override;
  // "pose_stock", then the keyframes; the stock is pruned after.
  int ReadXML(SSystem::SXMLDocument& element, int32_t type) override;
  int WriteXML(SSystem::SXMLDocument& element, int32_t type, uint32_t flags) override;
  POSE_PARAMETER GetPoseAt(double frame) override;
  Sequencer* Duplicate() override;
  void SetOwner(ParameterProperty* owner) override;
  // With bit 0: the stock's poses are made ready again and every value that
  // refers to a pose outside the stock is parsed again from its text. 0.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  // The pose-text form with names looked up in the stock and its parents.
  virtual void ParseStockPoseText(POSE_PARAMETER& out, const char16_t* text);

  // Removes every stock pose that no keyframe names or refers to.
  void PruneStock();

 private:
  bool IsStockPose(const S3DModelPose* pose) const;
  // Whether a keyframe other than k has exactly text.
  bool IsTextShared(uint32_t k, const SSystem::SString& text) const;
  // Removes the stock pose keyframe k's text names, unless another
  // keyframe has the same text.
  void RemoveOwnStockPose(uint32_t k);
  // A stock name that neither the stock nor its parents hold.
  SSystem::SString MakeStockName() const;
  // A pose name and an optional time, looked up in the stock and its parents.
  void ParseNameAndTime(POSE_PARAMETER& out, const char16_t* text);
  void CopyIntoStock(uint32_t k, S3DModelPose& first, const POSE_PARAMETER& value);

  SSystem::SObjectArray<SSystem::SString> m_arrayTexts;  // one per keyframe
  SSystem::SArray<POSE_PARAMETER> m_arrayValues;         // one per keyframe
  POSE_PARAMETER m_default{};
  S3DModelPoseLibrary m_stock;
  ParameterProperty* m_pOwner = nullptr;
};

}  // namespace ZorvikGL

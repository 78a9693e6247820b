// ZorvikGL::S3DSceneComposer::CommandSequencer: a track of texts (type codes
// typeSelector and typeCommand), one per keyframe (absent or empty when the
// keyframe carries none).
//
// "selector" holds the text of the keyframe at or before the frame. Every
// other kind fires texts: played (modes 0 and 1), each keyframe's text is
// given once when the frame passes it, several passed at once joined by
// line feeds, and moving back fires nothing but moves the mark back; in
// the jump modes the mark moves to the frame and the text of a keyframe
// exactly at it is given. The mark (the last keyframe fired) persists
// between evaluations.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::CommandSequencer : public S3DSceneComposer::Sequencer {
  VKL_DECLARE_RUNTIME_CLASS(CommandSequencer, S3DSceneComposer::Sequencer)

 public:
  explicit CommandSequencer(int32_t interpolation = interpolationSignal);
  ~CommandSequencer() override;

  int32_t GetLastFired() const { return m_nLastFired; }

  // Keyframe k's text, or the default text for an index without one.
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override;
  void RemoveKeyFrame(uint32_t index) override;
  void SwapKeyFrames(uint32_t i, uint32_t j) override;
  const char16_t* GetCommandAt(double frame, int32_t mode) override;
  Sequencer* Duplicate() override;

 private:
  // Keyframe k's text when it has a non-empty one, else null.
  const SSystem::SString* TextOf(int64_t k) const;

  SSystem::SString m_strDefault;
  SSystem::SObjectArray<SSystem::SString> m_arrayTexts;  // per keyframe, may hold nulls
  SSystem::SString m_strAccumulated;
  int32_t m_nLastFired = -1;
};

}  // namespace ZorvikGL

// ZorvikGL::S3DSceneComposer::CommandSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_command_sequencer.h"

#include <utility>

namespace ZorvikGL {

// Keeps one text per keyframe and decides which of them an evaluation gives out. The text array
// runs parallel to the keyframe records, so insertion, removal and swapping change both together.
// GetCommandAt either holds a text, for the selector kind, or fires texts by comparing the current
// keyframe with the mark left by the previous evaluation. Results therefore depend on the order of
// calls, except for the selector kind.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::CommandSequencer, "ZorvikGL::S3DSceneComposer::CommandSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::CommandSequencer::CommandSequencer(int32_t interpolation) : Sequencer(interpolation) {}

S3DSceneComposer::CommandSequencer::~CommandSequencer() = default;

// Takes a signed 64-bit index so that -1, meaning before the first keyframe, can be passed without
// a test by the caller.
const SSystem::SString* S3DSceneComposer::CommandSequencer::TextOf(int64_t k) const {
  if (k < 0 || k >= int64_t{m_arrayTexts.GetLength()}) {
    return nullptr;
  }
  const SSystem::SString* text = m_arrayTexts[static_cast<uint32_t>(k)];
  return text != nullptr && !text->IsEmpty() ? text : nullptr;
}

const char16_t* S3DSceneComposer::CommandSequencer::GetCommandParameter(uint32_t index) {
  if (index >= m_arrayTexts.GetLength()) {
    return m_strDefault.GetString();
  }
  const SSystem::SString* text = m_arrayTexts[index];
  return text != nullptr ? text->GetString() : nullptr;
}

void S3DSceneComposer::CommandSequencer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index >= m_arrayTexts.GetLength()) {
    m_strDefault = text;
    return;
  }
  m_arrayTexts.SetAt(index, new SSystem::SString(text));
}

void S3DSceneComposer::CommandSequencer::InsertKeyFrame(uint32_t index, const KeyFrameParam& record) {
  uint32_t position;
  if (InsertKeyFrameRecord(index, record, position)) {
    // The new keyframe gets an empty text at the position the record really took, which keeps the
    // two arrays parallel.
    m_arrayTexts.InsertAt(position, new SSystem::SString);
  }
}

void S3DSceneComposer::CommandSequencer::RemoveKeyFrame(uint32_t index) {
  if (index < GetKeyFrameCount()) {
    Sequencer::RemoveKeyFrame(index);
    m_arrayTexts.RemoveBetween(index, 1);
  }
}

void S3DSceneComposer::CommandSequencer::SwapKeyFrames(uint32_t i, uint32_t j) {
  Sequencer::SwapKeyFrames(i, j);
  if (i < m_arrayTexts.GetLength() && j < m_arrayTexts.GetLength()) {
    std::swap(m_arrayTexts[i], m_arrayTexts[j]);
  }
}

const char16_t* S3DSceneComposer::CommandSequencer::GetCommandAt(double frame, int32_t mode) {
  const int32_t f = FloorFrame(frame);
  double s;
  int64_t k = GetInterpolationFactor(f, s);
  const int64_t count = GetKeyFrameCount();
  if (m_nInterpolation == interpolationSelector) {
    const SSystem::SString* text = TextOf(k);
    // A keyframe with an empty text also falls back to the default, and the mark is not touched.
    return text != nullptr ? text->GetString() : m_strDefault.GetString();
  }
  if (count == 0) {
    k = -1;
  } else if (k < count && f < m_arrayKeyFrames[static_cast<uint32_t>(k)].iFrame) {
    // Before the first keyframe this turns 0 into -1, so that nothing counts as reached.
    --k;
  }
  if (mode != seekStream && mode != seekRefresh) {
    // The mark moves even when no text is given, so playing on from here fires just the keyframes
    // after it.
    m_nLastFired = static_cast<int32_t>(k);
    const bool exact = k >= 0 && m_arrayKeyFrames[static_cast<uint32_t>(k)].iFrame == f;
    const SSystem::SString* text = exact ? TextOf(k) : nullptr;
    return text != nullptr ? text->GetString() : nullptr;
  }
  m_strAccumulated.Empty();
  // With the mark at 0 and k at 2, keyframes 1 and 2 with texts "a" and "b" give "a", a line feed
  // and "b". Moving back makes the range empty, and the lower mark lets those keyframes fire
  // again.
  for (int64_t i = int64_t{m_nLastFired} + 1; i <= k; ++i) {
    const SSystem::SString* text = TextOf(i);
    if (text == nullptr) {
      continue;
    }
    // No second line feed is added when the text so far already ends in one.
    if (!m_strAccumulated.IsEmpty() && m_strAccumulated[m_strAccumulated.GetLength() - 1] != u'\n') {
      m_strAccumulated.Append(u'\n');
    }
    m_strAccumulated.Append(*text);
  }
  m_nLastFired = static_cast<int32_t>(k);
  // Points into the member buffer, which the next played evaluation overwrites. With nothing to
  // fire this is an empty text, whereas the jump modes give null.
  return m_strAccumulated.GetString();
}

S3DSceneComposer::Sequencer* S3DSceneComposer::CommandSequencer::Duplicate() {
  auto* copy = new CommandSequencer(m_nInterpolation);
  CopyKeyFramesTo(*copy);
  copy->m_strDefault = m_strDefault;
  for (const SSystem::SString* text : m_arrayTexts) {
    // Nulls are copied as nulls, so the copy's texts stay aligned with its keyframes.
    copy->m_arrayTexts.Add(text != nullptr ? new SSystem::SString(*text) : nullptr);
  }
  copy->m_strAccumulated = m_strAccumulated;
  copy->m_nLastFired = m_nLastFired;
  return copy;
}

}  // namespace ZorvikGL

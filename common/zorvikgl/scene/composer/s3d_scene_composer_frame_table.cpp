// The keyframe intervals behind the per-frame values.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_frame_table.h"

#include <cstdint>

namespace ZorvikGL {

// Turns an ordered run of keyframes into the lookup data for per-frame values, and reads the
// sequence element's frame numbers and text. Prepare measures the span and, with keep, stores the
// keyframes with the running maxima of their end frames. EntryInterval bisects those maxima and
// hands the interval it finds to IntervalPosition, so it needs a Prepare with keep first.
void S3DComposerBakePlan::Prepare(const KeyFrameParam* keys, uint32_t n, bool keep) {
  Clear();
  m_nFirstFrame = keys[0].iFrame;
  int32_t largest = keys[0].iFrame;
  for (uint32_t i = 1; i < n; ++i) {
    largest = std::max(largest, keys[i].iFrame);
  }
  // Widened before subtracting, so extreme frames cannot overflow; frames 10 to 30 give 21
  // entries, both ends counted.
  m_nSpan = int64_t{largest} - m_nFirstFrame + 1;
  if (!keep) {
    return;
  }
  m_keys.assign(keys, keys + n);
  m_prefixMaxima.resize(n - 1);
  // Needs n of at least 2. Frames 0, 10, 5, 20 give maxima 10, 10, 20, which never fall even where
  // the keyframes do, so they can be bisected.
  int32_t running = keys[1].iFrame;
  for (uint32_t i = 1; i < n; ++i) {
    running = std::max(running, keys[i].iFrame);
    m_prefixMaxima[i - 1] = running;
  }
}

void S3DComposerBakePlan::Clear() {
  m_nFirstFrame = 0;
  m_nSpan = 0;
  m_keys.clear();
  m_keys.shrink_to_fit();
  m_prefixMaxima.clear();
  m_prefixMaxima.shrink_to_fit();
}

double S3DComposerBakePlan::IntervalPosition(const KeyFrameParam* keys, uint32_t i, int64_t frame) {
  const KeyFrameParam& a = keys[i - 1];
  const KeyFrameParam& b = keys[i];
  if (a.iFrame >= b.iFrame) {
    return 1.0;
  }
  const double x = static_cast<double>(frame - a.iFrame) / static_cast<double>(int64_t{b.iFrame} - a.iFrame);
  return S3DSceneComposer::Sequencer::Ease(x, a.speedOut, b.speedIn);
}

// Entry p comes from the first interval whose end frame is at or after
// first + p: the first prefix maximum that reaches it.
bool S3DComposerBakePlan::EntryInterval(int64_t p, uint32_t& interval, double& position) const {
  const int64_t frame = m_nFirstFrame + p;
  // With those maxima, frame 15 finds index 2, hence interval 3 (5 to 20), at x = 10/15 before
  // easing.
  auto found = std::lower_bound(m_prefixMaxima.begin(), m_prefixMaxima.end(), frame,
                                [](int32_t maximum, int64_t value) { return maximum < value; });
  if (found == m_prefixMaxima.end()) {
    return false;
  }
  interval = static_cast<uint32_t>(found - m_prefixMaxima.begin()) + 1;
  position = IntervalPosition(m_keys.data(), interval, frame);
  return true;
}

int32_t S3DComposerFrameText::ClampedFrame(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The pointer leads into the child, so it lasts no longer than that child's text.
const SSystem::SString* S3DComposerFrameText::FirstText(const SSystem::SXMLDocument& element) {
  for (const SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child != nullptr &&
        (child->m_nKind == SSystem::SXMLDocument::nodeText || child->m_nKind == SSystem::SXMLDocument::nodeCDATA)) {
      return &child->m_strText;
    }
  }
  return nullptr;
}

}  // namespace ZorvikGL

// ZorvikGL::S3DSceneComposer::VectorXSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vectorx_sequencer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ZorvikGL {

// Stores a fixed number of doubles per keyframe in one flat array and moves them in and out as raw
// bytes. ValuesOf turns a keyframe index into a pointer into that array, or to m_default when the
// keyframe has no values, and the other methods build on this. Inserting, removing and swapping
// keep the array in step with the keyframe records. GetBinaryAt blends two neighbouring keyframes
// directly, without a baked table.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::VectorXSequencer, "ZorvikGL::S3DSceneComposer::VectorXSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::VectorXSequencer::VectorXSequencer(uint32_t components)
    : Sequencer(interpolationLinear), m_nComponents(components == 16 || components == 4 ? components : 2) {}

S3DSceneComposer::VectorXSequencer::~VectorXSequencer() = default;

const double* S3DSceneComposer::VectorXSequencer::ValuesOf(uint32_t index) const {
  // Both the record and its full set of values must exist: with 4 components, index 2 needs at
  // least 12 doubles. The 64-bit arithmetic keeps a large index from wrapping into range.
  if (index < m_arrayKeyFrames.GetLength() &&
      (uint64_t{index} + 1) * m_nComponents <= m_values.GetLength()) {
    return m_values.GetData() + uint64_t{index} * m_nComponents;
  }
  return m_default;
}

// For an index without values this is m_default itself, so SetBinaryParameter then changes the
// default. The pointer must not be kept across an insert or removal.
double* S3DSceneComposer::VectorXSequencer::MutableValuesOf(uint32_t index) {
  return const_cast<double*>(ValuesOf(index));
}

uint32_t S3DSceneComposer::VectorXSequencer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  const uint32_t size = m_nComponents * sizeof(double);
  if (bytes != size || buffer == nullptr) {
    return 0;
  }
  std::memcpy(buffer, ValuesOf(index), size);
  return size;
}

uint32_t S3DSceneComposer::VectorXSequencer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  const uint32_t size = m_nComponents * sizeof(double);
  if (bytes != size || data == nullptr) {
    return 0;
  }
  std::memcpy(MutableValuesOf(index), data, size);
  return size;
}

void S3DSceneComposer::VectorXSequencer::InsertKeyFrame(uint32_t index, const KeyFrameParam& record) {
  uint32_t position;
  if (!InsertKeyFrameRecord(index, record, position)) {
    return;
  }
  // A new keyframe starts with zeros, not with its neighbours' values or the default. With 4
  // components, position 1 inserts at 4 and the old elements 4 to 7 move to 8 to 11.
  const uint32_t at = std::min(position * m_nComponents, m_values.GetLength());
  for (uint32_t i = 0; i < m_nComponents; ++i) {
    m_values.InsertAt(at, 0.0);
  }
}

void S3DSceneComposer::VectorXSequencer::RemoveKeyFrame(uint32_t index) {
  if (index < GetKeyFrameCount()) {
    Sequencer::RemoveKeyFrame(index);
    m_values.RemoveBetween(index * m_nComponents, m_nComponents);
  }
}

void S3DSceneComposer::VectorXSequencer::SwapKeyFrames(uint32_t i, uint32_t j) {
  const uint32_t count = GetKeyFrameCount();
  if (i >= count || j >= count) {
    return;
  }
  Sequencer::SwapKeyFrames(i, j);
  double* a = MutableValuesOf(i);
  double* b = MutableValuesOf(j);
  // Without this check a keyframe lacking values would trade its partner's values into the shared
  // default.
  if (a != m_default && b != m_default) {
    for (uint32_t k = 0; k < m_nComponents; ++k) {
      std::swap(a[k], b[k]);
    }
  }
}

// The frame goes through single precision before it is rounded, as the
// values it is meant for are floats.
uint32_t S3DSceneComposer::VectorXSequencer::GetBinaryAt(void* buffer, uint32_t bytes, double frame) {
  const uint32_t size = m_nComponents * sizeof(double);
  if (bytes != size || buffer == nullptr) {
    return 0;
  }
  // A float holds every whole number only up to 16777216, so a frame of 16777217 would become
  // 16777216 here.
  const double single = static_cast<float>(ClampFrame(frame));
  const int32_t f = NearestFrame(single);
  double s;
  const auto k = static_cast<uint32_t>(GetInterpolationFactor(f, s));
  const double* a = ValuesOf(k);
  const double* b = ValuesOf(k + 1);
  double out[16];
  // Past the last keyframe b is the default and must not be blended in. At s = 0 copying returns
  // the keyframe's values bit for bit. Otherwise, with s = 0.25, elements 0 and 8 give 2.
  if (b != m_default && s != 0.0) {
    for (uint32_t i = 0; i < m_nComponents; ++i) {
      out[i] = (1.0 - s) * a[i] + s * b[i];
    }
  } else {
    std::memcpy(out, a, size);
  }
  std::memcpy(buffer, out, size);
  return size;
}

S3DSceneComposer::Sequencer* S3DSceneComposer::VectorXSequencer::Duplicate() {
  auto* copy = new VectorXSequencer(m_nComponents);
  CopyKeyFramesTo(*copy);
  // Copies all 16 elements whatever the component count, as m_default is a fixed array.
  std::memcpy(copy->m_default, m_default, sizeof m_default);
  copy->m_values = m_values;
  return copy;
}

}  // namespace ZorvikGL

// ZorvikGL::S3DSceneComposer::Sequencer: keyframes, the interval search, the
// easing and the "sequencer" element.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_frame_table.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::Sequencer, "ZorvikGL::S3DSceneComposer::Sequencer",
                            S3DSceneComposer::Parameter)

const SSystem::SXMLDocument::NAMED_VALUE S3DSceneComposer::Sequencer::kInterpolationNames[] = {
    {u"signal", interpolationSignal}, {u"selector", interpolationSelector}, {u"linear", interpolationLinear},
    {u"spline", interpolationSpline}, {u"bezier", interpolationBezier},     {nullptr, 0},
};

const SSystem::SXMLDocument::NAMED_VALUE S3DSceneComposer::Sequencer::kKeyFrameFlagNames[] = {
    {u"corner", keyframeCorner},
    {nullptr, 0},
};

namespace {

SSystem::SXMLDocument* AppendElement(SSystem::SXMLDocument& parent, const char16_t* tag) {
  SSystem::SXMLDocument* child = parent.NewDocument();
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent.m_arrayChildren.Add(child);
  return child;
}

}  // namespace

S3DSceneComposer::Sequencer::Sequencer(int32_t interpolation) : m_nInterpolation(interpolation) {}

S3DSceneComposer::Sequencer::~Sequencer() = default;

void S3DSceneComposer::Sequencer::CopyKeyFramesTo(Sequencer& other) const {
  other.m_nInterpolation = m_nInterpolation;
  other.m_arrayKeyFrames = m_arrayKeyFrames;
}

bool S3DSceneComposer::Sequencer::GetKeyFrameParameter(uint32_t index, KeyFrameParam& out) {
  if (index >= m_arrayKeyFrames.GetLength()) {
    return false;
  }
  out = m_arrayKeyFrames[index];
  return true;
}

bool S3DSceneComposer::Sequencer::SetKeyFrameParameter(uint32_t index, const KeyFrameParam& record) {
  if (index >= m_arrayKeyFrames.GetLength()) {
    return false;
  }
  m_arrayKeyFrames[index] = record;
  return true;
}

uint32_t S3DSceneComposer::Sequencer::GetKeyFrameCount() { return m_arrayKeyFrames.GetLength(); }

bool S3DSceneComposer::Sequencer::InsertKeyFrameRecord(uint32_t index, const KeyFrameParam& record,
                                                       uint32_t& position) {
  if (m_arrayKeyFrames.GetLength() >= SSystem::kMaxSequencerKeyFrames) {
    return false;
  }
  position = m_arrayKeyFrames.InsertAt(index, record);
  return true;
}

void S3DSceneComposer::Sequencer::InsertKeyFrame(uint32_t index, const KeyFrameParam& record) {
  uint32_t position;
  InsertKeyFrameRecord(index, record, position);
}

void S3DSceneComposer::Sequencer::RemoveKeyFrame(uint32_t index) {
  if (index < m_arrayKeyFrames.GetLength()) {
    m_arrayKeyFrames.RemoveBetween(index, 1);
  }
}

void S3DSceneComposer::Sequencer::UpdateAllFrameValues() {}

bool S3DSceneComposer::Sequencer::OrderKeyFrames() {
  bool swapped = false;
  for (uint32_t i = 1; i < m_arrayKeyFrames.GetLength(); ++i) {
    if (m_arrayKeyFrames[i].iFrame < m_arrayKeyFrames[i - 1].iFrame) {
      SwapKeyFrames(i - 1, i);
      swapped = true;
    }
  }
  return swapped;
}

void S3DSceneComposer::Sequencer::SwapKeyFrames(uint32_t i, uint32_t j) {
  const uint32_t count = m_arrayKeyFrames.GetLength();
  if (i < count && j < count) {
    std::swap(m_arrayKeyFrames[i], m_arrayKeyFrames[j]);
  }
}

// ---- the element

int S3DSceneComposer::Sequencer::ReadXML(SSystem::SXMLDocument& element, int32_t type) {
  m_nInterpolation = static_cast<int32_t>(element.GetAttrEnum(u"interpolation", kInterpolationNames,
                                                              static_cast<uint64_t>(m_nInterpolation)));
  bool framesRead = false;
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag.Compare(u"keyframe") == 0) {
      ReadKeyFrameElement(*child, type);
    } else if (child->m_strTag.Compare(u"sequence") == 0) {
      // A "sequence" that gives no values (one whose duration is beyond
      // the cap) counts as none: the values are rebuilt below.
      framesRead = ReadFrameValues(*child, type) == 0 || framesRead;
    } else if (child->m_strTag.Compare(u"default") == 0) {
      if (const SSystem::SXMLDocument::AttributeValue* value = child->FindAttribute(u"value")) {
        SetParameterText(type, kDefaultIndex, value->m_strText.GetString());
      }
    }
  }
  if (!framesRead) {
    UpdateAllFrameValues();
  }
  return 0;
}

// A keyframe with the frame of others goes before them, so the one read
// later stands first.
void S3DSceneComposer::Sequencer::ReadKeyFrameElement(SSystem::SXMLDocument& child, int32_t type) {
  KeyFrameParam record;
  record.iFrame = S3DComposerFrameText::ClampedFrame(child.GetAttrInteger(u"frame", 0));
  record.nFlags = static_cast<uint32_t>(child.GetAttrFlags(u"flags", kKeyFrameFlagNames, 0));
  record.speedIn = static_cast<float>(child.GetAttrReal(u"in_speed", 0.0));
  record.speedOut = static_cast<float>(child.GetAttrReal(u"out_speed", 0.0));
  const uint32_t position = OrderKeyFrameIndex(record.iFrame);
  const uint32_t before = GetKeyFrameCount();
  InsertKeyFrame(position, record);
  const SSystem::SXMLDocument::AttributeValue* value = child.FindAttribute(u"value");
  if (GetKeyFrameCount() == before || value == nullptr) {
    return;
  }
  if (!HasBezierLayout()) {
    SetParameterText(type, position, value->m_strText.GetString());
    return;
  }
  SetParameterText(type, 3 * position, value->m_strText.GetString());
  const SSystem::SXMLDocument::AttributeValue* handle0 = child.FindAttribute(u"handle0");
  if (position != 0 && handle0 != nullptr) {
    SetParameterText(type, 3 * position - 1, handle0->m_strText.GetString());
  }
  if (const SSystem::SXMLDocument::AttributeValue* handle1 = child.FindAttribute(u"handle1")) {
    SetParameterText(type, 3 * position + 1, handle1->m_strText.GetString());
  }
}

int S3DSceneComposer::Sequencer::ReadFrameValues(SSystem::SXMLDocument&, int32_t) { return 1; }

int S3DSceneComposer::Sequencer::WriteXML(SSystem::SXMLDocument& element, int32_t type, uint32_t flags) {
  element.SetAttrEnum(u"interpolation", kInterpolationNames, static_cast<uint64_t>(m_nInterpolation));
  SSystem::SString text;
  GetParameterText(text, type, kDefaultIndex);
  AppendElement(element, u"default")->SetAttrString(u"value", text.GetString());
  for (uint32_t k = 0; k < m_arrayKeyFrames.GetLength(); ++k) {
    WriteKeyFrameElement(element, k, type);
  }
  if ((flags & 1) != 0) {
    SSystem::SXMLDocument* sequence = AppendElement(element, u"sequence");
    if (WriteFrameValues(*sequence, type) != 0) {
      element.m_arrayChildren.RemoveBetween(element.m_arrayChildren.GetLength() - 1, 1);
    }
  }
  return 0;
}

void S3DSceneComposer::Sequencer::WriteKeyFrameElement(SSystem::SXMLDocument& element, uint32_t k, int32_t type) {
  const KeyFrameParam& record = m_arrayKeyFrames[k];
  SSystem::SXMLDocument* child = AppendElement(element, u"keyframe");
  child->SetAttrInteger(u"frame", record.iFrame);
  child->SetAttrFlags(u"flags", kKeyFrameFlagNames, record.nFlags & keyframeCorner);
  child->SetAttrReal(u"in_speed", record.speedIn);
  child->SetAttrReal(u"out_speed", record.speedOut);
  SSystem::SString text;
  if (!HasBezierLayout()) {
    GetParameterText(text, type, k);
    child->SetAttrString(u"value", text.GetString());
    return;
  }
  GetParameterText(text, type, 3 * k);
  child->SetAttrString(u"value", text.GetString());
  if (k != 0) {
    GetParameterText(text, type, 3 * k - 1);
    child->SetAttrString(u"handle0", text.GetString());
  }
  GetParameterText(text, type, 3 * k + 1);
  child->SetAttrString(u"handle1", text.GetString());
}

int S3DSceneComposer::Sequencer::WriteFrameValues(SSystem::SXMLDocument&, int32_t) { return 1; }

// ---- evaluation defaults

S3DMatrix S3DSceneComposer::Sequencer::GetMatrixAt(double) { return Identity(); }
S3DVector S3DSceneComposer::Sequencer::GetVectorAt(double) { return {0.0, 0.0, 0.0}; }
double S3DSceneComposer::Sequencer::GetScalarAt(double) { return 0.0; }
int32_t S3DSceneComposer::Sequencer::GetIntegerAt(double) { return 0; }
bool S3DSceneComposer::Sequencer::GetBooleanAt(double) { return false; }
const char16_t* S3DSceneComposer::Sequencer::GetCommandAt(double, int32_t) { return nullptr; }
S3DSceneComposer::POSE_PARAMETER S3DSceneComposer::Sequencer::GetPoseAt(double) { return {}; }
uint32_t S3DSceneComposer::Sequencer::GetBinaryAt(void*, uint32_t, double) { return 0; }

int S3DSceneComposer::Sequencer::SetFrameValueRange(int32_t, uint32_t) { return 1; }
int S3DSceneComposer::Sequencer::SetFrameMatrix(int32_t, const S3DMatrix&) { return 1; }
int S3DSceneComposer::Sequencer::SetFrameVector(int32_t, const S3DVector&) { return 1; }
int S3DSceneComposer::Sequencer::SetFrameScalar(int32_t, double) { return 1; }
int S3DSceneComposer::Sequencer::SetFrameInteger(int32_t, int32_t) { return 1; }
int S3DSceneComposer::Sequencer::SetFrameBoolean(int32_t, bool) { return 1; }
int S3DSceneComposer::Sequencer::ReservedFrameOperation(int32_t, int32_t, int32_t) { return 0; }

void S3DSceneComposer::Sequencer::SetOwner(ParameterProperty*) {}

uint32_t S3DSceneComposer::Sequencer::ResolveReferences(Composition*, ItemSerializer*, uint32_t) { return 0; }

// ---- search and easing

uint32_t S3DSceneComposer::Sequencer::OrderKeyFrameIndex(int32_t frame) const {
  int64_t lo = 0;
  int64_t hi = int64_t{m_arrayKeyFrames.GetLength()} - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int32_t at = m_arrayKeyFrames[static_cast<uint32_t>(mid)].iFrame;
    if (frame < at) {
      hi = mid - 1;
    } else if (frame > at) {
      lo = mid + 1;
    } else {
      return static_cast<uint32_t>(mid);
    }
  }
  return static_cast<uint32_t>(lo);
}

int32_t S3DSceneComposer::Sequencer::FindKeyFrame(int32_t frame) const {
  const uint32_t position = OrderKeyFrameIndex(frame);
  if (position < m_arrayKeyFrames.GetLength() && m_arrayKeyFrames[position].iFrame == frame) {
    return static_cast<int32_t>(position);
  }
  return -1;
}

double S3DSceneComposer::Sequencer::Ease(double x, float speedOut, float speedIn) {
  const double u = 1.0 - x;
  return 3.0 * x * u * u * (double{speedOut} / 3.0) + 3.0 * x * x * u * (1.0 - double{speedIn} / 3.0) + x * x * x;
}

// An interval whose end does not lie after its start (keyframes that
// scripts set out of order) eases to its end.
int32_t S3DSceneComposer::Sequencer::GetInterpolationFactor(int32_t frame, double& position) const {
  const uint32_t count = m_arrayKeyFrames.GetLength();
  const uint32_t p = OrderKeyFrameIndex(frame);
  position = 0.0;
  if (p >= count) {
    return count != 0 ? static_cast<int32_t>(count - 1) : 0;
  }
  if (p == 0 || m_arrayKeyFrames[p].iFrame == frame) {
    return static_cast<int32_t>(p);
  }
  const KeyFrameParam& a = m_arrayKeyFrames[p - 1];
  const KeyFrameParam& b = m_arrayKeyFrames[p];
  const int64_t span = int64_t{b.iFrame} - a.iFrame;
  if (span <= 0) {
    position = 1.0;
  } else {
    position = Ease(static_cast<double>(int64_t{frame} - a.iFrame) / static_cast<double>(span), a.speedOut, b.speedIn);
  }
  return static_cast<int32_t>(p - 1);
}

double S3DSceneComposer::Sequencer::ClampFrame(double x) const {
  if (std::isnan(x)) {
    return m_arrayKeyFrames.GetLength() != 0 ? m_arrayKeyFrames[0].iFrame : 0.0;
  }
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  return x < kLowest ? kLowest : (x > kHighest ? kHighest : x);
}

int32_t S3DSceneComposer::Sequencer::FloorFrame(double x) const {
  return static_cast<int32_t>(std::floor(ClampFrame(x)));
}

int32_t S3DSceneComposer::Sequencer::NearestFrame(double x) const {
  return static_cast<int32_t>(std::nearbyint(ClampFrame(x)));
}

}  // namespace ZorvikGL

// ZorvikGL::S3DSceneComposer::PoseSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"

namespace ZorvikGL {

// Keeps a pose text and a pose value for each keyframe in two arrays that run parallel to the base
// class's keyframe records, so inserting, removing or swapping a keyframe has to change all three
// alike. The text is the lasting form, and the value is its resolved form, holding process-wide
// handles. Setting either one updates the other, and a pose that cannot be written as a library
// name and a time is copied into the stock under a made-up name. Look-ups go through the stock to
// its parent library, so SetOwner has to come before library names can resolve.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::PoseSequencer, "ZorvikGL::S3DSceneComposer::PoseSequencer",
                            S3DSceneComposer::Sequencer)

namespace {

// Names looked up in a stock and its parents.
class StockPoseNames final : public S3DComposerText::PoseNameLookup {
 public:
  explicit StockPoseNames(const S3DModelPoseLibrary& stock) : m_stock(stock) {}
  uint32_t FindPoseHandle(const char16_t* name) override {
    // The false lets the search go on to the parent libraries, where true elsewhere limits it to
    // the stock itself. A name found nowhere becomes handle 0.
    return S3DSceneComposer::POSE_PARAMETER::HandleOf(m_stock.FindPose(name, false));
  }

 private:
  const S3DModelPoseLibrary& m_stock;
};

// Stock names step through h·251 + 9685387 from the counter; a stock cannot
// hold so many poses that this bound is met before a free name.
constexpr unsigned kMaxStockNameTries = 1u << 22;

}  // namespace

S3DSceneComposer::PoseSequencer::PoseSequencer() : Sequencer(interpolationLinear) {}

S3DSceneComposer::PoseSequencer::~PoseSequencer() = default;

bool S3DSceneComposer::PoseSequencer::IsStockPose(const S3DModelPose* pose) const {
  return pose != nullptr && m_stock.FindPoseId(pose, true) != nullptr;
}

// The whole text is compared, so "a" and "a,1.000" do not count as shared although both name pose
// a.
bool S3DSceneComposer::PoseSequencer::IsTextShared(uint32_t k, const SSystem::SString& text) const {
  for (uint32_t i = 0; i < m_arrayTexts.GetLength(); ++i) {
    if (i != k && m_arrayTexts[i] != nullptr && *m_arrayTexts[i] == text) {
      return true;
    }
  }
  return false;
}

// Reads the keyframe's current text, so callers run it before they overwrite that text or drop the
// slot. A text that names a library pose finds nothing in the stock itself and removes nothing.
void S3DSceneComposer::PoseSequencer::RemoveOwnStockPose(uint32_t k) {
  const SSystem::SString& text = *m_arrayTexts[k];
  if (!text.IsEmpty() && m_stock.FindPose(text.GetString(), true) != nullptr && !IsTextShared(k, text)) {
    m_stock.RemovePose(text.GetString());
  }
}

SSystem::SString S3DSceneComposer::PoseSequencer::MakeStockName() const {
  uint32_t h = SSystem::g_pfnStopwatchCounter != nullptr ? static_cast<uint32_t>(SSystem::g_pfnStopwatchCounter()) : 0;
  SSystem::SString name;
  for (unsigned tries = 0; tries < kMaxStockNameTries; ++tries) {
    // Unsigned arithmetic wraps at 32 bits, so each step gives a valid eight-digit name. Without a
    // counter h starts at 0, and the first two names tried are "$<0093C98B>" and "$<917A64D4>".
    h = h * 251u + 9685387u;
    name.Format(u"$<%08X>", h);
    if (m_stock.FindPose(name.GetString(), false) == nullptr) {
      break;
    }
  }
  return name;
}

void S3DSceneComposer::PoseSequencer::ParseStockPoseText(POSE_PARAMETER& out, const char16_t* text) {
  StockPoseNames names(m_stock);
  S3DComposerText::ParsePoseText(out, text, names);
}

void S3DSceneComposer::PoseSequencer::ParseNameAndTime(POSE_PARAMETER& out, const char16_t* text) {
  StockPoseNames names(m_stock);
  S3DComposerText::ParsePoseText(out, text, names, true);
}

const char16_t* S3DSceneComposer::PoseSequencer::GetCommandParameter(uint32_t index) {
  return index < m_arrayTexts.GetLength() ? m_arrayTexts[index]->GetString() : nullptr;
}

void S3DSceneComposer::PoseSequencer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // An index past the last keyframe addresses the default value, which has no text of its own;
  // GetCommandParameter gives null for the same index.
  if (index >= m_arrayTexts.GetLength()) {
    ParseNameAndTime(m_default, text);
    return;
  }
  SSystem::SString& own = *m_arrayTexts[index];
  if (own.Compare(text) == 0) {
    return;
  }
  POSE_PARAMETER value;
  ParseStockPoseText(value, text);
  // A second pose, a time or a stock pose needs its text rebuilt from the value, which
  // SetPoseParameter does: "walk,1.5" is kept as "walk,1.500" when the owner's library holds walk.
  // A bare library name at time 0 goes on below and keeps the text as given.
  if (value.hNextPose != 0 || value.dTime != 0.0 || IsStockPose(POSE_PARAMETER::PoseOf(value.hPose))) {
    SetPoseParameter(index, value);
    return;
  }
  RemoveOwnStockPose(index);
  m_arrayValues[index] = value;
  own = text;
}

S3DSceneComposer::POSE_PARAMETER S3DSceneComposer::PoseSequencer::GetPoseParameter(uint32_t index) {
  return index < m_arrayValues.GetLength() ? m_arrayValues[index] : m_default;
}

void S3DSceneComposer::PoseSequencer::SetPoseParameter(uint32_t index, const POSE_PARAMETER& value) {
  if (index >= m_arrayValues.GetLength()) {
    m_default = value;
    return;
  }
  S3DModelPose* first = POSE_PARAMETER::PoseOf(value.hPose);
  SSystem::SString& text = *m_arrayTexts[index];
  // Handle 0 and the handle of a pose that has died both end here. The stock pose that the old
  // text named is not removed at this point; it stays until PruneStock finds it unused.
  if (first == nullptr) {
    text.Empty();
    m_arrayValues[index] = value;
    m_arrayValues[index].hPose = 0;
    return;
  }
  S3DModelPose* next = POSE_PARAMETER::PoseOf(value.hNextPose);
  S3DModelPoseLibrary* library = m_pOwner != nullptr ? m_pOwner->GetPoseLibrary() : nullptr;
  const char16_t* name = library != nullptr ? library->FindPoseId(first, false) : nullptr;
  // A library name can stand for one pose only, so a value with a live second pose is not stored
  // this way even when the first has a name.
  if (name != nullptr && next == nullptr) {
    const SSystem::SString id(name);  // before the stock changes
    RemoveOwnStockPose(index);
    if (value.dTime == 0.0) {
      text = id;
    } else {
      // The text holds three decimals while the value keeps the full time: 1.23456 is written as
      // 1.235, and that is what a later parse of the text gives.
      text.Format(u"%s,%.3f", id, value.dTime);
    }
    m_arrayValues[index] = value;
    return;
  }
  // A pose already in the stock is referred to without another copy, and its time and blend fields
  // are set to zero.
  if (next == nullptr && IsStockPose(first)) {
    text = m_stock.FindPoseId(first, true);
    m_arrayValues[index] = POSE_PARAMETER{value.hPose, 0, 0.0, 0.0, 0.0};
    return;
  }
  CopyIntoStock(index, *first, value);
}

// The keyframe's own stock pose takes the copy (a new one when it has none,
// or shares its text with another keyframe); with a second pose, that pose
// is blended into the copy at its time with the blend weight.
void S3DSceneComposer::PoseSequencer::CopyIntoStock(uint32_t k, S3DModelPose& first, const POSE_PARAMETER& value) {
  SSystem::SString& text = *m_arrayTexts[k];
  S3DModelPose* target = nullptr;
  if (!text.IsEmpty()) {
    target = m_stock.FindPose(text.GetString(), true);
    // A stock pose whose name another keyframe also has as its text must not be overwritten, since
    // that keyframe would change with it; a new pose is made instead.
    target = target != nullptr && !IsTextShared(k, text) ? target : nullptr;
  }
  SSystem::SString name = target != nullptr ? text : MakeStockName();
  if (target == nullptr) {
    target = new S3DModelPose;
    m_stock.AddPose(name.GetString(), target);
  }
  target->CopyFrom(first);
  if (S3DModelPose* next = POSE_PARAMETER::PoseOf(value.hNextPose)) {
    if (next == target) {
      S3DModelPose source(*next);
      target->BlendFrom(0.0, source, value.dBlend, value.dNextTime);
    } else {
      target->BlendFrom(0.0, *next, value.dBlend, value.dNextTime);
    }
  }
  // The second pose and its weight are already part of the copy, so the value shrinks to one
  // handle with zero times and zero blend.
  m_arrayValues[k] = POSE_PARAMETER{POSE_PARAMETER::HandleOf(target), 0, 0.0, 0.0, 0.0};
  text = name;
}

void S3DSceneComposer::PoseSequencer::InsertKeyFrame(uint32_t index, const KeyFrameParam& record) {
  uint32_t position;
  // The new slots go in at the position the base reports, not at the index asked for, and a
  // refused record adds none; otherwise texts and values would slip against the keyframes.
  if (InsertKeyFrameRecord(index, record, position)) {
    m_arrayTexts.InsertAt(position, new SSystem::SString);
    m_arrayValues.InsertAt(position, POSE_PARAMETER{});
  }
}

void S3DSceneComposer::PoseSequencer::RemoveKeyFrame(uint32_t index) {
  if (index >= GetKeyFrameCount()) {
    return;
  }
  // Has to come first, while the keyframe's text is still in its slot to name the stock pose.
  RemoveOwnStockPose(index);
  Sequencer::RemoveKeyFrame(index);
  m_arrayTexts.RemoveBetween(index, 1);
  m_arrayValues.RemoveBetween(index, 1);
}

void S3DSceneComposer::PoseSequencer::SwapKeyFrames(uint32_t i, uint32_t j) {
  const uint32_t count = GetKeyFrameCount();
  if (i >= count || j >= count) {
    return;
  }
  Sequencer::SwapKeyFrames(i, j);
  std::swap(m_arrayTexts[i], m_arrayTexts[j]);
  std::swap(m_arrayValues[i], m_arrayValues[j]);
}

void S3DSceneComposer::PoseSequencer::PruneStock() {
  std::unordered_set<const S3DModelPose*> referred;
  for (const POSE_PARAMETER& value : m_arrayValues) {
    // Handles that name no live pose put null into the set, which is why the test below checks for
    // a null pose first.
    referred.insert(POSE_PARAMETER::PoseOf(value.hPose));
    referred.insert(POSE_PARAMETER::PoseOf(value.hNextPose));
  }
  std::unordered_set<std::u16string_view> named;
  for (const SSystem::SString* text : m_arrayTexts) {
    // The views point into the keyframes' own strings, which stay unchanged while this method
    // runs.
    named.emplace(text->GetString(), text->GetLength());
  }
  // Runs from the last pose to the first, so a removal does not shift the poses still to be
  // visited. An empty stock ends the loop at once.
  for (uint32_t i = m_stock.GetPoseCount(); i-- > 0;) {
    const S3DModelPose* pose = m_stock.GetPoseAt(i);
    const bool used = (pose != nullptr && referred.count(pose) != 0) || named.count(m_stock.GetPoseIdAt(i)) != 0;
    if (!used) {
      m_stock.RemovePoseAt(i);
    }
  }
}

int S3DSceneComposer::PoseSequencer::ReadXML(SSystem::SXMLDocument& element, int32_t type) {
  // The stock is read before the keyframes because their texts are resolved to handles as they are
  // set. Pruning waits until the end: before the keyframes exist, every stock pose would look
  // unused.
  const int stock = element.FindChild(SSystem::SXMLDocument::nodeElement, u"pose_stock");
  if (stock >= 0) {
    m_stock.ReadXML(*element.m_arrayChildren[static_cast<uint32_t>(stock)]);
  }
  Sequencer::ReadXML(element, type);
  PruneStock();
  return 0;
}

int S3DSceneComposer::PoseSequencer::WriteXML(SSystem::SXMLDocument& element, int32_t type, uint32_t flags) {
  Sequencer::WriteXML(element, type, flags);
  PruneStock();
  // An existing "pose_stock" child is written into again, so the element does not gain a second
  // one.
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"pose_stock");
  SSystem::SXMLDocument* stock = nullptr;
  if (found >= 0) {
    stock = element.m_arrayChildren[static_cast<uint32_t>(found)];
  } else {
    stock = element.NewDocument();
    stock->m_nKind = SSystem::SXMLDocument::nodeElement;
    stock->m_strTag = u"pose_stock";
    element.m_arrayChildren.Add(stock);
  }
  m_stock.WriteXML(*stock);
  return 0;
}

S3DSceneComposer::POSE_PARAMETER S3DSceneComposer::PoseSequencer::GetPoseAt(double frame) {
  double s;
  // A negative result becomes a huge index, for which a is the empty value; with -1, k + 1 wraps
  // to 0 and b is the first keyframe. At the last keyframe b is the empty value.
  const auto k = static_cast<uint32_t>(GetInterpolationFactor(FloorFrame(frame), s));
  const uint32_t count = m_arrayValues.GetLength();
  const POSE_PARAMETER none{};
  const POSE_PARAMETER& a = k < count ? m_arrayValues[k] : none;
  const POSE_PARAMETER& b = k + 1 < count ? m_arrayValues[k + 1] : none;
  POSE_PARAMETER out{};
  if (k + 1 < count && a.hPose != 0 && b.hPose != 0) {
    out.hPose = a.hPose;
    // Two keyframes on the same pose move its time instead of blending: times 1.0 and 3.0 with s =
    // 0.25 give 1.5 and no second pose.
    if (b.hPose == a.hPose) {
      out.dTime = a.dTime + (b.dTime - a.dTime) * s;
      return out;
    }
    out.dTime = a.dTime;
    out.dBlend = s;
    // Exactly on a keyframe the second pose is left out, so the result names a single pose.
    if (s != 0.0) {
      out.hNextPose = b.hPose;
      out.dNextTime = b.dTime;
    }
    return out;
  }
  // Reached when at least one side has no pose; its handle stays 0 and the factor is passed on as
  // the blend weight.
  return POSE_PARAMETER{a.hPose, b.hPose, a.dTime, b.dTime, s};
}

S3DSceneComposer::Sequencer* S3DSceneComposer::PoseSequencer::Duplicate() {
  auto* copy = new PoseSequencer;
  CopyKeyFramesTo(*copy);
  // The stock and its parent link are copied before the texts are parsed, so that the new values
  // name the copy's own poses. Copying the values directly would leave their handles on this
  // sequencer's stock.
  for (uint32_t i = 0; i < m_stock.GetPoseCount(); ++i) {
    if (const S3DModelPose* pose = m_stock.GetPoseAt(i)) {
      copy->m_stock.AddPose(m_stock.GetPoseIdAt(i), new S3DModelPose(*pose));
    }
  }
  copy->m_stock.SetParentLibrary(m_stock.GetParentLibrary());
  for (uint32_t k = 0; k < m_arrayTexts.GetLength(); ++k) {
    copy->m_arrayTexts.Add(new SSystem::SString(*m_arrayTexts[k]));
    POSE_PARAMETER value;
    copy->ParseStockPoseText(value, m_arrayTexts[k]->GetString());
    copy->m_arrayValues.Add(value);
  }
  return copy;
}

void S3DSceneComposer::PoseSequencer::SetOwner(ParameterProperty* owner) {
  m_pOwner = owner;
  // Only later look-ups see the new parent; values already parsed keep their handles until
  // ResolveReferences runs with bit 0.
  m_stock.SetParentLibrary(owner != nullptr ? owner->GetPoseLibrary() : nullptr);
}

uint32_t S3DSceneComposer::PoseSequencer::ResolveReferences(Composition*, ItemSerializer*, uint32_t flags) {
  if ((flags & 1) == 0) {
    return 0;
  }
  for (uint32_t i = 0; i < m_stock.GetPoseCount(); ++i) {
    if (S3DModelPose* pose = m_stock.GetPoseAt(i)) {
      pose->ResetBinding();
    }
  }
  for (uint32_t k = 0; k < m_arrayValues.GetLength(); ++k) {
    const uint32_t handle = m_arrayValues[k].hPose;
    // A pose that has died also counts as outside the stock, so its keyframe looks the name up
    // again and can find a replacement. Values with handle 0 are not tried again.
    if (handle != 0 && !IsStockPose(POSE_PARAMETER::PoseOf(handle))) {
      ParseNameAndTime(m_arrayValues[k], m_arrayTexts[k]->GetString());
    }
  }
  return 0;
}

}  // namespace ZorvikGL

// ZorvikGL::S3DModelPose: the XML form, the children of an element that
// the caller provides. Numbers are written with the engine's "%f".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

// The first text or CDATA child, or null.
const SXMLDocument* TextChild(const SXMLDocument& element) {
  // Text split over several nodes is not joined: what follows the first text or CDATA node is not
  // read.
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child != nullptr && (child->m_nKind == SXMLDocument::nodeText || child->m_nKind == SXMLDocument::nodeCDATA)) {
      return child;
    }
  }
  return nullptr;
}

// Gives null for a missing child, which NumbersOf accepts and answers with an empty list, so the
// two can be chained without a test in between.
const SXMLDocument* ChildElement(const SXMLDocument& element, const char16_t* tag) {
  const int index = element.FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? element.m_arrayChildren[unsigned(index)] : nullptr;
}

// Numbers separated by blanks or line breaks, up to the first text that is
// not one (or max numbers).
std::vector<double> ParseNumbers(const SString& text, uint64_t max) {
  std::vector<double> numbers;
  std::string ascii;
  ascii.reserve(text.GetLength());
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text.GetString()[i];
    // Characters outside ASCII become '?', which ends the number list. Cutting them to a byte
    // instead could forge digits: U+0131 would turn into 0x31, the character '1'.
    ascii += c < 0x80 ? char(c) : '?';
  }
  const char* p = ascii.c_str();
  while (numbers.size() < max) {
    char* end = nullptr;
    // strtod skips leading white space itself and leaves end at p when it finds no number, which
    // ends the loop. "1 2 x 3" gives 1 and 2. It also accepts exponents, "inf" and "nan", so a
    // value read here need not be finite.
    const double value = std::strtod(p, &end);
    if (end == p) {
      break;
    }
    numbers.push_back(value);
    p = end;
  }
  return numbers;
}

// A missing element, an element without text and a text that starts with no number all give an
// empty list; callers tell a usable value by the size alone.
std::vector<double> NumbersOf(const SXMLDocument* element, uint64_t max) {
  const SXMLDocument* text = element != nullptr ? TextChild(*element) : nullptr;
  return text != nullptr ? ParseNumbers(text->m_strText, max) : std::vector<double>();
}

// The node is held by the parent's child array from here on; the pointer returned serves to fill
// it in.
SXMLDocument* AppendElement(SXMLDocument& parent, const char16_t* tag) {
  auto* child = new SXMLDocument;
  child->m_nKind = SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent.m_arrayChildren.Add(child);
  return child;
}

// value with places fraction digits as the engine writes it, a value that
// rounds to zero written as 0 (a small negative one would be "-0.000000",
// which reads back as -0, written "0.000000").
SString& NumberText(SString& out, double value, int places) {
  // With 6 places, -0.0000004 scales to 0.4, and 0.4 + 0.5 is below 1, so 0 is written. -0.0000006
  // gives 1.1 and keeps its value and sign.
  return out.FromReal(std::fabs(value) * std::pow(10.0, places) + 0.5 < 1.0 ? 0.0 : value, places);
}

// value as a reader of its text gets it back.
double WrittenValue(double value) {
  SString text;
  // Formats and parses with the same helpers as the real writer and reader, so 0.70710678 comes
  // back as 0.707107.
  const std::vector<double> numbers = ParseNumbers(NumberText(text, value, 6), 1);
  return numbers.empty() ? 0.0 : numbers.front();
}

// values joined with "%f" each: one blank between, two between groups of
// group values, a line feed after each line of line values (0: none).
SString FormatNumbers(const double* values, size_t count, size_t group, size_t line) {
  SString text;
  SString number;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0 && (line == 0 || i % line != 0)) {
      text.Append(group != 0 && i % group == 0 ? u"  " : u" ");
    }
    text.Append(NumberText(number, values[i], 6));
    // The line feed also follows the last full line, so a text made of whole lines ends with one.
    if (line != 0 && (i + 1) % line == 0) {
      text.Append(u"\n");
    }
  }
  return text;
}

void AppendText(SXMLDocument& parent, const char16_t* tag, const std::vector<double>& values, size_t group,
                size_t line) {
  AppendElement(parent, tag)->SetContentText(FormatNumbers(values.data(), values.size(), group, line).GetString());
}

// The rotation M × Rz × Ry × Rx of every "euler_angles" child in order.
S3DQuaternion EulerRotation(const SXMLDocument& element) {
  // Starts from the identity, which is therefore the rotation of a joint that has no
  // "euler_angles" child.
  S3DMatrix m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement || child->m_strTag.Compare(u"euler_angles") != 0) {
      continue;
    }
    auto& angles = const_cast<SXMLDocument&>(*child);
    // Angles are stored in degrees, and a missing one counts as 0. An element with only z="90"
    // gives z = pi/2 and leaves ry and rx as identity matrices, so they change nothing.
    const double z = angles.GetAttrReal(u"z", 0.0) * M_PI / 180.0;
    const double y = angles.GetAttrReal(u"y", 0.0) * M_PI / 180.0;
    const double x = angles.GetAttrReal(u"x", 0.0) * M_PI / 180.0;
    const S3DMatrix rz{std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1};
    const S3DMatrix ry{std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
    const S3DMatrix rx{1, 0, 0, 0, std::cos(x), std::sin(x), 0, -std::sin(x), std::cos(x)};
    m.MultiplyMatrix(rz).MultiplyMatrix(ry).MultiplyMatrix(rx);
  }
  S3DQuaternion q{1, 0, 0, 0};
  q.FromMatrix(m);
  return q;
}

// false when the joint is to be skipped (a short quaternion or matrix).
bool ReadRotation(const SXMLDocument& element, S3DQuaternion& rotation) {
  // The forms are tried in a fixed order: quaternion, matrix3, Euler angles. The first one present
  // decides, so a short quaternion rejects the joint even if a complete matrix3 stands beside it.
  // Elements from AppendJointElement carry both, and the quaternion is the one used.
  if (const SXMLDocument* quaternion = ChildElement(element, u"quaternion")) {
    const std::vector<double> v = NumbersOf(quaternion, 4);
    if (v.size() < 4) {
      return false;
    }
    rotation = {v[0], v[1], v[2], v[3]};
    return true;
  }
  if (const SXMLDocument* matrix = ChildElement(element, u"matrix3")) {
    const std::vector<double> v = NumbersOf(matrix, 9);
    if (v.size() < 9) {
      return false;
    }
    rotation.FromMatrix(S3DMatrix{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
    return true;
  }
  rotation = EulerRotation(element);
  return true;
}

// With a missing element or fewer than three numbers, out keeps the value the caller put there;
// numbers after the third are not parsed.
void ReadVector(const SXMLDocument& element, const char16_t* tag, S3DVector& out) {
  const std::vector<double> v = NumbersOf(ChildElement(element, tag), 3);
  if (v.size() == 3) {
    out = {v[0], v[1], v[2]};
  }
}

// count × k numbers of an animation element, or false when its count is
// past the key cap or more than its text could hold (the track is left out).
bool AnimationValues(const SXMLDocument& element, const char16_t* tag, unsigned k, std::vector<double>& values,
                     uint32_t& count) {
  const SXMLDocument* animation = ChildElement(element, tag);
  const SXMLDocument* text = animation != nullptr ? TextChild(*animation) : nullptr;
  if (text == nullptr) {
    return false;
  }
  const int64_t frames = const_cast<SXMLDocument*>(animation)->GetAttrInteger(u"frame_count", 0);
  // The most numbers the text can hold: each takes at least one character, plus something to part
  // it from the next. "1 2 3" has 5 characters and room for (5 + 1) / 2 = 3. This ties the memory
  // reserved below to the real size of the text and not to a count the file merely claims.
  const uint64_t room = (uint64_t{text->m_strText.GetLength()} + 1) / 2;
  // The sign and the cap are tested first, so that the product is formed from a bounded, positive
  // count.
  if (frames <= 0 || uint64_t(frames) > SSystem::kMaxPoseTrackKeys || uint64_t(frames) * k > room) {
    return false;
  }
  count = uint32_t(frames);
  values = ParseNumbers(text->m_strText, uint64_t{count} * k);
  // Missing numbers are filled with zeros, so callers can index count * k values without a check.
  // With frame_count 2, k 3 and the text "1.0 2.0 3.0 4.0", the room is 8, the track is accepted
  // and its second key is 4, 0, 0.
  values.resize(size_t{count} * k, 0.0);
  return true;
}

// Fills track with one key for each group of k numbers, converted by make. make gets a bare
// pointer into values and may read k numbers from it, so k and the converter have to be changed
// together. A refused animation leaves the track as it was.
template <class T, class Make>
void ReadAnimation(const SXMLDocument& element, const char16_t* tag, unsigned k, SSystem::SArray<T>& track,
                   Make make) {
  std::vector<double> values;
  uint32_t count = 0;
  if (!AnimationValues(element, tag, k, values, count)) {
    return;
  }
  track.SetLength(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Key i starts at i * k: with k = 4, key 2 is built from values 8 to 11.
    track[i] = make(&values[size_t{i} * k]);
  }
}

// Each track has its own element and frame count, so one that is refused does not affect the
// others, and their lengths may differ.
void ReadJointAnimations(const SXMLDocument& element, S3DModelPose::Joint& joint) {
  ReadAnimation(element, u"matrix44_animation", 16, joint.trackMatrix, [](const double* v) {
    S3DModelPose::Matrix44 m;
    for (int i = 0; i < 16; ++i) {
      m.m[i] = float(v[i]);
    }
    return m;
  });
  ReadAnimation(element, u"quaternion_animation", 4, joint.trackRotation,
                [](const double* v) { return S3DQuaternion{v[0], v[1], v[2], v[3]}; });
  ReadAnimation(element, u"vector3_animation", 3, joint.trackOffset,
                [](const double* v) { return S3DVector{v[0], v[1], v[2]}; });
  ReadAnimation(element, u"zoom_animation", 3, joint.trackZoom,
                [](const double* v) { return S3DVector{v[0], v[1], v[2]}; });
  ReadAnimation(element, u"phy_blend_animation", 1, joint.trackPhysicsBlend, [](const double* v) { return float(*v); });
}

// Integers of a sequence attribute up to the first text that is none.
std::vector<int64_t> ParseIntegers(const SString& text) {
  std::vector<int64_t> values;
  for (double v : ParseNumbers(text, SSystem::kMaxPoseTrackKeys)) {
    // The numbers are parsed as doubles and cut toward zero, so "1.9" counts as 1.
    values.push_back(int64_t(v));
  }
  return values;
}

// The list element is written even when names is empty, and a null name still gets its entry. The
// entries thus keep the number and order of the array, which matters for morphing targets because
// their count sets the width of a weight frame.
void AppendEntries(SXMLDocument& parent, const char16_t* tag, const SSystem::SObjectArray<SString>& names) {
  SXMLDocument* list = AppendElement(parent, tag);
  for (const SString* name : names) {
    AppendElement(*list, u"entry")->SetAttrString(u"id", name != nullptr ? name->GetString() : u"");
  }
}

void ReadEntries(const SXMLDocument& element, const char16_t* tag, SSystem::SObjectArray<SString>& names) {
  const SXMLDocument* list = ChildElement(element, tag);
  // The null test sits in the loop condition, so a missing list adds no names. Other children are
  // passed over, and entries beyond the cap are dropped.
  for (unsigned i = 0; list != nullptr && i < list->m_arrayChildren.GetLength(); ++i) {
    const SXMLDocument* entry = list->m_arrayChildren[i];
    if (entry != nullptr && entry->m_nKind == SXMLDocument::nodeElement && entry->m_strTag.Compare(u"entry") == 0 &&
        names.GetLength() < SSystem::kMaxPoseTrackKeys) {
      names.Add(new SString(entry->GetAttrString(u"id")));
    }
  }
}

// Views each key as a plain run of doubles, sizeof(T) / sizeof(double) of them. It fits only types
// made of doubles and nothing else, in the order the reader expects; a new member in such a type
// would change the text. Matrix and blend tracks hold floats and are converted value by value in
// WriteJointAnimations instead.
template <class T>
std::vector<double> Flatten(const SSystem::SArray<T>& track) {
  std::vector<double> values;
  for (const T& key : track) {
    const auto* cells = reinterpret_cast<const double*>(&key);
    values.insert(values.end(), cells, cells + sizeof(T) / sizeof(double));
  }
  return values;
}

// frames is the number of keys, not of values. AnimationValues multiplies it by the numbers of a
// key, so values has to hold exactly that many for the track to read back whole.
void AppendAnimation(SXMLDocument& parent, const char16_t* tag, unsigned frames, const std::vector<double>& values,
                     size_t group, size_t line) {
  SXMLDocument* animation = AppendElement(parent, tag);
  animation->SetAttrInteger(u"frame_count", frames);
  animation->SetContentText(FormatNumbers(values.data(), values.size(), group, line).GetString());
}

void WriteJointAnimations(SXMLDocument& element, const S3DModelPose::Joint& joint) {
  // An empty track gets no element, which the reader takes the same way: the track of its new
  // joint just stays as created. The same holds for the tracks below.
  if (joint.trackMatrix.GetLength() != 0) {
    std::vector<double> values;
    for (const S3DModelPose::Matrix44& m : joint.trackMatrix) {
      values.insert(values.end(), m.m, m.m + 16);
    }
    // One matrix a line, its 16 cells in groups of 4.
    AppendAnimation(element, u"matrix44_animation", joint.trackMatrix.GetLength(), values, 4, 16);
  }
  if (joint.trackRotation.GetLength() != 0) {
    AppendAnimation(element, u"quaternion_animation", joint.trackRotation.GetLength(), Flatten(joint.trackRotation),
                    0, 4);
  }
  if (joint.trackOffset.GetLength() != 0) {
    AppendAnimation(element, u"vector3_animation", joint.trackOffset.GetLength(), Flatten(joint.trackOffset), 0, 3);
  }
  if (joint.trackZoom.GetLength() != 0) {
    AppendAnimation(element, u"zoom_animation", joint.trackZoom.GetLength(), Flatten(joint.trackZoom), 0, 3);
  }
  if (joint.trackPhysicsBlend.GetLength() != 0) {
    const std::vector<double> values(joint.trackPhysicsBlend.begin(), joint.trackPhysicsBlend.end());
    AppendAnimation(element, u"phy_blend_animation", joint.trackPhysicsBlend.GetLength(), values, 0, 1);
  }
}

void AppendJointElement(SXMLDocument& parent, const char16_t* id, const S3DModelPose::Joint& joint) {
  SXMLDocument* element = AppendElement(parent, u"joint");
  element->SetAttrString(u"id", id);
  element->SetAttrInteger(u"disabled", joint.disabled ? 1 : 0);
  const S3DModelPose::JointParameters& p = joint.params;
  // The matrix is that of the quaternion a reader gets back, so that both
  // read back as they were written.
  const S3DQuaternion written{WrittenValue(p.rotation.q0), WrittenValue(p.rotation.q1), WrittenValue(p.rotation.q2),
                              WrittenValue(p.rotation.q3)};
  // The rounded components are written, not those of p.rotation, to match the matrix computed from
  // them below.
  AppendText(*element, u"quaternion", {written.q0, written.q1, written.q2, written.q3}, 0, 0);
  double cells[9];
  S3DModelPose::RotationMatrixOf(written, cells);
  AppendText(*element, u"matrix3", std::vector<double>(cells, cells + 9), 3, 0);
  AppendText(*element, u"offset", {p.offset.x, p.offset.y, p.offset.z}, 0, 0);
  AppendText(*element, u"bone_handle", {p.boneHandle.x, p.boneHandle.y, p.boneHandle.z}, 0, 0);
  // This angle and the blend weight are attributes set through SetAttrReal, not "%f" text, which
  // is why JointHasNumberText tests them with 0 places.
  AppendElement(*element, u"z_rotation")->SetAttrReal(u"angle", p.zRotation);
  AppendElement(*element, u"phys_blend")->SetAttrReal(u"weight", p.physicsBlend);
  // Without the flag the matrix is left out. The element's presence carries the flag: ReadJointXML
  // sets it again when it finds 16 numbers.
  if ((p.flags & S3DModelPose::jointOriginalMatrix) != 0) {
    AppendText(*element, u"original_matrix", std::vector<double>(p.originalMatrix.m, p.originalMatrix.m + 16), 4, 16);
  }
  WriteJointAnimations(*element, joint);
}

// Weights come in frames of one a target name (one a frame without names):
// an entry holding part of a frame has no form in either file.
bool HoldsWholeFrames(const S3DModelPose::Morphing& entry) {
  // With 3 target names, 12 weights make 4 frames, while 10 weights leave one number over and
  // fail. The test of n also keeps the remainder from dividing by zero.
  const unsigned n = entry.targets.GetLength();
  return n == 0 || entry.weights.GetLength() % n == 0;
}

// Whether the engine's number text holds value with places fraction digits
// (0: its own choice, with an exponent): it writes "0.0" for what is not
// finite or does not fit 64 bits once scaled, which would read back as 0.
bool HasNumberText(double value, int places) {
  // With 6 places the limit is a magnitude of 9.2e12, with 8 places 9.2e10. For 0 places being
  // finite is enough.
  return std::isfinite(value) && (places == 0 || std::fabs(value) * std::pow(10.0, places) < 9.2e18);
}

template <class T>
bool TrackHasNumberText(const SSystem::SArray<T>& track) {
  for (const T& key : track) {
    // Reads the key as a run of doubles like Flatten, so the numbers tested are those that get
    // written.
    const auto* cells = reinterpret_cast<const double*>(&key);
    for (size_t i = 0; i < sizeof(T) / sizeof(double); ++i) {
      if (!HasNumberText(cells[i], 6)) {
        return false;
      }
    }
  }
  return true;
}

// Every number of the joint has a text that reads back as it.
bool JointHasNumberText(const S3DModelPose::Joint& joint) {
  const S3DModelPose::JointParameters& p = joint.params;
  for (double v : {p.rotation.q0, p.rotation.q1, p.rotation.q2, p.rotation.q3, p.offset.x, p.offset.y, p.offset.z,
                   p.boneHandle.x, p.boneHandle.y, p.boneHandle.z}) {
    if (!HasNumberText(v, 6)) {
      return false;
    }
  }
  double cells[9];
  // The matrix cells are computed from the rotation and written as numbers of their own, so they
  // are tested too and not assumed to fit because the quaternion does.
  S3DModelPose::RotationMatrixOf(p.rotation, cells);
  for (double v : cells) {
    if (!HasNumberText(v, 6)) {
      return false;
    }
  }
  if (!HasNumberText(p.zRotation, 0) || !HasNumberText(p.physicsBlend, 0)) {
    return false;
  }
  for (float v : p.originalMatrix.m) {
    // The original matrix counts only with its flag set, since it is not written otherwise; unused
    // cells must not get the joint refused.
    if ((p.flags & S3DModelPose::jointOriginalMatrix) != 0 && !HasNumberText(v, 6)) {
      return false;
    }
  }
  for (const S3DModelPose::Matrix44& m : joint.trackMatrix) {
    for (float v : m.m) {
      if (!HasNumberText(v, 6)) {
        return false;
      }
    }
  }
  for (float v : joint.trackPhysicsBlend) {
    if (!HasNumberText(v, 6)) {
      return false;
    }
  }
  return TrackHasNumberText(joint.trackRotation) && TrackHasNumberText(joint.trackOffset) &&
         TrackHasNumberText(joint.trackZoom);
}

// Tests with 8 places because AppendMorphingElement writes weights with 8. The two have to stay
// equal, or the test would allow values that the text cannot hold.
bool WeightsHaveNumberText(const S3DModelPose::Morphing& entry) {
  for (float v : entry.weights) {
    if (!HasNumberText(v, 8)) {
      return false;
    }
  }
  return true;
}

// Expects an entry that passed HoldsWholeFrames and WeightsHaveNumberText, as WriteXML makes sure.
// The name "target" is used twice: as an attribute for the single target, and as a child element
// for the list of names.
void AppendMorphingElement(SXMLDocument& parent, const char16_t* id, const S3DModelPose::Morphing& entry) {
  SXMLDocument* element = AppendElement(parent, u"morphing");
  element->SetAttrString(u"id", id);
  element->SetAttrInteger(u"disabled", entry.disabled ? 1 : 0);
  element->SetAttrString(u"target", entry.target.GetString());
  const unsigned n = entry.targets.GetLength();
  if (n != 0) {
    AppendEntries(*element, u"target", entry.targets);
  }
  if (entry.weights.GetLength() == 0) {
    return;
  }
  // The division leaves no remainder because only whole frames get here. 12 weights for 3 names
  // give frame_count 4 and lines of 3 numbers; without names each weight is a frame and a line of
  // its own.
  const unsigned frames = n != 0 ? entry.weights.GetLength() / n : entry.weights.GetLength();
  const unsigned perLine = n != 0 ? n : 1;
  SString text;
  SString number;
  for (unsigned i = 0; i < entry.weights.GetLength(); ++i) {
    text.Append(NumberText(number, entry.weights[i], 8));
    // A number that completes a frame is followed by a line feed, the others by a blank, so a
    // separator stands between all numbers.
    text.Append((i + 1) % perLine == 0 ? u"\n" : u" ");
  }
  SXMLDocument* animation = AppendElement(*element, u"animation");
  animation->SetAttrInteger(u"frame_count", frames);
  animation->SetContentText(text.GetString());
}

// Writes the list that ParseIntegers reads back, with one blank between numbers and none at the
// ends.
SString SequenceText(const std::vector<int64_t>& values) {
  SString text;
  SString number;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) {
      text.Append(u" ");
    }
    text.Append(number.FromInteger(values[i]));
  }
  return text;
}

void AppendMeshSelectorElement(SXMLDocument& parent, const char16_t* id, const S3DModelPose::MeshSelector& selector) {
  SXMLDocument* element = AppendElement(parent, u"mesh_selector");
  element->SetAttrString(u"id", id);
  element->SetAttrInteger(u"disabled", selector.disabled ? 1 : 0);
  element->SetAttrString(u"visible", selector.visible ? u"true" : u"false");
  if (selector.sequence.GetLength() != 0) {
    std::vector<int64_t> values;
    for (uint8_t frame : selector.sequence) {
      // Frames are on/off values, so a stored 5 is written as 1. ReadMeshSelectorXML does the same
      // when reading.
      values.push_back(frame != 0 ? 1 : 0);
    }
    element->SetAttrString(u"sequence", SequenceText(values).GetString());
  }
}

void AppendMaterialSelectorElement(SXMLDocument& parent, const char16_t* id, const S3DModelPose::MaterialSelector& selector) {
  SXMLDocument* element = AppendElement(parent, u"material_selector");
  element->SetAttrString(u"id", id);
  element->SetAttrInteger(u"disabled", selector.disabled ? 1 : 0);
  if (selector.sequence.GetLength() != 0) {
    // Widening to int64_t keeps large unsigned values positive: 4294967295 is written as such and
    // not as -1.
    element->SetAttrString(u"sequence",
                           SequenceText(std::vector<int64_t>(selector.sequence.begin(), selector.sequence.end())).GetString());
  }
  // Written also for an empty list, unlike the sequence attribute above, which is left out when
  // there is nothing in it.
  AppendEntries(*element, u"material_ids", selector.materialIds);
}

// Asks only whether the attribute exists, not what it holds. The four entry readers refuse an
// element without it, because the id is the key the entry is stored under.
bool HasId(const SXMLDocument& element) { return element.FindAttribute(u"id") != nullptr; }

// A missing attribute means enabled, and any number other than 0 means disabled.
bool Disabled(const SXMLDocument& element) {
  return const_cast<SXMLDocument&>(element).GetAttrInteger(u"disabled", 0) != 0;
}

}  // namespace

// Replaces the whole content: Clear comes first, then each child goes to the reader for its tag.
// Unknown tags are ignored and the results of the entry readers are not passed on, so a refused
// joint or selector is dropped alone and the call still returns 0.
int S3DModelPose::ReadXML(const Element& element) {
  Clear();
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    const SString& tag = child->m_strTag;
    if (tag.Compare(u"meta") == 0) {
      auto& meta = const_cast<SXMLDocument&>(*child);
      // The lock covers just the two fields of this branch and is released at its end, before the
      // next child is read.
      SSystem::SCriticalSection::Scope lock(m_csLock);
      m_nDuration = uint32_t(meta.GetAttrInteger(u"duration", 0));
      m_nFrameRatio = uint32_t(meta.GetAttrInteger(u"frame_ratio", 0));
    } else if (tag.Compare(u"joint") == 0) {
      ReadJointXML(*child);
    } else if (tag.Compare(u"morphing") == 0) {
      ReadMorphingXML(*child);
    } else if (tag.Compare(u"mesh_selector") == 0) {
      ReadMeshSelectorXML(*child);
    } else if (tag.Compare(u"material_selector") == 0) {
      ReadMaterialSelectorXML(*child);
    }
  }
  return 0;
}

int S3DModelPose::ReadJointXML(const Element& element) {
  JointParameters p;
  // All reasons to refuse are checked before the Joint is allocated, so returning here leaves
  // nothing to free. ReadRotation has filled p.rotation by the time the test passes.
  if (!HasId(element) || !ReadRotation(element, p.rotation) || GetJointCount() >= SSystem::kMaxPoseJoints) {
    return 1;
  }
  ReadVector(element, u"offset", p.offset);
  ReadVector(element, u"bone_handle", p.boneHandle);
  // Without the element, zRotation keeps the default of JointParameters; with an element that
  // lacks the attribute it becomes 0. The blend weight below works the same way.
  if (const SXMLDocument* z = ChildElement(element, u"z_rotation")) {
    p.zRotation = const_cast<SXMLDocument*>(z)->GetAttrReal(u"angle", 0.0);
  }
  if (const SXMLDocument* blend = ChildElement(element, u"phys_blend")) {
    p.physicsBlend = const_cast<SXMLDocument*>(blend)->GetAttrReal(u"weight", 0.0);
  }
  const std::vector<double> original = NumbersOf(ChildElement(element, u"original_matrix"), 16);
  // All 16 cells or none: a shorter text leaves both the matrix and its flag unset, and the joint
  // is still kept.
  if (original.size() == 16) {
    for (int i = 0; i < 16; ++i) {
      p.originalMatrix.m[i] = float(original[size_t(i)]);
    }
    p.flags |= jointOriginalMatrix;
  }
  auto* joint = new Joint;
  joint->params = p;
  joint->disabled = Disabled(element);
  ReadJointAnimations(element, *joint);
  // The joint is complete, tracks included, before it is handed over to the pose.
  AddStoredJoint(element.GetAttrString(u"id").GetString(), joint);
  return 0;
}

int S3DModelPose::ReadMorphingXML(const Element& element) {
  if (!HasId(element) || GetMorphingCount() >= SSystem::kMaxPoseJoints) {
    return 1;
  }
  auto* entry = new Morphing;
  entry->target = element.GetAttrString(u"target");
  entry->disabled = Disabled(element);
  AddStoredMorphing(element.GetAttrString(u"id").GetString(), entry);
  ReadEntries(element, u"target", entry->targets);
  std::vector<double> values;
  uint32_t frames = 0;
  // The target names have to be read before this point, since their number is the width of a
  // frame. With 3 names and frame_count 4, 12 weights are expected; without names the width is 1.
  // If the animation is refused, the entry stays, with no weights.
  if (AnimationValues(element, u"animation", std::max(entry->targets.GetLength(), 1u), values, frames)) {
    entry->weights.SetLength(unsigned(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      entry->weights[unsigned(i)] = float(values[i]);
    }
  }
  return 0;
}

int S3DModelPose::ReadMeshSelectorXML(const Element& element) {
  if (!HasId(element) || GetMeshSelectorCount() >= SSystem::kMaxPoseJoints) {
    return 1;
  }
  auto* selector = new MeshSelector;
  selector->disabled = Disabled(element);
  // Only a value that compares equal to "true" makes the mesh visible; others, such as "1", leave
  // it hidden.
  selector->visible = element.GetAttrString(u"visible").Compare(u"true") == 0;
  if (element.FindAttribute(u"sequence") != nullptr) {
    for (int64_t value : ParseIntegers(element.GetAttrString(u"sequence"))) {
      // Any integer but 0 becomes 1. Since ParseIntegers cuts fractions first, "0.5" counts as 0.
      selector->sequence.Add(value != 0 ? 1 : 0);
    }
  }
  AddStoredMeshSelector(element.GetAttrString(u"id").GetString(), selector);
  return 0;
}

int S3DModelPose::ReadMaterialSelectorXML(const Element& element) {
  if (!HasId(element) || GetMaterialSelectorCount() >= SSystem::kMaxPoseJoints) {
    return 1;
  }
  auto* selector = new MaterialSelector;
  selector->disabled = Disabled(element);
  ReadEntries(element, u"material_ids", selector->materialIds);
  if (element.FindAttribute(u"sequence") != nullptr) {
    for (int64_t value : ParseIntegers(element.GetAttrString(u"sequence"))) {
      // The conversion wraps modulo 2^32, so -1 in the text is stored as 4294967295.
      selector->sequence.Add(uint32_t(value));
    }
  }
  AddStoredMaterialSelector(element.GetAttrString(u"id").GetString(), selector);
  return 0;
}

// Holds the lock from the first field to the last entry, so the element shows one state of the
// pose. A result of 1 means that at least one joint or morphing was left out; the rest is still
// written, so the element is usable but incomplete.
int S3DModelPose::WriteXML(Element& element) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  SXMLDocument* meta = AppendElement(element, u"meta");
  meta->SetAttrInteger(u"duration", m_nDuration);
  meta->SetAttrInteger(u"frame_ratio", m_nFrameRatio);
  // An entry with a number the text cannot hold, or weights filling part
  // of a frame, is refused rather than written as something else.
  int result = 0;
  for (unsigned i = 0; i < m_mapJoint.GetLength(); ++i) {
    if (const Joint* joint = m_mapJoint.GetValueAt(i)) {
      if (!JointHasNumberText(*joint)) {
        // The loop goes on after a refusal, and nothing has been appended for the refused joint,
        // because the test runs before its element is created.
        result = 1;
        continue;
      }
      AppendJointElement(element, m_mapJoint.GetKeyAt(i).GetString(), *joint);
    }
  }
  for (unsigned i = 0; i < m_mapMorphing.GetLength(); ++i) {
    if (const Morphing* entry = m_mapMorphing.GetValueAt(i)) {
      // The frame test also protects AppendMorphingElement, whose frame count would otherwise be
      // rounded down: 10 weights for 3 names would claim 3 frames.
      if (!HoldsWholeFrames(*entry) || !WeightsHaveNumberText(*entry)) {
        result = 1;
        continue;
      }
      AppendMorphingElement(element, m_mapMorphing.GetKeyAt(i).GetString(), *entry);
    }
  }
  for (unsigned i = 0; i < m_mapMeshSelector.GetLength(); ++i) {
    // Selectors need no such test: they hold flags, integers and names, and no real numbers that
    // the text could fail to carry. A null entry is skipped here, as above, without changing the
    // result.
    if (const MeshSelector* selector = m_mapMeshSelector.GetValueAt(i)) {
      AppendMeshSelectorElement(element, m_mapMeshSelector.GetKeyAt(i).GetString(), *selector);
    }
  }
  for (unsigned i = 0; i < m_mapMaterialSelector.GetLength(); ++i) {
    if (const MaterialSelector* selector = m_mapMaterialSelector.GetValueAt(i)) {
      AppendMaterialSelectorElement(element, m_mapMaterialSelector.GetKeyAt(i).GetString(), *selector);
    }
  }
  return result;
}

}  // namespace ZorvikGL

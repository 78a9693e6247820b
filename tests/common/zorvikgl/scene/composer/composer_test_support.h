// Fixtures of the composer tests: a parameter set over a chained static
// table that stores whatever is set at any index, a pose library with the
// poses "walk", "run" and "idle", the reference script's line readers, and
// XML helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_stream.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/scene_test_support.h"
#include "support/python_script.h"

namespace ComposerTest {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DModelPose;
using ZorvikGL::S3DModelPoseLibrary;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;
using Parameter = S3DSceneComposer::Parameter;
using POSE = S3DSceneComposer::POSE_PARAMETER;
using DESCRIPTOR = S3DSceneComposer::PARAMETER_DESCRIPTOR;
using TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;

// The index of a sequencer's default value.
constexpr uint32_t kDefault = Parameter::kDefaultIndex;

// The engine started for one test.
class EngineScope {
 public:
  // Members are destroyed in reverse order, so a fixture that declares its EngineScope first, as
  // EffectItemTest does, keeps the engine running until its documents and scenes are gone.
  EngineScope() { SSystem::Initialize(); }
  ~EngineScope() { SSystem::Finalize(); }
};

// Decodes two hex digits per byte and lets SString turn the bytes into UTF-16: "4162" gives the
// bytes 0x41 0x62 and so "Ab". The word "-" stands for empty text. An odd last digit is dropped, a
// pair that does not start with a hex digit makes std::stoi throw, and a zero byte ends the text
// because SString gets a plain C string.
inline std::u16string FromHex(const std::string& hex) {
  if (hex == "-") {
    return {};
  }
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  SSystem::SString text(bytes.c_str());
  return std::u16string(text.GetString(), text.GetLength());
}

// Returns a std::string so that the result does not depend on the local conversion array. A
// conversion that yields null becomes empty text.
inline std::string Utf8(const char16_t* text) {
  SSystem::SString s(text);
  SSystem::SArray<char> bytes;
  const char* converted = s.ConvertToMultiByte(bytes);
  return converted != nullptr ? converted : "";
}

// The output lines of a reference script of the test folder (a path
// below tests/).
inline std::vector<std::string> ScriptLines(const std::string& script, const std::vector<std::string>& args) {
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
  // failed script the caller still gets whatever was printed, split into lines; a final newline
  // adds no empty line, while blank lines in between are kept.
  std::string output;
  EXPECT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile(script), args, output), 0) << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> ReferenceLines(const std::vector<std::string>& args) {
  return ScriptLines("common/zorvikgl/scene/composer/composer_reference.py", args);
}

// The three poses the reference knows, in a library that a property set
// resolves names against.
class PoseFixture {
 public:
  // The duration is worked out before the pose is added, so the count is still that of the earlier
  // poses: walk lasts 1000, run 2000 and idle 3000. Swapping the two statements would shift them
  // all.
  PoseFixture() {
    for (const char16_t* name : {u"walk", u"run", u"idle"}) {
      auto* pose = new S3DModelPose;
      pose->m_nDuration = 1000 * (1 + library.GetPoseCount());
      library.AddPose(name, pose);
    }
  }
  // Converts the same way as TableProperty::FindPose, so a test can compare this handle with one a
  // property resolved in the same library.
  uint32_t Handle(const char16_t* name) { return POSE::HandleOf(library.FindPose(name, false)); }

  // TableProperty keeps a bare pointer to this library, so the fixture must outlive the properties
  // built on it.
  S3DModelPoseLibrary library;
};

// A parameter set over a chained static table; every typed value set at an
// index is kept there (whatever the row's type), and pose names resolve in
// the fixture's library.
class TableProperty : public S3DSceneComposer::ParameterProperty {
 public:
  // Both pointers are borrowed and must outlive the property. The table may not be null, since the
  // row methods use it unchecked; without poses, FindPose gives 0 and GetPoseName gives false.
  explicit TableProperty(const TABLE* table, S3DModelPoseLibrary* poses = nullptr) : m_table(table), m_poses(poses) {}

  // The getters test count() first because operator[] on a map would insert an entry on a mere
  // read. Values are kept in one map per type: an integer set at index 3 leaves the scalar at
  // index 3 at its default.
  S3DMatrix GetMatrixParameter(uint32_t i) override { return m_matrices.count(i) ? m_matrices[i] : Identity(); }
  S3DVector GetVectorParameter(uint32_t i) override { return m_vectors.count(i) ? m_vectors[i] : S3DVector{}; }
  double GetScalarParameter(uint32_t i) override { return m_scalars.count(i) ? m_scalars[i] : 0.0; }
  int32_t GetIntegerParameter(uint32_t i) override { return m_integers.count(i) ? m_integers[i] : 0; }
  bool GetBooleanParameter(uint32_t i) override { return m_booleans.count(i) && m_booleans[i]; }
  // Null means no text was ever set here; a text set from null reads back as empty instead. The
  // pointer goes into the stored string, so the next set at this index can invalidate it.
  const char16_t* GetCommandParameter(uint32_t i) override {
    return m_texts.count(i) ? m_texts[i].c_str() : nullptr;
  }
  POSE GetPoseParameter(uint32_t i) override { return m_poseValues.count(i) ? m_poseValues[i] : POSE{}; }
  // Only the vector-of-n types are served here, as n doubles; with n = 0 the base decides. The
  // size must match exactly: for n = 4 a request of 32 bytes is answered and any other size
  // returns 0 with the buffer untouched.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t i) override {
    const uint32_t n = vectorXStorage ? VectorXCount(GetParameterType(i)) : 0;
    if (n == 0) {
      return ParameterProperty::GetBinaryParameter(buffer, bytes, i);
    }
    if (bytes != 8 * n) {
      return 0;
    }
    // An index that was never set reads as n zeros. A stored vector has exactly n values because
    // the setter assigns n, so the copy cannot run past its end.
    std::vector<double> values = m_reals.count(i) ? m_reals[i] : std::vector<double>(n);
    std::memcpy(buffer, values.data(), bytes);
    return bytes;
  }
  void SetMatrixParameter(uint32_t i, const S3DMatrix& v) override { m_matrices[i] = v; }
  void SetVectorParameter(uint32_t i, const S3DVector& v) override { m_vectors[i] = v; }
  void SetScalarParameter(uint32_t i, double v) override { m_scalars[i] = v; }
  void SetIntegerParameter(uint32_t i, int32_t v) override { m_integers[i] = v; }
  void SetBooleanParameter(uint32_t i, bool v) override { m_booleans[i] = v; }
  void SetCommandParameter(uint32_t i, const char16_t* text) override { m_texts[i] = text != nullptr ? text : u""; }
  void SetPoseParameter(uint32_t i, const POSE& v) override { m_poseValues[i] = v; }
  // Applies the same type and size tests as the getter. A wrong size returns 0 and keeps the
  // earlier values; otherwise the doubles are copied, so data need not live beyond the call.
  uint32_t SetBinaryParameter(uint32_t i, const void* data, uint32_t bytes) override {
    const uint32_t n = vectorXStorage ? VectorXCount(GetParameterType(i)) : 0;
    if (n == 0) {
      return ParameterProperty::SetBinaryParameter(i, data, bytes);
    }
    if (bytes != 8 * n) {
      return 0;
    }
    m_reals[i].assign(static_cast<const double*>(data), static_cast<const double*>(data) + n);
    return bytes;
  }

  const char16_t* GetItemIdentity() override { return m_identity.c_str(); }
  // The identity must not be null, because a std::u16string cannot be assigned from a null
  // pointer.
  void SetItemIdentity(const char16_t* identity) override { m_identity = identity; }
  uint32_t GetParameterCount() override { return m_table->GetTotalCount(); }
  // An index without a row is allowed in the row queries: they answer null, typeInvalid, 0 or
  // false.
  const char16_t* GetParameterID(uint32_t i) override { return Row(i) ? Row(i)->pwszID : nullptr; }
  const char16_t* GetParameterFriendlyName(uint32_t i) override { return Row(i) ? Row(i)->pwszFriendlyName : nullptr; }
  const char16_t* GetParameterDescription(uint32_t i) override { return Row(i) ? Row(i)->pwszDescription : nullptr; }
  int32_t FindParameterID(const char16_t* id) override { return m_table->FindParameterID(id); }
  int32_t GetParameterType(uint32_t i) override { return Row(i) ? Row(i)->nType : S3DSceneComposer::typeInvalid; }
  uint32_t GetParameterAttributes(uint32_t i) override { return Row(i) ? Row(i)->nAttributes : 0; }
  // A false result has two forms: without a row lo and hi stay as they were, while a row that
  // lacks the slider attribute still fills them in.
  bool GetParameterRange(uint32_t i, double& lo, double& hi) override {
    if (!Row(i)) {
      return false;
    }
    lo = Row(i)->rMinimum;
    hi = Row(i)->rMaximum;
    return (Row(i)->nAttributes & S3DSceneComposer::attrUIScalarSlider) != 0;
  }
  bool IsParameterValidation(uint32_t) override { return true; }
  S3DSceneComposer::Sequencer* GetParameterSequencer(uint32_t) override { return nullptr; }
  S3DSceneComposer::Sequencer* CreateParameterSequencer(uint32_t) override { return nullptr; }
  void RemoveParameterSequencer(uint32_t) override {}
  // This set has no sequencers, yet the call takes ownership: the sequencer is deleted at once, so
  // the caller must not use it afterwards.
  void SetParameterSequencer(uint32_t, S3DSceneComposer::Sequencer* sequencer) override { delete sequencer; }
  S3DModelPoseLibrary* GetPoseLibrary() override { return m_poses; }
  uint32_t FindPose(const char16_t* name) override {
    return m_poses != nullptr ? POSE::HandleOf(m_poses->FindPose(name, false)) : 0;
  }
  // When the handle names no pose, out keeps its old text and only the return value tells.
  bool GetPoseName(SSystem::SString& out, uint32_t handle) override {
    const char16_t* name = m_poses != nullptr ? m_poses->FindPoseId(POSE::PoseOf(handle), false) : nullptr;
    if (name == nullptr) {
      return false;
    }
    out = name;
    return true;
  }

  // Whether the vector-of-n types are stored here (else they go to the
  // base operation, which has no storage for them).
  bool vectorXStorage = true;
  std::map<uint32_t, std::vector<double>> m_reals;
  std::map<uint32_t, std::u16string> m_texts;

 private:
  const DESCRIPTOR* Row(uint32_t i) const { return m_table->GetDescriptor(i); }

  const TABLE* m_table;
  S3DModelPoseLibrary* m_poses;
  std::u16string m_identity;
  std::map<uint32_t, S3DMatrix> m_matrices;
  std::map<uint32_t, S3DVector> m_vectors;
  std::map<uint32_t, double> m_scalars;
  std::map<uint32_t, int32_t> m_integers;
  std::map<uint32_t, bool> m_booleans;
  std::map<uint32_t, POSE> m_poseValues;
};

// One row per type code 0 … 15, at the index of its code.
inline const TABLE* EveryTypeTable() {
  // A row's position must equal its type code, because tests use the code as the index. The scalar
  // row alone has a range other than 0 to 1, namely -2 to 8.
  static const DESCRIPTOR rows[] = {
      {u"matrix", 0, 0, nullptr, nullptr, 0, 1},    {u"position", 1, 0, nullptr, nullptr, 0, 1},
      {u"direction", 2, 0, nullptr, nullptr, 0, 1}, {u"zoom", 3, 0, nullptr, nullptr, 0, 1},
      {u"rotation", 4, 0, nullptr, nullptr, 0, 1},  {u"color", 5, 0, nullptr, nullptr, 0, 1},
      {u"scalar", 6, 0x40, nullptr, nullptr, -2, 8}, {u"integer", 7, 0, nullptr, nullptr, 0, 1},
      {u"boolean", 8, 0, nullptr, nullptr, 0, 1},   {u"selector", 9, 0x4, nullptr, nullptr, 0, 1},
      {u"command", 10, 0, nullptr, nullptr, 0, 1},  {u"pose", 11, 0, nullptr, nullptr, 0, 1},
      {u"binary", 12, 0, nullptr, nullptr, 0, 1},   {u"matrix4", 13, 0, nullptr, nullptr, 0, 1},
      {u"vector4", 14, 0, nullptr, nullptr, 0, 1},  {u"vector2", 15, 0, nullptr, nullptr, 0, 1},
  };
  // The 16 is written by hand and must follow the number of rows. With no parent table, indices
  // start at 0 in rows; being static, both outlive the call.
  static const TABLE table = {nullptr, 16, rows};
  return &table;
}

class TextOutput : public SSystem::SOutputStream {
 public:
  // Returning the full size reports the whole block as written.
  unsigned Write(const void* data, unsigned size) override {
    bytes.append(static_cast<const char*>(data), size);
    return size;
  }
  std::string bytes;
};

// The element's text as the writer gives it.
inline std::string XMLText(const SSystem::SXMLDocument& element) {
  // WriteDocument is called on a root, so a copy of the element is hung under a temporary one and
  // the caller's tree is left alone.
  SSystem::SXMLDocument root;
  root.m_arrayChildren.Add(new SSystem::SXMLDocument(element));
  TextOutput out;
  root.WriteDocument(&out);
  return out.bytes;
}

// Never returns null: a parse error is recorded as a test failure and the document comes back as
// far as it was read.
inline std::unique_ptr<SSystem::SXMLDocument> ParseXML(const std::string& text) {
  auto document = std::make_unique<SSystem::SXMLDocument>();
  EXPECT_EQ(document->ReadDocument(text.data(), text.size(), nullptr), 0) << text;
  return document;
}

// The first element child of node.
inline SSystem::SXMLDocument* FirstElement(SSystem::SXMLDocument& node) {
  // Looks at direct children only and passes over null entries and nodes of other kinds, such as
  // text before the first tag.
  for (SSystem::SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      return child;
    }
  }
  return nullptr;
}

// The arguments are not in the struct's order, where flags come second: Key(30, 0.5f) becomes {30,
// 0, 0.5, 1}.
inline S3DSceneComposer::Sequencer::KeyFrameParam Key(int32_t frame, float in = 1.0f, float out = 1.0f,
                                                      uint32_t flags = 0) {
  return {frame, flags, in, out};
}

}  // namespace ComposerTest

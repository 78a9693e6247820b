// ZorvikGL::S3DSceneComposer::ParameterProperty: binary transfers by type
// code, pose texts and the parameter elements of documents.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"

#include <cstring>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ParameterProperty, "ZorvikGL::S3DSceneComposer::ParameterProperty",
                            S3DSceneComposer::Parameter)

namespace {

template <class T>
uint32_t CopyOut(void* buffer, uint32_t bytes, const T& value) {
  if (bytes != sizeof(T)) {
    return 0;
  }
  std::memcpy(buffer, &value, sizeof(T));
  return sizeof(T);
}

template <class T>
bool CopyIn(T& value, const void* data, uint32_t bytes) {
  if (bytes != sizeof(T) || data == nullptr) {
    return false;
  }
  std::memcpy(&value, data, sizeof(T));
  return true;
}

// At most bytes / 2 − 1 units of text, then a zero unit; the bytes written.
uint32_t CopyTextOut(void* buffer, uint32_t bytes, const char16_t* text) {
  if (bytes < 2 || buffer == nullptr) {
    return 0;
  }
  const uint32_t room = bytes / 2 - 1;
  uint32_t length = 0;
  while (text != nullptr && length < room && text[length] != 0) {
    ++length;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (length != 0) {
    std::memcpy(out, text, length * sizeof(char16_t));
  }
  const char16_t zero = 0;
  std::memcpy(out + length * sizeof(char16_t), &zero, sizeof zero);
  return (length + 1) * sizeof(char16_t);
}

// The units before the first zero unit among the first bytes / 2; false
// without one. The data need not be aligned for char16_t.
bool CopyTextIn(SSystem::SString& out, const void* data, uint32_t bytes) {
  const auto* in = static_cast<const unsigned char*>(data);
  const uint32_t units = data != nullptr ? bytes / 2 : 0;
  for (uint32_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, in + i * sizeof(char16_t), sizeof unit);
    if (unit == 0) {
      char16_t* text = out.GetBuffer(i);
      std::memcpy(text, in, i * sizeof(char16_t));
      out.ReleaseBuffer(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// A handle that names no live pose is no pose.
uint32_t CheckedHandle(uint32_t handle) {
  return S3DSceneComposer::POSE_PARAMETER::PoseOf(handle) != nullptr ? handle : 0;
}

}  // namespace

S3DSceneComposer::ParameterProperty::~ParameterProperty() = default;

uint32_t S3DSceneComposer::ParameterProperty::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (buffer == nullptr) {
    return 0;
  }
  switch (GetParameterType(index)) {
    case typeMatrix:
    case typeRotation:
      return bytes == sizeof(S3DMatrix) ? CopyOut(buffer, bytes, GetMatrixParameter(index)) : 0;
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor:
      return bytes == sizeof(S3DVector) ? CopyOut(buffer, bytes, GetVectorParameter(index)) : 0;
    case typeScalar:
      return bytes == sizeof(double) ? CopyOut(buffer, bytes, GetScalarParameter(index)) : 0;
    case typeInteger:
      return bytes == sizeof(int32_t) ? CopyOut(buffer, bytes, GetIntegerParameter(index)) : 0;
    case typeBoolean:
      return bytes == 1 ? CopyOut(buffer, bytes, static_cast<uint8_t>(GetBooleanParameter(index) ? 1 : 0)) : 0;
    case typeSelector:
    case typeCommand:
      return CopyTextOut(buffer, bytes, bytes >= 2 ? GetCommandParameter(index) : nullptr);
    case typePose:
      return bytes == sizeof(POSE_PARAMETER) ? CopyOut(buffer, bytes, GetPoseParameter(index)) : 0;
    default:
      return 0;
  }
}

uint32_t S3DSceneComposer::ParameterProperty::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  switch (GetParameterType(index)) {
    case typeMatrix:
    case typeRotation: {
      S3DMatrix m;
      if (!CopyIn(m, data, bytes)) {
        return 0;
      }
      SetMatrixParameter(index, m);
      return bytes;
    }
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor: {
      S3DVector v;
      if (!CopyIn(v, data, bytes)) {
        return 0;
      }
      SetVectorParameter(index, v);
      return bytes;
    }
    case typeScalar: {
      double value;
      if (!CopyIn(value, data, bytes)) {
        return 0;
      }
      SetScalarParameter(index, value);
      return bytes;
    }
    case typeInteger: {
      int32_t value;
      if (!CopyIn(value, data, bytes)) {
        return 0;
      }
      SetIntegerParameter(index, value);
      return bytes;
    }
    case typeBoolean: {
      uint8_t value;
      if (!CopyIn(value, data, bytes)) {
        return 0;
      }
      SetBooleanParameter(index, value != 0);
      return bytes;
    }
    case typeSelector:
    case typeCommand: {
      SSystem::SString text;
      if (!CopyTextIn(text, data, bytes)) {
        return 0;
      }
      SetCommandParameter(index, text.GetString());
      return (text.GetLength() + 1) * sizeof(char16_t);
    }
    case typePose: {
      POSE_PARAMETER value;
      if (!CopyIn(value, data, bytes)) {
        return 0;
      }
      value.hPose = CheckedHandle(value.hPose);
      value.hNextPose = CheckedHandle(value.hNextPose);
      SetPoseParameter(index, value);
      return bytes;
    }
    default:
      return 0;
  }
}

const char16_t* S3DSceneComposer::ParameterProperty::GetCategoryName(uint32_t) { return nullptr; }

S3DModelPoseLibrary* S3DSceneComposer::ParameterProperty::GetPoseLibrary() { return nullptr; }

uint32_t S3DSceneComposer::ParameterProperty::FindPose(const char16_t*) { return 0; }

bool S3DSceneComposer::ParameterProperty::GetPoseName(SSystem::SString&, uint32_t) { return false; }

namespace {

class PropertyPoseNames final : public S3DComposerText::PoseNameLookup {
 public:
  explicit PropertyPoseNames(S3DSceneComposer::ParameterProperty& owner) : m_owner(owner) {}
  uint32_t FindPoseHandle(const char16_t* name) override { return m_owner.FindPose(name); }

 private:
  S3DSceneComposer::ParameterProperty& m_owner;
};

}  // namespace

void S3DSceneComposer::ParameterProperty::ParsePoseText(POSE_PARAMETER& out, const char16_t* text) {
  PropertyPoseNames names(*this);
  S3DComposerText::ParsePoseText(out, text, names);
}

void S3DSceneComposer::ParameterProperty::FormatPoseText(SSystem::SString& out, const POSE_PARAMETER& value) {
  SSystem::SString name;
  if (!GetPoseName(name, value.hPose)) {
    out.Empty();
    return;
  }
  SSystem::SString nextName;
  if (value.hNextPose != 0 && GetPoseName(nextName, value.hNextPose)) {
    out.Format(u"%s,%.3f,%s,%.3f,%.3f", name, value.dTime, nextName, value.dNextTime, value.dBlend);
  } else if (value.dTime == 0.0) {
    out = name;
  } else {
    out.Format(u"%s,%.3f", name, value.dTime);
  }
}

void S3DSceneComposer::ParameterProperty::WriteParameterElements(SSystem::SXMLDocument& element) {
  SSystem::SString text;
  const uint32_t count = GetParameterCount();
  for (uint32_t i = 0; i < count; ++i) {
    if ((GetParameterAttributes(i) & attrNoSerializeFlags) != 0) {
      continue;
    }
    SSystem::SXMLDocument* child = element.NewDocument();
    child->m_nKind = SSystem::SXMLDocument::nodeElement;
    child->m_strTag = GetParameterID(i);
    GetParameterText(text, GetParameterType(i), i);
    child->SetAttrString(u"value", text.GetString());
    element.m_arrayChildren.Add(child);
  }
}

int32_t S3DSceneComposer::ParameterProperty::FindParameterID(const char16_t* id, size_t) { return FindParameterID(id); }

void S3DSceneComposer::ParameterProperty::ReadParameterElements(SSystem::SXMLDocument& element) {
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    const int32_t index = FindParameterID(child->m_strTag.GetString(), child->m_strTag.GetLength());
    const SSystem::SXMLDocument::AttributeValue* value = child->FindAttribute(u"value");
    if (index < 0 || value == nullptr) {
      continue;
    }
    const uint32_t i = static_cast<uint32_t>(index);
    SetParameterText(GetParameterType(i), i, value->m_strText.GetString());
  }
}

void S3DSceneComposer::ParameterProperty::ApplySequencerValue(int32_t type, uint32_t index, Sequencer* sequencer,
                                                              int32_t mode, double frame) {
  if (sequencer == nullptr) {
    return;
  }
  switch (type) {
    case typeMatrix:
    case typeRotation:
      SetMatrixParameter(index, sequencer->GetMatrixAt(frame));
      return;
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor:
      SetVectorParameter(index, sequencer->GetVectorAt(frame));
      return;
    case typeScalar:
      SetScalarParameter(index, sequencer->GetScalarAt(frame));
      return;
    case typeInteger:
      SetIntegerParameter(index, sequencer->GetIntegerAt(frame));
      return;
    case typeBoolean:
      SetBooleanParameter(index, sequencer->GetBooleanAt(frame));
      return;
    case typeSelector:
    case typeCommand:
      SetCommandParameter(index, sequencer->GetCommandAt(frame, mode));
      return;
    case typePose:
      SetPoseParameter(index, sequencer->GetPoseAt(frame));
      return;
    case typeMatrix4:
    case typeVector4:
    case typeVector2: {
      double values[16] = {};
      const uint32_t bytes = VectorXCount(type) * sizeof(double);
      if (sequencer->GetBinaryAt(values, bytes, frame) == bytes) {
        SetBinaryParameter(index, values, bytes);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace ZorvikGL

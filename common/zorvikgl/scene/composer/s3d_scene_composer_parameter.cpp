// ZorvikGL::S3DSceneComposer::Parameter: base results and the text forms.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter.h"

#include <cstring>
#include <limits>

#include "common/system/s_string_parser.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::Parameter, "ZorvikGL::S3DSceneComposer::Parameter", SSystem::SObject)

S3DSceneComposer::Parameter::~Parameter() = default;

S3DMatrix S3DSceneComposer::Parameter::Identity() {
  S3DMatrix m;
  return m.SetIdentity();
}

uint32_t S3DSceneComposer::Parameter::VectorXCount(int32_t type) {
  switch (type) {
    case typeMatrix4: return 16;
    case typeVector4: return 4;
    case typeVector2: return 2;
    default: return 0;
  }
}

S3DMatrix S3DSceneComposer::Parameter::GetMatrixParameter(uint32_t) { return Identity(); }
S3DVector S3DSceneComposer::Parameter::GetVectorParameter(uint32_t) { return {0.0, 0.0, 0.0}; }
double S3DSceneComposer::Parameter::GetScalarParameter(uint32_t) { return 0.0; }
int32_t S3DSceneComposer::Parameter::GetIntegerParameter(uint32_t) { return 0; }
bool S3DSceneComposer::Parameter::GetBooleanParameter(uint32_t) { return false; }
const char16_t* S3DSceneComposer::Parameter::GetCommandParameter(uint32_t) { return nullptr; }
S3DSceneComposer::POSE_PARAMETER S3DSceneComposer::Parameter::GetPoseParameter(uint32_t) { return {}; }
uint32_t S3DSceneComposer::Parameter::GetBinaryParameter(void*, uint32_t, uint32_t) { return 0; }
void S3DSceneComposer::Parameter::SetMatrixParameter(uint32_t, const S3DMatrix&) {}
void S3DSceneComposer::Parameter::SetVectorParameter(uint32_t, const S3DVector&) {}
void S3DSceneComposer::Parameter::SetScalarParameter(uint32_t, double) {}
void S3DSceneComposer::Parameter::SetIntegerParameter(uint32_t, int32_t) {}
void S3DSceneComposer::Parameter::SetBooleanParameter(uint32_t, bool) {}
void S3DSceneComposer::Parameter::SetCommandParameter(uint32_t, const char16_t*) {}
void S3DSceneComposer::Parameter::SetPoseParameter(uint32_t, const POSE_PARAMETER&) {}
uint32_t S3DSceneComposer::Parameter::SetBinaryParameter(uint32_t, const void*, uint32_t) { return 0; }
bool S3DSceneComposer::Parameter::GetParameterEnumeration(uint32_t, SSystem::SObjectArray<SSystem::SString>&) {
  return false;
}

void S3DSceneComposer::Parameter::GetParameterText(SSystem::SString& out, int32_t type, uint32_t index) {
  switch (type) {
    case typeMatrix:
    case typeRotation:
      S3DComposerText::FormatMatrix(out, GetMatrixParameter(index));
      return;
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor:
      S3DComposerText::FormatVector(out, GetVectorParameter(index));
      return;
    case typeScalar:
      out.FromReal(GetScalarParameter(index));
      return;
    case typeInteger:
      out.FromInteger(GetIntegerParameter(index));
      return;
    case typeBoolean:
      out = GetBooleanParameter(index) ? u"true" : u"false";
      return;
    case typeSelector:
    case typeCommand:
    case typePose:
    case typeBinary:
      out = GetCommandParameter(index);  // null empties
      return;
    case typeMatrix4:
    case typeVector4:
    case typeVector2: {
      double values[16] = {};
      const uint32_t count = VectorXCount(type);
      GetBinaryParameter(values, count * sizeof(double), index);
      S3DComposerText::FormatReals(out, values, count);
      return;
    }
    default:
      out.Empty();
      return;
  }
}

bool S3DSceneComposer::Parameter::SetParameterText(int32_t type, uint32_t index, const char16_t* text) {
  switch (type) {
    case typeMatrix:
    case typeRotation: {
      S3DMatrix m;
      if (!S3DComposerText::ReadNumbers(text, &m.m11, 9)) {
        return false;
      }
      SetMatrixParameter(index, m);
      return true;
    }
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor: {
      S3DVector v;
      if (!S3DComposerText::ReadNumbers(text, &v.x, 3)) {
        return false;
      }
      SetVectorParameter(index, v);
      return true;
    }
    case typeScalar: {
      double value;
      if (!S3DComposerText::ReadNumbers(text, &value, 1)) {
        return false;
      }
      SetScalarParameter(index, value);
      return true;
    }
    case typeInteger: {
      int32_t value;
      if (!S3DComposerText::ReadInteger(text, value)) {
        return false;
      }
      SetIntegerParameter(index, value);
      return true;
    }
    case typeBoolean: {
      const bool yes = SSystem::SString::Compare(text, u"true") == 0;
      if (!yes && SSystem::SString::Compare(text, u"false") != 0) {
        return false;
      }
      SetBooleanParameter(index, yes);
      return true;
    }
    case typeSelector:
    case typeCommand:
    case typePose:
    case typeBinary:
      SetCommandParameter(index, text);
      return true;
    case typeMatrix4:
    case typeVector4:
    case typeVector2: {
      double values[16] = {};
      const uint32_t count = VectorXCount(type);
      if (!S3DComposerText::ReadNumberList(text, values, count)) {
        return false;
      }
      SetBinaryParameter(index, values, count * sizeof(double));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ZorvikGL

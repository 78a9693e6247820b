// ZorvikGL::S3DSceneComposer::Parameter: the value interface of parameters,
// one get and one set operation per value representation, each taking the
// parameter's index. An index the object does not know gives the default
// result of a getter and is ignored by a setter.
//
// Keyframe sequencers implement the same interface: there the index selects
// a keyframe's value and kDefaultIndex (−1) the sequencer's default value.
// The text forms of every type code are written once here, over the typed
// operations of the same object, so property sets and sequencers share them.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_parameter.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::Parameter : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Parameter, SSystem::SObject)

 public:
  // The index of a sequencer's default value.
  static constexpr uint32_t kDefaultIndex = 0xFFFFFFFF;

  Parameter() = default;
  ~Parameter() override;

  // The getters' base results: identity, zero, 0.0, 0, false, null, an
  // all-zero pose and 0 bytes.
  virtual S3DMatrix GetMatrixParameter(uint32_t index);
  virtual S3DVector GetVectorParameter(uint32_t index);
  virtual double GetScalarParameter(uint32_t index);
  virtual int32_t GetIntegerParameter(uint32_t index);
  virtual bool GetBooleanParameter(uint32_t index);
  // Text owned by the object, valid until its next change.
  virtual const char16_t* GetCommandParameter(uint32_t index);
  virtual POSE_PARAMETER GetPoseParameter(uint32_t index);
  // Bytes written into buffer (at most bytes).
  virtual uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index);
  // The setters do nothing in the base.
  virtual void SetMatrixParameter(uint32_t index, const S3DMatrix& value);
  virtual void SetVectorParameter(uint32_t index, const S3DVector& value);
  virtual void SetScalarParameter(uint32_t index, double value);
  virtual void SetIntegerParameter(uint32_t index, int32_t value);
  virtual void SetBooleanParameter(uint32_t index, bool value);
  virtual void SetCommandParameter(uint32_t index, const char16_t* text);
  virtual void SetPoseParameter(uint32_t index, const POSE_PARAMETER& value);
  // Bytes taken from data.
  virtual uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes);
  // Appends the names of a selector's choices or a flag set's bits; true
  // when the parameter has such a list. False in the base.
  virtual bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names);

  // The text form of type code's value at index (empty for codes without
  // one, −1 included).
  void GetParameterText(SSystem::SString& out, int32_t type, uint32_t index);
  // Parses text as type code's form and sets the value; false (nothing set)
  // when the text does not hold it or the code has no text form.
  bool SetParameterText(int32_t type, uint32_t index, const char16_t* text);

  // Doubles of the binary types (13, 14, 15: 16, 4, 2), 0 for other codes.
  static uint32_t VectorXCount(int32_t type);
  // The identity matrix.
  static S3DMatrix Identity();
};

}  // namespace ZorvikGL

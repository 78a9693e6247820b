// ZorvikGL::S3DSceneComposer::ParameterProperty: a parameter set that also
// describes its parameters (identifier, type code, attributes, names,
// range), finds them by identifier, keeps one keyframe sequencer per
// parameter, and resolves pose names. Items, controllers and resource
// procedures are parameter sets; the controller base and the item
// serializer base implement the abstract operations over built rows and
// chained static tables.
//
// Binary transfers go by the parameter's type code: a byte count that does
// not match the code's size moves nothing and gives 0. Pose values that
// arrive as raw bytes carry handles that resolve through the pose handle
// table (POSE_PARAMETER), so a made-up number is no pose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class S3DModelPoseLibrary;

class ZORVIK_API S3DSceneComposer::ParameterProperty : public S3DSceneComposer::Parameter {
  VKL_DECLARE_RUNTIME_CLASS(ParameterProperty, S3DSceneComposer::Parameter)

 public:
  ParameterProperty() = default;
  ~ParameterProperty() override;

  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;

  virtual const char16_t* GetItemIdentity() = 0;
  virtual void SetItemIdentity(const char16_t* identity) = 0;
  virtual uint32_t GetParameterCount() = 0;
  virtual const char16_t* GetParameterID(uint32_t index) = 0;
  virtual const char16_t* GetParameterFriendlyName(uint32_t index) = 0;
  virtual const char16_t* GetParameterDescription(uint32_t index) = 0;
  // −1 when no parameter has the identifier.
  virtual int32_t FindParameterID(const char16_t* id) = 0;
  // The same for a tag's text, whose length the caller holds: the length
  // units at id, with the terminator after them. Here it asks the form
  // above; a class whose look-up can use the length overrides it.
  virtual int32_t FindParameterID(const char16_t* id, size_t length);
  // typeInvalid out of range.
  virtual int32_t GetParameterType(uint32_t index) = 0;
  // 0 out of range.
  virtual uint32_t GetParameterAttributes(uint32_t index) = 0;
  // Whether attrUIScalarSlider is set; false with the outputs untouched out
  // of range.
  virtual bool GetParameterRange(uint32_t index, double& minimum, double& maximum) = 0;
  // Whether the parameter is in use with the present values.
  virtual bool IsParameterValidation(uint32_t index) = 0;
  // The label of category number, or null (null here).
  virtual const char16_t* GetCategoryName(uint32_t category);
  virtual Sequencer* GetParameterSequencer(uint32_t index) = 0;
  // The existing sequencer, or a new one of the kind the type code asks
  // for; null when the code has none.
  virtual Sequencer* CreateParameterSequencer(uint32_t index) = 0;
  virtual void RemoveParameterSequencer(uint32_t index) = 0;
  // Takes ownership: stores sequencer when its class fits the parameter's
  // type, else deletes it.
  virtual void SetParameterSequencer(uint32_t index, Sequencer* sequencer) = 0;
  // The library against which pose names resolve, or null (null here).
  virtual S3DModelPoseLibrary* GetPoseLibrary();
  // "name", "name,time" or "name,time,next name,next time,blend"; reading
  // stops at the first part that is missing or malformed.
  virtual void ParsePoseText(POSE_PARAMETER& out, const char16_t* text);
  virtual void FormatPoseText(SSystem::SString& out, const POSE_PARAMETER& value);
  // The handle of the pose of that name, or 0 (0 here).
  virtual uint32_t FindPose(const char16_t* name);
  // The name of the pose a handle names; false (here always) when none.
  virtual bool GetPoseName(SSystem::SString& out, uint32_t pose);

  // Appends one element per parameter without attrNoSerializeFlags bits,
  // named by its identifier, with its text form as "value".
  void WriteParameterElements(SSystem::SXMLDocument& element);
  // Sets each parameter whose identifier names a child element with a
  // "value" attribute; other children are ignored.
  void ReadParameterElements(SSystem::SXMLDocument& element);
  // Evaluates sequencer at frame with the evaluation of type code and sets
  // the result through this object's setter; typeBinary and unknown codes
  // do nothing, the binary types only take exactly their byte count.
  void ApplySequencerValue(int32_t type, uint32_t index, Sequencer* sequencer, int32_t mode, double frame);
};

}  // namespace ZorvikGL

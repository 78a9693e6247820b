// ZorvikGL::S3DScene::LocalShader: the shader settings a space or a model
// item draws with: an optional custom shader (not owned) and a table of
// named uniform values sorted by the UTF-16 units of their names. It is a
// part that the owning class embeds as a further base and answers casts
// to; it has no record of its own beyond that class's.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_scene.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

class S3DRenderBufferInterface;

class ZORVIK_API S3DScene::LocalShader {
  VKL_DECLARE_INTERFACE_CLASS(LocalShader)

 public:
  using ParameterTable = S3DCustomShader::UniformMap;

  LocalShader() = default;
  virtual ~LocalShader() = default;
  LocalShader(const LocalShader&) = delete;
  LocalShader& operator=(const LocalShader&) = delete;

  // Null clears it.
  virtual void SetCustomShader(S3DCustomShader* shader) { m_pCustomShader = shader; }
  virtual S3DCustomShader* GetCustomShader() { return m_pCustomShader; }
  virtual ParameterTable& GetShaderParameters() { return m_parameters; }
  // The value stored under name, or null.
  virtual S3DCustomShader::UniformValue* FindShaderParameter(const char16_t* name);
  // Stores count elements of type under name (a new name makes a new
  // entry); true when the value changed, which a new name always does.
  virtual bool SetShaderParameter(const char16_t* name, uint32_t type, const void* data, uint32_t count);

  // Hands every parameter that has a value to buffer, in name order.
  void SetShaderParametersOn(S3DRenderBufferInterface* buffer);
  // Empties the table.
  void ClearShaderParameters() { m_parameters.RemoveAll(); }

 protected:
  S3DCustomShader* m_pCustomShader = nullptr;
  ParameterTable m_parameters;
};

}  // namespace ZorvikGL

// The parameter table of effect shaders.
#include "opengl/zorvikgl/zgl_shader_parameter_table.h"

#include <cstring>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

namespace ZorvikGL {

namespace {

// Keeps shader parameters in numbered slots and passes them to a program, a uniform map or a
// render context. Define fills a slot, Declare registers the uniforms on a program and sends their
// values, and Set changes one value and sends it at once. The byte size computed here from type
// and count sets the length of each value copy, so both must be in place before the copy and the
// product must fit kMaxValueBytes.
unsigned ParameterBytes(const ZGLShaderParameterTable::Parameter& parameter) {
  return parameter.count * S3DCustomShader::UniformValue::ElementSize(parameter.type);
}

}  // namespace

void ZGLShaderParameterTable::Define(int slot, const char16_t* name, uint32_t type, uint32_t count, const void* start,
                                     bool stored) {
  Parameter& parameter = m_parameters[slot];
  parameter.name = name;
  parameter.type = type;
  parameter.count = count;
  parameter.stored = stored;
  if (start != nullptr) {
    std::memcpy(parameter.value, start, ParameterBytes(parameter));
  }
  if (slot >= m_nCount) {
    m_nCount = slot + 1;
  }
}

int ZGLShaderParameterTable::Set(ZGLOpenGLShaderProgram* program, int slot, const void* data) {
  Parameter& parameter = m_parameters[slot];
  // Declare passes the slot's own value as data, so source and destination can be the same memory.
  std::memmove(parameter.value, data, ParameterBytes(parameter));
  return program->SetUniform(program->FindUniform(parameter.name), parameter.type, parameter.value, parameter.count);
}

void ZGLShaderParameterTable::Declare(ZGLOpenGLShaderProgram* program) {
  // All uniforms are added before a value is sent, so the lookups in Set run against the complete
  // set.
  for (int slot = 0; slot < m_nCount; ++slot) {
    const Parameter& parameter = m_parameters[slot];
    program->AddUniform(parameter.name, parameter.type, parameter.count);
  }
  for (int slot = 0; slot < m_nCount; ++slot) {
    Set(program, slot, m_parameters[slot].value);
  }
}

void ZGLShaderParameterTable::StoreOne(S3DCustomShader::UniformMap* map, int slot) const {
  // The stored flag is not checked here, so a direct call also passes on a parameter that Store
  // skips.
  const Parameter& parameter = m_parameters[slot];
  map->SetUniform(parameter.name, parameter.type, parameter.value, parameter.count);
}

void ZGLShaderParameterTable::Store(S3DCustomShader::UniformMap* map) const {
  if (map == nullptr) {
    return;
  }
  for (int slot = 0; slot < m_nCount; ++slot) {
    if (m_parameters[slot].stored) {
      StoreOne(map, slot);
    }
  }
}

void ZGLShaderParameterTable::StoreTo(S3DRenderContextInterface* context) const {
  if (context == nullptr) {
    return;
  }
  for (int slot = 0; slot < m_nCount; ++slot) {
    const Parameter& parameter = m_parameters[slot];
    if (parameter.stored) {
      context->SetCustomShaderUniform(parameter.name, parameter.type, parameter.value, parameter.count);
    }
  }
}

}  // namespace ZorvikGL

// ZorvikGL::ZGLShaderParameterTable: the parameters of an effect shader, in
// the order its interface replays them: each with its uniform's name, type
// code, element count and current value.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

class S3DRenderContextInterface;
class ZGLOpenGLShaderProgram;

class ZORVIK_API ZGLShaderParameterTable {
 public:
  static constexpr int kMaxParameters = 16;
  static constexpr unsigned kMaxValueBytes = 112;

  struct Parameter {
    const char16_t* name = nullptr;
    uint32_t type = 0;
    uint32_t count = 0;
    bool stored = true;  // replayed by Store and StoreTo
    alignas(8) uint8_t value[kMaxValueBytes] = {};
  };

  // Slot slot (the next in order) with its start value (null: zeros).
  void Define(int slot, const char16_t* name, uint32_t type, uint32_t count, const void* start, bool stored = true);
  // Stores the value and hands it to program at once: the program's result
  // (1 while it has not declared the uniform; the value stays).
  int Set(ZGLOpenGLShaderProgram* program, int slot, const void* data);
  // Declares every parameter's uniform on program and hands the values
  // over. A uniform is found by its name each time: the program's indices
  // move as uniforms are declared.
  void Declare(ZGLOpenGLShaderProgram* program);
  // The stored parameters into map, or into the custom program a render
  // context has attached, by name, in order.
  void Store(S3DCustomShader::UniformMap* map) const;
  void StoreTo(S3DRenderContextInterface* context) const;
  // Stores parameter slot alone.
  void StoreOne(S3DCustomShader::UniformMap* map, int slot) const;

  const Parameter& Get(int slot) const { return m_parameters[slot]; }
  template <class T>
  const T* Value(int slot) const {
    return reinterpret_cast<const T*>(m_parameters[slot].value);
  }
  int GetCount() const { return m_nCount; }

 private:
  Parameter m_parameters[kMaxParameters];
  int m_nCount = 0;
};

}  // namespace ZorvikGL

// The values of every active uniform of a GL program, read at one moment
// and set again later: what the GL benchmarks' raw frames take from the
// engine's frame, and what they put back behind the engine's uniform cache.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikBench {

class ProgramUniforms {
 public:
  // The values as they are now (each element of an array apart).
  explicit ProgramUniforms(GLuint program) : m_program(program) {
    using ZorvikGL::g_gl;
    GLint count = 0;
    g_gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index) {
      char name[256] = {};
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      g_gl.glGetActiveUniform(program, GLuint(index), sizeof name, &length, &size, &type, name);
      std::string base(name, size_t(length));
      if (size > 1 && base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) {
        base.resize(base.size() - 3);
      }
      for (GLint element = 0; element < size; ++element) {
        const std::string full = size > 1 ? base + "[" + std::to_string(element) + "]" : base;
        Read(full, type);
      }
    }
  }

  // The value of a scalar or vector uniform changed before the next Apply;
  // false when the program has no such uniform.
  bool Set(const char* name, std::initializer_list<float> values) {
    for (Value& value : m_values) {
      if (value.name == name) {
        int k = 0;
        for (const float v : values) {
          value.f[k] = v;
          value.i[k] = GLint(v);
          ++k;
        }
        return true;
      }
    }
    return false;
  }

  // Sets every value read into the program (which must be in use).
  void Apply() const {
    for (const Value& value : m_values) {
      Write(value);
    }
  }

  GLuint GetProgram() const { return m_program; }

 private:
  struct Value {
    std::string name;
    GLint location;
    GLenum type;
    GLfloat f[16];
    GLint i[4];
  };

  static bool IsFloat(GLenum type) {
    switch (type) {
      case GL_FLOAT:
      case GL_FLOAT_VEC2:
      case GL_FLOAT_VEC3:
      case GL_FLOAT_VEC4:
      case GL_FLOAT_MAT2:
      case GL_FLOAT_MAT3:
      case GL_FLOAT_MAT4:
        return true;
      default:
        return false;
    }
  }

  // Unsigned, double and non-square matrix uniforms are left out: the
  // engine's programs have none, and Write has no call for them.
  static bool IsSupported(GLenum type) {
    switch (type) {
      case GL_UNSIGNED_INT:
      case GL_UNSIGNED_INT_VEC2:
      case GL_UNSIGNED_INT_VEC3:
      case GL_UNSIGNED_INT_VEC4:
      case GL_DOUBLE:
      case GL_FLOAT_MAT2x3:
      case GL_FLOAT_MAT2x4:
      case GL_FLOAT_MAT3x2:
      case GL_FLOAT_MAT3x4:
      case GL_FLOAT_MAT4x2:
      case GL_FLOAT_MAT4x3:
        return false;
      default:
        return true;
    }
  }

  void Read(const std::string& name, GLenum type) {
    using ZorvikGL::g_gl;
    if (!IsSupported(type)) {
      return;
    }
    Value value{name, g_gl.glGetUniformLocation(m_program, name.c_str()), type, {}, {}};
    if (value.location < 0) {
      return;
    }
    if (IsFloat(type)) {
      g_gl.glGetUniformfv(m_program, value.location, value.f);
    } else {
      g_gl.glGetUniformiv(m_program, value.location, value.i);
    }
    m_values.push_back(value);
  }

  static void Write(const Value& v) {
    using ZorvikGL::g_gl;
    switch (v.type) {
      case GL_FLOAT: return g_gl.glUniform1fv(v.location, 1, v.f);
      case GL_FLOAT_VEC2: return g_gl.glUniform2fv(v.location, 1, v.f);
      case GL_FLOAT_VEC3: return g_gl.glUniform3fv(v.location, 1, v.f);
      case GL_FLOAT_VEC4: return g_gl.glUniform4fv(v.location, 1, v.f);
      case GL_FLOAT_MAT2: return g_gl.glUniformMatrix2fv(v.location, 1, GL_FALSE, v.f);
      case GL_FLOAT_MAT3: return g_gl.glUniformMatrix3fv(v.location, 1, GL_FALSE, v.f);
      case GL_FLOAT_MAT4: return g_gl.glUniformMatrix4fv(v.location, 1, GL_FALSE, v.f);
      case GL_INT_VEC2:
      case GL_BOOL_VEC2: return g_gl.glUniform2iv(v.location, 1, v.i);
      case GL_INT_VEC3:
      case GL_BOOL_VEC3: return g_gl.glUniform3iv(v.location, 1, v.i);
      case GL_INT_VEC4:
      case GL_BOOL_VEC4: return g_gl.glUniform4iv(v.location, 1, v.i);
      default: return g_gl.glUniform1iv(v.location, 1, v.i);
    }
  }

  GLuint m_program;
  std::vector<Value> m_values;
};

}  // namespace ZorvikBench

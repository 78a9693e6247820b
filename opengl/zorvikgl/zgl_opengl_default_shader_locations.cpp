// The default shader's attribute and uniform names and their locations.
#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"

#include <cstring>

#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

// Turns each listed name into a string literal. The enumerators come from the same lists, so entry
// i of a table is the name whose index is i.
#define ZGL_DEFAULT_SHADER_NAME(name) #name,
const char* const g_defaultShaderAttributeNames[ZGLDefaultShaderAttribute::count] = {
    ZGL_DEFAULT_SHADER_ATTRIBUTES(ZGL_DEFAULT_SHADER_NAME)};
const char* const g_defaultShaderUniformNames[ZGLDefaultShaderUniform::count] = {
    ZGL_DEFAULT_SHADER_UNIFORMS(ZGL_DEFAULT_SHADER_NAME)};
#undef ZGL_DEFAULT_SHADER_NAME
#define ZGL_DEFAULT_SHADER_LABEL(name) "glUniform(" #name ")",
const char* const g_defaultShaderUniformLabels[ZGLDefaultShaderUniform::count] = {
    ZGL_DEFAULT_SHADER_UNIFORMS(ZGL_DEFAULT_SHADER_LABEL)};
#undef ZGL_DEFAULT_SHADER_LABEL

// The program must already be linked. A name it does not use yields -1, which stays in the table
// as the sign that it is absent.
void zglGetDefaultShaderLocations(uint32_t program, int32_t (&attributes)[ZGLDefaultShaderAttribute::count],
                                  int32_t (&uniforms)[ZGLDefaultShaderUniform::count]) {
  for (int i = 0; i < ZGLDefaultShaderAttribute::count; ++i) {
    attributes[i] = g_gl.glGetAttribLocation(program, g_defaultShaderAttributeNames[i]);
  }
  for (int i = 0; i < ZGLDefaultShaderUniform::count; ++i) {
    uniforms[i] = g_gl.glGetUniformLocation(program, g_defaultShaderUniformNames[i]);
  }
}

ZGLMaterialTextureLookup zglGetMaterialTextureLookup(uint32_t program) {
  ZGLMaterialTextureLookup lookup{GL_TEXTURE_2D, g_gl.glGetUniformLocation(program, "u_fpMaterialTextureZ")};
  GLint count = 0;
  g_gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  static constexpr char kSampler[] = "u_samplerMaterialTexture";
  for (GLint i = 0; i < count; ++i) {
    // One byte longer than the sampler's name with its terminator. A longer name that begins the
    // same is cut by GL to 25 characters, so it still differs from the 24 looked for; without the
    // extra byte it would compare equal.
    char name[sizeof kSampler + 1] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    g_gl.glGetActiveUniform(program, GLuint(i), GLsizei(sizeof name), &length, &size, &type, name);
    if (std::strcmp(name, kSampler) != 0) {
      continue;
    }
    // Any sampler type other than 3D or 2D array counts as a plain 2D texture.
    lookup.target = type == GL_SAMPLER_3D ? GL_TEXTURE_3D : type == GL_SAMPLER_2D_ARRAY ? GL_TEXTURE_2D_ARRAY
                                                                                          : GL_TEXTURE_2D;
    break;
  }
  return lookup;
}

}  // namespace ZorvikGL

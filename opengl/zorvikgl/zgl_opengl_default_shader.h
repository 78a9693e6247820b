// ZorvikGL::ZGLOpenGLDefaultShader: the engine's uber-shader. One GLSL
// program draws every material, light, shadow map, morph, skinning and
// instancing combination by switching on uniforms; a build settles its
// variant (limits and #define switches) from the "opengl" settings and what
// the context offers, compiles with a fallback to fewer bones and no
// morphing, and keeps the locations of its attributes and uniforms for the
// renderers. The context builds it three times (non shading, Gouraud,
// Phong); the custom and effect shaders derive from it.
//
// Every GL call runs on a thread on which the owning context is current.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

namespace ZorvikGL {

class ZORVIK_API ZGLOpenGLDefaultShader : public ZGLOpenGLShaderProgram {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLDefaultShader, ZGLOpenGLShaderProgram)

 public:
  explicit ZGLOpenGLDefaultShader(ZGLOpenGLContext* context);
  ~ZGLOpenGLDefaultShader() override;

  // Builds the program of a shading variant (ZGLDefaultShaderVariant::
  // shading*): 0, -1 when the multitexture, buffer-object or GLSL entry
  // points are missing (nothing changes then), else the result of the last
  // failed compile (the locations stay unfetched).
  int CreateProgram(int shading, S3DShaderBuildListener* listener);
  // Fills the attribute and uniform location tables from the linked program.
  void GetLocations();

  // The base record plus the variant options.
  int StoreBinary(S3DShaderBinary* binary) override;
  // The base load, then the variant options and the locations. A record
  // built for other vertex-data-texture or shadow-depth switches than this
  // context wants gives 1 (the caller compiles instead).
  int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) override;

  const ZGLDefaultShaderVariant& GetVariant() const { return m_variant; }
  // The headers the last compile attempt used.
  const ZGLDefaultShaderHeaders& GetHeaders() const { return m_headers; }

  int32_t m_attributeLocations[ZGLDefaultShaderAttribute::count];
  int32_t m_uniformLocations[ZGLDefaultShaderUniform::count];

 private:
  int CompileVariant(int shading, S3DShaderBuildListener* listener);

  ZGLDefaultShaderVariant m_variant;
  ZGLDefaultShaderHeaders m_headers;
};

}  // namespace ZorvikGL

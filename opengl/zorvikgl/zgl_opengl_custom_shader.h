// ZorvikGL::ZGLOpenGLCustomShader: a program built on the default shader
// from a shader feature: the feature's switches and limits choose the
// preamble's switches, its base shading the library pieces that are linked
// in, and each stage it gives replaces that stage's own entry point (the
// library's functions and uniforms stay available in front of it). ZGLOpenGLComputeShader: a GL compute program.
//
// Every GL call runs on a thread on which the owning context is current.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace ZorvikGL {

struct ZGLCustomShaderTarget;

class ZORVIK_API ZGLOpenGLCustomShader : public ZGLOpenGLDefaultShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLCustomShader, ZGLOpenGLDefaultShader)

 public:
  explicit ZGLOpenGLCustomShader(ZGLOpenGLContext* context);

  // Builds the program from the feature's preamble and stages (on the GL
  // thread): 0, -1 when the context has no GLSL programs or the feature is
  // no GLSL shader program, else the failed compile's result (the build
  // log and the failing stage's source stay). The locations and the
  // class's uniforms are declared after a build.
  virtual int CompileShaderFeature(const S3DRenderDevice::ShaderFeature& feature, S3DShaderBuildListener* listener);
  // The same for a context that offers what target says.
  int CompileShaderFeatureFor(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target,
                              S3DShaderBuildListener* listener);
  // The variant options are kept with the binary and read back from it; the
  // class's uniforms are declared after a load.
  int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) override;
};

class ZORVIK_API ZGLOpenGLComputeShader : public ZGLOpenGLShaderProgram {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLComputeShader, ZGLOpenGLShaderProgram)

 public:
  explicit ZGLOpenGLComputeShader(ZGLOpenGLContext* context);

  // The program and its work-group size ("local_size_x" … options).
  int StoreBinary(S3DShaderBinary* binary) override;
  // Compute programs are compiled, never recreated from a binary: 1.
  int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) override;
  // A compute program has no projection or model-view.
  void SetPerspectiveMatrix(const S4DMatrix&) override {}
  void SetScreenParameters(float, float, float) override {}
  void SetModelViewMatrix(const S4DMatrix&, uint32_t) override {}
};

}  // namespace ZorvikGL

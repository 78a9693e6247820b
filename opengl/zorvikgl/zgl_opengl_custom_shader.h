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
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"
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

class ZORVIK_API ZGLOpenGLComputeShader : public ZGLOpenGLShaderProgram, public S3DComputeShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLComputeShader, ZGLOpenGLShaderProgram, S3DComputeShaderInterface)

 public:
  using ZGLOpenGLShaderProgram::operator new;
  using ZGLOpenGLShaderProgram::operator delete;
  explicit ZGLOpenGLComputeShader(ZGLOpenGLContext* context);

  // The program and its work-group size ("local_size_x" … options).
  int StoreBinary(S3DShaderBinary* binary) override;
  // The program and the work-group size kept with it (a size the record
  // lacks stays; 0 or less is 1); the class's uniforms are declared after
  // a load.
  int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) override;
  // A compute program has no projection or model-view.
  void SetPerspectiveMatrix(const S4DMatrix&) override {}
  void SetScreenParameters(float, float, float) override {}
  void SetModelViewMatrix(const S4DMatrix&, uint32_t) override {}

  // Never 0: a work group has at least one invocation on each axis.
  void GetLocalSize(uint32_t& x, uint32_t& y, uint32_t& z) override;
  // On the GL thread, under the program's lock: the request's uniforms
  // (names the program lacks are skipped), the dispatch and the barriers.
  int Dispatch(S3DRenderDevice* device, const DispatchRequest& request) override;
  // The GL barrier mask of barrier flags.
  static uint32_t BarrierMask(uint32_t barrierFlags);
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLOpenGLCustomShader: a program built on the default shader
// from a shader description: the description's variant flags and limits
// choose the default shader's switches, its base shader the shading whose
// pieces are linked in, and each stage it gives replaces that stage's own
// entry point (the default shader's functions and uniforms stay available
// in front of it). ZGLOpenGLComputeShader: a GL compute program.
//
// Every GL call runs on a thread on which the owning context is current.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace ZorvikGL {

class ZORVIK_API ZGLOpenGLCustomShader : public ZGLOpenGLDefaultShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLCustomShader, ZGLOpenGLDefaultShader)

 public:
  // Variant-flag bits of a description that the build reads.
  static constexpr int32_t kFlagBaseShader = 0x100;
  static constexpr int32_t kFlagLimitBone = 0x200;
  static constexpr int32_t kFlagLimitLight = 0x400;
  static constexpr int32_t kFlagLimitShadowMap = 0x800;
  static constexpr int32_t kFlagMorphingOff = 0x40000;
  static constexpr int32_t kFlagInstanced = 0x80000;
  static constexpr int32_t kFlagGeometry = 0x200000;
  static constexpr int32_t kFlagStdGeometryOff = 0x400000;
  static constexpr int32_t kFlagMultiTarget = 0x800000;
  static constexpr int32_t kFlagExAttributes = 0x1000000;

  explicit ZGLOpenGLCustomShader(ZGLOpenGLContext* context);

  // Builds the program: 0, -1 when the GLSL entry points are missing, else
  // the failed compile's result (the build log and the failing stage's
  // source stay). The locations and the class's uniforms are declared
  // after a build.
  virtual int BuildProgram(const S3DRenderDevice::ShaderDescription& description, S3DShaderBuildListener* listener);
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

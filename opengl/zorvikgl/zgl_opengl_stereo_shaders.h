// The shaders that compose a window's two eye images into one picture:
// ZGLOpenGLAnaglyphShader (the colours of the GDI anaglyph: red from the
// secondary eye's red, green and blue by 2 : 1 : 1, green from the primary
// eye, blue the mean of both) and ZGLOpenGLInterleaveShader (alternate
// rows, or columns with "u_bVertical", the secondary eye first on even
// lines with "u_bOddLine"). Registered in the device as "ANAGLYPH" and
// "INTERLEAVE".
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API ZGLOpenGLStereoShader : public ZGLOpenGLCustomShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLStereoShader, ZGLOpenGLCustomShader)

 public:
  explicit ZGLOpenGLStereoShader(ZGLOpenGLContext* context);
  void DeclareUniforms() override;
  // Draws the eyes as one quad over the current viewport of a target
  // targetHeight rows high (lines count from its top). On the GL thread:
  // 0, or 1 without a program.
  int Compose(ZGLImageObject* primary, ZGLImageObject* secondary, int32_t targetHeight);

  // The description it is built from.
  S3DRenderDevice::ShaderFeature GetDescription() const;

 protected:
  virtual const char* FragmentSource() const = 0;
};

class ZORVIK_API ZGLOpenGLAnaglyphShader : public ZGLOpenGLStereoShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLAnaglyphShader, ZGLOpenGLStereoShader)

 public:
  explicit ZGLOpenGLAnaglyphShader(ZGLOpenGLContext* context);

 protected:
  const char* FragmentSource() const override;
};

class ZORVIK_API ZGLOpenGLInterleaveShader : public ZGLOpenGLStereoShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLInterleaveShader, ZGLOpenGLStereoShader)

 public:
  explicit ZGLOpenGLInterleaveShader(ZGLOpenGLContext* context);
  void DeclareUniforms() override;
  // "u_bVertical" and "u_bOddLine" (0 or 1).
  void SetLines(bool vertical, bool oddLine);

 protected:
  const char* FragmentSource() const override;
};

// The registered "ANAGLYPH" or "INTERLEAVE" shader when it is of its
// class, else one made, built and registered (on the GL thread): null when
// it cannot be built.
ZORVIK_API ZGLOpenGLAnaglyphShader* zglProvideAnaglyphShader(ZGLOpenGLContext* context);
ZORVIK_API ZGLOpenGLInterleaveShader* zglProvideInterleaveShader(ZGLOpenGLContext* context);

}  // namespace ZorvikGL

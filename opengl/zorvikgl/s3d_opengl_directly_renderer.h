// ZorvikGL::S3DOpenGLDirectlyRenderer: the render context that turns each
// call into GL calls at once, on the GL thread of its OpenGL context. The
// state lives in the parameter context (its base) and is mirrored into GL
// and into the current GLSL program: one of the context's default programs
// chosen by the shading flags, or an attached custom program. Without any
// program (a context that offers none) nothing is drawn on the GLSL path
// and the current program stays null.
//
// Blend, depth and culling go through the context's state cache, so equal
// draws in a row issue no state call after the first.
#pragma once

#include <cstdint>
#include <memory>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLOpenGLCustomShader;
class ZGLOpenGLDefaultShader;
class ZGLOpenGLFrameBuffer;
struct S4DMatrix;

class ZORVIK_API S3DOpenGLDirectlyRenderer : public S3DRenderParameterContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DOpenGLDirectlyRenderer, S3DRenderParameterContext)

 public:
  // The default programs by shading (index 0, 1, 2 of the context).
  static constexpr int kProgramNonShading = 0;
  static constexpr int kProgramGouraud = 1;
  static constexpr int kProgramPhong = 2;

  explicit S3DOpenGLDirectlyRenderer(ZGLOpenGLContext* context);
  ~S3DOpenGLDirectlyRenderer() override;

  // ---- paint side
  // An image target is drawn through the renderer's frame buffer; null
  // draws into the context's window frame buffer over view. 0, or 1 when
  // the frame buffer cannot be made.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  // Flags 0 clear colour and depth; 1 when glClear fails.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  // A convex polygon as a fan; with paintWithZOrder in the 3D frame a
  // depth below 1 draws nothing. 3 for fewer than 3 points.
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  // Images come with the next step of this renderer: 1 (not done).
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  int Flush() override;
  // Ends the frame: glFlush, and the target is no longer drawn.
  int Finish() override;

  // ---- render state
  uint64_t SetShadingFlag(uint64_t flags) override;
  // Keeps a custom program (another kind of shader: none).
  int AttachCustomShader(S3DCustomShader* shader) override;
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;
  // The context current on the calling thread.
  S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b) override;

  // The program for shading flags: the attached custom program, else the
  // context's default program they ask for (Phong for 4 or 8, Gouraud for
  // 2, each standing in for the other when missing, else non-shading);
  // null without any. It becomes current.
  ZGLOpenGLDefaultShader* SelectShaderProgram(uint64_t shadingFlags);
  // Blend, culling and depth for paint flags, through the state cache.
  void ApplyPaintState(uint64_t paintFlags);
  // The blend factors of paint flags.
  static void BlendFactors(uint64_t paintFlags, uint32_t& source, uint32_t& destination);

  ZGLOpenGLDefaultShader* GetCurrentProgram() const { return m_pProgram; }
  bool IsTargetDrawn() const { return m_bDrawn; }
  bool Is3DFrame() const { return m_b3DFrame; }

 private:
  void ApplyDepthMode(uint32_t mode);
  S4DMatrix PlaneProjection() const;
  int DrawPlane(const S3DVertexPosition* positions, const S3DVertexColorPair* colors, unsigned count,
                uint64_t paintFlags, unsigned transparency);

  ZGLOpenGLContext* m_pContext;
  ZGLOpenGLDefaultShader* m_pProgram = nullptr;
  ZGLOpenGLCustomShader* m_pCustom = nullptr;
  std::unique_ptr<ZGLOpenGLFrameBuffer> m_pFrame;
  S3DMaterial m_materialPlane{};
  bool m_bDrawn = false;
  bool m_b3DFrame = false;
  bool m_bImageTarget = false;
};

}  // namespace ZorvikGL

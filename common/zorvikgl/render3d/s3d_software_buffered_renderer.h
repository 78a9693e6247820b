// ZorvikGL::S3DSoftwareBufferedRenderer: the renderer of kind 2, 3D
// without any GPU. 3D is recorded like every buffered renderer records it;
// 2D painting is not recorded but drawn at once by the embedded software
// renderer, after the pending 3D has been replayed into it, so 2D and 3D
// keep their order. Scene and state setters reach both the recording and
// the embedded renderer. Each replay empties the recording, so every
// recorded primitive reaches the target once.
//
// One caller at a time; the embedded renderer runs its own raster threads.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSoftwareBufferedRenderer : public S3DRenderBufferedContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DSoftwareBufferedRenderer, S3DRenderBufferedContext)

 public:
  S3DSoftwareBufferedRenderer() = default;
  ~S3DSoftwareBufferedRenderer() override = default;

  S3DSoftwareRenderer& GetRenderer() { return m_renderer; }
  bool IsPending3D() const { return m_flagPending3D != 0; }

  // ---- paint side
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;
  // Replays what is recorded, then the embedded renderer's Flush.
  int Flush() override;
  int Finish() override;

  // ---- draw side: at once through the embedded renderer
  int DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z, unsigned flags) override;
  int ResetGradient() override;
  int SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors, unsigned count) override;
  int SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) override;

  // ---- render-buffer side: recorded, marking 3D as pending
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;
  uint64_t SetShadingFlag(uint64_t flags) override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;

  // ---- render-context side
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override;
  void SetParallax(double xParallax, double zFocusRate, double xScreenDelta) override;
  int SetZClipRange(double zMin, double zMax) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override;
  void SetRayTracingParameter(const RayTracingParameter& parameter) override;
  void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) override;
  void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) override;
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  int SetLightEntries(const Light* lights, unsigned count) override;
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;
  // The embedded renderer's record with bits 0 and 1 of the first word set.
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  int SetRenderingBufferSize(unsigned count) override;

 private:
  // Flushes the batch, clears the pending flag and replays a non-empty
  // recording into the embedded renderer, emptying it.
  void Replay();
  // Replays pending 3D and hands the current 2D level to the embedded
  // renderer before it paints.
  void Prepare2D();

  S3DSoftwareRenderer m_renderer;
  uint8_t m_flagPending3D = 0;
};

}  // namespace ZorvikGL

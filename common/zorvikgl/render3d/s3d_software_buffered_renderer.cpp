// ZorvikGL::S3DSoftwareBufferedRenderer: recording, replay into the
// embedded software renderer, and 2D painting in order with it.
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"

namespace ZorvikGL {

// Stores 3D calls through the base class and draws 2D calls at once through m_renderer, with
// m_flagPending3D linking the two paths. Clears and the Add calls raise the flag; the 2D painting
// calls and CopyBuffer look at it and call Flush when it is set. Flush, Finish and
// DetachTargetImage drain the recording through Replay, which lowers the flag again. Most state
// setters write to the base context and to m_renderer, while gradients, lights, shadow maps and
// the begin and end calls go to m_renderer alone. Where both sides give a result, the caller
// mostly gets the one from m_renderer.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSoftwareBufferedRenderer, "ZorvikGL::S3DSoftwareBufferedRenderer",
                            S3DRenderBufferedContext)

void S3DSoftwareBufferedRenderer::Replay() {
  // The batch is flushed before the emptiness test, so that primitives still gathered in it count
  // as recorded and are replayed now.
  FlushPrimitiveBatch();
  // Lowered even when nothing turns out to be recorded, so the next paint call does not flush
  // again for nothing.
  m_flagPending3D = 0;
  if (!IsRecordingEmpty()) {
    ReplayTo(&m_renderer);
    // The renderer's workers may still be drawing the last bands (textures
    // locked): the frame's temporary objects go once it has been waited for.
    ClearRecording(false);
  }
}

// Called first by the six painting calls from FillRectangle to DrawThinLines. The transformation
// and transparency are handed over for each paint instead of when they change, so the embedded
// renderer always paints with the level that is current at that moment.
void S3DSoftwareBufferedRenderer::Prepare2D() {
  // Flush is used and not Replay alone, because the replayed primitives must also pass through the
  // embedded renderer's own Flush before 2D is painted over them. The flag keeps runs of 2D cheap:
  // one mesh followed by three rectangles flushes once, at the first rectangle.
  if (m_flagPending3D != 0) {
    Flush();
  }
  ZGLAffine affine{};
  // A non-zero result means there is no affine to use, so the identity takes its place: everything
  // is zeroed first, dropping whatever the call may have written, then the diagonal is set to 1. A
  // point (5, 7) then stays at (5, 7).
  if (CurrentAffine(&affine) != 0) {
    affine = ZGLAffine{};
    affine.a11 = affine.a22 = 1.0f;
  }
  m_renderer.SetTransformation(&affine, unsigned(CurrentTransparency()));
}

// ---- paint side

int S3DSoftwareBufferedRenderer::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                   const ZGLImageRect* view) {
  // The caller gets this result and not the base context's, since the embedded renderer is the one
  // that draws into the target.
  const int result = m_renderer.AttachTargetImage(target, zBuffer, view);
  S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
  return result;
}

// The order matters: the recording is replayed and finished while the embedded renderer still has
// its target, and that renderer is detached last. Detaching it earlier would leave the replay
// nothing to draw into.
int S3DSoftwareBufferedRenderer::DetachTargetImage() {
  Replay();
  m_renderer.Finish();
  S3DRenderParameterContext::DetachTargetImage();
  // The base context's own notes of the target are emptied by hand, so that no later call finds an
  // image that has been detached.
  m_pTargetImage = nullptr;
  m_pTargetZBuffer = nullptr;
  m_flagStereoTargets = 0;
  m_arrayMultiTargets.clear();
  return m_renderer.DetachTargetImage();
}

uint64_t S3DSoftwareBufferedRenderer::SetPaintFlags(uint64_t flags) {
  S3DRenderParameterContext::SetPaintFlags(flags);
  return m_renderer.SetPaintFlags(flags);
}

// A clear counts as pending 3D. With a clear followed by FillRectangle, Prepare2D sees the flag
// and runs the clear first; without the flag the rectangle would be painted first and wiped out by
// the later replay.
int S3DSoftwareBufferedRenderer::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  m_flagPending3D = 1;
  return S3DRenderBufferedContext::FillClearTarget(argb, clearFlags);
}

int S3DSoftwareBufferedRenderer::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                               double z, unsigned flags) {
  Prepare2D();
  return m_renderer.FillRectangle(x, y, width, height, argb, z, flags);
}

int S3DSoftwareBufferedRenderer::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                             unsigned flags) {
  Prepare2D();
  return m_renderer.FillPolygon(points, count, argb, z, flags);
}

int S3DSoftwareBufferedRenderer::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                           const ZGLImageRect* sourceClip) {
  Prepare2D();
  return m_renderer.DrawImage(param, image, sourceClip);
}

int S3DSoftwareBufferedRenderer::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                          unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                          ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  Prepare2D();
  return m_renderer.DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, image, sourceClip);
}

int S3DSoftwareBufferedRenderer::DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                            unsigned flags) {
  Prepare2D();
  return m_renderer.DrawPoints(points, count, argb, z, flags);
}

int S3DSoftwareBufferedRenderer::DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z,
                                               unsigned flags) {
  Prepare2D();
  return m_renderer.DrawThinLines(points, nLines, argb, z, flags);
}

// The gradient calls reach the embedded painter without Prepare2D, so pending 3D stays recorded
// until something is painted.
int S3DSoftwareBufferedRenderer::ResetGradient() { return m_renderer.GetPainter().ResetGradient(); }

int S3DSoftwareBufferedRenderer::SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors,
                                                   unsigned count) {
  return m_renderer.GetPainter().SetLinearGradient(x0, y0, x1, y1, colors, count);
}

int S3DSoftwareBufferedRenderer::SetConicGradient(float x, float y, float angle, const uint32_t* colors,
                                                  unsigned count) {
  return m_renderer.GetPainter().SetConicGradient(x, y, angle, colors, count);
}

// The copy needs the same ordering as a paint, so pending 3D is flushed first. Unlike the painting
// calls it hands over no transformation or transparency: the embedded renderer keeps those of the
// last paint.
int S3DSoftwareBufferedRenderer::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                            const ZGLImageRect* sourceRect) {
  if (m_flagPending3D != 0) {
    Flush();
  }
  return m_renderer.CopyBuffer(source, flags, x, y, sourceRect);
}

int S3DSoftwareBufferedRenderer::Flush() {
  if (GetCurrentBuffer() != nullptr) {
    // The batch goes first, so that its primitives are in the current buffer when that buffer is
    // flushed. Without a current buffer both steps are skipped, and Replay still runs.
    FlushPrimitiveBatch();
    GetCurrentBuffer()->Flush();
  }
  Replay();
  const int result = m_renderer.Flush();
  // Must stay after the embedded renderer's Flush, because replayed primitives can refer to these
  // objects until then; Replay leaves them alive for this reason.
  DeleteTemporaryObjects();
  return result;
}

// Replay comes before the embedded Finish, so that finishing also covers the primitives handed
// over just now.
int S3DSoftwareBufferedRenderer::Finish() {
  Replay();
  const int result = m_renderer.Finish();
  DeleteTemporaryObjects();
  return result;
}

// ---- render-buffer side

int S3DSoftwareBufferedRenderer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags,
                                                        unsigned triangleCount, unsigned vertexCount,
                                                        const S3DVertexPosition* positions,
                                                        const S3DVertexPosition* normals,
                                                        const S2DVector* textureCoordinates,
                                                        const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Raised whatever the base class answers. If it records nothing, the cost is one Flush at the
  // next paint that finds an empty recording. The other Add calls do the same.
  m_flagPending3D = 1;
  return S3DRenderBufferedContext::AddIndexedTriangleList(material, renderFlags, triangleCount, vertexCount,
                                                          positions, normals, textureCoordinates, colors, indices);
}

int S3DSoftwareBufferedRenderer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags,
                                                  unsigned triangleCount, const S3DVertexPosition* positions,
                                                  const S3DVertexPosition* normals,
                                                  const S2DVector* textureCoordinates,
                                                  const S3DVertexColorPair* colors) {
  m_flagPending3D = 1;
  return S3DRenderBufferedContext::AddTriangleStrip(material, renderFlags, triangleCount, positions, normals,
                                                    textureCoordinates, colors);
}

int S3DSoftwareBufferedRenderer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                         unsigned indexCount, unsigned vertexCount,
                                                         const S3DVertexPosition* positions,
                                                         const S3DVertexPosition* normals,
                                                         const S2DVector* textureCoordinates,
                                                         const S3DVertexColorPair* colors,
                                                         const uint32_t* indices) {
  m_flagPending3D = 1;
  return S3DRenderBufferedContext::AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount,
                                                           positions, normals, textureCoordinates, colors, indices);
}

int S3DSoftwareBufferedRenderer::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags,
                                                 S3DVertexBufferInterface* source, int first, int end,
                                                 unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                                 const S3DVertexColorPair* instanceColors) {
  m_flagPending3D = 1;
  return S3DRenderBufferedContext::AddVertexBuffer(material, renderFlags, source, first, end, instanceCount,
                                                   instanceMatrices, instanceColors);
}

// The base context is called last because its return value is the one passed on, unlike in
// SetPaintFlags, which returns the embedded renderer's.
uint64_t S3DSoftwareBufferedRenderer::SetShadingFlag(uint64_t flags) {
  m_renderer.SetShadingFlag(flags);
  return S3DRenderBufferedContext::SetShadingFlag(flags);
}

void S3DSoftwareBufferedRenderer::SetOffsetBorderColor(uint32_t rgb) {
  S3DRenderBufferedContext::SetOffsetBorderColor(rgb);
  m_renderer.SetOffsetBorderColor(rgb);
}

void S3DSoftwareBufferedRenderer::SetOffsetBorderCoefficient(float a, float b) {
  S3DRenderBufferedContext::SetOffsetBorderCoefficient(a, b);
  m_renderer.SetOffsetBorderCoefficient(a, b);
}

// ---- render-context side

int S3DSoftwareBufferedRenderer::SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) {
  S3DRenderBufferedContext::SetProjectionScreen(screen, zScale, pixelAspect);
  return m_renderer.SetProjectionScreen(screen, zScale, pixelAspect);
}

void S3DSoftwareBufferedRenderer::SetParallax(double xParallax, double zFocusRate, double xScreenDelta) {
  S3DRenderBufferedContext::SetParallax(xParallax, zFocusRate, xScreenDelta);
  m_renderer.SetParallax(xParallax, zFocusRate, xScreenDelta);
}

int S3DSoftwareBufferedRenderer::SetZClipRange(double zMin, double zMax) {
  S3DRenderBufferedContext::SetZClipRange(zMin, zMax);
  return m_renderer.SetZClipRange(zMin, zMax);
}

void S3DSoftwareBufferedRenderer::SetFog(uint32_t rgb, double zNear, double zFar) {
  S3DRenderBufferedContext::SetFog(rgb, zNear, zFar);
  m_renderer.SetFog(rgb, zNear, zFar);
}

void S3DSoftwareBufferedRenderer::EnableFog(bool enable) {
  S3DRenderBufferedContext::EnableFog(enable);
  m_renderer.EnableFog(enable);
}

void S3DSoftwareBufferedRenderer::SetRayTracingParameter(const RayTracingParameter& parameter) {
  S3DRenderBufferedContext::SetRayTracingParameter(parameter);
  m_renderer.SetRayTracingParameter(parameter);
}

void S3DSoftwareBufferedRenderer::SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) {
  S3DRenderBufferedContext::SetEnvironmentMappingImage(image, flags);
  m_renderer.SetEnvironmentMappingImage(image, flags);
}

void S3DSoftwareBufferedRenderer::SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) {
  S3DRenderBufferedContext::SetEnvironmentMappingMatrix(matrix);
  m_renderer.SetEnvironmentMappingMatrix(matrix);
}

void S3DSoftwareBufferedRenderer::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  S3DRenderBufferedContext::SetCamera(matrix, position);
  m_renderer.SetCamera(matrix, position);
}

// The base context is not told about lights or, below, shadow maps: m_renderer alone receives
// them.
int S3DSoftwareBufferedRenderer::SetLightEntries(const Light* lights, unsigned count) {
  return m_renderer.SetLightEntries(lights, count);
}

int S3DSoftwareBufferedRenderer::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                              ZGLImageObject* secondImage) {
  return m_renderer.SetShadowMap(idLight, image, info, secondImage);
}

int S3DSoftwareBufferedRenderer::Begin3DRenderer(uint64_t flags) { return m_renderer.Begin3DRenderer(flags); }

// Ending does not drain the recording. What is pending waits for the next 2D paint, CopyBuffer,
// Flush, Finish or DetachTargetImage.
int64_t S3DSoftwareBufferedRenderer::End3DRenderer(uint64_t flags) { return m_renderer.End3DRenderer(flags); }

int S3DSoftwareBufferedRenderer::GetRenderingCapacity(RenderingCapacity* capacity) {
  const int result = m_renderer.GetRenderingCapacity(capacity);
  // The record is touched only after success, as a failed call need not have filled it. The bits
  // are added to those the embedded renderer reports: 4 becomes 7.
  if (result == 0) {
    capacity->nFlags |= 3;
  }
  return result;
}

int S3DSoftwareBufferedRenderer::SetRenderingBufferSize(unsigned count) {
  S3DRenderBufferedContext::SetRenderingBufferSize(count);
  return m_renderer.SetRenderingBufferSize(count);
}

}  // namespace ZorvikGL

// ZorvikGL::S3DRenderBufferedContext: the renderer base that records
// instead of drawing. Every primitive goes into a CPU render buffer of the
// selected parallax view (centre, left eye, right eye), small lists first
// into a batch that merges them into one list; a clear is kept as pending.
// A concrete buffered renderer later calls ReplayTo with an immediate
// renderer: the pending clears are issued and the flushed lists replayed
// with each view's camera. It never draws pixels itself.
//
// Locks: SSystem::g_csmutexGlobal guards the view table and buffer
// creation; each recording buffer has its own lock; the batch has its own.
// Order: the current buffer's lock before the batch lock; the global lock
// is never held while this class holds a buffer's or the batch's lock.
// ReplayTo reads the view table under the global lock and renders outside
// it, so drawing may go on on another thread meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/zgl_draw_context_interface.h"

namespace ZorvikGL {

class ZORVIK_API S3DRenderBufferedContext : public S3DRenderParameterContext, public ZGLDrawContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderBufferedContext, S3DRenderParameterContext, ZGLDrawContextInterface)

 public:
  // Lists with fewer indices and vertices than this go to the batch; the
  // batch holds at most kBatchIndexLimit indices.
  static constexpr uint32_t kBatchListLimit = 256;
  static constexpr uint32_t kBatchIndexLimit = 4095;

  struct BufferedView {
    std::unique_ptr<S3DRenderBuffer> buffer;
    uint8_t clearPending = 0;
    uint32_t clearColor = 0;
    uint64_t clearFlags = 0;
  };

  S3DRenderBufferedContext();
  ~S3DRenderBufferedContext() override;

  // ---- recordings
  // An empty CPU render buffer, or null when memory is exhausted.
  virtual S3DRenderBuffer* NewRecordingBuffer();
  // The buffer of view -1, 0 or 1, made on first use; null for another
  // view.
  S3DRenderBuffer* GetViewBuffer(int view);
  // Starts over with a fresh centre buffer and no eye buffers, the current
  // view selected again with the stored buffer settings.
  void ResetViewBuffers();
  // Drops everything recorded and every pending clear, and the temporary
  // objects unless told to keep them (a renderer that draws after the
  // replay returns deletes them once it has finished).
  void ClearRecording(bool deleteTemporaries = true);
  bool IsRecordingEmpty();
  // Issues the pending clears and replays the flushed lists into target
  // (an immediate render context): one pass in mono, one per eye in stereo
  // with the eye's camera, the target's view and camera restored after.
  // Each flushed list is replayed once. 0.
  int ReplayTo(S3DRenderContextInterface* target);

  // ---- paint side
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  // Flags 0 (colour and depth) drop what the current view recorded so far;
  // anything else flushes it. The clear is kept for the replay. 1 without
  // a current view.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  // 2D drawing becomes primitives of the current view
  // (s3d_render_buffered_context_2d.cpp): shapes as fans, points and line
  // lists in the three fixed 2D materials with flat or gradient vertex
  // colours; images as textured fans or grids in their unshaded material.
  // 1 without a current view or a usable image material, 3 for missing
  // arguments; fewer than 3 points add nothing. The context is flushed
  // after each call unless the paint flags allow delaying.
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  // One indexed triangle list for the whole list, in the first image's
  // material; not flushed. 0 for an empty list.
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override;
  int Flush() override;
  int Finish() override;

  // ---- render-buffer side: forwarded to the current buffer and stored
  uint64_t SetShadingFlag(uint64_t flags) override;
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override;
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override;
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override;
  int ResetCustomShaderUniform() override;
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  // 1 without a current buffer, 0 for no vertices; small lists (flags
  // bit 1 clear) are batched.
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;

  // ---- render-context side
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  // 1 for a view other than -1, 0, 1 (the current view stays).
  int SelectParallaxView(int view) override;
  int SetRenderingBufferSize(unsigned count) override;

  // ---- draw side: points and line lists; gradients colour the shapes
  int DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z, unsigned flags) override;
  int ResetGradient() override;
  int SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors, unsigned count) override;
  int SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) override;

  // ---- the batch
  // Appends a small list (moved by the current buffer's transformation)
  // to the batch, flushing the batch first when the indices would pass
  // the limit or the list does not fit; a list the batch cannot take goes
  // to the buffer unchanged. 1 without a current buffer.
  int AddToPrimitiveBatch(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                          unsigned vertexCount, const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                          const uint32_t* indices);
  // The batch as one list of the current buffer under the identity. 1
  // when it held something and there is no buffer (it is dropped).
  int FlushPrimitiveBatch();
  bool IsBatchEmpty();

  S3DRenderBuffer* GetCurrentBuffer() const { return m_pCurrentBuffer; }

  // The vertex colour pairs of a shape: the paint colour, or the gradient
  // at each point.
  void ComputeShapeColors(S3DVertexColorPair* out, const S2DVector* points, unsigned count, uint32_t argb,
                          uint64_t paintFlags) const;
  // The fixed material of 2D shapes for paint flags.
  S3DMaterial* GetShapeMaterial(uint64_t paintFlags);

 private:
  BufferedView* ViewAt(int view);
  // Under the global lock: view's buffer, made on first use.
  S3DRenderBuffer* EnsureBuffer(BufferedView& view);
  void MakeCurrent(BufferedView& view);
  // The batch goes first when a state change would otherwise reach the
  // lists batched before it.
  void FlushBatchBeforeStateChange();
  // Whether feature sets the current buffer's order priority to the one it
  // has (current buffer only).
  bool KeepsOrderPriority(int32_t feature, int32_t priority);
  static void ClearTo(S3DRenderContextInterface& target, BufferedView& view);
  void ReplayStereo(S3DRenderContextInterface& target, S3DRenderBuffer* centre, S3DRenderBuffer* left,
                    S3DRenderBuffer* right);

  // ---- 2D drawing
  void Init2DMaterials();
  // Pushes the buffer's transformation, takes its lock and sets the 2D
  // camera; false without a current buffer.
  bool Begin2D(double z, uint64_t paintFlags);
  // Releases the lock, flushes unless the flags allow delaying (and flush
  // is asked for), pops the transformation.
  void End2D(uint64_t paintFlags, bool flush);
  void PushImageTransformation(const ZGLPaintParam& param, uint64_t paintFlags);
  // The image's unshaded material for the paint flags (plus extra surface
  // flags) and where the image lies in its buffer; batchable when the
  // draw may join the batch.
  S3DMaterial* SelectImageMaterial(uint64_t paintFlags, ZGLImageObject* image, ZGLImageRect* region,
                                   bool* batchable, uint64_t extraSurface = 0);
  // SelectImageMaterial with the source clip taken into the region.
  S3DMaterial* SelectDrawMaterial(uint64_t paintFlags, ZGLImageObject* image, const ZGLImageRect* sourceClip,
                                  ZGLImageRect* region, bool* batchable);
  // The image geometry in the scratch arrays added under the draw's
  // placement; flushed unless the flags allow delaying.
  int AddImageGeometry(const ZGLPaintParam& param, uint64_t paintFlags, S3DMaterial* material, bool batchable,
                       unsigned indexCount, unsigned vertexCount);
  int AddShape(int32_t type, unsigned indexCount, const S2DVector* points, unsigned count, uint32_t argb,
               double z, uint64_t paintFlags);

  std::vector<S3DVertexPosition> m_arrayPositions2D;
  std::vector<S2DVector> m_arrayPoints2D;
  std::vector<S3DVertexColorPair> m_arrayColors2D;
  std::vector<uint32_t> m_arrayIndices2D;
  S3DMaterial m_materialZBuffered;
  S3DMaterial m_materialPlain;
  S3DMaterial m_materialZTest;
  uint32_t m_modeGradient = 0;  // 0 none, 1 linear, 2 conical
  std::vector<uint32_t> m_arrayGradient;
  float m_xGradient = 0, m_yGradient = 0;
  float m_dxGradient = 0, m_dyGradient = 0;
  float m_angleGradient = 0;

  BufferedView m_views[3];
  BufferedView* m_pCurrentView = nullptr;
  S3DRenderBuffer* m_pCurrentBuffer = nullptr;
  S3DRenderBuffer::MergeBuffer m_batch;
  SSystem::SCriticalSection m_lockBatch;
  uint32_t m_flagsBatch = 0;
  int32_t m_nOrderPriority = 4;
};

}  // namespace ZorvikGL

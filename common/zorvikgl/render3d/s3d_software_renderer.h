// ZorvikGL::S3DSoftwareRenderer: 3D without a GPU. Every triangle list is
// moved into camera space, lit per vertex (S3DRenderingShader), queued and
// rasterised at once into the 32-bit target (and the float z-buffer) of the
// renderer's own 2D painter, by the calling thread together with worker
// threads from the stock pool. 2D painting goes to the painter once the
// rasteriser has gone idle.
//
// A projection screen at distance 0 is orthographic (x and y scaled by the
// zoom): the depth images of directional lights are drawn that way. The
// shadow maps handed over are copied when they arrive, and a vertex that a
// map shows behind something nearer to its light is lit without that
// light (per vertex, as the rest of the lighting).
//
// Threads: one caller at a time; the caller returns from a drawing call
// while workers may still write the last rows, and every 2D operation,
// target change, Flush, Finish and the destructor first waits until no
// thread works on a triangle. A primitive is drawn in stretches of
// triangles: the threads first set up chunks of a stretch (each chunk
// sorts its visible triangles into bands of rows), then each takes whole
// bands and draws every triangle of its band, in order. No two threads
// write the same row at once and every row sees its triangles in the
// order they were queued, so the picture is the same, bit for bit,
// whatever the number of workers. A worker that finds no work for 1 ms
// ends; the destructor waits for every worker to leave.
//
// Lock order: the renderer lock only (the job's counters are atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stack_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSoftwareRenderer : public S3DRenderParameterContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DSoftwareRenderer, S3DRenderParameterContext)

 public:
  struct Primitive;
  struct TriangleRecord;
  struct TriangleChunk;
  struct RasterJob;
  struct ThreadContext;
  struct ShadowCopy;

  S3DSoftwareRenderer();
  ~S3DSoftwareRenderer() override;

  // ---- paint side (each waits for the rasteriser first)
  // 3 when the target is larger than the image caps allow (nothing
  // attached), else the painter's result.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  uint64_t GetPaintFlags() override { return m_painter.GetPaintFlags(); }
  // A 32-bit target is cleared with the next 3D (band by band) or at the
  // next wait for the rasteriser, whichever comes first.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int Flush() override;
  // Flush, then waits until every worker has ended.
  int Finish() override;
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;

  // The painter's draw-context side (gradients, points, thin lines).
  ZGLPaintBuffer& GetPainter() { return m_painter; }
  // Waits for the rasteriser, then the painter's operation.
  int DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags);
  int DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z, unsigned flags);

  // ---- render-buffer side
  // Queues and rasterises the list: 0 once it is drawn (also for no
  // triangles); 1 for an index at or past the vertex count or when memory
  // is exhausted, 3 for missing arrays.
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // Triangles (i, i + 1, i + 2) for even i, (i, i + 2, i + 1) for odd i.
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  // Triangle lists only (type 4); 1 for any other type.
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;

  // ---- render-context side
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  // Also forgets the copied shadow maps.
  int SetLightEntries(const Light* lights, unsigned count) override;
  // Stored, and a new map copied (its frame k for the k-th map of one light
  // in one image): the depth image is final when it is handed over.
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override;
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  // Arena pages of count × 56 bytes (at least 256, a multiple of 16). 0.
  int SetRenderingBufferSize(unsigned count) override;
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;

  // ---- for tests and tuning
  unsigned GetArenaPageSize() const { return m_nArenaPage; }
  // How many workers were started since construction.
  unsigned GetWorkerStartCount() const { return m_nWorkerStarts.load(std::memory_order_relaxed); }
  unsigned GetThreadContextCount() const { return unsigned(m_contexts.size()); }
  // Triangles of a primitive set up before any is drawn: kStretchTriangles
  // unless set lower (whole chunks of kChunkTriangles).
  static constexpr unsigned kChunkTriangles = 256;
  static constexpr unsigned kStretchTriangles = 256 * kChunkTriangles;
  void SetStretchTriangles(unsigned count);
  const S3DRenderingShader& GetShader() const { return m_shader; }
  // How many shadow maps are held as copies.
  unsigned GetShadowCopyCount() const;

 private:
  // Spins until the job has no user, then clears what FillClearTarget left
  // to do and releases the locked texture.
  void WaitRaster();
  void ApplyPendingClear();
  void UnlockTexture();
  void StopWorkers();
  void RebuildLights();
  int QueueTriangles(S3DMaterial* material, unsigned triangleCount, unsigned vertexCount,
                     const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                     const S2DVector* textureCoordinates, const S3DVertexColorPair* colors, const uint32_t* indices);
  // Shadows (s3d_software_renderer_shadows.cpp).
  void CopyShadowMaps();
  // Each vertex of p takes, for every light a map shadows it from, its
  // colours lit without that light, in the share of the map's taps that see
  // something nearer.
  void ShadeVertices(Primitive& p, const S3DSurfaceAttribute& surface, const S3DVertexColorPair* colors);
  Primitive* AllocatePrimitive(const S3DMaterial& material, unsigned triangleCount, unsigned vertexCount,
                               bool textured, bool coloured);
  int SizeRasterTables();

  // The rasteriser (s3d_software_rasterizer.cpp).
  void RunRaster();
  // Under the renderer lock: waits until the job before has no user, then
  // starts the next stretch of the current primitive or of the next one
  // queued; false when nothing is left.
  bool AdvanceTriangle();
  bool TakeNextPrimitive();
  // The painter's target into the job; false for none the rasteriser draws.
  bool TakeTarget();
  bool SetupPrimitive();
  bool SetupTriangle(TriangleRecord& record, unsigned triangle) const;
  void SetupChunk(unsigned chunk);
  // The first and last rows of the projected outline, limited to the clip
  // rectangle; false for no rows.
  bool ScanConvert(TriangleRecord& record) const;
  // The span of one row of the triangle into the context; false for an
  // empty row.
  bool FetchRow(const TriangleRecord& record, int32_t row, ThreadContext& context) const;
  // Rows top to bottom of the job's target get the job's clear.
  void ClearRows(int32_t top, int32_t bottom) const;
  void DrawBand(unsigned band, ThreadContext& context);
  // Sets up chunks, then draws bands, until the job has none left, and
  // returns once every chunk is set up; the caller has counted itself as a
  // user of the job.
  void RasterizeCurrent(ThreadContext& context);
  void StartWorkers();
  // Marks the context's worker as started (false when it still runs).
  bool ClaimWorker(ThreadContext& context, unsigned index);
  static void WorkerLoop(void* context);

  S3DRenderingShader m_shader;
  ZGLPaintBuffer m_painter;
  SSystem::SCriticalSection m_lock;
  SSystem::SSignalEvent m_eventWork;
  SSystem::SStackBuffer m_arena;
  unsigned m_nArenaPage = SSystem::SStackBuffer::PAGE_SIZE;
  std::vector<Light> m_arrayCameraLights;
  S3DRenderBufferNormalGenerator m_normals;
  std::vector<ShadowCopy> m_shadowCopies;
  std::vector<uint32_t> m_arrayStripIndices;

  Primitive* m_pQueueHead = nullptr;
  Primitive* m_pQueueTail = nullptr;
  unsigned m_nQueued = 0;
  Primitive* m_pCurrent = nullptr;
  unsigned m_iNextTriangle = 0;
  // The stretch being drawn (chunks and bands handed out) and its chunks.
  std::unique_ptr<RasterJob> m_job;
  std::vector<std::unique_ptr<TriangleChunk>> m_chunks;
  bool m_jobOpen = false;  // workers may join m_job
  unsigned m_nStretchTriangles = kStretchTriangles;
  // A clear of the target not written yet.
  bool m_clearColour = false;
  bool m_clearDepth = false;
  uint32_t m_clearArgb = 0;

  struct Pipeline;
  ZGLImageObject* m_pLockedTexture = nullptr;
  ZGLImageInfo m_textureInfo{};
  const uint8_t* m_pTexels = nullptr;

  std::vector<std::unique_ptr<ThreadContext>> m_contexts;
  std::atomic<bool> m_flagStop{false};
  int m_nRunningWorkers = 0;
  // Workers beside the calling thread: one fewer than the processors the
  // process could use when the target was attached.
  size_t m_nWorkerLimit = 0;
  std::atomic<unsigned> m_nWorkerStarts{0};
  SSystem::SSignalEvent m_eventWorkerFinished;
  bool m_flag3D = false;
};

}  // namespace ZorvikGL

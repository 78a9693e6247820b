// ZorvikGL::S3DSoftwareRenderer: queuing, camera-space geometry and
// lighting, the target and its tables, the 2D side and the workers' end.
#include "common/zorvikgl/render3d/s3d_software_renderer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_raster_records.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Turns lists of triangles into pictures without a GPU, and keeps a 2D painter and a 3D rasteriser
// working on one target. Drawing calls end in QueueTriangles, which copies the list into the arena
// in camera space with its vertex colours, links it to the queue and runs the rasteriser.
// Operations that read or write the target's pixels call WaitRaster first, because worker threads
// may still be writing rows and a clear may still be pending. The queue, the arena and the running
// worker count are handled under m_lock, while the job's user count is atomic. Lights are stored
// as given and converted to camera space when 3D begins, and again when camera or lights change
// during 3D.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSoftwareRenderer, "ZorvikGL::S3DSoftwareRenderer", S3DRenderParameterContext)

namespace {

// Takes uninitialised room for count elements from the arena. The product is formed in 64 bits and
// refused above 0x7FFFFFFF, so the later cast to unsigned cannot cut it. Callers must treat null
// as out of memory.
template <class T>
T* ArenaArray(SSystem::SStackBuffer& arena, uint64_t count) {
  const uint64_t bytes = count * sizeof(T);
  if (bytes > 0x7FFFFFFFu) {
    return nullptr;
  }
  // At least 16 bytes are requested, so even a count of 0 asks for a real block and a null result
  // is left to mean failure.
  return static_cast<T*>(arena.Allocate(unsigned(std::max<uint64_t>(bytes, 16))));
}

}  // namespace

// The job is made here and lives as long as the renderer, so WaitRaster can read its user count
// even before anything has been drawn or attached.
S3DSoftwareRenderer::S3DSoftwareRenderer() : m_job(new RasterJob) {
  m_eventWork.Create(false);
  m_eventWorkerFinished.Create(false);
}

// The order matters: WaitRaster writes a pending clear and unlocks the texture while the painter
// still has its target, then StopWorkers makes sure no thread uses the members that are about to
// be destroyed.
S3DSoftwareRenderer::~S3DSoftwareRenderer() {
  WaitRaster();
  StopWorkers();
}

// ---- waiting and the workers' end

void S3DSoftwareRenderer::WaitRaster() {
  // The acquire load makes rows written by a thread before its releasing decrement visible here.
  // The clear and the unlock must come after the loop, since a thread still counted as a user may
  // be reading the texels or writing the same rows.
  while (m_job->users.load(std::memory_order_acquire) != 0) {
    std::this_thread::yield();
  }
  ApplyPendingClear();
  UnlockTexture();
}

void S3DSoftwareRenderer::UnlockTexture() {
  // The texel pointer belongs to the locked buffer, so both are dropped together. With the texture
  // pointer null a repeated call does nothing, which lets WaitRaster call this every time.
  if (m_pLockedTexture != nullptr) {
    m_pLockedTexture->UnlockBuffer(lockRead);
    m_pLockedTexture = nullptr;
    m_pTexels = nullptr;
  }
}

void S3DSoftwareRenderer::StopWorkers() {
  m_lock.Lock();
  // The flag is set before the signal and under the same lock, so a worker woken by the event
  // finds the stop request already there.
  m_flagStop.store(true, std::memory_order_release);
  m_eventWork.SetSignal();
  m_lock.Unlock();
  for (const auto& context : m_contexts) {
    if (context->index != 0) {
      context->done.Wait(SSystem::WAIT_INFINITE);  // set while no worker runs on it
    }
  }
  // The last worker sets its done event under the lock: taking it here
  // waits until that worker has let go of the renderer.
  m_lock.Lock();
  // The stop request is withdrawn once all workers have left, so that workers can be started again
  // for the next target.
  m_flagStop.store(false, std::memory_order_release);
  m_eventWork.ResetSignal();
  m_lock.Unlock();
}

// ---- target

int S3DSoftwareRenderer::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                           const ZGLImageRect* view) {
  // Workers must be gone, not just idle, because SizeRasterTables below may add to m_contexts and
  // enlarge the buffers inside the contexts.
  WaitRaster();
  StopWorkers();
  ZGLImageInfo info{};
  // The size is checked before anything is attached. An image that is too large also costs the
  // renderer its previous target, so after a result of 3 nothing is attached. A null target skips
  // the check and is passed on.
  if (target != nullptr && target->GetImageInfo(&info) == 0 &&
      (int64_t{info.width} > SSystem::kMaxImageSide || int64_t{info.height} > SSystem::kMaxImageSide)) {
    DetachTargetImage();
    return 3;
  }
  S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
  const int result = m_painter.AttachTargetImage(target, zBuffer, view);
  // The tables are sized from the painter's clip rectangle, which is known only after the painter
  // has attached. If that fails, the base class and the painter are both detached again, so
  // neither keeps a target the other lacks.
  if (result == 0 && SizeRasterTables() != 0) {
    DetachTargetImage();
    return 3;
  }
  return result;
}

// One context per processor the process may use, with spans of the clip
// width; sizes in 64 bits against the image caps.
int S3DSoftwareRenderer::SizeRasterTables() {
  const ZGLImageRect clip = m_painter.GetLockedTarget().rcClip;
  const int64_t width = clip.w, height = clip.h;
  if (width <= 0 || height <= 0 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide) {
    return 3;
  }
  // The processors the process may use now: it may have been narrowed
  // since start-up (taskset, a container, a test pinning itself).
  const unsigned usable = SSystem::GetLogicalProcessorCount();
  const unsigned counted = SSystem::g_cpuLogicalCount;
  // At least one context is needed for the calling thread. With 8 processors counted at start and
  // 4 usable now, wanted is 4 and the worker limit 3; a usable count of 0 falls back to the
  // counted number.
  const size_t wanted = std::max<size_t>(1, usable != 0 ? std::min(counted, usable) : counted);
  m_nWorkerLimit = wanted - 1;
  // The list only grows here. If fewer processors are usable later, the surplus contexts stay and
  // m_nWorkerLimit alone lowers the number of workers.
  while (m_contexts.size() < wanted) {
    auto context = std::make_unique<ThreadContext>();
    context->done.Create(true);
    // The index is the position in m_contexts. StopWorkers skips index 0 and waits for the done
    // event of every other context, including those whose worker was never started, so that event
    // has to be set from the beginning.
    context->index = unsigned(m_contexts.size());
    m_contexts.push_back(std::move(context));
  }
  for (const auto& context : m_contexts) {
    // Buffers are enlarged only when the clip width plus 4 does not fit: a width of 1920 needs
    // 1924 entries. A narrower target keeps the larger buffers.
    if (context->colour.size() < size_t(width) + 4) {
      context->Reserve(size_t(width));
    }
  }
  return 0;
}

int S3DSoftwareRenderer::DetachTargetImage() {
  // Must come first: a pending clear is still owed to the old image and can be written only while
  // the painter has it.
  WaitRaster();
  S3DRenderParameterContext::DetachTargetImage();
  m_pTargetImage = nullptr;
  m_pTargetZBuffer = nullptr;
  m_flagStereoTargets = 0;
  m_arrayMultiTargets.clear();
  return m_painter.DetachTargetImage();
}

// ---- 2D side

int S3DSoftwareRenderer::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  // The painter and the base class each keep a transformation, and each change goes to both so
  // that 2D and 3D drawing stay aligned. The same holds for the four methods that follow; the base
  // class supplies the result.
  m_painter.AppendTransformation(affine, transparency);
  return S3DRenderParameterContext::AppendTransformation(affine, transparency);
}

int S3DSoftwareRenderer::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  m_painter.SetTransformation(affine, transparency);
  return S3DRenderParameterContext::SetTransformation(affine, transparency);
}

int S3DSoftwareRenderer::PushTransformation() {
  m_painter.PushTransformation();
  return S3DRenderParameterContext::PushTransformation();
}

int S3DSoftwareRenderer::PopTransformation() {
  m_painter.PopTransformation();
  return S3DRenderParameterContext::PopTransformation();
}

int S3DSoftwareRenderer::ResetTransformation() {
  m_painter.ResetTransformation();
  return S3DRenderParameterContext::ResetTransformation();
}

// Both sides get the flags, but the painter's result is returned, matching GetPaintFlags, which
// also asks the painter.
uint64_t S3DSoftwareRenderer::SetPaintFlags(uint64_t flags) {
  S3DRenderParameterContext::SetPaintFlags(flags);
  return m_painter.SetPaintFlags(flags);
}

// The 32-bit targets the rasteriser draws into are cleared by the next
// drawing of 3D, band by band just before the band's triangles (the rows
// are then at hand in the cache, and every thread clears its own bands),
// or by the next wait for the rasteriser, whichever comes first: every
// 2D operation, Flush, Finish and a change of target wait.
int S3DSoftwareRenderer::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  // Also writes an earlier clear that is still pending, so its colour is not lost when the new one
  // is recorded below.
  WaitRaster();
  const ZGLPaintBuffer::LockedTarget target = m_painter.GetLockedTarget();
  // Only pixels of 4 bytes are left to the rasteriser; other formats are cleared by the painter at
  // once.
  if (target.pitchPixel != 4) {
    return m_painter.FillClearTarget(argb, clearFlags);
  }
  // Flags of 0 mean colour and depth together. A plane the target does not have is skipped, so
  // asking for both without a z-buffer records just the colour clear.
  const bool both = clearFlags == 0;
  if (target.pPixels != nullptr && (both || (clearFlags & clearTargetColor) != 0)) {
    m_clearColour = true;
    m_clearArgb = argb;
    // The area is marked as painted now, although the pixels are written later.
    m_painter.MarkPainted(true, false);
  }
  if (target.pZ != nullptr && (both || (clearFlags & clearTargetZBuffer) != 0)) {
    m_clearDepth = true;
    m_painter.MarkPainted(false, true);
  }
  return 0;
}

int S3DSoftwareRenderer::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                       unsigned flags) {
  // The far edges are added in 64 bits, as x + width could overflow an int32_t. They are outlines,
  // not last pixels: x = 10 with width 5 gives edges at 10 and 15.
  WaitRaster();
  const float left = float(x), top = float(y), right = float(int64_t{x} + width),
              bottom = float(int64_t{y} + height);
  const S2DVector corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
  return m_painter.FillPolygon(corners, 4, argb, z, flags);
}

int S3DSoftwareRenderer::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                     unsigned flags) {
  WaitRaster();
  return m_painter.FillPolygon(points, count, argb, z, flags);
}

int S3DSoftwareRenderer::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                   const ZGLImageRect* sourceClip) {
  WaitRaster();
  return m_painter.DrawImage(param, image, sourceClip);
}

int S3DSoftwareRenderer::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                  unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                  ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  WaitRaster();
  return m_painter.DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, image, sourceClip);
}

int S3DSoftwareRenderer::DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                    unsigned flags) {
  WaitRaster();
  return m_painter.DrawPoints(points, count, argb, z, flags);
}

int S3DSoftwareRenderer::DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z,
                                       unsigned flags) {
  WaitRaster();
  return m_painter.DrawThinLines(points, nLines, argb, z, flags);
}

int S3DSoftwareRenderer::Flush() {
  WaitRaster();
  return m_painter.Flush();
}

int S3DSoftwareRenderer::Finish() {
  WaitRaster();
  m_painter.Flush();
  m_lock.Lock();
  while (m_nRunningWorkers != 0) {
    // The event is reset while the lock is held, so a worker that ends after the unlock sets it
    // again and is not missed. The short timeout makes the loop look at the count again in any
    // case.
    m_eventWorkerFinished.ResetSignal();
    m_lock.Unlock();
    m_eventWorkerFinished.Wait(1);
    m_lock.Lock();
  }
  // The arena may be emptied only when no primitive is queued or being drawn, since the primitives
  // and their arrays lie in it.
  if (m_pQueueHead == nullptr && m_pCurrent == nullptr) {
    m_arena.Reset();
    m_eventWork.ResetSignal();
  }
  m_lock.Unlock();
  return 0;
}

int S3DSoftwareRenderer::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                    const ZGLImageRect* sourceRect) {
  if (source != nullptr) {
    // The source has to complete its own drawing and pending clear before its pixels are read.
    source->Finish();
  }
  // This renderer's pending clear is written before the copy; left until later, it would wipe out
  // the copied pixels.
  WaitRaster();
  return S3DRenderParameterContext::CopyBuffer(source, flags, x, y, sourceRect);
}

// ---- primitives

int S3DSoftwareRenderer::AddIndexedTriangleList(S3DMaterial* material, uint32_t, unsigned triangleCount,
                                                unsigned vertexCount, const S3DVertexPosition* positions,
                                                const S3DVertexPosition* normals,
                                                const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (material == nullptr || positions == nullptr || indices == nullptr) {
    return 3;
  }
  // Every index is checked before anything is queued, because the indices are later used to reach
  // into arrays of vertexCount elements. One bad index rejects the whole list, with nothing drawn.
  // The counter has 64 bits since three times the triangle count may exceed 32.
  for (uint64_t i = 0; i < uint64_t{triangleCount} * 3; ++i) {
    if (indices[i] >= vertexCount) {
      return 1;
    }
  }
  return QueueTriangles(material, triangleCount, vertexCount, positions, normals, textureCoordinates, colors,
                        indices);
}

int S3DSoftwareRenderer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  // The bound keeps every index, up to i + 2, well within 32 bits. Unlike an indexed list, a strip
  // with no triangles is an error.
  if (triangleCount == 0 || uint64_t{triangleCount} + 2 > 0x3FFFFFFFu) {
    return 3;
  }
  m_arrayStripIndices.resize(size_t(triangleCount) * 3);
  for (uint32_t i = 0; i < triangleCount; ++i) {
    uint32_t* t = &m_arrayStripIndices[size_t(i) * 3];
    // Odd triangles swap their last two corners so that all keep the same winding. Three triangles
    // give (0, 1, 2), (1, 3, 2) and (2, 3, 4).
    t[0] = i;
    t[1] = i % 2 == 0 ? i + 1 : i + 2;
    t[2] = i % 2 == 0 ? i + 2 : i + 1;
  }
  return AddIndexedTriangleList(material, renderFlags, triangleCount, triangleCount + 2, positions, normals,
                                textureCoordinates, colors, m_arrayStripIndices.data());
}

int S3DSoftwareRenderer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                 unsigned indexCount, unsigned vertexCount,
                                                 const S3DVertexPosition* positions,
                                                 const S3DVertexPosition* normals,
                                                 const S2DVector* textureCoordinates,
                                                 const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (type != primitiveTriangle) {
    return 1;
  }
  // Without indices the vertices are taken in order. The generated indices pass through the same
  // range check, so 6 of them with 5 vertices return 1.
  if (indices == nullptr) {
    m_arrayStripIndices.resize(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) m_arrayStripIndices[i] = i;
    indices = m_arrayStripIndices.data();
  }
  // Leftover indices that do not fill a triangle are ignored: 7 indices draw 2 triangles.
  return AddIndexedTriangleList(material, renderFlags, indexCount / 3, vertexCount, positions, normals,
                                textureCoordinates, colors, indices);
}

int S3DSoftwareRenderer::AddVertexBuffer(S3DMaterial*, uint32_t, S3DVertexBufferInterface* source, int first,
                                         int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                         const S3DVertexColorPair* instanceColors) {
  // The material and render flags passed in are not used; both routes below hand zeros on in their
  // place.
  if (source == nullptr) {
    return 3;
  }
  // A vertex buffer's own RenderBufferTo sends references to itself: its
  // lists are taken directly.
  if (S3DRenderBuffer* lists = S3DRenderBufferOf(source)) {
    return lists->RenderListsTo(this, 0, 0, first, end, instanceCount, instanceMatrices, instanceColors);
  }
  return source->RenderBufferTo(this, 0, 0, first, end, instanceCount, instanceMatrices, instanceColors);
}

// Builds an unlinked primitive with room for its arrays; the caller holds m_lock, fills the arrays
// and links it. If one array cannot be had the result is null, and the pieces already taken stay
// in the arena until its next reset. The material is kept by pointer, so it must outlast the
// drawing.
S3DSoftwareRenderer::Primitive* S3DSoftwareRenderer::AllocatePrimitive(const S3DMaterial& material,
                                                                       unsigned triangleCount, unsigned vertexCount,
                                                                       bool textured, bool coloured) {
  // Everything queued before has been drawn (the caller rasterises each
  // list before it returns), so the arena starts over instead of growing
  // until the next Finish.
  if (m_pQueueHead == nullptr && m_pCurrent == nullptr) {
    m_arena.Reset();
  }
  Primitive* p = ArenaArray<Primitive>(m_arena, 1);
  if (p == nullptr) {
    return nullptr;
  }
  *p = Primitive{};
  p->positions = ArenaArray<S3DVertexPosition>(m_arena, vertexCount);
  p->normals = ArenaArray<S3DVertexPosition>(m_arena, vertexCount);
  p->textureCoordinates = textured ? ArenaArray<S2DVector>(m_arena, vertexCount) : nullptr;
  p->colors = coloured ? ArenaArray<S3DVertexColorPair>(m_arena, vertexCount) : nullptr;
  p->indices = ArenaArray<uint32_t>(m_arena, uint64_t{triangleCount} * 3);
  if (p->positions == nullptr || p->normals == nullptr || p->indices == nullptr ||
      (textured && p->textureCoordinates == nullptr) || (coloured && p->colors == nullptr)) {
    return nullptr;
  }
  p->triangleCount = triangleCount;
  p->vertexCount = vertexCount;
  p->pMaterial = const_cast<S3DMaterial*>(&material);
  const int transparency = CurrentTransparency();
  // Transparency is turned into an opacity from 0 to 256, fixed at queuing time: 0 or less gives
  // 256, 100 gives 156, and 256 or more gives 0.
  p->opacity = transparency <= 0 ? 256 : transparency > 256 ? 0 : 256 - transparency;
  return p;
}

int S3DSoftwareRenderer::QueueTriangles(S3DMaterial* material, unsigned triangleCount, unsigned vertexCount,
                                        const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                        const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                        const uint32_t* indices) {
  if (triangleCount == 0 || vertexCount == 0) {
    return 0;
  }
  // Colours are computed per vertex when the caller supplies some or when the shader changes them
  // for this material's front; otherwise the primitive has no colour array.
  const bool coloured = colors != nullptr || S3DRenderingShader::ChangesColors(material->front);
  // The lock covers the allocation and the linking, not the vertex work between them, as no worker
  // can see an unlinked primitive. This relies on one caller at a time: a second call in between
  // could find the queue empty and reset the arena under this primitive.
  m_lock.Lock();
  Primitive* p = AllocatePrimitive(*material, triangleCount, vertexCount, textureCoordinates != nullptr, coloured);
  if (p != nullptr) {
    ++m_nQueued;
  }
  m_lock.Unlock();
  if (p == nullptr) {
    return 1;
  }
  S3DMatrix matrix;
  S3DVector translation;
  GetViewTransformation(&matrix, &translation);
  S3DFloatMatrix m;
  S3DFloatMatrix::Copy(matrix, m);
  // Positions are rotated and moved, while normals below get the same matrix with no translation,
  // since they are directions.
  S3DFloatMatrix::TransformVectors(m, p->positions, positions, vertexCount,
                                   {float(translation.x), float(translation.y), float(translation.z)});
  if (normals != nullptr) {
    S3DFloatMatrix::TransformVectors(m, p->normals, normals, vertexCount, {0.0f, 0.0f, 0.0f});
  } else {
    // Missing normals are generated from the positions already transformed, so they come out in
    // camera space and need no matrix.
    m_normals.GenerateIndexed(triangleCount, vertexCount, p->positions, indices);
    std::memcpy(p->normals, m_normals.GetNormals(), sizeof(S3DVertexPosition) * vertexCount);
  }
  if (textureCoordinates != nullptr) {
    std::copy(textureCoordinates, textureCoordinates + vertexCount, p->textureCoordinates);
  }
  if (coloured) {
    m_shader.ComputeVertexColors(p->colors, material->front, p->normals, p->positions, colors, vertexCount);
    // Shadows are applied after the ordinary lighting, because ShadeVertices adjusts the colours
    // just computed, and only when copies of shadow maps are held.
    if (!m_shadowCopies.empty()) {
      ShadeVertices(*p, material->front, colors);
    }
  }
  // The indices are copied like the vertices, so the caller's arrays are no longer needed after
  // the return, even if workers are still finishing rows.
  std::copy(indices, indices + size_t(triangleCount) * 3, p->indices);
  m_lock.Lock();
  // Linking at the tail keeps the order of drawing, and is done only once the primitive is
  // complete.
  if (m_pQueueTail != nullptr) {
    m_pQueueTail->pNext = p;
  } else {
    m_pQueueHead = p;
  }
  m_pQueueTail = p;
  m_lock.Unlock();
  RunRaster();
  m_painter.MarkPainted(true, true);
  return 0;
}

// ---- scene

void S3DSoftwareRenderer::RebuildLights() {
  m_arrayCameraLights.clear();
  // Ambient light comes first in the list, and is left out when its 24 colour bits are all zero.
  if ((m_rgbAmbient & 0xFFFFFF) != 0) {
    Light ambient{};
    ambient.typeLight = lightTypeAmbient;
    ambient.rgbColor = m_rgbAmbient;
    m_arrayCameraLights.push_back(ambient);
  }
  const std::vector<Light>* lists[3] = {&m_arrayVectorLights, &m_arrayPointLights, &m_arrayFogLights};
  for (const std::vector<Light>* list : lists) {
    // Each light is taken by value, so the stored lists keep their original coordinates and a
    // later rebuild does not transform them twice.
    for (Light light : *list) {
      S3DVector direction{light.vecDirection[0], light.vecDirection[1], light.vecDirection[2]};
      m_matCamera.MultiplyVector(direction);
      light.vecDirection[0] = float(direction.x);
      light.vecDirection[1] = float(direction.y);
      light.vecDirection[2] = float(direction.z);
      // Vector lights have no position to convert. For the others m_vCamera is subtracted after
      // the multiplication, so it counts as an offset in camera axes, not in scene axes.
      if (list != &m_arrayVectorLights) {
        S3DVector position{light.vecPosition[0], light.vecPosition[1], light.vecPosition[2]};
        m_matCamera.MultiplyVector(position);
        light.vecPosition[0] = float(position.x - m_vCamera.x);
        light.vecPosition[1] = float(position.y - m_vCamera.y);
        light.vecPosition[2] = float(position.z - m_vCamera.z);
      }
      m_arrayCameraLights.push_back(light);
    }
  }
  m_shader.SetLights(m_arrayCameraLights.data(), unsigned(m_arrayCameraLights.size()));
}

void S3DSoftwareRenderer::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  S3DRenderParameterContext::SetCamera(matrix, position);
  // Outside 3D the values are just stored; Begin3DRenderer builds the camera-space lights from
  // them.
  if (m_flag3D) {
    RebuildLights();
  }
}

int S3DSoftwareRenderer::SetLightEntries(const Light* lights, unsigned count) {
  const int result = S3DRenderParameterContext::SetLightEntries(lights, count);
  // The copies were made for the previous lights, so maps have to be handed over again after the
  // lights are set.
  m_shadowCopies.clear();
  if (m_flag3D) {
    RebuildLights();
  }
  return result;
}

void S3DSoftwareRenderer::SetFog(uint32_t rgb, double zNear, double zFar) {
  S3DRenderParameterContext::SetFog(rgb, zNear, zFar);
  m_shader.m_rgbFog = rgb & 0xFFFFFF;
  m_shader.m_zFogStart = float(zNear);
  // The reciprocal of the fog depth is stored: 100 to 600 gives 0.002. The two distances must
  // differ.
  m_shader.m_fogScale = float(1.0 / (zFar - zNear));
}

void S3DSoftwareRenderer::EnableFog(bool enable) {
  S3DRenderParameterContext::EnableFog(enable);
  m_shader.m_flagFog = enable ? 1 : 0;
}

// Reports fixed values that do not depend on the attached target; fields not assigned here keep
// their defaults.
int S3DSoftwareRenderer::GetRenderingCapacity(RenderingCapacity* capacity) {
  if (capacity == nullptr) {
    return 3;
  }
  *capacity = RenderingCapacity{};
  capacity->nShading = 259;
  capacity->nPrecision = 1;
  capacity->nMaxTextureSize = 0x10000;
  capacity->nTextureUnits = 256;
  capacity->nMaxLights = 256;
  capacity->nMaxShadowMaps = 256;
  capacity->nFeatures = 15;
  return 0;
}

int S3DSoftwareRenderer::SetRenderingBufferSize(unsigned count) {
  // The product is formed in 64 bits and capped before it is rounded up to a multiple of 16. A
  // count of 5 gives 280 and so 288 bytes, while a count of 4 gives 224 and is raised to 256.
  const uint64_t bytes = std::min<uint64_t>(uint64_t{count} * 56, SSystem::kMaxRenderArenaPageBytes);
  m_nArenaPage = bytes < 256 ? 256u : unsigned((bytes + 15) & ~uint64_t{15});
  m_lock.Lock();
  m_arena.SetPageSize(m_nArenaPage);
  m_lock.Unlock();
  return 0;
}

int S3DSoftwareRenderer::Begin3DRenderer(uint64_t) {
  // From here on camera and light changes rebuild the lights at once. The rebuild below picks up
  // whatever was set while 3D was off.
  m_flag3D = true;
  RebuildLights();
  return 0;
}

int64_t S3DSoftwareRenderer::End3DRenderer(uint64_t) {
  m_flag3D = false;
  return 0;
}

}  // namespace ZorvikGL

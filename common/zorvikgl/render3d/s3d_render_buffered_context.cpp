// ZorvikGL::S3DRenderBufferedContext: recording per parallax view, the
// batch of small lists, and the replay into an immediate renderer.
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"

#include <cstring>
#include <new>
#include <optional>

#include "common/system/s_limits.h"

namespace ZorvikGL {

// Turns drawing calls into stored lists and later plays them into another renderer. Setters go to
// the current view's buffer and also to the parameter base class, so the settings outlive a change
// of buffers. Small lists collect in one shared batch, which belongs to the current view and
// therefore has to be emptied before the view changes or a state change reaches the buffer. Clears
// are not recorded as lists; each view remembers one pending clear, which the replay issues ahead
// of that view's lists. The replay flushes the batch, then makes either a single centre pass or
// one pass per eye.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBufferedContext, "ZorvikGL::S3DRenderBufferedContext",
                            S3DRenderParameterContext)

namespace {

S3DMatrix BufferedIdentity() {
  S3DMatrix m;
  m.SetIdentity();
  return m;
}

}  // namespace

// ResetViewBuffers runs here with the member defaults, so the first centre buffer gets order
// priority 4. NewRecordingBuffer is virtual, but during construction the call resolves to this
// class's version; an override takes part only in buffers made later.
S3DRenderBufferedContext::S3DRenderBufferedContext() {
  Init2DMaterials();
  ResetViewBuffers();
}

S3DRenderBufferedContext::~S3DRenderBufferedContext() = default;

// ---- recordings

S3DRenderBuffer* S3DRenderBufferedContext::NewRecordingBuffer() {
  // Running out of memory becomes a null buffer here, and callers test for null instead of
  // catching.
  try {
    return new S3DRenderBuffer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Views are numbered from -1 but stored from 0: view -1 (centre) is slot 0, view 0 (left) slot 1,
// view 1 (right) slot 2. For another number the result is null, and callers must check it.
S3DRenderBufferedContext::BufferedView* S3DRenderBufferedContext::ViewAt(int view) {
  return view >= s3dMonoview && view <= 1 ? &m_views[view + 1] : nullptr;
}

S3DRenderBuffer* S3DRenderBufferedContext::EnsureBuffer(BufferedView& view) {
  // A failed allocation leaves the slot null, so the next request for this view tries again.
  if (view.buffer == nullptr) {
    view.buffer.reset(NewRecordingBuffer());
    if (view.buffer != nullptr) {
      view.buffer->SetSortOnFlush(true);
    }
  }
  return view.buffer.get();
}

// The view becomes current even when its buffer could not be made. A clear can then still be noted
// for it, while adding primitives returns 1.
void S3DRenderBufferedContext::MakeCurrent(BufferedView& view) {
  m_pCurrentView = &view;
  m_pCurrentBuffer = EnsureBuffer(view);
}

S3DRenderBuffer* S3DRenderBufferedContext::GetViewBuffer(int view) {
  BufferedView* v = ViewAt(view);
  if (v == nullptr) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  return EnsureBuffer(*v);
}

// Pointers obtained earlier from GetViewBuffer or GetCurrentBuffer are invalid once this returns,
// because the old buffers are destroyed.
void S3DRenderBufferedContext::ResetViewBuffers() {
  // The centre buffer is allocated before the global lock is taken, which keeps that work out of
  // the locked section.
  std::unique_ptr<S3DRenderBuffer> fresh(NewRecordingBuffer());
  if (fresh != nullptr) {
    fresh->SetSortOnFlush(true);
  }
  // The old buffers are moved here and die at the end of the function, after the locks are
  // released, so their destructors do not run under the global lock.
  std::unique_ptr<S3DRenderBuffer> old[3];
  {
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    for (int k = 0; k < 3; ++k) {
      old[k] = std::move(m_views[k].buffer);
    }
    m_views[0].buffer = std::move(fresh);
    m_pCurrentView = nullptr;
    m_pCurrentBuffer = nullptr;
    // If an eye is the selected view, MakeCurrent allocates its buffer again at once; the other
    // eye stays without one until it is asked for.
    if (BufferedView* view = ViewAt(m_iParallaxView)) {
      MakeCurrent(*view);
    }
  }
  {
    SSystem::SCriticalSection::Scope batch(m_lockBatch);
    m_batch.Reset();
    m_flagsBatch = 0;
  }
  // A new buffer knows nothing of the settings made so far, so the stored shading flags, order
  // priority and border values are copied into it. Without this, lists recorded after a reset
  // would differ from those before it.
  if (S3DRenderBuffer* buffer = m_pCurrentBuffer) {
    buffer->SetShadingFlag(m_ctxset.nShadingFlags);
    buffer->SetOptionalFeature(featureOrderPriority, m_nOrderPriority, nullptr, 0);
    buffer->SetOffsetBorderColor(m_ctxset.opbBorder.rgbBorder);
    buffer->SetOffsetBorderCoefficient(m_ctxset.opbBorder.aThickness, m_ctxset.opbBorder.bThickness);
  }
}

void S3DRenderBufferedContext::ClearRecording(bool deleteTemporaries) {
  {
    // The batch is emptied as well as the buffers; otherwise its lists would reappear in the
    // current buffer at the next flush.
    SSystem::SCriticalSection::Scope batch(m_lockBatch);
    m_batch.Reset();
    m_flagsBatch = 0;
  }
  {
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    for (BufferedView& view : m_views) {
      if (view.buffer != nullptr) {
        view.buffer->ClearBuffer();
      }
      view.clearPending = 0;
    }
  }
  if (deleteTemporaries) {
    DeleteTemporaryObjects();
  }
}

// A pending clear alone counts as content, since a replay would still change the target. Batch and
// buffers are checked under separate locks, so the answer is only a snapshot if another thread is
// drawing.
bool S3DRenderBufferedContext::IsRecordingEmpty() {
  if (!IsBatchEmpty()) {
    return false;
  }
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  for (BufferedView& view : m_views) {
    if (view.clearPending != 0 || (view.buffer != nullptr && !view.buffer->IsEmpty())) {
      return false;
    }
  }
  return true;
}

// ---- replay

void S3DRenderBufferedContext::ClearTo(S3DRenderContextInterface& target, BufferedView& view) {
  uint32_t color = 0;
  uint64_t flags = 0;
  {
    // The clear is copied and marked as done under the lock, then issued outside it, so the target
    // does its work without holding up other users of the global lock. Marking it first also means
    // a second call finds nothing to do.
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    if (view.clearPending == 0) {
      return;
    }
    view.clearPending = 0;
    color = view.clearColor;
    flags = view.clearFlags;
  }
  target.FillClearTarget(color, flags);
}

int S3DRenderBufferedContext::ReplayTo(S3DRenderContextInterface* target) {
  if (target == nullptr) {
    return 3;
  }
  // Lists still waiting in the batch are not in any buffer yet, so they must be moved there before
  // the buffers are examined and flushed.
  FlushPrimitiveBatch();
  S3DRenderBuffer *centre = nullptr, *left = nullptr, *right = nullptr;
  bool stereo = false;
  {
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    centre = m_views[0].buffer.get();
    left = m_views[1].buffer.get();
    right = m_views[2].buffer.get();
    if (centre != nullptr) {
      // Only flushed lists are replayed, so the centre is flushed here for both the mono and the
      // stereo path; the eye buffers are flushed in ReplayStereo.
      centre->Flush();
    }
    stereo = (left != nullptr && !left->IsEmpty()) || (right != nullptr && !right->IsEmpty());
  }
  // Stereo is chosen when either eye holds lists of its own, or when m_flagStereoTargets asks for
  // it even though both eyes are empty.
  if (stereo || m_flagStereoTargets != 0) {
    ReplayStereo(*target, centre, left, right);
    return 0;
  }
  target->SelectParallaxView(s3dMonoview);
  ClearTo(*target, m_views[0]);
  if (centre != nullptr) {
    centre->RenderFlushedLists(target);
  }
  return 0;
}

void S3DRenderBufferedContext::ReplayStereo(S3DRenderContextInterface& target, S3DRenderBuffer* centre,
                                            S3DRenderBuffer* left, S3DRenderBuffer* right) {
  const int oldView = target.CurrentParallaxView();
  S3DMatrix oldCamera;
  // Zeroed beforehand so that the values handed back to SetCamera at the end are defined even if
  // GetCamera leaves them untouched.
  std::memset(&oldCamera, 0, sizeof oldCamera);
  S3DVector oldPosition{0, 0, 0};
  target.GetCamera(&oldCamera, &oldPosition);
  S3DRenderBuffer* eyes[2] = {left, right};
  for (int eye = 0; eye < 2; ++eye) {
    target.SelectParallaxView(eye);
    // The centre's clear serves both eyes; an eye's own clear goes when
    // the centre has none.
    BufferedView& own = m_views[eye + 1];
    if (m_views[0].clearPending != 0) {
      ClearTo(target, m_views[0]);
      // ClearTo has just set the flag to 0. For eye 0 it is raised again so that eye 1 takes this
      // branch too and issues the same clear; after eye 1 it stays 0. The eye's own pending clear
      // is dropped in both rounds.
      m_views[0].clearPending = eye == 0 ? 1 : 0;
      SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
      own.clearPending = 0;
    } else {
      ClearTo(target, own);
    }
    SetParallaxViewTo(target, eye);
    if (centre != nullptr) {
      // The first eye keeps the centre's lists for the second.
      centre->RenderFlushedLists(&target, eye == 1);
    }
    if (S3DRenderBuffer* buffer = eyes[eye]) {
      // Lists recorded for one eye are drawn with this context's stored camera, so it is set after
      // the centre's lists, which were drawn under what SetParallaxViewTo set up.
      target.SetCamera(m_matCamera, m_vCamera);
      buffer->Flush();
      buffer->RenderFlushedLists(&target);
    }
  }
  target.SelectParallaxView(oldView);
  target.SetCamera(oldCamera, oldPosition);
}

// ---- paint side

int S3DRenderBufferedContext::PushTransformation() {
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->PushTransformation();
  }
  return S3DRenderParameterContext::PushTransformation();
}

int S3DRenderBufferedContext::PopTransformation() {
  if (m_pCurrentBuffer != nullptr) {
    // The flush has to come before the pop, while the buffer still has the state the batched lists
    // were added under. A pop that changes no such state leaves the batch open, so lists on both
    // sides of it can still merge.
    if (!IsBatchEmpty() && m_pCurrentBuffer->PopChangesState()) {
      FlushPrimitiveBatch();
    }
    m_pCurrentBuffer->PopTransformation();
  }
  return S3DRenderParameterContext::PopTransformation();
}

int S3DRenderBufferedContext::ResetTransformation() {
  if (m_pCurrentBuffer != nullptr) {
    FlushBatchBeforeStateChange();
    m_pCurrentBuffer->ResetTransformation();
  }
  return S3DRenderParameterContext::ResetTransformation();
}

int S3DRenderBufferedContext::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  if (m_pCurrentView == nullptr) {
    return 1;
  }
  // With flags 0 the earlier drawing is discarded, batch included, since the clear would cover it.
  // The other branch also serves a view without a buffer, where Flush does nothing.
  if (m_pCurrentBuffer != nullptr && clearFlags == 0) {
    {
      SSystem::SCriticalSection::Scope batch(m_lockBatch);
      m_batch.Reset();
      m_flagsBatch = 0;
    }
    m_pCurrentBuffer->ClearBuffer();
  } else {
    Flush();
  }
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  // There is room for one clear per view: a second one before the replay replaces the colour and
  // flags of the first.
  m_pCurrentView->clearPending = 1;
  m_pCurrentView->clearColor = argb;
  m_pCurrentView->clearFlags = clearFlags;
  return 0;
}

int S3DRenderBufferedContext::Flush() {
  if (m_pCurrentBuffer == nullptr) {
    return 0;
  }
  // The batch goes into the buffer first, so that its lists are part of what the buffer flushes.
  FlushPrimitiveBatch();
  return m_pCurrentBuffer->Flush();
}

// Only empties the batch into the current buffer; unlike Flush, it does not flush the buffer
// itself.
int S3DRenderBufferedContext::Finish() {
  FlushPrimitiveBatch();
  return 0;
}

// ---- render-buffer side

void S3DRenderBufferedContext::FlushBatchBeforeStateChange() {
  if (!IsBatchEmpty()) {
    FlushPrimitiveBatch();
  }
}

uint64_t S3DRenderBufferedContext::SetShadingFlag(uint64_t flags) {
  if (m_pCurrentBuffer != nullptr) {
    // Setting the flags already in force keeps the batch open. On a real change the batch is
    // emptied before the new flags are set, or its lists would be recorded under them.
    if (m_pCurrentBuffer->GetShadingFlag() != flags) {
      FlushBatchBeforeStateChange();
    }
    m_pCurrentBuffer->SetShadingFlag(flags);
  }
  return S3DRenderParameterContext::SetShadingFlag(flags);
}

int S3DRenderBufferedContext::AttachCustomShader(S3DCustomShader* shader) {
  if (m_pCurrentBuffer != nullptr) {
    FlushPrimitiveBatch();
    m_pCurrentBuffer->AttachCustomShader(shader);
  }
  return S3DRenderParameterContext::AttachCustomShader(shader);
}

S3DCustomShader* S3DRenderBufferedContext::GetCustomShader() {
  return m_pCurrentBuffer != nullptr ? m_pCurrentBuffer->GetCustomShader()
                                     : S3DRenderParameterContext::GetCustomShader();
}

// Neither this nor SetMatrixTransformation flushes the batch. Its lists carry their placement from
// the time of the append and are later added under the identity, so a new transformation cannot
// move them.
int S3DRenderBufferedContext::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                                      const ZGLColorEffect* effect, unsigned transparency) {
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->AddMatrixTransformation(matrix, translation, effect, transparency);
  }
  return S3DRenderParameterContext::AddMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DRenderBufferedContext::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                                      const ZGLColorEffect* effect, unsigned transparency) {
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->SetMatrixTransformation(matrix, translation, effect, transparency);
  }
  return S3DRenderParameterContext::SetMatrixTransformation(matrix, translation, effect, transparency);
}

void S3DRenderBufferedContext::SetOffsetBorderColor(uint32_t rgb) {
  if (m_pCurrentBuffer != nullptr) {
    FlushBatchBeforeStateChange();
    m_pCurrentBuffer->SetOffsetBorderColor(rgb);
  }
  S3DRenderParameterContext::SetOffsetBorderColor(rgb);
}

void S3DRenderBufferedContext::SetOffsetBorderCoefficient(float a, float b) {
  if (m_pCurrentBuffer != nullptr) {
    FlushBatchBeforeStateChange();
    m_pCurrentBuffer->SetOffsetBorderCoefficient(a, b);
  }
  S3DRenderParameterContext::SetOffsetBorderCoefficient(a, b);
}

// A scene item sets its order priority before every draw, mostly the one
// in force: the batch goes on then, so items sharing a material still
// merge into one list.
bool S3DRenderBufferedContext::KeepsOrderPriority(int32_t feature, int32_t priority) {
  int32_t current = 0;
  // The feature is tested first, so the buffer is asked only about the order priority. A query
  // that fails counts as a change, which costs a flush but never leaves lists under the wrong
  // priority.
  return feature == featureOrderPriority &&
         m_pCurrentBuffer->GetOptionalFeature(featureOrderPriority, 0, &current, sizeof current) == 0 &&
         current == priority;
}

int S3DRenderBufferedContext::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  int result = -1;
  if (m_pCurrentBuffer != nullptr) {
    if (!KeepsOrderPriority(feature, param1)) {
      FlushBatchBeforeStateChange();
    }
    result = m_pCurrentBuffer->SetOptionalFeature(feature, param1, data, size);
  }
  if (feature == featureOrderPriority) {
    // Kept even without a buffer, so that ResetViewBuffers can give the priority to the next one.
    m_nOrderPriority = param1;
  }
  const int stored = S3DRenderParameterContext::SetOptionalFeature(feature, param1, data, size);
  return m_pCurrentBuffer != nullptr ? result : stored;
}

int S3DRenderBufferedContext::GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) {
  return m_pCurrentBuffer != nullptr ? m_pCurrentBuffer->GetOptionalFeature(feature, param1, data, size)
                                     : S3DRenderParameterContext::GetOptionalFeature(feature, param1, data, size);
}

int S3DRenderBufferedContext::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data,
                                                     uint32_t count) {
  // Uniforms are held by the buffer alone and are not passed to the base class, so without a
  // buffer the call fails with 1.
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  FlushBatchBeforeStateChange();
  return m_pCurrentBuffer->SetCustomShaderUniform(id, type, data, count);
}

int S3DRenderBufferedContext::ResetCustomShaderUniform() {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  FlushBatchBeforeStateChange();
  return m_pCurrentBuffer->ResetCustomShaderUniform();
}

int S3DRenderBufferedContext::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags,
                                                     unsigned triangleCount, unsigned vertexCount,
                                                     const S3DVertexPosition* positions,
                                                     const S3DVertexPosition* normals,
                                                     const S2DVector* textureCoordinates,
                                                     const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Widened to 64 bits before the limit check: in 32 bits, 1431655766 triangles would wrap to 2
  // indices and pass.
  const uint64_t indexCount = uint64_t{triangleCount} * 3;
  if (indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangle, unsigned(indexCount), vertexCount,
                                 positions, normals, textureCoordinates, colors, indices);
}

int S3DRenderBufferedContext::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                               const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                               const S2DVector* textureCoordinates,
                                               const S3DVertexColorPair* colors) {
  // The limit is lowered by 2 instead of adding 2 to the count, which could wrap. A strip of 253
  // triangles has 255 vertices and may be batched; one of 254 has 256 and goes straight to the
  // buffer.
  if (triangleCount > SSystem::kMaxPrimitiveVertices - 2) {
    return 1;
  }
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangleStrip, triangleCount + 2,
                                 triangleCount + 2, positions, normals, textureCoordinates, colors, nullptr);
}

int S3DRenderBufferedContext::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                      unsigned indexCount, unsigned vertexCount,
                                                      const S3DVertexPosition* positions,
                                                      const S3DVertexPosition* normals,
                                                      const S2DVector* textureCoordinates,
                                                      const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  if (vertexCount == 0) {
    return 0;
  }
  // Flag bit 1 keeps a list out of the batch whatever its size. Both counts must be below 256: 85
  // separate triangles (255 indices) qualify, 86 (258) do not.
  if ((renderFlags & 2) == 0 && indexCount < kBatchListLimit && vertexCount < kBatchListLimit) {
    return AddToPrimitiveBatch(material, renderFlags, type, indexCount, vertexCount, positions, normals,
                               textureCoordinates, colors, indices);
  }
  // A list that bypasses the batch may enter the buffer ahead of small lists added earlier. With
  // renderFenceOrder the batch is emptied first, so that those lists go in before it.
  if ((renderFlags & renderFenceOrder) != 0) {
    FlushPrimitiveBatch();
  }
  return m_pCurrentBuffer->AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions,
                                                   normals, textureCoordinates, colors, indices);
}

int S3DRenderBufferedContext::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags,
                                              S3DVertexBufferInterface* source, int first, int end,
                                              unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                              const S3DVertexColorPair* instanceColors) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  // Vertex buffers are never batched and do not empty the batch, so small lists added earlier may
  // enter the buffer after this one.
  return m_pCurrentBuffer->AddVertexBuffer(material, renderFlags, source, first, end, instanceCount,
                                           instanceMatrices, instanceColors);
}

// ---- render-context side

void S3DRenderBufferedContext::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->SetViewTransformation(matrix, position);
  }
  S3DRenderParameterContext::SetCamera(matrix, position);
}

int S3DRenderBufferedContext::GetRenderingCapacity(RenderingCapacity* capacity) {
  if (capacity == nullptr) {
    return 3;
  }
  std::memset(capacity, 0, sizeof *capacity);
  capacity->nFlags = 3;
  capacity->nShading = 1;
  return 0;
}

int S3DRenderBufferedContext::SelectParallaxView(int view) {
  // Must run while the old view is still current, or its small lists would end up in the new
  // view's buffer. This happens even if the requested view turns out to be invalid.
  FlushPrimitiveBatch();
  BufferedView* selected = ViewAt(view);
  if (selected == nullptr) {
    return 1;
  }
  S3DRenderParameterContext::SelectParallaxView(view);
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  MakeCurrent(*selected);
  return 0;
}

int S3DRenderBufferedContext::SetRenderingBufferSize(unsigned count) {
  if (m_pCurrentBuffer != nullptr) {
    // The product is formed in 64 bits and capped before narrowing; in 32 bits a count of 89478486
    // would wrap to 32 bytes. Only the current view's buffer takes the new size.
    const uint64_t bytes = uint64_t{count} * 48;
    m_pCurrentBuffer->SetBufferUnitSize(uint32_t(std::min<uint64_t>(bytes, SSystem::kMaxRenderArenaPageBytes)));
  }
  return 0;
}

// ---- the batch

bool S3DRenderBufferedContext::IsBatchEmpty() {
  SSystem::SCriticalSection::Scope batch(m_lockBatch);
  return m_batch.IsEmpty();
}

int S3DRenderBufferedContext::AddToPrimitiveBatch(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                  unsigned indexCount, unsigned vertexCount,
                                                  const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                                  const S2DVector* textureCoordinates,
                                                  const S3DVertexColorPair* colors, const uint32_t* indices) {
  S3DRenderBuffer* buffer = m_pCurrentBuffer;
  if (buffer == nullptr) {
    return 1;
  }
  // Both locks are held so that the transformation read below belongs to the list being appended.
  // FlushPrimitiveBatch takes the same two again on this thread, so the critical sections must
  // allow re-entry.
  SSystem::SCriticalSection::Scope bufferScope(buffer->GetBufferLock());
  SSystem::SCriticalSection::Scope batchScope(m_lockBatch);
  // Without an index array each vertex counts as one index. With 4000 indices batched, a list of
  // 95 still fits the limit of 4095, while one of 96 empties the batch first.
  const unsigned used = indices != nullptr ? indexCount : vertexCount;
  if (used + m_batch.GetIndexCount() > kBatchIndexLimit) {
    FlushPrimitiveBatch();
  }
  const S3DRenderBuffer::TransformationEntry* top = buffer->GetTransformationTop();
  auto append = [&] {
    return m_batch.Append(material, type, indexCount, vertexCount, 0, positions, normals, textureCoordinates,
                          colors, nullptr, indices, top);
  };
  // A refusal may be due to what the batch already holds, so it is emptied and the append tried
  // once more. If an empty batch refuses too, the list goes to the buffer directly.
  if (append() != 0) {
    FlushPrimitiveBatch();
    if (append() != 0) {
      return buffer->AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions,
                                             normals, textureCoordinates, colors, indices);
    }
  }
  // Added only after a successful append, because a flush on the way here resets the collected
  // flags.
  m_flagsBatch |= renderFlags;
  return 0;
}

int S3DRenderBufferedContext::FlushPrimitiveBatch() {
  S3DRenderBuffer* buffer = m_pCurrentBuffer;
  // The optional lets the buffer's lock be taken only if there is a buffer, yet hold it to the end
  // of the function. Being declared before the batch lock, it is released after it.
  std::optional<SSystem::SCriticalSection::Scope> bufferScope;
  if (buffer != nullptr) {
    bufferScope.emplace(buffer->GetBufferLock());
  }
  SSystem::SCriticalSection::Scope batchScope(m_lockBatch);
  if (m_batch.IsEmpty()) {
    return 0;
  }
  if (buffer == nullptr) {
    m_batch.Reset();
    m_flagsBatch = 0;
    return 1;
  }
  // One fenced list is enough to fence the whole batch: what the buffer already holds is flushed
  // before the merged list is added.
  if ((m_flagsBatch & renderFenceOrder) != 0) {
    buffer->Flush();
  }
  buffer->PushTransformation();
  const ZGLColorEffect neutral{0xFFFFFFFF, 0};
  // The vertices were transformed when appended, so the merged list is added under the identity
  // and a neutral colour effect; the current transformation would otherwise apply twice. The push
  // and pop around it leave the caller's transformation as it was.
  buffer->SetMatrixTransformation(BufferedIdentity(), {0, 0, 0}, &neutral, 0);
  // Calls the buffer directly, since this class's own method could put the list back into the
  // batch. The batch is reset only afterwards, because the arrays passed here belong to it.
  buffer->AddIndexedPrimitiveList(m_batch.GetMaterial(), 0, m_batch.GetType(), m_batch.GetIndexCount(),
                                  m_batch.GetVertexCount(), m_batch.GetPositions(), m_batch.GetNormals(),
                                  m_batch.GetTextureCoordinates(), m_batch.GetColors(), m_batch.GetIndices());
  m_batch.Reset();
  m_flagsBatch = 0;
  buffer->PopTransformation();
  return 0;
}

}  // namespace ZorvikGL

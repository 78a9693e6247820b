// ZorvikGL::S3DOpenGLBufferedRenderer: the recording side (any thread):
// target, flushes that post replays, finishes that wait for them, copies
// between renderers and the device binding.
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

#include <algorithm>

#include "opengl/zorvikgl/s3d_opengl_buffered_renderer_procedures.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_view_record.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DOpenGLBufferedRenderer, "ZorvikGL::S3DOpenGLBufferedRenderer",
                            S3DRenderBufferedContext)

S3DOpenGLBufferedRenderer::S3DOpenGLBufferedRenderer(ZGLOpenGLContext* context)
    : m_refDevice(context), m_pLink(std::make_shared<Link>(this)) {
  SetShadingFlag(shadingTextureSmoothing);
}

S3DOpenGLBufferedRenderer* S3DOpenGLBufferedRenderer::Create(ZGLOpenGLContext* context) {
  return new S3DOpenGLBufferedRenderer(context);
}

S3DOpenGLBufferedRenderer::~S3DOpenGLBufferedRenderer() {
  {
    std::lock_guard<std::mutex> guard(m_pLink->lock);
    m_pLink->renderer = nullptr;
  }
  if (ZGLOpenGLContext* context = GetContext()) {
    context->ForgetBufferedRenderer(this);
  }
  ReleaseDirect();
}

ZGLOpenGLContext* S3DOpenGLBufferedRenderer::GetContext() const { return m_refDevice.Get(); }

ZGLOpenGLContext* S3DOpenGLBufferedRenderer::ContextOrFirst() const {
  if (ZGLOpenGLContext* context = GetContext()) {
    return context;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  return ZGLOpenGLContext::m_pChainFirst;
}

// ---- target

bool S3DOpenGLBufferedRenderer::WindowViewPort(ZGLImageRect& out) const {
  const ZGLOpenGLContext* context = GetContext();
  const ZGLOpenGLViewRecord* view = m_pView != nullptr ? m_pView : context != nullptr ? context->GetCurrentView()
                                                                                        : nullptr;
  if (view == nullptr) {
    return false;
  }
  out = {view->fittedViewport[0], view->fittedViewport[1], view->fittedViewport[2], view->fittedViewport[3]};
  if (out.w <= 0 || out.h <= 0) {
    out = {0, 0, view->clientWidth, view->clientHeight};
  }
  return true;
}

int S3DOpenGLBufferedRenderer::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                 const ZGLImageRect* view) {
  WaitForReplay();
  // The window's frame, or an image standing for its client area, is drawn
  // in the view record's fitted view port.
  ZGLImageRect fitted{};
  if (view == nullptr && (target == nullptr || m_pView != nullptr) && WindowViewPort(fitted)) {
    view = &fitted;
  }
  ZGLImageObject* const oldTarget = m_pTargetImage;
  ZGLImageObject* const oldZBuffer = m_pTargetZBuffer;
  const ZGLImageRect old = m_rectViewPort;
  const DisplayLayout oldDisplay = m_display;
  S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
  m_display = TargetDisplayLayout();
  const ZGLImageRect& now = m_rectViewPort;
  const bool moved = target != oldTarget || zBuffer != oldZBuffer || now.x != old.x || now.y != old.y ||
                     now.w != old.w || now.h != old.h || !(m_display == oldDisplay);
  if (moved && !IsRecordingEmpty()) {
    // What was recorded is drawn into the binding it was recorded for.
    const DisplayLayout newDisplay = m_display;
    S3DRenderParameterContext::AttachTargetImage(oldTarget, oldZBuffer, &old);
    m_display = oldDisplay;
    FlushAndWait();
    S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
    m_display = newDisplay;
  }
  return target != nullptr && (now.w <= 0 || now.h <= 0) ? 1 : 0;
}

// The view record's layout fits its display into the client area (or an
// image standing for it), at the fitted view port's corner.
S3DOpenGLBufferedRenderer::DisplayLayout S3DOpenGLBufferedRenderer::TargetDisplayLayout() const {
  DisplayLayout display;
  if (m_pView == nullptr) {
    return display;
  }
  const ZGLViewAffine& layout = m_pView->layout;
  const float affine[6] = {layout.m11, layout.m12, layout.m21, layout.m22,
                           layout.dx + float(m_pView->fittedViewport[0]),
                           layout.dy + float(m_pView->fittedViewport[1])};
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  display.on = !std::equal(affine, affine + 6, identity);
  if (display.on) {
    std::copy_n(affine, 6, display.affine);
  }
  return display;
}

int S3DOpenGLBufferedRenderer::DetachTargetImage() {
  int result = 0;
  if (m_bDrawn.load() || !IsRecordingEmpty()) {
    result = Finish();
  }
  S3DRenderParameterContext::DetachTargetImage();
  ZGLOpenGLContext* context = GetContext();
  if (context != nullptr && context->GetBufferedRenderer() == this && context->IsOnRenderThread() &&
      m_pDirect != nullptr) {
    result = m_pDirect->DetachTargetImage();
  }
  return result;
}

void S3DOpenGLBufferedRenderer::SetStereoTargets(ZGLImageObject* const targets[4]) {
  WaitForReplay();
  for (int eye = 0; eye < 2; ++eye) {
    m_pStereoTarget[eye] = targets[eye];
    m_pStereoZBuffer[eye] = targets[2 + eye];
  }
}

void S3DOpenGLBufferedRenderer::SetMultiTarget(bool multi) {
  WaitForReplay();
  m_flagStereoTargets = multi ? 1 : 0;
}

void S3DOpenGLBufferedRenderer::SetViewRecord(ZGLOpenGLViewRecord* view) {
  WaitForReplay();
  m_pView = view;
}

// ---- replays

int S3DOpenGLBufferedRenderer::Flush() {
  const int result = S3DRenderBufferedContext::Flush();
  ZGLOpenGLContext* context = GetContext();
  if (context == nullptr || IsRecordingEmpty()) {
    return result;
  }
  if (context->IsOnRenderThread()) {
    // Nothing to post to: what is recorded waits for the finish, or for
    // the next change of what a replay reads (WaitForReplay).
    m_bFlushedOnGLThread = true;
    return result;
  }
  // Counted whether or not this renderer is the context's current one:
  // a replay on its way takes every flush made before it runs.
  if (m_nPending.fetch_add(1) + 1 > 1) {
    return result;
  }
  // Lists are taken as the replay draws them, so the recording looks empty
  // while it is still drawing: this makes Finish wait behind it.
  m_bDrawn = true;
  auto* procedure = new FlushProcedure(m_pLink, false, true);
  const int posted = context->PostProcedure(procedure, procedureAsync);
  if (posted != 0) {
    delete procedure;
    m_nPending = 0;
  }
  return posted;
}

int S3DOpenGLBufferedRenderer::PostAndWait(ZGLOpenGLContext* context, bool finish) {
  FlushProcedure procedure(m_pLink, finish, false);
  if (context->PostProcedure(&procedure, procedureSync) != 0) {
    return 1;
  }
  return int(procedure.Wait());
}

int S3DOpenGLBufferedRenderer::Finish() {
  const int batch = FlushPrimitiveBatch();
  if (!m_bDrawn.load() && IsRecordingEmpty()) {
    return batch;
  }
  ZGLOpenGLContext* context = ContextOrFirst();
  if (context == nullptr) {
    ClearRecording();
    return 1;
  }
  if (GetContext() == nullptr) {
    m_refDevice = context;
  }
  const int replay = PostAndWait(context, true);
  return replay != 0 ? replay : batch;
}

// A replay runs on a thread that holds the context: the one that holds
// it now has none running beside it, and one queued for it waits for it.
void S3DOpenGLBufferedRenderer::WaitForReplay() {
  ZGLOpenGLContext* context = GetContext();
  if (context != nullptr && context->IsOnRenderThread()) {
    // A flush made here is drawn now, under the state it was made under,
    // as a replay posted from another thread would have drawn it.
    if (m_bFlushedOnGLThread.exchange(false) && !IsRecordingEmpty()) {
      FlushAndWait();
    }
    return;
  }
  m_pLink->WaitForFlights();
}

int S3DOpenGLBufferedRenderer::FlushAndWait() {
  FlushPrimitiveBatch();
  ZGLOpenGLContext* context = ContextOrFirst();
  if (context == nullptr) {
    return 1;
  }
  if (GetContext() == nullptr) {
    m_refDevice = context;
  }
  return PostAndWait(context, false);
}

int S3DOpenGLBufferedRenderer::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                          const ZGLImageRect* sourceRect) {
  auto* from = vkl_cast<S3DOpenGLBufferedRenderer>(static_cast<ZGLPaintContextInterface*>(source));
  // The copy drives the source's direct renderer: only on its own GL thread.
  if (from == nullptr || from->GetContext() != GetContext()) {
    return 3;
  }
  from->Flush();
  CopyBufferProcedure copy(from, this, flags, x, y, sourceRect);
  SSystem::SSignalEvent copied;
  copied.Create(false);
  void* const queued = m_queue.Post(&copy, &copied);
  const int replay = FlushAndWait();
  // A replay that never came leaves the copy queued: it must not outlive
  // this call holding the source.
  if (m_queue.Cancel(queued)) {
    return replay != 0 ? replay : 1;
  }
  copied.Wait(SSystem::WAIT_INFINITE);
  return copy.GetResult();
}

// ---- the 2D side's settings

int S3DOpenGLBufferedRenderer::PopTransformation() {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::PopTransformation();
}

int S3DOpenGLBufferedRenderer::ResetTransformation() {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::ResetTransformation();
}

uint64_t S3DOpenGLBufferedRenderer::SetPaintFlags(uint64_t flags) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::SetPaintFlags(flags);
}

void S3DOpenGLBufferedRenderer::SetOffsetBorderColor(uint32_t rgb) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  S3DRenderBufferedContext::SetOffsetBorderColor(rgb);
}

void S3DOpenGLBufferedRenderer::SetOffsetBorderCoefficient(float a, float b) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  S3DRenderBufferedContext::SetOffsetBorderCoefficient(a, b);
}

int S3DOpenGLBufferedRenderer::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::SetOptionalFeature(feature, param1, data, size);
}

void S3DOpenGLBufferedRenderer::SetRayTracingParameter(const RayTracingParameter& parameter) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  S3DRenderBufferedContext::SetRayTracingParameter(parameter);
}

void S3DOpenGLBufferedRenderer::SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  S3DRenderBufferedContext::SetEnvironmentMappingImage(image, flags);
}

void S3DOpenGLBufferedRenderer::SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  S3DRenderBufferedContext::SetEnvironmentMappingMatrix(matrix);
}

// ---- scene state

void S3DOpenGLBufferedRenderer::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  WaitForReplay();
  S3DRenderBufferedContext::SetCamera(matrix, position);
  m_nStateChanges.fetch_add(1);
}

int S3DOpenGLBufferedRenderer::SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) {
  WaitForReplay();
  const int result = S3DRenderBufferedContext::SetProjectionScreen(screen, zScale, pixelAspect);
  m_nStateChanges.fetch_add(1);
  return result;
}

int S3DOpenGLBufferedRenderer::SetZClipRange(double zMin, double zMax) {
  WaitForReplay();
  const int result = S3DRenderBufferedContext::SetZClipRange(zMin, zMax);
  m_nStateChanges.fetch_add(1);
  return result;
}

void S3DOpenGLBufferedRenderer::SetParallax(double xParallax, double zFocusRate, double xScreenDelta) {
  WaitForReplay();
  S3DRenderBufferedContext::SetParallax(xParallax, zFocusRate, xScreenDelta);
  m_nStateChanges.fetch_add(1);
}

void S3DOpenGLBufferedRenderer::SetPerspectiveMatrix(int view, const float matrix[16], bool enable) {
  WaitForReplay();
  S3DRenderBufferedContext::SetPerspectiveMatrix(view, matrix, enable);
  m_nStateChanges.fetch_add(1);
}

void S3DOpenGLBufferedRenderer::EnablePerspectiveMatrix(bool enable) {
  WaitForReplay();
  S3DRenderBufferedContext::EnablePerspectiveMatrix(enable);
  m_nStateChanges.fetch_add(1);
}

int S3DOpenGLBufferedRenderer::SetLightEntries(const Light* lights, unsigned count) {
  WaitForReplay();
  const int result = S3DRenderBufferedContext::SetLightEntries(lights, count);
  m_nStateChanges.fetch_add(1);
  return result;
}

int S3DOpenGLBufferedRenderer::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                            ZGLImageObject* secondImage) {
  WaitForReplay();
  const int result = S3DRenderBufferedContext::SetShadowMap(idLight, image, info, secondImage);
  m_nStateChanges.fetch_add(1);
  return result;
}

void S3DOpenGLBufferedRenderer::SetFog(uint32_t rgb, double zNear, double zFar) {
  WaitForReplay();
  S3DRenderBufferedContext::SetFog(rgb, zNear, zFar);
  m_nStateChanges.fetch_add(1);
}

void S3DOpenGLBufferedRenderer::EnableFog(bool enable) {
  WaitForReplay();
  S3DRenderBufferedContext::EnableFog(enable);
  m_nStateChanges.fetch_add(1);
}

// Each list keeps the shader and flags it was recorded under; the stored
// ones reach the direct renderer through the paint lock: neither waits.
int S3DOpenGLBufferedRenderer::AttachCustomShader(S3DCustomShader* shader) {
  if (shader != nullptr && vkl_cast<ZGLOpenGLDefaultShader>(shader) == nullptr) {
    return 1;
  }
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::AttachCustomShader(shader);
}

uint64_t S3DOpenGLBufferedRenderer::SetShadingFlag(uint64_t flags) {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return S3DRenderBufferedContext::SetShadingFlag(flags);
}

// ---- the device

bool S3DOpenGLBufferedRenderer::GetPerspectiveMatrix(float matrix[16]) {
  // The direct renderer belongs to the GL thread; the stored state is what it gets.
  return S3DRenderParameterContext::GetPerspectiveMatrix(matrix);
}

// What the bound context offers once its lit programs are built: a scene
// asks before its first frame, and a capacity naming no shaded program
// would leave that frame without shadows. The answer is kept: the same
// context offers the same until its GL goes.
int S3DOpenGLBufferedRenderer::GetRenderingCapacity(RenderingCapacity* capacity) {
  if (capacity == nullptr) {
    return 3;
  }
  {
    std::lock_guard<std::mutex> guard(m_lockPaint);
    if (m_bCapacityKept) {
      *capacity = m_capacity;
      return 0;
    }
  }
  *capacity = RenderingCapacity{};
  struct Query {
    S3DOpenGLBufferedRenderer* renderer;
    RenderingCapacity* capacity;
  } query{this, capacity};
  // The direct renderer reads what the context offers on the GL thread.
  const int64_t asked = CallRenderProc(
      [](void* parameter) -> int64_t {
        auto* q = static_cast<Query*>(parameter);
        S3DOpenGLDirectlyRenderer* direct = q->renderer->EnsureDirect();
        if (direct == nullptr) {
          return 1;
        }
        ZGLOpenGLContext* context = q->renderer->GetContext();
        for (const int program : {S3DOpenGLDirectlyRenderer::kProgramGouraud, S3DOpenGLDirectlyRenderer::kProgramPhong}) {
          if (context->GetDefaultShader(program) == nullptr) {
            context->BuildDefaultShader(program);
          }
        }
        return direct->GetRenderingCapacity(q->capacity);
      },
      &query);
  if (asked != 0) {
    *capacity = RenderingCapacity{};
    capacity->nShading = 1;
  }
  capacity->nFlags = 3;
  capacity->nReserved0 = 0;
  capacity->nPrecision = 256;
  if (asked == 0) {
    std::lock_guard<std::mutex> guard(m_lockPaint);
    m_capacity = *capacity;
    m_bCapacityKept = true;
  }
  return 0;
}

void S3DOpenGLBufferedRenderer::ForgetCapacity() {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  m_bCapacityKept = false;
}

S3DRenderDevice* S3DOpenGLBufferedRenderer::GetRenderDevice(uint32_t, uint32_t) { return GetContext(); }

int S3DOpenGLBufferedRenderer::SetRenderDevice(S3DRenderDevice* device, uint32_t, uint32_t) {
  ZGLOpenGLContext* context = vkl_cast<ZGLOpenGLContext>(device);
  if (context == nullptr) {
    return 3;
  }
  ZGLOpenGLContext* old = GetContext();
  if (context == old) {
    return 0;
  }
  if (old != nullptr) {
    Finish();
    old->ForgetBufferedRenderer(this);
  }
  ReleaseDirect();
  ForgetCapacity();
  m_refDevice = context;
  return 0;
}

}  // namespace ZorvikGL

// ZorvikGL::S3DOpenGLBufferedRenderer: the GL side. The direct renderer
// it replays into, the hand-over of target and state, the replay loop that
// drains the flushes counted meanwhile, copies between renderers and calls
// run on the GL thread.
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

#include <algorithm>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "linux/platform/pf_gl.h"

#include "opengl/zorvikgl/s3d_opengl_buffered_renderer_procedures.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

namespace {

// The direct renderer of a buffered one: with stereo targets, selecting
// an eye's view binds that eye's images; the render state a recording
// carries selects its program.
class EyeDirectRenderer : public S3DOpenGLDirectlyRenderer {
 public:
  explicit EyeDirectRenderer(ZGLOpenGLContext* context) : S3DOpenGLDirectlyRenderer(context), m_pGL(context) {}
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override {
    const int result = S3DOpenGLDirectlyRenderer::SetOptionalFeature(feature, param1, data, size);
    if (feature == featureContextSet && result == 0) {
      const auto* set = static_cast<const OptionalContextSet*>(data);
      AttachCustomShader(set->pShader);
      SetShadingFlag(set->nShadingFlags);
    }
    return result;
  }
  // A lit recording needs the lighting program its shading asks for: one
  // the context has not built is built now, once (the context may have
  // none to give, and then the recording draws unlit).
  uint64_t SetShadingFlag(uint64_t flags) override {
    const bool phong = (flags & (shadingMethodPhong | shadingMethodToon)) != 0;
    const bool gouraud = !phong && (flags & shadingMethodGouraud) != 0;
    if (phong || gouraud) {
      BuildOnce(phong ? kProgramPhong : kProgramGouraud);
    }
    return S3DOpenGLDirectlyRenderer::SetShadingFlag(flags);
  }
  int SelectParallaxView(int view) override {
    const int result = S3DOpenGLDirectlyRenderer::SelectParallaxView(view);
    if (m_flagStereoTargets != 0 && (view == s3dRightView || view == s3dLeftView)) {
      const ZGLImageRect viewPort = m_rectViewPort;
      AttachTargetImage(m_pStereoTarget[view], m_pStereoZBuffer[view], &viewPort);
    }
    return result;
  }

 private:
  void BuildOnce(int index) {
    if (m_bBuildTried[index]) {
      return;
    }
    m_bBuildTried[index] = true;
    if (m_pGL->GetDefaultShader(index) == nullptr) {
      m_pGL->BuildDefaultShader(index);
    }
  }

  ZGLOpenGLContext* m_pGL;
  bool m_bBuildTried[3] = {};
};

// Deletes a direct renderer on its GL thread.
class DirectReleaseProcedure : public SSystem::SProcedure {
 public:
  explicit DirectReleaseProcedure(std::unique_ptr<S3DOpenGLDirectlyRenderer> direct) : m_pDirect(std::move(direct)) {}
  void Run() override { m_pDirect.reset(); }
  void OnEnd() override { delete this; }

 private:
  std::unique_ptr<S3DOpenGLDirectlyRenderer> m_pDirect;
};

// The programs' material caches are keyed by address: a material the
// caller changed (or freed, and another made in its place) since the last
// replay must be applied again. Forgotten without touching GL: each value
// is set again and reaches GL only where it differs, and a texture whose
// image still has the same GL texture stays bound.
void ForgetAppliedMaterials(ZGLOpenGLContext& context, S3DOpenGLDirectlyRenderer& direct) {
  for (int index = 0; index < 3; ++index) {
    if (auto* program = vkl_cast<ZGLOpenGLDefaultShader>(context.GetDefaultShader(index))) {
      program->ForgetAppliedMaterial();
    }
  }
  if (auto* custom = vkl_cast<ZGLOpenGLDefaultShader>(direct.GetCustomShader())) {
    custom->ForgetAppliedMaterial();
  }
}

}  // namespace

void S3DOpenGLBufferedRenderer::DirectWatch::OnReleaseDevice(S3DRenderDevice* device) {
  if (device == static_cast<S3DRenderDevice*>(renderer->GetContext())) {
    renderer->m_pDirect.reset();
    // Its programs went with it: a new GL may offer other ones.
    renderer->ForgetCapacity();
  }
}

bool S3DOpenGLBufferedRenderer::DisplayLayout::operator==(const DisplayLayout& other) const {
  return on == other.on && std::equal(affine, affine + 6, other.affine);
}

bool S3DOpenGLBufferedRenderer::IsSameBinding(const S3DOpenGLDirectlyRenderer& direct) const {
  const ZGLImageRect& a = m_rectViewPort;
  const ZGLImageRect& b = direct.m_rectViewPort;
  return IsSameTarget(direct) && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
         direct.IsSameDisplayLayout(m_display.Get());
}

void S3DOpenGLBufferedRenderer::HandTargetTo(S3DOpenGLDirectlyRenderer& direct) {
  CopyTargetTo(direct);
  direct.SetDisplayLayout(m_display.Get());
}

S3DOpenGLDirectlyRenderer* S3DOpenGLBufferedRenderer::EnsureDirect() {
  ZGLOpenGLContext* context = GetContext();
  if (m_pDirect == nullptr && context != nullptr) {
    // The non-shading program draws every recording; a context that has
    // not built it yet does so now.
    if (context->GetDefaultShader(S3DOpenGLDirectlyRenderer::kProgramNonShading) == nullptr) {
      context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramNonShading);
    }
    m_pDirect = std::make_unique<EyeDirectRenderer>(context);
    if (m_pWatch == nullptr) {
      m_pWatch = std::make_unique<DirectWatch>(this);
    }
    context->AddNotify(m_pWatch.get());
  }
  return m_pDirect.get();
}

void S3DOpenGLBufferedRenderer::ReleaseDirect() {
  // Unlinked first: a context whose GL goes meanwhile finds it no more (its
  // list is walked under the lock the unlinking takes).
  S3DRenderDevice::RemoveNotify(m_pWatch.get());
  if (m_pDirect == nullptr) {
    return;
  }
  ZGLOpenGLContext* context = GetContext();
  if (context != nullptr && context->IsOnRenderThread()) {
    m_pDirect.reset();
    return;
  }
  auto* release = new DirectReleaseProcedure(std::move(m_pDirect));
  if (context == nullptr || context->PostProcedure(release, procedureDelayable) != 0) {
    // Its GL names can only go on its GL thread, and that is gone: left as
    // they are rather than freed here.
    SSystem::Trace("S3DOpenGLBufferedRenderer: no GL thread to release the direct renderer on; leaked.\n");
  }
}

S3DRenderParameterContext::PaintSettings S3DOpenGLBufferedRenderer::LockedPaintSettings() {
  std::lock_guard<std::mutex> guard(m_lockPaint);
  return GetPaintSettings();
}

void S3DOpenGLBufferedRenderer::TakeOverDirect(ZGLOpenGLContext& context, S3DOpenGLDirectlyRenderer& direct) {
  context.CountRendererSwitch();
  if (direct.Is3DFrame()) {
    direct.End3DRenderer(0);
  }
  // The stored shader and flags, not the recording buffer's own copy,
  // which changes under every 2D call the recording thread makes
  // meanwhile; the stored ones change too, so they are copied first.
  const PaintSettings paint = LockedPaintSettings();
  direct.AttachCustomShader(paint.ctxset.pShader);
  direct.SetShadingFlag(paint.ctxset.nShadingFlags);
  HandTargetTo(direct);
  m_nStateCopied = m_nStateChanges.load();
  CopyParametersTo(direct, paint);
  direct.Begin3DRenderer(0);
  context.SetBufferedRenderer(this);
}

void S3DOpenGLBufferedRenderer::ReplayPending(S3DOpenGLDirectlyRenderer& direct) {
  for (;;) {
    ReplayTo(&direct);
    m_nReplays.fetch_add(1);
    // A flush counted while this pass ran asks for one more; a replay
    // posted without counting never takes the counter below 0.
    int32_t pending = m_nPending.load();
    while (pending > 0 && !m_nPending.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending - 1 <= 0) {
      return;
    }
  }
}

int S3DOpenGLBufferedRenderer::ReplayOnGLThread(bool finish) {
  ZGLOpenGLContext* context = GetContext();
  if (context == nullptr || !context->IsOnRenderThread()) {
    // Posted work its context ran without holding the GL context (a window
    // whose context another thread holds): nothing may touch GL. The
    // recording waits for the next flush or finish.
    m_nPending = 0;
    return 1;
  }
  S3DOpenGLDirectlyRenderer* direct = EnsureDirect();
  if (direct == nullptr) {
    return 1;
  }
  ForgetAppliedMaterials(*context, *direct);
  if (context->GetBufferedRenderer() != this) {
    TakeOverDirect(*context, *direct);
  } else {
    if (!IsSameBinding(*direct)) {
      // What was recorded is drawn into the target it was recorded for.
      HandTargetTo(*direct);
    }
    // Scene state set since the last replay reaches it too.
    const uint32_t changes = m_nStateChanges.load();
    if (changes != m_nStateCopied) {
      m_nStateCopied = changes;
      CopyParametersTo(*direct, LockedPaintSettings());
    }
  }
  m_bFlushedOnGLThread = false;
  ReplayPending(*direct);
  if (finish) {
    ClearRecording();
    direct->Finish();
  } else {
    direct->Flush();
  }
  m_bDrawn = !finish && direct->IsTargetDrawn();
  const int ran = m_queue.ExecuteQueued();
  if (ran > 0 || finish) {
    context->ForgetBufferedRenderer(this);
  }
  return 0;
}

void S3DOpenGLBufferedRenderer::CopyBufferProcedure::Run() {
  S3DOpenGLDirectlyRenderer* source = m_pSource->EnsureDirect();
  S3DOpenGLDirectlyRenderer* destination = m_pDestination->GetDirectRenderer();
  if (source == nullptr || destination == nullptr) {
    return;
  }
  if (!m_pSource->IsSameBinding(*source)) {
    m_pSource->HandTargetTo(*source);
  }
  m_nResult = destination->CopyBuffer(source, m_flags, m_x, m_y, m_pSourceRect);
}

int64_t S3DOpenGLBufferedRenderer::CallRenderProc(int64_t (*function)(void* parameter), void* parameter) {
  ZGLOpenGLContext* context = GetContext();
  return context != nullptr && function != nullptr ? context->CallAndWait(function, parameter) : 1;
}

}  // namespace ZorvikGL

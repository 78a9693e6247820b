// ZorvikGL::S3DOpenGLBufferedRenderer: the renderer scripts, scenes and
// windows draw with when OpenGL is there. Any thread may call it: every
// call is recorded into the CPU render buffers of its base, and the
// recording is replayed on the GL thread of its OpenGL context into a
// direct renderer by procedures posted to the context. Flush posts without
// waiting (flushes made while a replay is on its way share it); Finish and
// FlushAndWait wait until the GL thread has drawn. The recording side
// never touches GL.
//
// The direct renderer makes GL calls as it is made and as it goes, so it is
// made on the GL thread by the first replay and released there.
//
// The 2D side's settings (paint flags, the render-buffer set, sRGB,
// environment maps, the ray-tracing parameter) change without waiting for
// a replay: a hand-over copies them under a short lock that the setters
// take too, and hands the copy over outside it, so a 2D call never waits
// for GL.
//
// The context remembers the buffered renderer whose state its direct
// renderer holds: while this one stays current only the target is compared
// on each replay; a finish, a queued procedure or another renderer's replay
// makes the next replay hand over target and state again.
//
// A target attached while something recorded for the previous one is still
// waiting has that recording drawn first (into the previous target): the
// call then waits for the GL thread like Finish.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/system/s_procedure_queue.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLOpenGLViewRecord;
class S3DOpenGLDirectlyRenderer;

class ZORVIK_API S3DOpenGLBufferedRenderer : public S3DRenderBufferedContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DOpenGLBufferedRenderer, S3DRenderBufferedContext)

 public:
  class FlushProcedure;
  class CopyBufferProcedure;
  // What the posted procedures reach the renderer through: cleared (under
  // its lock, which every replay holds) when the renderer goes, so a replay
  // still queued then runs nothing.
  struct Link;

  // context may be null: nothing is drawn until SetRenderDevice gives one.
  explicit S3DOpenGLBufferedRenderer(ZGLOpenGLContext* context);
  // The device hook that makes one over a context.
  static S3DOpenGLBufferedRenderer* Create(ZGLOpenGLContext* context);
  // Waits for a replay that is running; replays still queued run nothing.
  ~S3DOpenGLBufferedRenderer() override;
  S3DOpenGLBufferedRenderer(const S3DOpenGLBufferedRenderer&) = delete;
  S3DOpenGLBufferedRenderer& operator=(const S3DOpenGLBufferedRenderer&) = delete;

  // ---- target
  // Stores target and z-buffer (the view port as the parameter context
  // takes it). A null target is the window's frame buffer: without a view
  // rectangle it covers the view record's fitted view port. With a view
  // record (SetViewRecord) painting and the projection screen are in its
  // display's pixels, fitted into the client area (or an image standing for
  // it) as the record lays the display out. Nothing reaches GL before the
  // next replay.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  // Finishes what was drawn or recorded, then forgets the target.
  int DetachTargetImage() override;
  // Right colour, left colour, right depth, left depth: the eyes the
  // parallax views draw into while the multi-target flag is set.
  // The three wait for a replay on its way, which reads the binding.
  void SetStereoTargets(ZGLImageObject* const targets[4]);
  void SetMultiTarget(bool multi);
  bool IsMultiTarget() const { return m_flagStereoTargets != 0; }
  // The view record whose display a window target is painted in; null
  // takes the context's current view.
  void SetViewRecord(ZGLOpenGLViewRecord* view);
  ZGLOpenGLViewRecord* GetViewRecord() const { return m_pView; }

  // ---- replays
  // Posts one replay of what was recorded (none while one is on its way,
  // nor without a context): the batch result, or 1 when the context
  // refused the post. On the GL thread itself nothing is posted: the
  // recording is drawn by the finish, or before the next change of what a
  // replay reads, whichever comes first.
  int Flush() override;
  // Replays with finish and waits: the replay's nonzero result, else the
  // batch result; 1 without a context (the recording is dropped: nothing
  // can draw it). Nothing is posted when nothing was drawn or recorded.
  int Finish() override;
  // Replays without finish and waits: 0, or 1 when no context takes it.
  int FlushAndWait();
  // GL thread only: hands target and state to the direct renderer when
  // needed, replays until no flush is pending, ends with Finish (finish)
  // or Flush of the direct renderer, then runs the queued procedures.
  virtual int ReplayOnGLThread(bool finish);
  // 3 when source is not an OpenGL buffered renderer on the same context;
  // else the source's recording is sent, this one is replayed and waited
  // for, and the source's target blitted into this one's after it: the
  // blit's result, or nonzero when no replay ran it.
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;

  // ---- scene state: stored; the next replay hands it to the direct
  // renderer (also while this renderer stays the context's current one)
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override;
  int SetZClipRange(double zMin, double zMax) override;
  void SetParallax(double xParallax, double zFocusRate, double xScreenDelta) override;
  void SetPerspectiveMatrix(int view, const float matrix[16], bool enable) override;
  void EnablePerspectiveMatrix(bool enable) override;
  int SetLightEntries(const Light* lights, unsigned count) override;
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override;

  // ---- the 2D side's settings: stored under the paint lock
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  void SetRayTracingParameter(const RayTracingParameter& parameter) override;
  void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) override;
  void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) override;

  // A program on the default shader's interface (or null); another kind
  // of shader (a compute program) is refused with 1. Neither waits for a
  // replay: the lists recorded keep the shader and flags they were
  // recorded under.
  int AttachCustomShader(S3DCustomShader* shader) override;
  uint64_t SetShadingFlag(uint64_t flags) override;

  // ---- the device
  bool GetPerspectiveMatrix(float matrix[16]) override;
  // {3, 0, 1, 0, 256, …}, then what the bound context offers with its lit
  // programs built (they are built for the question, once: a scene asks
  // before its first frame, whose shadows depend on the answer). The
  // answer is kept until the device changes or its GL goes.
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  // function (parameter) on the context's GL thread, waited for; without a
  // context nothing runs and the result is 1.
  int64_t CallRenderProc(int64_t (*function)(void* parameter), void* parameter) override;
  S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b) override;
  // 0 for an OpenGL context, which the renderer replays on from now on
  // (what was recorded for the old one is finished there first); 3 for
  // anything else, the binding kept.
  int SetRenderDevice(S3DRenderDevice* device, uint32_t a, uint32_t b) override;

  ZGLOpenGLContext* GetContext() const;
  // The direct renderer (GL thread only; null before the first replay).
  S3DOpenGLDirectlyRenderer* GetDirectRenderer() const { return m_pDirect.get(); }
  // Passes over the recording made on the GL thread so far.
  unsigned GetReplayCount() const { return m_nReplays.load(); }
  // Flushes counted and not yet replayed.
  int32_t GetPendingCount() const { return m_nPending.load(); }

 private:
  // The bound context, else the first of the process.
  ZGLOpenGLContext* ContextOrFirst() const;
  // Posts a replay to context and waits for it: its result, or 1 when it
  // could not be posted.
  int PostAndWait(ZGLOpenGLContext* context, bool finish);
  // A replay on its way copies the target and scene state on the GL
  // thread: waited for before either changes under it. On the GL thread,
  // what was recorded up to a flush is drawn first instead.
  void WaitForReplay();
  // Replays once more for each flush counted meanwhile.
  void ReplayPending(S3DOpenGLDirectlyRenderer& direct);
  // The direct renderer, made on first use (GL thread); null without a
  // context.
  S3DOpenGLDirectlyRenderer* EnsureDirect();
  // A copy of the 2D side's settings, taken under the paint lock (GL thread).
  PaintSettings LockedPaintSettings();
  // Target and state handed to the direct renderer when another renderer
  // held it (GL thread).
  void TakeOverDirect(ZGLOpenGLContext& context, S3DOpenGLDirectlyRenderer& direct);
  // Lets the direct renderer go on its GL thread.
  void ReleaseDirect();
  void ForgetCapacity();
  bool WindowViewPort(ZGLImageRect& out) const;
  // Display pixels onto the target, from the view record.
  struct DisplayLayout {
    bool on = false;
    float affine[6] = {1, 0, 0, 1, 0, 0};
    bool operator==(const DisplayLayout& other) const;
    const float* Get() const { return on ? affine : nullptr; }
  };
  DisplayLayout TargetDisplayLayout() const;
  // The direct renderer draws into this one's target and view port, in
  // its display layout.
  bool IsSameBinding(const S3DOpenGLDirectlyRenderer& direct) const;
  // Target and display layout handed to the direct renderer (GL thread).
  void HandTargetTo(S3DOpenGLDirectlyRenderer& direct);

  SSystem::SSmartReference<ZGLOpenGLContext> m_refDevice;
  std::shared_ptr<Link> m_pLink;
  std::unique_ptr<S3DOpenGLDirectlyRenderer> m_pDirect;
  // Lets the direct renderer go when its context's GL goes first (on the
  // thread that lets it go, the context current there).
  struct DirectWatch;
  std::unique_ptr<DirectWatch> m_pWatch;
  SSystem::SProcedureQueue m_queue;
  std::atomic<int32_t> m_nPending{0};
  // A flush made on the GL thread that nothing has drawn yet.
  std::atomic<bool> m_bFlushedOnGLThread{false};
  // The direct renderer drew since its last finish.
  std::atomic<bool> m_bDrawn{false};
  std::atomic<unsigned> m_nReplays{0};
  // Changes of the scene state, and the count the direct renderer has.
  std::atomic<uint32_t> m_nStateChanges{0};
  uint32_t m_nStateCopied = 0;
  ZGLOpenGLViewRecord* m_pView = nullptr;
  DisplayLayout m_display;
  RenderingCapacity m_capacity{};
  bool m_bCapacityKept = false;
  // Held only while the 2D side's settings are written or copied (and the
  // kept capacity).
  std::mutex m_lockPaint;
};

}  // namespace ZorvikGL

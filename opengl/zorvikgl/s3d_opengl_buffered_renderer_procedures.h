// What the OpenGL buffered renderer posts to its context's GL thread (a
// replay) or queues for the end of its next replay (a copy from another
// renderer), and the link and watch they and the context reach it through.
#pragma once

#include <condition_variable>
#include <mutex>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_posted_call.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace ZorvikGL {

struct S3DOpenGLBufferedRenderer::Link {
  explicit Link(S3DOpenGLBufferedRenderer* owner) : renderer(owner) {}
  std::mutex lock;
  S3DOpenGLBufferedRenderer* renderer;

  // Replays made and not yet gone (run, or dropped unrun): while one is,
  // the GL thread may be reading the renderer's target and scene state.
  void BeginFlight() {
    std::lock_guard<std::mutex> guard(flightLock);
    ++inFlight;
  }
  void EndFlight() {
    std::lock_guard<std::mutex> guard(flightLock);
    if (--inFlight == 0) {
      flightsEnded.notify_all();
    }
  }
  void WaitForFlights() {
    std::unique_lock<std::mutex> guard(flightLock);
    flightsEnded.wait(guard, [this] { return inFlight == 0; });
  }
  bool HasFlights() {
    std::lock_guard<std::mutex> guard(flightLock);
    return inFlight != 0;
  }

 private:
  std::mutex flightLock;
  std::condition_variable flightsEnded;
  int inFlight = 0;
};

struct S3DOpenGLBufferedRenderer::DirectWatch : S3DRenderDevice::Notify {
  explicit DirectWatch(S3DOpenGLBufferedRenderer* owner) : renderer(owner) {}
  void OnReleaseDevice(S3DRenderDevice* device) override;
  S3DOpenGLBufferedRenderer* renderer;
};

// ReplayOnGLThread with its finish flag; nothing once the renderer went.
// An owned one deletes itself after running; otherwise the poster waits
// for it. It counts as a replay in flight from its making to its end.
class S3DOpenGLBufferedRenderer::FlushProcedure : public ZGLOpenGLPostedCall {
 public:
  FlushProcedure(std::shared_ptr<Link> link, bool finish, bool owned)
      : ZGLOpenGLPostedCall(
            [link, finish]() -> int64_t {
              std::lock_guard<std::mutex> guard(link->lock);
              return link->renderer != nullptr ? link->renderer->ReplayOnGLThread(finish) : 1;
            },
            owned),
        m_pLink(std::move(link)) {
    m_pLink->BeginFlight();
  }
  ~FlushProcedure() override { m_pLink->EndFlight(); }
  FlushProcedure(const FlushProcedure&) = delete;
  FlushProcedure& operator=(const FlushProcedure&) = delete;

 private:
  std::shared_ptr<Link> m_pLink;
};

// Runs in the destination's replay after its recording is drawn: the
// source's target bound to the source's direct renderer when it is not,
// then blitted into the destination's.
class S3DOpenGLBufferedRenderer::CopyBufferProcedure : public SSystem::SProcedure {
 public:
  CopyBufferProcedure(S3DOpenGLBufferedRenderer* source, S3DOpenGLBufferedRenderer* destination, uint32_t flags,
                      int32_t x, int32_t y, const ZGLImageRect* sourceRect)
      : m_pSource(source), m_pDestination(destination), m_flags(flags), m_x(x), m_y(y) {
    if (sourceRect != nullptr) {
      m_rcSource = *sourceRect;
      m_pSourceRect = &m_rcSource;
    }
  }
  void Run() override;
  int GetResult() const { return m_nResult; }

 private:
  S3DOpenGLBufferedRenderer* m_pSource;
  S3DOpenGLBufferedRenderer* m_pDestination;
  uint32_t m_flags;
  int32_t m_x;
  int32_t m_y;
  const ZGLImageRect* m_pSourceRect = nullptr;
  ZGLImageRect m_rcSource{};
  int m_nResult = 1;
};

}  // namespace ZorvikGL

// The procedures the OpenGL buffered renderer posts to its context's GL
// thread (a replay) or queues for the end of its next replay (a copy from
// another renderer).
#pragma once

#include <mutex>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "opengl/zorvikgl/zgl_opengl_posted_call.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace ZorvikGL {

struct S3DOpenGLBufferedRenderer::Link {
  explicit Link(S3DOpenGLBufferedRenderer* owner) : renderer(owner) {}
  std::mutex lock;
  S3DOpenGLBufferedRenderer* renderer;
};

// ReplayOnGLThread with its finish flag; nothing once the renderer went.
// An owned one deletes itself after running; otherwise the poster waits
// for it.
class S3DOpenGLBufferedRenderer::FlushProcedure : public ZGLOpenGLPostedCall {
 public:
  FlushProcedure(std::shared_ptr<Link> link, bool finish, bool owned)
      : ZGLOpenGLPostedCall(
            [link = std::move(link), finish]() -> int64_t {
              std::lock_guard<std::mutex> guard(link->lock);
              return link->renderer != nullptr ? link->renderer->ReplayOnGLThread(finish) : 1;
            },
            owned) {}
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

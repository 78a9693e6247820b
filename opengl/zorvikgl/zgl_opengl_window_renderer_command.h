// What the OpenGL render context draws, as commands resolved at the call
// (the target, the projection, the material and the geometry), the GL
// side that draws them through the default shader, and the recording of
// the calls made off the GL thread.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_window_renderer.h"

namespace ZorvikGL {

class ZGLOpenGLFrameBuffer;

struct ZGLOpenGLWindowRenderer::Command {
  enum Kind : uint8_t { kClear, kDraw };
  Kind kind = kDraw;
  // The target: colour and depth images (a null colour image is the
  // window's frame buffer), its size, and the rectangle drawing is kept to
  // (rows from the top).
  ZGLImageObject* colour = nullptr;
  ZGLImageObject* depth = nullptr;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  bool clip = false;
  ZGLImageRect clipRect = {0, 0, 0, 0};
  // Clears.
  uint32_t argb = 0;
  uint64_t clearFlags = 0;
  // Draws: an indexed triangle list.
  S4DMatrix projection{};
  S4DMatrix modelView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  S3DCustomShader* shader = nullptr;
  S3DMaterial material;
  uint32_t transparency = 0;
  bool depthTest = false;
  std::vector<S3DVertexPosition> positions;
  std::vector<S3DVertexPosition> normals;
  std::vector<S2DVector> coordinates;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> indices;
};

// Commands in recording order. A deque: a command's material is copied,
// never moved, so growing a vector would copy every command recorded.
using CommandBatch = std::deque<ZGLOpenGLWindowRenderer::Command>;

// On a thread where the context is current. It may go on any thread: its
// frame-buffer record goes on the GL thread, once the context no longer
// takes it for the bound one. When the context's GL goes first, it is
// unbound there and then.
class ZGLOpenGLWindowRenderer::GLState : public S3DRenderDevice::Notify {
 public:
  explicit GLState(ZGLOpenGLContext* context);
  ~GLState() override;
  GLState(const GLState&) = delete;
  GLState& operator=(const GLState&) = delete;
  // 0; 1 when the target or the shader cannot be had.
  int Run(Command& command);
  // Run for a command drawn on its own: its target committed and bound
  // afresh.
  int RunAlone(Command& command) {
    m_bound.valid = false;
    return Run(command);
  }

  // The batches flushed and not replayed yet, in order. Enqueue returns
  // how many were waiting or being replayed already: a replay is then on
  // its way (or running) and will take this batch too.
  int Enqueue(CommandBatch&& batch);
  // A batch is queued or being replayed.
  bool HasQueued();
  // Forgets every queued batch (a replay that could not be posted); the
  // one being replayed is drawn to its end.
  void Discard();
  // On the GL thread: replays the queued batches one pass each, oldest
  // first, until none is left (batches queued meanwhile included). Each
  // leaves the queue as it is taken, so a Discard meanwhile cannot take
  // a later batch with it.
  void Drain();
  unsigned GetReplayCount() const { return m_nReplays.load(); }

  void OnReleaseDevice(S3DRenderDevice* device) override;

 private:
  // The target a command draws into, bound unless it still is (the
  // same images and size, and the frame buffer still current).
  bool BindTarget(const Command& command);
  // The oldest queued batch, taken; done: the one taken before has been
  // replayed. False when none is left.
  bool TakeBatch(CommandBatch& batch, bool done);
  // The frame-buffer record handed to the GL thread, which unbinds it
  // when the context still has it bound and then lets it go.
  void ReleaseFrame();
  bool IsBound(const Command& command) const;
  void BeginClip(const Command& command);
  void EndClip(const Command& command);
  int Clear(const Command& command);
  int Draw(Command& command);

  ZGLOpenGLContext* m_pContext;
  // The same context, cleared when it dies before the record goes.
  SSystem::SSmartReference<ZGLOpenGLContext> m_refContext;
  std::unique_ptr<ZGLOpenGLFrameBuffer> m_pFrame;
  // The record was bound since the context's GL last went (GL thread).
  bool m_bFrameBound = false;
  struct Binding {
    bool valid = false;
    ZGLImageObject* colour = nullptr;
    ZGLImageObject* depth = nullptr;
    int32_t width = 0;
    int32_t height = 0;
  } m_bound;
  std::mutex m_lockQueue;
  std::deque<CommandBatch> m_queue;
  // Batches taken from the queue and being replayed.
  int m_nRunning = 0;
  std::atomic<unsigned> m_nReplays{0};
};

// The calls recorded off the GL thread, sent there in order.
class ZGLOpenGLWindowRenderer::Replay {
 public:
  void Add(Command&& command);
  unsigned Count();
  void Drop();
  // Queues what was recorded for the context's GL thread and posts a
  // replay unless one is on its way already (flushes made while the GL
  // thread is busy share one post); wait: posts in any case while
  // anything is queued and waits until all of it was drawn. 0; 1 when it
  // could not be posted (what was queued is lost).
  int Send(ZGLOpenGLContext* context, const std::shared_ptr<GLState>& gl, bool wait);

 private:
  std::mutex m_lock;
  CommandBatch m_commands;
};

}  // namespace ZorvikGL

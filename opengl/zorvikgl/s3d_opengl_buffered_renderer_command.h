// What the OpenGL render context draws, as commands resolved at the call
// (the target, the projection, the material and the geometry), the GL
// side that draws them through the default shader, and the recording of
// the calls made off the GL thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace ZorvikGL {

class ZGLOpenGLFrameBuffer;

struct S3DOpenGLBufferedRenderer::Command {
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

// On a thread where the context is current.
class S3DOpenGLBufferedRenderer::GLState {
 public:
  explicit GLState(ZGLOpenGLContext* context);
  ~GLState();
  GLState(const GLState&) = delete;
  GLState& operator=(const GLState&) = delete;
  // 0; 1 when the target or the shader cannot be had.
  int Run(Command& command);

 private:
  bool BindTarget(const Command& command);
  void BeginClip(const Command& command);
  void EndClip(const Command& command);
  int Clear(const Command& command);
  int Draw(Command& command);

  ZGLOpenGLContext* m_pContext;
  std::unique_ptr<ZGLOpenGLFrameBuffer> m_pFrame;
};

// The calls recorded off the GL thread, sent there in order.
class S3DOpenGLBufferedRenderer::Replay {
 public:
  void Add(Command&& command);
  unsigned Count();
  void Drop();
  // Posts what was recorded to the context's GL thread; wait: until it
  // was drawn. 0; 1 when it could not be posted (the recording is lost).
  int Send(ZGLOpenGLContext* context, const std::shared_ptr<GLState>& gl, bool wait);

 private:
  std::mutex m_lock;
  std::vector<Command> m_commands;
};

}  // namespace ZorvikGL

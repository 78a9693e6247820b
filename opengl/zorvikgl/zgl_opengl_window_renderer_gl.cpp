// The OpenGL render context's GL side: the target bound, clears and
// triangle lists drawn through the default (or the selected custom)
// shader, and the replay of what was recorded off the GL thread.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_window_renderer_command.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"
#include "opengl/zorvikgl/zgl_opengl_posted_call.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikGL {

namespace {

constexpr int kRendererDefaultShader = 0;

// Replays the queued batches on the GL thread.
ZGLOpenGLPostedCall* NewReplayCall(std::shared_ptr<ZGLOpenGLWindowRenderer::GLState> gl, bool owned) {
  return new ZGLOpenGLPostedCall(
      [gl = std::move(gl)]() -> int64_t {
        gl->Drain();
        return 0;
      },
      owned);
}

// The program a command draws through: its custom shader, else the
// context's default program, or the light plane program where that one
// draws the same. The default program lights nothing, the renderer sets
// no effect colour and turns fog off (Draw): an unlit material with no
// added vertex colour is the light program's.
ZGLOpenGLDefaultShader* RendererProgram(ZGLOpenGLContext* context, const ZGLOpenGLWindowRenderer::Command& command) {
  if (command.shader != nullptr) {
    return vkl_cast<ZGLOpenGLDefaultShader>(command.shader);
  }
  context->BuildDefaultShader(kRendererDefaultShader);
  auto* shader = vkl_cast<ZGLOpenGLDefaultShader>(context->GetDefaultShader(kRendererDefaultShader));
  const bool added = std::any_of(command.colors.begin(), command.colors.end(),
                                 [](const S3DVertexColorPair& pair) { return (pair.rgbAdd & 0xFFFFFF) != 0; });
  if (shader == nullptr || added || !ZGLOpenGLPlaneShader::Takes(command.material, *shader)) {
    return shader;
  }
  ZGLOpenGLPlaneShader* plane = ZGLOpenGLPlaneShader::ForContext(context);
  if (plane == nullptr) {
    return shader;
  }
  plane->m_switches = shader->m_switches;
  return plane;
}

}  // namespace

int64_t ZGLOpenGLWindowRenderer::CallRenderProc(int64_t (*function)(void* parameter), void* parameter) {
  ZGLOpenGLContext* context = m_pContext;
  return context != nullptr && function != nullptr ? context->CallAndWait(function, parameter) : 1;
}

S3DRenderDevice* ZGLOpenGLWindowRenderer::GetRenderDevice(uint32_t, uint32_t) { return m_pContext; }

int ZGLOpenGLWindowRenderer::SetRenderDevice(S3DRenderDevice* device, uint32_t, uint32_t) {
  ZGLOpenGLContext* context = vkl_cast<ZGLOpenGLContext>(device);
  if (context == nullptr) {
    return 3;
  }
  if (context == m_pContext) {
    return 0;
  }
  Finish();
  m_pContext = context;
  m_pGL = std::make_shared<GLState>(context);
  return 0;
}

int ZGLOpenGLWindowRenderer::CopyBuffer(S3DRenderContextInterface* source, uint32_t, int32_t, int32_t,
                                          const ZGLImageRect*) {
  return vkl_cast<ZGLOpenGLWindowRenderer>(static_cast<ZGLPaintContextInterface*>(source)) == nullptr ? 3 : 1;
}

void ZGLOpenGLWindowRenderer::Replay::Add(Command&& command) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_commands.push_back(std::move(command));
}

unsigned ZGLOpenGLWindowRenderer::Replay::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return unsigned(m_commands.size());
}

void ZGLOpenGLWindowRenderer::Replay::Drop() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_commands.clear();
}

int ZGLOpenGLWindowRenderer::Replay::Send(ZGLOpenGLContext* context, const std::shared_ptr<GLState>& gl,
                                            bool wait) {
  CommandBatch commands;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    commands.swap(m_commands);
  }
  const int waiting = commands.empty() ? -1 : gl->Enqueue(std::move(commands));
  if (!wait) {
    if (waiting != 0) {
      return 0;
    }
    ZGLOpenGLPostedCall* procedure = NewReplayCall(gl, true);
    if (context->PostProcedure(procedure, procedureAsync) != 0) {
      delete procedure;
      gl->Discard();
      return 1;
    }
    return 0;
  }
  if (!gl->HasQueued()) {
    return 0;
  }
  std::unique_ptr<ZGLOpenGLPostedCall> procedure(NewReplayCall(gl, false));
  if (context->PostProcedure(procedure.get(), procedureSync) != 0) {
    gl->Discard();
    return 1;
  }
  procedure->Wait();
  return 0;
}

int ZGLOpenGLWindowRenderer::GLState::Enqueue(CommandBatch&& batch) {
  std::lock_guard<std::mutex> guard(m_lockQueue);
  m_queue.push_back(std::move(batch));
  return int(m_queue.size()) - 1 + m_nRunning;
}

bool ZGLOpenGLWindowRenderer::GLState::HasQueued() {
  std::lock_guard<std::mutex> guard(m_lockQueue);
  return !m_queue.empty() || m_nRunning != 0;
}

void ZGLOpenGLWindowRenderer::GLState::Discard() {
  std::lock_guard<std::mutex> guard(m_lockQueue);
  m_queue.clear();
}

bool ZGLOpenGLWindowRenderer::GLState::TakeBatch(CommandBatch& batch, bool done) {
  std::lock_guard<std::mutex> guard(m_lockQueue);
  if (done) {
    --m_nRunning;
  }
  if (m_queue.empty()) {
    return false;
  }
  batch = std::move(m_queue.front());
  m_queue.pop_front();
  ++m_nRunning;
  return true;
}

void ZGLOpenGLWindowRenderer::GLState::Drain() {
  CommandBatch batch;
  for (bool done = false; TakeBatch(batch, done); done = true) {
    // Images may have changed on the host since the last batch: the first
    // command of each batch commits and binds its target again.
    m_bound.valid = false;
    for (Command& command : batch) {
      Run(command);
    }
    batch.clear();
    ++m_nReplays;
  }
}

ZGLOpenGLWindowRenderer::GLState::GLState(ZGLOpenGLContext* context) : m_pContext(context), m_refContext(context) {
  if (context != nullptr) {
    context->AddNotify(this);
  }
}

ZGLOpenGLWindowRenderer::GLState::~GLState() {
  // Unlinked first: the context's GL going meanwhile finds this no more.
  S3DRenderDevice::RemoveNotify(this);
  ReleaseFrame();
}

void ZGLOpenGLWindowRenderer::GLState::OnReleaseDevice(S3DRenderDevice* device) {
  if (device != static_cast<S3DRenderDevice*>(m_pContext)) {
    return;
  }
  if (m_bFrameBound && m_pContext->GetCurrentFrameBuffer() == m_pFrame.get()) {
    m_pContext->BindFrameBuffer(nullptr);
  }
  m_bFrameBound = false;
  m_bound.valid = false;
}

void ZGLOpenGLWindowRenderer::GLState::ReleaseFrame() {
  ZGLOpenGLContext* context = m_refContext.Get();
  if (m_pFrame == nullptr || context == nullptr || !m_bFrameBound) {
    return;
  }
  std::shared_ptr<ZGLOpenGLFrameBuffer> frame(m_pFrame.release());
  auto release = [context, frame]() -> int64_t {
    if (context->GetCurrentFrameBuffer() == frame.get()) {
      context->BindFrameBuffer(nullptr);
    }
    return 0;
  };
  if (context->IsOnRenderThread()) {
    release();
    return;
  }
  // Unrun (the context ended it, or it could not be posted), the record
  // goes with the procedure: a context that runs nothing draws nothing.
  auto* procedure = new ZGLOpenGLPostedCall(release, true);
  if (context->PostProcedure(procedure, procedureAsync) != 0) {
    delete procedure;
  }
}

int ZGLOpenGLWindowRenderer::GLState::Run(Command& command) {
  if (!BindTarget(command)) {
    return 1;
  }
  return command.kind == Command::kClear ? Clear(command) : Draw(command);
}

bool ZGLOpenGLWindowRenderer::GLState::IsBound(const Command& command) const {
  const ZGLOpenGLFrameBuffer* frame = command.colour != nullptr ? m_pFrame.get() : nullptr;
  return m_bound.valid && m_bound.colour == command.colour && m_bound.depth == command.depth &&
         m_bound.width == command.targetWidth && m_bound.height == command.targetHeight &&
         m_pContext->GetCurrentFrameBuffer() == frame;
}

bool ZGLOpenGLWindowRenderer::GLState::BindTarget(const Command& command) {
  if (command.targetWidth <= 0 || command.targetHeight <= 0) {
    return false;
  }
  if (IsBound(command)) {
    return true;
  }
  m_bound.valid = false;
  if (command.colour == nullptr) {
    m_pContext->BindFrameBuffer(nullptr);
  } else {
    // The pixels an image holds go up before it is drawn into; what is
    // drawn then stays on the device.
    m_pContext->CommitDeviceImage(command.colour, 0);
    m_pContext->CommitDeviceImage(command.depth, 0);
    ZGLImageRect region{};
    ZGLOpenGLTextureBuffer* colour = ZGLOpenGLTextureBuffer::GetImageTexture(m_pContext, command.colour, &region);
    ZGLOpenGLTextureBuffer* depth =
        command.depth != nullptr ? ZGLOpenGLTextureBuffer::GetImageTexture(m_pContext, command.depth, &region)
                                 : nullptr;
    if (colour == nullptr) {
      return false;
    }
    if (m_pFrame == nullptr) {
      m_pFrame = std::make_unique<ZGLOpenGLFrameBuffer>();
    }
    if (m_pFrame->CreateFrameBuffer() != 0) {
      return false;
    }
    m_pFrame->BindTarget(colour, depth);
    m_bFrameBound = true;
    if (g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      return false;
    }
  }
  g_gl.glViewport(0, 0, command.targetWidth, command.targetHeight);
  zglCheckGLError("glViewport - render context");
  m_bound = {true, command.colour, command.depth, command.targetWidth, command.targetHeight};
  return true;
}

// The clip rectangle as a scissor box (rows from the bottom in the window,
// from the top in an image, whose first row is its texture's row 0).
void ZGLOpenGLWindowRenderer::GLState::BeginClip(const Command& command) {
  if (!command.clip) {
    return;
  }
  const ZGLImageRect& r = command.clipRect;
  const int32_t y = command.colour != nullptr ? r.y : command.targetHeight - r.y - r.h;
  g_gl.glEnable(GL_SCISSOR_TEST);
  g_gl.glScissor(r.x, y, r.w, r.h);
}

void ZGLOpenGLWindowRenderer::GLState::EndClip(const Command& command) {
  if (command.clip) {
    g_gl.glDisable(GL_SCISSOR_TEST);
  }
}

int ZGLOpenGLWindowRenderer::GLState::Clear(const Command& command) {
  GLbitfield mask = 0;
  if ((command.clearFlags & clearTargetColor) != 0) {
    const uint32_t c = command.argb;
    g_gl.glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                      float(c >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((command.clearFlags & clearTargetZBuffer) != 0 && (command.depth != nullptr || command.colour == nullptr)) {
    g_gl.glClearDepth(1.0);
    g_gl.glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  BeginClip(command);
  g_gl.glClear(mask);
  EndClip(command);
  // Depth writing as the context's state cache believes it.
  g_gl.glDepthMask(m_pContext->GetDepthMode() == ZGLOpenGLContext::kDepthTestWrite ? GL_TRUE : GL_FALSE);
  return zglCheckGLError("glClear - render context") != 0 ? 1 : 0;
}

int ZGLOpenGLWindowRenderer::GLState::Draw(Command& command) {
  ZGLOpenGLDefaultShader* shader = RendererProgram(m_pContext, command);
  if (shader == nullptr || shader->GetProgram() == 0) {
    return 1;
  }
  if (m_pContext->GetCurrentProgram() != shader && shader->BeginRendering() != 0) {
    return 1;
  }
  shader->SetPerspectiveMatrix(command.projection);
  shader->SetModelViewMatrix(command.modelView, 0);
  // The material's address is the shader's cache key: forget it, as a
  // command's copy may sit where another one did. Only forgotten, not
  // released: releasing flipped the texture and its uniforms off and on
  // for every draw, and the driver copied the program's whole uniform
  // storage each time (most of a frame of many small sprites).
  shader->ForgetAppliedMaterial();
  auto* plane = vkl_cast<ZGLOpenGLPlaneShader>(shader);
  const S3DMaterial* material = plane != nullptr ? plane->DrawnMaterial(command.material) : &command.material;
  shader->ApplyMaterial(material, false, 0, 0, command.depthTest ? 0u : shadingNoZBuffer, 0);
  shader->SetEffectColor(nullptr, command.transparency);
  // The program may still be current from another renderer of the context
  // that drew in fog: nothing here is fogged.
  shader->SetFogEnabled(false);
  g_gl.glEnable(GL_BLEND);
  BeginClip(command);
  const uint32_t count = uint32_t(command.positions.size());
  const S2DVector* coordinates = command.coordinates.empty() ? nullptr : command.coordinates.data();
  const int result = shader->DrawPrimitives(
      0, primitiveTriangle, uint32_t(command.indices.size()), count, command.positions.data(),
      command.normals.empty() ? nullptr : command.normals.data(),
      plane != nullptr ? plane->DrawnCoordinates(command.material, coordinates, count) : coordinates,
      command.colors.empty() ? nullptr : command.colors.data(), command.indices.data());
  EndClip(command);
  return result;
}

}  // namespace ZorvikGL

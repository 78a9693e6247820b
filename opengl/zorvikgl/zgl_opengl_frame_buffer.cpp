// The frame buffer object: attachments, completeness repair, requested
// clears, multiple render targets, resolve blits and release.
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

// Points one frame buffer object at texture buffer records and draws, clears or blits through it.
// BindTarget makes the GL name on first use, attaches colour and depth, drops earlier extra
// targets, repairs an incomplete result and then runs the requested clears. SetDrawBuffers
// therefore has to follow BindTarget, and again after each later one. A release hands the name to
// a destroyer and resets the members, so the next BindTarget starts with a new name.
bool HasFrameBufferEntries() { return zglHasEntryGroup(ZGLOpenGLEntryGroup::FrameBufferObject); }

// About 1/255: maps a colour byte to GL's 0 to 1 range, so 255 gives 1.0 and 64 gives about 0.251.
constexpr float kFrameBufferColourScale = 0.003921569f;

}  // namespace

void ZGLOpenGLFrameBuffer::FrameBufferDestroyer::Run() {
  g_gl.glDeleteFramebuffers(1, &m_nName);
  zglTraceGLError("glDeleteFramebuffers");
}

ZGLOpenGLFrameBuffer::~ZGLOpenGLFrameBuffer() {
  if (m_nFrameBuffer != 0) {
    ReleaseFrameBuffer();
  }
  // ReleaseFrameBuffer unregisters only when it has a name, the entry points and a context; this
  // call covers the paths where it returns early.
  S3DRenderDevice::RemoveNotify(this);
}

void ZGLOpenGLFrameBuffer::GetBinding(ZGLOpenGLFrameBuffer* buffer, uint32_t* target, uint32_t* name) {
  *target = buffer->m_nBindingTarget;
  *name = buffer->m_nFrameBuffer;
}

int ZGLOpenGLFrameBuffer::CreateFrameBuffer() {
  if (m_nFrameBuffer != 0) {
    return 0;
  }
  if (!HasFrameBufferEntries()) {
    return 1;
  }
  // Without this, an error left by an earlier unchecked call would be taken for a failure of
  // glGenFramebuffers and the new name would be thrown away.
  zglClearGLErrors();
  g_gl.glGenFramebuffers(1, &m_nFrameBuffer);
  if (zglCheckGLError("glGenFramebuffers(1)") != 0 || m_nFrameBuffer == 0) {
    m_nFrameBuffer = 0;
    return 1;
  }
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  // The context may be null here. The object then exists but gets no release notice, and
  // SetDrawBuffers does nothing for it.
  m_refContext = SSystem::SSmartReference<ZGLOpenGLContext>(context);
  if (context != nullptr) {
    context->AddNotify(this);
  }
  return 0;
}

void ZGLOpenGLFrameBuffer::ReleaseFrameBuffer() {
  if (m_nFrameBuffer == 0 || !HasFrameBufferEntries()) {
    return;
  }
  // The destroyer copies the name before the member is zeroed. The zero makes a second release a
  // no-op, as when the destructor runs after OnReleaseDevice.
  auto* destroyer = new FrameBufferDestroyer(m_nFrameBuffer);
  m_nFrameBuffer = 0;
  ZGLOpenGLContext* context = m_refContext.Get();
  if (context != nullptr) {
    S3DRenderDevice::RemoveNotify(this);
  }
  zglPostGLDestroyer(context, destroyer);
  m_bMultisample = false;
  m_refContext = SSystem::SSmartReference<ZGLOpenGLContext>();
}

void ZGLOpenGLFrameBuffer::OnReleaseDevice(S3DRenderDevice* device) {
  // Notices about other devices are ignored, since the name belongs to the context it was made in.
  if (device == static_cast<S3DRenderDevice*>(m_refContext.Get())) {
    ReleaseFrameBuffer();
    S3DRenderDevice::RemoveNotify(this);
  }
}

// Works on whatever is bound to m_nBindingTarget, so this frame buffer must be bound first. Both
// calls are made so that the point ends up empty whether it held a texture or a render buffer.
void ZGLOpenGLFrameBuffer::EmptyAttachment(uint32_t attachment) {
  g_gl.glFramebufferTexture2D(m_nBindingTarget, attachment, GL_TEXTURE_2D, 0, 0);
  zglTraceGLError("glFramebufferTexture2D(,,,0)");
  g_gl.glFramebufferRenderbuffer(m_nBindingTarget, attachment, GL_RENDERBUFFER, 0);
  zglTraceGLError("glFramebufferRenderbuffer(,,GL_RENDERBUFFER,0)");
}

void ZGLOpenGLFrameBuffer::Attach(ZGLOpenGLTextureBuffer::GLResource* record, uint32_t attachment, uint32_t target,
                                  uint32_t layer) {
  // A texture wins over a render buffer, so a record's render buffer is attached only while its
  // texture name is 0. Mip level 0 is used throughout, and layer counts only for array and 3D
  // targets.
  if (record != nullptr && record->texture != 0) {
    if (target == GL_TEXTURE_2D_ARRAY) {
      g_gl.glFramebufferTextureLayer(m_nBindingTarget, attachment, record->texture, 0, GLint(layer));
      zglTraceGLError("glFramebufferTextureLayer()");
    } else if (target == GL_TEXTURE_3D) {
      g_gl.glFramebufferTexture3D(m_nBindingTarget, attachment, GL_TEXTURE_3D, record->texture, 0, GLint(layer));
      zglTraceGLError("glFramebufferTexture3D()");
    } else {
      g_gl.glFramebufferTexture2D(m_nBindingTarget, attachment, target, record->texture, 0);
      zglTraceGLError("glFramebufferTexture2D()");
    }
    return;
  }
  if (record != nullptr && record->renderBuffer != 0) {
    g_gl.glFramebufferRenderbuffer(m_nBindingTarget, attachment, GL_RENDERBUFFER, record->renderBuffer);
    zglTraceGLError("glFramebufferRenderbuffer(,,GL_RENDERBUFFER)");
    return;
  }
  // A missing record, or one without a GL name, clears the point, so a target of an earlier
  // binding does not stay attached.
  EmptyAttachment(attachment);
}

void ZGLOpenGLFrameBuffer::TargetOf(ZGLOpenGLTextureBuffer* buffer, uint32_t& target, uint32_t& layer) {
  // These defaults stand for a null buffer or one without an image, so callers can use both values
  // without a test.
  target = GL_TEXTURE_2D;
  layer = 0;
  if (buffer == nullptr || buffer->GetLastImageBuffer() == nullptr) {
    return;
  }
  ZGLOpenGLTextureBuffer::TextureFormat tf;
  tf.Select(buffer->GetLastImageBuffer());
  target = tf.target;
  layer = tf.layer;
  if (target == GL_TEXTURE_2D_MULTISAMPLE) {
    // This method only raises the flag; BindTarget lowers it before asking about colour and depth,
    // so one multisampled target of the two is enough.
    m_bMultisample = true;
  }
}

// Both the draw buffer list and the attachments belong to the bound frame buffer, so it must be
// this one. The test i + 1 < length keeps an empty list from looping, where an unsigned length - 1
// would wrap.
void ZGLOpenGLFrameBuffer::DropExtraTargets() {
  const GLenum first = GL_COLOR_ATTACHMENT0;
  g_gl.glDrawBuffers(1, &first);
  zglTraceGLError("glDrawBuffers(1)");
  // The list holds GL_COLOR_ATTACHMENT0 and then the extra targets.
  for (unsigned i = 0; i + 1 < m_arrayDrawBuffers.GetLength(); ++i) {
    EmptyAttachment(GL_COLOR_ATTACHMENT1 + i);
  }
  m_arrayDrawBuffers.RemoveAll();
}

uint32_t ZGLOpenGLFrameBuffer::CheckStatus() {
  const GLenum status = g_gl.glCheckFramebufferStatus(m_nBindingTarget);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    SSystem::Trace("glCheckFramebufferStatus() => %08X\n", status);
  }
  return status;
}

bool ZGLOpenGLFrameBuffer::Repair(ZGLOpenGLTextureBuffer::GLResource* record, ZGLOpenGLTextureBuffer* buffer,
                                  uint32_t attachment, uint32_t layer, const char* message) {
  SSystem::Trace("%s", message);
  ZGLImageBuffer* image = buffer->GetLastImageBuffer();
  // Climbs to the outermost image, so the render buffer is made from the whole image and not from
  // a part of it. The caller must have checked that buffer has a last image.
  while (image->pParent != nullptr) {
    image = image->pParent;
  }
  record->CreateRenderBuffer(image);
  Attach(record, attachment, GL_TEXTURE_2D, layer);
  return CheckStatus() == GL_FRAMEBUFFER_COMPLETE;
}

void ZGLOpenGLFrameBuffer::BindTarget(ZGLOpenGLTextureBuffer* colour, ZGLOpenGLTextureBuffer* depth) {
  if (!HasFrameBufferEntries() || CreateFrameBuffer() != 0) {
    return;
  }
  ZGLOpenGLContext* context = m_refContext.Get();
  // The reference is empty when the name was made with no context current; the one current now
  // serves instead.
  if (context == nullptr) {
    context = ZGLOpenGLContext::GetCurrentContext();
  }
  if (context != nullptr) {
    context->BindFrameBuffer(this);
  } else {
    g_gl.glBindFramebuffer(m_nBindingTarget, m_nFrameBuffer);
    zglTraceGLError("glBindFramebuffer()");
  }
  m_bMultisample = false;
  ZGLOpenGLTextureBuffer::GLResource* colourRecord = ZGLOpenGLTextureBuffer::FindResource(colour, context);
  ZGLOpenGLTextureBuffer::GLResource* depthRecord = ZGLOpenGLTextureBuffer::FindResource(depth, context);
  uint32_t colourTarget, colourLayer, depthTarget, depthLayer;
  TargetOf(colour, colourTarget, colourLayer);
  TargetOf(depth, depthTarget, depthLayer);
  Attach(colourRecord, GL_COLOR_ATTACHMENT0, colourTarget, colourLayer);
  Attach(depthRecord, GL_DEPTH_ATTACHMENT, depthTarget, depthLayer);
  // Extra targets of the last pass go before the status check, as a leftover that doesn't fit the
  // new colour or depth could make the binding incomplete.
  DropExtraTargets();
  // With neither record the check is skipped: GL calls a frame buffer without attachments
  // incomplete, and Unbind leaves it that way on purpose.
  if ((colourRecord != nullptr || depthRecord != nullptr) && CheckStatus() != GL_FRAMEBUFFER_COMPLETE) {
    bool repaired = false;
    // Depth is tried first, and colour only if that did not complete the binding. A record that
    // already has a render buffer is not repaired again.
    if (depthRecord != nullptr && depthRecord->renderBuffer == 0 && depth->GetLastImageBuffer() != nullptr) {
      repaired = Repair(depthRecord, depth, GL_DEPTH_ATTACHMENT, depthLayer,
                        "re-create OpenGL renderbuffer for depth.\n");
    }
    if (!repaired && colourRecord != nullptr && colourRecord->renderBuffer == 0 &&
        colour->GetLastImageBuffer() != nullptr) {
      Repair(colourRecord, colour, GL_COLOR_ATTACHMENT0, colourLayer, "re-create OpenGL renderbuffer for color.\n");
    }
  }
  // GL is touched only when the state differs from the context's note, which is updated along with
  // it; ResolveTo relies on that note.
  if (context != nullptr && m_bMultisample != context->IsMultisampleEnabled()) {
    if (m_bMultisample) {
      g_gl.glEnable(GL_MULTISAMPLE);
      zglTraceGLError("glEnable(GL_MULTISAMPLE)");
    } else {
      g_gl.glDisable(GL_MULTISAMPLE);
      zglTraceGLError("glDisable(GL_MULTISAMPLE)");
    }
    context->SetMultisampleEnabled(m_bMultisample);
  }
  GLbitfield mask = 0;
  if (colourRecord != nullptr && colourRecord->clearRequested) {
    // The request is used up here, so binding the same target again keeps what was drawn.
    colourRecord->clearRequested = false;
    // The colour is packed as ARGB, while glClearColor takes red first: 0x80FF4000 gives red 1.0,
    // green 0.251, blue 0 and alpha 0.502.
    const uint32_t c = colourRecord->clearColor;
    g_gl.glClearColor(float((c >> 16) & 0xFF) * kFrameBufferColourScale, float((c >> 8) & 0xFF) * kFrameBufferColourScale,
                      float(c & 0xFF) * kFrameBufferColourScale, float(c >> 24) * kFrameBufferColourScale);
    zglTraceGLError("glClearColor");
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depthRecord != nullptr && depthRecord->clearRequested) {
    // glClear obeys the depth mask, so with depth writes off the depth buffer would stay
    // uncleared.
    g_gl.glDepthMask(GL_TRUE);
    zglTraceGLError("glDepthMask(GL_TRUE)");
    g_gl.glEnable(GL_DEPTH_TEST);
    zglTraceGLError("glEnable(GL_DEPTH_TEST)");
    g_gl.glDepthFunc(GL_LEQUAL);
    zglTraceGLError("glDepthFunc(GL_LEQUAL)");
    // Tells the context the depth state just set by direct GL calls, so that its record matches
    // GL.
    if (context != nullptr) {
      context->SetDepthMode(ZGLOpenGLContext::kDepthTestWrite);
    }
    depthRecord->clearRequested = false;
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask != 0) {
    g_gl.glClear(mask);
    zglTraceGLError("glClear");
  }
}

void ZGLOpenGLFrameBuffer::SetDrawBuffers(ZGLOpenGLTextureBuffer* const* buffers, int count) {
  ZGLOpenGLContext* context = m_refContext.Get();
  if (context == nullptr) {
    return;
  }
  // Taken before the list is emptied, for the loop that clears surplus targets. With an old length
  // of 4 and a count of 1, index runs over 2 values, 1 and 2, and empties GL_COLOR_ATTACHMENT2 and
  // 3.
  const unsigned oldLength = m_arrayDrawBuffers.GetLength();
  m_arrayDrawBuffers.RemoveAll();
  m_arrayDrawBuffers.Add(GL_COLOR_ATTACHMENT0);
  for (int i = 0; i < count; ++i) {
    const uint32_t attachment = GL_COLOR_ATTACHMENT1 + uint32_t(i);
    ZGLOpenGLTextureBuffer::GLResource* record =
        buffers[i] != nullptr ? ZGLOpenGLTextureBuffer::FindResource(buffers[i], context) : nullptr;
    if (record == nullptr) {
      EmptyAttachment(attachment);
      continue;
    }
    uint32_t target, layer;
    TargetOf(buffers[i], target, layer);
    Attach(record, attachment, target, layer);
    m_arrayDrawBuffers.Add(attachment);
  }
  // The old list held GL_COLOR_ATTACHMENT0 and oldLength - 1 extra targets.
  for (unsigned index = unsigned(count); index + 1 < oldLength; ++index) {
    EmptyAttachment(GL_COLOR_ATTACHMENT1 + index);
  }
  g_gl.glDrawBuffers(GLsizei(m_arrayDrawBuffers.GetLength()), m_arrayDrawBuffers.GetData());
  zglTraceGLError("glDrawBuffers");
  // An incomplete result is only traced here; unlike BindTarget, nothing is repaired.
  CheckStatus();
}

ZGLOpenGLFrameBuffer* ZGLOpenGLFrameBuffer::Unbind() {
  if (!HasFrameBufferEntries() || !zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject)) {
    return nullptr;
  }
  if (m_arrayDrawBuffers.GetLength() != 0) {
    DropExtraTargets();
  }
  if (m_nFrameBuffer != 0) {
    // Binding two null targets detaches colour and depth, so this object no longer refers to their
    // textures once the default frame buffer is bound.
    BindTarget(nullptr, nullptr);
  }
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  if (context == nullptr) {
    return nullptr;
  }
  context->BindFrameBuffer(nullptr);
  return context->GetCurrentFrameBuffer();
}

void ZGLOpenGLFrameBuffer::ResolveTo(uint32_t destination, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                                     int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1) {
  ZGLOpenGLContext* context = m_refContext.Get();
  const bool multisample = context != nullptr && context->IsMultisampleEnabled();
  // Switched off directly, without telling the context, so its note still holds the state that is
  // restored after the blit.
  g_gl.glDisable(GL_MULTISAMPLE);
  zglTraceGLError("glDisable(GL_MULTISAMPLE)");
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_nFrameBuffer);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_READ_FRAMEBUFFER)");
  g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_DRAW_FRAMEBUFFER)");
  // Only colour is copied. GL accepts GL_LINEAR for colour alone, so adding depth to the mask
  // would also need GL_NEAREST.
  g_gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  zglTraceGLError("glBlitFramebuffer(,,,,,,,,GL_COLOR_BUFFER_BIT,GL_NEAREST)");
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_READ_FRAMEBUFFER,0)");
  g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  zglTraceGLError("GL_READ_FRAMEBUFFER(GL_DRAW_FRAMEBUFFER,0)");
  if (multisample) {
    g_gl.glEnable(GL_MULTISAMPLE);
    zglTraceGLError("glEnable(GL_MULTISAMPLE)");
  }
  // Leaves this frame buffer bound, whatever was bound before the call.
  g_gl.glBindFramebuffer(m_nBindingTarget, m_nFrameBuffer);
  zglTraceGLError("glBindFramebuffer()");
}

}  // namespace ZorvikGL

// ZorvikGL::ZGLOpenGLFrameBuffer: one OpenGL frame buffer object of one
// context. It draws into the per-context records of texture buffers (2D,
// array layer, 3D slice, multisampled or render buffer), adds colour
// targets for multiple render targets, repairs an incomplete binding once by
// giving a target a render buffer, carries out the clears that
// ZGLOpenGLTextureBuffer::Invalidate asked for, and resolves into another
// frame buffer by a blit. Its context tells it when the GL context goes.
//
// Every operation runs on a thread where the context is current; the name
// is deleted there through a destroyer procedure.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikGL {

class ZGLOpenGLContext;

class ZORVIK_API ZGLOpenGLFrameBuffer : public S3DRenderDevice::Notify {
 public:
  // Deletes one frame buffer name on its context's thread.
  class ZORVIK_API FrameBufferDestroyer : public SSystem::SProcedure {
   public:
    explicit FrameBufferDestroyer(uint32_t name) : m_nName(name) {}
    void Run() override;

   private:
    uint32_t m_nName;
  };

  ZGLOpenGLFrameBuffer() = default;
  ~ZGLOpenGLFrameBuffer() override;
  ZGLOpenGLFrameBuffer(const ZGLOpenGLFrameBuffer&) = delete;
  ZGLOpenGLFrameBuffer& operator=(const ZGLOpenGLFrameBuffer&) = delete;

  // 0 when the object exists or was made, 1 without the entry points or
  // when GL made none.
  int CreateFrameBuffer();
  // Draws into colour and depth (either may be null).
  void BindTarget(ZGLOpenGLTextureBuffer* colour, ZGLOpenGLTextureBuffer* depth);
  // Extra colour targets from GL_COLOR_ATTACHMENT1 up.
  void SetDrawBuffers(ZGLOpenGLTextureBuffer* const* buffers, int count);
  // Empties the attachments and binds the default frame buffer.
  ZGLOpenGLFrameBuffer* Unbind();
  void Attach(ZGLOpenGLTextureBuffer::GLResource* record, uint32_t attachment, uint32_t target, uint32_t layer);
  // Blits colour into the frame buffer named destination.
  void ResolveTo(uint32_t destination, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                 int32_t dx1, int32_t dy1);
  void ReleaseFrameBuffer();

  void OnReleaseDevice(S3DRenderDevice* device) override;

  uint32_t GetName() const { return m_nFrameBuffer; }
  uint32_t GetBindingTarget() const { return m_nBindingTarget; }
  bool IsMultisample() const { return m_bMultisample; }
  // The binding the context's BindFrameBuffer asks for.
  static void GetBinding(ZGLOpenGLFrameBuffer* buffer, uint32_t* target, uint32_t* name);

 private:
  // Target and layer of a buffer's last image, multisample noted.
  void TargetOf(ZGLOpenGLTextureBuffer* buffer, uint32_t& target, uint32_t& layer);
  void EmptyAttachment(uint32_t attachment);
  // Draws into GL_COLOR_ATTACHMENT0 alone; the extra targets are emptied.
  void DropExtraTargets();
  // The status; traced when incomplete.
  uint32_t CheckStatus();
  // Gives record a render buffer from buffer's last image and attaches it.
  bool Repair(ZGLOpenGLTextureBuffer::GLResource* record, ZGLOpenGLTextureBuffer* buffer, uint32_t attachment,
              uint32_t layer, const char* message);

  SSystem::SSmartReference<ZGLOpenGLContext> m_refContext;
  uint32_t m_nFrameBuffer = 0;
  uint32_t m_nBindingTarget = 0x8D40;  // GL_FRAMEBUFFER
  bool m_bMultisample = false;
  SSystem::SArray<uint32_t> m_arrayDrawBuffers;
};

}  // namespace ZorvikGL

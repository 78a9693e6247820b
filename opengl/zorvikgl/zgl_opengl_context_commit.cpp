// Commits of images and vertex buffers to the OpenGL device from any
// thread, sliced by a byte budget, and the scratch buffer of pixel
// transfers.
#include <algorithm>

#include "common/system/s_limits.h"
#include "common/system/s_reference.h"
#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"

namespace ZorvikGL {

namespace {

// The key under which texture buffers attach to image buffers.
constexpr int kTextureBufferKey = 0x1000000;
constexpr uint32_t kTransferBufferStart = 0x10000;

// Without a hook nothing is uploaded and the result is 0. Both callers drop the result, so a
// commit's return value says that it ran or was posted, not that the hook succeeded.
int CommitWholeImage(ZGLOpenGLContext* context, ZGLImageObject* image) {
  return g_openGLDeviceHooks.pfnCommitImageTexture != nullptr ? g_openGLDeviceHooks.pfnCommitImageTexture(context, image)
                                                              : 0;
}

// Posts inner, wrapped so that it frees itself once run, with
// procedureNoRender and, with a time-out, waits for its run: 0, or 4 when it
// did not run in time (it still completes and frees itself).
int PostCommit(ZGLOpenGLContext* context, SSystem::SProcedure* inner, int64_t timeout) {
  auto* wrapper = new SSystem::SSyncProcedure(inner, true);
  if (context->PostProcedure(wrapper, procedureNoRender) != 0) {
    // Never queued: nothing else would free them.
    delete inner;
    delete wrapper;
    return 0;
  }
  if (timeout == 0) {
    wrapper->Release();
    return 0;
  }
  // Only the run of this one procedure is waited for. A sliced image posts its later slices from
  // inside Run, so 0 here means that the first slice ran while rows may still remain.
  const int waited = wrapper->Wait(timeout);
  // The wait's result is taken first because the wrapper may be gone once it is released.
  wrapper->Release();
  return waited == SSystem::WAIT_ACQUIRED ? 0 : ZGLOpenGLContext::kCommitTimedOut;
}

}  // namespace

// One slice of an image's upload; posts the next slice itself while rows
// remain.
class ZGLOpenGLContext::CommitImageProcedure : public SSystem::SProcedure {
 public:
  CommitImageProcedure(ZGLOpenGLContext* context, ZGLImageObject* image, uint32_t budget)
      : m_pContext(context), m_refImage(image), m_nBudget(budget) {}

  void Run() override {
    ZGLImageObject* image = m_refImage.Get();
    // The image may have gone while the procedure was queued; there is then nothing to upload.
    if (image == nullptr) {
      return;
    }
    // A budget of 0 asks for the whole image in one go. A thread that holds the context without
    // rendering has no frames to keep fluid, so it takes the whole image too.
    if (m_nBudget == 0 || m_pContext->IsOnAttachedThread()) {
      CommitWholeImage(m_pContext, image);
      return;
    }
    // Started before the image is normalized, so that this work also counts in the time that sizes
    // the next slice.
    SSystem::SStopwatch watch;
    image->NormalizeToTexture(m_pContext->GetCapabilities().nonPowerOf2 ? bufferNonPowerOf2 : 0);
    if (image->GetImageBuffer() == nullptr || g_openGLDeviceHooks.pfnUploadImageSlice == nullptr) {
      return;
    }
    // Only 6 goes on. Complete (0) and failed (1) both end the chain, so a failed slice is not
    // tried again.
    if (g_openGLDeviceHooks.pfnUploadImageSlice(m_pContext, image, m_nBudget) != 6) {
      return;
    }
    const uint32_t next = AdaptCommitBudget(m_nBudget, watch.GetMilliSec());
    auto* slice = new CommitImageProcedure(m_pContext, image, next);
    // Time-out 0, as a wait here would hold up the very thread that has to run the next slice.
    PostCommit(m_pContext, slice, 0);
  }

 private:
  ZGLOpenGLContext* m_pContext;
  SSystem::SSmartReference<ZGLImageObject> m_refImage;
  uint32_t m_nBudget;
};

// Commits a vertex buffer that is still alive.
class ZGLOpenGLContext::CommitVertexBufferProcedure : public SSystem::SProcedure {
 public:
  CommitVertexBufferProcedure(ZGLOpenGLContext* context, S3DVertexBufferInterface* buffer)
      : m_pContext(context), m_refBuffer(buffer) {}

  void Run() override {
    auto* buffer = static_cast<S3DVertexBufferInterface*>(m_refBuffer.Get());
    // Looked up again at run time instead of carrying the pointer found by
    // CommitDeviceVertexBuffer, since the buffer may have gone in between.
    ZGLOpenGLVertexBuffer* gl = buffer != nullptr && g_openGLDeviceHooks.pfnGetVertexBuffer != nullptr
                                    ? g_openGLDeviceHooks.pfnGetVertexBuffer(m_pContext, buffer)
                                    : nullptr;
    if (gl != nullptr && g_openGLDeviceHooks.pfnCommitVertexBuffer != nullptr) {
      g_openGLDeviceHooks.pfnCommitVertexBuffer(m_pContext, gl);
    }
  }

 private:
  ZGLOpenGLContext* m_pContext;
  // Held through the first base: the buffer has two engine bases.
  SSystem::SSmartReference<S3DRenderBufferInterface> m_refBuffer;
};

// From 1 MiB, a slice of 1 ms gives 4 MiB, one of 10 ms keeps 1 MiB, and one of 40 ms divides by
// 40 / 16 + 1 = 3, giving 349525 bytes.
uint32_t ZGLOpenGLContext::AdaptCommitBudget(uint32_t budget, int64_t elapsed) {
  uint64_t next = budget;
  if (elapsed < 2) {
    next *= 4;
  } else if (elapsed > 16) {
    next /= uint64_t(elapsed / 16 + 1);
  }
  // The lower bound also keeps the budget from reaching 0, which CommitImageProcedure takes as the
  // whole image at once.
  return uint32_t(std::clamp<uint64_t>(next, kLeastCommitBudget, uint64_t(SSystem::kMaxImageBlockBytes)));
}

int ZGLOpenGLContext::CommitDeviceImage(ZGLImageObject* image, int64_t timeout) {
  if (image == nullptr) {
    return 0;
  }
  if (IsOnRenderThread()) {
    CommitWholeImage(this, image);
    return 0;
  }
  // The time-out also picks the way of uploading: a caller that waits gets slices, one that passes
  // 0 gets the whole image in a single procedure.
  auto* procedure = new CommitImageProcedure(this, image, timeout != 0 ? kFirstCommitBudget : 0);
  return PostCommit(this, procedure, timeout);
}

int ZGLOpenGLContext::CommitDeviceVertexBuffer(S3DVertexBufferInterface* buffer, int64_t timeout) {
  // For a posted commit this lookup only serves to report 1 early; the procedure makes its own.
  ZGLOpenGLVertexBuffer* gl = buffer != nullptr && g_openGLDeviceHooks.pfnGetVertexBuffer != nullptr
                                  ? g_openGLDeviceHooks.pfnGetVertexBuffer(this, buffer)
                                  : nullptr;
  if (gl == nullptr) {
    return 1;
  }
  if (IsOnRenderThread()) {
    if (g_openGLDeviceHooks.pfnCommitVertexBuffer != nullptr) {
      g_openGLDeviceHooks.pfnCommitVertexBuffer(this, gl);
    }
    return 0;
  }
  auto* procedure = new CommitVertexBufferProcedure(this, buffer);
  return PostCommit(this, procedure, timeout);
}

int ZGLOpenGLContext::ReleaseDeviceImage(ZGLImageObject* image) {
  if (image != nullptr) {
    image->ReleaseBufferInterface(kTextureBufferKey);
  }
  return 0;
}

// A null buffer or a missing hook counts as nothing to release, and the hook's result is not
// passed on.
int ZGLOpenGLContext::ReleaseDeviceVertexBuffer(S3DVertexBufferInterface* buffer) {
  if (buffer != nullptr && g_openGLDeviceHooks.pfnReleaseDeviceVertexBuffer != nullptr) {
    g_openGLDeviceHooks.pfnReleaseDeviceVertexBuffer(buffer);
  }
  return 0;
}

void ZGLOpenGLContext::AddTextureBytes(int64_t delta) {
  const int64_t total = int64_t(m_nTextureBytes) + delta;
  // Kept at 0 when more is taken off than was counted: 100 bytes with a delta of -150 give 0
  // instead of wrapping to a huge unsigned total. The peak stays as it was.
  m_nTextureBytes = total > 0 ? uint64_t(total) : 0;
  m_nTextureBytesPeak = std::max(m_nTextureBytesPeak, m_nTextureBytes);
}

void ZGLOpenGLContext::AddBufferBytes(int64_t delta) {
  const int64_t total = int64_t(m_nBufferBytes) + delta;
  m_nBufferBytes = total > 0 ? uint64_t(total) : 0;
  m_nBufferBytesPeak = std::max(m_nBufferBytesPeak, m_nBufferBytes);
}

int ZGLOpenGLContext::PrepareTransferBuffer(ZGLImageBuffer* record, uint32_t format, uint32_t bitsPerPixel,
                                            int32_t width, int32_t height) {
  if (record == nullptr || width < 0 || height < 0) {
    return 1;
  }
  const int64_t pixelBytes = int64_t(bitsPerPixel / 8);
  const int64_t lineBytes = int64_t(width) * pixelBytes;
  const int64_t need = lineBytes * int64_t(height);
  // The line has its own limit because pitchLine holds 32 bits; a line too long is refused even
  // with height 0, where need is 0.
  if (lineBytes > INT32_MAX || need > SSystem::kMaxImageBlockBytes) {
    return 1;
  }
  if (int64_t(m_arrayTransfer.GetLength()) < need) {
    // 300 x 200 pixels of 32 bits need 240000 bytes, so the length goes 65536, 131072, 262144.
    // Later requests up to that size reuse the buffer, which never shrinks here.
    uint64_t length = kTransferBufferStart;
    while (length < uint64_t(need)) {
      length *= 2;
    }
    // Emptied first, so that growing has no old pixels to carry over.
    m_arrayTransfer.RemoveAll();
    m_arrayTransfer.SetLength(unsigned(length));
  }
  record->format = format;
  record->depth = bitsPerPixel;
  record->width = width;
  record->height = height;
  record->pitchPixel = int32_t(pixelBytes);
  // Lines follow each other without padding: 5 pixels of 24 bits make 15 bytes, while GL's default
  // row alignment of 4 would expect 16.
  record->pitchLine = int32_t(lineBytes);
  // The pixels stay the context's. The next call hands out the same memory or replaces it, so a
  // record is good only until then.
  record->pPixels = m_arrayTransfer.GetData();
  return 0;
}

}  // namespace ZorvikGL

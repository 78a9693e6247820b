// ZorvikGL::ZGLOpenGLTextureBuffer: the OpenGL counterpart of an image
// buffer, hung in its interface chain under interfaceKindOpenGLTexture. For
// every context that uses the image it keeps one GLResource: the texture or
// render buffer made there, its sampling parameters, the rectangle still to
// upload and the progress of a banded upload.
//
// Pixels go up as full-width bands under a texel budget or as one small
// sub-rectangle through the context's transfer buffer; storage that GL
// refuses walks a ladder down to plain RGBA. Read-backs take the bound frame
// buffer's pixels. GL names are deleted on their context's thread by a
// destroyer procedure.
//
// Locks: the buffer's lock guards the record chain and every record's flags
// and rectangles; Invalidate, InvalidateRect and PrepareMipmap come from any
// thread, commits and read-backs run with a GL context current. The global
// lock comes first: whatever needs it (a record's look-up, the image's chain
// and its system memory, a swap of the root's pixels) is done before the
// buffer's lock is taken or after it was left, never under it.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
struct ZGLImageBuffer;
struct ZGLOpenGLTextureBinding;

class ZORVIK_API ZGLOpenGLTextureBuffer : public ZGLImageBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLTextureBuffer, ZGLImageBufferInterface)

 public:
  // GL target and formats of an image buffer.
  struct TextureFormat {
    uint32_t target;
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t layer;
    // False for a format code without a row of its own (BGRA bytes then).
    bool Select(const ZGLImageBuffer* buffer);
    bool IsCompressed() const;
    bool IsDXT1() const;
  };

  // What one context made of the buffer.
  class ZORVIK_API GLResource : public S3DRenderDevice::Notify {
   public:
    GLResource(ZGLOpenGLTextureBuffer* owner, ZGLOpenGLContext* context);
    // Hands the GL names to a destroyer, deletes the records after it.
    ~GLResource() override;
    GLResource(const GLResource&) = delete;
    GLResource& operator=(const GLResource&) = delete;
    // The context is going: the record leaves its owner's chain and goes.
    void OnReleaseDevice(S3DRenderDevice* device) override;

    // Storage from root (bound to the given texture unit beforehand).
    void CreateTexture(const ZGLImageBuffer* root);
    void CreateRenderBuffer(const ZGLImageBuffer* root);
    ZGLOpenGLContext* GetContext() const { return refContext.Get(); }
    bool HasBothNames() const { return texture != 0 && renderBuffer != 0; }
    // The whole of buffer is stale from now on.
    void MarkWhole(const ZGLImageBuffer* buffer);

    ZGLOpenGLTextureBuffer* owner;
    GLResource* next = nullptr;
    SSystem::SSmartReference<ZGLOpenGLContext> refContext;
    bool storageMade = false;
    bool clearRequested = false;
    bool uploadPending = true;
    bool mipmapsMade = false;
    bool multisample = false;
    bool smooth = true;
    bool tiling = false;
    int32_t dirtyX = 0, dirtyY = 0, dirtyWidth = 0, dirtyHeight = 0;
    uint32_t slicesDone = 0;
    uint32_t sliceCap = UINT32_MAX;
    uint32_t clearColor = 0;  // 0xAARRGGBB
    uint32_t texture = 0;
    uint32_t renderBuffer = 0;
    uint32_t target;
    uint32_t filter;
    uint32_t wrap;
    // Nonzero: the engine format (4-byte pixels) the pixels are converted
    // to on their way up, as storage fell back to RGBA or the pixels are
    // narrower than GL reads them.
    uint32_t convertedFormat = 0;
    uint32_t storageInfo[9] = {};
    uint32_t layers = 0;
    uint32_t bytes = 0;
  };

  // Deletes its GL names on its context's thread.
  class ZORVIK_API TextureDestroyer : public SSystem::SProcedure {
   public:
    TextureDestroyer(ZGLOpenGLContext* context, uint32_t texture, uint32_t renderBuffer, uint32_t bytes)
        : m_pContext(context), m_nTexture(texture), m_nRenderBuffer(renderBuffer), m_nBytes(bytes) {}
    void Run() override;

   private:
    ZGLOpenGLContext* m_pContext;
    uint32_t m_nTexture;
    uint32_t m_nRenderBuffer;
    uint32_t m_nBytes;
  };

  ZGLOpenGLTextureBuffer() : ZGLImageBufferInterface(interfaceKindOpenGLTexture) {}
  ~ZGLOpenGLTextureBuffer() override;

  // The image's texture buffer (made and attached when missing), after the
  // image was normalised for the context; region gets the image's place in
  // its buffer. Null without one.
  static ZGLOpenGLTextureBuffer* GetImageTexture(ZGLOpenGLContext* context, ZGLImageObject* image,
                                                 ZGLImageRect* region);
  // The context's record of the image's texture buffer (no upload of its own).
  static GLResource* GetImageResource(ZGLOpenGLContext* context, ZGLImageObject* image, ZGLImageRect* region);
  // The record of the context, made when missing; null for a null buffer or
  // context.
  static GLResource* FindResource(ZGLOpenGLTextureBuffer* buffer, ZGLOpenGLContext* context);
  // The device hooks this class serves (g_openGLDeviceHooks starts with
  // them): the whole image committed, a slice of it under a budget, and the
  // context's texture of an image for sampler uniforms.
  static int CommitImageHook(ZGLOpenGLContext* context, ZGLImageObject* image);
  static int UploadImageSliceHook(ZGLOpenGLContext* context, ZGLImageObject* image, uint32_t budget);
  static bool GetImageBindingHook(ZGLOpenGLContext* context, ZGLImageObject* image, ZGLOpenGLTextureBinding* binding);
  static void InstallDeviceHooks();

  // 0 done or nothing to do, 6 a band was uploaded and more remain, 1 failed.
  // A budget of 0 uploads all at once.
  int CommitBuffer(ZGLOpenGLContext* context, ZGLImageBuffer* buffer, uint32_t budget);
  // Reads the bound frame buffer into buffer.
  int UpdateImageBuffer(ZGLImageBuffer* buffer);
  int PrepareMipmap();

  // The interface operations: Invalidate asks each record to be cleared to
  // colour (0xAARRGGBB) at its next frame-buffer binding.
  int Invalidate(ZGLImageBuffer* record, int colour) override;
  int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) override;
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override;
  int UpdateToImageBuffer(ZGLImageBuffer* record, int value) override;
  int InvalidateAll() override { return PrepareMipmap(); }

  ZGLImageBuffer* GetLastImageBuffer() const { return m_pLastImageBuffer; }
  SSystem::SCriticalSection& GetLock() { return m_lock; }

  // Depth conversions of float rows with the current view's depth terms.
  static void ConvertZBufferToDepth(float* values, int count, float a, float b, bool screenProjection);
  static void ConvertDepthToZBuffer(float* values, int count, float a, float b, bool screenProjection);

  // Process-wide state of the RGBA fallback (unguarded, as GL labels are).
  static bool s_bRGBAFallback;
  static int s_nRGBAFallbackCount;

 private:
  struct CommitSource;
  // A commit's answer while it waits for the root's pixels to be swapped
  // outside the buffer's lock.
  static constexpr int kCommitSwapToBGR = 7;

  // The commit's part under the buffer's lock.
  int CommitRecord(ZGLOpenGLContext* context, GLResource* record, ZGLImageBuffer* buffer, CommitSource& source,
                   uint32_t budget);
  int UploadTexture2D(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                      const TextureFormat& tf, uint32_t budget);
  int UploadCompressed(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                       const TextureFormat& tf, uint32_t budget);
  int UploadCubeMap(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                    const TextureFormat& tf);
  int UploadTexture3D(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                      const TextureFormat& tf, uint32_t budget);
  // Plain RGBA storage after GL refused the format: 0, 1 failed, or
  // kCommitSwapToBGR when B, G, R pixels must become R, G, B first.
  int UploadRGBAFallback(ZGLOpenGLContext* context, GLResource* record, ZGLImageBuffer* buffer,
                         const ZGLImageBuffer& image, const TextureFormat& tf);
  // The whole image as RGBA storage from R, G, B, A pixels.
  int UploadAsRGBA(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                   const TextureFormat& tf);
  void GenerateMipmap(GLResource* record, const char* label);

  SSystem::SCriticalSection m_lock;
  GLResource* m_pFirstResource = nullptr;
  ZGLImageBuffer* m_pLastImageBuffer = nullptr;
  GLResource* m_pLastResource = nullptr;
  bool m_bGenerateMipmaps = false;
};

// Hands procedure to context's GL thread (delayable), or to any live
// context's when context is null; it is deleted once run. When nothing can
// run it, it is deleted unrun.
ZORVIK_API void zglPostGLDestroyer(ZGLOpenGLContext* context, SSystem::SProcedure* procedure);

}  // namespace ZorvikGL

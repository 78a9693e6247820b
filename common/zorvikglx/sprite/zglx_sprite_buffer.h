// ZorvikGL::ZGLSprite::Buffer: the off-screen buffer a sprite may own. The
// sprite renders its children into the buffer's image through the buffer's
// own render context only when something changed, runs its filter chain on
// the result and draws that image like any sprite image.
//
// The buffer holds the main image (mono and right view), an optional
// left-view image and depth image, the render context (a renderer of the
// kind it was made for, or one given later), and, when its flags ask for
// device render buffers or multisampling (0x600), a second set of render
// targets (work images) with a resolve context that copies them into the
// main or left-view image. It clears the target with its fill colour before
// each render unless told not to.
//
// Stored data (little-endian): switches (u32: 0x10 the flags field is 8
// bytes, 0x1 left-view image, 0x2 depth image, 0x4 fill), renderer kind
// (u32), fill colour (u32), buffer flags (u64, or u32 without switch 0x10),
// the main image's format, bits per pixel, width and height (4 × u32). The
// pixels are not stored: reading re-creates empty images.
#pragma once

#include <cstdint>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSprite::Buffer : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Buffer, ZGLObject)

 public:
  static constexpr uint32_t switchLeftImage = 0x1;
  static constexpr uint32_t switchDepthImage = 0x2;
  static constexpr uint32_t switchFillBack = 0x4;
  static constexpr uint32_t switchWideFlags = 0x10;
  static constexpr uint64_t separateTargetFlags = 0x600;  // bufferDeviceRenderBuffer | bufferMultisample

  // A buffer whose render context takes a renderer of kind (0 the default,
  // 1 hybrid, 2 software, 3 OpenGL buffered, others the standard OpenGL
  // context); the OpenGL kinds draw on the first OpenGL context of the
  // process, and nothing while there is none.
  explicit Buffer(int rendererKind = 1);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() override;

  // Same kind, fill and flags; images of the source's size and format
  // without its pixels.
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 0 whatever the images' creation gave; 1 for short data and for a form
  // whose images together exceed the stored-bytes cap (nothing taken over
  // or made then).
  int ReadObject(SSystem::SFileInterface* file) override;

  // Re-creates the images: main (format, depth, flags without 0x600, with
  // bufferNonPowerOf2), the left-view and depth images when asked (each
  // silently absent when it cannot be made), the work images when the
  // flags ask for separate targets. 1 when the main image cannot be made.
  int Create(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags, bool depthImage,
             bool leftImage);
  // The render targets beside the final images (separate targets only),
  // and the resolve context brought to the render context's device.
  void CreateWorkImages();
  // The resolve context on the render context's device, made when it has
  // none there (separate targets only).
  void EnsureResolveRenderer();
  // Lets the GL objects of the renderers that draw on device go (on its GL
  // thread): an owned renderer is replaced by a new one of the buffer's
  // kind on the same device, the resolve context is made again when next
  // needed. True when the renderer was replaced.
  bool ReleaseDeviceObjects(S3DRenderDevice* device);

  // The stored form, read whole before anything is taken over.
  struct StoredForm {
    uint32_t switches;
    int32_t rendererKind;
    uint32_t fillColor;
    uint64_t bufferFlags;
    uint32_t format;
    uint32_t depth;
    int32_t width;
    int32_t height;

    // The bytes of every image the form re-creates: the main image, the
    // left-view and depth images it asks for and, with separate targets,
    // the three work images.
    uint64_t ImageBytes() const;
  };
  static bool ReadStoredForm(SSystem::SFileInterface* file, StoredForm& form);
  // The bytes of pixel memory one image of the buffer's (format, depth,
  // width x height, created with flags) takes; 0 for one that is not made.
  static uint64_t PlaneBytes(uint32_t format, uint32_t depth, int32_t width, int32_t height, uint64_t flags);
  // The most bytes the images of a stored form read into this buffer may
  // take together: kMaxStoredSpriteBufferBytes unless the sprite that reads
  // the record says less (ZGLSprite::GetStoredBufferBytesCap).
  void SetStoredBytesCap(uint64_t bytes) { m_nStoredBytesCap = bytes; }
  uint64_t GetStoredBytesCap() const { return m_nStoredBytesCap; }
  // What the last stored form read asked for (ImageBytes), 0 before one.
  uint64_t GetStoredImageBytes() const { return m_nStoredBytes; }
  // Takes a stored form over: the renderer of its kind when the kind
  // differs, the fill, and images re-created at its size. Create's result.
  int ApplyStoredForm(const StoredForm& form);

  // The render context's renderer (null while there is none) and whether
  // the buffer owns it.
  S3DRenderContextInterface* GetRenderer() const { return m_pRenderer; }
  // Replaces the renderer (the old one deleted when owned); with separate
  // targets the resolve context follows its device.
  void SetRenderer(S3DRenderContextInterface* renderer, bool owned);
  // The renderer's answer; without a renderer, or when it refuses, a
  // renderer made by the device takes its place. 1 when none results.
  int SetRenderDevice(S3DRenderDevice* device);
  S3DRenderDevice* GetRenderDevice();

  int GetRendererKind() const { return m_nRendererKind; }
  bool HasLeftImage() const { return m_bLeftImage; }
  bool HasDepthImage() const { return m_bDepthImage; }
  bool HasSeparateTargets() const { return m_bSeparateTargets; }
  bool IsFillBack() const { return m_bFillBack; }
  uint32_t GetFillColor() const { return m_argbFill; }
  void SetFill(uint32_t argb, bool fill);
  void SetFillBack(bool fill) { m_bFillBack = fill; }
  uint64_t GetBufferFlags() const { return m_flagsBuffer; }
  ZGLImage* GetMainImage() { return &m_imageMain; }
  // Null when there is none.
  ZGLImage* GetLeftImage() { return m_bLeftImage ? &m_imageLeft : nullptr; }
  ZGLImage* GetDepthImage() { return m_bDepthImage ? &m_imageDepth : nullptr; }
  // The image rendered into for view (its work image with separate
  // targets), and the image the view ends up in.
  ZGLImage* GetRenderTarget(int view);
  ZGLImage* GetRenderDepth();
  ZGLImage* GetFinalImage(int view);
  S3DRenderContextInterface* GetResolveRenderer() const { return m_pResolve; }

 protected:
  // Releases the image buffers and clears the switches; stores the flags.
  void ResetImages(uint64_t bufferFlags);
  // Creates image with info's format and depth at width × height and the
  // flags the buffer's images take; 0 or the image's result.
  int CreateImage(ZGLImage& image, const ZGLImageInfo& info, uint64_t flags);
  void ReplaceRenderer(S3DRenderContextInterface*& slot, bool& ownedSlot, S3DRenderContextInterface* renderer,
                       bool owned);
  // A new renderer of the kind, or null when memory ran out.
  static S3DRenderContextInterface* NewRenderer(int kind);

  S3DRenderContextInterface* m_pRenderer = nullptr;
  bool m_bRendererOwned = false;
  int m_nRendererKind;
  bool m_bLeftImage = false;
  bool m_bDepthImage = false;
  bool m_bSeparateTargets = false;
  bool m_bFillBack = true;
  uint32_t m_argbFill = 0;
  uint64_t m_flagsBuffer = 0;
  ZGLImage m_imageMain;
  ZGLImage m_imageLeft;
  ZGLImage m_imageDepth;
  S3DRenderContextInterface* m_pResolve = nullptr;
  bool m_bResolveOwned = false;
  ZGLImage m_workMain;
  ZGLImage m_workLeft;
  ZGLImage m_workDepth;
  uint64_t m_nStoredBytesCap;
  uint64_t m_nStoredBytes = 0;
};

}  // namespace ZorvikGL

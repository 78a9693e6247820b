// ZorvikGL::ZGLSpriteMultiView: a sprite that keeps one off-screen buffer
// per view of its window, so that its content can differ per view (the
// 3D-scene sprite derives from it and renders its scene once per view).
// The primary view's buffer is the sprite's own buffer; each secondary view,
// told by the drawing thread's "ZGLSecondaryViewProducer::Current" entry,
// has a buffer of its own in a table keyed by the producer (the producer is
// only a key: nothing of it is held). Whenever the sprite is updated or drawn
// it first selects the buffer of the calling thread's view; the image
// references and the update region then belong to that view.
//
// Each ZGLSpriteMultiView::SecondaryBuffer carries, beside the buffer, the
// view's saved update region, whether the sprite is visible in the view, a
// transparency applied over the sprite's own, one affine per stereo view
// (the right one also serves mono) applied before the sprite's, and an
// attachment that subclasses hang on the view (deleted with the buffer).
//
// Stored data of a SecondaryBuffer: the buffer's (ZGLSprite::Buffer), then
// view flags (u32: 1 visible, 2 created), the left-view image's width and
// height (2 × u32), the right-view and left-view affines (6 × float32 each,
// a11, a21, a12, a22, a13, a23).
//
// Everything runs under the sprite lock: two threads painting different
// views of one sprite take turns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"

namespace ZorvikGL {

class ZGLSecondaryViewProducer;

class ZORVIK_API ZGLSpriteMultiView : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMultiView, ZGLSprite)

 public:
  class SecondaryBuffer;

  ZGLSpriteMultiView() = default;
  // The sprite's copy, with no view buffers and the primary view current.
  ZGLSpriteMultiView(const ZGLSpriteMultiView& source);
  ~ZGLSpriteMultiView() override;

  ZGLObject* Duplicate() override;
  // The sprite's; then OnViewBufferCreated for an own SecondaryBuffer.
  int ReadObject(SSystem::SFileInterface* file) override;
  void UpdateBuffer(int view) override;
  void AfterDraw(int view) override;
  void PostUpdateRect(const ZGLRect* rect) override;
  bool GetTransform(ZGLPaintParam* param, ZGLAffine* affine, const Projection* projection, int view) override;
  int CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags, bool depthImage,
                   bool stereo, int rendererKind) override;
  void ReleaseBuffer() override;
  // Every buffer's render context takes the device; the first nonzero
  // result (own buffer first, then the views by key), 0 without buffers.
  int ConfigureBufferContext(S3DRenderDevice* device) override;
  // The own buffer's and every view buffer's, and the children's; a view
  // whose renderer was replaced is drawn in full when next shown.
  void ReleaseBufferDevices(S3DRenderDevice* device) override;
  // The current view's buffer when it was created; the own buffer for the
  // primary view when no view buffer is current; else null.
  Buffer* GetBuffer() override;

  // Makes producer's view (null: the primary view) current: saves the
  // update region into the view left, loads the new view's and points the
  // image references at its buffer (the own buffer's images for a view
  // without one). 0.
  virtual int SelectView(ZGLSecondaryViewProducer* producer);
  // A buffer for the current view with main and left-view images of their
  // own sizes (and a depth image covering both). 1 when the main image
  // cannot be made.
  virtual int CreateStereoBuffer(ZGLSize mainSize, ZGLSize leftSize, uint32_t format, uint32_t depth,
                                 uint64_t bufferFlags, bool depthImage, int rendererKind);
  // Hooks for subclasses, empty here.
  virtual void OnViewBufferCreated(SecondaryBuffer* buffer, ZGLSize mainSize, ZGLSize leftSize, uint32_t format,
                                   uint32_t depth, uint64_t bufferFlags, bool depthImage, bool leftImage);
  virtual void OnViewBufferReleased(ZGLObject* attachment);

  // The current view's buffer, made for rendererKind when it has none (the
  // primary view's old own buffer handing its images' size over).
  SecondaryBuffer* GetViewBuffer(int rendererKind);
  ZGLSecondaryViewProducer* GetCurrentProducer() const { return m_pCurrentProducer; }
  // The buffer of producer's view without selecting it; null when none.
  SecondaryBuffer* FindViewBuffer(ZGLSecondaryViewProducer* producer);
  unsigned GetViewCount() const { return static_cast<unsigned>(m_views.size()); }

 private:
  struct ViewEntry {
    ZGLSecondaryViewProducer* key;
    std::unique_ptr<SecondaryBuffer> buffer;
  };
  // The first entry whose key is not below producer's.
  std::vector<ViewEntry>::iterator LowerBound(ZGLSecondaryViewProducer* producer);
  void PointImagesAt(Buffer* buffer);

  std::vector<ViewEntry> m_views;
  ZGLSecondaryViewProducer* m_pCurrentProducer = nullptr;
  SecondaryBuffer* m_pCurrentBuffer = nullptr;
};

class ZORVIK_API ZGLSpriteMultiView::SecondaryBuffer : public ZGLSprite::Buffer {
  VKL_DECLARE_RUNTIME_CLASS(SecondaryBuffer, ZGLSprite::Buffer)

 public:
  static constexpr uint32_t viewVisible = 0x1;
  static constexpr uint32_t viewCreated = 0x2;

  explicit SecondaryBuffer(int rendererKind = 1);
  ~SecondaryBuffer() override;

  // Renderer kind 1; the settings, flags, transparency and affines; images
  // re-created when the source's were (no saved region, no attachment).
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1 for short data (nothing taken over); else 0.
  int ReadObject(SSystem::SFileInterface* file) override;

  // The images of CreateStereoBuffer: main at mainSize, left view at
  // leftSize, depth covering both when depthImage. 1 when the main image
  // cannot be made.
  int CreateStereo(ZGLSize mainSize, ZGLSize leftSize, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                   bool depthImage);

  bool created = false;
  bool visibleInView = true;
  int savedUpdateState = updateNone;
  ZGLRect savedUpdateRect = {0, 0, -1, -1};
  int viewTransparency = 0;
  ZGLAffine rightAffine = kIdentityAffine;
  ZGLAffine leftAffine = kIdentityAffine;
  // Deleted with the buffer.
  ZGLObject* attachment = nullptr;
  uint32_t attachmentFlags = 0;
};

}  // namespace ZorvikGL

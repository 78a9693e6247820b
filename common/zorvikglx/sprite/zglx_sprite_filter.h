// ZorvikGL::ZGLSpriteFilter: the base of the filters a sprite lists. A filter
// may change the sprite's rendered image in place (ApplyFilter, during the
// off-screen buffer's redraw), draw the image itself (a drawing filter) and
// animate once a frame. This base does none of that: it keeps what every
// filter shares (the parameter transform, the two effective parameters
// derived through it, a work image of the redraw's size) and the 32-byte body
// every filter's stored data starts with:
//   0  parameter transform a11, a21, a12, a22, a13, a23 (float32 each)
//   24 effective parameter 1 (int32)   28 effective parameter 2 (int32)
#pragma once

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"

namespace ZorvikGL {

class ZGLImage;
class ZGLRecordReader;
class ZGLRecordWriter;
struct ZGLImageInfo;

class ZORVIK_API ZGLSpriteFilter : public ZGLSpriteDrawer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilter, ZGLSpriteDrawer)

 public:
  static constexpr unsigned kBodyBytes = 32;

  ZGLSpriteFilter() = default;
  ZGLSpriteFilter(const ZGLSpriteFilter& source);
  ZGLSpriteFilter& operator=(const ZGLSpriteFilter&) = delete;
  ~ZGLSpriteFilter() override;

  // A filter of the same class with the same transform and parameters (no
  // work image).
  ZGLObject* Duplicate() override;
  // The 32-byte body. 0; 1 on a short write or read (nothing taken over).
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // Whether Draw replaces the sprite's image draw. False here.
  virtual bool IsDrawingFilter();
  // The filter's own work image, made on first use and re-created (in
  // memory, with info's format and depth) when its size differs from info's;
  // a work image of the right size keeps its format.
  virtual ZGLImageObject* GetWorkImage(const ZGLImageInfo* info);
  // Changes image in place; nothing here.
  virtual void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image);
  // The sprite's two filter parameters through the transform, rounded to
  // the nearest integer (halves to even).
  virtual void SetFilterParameter(int param1, int param2);
  // Once a frame, before the sprite's timers; nothing here.
  virtual void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed);

  int GetFilterParameter1() const { return m_nParam1; }
  int GetFilterParameter2() const { return m_nParam2; }
  const ZGLAffine& GetParameterTransform() const { return m_affineParam; }
  void SetParameterTransform(const ZGLAffine& affine) { m_affineParam = affine; }

  // 256 - ((256 - e) * (256 - t)) / 256 in integers, truncating: a
  // transparency t faded further by the effect e.
  static int CombineTransparency(int transparency, int effect);

 protected:
  // The filter body into or out of a record (the reader loaded with at
  // least kBodyBytes).
  void StoreBody(ZGLRecordWriter& writer) const;
  void LoadBody(ZGLRecordReader& reader);

  ZGLAffine m_affineParam = kIdentityAffine;
  int m_nParam1 = 0;
  int m_nParam2 = 0;

 private:
  ZGLImage* m_pWorkImage = nullptr;
};

// A filter's image locked for one scope, with the image-buffer record that
// the pixel functions take. ok() is false when the image would not lock.
class ZORVIK_API ZGLSpriteFilterLock {
 public:
  ZGLSpriteFilterLock(ZGLImageObject* image, uint32_t lockFlags);
  ZGLSpriteFilterLock(const ZGLSpriteFilterLock&) = delete;
  ZGLSpriteFilterLock& operator=(const ZGLSpriteFilterLock&) = delete;
  ~ZGLSpriteFilterLock();

  bool ok() const { return m_pImage != nullptr; }
  ZGLImageBuffer* record() { return &m_record; }

 private:
  ZGLImageObject* m_pImage = nullptr;
  uint32_t m_nFlags;
  ZGLImageBuffer m_record;
};

}  // namespace ZorvikGL

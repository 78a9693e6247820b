// ZorvikGL::ZGLSpriteAnimator: the imager that steps an animated image. It
// holds two views of the image (the second the stereo partner) and hands
// both to its sprite; each frame it turns the elapsed time into sequence
// positions and selects the frame on both.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteAnimator : public ZGLSprite::Imager {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteAnimator, ZGLSprite::Imager)

 public:
  ZGLSpriteAnimator() = default;
  // Same file name, sequence and loop state; new views of the images with
  // the frame at the copied position selected.
  ZGLSpriteAnimator(const ZGLSpriteAnimator& source);
  ZGLSpriteAnimator& operator=(const ZGLSpriteAnimator&) = delete;
  ~ZGLSpriteAnimator() override;

  ZGLObject* Duplicate() override;
  // u32 file-name length, its UTF-16 units, then loop count, loop start,
  // loop end, pass duration, accumulated time and position (u32 each).
  int WriteObject(SSystem::SFileInterface* file) override;
  // Opens the named file again through ZGLStoredPathScope (the opener of
  // the document being read): a stored name is outside input. A name the
  // scope refuses or that does not load is traced and leaves the animator
  // without image, without failing the read.
  int ReadObject(SSystem::SFileInterface* file) override;

  // Gives the sprite both images.
  void AttachSprite(ZGLSprite* sprite) override;
  void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) override;

  // Loads an image file (all its frames); 0, or 1 when it cannot be loaded.
  int LoadImageFile(const char16_t* path);
  // Decodes the image of an opened file (taken over; null fails) that path
  // names, as LoadImageFile does. 0, or 1.
  int LoadImageFrom(SSystem::SFileInterface* file, const char16_t* path);
  // Animates region (all of it when null) of image; null stops the
  // animation and drops the images. The record keeps no file name.
  void AttachImage(ZGLImageObject* image, const ZGLImageRect* region);
  // Animates all of image, which the caller decoded from the file it opened
  // as fileName; the record keeps that name so that a reader whose
  // ZGLStoredPathScope has the caller's opener gets the image back.
  void AttachNamedImage(ZGLImageObject* image, const char16_t* fileName);

  ZGLImageObject* GetMainImage() const { return m_pMainImage; }
  ZGLImageObject* GetSecondImage() const { return m_pSecondImage; }
  const SSystem::SString& GetFileName() const { return m_strFileName; }

  // The script layer sets these directly.
  int m_nLoopCount = -1;          // -1 endless, n > 0 passes left, 0 stopped
  uint32_t m_nLoopStart = 0;      // sequence position
  uint32_t m_nLoopEnd = 0;        // 0: the sequence length
  uint32_t m_msecPass = 0;        // the whole sequence; 0: the image's total time
  uint32_t m_msecAccumulated = 0; // not yet turned into frames
  uint32_t m_nPosition = 0;

 private:
  void TakeImages(ZGLImageObject* main, ZGLImageObject* second);
  void ReadSequence(ZGLImageObject* image);
  void ResetLoop();

  SSystem::SString m_strFileName;
  ZGLImageObject* m_pMainImage = nullptr;
  ZGLImageObject* m_pSecondImage = nullptr;
  SSystem::SArray<uint32_t> m_arraySequence;
};

}  // namespace ZorvikGL

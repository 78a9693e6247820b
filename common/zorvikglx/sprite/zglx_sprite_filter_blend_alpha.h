// ZorvikGL::ZGLSpriteFilterBlendAlpha: wipes the sprite's rendered image
// away along the grey levels of a mask image. As effective parameter 1 goes
// from 0 to 256 the pixels disappear in the order of their mask level,
// darkest first; the alpha coefficient sets the width of the soft edge (256:
// one grey level, smaller values widen it).
//
// Stored data: the filter body, then the coefficient (int32), the mask path
// (u32 count of UTF-16 units, 0 or 0xFFFFFFFF for none, then the units).
#pragma once

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteFilterBlendAlpha : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilterBlendAlpha, ZGLSpriteFilter)

 public:
  ZGLSpriteFilterBlendAlpha() = default;
  // Shares the source's mask pixels through a new reference.
  ZGLSpriteFilterBlendAlpha(const ZGLSpriteFilterBlendAlpha& source);
  ~ZGLSpriteFilterBlendAlpha() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // The body, coefficient and path, then the mask: a stored path opens only
  // as ZGLStoredPathScope allows. 1 when the data is short or the mask
  // cannot be loaded (the filter then has no mask).
  int ReadObject(SSystem::SFileInterface* file) override;
  // Scales every pixel by the mask under it (4-byte pixels, 1-byte mask).
  void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) override;

  // Decodes the image at path as the mask. 0; 1 when it cannot be opened or
  // decoded: the filter then has no mask and the path is unchanged.
  int LoadAlphaMask(const char16_t* path);
  // The same for a mask file the caller opened (through its own opener;
  // null: none), which the filter takes over; path is what it stores.
  int TakeMaskFrom(SSystem::SFileInterface* file, const char16_t* path);

  int GetAlphaCoefficient() const { return m_nAlphaCoefficient; }
  void SetAlphaCoefficient(int coefficient) { m_nAlphaCoefficient = coefficient; }
  const SSystem::SString& GetMaskPath() const { return m_strMaskPath; }
  ZGLImageObject* GetMaskImage() const { return m_refMask.Get(); }

 private:
  SSystem::SString m_strMaskPath;
  ZGLImage* m_pMaskImage = nullptr;
  SSystem::SSmartReference<ZGLImageObject> m_refMask;
  int m_nAlphaCoefficient = 256;
};

}  // namespace ZorvikGL

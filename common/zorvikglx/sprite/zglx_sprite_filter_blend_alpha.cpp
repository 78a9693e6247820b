// ZorvikGL::ZGLSpriteFilterBlendAlpha.
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"

#include <algorithm>
#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikgl/zgl_tone_functions.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"

namespace ZorvikGL {

// Blends an alpha mask into the sprite's image when ApplyFilter runs. LoadAlphaMask and ReadObject
// both end in TakeMaskFrom, which decodes a file into the owned m_pMaskImage and points m_refMask,
// the one ApplyFilter reads, at it. Only the mask's path is stored, not its pixels, so reading a
// filter back opens the mask file again.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterBlendAlpha, "ZorvikGL::ZGLSpriteFilterBlendAlpha", ZGLSpriteFilter,
                        zglNewSpriteFilterBlendAlpha)

ZGLSpriteFilterBlendAlpha::ZGLSpriteFilterBlendAlpha(const ZGLSpriteFilterBlendAlpha& source)
    : ZGLSpriteFilter(source),
      m_strMaskPath(source.m_strMaskPath),
      m_nAlphaCoefficient(source.m_nAlphaCoefficient) {
  if (source.m_pMaskImage != nullptr) {
    // The copy needs a ZGLImage of its own because each destructor deletes its m_pMaskImage. A
    // mask the source merely refers to is shared instead.
    m_pMaskImage = new ZGLImage;
    m_pMaskImage->SetImageObject(source.m_pMaskImage->NewReference(nullptr, -1, 0), true);
    m_refMask.Attach(m_pMaskImage);
  } else {
    m_refMask.Attach(source.m_refMask.Get());
  }
}

ZGLSpriteFilterBlendAlpha::~ZGLSpriteFilterBlendAlpha() {
  // The reference is dropped before the image it may point to is deleted.
  m_refMask.Attach(nullptr);
  delete m_pMaskImage;
}

ZGLObject* ZGLSpriteFilterBlendAlpha::Duplicate() { return new ZGLSpriteFilterBlendAlpha(*this); }

int ZGLSpriteFilterBlendAlpha::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  StoreBody(writer);
  writer.I32(m_nAlphaCoefficient).String(m_strMaskPath);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteFilterBlendAlpha::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kBodyBytes + 4)) {
    return 1;
  }
  SSystem::SString path;
  // The path is read before anything is stored in the filter, so a short or overlong record leaves
  // it unchanged.
  if (!zglReadBoundedString(file, path, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  LoadBody(reader);
  m_nAlphaCoefficient = reader.I32();
  const char16_t* text = path.GetString();
  // The body and coefficient are already taken over here, so a mask that fails to open returns 1
  // with those values changed.
  return TakeMaskFrom(ZGLStoredPathScope::OpenStoredFile(text), text);
}

int ZGLSpriteFilterBlendAlpha::LoadAlphaMask(const char16_t* path) {
  SSystem::SFileInterface* file =
      path != nullptr ? SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead)
                      : nullptr;
  return TakeMaskFrom(file, path);
}

int ZGLSpriteFilterBlendAlpha::TakeMaskFrom(SSystem::SFileInterface* file, const char16_t* path) {
  // Takes ownership of file, which may be null, and frees it on every return.
  std::unique_ptr<SSystem::SFileInterface> opened(file);
  auto* mask = new ZGLImage;
  delete m_pMaskImage;
  m_pMaskImage = mask;
  if (file == nullptr || ZGLImageDecoderManager::DecodeImageFile(mask, file, nullptr) != 0) {
    return 1;
  }
  m_strMaskPath = path;
  m_refMask.Attach(mask);
  return 0;
}

void ZGLSpriteFilterBlendAlpha::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  ZGLImageObject* mask = m_refMask.Get();
  if (image == nullptr || mask == nullptr) {
    return;
  }
  ZGLSpriteFilterLock target(image, lockReadWrite);
  ZGLSpriteFilterLock alpha(mask, lockRead);
  if (!target.ok() || !alpha.ok()) {
    return;
  }
  const int coefficient = std::min(m_nAlphaCoefficient, 0xFFFF);
  // With coefficient 3, parameter 64 gives 256 - 4 * 64 = 0 and parameter 128 gives -256. The
  // product is 64-bit because two large ints would overflow, and the result is clamped before
  // narrowing. It uses the full coefficient, not the one capped above.
  const int64_t offset = 256 - (int64_t{m_nAlphaCoefficient} + 1) * m_nParam1;
  const int intercept = static_cast<int>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
  zglBlendWithAlphaChannel(target.record(), alpha.record(), coefficient, intercept, 0, 0, nullptr);
}

}  // namespace ZorvikGL

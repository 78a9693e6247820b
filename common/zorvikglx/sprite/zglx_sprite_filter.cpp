// ZorvikGL::ZGLSpriteFilter.
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

#include <cmath>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Turns a sprite's two integer parameters into the effective pair through a stored affine
// transform, and saves and restores both as the common body that derived filters extend. The
// effective values are kept, not recomputed on reading, so a new transform shows only after the
// next SetFilterParameter call. ZGLSpriteFilterLock gives derived filters access to an image's
// pixels for one scope.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilter, "ZorvikGL::ZGLSpriteFilter", ZGLSpriteDrawer, zglNewSpriteFilter)

ZGLSpriteFilter::ZGLSpriteFilter(const ZGLSpriteFilter& source)
    : ZGLSpriteDrawer(source),
      m_affineParam(source.m_affineParam),
      m_nParam1(source.m_nParam1),
      m_nParam2(source.m_nParam2) {}

// Copies start with a null work image, so no two filters delete the same one.
ZGLSpriteFilter::~ZGLSpriteFilter() { delete m_pWorkImage; }

ZGLObject* ZGLSpriteFilter::Duplicate() { return new ZGLSpriteFilter(*this); }

void ZGLSpriteFilter::StoreBody(ZGLRecordWriter& writer) const {
  const ZGLAffine& a = m_affineParam;
  writer.F32(a.a11).F32(a.a21).F32(a.a12).F32(a.a22).F32(a.a13).F32(a.a23).I32(m_nParam1).I32(m_nParam2);
}

void ZGLSpriteFilter::LoadBody(ZGLRecordReader& reader) {
  ZGLAffine& a = m_affineParam;
  a.a11 = reader.F32();
  a.a21 = reader.F32();
  a.a12 = reader.F32();
  a.a22 = reader.F32();
  a.a13 = reader.F32();
  a.a23 = reader.F32();
  m_nParam1 = reader.I32();
  m_nParam2 = reader.I32();
}

int ZGLSpriteFilter::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  StoreBody(writer);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteFilter::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kBodyBytes)) {
    return 1;
  }
  LoadBody(reader);
  return 0;
}

bool ZGLSpriteFilter::IsDrawingFilter() { return false; }

ZGLImageObject* ZGLSpriteFilter::GetWorkImage(const ZGLImageInfo* info) {
  if (m_pWorkImage == nullptr) {
    m_pWorkImage = new ZGLImage;
  }
  const ZGLSize size = m_pWorkImage->GetSize();
  if (size.w != info->width || size.h != info->height) {
    m_pWorkImage->CreateBuffer(info->width, info->height, info->format, info->depth, 0);
  }
  // The filter keeps ownership; the caller only borrows the pointer.
  return m_pWorkImage;
}

void ZGLSpriteFilter::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {}

// Single precision, as the stored transform is; lrintf rounds halves to
// even in the default rounding mode.
void ZGLSpriteFilter::SetFilterParameter(int param1, int param2) {
  const ZGLAffine& a = m_affineParam;
  // A float holds integers exactly only up to 16777216; larger parameters may already be rounded
  // here.
  const float p1 = static_cast<float>(param1);
  const float p2 = static_cast<float>(param2);
  const float e1 = a.a11 * p1 + a.a12 * p2 + a.a13;
  const float e2 = a.a21 * p1 + a.a22 * p2 + a.a23;
  // With a11 = 1, a12 = 0 and a13 = 0.5, parameter 2 gives 2.5 and becomes 2, while 3 gives 3.5
  // and becomes 4.
  m_nParam1 = static_cast<int>(std::lrintf(e1));
  m_nParam2 = static_cast<int>(std::lrintf(e2));
}

void ZGLSpriteFilter::FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) {}

int ZGLSpriteFilter::CombineTransparency(int transparency, int effect) {
  // Two halves of 128 give 256 - 128 * 128 / 256 = 192, and effect 0 returns the transparency
  // unchanged. Truncating the quotient rounds the result up.
  return 256 - ((256 - effect) * (256 - transparency)) / 256;
}

ZGLSpriteFilterLock::ZGLSpriteFilterLock(ZGLImageObject* image, uint32_t lockFlags) : m_nFlags(lockFlags) {
  if (image == nullptr) {
    return;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, lockFlags, nullptr);
  if (pixels == nullptr) {
    return;
  }
  // Set only once the lock has succeeded, because the destructor unlocks whatever m_pImage names.
  m_pImage = image;
  m_record.InitFromInfo(info);
  m_record.pPixels = pixels;
}

ZGLSpriteFilterLock::~ZGLSpriteFilterLock() {
  if (m_pImage != nullptr) {
    m_pImage->UnlockBuffer(m_nFlags);
  }
}

}  // namespace ZorvikGL

// ZorvikGL::ZGLImage: forwarding to the wrapped image object.
#include "common/zorvikgl/zgl_image.h"

#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Presents a replaceable image object through the ZGLImageObject interface by passing calls on to
// m_pImage. With no object set, methods that return a status give 1, counts and times give 0,
// pointers are mostly null and setters do nothing. CreateBuffer differs: it makes a ZGLMultiImage
// when there is none, so a wrapper can be filled without calling SetImageObject first. m_bOwnImage
// decides whether the wrapper deletes the object when it is replaced or when the wrapper is
// destroyed.
S_IMPLEMENT_FORWARDING_CLASS(ZGLImage, "ZorvikGL::ZGLImage", ZGLImageObject, ForwardImage)

ZGLImage::~ZGLImage() { SetImageObject(nullptr, false); }

// With owned true the wrapper takes over deletion; with false the caller must keep the object
// alive while it is set here. Passing null drops the current object, as the destructor does.
void ZGLImage::SetImageObject(ZGLImageObject* image, bool owned) {
  // Setting the same object again must not delete it, as it is about to be stored. Such a call
  // changes ownership alone: passing the current pointer with false hands deletion back to the
  // caller.
  if (m_bOwnImage && m_pImage != image) {
    delete m_pImage;
  }
  m_pImage = image;
  m_bOwnImage = owned;
}

unsigned ZGLImage::GetFrameCount() { return m_pImage != nullptr ? m_pImage->GetFrameCount() : 0; }

unsigned ZGLImage::GetSequenceLength() { return m_pImage != nullptr ? m_pImage->GetSequenceLength() : 0; }

unsigned ZGLImage::GetSequenceTable(int* table, unsigned count) {
  return m_pImage != nullptr ? m_pImage->GetSequenceTable(table, count) : 0;
}

int64_t ZGLImage::GetTotalTime() { return m_pImage != nullptr ? m_pImage->GetTotalTime() : 0; }

// The 0 given without an image is also a valid frame index, so it does not show that a frame
// exists; GetFrameCount does.
int ZGLImage::FrameFromMilliSec(int64_t ms) { return m_pImage != nullptr ? m_pImage->FrameFromMilliSec(ms) : 0; }

int ZGLImage::SelectFrame(unsigned frame, int half) {
  return m_pImage != nullptr ? m_pImage->SelectFrame(frame, half) : 1;
}

int ZGLImage::GetSelectedFrame(int* half) {
  if (m_pImage != nullptr) {
    return m_pImage->GetSelectedFrame(half);
  }
  // The output is optional, but when given it is set even without an image, so the caller does not
  // read an uninitialised value.
  if (half != nullptr) {
    *half = -1;
  }
  return -1;
}

int ZGLImage::GetImageInfo(ZGLImageInfo* info) { return m_pImage != nullptr ? m_pImage->GetImageInfo(info) : 1; }

unsigned ZGLImage::GetPaletteTable(uint32_t* table, unsigned count) {
  return m_pImage != nullptr ? m_pImage->GetPaletteTable(table, count) : 0;
}

// The wrapper keeps no record of the lock. UnlockBuffer goes to whatever object is set at that
// time, so the object must not be replaced between the two calls.
uint8_t* ZGLImage::LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect) {
  return m_pImage != nullptr ? m_pImage->LockBuffer(info, lockFlags, rect) : nullptr;
}

int ZGLImage::FlushBuffer(uint32_t lockFlags) { return m_pImage != nullptr ? m_pImage->FlushBuffer(lockFlags) : 1; }

int ZGLImage::UnlockBuffer(uint32_t lockFlags) { return m_pImage != nullptr ? m_pImage->UnlockBuffer(lockFlags) : 1; }

int ZGLImage::ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) {
  return m_pImage != nullptr ? m_pImage->ReadFrameBuffer(info, pixels, frame, half) : 1;
}

ZGLImageObject* ZGLImage::NewReference(const ZGLImageRect* rect, int frame, int half) {
  return m_pImage != nullptr ? m_pImage->NewReference(rect, frame, half) : nullptr;
}

int ZGLImage::NormalizeToTexture(uint32_t bufferFlags) {
  return m_pImage != nullptr ? m_pImage->NormalizeToTexture(bufferFlags) : 1;
}

int ZGLImage::NormalizeToMipmapTexture(uint32_t bufferFlags) {
  return m_pImage != nullptr ? m_pImage->NormalizeToMipmapTexture(bufferFlags) : 1;
}

int ZGLImage::NormalizeToRenderTarget(uint32_t bufferFlags) {
  return m_pImage != nullptr ? m_pImage->NormalizeToRenderTarget(bufferFlags) : 1;
}

int ZGLImage::DenormalizeForTexture(uint32_t bufferFlags) {
  return m_pImage != nullptr ? m_pImage->DenormalizeForTexture(bufferFlags) : 1;
}

int ZGLImage::CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount, int64_t durationMs) {
  // An object already set is reused, even a borrowed one, whose buffer is then the one being
  // created. A new ZGLMultiImage is owned by the wrapper and stays set if its CreateBuffer fails.
  if (m_pImage == nullptr) {
    SetImageObject(new ZGLMultiImage, true);
  }
  return m_pImage->CreateBuffer(info, bufferFlags, frameCount, durationMs);
}

// The wrapped object itself stays set, so a later CreateBuffer goes to the same object.
void ZGLImage::ReleaseBuffer() {
  if (m_pImage != nullptr) {
    m_pImage->ReleaseBuffer();
  }
}

uint64_t ZGLImage::GetBufferFlags() { return m_pImage != nullptr ? m_pImage->GetBufferFlags() : 0; }

unsigned ZGLImage::SetPaletteTable(const uint32_t* table, unsigned count) {
  return m_pImage != nullptr ? m_pImage->SetPaletteTable(table, count) : 0;
}

// Without an image the table is dropped, not kept for later, so the image must be set or created
// first. The same holds for the origin and duration setters below.
void ZGLImage::SetSequenceTable(const int* table, unsigned count) {
  if (m_pImage != nullptr) {
    m_pImage->SetSequenceTable(table, count);
  }
}

void ZGLImage::SetImageOrigin(int x, int y) {
  if (m_pImage != nullptr) {
    m_pImage->SetImageOrigin(x, y);
  }
}

void ZGLImage::SetAnimationDuration(int ms) {
  if (m_pImage != nullptr) {
    m_pImage->SetAnimationDuration(ms);
  }
}

int ZGLImage::NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) {
  return m_pImage != nullptr ? m_pImage->NormalizeFormat(format, depth, flags, maxWidth, maxHeight) : 1;
}

ZGLImageObject* ZGLImage::NewAnimationReference(ZGLImageRect* regions, unsigned count) {
  return m_pImage != nullptr ? m_pImage->NewAnimationReference(regions, count) : nullptr;
}

int ZGLImage::GetReferenceOffset(ZGLImageRect* out, int frame) {
  return m_pImage != nullptr ? m_pImage->GetReferenceOffset(out, frame) : 1;
}

// Without an image the base class supplies the answer. The qualified name is needed because a
// plain virtual call would come back to this method and recurse without end.
ZGLImageObject* ZGLImage::GetReferenceRegion(ZGLImageRect* out, int frame) {
  return m_pImage != nullptr ? m_pImage->GetReferenceRegion(out, frame) : ZGLImageObject::GetReferenceRegion(out, frame);
}

int ZGLImage::ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) {
  return m_pImage != nullptr ? m_pImage->ReferImage(frame, source, rect) : 1;
}

ZGLImageBufferInterface* ZGLImage::FindBufferInterface(int kind, ZGLImageRect* region, bool thisLevelOnly) {
  return m_pImage != nullptr ? m_pImage->FindBufferInterface(kind, region, thisLevelOnly) : nullptr;
}

// False can also mean that no image is set, in which case the interface was not passed to
// anything.
bool ZGLImage::AttachBufferInterface(ZGLImageBufferInterface* iface, bool atRoot) {
  return m_pImage != nullptr && m_pImage->AttachBufferInterface(iface, atRoot);
}

bool ZGLImage::DetachBufferInterface(ZGLImageBufferInterface* iface) {
  return m_pImage != nullptr && m_pImage->DetachBufferInterface(iface);
}

int ZGLImage::NotifyBufferUpdate(const ZGLImageRect* rect) {
  return m_pImage != nullptr ? m_pImage->NotifyBufferUpdate(rect) : 1;
}

void ZGLImage::FlushImageObject() {
  if (m_pImage != nullptr) {
    m_pImage->FlushImageObject();
  }
}

int ZGLImage::SyncBufferInterface(int kind) { return m_pImage != nullptr ? m_pImage->SyncBufferInterface(kind) : 1; }

int ZGLImage::ReleaseBufferInterface(int kind) {
  return m_pImage != nullptr ? m_pImage->ReleaseBufferInterface(kind) : 1;
}

int ZGLImage::ReleaseAllBufferInterfaces() {
  return m_pImage != nullptr ? m_pImage->ReleaseAllBufferInterfaces() : 1;
}

int ZGLImage::InvalidateBufferInterfaces(int value) {
  return m_pImage != nullptr ? m_pImage->InvalidateBufferInterfaces(value) : 1;
}

// Ownership does not move to the caller. The pointer to an owned object dangles once
// SetImageObject replaces it or the wrapper is destroyed.
ZGLImageObject* ZGLImage::GetImageObject() { return m_pImage; }

ZGLImageBuffer* ZGLImage::GetImageBuffer() { return m_pImage != nullptr ? m_pImage->GetImageBuffer() : nullptr; }

}  // namespace ZorvikGL

// ZorvikGL::ZGLImageBufferInterface: a native counterpart of an image buffer
// (system-memory copy, DIB section, texture, back link to an image object),
// hung in the record's interface chain under a kind number.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

struct ZGLImageBuffer;
class ZGLImageObject;

// Kind numbers of the counterparts.
inline constexpr int interfaceKindNoShadeMaterial = 3;
inline constexpr int interfaceKindImageObject = 4;
inline constexpr int interfaceKindSystemMemory = 16;
inline constexpr int interfaceKindDIBitmap = 256;
inline constexpr int interfaceKindOpenGLTexture = 0x1000000;

// The record owns the interfaces of its chain: releasing the record's last
// reference detaches each one under SSystem::g_csmutexGlobal and deletes it
// outside the lock. Links are read and changed only under that lock; the
// operations below are called outside it.
class ZORVIK_API ZGLImageBufferInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageBufferInterface, VKLObject)

 public:
  explicit ZGLImageBufferInterface(int kind = 0) : m_nKind(kind) {}
  ~ZGLImageBufferInterface() override;
  ZGLImageBufferInterface(const ZGLImageBufferInterface&) = delete;
  ZGLImageBufferInterface& operator=(const ZGLImageBufferInterface&) = delete;

  // The record's pixels changed in some way: InvalidateRect (record, null).
  virtual int Invalidate(ZGLImageBuffer* record, int value);
  // The native copy is stale in rect (null: all of it).
  virtual int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) = 0;
  // Brings the native copy up to date from the record.
  virtual int UpdateFromImageBuffer(ZGLImageBuffer* record) = 0;
  // Copies the native contents back into the record.
  virtual int UpdateToImageBuffer(ZGLImageBuffer* record, int value) = 0;
  // The whole native copy is stale.
  virtual int InvalidateAll() = 0;
  // Whether a rebuild of the record's layout deletes this interface.
  virtual bool DropOnRebuild(ZGLImageBuffer* record);
  // Whether this interface belongs to image (deleted with it).
  virtual bool RefersToImage(ZGLImageObject* image);

  ZGLImageBufferInterface* m_pNextInterface = nullptr;  // next of the chain
  int m_nKind;                                           // kind number of the counterpart
  intptr_t m_nExtra = 0;                                 // set to 0 by the image core
};

// Chain edits of the image core, each under SSystem::g_csmutexGlobal.
// Unlinks iface from record's own chain without deleting it; false when it
// is not there.
bool UnlinkImageBufferInterface(ZGLImageBuffer* record, ZGLImageBufferInterface* iface);
// Unlinks the first interface of the kind from record's own chain and
// returns it (the caller deletes it), or null.
ZGLImageBufferInterface* UnlinkImageBufferInterfaceOfKind(ZGLImageBuffer* record, int kind);
// Deletes every interface of record's own chain for which test (called
// outside the lock) answers true.
void DeleteImageBufferInterfacesIf(ZGLImageBuffer* record, bool (*test)(ZGLImageBufferInterface*, void*),
                                   void* context);

}  // namespace ZorvikGL

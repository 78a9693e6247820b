// ZorvikGL::ZGLResourceManager: a named table of owned resource objects,
// sorted by id (ordinal, case-sensitive), answering the resource producer's
// lookup. It takes no lock: callers serialise (the skin manager wraps it in
// a lock of its own).
#pragma once

#include "common/system/s_str_sort_array.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikglx/sprite/zglx_resource_producer.h"

namespace ZorvikGL {

class ZGLAudioPlayer;
class ZGLImageObject;

class ZORVIK_API ZGLResourceManager : public ZGLObject, public ZGLResourceProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLResourceManager, ZGLObject, ZGLResourceProducer)

 public:
  using ZGLObject::operator new;
  using ZGLObject::operator delete;

  ZGLResourceManager() = default;
  ZGLResourceManager(const ZGLResourceManager&) = delete;
  ZGLResourceManager& operator=(const ZGLResourceManager&) = delete;
  // Deletes every resource.
  ~ZGLResourceManager() override;

  // Takes object over under id, deleting one the id held before. 0.
  virtual int SetResource(const char16_t* id, SSystem::SObject* object);
  // Deletes the resource of id, if any. 0.
  virtual int RemoveResource(const char16_t* id);
  virtual void RemoveAllResources();
  // Deletes every resource that no weak reference points at any more
  // (what sprites still show stays).
  virtual void CleanupResource();
  // The resource of id when it is an image object (an audio player), else null.
  virtual ZGLImageObject* GetImage(const char16_t* id);
  virtual ZGLAudioPlayer* GetAudioPlayer(const char16_t* id);

  SSystem::SObject* GetResource(const char16_t* id) override;
  // The run-time class questions of both bases.
  const char* GetClassName() const override;
  unsigned GetResourceCount() const { return m_tableResources.GetLength(); }

 protected:
  SSystem::SStrSortObjectArray<SSystem::SObject> m_tableResources;
};

}  // namespace ZorvikGL

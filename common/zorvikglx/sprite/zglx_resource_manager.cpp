// ZorvikGL::ZGLResourceManager.
#include "common/zorvikglx/sprite/zglx_resource_manager.h"

#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// The manager is two objects' worth of bases: it is created and handed out
// as its ZGLObject part.
VKLObject* zglNewResourceManager() { return static_cast<ZGLObject*>(new ZGLResourceManager); }
ZGL_IMPLEMENT_CLASS_OF(ZGLResourceManager, zglNewResourceManager)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLResourceManager, "ZorvikGL::ZGLResourceManager", &ZGLObject::m_RuntimeClass,
                               ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLResourceManager", &zglNewResourceManager,
                                                                &ZGLResourceManager::m_RuntimeClass))

const char* ZGLResourceManager::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

// Inside a destructor the virtual call runs this class's version even for a derived object, whose
// own part is already gone. A subclass with more to release does so in its own destructor.
ZGLResourceManager::~ZGLResourceManager() { RemoveAllResources(); }

int ZGLResourceManager::SetResource(const char16_t* id, SSystem::SObject* object) {
  unsigned position;
  const int index = m_tableResources.Search(id, position);
  if (index >= 0) {
    // held refers to the slot in the table, so assigning it swaps the object in place. Setting the
    // same object again must not reach the delete, or the table would keep a pointer to a deleted
    // object.
    SSystem::SObject*& held = m_tableResources.GetValueAt(static_cast<unsigned>(index));
    if (held != object) {
      delete held;
      held = object;
    }
    return 0;
  }
  m_tableResources.Insert(id, object);
  return 0;
}

int ZGLResourceManager::RemoveResource(const char16_t* id) {
  const int index = m_tableResources.Find(id);
  if (index >= 0) {
    m_tableResources.RemoveAt(static_cast<unsigned>(index));
  }
  return 0;
}

void ZGLResourceManager::RemoveAllResources() { m_tableResources.RemoveAll(); }

void ZGLResourceManager::CleanupResource() {
  // Runs from the last index down because RemoveAt closes the gap: with three entries, removing
  // index 1 after index 2 was checked skips nothing. Testing before the decrement ends the
  // unsigned loop after index 0. Null entries, which SetResource accepts, go too.
  for (unsigned i = m_tableResources.GetLength(); i-- > 0;) {
    SSystem::SObject* object = m_tableResources.GetValueAt(i);
    if (object == nullptr || object->GetFirstReference() == nullptr) {
      m_tableResources.RemoveAt(i);
    }
  }
}

SSystem::SObject* ZGLResourceManager::GetResource(const char16_t* id) {
  const int index = m_tableResources.Find(id);
  return index >= 0 ? m_tableResources.GetValueAt(static_cast<unsigned>(index)) : nullptr;
}

ZGLImageObject* ZGLResourceManager::GetImage(const char16_t* id) { return vkl_cast<ZGLImageObject>(GetResource(id)); }

ZGLAudioPlayer* ZGLResourceManager::GetAudioPlayer(const char16_t* id) {
  return vkl_cast<ZGLAudioPlayer>(GetResource(id));
}

}  // namespace ZorvikGL

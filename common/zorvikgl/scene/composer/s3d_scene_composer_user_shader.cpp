// ZorvikGL::S3DSceneComposer::UserShader: a document's shader asset with the
// program each render device built from it.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"

#include <algorithm>
#include <functional>

namespace ZorvikGL {

// Keeps one table entry for each build a render device made from this shader, a failed build being
// stored as a null program. GetShader answers from the table, or has the device build, links a
// NotifyContainer into it and files that container. The notification leads back through
// OnReleaseDevice to RemoveEntry, which takes the entry out again. Wherever both locks are needed,
// g_csmutexGlobal is taken before m_lock; reversing that order in one place could deadlock.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::UserShader, "ZorvikGL::S3DSceneComposer::UserShader",
                            S3DRenderDevice::ShaderDescriptor)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::UserShader::NotifyContainer,
                            "ZorvikGL::S3DSceneComposer::UserShader::NotifyContainer", VKLObject)

S3DSceneComposer::UserShader::UserShader() = default;

S3DSceneComposer::UserShader::~UserShader() {
  std::vector<Entry> entries;
  {
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    SSystem::SCriticalSection::Scope scope(m_lock);
    entries.swap(m_entries);
    // Raised once however many entries go, so the number is good for noticing a change, not for
    // counting entries.
    m_nGeneration.fetch_add(1, std::memory_order_acq_rel);
    // Unlinked here, so that no device reaches a container being freed.
    for (const Entry& entry : entries) {
      S3DRenderDevice::RemoveNotify(entry.container);
    }
  }
  // The containers are deleted after both locks are released, when neither the table nor a device
  // link leads to them.
  for (const Entry& entry : entries) {
    delete entry.container;
  }
}

// The caller must hold m_lock, and the iterator is good only until the next insert or erase.
std::vector<S3DSceneComposer::UserShader::Entry>::iterator S3DSceneComposer::UserShader::LowerBound(
    S3DRenderDevice* device) {
  // std::less gives a total order even for unrelated pointers, which the plain < operator does not
  // promise.
  return std::lower_bound(m_entries.begin(), m_entries.end(), device,
                          [](const Entry& entry, S3DRenderDevice* key) { return std::less<>()(entry.device, key); });
}

S3DCustomShader* S3DSceneComposer::UserShader::GetShader(S3DRenderDevice* device, SSystem::SString* errors,
                                                         SSystem::SString* source) {
  if (device == nullptr) {
    return nullptr;
  }
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    auto found = LowerBound(device);
    if (found != m_entries.end() && found->device == device) {
      // May be null: the entry of a failed build ends the search here too, and errors and source
      // stay untouched.
      return found->container->GetShader();
    }
  }
  S3DCustomShader* shader = device->BuildCustomShader(m_strName.GetString(), this, errors, source);
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  SSystem::SCriticalSection::Scope scope(m_lock);
  auto* container = new NotifyContainer(this, device, shader);
  device->AddNotify(container);
  // After the entries of the same device: equal keys keep their order.
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), device,
                             [](S3DRenderDevice* key, const Entry& entry) { return std::less<>()(key, entry.device); });
  // If two threads both built for one device, the later entry lands behind the earlier. Each
  // thread returns its own program, while later requests find the first entry.
  m_entries.insert(at, Entry{device, container});
  return shader;
}

void S3DSceneComposer::UserShader::RemoveEntry(S3DRenderDevice* device, const NotifyContainer* container) {
  NotifyContainer* removed = nullptr;
  {
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    SSystem::SCriticalSection::Scope scope(m_lock);
    for (auto it = LowerBound(device); it != m_entries.end() && it->device == device; ++it) {
      if (container == nullptr || it->container == container) {
        removed = it->container;
        // The erase invalidates the iterator, so the loop must end here; a second entry of the
        // device stays until its own call.
        m_entries.erase(it);
        m_nGeneration.fetch_add(1, std::memory_order_acq_rel);
        break;
      }
    }
    // Unlinked while the device cannot be walking past it.
    S3DRenderDevice::RemoveNotify(removed);
  }
  delete removed;
}

void S3DSceneComposer::UserShader::ReleaseDevice(S3DRenderDevice* device) { RemoveEntry(device, nullptr); }

unsigned S3DSceneComposer::UserShader::GetDeviceEntryCount() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return static_cast<unsigned>(m_entries.size());
}

S3DSceneComposer::UserShader::NotifyContainer::~NotifyContainer() = default;

// RemoveEntry deletes this very container, so no member may be touched after the call returns.
void S3DSceneComposer::UserShader::NotifyContainer::OnReleaseDevice(S3DRenderDevice* device) {
  // This very entry goes: with two entries of one device, the other one is
  // the next link the device is about to tell.
  m_pOwner->RemoveEntry(device, this);
}

// Nothing to do: a program is built when GetShader first asks for it.
void S3DSceneComposer::UserShader::NotifyContainer::OnCreateDevice(S3DRenderDevice*) {}

}  // namespace ZorvikGL

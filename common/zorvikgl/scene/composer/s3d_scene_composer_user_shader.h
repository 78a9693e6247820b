// ZorvikGL::S3DSceneComposer::UserShader: a shader asset of a scene
// document. It is the shader's descriptor (as read from the asset) and
// keeps, for every render device that asked for it, the program that device
// built from it, or the record that building failed there, so that a device
// is asked to build at most once. An entry goes when its device announces
// that it goes away, through a NotifyContainer linked into the device.
//
// Locking: the device table is guarded by the shader's own lock. The links
// into a device are made and broken under SSystem::g_csmutexGlobal, which
// a device also holds while it notifies; so whoever needs both takes the
// global lock first. The device builds the program without either lock:
// two threads asking at once may both build and both insert an entry (each
// valid, each removed by its own notification).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::UserShader : public S3DRenderDevice::ShaderDescriptor {
  VKL_DECLARE_RUNTIME_CLASS(UserShader, S3DRenderDevice::ShaderDescriptor)

 public:
  class NotifyContainer;

  UserShader();
  // Every remaining entry is deleted (its container unlinks from its device).
  ~UserShader() override;
  UserShader(const UserShader&) = delete;
  UserShader& operator=(const UserShader&) = delete;

  // The name under which each device registers the program.
  const SSystem::SString& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name != nullptr ? name : u""; }

  // The program device built for this shader, building it on the first
  // request from device. Null when building failed, then and on every later
  // request from that device (which is not asked again); the build log and
  // the failing source go to errors and source (each when given) on the
  // request that built.
  S3DCustomShader* GetShader(S3DRenderDevice* device, SSystem::SString* errors, SSystem::SString* source);
  // Forgets one entry of device (nothing when it has none).
  virtual void ReleaseDevice(S3DRenderDevice* device);

  // The number of device entries (for diagnostics).
  unsigned GetDeviceEntryCount();
  // Counts the entries removed so far: a holder of a program found here
  // looks it up again when this changed, since a new device may since have
  // taken a released device's address.
  uint64_t GetGeneration() const { return m_nGeneration.load(std::memory_order_acquire); }

 private:
  struct Entry {
    S3DRenderDevice* device;
    NotifyContainer* container;  // owned
  };
  // The first entry whose device is not below device.
  std::vector<Entry>::iterator LowerBound(S3DRenderDevice* device);
  // Deletes the entry of device that holds container (null: the first entry
  // of device).
  void RemoveEntry(S3DRenderDevice* device, const NotifyContainer* container);

  SSystem::SCriticalSection m_lock;
  SSystem::SString m_strName;
  std::vector<Entry> m_entries;  // sorted by device address
  std::atomic<uint64_t> m_nGeneration{0};
};

// The link of one device entry: the device's going away releases the entry.
class ZORVIK_API S3DSceneComposer::UserShader::NotifyContainer : public VKLObject, public S3DRenderDevice::Notify {
  VKL_DECLARE_RUNTIME_CLASS(NotifyContainer, VKLObject)

 public:
  NotifyContainer(UserShader* owner, S3DRenderDevice* device, S3DCustomShader* shader)
      : m_pOwner(owner), m_pDevice(device), m_pShader(shader) {}
  // The link unlinks itself (Notify's destructor).
  ~NotifyContainer() override;

  S3DRenderDevice* GetDevice() const { return m_pDevice; }
  S3DCustomShader* GetShader() const { return m_pShader; }

  void OnReleaseDevice(S3DRenderDevice* device) override;
  void OnCreateDevice(S3DRenderDevice* device) override;

 private:
  friend class UserShader;
  UserShader* m_pOwner;
  S3DRenderDevice* m_pDevice;
  S3DCustomShader* m_pShader;  // the device's; null records a failed build
};

}  // namespace ZorvikGL

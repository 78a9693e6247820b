// Palimor::PLHandedOutAddresses.
#include "common/palimor/classes/pl_handed_out_addresses.h"

#include "common/palimor/classes/pl_custom_shader_class.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_global_lock.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace Palimor {

namespace {

uint64_t AddressOf(const SSystem::SObject* object) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

}  // namespace

PLHandedOutAddresses::PLHandedOutAddresses() = default;

PLHandedOutAddresses::~PLHandedOutAddresses() {
  PLGlobalLock lock;
  m_objects.clear();
}

void PLHandedOutAddresses::Note(SSystem::SObject* object) {
  if (object == nullptr) {
    return;
  }
  PLGlobalLock lock;
  std::unique_ptr<SSystem::SSyncReference>& entry = m_objects[AddressOf(object)];
  if (entry == nullptr) {
    entry = std::make_unique<SSystem::SSyncReference>(object);
  } else if (entry->GetTarget() != object) {
    // An earlier object at the same address went; this one takes its place.
    entry->Attach(object);
  }
  if (m_objects.size() >= m_nSweepAt) {
    DropGone();
  }
}

// Sweeps when the table has doubled since the last sweep, so noting stays
// constant time on average however many objects come and go.
void PLHandedOutAddresses::DropGone() {
  for (auto at = m_objects.begin(); at != m_objects.end();) {
    at = at->second->GetTarget() == nullptr ? m_objects.erase(at) : std::next(at);
  }
  m_nSweepAt = m_objects.size() * 2 < 64 ? 64 : m_objects.size() * 2;
}

void* PLHandedOutAddresses::Find(uint64_t address, const VKLRuntimeClass* kind) const {
  if (address == 0) {
    return nullptr;
  }
  PLGlobalLock lock;
  const auto at = m_objects.find(address);
  if (at == m_objects.end()) {
    return nullptr;
  }
  SSystem::SObject* object = at->second->GetTarget();
  return AddressOf(object) == address ? object->DynamicCast(kind) : nullptr;
}

size_t PLHandedOutAddresses::GetCount() const {
  PLGlobalLock lock;
  return m_objects.size();
}

namespace {

PLHandedOutAddresses* ImagesOf(PLContext* context) {
  auto* type = context != nullptr ? vkl_cast<PLImageClass>(context->FindClass(u"Image")) : nullptr;
  return type != nullptr ? &type->GetHandedOutImages() : nullptr;
}

PLHandedOutAddresses* ShadersOf(PLContext* context) {
  auto* type = context != nullptr ? vkl_cast<PLCustomShaderClass>(context->FindClass(u"CustomShader")) : nullptr;
  return type != nullptr ? &type->GetHandedOutShaders() : nullptr;
}

}  // namespace

void NoteHandedOutAddress(PLContext* context, SSystem::SObject* engine) {
  if (engine == nullptr) {
    return;
  }
  PLHandedOutAddresses* addresses = nullptr;
  if (vkl_cast<ZorvikGL::ZGLImageObject>(engine) != nullptr) {
    addresses = ImagesOf(context);
  } else if (vkl_cast<ZorvikGL::S3DCustomShader>(engine) != nullptr) {
    addresses = ShadersOf(context);
  }
  if (addresses != nullptr) {
    addresses->Note(engine);
  }
}

ZorvikGL::ZGLImageObject* FindHandedOutImage(PLContext* context, uint64_t address) {
  PLHandedOutAddresses* addresses = ImagesOf(context);
  return addresses != nullptr ? static_cast<ZorvikGL::ZGLImageObject*>(
                                    addresses->Find(address, &ZorvikGL::ZGLImageObject::m_RuntimeClass))
                              : nullptr;
}

ZorvikGL::S3DCustomShader* FindHandedOutShader(PLContext* context, uint64_t address) {
  PLHandedOutAddresses* addresses = ShadersOf(context);
  return addresses != nullptr ? static_cast<ZorvikGL::S3DCustomShader*>(
                                    addresses->Find(address, &ZorvikGL::S3DCustomShader::m_RuntimeClass))
                              : nullptr;
}

}  // namespace Palimor

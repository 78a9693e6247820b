// Palimor::PLHandedOutAddresses: the engine objects whose addresses the
// scripts of one machine were given, by "getNativePointer" or by a member
// that writes an engine address back into script memory. Script records
// that carry such an address as an integer ("EnvMappingParam.pImage",
// "OptionalContextSet.pShader", texture uniforms) name an engine object
// only when the integer equals the address of one of these that is still
// alive: the lookup compares addresses and never reads through the integer,
// so a forged or stale number names nothing.
//
// The objects are held weakly (a reference clears when its object dies).
// Every operation runs under SSystem::g_csmutexGlobal, which also guards
// the weak references against an engine thread deleting their objects.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/system/vkl_object.h"
#include "common/system/zorvik_api.h"

namespace SSystem {
class SObject;
class SSyncReference;
}  // namespace SSystem

namespace ZorvikGL {
class S3DCustomShader;
class ZGLImageObject;
}  // namespace ZorvikGL

namespace Palimor {

class PLContext;

class ZORVIK_API PLHandedOutAddresses {
 public:
  PLHandedOutAddresses();
  ~PLHandedOutAddresses();
  PLHandedOutAddresses(const PLHandedOutAddresses&) = delete;
  PLHandedOutAddresses& operator=(const PLHandedOutAddresses&) = delete;

  // Notes object (null: nothing); entries whose objects are gone are
  // dropped now and then.
  void Note(SSystem::SObject* object);
  // The live object noted at address, cast (under the lock) to kind; null
  // when none is, or it is of another kind (0 names nothing).
  void* Find(uint64_t address, const VKLRuntimeClass* kind) const;
  // How many entries are kept (live or not yet dropped).
  size_t GetCount() const;

 private:
  void DropGone();

  std::unordered_map<uint64_t, std::unique_ptr<SSystem::SSyncReference>> m_objects;
  size_t m_nSweepAt = 64;
};

// Notes engine (any engine object a script is given the address of) with
// the machine's class of its kind: images with "Image", custom shaders with
// "CustomShader"; other objects are not noted.
ZORVIK_API void NoteHandedOutAddress(PLContext* context, SSystem::SObject* engine);
// The live image (shader) noted for the context's machine at address, or
// null.
ZORVIK_API ZorvikGL::ZGLImageObject* FindHandedOutImage(PLContext* context, uint64_t address);
ZORVIK_API ZorvikGL::S3DCustomShader* FindHandedOutShader(PLContext* context, uint64_t address);

}  // namespace Palimor

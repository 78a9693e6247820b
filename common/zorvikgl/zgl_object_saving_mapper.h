// ZorvikGL::ZGLObjectSavingMapper: names the objects that a saved file only
// refers to (does not own), and finds them again by name on loading. An
// application implements it while it saves or loads and stores it in the
// calling thread's named storage under "ZGLObjectSavingMapper", where the
// writers and readers of objects look it up.
#pragma once

#include "common/system/s_object.h"

namespace SSystem {
class SFileInterface;
class SString;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLObject;

class ZORVIK_API ZGLObjectSavingMapper : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLObjectSavingMapper, SSystem::SObject)

 public:
  // The name under which object is written; empty when it has none.
  virtual SSystem::SString GetObjectName(SSystem::SObject* object) = 0;
  // The object known under name, or null; the mapper keeps ownership.
  virtual SSystem::SObject* FindObject(const char16_t* name) = 0;

  // The mapper stored in the calling thread's storage, or null.
  static ZGLObjectSavingMapper* GetCurrentMapper();

  // A reference record: u32 count of UTF-16 units, then the units (0 for a
  // null object or one that has no name). 1 when a non-null object has no
  // name, else 0 (short writes are not reported).
  int WriteObjectReference(SSystem::SFileInterface* file, SSystem::SObject* object);
  // The engine object a reference record names (not owned by the caller),
  // or null.
  ZGLObject* ReadObjectReference(SSystem::SFileInterface* file);
};

}  // namespace ZorvikGL

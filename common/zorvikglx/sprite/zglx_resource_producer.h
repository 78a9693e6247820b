// ZorvikGL::ZGLResourceProducer: what sprites and forms ask for a resource
// (an image, a sound, any engine object) by its text id. The object stays
// the producer's.
#pragma once

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZORVIK_API ZGLResourceProducer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLResourceProducer, SSystem::SObject)

 public:
  // The resource of id, or null.
  virtual SSystem::SObject* GetResource(const char16_t* id) = 0;
};

}  // namespace ZorvikGL

// ZorvikGL::ZGLResourceProducer.
#include "common/zorvikglx/sprite/zglx_resource_producer.h"

namespace ZorvikGL {

// Gives the abstract resource lookup its run-time class record, under SObject.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLResourceProducer, "ZorvikGL::ZGLResourceProducer", SSystem::SObject)

}  // namespace ZorvikGL

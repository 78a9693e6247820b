// QYSZorvik2::Object: defaults of the memory operations.
#include "common/script_vm/qys_object.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(Object, "QYSZorvik2::Object", SSystem::SObject)

bool Object::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK&) { return false; }

void* Object::GetSubBuffer(int) { return nullptr; }

}  // namespace QYSZorvik2

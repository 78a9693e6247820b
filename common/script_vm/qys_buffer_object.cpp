// The buffer-carrying objects and their script constructors.
#include "common/script_vm/qys_buffer_object.h"

#include "common/script_vm/qys_processor.h"

namespace QYSZorvik2 {

// Gives the three buffer-carrying objects their class records, names and script constructors, and
// describes a buffer as a memory block. BufferCarrier::GetMemoryBlock hands its buffer part to
// DescribeBufferBlock, so all three report their memory by the same rule.
VKL_IMPLEMENT_RUNTIME_CLASS(BufferObject, "QYSZorvik2::BufferObject", Object)
VKL_IMPLEMENT_RUNTIME_CLASS(DualBufferObject, "QYSZorvik2::DualBufferObject", Object)
VKL_IMPLEMENT_RUNTIME_CLASS(HeapBufferObject, "HeapBufferObject", Object)

void DescribeBufferBlock(const Buffer& buffer, QYSZorvik2Processor::MEMORY_BLOCK& block) {
  // Only base, size and pointer are written here; idBlock and limitWord keep what the caller put
  // there.
  block.offsetBase = buffer.base;
  block.sizeBlock = buffer.data ? buffer.length : 0;
  block.ptrData = buffer.data;
}

const char* BufferObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* BufferObject::GetScriptClassName() { return u"SSystem::Buffer"; }

const char* DualBufferObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

// ContextShell::LookUpCodeBlock takes index 0 of a code block's object as its native entry table,
// so for such an object shadow0 is what the dispatch gets.
void* DualBufferObject::GetSubBuffer(int index) {
  return index == 0 ? shadow0 : index == 1 ? shadow1 : nullptr;
}

const char16_t* DualBufferObject::GetScriptClassName() { return u"SSystem::DualBuffer"; }

const char* HeapBufferObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* HeapBufferObject::GetScriptClassName() { return u"SSystem::HeapBuffer"; }

}  // namespace QYSZorvik2

QYSZorvik2::Object* qys_new_object_SSystem_Buffer() { return new QYSZorvik2::BufferObject; }

QYSZorvik2::Object* qys_new_object_SSystem_DualBuffer() {
  return new QYSZorvik2::DualBufferObject;
}

QYSZorvik2::Object* qys_new_object_SSystem_HeapBuffer() {
  return new QYSZorvik2::HeapBufferObject;
}

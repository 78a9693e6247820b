// The objects that carry a buffer: QYSZorvik2::BufferObject,
// QYSZorvik2::DualBufferObject and QYSZorvik2::HeapBufferObject, and their
// script constructors.
//
// Each is an Object with the buffer as its second part. Class questions
// about the object chain answer with the object, those about the buffer
// chain with the buffer part; deleting through the buffer part deletes the
// whole object, and the class reached through it is the object's.
#pragma once

#include "common/script_vm/qys_buffer.h"
#include "common/script_vm/qys_heap_buffer.h"
#include "common/script_vm/qys_object.h"

namespace QYSZorvik2 {

// The block of a buffer's memory: base, length and data (length 0 while data
// is null, so a buffer whose allocation failed addresses nothing).
ZORVIK_API void DescribeBufferBlock(const Buffer& buffer, QYSZorvik2Processor::MEMORY_BLOCK& block);

// What the three share: the object's memory is the buffer part's, and its
// saved record is the buffer part's record.
template <class Part>
class BufferCarrier : public Object, public Part {
 public:
  using Object::operator new;
  using Object::operator delete;

  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override {
    DescribeBufferBlock(*this, block);
    return true;
  }
  int SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) override {
    return Part::Write(file);
  }
  int LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) override {
    return Part::Read(file);
  }
};

class ZORVIK_API BufferObject : public BufferCarrier<Buffer> {
  VKL_DECLARE_RUNTIME_CLASS(BufferObject, Object, Buffer)

 public:
  BufferObject() = default;
  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;
};

class ZORVIK_API DualBufferObject : public BufferCarrier<DualBuffer> {
  VKL_DECLARE_RUNTIME_CLASS(DualBufferObject, Object, DualBuffer)

 public:
  DualBufferObject() = default;
  const char* GetClassName() const override;
  // 0: shadow0, 1: shadow1, else null.
  void* GetSubBuffer(int index) override;
  const char16_t* GetScriptClassName() override;
};

// Its memory block is the whole arena.
class ZORVIK_API HeapBufferObject : public BufferCarrier<HeapBuffer> {
  VKL_DECLARE_RUNTIME_CLASS(HeapBufferObject, Object, HeapBuffer)

 public:
  HeapBufferObject() = default;
  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;
};

}  // namespace QYSZorvik2

// Script constructors: a new, empty object that no heap holds yet.
extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Buffer();
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_DualBuffer();
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_HeapBuffer();
}

// QYSZorvik2::Object: the base of everything a script holds by handle. This
// is the part the processor uses (the handle and the object's memory); the
// object heaps, saving and loading complete it.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace QYSZorvik2Processor {
struct MEMORY_BLOCK;
}

namespace QYSZorvik2 {

class ZORVIK_API Object : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Object, SSystem::SObject)

 public:
  Object() = default;

  // Describes the object's addressable memory: fills offsetBase, sizeBlock
  // and ptrData (the machine sets idBlock). False when it has none (the
  // default).
  virtual bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block);
  // Host pointer of an auxiliary buffer; null by default. A code object's
  // buffer 0 is its native entry table.
  virtual void* GetSubBuffer(int index);

  // 0 while the object is in no heap; else (heap id << 24) | slot.
  uint32_t handle = 0;
};

}  // namespace QYSZorvik2

// QYSZorvik2::Object: the base of everything a script holds by handle:
// buffers, references, heap arenas, modules, threads, nested machines and the
// wrappers of engine objects.
//
// An object enters an object heap through its machine, which sets its handle
// and from then on owns it: the heap deletes it (after OnRelease) when the
// script deletes it, when the heap is cleared and when the machine ends.
// Machine state is saved in two passes over the objects (PrepareSave, then
// SaveObject or SaveObjectState) and loaded in three (LoadObject or
// LoadObjectState, ResolveAfterLoad, NotifyAfterLoad); every object is
// re-created by its script class name.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace SSystem {
class SFileInterface;
}

namespace QYSZorvik2Processor {
struct MEMORY_BLOCK;
class Context;
}  // namespace QYSZorvik2Processor

namespace QYSZorvik2 {

class StandardVM;

class ZORVIK_API Object : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Object, SSystem::SObject)

 public:
  using Context = QYSZorvik2Processor::Context;

  Object() = default;

  // Describes the object's addressable memory: fills offsetBase, sizeBlock
  // and ptrData (the machine sets idBlock). False when it has none (the
  // default).
  virtual bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block);
  // Host pointer of an auxiliary buffer; null by default. A code object's
  // buffer 0 is its native entry table.
  virtual void* GetSubBuffer(int index);
  // The script class name under which the object is saved and re-created
  // ("SSystem::Buffer"); every concrete class has one.
  virtual const char16_t* GetScriptClassName() = 0;
  // Called before the machine deletes the object and when a heap is
  // cleared. Does nothing by default.
  virtual void OnRelease(StandardVM* machine, Context* context);

  // Saving and loading: 0 on success. The state forms default to the plain
  // ones; the plain ones, the preparation and both passes after loading do
  // nothing and succeed. context is the machine's main thread context or
  // null; the file's streams carry the record.
  virtual int PrepareSave(StandardVM* machine, Context* context);
  virtual int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context);
  virtual int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                              Context* context);
  virtual int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context);
  virtual int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                              Context* context);
  // After a whole heap was loaded: links to other objects by handle.
  virtual int ResolveAfterLoad(StandardVM* machine, Context* context);
  virtual int NotifyAfterLoad(StandardVM* machine, Context* context);

  // 0 while the object is in no heap; else (heap id << 24) | slot.
  uint32_t handle = 0;
};

}  // namespace QYSZorvik2

// QYSZorvik2::ObjectHeap: the table behind one heap id (7, 8 or 9) that
// hands out handles to machine objects, owns them, and saves and loads them
// all as one record.
//
// A handle is (id << 24) | slot; lookup is an index into the slot array (the
// machine reads it directly). Registration is amortised constant: the array
// doubles at three-quarters occupancy (to 16 from empty) and the search for a
// free slot starts at hint, the slot after the last one given out. No slot
// beyond kMaxScriptHeapSlots is ever handed out: a full heap refuses.
//
// Heap record (little-endian): u32 header size (12; a reader skips what a
// larger one adds), u32 count, u32 hint, u32 number of slots; then per slot
// the u32 index of the object's class in the machine's constructor-name
// table followed by the object's record, or 0xFFFFFFFF for an empty slot.
//
// The heap takes no lock: the machine calls it under its own lock, and
// changes the slot array only under the machine-wide stop.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_array.h"

namespace QYSZorvik2 {

class ZORVIK_API ObjectHeap : public Object, public SSystem::SObjectArray<Object> {
  VKL_DECLARE_RUNTIME_CLASS(ObjectHeap, Object)

 public:
  // What Register and RegisterAt return when the object got no slot.
  static constexpr uint32_t NO_SLOT = 0xFFFFFFFF;
  // The header size a record is written with.
  static constexpr uint32_t RECORD_HEADER_SIZE = 12;

  explicit ObjectHeap(uint32_t heapId) : id(heapId) {}
  // Deletes every object left (without OnRelease).
  ~ObjectHeap() override = default;

  // "ObjectHeap".
  const char16_t* GetScriptClassName() override;
  // Registers every object's class name with the machine and prepares it; 1
  // when any preparation failed.
  int PrepareSave(StandardVM* machine, Context* context) override;
  // The same pass over every object, in slot order; 1 when any failed.
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;
  // The heap record with each object's SaveObject / SaveObjectState. Writing
  // goes on after a failure; 1 when anything failed.
  virtual int SaveHeap(SSystem::SFileInterface* file, StandardVM* machine, Context* context);
  virtual int SaveHeapState(SSystem::SFileInterface* file, StandardVM* machine, Context* context);
  // Clears the heap, then reads a record, making each object with the
  // machine's NewObjectByIndex and loading it. Counts are checked against
  // the cap and what the file holds before anything is allocated. A class
  // index that yields no object leaves its slot empty; a record that ends
  // inside the slot list keeps the objects made so far. 1 when anything
  // failed.
  virtual int LoadHeap(SSystem::SFileInterface* file, StandardVM* machine, Context* context);
  virtual int LoadHeapState(SSystem::SFileInterface* file, StandardVM* machine, Context* context);

  // Puts the object into a free slot and sets its handle; the slot, or
  // NO_SLOT when the heap is full (the handle then stays 0).
  uint32_t Register(Object* object);
  // Puts the object into the given slot (lengthening the array to reach
  // it) and sets its handle; a slot that holds another object falls back to
  // Register. count and hint stay. NO_SLOT for a slot beyond the cap.
  uint32_t RegisterAt(uint32_t slot, Object* object);
  // Empties the slot and returns what it held (the caller releases and
  // deletes it); count drops and hint moves down to the slot.
  Object* Remove(uint32_t slot);
  // OnRelease on every object in slot order, then deletes them all and
  // empties the array.
  void Clear(StandardVM* machine, Context* context);

  uint32_t count = 0;  // objects in the slots
  uint32_t hint = 0;   // where the next free-slot search starts
  const uint32_t id;

 private:
  int SaveRecord(SSystem::SFileInterface* file, StandardVM* machine, Context* context, bool state);
  int LoadRecord(SSystem::SFileInterface* file, StandardVM* machine, Context* context, bool state);
  uint32_t FindFreeSlot(uint32_t start);
  void Place(uint32_t slot, Object* object);
};

}  // namespace QYSZorvik2

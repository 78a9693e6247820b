// QYSZorvik2::ObjectHeap.
#include "common/script_vm/qys_object_heap.h"

#include <algorithm>

#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

// Hands out slots for objects, keeps count and hint in step with them, and writes or rebuilds the
// whole table as one record. Register and LoadRecord put objects in through Place, which ties the
// handle to the slot. Saving needs PrepareSave first, because SaveRecord looks up the class names
// registered there; after loading come ResolveAfterLoad and NotifyAfterLoad.
VKL_IMPLEMENT_RUNTIME_CLASS(ObjectHeap, "QYSZorvik2::ObjectHeap", Object)

namespace {

constexpr uint32_t kHeapEmptySlot = 0xFFFFFFFF;
constexpr uint32_t kHeapFirstLength = 16;
constexpr uint32_t kHeapSlotMask = 0xFFFFFF;

}  // namespace

const char16_t* ObjectHeap::GetScriptClassName() { return u"ObjectHeap"; }

void ObjectHeap::Place(uint32_t slot, Object* object) {
  m_pArray[slot] = object;
  // The shift binds tighter than the or: heap 7, slot 5 gives 0x07000005.
  object->handle = id << 24 | (slot & kHeapSlotMask);
}

// Searches from start to the end, then wraps round to the slots before it. start must not exceed
// the length, or the second loop would index past the array; Register ensures this.
uint32_t ObjectHeap::FindFreeSlot(uint32_t start) {
  const uint32_t length = GetLength();
  for (uint32_t slot = start; slot < length; ++slot) {
    if (!m_pArray[slot]) {
      return slot;
    }
  }
  for (uint32_t slot = 0; slot < start; ++slot) {
    if (!m_pArray[slot]) {
      return slot;
    }
  }
  // A full array need not have been doubled, since objects placed by RegisterAt are not in count.
  // It then grows by a single slot, up to the cap.
  if (length >= SSystem::kMaxScriptHeapSlots) {
    return NO_SLOT;
  }
  SetLength(length + 1);
  return length;
}

uint32_t ObjectHeap::Register(Object* object) {
  uint32_t length = GetLength();
  uint32_t start = hint;
  // The product is taken in 64 bits so it cannot wrap. With 16 slots the array doubles once count
  // reaches 12; with none, 0 >= 0 holds and the first 16 are made. At the cap grown equals length
  // and the search simply goes on.
  if (count >= uint64_t{length} * 3 / 4) {
    const uint32_t grown =
        length == 0 ? kHeapFirstLength : std::min(length * 2, SSystem::kMaxScriptHeapSlots);
    if (grown > length) {
      SetLength(grown);
      length = grown;
      start = hint = count;
    }
  }
  // hint can lie past the end, after the last slot was given out or when LoadRecord took it from a
  // file.
  if (start >= length) {
    start = hint = 0;
  }
  const uint32_t slot = FindFreeSlot(start);
  if (slot == NO_SLOT) {
    return NO_SLOT;
  }
  Place(slot, object);
  hint = slot + 1;
  ++count;
  return slot;
}

uint32_t ObjectHeap::RegisterAt(uint32_t slot, Object* object) {
  if (slot >= SSystem::kMaxScriptHeapSlots) {
    return NO_SLOT;
  }
  if (slot >= GetLength()) {
    SetLength(slot + 1);
  }
  // Placing an object again where it already sits changes nothing; without this test it would fall
  // through to Register and occupy two slots.
  if (m_pArray[slot] == object) {
    return slot;
  }
  if (m_pArray[slot]) {
    return Register(object);
  }
  Place(slot, object);
  return slot;
}

Object* ObjectHeap::Remove(uint32_t slot) {
  if (slot >= GetLength() || !m_pArray[slot]) {
    return nullptr;
  }
  Object* object = m_pArray[slot];
  m_pArray[slot] = nullptr;
  --count;
  // hint only moves down here, so the freed slot is found by the next search: with hint 9,
  // removing slot 4 makes it 4.
  hint = std::min(hint, slot);
  return object;
}

void ObjectHeap::Clear(StandardVM* machine, Context* context) {
  // All OnRelease calls finish before RemoveAll deletes anything, so an object being released can
  // still reach the others.
  for (Object* object : *this) {
    if (object) {
      object->OnRelease(machine, context);
    }
  }
  RemoveAll();
  count = hint = 0;
}

int ObjectHeap::PrepareSave(StandardVM* machine, Context* context) {
  int result = 0;
  for (Object* object : *this) {
    if (!object) {
      continue;
    }
    if (machine) {
      machine->AddConstructorName(object->GetScriptClassName());
    }
    // The comparison comes before the |=, and nothing short-circuits on result, so later objects
    // are still prepared after a failure.
    result |= object->PrepareSave(machine, context) != 0;
  }
  return result;
}

int ObjectHeap::ResolveAfterLoad(StandardVM* machine, Context* context) {
  int result = 0;
  for (Object* object : *this) {
    result |= object && object->ResolveAfterLoad(machine, context) != 0;
  }
  return result;
}

int ObjectHeap::NotifyAfterLoad(StandardVM* machine, Context* context) {
  int result = 0;
  for (Object* object : *this) {
    result |= object && object->NotifyAfterLoad(machine, context) != 0;
  }
  return result;
}

int ObjectHeap::SaveHeap(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  return SaveRecord(file, machine, context, false);
}

int ObjectHeap::SaveHeapState(SSystem::SFileInterface* file, StandardVM* machine,
                              Context* context) {
  return SaveRecord(file, machine, context, true);
}

int ObjectHeap::LoadHeap(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  return LoadRecord(file, machine, context, false);
}

int ObjectHeap::LoadHeapState(SSystem::SFileInterface* file, StandardVM* machine,
                              Context* context) {
  return LoadRecord(file, machine, context, true);
}

int ObjectHeap::SaveRecord(SSystem::SFileInterface* file, StandardVM* machine, Context* context,
                           bool state) {
  // The header size of 12 covers the three words after it, not itself. These writes stop at the
  // first failure, but the slot loop below still runs.
  bool failed = !WriteRecordWord(file, RECORD_HEADER_SIZE) || !WriteRecordWord(file, count) ||
                !WriteRecordWord(file, hint) || !WriteRecordWord(file, GetLength());
  for (Object* object : *this) {
    const uint32_t index =
        object && machine ? machine->FindConstructorName(object->GetScriptClassName())
                          : kHeapEmptySlot;
    // An object whose class has no index (PrepareSave was not run) is left
    // out: its record could not be read back.
    failed |= object && index == kHeapEmptySlot;
    if (!WriteRecordWord(file, index)) {
      failed = true;
      continue;
    }
    if (index != kHeapEmptySlot) {
      const int saved = state ? object->SaveObjectState(file, machine, context)
                              : object->SaveObject(file, machine, context);
      failed |= saved != 0;
    }
  }
  return failed ? 1 : 0;
}

int ObjectHeap::LoadRecord(SSystem::SFileInterface* file, StandardVM* machine, Context* context,
                           bool state) {
  Clear(machine, context);
  uint32_t headerSize;
  uint32_t storedCount;
  uint32_t storedHint;
  uint32_t storedLength;
  if (!ReadRecordWord(file, headerSize) || !ReadRecordWord(file, storedCount) ||
      !ReadRecordWord(file, storedHint) || !ReadRecordWord(file, storedLength)) {
    return 1;
  }
  // The size is tested before the subtraction, which would wrap for a smaller value. A header size
  // of 20 means 8 extra bytes to skip.
  if (headerSize < RECORD_HEADER_SIZE ||
      !SkipRecordBytes(file, headerSize - RECORD_HEADER_SIZE)) {
    return 1;
  }
  // Every slot takes at least its 4-byte class index.
  if (storedLength > SSystem::kMaxScriptHeapSlots ||
      !RecordCanHold(file, uint64_t{storedLength} * 4)) {
    return 1;
  }
  bool failed = false;
  uint32_t created = 0;
  for (uint32_t slot = 0; slot < storedLength; ++slot) {
    uint32_t index;
    if (!ReadRecordWord(file, index)) {
      failed = true;
      break;
    }
    // Lengthens the array by one, so index slot exists for Place and an empty or failed slot keeps
    // its position; handles depend on that position.
    Add(nullptr);
    if (index == kHeapEmptySlot) {
      continue;
    }
    Object* object = machine ? machine->NewObjectByIndex(context, index) : nullptr;
    if (!object) {
      failed = true;
      continue;
    }
    // Placed before loading, so the object knows its handle while it reads its record, and the
    // heap owns it even if that read fails.
    Place(slot, object);
    ++created;
    const int loaded = state ? object->LoadObjectState(file, machine, context)
                             : object->LoadObject(file, machine, context);
    failed |= loaded != 0;
  }
  // The objects really made decide the count, whatever the record says.
  count = created;
  hint = storedHint;
  return failed ? 1 : 0;
}

}  // namespace QYSZorvik2

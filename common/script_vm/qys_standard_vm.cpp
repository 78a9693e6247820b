// QYSZorvik2::StandardVM: the tables, objects by handle, registration and
// deletion, the wait of a running context, and the machine's life.
#include "common/script_vm/qys_standard_vm.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"

namespace QYSZorvik2 {

// Turns VM handles into objects and host memory, and manages the life of those objects and of the
// machine. A handle's top byte picks a table and its low 24 bits a slot; address lookups build on
// that, adding an offset within the block. Registration and removal change slots only inside a
// TableChange, while OnRelease and retirement follow after it has ended. Shutdown stops the
// threads first, then clears heaps, modules and segments, and leaves the tables ready for another
// Initialize.
VKL_IMPLEMENT_RUNTIME_CLASS(StandardVM, "QYSZorvik2::StandardVM", VirtualMachine)

namespace {

constexpr uint32_t kMachineSlotMask = 0xFFFFFF;

// Clears the weak references to an object that leaves its heap, so nothing
// reaches it through them while it waits to be released.
void DetachMachineReferences(Object* object) {
  // Objects without weak references skip the global lock. The pointer is read again under the
  // lock, since the last reference may have gone in between. Callers here already hold
  // machine_lock, so code that holds g_csmutexGlobal must not wait for machine_lock.
  if (object->GetFirstReference() == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  if (SSystem::SReference* first = object->GetFirstReference()) {
    first->DetachAll();
  }
}

}  // namespace

StandardVM::StandardVM() : m_pScriptPolicy(std::make_shared<const SSystem::SScriptPolicy>()) {
  PointTables();
}

// Virtual calls made during destruction reach this class's own versions, so a derived machine's
// Shutdown does not run from here. Shutdown retires the heap objects, and ReleaseRetired comes
// after it for that reason.
StandardVM::~StandardVM() {
  Shutdown();
  QYSZorvik2Processor::ReleaseRetired();
}

const char16_t* StandardVM::GetScriptClassName() { return u"SSystem::Zorvik2VM"; }

void StandardVM::OnRelease(StandardVM*, Context*) { Shutdown(); }

void StandardVM::PointTables() {
  // Ids without a table share the empty one, so GetObject can index with any top byte and needs no
  // null check.
  for (ObjectTable*& table : tables) {
    table = &empty_table;
  }
  tables[SEGMENT_CODE >> 24] = &segments[SEGMENT_INDEX_CODE];
  tables[SEGMENT_GLOBALS >> 24] = &segments[SEGMENT_INDEX_GLOBALS];
  tables[SEGMENT_CONSTANTS >> 24] = &segments[SEGMENT_INDEX_CONSTANTS];
  tables[SEGMENT_SHARED >> 24] = &segments[SEGMENT_INDEX_SHARED];
  tables[heap7.id] = &heap7;
  tables[heap8.id] = &heap8;
  tables[heap9.id] = &heap9;
}

Object* StandardVM::GetObject(uint32_t handle) {
  // Handle 0x07000003 reads slot 3 of heap 7; a slot past the end gives null.
  const ObjectTable* table = tables[handle >> 24];
  const uint32_t slot = handle & kMachineSlotMask;
  return slot < table->GetLength() ? (*table)[slot] : nullptr;
}

bool StandardVM::FindMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block, uint32_t handle) {
  Object* object = GetObject(handle);
  if (!object) {
    return false;
  }
  block.idBlock = handle;
  if (!object->GetMemoryBlock(block)) {
    return false;
  }
  // A translated code block carries entry marks where instructions start;
  // whatever reads it as memory sees the image as it was, which it keeps
  // beside its native entry table. Only the processor's dispatch sees the
  // marks.
  if (QYSZorvik2Processor::IsCodeBlockId(handle) && object->GetSubBuffer(0)) {
    if (auto* pristine = static_cast<uint8_t*>(object->GetSubBuffer(1))) {
      block.ptrData = pristine;
    }
  }
  return true;
}

void* StandardVM::TranslateAddress(uint64_t address, uint32_t size) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  if (!FindMemoryBlock(block, static_cast<uint32_t>(address >> 32)) || !block.ptrData) {
    return nullptr;
  }
  // The low half of the address counts from offsetBase. An address below the base becomes negative
  // as a signed value and is refused. The sum is taken in 64 bits: offset 0x10 with size
  // 0xFFFFFFF8 would wrap to 8 in 32 bits and pass.
  const uint32_t offset = static_cast<uint32_t>(address) - block.offsetBase;
  if (static_cast<int32_t>(offset) < 0 || uint64_t{offset} + size > block.sizeBlock) {
    return nullptr;
  }
  return block.ptrData + offset;
}

bool StandardVM::ReadScriptText(uint64_t address, SSystem::SString& out) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  if (!FindMemoryBlock(block, static_cast<uint32_t>(address >> 32)) || !block.ptrData) {
    return false;
  }
  const uint32_t offset = static_cast<uint32_t>(address) - block.offsetBase;
  if (static_cast<int32_t>(offset) < 0 || offset > block.sizeBlock) {
    return false;
  }
  const uint8_t* bytes = block.ptrData + offset;
  // An odd last byte is no unit: 7 bytes left give 3 units. At the very end of the block there are
  // none, and the text counts as unterminated.
  const uint32_t units = (block.sizeBlock - offset) / 2;
  for (uint32_t i = 0; i < units; ++i) {
    // Units are put together from bytes, low byte first, so the text may start at an odd address:
    // 0x41, 0x00 gives 0x0041.
    const char16_t unit = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (unit == 0) {
      // The output is touched only once the terminator is found, so a failed read leaves it as it
      // was. A terminator at once gives an empty text and true.
      char16_t* text = out.GetBuffer(i);
      for (uint32_t k = 0; k < i; ++k) {
        text[k] = static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
      }
      out.ReleaseBuffer(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

ObjectHeap* StandardVM::HeapOfKind(uint32_t kind) {
  // Only kind 0 takes the default; an unknown kind such as 5 goes to heap 7 whatever the default
  // is.
  if (kind == KIND_DEFAULT) {
    kind = default_kind;
  }
  return kind == KIND_SHARED ? &heap8 : kind == KIND_THREAD ? &heap9 : &heap7;
}

ObjectHeap* StandardVM::HeapOfHandle(uint32_t handle) {
  switch (handle >> 24) {
    case 7:
      return &heap7;
    case 8:
      return &heap8;
    case 9:
      return &heap9;
    // Module segments give null, so their handles can be neither registered at nor deleted through
    // the object calls.
    default:
      return nullptr;
  }
}

// Slot arrays may move when they grow, and the interpreter reads them
// without a lock: they change only under the machine-wide stop.
uint64_t StandardVM::RegisterObject(Object* object, uint32_t kind) {
  if (object == nullptr) {
    return 0;
  }
  TableChange change(*this);
  if (HeapOfKind(kind)->Register(object) == ObjectHeap::NO_SLOT) {
    return 0;
  }
  // The address of the object's first byte: handle 0x07000003 becomes 0x0700000300000000.
  return uint64_t{object->handle} << 32;
}

uint64_t StandardVM::RegisterObjectAt(uint64_t address, Object* object) {
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  ObjectHeap* heap = HeapOfHandle(high);
  if (heap == nullptr || object == nullptr) {
    return 0;
  }
  TableChange change(*this);
  if (heap->RegisterAt(high & kMachineSlotMask, object) == ObjectHeap::NO_SLOT) {
    return 0;
  }
  return uint64_t{object->handle} << 32;
}

bool StandardVM::IsMachineThread(const ThreadObject* thread) {
  return thread->madeByMachine || thread == main_thread || thread == persistent_thread;
}

// A thread object that a running context belongs to would take its stack
// and context with it.
bool StandardVM::RefuseDeletion(Object* object, QYSZorvik2Processor::Context* context) {
  // Objects other than threads are never refused. For threads the first reason that applies is the
  // one traced. A thread running on another system thread of its own passes, since DeleteObject
  // stops it.
  ThreadObject* thread = vkl_cast<ThreadObject>(object);
  if (thread == nullptr) {
    return false;
  }
  const char* reason = nullptr;
  if (IsMachineThread(thread)) {
    reason = "the machine runs its calls on it";
  } else if (context != nullptr && ThreadObject::FromContext(context) == thread) {
    reason = "it is the calling thread";
  } else if (thread->IsOwnSystemThread()) {
    reason = "it is the calling thread";
  } else if (!thread->HasSystemThread() && thread->IsInUse()) {
    // Shutdown works from a list of bare thread pointers, so no thread object may be deleted while
    // it stops them.
    reason = "it is running";
  } else if (m_bShuttingDown) {
    reason = "the machine is shutting down";
  }
  if (reason == nullptr) {
    return false;
  }
  SSystem::Trace("thread object #%08X is not deleted: %s\n", thread->handle, reason);
  return true;
}

void StandardVM::DeleteObject(uint64_t address, QYSZorvik2Processor::Context* context) {
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  ObjectHeap* heap = HeapOfHandle(high);
  if (heap == nullptr) {
    return;
  }
  Object* object;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    object = GetObject(high);
    if (object == nullptr || RefuseDeletion(object, context)) {
      return;
    }
  }
  // A thread on a system thread of its own ends before its stack goes.
  if (ThreadObject* thread = vkl_cast<ThreadObject>(object); thread && thread->HasSystemThread()) {
    // Stop runs with no lock held, so the ending thread can still take machine_lock.
    thread->Stop();
  }
  {
    TableChange change(*this);
    // The locks were dropped since the first lookup, so the slot is checked again; only the caller
    // that removes the object goes on to release it.
    if (GetObject(high) != object || heap->Remove(high & kMachineSlotMask) != object) {
      return;  // deleted meanwhile by another thread
    }
    DetachMachineReferences(object);
  }
  // The handle no longer resolves here, and no table lock is held, so OnRelease may itself delete
  // or register objects.
  object->OnRelease(this, context);
  QYSZorvik2Processor::RetireObject(object);
}

void StandardVM::ClearHeap(ObjectHeap& heap, QYSZorvik2Processor::Context* context) {
  SSystem::SPointerArray<Object> objects;
  {
    TableChange change(*this);
    for (Object*& object : heap) {
      if (object != nullptr) {
        DetachMachineReferences(object);
        objects.Add(object);
        object = nullptr;
      }
    }
    heap.RemoveAll();
    heap.count = heap.hint = 0;
  }
  // The heap is already empty at this point, so an OnRelease that looks up a neighbour by handle
  // gets null, even if that neighbour is still waiting in this list.
  for (Object* object : objects) {
    object->OnRelease(this, context);
    QYSZorvik2Processor::RetireObject(object);
  }
}

int StandardVM::WaitForContext(QYSZorvik2Processor::Context* context,
                               SSystem::SSynchronismInterface* waitable, uint64_t timeout) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [start] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  // A context that is not running returns at once, without trying the waitable. Waiting in short
  // steps is what lets a change of run state be noticed.
  while (context->LoadRunState() == QYSZorvik2Processor::STATE_RUNNING) {
    uint64_t step = 10;
    if (timeout != WAIT_WITHOUT_END) {
      const uint64_t spent = elapsed();
      // The subtraction is guarded against wrapping below 0. A time-out of 25 waits about 10, 10
      // and 5 ms; a time-out of 0 still makes one attempt of 1 ms.
      step = std::clamp<uint64_t>(spent < timeout ? timeout - spent : 0, 1, 10);
    }
    if (waitable) {
      if (waitable->Wait(static_cast<int64_t>(step)) == SSystem::WAIT_ACQUIRED) {
        return SSystem::WAIT_ACQUIRED;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    if (timeout != WAIT_WITHOUT_END && elapsed() >= timeout) {
      return SSystem::WAIT_TIMEOUT;
    }
  }
  return WAIT_CONTEXT_STOPPED;
}

void StandardVM::Initialize() {
  ResetTables();
  GetPersistentThread();
  // The pair is called for its effect: it brings the main thread into being and gives the global
  // mutex back.
  UnlockMainThread(LockMainThread());
}

void StandardVM::ResetTables() {
  {
    // The thread pointers are dropped before the heaps are cleared, so they do not outlive the
    // objects. This scope must end before ClearHeap, which takes the machine-wide stop, and that
    // comes before machine_lock in the lock order.
    SSystem::SCriticalSection::Scope guard(machine_lock);
    PointTables();
    default_kind = KIND_PRIVATE;
    main_thread = nullptr;
    persistent_thread = nullptr;
    private_heap_buffers.RemoveAll();
    shared_heap_buffers.RemoveAll();
    current_private = current_shared = 0;
  }
  {
    // The pool has a lock of its own, taken after machine_lock is released and not inside it.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    thread_pool.RemoveAll();
  }
  ClearHeap(heap7, nullptr);
  ClearHeap(heap8, nullptr);
  ClearHeap(heap9, nullptr);
}

// Threads are stopped while they are still in their heaps (their stacks
// still translate); deletions wait meanwhile, so none of them goes under
// the stop.
void StandardVM::Shutdown() {
  SSystem::SPointerArray<ThreadObject> threads;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    m_bShuttingDown = true;
    for (ObjectHeap* heap : {&heap7, &heap8, &heap9}) {
      for (Object* object : *heap) {
        if (ThreadObject* thread = vkl_cast<ThreadObject>(object)) {
          threads.Add(thread);
        }
      }
    }
  }
  // Works on the copied list, so machine_lock is free while the threads end.
  for (ThreadObject* thread : threads) {
    thread->Stop();
  }
  // Outermost in the lock order, so it is taken before ResetTables and TableChange. Without a
  // global mutex, or when the wait fails, the teardown goes on, and only a mutex that was acquired
  // is released.
  const bool locked = SSystem::g_mutexGlobal != nullptr &&
                      SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE) == SSystem::WAIT_ACQUIRED;
  ResetTables();
  {
    TableChange change(*this);
    for (ExecutableModule* module : modules) {
      if (module != nullptr) {
        // The modules' objects are not released here; they only lose their handles and index.
        // Their finalisation functions are not run either, which is left to DetachModuleOn.
        module->image->handle = module->globals->handle = 0;
        module->constants->handle = module->shared->handle = 0;
        module->index = -1;
      }
    }
    modules.RemoveAll();
    // The segment tables keep pointing at these arrays, so once they are empty every old module
    // handle resolves to null.
    for (SSystem::SPointerArray<Object>& segment : segments) {
      segment.RemoveAll();
    }
    m_bShuttingDown = false;
  }
  if (locked) {
    SSystem::g_mutexGlobal->Release();
  }
}

}  // namespace QYSZorvik2

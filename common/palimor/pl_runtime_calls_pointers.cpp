// The natives of compiled typed and structure pointers: the code holds a
// pointer as a VM address into a Palimor::PLPointerMapper of the machine's
// heap (handle : offset inside the window), so that its loads and stores
// reach the buffer's bytes through the machine's translation, which keeps
// them inside the window.
//
// The run notes every count it takes on a mapping; a release the run does
// not hold is ignored, and whatever it still holds when it ends is given
// back with it (a run that failed or was stopped leaves no mapping behind).
#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_pointer_mapper.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"

namespace Palimor {
namespace {

using QYSZorvik2Processor::Context;

constexpr uint64_t kPointerTruth = ~uint64_t{0};

uint32_t HandleOf(uint64_t address) { return static_cast<uint32_t>(address >> 32); }

// The mapper registered under the address's handle in the machine the code
// runs on, or null.
PLPointerMapper* FindMapper(Context* processor, uint64_t address) {
  QYSZorvik2::StandardVM* machine = processor->pVM;
  if (machine == nullptr || address == 0) {
    return nullptr;
  }
  QYSZorvik2::Object* object;
  {
    SSystem::SCriticalSection::Scope guard(machine->machine_lock);
    object = machine->GetObject(HandleOf(address));
  }
  return vkl_cast<PLPointerMapper>(object);
}

void NoteHeld(PLRunningContext* run, QYSZorvik2::StandardVM* machine, uint32_t handle) {
  run->m_pPointerMachine = machine;
  run->m_pointers.Add(handle);
}

// Takes one count of handle out of the run's notes; false when it holds none.
bool DropHeldPointer(PLRunningContext* run, uint32_t handle) {
  for (unsigned i = run->m_pointers.GetLength(); i-- > 0;) {
    if (run->m_pointers[i] == handle) {
      const unsigned last = run->m_pointers.GetLength() - 1;
      run->m_pointers[i] = run->m_pointers[last];
      run->m_pointers.SetLength(last);
      return true;
    }
  }
  return false;
}

void DropMapperCount(QYSZorvik2::StandardVM* machine, PLPointerMapper* mapper, Context* processor) {
  if (mapper->DropRef()) {
    machine->DeleteObject(uint64_t{mapper->handle} << 32, processor);
  }
}

// Registers a mapper over the window (one buffer reference taken over) in
// the heap of the code's machine; its address (offset 0), or 0 when the heap
// takes no more.
uint64_t RegisterMapper(Context* processor, PLArrayBuffer* buffer, uint32_t byteOffset, uint32_t byteLength) {
  QYSZorvik2::StandardVM* machine = processor->pVM;
  if (machine == nullptr) {
    PLObject::Release(buffer);
    return 0;
  }
  auto* mapper = new PLPointerMapper(buffer, byteOffset, byteLength);
  const uint64_t address = machine->RegisterObject(mapper, QYSZorvik2::StandardVM::KIND_DEFAULT);
  if (address == 0) {
    delete mapper;
    return 0;
  }
  NoteHeld(runtime::CurrentRun(), machine, HandleOf(address));
  return address;
}

// The run's kept mapping of the pointer's view, or null. A mapping
// describes its buffer's bytes anew at each description, so one kept since
// the view was last mapped is what a new one would be.
PLPointerMapper* FindKept(PLRunningContext* run, PLTypedArrayPointer* pointer) {
  for (PLPointerMapper* kept : run->m_kept) {
    if (kept != nullptr && kept->GetBuffer() == pointer->GetBuffer() &&
        kept->GetByteOffset() == pointer->GetByteOffset() && kept->GetByteLength() == pointer->GetByteLength()) {
      return kept;
    }
  }
  return nullptr;
}

void Keep(PLRunningContext* run, QYSZorvik2::StandardVM* machine, uint64_t address, Context* processor) {
  PLPointerMapper* mapper = FindMapper(processor, address);
  if (mapper == nullptr) {
    return;
  }
  PLPointerMapper*& slot = run->m_kept[run->m_nNextKept];
  run->m_nNextKept = (run->m_nNextKept + 1) % PLRunningContext::kKeptMappings;
  if (slot != nullptr) {
    DropMapperCount(machine, slot, processor);
  }
  mapper->AddRef();
  slot = mapper;
}

// A mapping of the pointer's view counted for the code: the run's kept one,
// or a new one that the run keeps too.
uint64_t MapPointer(Context* processor, PLTypedArrayPointer* pointer) {
  PLRunningContext* run = runtime::CurrentRun();
  QYSZorvik2::StandardVM* machine = processor->pVM;
  if (PLPointerMapper* kept = machine != nullptr && run->m_pPointerMachine == machine ? FindKept(run, pointer) : nullptr) {
    kept->AddRef();
    NoteHeld(run, machine, kept->handle);
    return uint64_t{kept->handle} << 32;
  }
  auto* buffer = static_cast<PLArrayBuffer*>(PLObject::Retain(pointer->GetBuffer()));
  const uint64_t address = RegisterMapper(processor, buffer, pointer->GetByteOffset(), pointer->GetByteLength());
  if (address != 0) {
    Keep(run, machine, address, processor);
  }
  return address;
}

PLTypedArrayPointer* TypedPointerOf(PLObject* object) {
  return object != nullptr ? AsTypedArrayPointer(object->Dereference()) : nullptr;
}

bool IsNullOperand(PLObject* object) { return object == nullptr || object->Dereference() == nullptr; }

}  // namespace

namespace runtime {

const char16_t* AddPointerRef(Context* processor, uint64_t* args) {
  PLPointerMapper* mapper = HasArgumentSlots(processor, 1) ? FindMapper(processor, args[0]) : nullptr;
  if (mapper != nullptr) {
    mapper->AddRef();
    NoteHeld(CurrentRun(), processor->pVM, mapper->handle);
  }
  return nullptr;
}

const char16_t* ReleasePointerRef(Context* processor, uint64_t* args) {
  PLPointerMapper* mapper = HasArgumentSlots(processor, 1) ? FindMapper(processor, args[0]) : nullptr;
  if (mapper != nullptr && DropHeldPointer(CurrentRun(), mapper->handle)) {
    DropMapperCount(processor->pVM, mapper, processor);
  }
  return nullptr;
}

// Slots: address, length: a new mapping of the window from the address for
// length bytes, cut at the end of the address's mapping.
const char16_t* BoundPointer(Context* processor, uint64_t* args) {
  PLPointerMapper* mapper = HasArgumentSlots(processor, 2) ? FindMapper(processor, args[0]) : nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
  if (mapper == nullptr ||
      !mapper->BoundWindow(static_cast<uint32_t>(args[0]), static_cast<uint32_t>(args[1]), offset, length)) {
    return AnswerValue(processor, 0);
  }
  auto* buffer = static_cast<PLArrayBuffer*>(PLObject::Retain(mapper->GetBuffer()));
  return AnswerValue(processor, RegisterMapper(processor, buffer, offset, length));
}

// Slot: length: a new buffer of that many zero bytes, mapped whole.
const char16_t* CreatePointer(Context* processor, uint64_t* args) {
  if (!HasArgumentSlots(processor, 1)) {
    return AnswerValue(processor, 0);
  }
  PLContext* context = GetRunningContext();
  auto* buffer = new PLArrayBuffer(context->GetBuiltins().pArrayBuffer);
  const PLArrayBuffer::ResizeResult result = buffer->Resize(static_cast<uint32_t>(args[0]));
  if (result != PLArrayBuffer::resizeDone) {
    PLObject::Release(buffer);
    context->RaiseException(result == PLArrayBuffer::resizeTooLarge ? u"ArrayBuffer の長さが上限を超えています"
                                                                     : u"ArrayBuffer のメモリを確保できません");
    return AnswerValue(processor, 0);
  }
  const uint32_t size = buffer->GetSize();
  return AnswerValue(processor, RegisterMapper(processor, buffer, 0, size));
}

// Slot: object: a mapping of the typed or structure pointer's view; 0 for
// anything else.
const char16_t* RealizePointer(Context* processor, uint64_t* args) {
  PLTypedArrayPointer* pointer = HasArgumentSlots(processor, 1) ? TypedPointerOf(LiveObjectAt(args, 0)) : nullptr;
  return AnswerValue(processor, pointer != nullptr ? MapPointer(processor, pointer) : 0);
}

// Slots: class, count, arguments: `new` of a pointer class, answered as a
// mapping of the new pointer's view (the bytes it was made to view, not the
// whole of its buffer).
const char16_t* NewBufferPointer(Context* processor, uint64_t* args) {
  PLContext* context = GetRunningContext();
  PLObject* instance = NewInstanceFromSlots(processor, args);
  if (context->HasException()) {
    context->ReleaseObject(instance);
    return AnswerValue(processor, 0);
  }
  PLTypedArrayPointer* pointer = TypedPointerOf(instance);
  uint64_t address = 0;
  if (pointer == nullptr) {
    context->RaiseException(u"バッファポインタの構築に失敗しました");
  } else {
    address = MapPointer(processor, pointer);
  }
  context->ReleaseObject(instance);
  return AnswerValue(processor, address);
}

// Slots: pointer class, address: a new pointer of the class viewing what
// the address maps (as created when it maps nothing).
const char16_t* NewPointerAt(Context* processor, uint64_t* args) {
  PLContext* context = GetRunningContext();
  PLObject* type = HasArgumentSlots(processor, 2) ? LiveObjectAt(args, 0) : nullptr;
  PLObject* instance = type != nullptr && type->GetTypeCode() == typeClass
                           ? static_cast<PLClass*>(type)->NewDefaultInstance(context)
                           : nullptr;
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(instance);
  if (pointer == nullptr) {
    context->RaiseException(u"ポインタオブジェクトの構築に失敗しました");
    context->ReleaseObject(instance);
    return AnswerValue(processor, 0);
  }
  if (PLPointerMapper* mapper = FindMapper(processor, args[1])) {
    const uint32_t offset = static_cast<uint32_t>(args[1]);
    const uint32_t length = offset < mapper->GetByteLength() ? mapper->GetByteLength() - offset : 0;
    const uint32_t elementSize = pointer->GetElementSize();
    pointer->AttachBuffer(static_cast<PLArrayBuffer*>(PLObject::Retain(mapper->GetBuffer())),
                          pointer->GetElementKind(), mapper->GetByteOffset() + offset, length);
    pointer->SetElementSize(elementSize);
  }
  return AnswerHeldObject(processor, pointer);
}

// A new variable of the class with the argument assigned into it; a
// missing argument gives a null Pointer declared with the class.
const char16_t* NewTypedParameter(Context* processor, uint64_t* args) {
  PLContext* context = GetRunningContext();
  PLObject* type = HasArgumentSlots(processor, 2) ? LiveObjectAt(args, 0) : nullptr;
  PLObject* value = type != nullptr ? LiveObjectAt(args, 1) : nullptr;
  if (context->HasException() || type == nullptr || type->GetTypeCode() != typeClass) {
    return AnswerValue(processor, 0);
  }
  auto* declared = static_cast<PLClass*>(type);
  if (value == nullptr) {
    return AnswerHeldObject(processor, context->NewPointer(nullptr, declared));
  }
  PLObject* variable = NewTypedVariable(context, declared);
  if (variable == nullptr) {
    if (!context->HasException()) {
      context->RaiseException(u"変数を作成できません");
    }
    return AnswerValue(processor, 0);
  }
  context->ReleaseObject(variable->Assign(context, value));
  return AnswerHeldObject(processor, variable);
}

// Slots: object, object: machine truth of the typed pointers' equality
// (a first operand that is no typed pointer equals only null).
template <bool Equal>
const char16_t* TypedPointerEquality(Context* processor, uint64_t* args) {
  if (!HasArgumentSlots(processor, 2)) {
    return AnswerValue(processor, 0);
  }
  PLObject* left = LiveObjectAt(args, 0);
  PLObject* right = LiveObjectAt(args, 1);
  PLTypedArrayPointer* pointer = TypedPointerOf(left);
  const bool equal = pointer != nullptr ? pointer->Equals(right) : IsNullOperand(right);
  return AnswerValue(processor, equal == Equal ? kPointerTruth : 0);
}

template const char16_t* TypedPointerEquality<true>(Context* processor, uint64_t* args);
template const char16_t* TypedPointerEquality<false>(Context* processor, uint64_t* args);

void ReleaseRunPointers(PLRunningContext& run) {
  QYSZorvik2::StandardVM* machine = run.m_pPointerMachine;
  if (machine == nullptr) {
    return;  // the run mapped nothing: each mapping is noted with its machine
  }
  for (uint32_t handle : run.m_pointers) {
    QYSZorvik2::Object* object;
    {
      SSystem::SCriticalSection::Scope guard(machine->machine_lock);
      object = machine->GetObject(handle);
    }
    if (auto* mapper = vkl_cast<PLPointerMapper>(object)) {
      DropMapperCount(machine, mapper, nullptr);
    }
  }
  run.m_pointers.RemoveAll();
  for (PLPointerMapper*& kept : run.m_kept) {
    if (kept != nullptr) {
      DropMapperCount(machine, kept, nullptr);
      kept = nullptr;
    }
  }
}

}  // namespace runtime
}  // namespace Palimor

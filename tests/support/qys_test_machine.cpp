// Test-owned blocks, machine and shell for the script processor.
#include "support/qys_test_machine.h"

#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_object_heap.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_reference_object.h"
#include "common/script_vm/qys_processor_isa.h"

namespace ZorvikTest {

using QYSZorvik2Processor::Context;
using QYSZorvik2Processor::MEMORY_BLOCK;

// Allocates at least one byte, so a block of size 0 without guard still has a pointer of its own.
// m_nSize leaves the guard out.
ScriptBlockObject::ScriptBlockObject(uint32_t size, uint32_t base, uint32_t guard)
    : m_pData(static_cast<uint8_t*>(vkl_stub_malloc(size + guard > 0 ? size + guard : 1))),
      m_nSize(size),
      m_nBase(base) {
  std::memset(m_pData, 0, size);
  // The guard starts right after the last code byte and is filled with the guard opcode.
  std::memset(m_pData + size, QYSZorvik2Processor::kCodeGuardOpcode, guard);
}

ScriptBlockObject::~ScriptBlockObject() { vkl_stub_free(m_pData); }

bool ScriptBlockObject::GetMemoryBlock(MEMORY_BLOCK& block) {
  block.offsetBase = m_nBase;
  // Reports the size without the guard bytes, so the guard is not part of the addressable block.
  block.sizeBlock = m_nSize;
  block.ptrData = m_pData;
  return true;
}

// Blocks change under the machine-wide stop, as the machine's own tables
// do: contexts keep their block caches across natives until a stop.
void ScriptTestMachine::PlaceBlock(uint32_t id, std::unique_ptr<ScriptBlockObject> block) {
  TableChange change(*this);
  // Assigning over an existing id destroys the old block, so data pointers handed out for it
  // earlier dangle from here on.
  m_blocks[id] = std::move(block);
}

uint8_t* ScriptTestMachine::AddBlock(uint32_t id, uint32_t size, uint32_t base) {
  auto block = std::make_unique<ScriptBlockObject>(size, base, 0);
  block->handle = id;
  // Taken before the move, which leaves block empty; the bytes themselves stay where they are when
  // ownership passes to the map.
  uint8_t* data = block->Data();
  PlaceBlock(id, std::move(block));
  return data;
}

uint8_t* ScriptTestMachine::AddCode(uint32_t id, const std::vector<uint8_t>& code) {
  const uint32_t size = static_cast<uint32_t>(code.size());
  auto block = std::make_unique<ScriptBlockObject>(size, 0, QYSZorvik2Processor::kCodeGuardSize);
  block->handle = id;
  // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
  if (size > 0) {
    std::memcpy(block->Data(), code.data(), size);
  }
  uint8_t* data = block->Data();
  PlaceBlock(id, std::move(block));
  return data;
}

void ScriptTestMachine::RemoveBlock(uint32_t id) {
  TableChange change(*this);
  m_blocks.erase(id);
}

void ScriptTestMachine::AddObject(uint32_t handle, QYSZorvik2::Object* object) {
  TableChange change(*this);
  // Stored as a plain pointer: the machine never deletes it, so the test must keep the object
  // alive until RemoveObject.
  m_objects[handle] = object;
}

void ScriptTestMachine::RemoveObject(uint32_t handle) {
  TableChange change(*this);
  m_objects.erase(handle);
}

ScriptBlockObject* ScriptTestMachine::Block(uint32_t id) {
  auto found = m_blocks.find(id);
  return found == m_blocks.end() ? nullptr : found->second.get();
}

QYSZorvik2::Object* ScriptTestMachine::GetObject(uint32_t handle) {
  // Counts every request, including those that find nothing.
  ++findCount;
  auto object = m_objects.find(handle);
  if (object != m_objects.end()) {
    return object->second;
  }
  // The top byte selects the heap and the low 24 bits the slot: 0x07000001 is slot 1 of heap 7. An
  // attached heap hides all blocks with its id, since a slot past its end gives null instead of
  // searching further.
  auto heap = m_heaps.find(static_cast<uint8_t>(handle >> 24));
  if (heap != m_heaps.end()) {
    const uint32_t slot = handle & 0xFFFFFF;
    return slot < heap->second->GetLength() ? (*heap->second)[slot] : nullptr;
  }
  if (ScriptBlockObject* block = Block(handle)) {
    return block;
  }
  return StandardVM::GetObject(handle);
}

std::map<std::u16string, ScriptTestMachine::Constructor> ScriptTestMachine::DefaultConstructors() {
  return {{u"SSystem::Buffer", qys_new_object_SSystem_Buffer},
          {u"SSystem::DualBuffer", qys_new_object_SSystem_DualBuffer},
          {u"SSystem::HeapBuffer", qys_new_object_SSystem_HeapBuffer},
          {u"SSystem::Reference", qys_new_object_SSystem_Reference}};
}

QYSZorvik2::Object* ScriptTestMachine::NewObjectByIndex(Context*, uint32_t index) {
  // The index counts into the constructor name table; an index past its end and a name without a
  // registered constructor both give null.
  if (index >= constructor_names.GetLength()) {
    return nullptr;
  }
  const SSystem::SString& name = constructor_names.GetString(index);
  auto found = m_constructors.find(std::u16string(name.GetString(), name.GetLength()));
  return found == m_constructors.end() ? nullptr : found->second();
}

const char16_t* ScriptTestMachine::CallNativeByIndex(Context* context, uint32_t index,
                                                     uint64_t* arguments) {
  // Natives set by the test win; any other index falls through to the standard machine.
  auto found = m_natives.find(index);
  if (found == m_natives.end()) {
    return StandardVM::CallNativeByIndex(context, index, arguments);
  }
  return found->second(context, arguments);
}

namespace {

ScriptTestShell* ShellOf(Context* context) {
  // Valid only for contexts that really are a ScriptTestShell, as the casts are unchecked.
  return static_cast<ScriptTestShell*>(static_cast<QYSZorvik2Processor::ContextShell*>(context));
}

// The replaced lookup (both routines): the machine's blocks, read directly.
int LookupTestBlock(Context* context, MEMORY_BLOCK& out, uint32_t, uint32_t high) {
  // Goes straight to the block map, so findCount does not change and objects or heaps added to the
  // machine are not seen. The low address half is unused: checking the offset is left to the
  // caller.
  ScriptTestShell* shell = ShellOf(context);
  ++shell->lookupCount;
  ScriptBlockObject* block = shell->blocks.Block(high);
  if (!block) {
    // A miss also empties the cached block, so no size of an earlier block stays behind.
    out.sizeBlock = 0;
    return 0;
  }
  out.idBlock = high;
  return block->GetMemoryBlock(out) ? 1 : 0;
}

}  // namespace

ScriptTestShell::ScriptTestShell(ScriptTestMachine& machine, bool throughMachine)
    : blocks(machine), m_bThroughMachine(throughMachine) {
  InstallLookups();
}

void ScriptTestShell::InstallLookups() {
  if (m_bThroughMachine) {
    // On this path lookupCount stays 0, because LookupTestBlock is never installed; findCount is
    // the counter to watch.
    pVM = &blocks;
  } else {
    procLookupBlock = LookupTestBlock;
    procLookupBlockDirect = LookupTestBlock;
  }
}

void ScriptTestShell::ResetContext() {
  // The lookups are installed after the reset, so whatever Reset does to these fields, the shell
  // ends up with its own.
  Reset(0);
  InstallLookups();
}

void ScriptTestShell::SetStack(uint32_t size, uint32_t base) {
  blocks.AddBlock(ScriptTestMachine::kStackId, size, base);
  // sp starts one past the last byte, as an empty stack that grows down: size 0x1000 at base 0
  // gives 0x0900000100001000.
  regs[QYSZorvik2Processor::REG_SP] = ScriptTestMachine::Address(ScriptTestMachine::kStackId, base + size);
}

uint32_t ScriptTestShell::Execute() {
  // Must come before ExecuteCore on every run, so tests that change registers or blocks in between
  // can simply call Execute again.
  PrepareExecution();
  return ExecuteCore();
}

uint32_t ScriptTestShell::ExtendStack(uint32_t flags) {
  // Raised before the hook runs, so the hook sees its own request counted.
  ++extendCount;
  return onExtendStack ? onExtendStack(flags) : flags;
}

}  // namespace ZorvikTest

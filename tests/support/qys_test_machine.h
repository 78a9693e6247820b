// Test-owned memory blocks for the script processor: a small machine whose
// objects are plain blocks (code with its guard bytes, a stack, data) and
// whose natives are test functions, and a context shell that runs on those
// blocks either through the machine or, with no machine, through replaced
// lookup routines. Used by tests, fuzzers and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_standard_vm.h"

namespace QYSZorvik2 {
class ObjectHeap;
}

namespace ZorvikTest {

// One block: bytes from the memory hooks, exactly as long as asked (plus the
// guard bytes of a code block), so the sanitizers see any access past it.
class ScriptBlockObject : public QYSZorvik2::Object {
 public:
  ScriptBlockObject(uint32_t size, uint32_t base, uint32_t guard);
  ~ScriptBlockObject() override;

  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override;
  // 0: the native entry table, 1: the code as it was before translation.
  void* GetSubBuffer(int index) override {
    return index == 0 ? m_pNativeTable : index == 1 ? m_pPristine : nullptr;
  }
  const char16_t* GetScriptClassName() override { return u"ZorvikTest::ScriptBlock"; }

  uint8_t* Data() { return m_pData; }
  uint32_t Size() const { return m_nSize; }
  uint32_t Base() const { return m_nBase; }
  void SetNativeTable(uint8_t* table, uint8_t* pristine = nullptr) {
    m_pNativeTable = table;
    m_pPristine = pristine;
  }

 private:
  uint8_t* m_pData;
  uint32_t m_nSize;
  uint32_t m_nBase;
  uint8_t* m_pNativeTable = nullptr;
  uint8_t* m_pPristine = nullptr;
};

class ScriptTestMachine : public QYSZorvik2::StandardVM {
 public:
  using Native = std::function<const char16_t*(QYSZorvik2Processor::Context*, uint64_t*)>;

  static constexpr uint32_t kCodeId = 0x01000000;
  static constexpr uint32_t kStackId = 0x09000001;
  static constexpr uint32_t kDataId = 0x07000001;
  static constexpr uint32_t kSecondDataId = 0x07000002;

  // A zero-filled block; replaces one of the same id.
  uint8_t* AddBlock(uint32_t id, uint32_t size, uint32_t base = 0);
  // A code block holding code, followed by the guard bytes.
  uint8_t* AddCode(uint32_t id, const std::vector<uint8_t>& code);
  void RemoveBlock(uint32_t id);
  ScriptBlockObject* Block(uint32_t id);
  // The VM address of an offset in a block.
  static uint64_t Address(uint32_t id, uint32_t offset) { return uint64_t{id} << 32 | offset; }

  // Native index -> function, for the syscall instructions.
  void SetNative(uint32_t index, Native native) { m_natives[index] = std::move(native); }

  // An object the test owns, found by its handle before the blocks.
  void AddObject(uint32_t handle, QYSZorvik2::Object* object);
  void RemoveObject(uint32_t handle);
  // A heap whose slots GetObject finds by the handle's table id.
  void AttachHeap(uint8_t id, QYSZorvik2::ObjectHeap* heap) { m_heaps[id] = heap; }

  // Class name -> constructor, for NewObjectByIndex; starts with the four
  // script constructors of the buffers and the reference.
  using Constructor = QYSZorvik2::Object* (*)();
  void SetConstructor(const std::u16string& name, Constructor constructor) {
    m_constructors[name] = constructor;
  }

  QYSZorvik2::Object* GetObject(uint32_t handle) override;
  const char16_t* CallNativeByIndex(QYSZorvik2Processor::Context* context, uint32_t index,
                                    uint64_t* arguments) override;
  QYSZorvik2::Object* NewObjectByIndex(QYSZorvik2Processor::Context* context,
                                       uint32_t index) override;

  // How often the machine was asked for a block.
  int findCount = 0;

 private:
  void PlaceBlock(uint32_t id, std::unique_ptr<ScriptBlockObject> block);

  std::map<uint32_t, std::unique_ptr<ScriptBlockObject>> m_blocks;
  std::map<uint32_t, Native> m_natives;
  std::map<uint32_t, QYSZorvik2::Object*> m_objects;
  std::map<uint8_t, QYSZorvik2::ObjectHeap*> m_heaps;
  std::map<std::u16string, Constructor> m_constructors = DefaultConstructors();
  static std::map<std::u16string, Constructor> DefaultConstructors();
};

// A shell over the test machine's blocks. With a machine it uses the
// default lookups through pVM; without, pVM stays null and both lookup
// routines are replaced by ones that read the machine's blocks directly.
class ScriptTestShell : public QYSZorvik2Processor::ContextShell {
 public:
  ScriptTestShell(ScriptTestMachine& blocks, bool throughMachine);

  // The context's Reset, keeping this shell's lookups and machine.
  void ResetContext();
  // A stack block of size bytes at the given base; sp at its end.
  void SetStack(uint32_t size, uint32_t base = 0);
  // ip at an offset of the test code block.
  void SetIp(uint32_t offset, uint32_t id = ScriptTestMachine::kCodeId) {
    ip = uint64_t{id} << 32 | offset;
  }
  // PrepareExecution, then the interpreter.
  uint32_t Execute();

  // What ExtendStack does: by default nothing (the flag stays and ends the
  // run); a test may grow the stack.
  std::function<uint32_t(uint32_t flags)> onExtendStack;
  int extendCount = 0;
  uint32_t ExtendStack(uint32_t flags) override;

  ScriptTestMachine& blocks;
  int lookupCount = 0;

 private:
  void InstallLookups();
  bool m_bThroughMachine;
};

}  // namespace ZorvikTest

// QYSZorvik2::StandardVM: the machine that processor contexts run on. It
// owns the tables that turn VM addresses into host memory (module segments
// 1, 4, 5, 6 and the object heaps 7, 8, 9), the attached modules, the thread
// objects that run the host's calls, the binding of natives and
// constructors by name, memory for scripts, and the report of exceptions
// that no handler took.
//
// Lock order, outermost first: SSystem::g_mutexGlobal (every use of the main
// thread), the machine-wide stop (AssertLock: slot arrays and tables change
// only while no interpreter runs), machine_lock, a heap buffer's own lock.
// Natives and constructors are called outside machine_lock.
//
// Memory that leaves the scripts' reach (deleted objects, moved buffers) is
// retired, not released, while natives of other threads may still hold host
// pointers into it (qys_retirement.h).
#pragma once

#include <cstdint>
#include <memory>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_native_cache.h"
#include "common/script_vm/qys_object_heap.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_virtual_machine.h"
#include "common/system/s_array.h"
#include "common/system/s_sorted_string_table.h"
#include "common/system/s_string.h"

namespace SSystem {
class SScriptPolicy;
class SSynchronismInterface;
}  // namespace SSystem

namespace QYSZorvik2 {

class StandardVM;
class ThreadObject;

// Takes over the report of exceptions that no handler took.
class ZORVIK_API ExceptionHandler {
 public:
  virtual ~ExceptionHandler() = default;
  // True when the host handled the exception: nothing is reported then.
  virtual bool OnException(StandardVM* machine, QYSZorvik2Processor::Context* context,
                           const char16_t* message) = 0;
};

// An entry of a machine's export table: a full export name
// ("qys_nakedcall_SSystem_Trace") and its function.
struct EXPORT_ENTRY {
  const char16_t* name;
  void* function;
};

// Where FindFunctionAt found a code offset.
struct FUNCTION_LOCATION {
  ExecutableModule* module;
  FUNCTION_RECORD record;
  const char16_t* name;
};

class ZORVIK_API StandardVM : public VirtualMachine {
  VKL_DECLARE_RUNTIME_CLASS(StandardVM, VirtualMachine)

 public:
  using ConstructorFunction = Object* (*)();
  using NativeFunction = QYSZorvik2Processor::SysCallFunction;

  // WaitForContext's time-out that waits without end.
  static constexpr uint64_t WAIT_WITHOUT_END = ~uint64_t{0};
  // WaitForContext's result when the context stopped running.
  static constexpr int WAIT_CONTEXT_STOPPED = 2;
  static constexpr uint32_t NAME_NOT_FOUND = 0xFFFFFFFF;
  // Allocation kinds: 0 the default kind; 2 shared (heap 8); 3 threads
  // (heap 9); any other private (heap 7).
  static constexpr uint32_t KIND_DEFAULT = 0;
  static constexpr uint32_t KIND_PRIVATE = 1;
  static constexpr uint32_t KIND_SHARED = 2;
  static constexpr uint32_t KIND_THREAD = 3;
  // Allocations up to this size come from heap buffers.
  static constexpr uint32_t DEFAULT_SMALL_BLOCK_LIMIT = 1024;
  // Handles of the module segments: id << 24 | module index.
  static constexpr uint32_t SEGMENT_CODE = 0x01000000;
  static constexpr uint32_t SEGMENT_GLOBALS = 0x04000000;
  static constexpr uint32_t SEGMENT_CONSTANTS = 0x05000000;
  static constexpr uint32_t SEGMENT_SHARED = 0x06000000;
  // The caption of the exception report's message box.
  static const char16_t* const REPORT_CAPTION;

  // Holds the machine-wide stop and machine_lock for one scope: what the
  // interpreter reads without a lock changes only inside one.
  class TableChange {
   public:
    explicit TableChange(StandardVM& machine) : m_machine(machine) {
      QYSZorvik2Processor::AssertLock();
      m_machine.machine_lock.Lock();
    }
    ~TableChange() {
      m_machine.machine_lock.Unlock();
      QYSZorvik2Processor::AssertUnlock();
    }
    TableChange(const TableChange&) = delete;
    TableChange& operator=(const TableChange&) = delete;

   private:
    StandardVM& m_machine;
  };

  StandardVM();
  // Shutdown, then the tables go.
  ~StandardVM() override;

  // ---- as a machine object ----
  // "SSystem::Zorvik2VM".
  const char16_t* GetScriptClassName() override;
  // Shutdown.
  void OnRelease(StandardVM* machine, Context* context) override;
  // The machine record (below); each runs between LockMainThread and
  // UnlockMainThread with the main thread's context, whatever is passed.
  int PrepareSave(StandardVM* machine, Context* context) override;
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  // Forwarded to heap 7 with this machine.
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;

  // ---- addresses and objects ----
  // The object registered under the handle, or null. Takes no lock: callers
  // hold machine_lock when other threads may change the tables.
  virtual Object* GetObject(uint32_t handle);
  // The object at the handle describes its block (idBlock = handle); false
  // when there is no object or it has no memory. A translated code block is
  // described by its unmarked copy.
  virtual bool FindMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block, uint32_t handle);
  // Host address of size bytes at the VM address, under machine_lock; null
  // when they do not lie wholly in one block.
  void* TranslateAddress(uint64_t address, uint32_t size);
  // Reads the zero-terminated UTF-16 text at the address; false when the
  // address does not translate or the text does not end inside its block.
  bool ReadScriptText(uint64_t address, SSystem::SString& out);

  // ---- names, constructors and natives ----
  // The index of a class name in constructor_names, or NAME_NOT_FOUND.
  virtual uint32_t FindConstructorName(const char16_t* name);
  // The index of a class name, added to constructor_names when absent.
  virtual uint32_t AddConstructorName(const char16_t* name);
  // A new object of the class that constructor_names names at index (in no
  // heap yet), or null.
  virtual Object* NewObjectByIndex(QYSZorvik2Processor::Context* context, uint32_t index);
  // Calls the native bound to native_names[index] with the context and the
  // argument slots: null or its error text; an index bound to nothing gives
  // "system call empty vector (" + name + ")".
  virtual const char16_t* CallNativeByIndex(QYSZorvik2Processor::Context* context,
                                            uint32_t index, uint64_t* arguments);
  // Binding by name ("::" and ":" become "_"): the export
  // "qys_new_object_" / "qys_nakedcall_" + the converted name among the
  // machine's registered exports, then the script host's binding tables
  // (qys_script_bindings.h), then the engine's own exports, then (natives
  // only) the system-call table by the name as it stands.
  virtual ConstructorFunction FindConstructor(const char16_t* name);
  virtual NativeFunction FindNative(const char16_t* name);
  // A full export name: export_table, then, for names of the engine's
  // prefixes only, the engine's own exports. Never any other symbol of the
  // process.
  virtual void* FindExport(const char16_t* name);
  // A full export name among the exports the machine was given (its export
  // table; a machine with plug-ins adds theirs): these bind before the
  // engine's own natives.
  virtual void* FindRegisteredExport(const char16_t* name);
  // "SSystem::Buffer" -> "SSystem_Buffer".
  static SSystem::SString ConvertBindingName(const char16_t* name);

  // ---- environment ----
  SSystem::SEnvironmentInterface* GetEnvironment() override;
  // The first module's header values when it has them, else the
  // environment's.
  uint32_t GetStackUnit() override;
  uint32_t GetHeapBlockSize() override;
  virtual uint32_t GetSmallBlockLimit();
  virtual void SetEnvironment(SSystem::SEnvironmentInterface* newEnvironment);

  // ---- memory for scripts ----
  // A block of size bytes: a heap buffer's block up to the small-block
  // limit, else a buffer object of its own (offset 0). 0 on failure.
  virtual uint64_t Allocate(uint32_t size, uint32_t kind);
  // Resizes in place when it can, else moves the contents to a new buffer
  // object; 0 on failure. Address 0 allocates.
  virtual uint64_t Reallocate(uint64_t address, uint32_t size);
  // A heap buffer's block, or the object the address names.
  virtual void Free(uint64_t address, QYSZorvik2Processor::Context* context);
  // Puts the object into heap 7, 8 or 9 by kind; its VM address (handle :
  // 0), or 0 when the heap is full.
  virtual uint64_t RegisterObject(Object* object, uint32_t kind);
  // Into the heap and slot the address's high half names; the handle given
  // in the high half, 0 for other tables.
  virtual uint64_t RegisterObjectAt(uint64_t address, Object* object);
  // Takes the object out of its heap (OnRelease, then it is released once
  // no native holds it). Thread objects the machine uses, and threads that
  // are running, stay (traced); a thread running on a system thread of its
  // own is stopped first.
  virtual void DeleteObject(uint64_t address, QYSZorvik2Processor::Context* context);
  // Waits while the context runs: in steps of 10 ms on the waitable object
  // (null: sleeps), 0 as soon as it is acquired; with a finite time-out
  // each step waits for what is left of it (1 to 10 ms) and 4 once the
  // time-out has passed. 2 as soon as the context's run state leaves 1.
  virtual int WaitForContext(QYSZorvik2Processor::Context* context,
                             SSystem::SSynchronismInterface* waitable, uint64_t timeout);
  // The unhandled-exception report: trace, call trace, dumps and a message
  // box (qys_exception_report.cpp); exception_handler may take it over.
  virtual void ReportException(QYSZorvik2Processor::Context* context, const char16_t* message);

  // ---- modules ----
  // The address (code handle : offset) of the first attached module's
  // function of the name, or 0. The second text is not consulted.
  virtual uint64_t FindModuleFunction(const char16_t* name, const char16_t* second);
  // The function of the module with the code handle that holds the offset:
  // 0 found (out filled), 1 not.
  virtual int FindFunctionAt(FUNCTION_LOCATION& out, uint32_t offset, uint32_t codeHandle);
  // Attaches at index (< 0: the first free one), links it and runs its
  // initialisation functions on the thread; null or the first error text.
  virtual const char16_t* AttachModuleOn(ThreadObject* thread, ExecutableModule* module,
                                         int32_t index);
  virtual const char16_t* AttachModule(ExecutableModule* module, int32_t index);
  // Runs the finalisation functions (an error keeps the module attached)
  // and removes the module.
  virtual const char16_t* DetachModuleOn(ThreadObject* thread, ExecutableModule* module);
  virtual const char16_t* DetachModule(ExecutableModule* module);
  // Frees the module's index (other modules keep theirs) and its segment
  // handles.
  void RemoveModule(ExecutableModule* module);
  // Files: the attached modules' own openers first (they serve the
  // modules' own files); any other path only where the script policy lets
  // the scripts read it (write it, when the flags create or write), judged
  // on the path the environment makes of it. A refusal is traced and opens
  // nothing.
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) override;
  // Whether the policy lets the scripts read or write path (as the
  // environment maps it); a refusal is traced with the operation's name.
  bool CheckScriptPath(const char16_t* path, bool write, const char* operation);

  // ---- script policy ----
  // What the scripts of this machine may reach outside it; everything until
  // the host sets another policy. The policy is replaced as a whole, so a
  // caller keeps the one it was given for as long as it needs it.
  std::shared_ptr<const SSystem::SScriptPolicy> GetScriptPolicy();
  // The host's setting (it may widen).
  void SetScriptPolicy(const SSystem::SScriptPolicy& policy);
  // Keeps what both the current policy and policy allow (never widens).
  void NarrowScriptPolicy(const SSystem::SScriptPolicy& policy);

  // ---- threads and calls ----
  virtual ThreadObject* GetPersistentThread();
  // Takes SSystem::g_mutexGlobal and hands out the main thread; every use
  // of it is bracketed by this pair, so host calls into scripts are
  // serialised engine-wide.
  virtual ThreadObject* LockMainThread();
  virtual void UnlockMainThread(ThreadObject* thread);
  virtual ThreadObject* AcquireThread();
  virtual void ReleaseThread(ThreadObject* thread);
  // Calls on the main thread (or a pooled one): acc, or 0 when the call
  // failed (already reported).
  virtual uint64_t CallFunction(uint64_t address, const uint64_t* arguments, int count);
  virtual uint64_t CallFunctionOnPooledThread(uint64_t address, const uint64_t* arguments,
                                              int count);
  // Through slot index of the virtual table of the object at the address.
  virtual uint64_t CallVirtual(uint64_t object, int index, const uint64_t* arguments, int count);
  virtual uint64_t CallVirtualOnPooledThread(uint64_t object, int index,
                                             const uint64_t* arguments, int count);
  // Whether the thread is one the machine runs its own calls on.
  bool IsMachineThread(const ThreadObject* thread);

  // ---- life ----
  // ResetTables, then the persistent and the main thread.
  virtual void Initialize();
  // Stops every thread object and empties heaps and modules.
  virtual void Shutdown();
  // Every table back to its start; the heaps cleared (OnRelease, released).
  virtual void ResetTables();

  // The module each code handle's low bits index (null = a free index).
  SSystem::SPointerArray<ExecutableModule> modules;
  SSystem::SEnvironmentInterface* environment = nullptr;
  ThreadObject* main_thread = nullptr;
  ThreadObject* persistent_thread = nullptr;
  SSystem::SPointerArray<ThreadObject> thread_pool;
  // Handles of the heap buffers that serve small allocations, and the one
  // that served the last one: private (every kind but 2) and shared.
  SSystem::SArray<uint32_t> private_heap_buffers;
  uint32_t current_private = 0;
  SSystem::SArray<uint32_t> shared_heap_buffers;
  uint32_t current_shared = 0;
  // The text of the last native found nowhere.
  SSystem::SString native_error;
  ExceptionHandler* exception_handler = nullptr;
  // Sorted by name (unsigned 16-bit units); set by the owner, only read here.
  const EXPORT_ENTRY* export_table = nullptr;
  uint32_t export_count = 0;
  uint32_t default_kind = KIND_PRIVATE;
  ObjectHeap heap7{7};
  ObjectHeap heap8{8};
  ObjectHeap heap9{9};
  // Every class name and native name that an attached module or a saved
  // object uses has one machine-wide index here (in order of addition);
  // modules patch these indices into their code. Changed under
  // machine_lock; the caches follow them by index.
  SSystem::SSortedStringTable constructor_names;
  SSystem::SSortedStringTable native_names;
  SSystem::SArray<ConstructorFunction> constructor_cache;
  NativeCache native_cache;

 private:
  using ObjectTable = SSystem::SArray<Object*>;

  // The segment arrays of ids 1, 4, 5, 6 and the always-empty array.
  enum { SEGMENT_INDEX_CODE, SEGMENT_INDEX_GLOBALS, SEGMENT_INDEX_CONSTANTS, SEGMENT_INDEX_SHARED };
  void PointTables();
  ObjectHeap* HeapOfKind(uint32_t kind);
  ObjectHeap* HeapOfHandle(uint32_t handle);
  ThreadObject* NewThread();
  uint64_t CallOn(ThreadObject* thread, uint64_t address, const uint64_t* arguments, int count);
  uint64_t CallVirtualOn(ThreadObject* thread, uint64_t object, int index,
                         const uint64_t* arguments, int count);
  // Memory.
  uint64_t AllocateSmall(uint32_t size, uint32_t kind);
  uint64_t AllocateBuffer(uint32_t size, uint32_t kind);
  uint64_t MoveToBuffer(uint64_t address, uint32_t size, uint32_t oldSize, uint32_t kind);
  uint64_t ResizeBufferObject(uint64_t address, uint32_t size);
  bool RefuseDeletion(Object* object, QYSZorvik2Processor::Context* context);
  // Takes every object out of the heap, then releases them (OnRelease,
  // retired).
  void ClearHeap(ObjectHeap& heap, QYSZorvik2Processor::Context* context);
  HeapBufferObject* HeapBufferAt(uint32_t handle);
  // Modules.
  void LinkModule(ExecutableModule* module, int32_t index);
  const char16_t* RunEntryList(ThreadObject* thread, ExecutableModule* module, bool initialise);
  // Natives.
  const char16_t* NativeErrorText(uint32_t index);
  // Machine state.
  int SaveRecord(SSystem::SFileInterface* file, bool state);
  int LoadRecord(SSystem::SFileInterface* file, bool state);
  int LoadNameTable(SSystem::SFileInterface* file, SSystem::SSortedStringTable& table);

  ObjectTable* tables[256];
  ObjectTable empty_table;
  SSystem::SPointerArray<Object> segments[4];
  // "system call empty vector (...)" per native index, kept while the
  // machine lives, so a text handed out is never overwritten by another
  // thread's failure.
  SSystem::SObjectArray<SSystem::SString> native_error_texts;
  // Set while Shutdown stops the threads: deletions of threads wait.
  bool m_bShuttingDown = false;
  // Replaced under machine_lock; never null.
  std::shared_ptr<const SSystem::SScriptPolicy> m_pScriptPolicy;
};

}  // namespace QYSZorvik2

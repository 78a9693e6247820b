// Palimor::PLVirtualMachine: one Palimor world. Its own member table is the
// global namespace of every script it runs; it also holds the class registry,
// the main and preprocessor contexts, the loaded scripts and the errors that
// tokenizing reported, and it builds the built-in class library.
//
// Locks: the machine lock (recursive) is held only while text is tokenized,
// never while scripts run; SSystem::g_csmutexGlobal guards the global member
// table, the registry, the pending classes, the loaded scripts and the
// running threads. The machine lock may be held while the global one is
// taken, never the other way round.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_callback_context_pool.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace SSystem {
class SParserErrorLogger;
class SScriptPolicy;
}  // namespace SSystem

namespace Palimor {

class PLRunningThread;

// A named native entry offered to `native` declarations; records link into
// one list that LoadNativeEntries reads (RegisterNativeEntry adds them).
struct PLNativeEntryRecord {
  const char16_t* pszName;
  PLFunctionPrototype::NativeCallback pfnCallback;
  PLNativeEntryRecord* pNext;
};

class ZORVIK_API PLVirtualMachine : public PLNamespace, public QYSZorvik2::ExceptionHandler {
  VKL_DECLARE_RUNTIME_CLASS(PLVirtualMachine, PLNamespace)

 public:
  struct ErrorRecord {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    SSystem::SString m_strMessage;
    SSystem::SString m_strSourceName;
    SSystem::SString m_strLineText;
    int32_t m_nLine = 0;
    int32_t m_nColumn = 0;
  };

  PLVirtualMachine();
  // Runs Shutdown, then frees what the machine holds.
  ~PLVirtualMachine() override;

  // The member operations of the global namespace, under the engine-wide
  // lock.
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  // GetMember with the name's length and PLMemberTable::HashName known.
  PLObject* GetMemberKeyed(PLContext* context, const char16_t* name, unsigned length, uint32_t hash);
  PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* DeleteMember(PLContext* context, const char16_t* name) override;
  // Compiled code's exceptions stay with the Palimor context: handled.
  bool OnException(QYSZorvik2::StandardVM* machine, QYSZorvik2Processor::Context* context,
                   const char16_t* message) override;

  // Builds the class library and the two contexts. Once per machine, before
  // any script runs.
  int RegisterBuiltinClasses(uint32_t libraryBits);
  // Stops the world: threads, globals, classes, contexts. Safe to call
  // twice.
  void Shutdown();

  // --- running script threads. The thread class links a thread in while it
  // runs and out when it ends; both under the engine-wide lock.
  void LinkRunningThread(PLRunningThread* thread);
  // Links thread only while fewer than limit threads are linked; false
  // (nothing linked) when the machine runs that many already.
  bool LinkRunningThreadWithin(PLRunningThread* thread, int32_t limit);
  void UnlinkRunningThread(PLRunningThread* thread);
  int32_t GetRunningThreadCount();
  // Stops every linked thread, again and again until none is left: each
  // round takes a snapshot under the engine-wide lock and stops the threads
  // outside it.
  void StopAllThreads();
  // The object of class "Thread" that stands for the host thread (null
  // while that class is not registered). Borrowed.
  PLObject* GetMainThread() const { return m_pMainThread; }

  // The global namespace's class of that name, else the registry's; only
  // classes count. Borrowed.
  PLClass* FindClass(const char16_t* name);
  // FindClass of a symbol's name, answered from the symbol's cache while no
  // class or global member changed since the answer was stored.
  PLClass* FindSymbolClass(const PLCodeSymbol* symbol);
  // A process-wide count that moves on whenever the classes or global
  // members of any machine change (inside the engine-wide lock, after the
  // change): a class look-up cached under one stamp holds until the next.
  static uint64_t GetClassStamp() { return __atomic_load_n(&s_nClassStamp, __ATOMIC_ACQUIRE); }
  // Moves the stamp on after a change of a class's own tables (functions,
  // base, interfaces) or the end of a class, which take no machine lock.
  static void NoteClassChange() { ChangeClassStamp(); }
  // Enters type under its name (an entry of that name is replaced); with
  // ready false it also waits for InitializePendingClasses. The registry
  // takes over the caller's reference.
  void RegisterClass(PLClass* type, bool ready);
  // Initializes every pending class in a temporary context.
  void InitializePendingClasses();
  // The registry's class of that name, or a new exception class deriving
  // from "Exception". Borrowed.
  PLClass* DefineExceptionClass(const char16_t* name);

  // The class of arrays of element (dimensions deep: int[][] is the array
  // class of int[]), made, registered and cached on its element class on
  // first use. Borrowed.
  PLClass* GetArrayClass(PLClass* element, int32_t dimensions);
  // "HashMap<" + the value class's name + ">", the same way.
  PLClass* GetHashMapClass(PLClass* valueClass);
  // The same for classes that saved values name: one already made is
  // reused, and a new one is made only while fewer than
  // kMaxScriptRecordMadeClasses were made for records; null after.
  PLClass* GetRecordArrayClass(PLClass* element);
  PLClass* GetRecordHashMapClass(PLClass* valueClass);
  // "Function<" + return + "," + this + "," + argument types + ">" (void and
  // Object for missing ones), registered on first use. Borrowed.
  PLClass* GetFunctionClass(const PLFunctionPrototype* prototype);

  // Openers that relative script paths resolve against (a document's
  // folder or archive); pushed once, popped by their first occurrence.
  void PushFileOpener(SSystem::SFileInterface* opener);
  void PopFileOpener(SSystem::SFileInterface* opener);
  // Opens a script file for reading, or null. *opened (when given) receives
  // the path the file was opened under.
  SSystem::SFileInterface* OpenScriptFile(const char16_t* path, SSystem::SString* opened = nullptr);

  // --- scripts. Scripts are keyed by ScriptKeyFromPath of their names.
  // Opens path through OpenScriptFile and runs its text (RunScriptText); null
  // with an error record when it cannot be opened.
  PLScript* LoadScriptFile(PLContext* context, const char16_t* path);
  // Tokenizes text (errors go to the error list) and runs it in context in
  // a barrier frame on this namespace. The script stays loaded for the
  // machine's life: one replaced under the same key is retired, not freed,
  // since what it declared still points into it. The pending exception is
  // left in context.
  PLScript* RunScriptText(PLContext* context, const char16_t* text, const char16_t* name);
  PLScript* FindLoadedScript(const char16_t* name);
  // The file name after the last '/' or '\', ASCII letters in lower case.
  static SSystem::SString ScriptKeyFromPath(const char16_t* path);
  // Copies the logger's errors into the error list under sourceName.
  void CollectParserErrors(const SSystem::SParserErrorLogger& logger, const char16_t* sourceName);

  // --- native entries of `native` declarations, by qualified name
  // 0 and the entry, or 1 when none has that name.
  int LookupNativeEntry(const char16_t* name, PLFunctionPrototype::NativeCallback& callback, uintptr_t& userData);
  // Enters every record of the list with its dotted name: "a.b" stays,
  // "_A__B" drops the '_' and turns "__" into ".", "x_y" becomes "x.y".
  void LoadNativeEntries();
  // Links record (kept, not copied) into the list LoadNativeEntries reads.
  static void RegisterNativeEntry(PLNativeEntryRecord* record);

  // --- compiled code: the script VM whose code compiled functions run and
  // the modules loaded into it for this machine. The compiler side attaches
  // them (the machine becomes the VM's exception handler); Shutdown detaches
  // every module and forgets the VM.
  void AttachCompiledMachine(QYSZorvik2::StandardVM* vm);
  void AddCompiledModule(QYSZorvik2::ExecutableModule* module);
  // The same for a module the machine deletes once it is detached (the
  // modules its compiler built).
  void AdoptCompiledModule(QYSZorvik2::ExecutableModule* module);
  QYSZorvik2::StandardVM* GetCompiledMachine() const { return m_pCompiledMachine; }
  // With compileFunctions, a script function is compiled to VM code on its
  // first call and runs compiled from then on; one the compiler refuses stays
  // interpreted, so scripts answer as without the option. compileTranslate
  // also translates the code to machine code. Without an attached VM the
  // machine makes one of its own (deleted at Shutdown). Set before scripts
  // run.
  enum CompileOption : uint32_t { compileFunctions = 1, compileTranslate = 2 };
  void SetCompileOptions(uint32_t options);
  uint32_t GetCompileOptions() const { return __atomic_load_n(&m_nCompileOptions, __ATOMIC_RELAXED); }

  // --- policy: what the scripts may reach; everything unless the host set
  // another one. Narrow never widens (the only change scripts may make).
  std::shared_ptr<const SSystem::SScriptPolicy> GetPolicy();
  void SetPolicy(const SSystem::SScriptPolicy& policy);
  void Narrow(const SSystem::SScriptPolicy& policy);
  // Folders that relative script paths are also tried in.
  void AddIncludeDirectory(const char16_t* folder);

  const PLBuiltinClasses& GetBuiltins() const { return m_builtins; }
  PLContext* GetMainContext() const { return m_pMainContext; }
  PLContext* GetPreprocessorContext() const { return m_pPreprocessorContext; }
  // The contexts that engine callbacks into scripts run on, one idle one
  // per thread; closed by Shutdown.
  PLCallbackContextPool& GetCallbackContexts() { return m_callbackContexts; }
  SSystem::SCriticalSection& GetMachineLock() { return m_csMachine; }
  PLMemberTable& GetRegistry() { return m_registry; }

  // Appends an error record; null texts give empty strings.
  void AddError(const char16_t* message, const char16_t* sourceName, const char16_t* lineText, int32_t line,
                int32_t column);
  int32_t GetErrorCount() const { return static_cast<int32_t>(m_errors.GetLength()); }
  const ErrorRecord& GetError(int32_t index) const { return *m_errors[index]; }

  // Prototypes holding a captured scope are listed by their machine until
  // they let go of it, so that the shut-down can release every such scope.
  void NoteCapturedScope(PLFunctionPrototype* prototype);
  // A copy is listed where its original is.
  static void NoteCapturedScope(const PLFunctionPrototype& original, PLFunctionPrototype* copy);
  // The prototype's captured scope (its reference), taken out of it and
  // out of its machine's list.
  static PLObject* TakeCapturedScope(PLFunctionPrototype* prototype);
  // Classes a script declared are listed by their machine while they live.
  void NoteDeclaredClass(PLClass* type);
  static void UnlistDeclaredClass(PLClass* type);

 private:
  // Makes the core classes, enters them into the registry and the cache.
  void CreateCoreClasses();
  void InitializeCoreClasses();
  void ReleaseAllClasses();
  // The captured scopes of the functions the machine's variables hold
  // (directly or through their cells).
  void ReleaseVariableClosures();
  // Every listed prototype lets go of its captured scope.
  void ReleaseCapturedScopes();
  // Takes prototype out of the list; the engine-wide lock is held.
  void UnlistCapturedScope(PLFunctionPrototype* prototype);
  // Every listed class lets go of what it holds.
  void ReleaseDeclaredClasses();
  void DetachCompiledCode();
  void DeleteOwnCompiledMachine();
  // Gives every built-in class the machine has its description.
  void AttachClassDescriptions();
  // The running-thread count back to 0 and the main thread object made for
  // both contexts.
  void StartMainThread();

  // Counts one class made for a saved value; false once the cap is reached.
  bool TakeRecordClass();

  // Moves the class stamp on; called with the engine-wide lock held.
  static void ChangeClassStamp() { __atomic_add_fetch(&s_nClassStamp, 1, __ATOMIC_RELEASE); }

  static uint64_t s_nClassStamp;
  QYSZorvik2::StandardVM* m_pCompiledMachine = nullptr;             // not owned
  QYSZorvik2::StandardVM* m_pOwnCompiledMachine = nullptr;           // owned, made by SetCompileOptions
  uint32_t m_nCompileOptions = 0;
  SSystem::SPointerArray<QYSZorvik2::ExecutableModule> m_compiledModules;  // not owned
  SSystem::SPointerArray<QYSZorvik2::ExecutableModule> m_ownedCompiledModules;
  PLContext* m_pMainContext = nullptr;          // owned
  PLContext* m_pPreprocessorContext = nullptr;  // owned
  PLCallbackContextPool m_callbackContexts;
  SSystem::SCriticalSection m_csMachine;
  PLObject* m_pMainThread = nullptr;            // one reference
  PLRunningThread* m_pRunningThreads = nullptr;  // list head, not owned
  int32_t m_nRunningThreads = 0;
  PLBuiltinClasses m_builtins;
  PLMemberTable m_registry;
  uint32_t m_nRecordClasses = 0;  // made for saved values; atomic
  SSystem::SPointerArray<PLClass> m_pending;
  PLFunctionPrototype* m_pCapturedScopes = nullptr;  // list head, not owned; under the engine-wide lock
  PLClass* m_pDeclaredClasses = nullptr;             // list head, not owned; under the engine-wide lock
  uint8_t m_bShuttingDown = 0;
  uint8_t m_bStatementMarker = 0;
  SSystem::SObjectArray<ErrorRecord> m_errors;
  SSystem::SPointerArray<SSystem::SFileInterface> m_openers;  // not owned
  SSystem::SObjectArray<SSystem::SString> m_includeDirectories;
  SSystem::SStrSortObjectArray<PLScript> m_scripts;
  SSystem::SObjectArray<PLScript> m_retiredScripts;
  struct NativeEntry {
    PLFunctionPrototype::NativeCallback pfnCallback;
    uintptr_t nUserData;
  };
  SSystem::SStrSortArray<NativeEntry> m_nativeEntries;
  std::shared_ptr<const SSystem::SScriptPolicy> m_pPolicy;
};

}  // namespace Palimor

// QYSZorvik2::Zorvik2VMObject: a child machine that a script opens (script
// class "SSystem::Zorvik2VM"). It is a whole environment machine of its
// own: OpenVM reads its environment document from a path or from an
// archive's "veldrin.xml", loads and statically initialises its module on
// the calling thread, then runs main on a pooled thread; the parent waits
// for the exit code and releases the child.
//
// The parent's heap saves the child as one object: its source, run state,
// exit code and argument, and for a child that is opened and has not
// finished (static initialiser, ready or in main) its whole machine, with
// its main parked while the record is written. Loading opens the source
// again and goes on where the child was saved; a finished child loads with
// its exit code and runs nothing again.
//
// A child may use only plug-ins that its parent machine already loaded (by
// the same file name, from the parent's folder): a document a script
// hands over, one fetched over the network included, cannot make the
// process load a library of its choosing.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/script_vm/qys_environment_vm.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

class ZORVIK_API Zorvik2VMObject : public EnvironmentVM {
  VKL_DECLARE_RUNTIME_CLASS(Zorvik2VMObject, EnvironmentVM)

 public:
  static constexpr int32_t KIND_NONE = -1;
  static constexpr int32_t KIND_DOCUMENT = 0;
  static constexpr int32_t KIND_ARCHIVE = 1;
  // The exit code while main runs or after it failed.
  static constexpr uint64_t NO_EXIT_CODE = ~uint64_t{0};
  // How deep live children may nest in a loaded record.
  static constexpr int MAX_LOADED_NESTING = 16;

  Zorvik2VMObject();
  // Shutdown first: the run of main has ended before the machine goes.
  ~Zorvik2VMObject() override;
  const char* GetClassName() const override;

  // Shutdown, then the environment document of path (kind 0: the file, its
  // directory opening relative paths; kind 1: the archive's "veldrin.xml",
  // the archive opening the paths) is opened, the module loaded and its
  // static initialiser run. 0, else the first failure (other kinds fail).
  virtual int OpenSource(const char16_t* path, int32_t kind);
  // OpenSource, then main runs with the argument on a pooled thread.
  virtual int OpenVM(const char16_t* path, const char16_t* argument, int32_t kind);
  // Waits up to timeout ms for main to end: 0 (the exit code stored when
  // code is given), else the wait's code (1 failure, 4 time-out).
  virtual int WaitForExit(uint64_t* code, int64_t timeout);
  // Stops the run of main and waits for it to return (a stopped main has
  // no exit code), then the environment machine's Shutdown; no source.
  void Shutdown() override;
  // Only a plug-in the parent machine loaded, from the parent's folder.
  int LoadPlugin(SSystem::SXMLDocument& element) override;
  // Takes the state to record; a live child's machine is prepared too.
  int PrepareSave(StandardVM* machine, Context* context) override;
  // The record above (SaveObjectState with the heaps' state records).
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  // Saved state is outside input: a damaged or short record, a live child
  // whose source does not open, or children nested deeper than
  // MAX_LOADED_NESTING fail the load (1).
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  // The child's heap, then by the run state saved: the static initialiser
  // goes on, main starts or goes on (pooled thread), or a finished child
  // raises eventFinished.
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;
  // The machine whose plug-ins the next OpenSource may use (null: none).
  void SetParentMachine(EnvironmentVM* parent) { m_pParent = parent; }

  int32_t kindSource = KIND_NONE;
  SSystem::SString pathSource;
  SSystem::SString textArgument;
  SSystem::SSignalEvent eventFinished;
  std::atomic<uint64_t> codeExit{NO_EXIT_CODE};

 private:
  static void RunMainOnStockThread(void* self);
  static void ResumeMainOnStockThread(void* self);
  // Main on a pooled thread (resumed: the call the persistent thread was
  // saved in goes on); 1 when no thread starts.
  int StartMain(bool resumed);
  void RunMainToEnd(bool resumed);
  void UnloadModuleUnlessStopping();
  int SaveChild(SSystem::SFileInterface* file, bool state);
  int32_t RecordedState();
  int LoadChild(SSystem::SFileInterface* file, StandardVM* machine, bool state);
  // OpenEnvironment of the document, "CURRENT" = directory, LoadModule and
  // StaticInitialize.
  int StartFromDocument(SSystem::SFileInterface* document, const SSystem::SString& directory);

  EnvironmentVM* m_pParent = nullptr;
  // A run of main was started and has not signalled its end.
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bStopping{false};
  // Main was started on its pooled thread and has not begun its call.
  std::atomic<bool> m_bMainPending{false};
  // PrepareSave took the state the next SaveObject records.
  bool m_bPreparedForSave = false;
  int32_t m_nSavedState = STATE_CREATED;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Zorvik2VM();
// (this, path, argument text, kind): the result of OpenVM.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Zorvik2VM_OpenVM(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this): Shutdown.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Zorvik2VM_ReleaseVM(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, address of the 64-bit exit code or 0, timeout in ms, -1 without
// end): 0 ended, 2 the calling thread stops, 4 time-out.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}

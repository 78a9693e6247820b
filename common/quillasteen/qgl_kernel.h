// QuillasteenGL::QGLKernel: the message-script kernel. It owns the script
// threads, knows the command processors (in the order they were added: the
// order of broadcasts and of their saved elements), evaluates the Palimor
// expressions of commands in a context of its own, and saves and restores
// all of it as one XML element.
//
// A host attaches a Palimor machine (Attach), adds processors by class name
// (AddProcessor), configures them, and then once per frame of its display
// calls ExecuteThreads (one turn of every thread) and OnFrame (every
// processor's per-frame work). A turn runs a thread's commands until one
// waits, the thread's frame time-out has passed on the kernel's clock, or
// kMaxMessageScriptCommandsPerTurn commands have run; the thread goes on at
// its next turn. Halted and terminated threads are deleted after the turns,
// never while one of their commands runs.
//
// The thread lists change and are walked under the kernel's lock;
// evaluation runs on the calling thread and parsing takes the machine lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_object_holder.h"
#include "common/quillasteen/qgl_epic_processor.h"
#include "common/quillasteen/qgl_object.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_stopwatch.h"

namespace Palimor {
class PLVirtualMachine;
class PLScript;
}

namespace SSystem {
class SParserErrorInterface;
}

namespace QuillasteenGL {

class QGLModuleManager;

class ZORVIK_API QGLKernel : public QGLObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLKernel, QGLObject)

 public:
  QGLKernel();
  ~QGLKernel() override;
  QGLKernel(const QGLKernel&) = delete;
  QGLKernel& operator=(const QGLKernel&) = delete;

  // --- host set-up
  // The kernel makes and owns a context on machine (which it borrows);
  // defaultObject (a reference taken, may be null) is `this` for threads
  // without an instance; manager is borrowed and handed to every thread.
  void Attach(Palimor::PLVirtualMachine* machine, Palimor::PLObject* defaultObject, QGLModuleManager* manager);
  // A processor made by the class factory, kept (and owned) by the kernel
  // in the order added; null when the class is unknown or no processor.
  QGLEpicProcessor* AddProcessor(const char16_t* className);
  void Configure(SSystem::SXMLDocument* config);
  void SetErrorListener(SSystem::SParserErrorInterface* listener) { m_pErrorListener = listener; }
  // One turn of every thread added before the call.
  void ExecuteThreads();
  // Every processor's OnFrame.
  void OnFrame();

  // --- QGLObject
  QGLKernel* GetKernel() override { return this; }
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel* kernel) override;

  virtual void Close();
  virtual void Suspend();
  virtual void Resume();
  // Gives the thread an id and takes ownership of it.
  virtual int AddThread(QGLThread* thread);
  // A new thread at the label of the module (flag "thread"), added; null,
  // with a trace line, when the jump fails.
  virtual QGLThread* CreateThread(const char16_t* module, const char16_t* label, Palimor::PLObject* instance,
                                  const char16_t* name);
  virtual QGLThread* FindThreadById(uint32_t id);
  virtual QGLThread* FindThreadByName(const char16_t* name);
  virtual void InitializeProcessors();
  virtual void StopProcessors(int fade);
  virtual void ClearProcessors();
  virtual bool IsSkipRequested(int kind);
  virtual void NotifySkipped(int kind);
  virtual int AdjustWaitTime(int time, int kind);
  // The text to the debug trace and to the listener's warning handler.
  virtual void Trace(const char16_t* text);

  // Moves the thread from the list to the pending list (deleted after the
  // turns); false when it is not in the list.
  bool TerminateThread(QGLThread* thread);

  // --- evaluation
  // 1 without a context; else the tokenizer's result.
  int ParseScript(Palimor::PLScript* script, const char16_t* text);
  // New references or null; release them through GetContext().
  Palimor::PLObject* EvaluateScript(Palimor::PLScript* script, Palimor::PLObject* self);
  Palimor::PLObject* EvaluateExpression(const char16_t* text, Palimor::PLObject* self);
  // Runs the script's statements (the `eval` command).
  void RunScript(Palimor::PLScript* script, Palimor::PLObject* self);
  // text with "%(" expression ")" replaced by the expression's text form and
  // "%" followed by another character by that character.
  SSystem::SString ExpandText(const char16_t* text, Palimor::PLObject* self);
  // The parsed script kept on code (made and filled from text when the
  // element holds none).
  Palimor::PLScript* ProvideScript(QGLCode* code, const char16_t* text);

  Palimor::PLVirtualMachine* GetMachine() const { return m_pMachine; }
  Palimor::PLContext* GetContext() const { return m_pContext; }
  Palimor::PLObject* GetDefaultObject() const { return m_defaultObject.Get(); }
  QGLModuleManager* GetModuleManager() const { return m_pManager; }
  const std::vector<QGLEpicProcessor*>& GetProcessors() const { return m_processors; }
  unsigned GetThreadCount();
  QGLThread* GetThreadAt(unsigned index);
  uint32_t GetNextThreadId() const { return m_nNextThreadId; }
  void SetNextThreadId(uint32_t id) { m_nNextThreadId = id; }
  void SetProcessorsOnly(bool only) { m_bProcessorsOnly = only; }

 private:
  void DeleteThreads();
  // Reports and clears a pending exception of the context.
  void ReportException(const char16_t* source);
  // The command function of code's tag; false for an unknown tag.
  bool FindCommand(QGLCode* code);
  // Runs one turn of thread.
  void RunTurn(QGLThread* thread);
  // Deletes halted threads and the pending ones.
  void CollectThreads();
  Palimor::PLObject* SelfOf(Palimor::PLObject* self) const;

  Palimor::PLVirtualMachine* m_pMachine = nullptr;
  Palimor::PLContext* m_pContext = nullptr;
  Palimor::PLObjectHolder m_defaultObject;
  SSystem::SParserErrorInterface* m_pErrorListener = nullptr;
  QGLModuleManager* m_pManager = nullptr;
  std::vector<QGLEpicProcessor*> m_processors;
  std::vector<std::unique_ptr<QGLEpicProcessor>> m_ownedProcessors;
  std::vector<QGLThread*> m_threads;  // owned
  std::vector<QGLThread*> m_pending;  // owned
  bool m_bProcessorsOnly = false;
  uint32_t m_nNextThreadId = 1;
  SSystem::SCriticalSection m_lock;
  SSystem::SStopwatch m_stopwatch;
  int32_t m_nSuspended = 0;
  // Identifies the processor set in the command caches of elements.
  uint64_t m_nCommandSerial = 0;
  // Set while ExecuteThreads runs.
  bool m_bRunning = false;
};

}  // namespace QuillasteenGL

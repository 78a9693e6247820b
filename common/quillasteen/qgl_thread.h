// QuillasteenGL::QGLThread: one cooperative message-script thread: a
// position in a code block of a module, a stack of saved positions (calls
// and the blocks it stands in), a status, its own millisecond tick that
// stops while it is suspended, the mask of skip kinds that may cut its waits
// short, injected commands (microcodes), interrupt requests posted from any
// thread, and local storage in which waiting commands keep their state.
//
// Each stored position (the current one and every stack entry) owns exactly
// one reference of its module: a replaced or popped position gives its
// reference back, so modules unload once no thread stands in them. The
// stack holds at most kMaxMessageScriptCallDepth positions; a push past it
// halts the thread with a trace line.
//
// Only the interrupt queue is touched from other threads (under its lock);
// the rest belongs to the thread that runs the kernel.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/quillasteen/qgl_module.h"
#include "common/quillasteen/qgl_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace Palimor {
class PLObject;
}

namespace QuillasteenGL {

class QGLModuleManager;

class ZORVIK_API QGLThread : public QGLObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLThread, QGLObject)

 public:
  enum : uint32_t {
    flagThread = 1,             // the thread's entry position
    flagCalled = 2,             // entered by `call` or a calling interrupt
    flagLoop = 4,               // the body of a `while`
    flagNoInterrupt = 0x10,     // requests wait while this position is current
  };
  enum Status : int32_t { statusExecute = 0, statusSuspend = 1, statusHalt = 2 };

  struct CODE_POSITION {
    QGLModule::CODE_BLOCK* pBlock = nullptr;
    int32_t nIndex = 0;
    uint32_t nFlags = 0;
  };
  struct INTERRUPT_REQUEST {
    SSystem::SString module;  // empty: the current module
    SSystem::SString label;
    int32_t call = 0;
  };

  // Takes a reference on instance (may be null).
  QGLThread(QGLModuleManager* manager, Palimor::PLObject* instance);
  ~QGLThread() override;
  QGLThread(const QGLThread&) = delete;
  QGLThread& operator=(const QGLThread&) = delete;

  QGLKernel* GetKernel() override { return m_pKernel; }
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  // 1, with a trace line, when a saved position names no element of its
  // module (or the stack is deeper than the cap): the thread is then unusable.
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel*) override { return 0; }

  virtual int32_t GetStatus() { return m_nStatus; }
  virtual void Suspend();
  virtual void Resume();
  virtual int64_t GetTick() { return m_stopwatch.GetMilliSec(); }
  virtual QGLCode* GetCurrentCode();
  virtual void MoveNext();
  virtual bool ProcessInterrupt();
  virtual int JumpToLabel(const char16_t* label, int flags);
  virtual int PushPosition(int advance);
  virtual int PopPosition();
  virtual int Unwind(int mask);
  virtual int SetPosition(QGLModule::CODE_BLOCK* block, int index, int flags);
  virtual int JumpTo(const char16_t* module, const char16_t* label, int flags);
  virtual bool IsSkippable(int kind) { return (m_nSkipMask >> (kind & 31) & 1) != 0; }
  virtual void PermitSkip(int kind) { m_nSkipMask |= 1u << (kind & 31); }
  virtual void PermitSkipFlags(int mask) { m_nSkipMask |= static_cast<uint32_t>(mask); }
  virtual void ProhibitSkip(int kind) { m_nSkipMask &= ~(1u << (kind & 31)); }
  virtual void ProhibitSkipFlags(int mask) { m_nSkipMask &= ~static_cast<uint32_t>(mask); }
  virtual int PostInterrupt(const char16_t* module, const char16_t* label, int call);
  virtual void DisableInterrupt(bool disable);
  // Takes ownership of code.
  virtual void PushMicrocode(QGLCode* code);
  virtual void ClearMicrocodes();

  // The first local-storage element of that tag, made when missing.
  SSystem::SXMLDocument* GetLocalStorage(const char16_t* tag);
  // Drops the local-storage element of that tag.
  void RemoveLocalStorage(const char16_t* tag);

  void SetKernel(QGLKernel* kernel) { m_pKernel = kernel; }
  QGLModuleManager* GetModuleManager() const { return m_pManager; }
  Palimor::PLObject* GetInstance() const { return m_pInstance; }
  uint32_t GetId() const { return m_nId; }
  void SetId(uint32_t id) { m_nId = id; }
  const SSystem::SString& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name; }
  int64_t GetFrameTimeout() const { return m_nFrameTimeout; }
  void SetFrameTimeout(int64_t ms) { m_nFrameTimeout = ms; }
  uint32_t GetSkipMask() const { return m_nSkipMask; }
  int32_t GetSuspendCount() const { return __atomic_load_n(&m_nSuspendCount, __ATOMIC_ACQUIRE); }
  const CODE_POSITION& GetPosition() const { return m_position; }
  const std::vector<CODE_POSITION>& GetStack() const { return m_stack; }
  // Set while the thread waits in the kernel's pending list.
  bool IsTerminated() const { return m_bTerminated; }
  void SetTerminated() { m_bTerminated = true; }
  // Halts the thread, tracing why.
  void Halt(const char* reason);

 private:
  void ReleasePosition(const CODE_POSITION& position);
  // Pops the positions that stand past their block's last command.
  void LeaveFinishedBlocks();
  static void WritePosition(SSystem::SXMLDocument* element, const CODE_POSITION& position);
  // 0 with position filled (one module reference taken), 1 when the element
  // names no element of a module it can load; entry allows an index just
  // past the block's last child (a return position at a block's end).
  int ReadPosition(SSystem::SXMLDocument* element, CODE_POSITION& position, bool entry);
  void SaveInstance(SSystem::SXMLDocument* element, QGLKernel* kernel);
  void LoadInstance(SSystem::SXMLDocument* element, QGLKernel* kernel);
  int LoadStack(SSystem::SXMLDocument* element);
  void LoadMicrocodes(SSystem::SXMLDocument* element);
  void ReleaseAllPositions();
  // Publishes whether the current position refuses interrupts, after every
  // change of its flags: other threads post interrupts.
  void NoteInterruptFlag() {
    m_bInterruptsRefused.store((m_position.nFlags & flagNoInterrupt) != 0, std::memory_order_relaxed);
  }

  QGLModuleManager* m_pManager;
  Palimor::PLObject* m_pInstance;
  QGLKernel* m_pKernel = nullptr;
  uint32_t m_nId = 0;
  SSystem::SString m_strName;
  std::vector<CODE_POSITION> m_stack;
  CODE_POSITION m_position;
  int32_t m_nStatus = statusExecute;
  SSystem::SStopwatch m_stopwatch;
  int32_t m_nSuspendCount = 0;
  uint32_t m_nSkipMask = 0xFFFFFFFF;
  int64_t m_nFrameTimeout = 100;
  std::deque<std::unique_ptr<QGLCode>> m_microcodes;
  int32_t m_nMicrocodeRunning = 0;
  SSystem::SXMLDocument m_localStorage;
  std::deque<INTERRUPT_REQUEST> m_interrupts;
  SSystem::SCriticalSection m_csInterrupts;
  // The current position's no-interrupt flag as other threads read it.
  std::atomic<bool> m_bInterruptsRefused{false};
  bool m_bTerminated = false;
};

}  // namespace QuillasteenGL

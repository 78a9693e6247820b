/*
 * Runs script threads against an ordered list of command processors. ExecuteThreads copies the
 * thread list, RunTurn fetches a thread's current element, FindCommand resolves the element's tag
 * to a function, and that function's result decides whether the thread waits, moves on or has
 * already jumped. CollectThreads deletes finished threads once the turns are over. The two thread
 * lists are shared state guarded by m_lock, while the processor list is walked without it. A
 * function cached on an element counts only for one command serial, so changing the processor list
 * must also draw a new serial.
 */
#include "common/quillasteen/qgl_kernel.h"

#include <algorithm>
#include <atomic>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string_parser.h"

namespace QuillasteenGL {

ZGL_IMPLEMENT_DYNCREATE(QGLKernel, "QuillasteenGL::QGLKernel", QGLObject, qglNewKernel)

namespace {

// Serials of processor sets, unique across kernels.
std::atomic<uint64_t> g_nextCommandSerial{1};

// How many commands run between two looks at the clock in a turn.
constexpr unsigned kCommandsPerClockCheck = 16;

}  // namespace

// Each kernel starts with a serial of its own, so an element last looked up by another kernel does
// not pass for cached here.
QGLKernel::QGLKernel() : m_nCommandSerial(g_nextCommandSerial.fetch_add(1)) {}

// A virtual call made from a destructor stays in this class, so an override of Close in a derived
// class does not run here.
QGLKernel::~QGLKernel() { Close(); }

void QGLKernel::Attach(Palimor::PLVirtualMachine* machine, Palimor::PLObject* defaultObject,
                       QGLModuleManager* manager) {
  // The holder was given the old context along with its object, so it is emptied while that
  // context still exists; only then is the context deleted and the new one made.
  m_defaultObject.Attach(nullptr, nullptr);
  delete m_pContext;
  m_pMachine = machine;
  m_pContext = machine != nullptr ? new Palimor::PLContext(machine) : nullptr;
  m_defaultObject.Attach(Palimor::PLObject::Retain(defaultObject), m_pContext);
  m_pManager = manager;
}

QGLEpicProcessor* QGLKernel::AddProcessor(const char16_t* className) {
  ZorvikGL::NewObjectFunc create = ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(className));
  VKLObject* made = create != nullptr ? create() : nullptr;
  // The factory can make any registered class, so the cast checks that the object really is a
  // processor. If it is not, the object is deleted here, because nobody else has seen it.
  auto* processor = made != nullptr ? static_cast<QGLEpicProcessor*>(made->DynamicCast(&QGLEpicProcessor::m_RuntimeClass)) : nullptr;
  if (processor == nullptr) {
    delete made;
    return nullptr;
  }
  m_ownedProcessors.emplace_back(processor);
  m_processors.push_back(processor);
  processor->SetKernel(this);
  // Elements also remember failed lookups. Without a new serial, a tag that was unknown before
  // this processor came would stay unknown.
  m_nCommandSerial = g_nextCommandSerial.fetch_add(1);
  return processor;
}

void QGLKernel::Configure(SSystem::SXMLDocument* config) {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->Configure(config);
  }
}

void QGLKernel::OnFrame() {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->OnFrame();
  }
}

void QGLKernel::DeleteThreads() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  std::vector<QGLThread*> threads;
  // The lists are emptied before the first delete, so no list holds a pointer to a thread that is
  // already gone.
  threads.swap(m_threads);
  threads.insert(threads.end(), m_pending.begin(), m_pending.end());
  m_pending.clear();
  for (QGLThread* thread : threads) {
    delete thread;
  }
}

void QGLKernel::Close() {
  // Threads go first, while the processors, the default object and the context are all still
  // there.
  DeleteThreads();
  for (QGLEpicProcessor* processor : m_processors) {
    processor->Detach();
  }
  // Only the list is cleared. m_ownedProcessors still holds the objects, so pointers returned by
  // AddProcessor stay valid until the kernel is destroyed. A second Close finds nothing left to
  // detach or delete.
  m_processors.clear();
  m_nCommandSerial = g_nextCommandSerial.fetch_add(1);
  m_pManager = nullptr;
  m_defaultObject.Attach(nullptr, nullptr);
  delete m_pContext;
  m_pContext = nullptr;
  m_pMachine = nullptr;
}

void QGLKernel::Suspend() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (QGLThread* thread : m_threads) {
    thread->Suspend();
  }
  __atomic_add_fetch(&m_nSuspended, 1, __ATOMIC_ACQ_REL);
}

void QGLKernel::Resume() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (QGLThread* thread : m_threads) {
    thread->Resume();
  }
  __atomic_sub_fetch(&m_nSuspended, 1, __ATOMIC_ACQ_REL);
}

int QGLKernel::AddThread(QGLThread* thread) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  thread->SetId(m_nNextThreadId);
  // The id is taken before the increment: the first thread gets 1. After 4294967295 the counter
  // wraps to 0 and goes on at 100, so the wrap does not reuse the ids 0 to 99.
  if (++m_nNextThreadId == 0) {
    m_nNextThreadId = 100;
  }
  thread->SetKernel(this);
  m_threads.push_back(thread);
  return 0;
}

QGLThread* QGLKernel::CreateThread(const char16_t* module, const char16_t* label, Palimor::PLObject* instance,
                                   const char16_t* name) {
  auto* thread = new QGLThread(m_pManager, instance);
  thread->SetKernel(this);
  if (name != nullptr) {
    thread->SetName(name);
  }
  // The jump comes before AddThread, so a thread that fails to start uses up no id, is never
  // listed and can be deleted at once.
  if (thread->JumpTo(module, label, QGLThread::flagThread) != 0) {
    SSystem::SString text;
    text.Format(u"failed to start a thread at %s#%s\n", module != nullptr ? module : u"", label != nullptr ? label : u"");
    Trace(text.GetString());
    delete thread;
    return nullptr;
  }
  AddThread(thread);
  return thread;
}

QGLThread* QGLKernel::FindThreadById(uint32_t id) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  auto found = std::find_if(m_threads.begin(), m_threads.end(), [id](QGLThread* t) { return t->GetId() == id; });
  return found != m_threads.end() ? *found : nullptr;
}

// The first match in list order wins. A null name is compared as the empty string and so finds the
// first thread without a name.
QGLThread* QGLKernel::FindThreadByName(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  auto found = std::find_if(m_threads.begin(), m_threads.end(),
                            [name](QGLThread* t) { return t->GetName().Compare(name != nullptr ? name : u"") == 0; });
  return found != m_threads.end() ? *found : nullptr;
}

bool QGLKernel::TerminateThread(QGLThread* thread) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  auto found = std::find(m_threads.begin(), m_threads.end(), thread);
  if (found == m_threads.end()) {
    return false;
  }
  m_threads.erase(found);
  thread->SetTerminated();
  // The thread may be the one whose command is running now, so it is parked here instead of
  // deleted; RunTurn still asks it IsTerminated after the command returns.
  m_pending.push_back(thread);
  return true;
}

unsigned QGLKernel::GetThreadCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_threads.size());
}

// Count and index are read under separate locks, so the list can shrink between GetThreadCount and
// this call; an index past the end then gives null.
QGLThread* QGLKernel::GetThreadAt(unsigned index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return index < m_threads.size() ? m_threads[index] : nullptr;
}

void QGLKernel::InitializeProcessors() {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->Initialize();
  }
}

void QGLKernel::StopProcessors(int fade) {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->Stop(fade);
  }
}

void QGLKernel::ClearProcessors() {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->Clear();
  }
}

bool QGLKernel::IsSkipRequested(int kind) {
  // Asking stops at the first processor that says yes, so the later ones may not be called;
  // NotifySkipped, in contrast, reaches all of them.
  return std::any_of(m_processors.begin(), m_processors.end(),
                     [kind](QGLEpicProcessor* processor) { return processor->IsSkipRequested(kind); });
}

void QGLKernel::NotifySkipped(int kind) {
  for (QGLEpicProcessor* processor : m_processors) {
    processor->NotifySkipped(kind);
  }
}

int QGLKernel::AdjustWaitTime(int time, int kind) {
  for (QGLEpicProcessor* processor : m_processors) {
    // Each processor gets the time left by the one before it, so their order matters: from 1000,
    // halving and then taking off 100 gives 400, the reverse gives 450.
    time = processor->AdjustWaitTime(time, kind);
  }
  return time;
}

void QGLKernel::Trace(const char16_t* text) {
  SSystem::SString copy(text != nullptr ? text : u"");
  // The text goes in as an argument and not as the format, so a percent sign in a script's message
  // is printed as it is.
  SSystem::Trace("%s", copy.GetMultiByte());
  if (m_pErrorListener != nullptr) {
    SSystem::SStringParser parser;
    m_pErrorListener->OnWarning(&parser, copy.GetString());
  }
}

// --- scheduling

bool QGLKernel::FindCommand(QGLCode* code) {
  // A matching serial means this processor set has already been asked, and a null function then
  // stands for a known miss. Otherwise the entry is reset and looked up again.
  if (code->m_nCommandSerial == m_nCommandSerial) {
    return code->m_pfnCommand != nullptr;
  }
  code->m_nCommandSerial = m_nCommandSerial;
  code->m_pfnCommand = nullptr;
  code->m_pCommandProcessor = nullptr;
  for (QGLEpicProcessor* processor : m_processors) {
    // The first processor that knows the tag gets it, so one added earlier hides a command of the
    // same name in a later one.
    if (QGL_EPIC_FUNC function = processor->FindFunction(code->m_strTag.GetString())) {
      code->m_pfnCommand = function;
      code->m_pCommandProcessor = processor;
      return true;
    }
  }
  return false;
}

void QGLKernel::RunTurn(QGLThread* thread) {
  int64_t start = m_stopwatch.GetMilliSec();
  for (unsigned count = 0; count < SSystem::kMaxMessageScriptCommandsPerTurn; ++count) {
    // The clock is read at counts 15, 31, 47 and so on, before the command runs. Even with a
    // time-out of 0 a thread can therefore run 15 commands in a turn.
    if (count % kCommandsPerClockCheck == kCommandsPerClockCheck - 1 &&
        m_stopwatch.GetMilliSec() - start >= thread->GetFrameTimeout()) {
      return;
    }
    QGLCode* code = thread->GetCurrentCode();
    if (code == nullptr) {
      return;
    }
    if (!code->IsElement() || !FindCommand(code)) {
      SSystem::SString text;
      if (code->IsElement()) {
        text.Format(u"unknown message script command <%s> skipped\n", code->m_strTag.GetString());
      } else {
        text = u"message script node that is no command skipped\n";
      }
      Trace(text.GetString());
      // Skipped nodes also raise the count, so a long stretch of them cannot hold the turn beyond
      // its command limit.
      thread->MoveNext();
      continue;
    }
    int result = code->m_pfnCommand(code->m_pCommandProcessor, thread, code);
    // A waiting thread stays on its element, so the same command is called again next turn and has
    // to keep its progress somewhere, as end_selector does in the thread's local storage.
    if (thread->IsTerminated() || result == QGL_RESULT_WAIT) {
      return;
    }
    // After a jump the position is already the target; moving on would skip the first element
    // there.
    if (result != QGL_RESULT_JUMPED) {
      thread->MoveNext();
    }
  }
}

void QGLKernel::CollectThreads() {
  std::vector<QGLThread*> dead;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // The partition is stable so that the surviving threads keep their turn order: with B halted,
    // A B C becomes A C B and B is cut off the end.
    auto halted = std::stable_partition(m_threads.begin(), m_threads.end(), [](QGLThread* t) {
      return t->GetStatus() != QGLThread::statusHalt;
    });
    dead.assign(halted, m_threads.end());
    m_threads.erase(halted, m_threads.end());
    dead.insert(dead.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
  }
  // The deletes run after the lock's scope has ended, so thread destructors do not run under it.
  for (QGLThread* thread : dead) {
    delete thread;
  }
}

void QGLKernel::ExecuteThreads() {
  // A command that calls back into ExecuteThreads returns here; a nested run would collect threads
  // that the outer loop still points to.
  if (m_bRunning) {
    return;
  }
  m_bRunning = true;
  std::vector<QGLThread*> turn;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // Commands may add or terminate threads during the turns, which would upset a walk over
    // m_threads itself. A thread added now gets its first turn in the next call.
    turn = m_threads;
  }
  for (QGLThread* thread : turn) {
    if (!thread->IsTerminated()) {
      RunTurn(thread);
    }
  }
  CollectThreads();
  m_bRunning = false;
}

// --- saved state

namespace {

SSystem::SXMLDocument* FirstElement(SSystem::SXMLDocument* parent, const char16_t* tag) {
  int index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index >= 0 ? parent->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

}  // namespace

int QGLKernel::SaveState(SSystem::SXMLDocument* element, QGLKernel*) {
  if (!m_bProcessorsOnly) {
    SSystem::SXMLDocument* threads = FirstElement(element, u"threads");
    if (threads == nullptr) {
      threads = AppendElement(element, u"threads");
    }
    SSystem::SCriticalSection::Scope lock(m_lock);
    threads->SetAttrInteger(u"next_thread_id", m_nNextThreadId);
    threads->SetAttrInteger(u"suspended", __atomic_load_n(&m_nSuspended, __ATOMIC_ACQUIRE));
    for (QGLThread* thread : m_threads) {
      thread->SaveState(AppendElement(threads, u"thread"), this);
    }
  }
  for (QGLEpicProcessor* processor : m_processors) {
    processor->SaveState(AppendElement(element, processor->GetProcessorName()), this);
  }
  return 0;
}

int QGLKernel::LoadState(SSystem::SXMLDocument* element, QGLKernel*) {
  if (!m_bProcessorsOnly) {
    // The old threads go even when the state has no "threads" element, so loading such a state
    // leaves the kernel without threads.
    DeleteThreads();
    if (SSystem::SXMLDocument* threads = FirstElement(element, u"threads")) {
      m_nNextThreadId = static_cast<uint32_t>(threads->GetAttrInteger(u"next_thread_id", m_nNextThreadId));
      m_nSuspended = static_cast<int32_t>(threads->GetAttrInteger(u"suspended", m_nSuspended));
      for (SSystem::SXMLDocument* child : threads->m_arrayChildren) {
        if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"thread") {
          continue;
        }
        auto* thread = new QGLThread(m_pManager, nullptr);
        thread->SetKernel(this);
        if (thread->LoadState(child, this) != 0) {
          delete thread;
          continue;
        }
        SSystem::SCriticalSection::Scope lock(m_lock);
        // The thread is pushed directly because AddThread would give it a new id and advance the
        // counter just restored.
        m_threads.push_back(thread);
      }
    }
  }
  for (QGLEpicProcessor* processor : m_processors) {
    // A processor without an element in the state is not called and keeps what it has.
    if (SSystem::SXMLDocument* child = FirstElement(element, processor->GetProcessorName())) {
      processor->LoadState(child, this);
    }
  }
  return 0;
}

int QGLKernel::ApplyState(QGLKernel*) {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    for (QGLThread* thread : m_threads) {
      thread->ApplyState(this);
    }
  }
  for (QGLEpicProcessor* processor : m_processors) {
    processor->ApplyState(this);
  }
  return 0;
}

}  // namespace QuillasteenGL

/*
 * Steps through a message script with a cursor made of a code block, a child index and flags, plus
 * a stack of saved cursors for nested calls and blocks. The runner takes a command from
 * GetCurrentCode and then calls MoveNext, which handles one posted interrupt, drops a microcode
 * that was handed out or advances the index, and leaves finished blocks. Each cursor with a block
 * holds one reference to its module, so pushes, pops and jumps must keep these balanced. Popping
 * with an empty stack halts the thread. Interrupt requests come in through a queue with its own
 * lock.
 */
#include "common/quillasteen/qgl_thread.h"

#include "common/palimor/pl_object.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLThread, "QuillasteenGL::QGLThread", QGLObject)

QGLThread::QGLThread(QGLModuleManager* manager, Palimor::PLObject* instance)
    : m_pManager(manager), m_pInstance(Palimor::PLObject::Retain(instance)) {}

QGLThread::~QGLThread() {
  ReleaseAllPositions();
  Palimor::PLObject::Release(m_pInstance);
}

// A position without a block holds no module reference, so there is nothing to give back.
void QGLThread::ReleasePosition(const CODE_POSITION& position) {
  if (position.pBlock != nullptr && m_pManager != nullptr) {
    m_pManager->ReleaseModule(position.pBlock->pModule);
  }
}

void QGLThread::ReleaseAllPositions() {
  ReleasePosition(m_position);
  // The position is blanked right after its release so that the same reference is not given back
  // twice.
  m_position = CODE_POSITION{};
  NoteInterruptFlag();
  for (const CODE_POSITION& saved : m_stack) {
    ReleasePosition(saved);
  }
  m_stack.clear();
}

void QGLThread::Halt(const char* reason) {
  SSystem::SString text;
  text.Format(u"message script thread %u (%s) halts: %s\n", m_nId, m_strName.GetString(), reason);
  if (m_pKernel != nullptr) {
    m_pKernel->Trace(text.GetString());
  } else {
    SSystem::Trace("%s", text.GetMultiByte());
  }
  m_nStatus = statusHalt;
}

void QGLThread::Suspend() {
  // Suspensions nest: just the step from 0 to 1 changes the status and holds the stopwatch. After
  // two Suspend calls, the second Resume is the one that sets the thread going.
  if (__atomic_add_fetch(&m_nSuspendCount, 1, __ATOMIC_ACQ_REL) == 1) {
    m_nStatus = statusSuspend;
    m_stopwatch.Hold();
  }
}

void QGLThread::Resume() {
  if (__atomic_sub_fetch(&m_nSuspendCount, 1, __ATOMIC_ACQ_REL) <= 0 && m_nStatus == statusSuspend) {
    m_nStatus = statusExecute;
    m_stopwatch.Resume();
  }
}

QGLCode* QGLThread::GetCurrentCode() {
  if (m_nStatus != statusExecute) {
    return nullptr;
  }
  // Queued microcodes run before the script's own command. The mark set here tells MoveNext to
  // remove the front microcode instead of advancing the script index.
  if (!m_microcodes.empty()) {
    m_nMicrocodeRunning = 1;
    return m_microcodes.front().get();
  }
  return m_position.pBlock != nullptr ? m_position.pBlock->pElement->GetChildCode(m_position.nIndex) : nullptr;
}

void QGLThread::MoveNext() {
  if (m_nStatus != statusExecute) {
    return;
  }
  ProcessInterrupt();
  if (m_nMicrocodeRunning != 0 && !m_microcodes.empty()) {
    --m_nMicrocodeRunning;
    // The queue owns its codes, so the pointer GetCurrentCode returned for this one is dead from
    // here on.
    m_microcodes.pop_front();
    return;
  }
  ++m_position.nIndex;
  LeaveFinishedBlocks();
}

// A block with 3 children is finished at index 3. This has to loop because the position popped to
// may itself stand at the end of its block; it stops at a runnable command or when the thread
// halts.
void QGLThread::LeaveFinishedBlocks() {
  while (m_nStatus != statusHalt &&
         (m_position.pBlock == nullptr ||
          m_position.nIndex >= static_cast<int32_t>(m_position.pBlock->pElement->m_arrayChildren.GetLength()))) {
    PopPosition();
  }
}

bool QGLThread::ProcessInterrupt() {
  // While the flag is set the queue is left alone, so requests already posted wait until it is
  // cleared.
  if ((m_position.nFlags & flagNoInterrupt) != 0) {
    return false;
  }
  INTERRUPT_REQUEST request;
  {
    SSystem::SCriticalSection::Scope lock(m_csInterrupts);
    if (m_interrupts.empty()) {
      return false;
    }
    // The request is moved out inside the scope so that the queue's lock is not held during the
    // jump, which may load a module.
    request = std::move(m_interrupts.front());
    m_interrupts.pop_front();
  }
  ClearMicrocodes();
  if (request.call != 0) {
    // A call saves the current position to return to, while a plain jump does not. If the jump
    // then fails, the saved position is popped back.
    PushPosition(0);
    if (m_nStatus != statusHalt && JumpTo(request.module.GetString(), request.label.GetString(), flagCalled) != 0) {
      PopPosition();
    }
  } else {
    JumpTo(request.module.GetString(), request.label.GetString(), 0);
  }
  m_localStorage.RemoveContents();
  return true;
}

// Looks for the label in the current block and then outwards, popping one saved position per miss.
// Blocks left this way are not returned to. The result is 0 when found and 1 when the stack runs
// out.
int QGLThread::JumpToLabel(const char16_t* label, int flags) {
  if (m_position.pBlock == nullptr) {
    return 1;
  }
  const char16_t* id = label != nullptr ? label : u"";
  int index = m_position.pBlock->FindLabel(id);
  while (index < 0) {
    if (m_stack.empty()) {
      return 1;
    }
    PopPosition();
    if (m_position.pBlock == nullptr) {
      return 1;
    }
    index = m_position.pBlock->FindLabel(id);
  }
  m_position.nIndex = index;
  // The new flags are added to those the position already has, unlike SetPosition, which replaces
  // them.
  m_position.nFlags |= static_cast<uint32_t>(flags);
  NoteInterruptFlag();
  return 0;
}

int QGLThread::PushPosition(int advance) {
  if (m_position.pBlock == nullptr) {
    return 1;
  }
  if (m_stack.size() >= SSystem::kMaxMessageScriptCallDepth) {
    Halt("too many nested calls and blocks");
    return 1;
  }
  // The saved copy needs a reference of its own, because m_position keeps the one it already has.
  m_position.pBlock->pModule->AddRef();
  CODE_POSITION saved = m_position;
  // With index 4 and advance 1 the thread comes back at 5, past the command that made the push.
  saved.nIndex += advance;
  m_stack.push_back(saved);
  return 0;
}

int QGLThread::PopPosition() {
  ReleasePosition(m_position);
  if (!m_stack.empty()) {
    // The saved position's reference passes over with the copy, so no AddRef is needed here.
    m_position = m_stack.back();
    m_stack.pop_back();
    NoteInterruptFlag();
    return 0;
  }
  m_position.pBlock = nullptr;
  m_position.nIndex = 0;
  NoteInterruptFlag();
  m_nStatus = statusHalt;
  return 0;
}

int QGLThread::Unwind(int mask) {
  for (;;) {
    // The flags are read before the pop, which overwrites them. Unwinding ends after dropping the
    // first position that has one of the mask's flags.
    uint32_t flags = m_position.nFlags;
    PopPosition();
    if ((flags & static_cast<uint32_t>(mask)) != 0 || m_nStatus == statusHalt) {
      // A return position may stand at the end of its block (a call that
      // was its block's last command): that block is finished too.
      LeaveFinishedBlocks();
      return 0;
    }
  }
}

int QGLThread::SetPosition(QGLModule::CODE_BLOCK* block, int index, int flags) {
  if (block != nullptr) {
    // The new reference is taken before the old one is released. In a jump within one module, the
    // count would otherwise drop in between and the module could go away.
    block->pModule->AddRef();
  }
  ReleasePosition(m_position);
  m_position = CODE_POSITION{block, index, static_cast<uint32_t>(flags)};
  NoteInterruptFlag();
  return 0;
}

int QGLThread::JumpTo(const char16_t* module, const char16_t* label, int flags) {
  // Without a module name the label is searched from the current position outwards, and no module
  // is loaded.
  if (module == nullptr || module[0] == 0) {
    return JumpToLabel(label, flags);
  }
  if (m_pManager == nullptr) {
    return 1;
  }
  QGLModule* loaded = m_pManager->LoadModule(module);
  if (loaded == nullptr) {
    return 1;
  }
  QGLModule::CODE_BLOCK* block = loaded->GetCodeBlock();
  int index = 0;
  if (block != nullptr && label != nullptr && label[0] != 0) {
    index = block->FindLabel(label);
    if (index < 0) {
      // A missing label starts the module from its first command.
      index = 0;
    }
  }
  if (block != nullptr) {
    SetPosition(block, index, flags);
  }
  // SetPosition took the position's own reference.
  m_pManager->ReleaseModule(loaded);
  return block != nullptr ? 0 : 1;
}

int QGLThread::PostInterrupt(const char16_t* module, const char16_t* label, int call) {
  if (m_bInterruptsRefused.load(std::memory_order_relaxed)) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csInterrupts);
  // Null names are stored as empty strings, and JumpTo reads an empty module name as a jump within
  // the current script.
  m_interrupts.push_back(INTERRUPT_REQUEST{SSystem::SString(module != nullptr ? module : u""),
                                           SSystem::SString(label != nullptr ? label : u""), call});
  return 0;
}

// The flag is part of the current position, so it is saved and restored along with it by pushes
// and pops.
void QGLThread::DisableInterrupt(bool disable) {
  if (disable) {
    m_position.nFlags |= flagNoInterrupt;
  } else {
    m_position.nFlags &= ~static_cast<uint32_t>(flagNoInterrupt);
  }
  NoteInterruptFlag();
}

// The queue takes ownership of code and deletes it once it has run or the queue is cleared.
void QGLThread::PushMicrocode(QGLCode* code) { m_microcodes.emplace_back(code); }

void QGLThread::ClearMicrocodes() {
  m_microcodes.clear();
  m_nMicrocodeRunning = 0;
}

// Returns the element for tag, creating it on first use. The storage owns it, and the pointer ends
// with RemoveLocalStorage or when an interrupt is taken, since that empties the storage.
SSystem::SXMLDocument* QGLThread::GetLocalStorage(const char16_t* tag) {
  int index = m_localStorage.FindChild(SSystem::SXMLDocument::nodeElement, tag);
  if (index >= 0) {
    return m_localStorage.m_arrayChildren[static_cast<unsigned>(index)];
  }
  return AppendElement(&m_localStorage, tag);
}

void QGLThread::RemoveLocalStorage(const char16_t* tag) {
  int index = m_localStorage.FindChild(SSystem::SXMLDocument::nodeElement, tag);
  if (index >= 0) {
    m_localStorage.m_arrayChildren.RemoveBetween(static_cast<unsigned>(index), 1);
  }
}

}  // namespace QuillasteenGL

// The saved form of a script thread: its attributes, the current position
// and the call stack as "stack" children, queued microcodes, the instance
// and the local storage. Saved states are outside input: each position is
// checked against its module before the thread takes it.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_limits.h"

namespace QuillasteenGL {

namespace {

// The entry with a null name ends the table. SaveState writes the status by these names and
// LoadState reads it back by them, so a changed name no longer matches in existing saves.
const SSystem::SXMLDocument::NAMED_VALUE kThreadStatusNames[] = {
    {u"execute", QGLThread::statusExecute}, {u"suspend", QGLThread::statusSuspend}, {u"halt", QGLThread::statusHalt}, {nullptr, 0}};
// flagNoInterrupt has no name here and WritePosition masks it out, so a position read back starts
// without it.
const SSystem::SXMLDocument::NAMED_VALUE kPositionFlagNames[] = {
    {u"thread", QGLThread::flagThread}, {u"called", QGLThread::flagCalled}, {u"loop", QGLThread::flagLoop}, {nullptr, 0}};

// Null when there is no kernel, no machine or no main context; the instance is then neither
// written nor read.
Palimor::PLContext* MainContextOf(QGLKernel* kernel) {
  return kernel != nullptr && kernel->GetMachine() != nullptr ? kernel->GetMachine()->GetMainContext() : nullptr;
}

}  // namespace

// A position without a block gets neither "module" nor "code_nest", and ReadPosition refuses an
// element that has no "module".
void QGLThread::WritePosition(SSystem::SXMLDocument* element, const CODE_POSITION& position) {
  element->SetAttrInteger(u"ip", position.nIndex);
  element->SetAttrFlags(u"ctrl", kPositionFlagNames, position.nFlags & (flagThread | flagCalled | flagLoop));
  if (position.pBlock != nullptr) {
    element->SetAttrString(u"module", position.pBlock->pModule->m_strName.GetString());
    element->SetAttrString(u"code_nest", position.pBlock->GetPathText().GetString());
  }
}

// Resets position first, so a failed read hands back an empty one that owns no module reference.
// On success the reference taken by LoadModule belongs to the filled position, and the caller must
// store it or release it.
int QGLThread::ReadPosition(SSystem::SXMLDocument* element, CODE_POSITION& position, bool entry) {
  position = CODE_POSITION{};
  int64_t index = element->GetAttrInteger(u"ip", 0);
  uint32_t flags = static_cast<uint32_t>(element->GetAttrFlags(u"ctrl", kPositionFlagNames, 0));
  const SSystem::SXMLDocument::AttributeValue* module = element->FindAttribute(u"module");
  if (module == nullptr || m_pManager == nullptr) {
    return 1;
  }
  QGLModule* loaded = m_pManager->LoadModule(module->m_strText.GetString());
  if (loaded == nullptr) {
    return 1;
  }
  const SSystem::SXMLDocument::AttributeValue* nest = element->FindAttribute(u"code_nest");
  QGLCode* blockElement = loaded->FindElementByPath(nest != nullptr ? nest->m_strText.GetString() : nullptr);
  QGLModule::CODE_BLOCK* block = blockElement != nullptr ? loaded->FindBlock(blockElement) : nullptr;
  int64_t count = block != nullptr ? block->pElement->m_arrayChildren.GetLength() : 0;
  // The index is checked while still 64 bits wide, before it is narrowed. In a block with 3
  // children, 0 to 2 name a command, and 3 passes only with entry set.
  if (block == nullptr || index < 0 || index > count || (index == count && !entry)) {
    // The position was not filled, so the reference from LoadModule has to be given back here or
    // the module would stay loaded.
    m_pManager->ReleaseModule(loaded);
    return 1;
  }
  position = CODE_POSITION{block, static_cast<int32_t>(index), flags};
  return 0;
}

void QGLThread::SaveInstance(SSystem::SXMLDocument* element, QGLKernel* kernel) {
  Palimor::PLContext* context = MainContextOf(kernel);
  if (m_pInstance == nullptr || context == nullptr) {
    return;
  }
  Palimor::PLObject::WriteValueElement(m_pInstance, context, AppendElement(element, u"instance"));
}

// Drops the old instance before anything is read, so without a context the thread ends up with
// none. Only the first child element is used, and an exception raised while reading it is cleared
// so that it does not linger in the main context.
void QGLThread::LoadInstance(SSystem::SXMLDocument* element, QGLKernel* kernel) {
  Palimor::PLObject::Release(m_pInstance);
  m_pInstance = nullptr;
  Palimor::PLContext* context = MainContextOf(kernel);
  for (unsigned i = 0; i < element->m_arrayChildren.GetLength() && context != nullptr; ++i) {
    SSystem::SXMLDocument* child = element->m_arrayChildren[i];
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      m_pInstance = Palimor::PLObject::ReadValueElement(context, child);
      if (context->HasException()) {
        context->ClearException();
      }
      break;
    }
  }
}

// The order of the "stack" children carries meaning: the current position comes first, then the
// saved ones from the top down. With C current and a stack of A below B, the elements are C, B, A.
// LoadStack relies on this.
int QGLThread::SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) {
  element->m_nKind = SSystem::SXMLDocument::nodeElement;
  element->m_strTag = u"thread";
  element->SetAttrInteger(u"tick", GetTick());
  element->SetAttrEnum(u"status", kThreadStatusNames, static_cast<uint64_t>(m_nStatus));
  element->SetAttrInteger(u"thread_id", m_nId);
  element->SetAttrInteger(u"suspended", GetSuspendCount());
  element->SetAttrString(u"name", m_strName.GetString());
  element->SetAttrHexInteger(u"skippable", m_nSkipMask);
  element->SetAttrInteger(u"frame_timeout", m_nFrameTimeout);
  WritePosition(AppendElement(element, u"stack"), m_position);
  if (!m_microcodes.empty()) {
    SSystem::SXMLDocument* queue = AppendElement(element, u"microcodes");
    queue->SetAttrInteger(u"queue_count", m_nMicrocodeRunning);
    for (const auto& code : m_microcodes) {
      // The queue element gets copies, because the thread keeps owning its microcodes and may go
      // on running after the save.
      SSystem::SXMLDocument* copy = queue->NewDocument();
      copy->CopyFrom(*code);
      queue->m_arrayChildren.Add(copy);
    }
  }
  for (auto saved = m_stack.rbegin(); saved != m_stack.rend(); ++saved) {
    WritePosition(AppendElement(element, u"stack"), *saved);
  }
  SaveInstance(element, kernel);
  SSystem::SXMLDocument* storage = AppendElement(element, u"local_storage");
  storage->CopyFrom(m_localStorage);
  // Kind and tag are set after the copy, so they hold whatever the copied storage brought along;
  // LoadState finds the element by this tag.
  storage->m_nKind = SSystem::SXMLDocument::nodeElement;
  storage->m_strTag = u"local_storage";
  return 0;
}

// Expects m_stack to be empty, as LoadState leaves it. The first "stack" child becomes the current
// position and the others fill the stack; children with other tags may stand between them.
int QGLThread::LoadStack(SSystem::SXMLDocument* element) {
  bool first = true;
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"stack") {
      continue;
    }
    // The current position is not counted, so a thread may restore the full depth plus one.
    // Testing before the read means that no module reference is taken for a position that has no
    // room.
    if (!first && m_stack.size() >= SSystem::kMaxMessageScriptCallDepth) {
      Halt("the saved call stack is deeper than allowed");
      return 1;
    }
    CODE_POSITION position;
    // A saved caller may stand just past the last command of its block, which is where a call at
    // the block's end returns to. The current position must name a real command.
    if (ReadPosition(child, position, !first) != 0) {
      Halt("a saved position names no command of its module");
      return 1;
    }
    if (first) {
      SetPosition(position.pBlock, position.nIndex, static_cast<int>(position.nFlags));
      // SetPosition keeps a reference of its own, so the one from ReadPosition is given back, and
      // only afterwards, so that the module stays loaded in between. In the other branch the
      // reference moves into the stack with the position.
      m_pManager->ReleaseModule(position.pBlock->pModule);
      first = false;
    } else {
      // Saved from the top down: each later one goes to the bottom.
      m_stack.insert(m_stack.begin(), position);
    }
  }
  if (first) {
    Halt("the saved thread has no position");
    return 1;
  }
  return 0;
}

void QGLThread::LoadMicrocodes(SSystem::SXMLDocument* element) {
  m_microcodes.clear();
  m_nMicrocodeRunning = static_cast<int32_t>(element->GetAttrInteger(u"queue_count", 0));
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child == nullptr) {
      continue;
    }
    // Each command is copied into an object the queue owns, so the queue does not depend on the
    // loaded document.
    auto code = std::make_unique<QGLCode>();
    code->CopyFrom(*child);
    m_microcodes.push_back(std::move(code));
  }
}

// An attribute that is missing leaves the thread's present value in place. The status is read
// before the stack, so a halt caused by a bad position is not overwritten by the saved status.
int QGLThread::LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) {
  m_nStatus = static_cast<int32_t>(element->GetAttrEnum(u"status", kThreadStatusNames, static_cast<uint64_t>(m_nStatus)));
  m_nId = static_cast<uint32_t>(element->GetAttrInteger(u"thread_id", m_nId));
  m_nSuspendCount = static_cast<int32_t>(element->GetAttrInteger(u"suspended", m_nSuspendCount));
  m_strName = element->GetAttrString(u"name", m_strName.GetString());
  m_nSkipMask = static_cast<uint32_t>(element->GetAttrHexInteger(u"skippable", m_nSkipMask));
  m_nFrameTimeout = element->GetAttrInteger(u"frame_timeout", m_nFrameTimeout);
  m_stopwatch.SetMilliSec(element->GetAttrInteger(u"tick", GetTick()));
  // A suspended thread's tick must stand still: saved at 5000 ms, it still reads 5000 until the
  // stopwatch is started again.
  if (m_nStatus == statusSuspend) {
    m_stopwatch.Hold();
  }
  // Gives back the module references of the old positions before LoadStack fills the stack anew.
  ReleaseAllPositions();
  // On failure the instance, local storage and microcodes are left as they were.
  if (LoadStack(element) != 0) {
    return 1;
  }
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag == u"instance") {
      LoadInstance(child, kernel);
    } else if (child->m_strTag == u"local_storage") {
      m_localStorage.CopyFrom(*child);
      // In memory the storage is a root node; SaveState turned its copy into an element so that it
      // could stand among the thread's children.
      m_localStorage.m_nKind = SSystem::SXMLDocument::nodeRoot;
    } else if (child->m_strTag == u"microcodes") {
      LoadMicrocodes(child);
    }
  }
  return 0;
}

}  // namespace QuillasteenGL

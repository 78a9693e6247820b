// The line commands of the processor "message". A waiting command keeps its
// progress ("tick_start", ...) in the thread's local storage named after its
// tag, in ticks of the thread's own clock, and drops it when it ends.
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_string_parser.h"

namespace QuillasteenGL {

namespace {

// A click made before the line appeared is forgotten unless message waits
// keep their clicks.
void ForgetEarlyClick(QGLMessageProcessor* message) {
  // The mask is indexed by wait kind; this tests the bit that belongs to message waits.
  if ((message->GetKeepClickSkip() & (1u << QGL_WAIT_MESSAGE)) == 0) {
    message->ResetClick(0);
  }
}

}  // namespace

// The command is run again while it returns QGL_RESULT_WAIT, and tick_start tells a repeat from
// the first run. The first run goes straight on to WaitMessage, which may already end the wait.
int QGLMessageProcessor::CmdMsg(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* tag = code->m_strTag.GetString();
  SSystem::SXMLDocument* storage = thread->GetLocalStorage(tag);
  if (storage->FindAttribute(u"tick_start") != nullptr) {
    return message->WaitMessage(thread, code, storage);
  }
  // Stamped before the line is shown; without it the next run would show and log the same line
  // again.
  storage->SetAttrInteger(u"tick_start", thread->GetTick());
  message->ShowMessage(thread, code);
  if (code->GetAttrInteger(u"async", 0) != 0) {
    // An async line moves on while its text still runs. Its storage has to go now, or the next
    // command with this tag would find tick_start and wait without showing its own text.
    thread->RemoveLocalStorage(tag);
    return QGL_RESULT_NEXT;
  }
  ForgetEarlyClick(message);
  return message->WaitMessage(thread, code, thread->GetLocalStorage(tag));
}

// Waits like CmdMsg but adds no text: what stands in the window stays there, and WaitMessage
// applies timeout, fadeout, keep_msg and keep_voice to it.
int QGLMessageProcessor::CmdMsgPause(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  SSystem::SXMLDocument* storage = thread->GetLocalStorage(code->m_strTag.GetString());
  if (storage->FindAttribute(u"tick_start") != nullptr) {
    return message->WaitMessage(thread, code, storage);
  }
  storage->SetAttrInteger(u"tick_start", thread->GetTick());
  int64_t index = code->GetAttrInteger(u"index", -1);
  if (index >= 0) {
    message->MarkMessageRead(ModuleTitle(thread).GetString(), static_cast<int32_t>(index));
  }
  ForgetEarlyClick(message);
  return message->WaitMessage(thread, code, storage);
}

// Waits for running text and voices without asking for a click or clearing anything. The first run
// tests them too, so with nothing running the command ends at once.
int QGLMessageProcessor::CmdMsgSync(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* tag = code->m_strTag.GetString();
  SSystem::SXMLDocument* storage = thread->GetLocalStorage(tag);
  if (storage->FindAttribute(u"tick_start") == nullptr) {
    storage->SetAttrInteger(u"tick_start", thread->GetTick());
  }
  // A timeout of 0 or less sets no limit. With tick_start 500 and timeout 2000, the first run at
  // tick 2500 or later ends the wait even if a voice still plays.
  int64_t timeout = code->GetAttrInteger(u"timeout", -1);
  bool timedOut = timeout > 0 && thread->GetTick() >= storage->GetAttrInteger(u"tick_start", 0) + timeout;
  UIMessage* window = message->GetWindow();
  if (!timedOut && window != nullptr && (message->IsAnyVoicePlaying() || window->IsTextRunning())) {
    return QGL_RESULT_WAIT;
  }
  thread->RemoveLocalStorage(tag);
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdMsgClear(QGLEpicProcessor* processor, QGLThread*, QGLCode*) {
  QGLMessageProcessor* message = Of(processor);
  if (UIMessage* window = message->GetWindow()) {
    window->ClearName();
  }
  message->m_strName = SSystem::SString();
  message->SetMessageText(u"");
  return QGL_RESULT_NEXT;
}

// A missing or empty id selects the default window. Asking again for the window in use returns
// early, so its text survives.
int QGLMessageProcessor::CmdMsgWindowId(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* id = Attribute(code, u"id");
  if (id != nullptr && id[0] != 0) {
    if (message->m_strWindowId.Compare(id) == 0) {
      return QGL_RESULT_NEXT;
    }
    // Clears the old window while m_window still refers to it; the call after the switch does the
    // same for the new one.
    message->ClearMessage();
    message->m_strWindowId = message->ExpandText(thread, id);
    message->m_window = message->GetMessageWindow(message->m_strWindowId.GetString());
  } else {
    if (message->m_strWindowId.IsEmpty()) {
      return QGL_RESULT_NEXT;
    }
    message->ClearMessage();
    message->m_strWindowId = SSystem::SString();
    message->m_window = message->GetMessageWindow(nullptr);
  }
  message->ClearMessage();
  message->UpdateModeButtons();
  return QGL_RESULT_NEXT;
}

// Returns without waiting for the transition: scenarios are written for a
// window that opens or closes while the next commands run.
int QGLMessageProcessor::CmdMsgShowWindow(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  UIMessage* window = message->GetWindow();
  if (window == nullptr) {
    return QGL_RESULT_NEXT;
  }
  bool show = code->GetAttrInteger(u"show", 1) != 0;
  int time = static_cast<int>(code->GetAttrInteger(u"time", 300));
  // A window already in the wanted state is left alone, so a repeated command restarts no
  // transition.
  if (window->IsVisible() == show) {
    return QGL_RESULT_NEXT;
  }
  if (!show) {
    message->ClearMessage();
  }
  QGLKernel* kernel = message->GetKernel();
  window->Show(show, kernel != nullptr ? kernel->AdjustWaitTime(time, QGL_WAIT_EFFECT) : time);
  message->m_bShow = show;
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdMsgSetFace(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* face = Attribute(code, u"face");
  UIMessage* window = message->GetWindow();
  if (window == nullptr || face == nullptr) {
    return QGL_RESULT_NEXT;
  }
  message->m_strFace = message->ExpandText(thread, face);
  window->DisplayFace(message->m_strFace.GetString());
  // Cancels a pending clear, which would otherwise wipe the new face at the next OnFrame.
  message->m_bFaceClearPending = false;
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdMsgClearFace(QGLEpicProcessor* processor, QGLThread*, QGLCode*) {
  QGLMessageProcessor* message = Of(processor);
  // The face stays visible until the next OnFrame. A face set before then cancels the clear, so
  // one picture replaces the other without a gap.
  message->m_bFaceClearPending = true;
  message->m_strFace = SSystem::SString();
  return QGL_RESULT_NEXT;
}

}  // namespace QuillasteenGL

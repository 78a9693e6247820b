// The control commands of the processor "core": each reads its element's
// attributes, moves the thread and answers QGL_RESULT_NEXT, _JUMPED or
// _WAIT. Waits keep their progress in the thread's local storage ("wait",
// "timer"), in ticks of the thread's own clock, which stands still while the
// thread is suspended.
#include "common/palimor/pl_script.h"
#include "common/quillasteen/qgl_epic_core_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_string_parser.h"

namespace QuillasteenGL {

namespace {

// The values line up with the wait kinds as 1 << kind: "event" is kind 3, and 1 << 3 = 8. "all" is
// 31, which covers these four (15) and bit 16, which has no name here. The null name ends the
// table.
const SSystem::SXMLDocument::NAMED_VALUE kSkipFlagNames[] = {
    {u"all", 31}, {u"time", 1}, {u"message", 2}, {u"effect", 4}, {u"event", 8}, {nullptr, 0}};

// Callers use the result without a null test, so the commands of this table may be registered only
// with a processor derived from QGLEpicFuncProcessor.
QGLEpicFuncProcessor* CoreOf(QGLEpicProcessor* processor) {
  return static_cast<QGLEpicFuncProcessor*>(processor->DynamicCast(&QGLEpicFuncProcessor::m_RuntimeClass));
}

const char16_t* AttributeOf(const QGLCode* code, const char16_t* name) {
  return QGLEpicFuncProcessor::Attribute(code, name);
}

// A wait of kind that the thread allows and a processor asks to cut short:
// the processors hear that it was.
bool SkipRequested(QGLEpicProcessor* processor, QGLThread* thread, int kind) {
  QGLKernel* kernel = processor->GetKernel();
  if (kernel == nullptr || !thread->IsSkippable(kind) || !kernel->IsSkipRequested(kind)) {
    return false;
  }
  // The test has this effect on the processors, so a command should call it only where a yes
  // really ends its wait.
  kernel->NotifySkipped(kind);
  return true;
}

int CmdJump(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLEpicFuncProcessor* core = CoreOf(processor);
  if (!core->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  const char16_t* file = AttributeOf(code, u"file");
  const char16_t* label = AttributeOf(code, u"label");
  // Starts as failed, so that an element with neither "file" nor "label" also ends in the trace
  // line and the script runs on.
  int failed = 1;
  if (file != nullptr) {
    failed = thread->JumpTo(file, label, 0);
  } else if (label != nullptr) {
    failed = thread->JumpToLabel(label, 0);
  }
  if (failed == 0) {
    return QGL_RESULT_JUMPED;
  }
  if (QGLKernel* kernel = core->GetKernel()) {
    SSystem::SString text;
    text.Format(u"failed to .jump: %s#%s\n", file != nullptr ? file : u"", label != nullptr ? label : u"");
    kernel->Trace(text.GetString());
  }
  return QGL_RESULT_NEXT;
}

int CmdCall(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  if (!CoreOf(processor)->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  const char16_t* file = AttributeOf(code, u"file");
  const char16_t* label = AttributeOf(code, u"label");
  if (file == nullptr && label == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Saves the position one element past the call before the jump replaces the current one; this is
  // where a return resumes.
  thread->PushPosition(1);
  // The push can halt the thread. Then no jump may be tried, and JUMPED keeps the scheduler from
  // moving the thread on.
  if (thread->GetStatus() == QGLThread::statusHalt) {
    return QGL_RESULT_JUMPED;
  }
  int failed = file != nullptr ? thread->JumpTo(file, label, QGLThread::flagCalled)
                               : thread->JumpToLabel(label, QGLThread::flagCalled);
  // After a failed jump the pop brings back the saved position, which already lies behind the
  // call. JUMPED is therefore the answer in both cases; NEXT would skip one element.
  if (failed != 0) {
    thread->PopPosition();
  }
  return QGL_RESULT_JUMPED;
}

int CmdReturn(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  if (!CoreOf(processor)->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  // Both flags stop the unwinding, so a return leaves the loops and branches it stands in and ends
  // at the called block or at the base of a thread, whichever comes first.
  thread->Unwind(QGLThread::flagThread | QGLThread::flagCalled);
  return QGL_RESULT_JUMPED;
}

// Enters the body of the chosen branch element.
int EnterBody(QGLThread* thread, QGLCode* chosen) {
  const QGLThread::CODE_POSITION& position = thread->GetPosition();
  // The body is looked up in the module of the running block, before the push, because position
  // refers to the thread's live position.
  QGLModule::CODE_BLOCK* body = position.pBlock != nullptr ? position.pBlock->pModule->FindBlock(chosen) : nullptr;
  if (body == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Saves the element after the one the thread stands on, so the thread must already stand on the
  // chosen branch when this is called.
  if (thread->PushPosition(1) != 0) {
    return QGL_RESULT_JUMPED;
  }
  thread->SetPosition(body, 0, 0);
  return QGL_RESULT_JUMPED;
}

// A missing condition counts as false here but as true in PassesGuard, so an `if` without "cond"
// never enters its own body.
bool ConditionHolds(QGLEpicFuncProcessor* core, QGLThread* thread, QGLCode* code) {
  const char16_t* condition = AttributeOf(code, u"cond");
  return condition != nullptr && core->EvaluateCondition(thread, code, condition, false);
}

// When its own condition fails, the command walks the thread along the chain itself. For a false
// `if`, a true `elseif` and an `else`, one MoveNext reaches the `elseif`, and EnterBody saves the
// position of the `else`. After the body the `else` comes up as a command of its own and CmdPass
// steps over it.
int CmdIf(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLEpicFuncProcessor* core = CoreOf(processor);
  if (ConditionHolds(core, thread, code)) {
    return EnterBody(thread, code);
  }
  thread->MoveNext();
  for (QGLCode* next = thread->GetCurrentCode(); next != nullptr && next->IsElement(); next = thread->GetCurrentCode()) {
    if (next->m_strTag == u"else") {
      return EnterBody(thread, next);
    }
    if (next->m_strTag != u"elseif") {
      break;
    }
    if (ConditionHolds(core, thread, next)) {
      return EnterBody(thread, next);
    }
    thread->MoveNext();
  }
  // The thread already stands on the first element past the chain, or at the end of the block;
  // NEXT would skip that element.
  return QGL_RESULT_JUMPED;
}

// `elseif` and `else` come up as commands once an earlier branch of their chain has run, and then
// have to be stepped over.
int CmdPass(QGLEpicProcessor*, QGLThread*, QGLCode*) { return QGL_RESULT_NEXT; }

int CmdWhile(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLEpicFuncProcessor* core = CoreOf(processor);
  const char16_t* condition = AttributeOf(code, u"cond");
  // Without "cond" the loop has no end of its own; a break, a return or a jump has to leave it.
  if (condition != nullptr && !core->EvaluateCondition(thread, code, condition, false)) {
    return QGL_RESULT_NEXT;
  }
  const QGLThread::CODE_POSITION& position = thread->GetPosition();
  if (position.pBlock == nullptr) {
    return QGL_RESULT_NEXT;
  }
  QGLModule::CODE_BLOCK* body = position.pBlock->pModule->FindBlock(code);
  // Offset 0 saves the `while` itself, so the end of the body leads back here and the condition is
  // tested again. flagLoop marks the body as the place where break and continue stop unwinding.
  if (body != nullptr && thread->PushPosition(0) == 0) {
    thread->SetPosition(body, 0, QGLThread::flagLoop);
  }
  return QGL_RESULT_JUMPED;
}

int CmdBreak(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  if (!CoreOf(processor)->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  // Unwinding puts the thread back on the `while`, the position the loop saved. The step after it
  // moves past the loop, which would otherwise start its next round.
  thread->Unwind(QGLThread::flagLoop);
  thread->MoveNext();
  return QGL_RESULT_JUMPED;
}

int CmdContinue(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  if (!CoreOf(processor)->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  // The thread stays on the `while`, without the step that CmdBreak takes, so that the condition
  // is tested for the next round.
  thread->Unwind(QGLThread::flagLoop);
  return QGL_RESULT_JUMPED;
}

int CmdThread(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLEpicFuncProcessor* core = CoreOf(processor);
  QGLKernel* kernel = core->GetKernel();
  if (kernel == nullptr || !core->PassesGuard(thread, code)) {
    return QGL_RESULT_NEXT;
  }
  const char16_t* file = AttributeOf(code, u"file");
  const char16_t* name = AttributeOf(code, u"name");
  if (file != nullptr) {
    if (QGLThread* started = kernel->CreateThread(file, AttributeOf(code, u"label"), thread->GetInstance(), name)) {
      // Takes every skip flag away: the waits of a started thread cannot be cut short until its
      // own script permits it.
      started->ProhibitSkipFlags(-1);
    }
    return QGL_RESULT_NEXT;
  }
  const QGLThread::CODE_POSITION& position = thread->GetPosition();
  // Without "file" the children of the element are the new thread's code. This thread does not
  // enter them; it goes on with the next element.
  QGLModule::CODE_BLOCK* body = position.pBlock != nullptr ? position.pBlock->pModule->FindBlock(code) : nullptr;
  if (body == nullptr) {
    return QGL_RESULT_NEXT;
  }
  auto* started = new QGLThread(thread->GetModuleManager(), thread->GetInstance());
  if (name != nullptr) {
    started->SetName(name);
  }
  // flagThread marks the base of the new thread, where a return stops. Name, position and skip
  // flags are set before AddThread, so the kernel gets the thread complete.
  started->SetPosition(body, 0, QGLThread::flagThread);
  started->ProhibitSkipFlags(-1);
  kernel->AddThread(started);
  return QGL_RESULT_NEXT;
}

// Takes no guard: a "cond" on this element has no effect. A name that no thread bears is ignored.
int CmdTerminate(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLKernel* kernel = processor->GetKernel();
  const char16_t* name = AttributeOf(code, u"name");
  if (kernel != nullptr && name != nullptr) {
    if (QGLThread* found = kernel->FindThreadByName(name)) {
      kernel->TerminateThread(found);
    }
  }
  return QGL_RESULT_NEXT;
}

int CmdEval(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLKernel* kernel = processor->GetKernel();
  if (kernel != nullptr) {
    // The parsed script is kept on the element, so "src" is meant as fixed text and is not
    // expanded first.
    kernel->RunScript(kernel->ProvideScript(code, AttributeOf(code, u"src")), thread->GetInstance());
  }
  return QGL_RESULT_NEXT;
}

int CmdFwait(QGLEpicProcessor*, QGLThread* thread, QGLCode*) {
  // A command that answers WAIT is run again on the next step. Moving on first makes this one last
  // a single step.
  thread->MoveNext();
  return QGL_RESULT_WAIT;
}

int CmdWait(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  const char16_t* time = AttributeOf(code, u"time");
  if (time == nullptr) {
    return QGL_RESULT_NEXT;
  }
  SSystem::SXMLDocument* state = thread->GetLocalStorage(u"wait");
  if (state->FindAttribute(u"timeout_tick") == nullptr) {
    // Evaluated on the first pass only; later passes compare with the stored end. With time="500"
    // at tick 2000 the end is 2500: tick 2499 still waits, tick 2500 goes on.
    state->SetAttrInteger(u"timeout_tick", CoreOf(processor)->EvaluateInteger(thread, time, 0) + thread->GetTick());
  }
  // The skip is tested first, so a pending one is reported even on the step on which the time runs
  // out.
  if (!SkipRequested(processor, thread, QGL_WAIT_TIME) && thread->GetTick() < state->GetAttrInteger(u"timeout_tick", 0)) {
    return QGL_RESULT_WAIT;
  }
  // `wait` and `wait_for` share this storage. An end tick left behind would be taken over by the
  // thread's next `wait`, which would then finish too early.
  thread->RemoveLocalStorage(u"wait");
  return QGL_RESULT_NEXT;
}

bool HasText(const char16_t* text) { return text != nullptr && text[0] != 0; }

int CmdWaitFor(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLEpicFuncProcessor* core = CoreOf(processor);
  const char16_t* timeout = AttributeOf(code, u"timeout");
  SSystem::SXMLDocument* state = thread->GetLocalStorage(u"wait");
  // start_tick is stored even without a timeout, because it also marks that the first pass is
  // done. The timeout is evaluated once: started at tick 1000 with 300, the wait ends at tick
  // 1300.
  if (state->FindAttribute(u"start_tick") == nullptr) {
    state->SetAttrInteger(u"start_tick", thread->GetTick());
    if (HasText(timeout)) {
      state->SetAttrInteger(u"timeout", core->EvaluateInteger(thread, timeout, 0));
    }
  }
  // The tests stop at the first that holds, so the condition is not evaluated once the time is up.
  // With neither "timeout" nor "cond", only a skip finishes the command.
  bool finished = SkipRequested(processor, thread, QGL_WAIT_EVENT) ||
                  (HasText(timeout) &&
                   thread->GetTick() >= state->GetAttrInteger(u"start_tick", 0) + state->GetAttrInteger(u"timeout", 0)) ||
                  ConditionHolds(core, thread, code);
  if (!finished) {
    return QGL_RESULT_WAIT;
  }
  thread->RemoveLocalStorage(u"wait");
  return QGL_RESULT_NEXT;
}

int CmdStartTimer(QGLEpicProcessor*, QGLThread* thread, QGLCode*) {
  thread->GetLocalStorage(u"timer")->SetAttrInteger(u"start_tick", thread->GetTick());
  return QGL_RESULT_NEXT;
}

// Waits until a time counted from `start_timer`, not from its own start. With the timer started at
// tick 1000, "300" ends at 1300 and a following "800" at 1800, not 2100, so delays between the
// commands do not add up. Without a `start_timer` the count is from tick 0.
int CmdWaitTimer(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  const char16_t* time = AttributeOf(code, u"time");
  if (time == nullptr) {
    return QGL_RESULT_NEXT;
  }
  SSystem::SXMLDocument* state = thread->GetLocalStorage(u"timer");
  if (state->FindAttribute(u"timeout") == nullptr) {
    state->SetAttrInteger(u"timeout", CoreOf(processor)->EvaluateInteger(thread, time, 0));
  }
  // Here the clock comes first, unlike in CmdWait: a timer that has already run out neither asks
  // for a skip nor reports one.
  if (thread->GetTick() < state->GetAttrInteger(u"start_tick", 0) + state->GetAttrInteger(u"timeout", 0) &&
      !SkipRequested(processor, thread, QGL_WAIT_TIME)) {
    return QGL_RESULT_WAIT;
  }
  // Only the timeout goes, so that the next `wait_timer` evaluates its own; the start stays for it
  // to count from.
  state->RemoveAttribute(u"timeout");
  return QGL_RESULT_NEXT;
}

int CmdPermitSkip(QGLEpicProcessor*, QGLThread* thread, QGLCode* code) {
  thread->PermitSkipFlags(static_cast<int>(code->GetAttrFlags(u"flags", kSkipFlagNames, 0)));
  return QGL_RESULT_NEXT;
}

int CmdProhibitSkip(QGLEpicProcessor*, QGLThread* thread, QGLCode* code) {
  thread->ProhibitSkipFlags(static_cast<int>(code->GetAttrFlags(u"flags", kSkipFlagNames, 0)));
  return QGL_RESULT_NEXT;
}

int CmdDisInterrupt(QGLEpicProcessor*, QGLThread* thread, QGLCode* code) {
  const SSystem::SXMLDocument::AttributeValue* flag = code->FindAttribute(u"flag");
  // Interrupts are disabled unless "flag" is a number equal to zero: a missing flag, a text that
  // is no number and "1" disable them, "0" enables them.
  bool disable = true;
  if (flag != nullptr) {
    SSystem::SStringParser parser(flag->m_strText.GetString());
    disable = parser.IsNextNumber() == SSystem::SStringParser::numberInvalid || parser.NextInteger() != 0;
  }
  thread->DisableInterrupt(disable);
  return QGL_RESULT_NEXT;
}

int CmdTrace(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  const char16_t* text = AttributeOf(code, u"text");
  QGLKernel* kernel = processor->GetKernel();
  if (text != nullptr && kernel != nullptr) {
    kernel->Trace(CoreOf(processor)->ExpandText(thread, text).GetString());
  }
  return QGL_RESULT_NEXT;
}

// Not const, because registration writes the next field of each record. The two rows with CmdPass
// for `elseif` and `else` are needed so that the scheduler finds a command for these tags.
EPIC_FUNC_ENTRY g_coreEntries[] = {
    {u"jump", CmdJump, nullptr},          {u"call", CmdCall, nullptr},
    {u"return", CmdReturn, nullptr},      {u"if", CmdIf, nullptr},
    {u"elseif", CmdPass, nullptr},        {u"else", CmdPass, nullptr},
    {u"while", CmdWhile, nullptr},        {u"break", CmdBreak, nullptr},
    {u"continue", CmdContinue, nullptr},  {u"thread", CmdThread, nullptr},
    {u"terminate", CmdTerminate, nullptr}, {u"eval", CmdEval, nullptr},
    {u"fwait", CmdFwait, nullptr},        {u"wait", CmdWait, nullptr},
    {u"wait_for", CmdWaitFor, nullptr},   {u"start_timer", CmdStartTimer, nullptr},
    {u"wait_timer", CmdWaitTimer, nullptr}, {u"permit_skip", CmdPermitSkip, nullptr},
    {u"prohibit_skip", CmdProhibitSkip, nullptr}, {u"dis_interrupt", CmdDisInterrupt, nullptr},
    {u"trace", CmdTrace, nullptr},        {u"nop", CmdPass, nullptr},
};

// Before the program's entry, in the order of the table.
const bool g_coreRegistered = [] {
  // Taken by reference, since the list links the records themselves; a copy would be gone after
  // its round.
  for (EPIC_FUNC_ENTRY& entry : g_coreEntries) {
    qglRegisterEpicFunc(g_pCoreEpicFuncs, &entry);
  }
  return true;
}();

}  // namespace

}  // namespace QuillasteenGL

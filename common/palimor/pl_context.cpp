// Palimor::PLContext: life, release and pools, exceptions, class look-up,
// member helpers, waits and frames.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_context_scope_cache.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_exception.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_synchronism.h"

namespace Palimor {

// Keeps the state one run of script code works on: its stack of frames, the current `this`, the
// pending exception, the thread object and pools of ended values. Values come back through
// EndObject, which pools them or finalizes and deletes them. Since ending an object can run a
// finalizer that uses this same context, the methods here take a pointer out of the context, or
// put its successor in, before they release the old one. Frames carry stamps that PushFrame,
// PopFrame and RestampFrames keep in step with m_nFrameStamp. Class names are resolved through the
// machine, and a raised exception waits with its position until it is taken, reported or cleared.
VKL_IMPLEMENT_RUNTIME_CLASS(PLContext, "Palimor::PLContext", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLContext::DebugListener, "Palimor::PLContext::DebugListener", VKLObject)

PLContext::PLContext(PLVirtualMachine* machine, PLObject* thread) : m_pMachine(machine), m_pThread(thread) {
  // A context may be made without a machine; m_builtins is then not filled here and the class
  // look-ups below answer null.
  if (machine != nullptr) {
    machine->AddRef();
    m_builtins = machine->GetBuiltins();
  }
  PLObject::Retain(thread);
}

// The order matters: results, frames and scopes go first, because releasing them can return values
// to the pools, which are emptied after them. The machine's reference goes last, so the machine is
// still held while everything else ends.
PLContext::~PLContext() {
  ReleaseNativeResults();
  ReleaseCallObjects();
  ReleaseKeptScopes();
  delete m_pProcessorContext;
  PLObject::Release(m_pThread);
  for (ValuePool& pool : m_pools) {
    pool.ReleaseAll();
  }
  while (m_nFreeEntries > 0) {
    delete m_freeEntries[--m_nFreeEntries];
  }
  delete m_pScopeAnswers;
  PLNameAnswerCache::Delete(m_pNameAnswers);
  PLObject::Release(m_pMachine);
}

// Frames go before m_pThis because PopFrame rewrites it from the frames below. The member
// container, return value and exception are taken out of their fields before release, so a
// finalizer does not find a pointer that is already being released.
void PLContext::ReleaseCallObjects() {
  while (m_frames.GetLength() != 0) {
    PopFrame();
  }
  ReleaseObject(TakeMemberContainer());
  ReleaseObject(TakeReturnValue());
  ClearException();
  ReleaseObject(m_pThis);
  m_pThis = nullptr;
}

// Makes the context ready for another use while keeping its machine, pools and class answers. The
// objects are released first, since finalizers may still change the positions, depths and control
// state cleared after them. The counter m_nLastFrameStamp is left running, so frames of the next
// use do not repeat earlier stamps.
void PLContext::ResetCallState() {
  ReleaseCallObjects();
  SetThreadObject(nullptr);
  m_currentPosition = PLPosition();
  m_pCurrentClass = nullptr;
  m_pDebugListener = nullptr;
  m_pScriptCacheNode = nullptr;
  m_pScriptCacheScript = nullptr;
  m_pDescription = nullptr;
  m_nOptions = 0;
  ClearControlState();
  m_nEvaluateDepth = 0;
  m_nCallDepth = 0;
  m_nPendingGreater = 0;
  m_nGenericDepth = 0;
}

// --- pools and release

void PLContext::ValuePool::ReleaseAll() {
  while (m_nCount > 0) {
    PLObject::Release(m_objects[--m_nCount]);
  }
}

// Takes over an object nobody holds any more, and either keeps it for reuse or deletes it. Leaf
// values hold nothing to let go of, so they take the shorter way.
void PLContext::ValuePool::Return(PLContext* context, PLObject* object) {
  if (IsLeafValueType(object->GetTypeCode())) {
    ReturnLeaf(object);
    return;
  }
  if (m_nCount >= kPoolSize) {
    delete object;
    return;
  }
  object->ResetRefCount();
  object->Reset(context);
  // A pooled value names no class a script declared: that class may end.
  if (object->HoldsClass()) {
    object->DropHeldClass(context);
  }
  // Resetting may have returned other objects to this pool.
  if (m_nCount < kPoolSize) {
    // The room is tested again because Reset can re-enter this method: with one slot free at the
    // first test, an object released by Reset may take it, and this one is then deleted instead of
    // being written past the array.
    m_objects[m_nCount++] = object;
  } else {
    delete object;
  }
}

void PLContext::EndObject(PLObject* object) {
  int32_t type = object->GetTypeCode();
  if (IsPooledType(type)) {
    m_pools[type].Return(this, object);
    return;
  }
  // Ended by its last holder's release: the count is zero, or still one
  // when that holder found its reference sole, or more when a holder
  // without a reference took one meanwhile (TryAddRef), which then keeps
  // the object as a finalizer's would.
  if (object->GetRefCount() <= 0) {
    // The count is restored so that the finalizer works on an object that counts as held;
    // retaining and releasing it there does not end it a second time. A count above zero is left
    // alone, as it includes a reference somebody else took.
    object->ResetRefCount();
  }
  object->Finalize(this);
  // A finalizer that kept the object alive keeps it; it is finalized again
  // when its last reference goes.
  if (object->DropRef() <= 0) {
    // DropRef gives up the reference kept for the finalizer. If the count was two on entry because
    // of a TryAddRef, one remains and the object lives on.
    EndHeldClassAfter(object);
  }
}

// The class goes after its object (which may have been its last holder),
// and through this context, so that what its members hold is finalized.
void PLContext::EndHeldClassAfter(PLObject* object) {
  // The class pointer is read before the object is deleted, and clearing the flag moves the
  // object's reference on the class to this method, which releases it.
  PLClass* held = object->HoldsClass() ? object->m_pClass : nullptr;
  object->m_bHoldsClass = 0;
  delete object;
  if (held != nullptr) {
    ReleaseObject(held);
  }
}

// --- exceptions

void PLContext::RaiseException(const char16_t* message) {
  // The first exception wins: while one is pending, later ones are not even created, so the
  // message and position of the original cause survive.
  if (m_pException == nullptr) {
    SetPendingException(NewException(message, m_builtins.pException));
  }
}

void PLContext::RaiseExceptionByName(const char16_t* message, const char16_t* className) {
  if (m_pException == nullptr) {
    SetPendingException(NewExceptionByName(message, className));
  }
}

// Takes over the caller's reference without retaining it, and replaces whatever was pending. The
// position is copied now, because m_currentPosition moves on as code runs. The old exception is
// released last, when the new state is complete.
void PLContext::SetPendingException(PLObject* exception) {
  PLObject* old = m_pException;
  m_pException = exception;
  m_exceptionPosition = m_currentPosition;
  ReleaseObject(old);
}

// The caller receives the reference and must release it. The exception's position stays until
// ClearException or the next exception changes it.
PLObject* PLContext::TakeException() {
  PLObject* exception = m_pException;
  m_pException = nullptr;
  return exception;
}

void PLContext::ClearException() {
  ReleaseObject(TakeException());
  m_exceptionPosition = PLPosition();
}

void PLContext::ReportException(SSystem::SParserErrorInterface* listener) { ReportExceptionWithSource(listener, nullptr); }

// Tells the listener about the pending exception and then clears it, even when listener is null.
// The message falls back to the type's name, then to empty text. The script found from the
// exception's position comes before text, which serves only when there is no such script.
void PLContext::ReportExceptionWithSource(SSystem::SParserErrorInterface* listener, const char16_t* text) {
  if (m_pException == nullptr) {
    return;
  }
  SSystem::SString message;
  if (!m_pException->ToString(message)) {
    const char16_t* name = m_pException->GetTypeName();
    message = name != nullptr ? name : u"";
  }
  PLSourceParser parser;
  if (PLScript* script = FindScriptOf(m_exceptionPosition.pNode)) {
    parser.AttachString(script->m_strSourceText.GetString(), static_cast<int>(script->m_strSourceText.GetLength()));
    parser.SetSourceName(script->m_strSourceName);
    parser.SetIndex(static_cast<unsigned>(m_exceptionPosition.nOffset < 0 ? 0 : m_exceptionPosition.nOffset));
  } else if (text != nullptr) {
    parser.AttachString(text);
  }
  if (listener != nullptr) {
    listener->OnError(&parser, message.GetString());
  }
  ClearException();
}

// --- positions and classes

PLScript* PLContext::FindScriptOf(PLCode* node) {
  if (node == nullptr) {
    return nullptr;
  }
  if (node == m_pScriptCacheNode) {
    return m_pScriptCacheScript;
  }
  PLCode* root = node;
  while (root->m_nKind == PLCode::kindGroup && static_cast<PLParenthesis*>(root)->m_pParent != nullptr) {
    root = static_cast<PLParenthesis*>(root)->m_pParent;
  }
  m_pScriptCacheNode = node;
  m_pScriptCacheScript = vkl_cast<PLScript>(root);
  return m_pScriptCacheScript;
}

namespace {

// The identifier at *at (units that are no delimiters), moving *at past it.
SSystem::SString ReadIdentifier(const char16_t* text, unsigned& at) {
  while (text[at] != 0 && SSystem::SStringParser::IsSpaceCharacter(text[at])) {
    ++at;
  }
  unsigned start = at;
  while (text[at] != 0 && !SSystem::SStringParser::IsDelimiterCharacter(text[at])) {
    ++at;
  }
  return SSystem::SString(text + start, static_cast<int>(at - start));
}

// Passes "." or "::" (with spaces around); false for anything else.
bool PassPathSeparator(const char16_t* text, unsigned& at) {
  while (text[at] != 0 && SSystem::SStringParser::IsSpaceCharacter(text[at])) {
    ++at;
  }
  if (text[at] == u'.') {
    ++at;
    return true;
  }
  if (text[at] == u':' && text[at + 1] == u':') {
    at += 2;
    return true;
  }
  return false;
}

}  // namespace

PLClass* PLContext::FindMachineClass(const char16_t* name) {
  if (m_pMachine == nullptr || name == nullptr) {
    return nullptr;
  }
  // Read before the look-up: a change made meanwhile moves it on, so an
  // answer stored under it can only be too old to be used.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  for (const ClassAnswer& answer : m_classAnswers) {
    if (answer.nStamp == stamp && answer.strName == name) {
      // A null answer is returned from here too: names that were not found are remembered like the
      // others until the stamp changes.
      return answer.pClass;
    }
  }
  PLClass* found = m_pMachine->FindClass(name);
  ClassAnswer& slot = m_classAnswers[m_nNextClassAnswer];
  m_nNextClassAnswer = (m_nNextClassAnswer + 1) % kClassAnswers;
  slot.strName = name;
  slot.nStamp = stamp;
  slot.pClass = found;
  return found;
}

PLClass* PLContext::FindClass(const char16_t* name) {
  if (m_pMachine == nullptr || name == nullptr) {
    return nullptr;
  }
  // The whole text is tried as one name first; only if that fails is it read as a path. For
  // `Outer::Inner`, `Outer` is asked of the machine, the separator moves at from 5 to 7, and
  // `Inner` is asked of Outer as a member. A trailing separator, or text left over after the last
  // name, gives null.
  if (PLClass* found = m_pMachine->FindClass(name)) {
    return found;
  }
  unsigned at = 0;
  SSystem::SString identifier = ReadIdentifier(name, at);
  if (identifier.IsEmpty()) {
    return nullptr;
  }
  PLClass* current = m_pMachine->FindClass(identifier.GetString());
  while (current != nullptr) {
    if (name[at] == 0 || !PassPathSeparator(name, at)) {
      while (name[at] != 0 && SSystem::SStringParser::IsSpaceCharacter(name[at])) {
        ++at;
      }
      return name[at] == 0 ? current : nullptr;
    }
    identifier = ReadIdentifier(name, at);
    if (identifier.IsEmpty()) {
      return nullptr;
    }
    PLObject* member = current->GetMember(this, identifier.GetString());
    // The type code is tested before the cast, as a member may be any value; one that is no class
    // ends the walk with null.
    PLClass* next = member != nullptr && member->GetTypeCode() == typeClass ? static_cast<PLClass*>(member) : nullptr;
    // The outer class's table keeps the nested class alive.
    ReleaseObject(member);
    current = next;
  }
  return nullptr;
}

SSystem::SString PLContext::GetMemberString(PLObject* object, const char16_t* name) {
  SSystem::SString text;
  if (object == nullptr) {
    return text;
  }
  PLObject* member = object->GetMember(this, name);
  if (member != nullptr && !member->ToString(text)) {
    text.Empty();
  }
  ReleaseObject(member);
  return text;
}

namespace {

// Returns 0 on success and 1 if an exception is pending afterwards, which is cleared. Call it with
// none pending, since an earlier one would be taken for a failure and lost.
int SetMemberValue(PLContext* context, PLObject* object, const char16_t* name, PLObject* value) {
  context->ReleaseObject(object->SetMember(context, name, value));
  if (context->HasException()) {
    context->ClearException();
    return 1;
  }
  return 0;
}

}  // namespace

int PLContext::SetMemberInteger(PLObject* object, const char16_t* name, int64_t value) {
  if (object == nullptr) {
    return 1;
  }
  return SetMemberValue(this, object, name, NewInteger(value, integerInt64));
}

int PLContext::SetMemberString(PLObject* object, const char16_t* name, const char16_t* text) {
  if (object == nullptr) {
    return 1;
  }
  return SetMemberValue(this, object, name, NewString(text));
}

// --- control

void PLContext::RequestStop() {
  PLGlobalLock lock;
  SetControlState(controlStop);
  StopCompiledRuns(m_pCompiledRun);
}

void PLContext::SetThreadObject(PLObject* thread) {
  PLObject* old = m_pThread;
  // The new thread object is retained before the old one is released, so passing the current one
  // again cannot end it.
  m_pThread = PLObject::Retain(thread);
  PLObject::Release(old);
}

// Returns the waitable's result, WAIT_TIMEOUT, or 2 once a control state is set. A negative
// timeout waits without limit. Limits up to 100 ms are waited in one piece without looking at the
// control state; longer ones go in slices of at most 10 ms. With a limit of 105 and 98 ms gone,
// the next slice is 7.
int PLContext::WaitInterruptible(SSystem::SSynchronismInterface* waitable, int64_t timeout) {
  constexpr int64_t kSlice = 10;
  bool limited = timeout >= 0;
  if (limited && timeout <= 100) {
    return waitable->Wait(timeout);
  }
  if (GetControlState() != controlNone) {
    return 2;
  }
  SSystem::SStopwatch stopwatch;
  for (;;) {
    int64_t slice = kSlice;
    if (limited) {
      int64_t remaining = timeout - stopwatch.GetMilliSec();
      if (remaining <= 0) {
        return SSystem::WAIT_TIMEOUT;
      }
      slice = remaining < kSlice ? remaining : kSlice;
    }
    int result = waitable->Wait(slice);
    if (result != SSystem::WAIT_TIMEOUT) {
      return result;
    }
    if (limited && stopwatch.GetMilliSec() >= timeout) {
      return SSystem::WAIT_TIMEOUT;
    }
    if (GetControlState() != controlNone) {
      return 2;
    }
  }
}

// --- frames

void PLContext::PushFrame(PLObject* self, PLObject* ns, int32_t access, bool barrier, PLFunctionPrototype* prototype) {
  m_nFrameStamp = ++m_nLastFrameStamp;
  m_frames.Add({.pPrototype = prototype,
                .pNamespace = ns,
                .pThis = self,
                .nAccess = access,
                .bBarrier = barrier,
                .nStackStamp = m_nFrameStamp});
  // A barrier frame hides the caller's `this` like the rest of its frames.
  if (self != nullptr || barrier) {
    PLObject* old = m_pThis;
    m_pThis = PLObject::Retain(self);
    ReleaseObject(old);
  }
}

// Gives the frames from index upward new stamps, so that what was remembered under the old ones no
// longer matches. A block without a namespace shares the stamp below it: with the counter at 7, a
// frame with a namespace gets 8 and an empty block above it also 8.
void PLContext::RestampFrames(unsigned index) {
  const unsigned count = m_frames.GetLength();
  for (unsigned i = index; i < count; ++i) {
    Frame& frame = m_frames[i];
    const bool passed = frame.bBlock && frame.pNamespace == nullptr;
    if (passed) {
      frame.nStackStamp = i > 0 ? m_frames[i - 1].nStackStamp : 0;
    } else {
      frame.nStackStamp = ++m_nLastFrameStamp;
    }
  }
  m_nFrameStamp = count > 0 ? m_frames[count - 1].nStackStamp : 0;
}

void PLContext::PopFrame() {
  unsigned count = m_frames.GetLength();
  if (count == 0) {
    return;
  }
  const Frame& top = m_frames[count - 1];
  if (top.bBlock && top.pNamespace == nullptr) {
    // A block that declared nothing holds nothing and kept the stamp.
    m_frames.SetLength(count - 1);
    return;
  }
  // Copied because top refers into the array, which shrinks next and may grow again if a finalizer
  // pushes frames.
  Frame frame = top;
  m_frames.SetLength(count - 1);
  m_nFrameStamp = count > 1 ? m_frames[count - 2].nStackStamp : 0;
  if (count == 1) [[unlikely]] {
    NameKeptNatives();
  }
  // A borrowed namespace is a frame's below, which counts and releases it.
  PLObject* owned = frame.bBorrowed ? nullptr : frame.pNamespace;
  ReleaseClosureCycles(owned);
  if (frame.pThis == nullptr && !frame.bBarrier) {
    // The current `this` came from a frame below: it stays.
    ReleaseObject(owned);
    return;
  }
  PLObject* found = nullptr;
  // Looks for the nearest `this` below, stopping at a barrier that has none. With frames A
  // (`this`), B (barrier, no `this`) and C (`this`), popping C leaves `this` null, not A's.
  for (unsigned i = count - 1; i-- > 0;) {
    if (m_frames[i].pThis != nullptr) {
      found = m_frames[i].pThis;
      break;
    }
    if (m_frames[i].bBarrier) {
      break;
    }
  }
  PLObject* old = m_pThis;
  m_pThis = PLObject::Retain(found);
  ReleaseObject(old);
  // The frame's own references go last, when m_pThis and the stamp already describe the frame
  // below, so finalizers run in that state.
  ReleaseObject(owned);
  ReleaseObject(frame.pThis);
}

}  // namespace Palimor

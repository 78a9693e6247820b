// The nested machine object and its natives.
#include "common/script_vm/qys_zorvik2_vm_object.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/codec/oxmir_archive_file.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_synchronism.h"
#include "common/system/s_thread.h"
#include "common/system/s_xml_document.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(Zorvik2VMObject, "QYSZorvik2::Zorvik2VMObject", EnvironmentVM)

namespace {

constexpr unsigned kNestedSharedRead = SSystem::modeRead | SSystem::shareRead;
constexpr int64_t kNestedUnloadStepMilliseconds = 10;
// How long a save waits for a main that was started to begin its call.
constexpr std::chrono::seconds kNestedPendingWait{10};

// How many live children the calling thread is loading, one inside the
// other.
thread_local int t_nestedLoading = 0;

// A child opened and not finished: its machine is part of its record.
bool NestedIsLive(int32_t kind, int32_t state) {
  return (kind == Zorvik2VMObject::KIND_DOCUMENT || kind == Zorvik2VMObject::KIND_ARCHIVE) &&
         state >= EnvironmentVM::STATE_STATIC_INITIALIZING &&
         state <= EnvironmentVM::STATE_MAIN_RUNNING;
}

// The text before the last "\" or "/" of path; empty without one.
SSystem::SString NestedDirectoryOf(const SSystem::SString& path) {
  int end = -1;
  for (unsigned i = 0; i < path.GetLength(); ++i) {
    if (path.GetString()[i] == u'\\' || path.GetString()[i] == u'/') {
      end = static_cast<int>(i);
    }
  }
  SSystem::SString directory = path;
  directory.SetLength(end < 0 ? 0 : static_cast<unsigned>(end));
  return directory;
}

}  // namespace

Zorvik2VMObject::Zorvik2VMObject() { eventFinished.Create(false); }

Zorvik2VMObject::~Zorvik2VMObject() { Shutdown(); }

const char* Zorvik2VMObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

// A source that fails to open leaves a child that was never opened (state
// 0), not the state of what ran before.
int Zorvik2VMObject::OpenSource(const char16_t* path, int32_t kind) {
  Shutdown();
  SetState(STATE_CREATED);
  kindSource = kind;
  pathSource = path != nullptr ? path : u"";
  if (kind != KIND_DOCUMENT && kind != KIND_ARCHIVE) {
    return 1;
  }
  // A child reaches no further than its parent's scripts may.
  if (m_pParent != nullptr) {
    SetScriptPolicy(*m_pParent->GetScriptPolicy());
    if (!m_pParent->CheckScriptPath(pathSource.GetString(), false, "Zorvik2VM::OpenVM")) {
      return 1;
    }
  }
  SSystem::SFileInterface* file =
      SSystem::SFileInterface::OpenDefaultFile(pathSource.GetString(), kNestedSharedRead);
  if (file == nullptr) {
    return 1;
  }
  if (kind == KIND_DOCUMENT) {
    const SSystem::SString directory = NestedDirectoryOf(pathSource);
    AddOpener(new SSystem::SOffsetFileOpener(directory.GetString(), u'/',
                                             new SSystem::SStandardFileOpener, true),
              pathSource.GetString(), nullptr);
    const int result = StartFromDocument(file, directory);
    delete file;
    return result;
  }
  auto* archive = new OXMIR::ZGLArchiveFile;
  if (archive->Open(file, true, kNestedSharedRead, nullptr) != 0) {
    delete archive;
    return 1;
  }
  SSystem::SFileInterface* document = archive->OpenFile(u"veldrin.xml", kNestedSharedRead);
  AddOpener(archive, pathSource.GetString(), nullptr);
  if (document == nullptr) {
    return 1;
  }
  const int result = StartFromDocument(document, SSystem::SString());
  delete document;
  return result;
}

int Zorvik2VMObject::StartFromDocument(SSystem::SFileInterface* document,
                                       const SSystem::SString& directory) {
  if (const int result = OpenEnvironment(document)) {
    return result;
  }
  SetPathVariable(u"CURRENT", directory.GetString());
  if (const int result = LoadModule(nullptr)) {
    return result;
  }
  return StaticInitialize();
}

int Zorvik2VMObject::OpenVM(const char16_t* path, const char16_t* argument, int32_t kind) {
  if (const int result = OpenSource(path, kind)) {
    return result;
  }
  textArgument = argument != nullptr ? argument : u"";
  return StartMain(false);
}

int Zorvik2VMObject::StartMain(bool resumed) {
  codeExit = NO_EXIT_CODE;
  eventFinished.ResetSignal();
  m_bStopping = false;
  m_bRunning = true;
  m_bMainPending = true;
  if (SSystem::SThread::BeginStockThread(resumed ? &Zorvik2VMObject::ResumeMainOnStockThread
                                                 : &Zorvik2VMObject::RunMainOnStockThread,
                                         this) == nullptr) {
    m_bMainPending = false;
    m_bRunning = false;
    return 1;
  }
  return 0;
}

void Zorvik2VMObject::RunMainOnStockThread(void* self) {
  static_cast<Zorvik2VMObject*>(self)->RunMainToEnd(false);
}

void Zorvik2VMObject::ResumeMainOnStockThread(void* self) {
  static_cast<Zorvik2VMObject*>(self)->RunMainToEnd(true);
}

// A resumed main ends as a fresh one does: the run state becomes 6 (main
// finished) either way, so a later save records the child as finished.
void Zorvik2VMObject::RunMainToEnd(bool resumed) {
  codeExit = NO_EXIT_CODE;
  QYSZorvik2::ThreadObject* thread = persistent_thread;
  bool succeeded = false;
  if (thread != nullptr) {
    // From here a save parks main (also before its call has begun).
    QYSZorvik2::ThreadObject::HostCall call(*thread);
    m_bMainPending = false;
    succeeded = resumed ? thread->FinishCall(1) == nullptr
                        : RunMain(textArgument.GetString()) == 0;
  }
  m_bMainPending = false;
  // A main stopped by Shutdown has no exit code.
  if (succeeded && !m_bStopping) {
    codeExit = GetExitValue();
    UnloadModuleUnlessStopping();
  }
  SetState(STATE_MAIN_FINISHED);
  eventFinished.SetSignal();
  // The last touch of the object: Shutdown (and the destructor) may go on
  // once the run is over.
  m_bRunning = false;
}

// Unloading takes the engine-wide mutex. A Shutdown may hold it (the
// parent's heap cleared under it) while it waits for this run to end: the
// mutex is asked for in steps, and the run gives way to the stop (the
// shutdown clears the module itself).
void Zorvik2VMObject::UnloadModuleUnlessStopping() {
  SSystem::SSharableMutex* mutex = SSystem::g_mutexGlobal;
  if (mutex == nullptr) {
    UnloadModule();
    return;
  }
  while (mutex->Wait(kNestedUnloadStepMilliseconds) != SSystem::WAIT_ACQUIRED) {
    if (m_bStopping) {
      return;
    }
  }
  UnloadModule();
  mutex->Release();
}

int Zorvik2VMObject::WaitForExit(uint64_t* code, int64_t timeout) {
  const int result = eventFinished.Wait(timeout);
  if (result != SSystem::WAIT_ACQUIRED) {
    return result;
  }
  if (code != nullptr) {
    *code = codeExit;
  }
  return 0;
}

// The run of main is stopped and waited for before anything of the machine
// goes: its thread object and tables are still in use until it returns.
void Zorvik2VMObject::Shutdown() {
  m_bStopping = true;
  while (m_bRunning) {
    if (QYSZorvik2::ThreadObject* thread = persistent_thread) {
      thread->SetRunState(QYSZorvik2Processor::STATE_ENDED);
    }
    eventFinished.Wait(10);
  }
  EnvironmentVM::Shutdown();
  kindSource = KIND_NONE;
  pathSource.Empty();
  eventFinished.ResetSignal();
}

// Record: u32 kindSource, pathSource (u32 length in UTF-16 units, the
// units), u32 run state, u64 codeExit, textArgument (as the path); then,
// for a live child only, its machine state record with its main thread's
// context. A released child is recorded as one never opened.
// Main has ended but its run has not taken the exit code yet (the finished
// event is not raised): recorded as in main, the loaded run takes the code
// from the ended thread. Once the event is raised the code is final, and a
// run still on its way out of its thread is recorded as finished.
int32_t Zorvik2VMObject::RecordedState() {
  if (kindSource != KIND_DOCUMENT && kindSource != KIND_ARCHIVE) {
    return STATE_CREATED;
  }
  const bool running = m_bRunning;
  const int32_t state = GetState();
  return running && state == STATE_MAIN_FINISHED && !eventFinished.IsSignaled() ? STATE_MAIN_RUNNING : state;
}

// The state to record is taken here, when the child's threads are parked:
// a live child's machine is prepared (its main parked, once a main that
// was started has begun its call); any other is left running.
int Zorvik2VMObject::PrepareSave(StandardVM*, Context*) {
  const auto start = std::chrono::steady_clock::now();
  while (m_bMainPending && std::chrono::steady_clock::now() - start < kNestedPendingWait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_nSavedState = RecordedState();
  m_bPreparedForSave = true;
  return NestedIsLive(kindSource, m_nSavedState) ? StandardVM::PrepareSave(this, nullptr) : 0;
}

int Zorvik2VMObject::SaveChild(SSystem::SFileInterface* file, bool state) {
  const int32_t run = m_bPreparedForSave ? m_nSavedState : RecordedState();
  m_bPreparedForSave = false;
  const uint64_t code = codeExit;
  const uint8_t codeBytes[8] = {
      static_cast<uint8_t>(code),       static_cast<uint8_t>(code >> 8),
      static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24),
      static_cast<uint8_t>(code >> 32), static_cast<uint8_t>(code >> 40),
      static_cast<uint8_t>(code >> 48), static_cast<uint8_t>(code >> 56)};
  const bool written = WriteRecordWord(file, static_cast<uint32_t>(kindSource)) &&
                       WriteRecordText(file, pathSource) &&
                       WriteRecordWord(file, static_cast<uint32_t>(run)) &&
                       WriteRecordBytes(file, codeBytes, sizeof codeBytes) &&
                       WriteRecordText(file, textArgument);
  if (!written) {
    return 1;
  }
  if (!NestedIsLive(kindSource, run)) {
    return 0;
  }
  return state ? StandardVM::SaveObjectState(file, this, nullptr)
               : StandardVM::SaveObject(file, this, nullptr);
}

int Zorvik2VMObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return SaveChild(file, false);
}

int Zorvik2VMObject::SaveObjectState(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return SaveChild(file, true);
}

// A live child opens its source again (its static initialiser runs again
// there) and then takes the saved machine; any other is only described.
int Zorvik2VMObject::LoadChild(SSystem::SFileInterface* file, StandardVM* machine, bool state) {
  uint32_t kind;
  uint32_t run;
  uint8_t codeBytes[8];
  SSystem::SString path;
  SSystem::SString argument;
  if (file == nullptr || !ReadRecordWord(file, kind) || !ReadRecordText(file, path) ||
      !ReadRecordWord(file, run) || !ReadRecordBytes(file, codeBytes, sizeof codeBytes) ||
      !ReadRecordText(file, argument) || static_cast<int32_t>(run) < STATE_CREATED ||
      static_cast<int32_t>(run) > STATE_MAIN_FINISHED) {
    return 1;
  }
  uint64_t code = 0;
  for (int i = 7; i >= 0; --i) {
    code = code << 8 | codeBytes[i];
  }
  const int32_t savedKind = static_cast<int32_t>(kind);
  const int32_t savedState = static_cast<int32_t>(run);
  const bool live = NestedIsLive(savedKind, savedState);
  if (!live && savedState >= STATE_STATIC_INITIALIZING && savedState <= STATE_MAIN_RUNNING) {
    return 1;  // running without a source to run
  }
  if (live) {
    if (t_nestedLoading >= MAX_LOADED_NESTING) {
      SSystem::Trace("nested machine: saved children nest deeper than %d levels\n",
                     MAX_LOADED_NESTING);
      return 1;
    }
    ++t_nestedLoading;
    SetParentMachine(vkl_cast<EnvironmentVM>(machine));
    int result = OpenSource(path.GetString(), savedKind);
    SetParentMachine(nullptr);
    if (result == 0) {
      result = state ? StandardVM::LoadObjectState(file, this, nullptr)
                     : StandardVM::LoadObject(file, this, nullptr);
    }
    --t_nestedLoading;
    if (result != 0) {
      return 1;
    }
  } else {
    Shutdown();
    kindSource = savedKind;
    pathSource = path;
  }
  textArgument = argument;
  codeExit = code;
  SetState(savedState);
  return 0;
}

int Zorvik2VMObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context*) {
  return LoadChild(file, machine, false);
}

int Zorvik2VMObject::LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                                     Context*) {
  return LoadChild(file, machine, true);
}

int Zorvik2VMObject::NotifyAfterLoad(StandardVM*, Context*) {
  if (const int result = StandardVM::NotifyAfterLoad(this, nullptr)) {
    return result;
  }
  if (kindSource != KIND_DOCUMENT && kindSource != KIND_ARCHIVE) {
    return 0;
  }
  switch (GetState()) {
    case STATE_STATIC_INITIALIZING: {
      QYSZorvik2::ThreadObject* thread = persistent_thread;
      if (thread == nullptr || thread->FinishCall(0) != nullptr ||
          static_cast<uint32_t>(GetExitValue()) != 0) {
        SetState(STATE_LOADED);
        return 0;
      }
      SetState(STATE_READY);
      return StartMain(false);
    }
    case STATE_READY:
      return StartMain(false);
    case STATE_MAIN_RUNNING:
      return StartMain(true);
    case STATE_MAIN_FINISHED:
      eventFinished.SetSignal();
      return 0;
    default:
      return 0;
  }
}

int Zorvik2VMObject::LoadPlugin(SSystem::SXMLDocument& element) {
  const SSystem::SString file = element.GetAttrString(u"file");
  if (file.GetLength() == 0) {
    return 1;
  }
  if (m_pParent == nullptr || !m_pParent->HasPluginFile(file.GetString())) {
    SSystem::Trace("plug-in '%s' refused: a nested machine uses only plug-ins its parent loaded\n",
                   file.GetMultiByte());
    return 1;
  }
  const bool hasArgument = element.FindAttribute(u"arg") != nullptr;
  const SSystem::SString argument = element.GetAttrString(u"arg");
  return LoadPluginFile(m_pParent->GetApplicationFolder(), file,
                        hasArgument ? argument.GetString() : nullptr);
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::Zorvik2VMObject;
using QYSZorvik2Processor::Context;

Zorvik2VMObject* NestedThis(Context* context, const uint64_t* arguments, uint32_t slots) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (machine == nullptr || context->countArgumentSlots < slots) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  return vkl_cast<Zorvik2VMObject>(machine->GetObject(static_cast<uint32_t>(arguments[0] >> 32)));
}

// A text of the parent's memory up to its terminator within its block;
// empty when it does not translate or has no terminator there.
SSystem::SString NestedText(Context* context, uint64_t address) {
  SSystem::SString text;
  if (!context->pVM->ReadScriptText(address, text)) {
    text.Empty();
  }
  return text;
}

}  // namespace

QYSZorvik2::Object* qys_new_object_SSystem_Zorvik2VM() { return new Zorvik2VMObject; }

const char16_t* qys_nakedcall_SSystem_Zorvik2VM_OpenVM(Context* context, uint64_t* arguments) {
  Zorvik2VMObject* child = NestedThis(context, arguments, 4);
  if (child == nullptr) {
    return u"invalid this pointer at Window::OpenVM";
  }
  const SSystem::SString path = NestedText(context, arguments[1]);
  const SSystem::SString argument = NestedText(context, arguments[2]);
  child->SetParentMachine(vkl_cast<QYSZorvik2::EnvironmentVM>(context->pVM));
  const int result = child->OpenVM(path.GetString(), argument.GetString(),
                                   static_cast<int32_t>(arguments[3]));
  child->SetParentMachine(nullptr);
  context->regs[QYSZorvik2Processor::REG_ACC] = static_cast<uint64_t>(static_cast<int64_t>(result));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Zorvik2VM_ReleaseVM(Context* context, uint64_t* arguments) {
  Zorvik2VMObject* child = NestedThis(context, arguments, 1);
  if (child == nullptr) {
    return u"invalid this pointer at Window::ReleaseVM";
  }
  child->Shutdown();
  return nullptr;
}

// Waits in slices (30 ms without end, else at most 10 ms), watching the
// calling thread's run state between them.
const char16_t* qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(Context* context, uint64_t* arguments) {
  Zorvik2VMObject* child = NestedThis(context, arguments, 3);
  if (child == nullptr) {
    return u"invalid this pointer at Window::GetExitCode";
  }
  const uint64_t address = arguments[1];
  void* place = nullptr;
  if (address != 0) {
    place = QYSZorvik2Processor::IsCodeBlockId(static_cast<uint32_t>(address >> 32))
                ? nullptr
                : context->TranslateAddress(static_cast<uint32_t>(address),
                                            static_cast<uint32_t>(address >> 32), 8);
    if (place == nullptr) {
      return u"invalid pointer for codeExit at Window::GetExitCode";
    }
  }
  const int64_t timeout = static_cast<int64_t>(arguments[2]);
  uint64_t code = 0;
  uint64_t result;
  const uint64_t start = SSystem::CurrentMilliSec();
  for (;;) {
    if (context->LoadRunState() != QYSZorvik2Processor::STATE_RUNNING) {
      result = 2;
      break;
    }
    int64_t slice = 30;
    if (timeout != -1) {
      const int64_t left = timeout - static_cast<int64_t>(SSystem::CurrentMilliSec() - start);
      slice = left < 0 ? 0 : (left < 10 ? left : 10);
    }
    if (child->WaitForExit(&code, slice) == 0) {
      result = 0;
      break;
    }
    if (timeout != -1 && static_cast<int64_t>(SSystem::CurrentMilliSec() - start) >= timeout) {
      result = 4;
      break;
    }
  }
  if (result == 0 && place != nullptr) {
    std::memcpy(place, &code, sizeof code);
  }
  context->regs[QYSZorvik2Processor::REG_ACC] = result;
  return nullptr;
}

// QYSZorvik2::ThreadObject: saving and loading.
//
// Record: the stack (u32 length, u32 base = 0x1000000 - length, the
// bytes); the 256 registers (2048 bytes); ten u32 words {ip low, ip high,
// flags, system-call index, 0, run state, script object low, high, phase,
// arguments left by a frame thread's virtual 1}; u32 count of local-storage
// records, then per record u32 name length, the UTF-16 name and the 8-byte
// value (all little-endian).
//
// A loaded record is outside input: the stack is at most 16 MiB and ends at
// 0x1000000, the run state and phase are ones the thread knows, and every
// count and length is checked against what the file holds before anything
// is allocated. The thread changes only when the whole record was read; a
// damaged one leaves it empty.
#include <chrono>
#include <cstring>

#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"

namespace QYSZorvik2 {

namespace {

constexpr int64_t kThreadSuspendTimeoutMilliseconds = 10000;
constexpr int64_t kThreadParkStepMilliseconds = 10;
constexpr uint32_t kThreadRecordWords = 10;
constexpr uint32_t kThreadRegisterBytes = 256 * 8;
// A local-storage record holds at least its length word and its value.
constexpr uint32_t kThreadStorageRecordBytes = 12;
// The flags a saved thread never gets back: the machine-wide stop and a
// request left by another thread belong to the moment of saving.
constexpr uint32_t kThreadFlagsNotLoaded =
    QYSZorvik2Processor::FLAG_GLOBAL_STOP | QYSZorvik2Processor::FLAG_REQUEST;

void StoreThreadWord(uint8_t* bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint64_t LoadThreadWord(const uint8_t* bytes, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value |= uint64_t{bytes[i]} << (8 * i);
  }
  return value;
}

void ReleaseLoadedStack(void* block) { vkl_stub_free(block); }

// A whole thread record, read before anything of the thread changes.
struct LOADED_THREAD {
  uint8_t* stack = nullptr;
  uint32_t stackLength = 0;
  uint8_t registers[kThreadRegisterBytes];
  uint32_t words[kThreadRecordWords];
  SSystem::SObjectArray<SSystem::SString> names;
  SSystem::SArray<uint64_t> values;

  ~LOADED_THREAD() { vkl_stub_free(stack); }

  bool Read(SSystem::SFileInterface* file) {
    uint32_t base;
    if (!ReadRecordWord(file, stackLength) || !ReadRecordWord(file, base) ||
        stackLength > ThreadObject::STACK_END || !RecordCanHold(file, stackLength)) {
      return false;
    }
    if (stackLength != 0) {
      if (base != ThreadObject::STACK_END - stackLength) {
        return false;
      }
      stack = static_cast<uint8_t*>(vkl_stub_malloc(Buffer::CapacityFor(stackLength)));
      if (stack == nullptr || !ReadRecordBytes(file, stack, stackLength)) {
        return false;
      }
    }
    uint8_t record[kThreadRecordWords * 4];
    if (!ReadRecordBytes(file, registers, sizeof(registers)) ||
        !ReadRecordBytes(file, record, sizeof(record))) {
      return false;
    }
    for (uint32_t i = 0; i < kThreadRecordWords; ++i) {
      words[i] = static_cast<uint32_t>(LoadThreadWord(record + 4 * i, 4));
    }
    const int32_t state = static_cast<int32_t>(words[5]);
    if (state < QYSZorvik2Processor::STATE_ENDED ||
        state > QYSZorvik2Processor::STATE_WAITING_FRAMES || words[8] > ThreadObject::PHASE_FINISH) {
      return false;
    }
    uint32_t count;
    if (!ReadRecordWord(file, count) ||
        !RecordCanHold(file, uint64_t{count} * kThreadStorageRecordBytes)) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      auto* name = new SSystem::SString;
      names.Add(name);
      uint8_t value[8];
      if (!ReadRecordText(file, *name) || !ReadRecordBytes(file, value, 8)) {
        return false;
      }
      values.Add(LoadThreadWord(value, 8));
    }
    return true;
  }
};

}  // namespace

// A thread that ends its run instead of parking (its script returned or
// failed meanwhile, its call from the host returned) is not waited for.
bool ThreadObject::WaitUntilParked() {
  const auto start = std::chrono::steady_clock::now();
  while (eventSuspended.Wait(kThreadParkStepMilliseconds) != SSystem::WAIT_ACQUIRED) {
    if (LoadRunState() != QYSZorvik2Processor::STATE_SUSPENDED ||
        (!IsRunning() && !IsInHostCallElsewhere())) {
      return true;
    }
    if (std::chrono::steady_clock::now() - start >=
        std::chrono::milliseconds(kThreadSuspendTimeoutMilliseconds)) {
      return false;
    }
  }
  return true;
}

// A call from the host is parked also when it is about to run or has just
// run (its stack prepared or given back meanwhile): the run that starts
// parks at once, and a call that ends instead is waited for. The state
// recorded is the one the thread was parked in (running), else the one it
// was left in.
int ThreadObject::PrepareSave(StandardVM*, Context*) {
  bool park;
  {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    const int32_t state = LoadRunState();
    const bool ownThreadRuns = phase != PHASE_IDLE && thread != nullptr && !IsOwnSystemThread() &&
                               state == QYSZorvik2Processor::STATE_RUNNING;
    const bool hostCall = IsInHostCallElsewhere() && (state == QYSZorvik2Processor::STATE_RUNNING ||
                                                      state == QYSZorvik2Processor::STATE_ENDED);
    park = ownThreadRuns || hostCall;
    stateBeforeSave = state;
    if (park) {
      eventSuspended.ResetSignal();
      __atomic_store_n(&holdForSave, true, __ATOMIC_SEQ_CST);
      stateBeforeSave = SetRunState(QYSZorvik2Processor::STATE_SUSPENDED);
    }
  }
  if (park) {
    if (!WaitUntilParked()) {
      SSystem::Trace("failed to suspend Zorvik2VM thread.\n");
    }
    if (eventSuspended.IsSignaled()) {
      stateBeforeSave = QYSZorvik2Processor::STATE_RUNNING;
    }
  }
  m_bPreparedForSave = true;
  m_bParkedForSave = park;
  return 0;
}

int ThreadObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  const int result = WriteRecord(file);
  ResumeAfterSave();
  return result;
}

int ThreadObject::WriteRecord(SSystem::SFileInterface* file) {
  // Without a preparation the thread is saved as it stands.
  const int32_t state = m_bPreparedForSave ? stateBeforeSave : LoadRunState();
  bool written = Buffer::Write(file) == 0;
  uint8_t registers[kThreadRegisterBytes];
  for (int i = 0; i < 256; ++i) {
    StoreThreadWord(registers + 8 * i, regs[i], 8);
  }
  const uint32_t words[kThreadRecordWords] = {IpLow(),
                                              IpHigh(),
                                              LoadFlags(),
                                              static_cast<uint32_t>(indexSysCall),
                                              0,
                                              static_cast<uint32_t>(state),
                                              static_cast<uint32_t>(addressObject),
                                              static_cast<uint32_t>(addressObject >> 32),
                                              phase,
                                              argumentsPushed};
  uint8_t record[kThreadRecordWords * 4];
  for (uint32_t i = 0; i < kThreadRecordWords; ++i) {
    StoreThreadWord(record + 4 * i, words[i], 4);
  }
  written = written && WriteRecordBytes(file, registers, sizeof(registers)) &&
            WriteRecordBytes(file, record, sizeof(record)) &&
            WriteRecordWord(file, localStorage.GetLength());
  for (unsigned i = 0; i < localStorage.GetLength() && written; ++i) {
    uint8_t value[8];
    StoreThreadWord(value, localStorage.GetValueAt(i), 8);
    written = WriteRecordText(file, localStorage.GetKeyAt(i)) && WriteRecordBytes(file, value, 8);
  }
  return written ? 0 : 1;
}

void ThreadObject::ResumeAfterSave() {
  if (m_bParkedForSave) {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    __atomic_store_n(&holdForSave, false, __ATOMIC_SEQ_CST);
    if (LoadRunState() == QYSZorvik2Processor::STATE_SUSPENDED) {
      SetRunState(stateBeforeSave);
    }
  }
  m_bPreparedForSave = m_bParkedForSave = false;
}

int ThreadObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  LOADED_THREAD loaded;
  if (file == nullptr || !loaded.Read(file)) {
    Empty();
    return 1;
  }
  StopSystemThread();
  uint8_t* old = data;
  auto place = [&] {
    data = loaded.stack;
    length = loaded.stackLength;
    capacity = loaded.stack != nullptr ? CapacityFor(loaded.stackLength) : 0;
    base = STACK_END - loaded.stackLength;
    loaded.stack = nullptr;
  };
  if (pVM != nullptr) {
    StandardVM::TableChange change(*pVM);
    place();
  } else {
    place();
  }
  QYSZorvik2Processor::RetireMemory(old, ReleaseLoadedStack);
  RebuildContext();
  for (int i = 0; i < 256; ++i) {
    regs[i] = LoadThreadWord(loaded.registers + 8 * i, 8);
  }
  const uint32_t* words = loaded.words;
  ip = uint64_t{words[1]} << 32 | words[0];
  flagsInterrupt = words[2] & ~kThreadFlagsNotLoaded;
  indexSysCall = static_cast<int32_t>(words[3]);
  stateRunning = static_cast<int32_t>(words[5]);
  stateBeforeSave = stateRunning;
  addressObject = uint64_t{words[7]} << 32 | words[6];
  phase = words[8];
  // Other writers may put anything into the last word.
  argumentsPushed = words[9] <= 1 ? words[9] : 0;
  __atomic_store_n(&holdForSave, false, __ATOMIC_SEQ_CST);
  localStorage.RemoveAll();
  for (unsigned i = 0; i < loaded.names.GetLength(); ++i) {
    SetLocalStorage(*loaded.names[i], loaded.values[i]);
  }
  m_bPreparedForSave = m_bParkedForSave = false;
  return 0;
}

int ThreadObject::NotifyAfterLoad(StandardVM* machine, Context*) {
  if (machine != nullptr && pVM == nullptr) {
    pVM = machine;
    pOwner = this;
    machine->OnThreadAttached(this);
  }
  if (phase != PHASE_IDLE && thread == nullptr) {
    return StartSystemThread();
  }
  return 0;
}

}  // namespace QYSZorvik2

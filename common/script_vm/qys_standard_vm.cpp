// QYSZorvik2::StandardVM: memory blocks by handle and the wait of a running
// context.
#include "common/script_vm/qys_standard_vm.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/script_vm/qys_processor.h"
#include "common/system/s_synchronism.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(StandardVM, "QYSZorvik2::StandardVM", VirtualMachine)

bool StandardVM::FindMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block, uint32_t handle) {
  Object* object = GetObject(handle);
  if (!object) {
    return false;
  }
  block.idBlock = handle;
  return object->GetMemoryBlock(block);
}

const char16_t* StandardVM::GetScriptClassName() { return u"SSystem::Zorvik2VM"; }

uint32_t StandardVM::FindConstructorName(const char16_t* name) {
  const int found = constructor_names.Find(name);
  return found < 0 ? NAME_NOT_FOUND : static_cast<uint32_t>(found);
}

uint32_t StandardVM::AddConstructorName(const char16_t* name) {
  const uint32_t found = FindConstructorName(name);
  return found != NAME_NOT_FOUND ? found : constructor_names.Add(new SSystem::SString(name));
}

int StandardVM::WaitForContext(QYSZorvik2Processor::Context* context,
                               SSystem::SSynchronismInterface* waitable, uint64_t timeout) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [start] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  while (context->LoadRunState() == QYSZorvik2Processor::STATE_RUNNING) {
    uint64_t step = 10;
    if (timeout != WAIT_WITHOUT_END) {
      const uint64_t spent = elapsed();
      step = std::clamp<uint64_t>(spent < timeout ? timeout - spent : 0, 1, 10);
    }
    if (waitable) {
      if (waitable->Wait(static_cast<int64_t>(step)) == SSystem::WAIT_ACQUIRED) {
        return SSystem::WAIT_ACQUIRED;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    if (timeout != WAIT_WITHOUT_END && elapsed() >= timeout) {
      return SSystem::WAIT_TIMEOUT;
    }
  }
  return WAIT_CONTEXT_STOPPED;
}

}  // namespace QYSZorvik2

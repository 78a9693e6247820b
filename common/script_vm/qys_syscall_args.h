// How the system calls read their argument slots and reach script memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2Processor {
namespace SysCalls {

inline uint32_t SysCallLow(uint64_t slot) { return static_cast<uint32_t>(slot); }
inline uint32_t SysCallHigh(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }

inline double SysCallDouble(uint64_t slot) {
  double value;
  std::memcpy(&value, &slot, sizeof value);
  return value;
}

inline void SysCallSetDouble(Context* context, double value) {
  std::memcpy(&context->regs[REG_ACC], &value, sizeof value);
}

// Host address of size bytes a call may read.
inline void* SysCallSource(Context* context, uint64_t address, uint32_t size) {
  return context->TranslateAddress(SysCallLow(address), SysCallHigh(address), size);
}

// Host address of size bytes a call may write: never inside a code block.
inline void* SysCallDestination(Context* context, uint64_t address, uint32_t size) {
  if (IsCodeBlockId(SysCallHigh(address))) {
    return nullptr;
  }
  return SysCallSource(context, address, size);
}

}  // namespace SysCalls
}  // namespace QYSZorvik2Processor

// The engine started once for a fuzz target.
#pragma once

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"

namespace ZorvikFuzz {

// What the engine keeps from its start to the process's exit (the engine-wide
// mutex, its events, the HTTP session) is reachable only from engine heap
// memory when the target runs on the engine heap, and the leak checker does
// not look there: it is made with leak checking off.
inline void StartEngine() {
  __lsan_disable();
  SSystem::Initialize();
  __lsan_enable();
}

// The whole of what was written into buffer, which is left at its start.
inline std::vector<uint8_t> BytesOf(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (buffer.Read(bytes.data(), unsigned(bytes.size())) != bytes.size()) {
    abort();
  }
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  return bytes;
}

}  // namespace ZorvikFuzz

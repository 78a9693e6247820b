// The script host's binding tables: natives and constructors that the
// machines bind by name when no export of the name exists. Names are export
// suffixes ("SSystem_Thread_Wait" for the native "SSystem::Thread::Wait"),
// kept sorted by unsigned 16-bit units for a binary search. The tables
// start empty; the script host registers its entries at start-up.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_processor.h"

namespace QYSZorvik2 {

class Object;

using BoundConstructor = Object* (*)();

struct NATIVE_BINDING {
  const char16_t* name;
  QYSZorvik2Processor::SysCallFunction function;
};

struct CONSTRUCTOR_BINDING {
  const char16_t* name;
  BoundConstructor function;
};

// Adds entries (the names are copied); a name added again takes the new
// function; a null function counts as absent.
ZORVIK_API void RegisterNativeBindings(const NATIVE_BINDING* entries, uint32_t count);
ZORVIK_API void RegisterConstructorBindings(const CONSTRUCTOR_BINDING* entries, uint32_t count);
// Empties both tables.
ZORVIK_API void RemoveAllBindings();
// The function registered under the name, or null.
ZORVIK_API QYSZorvik2Processor::SysCallFunction FindNativeBinding(const char16_t* name);
ZORVIK_API BoundConstructor FindConstructorBinding(const char16_t* name);

}  // namespace QYSZorvik2

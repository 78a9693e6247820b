// Shared objects: the one that holds the engine's own code, objects loaded
// on purpose (plug-ins), and symbols that an object itself defines.
//
// Lookups never search the whole process: a name is looked up in one object
// and a symbol that the lookup finds in another one (a dependency such as
// the C library) counts as absent, so binding a name can reach only what the
// engine, or an object the engine loaded on purpose, exports.
#pragma once

#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The object that holds the engine: libzorvik, or the program itself when
// the engine is linked into it. Never null.
ZORVIK_API void* EngineModule();
// The address of the exported symbol when module itself defines it, else
// null (also for a null module or name).
ZORVIK_API void* FindModuleSymbol(void* module, const char* name);
// Opens the shared object at path (its symbols kept to itself); null when
// it does not load (traced with the loader's reason).
ZORVIK_API void* OpenModule(const char* path);
// Closes an object OpenModule opened; null does nothing.
ZORVIK_API void CloseModule(void* module);
// The directory of the running executable (no trailing separator), empty
// when it cannot be found.
ZORVIK_API std::string ExecutableDirectory();

}  // namespace ZPlatform

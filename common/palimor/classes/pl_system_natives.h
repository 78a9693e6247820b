// The callbacks of the class "System" that live in files of their own (file
// paths, serialization), the descriptions of its path functions, and the
// policy its natives ask.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_types.h"

namespace SSystem {
class SScriptPolicy;
}

namespace Palimor {
namespace SystemNatives {

// The policy of the context's machine (everything allowed without one).
std::shared_ptr<const SSystem::SScriptPolicy> PolicyOf(PLContext* context);

#define PL_SYSTEM_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

PL_SYSTEM_NATIVE(AddReadableFilePath);
PL_SYSTEM_NATIVE(AddReadableStorageFile);
PL_SYSTEM_NATIVE(RemoveReadableFilePath);
PL_SYSTEM_NATIVE(SetWritableFilePath);
PL_SYSTEM_NATIVE(EnableToWriteAllFilePath);
PL_SYSTEM_NATIVE(SerializeToXml);
PL_SYSTEM_NATIVE(SerializeObject);
PL_SYSTEM_NATIVE(RestoreFromXml);
PL_SYSTEM_NATIVE(RestoreObject);

#undef PL_SYSTEM_NATIVE

extern const char16_t kEvalDescription[];
extern const char16_t kAddReadableFilePathDescription[];
extern const char16_t kAddReadableStorageFileDescription[];
extern const char16_t kRemoveReadableFilePathDescription[];
extern const char16_t kSetWritableFilePathDescription[];
extern const char16_t kEnableToWriteAllFilePathDescription[];

}  // namespace SystemNatives
}  // namespace Palimor

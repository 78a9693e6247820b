// What a plug-in library of the environment machine exports. The library
// exports its entry point as "ZVM_PLUGIN_ENTRYPOINT" (the machine also asks
// for "_ZVM_PLUGIN_ENTRYPOINT@4" first); the machine calls it once with
// ZVM_PLUGIN_VERSION and keeps the record it returns until it calls
// pfnRelease. Every function pointer may be null; all use the platform's C
// calling convention and texts are zero-terminated UTF-16. A plug-in may
// also export natives and constructors under their binding names
// ("qys_nakedcall_..." and "qys_new_object_..."), which the machine binds
// before the engine's own.
#pragma once

#include <cstdint>

namespace QYSZorvik2 {
class EnvironmentVM;
class ExecutableModule;
class ThreadObject;
}  // namespace QYSZorvik2

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {

struct ZVM_PLUGIN_INTERFACE {
  // Right after the entry point; argument is the "arg" text, or null.
  void (*pfnInitialize)(QYSZorvik2::EnvironmentVM* machine, const char16_t* argument);
  // Before the library is closed.
  void (*pfnRelease)();
  void (*pfnAttachModule)(QYSZorvik2::EnvironmentVM* machine, int32_t index,
                          QYSZorvik2::ExecutableModule* module);
  void (*pfnDetachModule)(QYSZorvik2::EnvironmentVM* machine, int32_t index,
                          QYSZorvik2::ExecutableModule* module);
  void (*pfnAttachThread)(QYSZorvik2::EnvironmentVM* machine, QYSZorvik2::ThreadObject* thread);
  void (*pfnDetachThread)(QYSZorvik2::EnvironmentVM* machine, QYSZorvik2::ThreadObject* thread);
  // The break request of a context: returns the new flag word.
  uint32_t (*pfnBreak)(QYSZorvik2::EnvironmentVM* machine, QYSZorvik2Processor::Context* context,
                       uint32_t flags);
  // An exception that no script handler took: nonzero when the plug-in
  // handled it (nothing else reports it then).
  uint8_t (*pfnUnhandledException)(QYSZorvik2::EnvironmentVM* machine,
                                   QYSZorvik2Processor::Context* context, const char16_t* message);
};

typedef ZVM_PLUGIN_INTERFACE* (*ZVM_PLUGIN_ENTRYPOINT_FUNCTION)(uint32_t version);

}  // extern "C"

// The value the machine passes to the entry point.
constexpr uint32_t ZVM_PLUGIN_VERSION = 0x10000;

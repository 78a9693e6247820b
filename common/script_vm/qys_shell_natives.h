// The script host's free functions of the desktop: the shell, activating a
// top-level window, the folder and file browsers and the text input box.
//
// Programs and documents start only when the machine's script policy lets
// its scripts start programs; they start with an argument vector, never
// through a shell, so no text of a script changes what a command does.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
#define QYS_SHELL_NATIVE(Name)                                   \
  ZORVIK_API const char16_t* qys_nakedcall_SSystem_##Name(QYSZorvik2Processor::Context* context, \
                                                          uint64_t* arguments)
// (path, not read, parameters, directory) -> 0 started, 1 not (or refused).
QYS_SHELL_NATIVE(OpenShellFile);
// (caption, class name) -> 0 found and activated, 1 not found.
QYS_SHELL_NATIVE(ActivateWindow);
// (string record, caption, initial folder, not read, owner) -> 0 chosen.
QYS_SHELL_NATIVE(BrowseDirectoryDialog);
// (string record, caption, initial folder, filter list, not read, owner).
QYS_SHELL_NATIVE(BrowseOpenFileDialog);
QYS_SHELL_NATIVE(BrowseSaveFileDialog);
// (string record, prompt, caption, flags, owner) -> 0 confirmed.
QYS_SHELL_NATIVE(MessageEditBox);
#undef QYS_SHELL_NATIVE
}

// Starting programs and documents: always with an argument vector, never
// through a shell, so no text given here can change what is run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Splits parameter text into arguments by the rules programs apply to their
// command line: white space separates; double quotes group (and are removed);
// a backslash run before a quote halves, an odd run leaving a literal quote;
// other backslashes stay. Nothing else is special.
ZORVIK_API std::vector<std::string> SplitParameterText(const char* text);

struct ShellOpenRequest {
  const char* file = nullptr;       // the document, program or URL (UTF-8)
  const char* program = nullptr;    // null: open file itself; else run program with file as parameter text
  const char* directory = nullptr;  // working directory of the new process, null for the current one
  bool waitForExit = false;
  // When given, a wait for the exit asks it every 10 ms and gives up once it
  // answers true: ShellOpen then answers false and the program runs on,
  // reaped in the background.
  bool (*stopRequested)(void* data) = nullptr;
  void* stopData = nullptr;
};

// Starts the request. Without a program, an executable file (or a program
// named bare and found on PATH) runs on its own and anything else (documents,
// URLs) goes to xdg-open. With a program, the program runs with the arguments
// of SplitParameterText(file). Returns false when nothing was started. With waitForExit, *exitCode receives the exit status
// (128 + the signal number when a signal ended it); otherwise the process is
// reaped in the background.
ZORVIK_API bool ShellOpen(const ShellOpenRequest& request, int* exitCode);

// The canonical path (symbolic links resolved) of a program that may be
// started on someone's behalf: given by absolute path, or bare and found
// on PATH; an existing regular file this user may execute, which neither
// its group nor others may write. Empty when it is not one.
ZORVIK_API std::string FindTrustedProgram(const std::string& program);
// The canonical path of an existing path, else empty.
ZORVIK_API std::string CanonicalPath(const std::string& path);
// Starts arguments[0] with exactly these arguments (no shell), reaped in
// the background; false when nothing was started.
ZORVIK_API bool StartProgram(const std::vector<std::string>& arguments);

// Starts arguments[0] (absolute, or found on PATH) with its standard input
// and output on one end of a connected socket pair; channel becomes the
// other end. false when nothing was started.
ZORVIK_API bool StartConnectedProgram(const std::vector<std::string>& arguments, int& pid, int& channel);
// Waits up to milliseconds for pid to end, then ends it (SIGKILL); reaps
// it either way. true when it ended by itself.
ZORVIK_API bool EndProgram(int pid, int milliseconds);
// Exactly size bytes from channel (any descriptor) within milliseconds
// (-1: no limit).
ZORVIK_API bool ReceiveAll(int channel, void* buffer, size_t size, int milliseconds);
// All of data to channel (any descriptor; a socket's peer that went away
// is a failure, not a signal).
ZORVIK_API bool SendAll(int channel, const void* data, size_t size);
ZORVIK_API void CloseChannel(int channel);

}  // namespace ZPlatform

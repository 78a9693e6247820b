// Trace sink over standard error or a file, chosen by ZORVIK_TRACE.
#include "linux/platform/pf_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ZPlatform {
namespace {

struct SinkState {
  std::mutex lock;
  TraceSink sink = nullptr;
  void* user = nullptr;
};

// Leaked on purpose: static destructors of other units may still trace.
SinkState& State() {
  static SinkState* state = new SinkState;
  return *state;
}

// -1 when the trace is off.
int DefaultDescriptor() {
  static const int fd = [] {
    const char* setting = std::getenv("ZORVIK_TRACE");
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) {
      return -1;
    }
    if (std::strcmp(setting, "1") == 0) {
      return STDERR_FILENO;
    }
    return ::open(setting, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

void WriteTrace(const char* text) {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.sink != nullptr) {
    state.sink(text, state.user);
    return;
  }
  int fd = DefaultDescriptor();
  if (fd >= 0) {
    WriteAll(fd, text, std::strlen(text));
  }
}

void SetTraceSink(TraceSink sink, void* user, TraceSink* previous, void** previousUser) {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (previous != nullptr) {
    *previous = state.sink;
  }
  if (previousUser != nullptr) {
    *previousUser = state.user;
  }
  state.sink = sink;
  state.user = user;
}

}  // namespace ZPlatform

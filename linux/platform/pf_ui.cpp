// User-interface sink with the headless default.
#include "linux/platform/pf_ui.h"

#include <atomic>
#include <cstdio>

#include "linux/platform/pf_trace.h"

namespace ZPlatform {
namespace {

std::atomic<UserInterfaceSink*> g_sink{nullptr};

}  // namespace

int HeadlessAnswer(int kind) {
  switch (kind & kBoxButtonsMask) {
    case kBoxOKCancel:
    case kBoxYesNoCancel:
    case kBoxRetryCancel:
      return kAnswerCancel;
    case kBoxYesNo:
      return kAnswerNo;
    case kBoxAbortRetryIgnore:
      return kAnswerAbort;
    default:
      return kAnswerOK;
  }
}

UserInterfaceSink* SetUserInterfaceSink(UserInterfaceSink* sink) {
  return g_sink.exchange(sink, std::memory_order_acq_rel);
}

int ShowMessageBox(const char* text, const char* caption, int kind, void* owner) {
  if (UserInterfaceSink* sink = g_sink.load(std::memory_order_acquire)) {
    return sink->MessageBox(text, caption, kind, owner);
  }
  const int answer = HeadlessAnswer(kind);
  char line[4096];
  std::snprintf(line, sizeof(line), "MessageBox [%s] %s -> %d\n", caption ? caption : "",
                text ? text : "", answer);
  WriteTrace(line);
  return answer;
}

}  // namespace ZPlatform

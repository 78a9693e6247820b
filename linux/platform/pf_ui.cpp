// Message boxes: the installed sink, else the user-interface thread's back
// end, else the headless answer.
#include "linux/platform/pf_ui.h"

#include <atomic>
#include <cstdio>

#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui_internal.h"

namespace ZPlatform {
namespace {

std::atomic<UserInterfaceSink*> g_sink{nullptr};

int AnswerHeadless(const char* text, const char* caption, int kind) {
  const int answer = HeadlessAnswer(kind);
  char line[4096];
  std::snprintf(line, sizeof(line), "MessageBox [%s] %s -> %d\n", caption ? caption : "",
                text ? text : "", answer);
  WriteTrace(line);
  return answer;
}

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
  if (StartUserInterface() != kInterfaceGtk) {
    return AnswerHeadless(text, caption, kind);
  }
  const uint64_t id = UiInternal::NewModal();
  auto open = [&] {
    UiGtk::OpenMessageBox(id, text != nullptr ? text : "", caption != nullptr ? caption : "", kind,
                          owner);
  };
  int answer = 0;
  if (CallOnUserInterfaceThread(open) && UiInternal::WaitModal(id, answer)) {
    return answer;
  }
  UiInternal::DropModal(id);
  return AnswerHeadless(text, caption, kind);
}

}  // namespace ZPlatform

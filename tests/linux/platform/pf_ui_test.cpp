// The headless message box: declining answers and the trace.
#include "linux/platform/pf_ui.h"

#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace {

using namespace ZPlatform;

// Checks who answers a message box: the headless fallback, which traces the caption and text and
// picks the answer from the button kind, or an installed sink, which receives the call and decides
// itself. Both tests switch headless mode on and off again, because the setting outlasts the call.
TEST(PlatformUiTest, HeadlessBoxesTraceTheirTextAndDecline) {
  SetHeadlessUserInterface(true);
  struct Case {
    int kind;
    int answer;
  };
  const Case cases[] = {
      {kBoxOK, kAnswerOK},
      {kBoxOKCancel, kAnswerCancel},
      {kBoxYesNo, kAnswerNo},
      {kBoxYesNoCancel, kAnswerCancel},
      {kBoxRetryCancel, kAnswerCancel},
      {kBoxAbortRetryIgnore, kAnswerAbort},
      {42, kAnswerOK},
      // An icon leaves the answer to the buttons.
      {kBoxRetryCancel | kIconError, kAnswerCancel},
      {kBoxOKCancel | kIconQuestion, kAnswerCancel},
      {kBoxOK | kIconInformation, kAnswerOK},
  };
  ZorvikTest::TraceCapture trace;
  for (const Case& c : cases) {
    // Cleared for each row, so the text found below comes from this box and not from an earlier
    // one.
    trace.Clear();
    EXPECT_EQ(ShowMessageBox("メモリを確保できませんでした", "エラー", c.kind, nullptr), c.answer);
    EXPECT_TRUE(trace.Contains("[エラー] メモリを確保できませんでした")) << trace.All();
  }
  ShutdownUserInterface();
  SetHeadlessUserInterface(false);
}

TEST(PlatformUiTest, InstalledSinkAnswersAndHeadlessReturnsWhenRemoved) {
  struct Sink : UserInterfaceSink {
    int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
      lastKind = kind;
      lastOwner = owner;
      return kAnswerRetry;
    }
    int lastKind = -1;
    void* lastOwner = nullptr;
  } sink;
  int window = 0;
  // Installing a sink returns the one it replaces, here none.
  EXPECT_EQ(SetUserInterfaceSink(&sink), nullptr);
  EXPECT_EQ(ShowMessageBox("t", "c", kBoxRetryCancel, &window), kAnswerRetry);
  EXPECT_EQ(sink.lastKind, kBoxRetryCancel);
  EXPECT_EQ(sink.lastOwner, &window);
  // The sink is a local object, so it must be removed before the test ends or a dangling pointer
  // would stay installed.
  EXPECT_EQ(SetUserInterfaceSink(nullptr), &sink);
  SetHeadlessUserInterface(true);
  EXPECT_EQ(ShowMessageBox("t", "c", kBoxRetryCancel, nullptr), kAnswerCancel);
  ShutdownUserInterface();
  SetHeadlessUserInterface(false);
}

}  // namespace

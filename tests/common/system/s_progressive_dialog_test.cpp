// The progress dialog without a display: its bar's halving, the caption kept
// for the next opening, cancelling that leaves it open, its failures, its
// message boxes' owner, and the dialog shown on the user-interface thread
// itself.
#include "common/system/s_progressive_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_sync.h"
#include "support/bare_window.h"
#include "support/headless_dialogs.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SProgressiveDialog;

// Each test drives one SProgressiveDialog and checks its return codes, where 0 is success and 1 a
// refusal, and its state. What the dialog displays is read back from the platform's dialog handle
// rather than from the object, so a text that was accepted but never reached the dialog fails the
// test. Tests that need a special condition, such as refused threads or another message box sink,
// set it up themselves and put it back.
class ProgressiveDialogTest : public ::testing::Test {
 protected:
  // What the open dialog shows: {caption, message, "position/range"}.
  std::vector<std::string> Shown() {
    // Three empty strings up front, because the lambda fills them by index.
    std::vector<std::string> shown(3);
    const ZPlatform::DialogHandle dialog = m_dialog.GetDialogHandle();
    auto read = [&] {
      ZPlatform::GetDialogCaption(dialog, shown[0]);
      ZPlatform::GetControlText(dialog, ZPlatform::kControlIdProgressMessage, shown[1]);
      int value = 0;
      int minimum = 0;
      int maximum = 0;
      ZPlatform::GetControlValue(dialog, ZPlatform::kControlIdProgressBar, value);
      ZPlatform::GetControlRange(dialog, ZPlatform::kControlIdProgressBar, minimum, maximum);
      // The minimum is read only because the call delivers it; the result leaves it out.
      shown[2] = std::to_string(value) + "/" + std::to_string(maximum);
    };
    // The lambda writes to locals of this function, so the call has to be finished before shown is
    // returned.
    EXPECT_TRUE(ZPlatform::CallOnUserInterfaceThread(read));
    return shown;
  }

  // Declared before m_dialog, so it is in place before the dialog is constructed and goes only
  // after the dialog is destroyed.
  ZorvikTest::HeadlessDialogs m_dialogs;
  SProgressiveDialog m_dialog;
};

TEST_F(ProgressiveDialogTest, StatusHalvesUntilTheRangeFitsAndNeedsAnOpenDialog) {
  EXPECT_EQ(m_dialog.SetStatus(1, 2), 1);
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  // Value and range are halved together until the range is at most 32767. 4000000000 takes 17
  // halvings: 16 leave 61035, still too large, and the next gives 30517, while 3000000000 becomes
  // 22888.
  EXPECT_EQ(m_dialog.SetStatus(3000000000u, 4000000000u), 0);
  EXPECT_EQ(Shown()[2], "22888/30517");
  // 0x7FFF is the largest range that passes unhalved, so even a small value such as 5 keeps its
  // precision.
  EXPECT_EQ(m_dialog.SetStatus(5, 0x7FFF), 0);
  EXPECT_EQ(Shown()[2], "5/32767");
  // One above the limit: a single halving turns 32768 into 16384 for both numbers, so a full bar
  // stays full.
  EXPECT_EQ(m_dialog.SetStatus(0x8000, 0x8000), 0);
  EXPECT_EQ(Shown()[2], "16384/16384");
  m_dialog.Close();
  EXPECT_EQ(m_dialog.SetStatus(1, 2), 1);
}

TEST_F(ProgressiveDialogTest, TextsSetBeforeOpeningAreKeptAndThoseSetWhileOpenAreNot) {
  EXPECT_EQ(m_dialog.SetCaption(u"ファイルをチェックしています…"), 0);
  EXPECT_EQ(m_dialog.SetMessage(u"data.arc"), 0);
  ASSERT_EQ(m_dialog.Open(), 0);
  EXPECT_EQ(Shown()[0], "ファイルをチェックしています…");
  EXPECT_EQ(Shown()[1], "data.arc");
  // These replace what is displayed but not the kept texts, which come back at the next Create
  // below.
  m_dialog.SetCaption(u"while open");
  m_dialog.SetMessage(u"other.arc");
  EXPECT_EQ(Shown()[0], "while open");
  EXPECT_EQ(Shown()[1], "other.arc");
  m_dialog.Close();
  m_dialog.Close();  // nothing while closed
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  EXPECT_EQ(Shown()[0], "ファイルをチェックしています…");
  EXPECT_EQ(Shown()[1], "data.arc");
}

TEST_F(ProgressiveDialogTest, CancelOnlyRaisesTheFlagUntilTheNextCreate) {
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  EXPECT_EQ(m_dialog.Create(nullptr), 1);  // open already
  EXPECT_FALSE(m_dialog.IsCanceled());
  const ZPlatform::DialogHandle dialog = m_dialog.GetDialogHandle();
  ZPlatform::ClickDialogControl(dialog, ZPlatform::kControlIdCancel);
  EXPECT_TRUE(m_dialog.IsCanceled());
  EXPECT_TRUE(m_dialog.IsOpen());
  EXPECT_EQ(m_dialog.SetStatus(1, 2), 0);
  EXPECT_EQ(Shown()[2], "1/2");  // the dialog is still there
  m_dialog.Close();
  // Close leaves the flag up, so a caller can still ask after closing whether the user cancelled;
  // the next Create lowers it.
  EXPECT_TRUE(m_dialog.IsCanceled());
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  EXPECT_FALSE(m_dialog.IsCanceled());
  // The handle is asked for again, as the one fetched above belongs to the dialog that was closed.
  ZPlatform::CloseDialogWindow(m_dialog.GetDialogHandle());  // the close box
  EXPECT_TRUE(m_dialog.IsCanceled());
  EXPECT_TRUE(m_dialog.IsOpen());
}

TEST_F(ProgressiveDialogTest, ADialogThreadThatCannotStartLeavesItClosed) {
  ZPlatform::SetThreadCreationRefused(true);
  // The result is stored so that threads are allowed again before anything is checked.
  const int created = m_dialog.Create(nullptr);
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_EQ(created, 1);
  EXPECT_FALSE(m_dialog.IsOpen());
  // The failed attempt leaves nothing behind that blocks a later one.
  EXPECT_EQ(m_dialog.Create(nullptr), 0);
}

// The user-interface thread going away ends the dialog's thread; Close then
// returns at once.
TEST_F(ProgressiveDialogTest, ShutDownOfTheInterfaceReleasesTheDialogThread) {
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  ZPlatform::ShutdownUserInterface();
  m_dialog.Close();
  EXPECT_FALSE(m_dialog.IsOpen());
}

TEST_F(ProgressiveDialogTest, MessageBoxesOfAClosedDialogBelongToTheMainWindow) {
  struct OwnerSink : ZPlatform::UserInterfaceSink {
    int MessageBox(const char*, const char*, int, void* shownOwner) override {
      owner = shownOwner;
      return ZPlatform::kAnswerRetry;
    }
    void* owner = nullptr;
  } sink;
  ZPlatform::UserInterfaceSink* previous = ZPlatform::SetUserInterfaceSink(&sink);
  // Only the address of this variable matters: it serves as the main window's handle and is
  // compared with the owner the sink was given.
  int handle = 0;
  ZorvikTest::BareWindow main(&handle);
  main.RegisterWindow();
  // The sink's retry answer has to come back translated into the dialog's own result code.
  EXPECT_EQ(m_dialog.MessageBox(u"text", u"caption", SSystem::MB_KIND_RETRY_CANCEL), SSystem::MB_RESULT_RETRY);
  EXPECT_EQ(sink.owner, &handle);
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  m_dialog.MessageBox(u"text", u"caption", SSystem::MB_KIND_OK);
  EXPECT_EQ(sink.owner, nullptr);  // headless, the open dialog has no window to own it
  main.UnregisterWindow();
  // The sink is a local of this test, so the previous one goes back before it is destroyed.
  ZPlatform::SetUserInterfaceSink(previous);
}

TEST_F(ProgressiveDialogTest, HeadlessItTracesWhatItWouldShow) {
  // Capturing starts before the dialog opens, since the caption and message are set beforehand and
  // the progress line follows while it is open.
  ZorvikTest::TraceCapture trace;
  m_dialog.SetCaption(u"Downloading");
  m_dialog.SetMessage(u"a.bin");
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
  m_dialog.SetStatus(3, 4);
  m_dialog.Close();
  EXPECT_TRUE(trace.Contains("ProgressDialog [Downloading] a.bin")) << trace.All();
  EXPECT_TRUE(trace.Contains("ProgressDialog [Downloading] progress 3/4")) << trace.All();
}

// On the user-interface thread itself the dialog opens there, without a
// thread that would wait for it.
TEST_F(ProgressiveDialogTest, OnTheInterfaceThreadItOpensWithoutAThread) {
  auto work = [&] {
    ASSERT_EQ(m_dialog.Create(nullptr), 0);
    EXPECT_TRUE(m_dialog.IsOpen());
    EXPECT_EQ(m_dialog.SetStatus(1, 4), 0);
    EXPECT_EQ(m_dialog.SetCaption(u"here"), 0);
    std::string caption;
    // Read directly rather than through Shown, because this code already runs on the
    // user-interface thread.
    ZPlatform::GetDialogCaption(m_dialog.GetDialogHandle(), caption);
    EXPECT_EQ(caption, "here");
    m_dialog.Close();
    EXPECT_FALSE(m_dialog.IsOpen());
  };
  // An ASSERT inside the lambda leaves only the lambda, so the test goes on here even after one
  // fails.
  ASSERT_TRUE(ZPlatform::CallOnUserInterfaceThread(work));
  // And again from this thread.
  ASSERT_EQ(m_dialog.Create(nullptr), 0);
}

}  // namespace

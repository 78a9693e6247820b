// The dialog stand-in's headless back end: records instead of windows, the
// default answers, the user's actions, and the user-interface thread that
// serves every caller, also one that waits while the thread shuts down.
#include "linux/platform/pf_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "linux/platform/pf_ui.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using namespace ZPlatform;

// Records what the stand-in reports; calls come on the user-interface thread.
class RecordingPeer : public DialogPeer {
 public:
  // The flag is set last, so a thread that sees initialised as true also finds the handle stored
  // and the work of onInit done.
  void OnInitDialog(DialogHandle dialog) override {
    handle = dialog;
    if (onInit) {
      onInit(dialog);
    }
    initialised = true;
  }
  void OnCommand(DialogHandle dialog, int id, int event) override {
    // Recorded before the callback runs, so that whatever the callback sets off is listed after
    // its cause.
    events.push_back("command " + std::to_string(id) + " " + std::to_string(event));
    if (onCommand) {
      onCommand(dialog, id, event);
    }
  }
  void OnScroll(DialogHandle, int id, int request, int position) override {
    events.push_back("scroll " + std::to_string(id) + " " + std::to_string(request) + " " +
                     std::to_string(position));
  }
  void OnClose(DialogHandle dialog) override {
    events.push_back("close");
    if (onClose) {
      onClose(dialog);
    }
  }

  std::function<void(DialogHandle)> onInit;
  std::function<void(DialogHandle, int, int)> onCommand;
  std::function<void(DialogHandle)> onClose;
  // Has no lock: the callbacks fill it on the user-interface thread, and the tests read it there
  // or after the dialog has ended.
  std::vector<std::string> events;
  DialogHandle handle = 0;
  // Atomic because a test may poll it from its own thread while the dialog is being opened.
  std::atomic<bool> initialised{false};
};

// Acts on every dialog window shown, and answers choosers.
class Script : public DialogScript {
 public:
  bool OnShown(int kind, DialogHandle dialog) override {
    shownKinds.push_back(kind);
    if (onShown) {
      onShown(kind, dialog);
    }
    return keepOpen;
  }
  bool OnBrowse(const BrowseSpec& spec, std::string& path) override {
    browsedTitle = spec.title;
    // The filter has zero bytes inside it, so its length must come with it. A null filter has to
    // come with length 0.
    browsedFilter.assign(spec.filter != nullptr ? spec.filter : "", spec.filterLength);
    // An empty answer stands for a cancelled chooser and leaves the path as it was. The title and
    // filter are recorded either way.
    if (answer.empty()) {
      return false;
    }
    path = answer;
    return true;
  }

  std::function<void(int, DialogHandle)> onShown;
  // No test here sets it, so OnShown returns false throughout and a dialog that the script has not
  // ended gets its default answer, except for the progress dialog, which waits for its owner.
  bool keepOpen = false;
  std::vector<int> shownKinds;
  std::string answer;
  std::string browsedTitle;
  std::string browsedFilter;
};

class HeadlessDialogTest : public ::testing::Test {
 protected:
  // Headless mode is chosen before the first call that could start the user-interface thread, so
  // no test opens a real window.
  void SetUp() override {
    SetHeadlessUserInterface(true);
    m_previousScript = SetDialogScript(&m_script);
  }
  // The script is a member of the fixture, so it is unhooked before it is destroyed. The thread is
  // stopped while the mode is still headless.
  void TearDown() override {
    SetDialogScript(m_previousScript);
    ShutdownUserInterface();
    SetHeadlessUserInterface(false);
  }

  // Runs fn on the user-interface thread.
  template <class Function>
  void OnInterfaceThread(Function fn) {
    // A failing ASSERT leaves only this helper, not the test that called it. The same goes for an
    // ASSERT inside the function passed in, which ends just that function.
    ASSERT_TRUE(CallOnUserInterfaceThread(fn));
  }

  Script m_script;
  DialogScript* m_previousScript = nullptr;
  ZorvikTest::TraceCapture m_trace;
};

TEST_F(HeadlessDialogTest, CustomDialogMeasuresRecordsItsControlsAndEndsWithOneAfterInit) {
  RecordingPeer peer;
  peer.onInit = [](DialogHandle dialog) {
    int32_t size[2];
    // Headless text is 8 wide for each character and 16 high: four letters give 32, and the three
    // Japanese characters below give 24 although they take nine bytes in UTF-8.
    MeasureDialogText(dialog, "abcd", size);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(size[1], 16);
    MeasureDialogText(dialog, "日本語", size);  // characters, not bytes
    EXPECT_EQ(size[0], 24);
    EXPECT_EQ(GetDialogFontHeight(dialog), 16);
    int32_t wanted[2] = {40, 20};
    EXPECT_TRUE(CreateDialogControl(dialog, 100, kControlButton, 0, "OK", wanted));
    EXPECT_EQ(wanted[0], 40);  // headless, a control takes what it asks for
    // An id can be used once in a dialog, and a kind that is not known is refused; neither attempt
    // creates a control.
    EXPECT_FALSE(CreateDialogControl(dialog, 100, kControlText, 0, "again", wanted));
    EXPECT_FALSE(CreateDialogControl(dialog, 101, 10, 0, "no such kind", wanted));
    const int32_t place[4] = {16, 20, 40, 20};
    PlaceDialogControl(dialog, 100, place);
    int32_t rect[4];
    ASSERT_TRUE(GetDialogControlRect(dialog, 100, rect));
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(place, place + 4));
    SetControlText(dialog, 100, "Done");
    std::string text;
    ASSERT_TRUE(GetControlText(dialog, 100, text));
    EXPECT_EQ(text, "Done");
    EXPECT_FALSE(GetControlText(dialog, 555, text));
    SetDialogCaption(dialog, "Renamed");
    // What an edit field holds may be a password: never traced.
    int32_t field[2] = {64, 20};
    EXPECT_TRUE(CreateDialogControl(dialog, 102, kControlEdit, kEditPassword, "", field));
    SetControlText(dialog, 102, "s3cret-word");
  };
  DialogSpec spec;
  spec.caption = "Settings";
  // The script does nothing with this dialog, so it ends with the default result 1. The trace
  // shows the first caption for the opening and the new one for the end.
  EXPECT_EQ(RunDialogWindow(peer, spec), 1);
  EXPECT_TRUE(peer.initialised);
  EXPECT_TRUE(m_trace.Contains("CustomDialog [Settings]")) << m_trace.All();
  EXPECT_TRUE(m_trace.Contains("CustomDialog [Renamed] -> 1")) << m_trace.All();
  EXPECT_FALSE(m_trace.Contains("s3cret-word")) << m_trace.All();
  // The handle of a dialog that has ended reaches nothing.
  const DialogHandle ended = peer.handle;
  // Reading through the old handle fails, while setting a text or ending the dialog has no effect.
  OnInterfaceThread([ended] {
    std::string text;
    EXPECT_FALSE(GetControlText(ended, 100, text));
    SetControlText(ended, 100, "ignored");
    EndDialogWindow(ended, 5);
  });
}

TEST_F(HeadlessDialogTest, TextInputIsCancelledUnlessTheScriptTypesAndConfirms) {
  RecordingPeer peer;
  std::string confirmed = "(none)";
  peer.onCommand = [&](DialogHandle dialog, int id, int event) {
    if (id == kControlIdOK && event == kEventClicked) {
      // The text is fetched before the dialog is ended, because afterwards the handle no longer
      // reaches the edit field.
      GetControlText(dialog, kControlIdEdit, confirmed);
      EndDialogWindow(dialog, kControlIdOK);
    }
  };
  DialogSpec spec;
  spec.kind = kDialogTextInput;
  spec.caption = "Name";
  spec.text = "Your name:";
  spec.editText = "first";
  // In this first run nobody types or clicks, so the dialog is cancelled and the confirmed text
  // keeps its starting value.
  EXPECT_EQ(RunDialogWindow(peer, spec), kControlIdCancel);
  EXPECT_TRUE(m_trace.Contains("MessageEditBox [Name] Your name:")) << m_trace.All();
  EXPECT_EQ(confirmed, "(none)");

  m_script.onShown = [](int kind, DialogHandle dialog) {
    EXPECT_EQ(kind, kDialogTextInput);
    std::string text;
    EXPECT_TRUE(GetControlText(dialog, kControlIdEdit, text));
    EXPECT_EQ(text, "first");
    TypeDialogControlText(dialog, kControlIdEdit, "typed");
    ClickDialogControl(dialog, kControlIdOK);
  };
  // Cleared so that the list below covers the second run alone: first the change in the edit
  // field, then the click on OK.
  peer.events.clear();
  EXPECT_EQ(RunDialogWindow(peer, spec), kControlIdOK);
  EXPECT_EQ(confirmed, "typed");
  EXPECT_EQ(peer.events, (std::vector<std::string>{"command 1005 2", "command 1 1"}));
}

TEST_F(HeadlessDialogTest, ProgressDialogStaysOpenWithItsRecordsUntilItsOwnerEndsIt) {
  RecordingPeer peer;
  DialogSpec spec;
  spec.kind = kDialogProgress;
  spec.caption = "Copying";
  spec.text = "file.bin";
  // Returns while the dialog is still open, with OnInitDialog already done; hence the handle can
  // be used and initialised can be checked right away.
  const DialogHandle dialog = OpenDialogWindow(peer, spec);
  ASSERT_NE(dialog, 0u);
  EXPECT_TRUE(peer.initialised);
  OnInterfaceThread([dialog] {
    std::string text;
    ASSERT_TRUE(GetControlText(dialog, kControlIdProgressMessage, text));
    EXPECT_EQ(text, "file.bin");
    ASSERT_TRUE(GetDialogCaption(dialog, text));
    EXPECT_EQ(text, "Copying");
    SetControlRange(dialog, kControlIdProgressBar, 0, 30517);
    SetControlValue(dialog, kControlIdProgressBar, 22888);
    int minimum = -1;
    int maximum = -1;
    ASSERT_TRUE(GetControlRange(dialog, kControlIdProgressBar, minimum, maximum));
    EXPECT_EQ(maximum, 30517);
    int value = 0;
    ASSERT_TRUE(GetControlValue(dialog, kControlIdProgressBar, value));
    EXPECT_EQ(value, 22888);
  });
  EXPECT_TRUE(m_trace.Contains("ProgressDialog [Copying] progress 22888/30517")) << m_trace.All();
  // Clicking Cancel and closing only report to the peer, which has no callback set here, so
  // neither ends the dialog. EndDialogWindow does, and its value 1 is what WaitDialogWindow hands
  // back.
  ClickDialogControl(dialog, kControlIdCancel);
  CloseDialogWindow(dialog);
  OnInterfaceThread([&] {
    EXPECT_EQ(peer.events, (std::vector<std::string>{"command 2 1", "close"}));
    std::string text;
    EXPECT_TRUE(GetControlText(dialog, kControlIdProgressMessage, text));  // still open
    EndDialogWindow(dialog, 1);
  });
  EXPECT_EQ(WaitDialogWindow(dialog), 1);
}

TEST_F(HeadlessDialogTest, UserActionsChangeTheRecordsAndReportAsTheToolkitWould) {
  RecordingPeer peer;
  peer.onInit = [](DialogHandle dialog) {
    int32_t size[2] = {10, 10};
    CreateDialogControl(dialog, 101, kControlCheck, 0, "check", size);
    CreateDialogControl(dialog, 102, kControlRadio, kRadioStartsGroup, "a", size);
    CreateDialogControl(dialog, 103, kControlRadio, 0, "b", size);
    CreateDialogControl(dialog, 104, kControlRadio, kRadioStartsGroup, "c", size);
    CreateDialogControl(dialog, 105, kControlRadio, 0, "d", size);
    CreateDialogControl(dialog, 106, kControlDropDown, 0, "", size);
    AddControlChoice(dialog, 106, "one");
    AddControlChoice(dialog, 106, "two");
    CreateDialogControl(dialog, 107, kControlEdit, kEditDigits, "", size);
    CreateDialogControl(dialog, 108, kControlScroll, 0, "", size);
    CreateDialogControl(dialog, 109, kControlText, 0, "label", size);
    // Preselected so that the later click on 105 has something to clear within its own group.
    SetControlValue(dialog, 104, 1);
  };
  std::vector<int> values;
  m_script.onShown = [&](int, DialogHandle dialog) {
    // The check box goes to 1 and back to 0. Clicking 103 and then 102 leaves the first group at 1
    // and 0, and 105 takes the second group over from 104. In the drop-down, index 1 is the last
    // of two choices, so the attempt with 2 changes nothing.
    ClickDialogControl(dialog, 101);
    ClickDialogControl(dialog, 101);
    ClickDialogControl(dialog, 103);
    ClickDialogControl(dialog, 102);
    ClickDialogControl(dialog, 105);
    ClickDialogControl(dialog, 109);  // a text reports nothing
    ChooseDialogControlChoice(dialog, 106, 1);
    ChooseDialogControlChoice(dialog, 106, 2);  // no such choice
    TypeDialogControlText(dialog, 107, "42");
    TypeDialogControlText(dialog, 109, "not an edit field");
    ScrollDialogControl(dialog, 108, kScrollThumb, 30);
    CloseDialogWindow(dialog);
    for (int id = 101; id <= 106; ++id) {
      // A value that none of these controls takes, so a failed read would show in the list.
      int value = -9;
      GetControlValue(dialog, id, value);
      values.push_back(value);
    }
    // Ends the dialog from within OnShown, so the result is 7 and not the default 1. The values
    // are read first, while the handle still works.
    EndDialogWindow(dialog, 7);
  };
  EXPECT_EQ(RunDialogWindow(peer, DialogSpec{}), 7);
  // Twelve actions give nine events: the click on the label, the choice out of range and the
  // typing into the label leave no trace.
  EXPECT_EQ(peer.events,
            (std::vector<std::string>{"command 101 1", "command 101 1", "command 103 1", "command 102 1",
                                      "command 105 1", "command 106 3", "command 107 2", "scroll 108 4 30",
                                      "close"}));
  // Check box clicked twice; radio groups {a, b} and {c, d} apart.
  EXPECT_EQ(values, (std::vector<int>{0, 1, 0, 0, 1, 1}));
}

TEST_F(HeadlessDialogTest, ChoosersAreCancelledUnlessTheScriptChooses) {
  BrowseSpec spec;
  spec.kind = kBrowseSaveFile;
  spec.title = "ファイルを保存";
  spec.initial = "/tmp";
  static const char kFilter[] = "Images\0*.bmp;*.png\0";
  spec.filter = kFilter;
  // The sizeof counts the zero byte written at the end and the one the literal adds, so the list
  // keeps its double zero ending. A strlen would stop after "Images".
  spec.filterLength = sizeof(kFilter);
  std::string path = "unchanged";
  // The script has no answer yet, so the chooser is cancelled, but it has still seen the title and
  // the whole filter.
  EXPECT_FALSE(BrowseForPath(spec, path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(m_trace.Contains("BrowseSaveFile [ファイルを保存] /tmp -> cancelled")) << m_trace.All();
  EXPECT_EQ(m_script.browsedTitle, "ファイルを保存");
  EXPECT_EQ(m_script.browsedFilter, std::string(kFilter, sizeof(kFilter)));
  m_script.answer = "/tmp/out.png";
  EXPECT_TRUE(BrowseForPath(spec, path));
  EXPECT_EQ(path, "/tmp/out.png");
}

TEST_F(HeadlessDialogTest, EveryThreadsCallsRunOnTheOneInterfaceThread) {
  int calls = 0;  // touched on the user-interface thread alone
  std::atomic<int> elsewhere{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        auto count = [&] {
          // A plain int without a lock: eight threads with 100 calls each add up to a dependable
          // 800 only if one thread does all the counting. The atomic beside it counts calls that
          // ran anywhere else.
          ++calls;
          elsewhere += !IsUserInterfaceThread();
        };
        EXPECT_TRUE(CallOnUserInterfaceThread(count));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  OnInterfaceThread([&] { EXPECT_EQ(calls, 800); });
  EXPECT_EQ(elsewhere, 0);
  EXPECT_FALSE(IsUserInterfaceThread());
  EXPECT_EQ(GetUserInterfaceBackend(), kInterfaceHeadless);
}

TEST_F(HeadlessDialogTest, ShutDownDeclinesAnOpenDialogAndReleasesItsWaiter) {
  RecordingPeer peer;
  DialogSpec spec;
  spec.kind = kDialogProgress;
  // Starts at a value that differs from the expected 1, so a waiter that was never given a result
  // would show.
  std::atomic<int> result{-2};
  std::thread waiter([&] { result = RunDialogWindow(peer, spec); });
  // The dialog must be open before the shutdown. Otherwise the waiter could open it afterwards on
  // a new thread, and nothing would end it, since a progress dialog stays open by itself.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return peer.initialised.load(); }));
  ShutdownUserInterface();
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GetUserInterfaceBackend(), kInterfaceNone);
  // The next use starts the thread anew.
  EXPECT_EQ(RunDialogWindow(peer, DialogSpec{}), 1);
  EXPECT_EQ(GetUserInterfaceBackend(), kInterfaceHeadless);
}

TEST_F(HeadlessDialogTest, DeclineEndsWhatIsOpenAndStartsNothing) {
  ShutdownUserInterface();
  // With no thread running there is nothing to decline, and the call must not start one: the back
  // end stays at none.
  DeclineOpenDialogs();
  EXPECT_EQ(GetUserInterfaceBackend(), kInterfaceNone);
  RecordingPeer peer;
  DialogSpec spec;
  spec.kind = kDialogProgress;
  const DialogHandle dialog = OpenDialogWindow(peer, spec);
  ASSERT_NE(dialog, 0u);
  DeclineOpenDialogs();
  // The dialog has ended before anyone waits for it; its result is kept and still handed out.
  EXPECT_EQ(WaitDialogWindow(dialog), 1);
}

// A forked child (a "fast" death test) has no user-interface thread of its
// parent's: it starts its own.
TEST_F(HeadlessDialogTest, ForkedChildStartsAnInterfaceThreadOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in the child of a process with threads";
#endif
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child is a plain fork that goes on from here, with only the forking thread
  // alive in it. The flag is global, so the old style is put back at the end.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto noop = [] {};
  // Makes sure the parent's user-interface thread is running before the fork, so that the child
  // inherits the record of a thread it does not have.
  ASSERT_TRUE(CallOnUserInterfaceThread(noop));
  // The child exits with 0 only if its dialog was initialised and ended with 1. It leaves through
  // _Exit, which skips the exit handlers and static destructors inherited from the parent.
  EXPECT_EXIT(
      {
        RecordingPeer peer;
        const int result = RunDialogWindow(peer, DialogSpec{});
        ShutdownUserInterface();
        std::_Exit(result == 1 && peer.initialised ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(HeadlessDialogTest, DialogOpenedFromACallbackRunsNestedOnTheInterfaceThread) {
  RecordingPeer outer;
  RecordingPeer inner;
  int innerResult = -2;
  // This callback already runs on the user-interface thread, so the inner dialog must run to its
  // end right here; waiting for that thread to become free would never finish.
  outer.onInit = [&](DialogHandle) {
    DialogSpec spec;
    spec.kind = kDialogTextInput;
    innerResult = RunDialogWindow(inner, spec);
  };
  EXPECT_EQ(RunDialogWindow(outer, DialogSpec{}), 1);
  EXPECT_EQ(innerResult, kControlIdCancel);
  // The inner dialog comes first, because the outer one is still in its initialisation and is
  // shown only after that returns.
  EXPECT_EQ(m_script.shownKinds, (std::vector<int>{kDialogTextInput, kDialogCustom}));
}

}  // namespace

// The custom dialog without a display: result codes, callbacks that keep it
// open, the scroll bar's steps, the listener, the items' values around and
// during a run (also from other threads), radio groups, and the measured
// controls placed by the layout.
#include "common/system/s_custom_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_sync.h"
#include "support/headless_dialogs.h"
#include "support/string_conversions.h"
#include "support/wait_until.h"

namespace {

using SSystem::SCustomDialog;
using ZPlatform::DialogHandle;

using ZorvikTest::DialogItem;

// Records every callback; answers with handled.
struct CallbackLog {
  // The data pointer is the item's userData, here a CallbackLog that must outlive the run. Each
  // call stores the code and the item's value at that moment. The return value decides what
  // follows: true counts the event as handled, so a button press no longer ends the dialog.
  static bool Record(SCustomDialog*, SCustomDialog::Item* item, int code, void* data) {
    auto* log = static_cast<CallbackLog*>(data);
    log->calls.push_back(std::to_string(code) + " " + std::to_string(item->value));
    return log->handled;
  }
  std::vector<std::string> calls;  // "code value"
  bool handled = false;
};

class CustomDialogTest : public ::testing::Test {
 protected:
  // The control of a named item (on the user-interface thread).
  int Control(const char16_t* name) { return m_dialog.FindItem(name)->idControl; }

  // Declared before m_dialog, so the headless setup is in place before the dialog is built and is
  // torn down after it.
  ZorvikTest::HeadlessDialogs m_dialogs;
  SCustomDialog m_dialog;
};

TEST_F(CustomDialogTest, ButtonKindsEndWithTheirResultAndAHandledPushKeepsTheDialog) {
  struct Case {
    uint32_t kind;
    bool handled;
    int result;  // 1 also when the press did not end it (the headless end)
    int pushes;
  };
  // The two neutral rows differ only in handled: unhandled, the press ends the run with
  // msgboxResultUser; handled, the dialog stays open and the headless end gives 1. The last row
  // has no kind flag, so its press calls back but ends nothing.
  const Case cases[] = {
      {SCustomDialog::flagPositiveButton, false, SCustomDialog::msgboxResultOk, 1},
      {SCustomDialog::flagNegativeButton, false, SCustomDialog::msgboxResultCancel, 1},
      {SCustomDialog::flagNeutralButton, false, SCustomDialog::msgboxResultUser, 1},
      {SCustomDialog::flagNeutralButton, true, 1, 1},
      {0, false, 1, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.kind);
    CallbackLog log;
    log.handled = test.handled;
    SCustomDialog::ItemDesc button = DialogItem(u"button", SCustomDialog::itemButton, test.kind, u"Go");
    button.callback = CallbackLog::Record;
    button.userData = &log;
    m_dialog.SetItems(&button, 1);
    // Set anew on each pass because it refers to this pass's log and items. Returning false lets
    // the headless run end the dialog if the click has not already done so.
    m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
      ZPlatform::ClickDialogControl(dialog, Control(u"button"));
      return false;
    };
    EXPECT_EQ(m_dialog.DoModal(), test.result);
    // A push reports code 1, and the button's value stays 0. The vector holds as many copies of
    // that entry as pushes were expected.
    EXPECT_EQ(log.calls, std::vector<std::string>(test.pushes, "1 0"));
  }
}

TEST_F(CustomDialogTest, ScrollBarStepsStayInRangeAndAlwaysCallBack) {
  CallbackLog log;
  SCustomDialog::ItemDesc bar = DialogItem(u"bar", SCustomDialog::itemScroll);
  bar.maximum = 100;
  bar.callback = CallbackLog::Record;
  bar.userData = &log;
  m_dialog.SetItems(&bar, 1);
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    const int id = Control(u"bar");
    // Starting at 0 with a maximum of 100, a page is 100 / 16 = 6. The steps give 0 (held at the
    // minimum), 6, 100, 100 (held at the maximum), 94, 94 for the unknown request, and 0.
    for (int request : {ZPlatform::kScrollLineLeft, ZPlatform::kScrollPageRight, ZPlatform::kScrollRight,
                        ZPlatform::kScrollLineRight, ZPlatform::kScrollPageLeft, 5 /* track: no change */,
                        ZPlatform::kScrollLeft}) {
      ZPlatform::ScrollDialogControl(dialog, id, request, 0);
    }
    // A thumb request carries its own position: 42 is taken as it is, while 1000 is cut to the
    // maximum of 100.
    ZPlatform::ScrollDialogControl(dialog, id, ZPlatform::kScrollThumb, 42);
    ZPlatform::ScrollDialogControl(dialog, id, ZPlatform::kScrollThumb, 1000);
    int shown = -1;
    // Read from the control itself, so that the clamped position is shown to the user and not
    // merely stored in the item.
    ZPlatform::GetControlValue(dialog, id, shown);
    EXPECT_EQ(shown, 100);
    return false;
  };
  m_dialog.DoModal();
  // At the minimum a step left stays there and still reports; a page is a
  // sixteenth of the range.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"2 0", "2 6", "2 100", "2 100", "2 94", "2 94", "2 0", "2 42",
                                                 "2 100"}));
  // The item keeps the last position after the run has ended and its control is gone.
  EXPECT_EQ(m_dialog.GetItemInteger(u"bar"), 100);
}

// Answers the close box with keep: true leaves the dialog open, false lets it end with Cancel. The
// counter shows how often it was asked.
class KeepOpenListener : public SCustomDialog::Listener {
 public:
  void OnInitDialog(SCustomDialog* dialog) override {
    // Checks that the controls already exist when the listener is told of the start. It looks up
    // an item named ok, so a dialog using this listener must have one.
    controlsMade = dialog->FindItem(u"ok")->hControl != 0;
  }
  bool OnCancel(SCustomDialog*) override {
    ++cancels;
    return keep;
  }
  bool keep = true;
  int cancels = 0;
  bool controlsMade = false;
};

TEST_F(CustomDialogTest, CloseBoxAsksTheListenerWhichMayKeepTheDialogOpen) {
  const SCustomDialog::ItemDesc ok = DialogItem(u"ok", SCustomDialog::itemButton, SCustomDialog::flagPositiveButton, u"OK");
  m_dialog.SetItems(&ok, 1);
  // The same script serves all three runs. If the close ends the dialog, the result is Cancel and
  // the later click on OK no longer matters; if the listener keeps it open, that click gives Ok.
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    ZPlatform::CloseDialogWindow(dialog);
    ZPlatform::ClickDialogControl(dialog, Control(u"ok"));
    return false;
  };
  KeepOpenListener listener;
  m_dialog.m_pListener = &listener;
  EXPECT_EQ(m_dialog.DoModal(), SCustomDialog::msgboxResultOk);  // the close kept it open for OK
  EXPECT_EQ(listener.cancels, 1);
  EXPECT_TRUE(listener.controlsMade);
  listener.keep = false;
  EXPECT_EQ(m_dialog.DoModal(), SCustomDialog::msgboxResultCancel);
  EXPECT_EQ(listener.cancels, 2);
  // The dialog belongs to the fixture and outlives the local listener, so the pointer is cleared
  // before the listener goes. Without a listener, closing simply cancels.
  m_dialog.m_pListener = nullptr;
  EXPECT_EQ(m_dialog.DoModal(), SCustomDialog::msgboxResultCancel);
}

TEST_F(CustomDialogTest, ItemsKeepWhatTheUserLeftInTheControls) {
  CallbackLog log;
  // flagEndOfRadio on b closes the first radio group, so c begins another. Each group starts with
  // one button set: a in the first, d in the second.
  SCustomDialog::ItemDesc items[] = {
      DialogItem(u"name", SCustomDialog::itemEdit, 0, u"start"),
      DialogItem(u"agree", SCustomDialog::itemCheck, 0, u"Agree"),
      DialogItem(u"a", SCustomDialog::itemRadio, 0, u"a", 1),
      DialogItem(u"b", SCustomDialog::itemRadio, SCustomDialog::flagEndOfRadio, u"b"),
      DialogItem(u"c", SCustomDialog::itemRadio, 0, u"c"),
      DialogItem(u"d", SCustomDialog::itemRadio, SCustomDialog::flagEndOfLine, u"d", 1),
      DialogItem(u"pick", SCustomDialog::itemDropDownList, 0, u"one\ntwo\nthree", 1),
      DialogItem(u"ok", SCustomDialog::itemButton, SCustomDialog::flagPositiveButton, u"OK"),
  };
  // Only the edit field and the list report, so clicks on the check box, radio buttons and OK
  // leave no entries in the log.
  items[0].callback = CallbackLog::Record;
  items[0].userData = &log;
  items[6].callback = CallbackLog::Record;
  items[6].userData = &log;
  m_dialog.SetItems(items, 8);
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    std::string text;
    ZPlatform::GetControlText(dialog, Control(u"name"), text);
    EXPECT_EQ(text, "start");
    int chosen = -1;
    ZPlatform::GetControlValue(dialog, Control(u"pick"), chosen);
    // The list's value is a zero-based index into the lines of its text: 1 is "two", and the later
    // choice of 2 is "three".
    EXPECT_EQ(chosen, 1);
    ZPlatform::TypeDialogControlText(dialog, Control(u"name"), "typed");
    ZPlatform::ClickDialogControl(dialog, Control(u"agree"));
    // Choosing b must clear a, and choosing c must clear d but leave b set. With a single group,
    // the click on c would have cleared b as well.
    ZPlatform::ClickDialogControl(dialog, Control(u"b"));
    ZPlatform::ClickDialogControl(dialog, Control(u"c"));
    ZPlatform::ChooseDialogControlChoice(dialog, Control(u"pick"), 2);
    ZPlatform::ClickDialogControl(dialog, Control(u"ok"));
    return false;
  };
  EXPECT_EQ(m_dialog.DoModal(), SCustomDialog::msgboxResultOk);
  // The edit field reports when it is left, the list when its choice changes.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"2 0", "2 2"}));
  EXPECT_EQ(ZorvikTest::Utf8(m_dialog.GetItemText(u"name")), "typed");
  EXPECT_EQ(m_dialog.GetItemInteger(u"agree"), 1);
  // Radio groups {a, b} and {c, d}.
  EXPECT_EQ(m_dialog.GetItemInteger(u"a"), 0);
  EXPECT_EQ(m_dialog.GetItemInteger(u"b"), 1);
  EXPECT_EQ(m_dialog.GetItemInteger(u"c"), 1);
  EXPECT_EQ(m_dialog.GetItemInteger(u"d"), 0);
  EXPECT_EQ(m_dialog.GetItemInteger(u"pick"), 2);
}

TEST_F(CustomDialogTest, GetAndSetOutsideARunChangeTheItemsAlone) {
  SCustomDialog::ItemDesc items[] = {
      DialogItem(u"label", SCustomDialog::itemText, 0, u"42"),
      DialogItem(u"box", SCustomDialog::itemCheck, 0, u"Box"),
      DialogItem(u"bar", SCustomDialog::itemProgress),
      DialogItem(u"nothing", SCustomDialog::itemNull, 0, u"7", 7),
  };
  m_dialog.SetItems(items, 4);
  // A text item has no number of its own: reading one parses its text, and setting one writes the
  // number back as text, so -5 becomes "-5".
  EXPECT_EQ(m_dialog.GetItemInteger(u"label"), 42);
  EXPECT_EQ(ZorvikTest::Utf8(m_dialog.GetItemText(u"label")), "42");
  m_dialog.SetItemInteger(u"label", -5);
  EXPECT_EQ(ZorvikTest::Utf8(m_dialog.GetItemText(u"label")), "-5");
  // The value is kept as given, not reduced to 0 or 1.
  m_dialog.SetItemInteger(u"box", 3);
  EXPECT_EQ(m_dialog.GetItemInteger(u"box"), 3);
  EXPECT_EQ(m_dialog.GetItemText(u"box"), nullptr);  // a check box has no text value
  EXPECT_EQ(m_dialog.GetItemText(u"bar"), nullptr);
  m_dialog.SetItemText(u"bar", u"ignored");
  EXPECT_EQ(m_dialog.FindItem(u"bar")->strText.GetLength(), 0u);
  // The item was given both the text "7" and the value 7, yet neither is read for this kind.
  EXPECT_EQ(m_dialog.GetItemInteger(u"nothing"), 0);  // no control, no value
  EXPECT_EQ(m_dialog.GetItemInteger(u"missing"), 0);
  EXPECT_EQ(m_dialog.GetItemText(u"missing"), nullptr);
  // Setting an unknown name does nothing; in particular it creates no item.
  m_dialog.SetItemText(u"missing", u"x");
  EXPECT_EQ(m_dialog.FindItem(u"missing"), nullptr);
  // This compares pointers, not characters: after the string was replaced by "-5", text must still
  // point into the item's current string buffer.
  EXPECT_EQ(m_dialog.FindItem(u"label")->text, m_dialog.FindItem(u"label")->strText.GetString());
}

TEST_F(CustomDialogTest, MeasuredControlsArePlacedAndTheProgressRangeIsSixteenBits) {
  SCustomDialog::ItemDesc items[] = {
      DialogItem(u"label", SCustomDialog::itemText, 0, u"abcd"),
      DialogItem(u"go", SCustomDialog::itemButton, SCustomDialog::flagEndOfLine, u"OK"),
      DialogItem(u"wide", SCustomDialog::itemEdit, SCustomDialog::flagMinWidth | SCustomDialog::flagEndOfLine),
      DialogItem(u"done", SCustomDialog::itemProgress, 0, u"", 500),
  };
  // Index 2 is the edit field carrying flagMinWidth, index 3 the progress bar.
  items[2].minWidth = 150;
  items[3].maximum = 70000;
  m_dialog.SetItems(items, 4);
  m_dialog.m_strCaption = u"Layout";
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    int32_t rect[4];
    ZPlatform::GetDialogControlRect(dialog, Control(u"label"), rect);
    // 4 characters of 8 pixels, + 8; 16 high, + 2; centred on the button.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{16, 19, 40, 18}));
    ZPlatform::GetDialogControlRect(dialog, Control(u"go"), rect);
    // The button starts 8 pixels after the label: 16 + 40 + 8 = 64.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{64, 16, 32, 24}));
    ZPlatform::GetDialogControlRect(dialog, Control(u"wide"), rect);
    // A new row begins 6 pixels below the tallest control of the row above: 16 + 24 + 6 = 46. The
    // width is the requested minimum of 150.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{16, 46, 150, 20}));
    int minimum = -1;
    int maximum = -1;
    ZPlatform::GetControlRange(dialog, Control(u"done"), minimum, maximum);
    // Only the low 16 bits survive: 70000 - 65536 = 4464.
    EXPECT_EQ(maximum, 70000 & 0xFFFF);
    std::string caption;
    ZPlatform::GetDialogCaption(dialog, caption);
    EXPECT_EQ(caption, "Layout");
    return false;
  };
  EXPECT_EQ(m_dialog.DoModal(), 1);
  EXPECT_EQ(m_dialog.FindItem(u"go")->idControl, 101);  // ids from 100 in item order
  // The handle is cleared when the run ends, while the control id stays readable.
  EXPECT_EQ(m_dialog.FindItem(u"go")->hControl, 0u);
}

// Set and get from other threads while the dialog runs go to the
// user-interface thread: no race on the items' strings.
TEST_F(CustomDialogTest, OtherThreadsReachTheItemsWhileTheDialogRuns) {
  SCustomDialog::ItemDesc items[] = {
      DialogItem(u"name", SCustomDialog::itemEdit, 0, u"0"),
      DialogItem(u"count", SCustomDialog::itemProgress),
      DialogItem(u"ok", SCustomDialog::itemButton, SCustomDialog::flagPositiveButton, u"OK"),
  };
  m_dialog.SetItems(items, 3);
  // Written on the user-interface thread and polled by the test, hence atomic; 0 means that the
  // dialog is not up yet.
  std::atomic<DialogHandle> shown{0};
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    shown = dialog;
    return true;  // the test ends it
  };
  std::atomic<int> result{-2};
  // DoModal blocks until the dialog ends, so it needs a thread of its own while the test drives
  // the dialog.
  std::thread modal([&] { result = m_dialog.DoModal(); });
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return shown.load() != 0; }));
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    users.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        m_dialog.SetItemInteger(u"name", t * 1000 + i);
        const int32_t number = m_dialog.GetItemInteger(u"name");
        // Another thread may have written between the set and the get, so the exact number is
        // unknown. Every number written is at least 0, from 0 to 3199 or the text "12", so only
        // the sign can be checked.
        EXPECT_GE(number, 0);
        m_dialog.SetItemText(u"name", u"12");
        EXPECT_NE(m_dialog.GetItemText(u"name"), nullptr);
        m_dialog.SetItemInteger(u"count", i);
      }
    });
  }
  // The workers must be finished before "77" is typed, or one of them could overwrite it.
  for (std::thread& user : users) {
    user.join();
  }
  ZPlatform::TypeDialogControlText(shown, m_dialog.FindItem(u"name")->idControl, "77");
  ZPlatform::ClickDialogControl(shown, m_dialog.FindItem(u"ok")->idControl);
  modal.join();
  EXPECT_EQ(result, SCustomDialog::msgboxResultOk);
  EXPECT_EQ(m_dialog.GetItemInteger(u"name"), 77);
  // Each thread counts upwards, so whichever writes last leaves its final step, 199.
  EXPECT_EQ(m_dialog.GetItemInteger(u"count"), 199);
}

TEST_F(CustomDialogTest, DialogThreadThatCannotStartGivesOne) {
  const SCustomDialog::ItemDesc ok = DialogItem(u"ok", SCustomDialog::itemButton, SCustomDialog::flagPositiveButton);
  m_dialog.SetItems(&ok, 1);
  int shows = 0;
  m_dialogs.user.onShown = [&](int, DialogHandle) { return ++shows, false; };
  // The refusal stays on until it is switched off, so it is lifted straight after the call, before
  // the checks.
  ZPlatform::SetThreadCreationRefused(true);
  const int result = m_dialog.DoModal();
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shows, 0);
}

// A dialog opened from another's callback runs on the user-interface thread
// at once, without a thread of its own that would wait for it.
TEST_F(CustomDialogTest, DialogFromACallbackRunsNested) {
  SCustomDialog inner;
  const SCustomDialog::ItemDesc innerOk =
      DialogItem(u"ok", SCustomDialog::itemButton, SCustomDialog::flagNeutralButton, u"Inner");
  inner.SetItems(&innerOk, 1);
  // The callback captures nothing, so it reaches the inner dialog and leaves the result through
  // this record in userData.
  struct Nested {
    SCustomDialog* inner;
    int result = -2;
  } nested{&inner};
  SCustomDialog::ItemDesc open = DialogItem(u"open", SCustomDialog::itemButton, SCustomDialog::flagPositiveButton, u"Open");
  open.callback = [](SCustomDialog*, SCustomDialog::Item*, int, void* data) {
    auto* nested = static_cast<Nested*>(data);
    // Blocks inside the outer callback until the inner dialog ends, so the inner result is stored
    // before the outer press is answered. Returning false then lets the positive button end the
    // outer dialog.
    nested->result = nested->inner->DoModal();
    return false;
  };
  open.userData = &nested;
  m_dialog.SetItems(&open, 1);
  m_dialogs.user.onShown = [&](int, DialogHandle dialog) {
    // The script runs for both dialogs. During a run an item's hControl equals the handle of the
    // dialog showing it, so a match means the inner dialog has appeared; otherwise it is the outer
    // one.
    if (inner.FindItem(u"ok")->hControl == dialog) {
      ZPlatform::ClickDialogControl(dialog, inner.FindItem(u"ok")->idControl);
    } else {
      ZPlatform::ClickDialogControl(dialog, Control(u"open"));
    }
    return false;
  };
  EXPECT_EQ(m_dialog.DoModal(), SCustomDialog::msgboxResultOk);
  EXPECT_EQ(nested.result, SCustomDialog::msgboxResultUser);
}

}  // namespace

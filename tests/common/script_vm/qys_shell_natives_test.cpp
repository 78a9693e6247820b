// The desktop's free functions and the progress dialog for scripts, on the
// headless dialogs with a scripted user: chosen paths and edited texts are
// written into string records only when confirmed; the browsers' filter
// lists are read entry by entry inside their block; the shell starts
// programs only under a policy that allows them, with the script's texts as
// arguments and never through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_progressive_dialog_object.h"
#include "common/script_vm/qys_shell_natives.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_system_dialogs.h"
#include "qys_host_fixture.h"
#include "support/headless_dialogs.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using ZorvikTest::WaitUntil;

// What the browser is given for a filter list (none: its own default).
std::string FilterText(std::vector<const char16_t*> filters) {
  SSystem::SArray<char> text;
  // An empty vector becomes a null list, which selects the default text. Any other list must carry
  // its own ending, which is why callers add a pair of nullptr.
  SSystem::MakeFileFilterText(text, filters.empty() ? nullptr : filters.data());
  // The string is made with the explicit length, so a zero character inside the text would not cut
  // it short.
  return std::string(text.GetData(), text.GetLength());
}

// The tests run the natives directly: Invoke returns the error text, or nullptr if none was
// raised, and Acc then gives the native's result. The callbacks in m_dialogs.user play the user
// and must be set before the native that shows a dialog is invoked.
class ShellNatives : public ZorvikTest::HostTest {
 protected:
  // A string record holding text.
  uint64_t RecordWith(const std::u16string& text) {
    const uint64_t record = StringRecord();
    // The record holds the text's address and two counts, the second one larger than the first:
    // u"old" gives 3 and 4.
    QYSZorvik2::SCRIPT_STRING value{ScriptText(text), static_cast<uint32_t>(text.size()),
                                    static_cast<uint32_t>(text.size() + 1)};
    std::memcpy(Host(record, sizeof value), &value, sizeof value);
    return record;
  }
  // A filter list: the texts' addresses, then an entry of 0.
  uint64_t FilterList(const std::vector<std::u16string>& texts) {
    // One slot more than there are texts: four texts take 40 bytes. The last slot is not written
    // below, so the end of the list relies on Block handing out zeroed memory.
    const uint64_t list = Block(static_cast<uint32_t>(8 * (texts.size() + 1)));
    for (size_t i = 0; i < texts.size(); ++i) {
      const uint64_t text = ScriptText(texts[i]);
      std::memcpy(Host(list + 8 * i, 8), &text, 8);
    }
    return list;
  }

  ZorvikTest::HeadlessDialogs m_dialogs;
};

TEST_F(ShellNatives, ConfirmedChoicesAreWrittenAndCancelledOnesLeaveTheRecord) {
  std::string filter;
  // Only a browser that brings a filter overwrites the kept text, so after the loop it is the one
  // from the last such browser.
  m_dialogs.user.onBrowse = [&](const ZPlatform::BrowseSpec& spec, std::string& path) {
    if (spec.filter != nullptr) {
      filter.assign(spec.filter, spec.filterLength);
    }
    // The path is handed over as UTF-8 and expected in the record as UTF-16; the non-ASCII letter
    // shows that it is converted and not widened byte by byte.
    path = "/tmp/chosen/あ.png";
    return true;
  };
  // slots tells the browsers apart: the two for files take six values with the filter list fourth,
  // the one for folders takes five and no list, so it is given 0 there.
  const struct {
    const char* name;
    Native native;
    int slots;
  } browsers[] = {{"folder", qys_nakedcall_SSystem_BrowseDirectoryDialog, 5},
                  {"open", qys_nakedcall_SSystem_BrowseOpenFileDialog, 6},
                  {"save", qys_nakedcall_SSystem_BrowseSaveFileDialog, 6}};
  const uint64_t filters = FilterList({u"Images", u"png;jpg", u"Text", u"txt"});
  for (const auto& browser : browsers) {
    const uint64_t record = RecordWith(u"old");
    const uint64_t caption = ScriptText(u"Choose");
    EXPECT_EQ(Invoke(browser.native, {record, caption, 0, browser.slots == 6 ? filters : 0, 0, 0}), nullptr);
    EXPECT_EQ(Acc(), 0u) << browser.name;
    EXPECT_EQ(StringAt(record), u"/tmp/chosen/あ.png") << browser.name;
  }
  // The script's list ends with a single 0, while the list built here ends with a whole pair of
  // nullptr; both must give the same text.
  EXPECT_EQ(filter, FilterText({u"Images", u"png;jpg", u"Text", u"txt", nullptr, nullptr}));

  m_dialogs.user.onBrowse = [](const ZPlatform::BrowseSpec&, std::string&) { return false; };
  for (const auto& browser : browsers) {
    const uint64_t record = RecordWith(u"old");
    // Caption and filters are 0 here, which is accepted: no error text is raised and the result
    // only tells of the cancelling.
    EXPECT_EQ(Invoke(browser.native, {record, 0, 0, 0, 0, 0}), nullptr);
    EXPECT_NE(Acc(), 0u) << browser.name;
    EXPECT_EQ(StringAt(record), u"old") << browser.name;
    EXPECT_EQ(RecordAt(record).length, 3u);
  }
}

TEST_F(ShellNatives, TheEditBoxStartsWithTheRecordsTextAndReturnsTheEditedOne) {
  std::string shown;
  // The box runs inside Invoke, which returns only once it is closed, so the user's part has to be
  // played from this callback.
  m_dialogs.user.onShown = [&](int, ZPlatform::DialogHandle dialog) {
    // The text is read before it is replaced; otherwise shown would hold the edited text instead
    // of the record's.
    ZPlatform::GetControlText(dialog, ZPlatform::kControlIdEdit, shown);
    ZPlatform::SetControlText(dialog, ZPlatform::kControlIdEdit, "edited テキスト");
    ZPlatform::ClickDialogControl(dialog, ZPlatform::kControlIdOK);
    return false;
  };
  const uint64_t record = RecordWith(u"first");
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_MessageEditBox, {record, ScriptText(u"Name:"), ScriptText(u"Input"), 0, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(shown, "first");
  EXPECT_EQ(StringAt(record), u"edited テキスト");
  // Cancelled: unchanged; without a record: the box runs and returns nothing.
  m_dialogs.user.onShown = [&](int, ZPlatform::DialogHandle dialog) {
    ZPlatform::ClickDialogControl(dialog, ZPlatform::kControlIdCancel);
    return false;
  };
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_MessageEditBox, {record, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u);
  // The record still holds the text of the confirmed run, not u"first": cancelling keeps what was
  // there before this box, not what was there at the start.
  EXPECT_EQ(StringAt(record), u"edited テキスト");
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_MessageEditBox, {0, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u);
}

TEST_F(ShellNatives, BadRecordsAndFilterListsAreRefusedOrCut) {
  const struct {
    Native native;
    const char16_t* text;
  } cases[] = {
      {qys_nakedcall_SSystem_BrowseDirectoryDialog, u"invalid pointer for strInitEdit at SSystem::BrowseDirectoryDialog"},
      {qys_nakedcall_SSystem_BrowseOpenFileDialog, u"invalid pointer for strInitEdit at SSystem::BrowseOpenFileDialog"},
      {qys_nakedcall_SSystem_BrowseSaveFileDialog, u"invalid pointer for strInitEdit at SSystem::BrowseSaveFileDialog"},
      {qys_nakedcall_SSystem_MessageEditBox, u"invalid pointer for strInitEdit at SSystem::MessageEditBox"}};
  // This is the address just behind the last 8 bytes of memory. A record of an address and two
  // 32-bit counts takes 16 bytes, so one that starts at pastEnd - 8 does not fit.
  const uint64_t pastEnd = BlockAtEnd(8) + 8;
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(Invoke(c.native, {pastEnd - 8, 0, 0, 0, 0, 0})), Utf8(c.text));
    // A native that raises an error leaves the result as it was before the call.
    EXPECT_EQ(Acc(), kUntouched);
  }
  // Filter entries up to the end of the list's block: the last text has no
  // pair and is dropped; a list without a whole pair is no list.
  std::string filter = "unset";
  // Three outcomes stay apart: "unset" if the browser never ran, "none" if it ran without a
  // filter, and otherwise the filter itself. Returning false cancels, so no path is needed.
  m_dialogs.user.onBrowse = [&](const ZPlatform::BrowseSpec& spec, std::string&) {
    filter = spec.filter != nullptr ? std::string(spec.filter, spec.filterLength) : "none";
    return false;
  };
  // Room for three entries of 8 bytes and no ending 0: reading has to stop at the end of the
  // block.
  const uint64_t list = BlockAtEnd(24);
  const uint64_t texts[3] = {ScriptText(u"All"), ScriptText(u"*"), ScriptText(u"Odd")};
  std::memcpy(Host(list, 24), texts, 24);
  // All and * form a pair and stay; Odd would need a fourth entry at offset 24, which is outside.
  // The record may be 0 here, unlike the bad address above.
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_BrowseOpenFileDialog, {0, 0, 0, list, 0, 0}), nullptr);
  EXPECT_EQ(filter, FilterText({u"All", u"*", nullptr, nullptr}));
  // From offset 16 only the 8 bytes of Odd are left, not enough for one pair.
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_BrowseOpenFileDialog, {0, 0, 0, list + 16, 0, 0}), nullptr);
  EXPECT_EQ(filter, FilterText({})) << "the browser's own list";
}

// The script's texts are arguments of the program: nothing in them runs.
TEST_F(ShellNatives, ProgramsStartOnlyUnderAPolicyThatAllowsThem) {
  ZorvikTest::TempDirectory folder;
  const std::string made = folder.Path() + "/made";
  const std::string injected = folder.Path() + "/injected";
  // A shell would run the command inside $( ) and create the file; a program given the text as it
  // is only sees characters. Each byte of the path is widened to one unit, which holds for ASCII
  // paths.
  const std::u16string parameters = u"$(touch " + std::u16string(injected.begin(), injected.end()) + u")";
  const uint64_t touch = ScriptText(u"/usr/bin/touch");
  const uint64_t target = ScriptText(std::u16string(made.begin(), made.end()));

  // Only the right to start programs is taken away; everything else in this policy stays at its
  // default.
  SSystem::SScriptPolicy document;
  document.SetStartPrograms(false);
  machine->SetScriptPolicy(document);
  {
    ZorvikTest::TraceCapture trace;
    EXPECT_EQ(Invoke(qys_nakedcall_SSystem_OpenShellFile, {touch, 0, target, 0}), nullptr);
    EXPECT_EQ(Acc(), 1u);
    EXPECT_TRUE(trace.Contains("OpenShellFile"));
  }
  // That something does not happen cannot be waited for, so the pause gives a wrongly started
  // program time to create its file. A shorter one would weaken the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(made)) << "nothing started";

  machine->SetScriptPolicy(SSystem::SScriptPolicy());
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_OpenShellFile, {touch, 0, target, 0}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  // The result 0 tells only that the program was started; it runs on its own, so its file is
  // polled for.
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(made); }));
  const uint64_t echo = ScriptText(u"/bin/echo");
  // echo merely prints its arguments, so the injected file could come only from a shell expanding
  // the text.
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_OpenShellFile, {echo, 0, ScriptText(parameters), 0}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(injected));
}

TEST_F(ShellNatives, TheProgressDialogShowsHalfAndClosesOnce) {
  const uint64_t dialog = Register(new QYSZorvik2::ProgressiveDialogObject);
  auto* object = ObjectAt<QYSZorvik2::ProgressiveDialogObject>(dialog);
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_SetStatus, {dialog, 1, 2}), nullptr);
  EXPECT_EQ(Acc(), 1u) << "not open";
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_Close, {dialog}), nullptr);
  EXPECT_EQ(Acc(), 0u) << "never created";
  // The caption is set while no dialog exists; the object keeps it and Create shows it, as the
  // caption read below proves.
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_SetCaption, {dialog, ScriptText(u"Copying")}), nullptr);
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_Create, {dialog, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_Create, {dialog, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u) << "open already";
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_SetStatus, {dialog, 500000, 1000000}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  std::string caption;
  int value = 0;
  int minimum = 0;
  int maximum = 0;
  // The handle is fetched inside the lambda as well, so that everything that touches the dialog
  // runs on the user interface thread.
  auto read = [&] {
    const ZPlatform::DialogHandle handle = object->GetDialogHandle();
    ZPlatform::GetDialogCaption(handle, caption);
    ZPlatform::GetControlValue(handle, ZPlatform::kControlIdProgressBar, value);
    ZPlatform::GetControlRange(handle, ZPlatform::kControlIdProgressBar, minimum, maximum);
  };
  ASSERT_TRUE(ZPlatform::CallOnUserInterfaceThread(read));
  EXPECT_EQ(caption, "Copying");
  // The bar does not get the script's numbers but both divided by 32: 500000 gives 15625 and
  // 1000000 gives 31250, so half stays half.
  EXPECT_EQ(value, 15625);
  EXPECT_EQ(maximum, 31250);
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_IsCanceled, {dialog}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_Close, {dialog}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_FALSE(object->IsOpen());
  // A properly registered object of another type: the refusal rests on the object's type, not on a
  // bad address.
  const uint64_t other = Register(new QYSZorvik2::BufferObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_SSystem_ProgressiveDialog_SetStatus, {other, 1, 2})),
            "invalid this pointer at ProgressiveDialog::SetStatus");
}

}  // namespace

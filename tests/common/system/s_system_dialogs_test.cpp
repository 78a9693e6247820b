// The folder, file and text questions without a display: the filter text,
// the declining defaults with their trace, answers given by the user's
// script, the owner window that runs the choosers, and the text input's
// thread.
#include "common/system/s_system_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/system/s_custom_dialog.h"
#include "common/system/s_message_edit_box_dialog.h"
#include "common/system/s_procedure.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_sync.h"
#include "support/bare_window.h"
#include "support/headless_dialogs.h"
#include "support/string_conversions.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SString;

std::string FilterText(SSystem::FileFilterList filters) {
  SSystem::SArray<char> text;
  SSystem::MakeFileFilterText(text, filters);
  // The text holds NULs between its parts, so it is copied by length; a copy by pointer alone
  // would stop after the first description.
  return std::string(text.GetData(), text.GetLength());
}

TEST(FileFilterTextTest, PairsBecomeDescriptionsAndPatterns) {
  using namespace std::string_literals;
  // A list is a run of description and pattern pairs, closed by a null pair.
  const char16_t* const images[] = {u"Images", u"bmp;png", nullptr, nullptr};
  const char16_t* const several[] = {u"テキスト", u"txt", u"All", u"", u"Odd", u"bmp;", nullptr, nullptr};
  const char16_t* const none[] = {nullptr, nullptr};
  EXPECT_EQ(FilterText(images), "Images\0*.bmp;*.png\0\0"s);
  // Each piece between semicolons gets its own "*." prefix, even an empty one: "" becomes "*." and
  // "bmp;" becomes "*.bmp;*.". The s suffix keeps the embedded NULs in the expected string.
  EXPECT_EQ(FilterText(several), "テキスト\0*.txt\0All\0*.\0Odd\0*.bmp;*.\0\0"s);
  EXPECT_EQ(FilterText(nullptr), "all files\0*.*\0\0"s);
  // A list with no pairs gives just the closing NUL, unlike a null list, which falls back to all
  // files.
  EXPECT_EQ(FilterText(none), "\0"s);
}

class SystemDialogsTest : public ::testing::Test {
 protected:
  ZorvikTest::HeadlessDialogs m_dialogs;
  ZorvikTest::TraceCapture m_trace;
};

TEST_F(SystemDialogsTest, WithoutAnswerEachDeclinesLeavesItsStringAndTraces) {
  SString result(u"unchanged");
  // The questions return 1 when declined and 0 when answered.
  EXPECT_EQ(SSystem::BrowseDirectoryDialog(result, nullptr, u"/tmp"), 1);
  EXPECT_EQ(SSystem::BrowseOpenFileDialog(result), 1);
  // An empty title gets the default title, just as a null one does.
  EXPECT_EQ(SSystem::BrowseSaveFileDialog(result, u"", u"/var"), 1);
  EXPECT_EQ(SSystem::MessageEditBox(result, u"Name?"), 1);
  EXPECT_EQ(ZorvikTest::Utf8(result), "unchanged");
  EXPECT_TRUE(m_trace.Contains("BrowseFolder [ディレクトリ選択] /tmp -> cancelled")) << m_trace.All();
  // The two spaces before the arrow surround an empty start directory.
  EXPECT_TRUE(m_trace.Contains("BrowseOpenFile [ファイルを開く]  -> cancelled")) << m_trace.All();
  EXPECT_TRUE(m_trace.Contains("BrowseSaveFile [ファイルを保存] /var -> cancelled")) << m_trace.All();
  EXPECT_TRUE(m_trace.Contains("MessageEditBox [文字列入力] Name?")) << m_trace.All();
}

TEST_F(SystemDialogsTest, TheUsersAnswersComeBackThroughTheStrings) {
  std::string title;
  std::string initial;
  std::string filter;
  m_dialogs.user.onBrowse = [&](const ZPlatform::BrowseSpec& spec, std::string& path) {
    title = spec.title;
    initial = spec.initial;
    // Copied by length to keep the embedded NULs. The null check is there because assign needs a
    // valid pointer even for zero characters.
    filter.assign(spec.filter != nullptr ? spec.filter : "", spec.filterLength);
    // For a folder, path comes in holding the start directory, so "C:/data/in" becomes
    // "C:/data/in/chosen".
    path = spec.kind == ZPlatform::kBrowseFolder ? path + "/chosen" : "/tmp/file.png";
    return true;
  };
  SString result;
  EXPECT_EQ(SSystem::BrowseDirectoryDialog(result, u"Where?", u"C:\\data\\in"), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), "C:/data/in/chosen");  // '\' arrives as '/'
  EXPECT_EQ(title, "Where?");
  const char16_t* const images[] = {u"Images", u"png", nullptr, nullptr};
  EXPECT_EQ(SSystem::BrowseSaveFileDialog(result, nullptr, u"/tmp", images), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), "/tmp/file.png");
  EXPECT_EQ(title, "ファイルを保存");
  // 7 characters for "Images" and its NUL, 6 for "*.png" and its NUL, and 1 for the literal's own
  // terminator, which stands for the NUL that closes the list: 14.
  EXPECT_EQ(filter, std::string("Images\0*.png\0", 14));
  EXPECT_EQ(SSystem::BrowseOpenFileDialog(result, u"Open"), 0);
  EXPECT_EQ(filter, std::string("all files\0*.*\0", 15));

  m_dialogs.user.onShown = [](int kind, ZPlatform::DialogHandle dialog) {
    EXPECT_EQ(kind, ZPlatform::kDialogTextInput);
    ZPlatform::TypeDialogControlText(dialog, ZPlatform::kControlIdEdit, "秘密の言葉");
    ZPlatform::ClickDialogControl(dialog, ZPlatform::kControlIdOK);
    return false;
  };
  SString text(u"before");
  EXPECT_EQ(SSystem::MessageEditBox(text, u"Password:", u"Login", SSystem::SMessageEditBoxDialog::stylePassword),
            0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "秘密の言葉");
  m_dialogs.user.onShown = [](int, ZPlatform::DialogHandle dialog) {
    ZPlatform::TypeDialogControlText(dialog, ZPlatform::kControlIdEdit, "typed, then cancelled");
    ZPlatform::CloseDialogWindow(dialog);
    return false;
  };
  // Closing the window counts as declining: the typed text is dropped and text keeps the earlier
  // answer.
  EXPECT_EQ(SSystem::MessageEditBox(text, u"", u"Login"), 1);
  EXPECT_EQ(ZorvikTest::Utf8(text), "秘密の言葉");
}

// A window with a UI thread of its own that runs what is posted to it.
class PostingWindow : public ZorvikTest::BareWindow {
 public:
  explicit PostingWindow(void* handle, bool takes) : BareWindow(handle), m_bTakes(takes) {}
  // Destroying a std::thread that is still joinable ends the process, and the running lambda still
  // uses this object.
  ~PostingWindow() override {
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }
  int PostUIThread(SSystem::SProcedure* procedure) override {
    // Counted before the refusal, so a test can tell that a window was asked even when it took
    // nothing.
    ++posts;
    if (!m_bTakes) {
      return 1;
    }
    // Assigning over a joinable std::thread would also end the process, so the previous procedure
    // is finished first.
    if (m_thread.joinable()) {
      m_thread.join();
    }
    m_thread = std::thread([this, procedure] {
      // Noted before the procedure runs, so it is set by the time the chooser has its answer and
      // the caller reads it.
      ranOn = std::this_thread::get_id();
      procedure->OnBegin();
      procedure->Run();
      procedure->OnEnd();
    });
    return 0;
  }
  int posts = 0;
  std::thread::id ranOn;

 private:
  bool m_bTakes;
  std::thread m_thread;
};

TEST_F(SystemDialogsTest, ChoosersRunOnTheOwnerWindowsThreadOrHereWhenItCannotTakeThem) {
  void* owner = nullptr;
  m_dialogs.user.onBrowse = [&](const ZPlatform::BrowseSpec& spec, std::string& path) {
    owner = spec.owner;
    path = "/chosen";
    return true;
  };
  int handle = 0;
  PostingWindow window(&handle, true);
  SString result;
  EXPECT_EQ(SSystem::BrowseOpenFileDialog(result, nullptr, nullptr, nullptr, &window), 0);
  EXPECT_EQ(window.posts, 1);
  // A default id means that no thread ran, so this check keeps the next one from passing when
  // nothing was run at all.
  EXPECT_NE(window.ranOn, std::thread::id());
  EXPECT_NE(window.ranOn, std::this_thread::get_id());
  EXPECT_EQ(owner, &handle);

  // Without a window given, the engine's main window owns the chooser.
  int mainHandle = 0;
  // This window refuses the post, so the chooser runs on the calling thread, yet it still gets
  // this window's handle as its owner.
  PostingWindow main(&mainHandle, false);
  main.RegisterWindow();
  EXPECT_EQ(SSystem::BrowseDirectoryDialog(result), 0);
  EXPECT_EQ(main.posts, 1);
  EXPECT_EQ(owner, &mainHandle);
  EXPECT_EQ(ZorvikTest::Utf8(result), "/chosen");
  // Taken back before main goes out of scope, so the registration does not outlive the window.
  main.UnregisterWindow();
}

TEST_F(SystemDialogsTest, TextInputWhoseThreadCannotStartDeclines) {
  int shows = 0;
  m_dialogs.user.onShown = [&](int, ZPlatform::DialogHandle) { return ++shows, false; };
  SString text(u"kept");
  ZPlatform::SetThreadCreationRefused(true);
  const int result = SSystem::MessageEditBox(text, u"prompt");
  // Lifted right after the call, so the refusal covers only the text input's own thread.
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_EQ(result, 1);
  // Shows that the 1 came from the failed start and not from a dialog that was shown and then
  // declined.
  EXPECT_EQ(shows, 0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "kept");
}

// A question asked from a dialog's callback runs on the user-interface
// thread at once.
TEST_F(SystemDialogsTest, QuestionsFromACallbackRunNested) {
  struct Asked {
    SString text{u"old"};
    // Neither 0 nor 1, so a callback that never ran cannot pass for an answer.
    int result = -2;
  } asked;
  SSystem::SCustomDialog dialog;
  SSystem::SCustomDialog::ItemDesc ask{};
  ask.name = u"ask";
  ask.type = SSystem::SCustomDialog::itemButton;
  ask.flags = SSystem::SCustomDialog::flagPositiveButton;
  ask.text = u"Ask";
  // The lambda captures nothing; its state comes in through userData. MessageEditBox is called
  // while DoModal is still running the outer dialog, so it must not wait for that dialog to
  // finish.
  ask.callback = [](SSystem::SCustomDialog*, SSystem::SCustomDialog::Item*, int, void* data) {
    auto* asked = static_cast<Asked*>(data);
    asked->result = SSystem::MessageEditBox(asked->text, u"Again?");
    return false;
  };
  ask.userData = &asked;
  dialog.SetItems(&ask, 1);
  // Called once for each dialog. The outer one comes first and has its "ask" button clicked, which
  // runs the callback; that shows the text input, where "new" is typed and OK clicked. Only then
  // does the outer dialog end.
  m_dialogs.user.onShown = [&](int kind, ZPlatform::DialogHandle shown) {
    if (kind == ZPlatform::kDialogTextInput) {
      ZPlatform::TypeDialogControlText(shown, ZPlatform::kControlIdEdit, "new");
      ZPlatform::ClickDialogControl(shown, ZPlatform::kControlIdOK);
    } else {
      ZPlatform::ClickDialogControl(shown, dialog.FindItem(u"ask")->idControl);
    }
    return false;
  };
  EXPECT_EQ(dialog.DoModal(), SSystem::SCustomDialog::msgboxResultOk);
  EXPECT_EQ(asked.result, 0);
  EXPECT_EQ(ZorvikTest::Utf8(asked.text), "new");
}

}  // namespace

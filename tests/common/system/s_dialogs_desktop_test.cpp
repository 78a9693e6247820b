// The dialogs as GTK windows on a test desktop of their own, driven as a
// user drives them: each appears in the window manager's client list, keys
// and clicks sent through XTest end it with the answer they stand for. As
// OwnDesktop* tests they run in a desktop session of their own
// (system_own_desktop), so no other test's windows take the keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_script_string.h"
#include "common/script_vm/qys_shell_natives.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_custom_dialog.h"
#include "common/system/s_initialize.h"
#include "common/system/s_message_edit_box_dialog.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_progressive_dialog.h"
#include "common/system/s_system_dialogs.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"
#include "support/headless_dialogs.h"
#include "support/scoped_env.h"
#include "support/string_conversions.h"
#include "support/wait_until.h"
#include "x_test_desktop.h"

extern char** environ;

// GTK keeps its font, theme and type caches until the process ends; a GTK
// that lost its display also leaves its drawing surfaces and their shared
// memory records behind.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libgio-2.0.so\n"
         "leak:libdbus-1.so\nleak:libcairo.so\nleak:libXext.so\n";
}

// GLib's and GIO's worker threads (D-Bus, thread pools) and Pango's
// fontconfig thread share their data through atomics and locks that
// ThreadSanitizer cannot see, since those libraries are not built with it:
// races and locks reported inside them are theirs. (GDK and GObject stand
// between their loops and the engine's callbacks, so only the closure that
// a pool thread lets go is named of GObject.)
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so.0\nrace:libgio-2.0.so.0\nrace:libfontconfig.so.1\nmutex:libpangoft2-1.0.so.0\n"
         "race:g_closure_unref\n";
}

namespace {

using SSystem::SString;
using ZorvikTest::XDesktop;

// Where the dialogs keep the handles they show, for the test to act on.
class ShownDialogs : public ZPlatform::DialogScript {
 public:
  bool OnShown(int, ZPlatform::DialogHandle dialog) override {
    last = dialog;
    return false;  // the user ends them
  }
  std::atomic<ZPlatform::DialogHandle> last{0};
};

class OwnDesktopDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs a desktop of its own: ctest -R system_own_desktop";
    }
    ASSERT_TRUE(m_desktop.Open());
    SSystem::Initialize();
    m_bStarted = true;
    ASSERT_EQ(ZPlatform::StartUserInterface(), ZPlatform::kInterfaceGtk);
    m_previous = ZPlatform::SetDialogScript(&m_shown);
    m_folder = "/tmp/zorvik-dialogs-" + std::to_string(getpid());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    if (!m_bStarted) {
      return;
    }
    ZPlatform::SetDialogScript(m_previous);
    SSystem::Finalize();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // Runs ask on a thread of its own, as the engine's callers do, and gives
  // the user the window titled title: act(window). The answer, or -100 when
  // it never came (the open dialogs are then declined).
  int Ask(const std::function<int()>& ask, const std::string& title, const std::function<void(uint64_t)>& act) {
    std::atomic<int> answer{-100};
    std::atomic<bool> answered{false};
    std::thread asker([&] {
      answer = ask();
      answered = true;
    });
    const uint64_t window = m_desktop.WaitForClient(title);
    EXPECT_NE(window, 0u) << "no window titled " << title;
    if (window != 0 && m_desktop.Activate(window)) {
      act(window);
    }
    if (!ZorvikTest::WaitUntil([&] { return answered.load(); })) {
      ADD_FAILURE() << "no answer from " << title;
      ZPlatform::DeclineOpenDialogs();
    }
    asker.join();
    if (window != 0) {
      EXPECT_TRUE(m_desktop.WaitGone(window));
    }
    return answer;
  }

  std::function<void(uint64_t)> Keys(std::string typed, std::string key) {
    return [this, typed, key](uint64_t) {
      m_desktop.Type(typed);
      m_desktop.PressKey(key.c_str());
    };
  }

  // Presses Return in window until it goes or another window comes (at most
  // three times, as a user whose first press GTK's save chooser drops while
  // it still reads the folder): the new window, 0 when window went.
  uint64_t ConfirmIn(uint64_t window) {
    const std::vector<uint64_t> before = m_desktop.Clients();
    for (int press = 0; press < 3; ++press) {
      m_desktop.PressKey("Return");
      uint64_t appeared = 0;
      const bool changed = ZorvikTest::WaitUntil(
          [&] {
            const std::vector<uint64_t> now = m_desktop.Clients();
            for (uint64_t client : now) {
              if (std::find(before.begin(), before.end(), client) == before.end()) {
                appeared = client;
              }
            }
            return appeared != 0 || std::find(now.begin(), now.end(), window) == now.end();
          },
          std::chrono::seconds(2));
      if (changed) {
        return appeared;
      }
    }
    return 0;
  }

  // The test desktop keeps the engine's dialogs headless unless asked.
  ZorvikTest::ScopedEnv m_shownDialogs{"ZORVIK_HEADLESS", "0"};
  XDesktop m_desktop;
  ShownDialogs m_shown;
  ZPlatform::DialogScript* m_previous = nullptr;
  bool m_bStarted = false;
  std::string m_folder;
};

TEST_F(OwnDesktopDialogTest, MessageBoxAnswersWithTheKeyPressed) {
  auto ask = [] { return SSystem::MessageBox(u"Try again?", u"Desktop box", SSystem::MB_KIND_RETRY_CANCEL); };
  EXPECT_EQ(Ask(ask, "Desktop box", Keys("", "Return")), SSystem::MB_RESULT_RETRY);
  EXPECT_EQ(Ask(ask, "Desktop box", Keys("", "Escape")), SSystem::MB_RESULT_CANCEL);
}

TEST_F(OwnDesktopDialogTest, TextInputTakesWhatIsTypedOnReturnAndNothingOnEscape) {
  SString text(u"old");
  auto ask = [&](uint32_t style) {
    return [&text, style] { return SSystem::MessageEditBox(text, u"Type here:", u"Desktop input", style); };
  };
  EXPECT_EQ(Ask(ask(0), "Desktop input", Keys("X1", "Escape")), 1);
  EXPECT_EQ(ZorvikTest::Utf8(text), "old");
  // The field starts with the text, all of it selected: typing replaces it.
  EXPECT_EQ(Ask(ask(0), "Desktop input", Keys("Hello world", "Return")), 0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "Hello world");
  EXPECT_EQ(Ask(ask(SSystem::SMessageEditBoxDialog::styleNumber), "Desktop input", Keys("a1b2-3", "Return")), 0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "123");
  EXPECT_EQ(Ask(ask(SSystem::SMessageEditBoxDialog::stylePassword), "Desktop input", Keys("s3cret", "Return")), 0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "s3cret");
  // Multi-line: Return starts a line; OK confirms.
  text = u"";
  auto multiLine = [this](uint64_t) {
    m_desktop.Type("one");
    m_desktop.PressKey("Return");
    m_desktop.Type("two");
    ZPlatform::ClickDialogControl(m_shown.last, ZPlatform::kControlIdOK);
  };
  EXPECT_EQ(Ask(ask(SSystem::SMessageEditBoxDialog::styleMultiLine), "Desktop input", multiLine), 0);
  EXPECT_EQ(ZorvikTest::Utf8(text), "one\ntwo");
}

TEST_F(OwnDesktopDialogTest, FolderChooserGivesTheFolderItShowsOrNothing) {
  SString result(u"unchanged");
  auto ask = [&] { return SSystem::BrowseDirectoryDialog(result, u"Desktop folder", SString(m_folder.c_str())); };
  EXPECT_EQ(Ask(ask, "Desktop folder", Keys("", "Escape")), 1);
  EXPECT_EQ(ZorvikTest::Utf8(result), "unchanged");
  EXPECT_EQ(Ask(ask, "Desktop folder", Keys("", "Return")), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), m_folder);
}

TEST_F(OwnDesktopDialogTest, OpenChooserTakesATypedPath) {
  const std::string file = m_folder + "/picture.png";
  std::ofstream(file) << "png";
  const char16_t* const images[] = {u"Images", u"png;bmp", nullptr, nullptr};
  SString result;
  auto ask = [&] { return SSystem::BrowseOpenFileDialog(result, u"Desktop open", SString(m_folder.c_str()), images); };
  EXPECT_EQ(Ask(ask, "Desktop open", Keys(file, "Return")), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), file);
}

// A script's open chooser: the path typed into the toolkit's chooser is
// written into the script's string record.
TEST_F(OwnDesktopDialogTest, ScriptOpenChooserWritesTheTypedPathIntoItsRecord) {
  const std::string file = m_folder + "/script.png";
  std::ofstream(file) << "png";
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::StandardVM machine;
    machine.Initialize();
    const uint64_t record = machine.Allocate(sizeof(QYSZorvik2::SCRIPT_STRING), 0);
    std::memset(machine.TranslateAddress(record, sizeof(QYSZorvik2::SCRIPT_STRING)), 0,
                sizeof(QYSZorvik2::SCRIPT_STRING));
    const std::u16string title = u"Script open";
    const uint64_t caption = machine.Allocate(static_cast<uint32_t>((title.size() + 1) * 2), 0);
    std::memcpy(machine.TranslateAddress(caption, static_cast<uint32_t>((title.size() + 1) * 2)), title.c_str(),
                (title.size() + 1) * 2);
    const std::u16string folder16(m_folder.begin(), m_folder.end());
    const uint64_t folder = machine.Allocate(static_cast<uint32_t>((folder16.size() + 1) * 2), 0);
    std::memcpy(machine.TranslateAddress(folder, static_cast<uint32_t>((folder16.size() + 1) * 2)),
                folder16.c_str(), (folder16.size() + 1) * 2);
    QYSZorvik2Processor::Context* context = machine.main_thread;
    uint64_t slots[6] = {record, caption, folder, 0, 0, 0};
    context->countArgumentSlots = 6;
    auto ask = [&] {
      qys_nakedcall_SSystem_BrowseOpenFileDialog(context, slots);
      return static_cast<int>(context->regs[QYSZorvik2Processor::REG_ACC]);
    };
    EXPECT_EQ(Ask(ask, "Script open", Keys(file, "Return")), 0);
    QYSZorvik2::SCRIPT_STRING written;
    std::memcpy(&written, machine.TranslateAddress(record, sizeof written), sizeof written);
    const auto* units = static_cast<const char16_t*>(machine.TranslateAddress(written.buffer, written.length * 2));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(ZorvikTest::Utf8(SString(units, static_cast<int>(written.length))), file);
  }
  QYSZorvik2Processor::Finalize();
}

TEST_F(OwnDesktopDialogTest, SaveChooserAsksBeforeReplacingAFile) {
  SString result;
  auto ask = [&] { return SSystem::BrowseSaveFileDialog(result, u"Desktop save", SString(m_folder.c_str())); };
  auto save = [this](uint64_t chooser) {
    m_desktop.Type("new.txt");
    EXPECT_EQ(ConfirmIn(chooser), 0u);
  };
  EXPECT_EQ(Ask(ask, "Desktop save", save), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), m_folder + "/new.txt");

  std::ofstream(m_folder + "/old.txt") << "keep me";
  // Escape on the question keeps the chooser; Escape there cancels.
  auto keep = [this](uint64_t chooser) {
    m_desktop.Type("old.txt");
    const uint64_t question = ConfirmIn(chooser);
    EXPECT_NE(question, 0u) << "no question before replacing";
    if (question != 0 && m_desktop.Activate(question)) {
      m_desktop.PressKey("Escape");
      EXPECT_TRUE(m_desktop.WaitGone(question));
    }
    EXPECT_TRUE(m_desktop.Activate(chooser));
    m_desktop.PressKey("Escape");
  };
  result = u"unchanged";
  EXPECT_EQ(Ask(ask, "Desktop save", keep), 1);
  EXPECT_EQ(ZorvikTest::Utf8(result), "unchanged");
  // Return on the question replaces.
  auto replace = [this](uint64_t chooser) {
    m_desktop.Type("old.txt");
    const uint64_t question = ConfirmIn(chooser);
    if (question != 0 && m_desktop.Activate(question)) {
      m_desktop.PressKey("Return");
    }
  };
  EXPECT_EQ(Ask(ask, "Desktop save", replace), 0);
  EXPECT_EQ(ZorvikTest::Utf8(result), m_folder + "/old.txt");
}

TEST_F(OwnDesktopDialogTest, ProgressCancelButtonOnlyAsksAndCloseEndsTheWindow) {
  SSystem::SProgressiveDialog dialog;
  dialog.SetCaption(u"Desktop progress");
  dialog.SetMessage(u"file.bin");
  ASSERT_EQ(dialog.Create(nullptr), 0);
  const uint64_t window = m_desktop.WaitForClient("Desktop progress");
  ASSERT_NE(window, 0u);
  dialog.SetStatus(1, 4);
  ASSERT_TRUE(m_desktop.Activate(window));
  m_desktop.PressKey("Return");  // the Cancel button has the focus
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return dialog.IsCanceled(); }));
  EXPECT_NE(m_desktop.WaitForClient("Desktop progress"), 0u);  // still there
  // A box over the open dialog belongs to it.
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    dialog.MessageBox(u"Stop?", u"Desktop progress box", SSystem::MB_KIND_OK);
    answered = true;
  });
  const uint64_t box = m_desktop.WaitForClient("Desktop progress box");
  EXPECT_EQ(m_desktop.TransientFor(box), window);
  if (box != 0 && m_desktop.Activate(box)) {
    m_desktop.PressKey("Return");
  }
  if (!ZorvikTest::WaitUntil([&] { return answered.load(); })) {
    ZPlatform::DeclineOpenDialogs();
  }
  asker.join();
  dialog.Close();
  EXPECT_TRUE(m_desktop.WaitGone(window));
}

TEST_F(OwnDesktopDialogTest, CustomDialogLaysOutItsExampleAndEndsByAClick) {
  using D = SSystem::SCustomDialog;
  using ZorvikTest::DialogItem;
  D::ItemDesc items[] = {
      DialogItem(u"nameLabel", D::itemText, 0, u"名前"),
      DialogItem(u"name", D::itemEdit, D::flagArrangeCol1 | D::flagFullWidth | D::flagEndOfLine, u"Zorvik"),
      DialogItem(u"mailLabel", D::itemText, 0, u"メールアドレス"),
      DialogItem(u"mail", D::itemEdit, D::flagArrangeCol1 | D::flagMinWidth | D::flagEndOfLine, u""),
      DialogItem(u"options", D::itemGroupBox, D::flagEndOfLine, u"Options"),
      DialogItem(u"sound", D::itemCheck, 0, u"Sound", 1),
      DialogItem(u"music", D::itemCheck, D::flagEndOfLine, u"Music"),
      DialogItem(u"low", D::itemRadio, 0, u"Low", 1),
      DialogItem(u"high", D::itemRadio, D::flagEndOfRadio | D::flagEndOfGroupBox, u"High"),
      DialogItem(u"volume", D::itemScroll, 0, u"", 40),
      DialogItem(u"level", D::itemProgress, D::flagEndOfLine, u"", 70),
      DialogItem(u"mode", D::itemDropDownList, D::flagEndOfLine, u"Window\nFull screen", 0),
      DialogItem(u"ok", D::itemButton, D::flagPositiveButton, u"OK"),
      DialogItem(u"cancel", D::itemButton, D::flagNegativeButton | D::flagLineRight | D::flagEndOfLine, u"キャンセル"),
  };
  items[3].minWidth = 200;
  D dialog;
  dialog.SetItems(items, sizeof(items) / sizeof(items[0]));
  dialog.m_strCaption = u"Desktop custom";
  // The picture goes to the build folder (the one above the program's own),
  // whatever the working folder.
  const std::filesystem::path folder =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "artifacts";
  const std::string picture = (folder / "custom_dialog.png").string();
  auto click = [&](uint64_t window) {
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(m_desktop.WaitDrawn(window));
    EXPECT_TRUE(m_desktop.SaveScreenshot(window, picture));
    for (const char16_t* name : {u"music", u"high", u"ok"}) {
      int32_t rect[4] = {0, 0, 0, 0};
      const int id = dialog.FindItem(name)->idControl;
      auto read = [&] { ZPlatform::GetDialogControlRect(m_shown.last, id, rect); };
      ZPlatform::CallOnUserInterfaceThread(read);
      m_desktop.Click(window, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
    }
  };
  EXPECT_EQ(Ask([&] { return dialog.DoModal(); }, "Desktop custom", click), D::msgboxResultOk);
  EXPECT_TRUE(std::filesystem::file_size(picture) > 0);
  EXPECT_EQ(dialog.GetItemInteger(u"sound"), 1);
  EXPECT_EQ(dialog.GetItemInteger(u"music"), 1);
  EXPECT_EQ(dialog.GetItemInteger(u"low"), 0);
  EXPECT_EQ(dialog.GetItemInteger(u"high"), 1);
  EXPECT_EQ(ZorvikTest::Utf8(dialog.GetItemText(u"name")), "Zorvik");
  // Escape asks the listener (none here): the dialog ends with Cancel.
  EXPECT_EQ(Ask([&] { return dialog.DoModal(); }, "Desktop custom", Keys("", "Escape")), D::msgboxResultCancel);
}

}  // namespace

namespace {

// A program of the test's own, its output read through a pipe.
class ChildProcess {
 public:
  ~ChildProcess() { Stop(); }

  // extraFd, when not -1, becomes descriptor 3 of the child.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment, int extraFd) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
      return false;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    if (extraFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    }
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
      close(output[0]);
      m_pid = -1;
      return false;
    }
    m_output = output[0];
    return true;
  }

  // Reads until text has come or the output ends (at most 60 s).
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_text.find(text) == std::string::npos) {
      if (m_output < 0 || std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      pollfd ready{m_output, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(m_output, buffer, sizeof(buffer));
      if (got <= 0) {
        close(m_output);
        m_output = -1;
      } else {
        m_text.append(buffer, static_cast<size_t>(got));
      }
    }
    return true;
  }

  // Waits up to 60 s for the end: the exit status, -1 when killed or stuck.
  int Wait() {
    ReadUntil(std::string(1, '\0'));  // everything until the output ends
    for (int tries = 0; tries < 600 && m_pid > 0; ++tries) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stop();
    return -1;
  }

  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
    if (m_output >= 0) {
      close(m_output);
      m_output = -1;
    }
  }

  pid_t Pid() const { return m_pid; }
  const std::string& Text() const { return m_text; }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_text;
};

// The environment with name set to value.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : changes) {
      replaced = replaced || text.rfind(name + "=", 0) == 0;
    }
    if (!replaced) {
      environment.push_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    environment.push_back(name + "=" + value);
  }
  return environment;
}

// A dialog waits on an X server of the test's own; the server goes away.
// The waiting caller gets the failure answer (in a child process, since a
// GTK that lost its display is gone for its process).
TEST_F(OwnDesktopDialogTest, DisplayThatGoesAwayReleasesTheWaitingCaller) {
  int display[2];
  ASSERT_EQ(pipe2(display, O_CLOEXEC), 0);
  ChildProcess server;
  ASSERT_TRUE(server.Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                           EnvironmentWith({}), display[1]));
  close(display[1]);
  std::string number;
  char c = 0;
  while (read(display[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(display[0]);
  ASSERT_FALSE(number.empty()) << "the test's own X server did not start";
  // The child's end is GTK's clean-up after a lost display, not the engine's:
  // the child leaves without it once its checks are done, and runs without
  // the leak checker (whose stop of every thread at the exit of such a process
  // once left it stopped for good) for a check that ends it early.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string childSanitizer = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/proc/self/exe", "--gtest_filter=DialogDisplayLossChild.*"},
                          EnvironmentWith({{"DISPLAY", ":" + number},
                                           {"ZORVIK_DISPLAY_LOSS_CHILD", "1"},
                                           {"ZORVIK_HEADLESS", "0"},
                                           {"ASAN_OPTIONS", childSanitizer}}),
                          -1));
  ASSERT_TRUE(child.ReadUntil("dialog shown")) << child.Text();
  kill(server.Pid(), SIGTERM);
  server.Wait();
  EXPECT_EQ(child.Wait(), 0) << child.Text();
  EXPECT_NE(child.Text().find("child done: passed"), std::string::npos) << child.Text();
}

// The child's part: a text input waits on a thread while the display goes.
TEST(DialogDisplayLossChild, WaitingCallerIsCancelledAndLaterDialogsFail) {
  if (std::getenv("ZORVIK_DISPLAY_LOSS_CHILD") == nullptr) {
    GTEST_SKIP() << "the child of OwnDesktopDialogTest.DisplayThatGoesAwayReleasesTheWaitingCaller";
  }
  struct Announce : ZPlatform::DialogScript {
    bool OnShown(int, ZPlatform::DialogHandle) override {
      std::printf("dialog shown\n");
      std::fflush(stdout);
      return false;
    }
  } announce;
  SSystem::Initialize();
  ZPlatform::SetDialogScript(&announce);
  ASSERT_EQ(ZPlatform::StartUserInterface(), ZPlatform::kInterfaceGtk);
  SString text(u"kept");
  EXPECT_EQ(SSystem::MessageEditBox(text, u"Waiting for the display to go", u"Display loss"), 1);
  EXPECT_EQ(ZorvikTest::Utf8(text), "kept");
  EXPECT_EQ(ZPlatform::GetUserInterfaceBackend(), ZPlatform::kInterfaceNone);
  EXPECT_EQ(ZPlatform::StartUserInterface(), ZPlatform::kInterfaceNone);
  SSystem::SProgressiveDialog progress;
  EXPECT_EQ(progress.Create(nullptr), 1);
  EXPECT_EQ(SSystem::MessageBox(u"Still there?", u"Display loss", SSystem::MB_KIND_YES_NO), SSystem::MB_RESULT_NO);
  ZPlatform::SetDialogScript(nullptr);
  SSystem::Finalize();
  // The child ends here, with its verdict. What an exit would run next is
  // the libraries' teardown of a connection whose server has gone, which is
  // GTK's and not the engine's, and which once left such a process stopped
  // at its exit for good.
  const bool passed = !::testing::Test::HasFailure();
  std::printf("child done: %s\n", passed ? "passed" : "failed");
  std::fflush(nullptr);
  _exit(passed ? 0 : 1);
}

}  // namespace
